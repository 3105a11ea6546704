#include "html/serializer/text_arena.h"

#include <algorithm>

namespace morvane::html {

std::string_view TextArena::store(std::string_view text) {
  // Blocks grow from small, for small documents, to kLargestBlock.
  constexpr std::size_t kFirstBlock = 1024;
  constexpr std::size_t kLargestBlock = 32768;
  if (free_ == nullptr || text.size() > left_) {
    const std::size_t size = std::max(next_block_ == 0 ? kFirstBlock : next_block_, text.size());
    next_block_ = std::min(std::max(next_block_, kFirstBlock) * 2, kLargestBlock);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size + kCopyChunk));
    free_ = blocks_.back().get();
    left_ = size;
  }
  char* stored = free_;
  std::copy(text.begin(), text.end(), stored);
  // What a fixed-size copy reads past the text is defined: zeros, until the
  // next text is stored there.
  std::fill_n(stored + text.size(), kCopyChunk, '\0');
  free_ += text.size();
  left_ -= text.size();
  return {stored, text.size()};
}

}  // namespace morvane::html
