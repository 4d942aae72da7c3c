// Writing the declarations of a declare section again, from their records, with the kit's
// C types: the qualifier of every DATETIME and INTERVAL variable (in an initializer at file
// scope and for static variables, through temporaries in blocks), the null start of var-binary
// and lvarchar-pointer variables, the thread context of SQLCONTEXT variables in -thread mode,
// and the type tables of typed collection and row variables.
#include "decl_nodes.h"
#include "host_symbols.h"
#include "sql_lexer.h"
#include "tarnc.h"

#include "sqltypes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns declaration records back into C text. p_chk_declare_section walks a list and hands
// declarations and braces to p_print_decl, which writes the leading words, a structure's body, the
// declarators and the terminator; a body's members go through p_print_decl again with PF_MEMBER.
// Declarators are matched with symbol entries, and the entry's type decides what start value the
// variable needs. p_decl_initializer writes that value in place for file-scope and static
// variables and otherwise queues the variable, so p_emit_deferred must run after the terminator
// and before p_pending_free empties the queue. The indent, the temporary counter and the current
// storage class are shared globals.
char p_ctx_name[P_DESC_NAME_MAX + 1] = "";
int p_temp_count = 0;
int p_ansi_end_comma = 0;

// code2 matters only for short, long and FIXED BINARY. In the last case the result can be the
// caller's own structure_name pointer, so it lives no longer than that string and is null if that
// was null.
const char *p_ctype_text(int code, int code2, const char *structure_name)
{
    switch (code) {
    case CCHARTYPE: case CFIXCHARTYPE: case CSTRINGTYPE: case CVARCHARTYPE: case CFILETYPE:
    case CLVARCHARTYPE: case CBOOLEANTYPE:
        return "  char";
    case CSHORTTYPE:
        return code2 == 85 ? "short int" : "short";
    case CINTTYPE:
        return "int";
    case CLONGTYPE:
        return code2 == 86 ? "long int" : "long";
    case CFLOATTYPE:
        return "float";
    case CDOUBLETYPE:
        return "double";
    case CDECIMALTYPE: case CMONEYTYPE:
        return "  dec_t";
    case CDATETYPE:
        // The runtime stores a day number in 4 bytes: a long would keep stale upper bytes.
        return "  int";
    case CDATETIMETYPE:
        return "  dtime_t";
    case CLOCTYPE:
        return "  loc_t";
    case CINTERVALTYPE:
        return "  intrvl_t";
    case CINT8TYPE:
        return "  vlm_int8_t";
    // The star is part of this text, so the declarator code adds none for collections and rows.
    case CCOLLECTIONTYPE: case CROWTYPE:
        return "  vlm_collection_t *";
    case CFIXEDBINARYTYPE:
        if (code2 == 82)
            return "  vlm_lo_stat_t";
        if (code2 == 83)
            return "  vlm_lo_create_spec_t";
        return structure_name;
    // No star here: dp_print_declarator adds one for a var binary, and an lvarchar pointer takes
    // its own from the declarator.
    case CVARBINARYTYPE: case CLVARCHARPTRTYPE:
        return "  void";
    case 91:
        return "void";
    default:
        return nullptr;
    }
}

