// The literal table, the name list and the type-description tables: the lists the checks
// fill for a statement over a collection or row host variable and for the declaration of a
// typed collection or row variable, and the C tables written from them.
#include "codegen/colltabs.h"

#include "codegen/codegen.h"
#include "host_symbols.h"
#include "tarnc.h"

#include "sqltypes.h"
#include "typed_value.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Literal list --------------------------------------------------------------------------

struct lit_entry {
    // Not null exactly for host variables, which is what the writers test first. The symbol is
    // borrowed and must live until the tables have been written.
    const p_sym *sym = nullptr;   // a host variable's innermost entry
    std::string text;             // the constant's text or the variable's expression
    int type = 0;                 // the code written (an SQL type or a mark)
    int ctype = 0;                // a host variable's C type code
    int32_t length = 0;
    int32_t qual = 0;
    int literal = 0;              // 1 for a constant
    int whole = 0;
    int32_t size = 0;
    int dims = 0;
    int index = 0;
};
std::vector<lit_entry> lt_entries;

// The range test relies on the five marks being consecutive, from -5 to -1.
bool lt_mark(int type) { return type >= P_LIT_ITEM_SEP && type <= P_LIT_END; }
bool lt_ctor(int type) { return type >= 19 && type <= 22; }

// The character host types whose rows carry their length as a number.
bool lt_char_host(int ctype)
{
    return ctype == CCHARTYPE || ctype == CSTRINGTYPE || ctype == CFIXCHARTYPE ||
           ctype == CVARCHARTYPE || ctype == CFILETYPE || ctype == CLVARCHARTYPE;
}

// A pointer type can carry flag bits above its low byte, so only that byte is compared. Such a row
// gets a numeric length, but lt_char_host still treats its address as that of a non-character
// variable.
bool lt_char_row(int ctype) { return lt_char_host(ctype) || (ctype & 0xff) == CLVARCHARPTRTYPE; }

// The C type code without the typed-collection mark.
int lt_base(int ctype)
{
    // Bit 0x80 and the bits from 0x8000 up are removed for the comparison. If the result is no
    // collection or row type, the original code is returned with its bits intact.
    const int b = ctype & 0x7fff & ~0x80;
    return b == CCOLLECTIONTYPE || b == CROWTYPE ? b : ctype;
}

// ---- Name list -----------------------------------------------------------------------------

std::vector<std::string> nm_names;

