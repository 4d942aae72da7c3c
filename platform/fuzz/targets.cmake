# Fuzz targets of the platform layer's file readers: registry hives and profile files.  The
# hive target reaches the store's parser and writer, so it links the layer's objects.
kit_add_fuzz_target(fuzz_registry_hive SOURCES registry_hive_fuzz.cpp LIBS platform_objects
                    CORPUS corpus/registry_hive)
target_include_directories(fuzz_registry_hive PRIVATE ${PROJECT_SOURCE_DIR}/platform)
kit_add_fuzz_target(fuzz_profile_read SOURCES profile_read_fuzz.cpp LIBS platform
                    CORPUS corpus/profile_read)
# The user table's line reader.
kit_add_fuzz_target(fuzz_user_table SOURCES user_table_fuzz.cpp LIBS platform
                    CORPUS corpus/user_table)
# The installer stand-in's product table.
kit_add_fuzz_target(fuzz_product_table SOURCES product_table_fuzz.cpp LIBS platform_objects
                    CORPUS corpus/product_table)
target_include_directories(fuzz_product_table PRIVATE ${PROJECT_SOURCE_DIR}/platform)
