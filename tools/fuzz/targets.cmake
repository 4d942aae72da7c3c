# The multibyte filter's scanner, the keyword-protection filter and the command driver's
# words and option lookup over hostile text.
kit_add_fuzz_target(fuzz_tarnmf_scan SOURCES tarnmf_scan_fuzz.cpp LIBS tarnmf_core
                    CORPUS corpus/tarnmf_scan)
kit_add_fuzz_target(fuzz_kwshield_filter SOURCES kwshield_filter_fuzz.cpp LIBS kwshield_core
                    CORPUS corpus/kwshield_filter)
kit_add_fuzz_target(fuzz_tarn_words SOURCES tarn_words_fuzz.cpp LIBS tarn_core
                    CORPUS corpus/tarn_words)
foreach(t fuzz_tarnmf_scan fuzz_kwshield_filter fuzz_tarn_words)
  if(TARGET ${t})
    add_dependencies(${t} msg_files lvx_locales lvx_registry tools_sjis_locale)
    target_compile_definitions(${t} PRIVATE TOOLS_SJIS_LVX="${CMAKE_BINARY_DIR}/tools/sjis_lvx"
                               KIT_STAGE="${KIT_STAGE_DIR}")
  endif()
endforeach()
