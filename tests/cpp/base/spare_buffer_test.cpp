#include "base/spare_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace morvane::base {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A string of `bytes` bytes whose contents are never read, so that a large
// one costs address space only.
std::string sized(std::size_t bytes) {
  std::string text;
  text.resize_and_overwrite(bytes, [](char*, std::size_t n) { return n; });
  return text;
}

// The spare state is per thread: each test starts from none on a new thread.
template <typename Body>
void on_fresh_thread(Body body) {
  std::thread(body).join();
}

template <int N>
struct Kind;
template <int N>
using Spare = SpareBuffer<std::string, Kind<N>>;

const SpareBuffer<std::string>::Clock::time_point t0 = SpareBuffer<std::string>::Clock::now();

TEST(SpareBuffer, KeepsASmallBufferAndTheLargerOfTwo) {
  on_fresh_thread([] {
    Spare<0>::give_back(sized(1000));
    Spare<0>::give_back(sized(100));
    std::string taken = Spare<0>::take();
    EXPECT_TRUE(taken.empty());
    EXPECT_GE(taken.capacity(), 1000u);
    EXPECT_EQ(Spare<0>::take().capacity(), std::string().capacity()) << "taken once, then gone";
  });
}

// A kind that keeps several buffers keeps the largest ones that come back,
// within the same budget, and hands out the largest first.
TEST(SpareBuffer, KeepsTheLargestOfSeveralWhenAKindKeepsMore) {
  on_fresh_thread([] {
    using Several = SpareBuffer<std::string, Kind<9>, 3>;
    for (const std::size_t mib : {2, 4, 3}) Several::give_back(sized(mib * kMiB), t0);
    EXPECT_EQ(large_spare_bytes(), 9 * kMiB);
    Several::give_back(sized(kMiB + 1), t0);
    EXPECT_EQ(large_spare_bytes(), 9 * kMiB) << "smaller than every kept one: freed";
    Several::give_back(sized(5 * kMiB), t0);
    EXPECT_EQ(large_spare_bytes(), 12 * kMiB) << "replaces the smallest kept one";
    for (const std::size_t mib : {5, 4, 3}) {
      const std::string taken = Several::take();
      EXPECT_GE(taken.capacity(), mib * kMiB);
      EXPECT_LT(taken.capacity(), (mib + 1) * kMiB);
    }
    EXPECT_EQ(large_spare_bytes(), 0u);
    EXPECT_LT(Several::take().capacity(), kMiB);
  });
}

// A large buffer outlives calls that need little of it for kLargeSpareIdle,
// counted from the last call that needed more than half of it; the first
// call after that releases it. The table is the calls, in order.
TEST(SpareBuffer, ReleasesALargeBufferNoCallNeededForTheIdleTime) {
  struct Call {
    std::chrono::milliseconds at;
    std::size_t used;
    bool kept_after;
  };
  const std::size_t large = 8 * kMiB;
  const std::vector<Call> calls = {
      {0ms, large, true},                           // fresh: needed now
      {1000ms, kMiB, true},                         // idle 1 s
      {1500ms, large / 2 + 1, true},                // needed again
      {1500ms + kLargeSpareIdle - 1ms, 10, true},   // idle just short
      {1500ms + kLargeSpareIdle, 10, false},        // idle for the whole time
  };
  on_fresh_thread([&] {
    const void* data = nullptr;
    for (const Call& call : calls) {
      std::string buffer = Spare<1>::take();
      if (data == nullptr) {
        buffer = sized(large);
        data = buffer.data();
      }
      ASSERT_EQ(buffer.data(), data) << "call at " << call.at.count() << " ms got another buffer";
      buffer.resize_and_overwrite(call.used, [](char*, std::size_t n) { return n; });
      Spare<1>::give_back(std::move(buffer), t0 + call.at);
      EXPECT_EQ(large_spare_bytes(), call.kept_after ? large : 0) << "after the call at " << call.at.count() << " ms";
      if (!call.kept_after) {
        EXPECT_LT(Spare<1>::take().capacity(), large);
      }
    }
  });
}

// The large buffers of one thread share one budget of written bytes; a
// buffer that never comes back (handed over to a JavaScript string) stops
// counting when it is taken.
TEST(SpareBuffer, LargeBuffersShareOneBudgetPerThread) {
  on_fresh_thread([] {
    const std::size_t most = kLargeSpareBytes / 2 + kMiB;
    Spare<2>::give_back(sized(most), t0);
    Spare<3>::give_back(sized(most), t0);
    EXPECT_EQ(large_spare_bytes(), most) << "the second buffer is over the budget";
    EXPECT_LT(Spare<3>::take().capacity(), most);

    std::string handed_over = Spare<2>::take();
    EXPECT_EQ(large_spare_bytes(), 0u);
    Spare<3>::give_back(sized(most), t0);
    EXPECT_EQ(large_spare_bytes(), most);
    Spare<3>::give_back(sized(kLargeSpareBytes + 1), t0);
    EXPECT_EQ(large_spare_bytes(), 0u) << "a buffer over the whole budget replaces and frees the kept one";
  });
}

// However many threads call, their large buffers together stay within one
// process-wide budget, and a thread's share ends with the thread.
TEST(SpareBuffer, AllThreadsTogetherStayWithinTheProcessBudget) {
  const std::size_t each = kLargeSpareBytes - kMiB;
  const int fit = static_cast<int>(kLargeSpareProcessBytes / each);
  const int threads_count = fit + 1;
  std::latch kept(threads_count);
  std::latch finish(1);
  std::atomic<int> keeping{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < threads_count; ++i) {
    threads.emplace_back([&] {
      Spare<8>::give_back(sized(each), t0);
      if (large_spare_bytes() == each) ++keeping;
      kept.count_down();
      finish.wait();
    });
  }
  kept.wait();
  EXPECT_EQ(keeping.load(), fit);
  EXPECT_EQ(process_large_spare_bytes().load(), static_cast<std::size_t>(fit) * each);
  finish.count_down();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(process_large_spare_bytes().load(), 0u);
}

TEST(SpareBuffer, ReleasingTheLargeOnesKeepsTheSmallOnes) {
  on_fresh_thread([] {
    Spare<5>::give_back(sized(2 * kMiB), t0);
    Spare<6>::give_back(sized(3 * kMiB), t0);
    Spare<7>::give_back(sized(1000), t0);
    EXPECT_EQ(large_spare_bytes(), 5 * kMiB);
    release_large_spares();
    EXPECT_EQ(large_spare_bytes(), 0u);
    EXPECT_LT(Spare<5>::take().capacity(), 2 * kMiB);
    EXPECT_LT(Spare<6>::take().capacity(), 3 * kMiB);
    EXPECT_GE(Spare<7>::take().capacity(), 1000u);
  });
}

TEST(SpareBuffer, ThreadsKeepTheirOwn) {
  on_fresh_thread([] {
    Spare<4>::give_back(sized(2 * kMiB), t0);
    on_fresh_thread([] {
      EXPECT_LT(Spare<4>::take().capacity(), 2 * kMiB);
      EXPECT_EQ(large_spare_bytes(), 0u);
    });
    EXPECT_GE(Spare<4>::take().capacity(), 2 * kMiB);
  });
}

}  // namespace
}  // namespace morvane::base
