# Fuzz targets of the network layer's decoders of outside input.
kit_add_fuzz_target(fuzz_db_texts SOURCES db_texts_fuzz.cpp LIBS clientrt_static CORPUS corpus/db_texts)
