/* The value of one hexadecimal digit, for the text forms that carry bytes as hex (registry
   files, the user table, raw values). */
#ifndef PLATFORM_HEX_DIGIT_H
#define PLATFORM_HEX_DIGIT_H

/* 0 to 15 for a digit of either case, else -1. */
static inline int plat_hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

#endif
