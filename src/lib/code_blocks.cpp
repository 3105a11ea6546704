#include "lib/code_blocks.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "base/utf8.h"
#include "css/token.h"
#include "css/tokenizer.h"
#include "lib/html_place.h"

namespace morvane {
namespace {

// The private-use code points a placeholder may be built from: the one of
// the Basic Multilingual Plane, then the two supplementary planes.
struct Range {
  char32_t first;
  char32_t last;
};
constexpr Range kPrivateUse[] = {{0xE000, 0xF8FF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}};
// Where the search for free code points starts: the end of the BMP block,
// away from the icon fonts that crowd its start.
constexpr char32_t kPreferredBase = 0xF780;

[[nodiscard]] std::size_t private_use_slot(char32_t cp) {
  std::size_t offset = 0;
  for (const Range& r : kPrivateUse) {
    if (cp >= r.first && cp <= r.last) return offset + (cp - r.first);
    offset += r.last - r.first + 1;
  }
  return std::numeric_limits<std::size_t>::max();
}
[[nodiscard]] std::size_t private_use_slots() {
  std::size_t n = 0;
  for (const Range& r : kPrivateUse) n += r.last - r.first + 1;
  return n;
}

// Marks every private-use code point that `text` holds. Only sequences
// that start with the lead bytes of those code points are decoded; the
// others cannot hold one.
void mark_private_use(std::string_view text, std::vector<bool>& used) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 != 0xEE && b0 != 0xEF && b0 != 0xF3 && b0 != 0xF4) continue;
    const base::Utf8Sequence sequence = base::decode_utf8(text.substr(i, 4));
    if (sequence.length == 0) continue;
    if (const std::size_t slot = private_use_slot(sequence.code_point); slot < used.size()) used[slot] = true;
    i += sequence.length - 1;
  }
}

[[nodiscard]] bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How many decimal digits an index may have: enough for any block count.
constexpr std::size_t kMaxIndexDigits = std::numeric_limits<std::size_t>::digits10;

}  // namespace

std::vector<CodeBlockMarkers> default_code_block_markers() {
  return {CodeBlockMarkers{"<%", "%>"}, CodeBlockMarkers{"{{", "}}"}};
}

TemplateCode::TemplateCode(std::span<const CodeBlockMarkers> markers, std::span<const std::string_view> texts)
    : markers_(markers) {
  std::vector<bool> used(private_use_slots(), false);
  for (std::string_view text : texts) mark_private_use(text, used);

  // Four openers and a closer, consecutive and inside one block of 64 code
  // points, so that the openers differ only in their last byte. Best: none
  // of the five occurs in the input. Enough: the closer does not, since a
  // placeholder then cannot be made of input. An input holding every
  // private-use code point leaves nothing to choose: blocks stay as they
  // are, parsed like the rest of the input.
  const auto free_at = [&](char32_t cp) { return !used[private_use_slot(cp)]; };
  std::optional<char32_t> best;
  std::optional<char32_t> enough;
  auto consider = [&](char32_t base) {
    if (!free_at(base + 4)) return;
    if (!enough) enough = base;
    if (free_at(base) && free_at(base + 1) && free_at(base + 2) && free_at(base + 3)) best = base;
  };
  for (char32_t base = kPreferredBase; !best && base + 4 <= kPrivateUse[0].last; base += 8) consider(base);
  for (const Range& r : kPrivateUse) {
    for (char32_t base = r.first; !best && base + 4 <= r.last; base += 8) consider(base);
  }
  const std::optional<char32_t> base = best ? best : enough;
  if (!base) {
    markers_ = {};
    return;
  }
  for (std::size_t form = 0; form < kFormCount; ++form)
    base::append_utf8(openers_[form], *base + static_cast<char32_t>(form));
  base::append_utf8(closer_, *base + 4);
}

void TemplateCode::append_placeholder(std::string& out, Form form, std::size_t index) const {
  char digits[kMaxIndexDigits + 2];
  const auto written = std::to_chars(digits, digits + sizeof digits, index);
  if (form == kText) out.append("<!--");
  if (form == kCss) out.append("/*");
  out.append(openers_[form]);
  out.append(digits, written.ptr);
  out.append(closer_);
  if (form == kText) out.append("-->");
  if (form == kCss) out.append("*/");
}

TemplateCode::Next TemplateCode::next_block(std::string_view text, std::size_t from,
                                            std::vector<std::size_t>& cache) const {
  // Each marker's next occurrence is found once and reused until the scan
  // passes it, so every marker costs one pass over the text. An empty
  // cache is filled on the first call.
  if (cache.empty()) {
    cache.reserve(markers_.size());
    for (const CodeBlockMarkers& m : markers_) cache.push_back(text.find(m.start, from));
  }
  Next best{std::string_view::npos, 0};
  for (std::size_t m = 0; m < markers_.size(); ++m) {
    if (cache[m] != std::string_view::npos && cache[m] < from) cache[m] = text.find(markers_[m].start, from);
    const std::size_t at = cache[m];
    if (at == std::string_view::npos) continue;
    if (at < best.at || (at == best.at && markers_[m].start.size() > markers_[best.marker].start.size()))
      best = Next{at, m};
  }
  return best;
}

