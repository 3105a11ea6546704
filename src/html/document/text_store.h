#pragma once
// The document's own text: what is not a piece of the input, such as text
// and attribute values that character references or U+0000 changed, and text
// runs merged from pieces that are not next to each other in the input.
// Blocks never move, so a view into the store stays valid until the store is
// destroyed, whatever is stored after it.

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "html/node/node.h"

namespace morvane::html {

class TextStore {
 public:
  TextStore() = default;
  TextStore(TextStore&& other) noexcept { *this = std::move(other); }
  TextStore& operator=(TextStore&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    cursor_ = std::exchange(other.cursor_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    next_block_ = std::exchange(other.next_block_, kFirstBlock);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  // A copy of `text` (nothing is stored for an empty text).
  [[nodiscard]] TextView copy(std::string_view text);
  // `size` bytes for the caller to fill.
  [[nodiscard]] char* allocate(std::size_t size);
  // Grows the latest allocation, which ends at `end`, by `extra` bytes in
  // place if its block has room; false (and nothing changed) otherwise.
  [[nodiscard]] bool extend_last(const char* end, std::size_t extra);

  // Bytes held in blocks, used or not.
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  static constexpr std::size_t kFirstBlock = 4096;
  std::size_t next_block_ = kFirstBlock;
  std::size_t capacity_ = 0;
};

}  // namespace morvane::html
