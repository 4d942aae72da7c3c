// The error word the language library keeps per locale, as the value formatters read and
// set it.
#ifndef CLIENTRT_GENLIB_ZQ_ERROR_H
#define CLIENTRT_GENLIB_ZQ_ERROR_H

#include <cstdint>

#include "zq_api.h"

// The locale's error word, 0 when it has none.
inline int32_t zq_error_of(zq_locale *loc)
{
    const int32_t *w = _zq_ext_errno(loc);
    return w != nullptr ? *w : 0;
}

// Sets the locale's error word (nothing when it has none).
inline void set_zq_error(zq_locale *loc, int32_t err)
{
    if (int32_t *w = _zq_ext_errno(loc); w != nullptr)
        *w = err;
}

#endif
