#include "platform/glibc_baseline.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using morvane::platform::find_object_by_program_headers;

int local_function() { return 7; }

// The replacement must find what glibc's own _dl_find_object finds, for code
// in the program, in libc and in the C++ runtime, and nothing for memory
// that belongs to no object.
TEST(GlibcBaseline, FindObjectAgreesWithGlibc) {
  int on_stack = 0;
  const auto on_heap = std::make_unique<int>(0);
  const std::pair<std::string, void*> addresses[] = {
      {"a function of this program", reinterpret_cast<void*>(&local_function)},
      {"strlen in libc", ::dlsym(RTLD_DEFAULT, "strlen")},
      {"__cxa_throw in the C++ runtime", ::dlsym(RTLD_DEFAULT, "__cxa_throw")},
      {"the stack", &on_stack},
      {"the heap", on_heap.get()},
  };
  for (const auto& [what, pc] : addresses) {
    dl_find_object expected{};
    dl_find_object found{};
    const int expected_result = _dl_find_object(pc, &expected);
    ASSERT_EQ(find_object_by_program_headers(pc, &found), expected_result) << what;
    if (expected_result != 0) continue;
    EXPECT_EQ(found.dlfo_eh_frame, expected.dlfo_eh_frame) << what;
    EXPECT_LE(found.dlfo_map_start, pc) << what;
    EXPECT_GT(found.dlfo_map_end, pc) << what;
  }
}

}  // namespace
