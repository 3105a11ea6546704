#pragma once
// Memory whose contents are done with while its owner still holds it: its
// pages go back to the system at once, and read as zeros if they are ever
// touched again. For a large buffer read once from front to back while
// another one is filled, so that the two do not both stay resident.

#include <cstddef>

namespace morvane::base {

// The system's page size.
[[nodiscard]] std::size_t page_size() noexcept;

// Releases the whole pages within [data, data + bytes); the partial pages at
// either end (which may hold someone else's data) stay as they are.
void release_pages(const void* data, std::size_t bytes) noexcept;

}  // namespace morvane::base
