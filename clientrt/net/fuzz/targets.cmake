# Fuzz targets of the network layer's decoders of outside input: session packets from the
# wire.
kit_add_fuzz_target(fuzz_sl_packets SOURCES sl_packets_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sl_packets)
