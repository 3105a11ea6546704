// Fuzz target: the plain reader of style attribute values against the CSS
// declaration-list parser, and the writing of values against its
// character-by-character definition. Where the reader reads a value, it must
// read the declarations the parser reads, with the same importance, and the
// parser must find no error in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "css/declaration_list.h"
#include "html/serializer/style_attribute.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  // A value's writing inside the attribute, shortcut and all, against the
  // character-by-character one.
  static std::string fast;
  static std::string plain_written;
  fast.clear();
  plain_written.clear();
  morvane::html::append_style_value(fast, value);
  morvane::html::append_style_value_by_characters(plain_written, value);
  check(fast == plain_written);
  static std::vector<morvane::html::PlainDeclaration> plain;
  if (!morvane::html::read_plain_declarations(value, plain)) return 0;
  morvane::css::DeclarationListParser parser(value);
  std::size_t k = 0;
  while (auto item = parser.next()) {
    const auto* declaration = std::get_if<morvane::css::Declaration>(&*item);
    check(declaration != nullptr && k < plain.size());
    check(declaration->name == plain[k].declaration.name && declaration->value == plain[k].declaration.value);
    check(morvane::html::is_important_as_written(declaration->value) == plain[k].important);
    ++k;
  }
  check(k == plain.size());
  return 0;
}
