#include "html/parser/input_stream.h"

#include "base/scan.h"
#include "base/utf8.h"

namespace morvane::html {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes that need a look: CR, and every byte of a non-ASCII sequence.
constexpr base::ByteSet<2> kNotPlain{{'\r', base::ByteRange(0x80, 0xFF)}};

}  // namespace

void preprocess_input(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  const char* p = in.data();
  const char* const end = p + in.size();
  if (in.starts_with(kByteOrderMark)) p += kByteOrderMark.size();
  while (p < end) {
    const char* run_end = base::find_first<kNotPlain>(p, end);
    out.append(p, static_cast<std::size_t>(run_end - p));
    p = run_end;
    if (p == end) break;
    if (*p == '\r') {
      out.push_back('\n');
      ++p;
      if (p < end && *p == '\n') ++p;
      continue;
    }
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    if (const std::size_t length = base::decode_utf8(rest).length) {
      out.append(p, length);
      p += length;
    } else {
      out.append(base::kReplacementCharacterUtf8);
      p += base::ill_formed_utf8_length(rest);
    }
  }
}

std::size_t unchanged_prefix(std::string_view in) {
  if (in.starts_with(kByteOrderMark)) return 0;
  const char* const begin = in.data();
  const char* const end = begin + in.size();
  const char* p = begin;
  while (true) {
    p = base::find_first<kNotPlain>(p, end);
    if (p == end || *p == '\r') break;
    const std::size_t length = base::decode_utf8({p, static_cast<std::size_t>(end - p)}).length;
    if (length == 0) break;  // a byte that starts no valid sequence
    p += length;
  }
  return static_cast<std::size_t>(p - begin);
}

}  // namespace morvane::html
