# Finds what the build needs and, when anything is missing, stops with one
# message that lists all of it, with the Debian packages that provide it.
# libcurl and libidn2 are opened at run time (src/lib/curl_library.cpp,
# src/url/idn2_library.cpp), so only their headers are needed here; mimalloc
# is linked as a shared library, xxHash statically.
#
# Sets MORVANE_CURL_INCLUDE_DIR, MORVANE_IDN2_INCLUDE_DIR, XXHASH_INCLUDE_DIR,
# XXHASH_LIBRARY, MORVANE_NODE_EXECUTABLE and, when the add-on is built,
# NODE_API_INCLUDE_DIR; mimalloc comes as the imported target `mimalloc`.

set(morvane_missing "")        # one line per missing thing
set(morvane_missing_debian "") # the Debian packages that provide them
macro(morvane_require found what debian_package)
  if(NOT ${found})
    string(APPEND morvane_missing "\n  - ${what}")
    if(NOT "${debian_package}" STREQUAL "")
      list(APPEND morvane_missing_debian ${debian_package})
    endif()
  endif()
endmacro()

# <expected> and the rest of C++23's library need g++ 12 (or a clang with
# libstdc++ 12) or newer. The check compiles with CMAKE_CXX_STANDARD.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <expected>
int main() { std::expected<int, int> e{0}; return *e; }" MORVANE_HAVE_CXX23_EXPECTED)
morvane_require(MORVANE_HAVE_CXX23_EXPECTED
  "a C++23 compiler with std::expected (g++ 12 or newer; found ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION})" g++)

# pkg-config is optional: it only adds hints where the headers are elsewhere.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_CURL QUIET libcurl)
  pkg_check_modules(PC_IDN2 QUIET libidn2)
endif()
find_path(MORVANE_CURL_INCLUDE_DIR curl/curl.h HINTS ${PC_CURL_INCLUDE_DIRS})
morvane_require(MORVANE_CURL_INCLUDE_DIR "libcurl headers (curl/curl.h)" libcurl4-openssl-dev)
find_path(MORVANE_IDN2_INCLUDE_DIR idn2.h HINTS ${PC_IDN2_INCLUDE_DIRS})
morvane_require(MORVANE_IDN2_INCLUDE_DIR "libidn2 headers (idn2.h)" libidn2-dev)

find_package(mimalloc CONFIG QUIET)
morvane_require(mimalloc_FOUND "mimalloc (its CMake package, mimalloc-config.cmake)" libmimalloc-dev)

find_path(XXHASH_INCLUDE_DIR xxhash.h)
# The static library keeps libxxhash out of the add-on's run-time needs.
find_library(XXHASH_LIBRARY NAMES libxxhash.a xxhash)
if(XXHASH_INCLUDE_DIR AND XXHASH_LIBRARY)
  set(morvane_xxhash_found TRUE)
endif()
morvane_require(morvane_xxhash_found "xxHash (xxhash.h and libxxhash.a)" libxxhash-dev)

# The root certificate store is generated with node at build time.
find_program(MORVANE_NODE_EXECUTABLE NAMES node nodejs)
morvane_require(MORVANE_NODE_EXECUTABLE "Node.js (the node command)" "")

if(MORVANE_ADDON AND MORVANE_NODE_EXECUTABLE)
  # Node-API headers: the npm package node-api-headers as Node's own module
  # resolution finds it from this folder (npm may have installed it at the
  # top of the user's project), then the headers of the running Node.js
  # (official tarballs, nvm: <prefix>/include/node), then a Debian Node.js.
  execute_process(
    COMMAND ${MORVANE_NODE_EXECUTABLE} -p
      "require(require.resolve('node-api-headers', { paths: [process.argv[1]] })).include_dir"
      ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE morvane_node_api_package_dir OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET RESULT_VARIABLE morvane_node_api_package_result)
  if(NOT morvane_node_api_package_result EQUAL 0)
    set(morvane_node_api_package_dir "")
  endif()
  execute_process(
    COMMAND ${MORVANE_NODE_EXECUTABLE} -p
      "require('path').join(process.execPath, '..', '..', 'include', 'node')"
    OUTPUT_VARIABLE morvane_node_own_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  find_path(NODE_API_INCLUDE_DIR node_api.h
    PATHS ${morvane_node_api_package_dir} ${morvane_node_own_include_dir} /usr/include/node
    NO_DEFAULT_PATH)
  morvane_require(NODE_API_INCLUDE_DIR
    "Node-API headers (node_api.h; npm install node-api-headers, which morvane depends on)" "")
endif()

if(NOT morvane_missing STREQUAL "")
  set(morvane_hint "")
  if(morvane_missing_debian)
    list(REMOVE_DUPLICATES morvane_missing_debian)
    list(JOIN morvane_missing_debian " " morvane_debian_line)
    set(morvane_hint "\nOn Debian or Ubuntu, install them with:\n  sudo apt-get install -y ${morvane_debian_line}\n")
  endif()
  message(FATAL_ERROR "morvane cannot be built from source; missing:${morvane_missing}\n${morvane_hint}")
endif()
