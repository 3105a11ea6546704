/*
 * Percent-encodes and decodes strings byte by byte, copying what needs no change as it is.
 */
#include "url/percent_encode.h"

namespace morvane::url {

void append_percent_encoded(std::string& out, std::string_view input, const ByteSet& set) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (!set.has(byte))
      continue;
    out.append(input.substr(run_start, i - run_start));
    append_percent_encoded_byte(out, byte);
    run_start = i + 1;
  }
  // The tail after the last encoded byte, possibly empty.
  out.append(input.substr(run_start));
}

std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie inside the input, so "%4" at the end is copied unchanged. The output is
    // not decoded again: "%2541" gives "%41".
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]);
      const int low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        output.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    output.push_back(input[i]);
  }
  return output;
}

}  // namespace morvane::url
