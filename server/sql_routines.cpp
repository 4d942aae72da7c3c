// The built-in routines: each is an SQLite expression over its arguments ?1, ?2 ... with
// the type its result travels as.  A lookup compares signature texts without case and
// blanks.  An execution's result goes out as SQ_FPROUTINE, after SQ_FPARAM with the call's
// state advanced when the client sent one.
#include "sql_routines.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "decimal.h"
#include "int8.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sql_cast.h"
#include "sql_typedata.h"

namespace vs {

namespace {

// Goes out for a signature that matches no table entry, for a call on a handle that lookup() did
// not issue, and for a large-object routine when there is no object handler.
constexpr int32_t e_no_routine = -674;
constexpr int32_t t_udtvar = 40;
// Text results carry a two-byte length word, so 65535 bytes is the longest text that put_value can
// announce.
constexpr size_t text_max = 0xFFFF;

// One table entry. Which field is set decides how the routine runs: run() tests lo first, then
// evaluate() tests coll, special and a null expr in that order, and what remains is SQL text. A
// new kind of entry needs its test ahead of the null expr one.
struct routine_def {
    const char *signature;
    const char *expr;              // null: the iterating routine
    int32_t ret;                   // SQL type code of the result
    // For DECIMAL and MONEY the precision is in the second byte and the scale in the lowest:
    // 0x1002 is precision 16, scale 2.
    int32_t ret_len;               // its length, or precision and scale
    std::vector<int32_t> args;     // SQL type codes of the arguments
    int lo = -1;                   // a large-object routine (lo_op), run by the objects
    const char *coll = nullptr;    // a routine whose result is a collection of this type
    int special = 0;               // one of ours run in place of an expression (special_routine)
};

// The routines that read the catalog: the type-description routines and the cast.
enum special_routine { typedesc_id = 1, typedesc_name, cast_datum };

// The routine whose result is a collection: the integers from its first argument to its
// second, at most this many of them.
constexpr int64_t int_set_max = 1000;

constexpr int32_t t_lo = t_udtvar;   // a handle, create specification or status image

// Builds an entry with no expression, whose operation number in lo sends run() to the object
// handler instead of evaluate(). The length follows from the result type: 10 for INT8, 4 for
// INTEGER, 0 for the others.
routine_def lo_routine(const char *signature, lo_op op, int32_t ret, std::vector<int32_t> args)
{
    return {signature, nullptr, ret, ret == t_int8 ? 10 : (ret == t_integer ? 4 : 0), std::move(args),
            static_cast<int>(op)};
}

// An entry's position is its identity: the handle maps and the cached statements are keyed by it,
// and lookup() sends position + 1 as the routine's id. Inserting or reordering entries therefore
// changes the ids that clients are sent.
const std::vector<routine_def> &table()
{
    static const std::vector<routine_def> t = {
        {"function fp_add(integer,integer)", "?1 + ?2", t_integer, 4, {t_integer, t_integer}},
        {"function fp_neg(smallint)", "-?1", t_smallint, 2, {t_smallint}},
        {"function fp_mul8(int8,int8)", "?1 * ?2", t_int8, 10, {t_int8, t_int8}},
        {"function fp_half(float)", "?1 / 2.0", t_float, 8, {t_float}},
        {"function fp_halfsf(smallfloat)", "?1 / 2.0", t_smallfloat, 4, {t_smallfloat}},
        {"function fp_round2(decimal)", "round(?1, 2)", t_decimal, 0x1002, {t_decimal}},
        {"function fp_cents(decimal)", "round(?1 * 100, 2)", t_money, 0x1002, {t_decimal}},
        {"function fp_upper(varchar)", "upper(?1)", t_varchar, 255, {t_varchar}},
        {"function fp_initial(char)", "substr(?1, 1, 1)", t_char, 1, {t_char}},
        {"function fp_repeat(lvarchar,integer)", "replace(hex(zeroblob(min(max(?2, 0), 1000))), '00', ?1)", t_lvarchar,
         2048, {t_lvarchar, t_integer}},
        {"function fp_nextday(date)",
         "CAST(julianday(?1) - julianday('1899-12-31') AS INTEGER) + 1", t_date, 4, {t_date}},
        {"function fp_isodd(integer)", "?1 % 2 = 1", t_bool, 1, {t_integer}},
        {"function fp_nullif0(integer)", "nullif(?1, 0)", t_integer, 4, {t_integer}},
        {"function fp_bytes(varchar)", "CAST(?1 AS BLOB)", t_udtvar, 0, {t_varchar}},
        {"function fp_step(integer)", nullptr, t_integer, 4, {t_integer}},
        {"function fp_intset(integer,integer)", nullptr, t_set, 0, {t_integer, t_integer}, -1,
         "SET(INTEGER NOT NULL)"},
        {"function tq_get_typedesc(int,int)", nullptr, t_lvarchar, 0, {t_integer, t_integer}, -1, nullptr,
         typedesc_id},
        {"function tq_get_typedesc(lvarchar)", nullptr, t_lvarchar, 0, {t_lvarchar}, -1, nullptr, typedesc_name},
        {"function velmorta.tq_cast_datum(clientbinval, int, int, int, int)", nullptr, t_udtvar, 0,
         {t_udtvar, t_integer, t_integer, t_integer, t_integer}, -1, nullptr, cast_datum},
        lo_routine("function velmorta.vlm_lo_col_sbinfo(lvarchar,vlm_lo_spec)", lo_op::col_info, t_lo,
                   {t_lvarchar, t_lo}),
        lo_routine("function velmorta.vlm_lo_create(vlm_lo_spec,integer,blob)", lo_op::create, t_lo,
                   {t_lo, t_integer, t_lo}),
        lo_routine("function velmorta.vlm_lo_release(blob)", lo_op::release, t_integer, {t_lo}),
        lo_routine("function velmorta.vlm_lo_open(blob,integer)", lo_op::open, t_integer, {t_lo, t_integer}),
        lo_routine("function velmorta.vlm_lo_close(integer)", lo_op::close, t_integer, {t_integer}),
        lo_routine("function velmorta.vlm_lo_seek(integer,int8,integer,int8)", lo_op::seek, t_int8,
                   {t_integer, t_int8, t_integer, t_int8}),
        lo_routine("function velmorta.vlm_lo_lock(integer,int8,integer,int8,integer)", lo_op::lock, t_integer,
                   {t_integer, t_int8, t_integer, t_int8, t_integer}),
        lo_routine("function velmorta.vlm_lo_unlock(integer,int8,integer,int8)", lo_op::unlock, t_integer,
                   {t_integer, t_int8, t_integer, t_int8}),
        lo_routine("function velmorta.vlm_lo_tell(int,int8)", lo_op::tell, t_int8, {t_integer, t_int8}),
        lo_routine("function velmorta.vlm_lo_truncate(integer,int8)", lo_op::truncate, t_integer,
                   {t_integer, t_int8}),
        lo_routine("function velmorta.vlm_lo_from_file(int,lvarchar,int,int,int)", lo_op::from_file, t_integer,
                   {t_integer, t_lvarchar, t_integer, t_integer, t_integer}),
        lo_routine("function velmorta.vlm_lo_to_file(blob,lvarchar,int,int)", lo_op::to_file, t_integer,
                   {t_lo, t_lvarchar, t_integer, t_integer}),
        lo_routine("function velmorta.vlm_lo_filename(blob,lvarchar)", lo_op::filename, t_lvarchar,
                   {t_lo, t_lvarchar}),
        lo_routine("function velmorta.vlm_lo_alter(blob,vlm_lo_spec)", lo_op::alter, t_integer, {t_lo, t_lo}),
        lo_routine("function velmorta.vlm_lo_stat(int,vlm_lo_stat)", lo_op::stat, t_lo, {t_integer, t_lo}),
    };
    return t;
}

// A signature without blanks, in lower case.
std::string normal_form(const std::string &s)
{
    // Blanks go even between words, so "Function FP_ADD(integer, integer)" becomes
    // "functionfp_add(integer,integer)". Type names are not unified: "int" and "integer" stay
    // different signatures.
    std::string out;
    // The unsigned type matters: isspace and tolower are undefined for the negative values a plain
    // char may hold.
    for (unsigned char c : s)
        if (std::isspace(c) == 0)
            out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

void put_int8(std::string *b, int64_t v)
{
    vlm_int8_t x{};
    // Negating as unsigned is defined for the smallest 64-bit value too, where negating the signed
    // number would overflow. For -5 the magnitude is 5, so data[0] is 5 and data[1] is 0, with the
    // sign kept apart.
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    x.data[0] = static_cast<uint32_t>(mag);
    x.data[1] = static_cast<uint32_t>(mag >> 32);
    x.sign = v < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
    unsigned char e[SQLI_INT8_SIZE];
    sqli_enc_int8(&x, e);
    b->append(reinterpret_cast<char *>(e), sizeof e);
}

void put_short(std::string *b, int32_t v)
{
    unsigned char e[2];
    sqli_enc_short(v, e);
    b->append(reinterpret_cast<char *>(e), 2);
}

void put_long(std::string *b, int32_t v)
{
    unsigned char e[4];
    sqli_enc_long(v, e);
    b->append(reinterpret_cast<char *>(e), 4);
}

// Appends the bytes and, after an odd count, one zero to keep the message at an even length. The
// length word that callers write beforehand counts the real bytes only: three bytes are announced
// as 3 and take 4.
void put_padded(std::string *b, std::string_view bytes)
{
    b->append(bytes);
    if (bytes.size() % 2 != 0)
        b->push_back('\0');
}

int32_t fltmode(const wire_form &f) { return (f.caps & cap_float_big) != 0 ? SQLI_FLT_BIG : 0; }

// Tells which result types put_value follows with two more zero words when the client has the
// extended capability. Type 40, the variable opaque one, is among them.
bool extended_code(int32_t code) { return code > 18 && code != 42; }

// One parameter entry: null flag, type, extended id, and the long form's length,
// precision and scale.
void put_entry(wire_out &out, int32_t code, int32_t len, bool wide, int32_t xid = 0)
{
    std::string b;
    b.push_back('\0');
    put_short(&b, code);
    put_long(&b, xid);
    // The long form is added only for clients with the matching capability. For a DECIMAL of
    // 0x1002 it is 4098, then 16 and 2; for types without a scale it is the length and two zeros.
    if (wide) {
        const bool scaled = code == t_decimal || code == t_money;
        put_long(&b, len);
        put_short(&b, scaled ? (len >> 8) & 0xFF : 0);
        put_short(&b, scaled ? len & 0xFF : 0);
    }
    out.raw(b);
}

// The result in column 0 of st as a returned value of the routine's type: 0, or our error.
int32_t put_value(sqlite3_stmt *st, const routine_def &r, const wire_form &form, std::string *b)
{
    // The header goes into b before the value is checked, so after an error b holds a partial
    // value. The caller has to drop it, as run() does by sending only the error.
    put_short(b, r.ret);
    if ((form.caps & cap_extended) != 0 && extended_code(r.ret)) {
        put_short(b, 0);
        put_short(b, 0);
    }
    const int type = sqlite3_column_type(st, 0);
    // This word carries precision and scale for DECIMAL and MONEY and is 0 for other types. It
    // follows the null indicator for NULL results as well.
    const int32_t prec = r.ret == t_decimal || r.ret == t_money ? r.ret_len : 0;
    // A NULL is the indicator -1 and the precision word, with no length or data after them.
    if (type == SQLITE_NULL) {
        put_short(b, -1);
        put_short(b, prec);
        return 0;
    }
    put_short(b, 0);
    put_short(b, prec);
    // Read ahead for whatever type the result has; only the integer, DATE and BOOLEAN cases use
    // it.
    const int64_t i = sqlite3_column_int64(st, 0);
    switch (r.ret) {
    case t_smallint:
        // -32768 is refused along with the values out of range, because that bit pattern (0x8000)
        // is the NULL of a SMALLINT.
        if (i < -32767 || i > 32767)
            return e_conversion;
        put_short(b, static_cast<int32_t>(i));
        return 0;
    case t_integer:
    case t_date:
        // The lowest 32-bit value means NULL, hence <= at the low end. SQLite adds in 64 bits, so
        // fp_add(2147483647, 1) arrives here as 2147483648 and becomes a conversion error instead
        // of wrapping.
        if (i <= std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
            return e_conversion;
        put_long(b, static_cast<int32_t>(i));
        return 0;
    case t_int8:
        // The smallest 64-bit integer is refused, which keeps the range symmetric about zero as in
        // the shorter integer types.
        if (i == std::numeric_limits<int64_t>::min())
            return e_conversion;
        put_int8(b, i);
        return 0;
    case t_float:
    case t_smallfloat: {
        unsigned char e[8];
        const double d = sqlite3_column_double(st, 0);
        if (r.ret == t_float) {
            sqli_enc_double(d, fltmode(form), e);
            b->append(reinterpret_cast<char *>(e), 8);
        } else {
            sqli_enc_float(d, fltmode(form), e);
            b->append(reinterpret_cast<char *>(e), 4);
        }
        return 0;
    }
    case t_decimal:
    case t_money: {
        // The number passes through SQLite's text form, which deccvasc parses into a decimal. SQL
        // NULL has already been dealt with, so a null pointer here means that SQLite could not
        // produce the text.
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        dec_t d{};
        if (t == nullptr || deccvasc(t, static_cast<int32_t>(std::strlen(t)), &d) != 0)
            return e_conversion;
        // Rounds to the scale in the low byte of ret_len, two places for 0x1002, so the digits
        // sent agree with the scale announced.
        decround(&d, r.ret_len & 0xFF);
        unsigned char e[SQLI_DECIMAL_MAX_FIELD];
        const size_t n = sqli_enc_decimal(&d, e, sizeof e);
        if (n == 0)
            return e_conversion;
        b->append(reinterpret_cast<char *>(e), n);
        return 0;
    }
    case t_char:
    case t_varchar:
    case t_lvarchar: {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        // sqlite3_column_bytes comes after sqlite3_column_text so that it counts the bytes of the
        // converted text. Using that count instead of the terminator keeps zero bytes inside the
        // value.
        std::string s(t != nullptr ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        // A CHAR result is blank-padded to its declared length: fp_initial of an empty string
        // yields one blank. Longer text is not cut here.
        if (r.ret == t_char && s.size() < static_cast<size_t>(r.ret_len))
            s.resize(static_cast<size_t>(r.ret_len), ' ');
        // fp_repeat can reach this limit: 66 bytes repeated 1000 times make 66000, more than the
        // length word can hold.
        if (s.size() > text_max)
            return e_row_too_long;
        put_short(b, static_cast<int32_t>(s.size()));
        put_padded(b, s);
        return 0;
    }
    case t_bool:
        // A BOOLEAN goes out like a variable value, with a four-byte length of 1, the value byte
        // and one byte of padding.
        put_long(b, 1);
        put_padded(b, std::string(1, i != 0 ? '\1' : '\0'));
        return 0;
    case t_udtvar: {
        // SQLite returns a null pointer for a blob of no bytes, as from fp_bytes(''), so an empty
        // view takes its place below and only the length 0 is sent.
        const auto *p = static_cast<const char *>(sqlite3_column_blob(st, 0));
        const auto n = static_cast<size_t>(sqlite3_column_bytes(st, 0));
        put_long(b, static_cast<int32_t>(n));
        put_padded(b, std::string_view(p != nullptr ? p : "", n));
        return 0;
    }
    // A table entry evaluated by expression needs its result type among the cases above; otherwise
    // its non-NULL results end here as a conversion error.
    default:
        return e_conversion;
    }
}

// The result of a routine whose result is a collection, on the arguments given.
bool collection_result(sql_conn *conn_, const std::vector<bind_value> &args_, const routine_def &r,
                       const wire_form &form, std::string *values, int32_t *count, sql_error *err)
{
    // The element type is resolved through the connection, so this routine needs one, unlike those
    // that are plain expressions.
    const coll_type *t = conn_ != nullptr ? conn_->collection_type(r.coll) : nullptr;
    if (t == nullptr) {
        *err = our_error(e_no_database_open);
        return false;
    }
    put_short(values, r.ret);
    if ((form.caps & cap_extended) != 0) {
        put_short(values, 0);
        put_short(values, 0);
    }
    *count = 1;
    // run() has checked the argument count, so both elements exist. A NULL or non-integer bound
    // makes the whole result NULL, not an error.
    if (args_[0].kind != bind_value::integer || args_[1].kind != bind_value::integer) {
        put_short(values, -1);   // NULL
        put_short(values, 0);
        return true;
    }
    const int64_t from = args_[0].i, to = args_[1].i;
    // The bounds are inclusive, so the count is the difference plus one: 1 to 1000 differs by 999
    // and passes, 1 to 1001 differs by 1000 and is refused. An upper bound below the lower one
    // passes and gives an empty set.
    if (to >= from && to - from >= int_set_max) {
        *err = our_error(e_failed, "a set of more than " + std::to_string(int_set_max) + " integers");
        return false;
    }
    std::string data;
    for (int64_t k = from; k <= to; ++k)
        put_long(&data, static_cast<int32_t>(k));
    // The image is built on its own because its length must be written ahead of it.
    std::string image;
    put_image(&image, *t, (form.caps & cap_long_ids) != 0, 0, data, false);
    put_short(values, 0);
    put_short(values, 0);
    put_short(values, 0);   // read and ignored by the client
    put_long(values, static_cast<int32_t>(image.size()));
    put_padded(values, image);
    return true;
}

// The packed type data of a type-description routine (described as an LVARCHAR, sent as the
// variable opaque type): of the type of the code and id given, or of the name given; FF FF
// for a type not known.
bool type_data_result(sql_conn *conn, const std::vector<bind_value> &args, const routine_def &r,
                      const wire_form &form, std::string *values, int32_t *count, sql_error *err)
{
    // The type data come from the connection's catalog, so nothing can be answered without a
    // connection.
    if (conn == nullptr) {
        *err = our_error(e_no_database_open);
        return false;
    }
    std::string data;
    // Both description routines share this path. They differ only in how the type is named, by two
    // integers or by text, and a NULL in either form is an error, not a NULL result.
    if (r.special == typedesc_id) {
        // The code may be written as a signed or an unsigned 16-bit number, hence the range from
        // -32768 to 65535. The id must fit 32 bits because both are narrowed below.
        if (args[0].kind != bind_value::integer || args[1].kind != bind_value::integer ||
            args[0].i < -32768 || args[0].i > 65535 || args[1].i < std::numeric_limits<int32_t>::min() || args[1].i > std::numeric_limits<int32_t>::max()) {
            *err = our_error(e_no_type, "a type of no code and id");
            return false;
        }
        data = type_data_by_id(conn->catalog(), static_cast<int32_t>(args[0].i), static_cast<int32_t>(args[1].i));
    } else {
        if (args[0].kind != bind_value::text) {
            *err = our_error(e_no_type, "a type without a name");
            return false;
        }
        data = type_data_by_name(conn->catalog(), args[0].s);
    }
    // The data are bytes, not text: they go out in the variable opaque form, with its 4-byte
    // length, which the client takes into a binary value.
    put_short(values, t_udtvar);
    if ((form.caps & cap_extended) != 0) {
        put_short(values, 0);
        put_short(values, 0);
    }
    put_short(values, 0);
    put_short(values, 0);
    put_long(values, static_cast<int32_t>(data.size()));
    put_padded(values, data);
    *count = 1;
    return true;
}

// The cast routine's result: the client binary value converted, as the variable opaque
// type; NULL for a NULL value.
bool cast_result_value(sql_conn *conn, const std::vector<bind_value> &args, const routine_def &r,
                       const wire_form &form, std::string *values, int32_t *count, sql_error *err)
{
    if (conn == nullptr) {
        *err = our_error(e_no_database_open);
        return false;
    }
    // Arguments 1 to 4, after the value itself, become word[0] to word[3] in the order that
    // cast_value takes them. They are checked before the value is looked at, so a NULL among them
    // is refused even when the value is NULL too.
    int32_t word[4] = {};
    for (int k = 0; k < 4; ++k) {
        const bind_value &a = args[static_cast<size_t>(k) + 1];
        if (a.kind != bind_value::integer || a.i < std::numeric_limits<int32_t>::min() ||
            a.i > std::numeric_limits<int32_t>::max()) {
            *err = our_error(e_no_type, "a type of no code or qualifier");
            return false;
        }
        word[k] = static_cast<int32_t>(a.i);
    }
    put_short(values, r.ret);
    if ((form.caps & cap_extended) != 0) {
        put_short(values, 0);
        put_short(values, 0);
    }
    *count = 1;
    // A NULL value returns before cast_value is called, so the types named are not looked up for
    // it.
    if (args[0].kind == bind_value::null) {
        put_short(values, -1);
        put_short(values, 0);
        return true;
    }
    std::string out, why;
    // Each way the cast can fail has its own error number, and the text from cast_value goes with
    // it. The header already in values is dropped by run() on these paths.
    switch (cast_value(conn->catalog(), args[0].s, word[0], word[1], word[2], word[3], &out, &why)) {
    case cast_result::ok:
        break;
    case cast_result::no_type:
        *err = our_error(e_no_type, why);
        return false;
    case cast_result::bad_value:
        *err = our_error(e_cast_value, why);
        return false;
    case cast_result::no_cast:
        *err = our_error(e_no_cast, why);
        return false;
    case cast_result::out_of_range:
        *err = our_error(e_cast_range, why);
        return false;
    }
    put_short(values, 0);
    put_short(values, 0);
    put_long(values, static_cast<int32_t>(out.size()));
    put_padded(values, out);
    return true;
}

} // namespace

// Statements are finalized before the database is closed, since sqlite3_close refuses a connection
// that still has some. Slots of routines that were not prepared are null, which sqlite3_finalize
// ignores.
routine_calls::~routine_calls()
{
    for (sqlite3_stmt *st : stmts_)
        sqlite3_finalize(st);
    if (db_ != nullptr)
        sqlite3_close(db_);
}

void routine_calls::fail(wire_out &out, const sql_error &e) { put_error(out, e); }

// Answers a signature with a handle and, when asked, a description of the result and arguments.
// The handle is what a later call() must name.
void routine_calls::lookup(const std::string &signature, bool describe, const wire_form &form,
                           wire_out &out)
{
    const std::string want = normal_form(signature);
    const auto &t = table();
    // The table size serves as "not found". The loop runs on past a match, so if two entries had
    // the same normal form the later one would win.
    size_t found = t.size();
    for (size_t i = 0; i < t.size(); ++i)
        if (normal_form(t[i].signature) == want)
            found = i;
    if (found == t.size()) {
        fail(out, our_error(e_no_routine, signature.substr(0, 128)));
        return;
    }
    // A routine gets its handle at its first lookup and keeps it for later ones. issued_ maps
    // position to handle and handles_ maps back for run(), so the two must be filled together.
    auto at = issued_.find(found);
    if (at == issued_.end()) {
        at = issued_.emplace(found, next_handle_++).first;
        handles_[at->second] = found;
    }
    out.code(SQ_GETROUTINE);
    out.long32(at->second);
    if (!describe)
        return;
    const routine_def &r = t[found];
    const bool wide = (form.caps & cap_param_long) != 0;
    // The description opens with the same three fields that run() returns as a call's state: the
    // state value, the request and the done byte, here all zero.
    std::string head;
    put_int8(&head, 0);
    put_long(&head, 0);
    head.push_back('\0');
    // Ids start at 1, so the first table entry is sent as 1, not 0.
    put_long(&head, static_cast<int32_t>(found) + 1);   // the routine's id
    put_int8(&head, 0);
    put_long(&head, 0);
    out.code(SQ_FPARAM);
    out.raw(head);
    // This count stands ahead of the single result entry, as the argument count does ahead of the
    // argument entries.
    out.short16(1);
    // The cast routine's client binary values are the variable opaque type of id 2.
    const int32_t udt_xid = r.special == cast_datum ? 2 : 0;
    put_entry(out, r.ret, r.ret_len, wide, r.ret == t_udtvar ? udt_xid : 0);
    out.short16(static_cast<int32_t>(r.args.size()));
    // Entries follow in call order. DECIMAL arguments are described with precision 16 and scale 2,
    // other types with length 0.
    for (int32_t a : r.args)
        put_entry(out, a, a == t_decimal ? 0x1002 : 0, wide, a == t_udtvar ? udt_xid : 0);
}

// Only records the call; the work waits for run(). Arguments and state left from an earlier call
// are cleared here, so args() and state() must come after it.
void routine_calls::call(int32_t handle, int32_t nargs, bool with_state)
{
    pending_ = true;
    handle_ = handle;
    nargs_ = nargs;
    with_state_ = with_state;
    has_args_ = false;
    args_.clear();
    unsupported_.clear();
    has_state_ = false;
}

// A non-empty unsupported text does not fail here. It is kept and sent by run() as a conversion
// error in place of a result.
void routine_calls::args(std::vector<bind_value> values, const std::string &unsupported)
{
    has_args_ = true;
    args_ = std::move(values);
    unsupported_ = unsupported;
}

// Keeps the state the client sent with the call. run() demands it when the call was announced with
// state and sends it back advanced.
void routine_calls::state(int64_t func_state, int32_t request, int32_t done)
{
    has_state_ = true;
    func_state_ = func_state;
    request_ = request;
    done_ = done;
}

// Appends the encoded result to values and sets the count, or returns false with err filled. run()
// must have matched the arguments to the table entry first, since they are indexed here without
// another check.
bool routine_calls::evaluate(size_t routine, const wire_form &form, wire_out &, std::string *values,
                             int32_t *count, sql_error *err)
{
    const routine_def &r = table()[routine];
    // The collection and catalog routines have a null expr as well, so they must be picked out
    // before the test for the iterating routine.
    if (r.coll != nullptr)
        return collection_result(conn_, args_, r, form, values, count, err);
    if (r.special == typedesc_id || r.special == typedesc_name)
        return type_data_result(conn_, args_, r, form, values, count, err);
    if (r.special == cast_datum)
        return cast_result_value(conn_, args_, r, form, values, count, err);
    if (r.expr == nullptr) {
        // The iterating routine: its result is the state it was called with.
        if (func_state_ < std::numeric_limits<int32_t>::min() + 1 ||
            func_state_ > std::numeric_limits<int32_t>::max()) {
            *err = our_error(e_conversion);
            return false;
        }
        // The state itself is the value: state 5 returns 5. The range test above leaves out the
        // lowest 32-bit integer, which would read as NULL.
        put_short(values, t_integer);
        put_short(values, 0);
        put_short(values, 0);
        put_long(values, static_cast<int32_t>(func_state_));
        *count = 1;
        return true;
    }
    // The in-memory database is opened at the first routine that needs an expression and then kept
    // for later calls, as are the statements prepared on it.
    if (db_ == nullptr && sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                          nullptr) != SQLITE_OK) {
        *err = our_error(e_failed, "no evaluator");
        return false;
    }
    // Sized to the whole table at once, so a position indexes it directly and the reference taken
    // next is not invalidated by later growth.
    if (stmts_.size() < table().size())
        stmts_.resize(table().size(), nullptr);
    // A reference, so that the prepare below stores the statement in its cache slot. fp_add is
    // prepared once as "SELECT ?1 + ?2" and only rebound afterwards.
    sqlite3_stmt *&st = stmts_[routine];
    if (st == nullptr) {
        const std::string text = std::string("SELECT ") + r.expr;
        const int rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            *err = sqlite_error(db_, rc, text);
            return false;
        }
    }
    // SQLite refuses to bind to a statement that is still in progress, so the reset comes first.
    // Clearing the bindings drops the values of the previous call.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (size_t i = 0; i < args_.size(); ++i) {
        const bind_value &v = args_[i];
        const int at = static_cast<int>(i) + 1;
        switch (v.kind) {
        case bind_value::null: sqlite3_bind_null(st, at); break;
        case bind_value::integer: sqlite3_bind_int64(st, at, v.i); break;
        case bind_value::real: sqlite3_bind_double(st, at, v.d); break;
        case bind_value::text:
            // SQLITE_TRANSIENT makes SQLite copy the bytes. The cached statement outlives args_,
            // so it must not keep pointers into them.
            sqlite3_bind_text(st, at, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        case bind_value::blob:
            sqlite3_bind_blob(st, at, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    const int rc = sqlite3_step(st);
    // A SELECT without a table yields one row, so any other outcome is an evaluation error.
    if (rc != SQLITE_ROW) {
        *err = sqlite_error(db_, rc, r.expr);
        sqlite3_reset(st);
        return false;
    }
    // The value is encoded before the reset because the text and blob pointers that put_value
    // reads are valid only until then.
    const int32_t code = put_value(st, r, form, values);
    sqlite3_reset(st);
    if (code != 0) {
        *err = our_error(code);
        return false;
    }
    *count = 1;
    return true;
}

// Carries out the recorded call and sends either one error or the complete result. The checks go
// from the handle to unsupported arguments, the argument count and the missing state, and the
// first that fails is the one reported.
void routine_calls::run(const wire_form &form, wire_out &out)
{
    if (!pending_)
        return;
    // Cleared before anything can fail, so a call is attempted once and another run() without a
    // new call() sends nothing.
    pending_ = false;
    const auto at = handles_.find(handle_);
    if (at == handles_.end()) {
        fail(out, our_error(e_no_routine, "handle " + std::to_string(handle_)));
        return;
    }
    const routine_def &r = table()[at->second];
    if (!unsupported_.empty()) {
        fail(out, our_error(e_conversion, unsupported_));
        return;
    }
    const size_t given = has_args_ ? args_.size() : 0;
    // Three numbers must agree: the count announced by call(), the values received and the
    // arguments in the table. fp_add with one value gets "the routine takes 2 arguments, not 1".
    if (nargs_ != static_cast<int32_t>(given) || given != r.args.size()) {
        fail(out, our_error(e_failed, "the routine takes " + std::to_string(r.args.size()) +
                                          " arguments, not " + std::to_string(given)));
        return;
    }
    if (with_state_ && !has_state_) {
        fail(out, our_error(e_malformed));
        return;
    }
    // The result is gathered here and written to out only after success, so a failure midway sends
    // no part of it.
    std::string values;
    int32_t count = 0;
    sql_error err;
    if (r.lo >= 0) {
        if (lo_ == nullptr || !lo_->call(static_cast<lo_op>(r.lo), conn_ != nullptr ? conn_->handle() : nullptr,
                                         args_, form, &values, &count, &err)) {
            fail(out, lo_ == nullptr ? our_error(e_no_routine) : err);
            return;
        }
    } else if (!evaluate(at->second, form, out, &values, &count, &err)) {
        fail(out, err);
        return;
    }
    if (with_state_) {
        // The state comes back advanced; the iterating routine is done once it reaches its
        // argument.
        int32_t done = done_;
        // For fp_step(3), state 0 returns 0 and sends back state 1, not done; state 2 returns 2,
        // and as 2 + 1 reaches 3 it is marked done. With a NULL argument the client's own done
        // flag goes back.
        if (r.expr == nullptr && args_[0].kind == bind_value::integer)
            done = func_state_ + 1 >= args_[0].i ? 1 : 0;
        std::string b;
        // The state stops at the largest 64-bit value instead of overflowing. The request number
        // below goes back as it came.
        put_int8(&b, func_state_ < std::numeric_limits<int64_t>::max() ? func_state_ + 1 : func_state_);
        put_long(&b, request_);
        b.push_back(static_cast<char>(done));
        out.code(SQ_FPARAM);
        out.raw(b);
    }
    out.code(SQ_FPROUTINE);
    out.short16(count);
    out.raw(values);
}

} // namespace vs
