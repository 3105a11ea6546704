#pragma once
// The CSS Syntax Level 3 tokenizer over one CSS text.
//
//   Tokenizer tokenizer(css);
//   for (Token t = tokenizer.next(); t.type != TokenType::EndOfInput; t = tokenizer.next()) ...
//
// The standard's input preprocessing (CR, CRLF, FF -> LF; U+0000 -> U+FFFD)
// is applied lazily: token sources and positions always refer to the original
// text, and only values whose decoded form differs from the source (escapes,
// U+0000, newlines inside strings) are decoded into the tokenizer's storage.
// Comments are returned as Comment tokens; the parsers skip them.
//
// Bytes that are not valid UTF-8 are treated like non-ASCII code points (they
// are never decoded or replaced), so any byte string tokenizes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/scan.h"
#include "css/syntax_error.h"
#include "css/token.h"

namespace morvane::css {

// The bytes that can open, close or hide a block: brackets, the quotes of
// strings, the "/" of a comment, and the bytes after which a token's extent
// depends on decoding (backslash, U+0000). Between two of them lie only
// tokens that do neither (the "(" of "url(" is one of them), so a stretch
// whose first such byte is a "{" or "}" holds no other block. Folding pairs
// "(" with ")", "[" with "{" and "]" with "}", so that each pair costs one
// comparison.
inline constexpr base::ByteSet<8> kBlockStructureBytes{{base::ByteRange(')', ')', 0x01),
                                                        base::ByteRange('{', '{', 0x20),
                                                        base::ByteRange('}', '}', 0x20), '"', '\'', '/', '\\', '\0'}};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view css) noexcept : css_(css) {}
  Tokenizer(Tokenizer&&) noexcept = default;
  Tokenizer& operator=(Tokenizer&&) noexcept = default;
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;
  ~Tokenizer();

  // Consumes and returns the next token; EndOfInput (again and again) at the
  // end of the text.
  [[nodiscard]] Token next() {
    Token t;
    next(t);
    return t;
  }
  // The same, into `out` (saves a copy in hot loops).
  void next(Token& out);

  // Consumes the next token like next() and returns only its type: no
  // value is decoded and no number is parsed, so block skipping and
  // prelude/value scanning pay for token boundaries only.
  [[nodiscard]] TokenType skip();
  // Consumes the whitespace and comment tokens at the position, if any;
  // the next token is then neither.
  void skip_whitespace_and_comments() noexcept;

  // Skipping whole stretches of tokens, for the parsers' skipping of blocks,
  // preludes and values: token boundaries only, in one tight loop. `blocks`
  // holds the closing token types of the blocks open at the position,
  // innermost last; blocks opened on the way are pushed and popped, and only
  // the innermost block's closer closes anything.
  //
  // skip_until() consumes tokens up to the first token outside every block
  // whose type bit (1u << type) is in `stops`, leaving it unread, or to the
  // end of the text. Only one-character tokens may be stops: ",", ";", "{",
  // "}", "(", ")", "[" and "]".
  void skip_until(std::uint32_t stops, std::vector<TokenType>& blocks);
  // Consumes tokens until every block in `blocks` is closed (its closer
  // consumed), or to the end of the text.
  void skip_blocks(std::vector<TokenType>& blocks);

  // Byte offset of the next token.
  [[nodiscard]] std::size_t position() const noexcept { return pos_; }
  // Moves to `position`, which must be a token boundary seen before
  // (position() or a Token's start/end).
  void seek(std::size_t position) noexcept { pos_ = position; }
  [[nodiscard]] bool at_end() const noexcept { return pos_ >= css_.size(); }

  [[nodiscard]] std::string_view css() const noexcept { return css_; }
  // css().substr(from, to - from), for from <= to <= css().size().
  [[nodiscard]] std::string_view slice(std::size_t from, std::size_t to) const noexcept {
    return css_.substr(from, to - from);
  }

  // Line (0-based) and column (1-based, in bytes) of a byte offset; CR, LF,
  // FF and CRLF each end a line. Cheap when offsets are asked for in
  // ascending order.
  [[nodiscard]] SourceLocation location_of(std::size_t offset) const noexcept;

 private:
  // Bump storage for decoded values; grows in blocks, never moves a value.
  class Storage {
   public:
    char* allocate(std::size_t size);
    // Returns the unused tail of the last allocation.
    void give_back(char* end_of_use, char* end_of_allocation) noexcept;

   private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* cursor_ = nullptr;
    std::size_t left_ = 0;
  };

  // The scanners behind next() and skip(): each finds where its token ends
  // without building it.
  struct StringScan {
    std::size_t content_end = 0;
    bool needs_decoding = false;
    bool bad = false;           // broken by a newline at content_end
    bool unterminated = false;  // the text ended at content_end
  };
  [[nodiscard]] std::size_t scan_name(std::size_t at, bool& needs_decoding) const noexcept;
  [[nodiscard]] std::size_t scan_number(std::size_t start, bool& integer) const noexcept;
  [[nodiscard]] StringScan scan_string(std::size_t start, unsigned char quote) const noexcept;
  [[nodiscard]] std::size_t comment_end(std::size_t start, bool& unterminated) const noexcept;
  TokenType skip_numeric(std::size_t start) noexcept;
  template <bool kUntilClosed, bool kSeparators>
  void skip_tokens(std::uint32_t stops, std::vector<TokenType>& blocks);
  TokenType skip_ident_like(std::size_t start);

  void consume_numeric(Token& t, std::size_t start);
  void consume_ident_like(Token& t, std::size_t start);
  void consume_string(Token& t, std::size_t start, char quote);
  void consume_url(Token& t, std::size_t start, std::size_t content);
  void consume_comment(Token& t, std::size_t start);
  // Consumes an ident sequence at pos_; sets `decoded` when the value had to
  // be decoded into storage.
  std::string_view consume_name(bool& decoded);
  std::string_view decode_name(std::size_t from, std::size_t to);
  std::size_t consume_escape(std::size_t at, char32_t& code_point) const noexcept;
  [[nodiscard]] bool is_valid_escape(std::size_t at) const noexcept;
  [[nodiscard]] bool starts_ident_sequence(std::size_t at) const noexcept;
  [[nodiscard]] bool starts_number(std::size_t at) const noexcept;
  [[nodiscard]] unsigned char at(std::size_t i) const noexcept {
    return i < css_.size() ? static_cast<unsigned char>(css_[i]) : 0;
  }
  [[nodiscard]] bool has(std::size_t i) const noexcept { return i < css_.size(); }

  std::string_view css_;
  std::size_t pos_ = 0;
  Storage storage_;
  // Cursor of location_of(): the last offset asked for and its line start.
  mutable std::size_t loc_offset_ = 0;
  mutable std::size_t loc_line_start_ = 0;
  mutable std::uint32_t loc_line_ = 0;
};

}  // namespace morvane::css
