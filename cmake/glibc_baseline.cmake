# A prebuilt add-on is linked on Debian 12 (glibc 2.36) and must load on
# glibc 2.31. Every glibc symbol it would otherwise take in a newer version
# is routed with --wrap to src/platform/glibc_baseline.cpp, which binds the
# old version or builds the function from old ones. The package test checks
# the result (tools/check_prebuild.js): a symbol added here without a
# replacement fails the link, one missing here fails that check.
#
# x86-64 glibc only: other targets have other base versions, and musl none.

include(CheckSymbolExists)
check_symbol_exists(__GLIBC__ features.h MORVANE_HAVE_GLIBC)
if(MORVANE_HAVE_GLIBC AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(morvane_glibc_baseline_default ON)
else()
  set(morvane_glibc_baseline_default OFF)
endif()
option(MORVANE_GLIBC_BASELINE "Link the add-on so that it loads on glibc 2.31 (x86-64 glibc)"
       ${morvane_glibc_baseline_default})

set(MORVANE_GLIBC_WRAPPED
  # Moved from libpthread and libdl into libc in 2.34, with new versions.
  pthread_once pthread_key_create __pthread_key_create pthread_key_delete
  pthread_getspecific pthread_setspecific
  pthread_rwlock_rdlock pthread_rwlock_wrlock pthread_rwlock_unlock
  pthread_create pthread_join pthread_detach pthread_mutex_trylock
  dlopen dlsym dlclose dlerror
  # New as functions in 2.33 (fstat), 2.32, 2.35 and 2.36.
  fstat __libc_single_threaded _dl_find_object arc4random)

# src/platform, on the bottom floor beside base, sees only itself.
set_property(GLOBAL PROPERTY MORVANE_SEES_platform platform)
if(MORVANE_HAVE_GLIBC)
  add_library(morvane_glibc_baseline OBJECT ${PROJECT_SOURCE_DIR}/src/platform/glibc_baseline.cpp)
  morvane_see_folders(morvane_glibc_baseline platform)
  target_link_libraries(morvane_glibc_baseline PUBLIC ${CMAKE_DL_LIBS})
endif()

# Links `target` against the replacements (when MORVANE_GLIBC_BASELINE is on).
function(morvane_glibc_baseline target)
  if(NOT MORVANE_GLIBC_BASELINE)
    return()
  endif()
  target_link_libraries(${target} PRIVATE morvane_glibc_baseline)
  foreach(symbol ${MORVANE_GLIBC_WRAPPED})
    target_link_options(${target} PRIVATE "LINKER:--wrap=${symbol}")
  endforeach()
  # Where the old pthread and dl versions live before 2.34 (empty since).
  target_link_options(${target} PRIVATE
    "LINKER:--push-state,--no-as-needed" "LINKER:-l:libpthread.so.0" "LINKER:-l:libdl.so.2" "LINKER:--pop-state")
endfunction()
