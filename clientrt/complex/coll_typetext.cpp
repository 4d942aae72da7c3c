// The SQL type text of a collection or row type description, built from its rows alone:
// set(integer not null), row(a integer, b varchar(10)).
#include <cstdio>
#include <cstring>
#include <vector>

#include "complex/coll_typetext.h"
#include "core/tcb.h"
#include "datetime.h"
#include "genlib/value_types.h"
#include "oslib/crt_vector.h"

using namespace vlm_sql;

namespace coll {

namespace {

// Renders a type description as SQL text by walking its rows once in pre-order. write_rows opens a
// parenthesised list for each nested type and hands the other rows to put_scalar, which writes the
// name, the length from put_length and the not-null mark. All pieces go through type_text, which
// owns the growing buffer until cltypetostr releases it to the caller. Any error stops the walk,
// and the partly built text is freed with the type_text object.
constexpr int32_t no_name = -1285;
constexpr int32_t out_of_memory = -406;
constexpr size_t first_per_row = 395;   // "small float" and room for a row's names
constexpr size_t grow_step = 512;
constexpr char expression_name[] = "(expression)";

// The text being built: NUL-terminated at every step.
class type_text {
public:
    explicit type_text(size_t cap) : cap_(cap > 0 ? cap : 1)
    {
        buf_ = static_cast<char *>(crtv_malloc(cap_));
        if (buf_ != nullptr)
            buf_[0] = '\0';
    }
    ~type_text() { crtv_free(buf_); }
    type_text(const type_text &) = delete;
    type_text &operator=(const type_text &) = delete;

