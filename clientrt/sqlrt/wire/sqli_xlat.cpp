// The DBAPICODE translation switch and the conversion into the database's code set.
#include "sqlrt/wire/sqli_xlat.h"

#include "core/lvx_env.h"
#include "core/text_helpers.h"
#include "vlmbytes.h"
#include "vlmenv.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Two fixed records, so that a reader always sees a matching pair.
void table_out(const char *from, char *to, int32_t n)
{
    if (n <= 0)
        return;
    // The tables terminate their output: a scratch copy keeps the byte after the range.
    std::string tmp(static_cast<size_t>(n) + 1, '\0');
    if (apicode_to_server(from, tmp.data(), n) != 0)
        bycopy(from, to, n);
    else
        std::memcpy(to, tmp.data(), static_cast<size_t>(n));
}

void table_in(const char *from, char *to, int32_t n)
{
    if (n <= 0)
        return;
    std::string tmp(static_cast<size_t>(n) + 1, '\0');
    if (apicode_to_client(from, tmp.data(), n) != 0)
        bycopy(from, to, n);
    else
        std::memcpy(to, tmp.data(), static_cast<size_t>(n));
}

const sqli_xlat xlat_off = {0, bycopy, bycopy};
const sqli_xlat xlat_on = {1, table_out, table_in};
std::atomic<const sqli_xlat *> xlat_now{&xlat_off};

} // namespace

const sqli_xlat *sqli_xlat_get() { return xlat_now.load(std::memory_order_acquire); }

void sqli_xlat_set_from_env()
{
    const char *v = vlm_getenv("DBAPICODE");
    xlat_now.store(v != nullptr && v[0] != '\0' ? &xlat_on : &xlat_off, std::memory_order_release);
}

zq_cv_handle *sqli_conv_to_db()
{
    const lvx_context *ctx = lvx_env_current();
    return ctx != nullptr && ctx->settings != nullptr
               ? static_cast<zq_cv_handle *>(ctx->settings->cv_to_db)
               : nullptr;
}
