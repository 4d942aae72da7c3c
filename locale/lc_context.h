// What the context creators and the shared-locale list share.
#ifndef LOCALE_LC_CONTEXT_H
#define LOCALE_LC_CONTEXT_H

#include <cstdint>

#include "zq_locale.h"

// 1 for the two static fallback contexts (error words 3 and 8), which are never freed.
bool zq_is_static_locale(const zq_locale *ctx);
// The static context holding err (3, else 8).
zq_locale *zq_static_locale(int32_t err);
// Releases a context with all its categories and tables; null and the static contexts are
// ignored.
void zq_release_locale(zq_locale *ctx);
// zq_setlocale_4 with a directory in which the files lie (null: the locale-file search).
char *zq_set_categories(zq_locale *ctx, int32_t category, const char *text, const char *dir);

#endif
