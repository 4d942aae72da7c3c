// The runtime call of each statement inside its generated block: the statement record, the
// descriptor structures over the host variables, and the call with its arguments; then the
// statement's values are reset and the block is closed.
#include "codegen/codegen.h"
#include "codegen/colltabs.h"
#include "host_symbols.h"
#include "tarnc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// These constants are source text pasted into the generated calls for arguments a statement has
// nothing for. The cast keeps each one a pointer even where the called function has no prototype
// in scope and a bare 0 would be passed as an int.
const char *const NO_SQLDA = "(vlm_sqlda_t *) 0";
const char *const NO_VALUES = "(struct value *) 0";
const char *const NO_SQLVAR = "(vlm_sqlvar_t *) 0";
const char *const NO_CHAR = "(char *) 0";
const char *const NO_NAMES = "(vlm_namelist_t *) 0";
const char *const NO_LITERALS = "(vlm_literal_t *) 0";

// The WHERE CURRENT OF cursor of the last UPDATE or DELETE on a collection variable.
const p_cname *g_current_of = nullptr;
// Used when the cursor has no name entry. p_gen_stmt_call takes the entry first, then this text,
// and empties both once a statement has used them.
std::string g_current_of_text;

// Says whether a prepared statement or a cursor belongs to a collection statement. A name has one
// entry, and a later setting overwrites it, so the value holds from that point in the source on.
struct coll_mark {
    std::string name;
    int mark;
};
std::vector<coll_mark> g_coll_marks;

// A null pointer and an empty string both count as not given, so callers can pass on either
// without a test of their own.
bool has(const char *t) { return t != nullptr && t[0] != '\0'; }
const char *or_none(const char *t, const char *none) { return has(t) ? t : none; }

std::string name_text(const p_gen_name &n)
{
    // An entry wins over text: cn_number 3 gives _Cn3, the identifier of a name constant in the
    // generated source. Without an entry the text is used as it stands, and null becomes an empty
    // string.
    if (n.entry != nullptr)
        return "_Cn" + std::to_string(static_cast<long>(n.entry->cn_number));
    return n.text != nullptr ? n.text : "";
}

// The call that finds a cursor or statement at run time by its name: kind 0 cursor, 1
// statement, 2 either; bit 0x100 for the writers that ask for it; 0x200 for a name constant
// of a program without -local.
std::string locate(const p_gen_name &n, int word)
{
    // Kind and bits are joined in one number. A statement asked for with 0x100 is 257, and with a
    // name entry and no -local it is written as 257 + 512 = 769.
    if (n.entry != nullptr && p_local == 0)
        word |= 0x200;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", word);
    // The context argument is pasted with no comma before it, here and in the other calls, so
    // p_gen_ctxarg has to bring its own comma whenever it is not empty.
    return std::string("sqli_curs_locate") + p_gen_tcb() + "(TARNINTVERSION, (char *) " +
           name_text(n) + ", " + buf + p_gen_ctxarg() + ")";
}

// The values every writer consumes.
void reset_statement()
{
    // These values are globals shared with the parser side, so whatever stayed here would be bound
    // to, or described in, the next statement's call.
    p_hvlist_clear(&p_hv_inputs);
    p_hvlist_clear(&p_hv_outputs);
    p_clear_descs();
    p_stmt_type = -1;
    p_coll_stmt = 0;
    p_insert_at.clear();
    p_lit_free();
    p_nmlist_free();
}

// The literal table argument, and under -thread the table's release after the call (the
// runtime copies what it keeps).
const char *littab_arg() { return p_lit_count() > 0 ? "vlm_littab" : NO_LITERALS; }
// Like littab_arg, this reads the list's count while the call is being written. The lists must
// therefore still be full at that point, and the table already written, or the call would name an
// array that does not exist.
const char *nmlist_arg() { return p_nmlist_count() > 0 ? "vlm_nmlist" : NO_NAMES; }

// The test matches the condition under which the threaded writers allocate the table. It reads the
// literal count, so it has to run before finish() empties the list. The static table is an array
// and must not be freed.
void littab_release()
{
    if (p_thread != 0 && p_coll_stmt != 0 && p_lit_count() > 0) {
        p_indent();
        p_puts("SqlFreeMem(vlm_littab, 2);\n");
    }
}

// -thread: the name list and the literal pointer's declaration of a collection statement.
// 0, or -1 after the name list's diagnostic.
int coll_thread_decls()
{
    // An ordinary statement writes no name table, so the list is dropped here and nmlist_arg then
    // gives the null pointer.
    if (p_coll_stmt == 0) {
        p_nmlist_free();
        return 0;
    }
    // The name list is a static array in the threaded form too, since it holds constant text and
    // no addresses of variables.
    if (p_gen_nmlist() != 0)
        return -1;
    // Just the pointer is declared here. p_gen_littab allocates and fills it later, after the
    // block's remaining declarations, because older C takes no declaration after a statement.
    if (p_lit_count() > 0) {
        p_indent();
        p_puts("vlm_literal_t *vlm_littab;\n");
    }
    return 0;
}

// Static form: the literal table and the name list of a collection statement, else both
// discarded.  0, or -1 after the name list's diagnostic.
int coll_static_tables(bool literals)
{
    // With both lists emptied, the argument helpers write null pointers, so the call cannot refer
    // to tables that were not written.
    if (p_coll_stmt == 0) {
        p_lit_free();
        p_nmlist_free();
        return 0;
    }
    // SELECT INTO passes false: its call takes no literal table.
    if (literals && p_lit_count() > 0)
        p_gen_littab_open();
    // Only the name list can fail, so its result stands for both tables.
    return p_gen_nmlist();
}

