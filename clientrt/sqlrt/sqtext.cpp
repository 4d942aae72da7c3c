// Scanning statement and setting texts.
#include "sqlrt/sqtext.h"

int32_t sqtext_has8bit(const char *text)
{
    if (text == nullptr)
        return 0;
    for (; *text != '\0'; ++text)
        if ((static_cast<unsigned char>(*text) & 0x80) != 0)
            return 1;
    return 0;
}