std::size_t TemplateCode::block_end(std::string_view text, std::size_t at, std::size_t marker) const {
  const CodeBlockMarkers& m = markers_[marker];
  const std::size_t end = text.find(m.end, at + m.start.size());
  return end == std::string_view::npos ? text.size() : end + m.end.size();
}

std::string TemplateCode::encode_html(std::string_view html) {
  std::string out;
  if (markers_.empty()) return std::string(html);
  out.reserve(html.size() + 32);
  std::vector<std::size_t> cache;
  HtmlPlaceScanner scanner;
  std::size_t pos = 0;
  for (;;) {
    const Next next = next_block(html, pos, cache);
    const std::size_t stop = next.at == std::string_view::npos ? html.size() : next.at;
    const std::string_view before = html.substr(pos, stop - pos);
    out.append(before);
    if (next.at == std::string_view::npos) break;
    scanner.feed(before);
    const std::size_t end = block_end(html, next.at, next.marker);
    const HtmlPlace place = scanner.block();
    const Form form = place == HtmlPlace::Text ? kText : place == HtmlPlace::Tag ? kTag : kBare;
    append_placeholder(out, form, blocks_.size());
    blocks_.push_back(html.substr(next.at, end - next.at));
    pos = end;
  }
  return out;
}

std::string TemplateCode::encode_css(std::string_view css) {
  if (markers_.empty()) return std::string(css);
  std::string out;
  out.reserve(css.size() + 32);
  std::vector<std::size_t> cache;
  std::size_t pos = 0;
  for (;;) {
    const Next next = next_block(css, pos, cache);
    const std::size_t stop = next.at == std::string_view::npos ? css.size() : next.at;
    out.append(css.substr(pos, stop - pos));
    if (next.at == std::string_view::npos) break;
    const std::size_t end = block_end(css, next.at, next.marker);
    append_placeholder(out, kBare, blocks_.size());
    blocks_.push_back(css.substr(next.at, end - next.at));
    pos = end;
  }
  return out;
}

bool TemplateCode::placeholder_at(std::string_view text, std::size_t at, Found& found) const {
  if (openers_[0].empty()) return false;
  const std::size_t opener = openers_[0].size();
  if (text.size() - at < opener + 1 + closer_.size()) return false;
  // The openers share every byte but the last.
  if (text.compare(at, opener - 1, openers_[0], 0, opener - 1) != 0) return false;
  const auto last = static_cast<unsigned char>(text[at + opener - 1]);
  const auto first_last = static_cast<unsigned char>(openers_[0][opener - 1]);
  if (last < first_last || last >= first_last + kFormCount) return false;
  std::size_t i = at + opener;
  std::size_t index = 0;
  const std::size_t digits_start = i;
  while (i < text.size() && is_digit(text[i]) && i - digits_start < kMaxIndexDigits) {
    index = index * 10 + static_cast<std::size_t>(text[i] - '0');
    ++i;
  }
  if (i == digits_start || text.compare(i, closer_.size(), closer_) != 0) return false;
  if (index >= blocks_.size()) return false;
  found = Found{static_cast<Form>(last - first_last), index, i + closer_.size() - at};
  return true;
}

