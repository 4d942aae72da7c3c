// Replies and requests of the fetch paths for the scripted association: a SELECT described
// with chosen columns, its rows as raw packed bytes, the window of a scroll fetch, and the
// fetch requests read back from what FETCH sent; a long and a char host variable to fetch
// into.
#ifndef CLIENTRT_SQLRT_TESTS_SQLI_FETCH_WIRE_H
#define CLIENTRT_SQLRT_TESTS_SQLI_FETCH_WIRE_H

#include "sqlrt/tests/sqli_wire.h"
#include "sqlda.h"
#include "sqltypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sqli_script {

// A described column: its type word, its length word, its packed size in the row and (to
// an object-relational server) its extended type id.
struct fetch_col {
    int type;
    int length;
    int packed;
    int xid = 0;
};

// One long host variable with its indicator.
struct long_out {
    long v = -1;
    int16_t ind = 99;
    sqlvar_struct item{};
    sqlda d{};
    long_out()
    {
        item.sqltype = CLONGTYPE;
        item.sqllen = sizeof v;
        item.sqldata = reinterpret_cast<char *>(&v);
        item.sqlind = &ind;
        d.sqld = 1;
        d.sqlvar = &item;
    }
};

// A descriptor of one host item over the caller's data.
struct one_item {
    sqlvar_struct item{};
    sqlda d{};
    one_item(int type, int32_t len, void *data)
    {
        item.sqltype = static_cast<int16_t>(type);
        item.sqllen = len;
        item.sqldata = static_cast<char *>(data);
        d.sqld = 1;
        d.sqlvar = &item;
    }
    one_item(const one_item &) = delete;
    one_item &operator=(const one_item &) = delete;
};

// One char host variable of 32 bytes, without indicator.
struct char_out {
    char host[32] = {};
    sqlvar_struct item{};
    sqlda d{};
    char_out()
    {
        item.sqltype = CCHARTYPE;
        item.sqllen = sizeof host;
        item.sqldata = host;
        d.sqld = 1;
        d.sqlvar = &item;
    }
    char_out(const char_out &) = delete;
    char_out &operator=(const char_out &) = delete;
};

struct fetch_wire2 : wire_of<fetch_wire2> {
    // SQ_DESCRIBE of a SELECT (statement id 7) with the columns named a, b, c, ...
    fetch_wire2 &desc(const std::vector<fetch_col> &cols, int id = 7)
    {
        int row = 0;
        for (const fetch_col &c : cols)
            row += c.packed;
        s(SQ_DESCRIBE).s(2).s(id).s(0).s(0).s(row).s(static_cast<int>(cols.size()));
        s(static_cast<int>(cols.size()) * 2);
        int start = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            s(static_cast<int>(i) * 2).s(start).s(cols[i].type).s(cols[i].length);
            start += cols[i].packed;
        }
        for (size_t i = 0; i < cols.size(); ++i) {
            out.push_back(static_cast<unsigned char>('a' + i));
            out.push_back(0);
        }
        return *this;
    }
    // The same to an object-relational server: columns with their extended fields
    // (xid, owner and type names empty) and 4-byte lengths.
    fetch_wire2 &desc_ext(const std::vector<fetch_col> &cols, int id = 7)
    {
        int row = 0;
        for (const fetch_col &c : cols)
            row += c.packed;
        s(SQ_DESCRIBE).s(2).s(id).s(0).s(0).s(row).s(static_cast<int>(cols.size()));
        s(static_cast<int>(cols.size()) * 2);
        int start = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            s(static_cast<int>(i) * 2).l(start).s(cols[i].type).l(cols[i].xid).str("").str("").s(0).s(0).l(0).l(cols[i].length);
            start += cols[i].packed;
        }
        for (size_t i = 0; i < cols.size(); ++i) {
            out.push_back(static_cast<unsigned char>('a' + i));
            out.push_back(0);
        }
        return *this;
    }
    // SQ_TUPLE with a 4-byte length.
    fetch_wire2 &tuple_ext(const std::string &row)
    {
        return s(SQ_TUPLE).s(0).l(static_cast<int64_t>(row.size())).raw(row, true);
    }
    // SQ_TUPLE with the row's bytes (a 2-byte length: a server without extended types).
    fetch_wire2 &tuple(const std::string &row)
    {
        return s(SQ_TUPLE).s(0).s(static_cast<int>(row.size())).raw(row, true);
    }
    // A row of one INTEGER.
    fetch_wire2 &int_row(int32_t v) { return s(SQ_TUPLE).s(0).s(4).l(v); }
    fetch_wire2 &tupid(int64_t first) { return s(SQ_TUPID).l(first); }
    fetch_wire2 &rows_done(int n) { return s(SQ_DONE).s(0).l(n).l(0).l(0); }
};

// What one fetch request asked: SQ_NFETCH's buffer and array sizes, or SQ_SFETCH's
// direction, row and buffer size.
struct fetch_request {
    int code = 0;
    int direction = 0;
    int32_t row = 0;
    int buffer = 0;
    int array = -1;
};

// The fetch requests of a stream made of SQ_ID, SQ_NFETCH, SQ_SFETCH, SQ_RET_TYPE (read
// past) and SQ_EOT; with_array when SQ_NFETCH carries the array size.  Stops at any other
// message.
inline std::vector<fetch_request> fetch_requests(const bytes &b, bool with_array)
{
    std::vector<fetch_request> out;
    size_t at = 0;
    auto get = [&](size_t i) { return i + 2 <= b.size() ? (b[i] << 8) | b[i + 1] : -1; };
    while (at + 2 <= b.size()) {
        const int code = get(at);
        at += 2;
        if (code == SQ_ID) {
            at += 2;
        } else if (code == SQ_EOT) {
        } else if (code == SQ_NFETCH) {
            fetch_request r;
            r.code = code;
            r.buffer = get(at);
            at += 2;
            if (with_array) {
                r.array = get(at);
                at += 2;
            }
            out.push_back(r);
        } else if (code == SQ_SFETCH) {
            fetch_request r;
            r.code = code;
            r.direction = get(at);
            r.row = static_cast<int32_t>((static_cast<uint32_t>(get(at + 2)) << 16) | static_cast<uint32_t>(get(at + 4)));
            r.buffer = get(at + 6);
            at += 8;
            out.push_back(r);
        } else {
            fetch_request r;
            r.code = code;
            out.push_back(r);
            break;
        }
    }
    return out;
}

} // namespace sqli_script

#endif
