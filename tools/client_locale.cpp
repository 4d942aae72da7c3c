// The client locale of a tool, loaded at its start through the runtime.
#include "tools_support.h"

#include "vlmlocale.h"
#include "vlmmsg.h"

#include <cstdio>
#include <cstring>

bool tools_load_locale()
{
    const int32_t rc = service30(1);
    if (rc == 0)
        return true;
    char text[1024];
    // The message files are read in the client locale: without it their text may not be had.
    if (rgetmsg(rc, text, sizeof text) != 0)
        std::snprintf(text, sizeof text, "The client locale cannot be loaded.");
    const size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    std::fprintf(stderr, "%d %s\n", rc, text);
    return false;
}
