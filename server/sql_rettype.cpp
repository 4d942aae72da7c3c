// The output types of SQ_RET_TYPE.  The list is kept with the batch's statement until the
// next one replaces it.  Columns go out in their described types, save a BOOLEAN column
// asked for in a built-in type the value has an obvious form in: the numbers as 1 and 0,
// CHAR as "t" or "f" padded to the length asked for, VARCHAR as the one letter within it,
// DECIMAL and MONEY as DECIMAL(32) of 1 or 0, as the client reads them.  A BOOLEAN asked
// for as DATE, DATETIME, INTERVAL, TEXT or BYTE is refused.  Rows are kept in their
// described types (a scroll cursor holds its rows from the OPEN, before the list comes) and
// take the types asked for as they go out.  A distinct column asked for in a built-in type
// or as LVARCHAR goes out in that type (its value converted as a column's value of that
// type is packed); asked for as an opaque form it keeps its own variable form.
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>

#include "decimal.h"
#include "int8.h"
#include "sql_engine.h"
#include "sqlrt/wire/sqli_codec.h"

namespace vs {

namespace {

constexpr int32_t char_max = 32767;
constexpr int32_t varchar_max = 255;
constexpr int32_t floating_decimal = (32 << 8) | 0xFF;   // the DECIMAL a client reads for its decimal hosts

// The built-in types a BOOLEAN goes out in; false for the others.
bool bool_servable(int32_t code)
{
    switch (code) {
    case t_char: case t_nchar: case t_varchar: case t_nvarchar:
    case t_smallint: case t_integer: case t_serial: case t_int8: case t_serial8:
    case t_float: case t_smallfloat: case t_decimal: case t_money:
        return true;
    default:
        return false;
    }
}

bool builtin(int32_t word) { return (word & 0xFF) <= t_serial8 && (word & 0x800) == 0; }

// A distinct type over a built-in type, as a column's type.
bool distinct_column(const col_type &t) { return t.xid != 0 && t.code <= t_serial8; }

// The types a distinct column goes out in when asked for: the built-in ones and LVARCHAR.
bool distinct_servable(int32_t word) { return builtin(word) || (word & 0xFF) == t_lvarchar; }

// A statement "SELECT ?" of this thread's own in-memory database: a value unpacked from a
// row is packed again in another type through it, as a column's value of that type is.
class value_scratch {
public:
    value_scratch()
    {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) == SQLITE_OK)
            sqlite3_prepare_v2(db_, "SELECT ?", -1, &st_, nullptr);
    }
    ~value_scratch()
    {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    value_scratch(const value_scratch &) = delete;
    value_scratch &operator=(const value_scratch &) = delete;
    // v packed as type t, appended to row: 0, or our error number.
    int32_t pack(const bind_value &v, const col_type &t, const wire_form &f, std::string *row)
    {
        if (st_ == nullptr)
            return e_failed;
        sqlite3_reset(st_);
        switch (v.kind) {
        case bind_value::null: sqlite3_bind_null(st_, 1); break;
        case bind_value::integer: sqlite3_bind_int64(st_, 1, v.i); break;
        case bind_value::real: sqlite3_bind_double(st_, 1, v.d); break;
        case bind_value::text:
            sqlite3_bind_text(st_, 1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        case bind_value::blob:
            sqlite3_bind_blob(st_, 1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        }
        if (sqlite3_step(st_) != SQLITE_ROW)
            return e_failed;
        const int32_t e = pack_column(st_, 0, t, f, row);
        sqlite3_reset(st_);
        return e;
    }

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *st_ = nullptr;
};

// A distinct column's value (its variable form, n bytes at p) in type `to`, appended to row:
// false, and row as it was, for a value that does not convert.
bool put_distinct_as(const col_type &t, const col_type &to, const wire_form &f, const unsigned char *p, size_t n,
                     std::string *row)
{
    thread_local value_scratch scratch;
    bind_value v;
    size_t used = 0;
    std::string why;
    if (unpack_column(p, n, t, f, &v, &used, &why) != 0 || used != n)
        return false;
    // A VARCHAR asked for takes the width the client reads for its host: the length asked.
    wire_form g = f;
    g.varchar_actual = false;
    // An LVARCHAR takes the whole text: the length asked is that of the client's buffer, if any.
    const col_type as = to.code == t_lvarchar ? col_type{t_lvarchar, std::numeric_limits<int32_t>::max()} : to;
    const size_t at = row->size();
    if (scratch.pack(v, as, g, row) != 0) {
        row->resize(at);
        return false;
    }
    return true;
}

void put_be(std::string *row, uint32_t v, int bytes)
{
    for (int sh = (bytes - 1) * 8; sh >= 0; sh -= 8)
        row->push_back(static_cast<char>((v >> sh) & 0xFF));
}

// A BOOLEAN value (NULL, or true or false) in type `to`, appended to row.
void put_bool_as(const col_type &to, const wire_form &f, bool null, bool v, std::string *row)
{
    switch (to.code) {
    case t_char:
    case t_nchar: {
        const int32_t n = std::min(std::max(to.len, 0), char_max);
        if (n == 0)
            return;
        row->push_back(null ? '\0' : v ? 't' : 'f');
        row->append(static_cast<size_t>(n - 1), ' ');
        return;
    }
    case t_varchar:
    case t_nvarchar: {
        // At the width the client reads: the length byte and the most it asked for.
        const int32_t m = std::min(std::max(to.len, 0), varchar_max);
        if (m == 0) {
            row->push_back('\0');
            return;
        }
        row->push_back('\1');
        row->push_back(null ? '\0' : v ? 't' : 'f');
        row->append(static_cast<size_t>(m - 1), '\0');
        return;
    }
    case t_smallint:
        put_be(row, null ? 0x8000u : v ? 1u : 0u, 2);
        return;
    case t_integer:
    case t_serial:
        put_be(row, null ? 0x80000000u : v ? 1u : 0u, 4);
        return;
    case t_int8:
    case t_serial8: {
        vlm_int8_t x{};
        x.data[0] = v ? 1 : 0;
        x.sign = null ? INT8_SIGN_NULL : INT8_SIGN_POS;
        unsigned char b[SQLI_INT8_SIZE];
        sqli_enc_int8(&x, b);
        row->append(reinterpret_cast<char *>(b), sizeof b);
        return;
    }
    case t_float:
    case t_smallfloat: {
        const size_t n = to.code == t_float ? 8 : 4;
        if (null) {
            row->append(n, '\xFF');
            return;
        }
        unsigned char b[8];
        const int32_t mode = (f.caps & cap_float_big) != 0 ? SQLI_FLT_BIG : 0;
        if (n == 8)
            sqli_enc_double(v ? 1.0 : 0.0, mode, b);
        else
            sqli_enc_float(v ? 1.0 : 0.0, mode, b);
        row->append(reinterpret_cast<char *>(b), n);
        return;
    }
    default: {   // DECIMAL, MONEY
        const int32_t n = packed_width({t_decimal, floating_decimal});
        dec_t d{};
        if (null)
            DEC_SET_NULL(&d);
        else
            deccvint(v ? 1 : 0, &d);
        char b[32] = {};
        stdecimal(&d, b, n);
        row->append(b, static_cast<size_t>(n));
        return;
    }
    }
}

// A collection or row value's image (len bytes after its length word) as the LVARCHAR of its
// literal text; NULL as LVARCHAR's NULL.
void put_literal_text(const unsigned char *p, size_t len, const wire_form &f, std::string *row)
{
    image_read r;
    std::string why, text;
    const bool read = read_image(p, len, (f.caps & cap_long_ids) != 0, &r, &why);
    const bool null = !read || r.null || !data_literal(r.rows, 0, r.data, &text);
    row->push_back(null ? '\1' : '\0');
    unsigned char b[4];
    sqli_enc_long(static_cast<int32_t>(text.size()), b);
    row->append(reinterpret_cast<char *>(b), 4);
    row->append(text);
}

// The bytes column t takes at p in a packed row (avail left); 0 when it passes the row.
size_t packed_extent(const col_type &t, const wire_form &f, const unsigned char *p, size_t avail)
{
    size_t n = static_cast<size_t>(packed_width(t));
    if (t.code == t_lvarchar || t.code == t_bool || t.code == t_sblob || t.code == t_sclob ||
        (t.xid != 0 && t.code < 19)) {
        if (avail < 5)
            return 0;
        n = 5 + ((static_cast<size_t>(p[1]) << 24) | (static_cast<size_t>(p[2]) << 16) |
                 (static_cast<size_t>(p[3]) << 8) | p[4]);
    } else if (nested_kind(t.code)) {
        if (avail < 4)
            return 0;
        n = 4 + ((static_cast<size_t>(p[0]) << 24) | (static_cast<size_t>(p[1]) << 16) |
                 (static_cast<size_t>(p[2]) << 8) | p[3]);
    } else if ((t.code == t_varchar || t.code == t_nvarchar) && f.varchar_actual) {
        if (avail < 1)
            return 0;
        n = 1 + static_cast<size_t>(p[0]);
    }
    return n <= avail ? n : 0;
}

} // namespace

bool sql_conn::smart_lo_output(size_t i) const
{
    if (cur_ == nullptr || !cur_->result || i >= cur_->cols.size())
        return false;
    const int32_t code = cur_->cols[i].type.code & 0xFF;
    return code == t_sblob || code == t_sclob;
}

void sql_conn::ret_types(std::vector<col_type> types, wire_out &out)
{
    if (failed_ || cur_ == nullptr)
        return;
    statement &s = *cur_;
    bool retyped = false;
    for (size_t i = 0; i < types.size() && i < s.cols.size(); ++i) {
        const int32_t word = types[i].code;
        if (nested_kind(s.cols[i].type.code) && (word & 0xFF) == t_lvarchar) {
            retyped = true;   // a collection or row column asked for as its literal text
            continue;
        }
        if (distinct_column(s.cols[i].type) && distinct_servable(word)) {
            retyped = true;   // a distinct column asked for in a built-in type or as text
            continue;
        }
        const int32_t col_code = s.cols[i].type.code & 0xFF;
        if ((word & 0xFF) == 44 && !nested_kind(s.cols[i].type.code) && col_code != t_sblob && col_code != t_sclob) {
            ret_type_refused("the output type 44 for a column of type " + std::to_string(s.cols[i].type.code),
                             out);
            return;
        }
        if (wire_type(s.cols[i].type, form_).code != t_bool || !builtin(word))
            continue;
        if (!bool_servable(word & 0xFF)) {
            ret_type_refused("a BOOLEAN column as type " + std::to_string(word), out);
            return;
        }
        retyped = true;
    }
    for (col_type &t : types)
        t.code &= 0xFF;
    s.out_types = std::move(types);
    s.retyped = retyped;
}

const std::string &sent_form(const statement &s, const wire_form &f, const std::string &row, std::string *buf)
{
    if (!s.retyped)
        return row;
    buf->clear();
    const auto *p = reinterpret_cast<const unsigned char *>(row.data());
    size_t at = 0;
    for (size_t i = 0; i < s.cols.size(); ++i) {
        const col_type t = wire_type(s.cols[i].type, f);
        const size_t n = packed_extent(t, f, p + at, row.size() - at);
        if (n == 0)
            return row;   // not a row of these columns: it goes as it is
        if (t.code == t_bool && i < s.out_types.size() && bool_servable(s.out_types[i].code))
            put_bool_as(s.out_types[i], f, (p[at] & 1) != 0, n > 5 && p[at + 5] != 0, buf);
        else if (nested_kind(t.code) && i < s.out_types.size() && s.out_types[i].code == t_lvarchar)
            put_literal_text(p + at + 4, n - 4, f, buf);
        else if (!(distinct_column(t) && i < s.out_types.size() && distinct_servable(s.out_types[i].code) &&
                   put_distinct_as(t, {s.out_types[i].code, s.out_types[i].len}, f, p + at, n, buf)))
            buf->append(row, at, n);   // as it is, a distinct value that does not convert too
        at += n;
    }
    return *buf;
}

} // namespace vs
