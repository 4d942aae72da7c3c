# Fuzz targets of the runtime's decoders of outside input: message files, configuration
# texts set and read through the exported calls, and text converted between code sets.
kit_add_fuzz_target(fuzz_msgfile_read SOURCES msgfile_read_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/msgfile_read)
kit_add_fuzz_target(fuzz_config_env SOURCES config_env_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/config_env)
# The DBAPICODE translation file.
kit_add_fuzz_target(fuzz_apicode SOURCES apicode_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/apicode)
kit_add_fuzz_target(fuzz_lvx_conv SOURCES lvx_conv_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/lvx_conv)