// A name as a C string body: quotes and backslashes escaped.
std::string nm_c_text(const std::string &s)
{
    std::string out;
    // One quote in a"b gives a\"b, so the written text can be longer than the name. Lengths must
    // be taken before escaping.
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// ---- Type-description rows -----------------------------------------------------------------

struct type_row {
    // The has_ flags keep a text that was not given apart from an empty one; tr_write_row writes a
    // different initializer for each.
    int seqno = 0, level = 0, parent = 0;
    std::string field;
    bool has_field = false;
    int field_no = 0;
    int type = 0;
    int32_t length = 0;
    std::string xname, xowner;
    bool has_xname = false, has_xowner = false;
    int keep_case = 0;
};
using row_list = std::vector<type_row>;

// Shared, so that p_typerow_save can hand the rows to a name without copying them and start a new
// list. It is never null.
std::shared_ptr<row_list> tr_current = std::make_shared<row_list>();

struct saved_desc {
    std::string name;
    std::shared_ptr<row_list> rows;   // shared by the names of one declaration
};
std::vector<saved_desc> tr_saved;

void tr_write_text(const std::string &text)
{
    // The number is the length of the raw text, not of its escaped form: a"b is written with
    // length 3.
    p_gen_printf(", %d, \"%s\"", static_cast<int>(text.size()), nm_c_text(text).c_str());
}

void tr_write_row(const type_row &r)
{
    // Types whose low byte is 17 are written with length 10, whatever length the row holds.
    const int32_t length = (r.type & 0xff) == 17 ? 10 : r.length;
    p_indent();
    if (r.has_field) {
        std::string name = r.field;
        if (r.keep_case == 0)
            for (char &c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The name is padded to 128 characters and its used length written beside it: Name becomes
        // name with 124 blanks and length 4. A name of blanks alone has length 0.
        name.resize(128, ' ');
        size_t used = name.find_last_not_of(' ');
        used = used == std::string::npos ? 0 : used + 1;
        p_gen_printf("{ %d, %d, %d, %d, \"%s\", %d, %d, %d", r.seqno, r.level, r.parent,
                     static_cast<int>(used), nm_c_text(name).c_str(), r.field_no, r.type,
                     static_cast<int>(length));
    } else {
        // Both branches must write the same number of columns, 16 in the whole row, matching the
        // closing row of p_gen_typerow_table.
        p_gen_printf("{ %d, %d, %d, 0, {0}, %d,  %d, %d", r.seqno, r.level, r.parent, r.field_no,
                     r.type, static_cast<int>(length));
    }
    p_puts(", 0, 0");
    if (r.has_xname)
        tr_write_text(r.xname);
    else
        p_puts(", 0, {0}");
    if (r.has_xowner)
        tr_write_text(r.xowner);
    else
        p_puts(", 0, {0}");
    p_puts(", 0, 0 }, \n");
}

} // namespace

// ---- Literal list --------------------------------------------------------------------------

int p_lit_add(const p_sym *sym, const char *text, int type, int32_t length, int index)
{
    lit_entry e;
    e.index = index;
    if (text != nullptr)
        e.text = text;
    if (sym != nullptr) {
        e.sym = sym;
        e.ctype = lt_base(type);
        // Row variables keep their own code in the table; other C types are translated to the SQL
        // type.
        e.type = e.ctype == CROWTYPE ? CROWTYPE : rtosqltype(e.ctype);
        // With one array dimension and no pointers the depth is 1: a use without a subscript
        // applies 0 levels and is not whole, while a use with one subscript applies 1 and is.
        const int depth = p_sym_ptrs(sym) + p_sym_dims(sym);
        const int applied = sym->sy_derefsused + sym->sy_subsused;
        e.whole = applied == depth ? 1 : 0;
        e.size = sym->sy_size;
        e.dims = p_sym_dims(sym);
        // A fixchar array used without all its subscripts must still have all its pointer levels
        // followed. On failure nothing is added, so the list keeps its earlier entries.
        if (e.ctype == CFIXCHARTYPE && e.whole == 0 && sym->sy_derefsused != p_sym_ptrs(sym)) {
            p_error(-33201);
            return -1;
        }
        // A whole character variable is a single character, hence length 1. Otherwise the caller's
        // length is used, or the symbol's size if that is 0.
        if ((e.ctype == CCHARTYPE || e.ctype == CFIXCHARTYPE || e.ctype == CSTRINGTYPE ||
             e.ctype == CVARCHARTYPE || e.ctype == CLVARCHARTYPE) && e.whole != 0)
            e.length = 1;
        else
            e.length = length != 0 ? length : p_sym_size(sym);
        if (e.text.empty() && sym->sy_name != nullptr)
            e.text = sym->sy_name;
    } else if (lt_mark(type)) {
        e.type = type;
        e.length = length;
    } else if (lt_ctor(type)) {
        e.type = type;
        e.literal = 1;
    } else {
        e.type = rtosqltype(type);
        e.literal = 1;
        // The length argument changes meaning with the type. For a string it is the length without
        // the terminator, so 3 is stored as 4. For a datetime or interval it is the qualifier, and
        // the row length is that of the text. Other constants count their text plus a terminator,
        // so 42 gets 3.
        if (type == CSTRINGTYPE) {
            e.length = length + 1;
        } else if (type == CDATETIMETYPE || type == CINTERVALTYPE) {
            e.length = static_cast<int32_t>(e.text.size());
            e.qual = length;
        } else {
            e.length = static_cast<int32_t>(e.text.size()) + 1;
        }
    }
    lt_entries.push_back(std::move(e));
    return 0;
}

int p_lit_count() { return static_cast<int>(lt_entries.size()); }

void p_lit_free() { lt_entries.clear(); }

void p_gen_littab_open()
{
    p_block_open();
    p_gen_indent_n += 2;
    p_indent();
    p_puts("static vlm_literal_t vlm_littab[] =\n");
    p_indent();
    p_puts("{\n");
    p_gen_indent_n += 2;
    // The columns are address, type, length, qualifier and constant flag. A host variable's
    // address is 0 until p_gen_littab_addrs sets it, and non-character sizes are left to sizeof in
    // the C compiler. A constant of type 0 is written without added quotes, so its text must
    // already be a C expression.
    for (const lit_entry &e : lt_entries) {
        p_indent();
        if (e.sym != nullptr && lt_char_row(e.ctype))
            p_gen_printf("{0,%d,%d,0,%d},\n", e.type, static_cast<int>(e.length), e.literal);
        else if (e.sym != nullptr)
            p_gen_printf("{0,%d,sizeof(%s),0,%d},\n", e.type, e.text.c_str(), e.literal);
        else if (lt_ctor(e.type))
            p_gen_printf("{0,%d,0,0,%d},\n", e.type, e.literal);
        else if (lt_mark(e.type))
            p_gen_printf("{0,%d,%d,%d,%d},\n", e.type, static_cast<int>(e.length),
                         static_cast<int>(e.qual), e.literal);
        else if (e.type == 0)
            p_gen_printf("{%s,%d,%d,%d,%d},\n", e.text.c_str(), 0, static_cast<int>(e.length),
                         static_cast<int>(e.qual), e.literal);
        else
            p_gen_printf("{\"%s\",%d,%d,%d,%d},\n", e.text.c_str(), e.type,
                         static_cast<int>(e.length), static_cast<int>(e.qual), e.literal);
    }
    p_indent();
    // The calls pass no count for this table, so the row of zeros marks its end.
    p_puts("{0,0,0,0,0}\n");
    p_gen_indent_n -= 2;
    p_indent();
    p_puts("};\n");
    p_gen_indent_n -= 2;
}

void p_gen_littab_addrs()
{
    for (const lit_entry &e : lt_entries) {
        if (e.sym == nullptr)
            continue;
        // The assignment uses the index given to p_lit_add, not the position in this loop. The two
        // must agree, or an address would land in another entry's row.
        const char *prefix = p_addr_prefix(e.ctype, e.whole, e.size, e.dims);
        p_indent();
        if (lt_char_host(e.ctype))
            p_gen_printf("vlm_littab[%d].litaddr = %s%s;\n", e.index, prefix, e.text.c_str());
        else
            p_gen_printf("vlm_littab[%d].litaddr = %s(%s);\n", e.index, prefix, e.text.c_str());
    }
}

void p_gen_littab(int count)
{
    p_indent();
    // One row more than count is allocated for the closing zeros: count 3 gives four rows, 0 to 2
    // bound and row 3 the end. The loop below follows the list, so count must equal its size.
    p_gen_printf("vlm_littab = (vlm_literal_t *) sqli_mt_alloc_literal%s(TARNINTVERSION, %d%s);\n",
                 p_gen_tcb(), count + 1, p_gen_ctxarg());
    int row = 0;
    for (const lit_entry &e : lt_entries) {
        p_indent();
        // Host variables are tested first, so that their type codes cannot be mistaken for a mark
        // or a constructor.
        if (e.sym != nullptr) {
            const char *prefix = p_addr_prefix(e.ctype, e.whole, e.size, e.dims);
            if (e.ctype == CSTRINGTYPE)
                p_gen_printf("sqli_mt_litbind(TARNINTVERSION, &vlm_littab[%d],%s%s,%d, "
                             "sizeof(%s),0,%d);\n",
                             row, prefix, e.text.c_str(), e.type, e.text.c_str(), e.literal);
            else
                p_gen_printf("sqli_mt_litbind(TARNINTVERSION, &vlm_littab[%d],%s(%s),%d, "
                             "sizeof(%s),0,%d);\n",
                             row, prefix, e.text.c_str(), e.type, e.text.c_str(), e.literal);
        } else if (lt_ctor(e.type)) {
            p_gen_printf("sqli_mt_litbind(TARNINTVERSION, &vlm_littab[%d], 0, %d, 0, 0, %d);\n",
                         row, e.type, e.literal);
        } else if (lt_mark(e.type)) {
            p_gen_printf("sqli_mt_litbind(TARNINTVERSION, &vlm_littab[%d], 0, %d, %d, %d, %d);\n",
                         row, e.type, static_cast<int>(e.length), static_cast<int>(e.qual),
                         e.literal);
        } else if (e.type == 0) {
            p_gen_printf("sqli_mt_litbind(TARNINTVERSION, &vlm_littab[%d], %s, %d, %d, %d, %d);\n",
                         row, e.text.c_str(), 0, static_cast<int>(e.length),
                         static_cast<int>(e.qual), e.literal);
        } else {
            p_gen_printf("sqli_mt_litbind(TARNINTVERSION, &vlm_littab[%d], \"%s\", %d, %d, %d, "
                         "%d);\n",
                         row, e.text.c_str(), e.type, static_cast<int>(e.length),
                         static_cast<int>(e.qual), e.literal);
        }
        ++row;
    }
    p_indent();
    // row has now passed the last entry and addresses the extra row.
    p_gen_printf("sqli_mt_litbind(TARNINTVERSION, &vlm_littab[%d], 0, 0, 0, 0, 0);\n", row);
}

// ---- Name list -----------------------------------------------------------------------------

void p_nmlist_add(const char *name, int keep_case)
{
    std::string n = name != nullptr ? name : "";
    // Longer names are cut to the 128 characters of a table entry. A null name is stored as an
    // empty one, and duplicates are kept.
    if (n.size() > 128)
        n.resize(128);
    if (keep_case == 0)
        for (char &c : n)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    nm_names.push_back(std::move(n));
}

int p_nmlist_count() { return static_cast<int>(nm_names.size()); }

int p_gen_nmlist()
{
    // Nothing is written for an empty list, which is not an error; nmlist_arg then passes the null
    // pointer.
    if (nm_names.empty())
        return 0;
    p_indent();
    p_puts("static vlm_namelist_t vlm_nmlist[]={\n");
    for (const std::string &n : nm_names) {
        // The check runs while the table is being written, so after -1 the initializer is left
        // open and the caller must not go on to write its call.
        if (n.find('.') != std::string::npos) {
            p_error(-33051, ".");
            return -1;
        }
        std::string padded = n;
        // Padding comes before escaping, so an entry is 128 characters wide in the compiled table
        // however many escapes it needs: id gets 126 blanks.
        padded.resize(128, ' ');
        p_indent();
        p_gen_printf("{\"%s\"},\n", nm_c_text(padded).c_str());
    }
    p_indent();
    p_puts("{{0}}};\n");
    return 0;
}

void p_nmlist_free() { nm_names.clear(); }

// ---- Type-description tables ---------------------------------------------------------------

int p_typerow_add(int seqno, int level, int parent, const char *field, int field_no, int type,
                  int32_t length, const char *xname, const char *xowner, int keep_case)
{
    tr_current->push_back(type_row{});
    type_row &r = tr_current->back();
    r.seqno = seqno;
    r.level = level;
    r.parent = parent;
    r.field_no = field_no;
    r.type = type;
    r.length = length;
    r.keep_case = keep_case;
    // The texts are checked in this order, so a failing xname leaves the field set and the owner
    // unset.
    const struct {
        const char *text;
        std::string *to;
        bool *has;
    } texts[] = {{field, &r.field, &r.has_field}, {xname, &r.xname, &r.has_xname},
                 {xowner, &r.xowner, &r.has_xowner}};
    for (const auto &t : texts) {
        if (t.text == nullptr)
            continue;
        // A text of 128 characters is accepted and one of 129 is refused.
        if (std::strlen(t.text) > 128) {
            p_error(-33025, t.text);
            return -1;
        }
        *t.to = t.text;
        *t.has = true;
    }
    return 0;
}

int p_typerow_count() { return static_cast<int>(tr_current->size()); }

void p_gen_typerow_table(const char *name, int inline_table)
{
    // An empty list writes no table at all, not even the closing row.
    if (tr_current->empty())
        return;
    p_gen_indent_n += 2;
    p_indent();
    p_gen_printf("struct vlm_typerow_struct %s[]=\n", name != nullptr ? name : "");
    p_indent();
    p_puts("{\n");
    p_gen_indent_n += 2;
    for (const type_row &r : *tr_current)
        tr_write_row(r);
    p_indent();
    p_puts("{0,0,0,0,{0},0,0,0,0,0,0,{0},0,{0},0,0}\n");
    p_gen_indent_n -= 2;
    p_indent();
    // The inline form ends without a semicolon, so the caller can continue the same declaration
    // after the initializer.
    p_puts(inline_table != 0 ? "}" : "};\n");
    // The indentation is set to 0, not back to what it was on entry.
    p_gen_indent_n = 0;
}

void p_typerow_save(const char *name)
{
    if (name == nullptr)
        return;
    // The first save of a name wins. A repeat returns before the current rows are moved, so they
    // stay in the current list.
    for (const saved_desc &s : tr_saved)
        if (s.name == name)
            return;
    saved_desc d;
    d.name = name;
    // For a declaration of a and b, a takes the collected rows and leaves a new empty list; b then
    // finds that list empty and shares the rows saved last. The names of one declaration must
    // therefore be saved one after another.
    if (!tr_current->empty()) {
        d.rows = tr_current;
        tr_current = std::make_shared<row_list>();
    } else if (!tr_saved.empty()) {
        d.rows = tr_saved.back().rows;
    } else {
        d.rows = std::make_shared<row_list>();
    }
    tr_saved.push_back(std::move(d));
}

void p_gen_typerow_named(const char *name)
{
    if (name == nullptr)
        return;
    for (const saved_desc &s : tr_saved) {
        if (s.name != name)
            continue;
        // The table writer reads tr_current, so the saved rows are put in its place for the call
        // and the list being collected is put back afterwards. An unknown name writes nothing.
        std::shared_ptr<row_list> kept = tr_current;
        tr_current = s.rows;
        p_gen_typerow_table(name, 0);
        tr_current = kept;
        return;
    }
}

// Saved rows are not affected, because p_typerow_save replaces the current list when it gives one
// away.
void p_typerow_free() { tr_current->clear(); }

// Rows shared by several names are released when the last of those names goes.
void p_typerow_free_all() { tr_saved.clear(); }
