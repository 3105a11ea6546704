#include "base/page_countdown.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace morvane::base {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Pages of our own, written full of ones: a released page reads as zeros.
class Pages {
 public:
  explicit Pages(std::size_t count) : bytes_(count * kPage) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (data_) std::memset(data_, 1, bytes_);
  }
  ~Pages() {
    if (data_) munmap(data_, bytes_);
  }
  char* at(std::size_t page) const { return data_ + page * kPage; }
  bool ok() const { return data_ != nullptr; }
  // 'k' for a page as written, '.' for a released one.
  std::string states() const {
    std::string s;
    for (std::size_t page = 0; page * kPage < bytes_; ++page) s += *at(page) == 1 ? 'k' : '.';
    return s;
  }

 private:
  std::size_t bytes_;
  char* data_;
};

// Every page released at the latest when the countdown ends; each case
// says which pages are gone by then.
TEST(PageCountdown, ReleasesAPageOnceEveryReaderOfItIsDone) {
  Pages pages(6);
  ASSERT_TRUE(pages.ok());
  {
    PageCountdown countdown(pages.at(0), 6 * kPage);
    // A record across pages 0 and 1, read twice.
    char* across = pages.at(1) - 8;
    countdown.add(across, 16);
    countdown.add(across, 16);
    // Pages 2 and 3 each hold one record; page 4 holds one that is never
    // done, page 5 none at all.
    countdown.add(pages.at(2), 16);
    countdown.add(pages.at(3) + 100, 16);
    countdown.add(pages.at(4), 16);
    countdown.done(pages.at(3) + 100, 16);
    countdown.done(across, 16);
    countdown.done(pages.at(2), 16);
  }
  EXPECT_EQ(pages.states(), "kk..kk") << "0 and 1 still have a reader, 4 is never done, 5 is never counted";
  {
    PageCountdown countdown(pages.at(0), 2 * kPage);
    countdown.add(pages.at(1) - 8, 16);
    countdown.done(pages.at(1) - 8, 16);
  }
  EXPECT_EQ(pages.states(), "....kk");
}

// Records counted all at once, as a node arena is, go page by page: a page
// goes once every record that overlaps it is done. Records 0 to 4 cross
// pages 0 to 3; the case is how many of them are done, in order.
TEST(PageCountdown, CountsEachOfAnArrayOfRecords) {
  const std::size_t size = kPage * 3 / 4;
  const std::vector<std::string> after = {"kkkk", "kkkk", ".kkk", "..kk", "...k", "...."};
  for (std::size_t done = 0; done < after.size(); ++done) {
    Pages pages(4);
    ASSERT_TRUE(pages.ok());
    {
      PageCountdown countdown(pages.at(0), 4 * kPage);
      countdown.add_each(pages.at(0), 5, size);
      for (std::size_t i = 0; i < done; ++i) countdown.done(pages.at(0) + i * size, size);
    }
    EXPECT_EQ(pages.states(), after[done]) << done << " records done";
  }
}

TEST(PageCountdown, NeverReleasesThePartialPagesAtEitherEnd) {
  Pages pages(4);
  ASSERT_TRUE(pages.ok());
  {
    // From the middle of page 0 to the middle of page 3: pages 1 and 2 are
    // whole; the rest may hold someone else's data.
    char* begin = pages.at(0) + kPage / 2;
    const std::size_t bytes = 3 * kPage;
    PageCountdown countdown(begin, bytes);
    countdown.add(begin, bytes);
    countdown.done(begin, bytes);
  }
  EXPECT_EQ(pages.states(), "k..k");
}

TEST(PageCountdown, ReleasesInRunsWhileCounting) {
  constexpr std::size_t kCount = 100;
  Pages pages(kCount);
  ASSERT_TRUE(pages.ok());
  PageCountdown countdown(pages.at(0), kCount * kPage);
  for (std::size_t page = 0; page < kCount; ++page) countdown.add(pages.at(page), kPage);
  for (std::size_t page = 0; page < kCount; ++page) countdown.done(pages.at(page), kPage);
  const std::string states = pages.states();
  EXPECT_EQ(states.find('k'), 96u) << "released a run of pages at a time, the last few when it ends: " << states;
}

}  // namespace
}  // namespace morvane::base
