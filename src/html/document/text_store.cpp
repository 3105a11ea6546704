#include "html/document/text_store.h"

#include <algorithm>
#include <cstring>

namespace morvane::html {

namespace {
// Blocks double from 4 KiB up to this size; a larger text gets a block of
// its own size.
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
}  // namespace

TextView TextStore::copy(std::string_view text) {
  if (text.empty()) return {};
  char* to = allocate(text.size());
  std::memcpy(to, text.data(), text.size());
  return TextView(std::string_view(to, text.size()));
}

char* TextStore::allocate(std::size_t size) {
  if (static_cast<std::size_t>(limit_ - cursor_) < size) {
    const std::size_t block = std::max(size, next_block_);
    // Uninitialized: every byte handed out is written before it is read.
    blocks_.push_back(std::unique_ptr<char[]>(new char[block]));
    cursor_ = blocks_.back().get();
    limit_ = cursor_ + block;
    capacity_ += block;
    next_block_ = std::min(next_block_ * 2, kLargestBlock);
  }
  char* at = cursor_;
  cursor_ += size;
  return at;
}

bool TextStore::extend_last(const char* end, std::size_t extra) {
  if (end != cursor_ || static_cast<std::size_t>(limit_ - cursor_) < extra) return false;
  cursor_ += extra;
  return true;
}

}  // namespace morvane::html
