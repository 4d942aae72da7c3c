# Fuzz targets of the SQL runtime's decoders of outside input: SQLI fields from the wire, and
# replies read through the buffered field I/O.
kit_add_fuzz_target(fuzz_sqli_fields SOURCES sqli_fields_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_fields)
kit_add_fuzz_target(fuzz_sqli_replies SOURCES sqli_replies_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_replies)
# The SQLSTATE map file that ships with the message files.
kit_add_fuzz_target(fuzz_sqlstate_map SOURCES sqlstate_map_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqlstate_map)
# The reply loop's dispatcher and readers on whole reply batches.
kit_add_fuzz_target(fuzz_sqli_dispatch SOURCES sqli_dispatch_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_dispatch)
# COBOL data items read into typed values and written back; number text reads the
# generated locales.
kit_add_fuzz_target(fuzz_cobol_host SOURCES cobol_host_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/cobol_host)
target_compile_definitions(fuzz_cobol_host PRIVATE KIT_FUZZ_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(fuzz_cobol_host lvx_locales lvx_registry)
# The SQ_DESCRIBE reader on whole description messages.
kit_add_fuzz_target(fuzz_sqli_desc SOURCES sqli_desc_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_desc)
# The row conversion on packed rows and host variables of every kind.
kit_add_fuzz_target(fuzz_sqli_row_conv SOURCES sqli_row_conv_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_row_conv)
# The fast-path lookup and execution on their replies: routine handles, parameter
# descriptions and returned values into output items.
kit_add_fuzz_target(fuzz_sqli_fastpath SOURCES sqli_fastpath_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_fastpath)
# Scroll windows placed by the server, walked by the buffer test of the scroll fetch; the
# variable-length and boolean wire forms into their hosts.
kit_add_fuzz_target(fuzz_sqli_fetch_window SOURCES sqli_fetch_window_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_fetch_window)
# The readers of the XA messages' replies: results, recovered identifiers, branch states.
kit_add_fuzz_target(fuzz_sqli_xa_replies SOURCES sqli_xa_replies_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_xa_replies)
# What a server asks of the client inside its replies: SQ_REASSOC, the database list and
# client-file sub-commands (every file they open is a file in memory).
kit_add_fuzz_target(fuzz_sqli_server_asks SOURCES sqli_server_asks_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_server_asks)
# TEXT and BYTE values streamed into locators: the chunk reader of _sqg_blob.
kit_add_fuzz_target(fuzz_sqli_blob SOURCES sqli_blob_fuzz.cpp LIBS clientrt_static
                    CORPUS corpus/sqli_blob)
