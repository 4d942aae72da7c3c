// SQL and C host type codes: the mappings between the families, sizes, alignments and
// display widths of host objects, type names and the NULL form of each host type.
#include <cstring>
#include <string>

#include "core/cfg_getenv.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "date_text.h"
#include "genlib/dt_format.h"
#include "genlib/dt_values.h"
#include "genlib/number_text.h"
#include "genlib/value_types.h"
#include "vlmtext.h"
#include "zq_langinfo.h"

namespace {

using namespace vlm_sql;

// SQL codes 0 to 50 and the C host codes from CCHARTYPE up are translated, measured and named
// here. Tables indexed by code carry the mapping both ways, so the position of an entry is its
// meaning, and -1 marks a slot with no counterpart. Size and alignment accept either family
// directly, while rsetnull and risnull first reduce the code to a host code and then switch on it.
// Those two must agree case by case, since the mark one writes is the mark the other looks for.
// Display widths also depend on the thread's control block and locale, which rtypwidth checks
// before its helpers use them.
constexpr int16_t none = -1;

// SQL code to the C code that holds its values.
constexpr int16_t sql_to_c[51] = {
    CCHARTYPE, CSHORTTYPE, CLONGTYPE, CDOUBLETYPE, CFLOATTYPE, CDECIMALTYPE, CLONGTYPE,
    CDATETYPE, CMONEYTYPE, none, CDATETIMETYPE, CLOCTYPE, CLOCTYPE, CVARCHARTYPE,
    CINTERVALTYPE, CCHARTYPE, CVARCHARTYPE, CINT8TYPE, CINT8TYPE, CCOLLECTIONTYPE,
    CCOLLECTIONTYPE, CCOLLECTIONTYPE, CROWTYPE, CCOLLECTIONTYPE,
    none, none, none, none, none, none, none, none, none, none, none, none, none, none, none,
    none,   // 24..39
    CVARBINARYTYPE, CFIXEDBINARYTYPE, CINT8TYPE, CLVARCHARTYPE, CVARBINARYTYPE,
    CBOOLEANTYPE, none, none, none, 0, 0};

// C code 100..124 to SQL code.
constexpr int16_t c_to_sql[25] = {
    SQLCHAR, SQLSMALLINT, SQLINT, SQLINT, SQLSMALLFLOAT, SQLFLOAT, none, SQLDECIMAL,
    SQLCHAR, SQLCHAR, SQLDATE, SQLMONEY, SQLDATETIME, SQLBYTES, SQLVARCHAR, SQLINTERVAL,
    SQLBYTES, SQLINT8, SQLCOLLECTION, SQLLVARCHAR, SQLUDTFIXED, SQLUDTVAR, SQLBOOL,
    SQLROW, SQLLVARCHAR};

// Indexed by SQL code, so an entry cannot be moved or dropped. An empty string marks a code
// without a name of its own, which makes rtypxname go on to look at xid.
constexpr const char *names[51] = {
    "char", "smallint", "integer", "float", "smallfloat", "decimal", "serial", "date",
    "money", "", "datetime", "byte", "text", "varchar", "interval", "nchar", "nvarchar",
    "int8", "serial8", "set", "multiset", "list", "row", "collection",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",   // 24..39
    "variable udt", "fixed udt", "", "lvarchar", "send/receive", "boolean", "import/export",
    "import/export binary", "", "dbsend/dbreceive", "srvsend/srvreceive"};

struct named_code {
    const char *name;
    int32_t code;
};
// Searched from the top by whole-string comparison, so order does not matter and one code may have
// several spellings: INT and INTEGER both give SQLINT, CHAR and CHARACTER both give SQLCHAR.
constexpr named_code upper_names[] = {
    {"BYTE", SQLBYTES}, {"BOOLEAN", SQLBOOL}, {"CHAR", SQLCHAR}, {"CHARACTER", SQLCHAR},
    {"COLLECTION", SQLCOLLECTION}, {"DATE", SQLDATE}, {"DECIMAL", SQLDECIMAL},
    {"DATETIME", SQLDATETIME}, {"FLOAT", SQLFLOAT}, {"INT8", SQLINT8}, {"INT", SQLINT},
    {"INTEGER", SQLINT}, {"INTERVAL", SQLINTERVAL}, {"LIST", SQLLIST},
    {"LVARCHAR", SQLLVARCHAR}, {"MONEY", SQLMONEY}, {"MULTISET", SQLMULTISET},
    {"NCHAR", SQLNCHAR}, {"NVARCHAR", SQLNVCHAR}, {"NULL", SQLNULL}, {"ROW", SQLROW},
    {"SERIAL8", SQLSERIAL8}, {"SERIAL", SQLSERIAL}, {"SET", SQLSET},
    {"SMALLFLOAT", SQLSMALLFLOAT}, {"SMALLINT", SQLSMALLINT}, {"TEXT", SQLTEXT},
    {"VARCHAR", SQLVARCHAR}};

// The C code rsetnull and risnull work by: SQL codes through the table.  The int host code
// keeps its own width (an int, not a long).
int32_t host_code(int32_t type) { return type == CINTTYPE ? CINTTYPE : rtoctype(type); }

// The bytes are compared because a float or double made of 0xFF bytes is a NaN, which is unequal
// even to itself. A NaN with any other bit pattern does not count as NULL.
bool all_ff(const void *p, size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0xFF)
            return false;
    return true;
}

