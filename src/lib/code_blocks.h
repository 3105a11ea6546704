#pragma once
// Template code passed through untouched. Before the HTML is parsed, every
// block from a start marker to its end marker is replaced by a placeholder
// that the HTML and CSS parsers carry through unchanged; after the document
// is written out, each placeholder is replaced by its block's original
// bytes in one pass. The parsers and the serializer never see template code.
//
// A placeholder is a private-use code point (its opener, which says what
// kind of place it stands in), the block's index in decimal and a closing
// private-use code point. The five code points are picked per call so that
// none of them occurs in any text the caller passed, so a placeholder can
// never be mistaken for input. Four forms:
//
// - in text (the HTML tokenizer's data state) the placeholder is an HTML
//   comment, `<!--` opener index closer `-->`: a comment stays where it
//   is, even in a table or a head, where text would be moved or would end
//   the head;
// - inside a tag, outside a quoted value (where an attribute name would
//   be: `<td {{attrs}}>`), it is bare; the `=""` the serializer writes
//   after an attribute without a value is dropped with it;
// - in attribute values, comments and raw text (style, script, textarea,
//   ...) it is bare;
// - in the gathered CSS, a placeholder that stands alone as a token where
//   a declaration or a rule would start (a block between rules or between
//   declarations) becomes a CSS comment, `/*` opener index closer `*/`, so
//   that it cannot swallow the rule or declaration after it. Elsewhere in
//   CSS (inside a value, a string, a URL) it stays bare and is inlined like
//   the text around it.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A start and an end marker, neither empty.
struct CodeBlockMarkers {
  std::string start;
  std::string end;
};

// `{ start: '<%', end: '%>' }` and `{ start: '{{', end: '}}' }`: what the
// option's `true` stands for.
[[nodiscard]] std::vector<CodeBlockMarkers> default_code_block_markers();

// Upper bound on marker pairs per call; scanning costs one pass per pair.
inline constexpr std::size_t kMaxCodeBlockMarkers = 64;

class TemplateCode {
 public:
  // Picks placeholder code points that occur in none of `texts` (every text
  // of the call that blocks are taken from). Empty markers are the
  // caller's error and are never passed.
  TemplateCode(std::span<const CodeBlockMarkers> markers, std::span<const std::string_view> texts);

  // `html` with every block replaced by a placeholder of the form its place
  // calls for. The blocks are views into `html`, which must outlive this
  // object. An unterminated block runs to the end of the text.
  [[nodiscard]] std::string encode_html(std::string_view html);
  // The same for a CSS text (the fragment's CSS, extra CSS): bare
  // placeholders throughout.
  [[nodiscard]] std::string encode_css(std::string_view css);

  // Rewrites the gathered CSS in place before it is parsed: in the sources
  // outside [foreign_begin, foreign_end), a bare placeholder that is a whole
  // identifier not followed by ":" becomes a CSS comment; in that range
  // (stylesheets loaded from elsewhere, which may hold any code point), the
  // placeholder code points are written as CSS escapes, which mean the same
  // to CSS and cannot be restored into blocks. The range covers whole
  // sources. `source_ends` (ascending, as gather_css records them) is
  // updated to the new offsets.
  void prepare_css(std::string& css, std::vector<std::size_t>& source_ends, std::size_t foreign_begin,
                   std::size_t foreign_end) const;

  // Appends `output` to `sink` with every placeholder replaced by its
  // block's bytes, comment wrappers and a tag placeholder's `=""` dropped.
  void restore(std::string_view output, std::string& sink) const;

  // The UTF-8 bytes of the bare opener: a style attribute declaration that
  // holds one is template code, kept as written when it does not parse.
  [[nodiscard]] std::string_view bare_opener() const { return openers_[kBare]; }

  [[nodiscard]] std::size_t block_count() const { return blocks_.size(); }

 private:
  enum Form : std::size_t { kText, kTag, kBare, kCss, kFormCount };

  // Appends the placeholder of block `index` in `form`.
  void append_placeholder(std::string& out, Form form, std::size_t index) const;
  // The block that starts at `at`, if any: its end (past the end marker,
  // or the text's end).
  [[nodiscard]] std::size_t block_end(std::string_view text, std::size_t at, std::size_t marker) const;
  // The marker pair whose start marker begins at or after `from` first
  // (the longest one where several begin at the same place), and where.
  struct Next {
    std::size_t at;
    std::size_t marker;
  };
  [[nodiscard]] Next next_block(std::string_view text, std::size_t from, std::vector<std::size_t>& cache) const;
  // If a placeholder of any form starts at `at` in `text`: its form,
  // index and length (opener to closer).
  struct Found {
    Form form;
    std::size_t index;
    std::size_t length;
  };
  [[nodiscard]] bool placeholder_at(std::string_view text, std::size_t at, Found& found) const;

  std::span<const CodeBlockMarkers> markers_;
  std::array<std::string, kFormCount> openers_;
  std::string closer_;
  std::vector<std::string_view> blocks_;
};

}  // namespace morvane
