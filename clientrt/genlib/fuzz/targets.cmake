# Fuzz target of the DECIMAL operations on records whose every field comes from the caller.
kit_add_fuzz_target(fuzz_decimal_ops SOURCES decimal_ops_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/decimal_ops)

# Fuzz target of the readers of number text (DECIMAL, INT8, doubles, integers); it reads
# the generated locales.
kit_add_fuzz_target(fuzz_number_text SOURCES number_text_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/number_text)
add_dependencies(fuzz_number_text lvx_locales lvx_registry)

# Fuzz target of the DATE text readers (the default layout and program masks); it reads the
# generated locales.
kit_add_fuzz_target(fuzz_date_text SOURCES date_text_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/date_text)
target_compile_definitions(fuzz_date_text PRIVATE KIT_FUZZ_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(fuzz_date_text lvx_locales lvx_registry)

# Fuzz target of the DATETIME and INTERVAL text readers; two-digit years read the locale.
kit_add_fuzz_target(fuzz_datetime_text SOURCES datetime_text_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/datetime_text)
target_compile_definitions(fuzz_datetime_text PRIVATE KIT_FUZZ_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(fuzz_datetime_text lvx_locales lvx_registry)

# Fuzz target of the MATCHES and LIKE pattern compiler and matchers; it reads the generated
# locales.
kit_add_fuzz_target(fuzz_wildmatch SOURCES wildmatch_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/wildmatch)
target_compile_definitions(fuzz_wildmatch PRIVATE KIT_FUZZ_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(fuzz_wildmatch lvx_locales lvx_registry)

# Fuzz target of the loader of packed rows (the columns' types and lengths come from the
# input too); the display text of what it loads reads the generated locales.
kit_add_fuzz_target(fuzz_packed_row SOURCES packed_row_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/packed_row)
target_compile_definitions(fuzz_packed_row PRIVATE KIT_FUZZ_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(fuzz_packed_row lvx_locales lvx_registry)
