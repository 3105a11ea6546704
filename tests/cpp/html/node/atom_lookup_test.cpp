// The static-atom table: every known name maps to its own atom, and
// names that share a length and their first and last bytes with a known name
// do not.

#include "html/node/atom_lookup.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::html {
namespace {

TEST(AtomLookup, FindsEveryStaticAtomAndNothingElse) {
  const AtomTable table;
  for (std::uint32_t id = 0; id < atoms::static_count; ++id) {
    const std::string text(table.text(Atom{id}));
    const auto found = find_static_atom(text);
    ASSERT_TRUE(found.has_value()) << "name: " << text;
    EXPECT_EQ(found->id, id) << "name: " << text;
    if (text.empty()) continue;
    // Same length, one byte changed: at the start, the middle and the end
    // (the words the lookup compares overlap there), and one byte longer.
    for (std::size_t at : {std::size_t{0}, text.size() / 2, text.size() - 1}) {
      std::string changed = text;
      changed[at] = changed[at] == '~' ? '^' : '~';
      EXPECT_FALSE(find_static_atom(changed).has_value()) << "name: " << changed;
    }
    EXPECT_FALSE(find_static_atom(text + "~").has_value()) << "name: " << text << "~";
  }
  // A long name that agrees with a known one in length and in its first and
  // last 8 bytes.
  EXPECT_FALSE(find_static_atom("http://www.w3.xrg/1999/xhtml").has_value());
  EXPECT_TRUE(find_static_atom("http://www.w3.org/1999/xhtml").has_value());
}

}  // namespace
}  // namespace morvane::html
