#pragma once
// Where a position of an HTML text is, as far as template code cares: in
// text, inside a tag outside any quoted value, or somewhere the HTML
// tokenizer reads characters without structure (attribute values,
// comments, raw text, doctypes). A small mirror of the HTML tokenizer's
// states, fed the text one byte at a time with the template blocks left out;
// a block counts as one character that is not ASCII.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

enum class HtmlPlace : std::uint8_t {
  Text,  // the data state: a comment placed here stays where it is
  Tag,   // a tag, outside quoted values: where an attribute name would be
  Raw,   // attribute values, comments, raw text, doctypes
};

class HtmlPlaceScanner {
 public:
  // Advances over one byte of the HTML text.
  void feed(char c);
  // The same over a run of bytes; text and raw text are skipped up to the
  // next "<" at once.
  void feed(std::string_view text);
  // The place of a template block at the current position; the scanner then
  // advances over the block as over one non-ASCII character.
  [[nodiscard]] HtmlPlace block();

 private:
  enum class State : std::uint8_t {
    Data,
    TagOpen,
    EndTagOpen,
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueDoubleQuoted,
    AttributeValueSingleQuoted,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
    MarkupDeclarationOpen,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    BogusComment,
    CdataSection,
    RawText,
    PlainText,
  };

  void emit_tag();
  void markup_declaration(char c);
  void raw_text(char c);

  State state_ = State::Data;
  bool end_tag_ = false;
  // The tag name read so far, ASCII lower-cased; only the first few bytes
  // are kept, which is all the raw-text names need.
  std::string tag_name_;
  bool tag_name_overflow_ = false;
  // MarkupDeclarationOpen: the bytes after "<!" so far.
  std::string declaration_;
  // CdataSection: the "]" seen just before, up to two.
  std::uint8_t brackets_ = 0;
  // RawText: the element whose end tag ends it, and how much of "</name"
  // has been matched (0: nothing, 1: "<", 2: "</", 2 + k: k letters).
  std::string raw_name_;
  std::size_t raw_matched_ = 0;
};

}  // namespace morvane