// dec_pos carries the NULL mark that risnull tests. The digit array is left as it was, so it must
// not be read once dec_pos says NULL.
void set_dec_null(dec_t *d)
{
    d->dec_exp = 0;
    d->dec_pos = DEC_POS_NULL;
    d->dec_ndgts = 0;
}

// Display width of a DATE: what the date format can take.
int32_t date_width()
{
    lvx_context *ctx = nullptr;
    if (date_context(&ctx) != 0)
        return 0;
    const char *fmt = nullptr;
    int32_t order[3];
    int32_t era = 0;
    if (rgetdatefmt(ctx, &fmt, order, &era) != 0 || fmt == nullptr)
        return 0;
    // The width is that of the expanded format, not of a particular date. A negative result, like
    // every earlier failure here, becomes 0.
    const int32_t n = zq_mbsfmtexpand(static_cast<zq_locale *>(ctx->locale), 1, fmt);
    return n < 0 ? 0 : n;
}

int32_t datetime_width(int32_t n)
{
    // When rusedtenv reports a format in force, the width comes from that format. The context is
    // used without a test because rtypwidth, the caller, has stopped already if lvx_init failed.
    if (rusedtenv() != 0) {
        std::string fmt;
        if (dtqualfmt(n, nullptr, &fmt) != 0)
            return 0;
        lvx_context *ctx = get_lvx_env();
        const int32_t w = zq_mbsfmtexpand(static_cast<zq_locale *>(ctx->locale), 1, fmt.c_str());
        return w < 0 ? 0 : w;
    }
    // A format set through the variable is not measured; a flat 80 columns is given for it.
    if (vlm_getenv("ZQ_DATETIME") != nullptr)
        return 80;
    // Digits plus one separator between fields. With TU_LEN 14, start 0 and end 10 this is 14 + 10
    // / 2 = 19. An end above 10 counts as 12, so a fraction adds a single separator whatever its
    // digits; a value that starts at the fraction has a leading point instead.
    return TU_LEN(n) + ((TU_END(n) > 10 ? 12 : TU_END(n)) - TU_START(n)) / 2 +
           (TU_START(n) == 12 ? 1 : 0);
}

} // namespace

// The C host code of an SQL code (102 gives 103; other codes unchanged).
extern "C" VLM_API int32_t rtoctype(int32_t code)
{
    // Int and long are merged here. Code that must keep them apart, such as host_code and
    // rvalcvar, tests for CINTTYPE before calling.
    if (code == CINTTYPE)
        return CLONGTYPE;
    // Gaps in the SQL codes, such as 9 and 24 to 39, give -1, while 49 and 50 give 0.
    if (code >= 0 && code <= 50)
        return sql_to_c[code];
    return code;
}

// The SQL code of a C host code; SQL codes unchanged; -1 otherwise.
extern "C" VLM_API int32_t rtosqltype(int32_t code)
{
    if (code >= 0 && code <= 50)
        return code;
    // Not an exact inverse of rtoctype: SQLSERIAL goes to CLONGTYPE, and CLONGTYPE comes back as
    // SQLINT. A slot without a partner gives -1, the same answer as an unknown code.
    if (code >= CCHARTYPE && code <= CLVARCHARPTRTYPE)
        return c_to_sql[code - CCHARTYPE];
    return -1;
}

