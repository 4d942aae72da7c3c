// The statements on collection and row host variables: allocation and release of the host
// variables, SELECT, INSERT, UPDATE and DELETE over them, and the cursors declared on such
// statements.  Everything runs in the client on the host variable's value; only releasing a
// value the server holds a handle for sends a message.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "complex/coll_cursor.h"
#include "complex/coll_stmt.h"
#include "complex/coll_value.h"
#include "core/layer_services.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqlda.h"
#include "sqlimt.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_dynsql.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "vlmcoll.h"

using namespace vlm_sql;
using namespace coll_stmt;

namespace {

// Codes handed to cl_stmt_fail, which records them and returns the resulting SQL code. They are
// negative, so callers that test rc < 0 see them as failures, unlike 100, the end of a collection.
enum : int32_t {
    e_noblock = -404,
    e_not_prepared = -410,
    e_not_open = -259,
    e_fetch_not_open = -400,
    e_put_not_open = -413,
    e_put_noblock = -414,
    e_flush_not_insert = -417,
    e_no_inputs = -418,
    e_flush_not_open = -422,
    e_no_desc = -469,
    e_desc_small = -479,
    e_decl_not_prepared = -481,
    e_put_not_insert = -488,
    e_ident_long = -253,
    e_two_rows = -284,
    e_no_buffer = -402,
    e_no_record = -1814,
};

// The values kept in _SQCstmttype and carried in slot 3 of the array sqli_cl_stmt takes. A SELECT
// does not go through that switch: sqli_cl_exec sends it to sqli_cl_slct, and a cursor reads it by
// fetches.
enum : int16_t {
    st_select = 2,
    st_insert = 6,
    st_update_curr = 7,
    st_delete_curr = 8,
    st_delete_all = 32,
    st_update_all = 33,
};

constexpr uint32_t f_declared = 0x1;
constexpr uint32_t f_open = 0x2;
constexpr uint32_t f_done = 0x4;
// Set by sqli_cl_prep and, after the plain declaration has run, by sqli_cl_decl_dynm. It tells
// OPEN and PUT that the variables arrive with the call and that the table's placeholders must be
// bound to them.
constexpr uint32_t f_dynamic = 0x8;
constexpr uint32_t f_uses_id = 0x40;
constexpr uint32_t f_scroll_failed = 0x80;
// Set on a prepared statement's block while its _SQCcursptr points at the cursor declared on it.
// OPEN tests it before it copies the open state and the target over to the other block.
constexpr uint32_t f_bound = 0x100;
constexpr uint32_t f_prepared = 0x20000;
constexpr uint32_t f_deferred = 0x80000;

// The flag bits above the low byte are dropped before the host type is turned into an SQL type
// code.
int32_t code_of_host(const sqlvar_struct &v) { return rtosqltype(static_cast<uint16_t>(v.sqltype) & 0xFF); }
bool coll_or_row(const sqlvar_struct &v)
{
    // SQLSET to SQLLIST is tested as one range, so the collection kinds must keep neighbouring
    // codes. SQLCOLLECTION and SQLROW are tested by themselves.
    const int32_t c = code_of_host(v);
    return c == SQLCOLLECTION || c == SQLROW || (c >= SQLSET && c <= SQLLIST);
}
// The raw host type is compared here, not the mapped one: an output typed SQLROW is not a row
// host, and a ROW element would then be spread over the outputs field by field.
bool row_host(const sqlvar_struct &v) { return (static_cast<uint16_t>(v.sqltype) & 0xFF) == CROWTYPE; }
bool row_value(const vlm_collection_t *c)
{
    // A ROW value has the ROW itself in row 0 at level 0. A collection of ROWs has the ROW in row
    // 1 at level 1, so it gives false here, as does a value with no description.
    const vlm_cltypeinfo_struct *ti = coll::typeinfo_of(c);
    return ti != nullptr && ti->clt_numrows > 0 && (ti->clt_rows[0].type & 0xFF) == SQLROW &&
           ti->clt_rows[0].level_no == 0;
}

bool null_input(const sqlvar_struct &v)
{
    // The short indicator wins over the typed one. With neither, the input counts as not NULL even
    // when its data pointer is null, which makes the callers refuse it.
    if (v.sqlind != nullptr)
        return *v.sqlind < 0;
    if (v.sqlidata != nullptr && v.sqlitype != 0) {
        int16_t ind = 0;
        _sqhostind(v.sqlitype, v.sqlidata, v.sqlilen, &ind);
        return ind < 0;
    }
    return false;
}

int32_t cl_stmt_fail(int32_t code, sqlitcb *s)
{
    // A code of 0 records nothing and just returns the SQL code already in the control block.
    // Otherwise the recorded SQL code is returned, and the raw code only if the recording left
    // none.
    if (code != 0)
        _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : code;
}
int32_t done(sqlitcb *s)
{
    // The diagnostics entry for a success is written only when no error stands, so an earlier
    // failure is not covered by it.
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}
// A result of the element or value-list layer: an error or 100 recorded, else success.
int32_t finish(int32_t rc, sqlitcb *s) { return rc != 0 ? cl_stmt_fail(rc, s) : done(s); }

int32_t begin(sqlitcb *s)
{
    // The entry points that allocate and release host variables call this first, so that an SQL
    // code left by an earlier statement does not decide their result through done().
    if (const int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    return 0;
}

// The value table of one execution: a copy the statement may change.
std::vector<vlm_literal> working_copy(const vlm_literal *table)
{
    // An execution changes its entries (NULL marks, bound addresses), so it works on a copy and
    // leaves the statement's own table ready for the next run.
    std::vector<vlm_literal> w;
    const int32_t n = table_count(table);
    if (table != nullptr)
        w.assign(table, table + n);
    // The zeroed entry closes the list. A null table therefore still gives a list of one end
    // entry, and data() can be passed on as it is.
    w.push_back(vlm_literal{nullptr, 0, 0, 0, 0});
    return w;
}

// NULL inputs become NULL entries; texts that are present keep an empty text non-NULL.
void mark_nulls(int32_t count, const sqlvar_struct *inputs, std::vector<vlm_literal> &table)
{
    // Inputs are tied to table entries by address alone, so placeholders must have been bound
    // before this runs. One variable used twice in the statement marks both entries, since the
    // inner loop does not stop at the first match.
    for (int32_t i = 0; i < count; ++i) {
        const sqlvar_struct &v = inputs[i];
        if (v.sqldata == nullptr)
            continue;
        const bool null = null_input(v);
        const int32_t c = code_of_host(v);
        const bool text = c == SQLCHAR || c == SQLVARCHAR || c == SQLNCHAR || c == SQLNVCHAR;
        for (vlm_literal &e : table) {
            if (is_end(e) || e.litaddr != v.sqldata)
                continue;
            if (null) {
                // The whole entry is replaced and its address goes with it, so a later input
                // sharing the same buffer no longer matches this entry.
                e = vlm_literal{nullptr, lit_null, 0, 0, 0};
            } else if (text && (v.sqlind != nullptr || v.sqlidata != nullptr)) {
                // Only an input with an indicator gets the mark, because only then is it known
                // that the text was declared present. Text without an indicator is passed on
                // unmarked.
                e.litqual = static_cast<int16_t>(e.litqual | 0x1000);
            }
        }
    }
}

// The placeholders of the table take the variables in order: 0, or -236 (insert) / -505.
int32_t bind_params(int32_t n, const sqlvar_struct *vars, std::vector<vlm_literal> &table, int16_t type)
{
    // Counts every placeholder, also those for which no variable is left, so one comparison at the
    // end finds both too few and too many. With 3 placeholders and 2 variables it ends at 3; with
    // 2 placeholders and 3 variables it ends at 2. Both differ from n.
    int32_t used = 0;
    for (vlm_literal &e : table) {
        if (is_end(e) || e.littype != lit_placeholder)
            continue;
        if (used >= n) {
            ++used;
            continue;
        }
        const sqlvar_struct &v = vars[used++];
        e.litaddr = v.sqldata;
        // A row host keeps its host type here; every other variable is entered under its SQL type
        // code.
        e.littype = static_cast<int16_t>(row_host(v) ? CROWTYPE : rtosqltype(static_cast<uint16_t>(v.sqltype) & 0xFF));
        e.litlen = static_cast<int16_t>(v.sqllen);
        e.literal = 0;
    }
    if (used != n)
        return type == st_insert ? e_pairs : e_pairs_update;
    return 0;
}

// ---- putting an element into outputs ----------------------------------------------------

int32_t indicate(sqlvar_struct &out, int16_t ind)
{
    // The short indicator is preferred, then the typed one. An output that has neither yields 0
    // with nothing stored, so a NULL is not an error for it.
    if (out.sqlind != nullptr) {
        *out.sqlind = ind;
        return 0;
    }
    if (out.sqlidata != nullptr)
        return _sqindhost(ind, out.sqlitype, out.sqlidata, out.sqlilen);
    return 0;
}

// A nested value (or a ROW element into a row host) into the output's record; ti is the
// element's description (taken over).
int32_t put_nested(vlm_cltypeinfo_struct *ti, char *bytes, sqlvar_struct &out)
{
    // Every path settles who owns ti: it is freed on failure, freed when the record already has a
    // server description, and otherwise becomes that record's. The caller must not touch ti after
    // the call. The bytes are loaded last, when the record is sure to have a description.
    auto *rec = reinterpret_cast<vlm_collection_t *>(out.sqldata);
    if (rec == nullptr) {
        crtv_free(ti);
        return e_no_record;
    }
    if (rec->cl_svr_typeinfo == nullptr) {
        if (rec->cl_typeinfo != nullptr) {
            // A record declared with a type accepts only a matching element. The match may also
            // fill in lengths the declaration left open, and it changes the declared rows only
            // when all of them match.
            if (const int32_t rc = sqli_cl_typematch(rec->cl_typeinfo, ti); rc != 0) {
                crtv_free(ti);
                return rc;
            }
            rec->cl_svr_typeinfo = ti;
        } else {
            const int32_t rc = vlm_coll_init(rec, ti, 0, nullptr, 0);
            if (rc < 0) {
                crtv_free(ti);
                return rc;
            }
        }
        // From here on the description goes with the record and is no longer freed in this
        // function.
        rec->cl_flags |= COLL_OWNS_TYPEINFO;
    } else {
        crtv_free(ti);
    }
    if (const int32_t rc = vlm_coll_put_coll(rec, bytes); rc < 0)
        return rc;
    return indicate(out, (rec->cl_flags & COLL_ISNULL) != 0 ? -1 : 0);
}

// Unpacks the element's bytes into a value, then stores it in one of two ways: VARCHAR into a
// VARCHAR host is copied directly, everything else goes through the conversion of _sqvalhost_tcb.
// The indicator is set last in both.
int32_t put_scalar(const vlm_typerow_struct &row, const char *bytes, int32_t len, sqlvar_struct &out,
                   bool from_desc, sqlitcb *s)
{
    if (out.sqldata == nullptr)
        return e_no_buffer;
    const int32_t code = row.type & 0xFF;
    value v{};
    // A negative length is taken as no bytes, since the cast to size_t would otherwise turn it
    // into a huge count.
    if (const int32_t rc = packed_load(bytes, static_cast<size_t>(len < 0 ? 0 : len), code, row.length, &v, nullptr, 1);
        rc != 0)
        return rc;
    const int32_t host = static_cast<uint16_t>(out.sqltype) & 0xFF;
    if (code == SQLVARCHAR && (host == CVARCHARTYPE || host == SQLVARCHAR)) {
        if (v.v_ind < 0 || v.v_val.vchar.vlen == 0) {
            out.sqldata[0] = 0;
            return indicate(out, -1);
        }
        // One byte of the buffer is kept for the closing zero. With sqllen 11 and a text of 15
        // bytes, room is 10: ten bytes are copied, the zero goes to index 10 and the indicator
        // becomes 15. Without a sqllen the low byte of the row's length is the limit, so the
        // buffer must hold that many bytes and the zero.
        int32_t room = out.sqllen > 0 ? out.sqllen - 1 : (row.length & 0xFF);
        if (room < 0)
            room = 0;
        const int32_t n = v.v_val.vchar.vlen < room ? v.v_val.vchar.vlen : room;
        std::memcpy(out.sqldata, v.v_val.vchar.vcp, static_cast<size_t>(n));
        out.sqldata[n] = 0;
        // The indicator is a 16-bit integer, so a full length above 32767 is reported as 32767. A
        // text that fitted whole gives 0.
        const int32_t full = v.v_val.vchar.vlen > 32767 ? 32767 : v.v_val.vchar.vlen;
        return indicate(out, static_cast<int16_t>(n < v.v_val.vchar.vlen ? full : 0));
    }
    // The conversion gets a copy of the output item. The length raised below for text items of a
    // descriptor thus stays out of the descriptor, and repeated fetches do not make it grow.
    sqlvar_struct h = out;
    const int32_t c = rtosqltype(host);
    if (from_desc && (c == SQLCHAR || c == SQLVARCHAR || c == SQLNCHAR || c == SQLNVCHAR))
        ++h.sqllen;
    int16_t ind = 0;
    const int32_t rc = _sqvalhost_tcb(&v, &h, &ind, s->back);
    // This result is not passed on as an error. The output counts as delivered and the indicator
    // tells of it: the positive value the conversion left, or 1 when it left none.
    if (rc == -1207)
        return indicate(out, ind > 0 ? ind : 1);
    if (rc != 0)
        return rc;
    return indicate(out, v.v_ind < 0 ? -1 : ind);
}

// The output of position i of a name list, or -1 when the name is not in it.
int32_t name_pos(const vlm_namelist *names, const vlm_typerow_struct &row)
{
    // The list ends at the first empty name. strnlen keeps the scan inside a name that fills its
    // array, and trailing blanks are stripped before the comparison. The comparison is by bytes,
    // so case matters, and a field without a name matches nothing.
    for (int32_t i = 0; names[i].name[0] != 0; ++i) {
        size_t n = strnlen(names[i].name, sizeof names[i].name);
        while (n > 0 && names[i].name[n - 1] == ' ')
            --n;
        if (row.fieldnmlen > 0 && static_cast<size_t>(row.fieldnmlen) == n &&
            std::memcmp(row.fieldname, names[i].name, n) == 0)
            return i;
    }
    return -1;
}

// Where the fields of one fetch go. It is passed by reference through put_one and put_fields, so
// that next keeps counting across the fields of a ROW that is taken apart.
struct out_list {
    int32_t count;
    sqlvar_struct *vars;
    const vlm_namelist *names;
    bool from_desc;
    int32_t next = 0;
    // The output for a field (its row), or null when it goes nowhere.
    sqlvar_struct *pick(const vlm_typerow_struct &row)
    {
        // With a name list, a name's place in the list is the output's index and next is not used;
        // a field not named is dropped. Without one, the outputs are used up in order and the
        // fields left over are dropped.
        if (names != nullptr && names[0].name[0] != 0) {
            const int32_t i = name_pos(names, row);
            return i >= 0 && i < count ? &vars[i] : nullptr;
        }
        return next < count ? &vars[next++] : nullptr;
    }
};

// Declared ahead because the two call each other: put_one takes a ROW element apart through
// put_fields, which hands each field back to put_one.
int32_t put_fields(vlm_collection_t *v, out_list &o, sqlitcb *s);

// One element (or field) of value src, described by row (field number n of src), into the
// outputs.
int32_t put_one(vlm_collection_t *src, int32_t n, const vlm_typerow_struct &row, char *bytes, int32_t len,
                out_list &o, sqlitcb *s)
{
    // Three outcomes: a ROW element of a collection goes whole into a row host or is spread over
    // the outputs, a nested value goes into the output's own record, and the rest is a scalar.
    const int32_t code = row.type & 0xFF;
    const bool nested = code >= SQLSET && code <= SQLCOLLECTION;
    // This concerns ROWs that are elements of a collection. A ROW that is a field of a ROW value
    // also has level 1, but there row_value(src) is true, and it goes below as one nested value
    // into one output.
    if (code == SQLROW && row.level_no == 1 && !row_value(src)) {
        // The ROW can go out whole only by position. With a name list the names stand for the
        // ROW's fields, so it must be taken apart even if the next output is a row host.
        if (o.next < o.count && !(o.names != nullptr && o.names[0].name[0] != 0) && row_host(o.vars[o.next])) {
            vlm_cltypeinfo_struct *ti = nullptr;
            if (const int32_t rc = vlm_coll_elem_typeinfo(src, &ti, n); rc != 0)
                return rc;
            return put_nested(ti, bytes, o.vars[o.next++]);
        }
        // The ROW's fields, one by one.
        vlm_cltypeinfo_struct *ti = nullptr;
        if (const int32_t rc = vlm_coll_elem_typeinfo(src, &ti, n); rc != 0)
            return rc;
        // The element is loaded into a value on the stack so that put_fields can step over its
        // fields with a cursor, as it does for a ROW host variable.
        vlm_collection_t tmp{};
        int32_t rc = vlm_coll_init(&tmp, ti, 0, nullptr, 0);
        if (rc >= 0)
            rc = vlm_coll_put_coll(&tmp, bytes);
        if (rc >= 0)
            rc = put_fields(&tmp, o, s);
        // Freed whether or not the steps above succeeded. tmp is not given COLL_OWNS_TYPEINFO
        // here, so the description stays with this function and is freed by itself, after the
        // value that refers to it.
        vlm_coll_free(&tmp);
        crtv_free(ti);
        return rc < 0 ? rc : 0;
    }
    // No output for this field is not an error: the field is skipped and the remaining ones go on.
    sqlvar_struct *out = o.pick(row);
    if (out == nullptr)
        return 0;
    if (nested || code == SQLROW) {
        vlm_cltypeinfo_struct *ti = nullptr;
        if (const int32_t rc = vlm_coll_elem_typeinfo(src, &ti, n); rc != 0)
            return rc;
        return put_nested(ti, bytes, *out);
    }
    return put_scalar(row, bytes, len, *out, o.from_desc, s);
}

// Each field of a ROW value in turn.
int32_t put_fields(vlm_collection_t *v, out_list &o, sqlitcb *s)
{
    // The value must have a description: the pointer is used without a test. Callers come here
    // after row_value has found one, or with a value just set up from one.
    vlm_cltypeinfo_struct *ti = coll::typeinfo_of(v);
    coll::temp_cursor cur(v);
    if (cur.rc() != 0)
        return cur.rc();
    // A ROW element loaded from its collection keeps its rows' levels.
    const int32_t level = ti->clt_rows[0].level_no + 1;
    // Counts the direct fields only, in step with the cursor, and is the field number
    // vlm_coll_elem_typeinfo needs for a nested field. For a ROW value the fields are at level 1;
    // for a ROW element whose row 0 is at level 1 they are at level 2.
    int32_t field = 0;
    for (int32_t i = 1; i < ti->clt_numrows; ++i) {
        // Deeper rows describe the inside of a nested field. They have no element of their own, so
        // they must not advance the cursor.
        if (ti->clt_rows[i].level_no != level)
            continue;
        ++field;
        char *bytes = nullptr;
        int32_t len = 0;
        const int32_t rc = vlm_coll_next(v, cur.get(), &bytes, &len);
        // A value with fewer fields than its description ends the loop as a success, and the
        // outputs not yet reached keep what they had.
        if (rc == coll::no_elem)
            break;
        if (rc != 0)
            return rc;
        if (const int32_t r = put_one(v, field, ti->clt_rows[i], bytes, len, o, s); r != 0)
            return r;
    }
    return 0;
}

// An element of target (or, for a ROW value, all its fields) into the outputs.
int32_t put_hostvars(vlm_collection_t *target, char *bytes, int32_t len, out_list &o, sqlitcb *s)
{
    // A ROW value is read whole with a cursor of its own, so bytes and len are not used for it.
    if (row_value(target))
        return put_fields(target, o, s);
    const vlm_cltypeinfo_struct *ti = coll::typeinfo_of(target);
    // Row 0 describes the collection and row 1 its element, so fewer than two rows leave nothing
    // to interpret the bytes by.
    if (ti == nullptr || ti->clt_numrows < 2)
        return e_no_typeinfo;
    return put_one(target, 0, ti->clt_rows[1], bytes, len, o, s);
}

// ---- the cursor block's target ------------------------------------------------------------

int32_t take_target(vlm_cursor_t *b, const sqlvar_struct &first)
{
    // The block keeps the address of the host variable's value, not a copy, so that value must
    // live as long as the block uses it. It must also be described already. On failure the block's
    // former target stays.
    if (!coll_or_row(first))
        return e_not_coll;
    auto *rec = reinterpret_cast<vlm_collection_t *>(first.sqldata);
    if (rec == nullptr)
        return e_no_record;
    if (coll::typeinfo_of(rec) == nullptr)
        return e_no_typeinfo;
    b->_SQCcollection = rec;
    return 0;
}

int32_t copy_table(vlm_cursor_t *b, const vlm_literal *table)
{
    // The old table goes first, so the new one must not be the block's own table, and after a
    // failed allocation the block has none.
    std::free(b->_SQClitvalues);
    b->_SQClitvalues = nullptr;
    // One entry more than the list holds. It is not copied over and stays zeroed from calloc,
    // which makes it the end mark.
    const int32_t n = table_count(table) + 1;
    auto *copy = static_cast<vlm_literal *>(std::calloc(static_cast<size_t>(n), sizeof(vlm_literal)));
    if (copy == nullptr)
        return e_nomem;
    if (n > 1)
        std::memcpy(copy, table, sizeof(vlm_literal) * static_cast<size_t>(n - 1));
    b->_SQClitvalues = copy;
    return 0;
}

void free_saved(vlm_cursor_t *b)
{
    std::free(b->_SQC_savlitvalues);
    b->_SQC_savlitvalues = nullptr;
}

// The inputs of an OPEN, PUT or EXECUTE: the descriptor's, the call's or the declared ones.
int32_t inputs_of(vlm_cursor_t *b, sqlda *in, const char *desc_name, int32_t *count, sqlvar_struct **vars, sqlitcb *s)
{
    // A descriptor name wins over the sqlda of the call, and the variables given at the
    // declaration serve only when neither is there. count and vars are set on success only.
    if (desc_name != nullptr) {
        sqlda *d = sqli_desc_lookup(desc_name, s);
        if (d == nullptr)
            return e_no_desc;
        in = d;
    }
    if (in != nullptr) {
        *count = in->sqld;
        *vars = in->sqlvar;
    } else {
        *count = b->_SQCnibind;
        *vars = b->_SQCibind;
    }
    return 0;
}

// The placeholders of the block's table bound to the variables: the untouched table is kept
// at the first binding, and every binding starts from it.
int32_t bind_block(vlm_cursor_t *b, int32_t n, const sqlvar_struct *vars)
{
    auto *lits = static_cast<vlm_literal *>(b->_SQClitvalues);
    const int32_t count = table_count(lits) + 1;
    // Binding overwrites the placeholder types with the variables' types. Without the saved table
    // a second run would find no placeholders left and fail on the count.
    if (b->_SQC_savlitvalues == nullptr) {
        auto *saved = static_cast<vlm_literal *>(std::calloc(static_cast<size_t>(count), sizeof(vlm_literal)));
        if (saved == nullptr)
            return e_nomem;
        if (lits != nullptr)
            std::memcpy(saved, lits, sizeof(vlm_literal) * static_cast<size_t>(count));
        b->_SQC_savlitvalues = saved;
    }
    // The binding is done on a copy, so when the number of variables does not fit, the block's
    // table is still as it was before the call.
    std::vector<vlm_literal> w = working_copy(static_cast<vlm_literal *>(b->_SQC_savlitvalues));
    if (const int32_t rc = bind_params(n, vars, w, b->_SQCstmttype); rc != 0)
        return rc;
    if (lits != nullptr)
        std::memcpy(lits, w.data(), sizeof(vlm_literal) * w.size());
    return 0;
}

} // namespace

// ---- services for the statement runtime ---------------------------------------------------

int32_t sqli_cl_chkbind(int32_t count, const sqlvar_struct *items, sqlitcb *s)
{
    // Stops the statement with -253 when a described name is too long: over 18 bytes for a field
    // or type name, over 8 for an owner. Items other than collections and rows are passed over.
    for (int32_t i = 0; items != nullptr && i < count; ++i) {
        const sqlvar_struct &v = items[i];
        const int32_t code = static_cast<uint16_t>(v.sqltype) & 0xFF;
        if (code != CCOLLECTIONTYPE && code != CROWTYPE)
            continue;
        if (v.sqldata == nullptr) {
            // A missing record is acceptable when the indicator says NULL, because then there is
            // no value to look at.
            if (!null_input(v))
                return cl_stmt_fail(e_no_record, s);
            continue;
        }
        const vlm_cltypeinfo_struct *ti = coll::typeinfo_of(reinterpret_cast<const vlm_collection_t *>(v.sqldata));
        for (int32_t r = 0; ti != nullptr && r < ti->clt_numrows; ++r) {
            const vlm_typerow_struct &row = ti->clt_rows[r];
            if (row.fieldnmlen > 18 || row.xtype_nm_len > 18 || row.xtype_owner_len > 8)
                return cl_stmt_fail(e_ident_long, s);
        }
    }
    return 0;
}

int32_t sqli_cl_chkalloc(int32_t count, const sqlvar_struct *items, sqlitcb *s)
{
    for (int32_t i = 0; items != nullptr && i < count; ++i) {
        const sqlvar_struct &v = items[i];
        const int32_t code = static_cast<uint16_t>(v.sqltype) & 0xFF;
        if (code != CCOLLECTIONTYPE && code != CROWTYPE)
            continue;
        if (v.sqldata == nullptr) {
            if (!null_input(v))
                return cl_stmt_fail(e_no_record, s);
            continue;
        }
        const auto *c = reinterpret_cast<const vlm_collection_t *>(v.sqldata);
        // Any one of the three is enough: the typed mark, the client's description or the
        // server's.
        if (c->cl_typed == 0 && c->cl_typeinfo == nullptr && c->cl_svr_typeinfo == nullptr)
            return cl_stmt_fail(e_no_typeinfo, s);
    }
    return 0;
}

void sqli_cl_curs_reset(vlm_cursor_t *b)
{
    if (b == nullptr)
        return;
    // Without the saved table, the next binding saves the block's table anew. The row pointer is
    // cleared because it points at the bytes of the last fetch.
    free_saved(b);
    b->_SQCcollcur.cur_row = nullptr;
}

// ---- statements -----------------------------------------------------------------------------

int32_t sqli_cl_stmt(int32_t count, sqlvar_struct *inputs, void *const coll[5], sqlitcb *s)
{
    // The array has fixed slots: value table, name list, cursor block, then statement type and
    // element position as integers carried in pointers. sqli_cl_exec builds the same layout, so
    // the two must change together.
    const auto *table = static_cast<const vlm_literal *>(coll[0]);
    const auto *names = static_cast<const vlm_namelist *>(coll[1]);
    auto *block = static_cast<vlm_cursor_t *>(coll[2]);
    const auto type = static_cast<int16_t>(reinterpret_cast<intptr_t>(coll[3]));
    const auto position = static_cast<int32_t>(reinterpret_cast<intptr_t>(coll[4]));
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    if (count <= 0 || inputs == nullptr)
        return cl_stmt_fail(e_not_coll, s);
    // An integer in front of the collection variable is stepped over. With four inputs of which
    // the first is an INT, the target is inputs[1] and the two values start at inputs[2]; without
    // it, inputs[0] is the target.
    int32_t first = 0;
    const int32_t c0 = code_of_host(inputs[0]);
    if (c0 == SQLINT || c0 == SQLSMALLINT)
        first = 1;
    if (first >= count)
        return cl_stmt_fail(e_not_coll, s);
    const sqlvar_struct &tv = inputs[first];
    auto *target = reinterpret_cast<vlm_collection_t *>(tv.sqldata);
    if (target == nullptr)
        return cl_stmt_fail(e_no_record, s);
    std::vector<vlm_literal> work = working_copy(table);
    mark_nulls(count - first - 1, inputs + first + 1, work);
    const bool is_row = row_value(target);
    int32_t rc = 0;
    switch (type) {
    case st_insert:
        rc = is_row ? e_row_value : insert_values(target, names, work.data(), position);
        break;
    case st_update_curr:
        // The collection the cursor was opened on is preferred to the one named in the statement,
        // since the position in the block belongs to it.
        rc = block == nullptr ? e_noblock
                              : update_curr(static_cast<vlm_collection_t *>(block->_SQCcollection) != nullptr
                                                ? static_cast<vlm_collection_t *>(block->_SQCcollection)
                                                : target,
                                            names, work.data(), block);
        break;
    case st_delete_curr: {
        if (is_row) {
            rc = e_row_value;
        } else if (block == nullptr) {
            rc = e_noblock;
        } else {
            auto *owner = static_cast<vlm_collection_t *>(block->_SQCcollection);
            rc = vlm_coll_delete(owner != nullptr ? owner : target, &block->_SQCcollcur, 0);
        }
        break;
    }
    case st_delete_all:
        if (is_row) {
            rc = e_row_value;
        } else {
            // Deleting everything needs no position, so an empty cursor is passed, and the last
            // argument of 1 sets this apart from the delete at a cursor.
            vlm_coll_cur_struct none{};
            rc = vlm_coll_delete(target, &none, 1);
        }
        break;
    case st_update_all:
        // A ROW value that has neither data nor a log has no fields to change yet, so the update
        // builds it as an insert would.
        if (is_row && target->cl_val.cldata == nullptr && target->cl_log == nullptr)
            rc = insert_values(target, names, work.data(), 0);
        else
            rc = update_all(target, names, work.data());
        // The insert path reports a wrong number of values with the code for INSERT; an UPDATE has
        // to show its own.
        if (rc == e_pairs)
            rc = e_pairs_update;
        break;
    default:
        break;
    }
    // Finding no element to change is a success for these statements. SELECT and FETCH, by
    // contrast, pass this code on to the caller.
    if (rc == coll::no_elem)
        rc = 0;
    return finish(rc, s);
}

int32_t sqli_cl_slct(int32_t icount, sqlvar_struct *inputs, int32_t ocount, sqlvar_struct *outputs,
                     const vlm_namelist *names, sqlitcb *s)
{
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    if (icount <= 0 || inputs == nullptr || !coll_or_row(inputs[0]))
        return cl_stmt_fail(e_not_coll, s);
    auto *target = reinterpret_cast<vlm_collection_t *>(inputs[0].sqldata);
    if (target == nullptr)
        return cl_stmt_fail(e_no_record, s);
    // By position or name, with text lengths taken as given because the outputs are not from a
    // named descriptor.
    out_list o{ocount, outputs, names, false};
    if (row_value(target))
        return finish(put_fields(target, o, s), s);
    // A collection is read with a cursor of its own, so the position of a cursor the program has
    // open on the same value is not needed here.
    coll::temp_cursor cur(target);
    if (cur.rc() != 0)
        return cl_stmt_fail(cur.rc(), s);
    char *bytes = nullptr;
    int32_t len = 0;
    int32_t rc = vlm_coll_next(target, cur.get(), &bytes, &len);
    if (rc != 0)
        return cl_stmt_fail(rc, s);
    if (const int32_t r = put_hostvars(target, bytes, len, o, s); r != 0)
        return cl_stmt_fail(r, s);
    char *more = nullptr;
    // The SELECT may give one element only, so a second step must find the end. It is made after
    // the outputs are filled, which means they already hold the first element when -284 is
    // returned.
    rc = vlm_coll_next(target, cur.get(), &more, &len);
    if (rc == 0)
        return cl_stmt_fail(e_two_rows, s);
    if (rc != coll::no_elem)
        return cl_stmt_fail(rc, s);
    return done(s);
}

// ---- cursors ------------------------------------------------------------------------------

int32_t sqli_cl_free(vlm_cursor_t *b, sqlitcb *s);
int32_t sqli_cl_close(vlm_cursor_t *b, sqlitcb *s);

int32_t sqli_cl_decl_stat(vlm_cursor_t *b, const char *name, const char *const *text, sqlda *in, sqlda *out,
                          const vlm_literal *table, const vlm_namelist *names, int32_t type, int32_t position,
                          sqlitcb *s)
{
    if (b == nullptr)
        return cl_stmt_fail(e_noblock, s);
    if (b->_SQCsqlid != -1 && b->_SQCstmttype != 0 && (b->_SQCflags & f_declared) != 0 &&
        (b->_SQCflags & f_dynamic) != 0) {
        // A cursor declared before on a prepared statement is taken down completely. That unlinks
        // a named block, so b must not be used afterwards and is looked up again by name.
        if (const int32_t rc = sqli_cl_free(b, s); rc < 0)
            return rc;
        b = sqli_curs_byname(name, SQLI_ENTRY_CURSOR, s);
        if (b == nullptr)
            return cl_stmt_fail(e_noblock, s);
    } else if (b->_SQCiscollstmt != 0 && b->_SQCopen_state == 1) {
        // Declared again while open: closed first, then the new text is taken.
        if (const int32_t rc = sqli_cl_close(b, s); rc < 0)
            return rc;
        // Clears what the close left in the SQL code, so that done() at the end speaks for the
        // declaration alone.
        if (const int32_t rc = _sqclrca(s); rc != 0)
            return rc;
    }
    _sqsetup_tcb(b, s->back);
    b->_SQCiscollstmt = 1;
    b->_SQCnibind = static_cast<int16_t>(in != nullptr ? in->sqld : 0);
    // Only the address of the variables is kept, so the caller's array must stay in place as long
    // as the cursor can be opened, fetched from or put to. The name list is held in the same way,
    // while the value table is copied.
    b->_SQCibind = in != nullptr ? in->sqlvar : nullptr;
    b->_SQCnobind = static_cast<int16_t>(out != nullptr ? out->sqld : 0);
    b->_SQCobind = out != nullptr ? out->sqlvar : nullptr;
    b->_SQCflags |= f_declared;
    b->_SQCstmttype = static_cast<int16_t>(type);
    free_saved(b);
    if (copy_table(b, table) != 0)
        return cl_stmt_fail(e_nomem, s);
    b->_SQCnamelist = const_cast<vlm_namelist *>(names);
    b->_SQCposition = position;
    if (sqli_cmd_save(text, b) != 0)
        return cl_stmt_fail(e_nomem, s);
    // The former target is forgotten. If the declaration names variables, the first is the
    // collection and must be described by now; otherwise OPEN supplies the target.
    b->_SQCcollection = nullptr;
    if (in != nullptr && in->sqld > 0)
        if (const int32_t rc = take_target(b, in->sqlvar[0]); rc != 0)
            return cl_stmt_fail(rc, s);
    return done(s);
}

int32_t sqli_cl_decl_dynm(vlm_cursor_t *cursor, const char *name, vlm_cursor_t *stmt, sqlitcb *s)
{
    if (stmt == nullptr || stmt->_SQCcommand == nullptr)
        return cl_stmt_fail(e_decl_not_prepared, s);
    if (cursor == nullptr)
        return cl_stmt_fail(e_noblock, s);
    if (cursor->_SQCsqlid != -1 && cursor->_SQCstmttype != 0) {
        // The block is being used again, so the statement it was paired with must let go of it
        // first; otherwise opening or freeing that statement would reach into the new cursor.
        if (vlm_cursor_t *other = cursor->_SQCcursptr; other != nullptr) {
            other->_SQCcursptr = nullptr;
            other->_SQCflags &= ~f_bound;
        }
        // With no flags left, the declaration below does not take its path for dynamic cursors,
        // which would free the block and look it up anew.
        cursor->_SQCflags = 0;
        sqli_stmt_clear(cursor, s);
    }
    // No variables are passed, so the cursor has no target until OPEN. It gets its own copy of the
    // statement's value table, and binding for one block does not disturb the other.
    if (const int32_t rc = sqli_cl_decl_stat(cursor, name, stmt->_SQCcommand, nullptr, nullptr,
                                             static_cast<vlm_literal *>(stmt->_SQClitvalues),
                                             static_cast<vlm_namelist *>(stmt->_SQCnamelist), stmt->_SQCstmttype,
                                             stmt->_SQCposition, s);
        rc < 0)
        return rc;
    // Only the first cursor declared on a statement is paired with it. A further one still works
    // from its own copy of the table but does not share its open state with the statement.
    if ((stmt->_SQCflags & f_bound) == 0) {
        stmt->_SQCflags |= f_bound;
        stmt->_SQCcursptr = cursor;
        cursor->_SQCcursptr = stmt;
    }
    cursor->_SQCflags |= f_dynamic;
    // Marks the block as in use without a server statement; other checks take -1 as the sign of
    // none.
    cursor->_SQCsqlid = 0;
    return done(s);
}

int32_t sqli_cl_open(vlm_cursor_t *b, sqlda *in, const char *desc_name, sqlitcb *s)
{
    if (b == nullptr || b->_SQCstmttype == 0)
        return cl_stmt_fail(e_noblock, s);
    int32_t n = 0;
    sqlvar_struct *vars = nullptr;
    if (const int32_t rc = inputs_of(b, in, desc_name, &n, &vars, s); rc != 0)
        return cl_stmt_fail(rc, s);
    b->_SQCflags &= ~f_scroll_failed;
    if ((b->_SQCflags & f_dynamic) != 0) {
        // A dynamic cursor learns its target only here: the first variable is the collection, the
        // ones after it are the values for the placeholders.
        if (n <= 0 || vars == nullptr)
            return cl_stmt_fail(e_no_inputs, s);
        if (const int32_t rc = take_target(b, vars[0]); rc != 0)
            return cl_stmt_fail(rc, s);
        if (b->_SQCstmttype != st_select)
            if (const int32_t rc = bind_block(b, n - 1, vars + 1); rc != 0)
                return cl_stmt_fail(rc, s);
    } else if (b->_SQCcollection == nullptr && n > 0 && vars != nullptr) {
        // A declared cursor looks for its target here only if the declaration gave none.
        if (const int32_t rc = take_target(b, vars[0]); rc != 0)
            return cl_stmt_fail(rc, s);
    }
    b->_SQCtcount = 0;
    b->_SQCfirst = 0;
    b->_SQClast = 0;
    b->_SQCtuple = b->_SQCtbuf;
    auto *target = static_cast<vlm_collection_t *>(b->_SQCcollection);
    if (target == nullptr)
        return cl_stmt_fail(e_not_coll, s);
    // Opening an open cursor starts it again: its place on the value is closed first, and the
    // result of that close does not stop the new open.
    if (b->_SQCopen_state == 1)
        vlm_coll_close(target, &b->_SQCcollcur);
    if (const int32_t rc = vlm_coll_open(target, &b->_SQCcollcur); rc != 0)
        return cl_stmt_fail(rc, s);
    b->_SQCflags |= f_open | f_uses_id;
    b->_SQCopen_state = 1;
    // The paired statement is shown as open on the same value, because sqli_cl_describe accepts
    // only an open block and reads the description from its target.
    if (vlm_cursor_t *other = b->_SQCcursptr; other != nullptr && (other->_SQCflags & f_bound) != 0) {
        other->_SQCopen_state = 1;
        other->_SQCcollection = target;
    }
    b->_SQCflags &= ~f_done;
    return done(s);
}

int32_t sqli_cl_fetch(vlm_cursor_t *b, sqlda *out, const char *desc_name, sqlitcb *s)
{
    if (b == nullptr)
        return cl_stmt_fail(e_noblock, s);
    if (b->_SQCopen_state != 1)
        return cl_stmt_fail(e_fetch_not_open, s);
    auto *target = static_cast<vlm_collection_t *>(b->_SQCcollection);
    char *bytes = nullptr;
    int32_t len = 0;
    const int32_t rc = vlm_coll_next(target, &b->_SQCcollcur, &bytes, &len);
    // The end of the collection leaves here too, with the outputs untouched.
    if (rc != 0)
        return cl_stmt_fail(rc, s);
    b->_SQCcollcur.cur_row = bytes;
    // Starts from the outputs given at the declaration; a named descriptor, or else the sqlda of
    // this call, replaces them. The name list stays in force in each case.
    out_list o{b->_SQCnobind, b->_SQCobind, static_cast<const vlm_namelist *>(b->_SQCnamelist), false};
    if (desc_name != nullptr) {
        sqlda *d = sqli_desc_lookup(desc_name, s);
        if (d == nullptr)
            return cl_stmt_fail(e_no_desc, s);
        o.count = d->sqld;
        o.vars = d->sqlvar;
        o.from_desc = true;
    } else if (out != nullptr) {
        o.count = out->sqld;
        o.vars = out->sqlvar;
    }
    // A ROW element's fields go out by the column names only when the statement named them.
    if (row_value(target)) {
        // A cursor over a ROW value reads one field a fetch.
        const vlm_cltypeinfo_struct *ti = coll::typeinfo_of(target);
        int32_t seen = 0;
        const int32_t want = b->_SQCcollcur.cur_position;
        // The cursor's position counts fields from 1, so the matching level 1 row is searched for.
        // With rows at levels 0, 1, 1, 2, 1 and position 3, the level 2 row is skipped and the row
        // at index 4 is taken.
        for (int32_t i = 1; i < ti->clt_numrows; ++i)
            if (ti->clt_rows[i].level_no == 1 && ++seen == want)
                return finish(put_one(target, seen, ti->clt_rows[i], bytes, len, o, s), s);
        return done(s);
    }
    return finish(put_hostvars(target, bytes, len, o, s), s);
}

int32_t sqli_cl_put(vlm_cursor_t *b, sqlda *in, const char *desc_name, sqlitcb *s)
{
    int32_t n = 0;
    sqlvar_struct *vars = nullptr;
    // Tested ahead of the block, so an unknown descriptor is reported even when the cursor is
    // missing or closed.
    if (desc_name != nullptr && sqli_desc_lookup(desc_name, s) == nullptr)
        return cl_stmt_fail(e_no_desc, s);
    if (b == nullptr)
        return cl_stmt_fail(e_put_noblock, s);
    if (b->_SQCopen_state != 1)
        return cl_stmt_fail(e_put_not_open, s);
    if (b->_SQCstmttype != st_insert)
        return cl_stmt_fail(e_put_not_insert, s);
    if (const int32_t rc = inputs_of(b, in, desc_name, &n, &vars, s); rc != 0)
        return cl_stmt_fail(rc, s);
    if (n <= 0 || vars == nullptr)
        return cl_stmt_fail(e_no_inputs, s);
    // All n variables are values here, as the collection was given at OPEN; OPEN itself leaves out
    // its first variable. A cursor that is not dynamic has a table that needs no binding.
    if ((b->_SQCflags & f_dynamic) != 0)
        if (const int32_t rc = bind_block(b, n, vars); rc != 0)
            return cl_stmt_fail(rc, s);
    std::vector<vlm_literal> work = working_copy(static_cast<vlm_literal *>(b->_SQClitvalues));
    // Must follow the binding, since the NULL marks are found by comparing the entries' addresses
    // with the variables'.
    mark_nulls(n, vars, work);
    const int32_t rc = insert_values(static_cast<vlm_collection_t *>(b->_SQCcollection), nullptr, work.data(), 0);
    return finish(rc < 0 ? rc : 0, s);
}

int32_t sqli_cl_flush(vlm_cursor_t *b, sqlitcb *s)
{
    if (b == nullptr || (b->_SQCflags & (f_dynamic | f_declared)) == 0)
        return cl_stmt_fail(e_noblock, s);
    if (b->_SQCopen_state != 1)
        return cl_stmt_fail(e_flush_not_open, s);
    // PUT stores its element in the value at once, so nothing is waiting to be sent. FLUSH only
    // checks that the cursor is open and is an insert cursor.
    if (b->_SQCsqlid == -1 || b->_SQCstmttype == st_insert)
        return done(s);
    return cl_stmt_fail(e_flush_not_insert, s);
}

int32_t sqli_cl_close(vlm_cursor_t *b, sqlitcb *s)
{
    if (b == nullptr || (b->_SQCflags & (f_dynamic | f_declared)) == 0)
        return cl_stmt_fail(e_noblock, s);
    if (b->_SQCopen_state != 1)
        return cl_stmt_fail(e_not_open, s);
    // The block is marked closed before the value's cursor is, so a failure below still leaves it
    // closed and a second CLOSE gives -259.
    b->_SQCflags &= ~f_open;
    b->_SQCopen_state = 0;
    if (auto *target = static_cast<vlm_collection_t *>(b->_SQCcollection); target != nullptr)
        if (const int32_t rc = vlm_coll_close(target, &b->_SQCcollcur); rc < 0)
            return cl_stmt_fail(rc, s);
    return done(s);
}

int32_t sqli_cl_free(vlm_cursor_t *b, sqlitcb *s)
{
    if (b == nullptr)
        return cl_stmt_fail(e_noblock, s);
    if (b->_SQCopen_state == 1) {
        // The result is not looked at: the block is taken down in any case.
        if (auto *target = static_cast<vlm_collection_t *>(b->_SQCcollection); target != nullptr)
            vlm_coll_close(target, &b->_SQCcollcur);
        b->_SQCopen_state = 0;
    }
    // The pairing is undone on both sides, so that the block which remains keeps no pointer to
    // this one.
    if (vlm_cursor_t *other = b->_SQCcursptr; other != nullptr) {
        other->_SQCcursptr = nullptr;
        other->_SQCflags &= ~f_bound;
        b->_SQCcursptr = nullptr;
    }
    std::free(b->_SQClitvalues);
    b->_SQClitvalues = nullptr;
    sqli_cl_curs_reset(b);
    b->_SQCcollection = nullptr;
    b->_SQCiscollstmt = 0;
    sqli_cmd_free(b->_SQCcommand);
    b->_SQCcommand = nullptr;
    sqli_stmt_clear(b, s);
    // Comes last because it takes the block out of the list of names. Nothing reads b after it,
    // and callers must not either.
    if (b->_SQCname != nullptr)
        sqli_curs_unlink(b, s);
    return done(s);
}

// ---- allocation ---------------------------------------------------------------------------

namespace {

// The narrow row of generated code: the image row with 18-byte names, native integers.
struct narrow_row {
    // The caller's array is read through this layout, so the order and widths of the fields are
    // fixed. Names fill 18 bytes, and their length is in the field before them.
    int16_t seqno;
    int16_t level_no;
    int16_t parent_no;
    int16_t fieldnmlen;
    char fieldname[18];
    int16_t field_no;
    uint16_t type;
    int16_t length;
    int32_t xid;
    uint16_t flags;
    int16_t xtype_nm_len;
    char xtype_name[18];
    int16_t xtype_owner_len;
    char xtype_owner_name[18];
    int16_t alignment;
    int32_t sourcetype;
};

// A new record for the host variable, typed by the rows up to the first with seqno 0 after
// the first row.
int32_t alloc_record(vlm_collection_t **var, const vlm_typerow_struct *rows, sqlitcb *s)
{
    if (var == nullptr)
        return cl_stmt_fail(-1, s);
    auto *rec = static_cast<vlm_collection_t *>(std::calloc(1, sizeof(vlm_collection_t)));
    if (rec == nullptr)
        return cl_stmt_fail(e_nomem, s);
    if (rows != nullptr) {
        // Starts at 1 because the first row may itself have seqno 0. Rows with seqno 0, 1, 2, 0
        // give 3. The array must have a closing row with seqno 0, or the count runs past its end.
        int32_t n = 1;
        while (rows[n].seqno != 0)
            ++n;
        // The rows lie inside the description, so one allocation holds the header and all n rows.
        // The caller's array is copied and may go away afterwards.
        const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) + sizeof(vlm_typerow_struct) * static_cast<size_t>(n);
        auto *ti = static_cast<vlm_cltypeinfo_struct *>(crtv_calloc(1, bytes));
        if (ti == nullptr) {
            std::free(rec);
            return cl_stmt_fail(e_nomem, s);
        }
        ti->clt_numrows = static_cast<int16_t>(n);
        std::memcpy(ti->clt_rows, rows, sizeof(vlm_typerow_struct) * static_cast<size_t>(n));
        if (const int32_t rc = vlm_coll_init(rec, ti, 1, nullptr, 0); rc < 0) {
            // Until the record has been set up with it, the description is still this function's
            // to free. *var is written only on success, so a failed call leaves the caller's
            // pointer as it was.
            crtv_free(ti);
            std::free(rec);
            return cl_stmt_fail(rc, s);
        }
        rec->cl_flags |= COLL_OWNS_TYPEINFO;
    }
    *var = rec;
    return done(s);
}

sqlitcb *thread_block()
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? t->sqli : nullptr;
}

} // namespace

