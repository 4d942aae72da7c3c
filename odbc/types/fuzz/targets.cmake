# Fuzz target of the row layout, which reads the lengths that a fetched row carries.
kit_add_fuzz_target(fuzz_odbc_row_layout SOURCES row_layout_fuzz.cpp
                    LIBS odbcdrvw_objects odbc_runtime odbcresw CORPUS corpus/row_layout)