// Bytes of a host object of the type.  Integer host types take their C type's width on
// this platform (a long 8 bytes), and so do the SQL codes that are held in them.
extern "C" VLM_API int32_t rtypmsize(int32_t type, int32_t length)
{
    switch (type) {
    // The extra byte holds the terminator.
    case SQLCHAR: case SQLNCHAR: case CCHARTYPE: case CSTRINGTYPE: case CFILETYPE:
        return length + 1;
    case SQLSMALLINT: case CSHORTTYPE:
        return static_cast<int32_t>(sizeof(short));
    // An SQL INTEGER takes a whole long, not 4 bytes, because rsetnull writes a long for these
    // codes; a 4-byte buffer would be overrun.
    case SQLINT: case SQLSERIAL: case CLONGTYPE:
        return static_cast<int32_t>(sizeof(long));
    case CINTTYPE:
        return static_cast<int32_t>(sizeof(int));
    case SQLSMALLFLOAT: case CFLOATTYPE:
        return static_cast<int32_t>(sizeof(float));
    case SQLDATE: case CDATETYPE:
        return static_cast<int32_t>(sizeof(int32_t));
    case SQLFLOAT: case CDOUBLETYPE:
        return static_cast<int32_t>(sizeof(double));
    case SQLDECIMAL: case SQLMONEY: case CDECIMALTYPE: case CMONEYTYPE:
        return static_cast<int32_t>(sizeof(dec_t));
    case SQLDATETIME: case SQLINTERVAL: case CDATETIMETYPE: case CINTERVALTYPE:
        return static_cast<int32_t>(sizeof(dtime_t));
    case SQLBYTES: case SQLTEXT: case CLOCTYPE:
        return static_cast<int32_t>(sizeof(loc_t));
    // The low byte of the length word is the maximum size and the rest is ignored: 2580 (0x0A14)
    // gives 20 + 1 = 21.
    case SQLVARCHAR: case SQLNVCHAR: case CVARCHARTYPE:
        return (length & 0xFF) + 1;
    case SQLINT8: case SQLSERIAL8: case CINT8TYPE:
        return static_cast<int32_t>(sizeof(vlm_int8_t));
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
        return static_cast<int32_t>(sizeof(vlm_collection_t));
    case SQLUDTVAR: case SQLUDTFIXED: case SQLLVARCHAR: case CFIXCHARTYPE: case CLVARCHARTYPE:
    case CFIXEDBINARYTYPE: case CVARBINARYTYPE: case CLVARCHARPTRTYPE:
        return length;
    case SQLBOOL: case CBOOLEANTYPE:
        return 1;
    default:
        return 0;
    }
}

// The offset raised to the alignment of the type's host object.
extern "C" VLM_API int32_t rtypalign(int32_t offset, int32_t type)
{
    int32_t a = 0;
    switch (type) {
    case SQLSMALLINT: case CSHORTTYPE:
        a = alignof(short); break;
    case SQLDECIMAL: case SQLMONEY: case CDECIMALTYPE: case CMONEYTYPE:
        a = alignof(dec_t); break;
    case SQLDATETIME: case SQLINTERVAL: case CDATETIMETYPE: case CINTERVALTYPE:
        a = alignof(dtime_t); break;
    case SQLINT: case SQLSERIAL: case CLONGTYPE:
        a = alignof(long); break;
    case CINTTYPE:
        a = alignof(int); break;
    case SQLSMALLFLOAT: case SQLDATE: case CFLOATTYPE: case CDATETYPE: case CFILETYPE:
        a = 4; break;
    case SQLBYTES: case SQLTEXT: case CLOCTYPE:
        a = alignof(loc_t); break;
    case SQLINT8: case SQLSERIAL8: case CINT8TYPE:
        a = alignof(vlm_int8_t); break;
    case SQLSET: case SQLMULTISET: case SQLLIST: case SQLROW: case SQLCOLLECTION:
        a = alignof(vlm_collection_t); break;
    case SQLFLOAT: case CDOUBLETYPE:
        a = alignof(double); break;
    // Opaque values give 0 rather than an offset, unlike the types in the default case, whose
    // offset comes back unchanged.
    case SQLUDTVAR: case SQLUDTFIXED: case CFIXEDBINARYTYPE: case CVARBINARYTYPE:
        return 0;
    default:
        return offset;
    }
    // Rounds up by masking, which works because each alignment is a power of two: offset 5 with
    // alignment 4 gives (5 + 3) & ~3 = 8, and offset 8 stays 8.
    return (offset + a - 1) & ~(a - 1);
}

