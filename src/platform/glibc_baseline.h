#pragma once
// The add-on is linked on a current glibc but has to load on glibc 2.31.
// glibc_baseline.cpp gives every glibc symbol that the add-on (or the static
// libstdc++ and libgcc inside it) would otherwise take in a newer version a
// replacement: the same function in its old version, or, for the few that
// are new since 2.31, an equivalent built from old ones. The linker routes
// the references there with --wrap (cmake/glibc_baseline.cmake lists them).

#include <dlfcn.h>

namespace morvane::platform {

// _dl_find_object (glibc 2.35) from dl_iterate_phdr: finds the loaded object
// whose segments contain `pc` and its exception-handling frame header.
// Returns 0 and fills dlfo_map_start, dlfo_map_end and dlfo_eh_frame (null
// when the object has none), or -1 when no object contains `pc`.
int find_object_by_program_headers(void* pc, dl_find_object* result);

}  // namespace morvane::platform
