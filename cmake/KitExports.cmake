# Export lists.
#
# Each shared library of the kit has one export list: a text file with one exported name a
# line, in one of three forms ('#' starts a comment):
#
#   ORD NAME            NAME is exported at ordinal ORD
#   ORD NAME ORD2       NAME at ORD, and _NAME (same address) at ORD2
#   ORD NAME = TARGET   NAME is another name of TARGET (same address)
#   cxx PATTERN         C++ names (as demangled) that match PATTERN, a glob such as
#                       ITString::* or "vtable for IT*"; a pattern in double quotes is one
#                       exact name.  C++ names have no ordinals.
#
# From it the build makes the linker version script (nothing else is exported), a linker
# script that defines the alias names, and a names-by-ordinal table that the platform layer
# reads to look exports up by ordinal.

set(KIT_ORDINAL_TABLE_SYMBOL "__export_ordinals")

function(kit_read_exports listfile out_names out_ordinals out_aliases)
  file(STRINGS ${listfile} lines)
  set(names "")
  set(ordinals "")
  set(aliases "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^cxx[ \t]")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" f "${line}")
    list(LENGTH f n)
    list(GET f 0 ord)
    list(GET f 1 name)
    if(NOT ord MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${listfile}: bad ordinal in '${line}'")
    endif()
    set(entries "${ord}|${name}")
    if(n EQUAL 3)
      list(GET f 2 ord2)
      if(NOT ord2 MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${listfile}: bad second ordinal in '${line}'")
      endif()
      list(APPEND entries "${ord2}|_${name}")
      list(APPEND aliases "_${name}=${name}")
    elseif(n EQUAL 4)
      list(GET f 2 eq)
      list(GET f 3 target)
      if(NOT eq STREQUAL "=")
        message(FATAL_ERROR "${listfile}: expected '=' in '${line}'")
      endif()
      list(APPEND aliases "${name}=${target}")
    elseif(NOT n EQUAL 2)
      message(FATAL_ERROR "${listfile}: cannot read '${line}'")
    endif()
    foreach(e IN LISTS entries)
      string(REPLACE "|" ";" p "${e}")
      list(GET p 0 o)
      list(GET p 1 nm)
      if(nm IN_LIST names)
        message(FATAL_ERROR "${listfile}: ${nm} is exported twice")
      endif()
      if(o IN_LIST ordinals)
        message(FATAL_ERROR "${listfile}: ordinal ${o} is used twice (${nm})")
      endif()
      list(APPEND names ${nm})
      list(APPEND ordinals ${o})
    endforeach()
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_ordinals} "${ordinals}" PARENT_SCOPE)
  set(${out_aliases} "${aliases}" PARENT_SCOPE)
endfunction()

# The C++ patterns of an export list, each as written after "cxx".
function(kit_read_cxx_exports listfile out_patterns)
  file(STRINGS ${listfile} lines)
  set(patterns "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^cxx[ \t]+(.+)$")
      list(APPEND patterns "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_patterns} "${patterns}" PARENT_SCOPE)
endfunction()

# kit_exports(<shared library target> <export list>)
function(kit_exports target listfile)
  get_filename_component(listfile ${listfile} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${listfile})
  kit_read_exports(${listfile} names ordinals aliases)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/exports)
  file(MAKE_DIRECTORY ${gen})

  set(map "{\n  global:\n    ${KIT_ORDINAL_TABLE_SYMBOL};\n")
  foreach(nm IN LISTS names)
    string(APPEND map "    ${nm};\n")
  endforeach()
  kit_read_cxx_exports(${listfile} cxx_patterns)
  if(cxx_patterns)
    string(APPEND map "    extern \"C++\" {\n")
    foreach(p IN LISTS cxx_patterns)
      string(APPEND map "      ${p};\n")
    endforeach()
    string(APPEND map "    };\n")
  endif()
  string(APPEND map "  local: *;\n};\n")
  file(CONFIGURE OUTPUT ${gen}/${target}.map CONTENT "${map}" @ONLY)

  # Names are quoted: the linker would read a name such as decadd as a number.
  set(ld "/* alias names of ${target}: same address as the name they stand for */\n")
  foreach(a IN LISTS aliases)
    string(REPLACE "=" ";" p "${a}")
    list(GET p 0 alias)
    list(GET p 1 real)
    string(APPEND ld "\"${alias}\" = \"${real}\";\n")
  endforeach()
  file(CONFIGURE OUTPUT ${gen}/${target}_aliases.ld CONTENT "${ld}" @ONLY)

  set(c "/* names of ${target} by ordinal; read by the platform layer's lookup by ordinal */\n")
  string(APPEND c "#include <stdint.h>\n#include \"platform/module.h\"\n")
  string(APPEND c "__attribute__((visibility(\"default\")))\n")
  string(APPEND c "const struct plat_ordinal_entry ${KIT_ORDINAL_TABLE_SYMBOL}[] = {\n")
  list(LENGTH names count)
  math(EXPR last "${count} - 1")
  if(count GREATER 0)
    foreach(i RANGE ${last})
      list(GET names ${i} nm)
      list(GET ordinals ${i} o)
      string(APPEND c "  {${o}, \"${nm}\"},\n")
    endforeach()
  endif()
  string(APPEND c "  {0, 0}\n};\n")
  file(CONFIGURE OUTPUT ${gen}/${target}_ordinals.c CONTENT "${c}" @ONLY)

  target_sources(${target} PRIVATE ${gen}/${target}_ordinals.c)
  # The ordinal table names its record type from the platform layer's header.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${gen}/${target}.map"
    "LINKER:${gen}/${target}_aliases.ld"
    "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${gen}/${target}.map ${gen}/${target}_aliases.ld)
  set_property(TARGET ${target} PROPERTY KIT_EXPORT_LIST ${listfile})
