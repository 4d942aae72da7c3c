# Fuzz target of the DECIMAL operations on records whose every field comes from the caller.
kit_add_fuzz_target(fuzz_decimal_ops SOURCES decimal_ops_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/decimal_ops)
