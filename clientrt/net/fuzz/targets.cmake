# Fuzz targets of the network layer's decoders of outside input.
# The connect exchange: the tagged fields, the listener's parse of a text-form request, the
# binary requests and replies with their tag-101 block, and the older reply.
kit_add_fuzz_target(fuzz_asfc_tags SOURCES asfc_tags_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/asfc_tags)
kit_add_fuzz_target(fuzz_asfc_text SOURCES asfc_text_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/asfc_text)
kit_add_fuzz_target(fuzz_asfc_bin SOURCES asfc_bin_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/asfc_bin)
kit_add_fuzz_target(fuzz_asfc_old_reply SOURCES asfc_old_reply_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/asfc_old_reply)
# Session packets from the wire.
kit_add_fuzz_target(fuzz_sl_packets SOURCES sl_packets_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sl_packets)
# Database texts as a program or a DBPATH setting hands them over.
kit_add_fuzz_target(fuzz_db_texts SOURCES db_texts_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/db_texts)
# The connection establishment's reading of replies and requests, both sides.
kit_add_fuzz_target(fuzz_asfc_establish SOURCES asfc_establish_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/asfc_establish)
# The protocol layer's records of an association handed over from another process.
kit_add_fuzz_target(fuzz_sqli_assoc_restore SOURCES sqli_assoc_restore_fuzz.cpp
                    LIBS clientrt_static CORPUS corpus/sqli_assoc_restore)
# The record unpackers of the hand-over buffer.
kit_add_fuzz_target(fuzz_asf_unpack SOURCES asf_unpack_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/asf_unpack)
# The communication-support configuration file and a connection's module text.
kit_add_fuzz_target(fuzz_csm_config SOURCES csm_config_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/csm_config)
# Address texts of the local-pipe and named-pipe transports.
kit_add_fuzz_target(fuzz_pipe_addr SOURCES pipe_addr_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/pipe_addr)
