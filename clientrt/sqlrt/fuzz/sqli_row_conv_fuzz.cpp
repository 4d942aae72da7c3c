// Rows as a hostile server would send them, converted into host variables of every kind.
// Byte 0 chooses the conversion's settings (VARCHAR at actual length, named descriptor, NULL
// check, blank strings, ANSI database, fetch-array mode, rows of variable size); byte 1 the
// number of columns, byte 2 whether the hosts are one fewer, as many or one more; then 6
// bytes a column (type, 16-bit length word, host type and indicator kind, 16-bit host
// length); the rest is the packed row.  Every host variable gets a buffer of exactly the
// bytes the conversion may write into it, and the row buffer holds exactly the row, so that
// the sanitizers see any write past a host or read past the row.
#include "fuzz_check.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/tests/sqli_script.h"
#include "sqliapi.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vlm_sql;

constexpr int16_t column_types[] = {
    SQLCHAR, SQLSMALLINT, SQLINT, SQLFLOAT, SQLSMALLFLOAT, SQLDECIMAL, SQLSERIAL, SQLDATE,
    SQLMONEY, SQLNULL, SQLDATETIME, SQLBYTES, SQLTEXT, SQLVARCHAR, SQLINTERVAL, SQLNCHAR,
    SQLNVCHAR, SQLINT8, SQLSERIAL8, SQLSET, SQLROW, SQLROWREF, SQLUDTVAR, SQLREFSER8,
    SQLLVARCHAR, SQLBOOL, 60};

constexpr int16_t host_types[] = {
    SQLCHAR, SQLSMALLINT, SQLINT, SQLFLOAT, SQLSMALLFLOAT, SQLDECIMAL, SQLSERIAL, SQLDATE,
    SQLMONEY, SQLDATETIME, SQLVARCHAR, SQLINTERVAL, SQLNCHAR, SQLNVCHAR, SQLINT8, SQLSERIAL8,
    CCHARTYPE, CSHORTTYPE, CINTTYPE, CLONGTYPE, CFLOATTYPE, CDOUBLETYPE, CDECIMALTYPE,
    CFIXCHARTYPE, CSTRINGTYPE, CDATETYPE, CMONEYTYPE, CDATETIMETYPE, CLOCTYPE, CVARCHARTYPE,
    CINTERVALTYPE, CFILETYPE, CINT8TYPE, SQLSET, SQLLVARCHAR, CLVARCHARTYPE, CBOOLEANTYPE, 99};

bool char_family(int32_t h)
{
    return h == SQLCHAR || h == SQLNCHAR || h == CCHARTYPE || h == CSTRINGTYPE;
}

