#include "html/parser/input_stream.h"

#include <cstring>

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

std::size_t unchanged_prefix(std::string_view in, InputEncoding encoding) {
  if (in.empty() || in.starts_with(kByteOrderMark)) return 0;
  // No well-formed sequence holds a CR byte, so the sequences before the
  // first CR are the same whether or not the text is cut there; the search
  // for a single byte and the UTF-8 check each take their fastest scan.
  const void* const cr = std::memchr(in.data(), '\r', in.size());
  const std::size_t before_cr = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - in.data()) : in.size();
  return encoding == InputEncoding::ValidUtf8 ? before_cr : base::valid_utf8_prefix(in.substr(0, before_cr));
}

}  // namespace morvane::html
