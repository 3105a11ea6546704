#include "html/serializer/style_attribute.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <variant>

#include "base/ascii.h"
#include "base/internal_error.h"
#include "base/saturating.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "css/declaration_list.h"
#include "css/importance.h"
#include "css/rule_list.h"
#include "css/tokenizer.h"

namespace morvane::html {

namespace {

constexpr std::string_view kImportant = "!important";

// Room for a declaration text: the name, a separator of at most two
// characters and the value.
[[nodiscard]] std::size_t declaration_capacity(std::string_view name, std::string_view value) {
  return base::saturating_add(base::saturating_add(name.size(), 2), value.size());
}

// Declarations go unescaped inside a double-quoted attribute, so every
// double quote becomes an apostrophe; nothing else is changed. Names get the
// same treatment as values: an escaped identifier can decode to a quote, and
// writing it raw would end the attribute early.
void append_without_quotes(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', start)) {
    out.append(text.substr(start, quote - start));
    out.push_back('\'');
    start = quote + 1;
  }
  out.append(text.substr(start));
}

// A value is written so that it keeps its meaning inside the double-quoted
// attribute, with its double quotes as apostrophes wherever that is enough:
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
void append_value(std::string& out, std::string_view value) {
  enum class In { Code, Comment, DoubleString, SingleString } in = In::Code;
  bool cut_escape = false;  // the value ends right after a backslash
  std::size_t start = 0;    // start of the run not yet appended
  auto flush = [&](std::size_t i, std::string_view replacement) {
    out.append(value.substr(start, i - start));
    out.append(replacement);
    start = i + 1;
  };
  // The character after a backslash: kept escaped, in its written form.
  auto escaped = [&](std::size_t i) {
    if (i >= value.size()) {
      cut_escape = true;
    } else if (value[i] == '"') {
      flush(i, "&quot;");
    } else if (value[i] == '\0') {
      flush(i, base::kReplacementCharacterUtf8);
    }
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\0') {
      flush(i, base::kReplacementCharacterUtf8);
      continue;
    }
    switch (in) {
      case In::Code:
        if (c == '"') {
          flush(i, "'");
          in = In::DoubleString;
        } else if (c == '\\') {
          escaped(++i);  // an escaped character never opens a string or a comment
        } else if (c == '\'') {
          in = In::SingleString;
        } else if (c == '/' && i + 1 < value.size() && value[i + 1] == '*') {
          in = In::Comment;
          ++i;
        }
        break;
      case In::Comment:
        if (c == '"') {
          flush(i, "'");
        } else if (c == '*' && i + 1 < value.size() && value[i + 1] == '/') {
          in = In::Code;
          ++i;
        }
        break;
      case In::DoubleString:
      case In::SingleString:
        if (c == '\\') {
          escaped(++i);
        } else if (c == '\n') {
          in = In::Code;  // a bad string ends at the line
        } else if (c == '"') {
          if (in == In::DoubleString) {
            flush(i, "'");
            in = In::Code;
          } else {
            flush(i, "&quot;");
          }
        } else if (c == '\'') {
          if (in == In::SingleString) {
            in = In::Code;
          } else {
            flush(i, "\\'");
          }
        }
        break;
    }
  }
  out.append(value.substr(start));
  // A backslash at the end of a source escapes U+FFFD outside a string and
  // nothing inside one (where a backslash and a line feed are a line
  // continuation). Written as it stands, it would escape what follows.
  const bool in_string = in == In::DoubleString || in == In::SingleString;
  if (cut_escape) out.append(in_string ? std::string_view("\n") : base::kReplacementCharacterUtf8);
  if (in_string) out.push_back('\'');
  if (in == In::Comment) out.append("*/");
}

