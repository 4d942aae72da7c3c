# Fuzz target of the catalog functions' name arguments and the conditions SQLTables builds
# from them: application text of any bytes and lengths.
kit_add_fuzz_target(fuzz_odbc_cat_args SOURCES cat_args_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/cat_args)
# Fuzz target of the routine-text parser: the routine texts the server sends.
kit_add_fuzz_target(fuzz_odbc_proc_text SOURCES proc_text_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/proc_text)
