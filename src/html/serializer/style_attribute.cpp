#include "html/serializer/style_attribute.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <variant>

#include "base/ascii.h"
#include "base/internal_error.h"
#include "base/open_table.h"
#include "base/saturating.h"
#include "base/utf8.h"
#include "base/scan.h"
#include "base/white_space.h"
#include "css/declaration_list.h"
#include "css/importance.h"
#include "css/plain_declarations.h"
#include "css/rule_list.h"
#include "css/simple_declarations.h"
#include "css/tokenizer.h"
#include "base/hash.h"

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

// Whether append_style_value writes `value` unchanged: it holds no double quote,
// backslash, U+0000 or comment opener, and its apostrophes pair up into
// strings that no line feed cuts short (font lists: 'Open Sans', Arial).
[[nodiscard]] bool written_unchanged(std::string_view value) {
  std::size_t apostrophes = 0;
  for (std::size_t i = base::find_first<base::any_of("\"'\\/\0\n")>(value, 0); i < value.size();
       i = base::find_first<base::any_of("\"'\\/\0\n")>(value, i + 1)) {
    const char c = value[i];
    if (c == '\'') {
      ++apostrophes;
    } else if (c != '/' || (i + 1 < value.size() && value[i + 1] == '*')) {
      return false;
    }
  }
  return apostrophes % 2 == 0;
}

}  // namespace

void append_style_value_by_characters(std::string& out, std::string_view value) {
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

void append_style_value(std::string& out, std::string_view value) {
  // Most values open nothing and change nothing.
  if (written_unchanged(value)) {
    out.append(value);
    return;
  }
  append_style_value_by_characters(out, value);
}

namespace {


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
  append_style_value(out, value);
}

// append_declaration for a declaration that css::read_plain_declarations
// read: its name is an ASCII identifier, and its value holds no backslash,
// U+0000 or comment and only strings closed on their line, so that only a
// double quote can make append_style_value change it.
void append_plain_declaration(std::string& out, std::string_view name, std::string_view sep, std::string_view raw) {
  const std::string_view value = base::trim_white_space(raw);
  if (value.find('"') != std::string_view::npos) {
    out.append(name);
    out.append(sep);
    append_style_value(out, value);
    return;
  }
  // One write of the three parts; the capacity doubles, so that a value
  // written declaration by declaration moves O(log n) times.
  const std::size_t at = out.size();
  const std::size_t size = at + name.size() + sep.size() + value.size();
  if (size > out.capacity()) out.reserve(std::max(size, out.capacity() * 2));
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    char* p = std::copy(name.begin(), name.end(), data + at);
    p = std::copy(sep.begin(), sep.end(), p);
    std::copy(value.begin(), value.end(), p);
    return size;
  });
}

}  // namespace

// Recorded values use the plain marker test; this one must agree with the
// browser, because an important inline declaration outranks every
// stylesheet.
bool is_important_as_written(std::string_view value) { return css::importance_of(value).important; }

namespace {

// is_important_as_written for a value that read_plain_declarations read:
// without comments or escapes, the flag is a "!", white space, and the
// identifier "important" in any case, at the end.
[[nodiscard]] bool is_plain_value_important(std::string_view value) {
  constexpr std::string_view kWord = "important";
  auto trim_end = [](std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\f'))
      text.remove_suffix(1);
    return text;
  };
  value = trim_end(value);
  if (value.size() <= kWord.size() ||
      !base::equals_ignoring_ascii_case(value.substr(value.size() - kWord.size()), kWord))
    return false;
  return trim_end(value.substr(0, value.size() - kWord.size())).ends_with('!');
}

// The text of an item the declaration-list parser read from `from` to `to`,
// without the white space and ";" around it.
[[nodiscard]] std::string_view item_text(std::string_view value, std::size_t from, std::size_t to) {
  std::string_view text = base::trim_white_space(value.substr(from, to - from));
  while (!text.empty() && text.front() == ';') text = base::trim_white_space(text.substr(1));
  while (!text.empty() && text.back() == ';') text = base::trim_white_space(text.substr(0, text.size() - 1));
  return text;
}

// Copies `text`, which is readable TextArena::kCopyChunk bytes past its end,
// to `to`, which has as much room past it, a fixed-size chunk at a time.
char* copy_in_chunks(char* to, std::string_view text) {
  for (std::size_t k = 0; k < text.size(); k += TextArena::kCopyChunk) {
    std::memcpy(to + k, text.data() + k, TextArena::kCopyChunk);
  }
  return to + text.size();
}

[[nodiscard]] bool contains_either(std::string_view name, std::string_view sep) {
  return name.find('"') != std::string_view::npos || name.find(sep) != std::string_view::npos;
}

}  // namespace