// Failed statements leave through here as well: their block is closed without a call in it, and
// their values are dropped just as after a complete one.
void finish()
{
    reset_statement();
    p_block_close();
}

// The descriptor-structure pointer given in place of host variables (USING or INTO), or the
// null descriptor.
std::string pointer_desc(const p_descref &d)
{
    // Kind 0 holds a C expression for a structure pointer and kind 1 a descriptor's name. Each
    // helper answers for its own kind and gives null for the other, so a call that has both
    // arguments gets at most one of them filled from a descriptor.
    if (d.kind == 0 && d.name[0] != '\0')
        return d.name;
    return NO_SQLDA;
}

std::string named_desc(const p_descref &d)
{
    if (d.kind == 1 && d.name[0] != '\0')
        return d.name;
    return NO_CHAR;
}

// The two host-variable sides of a call and their descriptor-structure arguments.
struct sides {
    // One counter is handed to each writer of a structure in the block, including the fetch
    // specification, so that input, output and fetch structures get different names.
    int counter = 0;
    p_bind_entry *ie = nullptr;
    p_bind_entry *oe = nullptr;
    int irows = 0, orows = 0;
    int icount = 0, ocount = 0;
    std::string iname, oname;   // -thread: the structures' names
    std::string iarg, oarg;
    // The struct owns both binding arrays, which are released on early returns too. A copy would
    // release them twice, so it is passed by reference.
    ~sides()
    {
        p_bind_free(ie);
        p_bind_free(oe);
    }
};

// Static form: each side's array with its structure, then the assignments of both.
void static_sides(sides &s, bool in, bool out, const std::string &ifall, const std::string &ofall)
{
    // The given pointers are set first and replaced just where rows were really written. Host
    // variables therefore win over a descriptor, and a list that yields no rows still leaves a
    // valid argument.
    s.iarg = ifall;
    s.oarg = ofall;
    if (in && p_hv_inputs.first != nullptr) {
        s.ie = p_gen_bind_array(&p_hv_inputs, 'i', &s.irows);
        if (s.irows > 0)
            s.iarg = p_gen_sqlda_static(s.irows, 'i', &s.counter);
    }
    if (out && p_hv_outputs.first != nullptr) {
        s.oe = p_gen_bind_array(&p_hv_outputs, 'o', &s.orows);
        if (s.orows > 0)
            s.oarg = p_gen_sqlda_static(s.orows, 'o', &s.counter);
    }
    // Assignments are statements, so they wait until the arrays and structures of both sides have
    // been declared.
    p_gen_bind_assign(s.ie, 'i');
    p_gen_bind_assign(s.oe, 'o');
}

// A side that is not wanted gets count 0 and an empty name, and the later steps test these to skip
// it. Both structures are declared before anything is allocated, which keeps declarations ahead of
// statements.
void thread_decls(sides &s, bool in, bool out)
{
    s.icount = in ? p_hv_count(&p_hv_inputs) : 0;
    s.ocount = out ? p_hv_count(&p_hv_outputs) : 0;
    if (s.icount > 0)
        s.iname = p_gen_sqlda_decl(&s.counter);
    if (s.ocount > 0)
        s.oname = p_gen_sqlda_decl(&s.counter);
}

// Allocates and binds one side completely, so the caller decides which side comes first. A side
// without host variables writes nothing, so callers can ask for both without a test. thread_decls
// must have run, since it sets the names and counts used here.
void thread_bind(sides &s, char side)
{
    if (side == 'i' && s.icount > 0) {
        p_gen_sqlda_alloc(s.iname, 'i', s.icount);
        p_gen_mt_binds(&p_hv_inputs, 'i');
    } else if (side == 'o' && s.ocount > 0) {
        p_gen_sqlda_alloc(s.oname, 'o', s.ocount);
        p_gen_mt_binds(&p_hv_outputs, 'o');
    }
}

// -thread: declared, allocated, then bound (input side first).
void thread_sides(sides &s, bool in, bool out, const std::string &ifall, const std::string &ofall)
{
    // Unlike two thread_bind calls, this allocates both structures before it binds either one.
    thread_decls(s, in, out);
    if (s.icount > 0)
        p_gen_sqlda_alloc(s.iname, 'i', s.icount);
    if (s.ocount > 0)
        p_gen_sqlda_alloc(s.oname, 'o', s.ocount);
    if (s.icount > 0)
        p_gen_mt_binds(&p_hv_inputs, 'i');
    if (s.ocount > 0)
        p_gen_mt_binds(&p_hv_outputs, 'o');
    // Structures built from host variables take precedence over the caller's pointer, as in the
    // static form.
    s.iarg = s.icount > 0 ? s.iname : ifall;
    s.oarg = s.ocount > 0 ? s.oname : ofall;
}

std::string sqlvar_arg(const std::string &name)
{
    // Callers write a (vlm_sqlvar_t *) cast in front of this text, so the bare 0 becomes a null
    // pointer of the right type. A structure named d gives d->sqlvar, its array of variables.
    return name.empty() ? std::string(" 0") : name + "->sqlvar";
}

} // namespace

void p_set_current_of(const p_cname *entry, const char *text)
{
    // The entry is kept as a pointer and must outlive the next collection UPDATE or DELETE, while
    // the text is copied. Passing null for both forgets the cursor.
    g_current_of = entry;
    g_current_of_text = text != nullptr ? text : "";
}

int p_coll_mark(const char *name)
{
    // A name that was never marked gives 0, the same answer as one marked 0. The name must not be
    // null here, since it is compared as a string.
    for (const coll_mark &m : g_coll_marks)
        if (m.name == name)
            return m.mark;
    return 0;
}