int32_t sqli_cl_release(int32_t handle, sqlitcb *s)
{
    // Returns success, so that a host variable can still be released after its connection has
    // gone.
    if (sqli_cur_conn(s) == nullptr)
        return 0;   // no server to tell
    _sqs_relcoll(handle, s);
    // The exchange needs a cursor block to work on. A zeroed one on the stack keeps the reply away
    // from the program's own cursors.
    vlm_cursor_t scratch{};
    sqli_roundtrip(&scratch, 0, s);
    return sqli_sqlcode(s);
}

extern "C" {

VLM_API int32_t sqli_cl_alloc_tcb(int32_t, vlm_collection_t **var, vlm_typerow_struct *rows, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    // Returned without recording anything, as there is no control block to record it in.
    if (s == nullptr)
        return -1;
    if (const int32_t rc = begin(s); rc != 0)
        return rc;
    return alloc_record(var, rows, s);
}

VLM_API int32_t sqli_cl_alloc(int32_t version, vlm_collection_t **var, vlm_typerow_struct *rows)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_cl_alloc_tcb(version, var, rows, t) : -1;
}

VLM_API int32_t vlm_cl_alloc(vlm_collection_t **var, void *narrow)
{
    sqlitcb *s = thread_block();
    if (s == nullptr)
        return -1;
    if (const int32_t rc = begin(s); rc != 0)
        return rc;
    if (narrow == nullptr)
        return alloc_record(var, nullptr, s);
    const auto *in = static_cast<const narrow_row *>(narrow);
    int32_t n = 1;
    while (in[n].seqno != 0)
        ++n;
    // The extra row stays zeroed, and its seqno of 0 is the end that alloc_record counts up to.
    std::vector<vlm_typerow_struct> rows(static_cast<size_t>(n) + 1);
    for (int32_t i = 0; i < n; ++i) {
        vlm_typerow_struct &r = rows[static_cast<size_t>(i)];
        const narrow_row &a = in[i];
        r.seqno = a.seqno;
        r.level_no = a.level_no;
        r.parent_no = a.parent_no;
        r.fieldnmlen = a.fieldnmlen;
        // At most the 18 bytes the narrow field has are read, whatever the length says; the rest
        // of the wide name stays zero. The type and owner names below follow the same rule.
        if (a.fieldnmlen > 0)
            std::memcpy(r.fieldname, a.fieldname, a.fieldnmlen > 18 ? 18 : static_cast<size_t>(a.fieldnmlen));
        r.field_no = a.field_no;
        r.type = a.type;
        r.length = a.length;
        r.xid = a.xid;
        r.flags = a.flags;
        r.xtype_nm_len = a.xtype_nm_len;
        if (a.xtype_nm_len > 0)
            std::memcpy(r.xtype_name, a.xtype_name, a.xtype_nm_len > 18 ? 18 : static_cast<size_t>(a.xtype_nm_len));
        r.xtype_owner_len = a.xtype_owner_len;
        if (a.xtype_owner_len > 0)
            std::memcpy(r.xtype_owner_name, a.xtype_owner_name,
                        a.xtype_owner_len > 18 ? 18 : static_cast<size_t>(a.xtype_owner_len));
        r.alignment = a.alignment;
        r.sourcetype = a.sourcetype;
    }
    return alloc_record(var, rows.data(), s);
}