bool read_plain_declarations(std::string_view value, std::vector<PlainDeclaration>& declarations) {
  declarations.clear();
  return css::read_plain_declarations(value, 0, false, [&](std::string_view name, std::string_view raw) {
           declarations.push_back(PlainDeclaration{css::Declaration{name, raw}, is_plain_value_important(raw)});
         }).has_value();
}

std::expected<DeclarationPool::Parsed, InlineError> DeclarationPool::parse(std::string_view value,
                                                                           std::string_view separator,
                                                                           std::string_view code_block_opener) {
  const std::uint64_t hash = base::hash_text(value) ^ separator.size();
  if ((used_ + 1) * 2 > values_.size()) grow();
  const std::size_t mask = values_.size() - 1;
  std::size_t i = hash & mask;
  for (; values_[i].used; i = (i + 1) & mask) {
    const Value& v = values_[i];
    if (v.hash == hash && v.text == value && v.separator == separator)
      return Parsed{std::span<const Existing>(existing_).subspan(v.first, v.count), v.plain_names, v.number};
  }

  const std::size_t first = existing_.size();
  const std::string_view stored = arena_.store(value);
  bool plain_names = true;
  // `name` stays valid for the call: a view into `stored`, or kept here.
  auto keep = [&](std::string_view name, std::string_view raw_value, bool important) {
    scratch_.clear();
    const std::string_view cleaned = clean_value(raw_value);
    scratch_.reserve(declaration_capacity(name, cleaned));
    append_declaration(scratch_, name, separator, cleaned);
    existing_.push_back(Existing{arena_.store(scratch_), name, important});
  };
  // Plain names hold no quote and no separator. The texts of a plain value
  // are written one after another and stored together; each is a view into
  // the stored block, set once it stands still. Most values are simple,
  // and read in one pass; the others are plain, or read by the parser.
  // Room for every declaration text: each is its source with a separator
  // of at most two bytes for its colon, and takes three bytes of it at
  // least; and for the chunks copied past the end.
  scratch_.resize(base::saturating_add(stored.size(), stored.size() / 2 + 2 + TextArena::kCopyChunk));
  char* written = scratch_.data();
  bool plain = css::read_simple_declarations(stored, [&](std::string_view name, std::string_view value, bool has_bang) {
    offsets_.push_back(static_cast<std::size_t>(written - scratch_.data()));
    // Names and values are texts of `stored`, readable past their ends.
    written = copy_in_chunks(written, name);
    written = std::copy(separator.begin(), separator.end(), written);
    written = copy_in_chunks(written, value);
    existing_.push_back(Existing{std::string_view(nullptr, 0), name, has_bang && is_plain_value_important(value)});
  });
  scratch_.resize(static_cast<std::size_t>(written - scratch_.data()));
  if (!plain) {
    existing_.resize(first);
    offsets_.clear();
    scratch_.clear();
    plain = css::read_plain_declarations(stored, 0, false, [&](std::string_view name, std::string_view raw) {
              const std::size_t start = scratch_.size();
              append_plain_declaration(scratch_, name, separator, raw);
              existing_.push_back(Existing{std::string_view(nullptr, 0), name, is_plain_value_important(raw)});
              offsets_.push_back(start);
            }).has_value();
  }
  if (plain) {
    const std::string_view texts = arena_.store(scratch_);
    for (std::size_t k = first; k < existing_.size(); ++k) {
      const std::size_t start = offsets_[k - first];
      const std::size_t end = k + 1 < existing_.size() ? offsets_[k + 1 - first] : texts.size();
      existing_[k].text = texts.substr(start, end - start);
    }
    offsets_.clear();
  } else {
    existing_.resize(first);
    offsets_.clear();
    // Names stay valid while the parser lives (views into `value` or the
    // parser's decoded names).
    css::DeclarationListParser parser(value);
    for (std::size_t before = parser.position();; before = parser.position()) {
      auto item = parser.next();
      if (!item) break;
      if (const auto* error = std::get_if<css::CssSyntaxError>(&*item)) {
        // Template code where a declaration would be stays where it is.
        const std::string_view text = item_text(value, before, parser.position());
        if (!code_block_opener.empty() && text.find(code_block_opener) != std::string_view::npos) {
          scratch_.clear();
          append_style_value(scratch_, text);
          existing_.push_back(Existing{arena_.store(scratch_), {}, false});
          continue;
        }
        existing_.resize(first);
        return std::unexpected(InlineError{InlineError::CssParse{css::message(*error)}});
      }
      const auto& declaration = std::get<css::Declaration>(*item);
      plain_names = plain_names && !contains_either(declaration.name, separator);
      keep(arena_.store(declaration.name), declaration.value, is_important_as_written(declaration.value));
    }
  }
  check_invariant(existing_.size() < 0xFFFFFFFFu, "Size overflow");
  const auto number = static_cast<std::uint32_t>(used_);
  values_[i] = Value{hash,   stored, separator, static_cast<std::uint32_t>(first),
                     static_cast<std::uint32_t>(existing_.size() - first), number, plain_names, true};
  ++used_;
  return Parsed{std::span<const Existing>(existing_).subspan(first), plain_names, number};
}