void p_coll_mark_set(const char *name, int mark)
{
    if (name == nullptr)
        return;
    // Overwriting matters when a name is prepared again: an ordinary statement must be able to
    // take back the mark a collection statement left on the same name.
    for (coll_mark &m : g_coll_marks) {
        if (m.name == name) {
            m.mark = mark;
            return;
        }
    }
    g_coll_marks.push_back({name, mark});
}

// ---- Generic statement ---------------------------------------------------------------------

void p_gen_stmt_call()
{
    // This return stands before p_block_open, so there is no block to close.
    if (p_in_predefs != 0)
        return;
    p_block_open();
    p_gen_cmdtxt_close();
    // The insert position is kept as source text, and an absent one is written as 0.
    const std::string pos = p_insert_at.empty() ? "0" : p_insert_at;
    // The remembered cursor counts only for a collection statement of type 7 or 8. Another
    // statement leaves it in place for the one it was set for.
    const bool current_of = p_coll_stmt != 0 && (p_stmt_type == 7 || p_stmt_type == 8) &&
                            (g_current_of != nullptr || !g_current_of_text.empty());
    std::string cursor = "(vlm_cursor_t *) 0";
    if (current_of) {
        // With name entry 5 and no -local the word 0 becomes 512, so the argument is a
        // sqli_curs_locate call on _Cn5 with 512.
        p_gen_name n{g_current_of, g_current_of_text.c_str()};
        cursor = locate(n, 0);
    }
    if (p_thread == 0) {
        if (coll_static_tables(true) != 0) {
            finish();
            return;
        }
        p_indent();
        // Static storage is zeroed once at program start and keeps its content from one run of the
        // statement to the next. The threaded form has an automatic record per call instead and
        // must clear it each time.
        p_puts("static vlm_statement_t _SQ0 = {0};\n");
        int rows = 0;
        // The count comes from the array writer and not from the list, so that the number in the
        // call and the rows of _sqibind agree.
        p_bind_entry *entries = p_gen_bind_array(&p_hv_inputs, 'i', &rows);
        p_gen_line();
        p_gen_bind_assign(entries, 'i');
        p_bind_free(entries);
        // The addresses are assigned at run time because a static C initializer cannot hold the
        // address of an automatic variable.
        if (p_coll_stmt != 0)
            p_gen_littab_addrs();
        p_gen_line();
        p_indent();
        p_gen_printf("sqli_stmt%s(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, %d, %s, %s, %s, %s, "
                     "%s, %d, %s, %d%s);\n",
                     p_gen_tcb(), rows, rows > 0 ? "_sqibind" : NO_SQLVAR, NO_VALUES, littab_arg(),
                     nmlist_arg(), cursor.c_str(), static_cast<int>(p_stmt_type), pos.c_str(),
                     p_coll_stmt, p_gen_ctxarg());
    } else {
        if (coll_thread_decls() != 0) {
            finish();
            return;
        }
        p_indent();
        p_puts("vlm_statement_t _SQ0;\n");
        const int n = p_hv_count(&p_hv_inputs);
        p_gen_line();
        int counter = 0;
        std::string sd;
        if (n > 0) {
            sd = p_gen_sqlda_decl(&counter);
            p_gen_sqlda_alloc(sd, 'i', n);
            p_gen_mt_binds(&p_hv_inputs, 'i');
        }
        // An automatic variable starts with indeterminate content, so the record is cleared before
        // the runtime reads it.
        p_indent();
        p_puts("byfill((char *) &_SQ0, sizeof(_SQ0), 0);\n");
        p_gen_line();
        // The same condition governs the pointer's declaration in coll_thread_decls and the
        // release below. The three must change together, or the table would be used undeclared or
        // left allocated.
        if (p_coll_stmt != 0 && p_lit_count() > 0)
            p_gen_littab(p_lit_count());
        p_indent();
        p_gen_printf("sqli_stmt%s(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, %d, (vlm_sqlvar_t *) "
                     "%s, %s, %s, %s, %s, %d, %s, %d%s);\n",
                     p_gen_tcb(), n, sqlvar_arg(sd).c_str(), NO_VALUES, littab_arg(), nmlist_arg(),
                     cursor.c_str(), static_cast<int>(p_stmt_type), current_of ? "0" : pos.c_str(),
                     p_coll_stmt, p_gen_ctxarg());
        littab_release();
    }
    // The cursor serves one statement. Left set, it would also be applied to the next UPDATE or
    // DELETE on a collection variable.
    if (current_of)
        p_set_current_of(nullptr, nullptr);
    finish();
}

// ---- Dynamic SQL ---------------------------------------------------------------------------

