# Building a grammar: its sections are joined into one bison input (join.cmake) and bison
# runs with the preprocessor's skeleton (tables.skel), which writes the tables, the symbol
# names and the actions as one C++ source; nothing generated is kept in the source tree.

find_program(BISON_PROGRAM bison REQUIRED)
set(TARNC_GRAMMAR_DIR ${CMAKE_CURRENT_LIST_DIR})

# The token declarations, from the lexer's token list.
add_executable(tarnc_token_decls ${TARNC_GRAMMAR_DIR}/token_decls.cpp)
target_include_directories(tarnc_token_decls PRIVATE ${TARNC_GRAMMAR_DIR}/..)
# A tool of the build, not a program of the kit: it stays out of bin/.
set_target_properties(tarnc_token_decls PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_CURRENT_BINARY_DIR})
set(TARNC_GRAMMAR_TOKENS ${CMAKE_CURRENT_BINARY_DIR}/grammar_tokens.y)
add_custom_command(OUTPUT ${TARNC_GRAMMAR_TOKENS}
  COMMAND tarnc_token_decls ${TARNC_GRAMMAR_TOKENS}
  DEPENDS tarnc_token_decls
  COMMENT "Writing the grammar's token declarations"
  VERBATIM)

# tarnc_grammar(<name> SECTIONS <files...>): joins the sections, in order, into
# <name>.y of the build tree and writes <name>.cpp from it, returned in <name>_SOURCE.
# Bison's report of the automaton goes to <name>.output beside it, and as XML to <name>.xml,
# which the checks of the automaton read (check_automaton.py).
function(tarnc_grammar name)
  cmake_parse_arguments(arg "" "" "SECTIONS" ${ARGN})
  set(joined ${CMAKE_CURRENT_BINARY_DIR}/${name}.y)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  add_custom_command(OUTPUT ${joined}
    COMMAND ${CMAKE_COMMAND} "-DOUT=${joined}" "-DSECTIONS=${arg_SECTIONS}"
            -P ${TARNC_GRAMMAR_DIR}/join.cmake
    DEPENDS ${arg_SECTIONS} ${TARNC_GRAMMAR_DIR}/join.cmake
    COMMENT "Joining the sections of ${name}"
    VERBATIM)
  # The conflicts are counted against grammar/conflicts.txt, which fails the build on one more
  # or less: bison's own count of them would only repeat that list on every build.
  add_custom_command(OUTPUT ${source}
    COMMAND ${BISON_PROGRAM} --skeleton=${TARNC_GRAMMAR_DIR}/tables.skel
            -Wno-conflicts-sr -Wno-conflicts-rr
            --report=state --report-file=${CMAKE_CURRENT_BINARY_DIR}/${name}.output
            --xml=${CMAKE_CURRENT_BINARY_DIR}/${name}.xml
            -o ${source} ${joined}
    BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/${name}.output ${CMAKE_CURRENT_BINARY_DIR}/${name}.xml
    DEPENDS ${joined} ${TARNC_GRAMMAR_DIR}/tables.skel
    COMMENT "Building the parse tables of ${name}"
    VERBATIM)
  set(${name}_SOURCE ${source} PARENT_SCOPE)
endfunction()
