// Global operator new/delete backed by mimalloc.
//
// This object is linked into the final binaries (the add-on and the test
// programs), not into the core libraries. The add-on is linked with a static
// libstdc++ and a version script that exports only the module entry points, so
// these definitions bind inside our shared object: every allocation our code
// (and the standard library code compiled into us) makes goes to mimalloc,
// while Node's own operator new and malloc stay untouched, and no pointer ever
// crosses from one allocator to the other.
#include <mimalloc.h>

#include <cstddef>
#include <new>

namespace {

[[noreturn]] void out_of_memory() { throw std::bad_alloc(); }

void* allocate(std::size_t size) {
  if (void* p = mi_new(size)) return p;
  out_of_memory();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  if (void* p = mi_new_aligned(size, static_cast<std::size_t>(align))) return p;
  out_of_memory();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return mi_new_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return mi_new_nothrow(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return mi_new_aligned_nothrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return mi_new_aligned_nothrow(size, static_cast<std::size_t>(align));
}

void operator delete(void* p) noexcept { mi_free(p); }
void operator delete[](void* p) noexcept { mi_free(p); }
void operator delete(void* p, std::size_t) noexcept { mi_free(p); }
void operator delete[](void* p, std::size_t) noexcept { mi_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { mi_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { mi_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { mi_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { mi_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { mi_free(p); }
