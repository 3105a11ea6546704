#include "lib/stylesheet_cache.h"

#include <algorithm>
#include <exception>
#include <list>
#include <mutex>
#include <unordered_map>

#include "base/internal_error.h"

namespace morvane {

struct StylesheetCache::Impl {
  struct Entry {
    std::string location;
    std::string text;
  };
  using List = std::list<Entry>;

  explicit Impl(std::size_t cap) : capacity(cap) {
    // A caller may ask for up to 2^32 - 1 entries; reserve only what is
    // likely to be used and let the map grow past that.
    index.reserve(std::min<std::size_t>(cap, 16));
  }

  // Moves an entry to the front (most recently used) without reallocating.
  void touch(List::iterator it) { recency.splice(recency.begin(), recency, it); }

  std::size_t capacity;
  List recency;  // front: most recently used; back: next to evict
  // Keys view the `location` of the list node they map to; list nodes never
  // move, so the views stay valid until the entry is erased.
  std::unordered_map<std::string_view, List::iterator> index;
  mutable std::mutex mutex;
  // Set when an exception escaped while the lock was held: the map may be
  // half-updated, so nobody may use it again.
  mutable bool poisoned = false;
};

namespace {

// Holds the cache lock for one operation. An exception that leaves the scope
// while the lock is held poisons the cache.
template <typename Impl>
class Guard {
 public:
  explicit Guard(const Impl& impl)
      : impl_(impl), lock_(impl.mutex), exceptions_(std::uncaught_exceptions()) {
    if (impl_.poisoned) throw InternalError("Cache lock is poisoned");
  }
  ~Guard() {
    if (std::uncaught_exceptions() > exceptions_) impl_.poisoned = true;
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  const Impl& impl_;
  std::lock_guard<std::mutex> lock_;
  int exceptions_;
};

}  // namespace

StylesheetCache::StylesheetCache(std::size_t capacity) : impl_(new Impl(capacity)) {}

StylesheetCache::~StylesheetCache() { delete impl_; }

bool StylesheetCache::append_if_cached(std::string_view location, std::string& out) {
  Guard guard(*impl_);
  auto found = impl_->index.find(location);
  if (found == impl_->index.end()) return false;
  impl_->touch(found->second);
  out.append(found->second->text);
  return true;
}

void StylesheetCache::put(std::string location, std::string text) {
  Guard guard(*impl_);
  Impl& c = *impl_;
  if (auto found = c.index.find(location); found != c.index.end()) {
    found->second->text = std::move(text);
    c.touch(found->second);
    return;
  }
  if (c.index.size() >= c.capacity && !c.recency.empty()) {
    c.index.erase(std::string_view(c.recency.back().location));
    c.recency.pop_back();
  }
  c.recency.push_front(Impl::Entry{std::move(location), std::move(text)});
  try {
    c.index.emplace(std::string_view(c.recency.front().location), c.recency.begin());
  } catch (...) {
    // Keep list and index in step even when the index cannot grow.
    c.recency.pop_front();
    throw;
  }
}

bool StylesheetCache::is_empty() const {
  Guard guard(*impl_);
  return impl_->index.empty();
}

std::size_t StylesheetCache::size() const {
  Guard guard(*impl_);
  return impl_->index.size();
}

std::size_t StylesheetCache::capacity() const { return impl_->capacity; }

bool StylesheetCache::contains(std::string_view location) const {
  Guard guard(*impl_);
  return impl_->index.contains(location);
}

}  // namespace morvane
