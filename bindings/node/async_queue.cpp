#include "async_queue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace morvane::node {
namespace {

using Clock = std::chrono::steady_clock;

// How long a pool thread keeps taking tasks before it returns to the pool.
constexpr auto kSlice = std::chrono::milliseconds(20);
// How long a pool thread with nothing to do spins, then naps, before it
// returns to the pool, and how long each nap is.
constexpr auto kSpin = std::chrono::microseconds(200);
constexpr auto kLinger = std::chrono::microseconds(2000);
constexpr auto kNap = std::chrono::microseconds(50);

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class AsyncQueue;

// One napi async work that runs tasks on one pool thread.
struct Runner {
  AsyncQueue* queue;
  napi_async_work work = nullptr;
};

class AsyncQueue {
 public:
  ~AsyncQueue() {
    // Teardown: every runner has completed (Node waits for them), so no
    // other thread is here. Tasks not finished yet are dropped.
    for (AsyncTask* task : waiting_) delete task;
    for (AsyncTask* task : finished_) delete task;
  }

  static Result<AsyncQueue*> of(napi_env env) {
    void* data = nullptr;
    napi_status status = napi_get_instance_data(env, &data);
    if (status != napi_ok) return std::unexpected(failure(status, "Failed to read the add-on's instance data"));
    if (data) return static_cast<AsyncQueue*>(data);
    auto queue = std::make_unique<AsyncQueue>();
    status = napi_set_instance_data(
        env, queue.get(), [](napi_env, void* q, void*) { delete static_cast<AsyncQueue*>(q); }, nullptr);
    if (status != napi_ok) return std::unexpected(failure(status, "Failed to set the add-on's instance data"));
    return queue.release();
  }

  Result<void> submit(napi_env env, AsyncTask* task) {
    if (auto ready = ensure_doorbell(env); !ready) return ready;
    bool start = false;
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(task);
      waiting_count_.store(waiting_.size(), std::memory_order_release);
      start = wants_runner();
      if (start) ++runners_, ++starting_;
    }
    if (start) {
      if (auto started = start_runner(env); !started) {
        std::lock_guard lock(mutex_);
        --runners_, --starting_;
        // With another runner alive the task still runs; with none it never
        // would, so it goes back to the caller.
        if (runners_ == 0) {
          std::erase(waiting_, task);
          waiting_count_.store(waiting_.size(), std::memory_order_release);
          return started;
        }
      }
    }
    if (in_flight_++ == 0) napi_ref_threadsafe_function(env, doorbell_);
    return {};
  }

 private:
  static BindingError failure(napi_status status, const char* reason) {
    return BindingError{normalize_status(status), reason};
  }

  // Guarded: more tasks wait than there are runners not busy with one
  // (starting, between tasks or lingering), and no runner is still waiting
  // for a pool thread. Queuing one runner at a time, the next only once the
  // last has got a thread, keeps as many runners as the pool has threads
  // without knowing how many that is, and never a pile of them queued ahead
  // of the pool's other work.
  bool wants_runner() const { return starting_ == 0 && waiting_.size() > runners_ - busy_; }

