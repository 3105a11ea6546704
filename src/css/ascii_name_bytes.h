#pragma once
// The bytes of ASCII CSS names, for the readers that take names straight
// from the text without the tokenizer.

#include "base/scan.h"

namespace morvane::css {

// Every byte but the ASCII name characters (letters, digits, "-", "_"):
// where a run of them ends.
inline constexpr base::ByteSet<4> kNotAsciiNameChar = base::none_of(base::ByteSet<4>{
    {base::ByteRange('a', 'z', 0x20), base::ByteRange('0', '9'), base::ByteRange('-'), base::ByteRange('_')}});

}  // namespace morvane::css
