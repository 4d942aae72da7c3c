# The server's decoders of outside input: the SQLI dispatcher over a client's bytes, and the
# log's reading of a connect request for its redacted form.
kit_add_fuzz_target(fuzz_velmsrv_dispatch SOURCES velmsrv_dispatch_fuzz.cpp LIBS velmsrv_core
                    CORPUS corpus/velmsrv_dispatch)