VLM_API int32_t vlm_cl_dealloc_tcb(vlm_collection_t **var, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (const int32_t rc = begin(s); rc != 0)
        return rc;
    // A variable that holds no record counts as released, so a second call after a success does
    // nothing, *var being null by then.
    if (var == nullptr || *var == nullptr)
        return done(s);
    vlm_collection_t *rec = *var;
    // The server is told first. If that fails, the record and the caller's pointer are kept and
    // the call can be made again.
    if (rec->cl_handle != 0) {
        if (const int32_t rc = sqli_cl_release(rec->cl_handle, s); rc < 0)
            return rc;
        // Should the next step fail, a repeated call does not release the same handle twice.
        rec->cl_handle = 0;
    }
    if (const int32_t rc = vlm_coll_free(rec); rc < 0)
        return cl_stmt_fail(rc, s);
    std::free(rec);
    *var = nullptr;
    return done(s);
}

VLM_API int32_t vlm_cl_dealloc(vlm_collection_t **var)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? vlm_cl_dealloc_tcb(var, t) : -1;
}

} // extern "C"

// ---- prepared statements ------------------------------------------------------------------

namespace {

// Frees what a collection statement block holds of its own.
void drop_collection_stmt(vlm_cursor_t *b)
{
    // The block itself stays in place for the next prepare. The name list is not freed, since the
    // block only refers to it.
    std::free(b->_SQClitvalues);
    b->_SQClitvalues = nullptr;
    free_saved(b);
    sqli_cmd_free(b->_SQCcommand);
    b->_SQCcommand = nullptr;
}

// Bits in an item's sqlflags that say which of its pointers were allocated for it. Only pointers
// so marked may be freed when the item is filled again.
enum : int32_t { own_data = 0x1, own_name = 0x4, own_owner = 0x8, own_typename = 0x10 };

bool own_copy(char **field, int32_t mark, const char *text, int32_t len, sqlvar_struct &v)
{
    if ((v.sqlflags & mark) != 0)
        crtv_free_if(*field);
    *field = nullptr;
    // The pointer and its mark are cleared together before the allocation, so a failure leaves an
    // item that owns nothing rather than one marked as owning freed memory.
    v.sqlflags &= ~mark;
    const size_t n = len < 0 ? 0 : static_cast<size_t>(len);
    // The type rows give names by length, so a closing zero is added. A length of 0 or less still
    // yields an allocated empty string.
    auto *copy = static_cast<char *>(crtv_malloc(n + 1));
    if (copy == nullptr)
        return false;
    if (n > 0)
        std::memcpy(copy, text, n);
    copy[n] = 0;
    *field = copy;
    v.sqlflags |= mark;
    return true;
}

// One described item from its type row.
void desc_item(const vlm_typerow_struct &r, sqlvar_struct &v)
{
    int32_t type = r.type & 0xFF;
    // For these columns the high byte of the length tells the kind: a length of 0x08FF gives 8 and
    // so SQLSMALLFLOAT, while 0x10FF gives 16 and so SQLFLOAT.
    if ((r.type & SQLFLTTODEC) != 0)
        type = (static_cast<uint16_t>(r.length) >> 8) == 8 ? SQLSMALLFLOAT : SQLFLOAT;
    // At most one of the three marks is carried over, the first that applies, while the two flags
    // after them are added independently.
    if ((r.type & SQLDBOOLEAN) != 0)
        type |= SQLDBOOLEAN;
    else if ((r.type & SQLDLVARCHAR) != 0)
        type |= SQLDLVARCHAR;
    else if ((r.type & SQLDISTINCT) != 0)
        type |= SQLDISTINCT;
    type |= r.type & (SQLNAMED | SQLNOTNULLABLE);
    v.sqltype = static_cast<int16_t>(type);
    v.sqllen = r.length;
    v.sqlxid = r.xid;
    v.sqltypelen = r.xtype_nm_len;
    v.sqlownerlen = r.xtype_owner_len;
    v.sqlsourcetype = static_cast<int16_t>(r.sourcetype);
}

} // namespace