void p_gen_prepare(p_gen_name stmt, const char *text)
{
    // The mark is stored under the generated identifier and below under the source name, because
    // p_gen_declare_dynamic looks a statement up by its source name when it has one and by its
    // text otherwise. An ordinary statement stores 0 and so clears an older mark.
    p_coll_mark_set(name_text(stmt).c_str(), p_coll_stmt);
    if (stmt.entry != nullptr && stmt.entry->cn_name != nullptr)
        p_coll_mark_set(stmt.entry->cn_name, p_coll_stmt);
    p_block_open();
    p_gen_line();
    if (p_coll_stmt != 0) {
        // The name list comes first because it can fail. At that point no literal table has been
        // started.
        if (p_gen_nmlist() != 0) {
            finish();
            return;
        }
        if (p_lit_count() > 0) {
            if (p_thread != 0) {
                p_indent();
                p_puts("vlm_literal_t *vlm_littab;\n");
                p_gen_littab(p_lit_count());
            } else {
                p_gen_littab_open();
            }
        }
        // The addresses are set for a statement name held in a host variable too: without
        // them its variables' rows would reach the runtime with no address.
        if (p_thread == 0)
            p_gen_littab_addrs();
    } else {
        // An ordinary PREPARE passes null for both tables, so the lists are emptied before the
        // argument helpers count them.
        p_nmlist_free();
        p_lit_free();
    }
    // The call has no argument for bound variables, so the inputs are dropped unbound. Those of a
    // collection statement reach the runtime through the literal table.
    p_hvlist_clear(&p_hv_inputs);
    p_gen_line();
    p_indent();
    p_gen_printf("sqli_prep%s(TARNINTVERSION, (char *) %s, ", p_gen_tcb(), name_text(stmt).c_str());
    p_gen_printf("%s,", or_none(text, "\"\""));
    // Type 6 is the one case here that passes an insert position; other types write 0 in its
    // place.
    if (p_stmt_type == 6)
        p_gen_printf("%s, %s, %d, %s,", littab_arg(), nmlist_arg(), 6,
                     p_insert_at.empty() ? "0" : p_insert_at.c_str());
    else
        p_gen_printf("%s, %s, %d, 0,", littab_arg(), nmlist_arg(), static_cast<int>(p_stmt_type));
    // The collection flag is reduced to 0 or 1 here, whereas p_gen_stmt_call passes p_coll_stmt as
    // it is.
    p_gen_printf("%d%s ); \n", p_coll_stmt != 0 ? 1 : 0, p_gen_ctxarg());
    littab_release();
    finish();
}

void p_gen_execute(p_gen_name stmt)
{
    p_block_open();
    sides s;
    // The USING pointer serves as fallback for the input side and the INTO pointer for the output
    // side. Host variables in either clause replace it.
    if (p_thread == 0)
        static_sides(s, true, true, pointer_desc(p_using_desc), pointer_desc(p_into_desc));
    else
        thread_sides(s, true, true, pointer_desc(p_using_desc), pointer_desc(p_into_desc));
    // 257 is 0x101: look for a statement, with the 0x100 bit.
    const std::string loc = locate(stmt, 257);
    p_gen_line();
    p_indent();
    // Input and output each take three arguments in the same order: structure pointer, descriptor
    // name, value list. The value list is null in both forms.
    p_gen_printf("sqli_exec%s(TARNINTVERSION, %s, %s, %s, %s, %s, %s, %s, %d%s);\n", p_gen_tcb(),
                 loc.c_str(), s.iarg.c_str(), named_desc(p_using_desc).c_str(), NO_VALUES,
                 s.oarg.c_str(), named_desc(p_into_desc).c_str(), NO_VALUES, p_icheck != 0 ? 1 : 0,
                 p_gen_ctxarg());
    finish();
}

void p_gen_exec_immed(const char *text)
{
    p_block_open();
    p_indent();
    // The statement text is written as a C expression. If there is none, an empty string literal
    // keeps the call well formed.
    p_gen_printf("sqli_exec_immed%s(%s%s);\n", p_gen_tcb(), or_none(text, "\"\""), p_gen_ctxarg());
    finish();
}

void p_gen_select_into()
{
    if (p_in_predefs != 0)
        return;
    p_block_open();
    p_gen_cmdtxt_close();
    const int icheck = p_icheck != 0 ? 1 : 0;
    // The literals are dropped before the tables are written, so coll_thread_decls declares no
    // literal pointer and the call can pass the null table in both forms.
    p_lit_free();
    if (p_thread == 0) {
        if (coll_static_tables(false) != 0) {
            finish();
            return;
        }
        p_indent();
        p_puts("static vlm_cursor_t _SQ0 = {0};\n");
        int irows = 0, orows = 0;
        // Both arrays are written before either side's assignments, again to keep declarations
        // first. The call takes the arrays and their counts directly, so no descriptor structure
        // is built around them.
        p_bind_entry *ie = p_gen_bind_array(&p_hv_inputs, 'i', &irows);
        p_bind_entry *oe = p_gen_bind_array(&p_hv_outputs, 'o', &orows);
        p_gen_bind_assign(ie, 'i');
        p_gen_bind_assign(oe, 'o');
        p_bind_free(ie);
        p_bind_free(oe);
        p_gen_line();
        p_indent();
        p_gen_printf("sqli_slct%s(TARNINTVERSION, &_SQ0,(char **) sqlcmdtxt,%d,%s,%d,%s,%d,%s,%s,%d%s);\n",
                     p_gen_tcb(), irows, irows > 0 ? "_sqibind" : NO_SQLVAR, orows,
                     orows > 0 ? "_sqobind" : NO_SQLVAR, icheck, NO_LITERALS, nmlist_arg(), p_coll_stmt,
                     p_gen_ctxarg());
    } else {
        if (coll_thread_decls() != 0) {
            finish();
            return;
        }
        p_indent();
        p_puts("vlm_cursor_t _SQ0;\n");
        sides s;
        // Both structures are declared together, then the output side is allocated and bound
        // before the input side.
        thread_decls(s, true, true);
        thread_bind(s, 'o');
        thread_bind(s, 'i');
        p_indent();
        p_puts("byfill((char *) &_SQ0, sizeof(_SQ0), 0);\n");
        p_gen_line();
        p_indent();
        p_gen_printf("sqli_slct%s(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, %d, (vlm_sqlvar_t *) %s, "
                     "%d, (vlm_sqlvar_t *) %s, %d, %s, %s, %d%s);\n",
                     p_gen_tcb(), s.icount, sqlvar_arg(s.iname).c_str(), s.ocount,
                     sqlvar_arg(s.oname).c_str(), icheck, NO_LITERALS, nmlist_arg(), p_coll_stmt,
                     p_gen_ctxarg());
    }
    finish();
}

