# Fuzz target of the routine interface's reader of the server's packed type data: each input
# is read into a descriptor and served as the answer to every fetch by id, so that nested
# element, field and source fetches read it again.
kit_add_fuzz_target(fuzz_dkw_type_data SOURCES type_data_fuzz.cpp LIBS dkw_objects cfgreg
                    CORPUS corpus/dkw_type_data)
target_compile_definitions(fuzz_dkw_type_data PRIVATE KIT_FUZZ_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(fuzz_dkw_type_data clientrt lvx_locales lvx_registry)
