# One static library per source folder, and include paths that enforce the
# floors written at the top of CMakeLists.txt (MORVANE_FLOORS).
#
# Sources include headers by their path below src/ ("html/node/node.h"). No
# target sees src/ itself: each gets an include root of its own under
# build/include/<target>/, holding links to exactly the folders it may use
# (its own, the ones it names and, through them, theirs). An #include of any
# other folder is "No such file or directory". Every header of a folder is
# also compiled once in the folder's own library, so a header that no source
# of its folder includes cannot reach up either.

# The floor of `folder` (its index in MORVANE_FLOORS) and its place on it,
# or -1 for a folder that is on no floor.
function(morvane_floor_of folder out_floor out_place)
  set(index 0)
  foreach(floor ${MORVANE_FLOORS})
    string(REPLACE " " ";" members "${floor}")
    list(FIND members ${folder} place)
    if(place GREATER -1)
      set(${out_floor} ${index} PARENT_SCOPE)
      set(${out_place} ${place} PARENT_SCOPE)
      return()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out_floor} -1 PARENT_SCOPE)
  set(${out_place} -1 PARENT_SCOPE)
endfunction()

# Stops the configuration unless `folder` may use each of `used`: a folder on
# a lower floor, or one named before it on its own floor.
function(morvane_check_floors folder)
  morvane_floor_of(${folder} floor place)
  if(floor EQUAL -1)
    message(FATAL_ERROR "${folder} is on no floor: add it to MORVANE_FLOORS in CMakeLists.txt")
  endif()
  foreach(used ${ARGN})
    morvane_floor_of(${used} used_floor used_place)
    if(used_floor EQUAL -1 OR used_floor GREATER floor OR (used_floor EQUAL floor AND NOT used_place LESS place))
      message(FATAL_ERROR "${folder} may not use ${used}: only folders on the floors below it (MORVANE_FLOORS)")
    endif()
  endforeach()
endfunction()

# The folders that `folder` sees: itself and, recursively, every folder it
# uses. Set by morvane_folder.
function(morvane_seen_by folder out)
  string(REPLACE "/" "_" id ${folder})
  get_property(seen GLOBAL PROPERTY MORVANE_SEES_${id})
  if(NOT seen)
    message(FATAL_ERROR "${folder} is used before its morvane_folder() line")
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# morvane_see_folders(TARGET folder...)
# Gives TARGET the include root that holds exactly `folder`s and everything
# they see, as links into src/.
function(morvane_see_folders target)
  set(seen)
  foreach(folder ${ARGN})
    morvane_seen_by(${folder} folder_seen)
    list(APPEND seen ${folder_seen})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  # Made afresh, so that a folder no longer used disappears. REMOVE_RECURSE
  # removes the links themselves, never what they point to.
  file(REMOVE_RECURSE ${root})
  foreach(folder ${seen})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
  set_property(TARGET ${target} PROPERTY MORVANE_SEES ${seen})
endfunction()

# morvane_folder(FOLDER [USES folder...] [LIBS lib...])
# Builds morvane_<FOLDER> (slashes as underscores) from every .cpp directly
# inside src/FOLDER, linked with the folders it USES and with LIBS.
function(morvane_folder folder)
  cmake_parse_arguments(F "" "" "USES;LIBS" ${ARGN})
  morvane_check_floors(${folder} ${F_USES})
  set(seen ${folder})
  set(used_targets)
  foreach(used ${F_USES})
    morvane_seen_by(${used} used_seen)
    list(APPEND seen ${used_seen})
    string(REPLACE "/" "_" used_id ${used})
    list(APPEND used_targets morvane_${used_id})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  string(REPLACE "/" "_" id ${folder})
  set_property(GLOBAL PROPERTY MORVANE_SEES_${id} ${seen})

  set(target morvane_${id})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  set(header_check ${PROJECT_BINARY_DIR}/header_check/${id}.cpp)
  set(content "// Every header of src/${folder}, compiled with the folder's include root.\n")
  foreach(header ${headers})
    string(APPEND content "#include \"${header}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${header_check} CONTENT "${content}")

  add_library(${target} STATIC ${sources} ${header_check})
  morvane_see_folders(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${used_targets} ${F_LIBS})
endfunction()

# morvane_test(NAME DIRS dir... DEPS target...)
# One GoogleTest program per group of test folders under tests/cpp. It sees
# what its DEPS see, and tests/cpp.
function(morvane_test name)
  cmake_parse_arguments(T "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d ${T_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/cpp/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock nlohmann_json::nlohmann_json)
  if(MORVANE_USE_MIMALLOC)
    target_link_libraries(${name} PRIVATE morvane_allocator)
  endif()
  set(seen)
  foreach(dep ${T_DEPS})
    get_property(dep_seen TARGET ${dep} PROPERTY MORVANE_SEES)
    list(APPEND seen ${dep_seen})
  endforeach()
  if(seen)
    morvane_see_folders(${name} ${seen})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp)
  target_compile_definitions(${name} PRIVATE
    MORVANE_SHARED_DIR="${MORVANE_SHARED_DIR}"
    MORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
