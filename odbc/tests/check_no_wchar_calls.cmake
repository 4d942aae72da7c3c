cmake_minimum_required(VERSION 3.25)
# Run as a test: no object of the drivers references a wide-character function of the C
# library (wcs..., wmem..., swprintf, mbstowcs, wcstombs and their kin).  SQLWCHAR text is
# UTF-16 whatever the C library's wchar_t is; the drivers' own helpers (wide_text.h) do
# every wide-text step.
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND nm -A -u ${objects} OUTPUT_VARIABLE und RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on the objects")
endif()
string(REGEX MATCHALL
  "[^\n]+: +U (wcs[a-z_]*|wmem[a-z]*|v?sw(printf|scanf)|v?fw(printf|scanf)|v?w(printf|scanf)|mbr?towc|mbsn?r?towcs|wcr?tomb|wcsn?r?tombs|btowc|wctob|__wcs[a-z_]*|__mbs[a-z_]*)(@[^\n]*)?\n"
  refs "${und}")
set(bad "")
foreach(l IN LISTS refs)
  string(REGEX MATCH "^(.+): +U ([^@\n]+)" _ "${l}")
  get_filename_component(n "${CMAKE_MATCH_1}" NAME)
  list(APPEND bad "${n} references ${CMAKE_MATCH_2}")
endforeach()
if(bad)
  string(REPLACE ";" "\n  " msg "${bad}")
  message(FATAL_ERROR "${msg}")
endif()
