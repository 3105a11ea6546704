#pragma once
// A request, from another thread, that a running inlining call stop. The call
// checks it between stages and while it waits on a stylesheet; a call that
// sees it set ends with InlineError::Cancelled.

#include <atomic>

namespace morvane {

class CancelFlag {
 public:
  void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  [[nodiscard]] bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace morvane
