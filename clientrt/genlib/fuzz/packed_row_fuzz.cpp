// Packed rows as a server might send them: the first byte gives the number of columns (1 to
// 8), the float exchange order and whether VARCHAR columns take their own length; then
// three bytes per column (SQL code, 16-bit big-endian length word); the rest is the row,
// copied into a heap block of exactly its size.  The loader must answer 0 or an error, never
// read past the row, and every text or opaque value it loads must lie inside the row; the
// loaded values must then take their display text without fault.
#include "tree_paths.h"
#include "fuzz_check.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "vlmcoll.h"
#include "genlib/packed_forms.h"
#include "typed_value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool attached = false;

bool points_into(const value &v, const char *row, size_t len)
{
    const char *p = v.v_val.vchar.vcp;
    const int32_t n = v.v_val.vchar.vlen;
    if (p == nullptr)
        return n == 0 || len == 0;
    return p >= row && n >= 0 && static_cast<size_t>(p - row) + static_cast<size_t>(n) <= len;
}

bool has_text(int32_t code)
{
    using namespace vlm_sql;
    return code == SQLCHAR || code == SQLNCHAR || code == SQLVARCHAR || code == SQLNVCHAR ||
           code == SQLLVARCHAR || code == SQLUDTVAR || code == SQLUDTFIXED;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!attached) {
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBMONEY", "USE_DTENV"})
            unsetenv(v);
        setenv("VELMORTADIR", KIT_FUZZ_BUILD_DIR, 0);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        FUZZ_CHECK(lvx_init() == 0);
        attached = true;
    }
    if (size == 0)
        return 0;
    const uint8_t head = data[0];
    const int32_t count = 1 + (head & 7);
    const int32_t varchar_actual = (head >> 3) & 1;
    set_fltmode_tcb((head >> 4) % 3, rt_check_alltcb());
    size_t at = 1;
    std::vector<packed_column> cols;
    for (int32_t i = 0; i < count && at + 3 <= size; ++i, at += 3)
        cols.push_back({data[at] % 51, (data[at + 1] << 8) | data[at + 2]});
    const size_t len = size - at;
    auto row = std::make_unique<char[]>(len == 0 ? 1 : len);
    std::memcpy(row.get(), data + at, len);
    std::vector<value> out(cols.size());
    const int32_t rc = packed_row_load(len == 0 ? nullptr : row.get(), len, cols.data(),
                                       static_cast<int32_t>(cols.size()), out.data(), varchar_actual);
    FUZZ_CHECK(rc <= 0);
    for (size_t i = 0; i < cols.size() && rc == 0; ++i) {
        const value &v = out[i];
        if (has_text(cols[i].type) && v.v_ind >= 0)
            FUZZ_CHECK(points_into(v, row.get(), len));
        char text[96];
        value copy = v;
        (void)rvalstr(&copy, text, 80, 1);
    }
    // A collection loaded owns what it was given, also before a column that failed.
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].type >= vlm_sql::SQLSET && cols[i].type <= vlm_sql::SQLCOLLECTION)
            vlm_coll_free(&out[i].v_val.vcollection);
    return 0;
}
