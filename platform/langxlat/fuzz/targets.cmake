# Fuzz target of the translation library's decoders of application text (UTF-8 and UTF-16).
kit_add_fuzz_target(fuzz_langxlat_utf_text SOURCES utf_text_fuzz.cpp
                    LIBS langxlat_objects langlib CORPUS corpus/utf_text)
