# Pass one of the preprocessor over hostile sources.
kit_add_fuzz_target(fuzz_tarnc_pass_one SOURCES pass_one_fuzz.cpp LIBS tarnc_core
                    CORPUS corpus/pass_one)
if(TARGET fuzz_tarnc_pass_one)
  add_dependencies(fuzz_tarnc_pass_one msg_files lvx_locales lvx_registry tarnc_headers)
endif()

# The SQL lexer over hostile statement texts, in the default client locale and, for the
# replay, in a multibyte one.
kit_add_fuzz_target(fuzz_tarnc_sql_lex SOURCES sql_lex_fuzz.cpp LIBS tarnc_core
                    CORPUS corpus/sql_lex)
if(TARGET fuzz_tarnc_sql_lex)
  add_dependencies(fuzz_tarnc_sql_lex msg_files lvx_locales lvx_registry)
  if(NOT KIT_FUZZ)
    add_test(NAME fuzz_tarnc_sql_lex_corpus_utf8
             COMMAND fuzz_tarnc_sql_lex ${CMAKE_CURRENT_LIST_DIR}/corpus/sql_lex)
    set_tests_properties(fuzz_tarnc_sql_lex_corpus_utf8 PROPERTIES TIMEOUT 300
                         ENVIRONMENT "CLIENT_LOCALE=en_us.57372;DBLANG=en_us/04e4")
  endif()
endif()

# The statement parser over token sequences and statement texts.
kit_add_fuzz_target(fuzz_tarnc_sql_parse SOURCES sql_parse_fuzz.cpp LIBS tarnc_core
                    CORPUS corpus/sql_parse)
if(TARGET fuzz_tarnc_sql_parse)
  add_dependencies(fuzz_tarnc_sql_parse msg_files lvx_locales lvx_registry)
endif()

# Statement texts through the checks and the call writers.
kit_add_fuzz_target(fuzz_tarnc_checks SOURCES checks_fuzz.cpp LIBS tarnc_core
                    CORPUS corpus/checks)
if(TARGET fuzz_tarnc_checks)
  add_dependencies(fuzz_tarnc_checks msg_files lvx_locales lvx_registry)
endif()
