# Fuzz targets of the SQL runtime's decoders of outside input: SQLI fields from the wire, and
# replies read through the buffered field I/O.
kit_add_fuzz_target(fuzz_sqli_fields SOURCES sqli_fields_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_fields)
kit_add_fuzz_target(fuzz_sqli_replies SOURCES sqli_replies_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_replies)
