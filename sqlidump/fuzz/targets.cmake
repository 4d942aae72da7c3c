# The trace printer on a trace file of any bytes, with the options that make it print most.
kit_add_fuzz_target(fuzz_sqlidump_trace SOURCES sqlidump_trace_fuzz.cpp LIBS sqlidump_objects
                    CORPUS corpus/sqlidump_trace)