endfunction()

# kit_export_check(<target> [ALLOW_EXIT])
# A test that the library exports exactly its list and, unless allowed, never references exit.
function(kit_export_check target)
  cmake_parse_arguments(arg "ALLOW_EXIT" "" "" ${ARGN})
  get_property(listfile TARGET ${target} PROPERTY KIT_EXPORT_LIST)
  add_test(NAME ${target}.exports
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> -DLIST=${listfile}
            -DALLOW_EXIT=${arg_ALLOW_EXIT} -DTABLE=${KIT_ORDINAL_TABLE_SYMBOL}
            -DKIT_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake
            -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
endfunction()

# kit_exit_guard(<test name> OBJECT_LIBS <object libraries...> [ALLOW <regex>])
# A test that no object of the object libraries references exit, _exit, _Exit, quick_exit
# or abort, except the objects whose path matches ALLOW.  In a unity build (KIT_UNITY_LIBS)
# a source whose object ALLOW names must be compiled alone (kit_unity_library's ALONE), or
# its batch's object is the one that references exit and the test names that batch.
function(kit_exit_guard name)
  cmake_parse_arguments(arg "" "ALLOW" "OBJECT_LIBS" ${ARGN})
  set(objects "")
  foreach(lib IN LISTS arg_OBJECT_LIBS)
    list(APPEND objects "$<TARGET_OBJECTS:${lib}>")
  endforeach()
  kit_checked_objects(${arg_OBJECT_LIBS})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} "-DOBJECTS=$<JOIN:${objects},|>" "-DALLOW=${arg_ALLOW}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_exit_refs.cmake)
endfunction()

# kit_export_baseline(<target> <baseline file>)
# A test that the target's export list keeps every "ORD NAME" of the committed baseline (the
# list may only grow), and a test that the check itself catches a moved ordinal.
function(kit_export_baseline target baseline)
  get_property(listfile TARGET ${target} PROPERTY KIT_EXPORT_LIST)
  get_filename_component(baseline ${baseline} ABSOLUTE)
  add_test(NAME ${target}.export_baseline
    COMMAND ${CMAKE_COMMAND} -DLIST=${listfile} -DBASELINE=${baseline}
            -DKIT_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake
            -P ${PROJECT_SOURCE_DIR}/cmake/check_export_baseline.cmake)
  # The same list against a baseline whose first name sits one ordinal further on.
  file(STRINGS ${baseline} lines REGEX "^[0-9]+[ \t]")
  list(GET lines 0 first)
  string(REGEX MATCH "^([0-9]+)[ \t]+(.*)$" _ "${first}")
  math(EXPR moved "${CMAKE_MATCH_1} + 1")
  set(name ${CMAKE_MATCH_2})
  set(shifted ${CMAKE_CURRENT_BINARY_DIR}/exports/${target}_moved.baseline)
  file(CONFIGURE OUTPUT ${shifted} CONTENT "${moved} ${name}\n" @ONLY)
  add_test(NAME ${target}.export_baseline_catches_a_move
    COMMAND ${CMAKE_COMMAND} -DLIST=${listfile} -DBASELINE=${shifted}
            -DKIT_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake
            -P ${PROJECT_SOURCE_DIR}/cmake/check_export_baseline.cmake)
  set_tests_properties(${target}.export_baseline_catches_a_move PROPERTIES
    PASS_REGULAR_EXPRESSION "moved: ${name} from ordinal ${moved}")
endfunction()

# kit_local_name_check(<test name> OBJECT_LIBS <object libraries...>)
# A test that no two objects of one library define a file-local function of the same name.
function(kit_local_name_check name)
  cmake_parse_arguments(arg "" "" "OBJECT_LIBS" ${ARGN})
  set(objects "")
  foreach(lib IN LISTS arg_OBJECT_LIBS)
    list(APPEND objects "$<TARGET_OBJECTS:${lib}>")
  endforeach()
  kit_checked_objects(${arg_OBJECT_LIBS})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} "-DOBJECTS=$<JOIN:${objects},|>"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_local_names.cmake)
endfunction()