  Result<void> ensure_doorbell(napi_env env) {
    if (doorbell_) return {};
    napi_value name;
    napi_status status = napi_create_string_utf8(env, "morvane.inlineAsync", NAPI_AUTO_LENGTH, &name);
    if (status == napi_ok) {
      status = napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr, this,
                                               answer_doorbell, &doorbell_);
    }
    if (status != napi_ok) {
      doorbell_ = nullptr;
      return std::unexpected(failure(status, "Failed to create the completion channel"));
    }
    // Referenced only while tasks are in flight.
    napi_unref_threadsafe_function(env, doorbell_);
    return {};
  }

  // Queues one more runner, already counted in runners_.
  Result<void> start_runner(napi_env env) {
    // No exception may leave here: the task is already in the queue.
    std::unique_ptr<Runner> runner(new (std::nothrow) Runner{this});
    if (!runner) return std::unexpected(BindingError{napi_generic_failure, "out of memory"});
    napi_value name;
    napi_status status = napi_create_string_utf8(env, "morvane.inlineAsync", NAPI_AUTO_LENGTH, &name);
    if (status == napi_ok) status = napi_create_async_work(env, nullptr, name, run, done, runner.get(), &runner->work);
    if (status == napi_ok) status = napi_queue_async_work(env, runner->work);
    if (status != napi_ok) {
      if (runner->work) napi_delete_async_work(env, runner->work);
      return std::unexpected(failure(status, "Failed to queue the inlining work"));
    }
    runner.release();  // done() takes it back
    return {};
  }

  // Starts a runner if waiting tasks need one; on the JavaScript thread.
  void top_up(napi_env env) {
    {
      std::lock_guard lock(mutex_);
      if (!wants_runner()) return;
      ++runners_, ++starting_;
    }
    if (!start_runner(env)) {
      std::lock_guard lock(mutex_);
      --runners_, --starting_;
    }
  }

  // On a pool thread.
  static void run(napi_env, void* data) { static_cast<Runner*>(data)->queue->run_tasks(); }

  void run_tasks() {
    const auto slice_end = Clock::now() + kSlice;
    std::unique_lock lock(mutex_);
    --starting_;
    // This runner got a thread; if more tasks wait than runners can take,
    // the JavaScript thread queues the next runner.
    if (waiting_.size() > runners_ - busy_) ring(lock);
    for (;;) {
      if (!waiting_.empty()) {
        AsyncTask* task = waiting_.front();
        waiting_.pop_front();
        waiting_count_.store(waiting_.size(), std::memory_order_release);
        ++busy_;
        lock.unlock();
        task->run();
        lock.lock();
        --busy_;
        finished_.push_back(task);
        // One wake-up of the JavaScript thread answers every task finished
        // until it has looked.
        ring(lock);
        // Back to the pool: other work queued for it goes first, and done()
        // queues a successor behind it for the tasks still waiting.
        if (Clock::now() >= slice_end) break;
        continue;
      }
      lock.unlock();
      const bool seen = linger();
      lock.lock();
      if (!seen && waiting_.empty()) break;
    }
    --runners_;
  }

  // Wakes the JavaScript thread unless it is already due; lock held.
  void ring(std::unique_lock<std::mutex>& lock) {
    if (rung_) return;
    rung_ = true;
    lock.unlock();
    napi_call_threadsafe_function(doorbell_, nullptr, napi_tsfn_nonblocking);
    lock.lock();
  }

  // Waits a little for a task to be queued, without the lock and without
  // needing a wake-up from the submitter. One runner spins at a time: the
  // latest to run out of work, whose caches are the warmest. The others
  // nap, and so stay out of the way of the threads still working (a
  // spinning neighbour slows them down).
  bool linger() {
    const auto start = Clock::now();
    const std::uint64_t me = spinner_.fetch_add(1, std::memory_order_acq_rel) + 1;
    while (Clock::now() - start < kSpin && spinner_.load(std::memory_order_acquire) == me) {
      for (int i = 0; i < 64; ++i) {
        if (waiting_count_.load(std::memory_order_acquire) != 0) return true;
        cpu_relax();
      }
    }
    while (Clock::now() - start < kLinger) {
      std::this_thread::sleep_for(kNap);
      if (waiting_count_.load(std::memory_order_acquire) != 0) return true;
    }
    return false;
  }

  // Back on the JavaScript thread (also during teardown): a runner has
  // returned; tasks it left behind get a new one.
  static void done(napi_env env, napi_status, void* data) {
    std::unique_ptr<Runner> runner(static_cast<Runner*>(data));
    napi_delete_async_work(env, runner->work);
    runner->queue->top_up(env);
  }

  // On the JavaScript thread; env is null while the channel is torn down,
  // and then the queue's destructor frees what is left.
  static void answer_doorbell(napi_env env, napi_value, void* context, void*) {
    if (!env) return;
    static_cast<AsyncQueue*>(context)->finish_tasks(env);
  }

  void finish_tasks(napi_env env) {
    {
      std::lock_guard lock(mutex_);
      draining_.swap(finished_);
      rung_ = false;
    }
    top_up(env);
    for (AsyncTask* task : draining_) {
      task->finish(env);
      delete task;
    }
    in_flight_ -= draining_.size();
    draining_.clear();
    if (in_flight_ == 0) napi_unref_threadsafe_function(env, doorbell_);
  }

  std::mutex mutex_;
  std::deque<AsyncTask*> waiting_;     // guarded
  std::vector<AsyncTask*> finished_;   // guarded
  std::size_t runners_ = 0;            // guarded: queued or running
  std::size_t starting_ = 0;           // guarded: of those, not yet running
  std::size_t busy_ = 0;               // guarded: of those, running a task
  bool rung_ = false;                  // guarded: the doorbell is pending
  std::atomic<std::size_t> waiting_count_{0};
  std::atomic<std::uint64_t> spinner_{0};  // which lingering runner spins

  // JavaScript thread only.
  napi_threadsafe_function doorbell_ = nullptr;
  std::vector<AsyncTask*> draining_;
  std::size_t in_flight_ = 0;
};

}  // namespace

Result<void> submit_task(napi_env env, AsyncTask* task) {
  auto queue = AsyncQueue::of(env);
  if (!queue) return std::unexpected(std::move(queue.error()));
  return (*queue)->submit(env, task);
}

}  // namespace morvane::node