// Display width of a value of the type word: text lengths, fixed widths of the numbers,
// DECIMAL and MONEY by their precision and the locale's separators and symbols, DATE,
// DATETIME and INTERVAL by format or qualifier.  0 when the locale cannot be had.
extern "C" VLM_API int32_t rtypwidth(int32_t type, int32_t n)
{
    if (rt_check_alltcb() == nullptr || lvx_init() != 0)
        return 0;
    // For DECIMAL and MONEY n is a precision word, precision in the high byte and scale in the low
    // one: 0x1002 is precision 16, scale 2.
    const int32_t p = (n >> 8) & 0xFF;
    const int32_t s = n & 0xFF;
    switch (type & 0xFF) {
    case SQLCHAR: case SQLBYTES: case SQLTEXT: case SQLNCHAR: case SQLSET: case SQLMULTISET:
    case SQLLIST: case SQLROW: case SQLCOLLECTION: case SQLUDTVAR: case SQLUDTFIXED:
    case SQLLVARCHAR:
        return n;
    case SQLSMALLINT: return 6;
    case SQLINT: case SQLSERIAL: return 11;
    case SQLFLOAT: case SQLSMALLFLOAT: return 14;
    case SQLINT8: case SQLSERIAL8: return 20;
    case SQLBOOL: return 1;
    case SQLDECIMAL: {
        const lvx_numfmt *f = nullptr;
        if (numfmt_current(&f) != 0)
            return 0;
        if (s == DEC_SCALE_FLOAT)
            return p + f->decsep_width + 6;
        // Digits, separator and sign: precision 16, scale 2 and a one-column separator give 18.
        // When precision equals scale there are no integer digits, and one more column is added.
        return p + f->decsep_width + 1 + (p == s ? 1 : 0);
    }
    case SQLMONEY: {
        const lvx_numfmt *f = nullptr;
        if (numfmt_current(&f) != 0)
            return 0;
        return p + f->mon_decsep_width + lvx_monfrontlen() + lvx_monbacklen() + 1 +
               (p == s ? 1 : 0);
    }
    case SQLDATE: return date_width();
    case SQLDATETIME: return datetime_width(n);
    case SQLINTERVAL:
        // The DATETIME sum again, with one more column for the sign.
        return TU_LEN(n) + ((TU_END(n) > 10 ? 12 : TU_END(n)) - TU_START(n)) / 2 +
               (TU_START(n) == 12 ? 1 : 0) + 1;
    case SQLVARCHAR: case SQLNVCHAR: return n < 255 ? n : 255;
    default: return 0;
    }
}

// The lower-case name of the type word's SQL code.
extern "C" VLM_API const char *rtypname(int32_t type)
{
    // The mask drops flag bits above the code and also keeps a negative word from indexing before
    // the table: 258 (0x102) gives entry 2, "integer".
    const int32_t c = type & 0xFF;
    return c <= 50 ? names[c] : "";
}

// xid counts just for types whose own name is empty; a code that has a name keeps it whatever xid
// says. An unknown xid gives the empty string, not a null pointer.
const char *rtypxname(int32_t type, int32_t xid)
{
    const char *own = rtypname(type);
    if (own[0] != '\0')
        return own;
    switch (xid) {
    case 1: case 43: return "lvarchar";
    case 2: case 44: return "sendreceive";
    case 5: case 45: return "boolean";
    case 21: case 49: return "dbsendreceive";
    case 22: case 50: return "srvsendreceive";
    default: return own;
    }
}

// Upper-cases the caller's text in place, so the text must be writable. The match is exact: a
// length in brackets or a trailing blank gives -1.
int32_t rtypcode(char *text)
{
    if (text == nullptr)
        return -1;
    rupshift(text);
    for (const named_code &n : upper_names)
        if (std::strcmp(text, n.name) == 0)
            return n.code;
    return -1;
}