void DeclarationPool::grow() {
  base::grow_open_table(values_, 64, [](const Value& v) { return v.used; }, [](const Value& v) { return v.hash; });
}

DeclarationTexts::DeclarationTexts(std::span<const css::Declaration> declarations, bool minify_css,
                                   bool strip_important)
    : declarations_(declarations),
      minify_css_(minify_css),
      strip_important_(strip_important),
      texts_(declarations.size()) {}

std::size_t DeclarationTexts::write_forms(std::string_view name, std::string_view value) {
  const std::string_view sep = separator();
  scratch_.clear();
  append_declaration(scratch_, name, sep, clean_value(strip_important_ ? css::without_importance(value) : value));
  const std::size_t recorded_length = scratch_.size();
  // Merged, an important value is written without its marker: the attribute
  // has no rule for it to outrank.
  const std::string_view trimmed = value.substr(0, base::trimmed_end(value));
  if (trimmed.ends_with(kImportant))
    append_declaration(scratch_, name, sep, clean_value(trimmed.substr(0, trimmed.size() - kImportant.size())));
  check_invariant(scratch_.size() < 0xFFFFFFFFu, "Size overflow");
  return recorded_length;
}

DeclarationTexts::Substitute DeclarationTexts::substitute(std::uint32_t d, std::string_view value) {
  const std::size_t recorded_length = write_forms(declarations_[d].name, value);
  const std::string_view stored = arena_.store(scratch_);
  const std::string_view recorded = stored.substr(0, recorded_length);
  return Substitute{d, recorded, stored.size() > recorded_length ? stored.substr(recorded_length) : recorded};
}

void DeclarationTexts::write(std::uint32_t d) {
  const css::Declaration& declaration = declarations_[d];
  const std::string_view sep = separator();
  const std::size_t recorded_length = write_forms(declaration.name, declaration.value);
  Texts& t = texts_[d];
  t.name_length = static_cast<std::uint32_t>(declaration.name.size() + sep.size());
  t.recorded_length = static_cast<std::uint32_t>(recorded_length);
  t.merged_length = static_cast<std::uint32_t>(scratch_.size() - recorded_length);
  t.text = arena_.store(scratch_).data();
}

