/* Names compared as the system compares registry keys and values, profile sections and
   keys, and setting names: equal when they differ in ASCII letter case only. */
#ifndef PLATFORM_NAMES_H
#define PLATFORM_NAMES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the a_len bytes at a and the b_len bytes at b are the same name, else 0. */
int plat_same_name(const char *a, size_t a_len, const char *b, size_t b_len);

#ifdef __cplusplus
}

#include <string_view>

/* The same for C++ texts of any kind. */
inline bool plat_same_name(std::string_view a, std::string_view b)
{
    return plat_same_name(a.data(), a.size(), b.data(), b.size()) != 0;
}
#endif

#endif