void TemplateCode::prepare_css(std::string& css, std::vector<std::size_t>& source_ends, std::size_t foreign_begin,
                               std::size_t foreign_end) const {
  if (closer_.empty() || css.find(closer_) == std::string::npos) return;
  std::string out;
  out.reserve(css.size() + css.size() / 8 + 16);
  std::vector<std::size_t> ends;
  ends.reserve(source_ends.size() + 1);

  // Placeholder code points in another party's CSS are escaped, which is
  // the same code point to CSS but not to restore().
  auto escape_foreign = [&](std::string_view source) {
    std::size_t copied = 0;
    for (std::size_t at = source.find(closer_); at != std::string_view::npos; at = source.find(closer_, copied)) {
      out.append(source.substr(copied, at - copied));
      // The closer is one code point; its escape is its hex value and a
      // space that ends the escape.
      const char32_t cp = base::decode_utf8(closer_).code_point;
      char hex[8];
      const auto written = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(cp), 16);
      out.push_back('\\');
      out.append(hex, written.ptr);
      out.push_back(' ');
      copied = at + closer_.size();
    }
    out.append(source.substr(copied));
  };

  // A placeholder that is a whole identifier where a rule or a declaration
  // starts (first in the source, or after "{", "}", ";" or another such
  // placeholder) and is not a property name (no ":" follows) becomes a
  // comment. Elsewhere it is part of a selector, a prelude or a value and
  // stays as it is.
  auto wrap_statements = [&](std::string_view source) {
    css::Tokenizer tokenizer(source);
    std::size_t copied = 0;
    bool at_statement_start = true;
    // The identifier's placeholders (adjacent ones make one identifier).
    struct Pending {
      std::size_t start;
      std::size_t end;
    };
    std::optional<Pending> pending;
    auto flush_pending = [&](bool wrap) {
      if (!pending) return;
      if (wrap) {
        out.append(source.substr(copied, pending->start - copied));
        for (std::size_t at = pending->start; at < pending->end;) {
          Found found;
          if (!placeholder_at(source, at, found)) break;  // only_placeholders() checked it
          append_placeholder(out, kCss, found.index);
          at += found.length;
        }
        copied = pending->end;
      }
      pending.reset();
    };
    auto only_placeholders = [&](const css::Token& t) {
      for (std::size_t at = t.start; at < t.end();) {
        Found found;
        if (!placeholder_at(source, at, found) || found.form != kBare || at + found.length > t.end()) return false;
        at += found.length;
      }
      return true;
    };
    for (css::Token t = tokenizer.next(); !t.is(css::TokenType::EndOfInput); t = tokenizer.next()) {
      if (t.is_trivia()) continue;
      if (pending) {
        // A wrapped placeholder ends a statement like ";" does; one followed
        // by ":" is a property name, and the ":" starts its value.
        const bool wrap = !t.is(css::TokenType::Colon);
        flush_pending(wrap);
        at_statement_start = wrap;
      }
      if (at_statement_start && t.is(css::TokenType::Ident) && !t.value_decoded && only_placeholders(t)) {
        pending = Pending{t.start, t.end()};
        continue;
      }
      at_statement_start = t.is(css::TokenType::CurlyBracketBlock) || t.is(css::TokenType::CloseCurlyBracket) ||
                           t.is(css::TokenType::Semicolon) || t.is(css::TokenType::CDO) ||
                           t.is(css::TokenType::CDC);
    }
    flush_pending(true);
    out.append(source.substr(copied));
  };

  std::size_t start = 0;
  auto handle = [&](std::size_t end) {
    const std::string_view source = std::string_view(css).substr(start, end - start);
    if (start >= foreign_begin && end <= foreign_end && foreign_begin < foreign_end) {
      escape_foreign(source);
    } else {
      wrap_statements(source);
    }
    start = end;
  };
  for (const std::size_t end : source_ends) {
    handle(end);
    ends.push_back(out.size());
  }
  if (start < css.size()) handle(css.size());
  css = std::move(out);
  source_ends = std::move(ends);
}

void TemplateCode::restore(std::string_view output, std::string& sink) const {
  if (blocks_.empty()) {
    sink.append(output);
    return;
  }
  std::size_t extra = 0;
  for (std::string_view block : blocks_) extra += block.size();
  sink.reserve(sink.size() + output.size() + extra);
  const std::string_view prefix = std::string_view(openers_[0]).substr(0, openers_[0].size() - 1);
  std::size_t copied = 0;
  // An attribute whose name holds template code and that has no value in
  // the source: the `=""` the serializer wrote after its name is dropped
  // when the copying reaches it.
  std::size_t drop_at = std::string_view::npos;
  auto copy_to = [&](std::size_t until) {
    if (drop_at != std::string_view::npos && drop_at < until) {
      sink.append(output.substr(copied, drop_at - copied));
      copied = drop_at + 3;
      drop_at = std::string_view::npos;
    }
    sink.append(output.substr(copied, until - copied));
  };
  for (std::size_t at = output.find(prefix); at != std::string_view::npos; at = output.find(prefix, at + 1)) {
    Found found;
    if (!placeholder_at(output, at, found)) continue;
    std::size_t start = at;
    std::size_t end = at + found.length;
    auto wrapped_in = [&](std::string_view open, std::string_view close) {
      if (start < copied + open.size() || output.compare(start - open.size(), open.size(), open) != 0 ||
          output.compare(end, close.size(), close) != 0)
        return;
      start -= open.size();
      end += close.size();
    };
    if (found.form == kText) wrapped_in("<!--", "-->");
    if (found.form == kCss) wrapped_in("/*", "*/");
    copy_to(start);
    if (found.form == kTag) {
      // The rest of the attribute name, as the serializer wrote it: up to
      // "=" (names hold no white space, quotes, "/", "<", ">" or "=").
      constexpr std::string_view kNameEnds = " \t\n\f\r\"'/<>=";
      std::size_t name_end = output.find_first_of(kNameEnds, end);
      if (name_end == std::string_view::npos) name_end = output.size();
      if (output.compare(name_end, 3, "=\"\"") == 0) drop_at = name_end;
    }
    sink.append(blocks_[found.index]);
    copied = end;
    at = end - 1;
  }
  copy_to(output.size());
}

}  // namespace morvane