// Writes the NULL form of the type into the host object.
extern "C" VLM_API int32_t rsetnull(int32_t type, void *obj)
{
    if (obj == nullptr)
        return 0;
    // A code outside the cases, CFIXEDBINARYTYPE among them, leaves the object untouched and still
    // returns 0. Such a type has no NULL form in the object, so just an indicator can tell.
    switch (host_code(type)) {
    case CCHARTYPE: case CFIXCHARTYPE: case CSTRINGTYPE: case CVARCHARTYPE: case CFILETYPE:
    case CLVARCHARTYPE:
        *static_cast<char *>(obj) = '\0'; break;
    case CSHORTTYPE: *static_cast<short *>(obj) = -32768; break;
    // The long gets the 4-byte minimum, not its own, so that it matches the NULL of the 4-byte
    // integers that values hold.
    case CLONGTYPE: *static_cast<long *>(obj) = INT32_MIN; break;
    case CINTTYPE: *static_cast<int *>(obj) = INT32_MIN; break;
    case CDATETYPE: *static_cast<int32_t *>(obj) = INT32_MIN; break;
    case CFLOATTYPE: std::memset(obj, 0xFF, sizeof(float)); break;
    case CDOUBLETYPE: std::memset(obj, 0xFF, sizeof(double)); break;
    case CDECIMALTYPE: case CMONEYTYPE: set_dec_null(static_cast<dec_t *>(obj)); break;
    case CDATETIMETYPE: case CINTERVALTYPE:
        set_dec_null(&static_cast<dtime_t *>(obj)->dt_dec); break;
    case CLOCTYPE: static_cast<loc_t *>(obj)->loc_indicator = -1; break;
    case CINT8TYPE: {
        auto *i = static_cast<vlm_int8_t *>(obj);
        // The sign field marks the NULL; the magnitude is cleared along with it.
        i->data[0] = i->data[1] = 0;
        i->sign = INT8_SIGN_NULL;
        break;
    }
    case CCOLLECTIONTYPE: case CROWTYPE:
        // The bit is added to the flags, so the other flags and the pointers in the collection
        // stay as they were.
        static_cast<vlm_collection_t *>(obj)->cl_flags |= COLL_ISNULL; break;
    case CVARBINARYTYPE: case CLVARCHARPTRTYPE:
        static_cast<vlm_Varlena *>(obj)->vl_flags |= VL_NULL; break;
    case CBOOLEANTYPE: *static_cast<unsigned char *>(obj) = 0xFF; break;
    default: break;
    }
    return 0;
}

// 1 when the host object holds its type's NULL form.
extern "C" VLM_API int32_t risnull(int32_t type, const void *obj)
{
    // A missing object is reported as not NULL, so a caller that cares must test the pointer
    // itself.
    if (obj == nullptr)
        return 0;
    bool null = false;
    switch (host_code(type)) {
    case CCHARTYPE: case CFIXCHARTYPE: case CSTRINGTYPE: case CVARCHARTYPE: case CFILETYPE:
    case CLVARCHARTYPE:
        // For the character types empty text and NULL are the same thing, while text made of
        // blanks is not NULL.
        null = *static_cast<const char *>(obj) == '\0'; break;
    case CSHORTTYPE: null = *static_cast<const short *>(obj) == -32768; break;
    case CLONGTYPE: null = *static_cast<const long *>(obj) == INT32_MIN; break;
    case CINTTYPE: null = *static_cast<const int *>(obj) == INT32_MIN; break;
    case CDATETYPE: null = *static_cast<const int32_t *>(obj) == INT32_MIN; break;
    case CFLOATTYPE: null = all_ff(obj, sizeof(float)); break;
    case CDOUBLETYPE: null = all_ff(obj, sizeof(double)); break;
    case CDECIMALTYPE: case CMONEYTYPE:
        null = static_cast<const dec_t *>(obj)->dec_pos == DEC_POS_NULL; break;
    case CDATETIMETYPE: case CINTERVALTYPE:
        null = static_cast<const dtime_t *>(obj)->dt_dec.dec_pos == DEC_POS_NULL; break;
    case CLOCTYPE: null = static_cast<const loc_t *>(obj)->loc_indicator == -1; break;
    case CINT8TYPE: null = static_cast<const vlm_int8_t *>(obj)->sign == INT8_SIGN_NULL; break;
    case CCOLLECTIONTYPE: case CROWTYPE:
        null = (static_cast<const vlm_collection_t *>(obj)->cl_flags & COLL_ISNULL) != 0; break;
    case CVARBINARYTYPE: case CLVARCHARPTRTYPE:
        null = (static_cast<const vlm_Varlena *>(obj)->vl_flags & VL_NULL) != 0; break;
    case CBOOLEANTYPE: null = *static_cast<const unsigned char *>(obj) == 0xFF; break;
    default: break;
    }
    return null ? 1 : 0;
}