// ---- Cursors -------------------------------------------------------------------------------

void p_gen_declare_static(p_gen_name cursor, int flags)
{
    p_block_open();
    p_gen_cmdtxt_close();
    const std::string loc = locate(cursor, 0);
    const std::string name = name_text(cursor);
    const std::string pos = p_insert_at.empty() ? "0" : p_insert_at;
    if (p_thread == 0) {
        if (coll_static_tables(true) != 0) {
            finish();
            return;
        }
        sides s;
        // DECLARE has no USING or INTO descriptor to fall back on, so a side without host
        // variables gets the null structure.
        s.iarg = NO_SQLDA;
        s.oarg = NO_SQLDA;
        if (p_hv_inputs.first != nullptr) {
            s.ie = p_gen_bind_array(&p_hv_inputs, 'i', &s.irows);
            if (s.irows > 0)
                s.iarg = p_gen_sqlda_static(s.irows, 'i', &s.counter);
        }
        if (p_hv_outputs.first != nullptr) {
            s.oe = p_gen_bind_array(&p_hv_outputs, 'o', &s.orows);
            if (s.orows > 0)
                s.oarg = p_gen_sqlda_static(s.orows, 'o', &s.counter);
        }
        p_gen_bind_assign(s.ie, 'i');
        p_gen_bind_assign(s.oe, 'o');
        p_gen_line();
        // The literal rows' addresses are statements too, so they follow the last declaration of
        // the block.
        if (p_coll_stmt != 0)
            p_gen_littab_addrs();
        p_gen_printf("sqli_curs_decl_stat%s(TARNINTVERSION, %s, (char *) %s,(char **) sqlcmdtxt, %s, "
                     "%s, %d, %s, %s, %d, %s, %d%s);\n",
                     p_gen_tcb(), loc.c_str(), name.c_str(), s.iarg.c_str(), s.oarg.c_str(), flags,
                     littab_arg(), nmlist_arg(), static_cast<int>(p_stmt_type), pos.c_str(),
                     p_coll_stmt, p_gen_ctxarg());
    } else {
        if (coll_thread_decls() != 0) {
            finish();
            return;
        }
        sides s;
        thread_decls(s, true, true);
        thread_bind(s, 'o');
        thread_bind(s, 'i');
        // The table must be filled before the call and is released right after it.
        if (p_coll_stmt != 0 && p_lit_count() > 0)
            p_gen_littab(p_lit_count());
        p_gen_line();
        p_indent();
        // The threaded call gets the cursor's name rather than a located cursor, and the counts of
        // both sides rather than their structures.
        p_gen_printf("sqli_mt_dclcur%s(TARNINTVERSION, (char *) %s, (char **) sqlcmdtxt, %d, %d, %d, "
                     "%s, %s, %d, %s, %d%s);\n",
                     p_gen_tcb(), name.c_str(), s.icount, s.ocount, flags, littab_arg(),
                     nmlist_arg(), static_cast<int>(p_stmt_type), pos.c_str(), p_coll_stmt,
                     p_gen_ctxarg());
        littab_release();
        // The call takes the structures from the thread's bindings; their pointers are
        // only set.
        for (const std::string *n : {&s.iname, &s.oname}) {
            // An empty name means that side was never declared, so there is nothing to mention.
            // The cast to void counts as a use and keeps a C compiler from warning about a
            // variable that is set but not read.
            if (!n->empty()) {
                p_indent();
                p_gen_printf("(void) %s;\n", n->c_str());
            }
        }
    }
    // A cursor declared directly on its statement passes p_coll_stmt in the call itself. Storing 0
    // removes a mark left by an earlier dynamic declaration of the same name.
    p_coll_mark_set(name.c_str(), 0);
    if (cursor.entry != nullptr && cursor.entry->cn_name != nullptr)
        p_coll_mark_set(cursor.entry->cn_name, 0);
    finish();
}

void p_gen_declare_dynamic(p_gen_name cursor, p_gen_name stmt, int flags)
{
    p_block_open();
    const std::string cloc = locate(cursor, 0);
    const std::string sloc = locate(stmt, 1);
    p_gen_line();
    p_indent();
    // The lookup key follows the names under which p_gen_prepare stored its mark: the source name
    // if the entry has one, otherwise the text.
    const std::string sname = stmt.entry != nullptr && stmt.entry->cn_name != nullptr
                                  ? std::string(stmt.entry->cn_name)
                                  : name_text(stmt);
    // The cursor inherits its statement's mark: a PREPARE of a collection statement gives 1, an
    // unknown name 0. The PREPARE must therefore stand earlier in the source than this DECLARE for
    // its mark to be seen.
    const int m = p_coll_mark(sname.c_str()) != 0 ? 1 : 0;
    p_coll_mark_set(name_text(cursor).c_str(), m);
    if (cursor.entry != nullptr && cursor.entry->cn_name != nullptr)
        p_coll_mark_set(cursor.entry->cn_name, m);
    p_gen_printf("sqli_curs_decl_dynm%s(TARNINTVERSION, %s, (char *) %s, %s, %d, %d%s);\n",
                 p_gen_tcb(), cloc.c_str(), name_text(cursor).c_str(), sloc.c_str(), flags, m,
                 p_gen_ctxarg());
    finish();
}

