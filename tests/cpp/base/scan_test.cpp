/*
 * Checks byte sets and the searches built on them. One test lists the exact bytes a set holds; the
 * others search texts with find_first and find_first_bytewise. The expected positions for the
 * byte-by-byte sweep come from the set's own contains, which the first test compares with literal
 * bytes.
 */
#include "base/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace morvane::base {
namespace {

std::string bytes_held(auto set) {
  std::string held;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. Bytes come out in ascending order, so expected strings must be sorted by value.
  for (int b = 0; b < 256; ++b)
    if (set.contains(static_cast<unsigned char>(b))) held.push_back(static_cast<char>(b));
  return held;
}

TEST(ByteSet, FoldsAndRangesHoldExactlyTheirBytes) {
  using namespace std::string_view_literals;
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(c);
  for (char c = 'a'; c <= 'z'; ++c) letters.push_back(c);
  // The third argument gives bits set before comparing: '(' is 0x28, and 0x28 | 0x01 is 0x29,
  // which is ')'.
  EXPECT_EQ(bytes_held(ByteSet<1>{{ByteRange(')', ')', 0x01)}}), "()");
  EXPECT_EQ(bytes_held(ByteSet<1>{{ByteRange('{', '{', 0x20)}}), "[{");
  EXPECT_EQ(bytes_held(ByteSet<1>{{ByteRange('a', 'z', 0x20)}}), letters);
  EXPECT_EQ(bytes_held(ByteSet<1>{{ByteRange('0', '9')}}), "0123456789");
  // The sv suffix keeps the leading NUL, where a plain literal read as a C string would end at
  // once.
  EXPECT_EQ(bytes_held(any_of("<&\0")), "\0&<"sv);
  EXPECT_EQ(bytes_held(kNonAscii).size(), 128u);
  EXPECT_EQ(bytes_held(kNonAscii).front(), '\x80');
  EXPECT_EQ(bytes_held(none_of(kNonAscii)).size(), 128u);
  EXPECT_EQ(bytes_held(none_of(kNonAscii)).back(), '\x7F');
}

// Every byte value at every position of the first 40 (the 16-byte steps,
// the 8-byte steps and the last bytes) against the set's own definition.
template <auto kSet>
void expect_finds_each_byte_where_it_is() {
  const std::string held = bytes_held(kSet);
  ASSERT_FALSE(held.empty());
  // The filler becomes the lowest byte outside the set, such as 0x20 when the set holds 0x00 to
  // 0x1F. A set of all 256 bytes would never end the loop.
  char filler = 0;
  while (kSet.contains(static_cast<unsigned char>(filler))) ++filler;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<char>(b);
    // Long enough for every step: 64 bytes, 16 bytes, the last block, words
    // and single bytes.
    for (std::size_t at = 0; at < 140; ++at) {
      std::string text(150, filler);
      text[at] = byte;
      // Without a match the search gives the text's size, here 150.
      const std::size_t expected = kSet.contains(static_cast<unsigned char>(b)) ? at : text.size();
      ASSERT_EQ(find_first<kSet>(text, 0), expected) << "byte " << b << " at " << at;
      ASSERT_EQ(find_first_bytewise<kSet>(text.data(), text.data() + text.size()) - text.data(),
                static_cast<std::ptrdiff_t>(expected))
          << "byte " << b << " at " << at;
      // A match at or past the end of the range is not seen; one before
      // `from` neither.
      ASSERT_EQ(find_first<kSet>(std::string_view(text).substr(0, at), 0), at) << "byte " << b << " at " << at;
      if (expected == at) {
        ASSERT_EQ(find_first<kSet>(text, at + 1), text.size()) << "byte " << b << " at " << at;
      }
    }
  }
}

TEST(FindFirst, EverySetAgreesWithItsDefinitionOnEveryPath) {
  expect_finds_each_byte_where_it_is<any_of("<&\0")>();
  expect_finds_each_byte_where_it_is<any_of("\0")>();
  expect_finds_each_byte_where_it_is<any_of("&\xC2<>")>();                                   // word test
  expect_finds_each_byte_where_it_is<ByteSet<2>{{'\r', ByteRange(0x80, 0xFF)}}>();         // word test
  expect_finds_each_byte_where_it_is<kNonAscii>();
  expect_finds_each_byte_where_it_is<ByteSet<5>{{'(', ')', '[', ']', '\0'}}>();            // no word test
  expect_finds_each_byte_where_it_is<ByteSet<3>{
      {ByteRange(')', ')', 0x01), ByteRange('{', '{', 0x20), ByteRange('}', '}', 0x20)}}>();
  expect_finds_each_byte_where_it_is<none_of(
      ByteSet<5>{{ByteRange('a', 'z', 0x20), ByteRange('0', '9'), '-', '_', ByteRange(0x80, 0xFF)}})>();
  expect_finds_each_byte_where_it_is<ByteSet<2>{{ByteRange(0x00, 0x1F), ByteRange(0xF0, 0xFF)}}>();
}

TEST(FindFirst, FindsTheFirstOfSeveralMatches) {
  // The '&' is at 20 and the '<' at 20 + 1 + 5 = 26, so starting at 21 skips the first match.
  const std::string text = std::string(20, 'x') + "&" + std::string(5, 'x') + "<" + std::string(30, 'x');
  EXPECT_EQ(find_first<any_of("<&")>(text, 0), 20u);
  EXPECT_EQ(find_first<any_of("<&")>(text, 21), 26u);
  EXPECT_EQ(find_first<any_of("<&")>(std::string_view(), 0), 0u);
}

}  // namespace
}  // namespace morvane::base
