// GET and SET DESCRIPTOR: single fields of one item of a named SQL descriptor, or its
// COUNT, moved to and from host variables through the host-variable conversion.  SET
// collects its requests first and applies them in one order, so that a TYPE, LENGTH and
// DATA given together in any order give one consistent item.
#include "sqlrt/sqli_dynsql.h"

#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_exec.h"
#include "sqldesc.h"
#include "sqltypes.h"

#include <cstring>

namespace {

// Helpers report failure by recording one of these through op_fail; the request walks then look at
// the SQLCODE in the block and not at a code passed upward.
enum : int32_t {
    E_SCALE = -366,
    E_NOMEM = -406,
    E_NODESC = -469,
    E_ITEM = -472,
    E_XOPEN = -473,
    E_CODE = -474,
    E_NULLDATA = -475,
    E_NOLENGTH = -476,
    E_TEXTROOM = -477,
    E_UNTYPED = -478,
    E_VARCHAR = -650
};

// Bits in an item's sqlflags that say which of its pointers refer to memory the runtime must free.
// With a bit clear, the pointer is null or belongs elsewhere, such as the program's own variable
// behind an LVARCHAR item. sqli_desc_items.cpp frees by the same values, so the two lists must
// agree.
enum : int32_t { OWN_DATA = 0x1, OWN_IDATA = 0x2, OWN_NAME = 0x4, OWN_OWNER = 0x8, OWN_TYPENAME = 0x10,
                 DATA_LVARPTR = 0x80 };

constexpr int32_t cobol_types_from = 200;
constexpr int32_t varchar_max = 255;
constexpr int32_t scale_float = 255;   // a DECIMAL without a fixed scale
constexpr int32_t decimal_digits_max = 32;

// Records the code only when no error is pending, so the first failure of a call wins; a positive
// SQLCODE is not an error and is replaced. The result is what the block holds now, which may be
// the earlier code and not the one passed in.
int32_t op_fail(int32_t code, sqlitcb *s)
{
    if (sqli_sqlcode(s) >= 0)
        _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

// Strictly zero: a positive code also ends the walks of GET and SET and keeps set_apply from
// running.
bool ok(const sqlitcb *s) { return sqli_sqlcode(s) == 0; }

// Types whose length can be taken from the host variable of a DATA request. For these, TYPE
// without LENGTH is refused in set_apply.
bool text_like(int32_t code)
{
    return code == vlm_sql::SQLCHAR || code == vlm_sql::SQLVARCHAR || code == vlm_sql::SQLNCHAR ||
           code == vlm_sql::SQLNVCHAR || code == vlm_sql::SQLLVARCHAR;
}

// Covers the SQL type and both host forms, because the test is put to item types and to a
// request's hosttype alike.
bool lvarchar_like(int32_t code)
{
    return code == vlm_sql::SQLLVARCHAR || code == CLVARCHARTYPE || code == CLVARCHARPTRTYPE;
}

bool decimal_like(int32_t code) { return code == vlm_sql::SQLDECIMAL || code == vlm_sql::SQLMONEY; }

// X/Open type codes and ours.
struct xopen_pair {
    int32_t xopen;
    int32_t ours;
};
constexpr xopen_pair xopen_codes[] = {{1, vlm_sql::SQLCHAR}, {5, vlm_sql::SQLSMALLINT}, {4, vlm_sql::SQLINT},
                                      {6, vlm_sql::SQLFLOAT}, {3, vlm_sql::SQLDECIMAL}};

// Returns false and leaves *out alone when the type has no pair in the table.
bool to_xopen(int32_t ours, int32_t *out)
{
    for (const xopen_pair &p : xopen_codes)
        if (p.ours == ours) {
            *out = p.xopen;
            return true;
        }
    return false;
}

bool from_xopen(int32_t xopen, int32_t *out)
{
    for (const xopen_pair &p : xopen_codes)
        if (p.xopen == xopen) {
            *out = p.ours;
            return true;
        }
    return false;
}

// Into and out of the request's host variable.
int32_t put_host(const vlm_hostvar_t &r, const void *src, int32_t type, int32_t len, sqlitcb *s)
{
    // GET drops this result and relies on the SQLCODE, which its walk tests before the next field.
    return _sqhosthost_tcb(const_cast<void *>(src), type, len, r.hostaddr, r.hosttype, r.hostlen, s->back);
}

int32_t get_int(const vlm_hostvar_t &r, int32_t *out, sqlitcb *s)
{
    // The host variable need not be an int: the conversion makes a 32-bit value of it, and range
    // checks on that value are left to set_apply and the COUNT branch.
    return _sqhosthost_tcb(r.hostaddr, r.hosttype, r.hostlen, out, CINTTYPE, sizeof(int32_t), s->back);
}

int32_t get_short(const vlm_hostvar_t &r, int16_t *out, sqlitcb *s)
{
    return _sqhosthost_tcb(r.hostaddr, r.hosttype, r.hostlen, out, CSHORTTYPE, sizeof(int16_t), s->back);
}

// A text field into the host: empty for none, -477 when the host cannot hold it.
void put_text(const vlm_hostvar_t &r, const char *text, sqlitcb *s)
{
    const char *t = text != nullptr ? text : "";
    const auto n = static_cast<int32_t>(std::strlen(t));
    // The text is measured without its terminator: with a host length of 10, ten characters pass
    // this test and eleven fail.
    if (r.hostlen < n) {
        op_fail(E_TEXTROOM, s);
        return;
    }
    put_host(r, t, CCHARTYPE, n + 1, s);
}

// The type word as GET gives it: the code with the flags that tell more of it.
int32_t type_as_got(int16_t word)
{
    // This test must come first: -1 has all its bits set and would otherwise come out as code 0xFF
    // with all four flags. The not-null flag is not in the mask below, as NULLABLE reports it.
    if (word == -1)
        return -1;
    const auto w = static_cast<uint16_t>(word);
    return static_cast<int32_t>(w & 0xFF) | static_cast<int32_t>(w & (SQLDISTINCT | SQLNAMED | SQLDLVARCHAR | SQLDBOOLEAN));
}

void get_type(const vlm_hostvar_t &r, int16_t word, int32_t xopen, sqlitcb *s)
{
    int32_t t = type_as_got(word);
    // In X/Open mode the word is looked up with its flags still in it, so a distinct or named type
    // matches no pair and gives -473, as does an item with no type yet.
    if (xopen != 0 && !to_xopen(t, &t)) {
        op_fail(E_XOPEN, s);
        return;
    }
    put_host(r, &t, CINTTYPE, sizeof t, s);
}

// The item's sqlda, or null with -469 / -472 recorded; item -1 asks for COUNT.
sqlda *find_desc(const char *name, int32_t item, const vlm_hostvar_t *reqs, sqlitcb *s)
{
    sqlda *d = sqli_desc_lookup(name, s);
    if (d == nullptr) {
        op_fail(E_NODESC, s);
        return nullptr;
    }
    // COUNT belongs to the descriptor and not to one item, so it is asked for with item -1 and
    // must be the first request. In the list of a real item it reaches the default branch of the
    // field switch and gives -474.
    if (item == -1) {
        if (reqs == nullptr || reqs[0].fieldtype != SQLI_DI_COUNT) {
            op_fail(E_ITEM, s);
            return nullptr;
        }
        return d;
    }
    // Items count from 1 and are bounded by the number allocated, not by COUNT: with 5 allocated
    // and a COUNT of 2, item 4 can still be read and set, while 0 and 6 give -472.
    if (item < 1 || item > d->desc_occ) {
        op_fail(E_ITEM, s);
        return nullptr;
    }
    return d;
}

// A result other than 0 ends the call before a descriptor is looked up. The third sqlerrd word is
// cleared so that no value of an earlier statement stays in it.
int32_t begin_op(sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    return 0;
}

// The diagnostics entry is made only for a call that ended at 0; any other code is just returned.
int32_t end_op(sqlitcb *s)
{
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}

// Moves one field out of the item without changing it. Numeric fields go through a local of a
// fixed C type first, so that the type and size told to the conversion match the bytes it reads.
void get_field(const vlm_hostvar_t &r, const sqlvar_struct &v, int32_t xopen, sqlitcb *s)
{
    const int32_t code = v.sqltype & 0xFF;
    int32_t i32 = 0;
    int16_t i16 = 0;
    switch (r.fieldtype) {
    case SQLI_DI_TYPE:
        get_type(r, v.sqltype, xopen, s);
        return;
    case SQLI_DI_ITYPE:
        get_type(r, v.sqlitype, xopen, s);
        return;
    case SQLI_DI_LENGTH:
        i32 = v.sqllen;
        // A length of 0 on a variable-length item with data means that the value's own header
        // knows the size, so vl_len is read. SET leaves an item like this when it refers to a host
        // variable whose hostlen is 0.
        if ((lvarchar_like(code) || code == vlm_sql::SQLUDTVAR || code == CVARBINARYTYPE) && v.sqllen == 0 &&
            v.sqldata != nullptr)
            i32 = reinterpret_cast<const vlm_Varlena *>(v.sqldata)->vl_len;
        put_host(r, &i32, CINTTYPE, sizeof i32, s);
        return;
    case SQLI_DI_PRECISION:
    case SQLI_DI_SCALE:
        // A decimal's sqllen packs precision in the high byte and scale in the low one: 0x0A02
        // gives precision 10 and scale 2. For other types both fields come out as 0.
        if (decimal_like(code))
            i32 = r.fieldtype == SQLI_DI_PRECISION ? (v.sqllen >> 8) & 0xFF : v.sqllen & 0xFF;
        put_host(r, &i32, CINTTYPE, sizeof i32, s);
        return;
    case SQLI_DI_NULLABLE:
        // The stored flag says not null, so its sense is turned round: flag set gives 0.
        i32 = (v.sqltype & SQLNOTNULLABLE) != 0 ? 0 : 1;
        put_host(r, &i32, CINTTYPE, sizeof i32, s);
        return;
    case SQLI_DI_INDICATOR:
        i16 = v.sqlind != nullptr ? *v.sqlind : 0;
        put_host(r, &i16, CSHORTTYPE, sizeof i16, s);
        return;
    case SQLI_DI_DATA:
        // With no buffer the host variable stays as it was and no error is recorded. A null value
        // is dealt with after the whole walk, in sqli_desc_get_tcb.
        if (v.sqldata != nullptr)
            put_host(r, v.sqldata, code, v.sqllen, s);
        return;
    case SQLI_DI_IDATA:
        if (v.sqlidata != nullptr)
            put_host(r, v.sqlidata, v.sqlitype & 0xFF, v.sqlilen, s);
        return;
    case SQLI_DI_NAME:
        put_text(r, v.sqlname, s);
        return;
    case SQLI_DI_EXTYPENAME:
        put_text(r, v.sqltypename, s);
        return;
    case SQLI_DI_EXTYPEOWNERNAME:
        put_text(r, v.sqlownername, s);
        return;
    case SQLI_DI_ILENGTH:
    case SQLI_DI_EXTYPELENGTH:
    case SQLI_DI_EXTYPEOWNERLENGTH:
    case SQLI_DI_SOURCETYPE:
        i16 = r.fieldtype == SQLI_DI_ILENGTH        ? v.sqlilen
              : r.fieldtype == SQLI_DI_EXTYPELENGTH ? v.sqltypelen
              : r.fieldtype == SQLI_DI_SOURCETYPE   ? v.sqlsourcetype
                                                    : v.sqlownerlen;
        put_host(r, &i16, CSHORTTYPE, sizeof i16, s);
        return;
    case SQLI_DI_EXTYPEID:
    case SQLI_DI_SOURCEID:
        i32 = r.fieldtype == SQLI_DI_EXTYPEID ? v.sqlxid : v.sqlsourceid;
        put_host(r, &i32, CINTTYPE, sizeof i32, s);
        return;
    default:
        op_fail(E_CODE, s);
        return;
    }
}

// What one SET collects before it changes the item as a whole.
struct set_plan {
    // The type word before the SET: set_collect overwrites sqltype at once, but the old buffer
    // must still be freed by its old type.
    int16_t type_before = 0;
    // Each flag says that its field was in the request list, so that a given 0 can be told from a
    // field not given.
    bool type = false, itype = false;
    bool length = false, ilength = false, precision = false, scale = false, nullable = false;
    bool indicator = false, typelen = false, ownerlen = false, typename_ = false, ownername = false;
    int32_t len = 0, ilen = 0, prec = 0, scl = 0;
    bool not_null = false;
    // These point into the caller's request list and hold only during the call. The values are
    // converted late, once type, length and buffer are settled.
    const vlm_hostvar_t *data = nullptr;
    const vlm_hostvar_t *idata = nullptr;
};

// Replaces an owned text field by the host's text.
bool set_text(const vlm_hostvar_t &r, char **field, int32_t mark, sqlvar_struct &v, sqlitcb *s)
{
    // The old text goes before the new copy is made, and pointer and ownership bit are cleared
    // together. If the allocation or the conversion then fails, the item has no text and
    // DEALLOCATE finds nothing to free a second time.
    if ((v.sqlflags & mark) != 0)
        crtv_free_if(*field);
    *field = nullptr;
    v.sqlflags &= ~mark;
    // One byte more than the host length, for the terminator: a host of 8 gives 9. A negative
    // length counts as 0 and gives 1.
    const int32_t room = (r.hostlen > 0 ? r.hostlen : 0) + 1;
    auto *copy = static_cast<char *>(crtv_zalloc(static_cast<size_t>(room)));
    if (copy == nullptr) {
        op_fail(E_NOMEM, s);
        return false;
    }
    if (_sqhosthost_tcb(r.hostaddr, r.hosttype, r.hostlen, copy, CSTRINGTYPE, room, s->back) != 0) {
        crtv_free(copy);
        return false;
    }
    *field = copy;
    v.sqlflags |= mark;
    return true;
}

bool set_type(const vlm_hostvar_t &r, int16_t *field, int32_t xopen, sqlitcb *s)
{
    // The field is written only once the code is accepted: after a failed read, or an X/Open code
    // outside the table, it keeps its old value.
    int32_t t = 0;
    if (get_int(r, &t, s) != 0)
        return false;
    if (xopen != 0 && !from_xopen(t, &t)) {
        op_fail(E_XOPEN, s);
        return false;
    }
    *field = static_cast<int16_t>(t);
    return true;
}

// Collects one request; false ends the walk.
bool set_collect(const vlm_hostvar_t &r, sqlvar_struct &v, int32_t xopen, set_plan &p, sqlitcb *s)
{
    // TYPE, ITYPE, the texts, the identifiers and the indicator go straight into the item. LENGTH,
    // ILENGTH, PRECISION, SCALE, NULLABLE, DATA and IDATA wait in the plan, because what they do
    // depends on the final type. A field given twice takes its last value.
    int32_t i32 = 0;
    int16_t i16 = 0;
    switch (r.fieldtype) {
    case SQLI_DI_TYPE:
        p.type = true;
        return set_type(r, &v.sqltype, xopen, s);
    case SQLI_DI_ITYPE:
        p.itype = true;
        return set_type(r, &v.sqlitype, xopen, s);
    case SQLI_DI_LENGTH:
        p.length = true;
        return get_int(r, &p.len, s) == 0;
    case SQLI_DI_PRECISION:
        p.precision = true;
        return get_int(r, &p.prec, s) == 0;
    case SQLI_DI_SCALE:
        p.scale = true;
        return get_int(r, &p.scl, s) == 0;
    case SQLI_DI_ILENGTH:
        p.ilength = true;
        return get_int(r, &p.ilen, s) == 0;
    case SQLI_DI_NULLABLE:
        p.nullable = true;
        if (get_int(r, &i32, s) != 0)
            return false;
        p.not_null = i32 == 0;
        return true;
    case SQLI_DI_INDICATOR:
        p.indicator = true;
        if (get_short(r, &i16, s) != 0)
            return false;
        // Written at once; set_apply leaves the word alone when p.indicator is set, so INDICATOR
        // may stand before or after DATA in the list.
        if (v.sqlind != nullptr)
            *v.sqlind = i16;
        return true;
    case SQLI_DI_DATA:
        p.data = &r;
        if (r.hosttype == CLVARCHARPTRTYPE)
            v.sqlflags |= DATA_LVARPTR;
        return true;
    case SQLI_DI_IDATA:
        p.idata = &r;
        return true;
    case SQLI_DI_NAME:
        return set_text(r, &v.sqlname, OWN_NAME, v, s);
    case SQLI_DI_EXTYPENAME:
        p.typename_ = true;
        return set_text(r, &v.sqltypename, OWN_TYPENAME, v, s);
    case SQLI_DI_EXTYPEOWNERNAME:
        p.ownername = true;
        return set_text(r, &v.sqlownername, OWN_OWNER, v, s);
    case SQLI_DI_EXTYPEID:
        return get_int(r, &v.sqlxid, s) == 0;
    case SQLI_DI_SOURCEID:
        return get_int(r, &v.sqlsourceid, s) == 0;
    case SQLI_DI_EXTYPELENGTH:
        p.typelen = true;
        return get_short(r, &v.sqltypelen, s) == 0;
    case SQLI_DI_EXTYPEOWNERLENGTH:
        p.ownerlen = true;
        return get_short(r, &v.sqlownerlen, s) == 0;
    case SQLI_DI_SOURCETYPE:
        return get_short(r, &v.sqlsourcetype, s) == 0;
    default:
        op_fail(E_CODE, s);
        return false;
    }
}

// The length a text item takes from its data's host variable when no length is given.
int32_t host_text_length(const vlm_hostvar_t &r)
{
    // A C text host of 21 bytes gives 20, leaving out the terminator; for host types from 200 up
    // the length counts in full and gives 21.
    return r.hosttype >= cobol_types_from ? r.hostlen : r.hostlen - 1;
}

// Applies what SET collected.
void set_apply(sqlvar_struct &v, const set_plan &p, sqlitcb *s)
{
    // The item already has its new type word here, so the rules below judge the new type. Lengths,
    // decimal packing and the null flag come before the buffer, which is sized from sqllen, and
    // the data comes last, since it is converted into that buffer.
    const int32_t code = v.sqltype & 0xFF;
    const int32_t icode = v.sqlitype & 0xFF;
    // A change to a text type needs its length in the same SET. Neither the item's earlier length
    // nor a DATA host that could supply one is enough, and the result is -476.
    if ((p.type && v.sqltype != -1 && text_like(code) && !p.length) ||
        (p.itype && v.sqlitype != -1 && text_like(icode) && !p.ilength)) {
        op_fail(E_NOLENGTH, s);
        return;
    }
    int32_t len = p.len;
    int32_t extra = 0;   // the data byte of a VARCHAR of 256
    // 256 is the one length above the limit that is taken: it goes on as 255 with one extra data
    // byte, while 257 gives -650.
    if (code == vlm_sql::SQLVARCHAR && p.length && len > varchar_max) {
        if (len != varchar_max + 1) {
            op_fail(E_VARCHAR, s);
            return;
        }
        len = varchar_max;
        extra = 1;
    }
    // With DATA, a LENGTH that is missing or not above 0 counts as not given: the item's own
    // length stays, and only a 0 is replaced from the host. On a fresh item, TYPE CHAR, LENGTH 0
    // and DATA from a 21-byte C string thus give length 20.
    if (text_like(code) && p.data != nullptr && (!p.length || len <= 0)) {
        if (v.sqllen == 0)
            v.sqllen = host_text_length(*p.data);
    } else if (p.length) {
        v.sqllen = len;
    }
    // Unlike sqllen above, an earlier sqlilen is replaced from the host even when it is not 0.
    if (text_like(icode) && p.idata != nullptr && (!p.ilength || p.ilen <= 0))
        v.sqlilen = static_cast<int16_t>(host_text_length(*p.idata));
    else if (p.ilength)
        v.sqlilen = static_cast<int16_t>(p.ilen);
    if (decimal_like(code)) {
        // Scale goes in before precision, so that precision is checked against the new scale.
        // SCALE 2 with PRECISION 10 gives 0x0A02; SCALE 5 with PRECISION 4 gives -366. Scale 255
        // is taken only when the same SET has no PRECISION.
        if (p.scale) {
            if (p.scl < 0 || (p.scl > decimal_digits_max && !(p.scl == scale_float && !p.precision))) {
                op_fail(E_SCALE, s);
                return;
            }
            v.sqllen = (v.sqllen & ~0xFF) | (p.scl & 0xFF);
        }
        if (p.precision) {
            // A floating scale already in the item puts no lower limit on the precision: PRECISION
            // 16 over scale 255 gives 0x10FF.
            const int32_t scl = v.sqllen & 0xFF;
            if (p.prec < 1 || p.prec > decimal_digits_max || (scl != scale_float && p.prec < scl)) {
                op_fail(E_SCALE, s);
                return;
            }
            v.sqllen = (v.sqllen & 0xFF) | ((p.prec & 0xFF) << 8);
        }
    }
    // An item without a type has no storage to size, so the SET stops here, before a buffer is
    // freed or made.
    if (v.sqltype == -1) {
        op_fail(E_UNTYPED, s);
        return;
    }
    if (p.nullable) {
        // NULLABLE 1 makes the item nullable again.
        if (p.not_null)
            v.sqltype = static_cast<int16_t>(v.sqltype | SQLNOTNULLABLE);
        else
            v.sqltype = static_cast<int16_t>(v.sqltype & ~SQLNOTNULLABLE);
    }
    // The old buffer goes as the type it was made for.
    const int16_t now = v.sqltype;
    if (p.type)
        v.sqltype = p.type_before;
    // Runs for each SET that gets this far, not only one with TYPE or DATA, since items other than
    // LVARCHAR get a new buffer below. Where an LVARCHAR item refers to the program's variable,
    // nothing is freed and the pointer stays.
    sqli_desc_freedata(&v, s);
    v.sqltype = now;
    if (extra != 0) {
        // A VARCHAR length word holds at most 255: the 256th byte is added to the buffer.
        const int32_t size = rtypmsize(code, v.sqllen) + extra;
        v.sqldata = static_cast<char *>(crtv_zalloc(static_cast<size_t>(size)));
        if (v.sqldata == nullptr) {
            op_fail(E_NOMEM, s);
            return;
        }
        v.sqlflags |= OWN_DATA;
    } else if (!lvarchar_like(code)) {
        // The whole type word is passed and not just the code, because its flags can change the
        // storage. The helper only returns its error, so it is recorded here. LVARCHAR items get
        // no buffer: with DATA they take the host variable's address further down.
        if (int32_t rc = sqli_desc_allocdata(&v.sqldata, v.sqltype, v.sqllen, v.sqlsourcetype); rc != 0) {
            op_fail(rc, s);
            return;
        }
        v.sqlflags |= OWN_DATA;
    }
    // The sqlidata buffer is made anew only with ITYPE. IDATA without ITYPE goes into the buffer
    // the item already has, and is passed over when there is none.
    if (p.itype) {
        if ((v.sqlflags & OWN_IDATA) != 0)
            crtv_free_if(v.sqlidata);
        v.sqlidata = nullptr;
        v.sqlflags &= ~OWN_IDATA;
        if (int32_t rc = sqli_desc_allocdata(&v.sqlidata, v.sqlitype, v.sqlilen, -1); rc != 0) {
            op_fail(rc, s);
            return;
        }
        v.sqlidata[0] = '\0';
        v.sqlflags |= OWN_IDATA;
    }
    if (p.idata != nullptr && v.sqlidata != nullptr) {
        // Without a positive ILENGTH a CHAR gets one byte more, for its terminator: a 9-byte C
        // host gives sqlilen 8 and a target of 9 bytes. A positive ILENGTH is used as it stands.
        const int32_t ilen = !(p.ilength && p.ilen > 0) && icode == vlm_sql::SQLCHAR ? v.sqlilen + 1 : v.sqlilen;
        if (_sqhosthost_tcb(p.idata->hostaddr, p.idata->hosttype, p.idata->hostlen, v.sqlidata, icode, ilen,
                            s->back) != 0)
            return;
    }
    if (p.data != nullptr) {
        const vlm_hostvar_t &r = *p.data;
        if (lvarchar_like(code) || lvarchar_like(r.hosttype)) {
            // The item refers to the program's own variable.
            sqli_desc_freedata(&v, s);
            // The call above has cleared OWN_DATA, so neither a later SET nor DEALLOCATE frees the
            // program's memory. In return, the variable must live for as long as the item is used.
            v.sqldata = r.hostaddr;
            if (r.hostlen == 0)
                v.sqllen = 0;
        } else if (v.sqldata != nullptr) {
            // Brings a VARCHAR cut to 255 back to 256, so that the conversion fills the added byte
            // too; in other cases extra is 0.
            v.sqllen += extra;
            // A CHAR item's buffer holds its length and a terminator: all of it is filled, so
            // that a CHAR of LENGTH n keeps n characters.
            const int32_t dlen = code == vlm_sql::SQLCHAR ? v.sqllen + 1 : v.sqllen;
            // A DATETIME or INTERVAL host given with a length holds the value as text.
            const bool as_text = (r.hosttype == CDATETIMETYPE || r.hosttype == CINTERVALTYPE) && r.hostlen != 0;
            if (_sqhosthost_tcb(r.hostaddr, as_text ? CSTRINGTYPE : r.hosttype, r.hostlen, v.sqldata, code, dlen,
                                s->back) != 0)
                return;
        }
        // DATA without INDICATOR means that there is a value. ALLOCATE starts the word at -1, and
        // if that stayed, a GET of the new data without INDICATOR would fail with -475.
        if (!p.indicator && v.sqlind != nullptr)
            *v.sqlind = 0;
    }
    // A length given in the same SET wins over the measured one, whichever of the two came first
    // in the list.
    if (p.typename_ && !p.typelen)
        v.sqltypelen = static_cast<int16_t>(v.sqltypename != nullptr ? std::strlen(v.sqltypename) : 0);
    if (p.ownername && !p.ownerlen)
        v.sqlownerlen = static_cast<int16_t>(v.sqlownername != nullptr ? std::strlen(v.sqlownername) : 0);
}

// The start of GET and SET DESCRIPTOR: the thread's SQL block, the call begun and the
// descriptor with the item looked up; null, with what the call returns in *rc, on failure.
sqlda *open_desc(alltcb *t, const char *name, int32_t item, vlm_hostvar_t *reqs, sqlitcb **out,
                 int32_t *rc)
{
    // With no thread block, or none for SQL in it, there is nowhere to record an error, so the
    // caller gets a bare -1.
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    *out = s;
    if (s == nullptr) {
        *rc = -1;
        return nullptr;
    }
    if ((*rc = begin_op(s)) != 0)
        return nullptr;
    sqlda *d = find_desc(name, item, reqs, s);
    if (d == nullptr)
        *rc = sqli_sqlcode(s);
    return d;
}

} // namespace

extern "C" {

// Fields move in list order, and the walk ends at fieldtype 0 or at the first SQLCODE other than
// 0. Requests before a failed one have by then reached their host variables.
VLM_API int32_t sqli_desc_get_tcb(int32_t, const char *name, int32_t item, vlm_hostvar_t *reqs,
                                  int32_t xopen, alltcb *t)
{
    sqlitcb *s = nullptr;
    int32_t rc = 0;
    sqlda *d = open_desc(t, name, item, reqs, &s, &rc);
    if (d == nullptr)
        return rc;
    if (item == -1) {
        const int16_t count = d->sqld;
        put_host(reqs[0], &count, CSHORTTYPE, sizeof count, s);
        return end_op(s);
    }
    const sqlvar_struct &v = d->sqlvar[item - 1];
    bool data = false, indicator = false;
    for (const vlm_hostvar_t *r = reqs; r != nullptr && r->fieldtype != 0 && ok(s); ++r) {
        data = data || r->fieldtype == SQLI_DI_DATA;
        indicator = indicator || r->fieldtype == SQLI_DI_INDICATOR;
        get_field(*r, v, xopen, s);
    }
    // Judged after the walk, because INDICATOR may follow DATA in the list. A program that asks
    // for DATA alone could not tell that the value is null, so it gets -475.
    if (ok(s) && data && !indicator && v.sqlind != nullptr && *v.sqlind == -1)
        op_fail(E_NULLDATA, s);
    return end_op(s);
}

VLM_API int32_t sqli_desc_get(int32_t version, const char *name, int32_t item, vlm_hostvar_t *reqs,
                              int32_t xopen)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_desc_get_tcb(version, name, item, reqs, xopen, t);
}

// SET works in two passes: set_collect walks the list up to the entry with hosttype 0, then
// set_apply settles the item, but only if each request was taken without an error.
VLM_API int32_t sqli_desc_set_tcb(int32_t, const char *name, int32_t item, vlm_hostvar_t *reqs,
                                  int32_t xopen, alltcb *t)
{
    sqlitcb *s = nullptr;
    int32_t rc = 0;
    sqlda *d = open_desc(t, name, item, reqs, &s, &rc);
    if (d == nullptr)
        return rc;
    if (item == -1) {
        int32_t count = 0;
        if (get_int(reqs[0], &count, s) != 0)
            return sqli_sqlcode(s);
        // COUNT may go down and up again within the allocated number, but not to 0. The items are
        // not touched, so those above COUNT keep their data.
        if (count < 1 || count > d->desc_occ)
            return op_fail(E_ITEM, s);
        d->sqld = static_cast<int16_t>(count);
        return end_op(s);
    }
    sqlvar_struct &v = d->sqlvar[item - 1];
    set_plan p;
    // Taken once, before the walk: a second TYPE in the list then cannot replace it with a type
    // for which no buffer was made.
    p.type_before = v.sqltype;
    for (const vlm_hostvar_t *r = reqs; r != nullptr && r->hosttype != 0 && ok(s); ++r)
        if (!set_collect(*r, v, xopen, p, s))
            break;
    if (ok(s))
        set_apply(v, p, s);
    return end_op(s);
}

VLM_API int32_t sqli_desc_set(int32_t version, const char *name, int32_t item, vlm_hostvar_t *reqs,
                              int32_t xopen)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_desc_set_tcb(version, name, item, reqs, xopen, t);
}

} // extern "C"
