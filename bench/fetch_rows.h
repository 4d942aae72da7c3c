// The million-row table of the fetch benchmarks and the checksum every side computes from
// its C variables, so that the runtime's cursor, the ODBC drivers and the peers are checked
// against the same rows: k = 1..1,000,000; a name of 6 to 29 characters; cents from
// -1,000,000 to 999,999; a day within 10,000 days of 2000-01-01; n NULL every 7th row.
#ifndef BENCH_FETCH_ROWS_H
#define BENCH_FETCH_ROWS_H

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fetch_rows {

inline constexpr int64_t rows_total = 1000000;

inline constexpr char table_sql[] =
    "create table fetchset (k integer, name varchar(30), amount decimal(12,2), d date, n integer)";
inline constexpr char select_sql[] = "select k, name, amount, d, n from fetchset";
inline constexpr char sqlite_fill_sql[] =
    "with recursive s(i) as (select 1 union all select i + 1 from s where i < 1000000) "
    "insert into fetchset select i, 'row-' || i || '-' || substr('abcdefghijklmnopq', 1, i % 18), "
    "printf('%.2f', ((i * 7919) % 2000000 - 1000000) / 100.0), "
    "date('2000-01-01', '+' || (i % 10000) || ' days'), "
    "case when i % 7 = 0 then null else i * 3 end from s";
inline constexpr char pg_fill_sql[] =
    "insert into fetchset select i, 'row-' || i || '-' || substr('abcdefghijklmnopq', 1, i % 18), "
    "((i::bigint * 7919) % 2000000 - 1000000) / 100.0, date '2000-01-01' + (i % 10000), "
    "case when i % 7 = 0 then null else i * 3 end from generate_series(1, 1000000) i";

struct row_values {
    long k = 0;
    const char *name = nullptr;
    size_t name_len = 0;
    int64_t cents = 0;
    int32_t day = 0;    // days since 1899-12-31, as the kit's DATE hosts count
    bool n_null = false;
    long n = 0;
};

struct checksum {
    int64_t rows = 0;
    int64_t nulls = 0;
    uint64_t sum = 0;   // a sum of per-row hashes: the same whatever the order of the rows

    // A word-at-a-time hash: cheap beside the fetch it checks, the same on every side.
    static uint64_t mix(uint64_t h, uint64_t w)
    {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    void add(const row_values &r)
    {
        uint64_t h = mix(0x243F6A8885A308D3ull, static_cast<uint64_t>(r.k));
        for (size_t at = 0; at < r.name_len; at += 8) {
            uint64_t w = 0;
            std::memcpy(&w, r.name + at, std::min<size_t>(8, r.name_len - at));
            h = mix(h, w);
        }
        h = mix(h, r.name_len);
        h = mix(h, static_cast<uint64_t>(r.cents));
        h = mix(h, static_cast<uint32_t>(r.day));
        h = mix(h, r.n_null ? 0x8000000000000000ull : static_cast<uint64_t>(r.n));
        sum += h;
        ++rows;
        nulls += r.n_null ? 1 : 0;
    }
    bool operator==(const checksum &o) const { return rows == o.rows && nulls == o.nulls && sum == o.sum; }
};

inline void print_checksum(const char *who, const checksum &c)
{
    std::printf("  %-34s rows %" PRId64 ", NULLs %" PRId64 ", hash sum %016" PRIx64 "\n", who, c.rows, c.nulls,
                c.sum);
}

// Days from 1970-01-01 of a proleptic Gregorian date.
inline int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace fetch_rows

#endif
