// Fuzz target: UTF-8 decoding and validation, and the byte scanner they run
// on, against a decoder that reads one byte at a time, as the Encoding
// standard's UTF-8 decoder is written. Every sequence decode_utf8() reads
// must be the reference's, every error as long as the reference's, the
// valid prefix must end at the reference's first error, and
// into_valid_utf8() must write what the reference decodes. The conversions
// of base/utf16.h are held to the same decoder: the JavaScript form of the
// bytes (Latin-1 or UTF-16) and their UTF-16 units, and the UTF-8 of the
// bytes read as UTF-16 units, against a writer that takes one unit at a
// time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/scan.h"
#include "base/utf16.h"
#include "base/utf8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// One step of the reference: a code point read from [start, end), or an
// error that one U+FFFD replaces.
struct Step {
  std::size_t start;
  std::size_t end;
  bool error;
  char32_t code_point;
};

std::vector<Step> reference_decode(std::string_view bytes) {
  std::vector<Step> steps;
  std::size_t needed = 0;
  std::size_t seen = 0;
  std::size_t start = 0;
  char32_t code_point = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      start = i++;
      if (b <= 0x7F) {
        steps.push_back({start, i, false, b});
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        code_point = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        code_point = b & 0xF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = b & 0x7;
      } else {
        steps.push_back({start, i, true, 0});
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The byte is read again as the start of what follows.
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      steps.push_back({start, i, true, 0});
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (b & 0x3F);
    ++i;
    if (++seen == needed) {
      steps.push_back({start, i, false, code_point});
      needed = seen = 0;
    }
  }
  if (needed != 0) steps.push_back({start, bytes.size(), true, 0});
  return steps;
}

// The first byte at or after `from` that `kSet` holds, by its ranges, one
// byte at a time.
template <auto kSet>
std::size_t reference_find(std::string_view text, std::size_t from) {
  while (from < text.size() && !kSet.contains(static_cast<unsigned char>(text[from]))) ++from;
  return from;
}

// Every match of `kSet` in `text`, found from just after the one before.
template <auto kSet>
void check_scanner(std::string_view text) {
  for (std::size_t from = 0;;) {
    const std::size_t found = morvane::base::find_first<kSet>(text, from);
    check(found == reference_find<kSet>(text, from));
    if (found == text.size()) break;
    from = found + 1;
  }
}

// The UTF-16 units of code points.
std::u16string reference_utf16(const std::vector<char32_t>& code_points) {
  std::u16string units;
  for (char32_t c : code_points) {
    if (c < 0x10000) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return units;
}

// UTF-8 for UTF-16 units, one unit at a time: a pair is one code point, a
// surrogate outside a pair is U+FFFD.
std::string reference_utf16_to_utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    morvane::base::append_utf8(out, c);
  }
  return out;
}

void check_utf16(std::string_view bytes, const std::vector<Step>& steps) {
  using namespace morvane::base;
  std::vector<char32_t> code_points;
  char32_t widest = 0;
  for (const Step& step : steps) {
    code_points.push_back(step.error ? 0xFFFD : step.code_point);
    if (code_points.back() > widest) widest = code_points.back();
  }
  const std::u16string units = reference_utf16(code_points);
  std::u16string converted(bytes.size(), u'\0');
  converted.resize(utf8_to_utf16(bytes, converted.data()));
  check(converted == units);

  const JsText js = utf8_to_js_text(std::string(bytes));
  if (widest <= 0xFF) {
    check(js.form == JsText::Form::Latin1);
    check(js.latin1.size() == code_points.size());
    for (std::size_t i = 0; i < code_points.size(); ++i)
      check(static_cast<unsigned char>(js.latin1[i]) == code_points[i]);
  } else {
    check(js.form == JsText::Form::Utf16);
    check(js.utf16 == units);
  }

  // The bytes as UTF-16 units (the last odd byte left out).
  std::u16string as_units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < as_units.size(); ++i)
    as_units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  const std::string utf8 = utf16_to_utf8(as_units);
  check(utf8 == reference_utf16_to_utf8(as_units));
  check(is_valid_utf8(utf8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::base;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<Step> steps = reference_decode(bytes);

  std::string replaced;
  std::size_t first_error = bytes.size();
  for (const Step& step : steps) {
    const std::string_view rest = bytes.substr(step.start);
    const Utf8Sequence sequence = decode_utf8(rest);
    if (step.error) {
      check(sequence.length == 0);
      check(ill_formed_utf8_length(rest) == step.end - step.start);
      if (first_error == bytes.size()) first_error = step.start;
      replaced.append(kReplacementCharacterUtf8);
      continue;
    }
    check(sequence.length == step.end - step.start);
    check(sequence.code_point == step.code_point);
    // Encoding gives back the very bytes.
    char encoded[4];
    check(std::string_view(encoded, encode_utf8(step.code_point, encoded)) == rest.substr(0, sequence.length));
    replaced.append(rest.substr(0, sequence.length));
  }
  check(valid_utf8_prefix(bytes) == first_error);
  check(is_valid_utf8(bytes) == (first_error == bytes.size()));
  check(into_valid_utf8(std::string(bytes)) == replaced);
  check(ascii_prefix(bytes) == reference_find<kNonAscii>(bytes, 0));

  check_utf16(bytes, steps);

  check_scanner<kNonAscii>(bytes);
  check_scanner<any_of("<&\0")>(bytes);
  check_scanner<ByteSet<2>{{'\r', ByteRange(0x80, 0xFF)}}>(bytes);
  check_scanner<ByteSet<3>{{ByteRange(')', ')', 0x01), ByteRange('{', '{', 0x20), '\\'}}>(bytes);
  check_scanner<none_of(ByteSet<3>{{ByteRange('a', 'z', 0x20), ByteRange('0', '9'), ByteRange(0x80, 0xFF)}})>(bytes);
  return 0;
}
