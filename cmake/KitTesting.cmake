# Tests: GoogleTest programs run through CTest, built into bin/ beside the kit's programs so
# that they find the installation tree as the kit's own programs do.
#
# Test programs are cheap to build: one program per component test folder, compiled without
# optimisation, all of them reusing one precompiled header (GoogleTest and the standard
# headers the tests use most).  CTest asks each program for its tests when it runs them, so
# the build never runs a test program.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(kit_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/kit_test_main.cpp)
target_link_libraries(kit_test_main PUBLIC GTest::gtest)
target_include_directories(kit_test_main PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
target_compile_definitions(kit_test_main PRIVATE
  KIT_SOURCE_DIR_PATH="${PROJECT_SOURCE_DIR}" KIT_BUILD_DIR_PATH="${PROJECT_BINARY_DIR}")
target_compile_options(kit_test_main PRIVATE -O0)

# In the ASan+UBSan build the tests' own code is compiled with AddressSanitizer but without
# UndefinedBehaviorSanitizer: at -O0 its checks double the code of a test file and about
# half its compile, and they would only check the tests themselves.  The kit's code, which
# the tests call, keeps every check; so does code that a test program builds from the kit's
# own generators (see kit_add_tests).
if(KIT_SANITIZE)
  set(KIT_TEST_CODE_OPTIONS -fno-sanitize=undefined)
else()
  set(KIT_TEST_CODE_OPTIONS "")
endif()

# The program that owns the shared precompiled header.  It is an executable so that its
# header is compiled with the code-model flags of the test programs that reuse it.
set(kit_test_pch_headers <gtest/gtest.h> <algorithm> <atomic> <cstdint> <cstdio> <cstdlib>
    <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <set> <sstream>
    <string> <string_view> <thread> <vector> [["tree_paths.h"]])
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kit_test_pch_host.cpp
     CONTENT "// owns the tests' precompiled header\nint main() { return 0; }\n" @ONLY)
add_executable(kit_test_pch_host ${CMAKE_BINARY_DIR}/kit_test_pch_host.cpp)
target_link_libraries(kit_test_pch_host PRIVATE GTest::gtest)
target_include_directories(kit_test_pch_host PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
target_precompile_headers(kit_test_pch_host PRIVATE ${kit_test_pch_headers})
target_compile_options(kit_test_pch_host PRIVATE -O0 ${KIT_TEST_CODE_OPTIONS})
set_target_properties(kit_test_pch_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# With KIT_UNITY_TESTS=ON (CI builds so) a test program's C++ files are compiled in batches
# of up to KIT_UNITY_BATCH files, or the UNITY_BATCH its kit_add_tests call names, chosen as
# cmake/KitUnity.cmake describes.

# kit_add_tests(<name> <sources...> [LIBS <libraries...>] [UNITY_BATCH <files>])
function(kit_add_tests name)
  cmake_parse_arguments(arg "" "UNITY_BATCH" "LIBS" ${ARGN})
  set(sources ${arg_UNPARSED_ARGUMENTS})
  if(KIT_UNITY_TESTS)
    if(NOT arg_UNITY_BATCH)
      set(arg_UNITY_BATCH ${KIT_UNITY_BATCH})
    endif()
    kit_unity_sources(${name} ${arg_UNITY_BATCH} sources ${sources})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} kit_test_main GTest::gtest Threads::Threads)
  # Helpers every test program may use (platform/tests/support/*.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
  target_compile_options(${name} PRIVATE -O0)
  target_precompile_headers(${name} REUSE_FROM kit_test_pch_host)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.c$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${name}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # The test files only: sources a component adds to the program later keep the checks.
    if(KIT_TEST_CODE_OPTIONS)
      set_property(SOURCE ${src} TARGET_DIRECTORY ${name} APPEND PROPERTY
        COMPILE_OPTIONS ${KIT_TEST_CODE_OPTIONS})
    endif()
  endforeach()
  # Parameter values stay out of the test names: some print addresses, which differ per run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  set_property(GLOBAL APPEND PROPERTY KIT_TEST_PROGRAMS ${name})
endfunction()

# A test program is given the paths of programs, libraries and data it uses as macros, for
# example NAME="$<TARGET_FILE:velmsrv>" or NAME="${PROJECT_SOURCE_DIR}/server/standin-env".
# Once every component has named its own, each such macro whose path lies in the build tree or
# the source tree becomes a call that finds the path at run time from where the tests' main
# program says the trees are (tree_paths.h, in every test file through the precompiled
# header): kit_test::in_build_tree("bin/velmsrv").  A macro holds no absolute path then, and
# a test file compiles the same in every clone, so that the compiler cache serves any clone.
# Such a macro is a string, not a literal: it cannot be joined to literals beside it.
function(kit_tree_paths_at_run_time)
  get_property(programs GLOBAL PROPERTY KIT_TEST_PROGRAMS)
  foreach(t IN LISTS programs)
    get_target_property(defs ${t} COMPILE_DEFINITIONS)
    if(NOT defs)
      continue()
    endif()
    set(out "")
    foreach(d IN LISTS defs)
      if(d MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$")
        set(macro ${CMAKE_MATCH_1})
        set(path ${CMAKE_MATCH_2})
        if(path MATCHES "^\\$<TARGET_FILE:[^>]*>$")
          set(d "${macro}=kit_test::in_build_tree(\"$<PATH:RELATIVE_PATH,${path},${PROJECT_BINARY_DIR}>\")")
        elseif(NOT path MATCHES "\\$<")
          cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE in_build)
          cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_source)
          if(in_build)
            file(RELATIVE_PATH rel ${PROJECT_BINARY_DIR} ${path})
            set(d "${macro}=kit_test::in_build_tree(\"${rel}\")")
          elseif(in_source)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
            set(d "${macro}=kit_test::in_source_tree(\"${rel}\")")
          endif()
        endif()
      endif()
      list(APPEND out "${d}")
    endforeach()
    set_target_properties(${t} PROPERTIES COMPILE_DEFINITIONS "${out}")
  endforeach()
endfunction()
cmake_language(DEFER CALL kit_tree_paths_at_run_time)

# kit_add_test_dir(<dir> [NAME <program>] [LIBS <libraries...>] [UNITY_BATCH <files>]): one
# test program of every <dir>/*_test.cpp, named <component>_tests after the folder that holds
# <dir> unless NAME says otherwise.  Its name is returned in KIT_TEST_PROGRAM.
function(kit_add_test_dir dir)
  cmake_parse_arguments(arg "" "NAME;UNITY_BATCH" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  if(arg_NAME)
    set(name ${arg_NAME})
  else()
    get_filename_component(parent ${dir} DIRECTORY)
    get_filename_component(component ${parent} NAME)
    set(name ${component}_tests)
  endif()
  if(arg_UNITY_BATCH)
    set(batch UNITY_BATCH ${arg_UNITY_BATCH})
  else()
    set(batch "")
  endif()
  kit_add_tests(${name} ${tests} LIBS ${arg_LIBS} ${batch})
  set(KIT_TEST_PROGRAM ${name} PARENT_SCOPE)
endfunction()
