#include "html/serializer/escape.h"

#include "base/scan.h"
#include "html/serializer/output_writes.h"

namespace morvane::html {
namespace {

enum class Mode { Text, Attribute };

// Bytes that may start a replacement. 0xC2 is the first byte of U+00A0
// (C2 A0); the second byte decides. Any other character passes through.
template <Mode mode>
constexpr auto kSpecial = [] {
  if constexpr (mode == Mode::Text) {
    return base::any_of("&\xC2<>");
  } else {
    return base::any_of("&\xC2\"");
  }
}();

// The replacement of the character at data[i] (which kSpecial holds) and
// how many bytes it replaces; empty for a 0xC2 that does not begin U+00A0.
struct Replacement {
  std::string_view text;
  std::size_t width = 1;
};

[[gnu::always_inline]] inline Replacement replacement_at(const char* data, std::size_t i, std::size_t n) {
  switch (data[i]) {
    case '&':
      return {"&amp;"};
    case '<':
      return {"&lt;"};
    case '>':
      return {"&gt;"};
    case '"':
      return {"&quot;"};
    default:  // 0xC2: only C2 A0 is replaced
      if (i + 1 < n && static_cast<unsigned char>(data[i + 1]) == 0xA0) return {"&nbsp;", 2};
      return {};
  }
}

// Calls run(begin, end) for each unescaped run of `text` and replace(r)
// for each replacement between them, in order.
template <Mode mode, typename Run, typename Replace>
[[gnu::always_inline]] inline void escape(std::string_view text, Run run, Replace replace) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < n) {
    i = base::find_first<kSpecial<mode>>(text, i);
    if (i >= n) break;
    const Replacement r = replacement_at(data, i, n);
    if (r.text.empty()) {
      ++i;
      continue;
    }
    run(run_start, i);
    replace(r);
    i += r.width;
    run_start = i;
  }
  run(run_start, n);
}

template <Mode mode>
void append_escaped(std::string& out, std::string_view text) {
  escape<mode>(
      text, [&](std::size_t begin, std::size_t end) { out.append(text.data() + begin, end - begin); },
      [&](const Replacement& r) { out.append(r.text); });
}

// A text of up to this many bytes is written in place, into room for its
// longest escaped form; a longer one is appended run by run, so that the
// room asked for stays small.
constexpr std::size_t kShortText = 256;
// The most bytes a byte of text becomes ("&" → "&amp;").
constexpr std::size_t kMostTextGrowth = 5;

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) {
  if (text.size() > kShortText) return append_escaped<Mode::Text>(out, text);
  append_written_at_most(out, text.size() * kMostTextGrowth, [&](char* p) {
    escape<Mode::Text>(
        text, [&](std::size_t begin, std::size_t end) { p = copy_text(p, text.substr(begin, end - begin)); },
        [&](const Replacement& r) { p = copy_text(p, r.text); });
    return p;
  });
}

void append_escaped_attribute(std::string& out, std::string_view text) {
  append_escaped<Mode::Attribute>(out, text);
}

char* write_escaped_attribute(char* out, std::string_view text) {
  escape<Mode::Attribute>(
      text,
      [&](std::size_t begin, std::size_t end) { out = copy_text(out, text.substr(begin, end - begin)); },
      [&](const Replacement& r) { out = copy_text(out, r.text); });
  return out;
}

}  // namespace morvane::html