// The value with surrounding white space removed. An escaped space at the
// end (`a\ `) keeps its space: a bare trailing backslash would escape the
// `;` written after it and run two declarations together.
[[nodiscard]] std::string_view clean_value(std::string_view value) {
  const std::string_view trimmed = base::trim_white_space(value);
  std::size_t backslashes = 0;
  while (backslashes < trimmed.size() && trimmed[trimmed.size() - 1 - backslashes] == '\\') ++backslashes;
  const std::size_t end = static_cast<std::size_t>(trimmed.data() - value.data()) + trimmed.size();
  if (backslashes % 2 == 0 || end >= value.size()) return trimmed;
  // Keep the whole first white-space character (it may be several bytes).
  const auto lead = static_cast<unsigned char>(value[end]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return std::string_view(trimmed.data(), trimmed.size() + std::min(length, value.size() - end));
}

// name, separator, value (the value already cleaned).
void append_declaration(std::string& out, std::string_view name, std::string_view sep, std::string_view value) {
  append_without_quotes(out, name);
  out.append(sep);
  append_value(out, value);
}

// Whether `buffer` begins with `name` (as written, quotes turned into
// apostrophes) immediately followed by `sep`. The separator must follow the
// name directly, so "margin" does not match "margin-top: 0".
[[nodiscard]] bool begins_with_declaration_of(std::string_view buffer, std::string_view name, std::string_view sep) {
  if (buffer.size() < name.size() + sep.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] == '"' ? '\'' : name[i];
    if (buffer[i] != c) return false;
  }
  return buffer.substr(name.size(), sep.size()) == sep;
}

[[nodiscard]] bool contains_either(std::string_view name, std::string_view sep) {
  return name.find('"') != std::string_view::npos || name.find(sep) != std::string_view::npos;
}

}  // namespace

std::string& DeclarationPool::acquire(std::size_t k, std::size_t capacity) {
  if (k >= size_) {
    check_invariant(k == size_, "Size overflow");
    if (k >= kInline) heap_.emplace_back();
    ++size_;
  }
  std::string& buffer = (*this)[k];
  buffer.clear();
  buffer.reserve(capacity);
  return buffer;
}

void DeclarationPool::set_existing(std::size_t k, std::string_view name, std::string_view value) {
  if (k >= existing_values_.size()) {
    existing_names_.resize(k + 1);
    existing_values_.resize(k + 1);
  }
  existing_names_[k] = name;
  existing_values_[k] = value;
}

namespace {

// The value to write for a recorded declaration: its substitute, if it has
// one.
[[nodiscard]] std::string_view recorded_value(const StyleWriting& writing, std::string_view name,
                                              std::string_view value) {
  if (writing.substitutes.empty()) return value;
  return writing.substituted->find(writing.substitutes, name).value_or(value);
}

// A value a browser reads as important written without the marker.
[[nodiscard]] std::string_view stripped(const StyleWriting& writing, std::string_view value) {
  return writing.strip_important ? css::without_importance(value) : value;
}

// The text of an item the parser read from `from` to `to`, without the white
// space and separators around it.
[[nodiscard]] std::string_view item_text(std::string_view existing, std::size_t from, std::size_t to) {
  std::string_view text = base::trim_white_space(existing.substr(from, to - from));
  while (!text.empty() && text.front() == ';') text = base::trim_white_space(text.substr(1));
  while (!text.empty() && text.back() == ';') text = base::trim_white_space(text.substr(0, text.size() - 1));
  return text;
}

}  // namespace

void write_new_style_attribute(std::string& out, ElementStyleMap& styles, const StyleWriting& writing) {
  styles.sort_by_specificity();
  const bool minify_css = writing.minify_css;
  const std::string_view sep = minify_css ? ":" : ": ";
  out.append(" style=\"");
  bool first = true;
  for (const auto& item : styles) {
    if (minify_css && !first) out.push_back(';');
    const std::string_view value = stripped(writing, recorded_value(writing, item.name, item.entry.value));
    append_declaration(out, item.name, sep, clean_value(value));
    if (!minify_css) out.push_back(';');
    first = false;
  }
  out.push_back('"');
}

