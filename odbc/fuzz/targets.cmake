# Fuzz target of the ODBC drivers' decoder of outside input: the SQLSTATE map files.
kit_add_fuzz_target(fuzz_odbc_sqlstate_map SOURCES sqlstate_map_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/sqlstate_map)
# ...and connection strings.
kit_add_fuzz_target(fuzz_odbc_connstr SOURCES connstr_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/connstr)
# ...and the error texts of the translation library.
kit_add_fuzz_target(fuzz_odbc_xlat_error SOURCES xlat_error_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/xlat_error)
# ...and the server's replies, through the reply loop and its handlers.
kit_add_fuzz_target(fuzz_odbc_reply_loop SOURCES reply_loop_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/reply_loop)
target_include_directories(fuzz_odbc_reply_loop PRIVATE ${PROJECT_SOURCE_DIR}/odbc/tests ${PROJECT_SOURCE_DIR}/clientrt)
# ...and statement texts, through the escape-clause translator.
kit_add_fuzz_target(fuzz_odbc_sql_translate SOURCES sql_translate_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/sql_translate)
# ...and the server's database list, through the sheets' reader.
kit_add_fuzz_target(fuzz_odbc_dblist_reply SOURCES dblist_reply_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/dblist_reply)
target_include_directories(fuzz_odbc_dblist_reply PRIVATE ${PROJECT_SOURCE_DIR}/odbc/tests ${PROJECT_SOURCE_DIR}/clientrt)