namespace {

constexpr int PF_MORE = 1;      // a further declarator of the same declaration
constexpr int PF_PARAM = 2;     // a PARAMETER declaration
constexpr int PF_MEMBER = 4;    // a structure member
constexpr int PF_NOSYM = 8;     // no symbol entries are looked up

// The C host type code of an entry, without the typed and client marks.
int dp_code(int type)
{
    // The 0x8000 mark makes a 16-bit type negative: 0x8005 is held as -32763, and the mask gives 5
    // back. The bound of -4 keeps the small negative codes of structures, unions and typedef names
    // out of the mask.
    if (type < -4)
        type &= 0x7fff;
    // Bit 0x80 is stripped only if a collection or row code is left; other codes with that bit
    // pass through unchanged.
    if (type > 0 && (type & 0x80) != 0 &&
        ((type & 0x7f) == CCOLLECTIONTYPE || (type & 0x7f) == CROWTYPE))
        type &= 0x7f;
    return type;
}

int dp_type(const p_sym *e) { return dp_code(p_sym_basetype(e->sy_type, e->sy_typedef)); }

bool dp_chartype(int t)
{
    return t == CCHARTYPE || t == CSTRINGTYPE || t == CFIXCHARTYPE || t == CVARCHARTYPE ||
           t == CFILETYPE || t == CLVARCHARTYPE;
}

bool dp_lvarchar(int t)
{
    return t == CLVARCHARTYPE || t == CLVARCHARPTRTYPE || t == vlm_sql::SQLLVARCHAR;
}

bool dp_qualified_type(int t) { return t == CDATETIMETYPE || t == CINTERVALTYPE; }

bool dp_struct_type(int t) { return t == -2 || t == -4; }

// The variable gets its initializer in its declaration (file scope or static).
bool dp_static_init(const p_sym *e) { return p_scope_depth == 0 || e->sy_storage == 2; }

void dp_indent_by(int n)
{
    // The indent is a global shared with the rest of the output, so each step in needs a matching
    // step out on the same path.
    p_gen_indent_n += n;
}

void dp_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

void dp_printf(const char *format, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, format);
    va_list again;
    // The first formatting pass uses up ap, so a second pass for long text needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    // n leaves out the terminating null, so 255 characters still fit the stack buffer and 256 take
    // the string below.
    if (static_cast<size_t>(n) < sizeof small) {
        p_write(small, static_cast<size_t>(n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        p_write(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

const char *dp_name_text(const void *name)
{
    const auto *n = static_cast<const p_name *>(name);
    return n != nullptr && n->text != nullptr ? n->text : "";
}

const char *dp_subscript_text(const p_expr *e)
{
    // An empty subscript gives "", so an array declared with [] prints as [] again, and
    // dp_print_declarator can recognise it.
    if (e == nullptr || e->operands == nullptr)
        return "";
    const auto *o = static_cast<const p_operand *>(e->operands);
    return dp_name_text(reinterpret_cast<const p_name *>(o->value));
}

const char *dp_initializer(const p_hostref *h)
{
    // Null means there is no initializer, while "" means one without text; callers test for null
    // to decide whether a start value is still needed.
    if (h->initializer == nullptr)
        return nullptr;
    return dp_name_text(reinterpret_cast<const p_name *>(h->initializer->value));
}

const char *dp_declared_name(const p_hostref *h)
{
    return h->components != nullptr && h->components->name != nullptr
               ? h->components->name->text
               : nullptr;
}

int dp_star_count(const p_hostref *h)
{
    int n = 0;
    for (const p_name *s = h->stars; s != nullptr; s = s->next)
        ++n;
    return n;
}

// The symbol entry of a declarator, as the declaration's kind and place find it.
p_sym *dp_entry(const p_decl *d, const p_hostref *h, p_sym *structure, int flags)
{
    const char *name = h != nullptr ? dp_declared_name(h) : nullptr;
    if ((flags & PF_NOSYM) != 0 || name == nullptr)
        return nullptr;
    // A member is looked up in its structure's own list first, so a variable or typedef of the
    // same name outside cannot be taken for it.
    if (structure != nullptr)
        return p_sym_find(name, p_sym_memberlist(structure));
    if (d->kind == P_DECL_TYPEDEF)
        return p_typedef_lookup(name);
    return p_sym_lookup(name);
}

void dp_line()
{
    p_sync_lineno();
    p_gen_line();
}

// ---- qualifier and pointer initializers ------------------------------------------------

bool dp_has_qualifier(const p_sym *e, int depth = 0);

bool dp_members_qualified(const p_sym *first, int depth)
{
    for (const p_sym *m = first; m != nullptr; m = m->sy_next)
        if (dp_has_qualifier(m, depth + 1))
            return true;
    return false;
}

bool dp_has_qualifier(const p_sym *e, int depth)
{
    const int t = dp_type(e);
    // A zero size means no qualifier is known, so there is nothing to initialize.
    if (dp_qualified_type(t))
        return p_sym_size(e) != 0;
    // Only a structure held by value is searched. Stopping at pointers also ends the descent for a
    // structure that points to its own kind, and depth 64 bounds the rest.
    if (dp_struct_type(t) && p_sym_ptrs(e) == 0 && depth < 64)
        return dp_members_qualified(p_sym_memberlist(e), depth);
    return false;
}

// Tells whether a structure's members can be written as one brace list. The list gets a single
// entry per member, so an array member would shift the values after it: char name[20] passes
// because it is written as {0}, but int v[3] fails. Nested structures are checked the same way.
bool dp_struct_static_ok(const p_sym *first, int depth = 0)
{
    for (const p_sym *m = first; m != nullptr; m = m->sy_next) {
        const int t = dp_type(m);
        const int dims = p_sym_dims(m);
        if (dp_chartype(t)) {
            if (dims >= 2)
                return false;
        } else if (t == -4 && p_scope_depth == 0) {
            return false;
        } else if (dp_struct_type(t) && p_sym_ptrs(m) == 0) {
            if (depth >= 64 || !dp_struct_static_ok(p_sym_memberlist(m), depth + 1))
                return false;
        } else if (dims > 0) {
            return false;
        }
    }
    return true;
}

void dp_init_qualifiers(const p_sym *e, const char *name, bool in_aggr, bool sep, bool stat);

// The members of a structure, or of one element of an array of them, under base.
void dp_init_members(const p_sym *e, const std::string &base, bool stat)
{
    for (p_sym *m = p_sym_memberlist(e); m != nullptr; m = m->sy_next) {
        const std::string member = p_fmt_member(base.c_str(), 0, m->sy_name);
        // stat is passed as in_aggr too: static members become entries of a brace list, the others
        // become separate statements on the member's full name.
        dp_init_qualifiers(m, member.c_str(), stat, false, stat);
        m->sy_mark = 0;
    }
}

std::string dp_element(const char *name, int i)
{
    return std::string(name) + "[" + std::to_string(i) + "]";
}

// In static mode this writes nested braces, one level per structure and one more per array
// element. Otherwise it writes nothing itself and only descends to the members, and a pointer to a
// structure is skipped because the declaration creates no structure behind it.
void dp_init_struct(const p_sym *e, const char *name, bool in_aggr, bool stat)
{
    const int t = dp_type(e);
    const int ptrs = p_sym_ptrs(e);
    const int count = p_sym_dims(e) == 1 ? p_sym_arrlen(e) : 0;
    if (!stat) {
        if (ptrs != 0)
            return;
        // For an array a of two structures the members are set under a[0] and then a[1].
        if (count > 0)
            for (int i = 0; i < count; ++i)
                dp_init_members(e, dp_element(name, i), false);
        else
            dp_init_members(e, name, false);
        return;
    }
    if (t == -4 && p_scope_depth == 0)
        return;
    if (!in_aggr)
        p_puts(" =\n");
    if (ptrs != 0) {
        p_indent();
        p_putc('0');
    } else {
        p_indent();
        p_puts("{\n");
        dp_indent_by(2);
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                if (i > 0)
                    p_puts(",\n");
                p_indent();
                p_puts("{\n");
                dp_indent_by(2);
                dp_init_members(e, dp_element(name, i), true);
                dp_indent_by(-2);
                p_indent();
                p_putc('}');
            }
            p_putc('\n');
        } else {
            dp_init_members(e, name, true);
        }
        dp_indent_by(-2);
        p_indent();
        p_putc('}');
    }
    // The comma follows whether or not more members come; C accepts a trailing comma in a brace
    // list, so no member has to know if it is the last.
    if (in_aggr)
        p_puts(",\n");
}

void dp_init_qualified(const p_sym *e, const char *name, bool in_aggr, bool sep, bool stat)
{
    const int t = dp_type(e);
    const int ptrs = p_sym_ptrs(e);
    const int dims = p_sym_dims(e);
    if (dims > 1) {
        p_warning(-33206, name);
        return;
    }
    const int32_t qual = ptrs == 0 ? p_sym_size(e) : e->sy_size;
    char qtext[16] = "";
    // A pointer leaves qtext empty, so it gets a 0 inside a brace list and nothing elsewhere.
    // Sixteen bytes hold any 32-bit number with its sign.
    if (ptrs == 0 && qual != 0)
        std::snprintf(qtext, sizeof qtext, "%d", static_cast<int>(qual));
    const char *prefix = t == CDATETIMETYPE ? "dt" : "in";
    const int count = p_sym_arrlen(e);
    const bool array = dims == 1;
    if (stat) {
        // Inside a brace list something must be written even without a qualifier, or the later
        // members would take the wrong values.
        if (in_aggr) {
            p_indent();
            if (ptrs != 0)
                p_puts("0,");
            else if (qtext[0] != '\0')
                dp_printf("{%s},", qtext);
            else
                p_puts("{0},");
            p_putc('\n');
        } else if (qtext[0] != '\0' && array) {
            // One braced qualifier per element: with two elements and qualifier 10 the text is = {
            // {10}, {10} }, spread over lines.
            p_puts(" = {\n");
            for (int i = 0; i < count; ++i) {
                p_indent();
                dp_printf("{%s}", qtext);
                if (i + 1 < count)
                    p_putc(',');
                p_putc('\n');
            }
            p_indent();
            p_puts(" }");
        } else if (qtext[0] != '\0') {
            dp_printf(" = {%s}", qtext);
        }
        return;
    }
    if (qtext[0] == '\0')
        return;
    // With sep set, the statement before is still open, so it is closed here and this one is left
    // open for the caller. Without sep this one closes itself. Either way there is one semicolon
    // between statements.
    if (sep)
        p_puts(";\n");
    dp_line();
    p_indent();
    // A single temporary sets the whole array through a chained assignment, as in short __itarn0__
    // VLM_SETONLY = d[0].dt_qual = d[1].dt_qual = 10. Being a declaration, it can stand between
    // other declarations in a block, even in C that wants those before any statement. The counter
    // keeps the temporary names apart.
    if (array) {
        dp_printf(" short __itarn%d__ VLM_SETONLY\n", p_temp_count++);
        dp_indent_by(2);
        for (int i = 0; i < count; ++i) {
            p_indent();
            dp_printf(" = %s[%d].%s_qual\n", name, i, prefix);
        }
        dp_indent_by(-2);
        p_indent();
        dp_printf(" = %s", qtext);
        if (!sep)
            p_puts(";\n");
    } else {
        dp_printf(" short __itarn%d__ VLM_SETONLY = %s.%s_qual = %s", p_temp_count++, name, prefix,
                  qtext);
        if (!sep)
            p_puts(";\n");
    }
}

// Sends dates and intervals, structures and all other types to their own text. For other types
// there is output only within a static brace list, where a zero entry holds the member's place so
// that the qualifiers behind it reach the right members.
void dp_init_qualifiers(const p_sym *e, const char *name, bool in_aggr, bool sep, bool stat)
{
    const int t = dp_type(e);
    if (dp_qualified_type(t)) {
        dp_init_qualified(e, name, in_aggr, sep, stat);
        return;
    }
    if (dp_struct_type(t)) {
        dp_init_struct(e, name, in_aggr, stat);
        return;
    }
    // Everything else has a placeholder in a structure's aggregate.
    if (!(stat && in_aggr))
        return;
    const int ptrs = p_sym_ptrs(e);
    p_indent();
    // Arrays of characters and types that are C structures need a braced zero; pointers and plain
    // numbers take a bare one.
    if (dp_chartype(t))
        p_puts(p_sym_dims(e) > 0 ? "{0}," : "0,");
    else if (t == CDECIMALTYPE || t == CMONEYTYPE || t == CLOCTYPE)
        p_puts(ptrs != 0 ? "0," : "{0},");
    else
        p_puts("0,");
    p_putc('\n');
}

void dp_init_pointer(const p_sym *e, const char *name, bool sep)
{
    // Where the declaration itself can carry the value, a plain = 0 is enough; in a block a void *
    // temporary does the assignment after the declaration instead.
    if (dp_static_init(e)) {
        dp_printf(" = %s", "0");
        return;
    }
    if (sep)
        p_puts(";\n");
    dp_line();
    p_indent();
    dp_printf(" void * __itarn%d__ VLM_SETONLY = %s = %s", p_temp_count++, name, "0");
    if (!sep)
        p_puts(";\n");
}

// A var binary, and an lvarchar pointer without size, start as null pointers.
bool dp_pointer_init(const p_sym *e)
{
    const int t = dp_type(e);
    return t == CVARBINARYTYPE ||
           (t == CLVARCHARPTRTYPE && p_sym_size(e) == 0 && p_sym_ptrs(e) == 1);
}

void dp_initialize(const p_sym *e, const char *name, bool stat)
{
    // Pointers are tested first because dp_init_qualifiers writes nothing for them outside a brace
    // list.
    if (dp_pointer_init(e)) {
        dp_init_pointer(e, name, false);
        return;
    }
    dp_init_qualifiers(e, name, false, false, stat);
}

// ---- declarations ---------------------------------------------------------------------

int dp_print_struct(const p_typespec *t, p_sym *entry, int flags);

void dp_type_words(const p_decl *d)
{
    static const char *const storage[] = {"", "auto ", "static ", "extern ", "register "};
    if (d->kind == P_DECL_TYPEDEF)
        p_puts("typedef ");
    // The range test keeps the class a valid index into the table; 0 or an unknown class writes no
    // word.
    if (d->storage != nullptr && d->storage->sclass >= 1 && d->storage->sclass <= 4)
        p_puts(storage[d->storage->sclass]);
    switch (d->qualifier) {
    case 80: p_puts("volatile "); break;
    case 81: p_puts("const "); break;
    case 92: p_puts("signed "); break;
    case 93: p_puts("unsigned "); break;
    default: break;
    }
}

// The platform extension and type text of a declarator (the body of a structure came first;
// an unknown code is reported on standard output and writes nothing).
void dp_type_text(const p_decl *d, int code, const char *name)
{
    const p_typespec *t = d->type;
    if (d->storage != nullptr && d->storage->extension != nullptr)
        dp_printf("@(%s) ", d->storage->extension);
    if (dp_struct_type(t->code))
        return;   // the body came first
    // A typedef name is written as the user gave it, not replaced by the type behind it.
    if (t->code == -3) {
        p_puts(t->typedef_name != nullptr ? t->typedef_name : "");
        return;
    }
    // In -thread mode the name is noted both here and in the generator, cut to P_DESC_NAME_MAX
    // characters if longer.
    if (t->code == 121 && t->code2 == 95 && p_thread != 0 && name != nullptr) {
        std::snprintf(p_ctx_name, sizeof p_ctx_name, "%s", name);
        p_gen_set_context(name);
    }
    // An empty string stands in for a missing structure name, so that a FIXED BINARY without one
    // is not reported as an unknown type.
    const char *text = p_ctype_text(code, t->code2,
                                    t->structure_name != nullptr ? t->structure_name : "");
    if (text == nullptr) {
        std::printf("type unknown %d\n", code);
        return;
    }
    // A structure name comes back bare, while the texts for 82 and 83 bring their own two blanks.
    if (code == CFIXEDBINARYTYPE && t->code2 != 82 && t->code2 != 83)
        p_puts("  ");
    p_puts(text);
}

// These types need a statement or table right after their declaration, so in a block a further
// declarator cannot simply follow a comma.
bool dp_restarts(int t)
{
    return dp_qualified_type(t) || t == CCOLLECTIONTYPE || t == CROWTYPE ||
           t == CVARBINARYTYPE;
}

// Fails before writing anything if a symbol entry was expected and not found. The path is type
// text, declarator, then start value; collections and rows leave early with their type table.
int dp_print_declarator(const p_decl *d, const p_hostref *h, p_sym *e, int flags)
{
    if (e == nullptr && (flags & PF_NOSYM) == 0)
        return -1;
    const p_typespec *t = d->type;
    const char *name = dp_declared_name(h);
    const int stars = dp_star_count(h);
    int code = t->code;
    // The entry has the resolved type, so it overrides the record's code, except for structures
    // and typedef names, which are written by their own text.
    if (e != nullptr && !dp_struct_type(code) && code != -3)
        code = dp_type(e);
    // For the first declarator of a plain variable the entry decides whether an lvarchar is a
    // pointer. For further declarators, parameters and members a star decides, which changes the
    // type text from char to void.
    if (dp_lvarchar(code)) {
        if ((flags & (PF_MORE | PF_PARAM | PF_MEMBER | PF_NOSYM)) == 0) {
            if (e != nullptr && dp_type(e) == CLVARCHARPTRTYPE)
                code = CLVARCHARPTRTYPE;
        } else if (stars > 0) {
            code = CLVARCHARPTRTYPE;
        }
    }
    bool type_part = true;
    if ((flags & PF_MORE) != 0) {
        // In a block, a second DATETIME in the same declaration ends the first with a semicolon
        // and repeats the storage and type words. At file scope or for statics the values sit in
        // the declaration, so a comma will do.
        if (e == nullptr || dp_static_init(e) || !dp_restarts(dp_type(e))) {
            p_puts(", ");
            type_part = false;
        } else {
            p_puts(";\n");
            dp_type_words(d);
        }
    }
    if (type_part) {
        dp_type_text(d, code, name);
        if (h->extension != nullptr)
            dp_printf("@(%s)", h->extension);
        p_putc(' ');
    }
    // The declarator.
    const p_hostcomp *c = h->components;
    const p_expr *subs = c != nullptr ? c->subscripts : nullptr;
    bool subs_written = false;
    // Kind 90 is a parenthesised declarator such as (*f)(int): stars, name and inner_params go
    // inside the parentheses and params after them.
    if (h->kind == 90)
        p_putc('(');
    for (int i = 0; i < stars; ++i)
        p_putc('*');
    if (code == CVARBINARYTYPE)
        p_puts("* ");
    // An lvarchar declared as v[] is written as *v; the flag then keeps the empty brackets from
    // being written as well.
    if (dp_lvarchar(code) && stars == 0 && subs != nullptr && subs->next == nullptr &&
        dp_subscript_text(subs)[0] == '\0') {
        p_putc('*');
        subs_written = true;
    }
    p_puts(name != nullptr ? name : "");
    if (h->kind == 90) {
        p_puts(dp_name_text(h->inner_params));
        p_putc(')');
        p_puts(dp_name_text(h->params));
    }
    const char *init = dp_initializer(h);
    if (code == CCOLLECTIONTYPE || code == CROWTYPE) {
        if (init != nullptr)
            p_ehdo_assign(init);
        const std::string table = std::string("vlm_") + (name != nullptr ? name : "");
        // A parameter's table is only saved under its name here, since p_emit_param_typetables
        // writes it later. Other variables with a definition get theirs at once, starting from 0
        // if the user gave no initializer.
        if ((flags & PF_PARAM) != 0) {
            if (h->next != nullptr)
                p_puts(";\n");
            p_typerow_save(table.c_str());
        } else if (t->definition != nullptr) {
            if (init == nullptr)
                p_puts(" = 0");
            p_puts(";\n");
            p_gen_typerow_table(table.c_str(), 1);
            if (h->next != nullptr)
                p_puts(";\n");
        }
        // The mark makes sy_type negative; dp_code removes it again wherever the type is read
        // through dp_type.
        if (t->code2 == 84 && e != nullptr)
            e->sy_type = static_cast<int16_t>(e->sy_type | 0x8000);
        return 0;
    }
    if (!subs_written)
        for (const p_expr *s = subs; s != nullptr; s = s->next)
            dp_printf("[%s]", dp_subscript_text(s));
    if (init != nullptr)
        p_ehdo_assign(init);
    // C allows no initializer on a structure member, parameter or typedef, and one from the user
    // takes precedence over a generated one.
    if ((flags & (PF_MEMBER | PF_PARAM)) != 0 || init != nullptr || d->kind == P_DECL_TYPEDEF ||
        e == nullptr)
        return 0;
    if (p_thread != 0 && t->code == 121 && t->code2 == 95)
        p_puts(" = sqli_mt_gettcb()");
    else
        p_decl_initializer(e);
    return 0;
}

int dp_print_struct(const p_typespec *t, p_sym *entry, int flags)
{
    p_puts(t->code == -4 ? "union" : "struct");
    if (t->tag != nullptr) {
        p_putc(' ');
        p_puts(t->tag);
    }
    // Without components this is just a reference such as struct tag, and no body follows.
    if (t->components == nullptr)
        return 0;
    p_putc('\n');
    dp_indent_by(2);
    p_indent();
    p_puts("{\n");
    dp_indent_by(2);
    int rc = 0;
    for (const p_component *c = t->components; c != nullptr; c = c->next) {
        p_indent();
        // Only PF_NOSYM is handed down: the outer declaration's other flags say nothing about its
        // members. A failing member is remembered but does not stop the loop, so the closing brace
        // is still written.
        if (p_print_decl(c->member, entry, (flags & PF_NOSYM) | PF_MEMBER) != 0)
            rc = -1;
    }
    dp_indent_by(-2);
    p_indent();
    p_puts("} ");
    dp_indent_by(-2);
    return rc;
}

// The end of a declaration, in an ANSI parameter list a parameter's.
void dp_end_declaration()
{
    if (p_ansiparams <= 0) {
        p_puts(";\n");
        return;
    }
    // The counter drops by one per declaration. With two parameters left, no end comma and
    // parendepth 0, the first ends in a comma and the second in a semicolon; if a parenthesis is
    // still open, the last ends in a newline alone.
    if (p_ansi_end_comma != 0 && p_ansiparams == 1)
        p_puts(",\n");
    else if (p_ansi_end_comma == 0 && p_ansiparams == 1 && p_parendepth == 0)
        p_puts(";\n");
    else if (p_ansiparams > 1)
        p_puts(",\n");
    else
        p_putc('\n');
    --p_ansiparams;
}

} // namespace

void p_ehdo_assign(const char *text)
{
    const size_t n = std::strlen(text);
    if (n < 4096) {
        dp_printf(" = %s", text);
        return;
    }
    // Room for " = ", the text and the terminating null, rounded up to whole blocks of 4096: 8188
    // characters need 8192 bytes and get exactly that. text must not be null.
    const size_t size = (n + 3 + 4096) / 4096 * 4096;
    char *buf = static_cast<char *>(std::malloc(size));
    if (buf == nullptr) {
        std::fputs("p_ehdo_assign(): Memory allocation failed \n", stderr);
        std::exit(-1);
    }
    std::snprintf(buf, size, " = %s", text);
    p_puts(buf);
    std::free(buf);
}

int p_print_decl(const p_decl *d, p_sym *structure, int flags)
{
    if (d == nullptr)
        return -1;
    if (d->kind == P_DECL_LBRACE || d->kind == P_DECL_RBRACE) {
        dp_line();
        p_puts(d->kind == P_DECL_LBRACE ? "{\n" : "}\n");
        return 0;
    }
    if (d->type == nullptr)
        return -1;
    dp_type_words(d);
    // A declaration without names, such as a bare structure definition, has no entry to find, and
    // its members could not be looked up either.
    if (d->declarators == nullptr)
        flags |= PF_NOSYM;
    const p_typespec *t = d->type;
    if (dp_struct_type(t->code) &&
        dp_print_struct(t, dp_entry(d, d->declarators, structure, flags), flags) != 0)
        return -1;
    // Set only while the declarators are written and reset after the loop, so that the class does
    // not carry over to the next declaration.
    p_storage_class = d->storage != nullptr ? d->storage->sclass : 0;
    int rc = 0;
    int more = 0;
    for (const p_hostref *h = d->declarators; h != nullptr; h = h->next) {
        const int f = flags | more | (d->parameter != 0 ? PF_PARAM : 0);
        if (dp_print_declarator(d, h, dp_entry(d, h, structure, flags), f) != 0)
            rc = -1;
        const int code = t->code;
        // After a collection or row the next declarator writes its type again instead of
        // continuing behind a comma.
        if (code != CCOLLECTIONTYPE && code != CROWTYPE)
            more = PF_MORE;
    }
    p_storage_class = 0;
    // Members leave before the pending output; their start values are written as part of the
    // variable that holds the structure.
    if ((flags & PF_MEMBER) != 0) {
        p_puts(";\n");
        return rc;
    }
    dp_end_declaration();
    // The deferred assignments are statements of their own, so they can come only after the
    // terminator. The list is then cleared, or the next declaration would write the same variables
    // again; for parameters it is kept until the routine body.
    p_emit_deferred();
    if ((flags & PF_PARAM) == 0 && d->parameter == 0) {
        p_pending_free();
        p_typerow_free();
    }
    return rc;
}

void p_decl_initializer(p_sym *e)
{
    // An extern declaration defines nothing: an initializer would make it a definition.
    if (e->sy_storage == 3)
        return;
    const int t = dp_type(e);
    const bool qualified = e->sy_ptrs == 0 && dp_has_qualifier(e);
    if (!qualified && t != CVARBINARYTYPE && t != CLVARCHARPTRTYPE)
        return;
    // Arrays of more than one dimension, arrays without a known length, and structures that do not
    // fit a brace list get a warning and no qualifier at all. The structure test applies in blocks
    // too.
    if (qualified) {
        const int dims = p_sym_dims(e);
        const bool lvarchar_sized = dp_lvarchar(t) && p_sym_size(e) != 0;
        if ((dp_struct_type(t) && !dp_struct_static_ok(p_sym_memberlist(e))) ||
            (dims > 1) || (dims > 0 && p_sym_arrlen(e) == 0 && !lvarchar_sized)) {
            p_warning(-33206, e->sy_name);
            return;
        }
    }
    if (dp_static_init(e)) {
        dp_initialize(e, e->sy_name, true);
        return;
    }
    // After the declaration's end: a copy waits on the pending list (none without memory).
    p_pending_add(e);
}

void p_init_qualifiers(const p_sym *e, const char *name, int in_aggr, int sep)
{
    // The entry's scope and storage, not the caller, choose between a brace list and assignments.
    dp_init_qualifiers(e, name, in_aggr != 0, sep != 0, dp_static_init(e));
}

void p_init_pointer(const p_sym *e, const char *name, int sep)
{
    dp_init_pointer(e, name, sep != 0);
}

void p_emit_deferred()
{
    for (const p_sym *e = p_decl_pendlist.first; e != nullptr; e = e->sy_next) {
        const int t = dp_type(e);
        if ((t == CCOLLECTIONTYPE || t == CROWTYPE) && e->sy_param != 0)
            continue;   // a parameter's type table, due at the routine body
        dp_initialize(e, e->sy_name, dp_static_init(e));
    }
}

void p_pending_free() { p_hvlist_clear(&p_decl_pendlist); }

void p_emit_param_typetables()
{
    // An empty list means no parameter is waiting, so the saved rows are left alone as well.
    if (p_decl_pendlist.first == nullptr)
        return;
    for (const p_sym *e = p_decl_pendlist.first; e != nullptr; e = e->sy_next) {
        const int t = dp_type(e);
        if (t == CCOLLECTIONTYPE || t == CROWTYPE)
            p_gen_typerow_named((std::string("vlm_") + e->sy_name).c_str());
    }
    // Both the saved rows and the list go once the tables are out, so the next routine starts with
    // neither.
    p_typerow_free_all();
    p_pending_free();
}

int p_chk_declare_section(const p_decl *list, p_sym *structure)
{
    for (const p_decl *d = list; d != nullptr; d = d->next) {
        if (d->kind != P_DECL_VAR && d->kind != P_DECL_TYPEDEF && d->kind != P_DECL_LBRACE &&
            d->kind != P_DECL_RBRACE)
            continue;
        // Members and predefined types are walked without output. The first declaration that fails
        // ends the walk, and those behind it are not written.
        if (structure == nullptr && !p_in_predefs && p_print_decl(d, nullptr, 0) != 0)
            return -1;
    }
    return 0;
}
