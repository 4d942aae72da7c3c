# Fuzz target of the settings editor's reader of outside input: settings files.
kit_add_fuzz_target(fuzz_settings_read SOURCES settings_read_fuzz.cpp LIBS linkset_core
                    CORPUS corpus/settings_read)
