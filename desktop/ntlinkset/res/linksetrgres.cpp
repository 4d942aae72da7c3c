// The settings editor's library of names (from linksetrgres.txt): the environment variables,
// and the sections and keys of settings files, by number; and its version.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t VQREGVersionNumber(void) { return 100; }
