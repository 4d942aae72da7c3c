# Fuzz target of initialising and walking collection data whose every byte comes from the
# input.
kit_add_fuzz_target(fuzz_coll_walk SOURCES coll_walk_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/coll_walk)

# Fuzz target of reading collection images whose every byte comes from the input.
kit_add_fuzz_target(fuzz_coll_image SOURCES coll_image_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/coll_image)

# The smart-large-object transfer replies, read and write, on whatever a server sends.
kit_add_fuzz_target(fuzz_lo_replies SOURCES lo_replies_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/lo_replies)