namespace {

// Copies `text` to `to`, which has kCopyChunk bytes of room past it: a short
// text, as most declarations are, is one fixed-size copy.
char* copy_short(char* to, std::string_view text) {
  if (text.size() <= TextArena::kCopyChunk) {
    std::memcpy(to, text.data(), TextArena::kCopyChunk);
  } else {
    std::memcpy(to, text.data(), text.size());
  }
  return to + text.size();
}

}  // namespace

namespace {

// Whether `text` begins with `head`, which is no longer than it; both are
// texts of a TextArena. The first eight bytes, which rule out most texts,
// are compared as one word.
[[nodiscard]] bool begins_with(std::string_view text, std::string_view head) {
  static_assert(TextArena::kCopyChunk >= 8);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, text.data(), 8);
  std::memcpy(&b, head.data(), 8);
  if (head.size() < 8) return ((a ^ b) & ((std::uint64_t{1} << (8 * head.size())) - 1)) == 0;
  return a == b && std::memcmp(text.data() + 8, head.data() + 8, head.size() - 8) == 0;
}

// The text of `entry` in its recorded or merged form: its substitute's,
// when it has one.
[[nodiscard]] std::string_view text_of(const StyleEntry& entry, DeclarationTexts& texts,
                                       std::span<const DeclarationTexts::Substitute> substitutes, bool merged,
                                       bool important) {
  for (const DeclarationTexts::Substitute& s : substitutes) {
    if (s.declaration == entry.declaration) return merged && important ? s.merged : s.recorded;
  }
  return merged ? texts.merged(entry.declaration, important) : texts.recorded(entry.declaration);
}

}  // namespace

void write_new_style_attribute(std::string& out, ElementStyleMap& styles, DeclarationTexts& texts,
                               std::span<const DeclarationTexts::Substitute> substitutes) {
  if (!substitutes.empty()) {
    styles.sort_by_specificity();
    // Written text by text: the substitutes are few and rare.
    const bool minify_css = texts.minify_css();
    out.append(" style=\"");
    bool first = true;
    for (const StyleEntry& entry : styles.entries()) {
      if (minify_css && !first) out.push_back(';');
      out.append(text_of(entry, texts, substitutes, false, false));
      if (!minify_css) out.push_back(';');
      first = false;
    }
    out.push_back('"');
    return;
  }
  styles.sort_by_specificity();
  const bool minify_css = texts.minify_css();
  constexpr std::string_view kOpen = " style=\"";
  // Sized first, then copied in: most texts are a few bytes long.
  std::size_t size = kOpen.size() + 1;
  for (const StyleEntry& entry : styles.entries()) size = base::saturating_add(size, texts.recorded(entry.declaration).size() + 1);
  if (minify_css && !styles.empty()) --size;  // no ";" after the last
  const std::size_t start = out.size();
  out.resize_and_overwrite(base::saturating_add(start, base::saturating_add(size, TextArena::kCopyChunk)), [&](char* data, std::size_t) {
    char* p = data + start;
    p = std::copy(kOpen.begin(), kOpen.end(), p);
    bool first = true;
    for (const StyleEntry& entry : styles.entries()) {
      if (minify_css && !first) *p++ = ';';
      p = copy_short(p, texts.recorded(entry.declaration));
      if (!minify_css) *p++ = ';';
      first = false;
    }
    *p++ = '"';
    return static_cast<std::size_t>(p - data);
  });
}