vlm_cursor_t *sqli_cl_prep(const char *name, const char *text, const vlm_literal *table, const vlm_namelist *names,
                           int32_t type, int32_t position, sqlitcb *s)
{
    vlm_cursor_t *b = sqli_curs_byname(name, SQLI_ENTRY_STMT, s);
    if (b == nullptr) {
        cl_stmt_fail(e_noblock, s);
        return nullptr;
    }
    // A name prepared before is used again. A former collection statement only has client memory
    // to give back, whereas any other statement in use is released through the runtime.
    if (b->_SQCiscollstmt != 0) {
        if (b->_SQCopen_state == 1 && b->_SQCcollection != nullptr)
            vlm_coll_close(static_cast<vlm_collection_t *>(b->_SQCcollection), &b->_SQCcollcur);
        drop_collection_stmt(b);
        b->_SQCstmttype = 0;
    } else if (b->_SQCstmttype != 0 && b->_SQCsqlid != -1) {
        sqli_stmt_release(b, s);
        b->_SQCstmttype = 0;
    }
    _sqsetup_tcb(b, s->back);
    b->_SQCiscollstmt = 1;
    const char *const pieces[] = {text, nullptr};
    if (text == nullptr || sqli_cmd_save(pieces, b) != 0 || copy_table(b, table) != 0) {
        cl_stmt_fail(e_nomem, s);
        return nullptr;
    }
    b->_SQCflags |= f_prepared | f_dynamic;
    b->_SQCsqlid = 0;
    b->_SQCnamelist = const_cast<vlm_namelist *>(names);
    b->_SQCposition = position;
    // Set after the text and the table are stored, because sqli_cl_exec takes any type other than
    // 0 as a statement ready to run.
    b->_SQCstmttype = static_cast<int16_t>(type);
    done(s);
    return b;
}

