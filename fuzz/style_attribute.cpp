// Fuzz target: the plain reader of style attribute values against the CSS
// declaration-list parser, the one-pass reader of simple values against the
// plain reader, and the writing of values against its character-by-character
// definition. Where the plain reader reads a value, it must read the
// declarations the parser reads, with the same importance, and the parser
// must find no error in it; where the simple reader reads one, the plain
// reader must read the same names and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/white_space.h"
#include "css/declaration_list.h"
#include "css/simple_declarations.h"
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
  const bool read_plainly = morvane::html::read_plain_declarations(value, plain);
  struct Simple {
    std::string_view name;
    std::string_view value;
    bool has_bang;
  };
  static std::vector<Simple> simple;
  simple.clear();
  const bool read_simply = morvane::css::read_simple_declarations(
      value, [&](std::string_view name, std::string_view v, bool has_bang) { simple.push_back(Simple{name, v, has_bang}); });
  if (read_simply) {
    check(read_plainly && simple.size() == plain.size());
    for (std::size_t k = 0; k < simple.size(); ++k) {
      check(simple[k].name == plain[k].declaration.name);
      check(simple[k].value == morvane::base::trim_white_space(plain[k].declaration.value));
      check(simple[k].has_bang || !plain[k].important);
    }
  }
  if (!read_plainly) return 0;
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
