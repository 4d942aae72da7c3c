// Byte, string and number helpers that the runtime and the libraries carrying a static copy
// of it share beyond the exported ones (declared in sqliapi.h).
#ifndef CLIENTRT_CORE_BYTES_H
#define CLIENTRT_CORE_BYTES_H

#include <cstdint>

#include "vlmbytes.h"

// 1 when all n bytes equal `byte`, else 0 (0 for a null buffer).
int32_t byallchr(const char *buf, int32_t n, char byte);
// Like stcmpr, both bytes first mapped to lower case.
int32_t sticmpr(const char *first, const char *second);
// Cuts trailing blanks of the first `len` bytes by storing a NUL after the last byte that is
// not a blank, when that position lies inside them; a negative len means the string length.
void stclip(char *buf, int32_t len);
// Copies at most n bytes of a length-prefixed text (one length byte, then the bytes) into
// `out` and terminates it; out needs n + 1 bytes.  Returns the length copied.
int32_t vchar_to_str(const char *vtext, int32_t n, char *out);

// Numbers in this machine's order, or with peer 1 in the reversed (big-endian) order.
void stshort(int16_t value, char *buf);
void stfloat(float value, char *buf);
float ldfloat(const char *buf);
void stdouble(double value, char *buf);
double lddouble(const char *buf);
void stfloat_peer(float value, char *buf, int32_t peer);
float ldfloat_peer(const char *buf, int32_t peer);
void stdouble_peer(double value, char *buf, int32_t peer);
double lddouble_peer(const char *buf, int32_t peer);
void stfltnull_peer(float value, char *buf, int16_t isnull, int32_t peer);
float ldfltnull_peer(const char *buf, int16_t *isnull, int32_t peer);
void stdblnull_peer(double value, char *buf, int16_t isnull, int32_t peer);
double lddblnull_peer(const char *buf, int16_t *isnull, int32_t peer);

// A counted list of owned strings.
struct strlist {
    int32_t count;
    int32_t capacity;
    char **items;
};
// An empty list with room for 16; null when memory runs out.
strlist *strlist_new();
// Appends a copy of `s`; the new index, or -1 (null list or string, no memory for the copy;
// a failed growth also empties the list).
int32_t strlist_add(strlist *list, const char *s);
// The index of the first entry equal to `s` (by stcmpr), or -1.
int32_t strlist_index(const strlist *list, const char *s);
// Frees every entry, the array and the list; null does nothing.
void strlist_free(strlist *list);

#endif
