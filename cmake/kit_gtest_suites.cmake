# Included by CTest before it runs the tests (see kit_discover_suites in KitTesting.cmake):
# writes the CTest file of one test program, one test per GoogleTest suite.
#
# A suite's cases run one after another in one process, `<program> --gtest_filter=<suite>.*`,
# and the CTest test is named `<suite>.*`: a failing case fails it, and its output (shown on
# failure) names each case that failed, or the case that was running when the program
# stopped.  Every case's own result is also written to
# <build>/Testing/gtest/<program>/<suite>.xml.  The suites named in by_case run each case in a
# process of its own, as CTest tests named `<suite>.<case>`: those whose cases leave the
# process in a state that a later case cannot start from.  A program's prefix goes before
# each of its test names (two builds of one test source name their suites alike) and its
# labels on each of its tests.
#
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)

# kit_gtest_write_suites(<program> <working dir> <ctest file> <xml dir> <timeout> <by_case>
#                        [<prefix> [<labels>]])
function(kit_gtest_write_suites exe workdir ctest_file xml_dir timeout by_case)
  set(prefix "${ARGV6}")
  set(labels "${ARGV7}")
  set(more "")
  if(NOT labels STREQUAL "")
    set(more " LABELS [==[${labels}]==]")
  endif()
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}" TIMEOUT ${timeout}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${exe} --gtest_list_tests failed (${rc}):\n${listing}")
  endif()
  # Suite lines end in "." (a typed suite's then "  # TypeParam = ..."), case lines start
  # with two spaces (a parameterised case's end in "  # GetParam() = ...").
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(suite_has_cases OFF)
  set(q "[==[")
  set(qe "]==]")
  # A suite whose cases all skip is reported as skipped; its output then ends with the
  # list of skipped cases (a failure's list or any later output ends it otherwise).
  set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
  macro(flush_suite)
    if(NOT suite STREQUAL "" AND suite_has_cases AND NOT suite IN_LIST by_case)
      string(REPLACE "/" "_" xml_name "${suite}")
      string(APPEND script
        "add_test(${q}${prefix}${suite}.*${qe} ${q}${exe}${qe} ${q}--gtest_filter=${suite}.*${qe}"
        " ${q}--gtest_output=xml:${xml_dir}/${xml_name}.xml${qe})\n"
        "set_tests_properties(${q}${prefix}${suite}.*${qe} PROPERTIES WORKING_DIRECTORY ${q}${workdir}${qe}"
        " SKIP_REGULAR_EXPRESSION ${q}${all_skipped}${qe}${more})\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      flush_suite()
      set(suite "${CMAKE_MATCH_1}")
      set(suite_has_cases OFF)
    elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
      set(case "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
        continue()
      endif()
      set(suite_has_cases ON)
      if(suite IN_LIST by_case)
        string(APPEND script
          "add_test(${q}${prefix}${suite}.${case}${qe} ${q}${exe}${qe} ${q}--gtest_filter=${suite}.${case}${qe})\n"
          "set_tests_properties(${q}${prefix}${suite}.${case}${qe} PROPERTIES WORKING_DIRECTORY ${q}${workdir}${qe}"
          " SKIP_REGULAR_EXPRESSION ${q}\\[  SKIPPED \\]${qe}${more})\n")
      endif()
    endif()
  endforeach()
  flush_suite()
  file(WRITE "${ctest_file}" "${script}")
endfunction()
