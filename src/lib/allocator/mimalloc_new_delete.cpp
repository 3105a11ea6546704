// Global operator new/delete backed by mimalloc.
//
// This object is linked into the final binaries (the add-on and the test
// programs), not into the core libraries. The add-on is linked with a static
// libstdc++ and a version script that exports only the module entry points, so
// these definitions bind inside our shared object: every allocation our code
// (and the standard library code compiled into us) makes goes to mimalloc,
// while Node's own operator new and malloc stay untouched, and no pointer ever
// crosses from one allocator to the other.
//
// mimalloc's own mi_new family is no use here: the library is compiled as C,
// so when memory runs out it calls abort() instead of throwing. Every form
// below asks mimalloc's plain allocators, which return null, and follows the
// standard's loop itself: call the installed new-handler and retry, or throw
// std::bad_alloc when there is none. The call then fails with "out of memory"
// and the process lives on.
#include <mimalloc.h>

#include <cstddef>
#include <new>

namespace {

template <typename Allocate>
void* allocate_or_throw(Allocate allocate) {
  for (;;) {
    if (void* p = allocate()) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();  // frees memory, throws, or ends the process
  }
}

void* allocate(std::size_t size) {
  return allocate_or_throw([size] { return mi_malloc(size); });
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  return allocate_or_throw([size, align] { return mi_malloc_aligned(size, static_cast<std::size_t>(align)); });
}

// The nothrow forms behave as the throwing ones with the exception turned
// into null, as the standard defines them (a new-handler may throw too).
void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* allocate_aligned_or_null(std::size_t size, std::align_val_t align) noexcept {
  try {
    return allocate_aligned(size, align);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned_or_null(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned_or_null(size, align);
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
