/*
 * Shrinks a byte range to the whole pages inside it and advises the system to drop them, using a
 * page size queried once.
 */
#include "base/release_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace morvane::base {

std::size_t page_size() noexcept {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

void release_pages(const void* data, std::size_t bytes) noexcept {
  const std::uintptr_t page = page_size();
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  // Bytes 100 to 200 give first 4096 and last 0, and their difference would wrap.
  if (first >= last) return;
  // Advice: where the system declines it, the pages merely stay resident.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace morvane::base
