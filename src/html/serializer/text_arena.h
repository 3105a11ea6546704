#pragma once
// Texts kept for the whole call in blocks that never move.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace morvane::html {

// Text that stays put for the whole call: blocks that never move, each text
// readable kCopyChunk bytes past its end, so that a short one can be copied
// in one fixed-size move.
class TextArena {
 public:
  static constexpr std::size_t kCopyChunk = 16;

  [[nodiscard]] std::string_view store(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_block_ = 0;
};

}  // namespace morvane::html