int32_t sqli_cl_exec(vlm_cursor_t *b, sqlda *in, const char *in_name, sqlda *out, const char *out_name, sqlitcb *s)
{
    if (b == nullptr || b->_SQCstmttype == 0)
        return cl_stmt_fail(e_noblock, s);
    int32_t n = 0;
    sqlvar_struct *vars = nullptr;
    if (in_name != nullptr) {
        in = sqli_desc_lookup(in_name, s);
        if (in == nullptr)
            return cl_stmt_fail(e_no_desc, s);
    }
    if (in != nullptr) {
        n = in->sqld;
        vars = in->sqlvar;
    }
    if (n <= 0 || vars == nullptr)
        return cl_stmt_fail(e_no_inputs, s);
    if (out_name != nullptr) {
        out = sqli_desc_lookup(out_name, s);
        if (out == nullptr)
            return cl_stmt_fail(e_no_desc, s);
    }
    // The SELECT gets all the variables, the first being the collection, and is the only type that
    // uses the outputs.
    if (b->_SQCstmttype == st_select)
        return sqli_cl_slct(n, vars, out != nullptr ? out->sqld : 0, out != nullptr ? out->sqlvar : nullptr,
                            static_cast<const vlm_namelist *>(b->_SQCnamelist), s);
    // The collection itself is not a placeholder, so binding starts at the second variable. A
    // table with entries is bound even when the collection is the only variable: constants alone
    // pass with a count of 0, while an unfilled placeholder is reported.
    if (n > 1 || table_count(static_cast<vlm_literal *>(b->_SQClitvalues)) > 0)
        if (const int32_t rc = bind_block(b, n - 1, vars + 1); rc != 0)
            return cl_stmt_fail(rc, s);
    // Slots as sqli_cl_stmt reads them. The cursor block is null, so an UPDATE or DELETE at a
    // cursor's position ends with -404 on this way.
    void *const coll[5] = {b->_SQClitvalues, b->_SQCnamelist, nullptr,
                           reinterpret_cast<void *>(intptr_t{b->_SQCstmttype}),
                           reinterpret_cast<void *>(intptr_t{b->_SQCposition})};
    return sqli_cl_stmt(n, vars, coll, s);
}

