#include <gtest/gtest.h>

#include <memory>
#include <string>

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
#else
TEST(Allocator, DISABLED_DocumentStorageComesFromMimalloc) {}
#endif

}  // namespace
}  // namespace morvane
