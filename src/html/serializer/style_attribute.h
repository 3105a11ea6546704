#pragma once
// Writes an element's style attribute from its recorded declarations, merged
// with the existing attribute value when there is one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/serializer/remembered_attributes.h"
#include "html/serializer/text_arena.h"
#include "inliner/inline_error.h"
#include "inliner/style_map.h"

namespace morvane::html {

// Whether a declaration value of a style attribute is important the way a
// browser reads it: its last two component values, white space and comments
// aside, are a "!" and the identifier "important" in any case.
[[nodiscard]] bool is_important_as_written(std::string_view value);

// Appends a declaration value so that it keeps its meaning inside a
// double-quoted attribute, with its double quotes as apostrophes wherever
// that is enough:
// - a string delimited by double quotes is delimited by apostrophes, and an
//   apostrophe inside it is escaped (`"it's"` -> `'it\'s'`);
// - a double quote that is part of the text (inside an apostrophe-quoted
//   string, or escaped by a backslash) is written `&quot;`, which the HTML
//   parser turns back into the same quote (`'c"d'` -> `'c&quot;d'`);
// - a double quote in a comment becomes an apostrophe;
// - U+0000 becomes U+FFFD, as the CSS input preprocessing reads it;
// - a string, comment or escape that the value leaves open (its source ended
//   inside it) is closed, so that it cannot run into the declarations written
//   after it: the source's end closed it there too.
// Values without quotes, U+0000 or open constructs are written unchanged.
void append_style_value(std::string& out, std::string_view value);
// The same, read character by character whatever the value holds: the
// definition append_style_value's shortcut for unchanged values is checked
// against.
void append_style_value_by_characters(std::string& out, std::string_view value);

struct PlainDeclaration {
  css::Declaration declaration;
  bool important;  // is_important_as_written(declaration.value)
};

// Reads a style attribute value made only of plain declarations, as most are
// (`name: value; ...` with ASCII identifiers for names, and values without
// escapes, comments, brackets or nested parentheses, whose strings and url()
// arguments are simple), into `declarations`, exactly as the CSS
// declaration-list parser reads it. False, with `declarations` in any state,
// for anything else: the caller then uses the parser.
[[nodiscard]] bool read_plain_declarations(std::string_view value, std::vector<PlainDeclaration>& declarations);

// The existing style attribute values merged so far in one call, each parsed
// and written out once: emails repeat the same few values over many
// elements. Nothing is ever removed, so the texts stay put for the call.
class DeclarationPool {
 public:
  // One declaration of an attribute value.
  struct Existing {
    std::string_view text;  // name, separator and cleaned value, as merged
    std::string_view name;  // as parsed
    bool important;         // the value is important the way a browser reads it
  };
  struct Parsed {
    std::span<const Existing> declarations;
    bool plain_names;  // no name holds a double quote or the separator
    std::uint32_t value;  // numbers the distinct values (with their separator) of the call
  };

  // The declarations of `value` written with `separator`, or the error that
  // parsing it ends with. `code_block_opener`: the bare placeholder opener of
  // template code (lib/code_blocks.h), or empty; an item that does not parse
  // but holds one is template code, kept as written in its place (with an
  // empty name, which no property matches). It is the same for every value
  // of one call.
  [[nodiscard]] std::expected<Parsed, InlineError> parse(std::string_view value, std::string_view separator,
                                                         std::string_view code_block_opener = {});
  // The number of distinct values held.
  [[nodiscard]] std::size_t size() const { return used_; }

  // The merge's declarations in order, each a view of an existing one or of
  // a recorded declaration's text; reused from merge to merge.
  [[nodiscard]] std::vector<std::string_view>& declarations() { return declarations_; }

 private:
  struct Value {
    std::uint64_t hash = 0;
    std::string_view text;  // the attribute value, stored
    std::string_view separator;
    std::uint32_t first = 0;  // into existing_
    std::uint32_t count = 0;
    std::uint32_t number = 0;
    bool plain_names = false;
    bool used = false;
  };
  void grow();