std::expected<void, InlineError> write_merged_style_value(std::string& out, std::string_view existing,
                                                          ElementStyleMap& styles, const StyleWriting& writing,
                                                          DeclarationPool& pool) {
  const std::string_view sep = writing.minify_css ? ":" : ": ";

  // The existing declarations, one buffer each. Their names stay valid while
  // the parser lives (views into `existing` or the parser's decoded names).
  css::DeclarationListParser parser(existing);
  std::size_t used = 0;
  bool plain_names = true;  // no name holds a quote or the separator
  bool verbatim = false;    // template code kept as written among them
  for (std::size_t before = parser.position();; before = parser.position()) {
    auto item = parser.next();
    if (!item) break;
    if (const auto* error = std::get_if<css::CssSyntaxError>(&*item)) {
      const std::string_view text = item_text(existing, before, parser.position());
      if (writing.code_block_opener.empty() || text.find(writing.code_block_opener) == std::string_view::npos)
        return std::unexpected(InlineError{InlineError::CssParse{css::message(*error)}});
      // Template code where a declaration would be: kept in its place.
      append_value(pool.acquire(used, text.size()), text);
      pool.set_existing(used, {}, {});
      ++used;
      verbatim = true;
      continue;
    }
    const auto& declaration = std::get<css::Declaration>(*item);
    const std::string_view value = clean_value(declaration.value);
    append_declaration(pool.acquire(used, declaration_capacity(declaration.name, value)), declaration.name, sep,
                       value);
    pool.set_existing(used, declaration.name, declaration.value);
    ++used;
    plain_names = plain_names && !contains_either(declaration.name, sep);
  }
  const std::size_t existing_count = used;

  styles.sort_by_specificity();

  // Finding a property's existing declaration is a scan of the buffers; for
  // big attributes merged with many properties a name index keeps it linear.
  // The index is exact only when no name contains a quote or the separator
  // (then "begins with P and the separator" means "is named P").
  std::optional<std::unordered_map<std::string_view, std::size_t>> index;
  if (existing_count > 8 && existing_count * styles.size() > 1024) {
    for (const auto& item : styles) plain_names = plain_names && !contains_either(item.name, sep);
    if (plain_names) {
      index.emplace();
      index->reserve(existing_count * 2);
      for (std::size_t k = 0; k < existing_count; ++k) {
        if (!pool.existing_name(k).empty()) index->emplace(pool.existing_name(k), k);
      }
    }
  }

  for (const auto& item : styles) {
    const std::string_view name = item.name;
    const std::string_view value = recorded_value(writing, name, item.entry.value);
    const std::string_view trimmed = value.substr(0, base::trimmed_end(value));
    const bool important = trimmed.ends_with(kImportant);
    const std::string_view written =
        clean_value(important ? trimmed.substr(0, trimmed.size() - kImportant.size()) : stripped(writing, value));

    std::optional<std::size_t> match;
    if (index) {
      // Added buffers carry distinct recorded names and cannot match.
      if (auto it = index->find(name); it != index->end()) match = it->second;
    } else {
      for (std::size_t k = 0; k < used; ++k) {
        if (verbatim && k < existing_count && pool.existing_name(k).empty()) continue;
        if (begins_with_declaration_of(pool[k], name, sep)) {
          match = k;
          break;
        }
      }
    }

    if (match) {
      // The attribute's own declaration wins unless only the recorded one is
      // important.
      if (!important) continue;
      if (*match < existing_count && css::importance_of(pool.existing_value(*match)).important) continue;
      std::string& buffer = pool[*match];
      const std::size_t keep = name.size() + sep.size();
      buffer.resize(keep);
      buffer.reserve(base::saturating_add(keep, written.size()));
      append_value(buffer, written);
    } else {
      append_declaration(pool.acquire(used, declaration_capacity(name, written)), name, sep, written);
      ++used;
    }
  }

  // Added declarations first, then the attribute's own, joined by ";".
  bool first = true;
  auto emit = [&](std::size_t k) {
    if (!first) out.push_back(';');
    out.append(pool[k]);
    first = false;
  };
  for (std::size_t k = existing_count; k < used; ++k) emit(k);
  for (std::size_t k = 0; k < existing_count; ++k) emit(k);
  return {};
}

}  // namespace morvane::html
