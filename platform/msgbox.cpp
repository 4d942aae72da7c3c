// The message box stand-in: the text goes to standard error and nobody is waited for.
#include "platform/msgbox.h"

#include <cstdio>

extern "C" int plat_message_box(void *, const char *text, const char *caption, uint32_t)
{
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    std::fflush(stderr);
    return PLAT_IDOK;
}
