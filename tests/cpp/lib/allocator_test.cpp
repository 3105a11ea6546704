#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "html/document/document.h"

#ifdef MORVANE_USE_MIMALLOC
#include <mimalloc.h>
#endif

namespace morvane {
namespace {

#ifdef MORVANE_USE_MIMALLOC
TEST(Allocator, DocumentStorageComesFromMimalloc) {
  html::Document doc = html::Document::with_capacity(64);
  EXPECT_TRUE(mi_is_in_heap_region(doc.nodes.data()));
  EXPECT_TRUE(mi_is_in_heap_region(doc.elements.data()));
  auto owned = std::make_unique<std::string>(1000, 'x');
  EXPECT_TRUE(mi_is_in_heap_region(owned.get()));
  EXPECT_TRUE(mi_is_in_heap_region(owned->data()));
}

// More than any allocator can give: mimalloc refuses it without asking the
// system, which makes the failure quick and certain.
constexpr std::size_t kTooMuch = std::numeric_limits<std::size_t>::max() / 2;
constexpr std::align_val_t kAlign{64};

struct Form {
  const char* name;
  std::function<void*()> allocate;
};

// Every throwing form ends in std::bad_alloc (mimalloc's own new would abort
// the process), and every nothrow form in null.
TEST(Allocator, FailedAllocationsThrowOrReturnNull) {
  const std::vector<Form> throwing = {
      {"new", [] { return ::operator new(kTooMuch); }},
      {"new[]", [] { return ::operator new[](kTooMuch); }},
      {"aligned new", [] { return ::operator new(kTooMuch, kAlign); }},
      {"aligned new[]", [] { return ::operator new[](kTooMuch, kAlign); }},
  };
  for (const Form& form : throwing) EXPECT_THROW(form.allocate(), std::bad_alloc) << form.name;
  const std::vector<Form> nothrow = {
      {"nothrow new", [] { return ::operator new(kTooMuch, std::nothrow); }},
      {"nothrow new[]", [] { return ::operator new[](kTooMuch, std::nothrow); }},
      {"aligned nothrow new", [] { return ::operator new(kTooMuch, kAlign, std::nothrow); }},
      {"aligned nothrow new[]", [] { return ::operator new[](kTooMuch, kAlign, std::nothrow); }},
  };
  for (const Form& form : nothrow) EXPECT_EQ(form.allocate(), nullptr) << form.name;
  // The standard containers fail the same way.
  std::string text;
  EXPECT_THROW(text.reserve(text.max_size() / 2), std::bad_alloc);
}

int handler_calls = 0;

// The installed new-handler runs before failing, as the standard asks, and
// an exception it throws reaches the caller (or null, for nothrow forms).
TEST(Allocator, NewHandlerRunsBeforeFailing) {
  handler_calls = 0;
  std::set_new_handler([] {
    ++handler_calls;
    std::set_new_handler(nullptr);  // next time: no handler, bad_alloc
  });
  EXPECT_THROW((void)::operator new(kTooMuch), std::bad_alloc);
  EXPECT_EQ(handler_calls, 1);

  std::set_new_handler([] { throw std::bad_alloc(); });
  EXPECT_EQ(::operator new(kTooMuch, kAlign, std::nothrow), nullptr);
  EXPECT_THROW((void)::operator new[](kTooMuch), std::bad_alloc);
  std::set_new_handler(nullptr);

  // Ordinary allocations are unaffected.
  void* p = ::operator new(64, kAlign);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  ::operator delete(p, kAlign);
}
#else
TEST(Allocator, DISABLED_DocumentStorageComesFromMimalloc) {}
#endif

}  // namespace
}  // namespace morvane
