# Fuzz target of the column readers, which read the values and lengths a fetched row or a
# routine's reply carries.
kit_add_fuzz_target(fuzz_odbc_col_readers SOURCES col_readers_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/col_readers)

# Fuzz target of the column routines of character, date-time, interval and LVARCHAR values,
# which turn what a fetched row carries into application buffers.
kit_add_fuzz_target(fuzz_odbc_text_columns SOURCES text_columns_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/text_columns)
