# The ELF reader of the installer actions: any file may lie where a runtime library belongs.
kit_add_fuzz_target(fuzz_elf_exports SOURCES elf_exports_fuzz.cpp LIBS setupsteps_objects
                    CORPUS corpus/elf_exports)
