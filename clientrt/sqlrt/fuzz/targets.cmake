# Fuzz targets of the SQL runtime's decoders of outside input: SQLI fields from the wire.
kit_add_fuzz_target(fuzz_sqli_fields SOURCES sqli_fields_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_fields)
