/*
 * Checks open_shared_library against the system's libc. The success case compares the addresses it
 * writes with those from dlsym and calls one of them; the failure cases look for the missing names
 * in the error text.
 */
#include "base/shared_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using morvane::base::open_shared_library;

TEST(SharedLibrary, ResolvesFromTheFirstFileThatLoads) {
  const char* const names[] = {"libmorvane-absent.so.0", "libc.so.6"};
  const char* const symbols[] = {"strlen", "memchr"};
  // One slot per symbol, filled in the order of the symbols: strlen first, then memchr.
  std::array<void*, 2> addresses{};
  const auto opened = open_shared_library(names, symbols, addresses);
  ASSERT_TRUE(opened) << opened.error();
  // libc's own definitions: the process may interpose others (sanitizers).
  void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  // With RTLD_NOLOAD, dlopen gives a handle only if the library is already loaded, so null here
  // would mean that libc is not.
  ASSERT_NE(libc, nullptr);
  EXPECT_EQ(addresses[0], ::dlsym(libc, "strlen"));
  EXPECT_EQ(addresses[1], ::dlsym(libc, "memchr"));
  ::dlclose(libc);
  EXPECT_EQ(reinterpret_cast<decltype(&std::strlen)>(addresses[0])("four"), 4u);
}

// The error is what a user reads when a library is missing: it must name
// the file or the function.
TEST(SharedLibrary, FailuresNameWhatIsMissing) {
  struct Case {
    std::vector<const char*> names;
    std::vector<const char*> symbols;
    // Each entry must occur somewhere in the error, so the wording around it can change without
    // breaking the test.
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {{"libmorvane-absent.so.0"}, {"strlen"}, {"libmorvane-absent.so.0"}},
      {{"libmorvane-absent.so.0", "libmorvane-absent.so.1"},
       {"strlen"},
       {"libmorvane-absent.so.0", "libmorvane-absent.so.1"}},
      {{"libc.so.6"}, {"strlen", "morvane_absent_function"}, {"missing function morvane_absent_function"}},
  };
  for (const auto& c : cases) {
    std::vector<void*> addresses(c.symbols.size());
    const auto opened = open_shared_library(c.names, c.symbols, addresses);
    ASSERT_FALSE(opened) << c.names.front();
    for (const auto& text : c.mentions)
      EXPECT_NE(opened.error().find(text), std::string::npos) << "\"" << opened.error() << "\" lacks " << text;
  }
}

}  // namespace
