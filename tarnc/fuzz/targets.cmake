# Pass one of the preprocessor over hostile sources.
kit_add_fuzz_target(fuzz_tarnc_pass_one SOURCES pass_one_fuzz.cpp LIBS tarnc_core
                    CORPUS corpus/pass_one)
if(TARGET fuzz_tarnc_pass_one)
  add_dependencies(fuzz_tarnc_pass_one msg_files lvx_locales lvx_registry tarnc_headers)
endif()