  std::vector<Value> values_;  // open addressing, at most half full
  std::size_t used_ = 0;
  std::vector<Existing> existing_;
  TextArena arena_;
  std::string scratch_;
  std::vector<std::size_t> offsets_;  // of a plain value's texts in scratch_
  std::vector<std::string_view> declarations_;
};

// The declaration texts of one call's recorded declarations, each written
// out once, when an element first needs it, and copied from then on: the
// name, the separator and the cleaned value, as a new style attribute holds
// it, and for an important value also without its "!important" marker, as a
// merged one does. The texts stay put for the whole call (a TextArena).
class DeclarationTexts {
 public:
  // `strip_important`: values are written without the importance marker as
  // a browser reads it ("! important", "!IMPORTANT" and comments between
  // included), in new and merged attributes alike.
  DeclarationTexts(std::span<const css::Declaration> declarations, bool minify_css, bool strip_important = false);

  // The merged attribute texts written with these declaration texts so
  // far, by the values of the one DeclarationPool they were merged with.
  [[nodiscard]] RememberedAttributes& remembered() { return remembered_; }

  [[nodiscard]] bool minify_css() const { return minify_css_; }
  [[nodiscard]] std::string_view separator() const { return minify_css_ ? ":" : ": "; }
  // Declaration `d` as a new style attribute writes it.
  [[nodiscard]] std::string_view recorded(std::uint32_t d) {
    const Texts& t = texts_of(d);
    return {t.text, t.recorded_length};
  }
  // The same with the value's "!important" marker dropped; `important`: the
  // value has the marker.
  [[nodiscard]] std::string_view merged(std::uint32_t d, bool important) {
    const Texts& t = texts_of(d);
    return important ? std::string_view(t.text + t.recorded_length, t.merged_length)
                     : std::string_view(t.text, t.recorded_length);
  }
  // The length of the written name and the separator.
  [[nodiscard]] std::size_t name_length(std::uint32_t d) { return texts_of(d).name_length; }

  // The two forms of declaration `d` with `value` in place of its own (a
  // value whose var() references were substituted); written anew each time,
  // into the same arena.
  struct Substitute {
    std::uint32_t declaration;
    std::string_view recorded;
    std::string_view merged;
  };
  [[nodiscard]] Substitute substitute(std::uint32_t d, std::string_view value);

 private:
  struct Texts {
    const char* text = nullptr;  // the recorded form, then the merged one (in arena_); null until written
    std::uint32_t name_length = 0;
    std::uint32_t recorded_length = 0;
    std::uint32_t merged_length = 0;
  };
  const Texts& texts_of(std::uint32_t d) {
    const Texts& t = texts_[d];
    if (t.text == nullptr) [[unlikely]]
      write(d);
    return t;
  }
  void write(std::uint32_t d);
  // Writes the recorded form, then the merged one, of `value` into scratch_;
  // returns the length of the recorded form.
  std::size_t write_forms(std::string_view name, std::string_view value);

  std::span<const css::Declaration> declarations_;
  bool minify_css_;
  bool strip_important_;
  std::vector<Texts> texts_;  // by declaration
  std::string scratch_;
  TextArena arena_;
  RememberedAttributes remembered_;
};

// Appends the merged declaration text (between the quotes written by the
// caller). Fails when `existing` does not parse as a declaration list (but
// for template code, see DeclarationPool::parse). `substitutes`: texts that
// stand for some of the element's declarations.
[[nodiscard]] std::expected<void, InlineError> write_merged_style_value(
    std::string& out, std::string_view existing, ElementStyleMap& styles, DeclarationTexts& texts,
    DeclarationPool& pool, std::span<const DeclarationTexts::Substitute> substitutes = {},
    std::string_view code_block_opener = {});

// Appends ` style="..."` with the recorded declarations.
void write_new_style_attribute(std::string& out, ElementStyleMap& styles, DeclarationTexts& texts,
                               std::span<const DeclarationTexts::Substitute> substitutes = {});

}  // namespace morvane::html
