#include "base/utf16.h"

#include <cstdint>
#include <cstring>

#include "base/release_pages.h"
#include "base/scan.h"
#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane::base {
namespace {

constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Widens the bytes [p, p + n) to units at `out`: Latin-1 (and ASCII) bytes
// are their own code points.
void widen(const unsigned char* p, std::size_t n, char16_t* out) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i < n; ++i) out[i] = p[i];
}

// UTF-8 (ill-formed subparts become U+FFFD) to UTF-16; one unit a byte is
// always room enough.
std::size_t utf8_range_to_utf16(const char* p, const char* end, char16_t* out) noexcept {
  char16_t* o = out;
  while (p < end) {
    const char* ascii_end = find_first<kNonAscii>(p, end);
    widen(reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(ascii_end - p), o);
    o += ascii_end - p;
    p = ascii_end;
    if (p == end) break;
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    const Utf8Sequence sequence = decode_utf8(rest);
    char32_t c = sequence.code_point;
    if (sequence.length == 0) {
      c = kReplacementCharacter;
      p += ill_formed_utf8_length(rest);
    } else {
      p += sequence.length;
    }
    if (c < 0x10000) {
      *o++ = static_cast<char16_t>(c);
    } else {
      *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t utf16_to_utf8(std::u16string_view units, char* out) noexcept {
  const char16_t* p = units.data();
  const char16_t* const end = p + units.size();
  char* o = out;
  while (p < end) {
#if defined(__SSE2__)
    // Eight ASCII units at a time: none has a bit above the lowest seven.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
      p += 8;
      o += 8;
    }
#endif
    if (p == end) break;
    char32_t c = *p++;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      continue;
    }
    if (is_high_surrogate(c) && p < end && is_low_surrogate(*p)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      c = kReplacementCharacter;
    }
    o += encode_utf8(c, o);
  }
  return static_cast<std::size_t>(o - out);
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string text;
  text.resize_and_overwrite(units.size() * 3, [&](char* buffer, std::size_t) { return utf16_to_utf8(units, buffer); });
  return text;
}

std::size_t utf8_to_utf16(std::string_view text, char16_t* out) noexcept {
  return utf8_range_to_utf16(text.data(), text.data() + text.size(), out);
}

// The bytes converted between two releases of the text's pages.
constexpr std::size_t kReleasedChunk = std::size_t{1} << 20;

JsText utf8_to_js_text(std::string text, std::u16string units) {
  JsText result;
  char* const data = text.data();
  const char* const end = data + text.size();
  const char* p = find_first<kNonAscii>(data, end);
  // Narrows in place: a Latin-1 character takes two bytes in UTF-8 and one
  // here, so the write position never passes the read position.
  char* w = const_cast<char*>(p);
  while (p < end) {
    const char* ascii_end = find_first<kNonAscii>(p, end);
    if (w != p) std::memmove(w, p, static_cast<std::size_t>(ascii_end - p));
    w += ascii_end - p;
    p = ascii_end;
    if (p == end) break;
    const auto lead = static_cast<unsigned char>(p[0]);
    if ((lead != 0xC2 && lead != 0xC3) || end - p < 2 || (static_cast<unsigned char>(p[1]) & 0xC0) != 0x80) break;
    *w++ = static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(p[1]) & 0x3F));
    p += 2;
  }
  if (p == end) {
    text.resize(static_cast<std::size_t>(w - data));
    result.latin1 = std::move(text);
    units.clear();
    result.utf16 = std::move(units);
    return result;
  }
  // A wider character (or an ill-formed byte): the narrowed prefix and the
  // rest become UTF-16.
  const auto narrowed = static_cast<std::size_t>(w - data);
  result.form = JsText::Form::Utf16;
  result.utf16 = std::move(units);
  result.utf16.resize_and_overwrite(narrowed + static_cast<std::size_t>(end - p), [&](char16_t* out, std::size_t) {
    widen(reinterpret_cast<const unsigned char*>(data), narrowed, out);
    if (static_cast<std::size_t>(end - data) < kReleasedChunk) return narrowed + utf8_range_to_utf16(p, end, out + narrowed);
    // A large text is converted a chunk at a time, and the pages of what
    // has been read are released as it goes: the units then take the place
    // of the text instead of adding to it. Chunks end before a byte that is
    // not a continuation byte, where every sequence (and every ill-formed
    // subpart) ends, so the units are those of one pass.
    std::size_t written = narrowed;
    const char* released = data;
    while (p < end) {
      const char* chunk_end = end - p > static_cast<std::ptrdiff_t>(kReleasedChunk) ? p + kReleasedChunk : end;
      while (chunk_end < end && (static_cast<unsigned char>(*chunk_end) & 0xC0) == 0x80) ++chunk_end;
      written += utf8_range_to_utf16(p, chunk_end, out + written);
      p = chunk_end;
      release_pages(released, static_cast<std::size_t>(p - released));
      released = p;
    }
    return written;
  });
  text.clear();
  result.latin1 = std::move(text);
  return result;
}

}  // namespace morvane::base
