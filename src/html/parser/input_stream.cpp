#include "html/parser/input_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane::html {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The end of the ASCII run from p that needs no preprocessing (no CR, no
// byte >= 0x80).
const char* scan_plain_ascii(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(x, _mm_cmpeq_epi8(x, cr)));
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) < 0x80 && *p != '\r') ++p;
  return p;
}

}  // namespace

void preprocess_input(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  const char* p = in.data();
  const char* const end = p + in.size();
  if (in.starts_with("\xEF\xBB\xBF")) p += 3;
  while (p < end) {
    const char* run_end = scan_plain_ascii(p, end);
    out.append(p, static_cast<std::size_t>(run_end - p));
    p = run_end;
    if (p == end) break;
    const auto b = static_cast<unsigned char>(*p);
    if (b == '\r') {
      out.push_back('\n');
      ++p;
      if (p < end && *p == '\n') ++p;
      continue;
    }
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      out.append(kReplacement);
      ++p;
      continue;
    }
    const char* q = p + 1;
    bool valid = true;
    for (int k = 0; k < needed; ++k, ++q) {
      if (q == end) {
        valid = false;
        break;
      }
      const auto cont = static_cast<unsigned char>(*q);
      if (cont < lower || cont > upper) {
        valid = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (valid) {
      out.append(p, static_cast<std::size_t>(q - p));
    } else {
      // The byte that broke the sequence starts the next one.
      out.append(kReplacement);
    }
    p = q;
  }
}

std::size_t unchanged_prefix(std::string_view in) {
  if (in.starts_with("\xEF\xBB\xBF")) return 0;
  const auto* const begin = in.data();
  const char* p = begin;
  const char* const end = p + in.size();
  while (p < end) {
    p = scan_plain_ascii(p, end);
    if (p == end) break;
    const auto b = static_cast<unsigned char>(*p);
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      break;  // CR or a byte that starts no valid sequence
    }
    if (static_cast<std::size_t>(end - p) <= needed) break;
    bool valid = true;
    for (std::size_t k = 1; k <= needed; ++k) {
      const auto cont = static_cast<unsigned char>(p[k]);
      if (cont < lower || cont > upper) {
        valid = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
    }
    if (!valid) break;
    p += needed + 1;
  }
  return static_cast<std::size_t>(p - begin);
}

}  // namespace morvane::html
