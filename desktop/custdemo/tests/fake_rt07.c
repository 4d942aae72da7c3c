/* A stand-in for a compatibility library that lacks one of the exports the data-access
   library imports (ordinal 37 is missing). */
#include <stdint.h>

#define FAKE_API __attribute__((visibility("default")))

FAKE_API int32_t fake16(void) { return 0; }
FAKE_API int32_t fake17(void) { return 0; }
FAKE_API int32_t fake38(void) { return 0; }
FAKE_API int32_t fake101(void) { return 0; }
FAKE_API int32_t fake213(void) { return 0; }
FAKE_API int32_t fake215(void) { return 0; }