std::expected<void, InlineError> write_merged_style_value(std::string& out, std::string_view existing,
                                                          ElementStyleMap& styles, DeclarationTexts& texts,
                                                          DeclarationPool& pool,
                                                          std::span<const DeclarationTexts::Substitute> substitutes,
                                                          std::string_view code_block_opener) {
  const std::string_view sep = texts.separator();
  const std::expected<DeclarationPool::Parsed, InlineError> parsed = pool.parse(existing, sep, code_block_opener);
  if (!parsed) return std::unexpected(parsed.error());
  // Substitutes differ from element to element; without them the merge
  // depends on the value and the entries alone.
  const bool rememberable = substitutes.empty();
  std::optional<RememberedAttributes::Key> key;
  if (rememberable) {
    key = RememberedAttributes::key(parsed->value, styles.entries());
    if (const std::optional<std::string_view> text = texts.remembered().find(*key)) {
      out.append(*text);
      return {};
    }
  }
  styles.sort_by_specificity();
  const std::size_t start = out.size();
  const std::span<const DeclarationPool::Existing> own = parsed->declarations;
  const std::size_t existing_count = own.size();
  // The existing declarations, then the recorded ones that they do not
  // already name.
  std::vector<std::string_view>& declarations = pool.declarations();
  declarations.clear();
  for (const DeclarationPool::Existing& e : own) declarations.push_back(e.text);

  // Finding a property's existing declaration is a scan of the buffers; for
  // big attributes merged with many properties a name index keeps it linear.
  // The index is exact only when no name contains a quote or the separator
  // (then "begins with P and the separator" means "is named P").
  std::optional<std::unordered_map<std::string_view, std::size_t>> index;
  if (existing_count > 8 && existing_count * styles.size() > 1024) {
    bool plain_names = parsed->plain_names;
    for (const auto& item : styles) plain_names = plain_names && !contains_either(item.name, sep);
    if (plain_names) {
      index.emplace();
      index->reserve(existing_count * 2);
      for (std::size_t k = 0; k < existing_count; ++k) {
        if (!own[k].name.empty()) index->emplace(own[k].name, k);
      }
    }
  }

  for (const StyleEntry& entry : styles.entries()) {
    const bool important = entry.important();
    const std::string_view written = text_of(entry, texts, substitutes, true, important);
    // The written name and the separator: what an existing declaration of
    // the same property begins with.
    const std::string_view head = written.substr(0, texts.name_length(entry.declaration));

    std::optional<std::size_t> match;
    if (index) {
      // Added declarations carry distinct recorded names and cannot match.
      const std::string_view name = styles.declarations()[entry.declaration].name;
      if (auto it = index->find(name); it != index->end()) match = it->second;
    } else {
      for (std::size_t k = 0; k < declarations.size(); ++k) {
        // Template code kept as written (no name) is nothing's declaration.
        if (k < existing_count && own[k].name.empty()) continue;
        const std::string_view d = declarations[k];
        if (d.size() >= head.size() && begins_with(d, head)) {
          match = k;
          break;
        }
      }
    }

    if (match) {
      // The attribute's own declaration wins unless only the recorded one is
      // important.
      if (!important) continue;
      if (*match < existing_count && own[*match].important) continue;
      declarations[*match] = written;
    } else {
      declarations.push_back(written);
    }
  }

  // Added declarations first, then the attribute's own, joined by ";":
  // sized first, then copied in.
  std::size_t size = declarations.empty() ? 0 : declarations.size() - 1;
  for (const std::string_view d : declarations) size = base::saturating_add(size, d.size());
  out.resize_and_overwrite(base::saturating_add(start, size), [&](char* data, std::size_t) {
    char* p = data + start;
    bool first = true;
    auto emit = [&](std::string_view d) {
      if (!first) *p++ = ';';
      if (!d.empty()) p = std::copy(d.begin(), d.end(), p);
      first = false;
    };
    for (std::size_t k = existing_count; k < declarations.size(); ++k) emit(declarations[k]);
    for (std::size_t k = 0; k < existing_count; ++k) emit(declarations[k]);
    return static_cast<std::size_t>(p - data);
  });
  if (key) texts.remembered().remember(*key, std::string_view(out).substr(start));
  return {};
}

}  // namespace morvane::html