void p_gen_open(p_gen_name cursor, int using_given, int reoptimize)
{
    p_block_open();
    sides s;
    if (p_thread == 0)
        static_sides(s, true, false, pointer_desc(p_using_desc), NO_SQLDA);
    else
        thread_sides(s, true, false, pointer_desc(p_using_desc), NO_SQLDA);
    const std::string loc = locate(cursor, 256);
    p_gen_line();
    p_indent();
    // using_given is passed separately from the structures and written as 0 or 1, like reoptimize.
    p_gen_printf("sqli_curs_open%s(TARNINTVERSION, %s, %s, %s, %s, %d, %d%s);\n", p_gen_tcb(),
                 loc.c_str(), s.iarg.c_str(), named_desc(p_using_desc).c_str(), NO_VALUES,
                 using_given != 0 ? 1 : 0, reoptimize != 0 ? 1 : 0, p_gen_ctxarg());
    finish();
}

namespace {

// The shared form of calls that take nothing but a located cursor. 256 is kind 0 with the 0x100
// bit, or 768 for a name entry in a program without -local.
void cursor_call(const char *fn, p_gen_name cursor)
{
    p_block_open();
    const std::string loc = locate(cursor, 256);
    p_gen_line();
    p_indent();
    p_gen_printf("%s%s(TARNINTVERSION, %s%s);\n", fn, p_gen_tcb(), loc.c_str(), p_gen_ctxarg());
    finish();
}

} // namespace

void p_gen_close(p_gen_name cursor) { cursor_call("sqli_curs_close", cursor); }

void p_gen_flush(p_gen_name cursor) { cursor_call("sqli_curs_flush", cursor); }

void p_gen_free(p_gen_name name)
{
    p_block_open();
    if (p_thread == 0) {
        // FREE accepts a cursor or a statement, so the word is 258, which is kind 2 with the 0x100
        // bit.
        const std::string loc = locate(name, 258);
        p_gen_line();
        p_gen_printf("  sqli_curs_free%s(TARNINTVERSION, %s%s);\n", p_gen_tcb(), loc.c_str(),
                     p_gen_ctxarg());
    } else {
        // The threaded call works from the name alone, so nothing is located and no version
        // argument is written.
        p_gen_printf("  sqli_mt_free%s((char *) %s%s);\n", p_gen_tcb(), name_text(name).c_str(),
                     p_gen_ctxarg());
    }
    finish();
}

void p_gen_describe(p_gen_name stmt, const char *target, int named)
{
    p_block_open();
    const std::string loc = locate(stmt, 257);
    p_gen_line();
    p_indent();
    // A descriptor name goes in the last argument. Otherwise the address of a pointer variable is
    // passed so that the call can set it, which means the target must be something C can take the
    // address of.
    if (named != 0)
        p_gen_printf("sqli_describe_stmt%s(TARNINTVERSION, %s, (vlm_sqlda_t **) 0, %s%s);\n",
                     p_gen_tcb(), loc.c_str(), or_none(target, NO_CHAR), p_gen_ctxarg());
    else
        p_gen_printf("sqli_describe_stmt%s(TARNINTVERSION, %s, &%s, (char *) 0%s);\n", p_gen_tcb(),
                     loc.c_str(), or_none(target, "_sqlda"), p_gen_ctxarg());
    finish();
}

void p_gen_fetch(p_gen_name cursor, int direction, const char *value, const char *posdesc,
                 const char *into, int named)
{
    p_block_open();
    // into is a structure pointer or a descriptor name, depending on named. The pointer is a
    // fallback for missing output variables, while the name always travels in its own argument.
    const std::string ofall = named == 0 && has(into) ? std::string(into) : std::string(NO_SQLDA);
    const int icheck = p_icheck != 0 ? 1 : 0;
    sides s;
    std::string fs;
    if (p_thread == 0) {
        s.iarg = NO_SQLDA;
        s.oarg = ofall;
        if (p_hv_inputs.first != nullptr)
            s.ie = p_gen_bind_array(&p_hv_inputs, 'i', &s.irows);
        if (p_hv_outputs.first != nullptr)
            s.oe = p_gen_bind_array(&p_hv_outputs, 'o', &s.orows);
        if (s.irows > 0)
            s.iarg = p_gen_sqlda_static(s.irows, 'i', &s.counter);
        if (s.orows > 0)
            s.oarg = p_gen_sqlda_static(s.orows, 'o', &s.counter);
        // The fetch specification is written among the declarations, before any assignment, and
        // takes its number from the counter the two structures have already advanced.
        fs = p_gen_fetchspec(&s.counter, direction, value, icheck);
        p_gen_bind_assign(s.ie, 'i');
        p_gen_bind_assign(s.oe, 'o');
    } else {
        thread_decls(s, true, true);
        // As in the static form, it follows the structure declarations and comes ahead of the
        // first allocation.
        fs = p_gen_fetchspec(&s.counter, direction, value, icheck);
        if (s.icount > 0)
            p_gen_sqlda_alloc(s.iname, 'i', s.icount);
        if (s.ocount > 0)
            p_gen_sqlda_alloc(s.oname, 'o', s.ocount);
        if (s.icount > 0)
            p_gen_mt_binds(&p_hv_inputs, 'i');
        if (s.ocount > 0)
            p_gen_mt_binds(&p_hv_outputs, 'o');
        s.iarg = s.icount > 0 ? s.iname : std::string(NO_SQLDA);
        s.oarg = s.ocount > 0 ? s.oname : ofall;
    }
    const std::string intoname = named != 0 && has(into) ? std::string(into) : std::string(NO_CHAR);
    const std::string loc = locate(cursor, 256);
    p_gen_line();
    p_indent();
    // A descriptor given for the position replaces the input structure, even if host variables
    // built one. The fetch specification is passed by address, so fs must be the name of a
    // variable.
    p_gen_printf("sqli_curs_fetch%s(TARNINTVERSION, %s, %s, %s, %s, &%s%s);\n", p_gen_tcb(),
                 loc.c_str(), has(posdesc) ? posdesc : s.iarg.c_str(), s.oarg.c_str(),
                 intoname.c_str(), fs.c_str(), p_gen_ctxarg());
    finish();
}

