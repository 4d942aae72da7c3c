# Fuzz targets for the decoders of outside input.
#
# A target is one source file that defines LLVMFuzzerTestOneInput (and, when it needs set-up,
# LLVMFuzzerInitialize), kept in a fuzz/ folder beside the decoder's component with its
# corpus in fuzz/corpus/<name>/.  Every <component>/fuzz/targets.cmake (one or two levels
# below the top) is read by this file after the components themselves, so a new folder
# needs no line elsewhere.  In it, with paths relative to that folder:
#
#   kit_add_fuzz_target(<name> SOURCES <target.cpp>... LIBS <libraries>... CORPUS <dir>)
#
# With KIT_FUZZ=ON (clang only; ./dev fuzz builds that way in its own build directory) the
# whole kit is compiled with libFuzzer's coverage and ASan/UBSan, and each target links
# libFuzzer's own main.  Otherwise the target links a replay main that feeds it every file of
# its corpus, and the replay runs as the CTest test <name>_corpus, so every saved input is
# checked on every build.  The build directory's fuzz_targets.txt lists "<name> <corpus>"
# for the script that runs the targets.
option(KIT_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)

if(KIT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KIT_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer runtime is linked into each program; the kit's shared libraries, linked
  # with --no-undefined elsewhere, find it there when loaded.  As a link item this comes
  # after that option and lifts it.
  link_libraries(-Wl,-z,undefs)
elseif(NOT KIT_TSAN)
  add_library(kit_fuzz_replay STATIC ${CMAKE_CURRENT_LIST_DIR}/kit_fuzz_replay.cpp)
  target_compile_options(kit_fuzz_replay PRIVATE -O0)
endif()

set(KIT_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz_targets.txt)
file(WRITE ${KIT_FUZZ_LIST} "")

function(kit_add_fuzz_target name)
  cmake_parse_arguments(arg "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT arg_SOURCES OR NOT arg_CORPUS)
    message(FATAL_ERROR "kit_add_fuzz_target(${name}): SOURCES and CORPUS are needed")
  endif()
  # Relative to the folder of the targets.cmake that calls this.
  get_filename_component(corpus ${arg_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_LIST_DIR})
  set(sources)
  foreach(s IN LISTS arg_SOURCES)
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_LIST_DIR})
    list(APPEND sources ${s})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} Threads::Threads)
  # Helpers every target may use (platform/fuzz/support/*.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/fuzz/support)
  # The paths a target is given are found at run time, as the tests' are (tree_paths.h).
  target_link_libraries(${name} PRIVATE kit_tree_paths)
  set_property(GLOBAL APPEND PROPERTY KIT_FUZZ_TARGETS ${name})
  if(KIT_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # A replay is a test: its driver is compiled as the test programs are, without
    # optimisation; the decoders it feeds are the libraries' own objects.
    target_compile_options(${name} PRIVATE -O0)
    target_link_libraries(${name} PRIVATE kit_fuzz_replay)
    add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300)
  endif()
  file(APPEND ${KIT_FUZZ_LIST} "${name} ${corpus}\n")
endfunction()

# Runs at the end of the top directory, when every library a target links exists.  The
# files are read in the top directory's scope (a deferred call may not add directories).
function(kit_add_fuzz_dirs)
  # A corpus replay starts no threads: the ThreadSanitizer build has nothing to learn from it.
  if(KIT_TSAN)
    return()
  endif()
  file(GLOB lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/fuzz/targets.cmake
       ${PROJECT_SOURCE_DIR}/*/*/fuzz/targets.cmake)
  list(SORT lists)
  foreach(f IN LISTS lists)
    include(${f})
  endforeach()
  get_property(targets GLOBAL PROPERTY KIT_FUZZ_TARGETS)
  if(targets)
    kit_tree_paths_at_run_time(${targets})
  endif()
endfunction()
cmake_language(DEFER CALL kit_add_fuzz_dirs)