// The bytes a host of type h and length len may receive from a column of length word
// col_len (text host lengths here are at least 1).
size_t host_room(int32_t h, int32_t len, int32_t col_len, bool named)
{
    const size_t extra = named ? 1 : 0;
    if (char_family(h) || h == CVARCHARTYPE)
        return static_cast<size_t>(len) + extra;
    if (h == CFIXCHARTYPE || h == CFILETYPE || h == CLVARCHARTYPE || h == SQLLVARCHAR)
        return static_cast<size_t>(std::max(len, 1));
    if (h == SQLVARCHAR || h == SQLNVCHAR) {
        const int32_t low = len & 0xFF;
        const size_t direct = low == 0 ? static_cast<size_t>(col_len & 0xFF) + 1
                                       : static_cast<size_t>(low) + extra;
        return std::max(direct, static_cast<size_t>(len));
    }
    return static_cast<size_t>(std::max(rtypmsize(h, len), 1));
}

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const int32_t ncols = data[1] % 9;
    const int32_t nhosts = std::max(0, ncols - 1 + data[2] % 3);
    data += 3;
    size -= 3;
    const size_t per_col = 6;
    if (size < per_col * static_cast<size_t>(std::max(ncols, nhosts)))
        return 0;
    sqli_script::session sess;
    if (sess.thread == nullptr)
        return 0;
    sqlitcb *s = sess.thread;
    sess.conn.pad_varchar = (mode & 0x1) != 0 ? 1 : 0;
    sess.conn.warn2 = (mode & 0x10) != 0 ? 1 : 0;
    const bool named = (mode & 0x2) != 0;
    if ((mode & 0x8) != 0)
        s->flags |= SQLI_FLAG_BLANK_NOT_NULL;
    int32_t flags = 0;
    if (named)
        flags |= SQLI_ROW_NAMED;
    if ((mode & 0x4) != 0)
        flags |= SQLI_ROW_NULLCHECK;
    if ((mode & 0x20) != 0)
        flags |= SQLI_ROW_ARRAY;

    const int32_t nspec = std::max(ncols, nhosts);
    std::vector<sqli_coldesc> fields(static_cast<size_t>(ncols));
    std::vector<sqlvar_struct> items(static_cast<size_t>(nhosts));
    std::vector<std::unique_ptr<char[]>> areas;
    std::vector<size_t> rooms;
    std::vector<int16_t> inds(static_cast<size_t>(nhosts), 0);
    std::vector<std::unique_ptr<char[]>> indvars;
    for (int32_t i = 0; i < nspec; ++i) {
        const uint8_t *p = data + per_col * static_cast<size_t>(i);
        const int16_t ct = column_types[p[0] % std::size(column_types)];
        const int32_t clen = be16(p + 1);
        if (i < ncols) {
            fields[static_cast<size_t>(i)].cd_type = ct;
            fields[static_cast<size_t>(i)].cd_length = clen;
        }
        if (i >= nhosts)
            continue;
        const int16_t ht = host_types[(p[3] & 0x3F) % std::size(host_types)];
        const bool text_host = char_family(ht) || ht == CFIXCHARTYPE || ht == CVARCHARTYPE ||
                               ht == CFILETYPE || ht == SQLVARCHAR || ht == SQLNVCHAR;
        int32_t hlen = be16(p + 4);
        if (text_host)
            hlen = 1 + hlen % 300;
        // A file-name host names a file the column's data is written into: always one that
        // takes anything and keeps nothing, never a name made of the input.
        static constexpr char sink[] = "/dev/null";
        if (ht == CFILETYPE)
            hlen = std::max<int32_t>(hlen, sizeof sink);
        const size_t room = host_room(ht, hlen, clen, named);
        areas.emplace_back(new char[room]);
        std::memset(areas.back().get(), 0x5A, room);
        if (ht == CFILETYPE)
            std::memcpy(areas.back().get(), sink, sizeof sink);
        rooms.push_back(room);
        sqlvar_struct &h = items[static_cast<size_t>(i)];
        h.sqltype = ht;
        h.sqllen = hlen;
        h.sqldata = areas.back().get();
        if ((p[3] & 0x80) == 0) {
            h.sqlind = &inds[static_cast<size_t>(i)];
        } else if ((p[3] & 0x40) != 0) {
            indvars.emplace_back(new char[sizeof(short)]);
            h.sqlitype = CSHORTTYPE;
            h.sqlilen = sizeof(short);
            h.sqlidata = indvars.back().get();
        }
    }
    data += per_col * static_cast<size_t>(nspec);
    size -= per_col * static_cast<size_t>(nspec);
    const size_t row_len = std::min<size_t>(size, (mode & 0x80) != 0 ? 65536 : 32767);
    std::unique_ptr<char[]> row(new char[std::max<size_t>(row_len, 1)]);
    if (row_len > 0)
        std::memcpy(row.get(), data, row_len);

    _vlm_cursor c{};
    c._SQCfields = ncols > 0 ? fields.data() : nullptr;
    c._SQCnfields = static_cast<int16_t>(ncols);
    c._SQCtbuf = row.get();
    c._SQCtuple = row.get();
    c._SQCtbsize = static_cast<int32_t>(row_len);
    c._SQCtsize = static_cast<int16_t>(std::min<size_t>(row_len, 32767));
    std::vector<char> info(sizeof(vlm_cl_tupinfo));
    if ((mode & 0x80) != 0) {
        auto *t = reinterpret_cast<vlm_cl_tupinfo *>(info.data());
        t->last = 0;
        t->capacity = 0;
        t->sizes[0] = static_cast<int32_t>(row_len);
        c._SQCcl_num = 1;
        c._SQCcl_tupleinfo = t;
    }

    _sqclrca(s);
    const int32_t rc = sqli_row_to_host(&c, nhosts, nhosts > 0 ? items.data() : nullptr, nullptr,
                                        flags, s);
    FUZZ_CHECK(rc <= 0);
    FUZZ_CHECK(s->sqlca != nullptr && s->sqlca->sqlcode == rc);
    for (int32_t i = 0; i < nhosts; ++i) {
        FUZZ_CHECK(items[static_cast<size_t>(i)].sqldata == areas[static_cast<size_t>(i)].get());
        FUZZ_CHECK(inds[static_cast<size_t>(i)] >= -1);
    }
    return 0;
}