void p_gen_put(p_gen_name cursor, const char *from, int named)
{
    p_block_open();
    // The source of the row is split as INTO is in p_gen_fetch: a pointer stands in for missing
    // input variables, and a name goes in the last argument.
    const std::string ifall = named == 0 && has(from) ? std::string(from) : std::string(NO_SQLDA);
    sides s;
    if (p_thread == 0)
        static_sides(s, true, false, ifall, NO_SQLDA);
    else
        thread_sides(s, true, false, ifall, NO_SQLDA);
    const std::string dname = named != 0 && has(from) ? std::string(from) : std::string(NO_CHAR);
    const std::string loc = locate(cursor, 256);
    p_gen_line();
    p_indent();
    p_gen_printf("sqli_curs_put%s(TARNINTVERSION, %s, %s, %s%s);\n", p_gen_tcb(), loc.c_str(),
                 s.iarg.c_str(), dname.c_str(), p_gen_ctxarg());
    finish();
}

// ---- Routines ------------------------------------------------------------------------------

void p_gen_proc_exec()
{
    p_block_open();
    p_gen_cmdtxt_close();
    const int icheck = p_icheck != 0 ? 1 : 0;
    if (p_thread == 0) {
        p_indent();
        p_puts("static vlm_cursor_t _SQ0 = {0};\n");
        // The layout follows p_gen_select_into but without name or literal tables, which this call
        // has no arguments for.
        int irows = 0, orows = 0;
        p_bind_entry *ie = p_gen_bind_array(&p_hv_inputs, 'i', &irows);
        p_bind_entry *oe = p_gen_bind_array(&p_hv_outputs, 'o', &orows);
        p_gen_bind_assign(ie, 'i');
        p_gen_bind_assign(oe, 'o');
        p_bind_free(ie);
        p_bind_free(oe);
        p_gen_line();
        p_indent();
        p_gen_printf("sqli_proc_exec_2%s(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, %d, %s, %d, %s, "
                     "%d, %d, %d%s);\n",
                     p_gen_tcb(), irows, irows > 0 ? "_sqibind" : NO_SQLVAR, orows,
                     orows > 0 ? "_sqobind" : NO_SQLVAR, 0, icheck, 1, p_gen_ctxarg());
    } else {
        p_indent();
        p_puts("vlm_cursor_t _SQ0;\n");
        sides s;
        // Both declarations come first; the output side is then bound before the input side, as
        // for SELECT INTO.
        thread_decls(s, true, true);
        thread_bind(s, 'o');
        thread_bind(s, 'i');
        p_indent();
        p_puts("byfill((char *) &_SQ0, sizeof(_SQ0), 0);\n");
        p_gen_line();
        p_indent();
        p_gen_printf("sqli_proc_exec_2%s(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, %d, "
                     "(vlm_sqlvar_t *) %s, %d, (vlm_sqlvar_t *) %s, %d, %d, %d%s);\n",
                     p_gen_tcb(), s.icount, sqlvar_arg(s.iname).c_str(), s.ocount,
                     sqlvar_arg(s.oname).c_str(), 0, icheck, 1, p_gen_ctxarg());
    }
    finish();
}

void p_gen_proc_create(const char *file)
{
    p_block_open();
    p_indent();
    p_gen_printf("sqli_proc_create%s(%s%s);\n", p_gen_tcb(), or_none(file, "\"\""), p_gen_ctxarg());
    finish();
}

// ---- Connections, databases and transactions -----------------------------------------------

void p_gen_connect(int type, const char *dbenv, const char *name, const char *user,
                   const char *password, int concurrent)
{
    p_block_open();
    // Either part of a login is enough to build the user structure, and the part not given is
    // passed as a null string. With neither, the connect call gets a null structure and no
    // variable is declared.
    const bool login = has(user) || has(password);
    if (login) {
        p_indent();
        p_puts("vlm_conn_t      *_sqiconn;\n");
        p_indent();
        p_gen_printf("_sqiconn = (vlm_conn_t *)vlm_alloc_conn_user%s(%s, %s%s);\n", p_gen_tcb(),
                     or_none(user, NO_CHAR), or_none(password, NO_CHAR), p_gen_ctxarg());
    }
    p_indent();
    p_gen_printf("sqli_connect_open%s(TARNINTVERSION, %d, %s, %s, %s, %d%s);\n", p_gen_tcb(), type,
                 or_none(dbenv, NO_CHAR), or_none(name, NO_CHAR),
                 login ? "_sqiconn" : "(vlm_conn_t *) 0", concurrent != 0 ? 1 : 0, p_gen_ctxarg());
    // The structure is needed up to the end of the connect call, so it is freed after it and under
    // the same condition that allocated it.
    if (login) {
        p_indent();
        p_puts("vlm_free_conn_user(&_sqiconn);\n");
    }
    finish();
}

void p_gen_disconnect(int mode, const char *name)
{
    p_block_open();
    p_indent();
    // The name is used in mode 0 alone; other modes write a null string even if a name was passed.
    p_gen_printf("sqli_connect_close%s(%d, %s, 0, 0%s);\n", p_gen_tcb(), mode,
                 mode == 0 ? or_none(name, NO_CHAR) : NO_CHAR, p_gen_ctxarg());
    finish();
}

void p_gen_set_connection(int mode, const char *name, int dormant)
{
    p_block_open();
    p_indent();
    // As for DISCONNECT, a name counts in mode 0 alone.
    p_gen_printf("sqli_connect_set%s(%d, %s, %d%s);\n", p_gen_tcb(), mode,
                 mode == 0 ? or_none(name, NO_CHAR) : NO_CHAR, dormant != 0 ? 1 : 0, p_gen_ctxarg());
    finish();
}