int32_t sqli_cl_describe(vlm_cursor_t *b, sqlda **out, const char *desc_name, sqlitcb *s)
{
    if (b == nullptr)
        return cl_stmt_fail(e_noblock, s);
    if (b->_SQCsqlid == -1 && (b->_SQCflags & f_declared) == 0)
        return cl_stmt_fail(e_not_prepared, s);
    // The types come from the target's description, and a block has a target to look at once it
    // has been opened. A prepared statement gets there through the OPEN of its paired cursor.
    if (b->_SQCopen_state != 1)
        return cl_stmt_fail(e_not_open, s);
    auto *target = static_cast<vlm_collection_t *>(b->_SQCcollection);
    vlm_cltypeinfo_struct *ti = target != nullptr ? coll::typeinfo_of(target) : nullptr;
    if (ti == nullptr || ti->clt_numrows <= 0)
        return cl_stmt_fail(e_no_typeinfo, s);
    // The rows described, in order.
    std::vector<const vlm_typerow_struct *> rows;
    const bool rowv = row_value(target);
    const auto *names = static_cast<const vlm_namelist *>(b->_SQCnamelist);
    if (names != nullptr && names[0].name[0] != 0) {
        // Names may stand for the fields of a ROW value at level 1. For a collection they may
        // stand for its element at level 1 or the fields of its ROW element at level 2.
        const int32_t deepest = rowv ? 1 : 2;
        for (int32_t k = 0; names[k].name[0] != 0; ++k) {
            const vlm_typerow_struct *hit = nullptr;
            for (int32_t i = 1; i < ti->clt_numrows && hit == nullptr; ++i) {
                const vlm_typerow_struct &r = ti->clt_rows[i];
                // A list of one name with its empty end, so name_pos gives 0 for a match. The
                // first row that matches is taken.
                vlm_namelist one[2] = {names[k], vlm_namelist{}};
                if (r.level_no <= deepest && name_pos(one, r) == 0)
                    hit = &r;
            }
            if (hit == nullptr)
                return cl_stmt_fail(e_no_name, s);
            rows.push_back(hit);
        }
    } else {
        // Without names, the outputs are described as a fetch fills them: the fields of a ROW
        // element, else the elements or fields at level 1. Rows at levels 0, 1 (a ROW), 2, 2 give
        // the rows at index 2 and 3.
        const bool row_elems = !rowv && ti->clt_numrows > 1 && (ti->clt_rows[1].type & 0xFF) == SQLROW;
        const int32_t level = row_elems ? 2 : 1;
        for (int32_t i = row_elems ? 2 : 1; i < ti->clt_numrows; ++i)
            if (ti->clt_rows[i].level_no == level)
                rows.push_back(&ti->clt_rows[i]);
    }
    const auto count = static_cast<int32_t>(rows.size());
    if (desc_name == nullptr) {
        if (out == nullptr)
            return done(s);
        const size_t items = static_cast<size_t>(ti->clt_numrows);
        auto *da = static_cast<sqlda *>(std::calloc(1, sizeof(sqlda) + sizeof(sqlvar_struct) * items));
        if (da == nullptr)
            return cl_stmt_fail(e_nomem, s);
        // The items follow the header in the same allocation, so freeing the sqlda frees them as
        // well.
        da->sqlvar = reinterpret_cast<sqlvar_struct *>(da + 1);
        for (int32_t i = 0; i < count; ++i) {
            sqlvar_struct &v = da->sqlvar[i];
            desc_item(*rows[static_cast<size_t>(i)], v);
            // The three names point into the value's description and are not copied. They hold
            // only as long as that description does, and must not be freed through the item.
            v.sqlname = const_cast<char *>(rows[static_cast<size_t>(i)]->fieldname);
            v.sqltypename = const_cast<char *>(rows[static_cast<size_t>(i)]->xtype_name);
            v.sqlownername = const_cast<char *>(rows[static_cast<size_t>(i)]->xtype_owner_name);
        }
        da->sqld = static_cast<int16_t>(count);
        *out = da;
        return done(s);
    }
    sqlda *d = sqli_desc_lookup(desc_name, s);
    if (d == nullptr)
        return cl_stmt_fail(e_no_desc, s);
    // Checked before the first item is changed, so a descriptor that is too small keeps its
    // contents.
    if (d->desc_occ < count)
        return cl_stmt_fail(e_desc_small, s);
    for (int32_t i = 0; i < count; ++i) {
        const vlm_typerow_struct &r = *rows[static_cast<size_t>(i)];
        sqlvar_struct &v = d->sqlvar[i];
        desc_item(r, v);
        if (!own_copy(&v.sqlname, own_name, r.fieldname, r.fieldnmlen, v) ||
            !own_copy(&v.sqltypename, own_typename, r.xtype_name, r.xtype_nm_len, v) ||
            !own_copy(&v.sqlownername, own_owner, r.xtype_owner_name, r.xtype_owner_len, v))
            return cl_stmt_fail(e_nomem, s);
        // The former buffer belongs to the former type, so it is freed before a new one is made
        // for the type just described.
        sqli_desc_freedata(&v, s);
        const int32_t code = v.sqltype & 0xFF;
        const bool lvar = code == SQLLVARCHAR || (v.sqltype & SQLDLVARCHAR) != 0;
        // An LVARCHAR without a length gets no buffer here, as there is no size to allocate; one
        // with a length gets a byte more than that.
        if (!lvar || v.sqllen > 0) {
            if (const int32_t rc = sqli_desc_allocdata(&v.sqldata, v.sqltype, lvar ? v.sqllen + 1 : v.sqllen,
                                                       v.sqlsourcetype);
                rc != 0)
                return cl_stmt_fail(rc, s);
            v.sqlflags |= own_data;
        }
    }
    // Written when all items are complete; a failure on the way leaves the former count.
    d->sqld = static_cast<int16_t>(count);
    return done(s);
}
