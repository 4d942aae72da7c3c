# Fuzz target of the column readers, which read the values and lengths a fetched row or a
# routine's reply carries.
kit_add_fuzz_target(fuzz_odbc_col_readers SOURCES col_readers_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/col_readers)