void p_gen_db_open(const char *name, int exclusive)
{
    p_block_open();
    p_indent();
    // Unlike its neighbours this call is written the same way in both forms, with neither the
    // p_gen_tcb suffix nor a context argument.
    p_puts("sqli_db_open(");
    p_puts(or_none(name, "\"\""));
    p_gen_printf(", %d);\n", exclusive != 0 ? 1 : 0);
    finish();
}

namespace {

// A call whose only argument is the context in the threaded form.
void context_call(const char *fn)
{
    p_block_open();
    p_indent();
    // The context is the first argument here, so p_gen_ctxarg with its comma in front cannot be
    // used and the bare name is written. The form is read from the suffix, so function name and
    // argument list cannot disagree.
    const bool threaded = p_gen_tcb()[0] != '\0';
    p_gen_printf("%s%s(%s);\n", fn, p_gen_tcb(), threaded ? p_gen_ctxname.c_str() : "");
    finish();
}

} // namespace

void p_gen_db_close() { context_call("sqli_db_close"); }

void p_gen_trans_begin(int32_t flags)
{
    p_block_open();
    p_indent();
    // The bit is inverted in the argument: flags with 0x800 set write (mint)0, and without it
    // (mint)1.
    p_gen_printf("sqli_trans_begin2%s((mint)%c%s);\n", p_gen_tcb(), (flags & 0x800) != 0 ? '0' : '1',
                 p_gen_ctxarg());
    finish();
}

void p_gen_trans_commit() { context_call("sqli_trans_commit"); }

void p_gen_trans_rollback() { context_call("sqli_trans_rollback"); }

// ---- Settings and descriptors --------------------------------------------------------------

void p_gen_autofree(p_gen_name cursor, int mode)
{
    p_block_open();
    // A cursor can come as an entry or as text. With neither, the null cursor is passed, and the
    // setting is then not tied to one cursor.
    const bool with_cursor = cursor.entry != nullptr || has(cursor.text);
    // The mode is narrowed to 16 bits before it is written, so values beyond that range do not
    // survive.
    const int16_t m = static_cast<int16_t>(mode);
    p_gen_line();
    p_indent();
    if (with_cursor)
        p_gen_printf("sqli_autofree_set%s(TARNINTVERSION, %s, %d%s);\n", p_gen_tcb(),
                     locate(cursor, 256).c_str(), m, p_gen_ctxarg());
    else
        p_gen_printf("sqli_autofree_set%s(TARNINTVERSION, (vlm_cursor_t *)0, %d%s);\n", p_gen_tcb(),
                     m, p_gen_ctxarg());
    finish();
}

void p_gen_defprep(int on)
{
    p_block_open();
    p_gen_line();
    p_indent();
    p_gen_printf("sqli_defprep_set%s(%d%s);\n", p_gen_tcb(), on != 0 ? 1 : 0, p_gen_ctxarg());
    finish();
}

void p_gen_setdormant(int on)
{
    p_block_open();
    p_gen_line();
    p_indent();
    p_gen_printf("sqli_setdormant%s(%d%s);\n", p_gen_tcb(), on != 0 ? 1 : 0, p_gen_ctxarg());
    finish();
}

void p_gen_desc_alloc(const char *name, const char *max)
{
    p_block_open();
    p_indent();
    // max is source text, so it can be a constant or a variable. When it is absent, 100 is
    // written.
    p_gen_printf("sqli_desc_alloc%s(%s, %s%s);\n", p_gen_tcb(), or_none(name, "\"\""),
                 or_none(max, "100"), p_gen_ctxarg());
    finish();
}

void p_gen_desc_dealloc(const char *name)
{
    p_block_open();
    p_indent();
    p_gen_printf("sqli_desc_dealloc%s(%s%s);\n", p_gen_tcb(), or_none(name, "\"\""), p_gen_ctxarg());
    finish();
}

// ---- Collection and row variables ----------------------------------------------------------

namespace {

// ALLOCATE COLLECTION or ROW: with the variable's type-description table when it was
// declared with a type.
void alloc_call(const char *var, const char *name, bool typed, const char *typed_format)
{
    // typed_format must hold four %s in this order: suffix, variable, table name, context
    // argument. The table name is prefixed in the format, so name c1 refers to vlm_c1, and the
    // description table has to exist under that name in the generated source.
    p_block_open();
    p_indent();
    if (typed)
        p_gen_printf(typed_format, p_gen_tcb(), var, name, p_gen_ctxarg());
    else
        p_gen_printf("sqli_cl_alloc%s(TARNINTVERSION, &%s, (struct vlm_typerow_struct *) 0%s);\n",
                     p_gen_tcb(), var, p_gen_ctxarg());
    finish();
}

} // namespace

void p_gen_alloc_collection(const char *var, const char *name, int typed)
{
    alloc_call(var, name, typed != 0, "sqli_cl_alloc%s(TARNINTVERSION,&%s, vlm_%s%s);\n");
}

void p_gen_alloc_row(const char *var, const char *name, int typed)
{
    alloc_call(var, name, typed != 0, "sqli_cl_alloc%s(TARNINTVERSION, &%s, vlm_%s%s);\n");
}

void p_gen_dealloc_collection(const char *var)
{
    p_block_open();
    p_indent();
    // The variable's address is passed, as in the allocating call, so the callee can change the
    // variable itself.
    p_gen_printf("vlm_cl_dealloc%s(&%s%s);\n", p_gen_tcb(), var, p_gen_ctxarg());
    finish();
}

void p_gen_dealloc_row(const char *var) { p_gen_dealloc_collection(var); }
