# Tests: GoogleTest programs run through CTest, built into bin/ beside the kit's programs so
# that they find the installation tree as the kit's own programs do.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(kit_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/kit_test_main.cpp)
target_link_libraries(kit_test_main PUBLIC GTest::gtest)
target_compile_definitions(kit_test_main PRIVATE
  KIT_SOURCE_DIR_PATH="${PROJECT_SOURCE_DIR}" KIT_BUILD_DIR_PATH="${PROJECT_BINARY_DIR}")

# kit_add_tests(<name> <sources...> [LIBS <libraries...>])
function(kit_add_tests name)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} kit_test_main GTest::gtest Threads::Threads)
  # Helpers every test program may use (platform/tests/support/*.h).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# kit_add_test_dir(<dir> [LIBS <libraries...>]): one test program per <dir>/*_test.cpp, named
# after the file, so that each test file builds on its own.
function(kit_add_test_dir dir)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(name ${t} NAME_WE)
    kit_add_tests(${name} ${t} LIBS ${arg_LIBS})
  endforeach()
endfunction()