    bool ok() const { return buf_ != nullptr; }
    // Appends n bytes (nothing for n <= 0): 0, or -406 when growing fails.
    int32_t put(const char *p, int32_t n)
    {
        if (n <= 0)
            return 0;
        size_t cap = cap_;
        // The extra 1 keeps room for the NUL. With a capacity of 395, 390 bytes written and 10 to
        // add, 401 are needed and the capacity becomes 907.
        while (len_ + static_cast<size_t>(n) + 1 > cap)
            cap += grow_step;
        if (cap != cap_) {
            auto *grown = static_cast<char *>(crtv_realloc(buf_, cap));
            // buf_, cap_ and len_ are unchanged here, so the destructor still frees the old block.
            if (grown == nullptr)
                return out_of_memory;
            buf_ = grown;
            cap_ = cap;
        }
        std::memcpy(buf_ + len_, p, static_cast<size_t>(n));
        len_ += static_cast<size_t>(n);
        buf_[len_] = '\0';
        return 0;
    }
    int32_t put(const char *s) { return put(s, static_cast<int32_t>(std::strlen(s))); }
    // Passes the block to the caller; clearing buf_ keeps the destructor from freeing it.
    char *release()
    {
        char *p = buf_;
        buf_ = nullptr;
        return p;
    }

private:
    char *buf_ = nullptr;
    size_t cap_;
    size_t len_ = 0;
};

// Bounds the bytes read from a row's name fields to 0 through 128, whatever the stored length
// says.
int32_t clamp_len(int16_t len) { return len < 0 ? 0 : (len > 128 ? 128 : len); }

bool is_text_code(int32_t code)
{
    return code == SQLCHAR || code == SQLVARCHAR || code == SQLNCHAR || code == SQLNVCHAR;
}

// The length, precision or qualifier that follows a scalar type's name.
int32_t put_length(type_text &t, const vlm_typerow_struct &r, bool lvarchar_len)
{
    const int32_t code = code_of(r.type);
    const auto len = static_cast<uint16_t>(r.length);
    char piece[64];
    // A zero length is never written, and for these two types the length is left out as well.
    if (len == 0 || code == SQLUDTVAR || code == SQLUDTFIXED)
        return 0;
    if (code == SQLVARCHAR || code == SQLNVCHAR) {
        // The length word holds the maximum in its low byte and the minimum above it.
        const int32_t max = len & 0xFF;
        const int32_t min = len >> 8;
        if (min > 0)
            std::snprintf(piece, sizeof piece, "(%d,%d)", max, min);
        else
            std::snprintf(piece, sizeof piece, "(%d)", max);
        return t.put(piece);
    }
    // The varying types have returned above, so of the text codes only SQLCHAR and SQLNCHAR arrive
    // here.
    if (is_text_code(code) || (code == SQLLVARCHAR && lvarchar_len)) {
        std::snprintf(piece, sizeof piece, "(%d)", r.length);
        return t.put(piece);
    }
    if (code == SQLDATETIME || code == SQLINTERVAL) {
        // The blank in front separates the qualifier from the type name. rtudesc writes behind it,
        // and n + 1 below counts it in.
        char qual[64] = {' '};
        const int32_t n = rtudesc(code, len, qual + 1);
        if (n <= 0) {
            const int32_t e = get_toerrno();
            return e != 0 ? e : DT_E_QUALIFIER;
        }
        return t.put(qual, n + 1);
    }
    if (code == SQLDECIMAL || code == SQLMONEY) {
        // Precision is the high byte, scale the low one: 0x1002 gives "(16,2)". A scale above 32
        // is not written, so 0x10FF gives "(16)".
        const int32_t p = (len >> 8) & 0xFF;
        const int32_t s = len & 0xFF;
        if (s <= 32)
            std::snprintf(piece, sizeof piece, "(%d,%d)", p, s);
        else
            std::snprintf(piece, sizeof piece, "(%d)", p);
        return t.put(piece);
    }
    return 0;
}

int32_t put_scalar(type_text &t, const vlm_typerow_struct &r, bool lvarchar_len)
{
    int32_t rc = 0;
    // A name carried by the row itself wins over the one rtypxname finds from the type code and
    // xid.
    if (r.xtype_nm_len > 0) {
        if (r.xtype_owner_len > 0) {
            rc = t.put(r.xtype_owner_name, clamp_len(r.xtype_owner_len));
            if (rc == 0)
                rc = t.put(".", 1);
        }
        if (rc == 0)
            rc = t.put(r.xtype_name, clamp_len(r.xtype_nm_len));
    } else {
        const char *name = rtypxname(r.type, r.xid);
        rc = name[0] == '\0' ? no_name : t.put(name);
    }
    if (rc == 0)
        rc = put_length(t, r, lvarchar_len);
    if (rc == 0 && (r.type & SQLNOTNULLABLE) != 0)
        rc = t.put(" not null");
    return rc;
}

// A list of rows written in pre-order: each nested row opens a list of the rows below it,
// closed at the first row that is not deeper.  An explicit stack, so that no description
// can take the writer deeper than its own memory.
int32_t write_rows(type_text &t, const vlm_cltypeinfo_struct *ti, bool lvarchar_len)
{
    struct open_list {
        const vlm_typerow_struct *row;
        bool written;
    };
    std::vector<open_list> open;
    bool top_written = false;
    auto close = [&]() {
        // The row is fetched before the pop, as its not-null mark belongs after the closing
        // parenthesis. A nested type at level 0 gets no such mark.
        const vlm_typerow_struct *r = open.back().row;
        open.pop_back();
        int32_t rc = t.put(")", 1);
        if (rc == 0 && r->level_no != 0 && (r->type & SQLNOTNULLABLE) != 0)
            rc = t.put(" not null");
        return rc;
    };
    for (int32_t i = 0; i < ti->clt_numrows; ++i) {
        const vlm_typerow_struct &r = ti->clt_rows[i];
        int32_t rc = 0;
        // One row can close several lists: a level 1 row after a level 3 row closes the lists
        // opened at levels 2 and 1.
        while (rc == 0 && !open.empty() && r.level_no <= open.back().row->level_no)
            rc = close();
        // Each list has its own flag, so a comma comes only between members of the same list. The
        // reference points into the vector, so it must not be used after the push_back below.
        bool &written = open.empty() ? top_written : open.back().written;
        if (rc == 0 && written)
            rc = t.put(", ", 2);
        written = true;
        const int32_t nmlen = clamp_len(r.fieldnmlen);
        // Only nmlen bytes are compared, so a name that is just the beginning of "(expression)" is
        // left out too.
        if (rc == 0 && nmlen > 0 &&
            std::strncmp(r.fieldname, expression_name, static_cast<size_t>(nmlen)) != 0) {
            rc = t.put(r.fieldname, nmlen);
            if (rc == 0)
                rc = t.put(" ", 1);
        }
        if (rc == 0 && is_nested(code_of(r.type))) {
            rc = t.put(rtypname(r.type));
            if (rc == 0)
                rc = t.put("(", 1);
            open.push_back({&r, false});
        } else if (rc == 0) {
            rc = put_scalar(t, r, lvarchar_len);
        }
        if (rc != 0)
            return rc;
    }
    while (!open.empty())
        if (const int32_t rc = close(); rc != 0)
            return rc;
    return 0;
}

} // namespace

} // namespace coll

using namespace coll;

// The caller owns *out, a crtv_malloc block, and it is set only on success. A failure while
// writing returns -1 with the code in toerrno; a failed first allocation returns -406 directly.
int32_t cltypetostr(vlm_cltypeinfo_struct *ti, int16_t lvarchar_len, char **out, int16_t suppress)
{
    set_toerrno(0);
    if (ti == nullptr || out == nullptr)
        return -1;
    const size_t rows = ti->clt_numrows > 0 ? static_cast<size_t>(ti->clt_numrows) : 0;
    type_text t(rows * first_per_row);
    if (!t.ok())
        return out_of_memory;
    int32_t rc = 0;
    // The list stack is a std::vector and can throw; the exception must not leave through the C
    // entry point vlm_cltypetostr.
    try {
        rc = write_rows(t, ti, lvarchar_len != 0 && suppress == 0);
    } catch (...) {
        rc = out_of_memory;
    }
    if (rc != 0) {
        set_toerrno(rc);
        return -1;
    }
    *out = t.release();
    return 0;
}

extern "C" int32_t vlm_cltypetostr(vlm_cltypeinfo_struct *ti, int16_t lvarchar_len, char **out)
{
    return cltypetostr(ti, lvarchar_len, out, 0);
}
