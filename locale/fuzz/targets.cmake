# Fuzz targets of the language library's decoders: locale object files, character maps, the
# code-set registry file, and locale specifications and names.
foreach(t locale_object charmap_load cs_registry_file locale_names)
  kit_add_fuzz_target(fuzz_${t} SOURCES ${t}_fuzz.cpp LIBS langlib_objects CORPUS corpus/${t})
endforeach()
