# Tests: GoogleTest programs run through CTest, built into bin/ beside the kit's programs so
# that they find the installation tree as the kit's own programs do.
#
# Test programs are cheap to build: one program per component test folder, compiled without
# optimisation, all of them reusing one precompiled header (GoogleTest and the standard
# headers the tests use most).  CTest asks each program for its tests when it runs them, so
# the build never runs a test program.
find_package(GTest REQUIRED)

# Where the trees are, for the test programs, the benchmarks and the fuzz targets
# (platform/tests/support/tree_paths.h; see kit_tree_paths_at_run_time).
add_library(kit_tree_paths STATIC ${CMAKE_CURRENT_LIST_DIR}/kit_tree_paths.cpp)
target_include_directories(kit_tree_paths PUBLIC ${PROJECT_SOURCE_DIR}/platform/tests/support)
target_compile_definitions(kit_tree_paths PRIVATE
  KIT_SOURCE_DIR_PATH="${PROJECT_SOURCE_DIR}" KIT_BUILD_DIR_PATH="${PROJECT_BINARY_DIR}")

add_library(kit_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/kit_test_main.cpp)
target_link_libraries(kit_test_main PUBLIC GTest::gtest kit_tree_paths)
target_compile_options(kit_test_main PRIVATE -O0)

# In the ASan+UBSan build the tests' own code is compiled with AddressSanitizer but without
# UndefinedBehaviorSanitizer: at -O0 its checks double the code of a test file and about
# half its compile, and they would only check the tests themselves.  For the same reason
# AddressSanitizer does not check there that a local is used only in its scope (the
# use-after-scope check poisons and unpoisons every local's slot as its scope opens and
# closes: a sixth of a test file's compile).  The kit's code, which the tests call, keeps
# every check; so does code that a test program builds from the kit's own generators (see
# kit_add_tests).
if(KIT_SANITIZE)
  set(KIT_TEST_CODE_OPTIONS -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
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

# The ThreadSanitizer build (KIT_TSAN) builds and runs the tests that can race: a test file
# that starts threads (std::thread, std::jthread, std::async, pthread_create), starts the
# stand-in server (whose connections each have a thread of their own; the file uses
# VELMSRV_PATH, STANDIN_ENV or bin/velmsrv) or sends the signals that the kit's handlers
# catch (SIGINT, SIGHUP, SIGALRM, SIGUSR1/2, raise, sigaction, NT_signal), itself or through a
# header of a tests folder that it includes.  The kit's code does not start threads but the
# server's: what a single-threaded test does, the ASan+UBSan build checks.  Kept as well: the
# files without tests (TEST, TEST_F, ...), which are what the test files share, and those that
# set up the whole program (a global test environment, a constructor function), which the
# other files' tests may rely on.  A test program left with no tests is linked empty and lists
# none.
set(KIT_THREADED_TEST_REGEX
    "std::j?thread([^:_A-Za-z0-9]|$)|pthread_create|std::async|STANDIN_ENV|VELMSRV_PATH|bin/velmsrv|SIGINT|SIGHUP|SIGALRM|SIGUSR[12]|sigaction|NT_signal|(^|[^_A-Za-z0-9])raise\\(|AddGlobalTestEnvironment|__attribute__\\(\\(constructor")
set(KIT_TEST_INCLUDE_REGEX "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")

# kit_threaded_test_header(<header name> <out>): whether a header of a tests folder of that
# name (any folder: a name seen twice counts if either does) starts threads, the server or
# signals, itself or through the tests' headers it includes.
function(kit_threaded_test_header name out)
  get_property(index_done GLOBAL PROPERTY KIT_TEST_HEADERS_INDEXED)
  if(NOT index_done)
    file(GLOB tops LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*)
    set(headers "")
    foreach(top IN LISTS tops)
      get_filename_component(top_name ${top} NAME)
      if(IS_DIRECTORY ${top} AND NOT EXISTS ${top}/CMakeCache.txt AND NOT top_name MATCHES "^\\.")
        file(GLOB_RECURSE found ${top}/*.h)
        list(FILTER found INCLUDE REGEX "/tests/")
        list(APPEND headers ${found})
      endif()
    endforeach()
    # A header that starts to use threads is seen at once.
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
    # Each header's own verdict and the tests' headers it includes, by name.
    set(names "")
    foreach(h IN LISTS headers)
      get_filename_component(n ${h} NAME)
      list(APPEND names ${n})
      file(READ ${h} text)
      if(text MATCHES "${KIT_THREADED_TEST_REGEX}")
        set_property(GLOBAL PROPERTY KIT_THREADED_HEADER_${n} ON)
      endif()
      file(STRINGS ${h} lines REGEX "${KIT_TEST_INCLUDE_REGEX}")
      foreach(l IN LISTS lines)
        string(REGEX MATCH "${KIT_TEST_INCLUDE_REGEX}" _ "${l}")
        get_filename_component(inc ${CMAKE_MATCH_1} NAME)
        set_property(GLOBAL APPEND PROPERTY KIT_TEST_HEADER_INCLUDES_${n} ${inc})
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES names)
    # A header that includes a threaded one is threaded too, until nothing changes.
    set(changed ON)
    while(changed)
      set(changed OFF)
      foreach(n IN LISTS names)
        get_property(threaded GLOBAL PROPERTY KIT_THREADED_HEADER_${n})
        if(threaded)
          continue()
        endif()
        get_property(incs GLOBAL PROPERTY KIT_TEST_HEADER_INCLUDES_${n})
        foreach(inc IN LISTS incs)
          get_property(inc_threaded GLOBAL PROPERTY KIT_THREADED_HEADER_${inc})
          if(inc_threaded)
            set_property(GLOBAL PROPERTY KIT_THREADED_HEADER_${n} ON)
            set(changed ON)
            break()
          endif()
        endforeach()
      endforeach()
    endwhile()
    set_property(GLOBAL PROPERTY KIT_TEST_HEADERS_INDEXED ON)
  endif()
  get_property(threaded GLOBAL PROPERTY KIT_THREADED_HEADER_${name})
  set(${out} "${threaded}" PARENT_SCOPE)
endfunction()

# kit_threaded_test_sources(<name> <out> <out_left_out> <sources...>): the sources of test
# program <name> that the ThreadSanitizer build compiles (see above), and those it leaves out.
function(kit_threaded_test_sources name out out_left_out)
  set(kept "")
  set(left_out "")
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    if(NOT path MATCHES "\\.(c|cc|cpp)$")
      list(APPEND kept ${src})
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} text)
    if(NOT text MATCHES "(^|[^_A-Za-z0-9])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\("
       OR text MATCHES "${KIT_THREADED_TEST_REGEX}")
      list(APPEND kept ${src})
      continue()
    endif()
    file(STRINGS ${path} lines REGEX "${KIT_TEST_INCLUDE_REGEX}")
    set(threaded "")
    foreach(l IN LISTS lines)
      string(REGEX MATCH "${KIT_TEST_INCLUDE_REGEX}" _ "${l}")
      get_filename_component(inc ${CMAKE_MATCH_1} NAME)
      kit_threaded_test_header(${inc} threaded)
      if(threaded)
        break()
      endif()
    endforeach()
    if(threaded)
      list(APPEND kept ${src})
    else()
      list(APPEND left_out ${path})
    endif()
  endforeach()
  if(NOT kept)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_no_threaded_tests.cpp)
    file(CONFIGURE OUTPUT ${empty}
         CONTENT "// ${name} has no tests that start threads, the server or signals\n" @ONLY)
    # Loading the tests' precompiled header would be all its compile.
    set_source_files_properties(${empty} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    set(kept ${empty})
  endif()
  set(${out} ${kept} PARENT_SCOPE)
  set(${out_left_out} ${left_out} PARENT_SCOPE)
endfunction()

# kit_test_program_sources(<name> <batch> <out> <sources...>): the sources of test program
# <name> as it compiles them (in unity batches with KIT_UNITY_TESTS), with their settings.
function(kit_test_program_sources name batch out)
  set(sources ${ARGN})
  if(KIT_UNITY_TESTS)
    kit_unity_sources(${name} ${batch} sources ${sources})
  endif()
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
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# kit_discover_suites(<program>): CTest asks the test program for its tests when it runs
# them (cmake/kit_gtest_suites.cmake) and runs each GoogleTest suite in one process, a CTest
# test named `<suite>.*`: a test program spends about as long starting as a short case
# takes.  A suite whose cases cannot share a process (a case leaves a lock held, say) is
# named in the program's KIT_SUITES_BY_CASE property,
#   set_property(TARGET <program> APPEND PROPERTY KIT_SUITES_BY_CASE <suite>)
# and each of its cases is a CTest test `<suite>.<case>` of its own.
function(kit_discover_suites name)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites")
  set(script "${PROJECT_SOURCE_DIR}/cmake/kit_gtest_suites.cmake")
  set(exe "$<TARGET_FILE:${name}>")
  set(by_case "$<TARGET_PROPERTY:${name},KIT_SUITES_BY_CASE>")
  set(prefix "$<TARGET_PROPERTY:${name},KIT_TEST_NAME_PREFIX>")
  set(labels "$<TARGET_PROPERTY:${name},KIT_TEST_LABELS>")
  # CTest reads this without a project's policies: the script's own policy settings stay
  # inside its include.
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"cmake_policy(PUSH)
cmake_policy(SET CMP0011 NEW)
if(EXISTS [==[${exe}]==])
  if(NOT EXISTS [==[${base}_tests.cmake]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${exe}]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${script}]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${script}]==])
    kit_gtest_write_suites([==[${exe}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      [==[${base}_tests.cmake]==] [==[${PROJECT_BINARY_DIR}/Testing/gtest/${name}]==] 60
      [==[${by_case}]==] [==[${prefix}]==] [==[${labels}]==])
  endif()
  include([==[${base}_tests.cmake]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
cmake_policy(POP)
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# kit_add_tests(<name> <sources...> [LIBS <libraries...>] [UNITY_BATCH <files>])
function(kit_add_tests name)
  cmake_parse_arguments(arg "" "UNITY_BATCH" "LIBS" ${ARGN})
  set(sources ${arg_UNPARSED_ARGUMENTS})
  if(NOT arg_UNITY_BATCH)
    set(arg_UNITY_BATCH ${KIT_UNITY_BATCH})
  endif()
  if(KIT_TSAN)
    kit_threaded_test_sources(${name} sources left_out ${sources})
    set_property(GLOBAL PROPERTY KIT_TEST_LEFT_OUT_${name} ${left_out})
    set_property(GLOBAL PROPERTY KIT_TEST_BATCH_${name} ${arg_UNITY_BATCH})
  endif()
  # The program exists before its sources' settings can name it.
  add_executable(${name})
  kit_test_program_sources(${name} ${arg_UNITY_BATCH} sources ${sources})
  target_sources(${name} PRIVATE ${sources})
  set_property(GLOBAL PROPERTY KIT_TEST_OWN_SOURCES_${name} ${sources})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} kit_test_main GTest::gtest Threads::Threads)
  # Helpers every test program may use (platform/tests/support/*.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
  target_compile_options(${name} PRIVATE -O0)
  target_precompile_headers(${name} REUSE_FROM kit_test_pch_host)
  kit_discover_suites(${name})
  set_property(GLOBAL APPEND PROPERTY KIT_TEST_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY KIT_TREE_PATH_PROGRAMS ${name})
endfunction()

# kit_test_code(<program> [UNITY_BATCH <files>]): a GoogleTest program that its component
# defines itself (one that a script runs, say) is compiled as those of kit_add_tests are:
# without optimisation, with the tests' precompiled header and settings, its C++ files in
# unity batches with KIT_UNITY_TESTS.  Call it in the folder that defines the program, once
# its sources are all named.
function(kit_test_code name)
  cmake_parse_arguments(arg "" "UNITY_BATCH" "" ${ARGN})
  if(NOT arg_UNITY_BATCH)
    set(arg_UNITY_BATCH ${KIT_UNITY_BATCH})
  endif()
  get_target_property(dir ${name} SOURCE_DIR)
  if(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "kit_test_code(${name}): call it in the folder that defines the "
                        "program (${dir})")
  endif()
  get_target_property(sources ${name} SOURCES)
  kit_test_program_sources(${name} ${arg_UNITY_BATCH} sources ${sources})
  set_property(TARGET ${name} PROPERTY SOURCES ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
  target_compile_options(${name} PRIVATE -O0)
  target_precompile_headers(${name} REUSE_FROM kit_test_pch_host)
endfunction()

# In the ThreadSanitizer build, a test program to which its component adds a source generated
# in the build tree (a parser built for its tests, say) keeps the test files it left out: such
# a source may use what any of them defines.  Where the component names the files that hold
# what the generated source uses, in the program's KIT_GENERATED_SOURCES_USE property (file
# names, as in set_property(TARGET <program> PROPERTY KIT_GENERATED_SOURCES_USE a_test.cpp)),
# only those come back.  A string table of kit_ui_resources (<target>_ui_resources.cpp) does
# not count: it names only the templates array, which the component's own code defines.
function(kit_test_files_for_generated_sources)
  get_property(programs GLOBAL PROPERTY KIT_TEST_PROGRAMS)
  foreach(t IN LISTS programs)
    get_property(left_out GLOBAL PROPERTY KIT_TEST_LEFT_OUT_${t})
    get_target_property(uses ${t} KIT_GENERATED_SOURCES_USE)
    if(left_out AND uses)
      set(named "")
      foreach(f IN LISTS left_out)
        get_filename_component(n ${f} NAME)
        if(n IN_LIST uses)
          list(APPEND named ${f})
        endif()
      endforeach()
      set(left_out ${named})
    endif()
    if(NOT left_out)
      continue()
    endif()
    get_property(own GLOBAL PROPERTY KIT_TEST_OWN_SOURCES_${t})
    get_target_property(all ${t} SOURCES)
    set(generated OFF)
    foreach(src IN LISTS all)
      if(NOT src IN_LIST own AND NOT src MATCHES "^\\$<" AND NOT src MATCHES "_ui_resources\\.cpp$")
        get_target_property(dir ${t} SOURCE_DIR)
        get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE in_build)
        if(in_build)
          set(generated ON)
        endif()
      endif()
    endforeach()
    if(generated)
      get_property(batch GLOBAL PROPERTY KIT_TEST_BATCH_${t})
      kit_test_program_sources(${t} ${batch} more ${left_out})
      if(KIT_UNITY_TESTS)
        set_source_files_properties(${more} TARGET_DIRECTORY ${t}
          PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      target_sources(${t} PRIVATE ${more})
    endif()
  endforeach()
endfunction()

# A test program, benchmark or fuzz target is given the paths of programs, libraries and data
# it uses as macros, for example NAME="$<TARGET_FILE:velmsrv>" or
# NAME="${PROJECT_SOURCE_DIR}/server/standin-env".  Once every component has named its own,
# each such macro whose path lies in the build tree or the source tree becomes a call that
# finds the path at run time from where kit_tree_paths says the trees are (tree_paths.h, in
# every test file through the precompiled header, included by the benchmarks and fuzz targets
# that use such a macro): kit_test::in_build_tree("bin/velmsrv").  A macro holds no absolute
# path then, and a file compiles the same in every clone, so that the compiler cache serves
# any clone.  Such a macro is a string, not a literal: it cannot be joined to literals beside
# it.  kit_tree_paths_at_run_time(<targets>...) does it for the targets named (the fuzz
# targets, which are defined late) and, with none named, for those in the global property
# KIT_TREE_PATH_PROGRAMS (test programs and benchmarks).
function(kit_tree_paths_at_run_time)
  set(programs ${ARGN})
  if(NOT programs)
    get_property(programs GLOBAL PROPERTY KIT_TREE_PATH_PROGRAMS)
  endif()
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
if(KIT_TSAN)
  cmake_language(DEFER CALL kit_test_files_for_generated_sources)
endif()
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
