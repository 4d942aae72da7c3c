// One row of the fetch benchmarks' table in the runtime's host variables, as the runtime's
// cursor reads it, and its values for the checksum.
#ifndef BENCH_KIT_FETCH_ROW_H
#define BENCH_KIT_FETCH_ROW_H

#include "fetch_rows.h"

#include "decimal.h"
#include "sqlda.h"
#include "sqltypes.h"

#include <cstdint>
#include <cstring>

namespace fetch_rows {

// A dec_t of at most two places in cents.
inline int64_t cents_of_dec(const dec_t &d)
{
    int64_t v = 0;
    for (int i = 0; i < d.dec_ndgts; ++i) {
        int64_t digit = d.dec_dgts[i];
        for (int p = d.dec_exp - i; p > 0; --p)
            digit *= 100;
        if (d.dec_exp - i >= 0)
            v += digit;
    }
    return d.dec_pos == 0 ? -v : v;
}

// The host variables of one row: long, char[31], dec_t of DECIMAL(12,2), date, long, each
// with its indicator.
struct kit_row {
    long k = 0;
    char name[31] = {};
    dec_t amount{};
    int32_t day = 0;
    long n = 0;
    int16_t ind[5] = {};
    sqlvar_struct items[5] = {};
    sqlda out{};

    kit_row()
    {
        auto set = [this](int i, int type, int32_t len, void *data) {
            items[i].sqltype = static_cast<int16_t>(type);
            items[i].sqllen = len;
            items[i].sqldata = static_cast<char *>(data);
            items[i].sqlind = &ind[i];
        };
        set(0, CLONGTYPE, sizeof k, &k);
        set(1, CCHARTYPE, sizeof name, name);
        set(2, CDECIMALTYPE, 12 * 256 + 2, &amount);   // a decimal(12,2) host
        set(3, CDATETYPE, sizeof day, &day);
        set(4, CLONGTYPE, sizeof n, &n);
        out.sqld = 5;
        out.sqlvar = items;
    }
    kit_row(const kit_row &) = delete;
    kit_row &operator=(const kit_row &) = delete;

    row_values values() const
    {
        row_values r;
        r.k = k;
        size_t len = ::strnlen(name, sizeof name);
        while (len > 0 && name[len - 1] == ' ')   // a char host is blank-padded
            --len;
        r.name = name;
        r.name_len = len;
        r.cents = ind[2] == -1 ? INT64_MIN : cents_of_dec(amount);
        r.day = day;
        r.n_null = ind[4] == -1;
        r.n = r.n_null ? 0 : n;
        return r;
    }
};

} // namespace fetch_rows

#endif
