// Scanning statement and setting texts.
#ifndef CLIENTRT_SQLRT_SQTEXT_H
#define CLIENTRT_SQLRT_SQTEXT_H

#include <cstdint>

// 1 when a byte of the NUL-terminated text has its high bit set, else 0 (0 for null).
int32_t sqtext_has8bit(const char *text);

#endif
