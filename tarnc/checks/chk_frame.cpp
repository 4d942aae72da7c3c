// The walk over a parsed statement list: the standards warnings the parser attached, the
// check of each statement by its kind (which hands the statement on to code generation), the
// context marks, and the rule that one statement may not mix syntax of the two server lines.
// Also the pooled stacks the checks keep their scopes on.
#include "checks/checks.h"
#include "checks/chk_coll.h"
#include "decl_nodes.h"
#include "embedded_nodes.h"
#include "host_symbols.h"
#include "sql_lexer.h"
#include "tarnc.h"

#include <cstdio>
#include <cstring>

// ---- Pooled stacks --------------------------------------------------------------------------

struct p_stack_cell {
    // Set once by add_block to a slot in the cell's own block. After that the cell and its entry
    // move together between the free list and the stack, so only next changes.
    void *entry;
    p_stack_cell *next;
};

struct p_stack {
    int mode;             // 1 owns its free cells; 2 takes them from owner
    // Bytes from one entry to the next within a block. A mode 2 stack shares cells with its owner
    // through one free list, and a cell does not record its size, so both must use the same
    // entry_size.
    int entry_size;
    p_stack_cell *top;
    p_stack_cell *free;   // mode 1
    p_stack *owner;       // mode 2
};

namespace {

constexpr int cells_per_block = 10;

// Gives the address of the list head rather than the first cell, so push, pop and add_block can
// change the right list without knowing the mode. A mode 2 stack with no owner falls back on its
// own free field.
p_stack_cell **free_list(p_stack *s)
{
    return s->mode == 2 && s->owner != nullptr ? &s->owner->free : &s->free;
}

// One block of ten cells and their entries onto the free list; false without memory.
bool add_block(p_stack *s)
{
    // Cells and entries share one allocation, the ten cells first. With 16-byte cells and an
    // entry_size of 24 that is 160 + 240 = 400 bytes, and entry 2 starts at 160 + 2 * 24 = 208.
    const int cell_bytes = static_cast<int>(sizeof(p_stack_cell)) * cells_per_block;
    auto *block = static_cast<char *>(p_pool_alloc(cell_bytes + s->entry_size * cells_per_block));
    if (block == nullptr)
        return false;
    auto *cells = reinterpret_cast<p_stack_cell *>(block);
    char *entries = block + cell_bytes;
    p_stack_cell **head = free_list(s);
    // Linked so that the first cell of the block is taken first.
    for (int i = cells_per_block - 1; i >= 0; --i) {
        cells[i].entry = entries + static_cast<ptrdiff_t>(i) * s->entry_size;
        cells[i].next = *head;
        *head = &cells[i];
    }
    return true;
}

} // namespace

p_stack *p_stack_new(int entry_size)
{
    auto *s = static_cast<p_stack *>(p_pool_alloc(static_cast<int>(sizeof(p_stack))));
    if (s == nullptr)
        return nullptr;
    // Only mode and entry_size are set. The first push reads free and top, so an empty new stack
    // depends on the pool handing out zeroed memory.
    s->mode = 1;
    s->entry_size = entry_size;
    return s;
}

// Returns the storage of the new top entry for the caller to fill. The bytes are not cleared here:
// a cell that was popped earlier still holds its old entry.
void *p_stack_push(p_stack *stack)
{
    if (stack == nullptr) {
        p_sem_error(P_NOPOS, 113, "7", nullptr);
        return nullptr;
    }
    p_stack_cell **head = free_list(stack);
    // A block is added only when the free list is empty. add_block links into the same list that
    // head points at, so after it succeeds *head is the first cell of the new block.
    if (*head == nullptr && !add_block(stack)) {
        p_error(-33043);
        return nullptr;
    }
    p_stack_cell *c = *head;
    *head = c->next;
    c->next = stack->top;
    stack->top = c;
    return c->entry;
}

// The returned entry stays readable after the pop, but its cell is now first on the free list. The
// next push on this stack, or on one sharing that list, returns the same storage, so the caller
// must be done with the entry or have copied it by then.
void *p_stack_pop(p_stack *stack)
{
    if (stack == nullptr || stack->top == nullptr)
        return nullptr;
    p_stack_cell *c = stack->top;
    stack->top = c->next;
    p_stack_cell **head = free_list(stack);
    c->next = *head;
    *head = c;
    return c->entry;
}

// Walks from the top down, so the most recently pushed match wins. The match function steers the
// walk: 0 accepts the entry, -1 ends the search with null, and other values go on to the next
// cell.
void *p_stack_search(p_stack *stack, const void *key,
                     int (*match)(const void *key, void *entry, void *arg, p_chkctx *ctx),
                     void *arg, p_chkctx *ctx)
{
    if (stack == nullptr)
        return nullptr;
    for (p_stack_cell *c = stack->top; c != nullptr; c = c->next) {
        const int r = match(key, c->entry, arg, ctx);
        if (r == 0)
            return c->entry;
        // Lets a match function put a barrier in the stack: entries below the one that answers -1
        // are not looked at.
        if (r == -1)
            return nullptr;
    }
    return nullptr;
}

void p_chk_error(int32_t message, const char *arg1, const char *arg2, const p_pos *pos)
{
    // The line is moved for this one message and then put back, so the offset of this position
    // does not carry over into the next report. Without a position the message uses the current
    // line.
    const int kept = p_diag_line;
    if (pos != nullptr && pos != P_NOPOS)
        p_set_lineno(pos->offset);
    p_error(message, arg1, arg2);
    p_diag_line = kept;
}

// When non-zero, check_one skips checks and generation for kinds other than 134, and writes the
// statement text as a comment instead.
int p_checks_parse_only = 0;

// ---- The statement list ---------------------------------------------------------------------

namespace {

// The lines of a declaration group the grammar cannot take apart, without the C preprocessor
// lines (they went to the output already): written as they stand.
void write_declaration_lines()
{
    if (p_stmt_lines == nullptr)
        return;
    bool directive = false;
    for (const p_line *l = p_stmt_lines->first; l != nullptr; l = l->next) {
        int i = 0;
        while (i < l->length && (l->text[i] == ' ' || l->text[i] == '\t'))
            ++i;
        // Once a line is known to start a directive the test is skipped, because its continuation
        // lines need not begin with '#'. For "#define A \" followed by "  1", both lines are left
        // out; the flag falls at the first line that is not continued.
        if (!directive)
            directive = i < l->length && l->text[i] == '#';
        if (!directive) {
            p_put_wtext(l->text, l->length);
            p_putc('\n');
        }
        if (l->continued == 0)
            directive = false;
        // The group ends at last, which is tested after the line is handled so that last itself is
        // written. Lines linked behind it are not.
        if (l == p_stmt_lines->last)
            break;
    }
}

// The name of a statement kind whose check is not built yet, for its refusal.
const char *kind_name(int kind)
{
    switch (kind) {
    case 10: return "database statement";
    case 12: return "DELETE";
    case 17: return "INDEX";
    case 18: return "INSERT";
    case 25: return "GRANT or REVOKE";
    case 27: return "RENAME";
    case 30: return "ROLE";
    case 32: return "SELECT";
    case 33: return "SET";
    case 35: return "UPDATE STATISTICS";
    case 37: return "TABLE";
    case 38: return "BEGIN, COMMIT or ROLLBACK WORK";
    case 41: return "UPDATE";
    case 43: return "VIEW";
    case 46: return "LET";
    case 47: return "SPL block";
    case 48: return "EXIT or CONTINUE";
    case 51: return "CALL";
    case 52: return "FOR";
    case 53: return "FOREACH";
    case 54: return "IF";
    case 55: return "TRACE";
    case 56: return "PROCEDURE or FUNCTION";
    case 57: return "RAISE EXCEPTION";
    case 58: return "RETURN";
    case 60: return "WHILE";
    case 63: return "SET CONSTRAINTS, TRIGGERS or INDEXES";
    case 67: return "SYSTEM";
    case 70: return "SET DEBUG FILE";
    case 75: return "optical volume statement";
    case 76: return "SPL call or assignment";
    case 77: return "TRIGGER";
    case 87: return "ALTER FRAGMENT";
    case 88: return "SET DATASKIP";
    case 95: return "SET SESSION";
    case 101: return "ROW TYPE";
    case 104: return "TYPE";
    case 105: return "ACCESS_METHOD";
    case 106: return "OPCLASS";
    case 107: return "TYPE";
    case 108: return "PREPARE";
    case 109: return "DECLARE";
    case 110: return "FREE";
    case 111: return "FLUSH";
    case 112: return "DESCRIBE";
    case 113: return "OPEN";
    case 114: return "CLOSE";
    case 115: return "EXECUTE";
    case 116: return "FETCH";
    case 117: return "PUT";
    case 118: return "ALLOCATE DESCRIPTOR";
    case 119: return "ALLOCATE COLLECTION";
    case 120: return "ALLOCATE ROW";
    case 121: return "DEALLOCATE DESCRIPTOR";
    case 122: return "DEALLOCATE COLLECTION";
    case 123: return "DEALLOCATE ROW";
    case 124: return "GET DESCRIPTOR";
    case 125: return "SET DESCRIPTOR";
    case 126: return "GET DIAGNOSTICS";
    case 131: return "EXECUTE IMMEDIATE";
    case 133: return "EXECUTE PROCEDURE or FUNCTION";
    case 142: return "SET PLOAD FILE";
    case 145: return "SET TABLE or INDEX RESIDENT";
    case 152: case 153: return "TYPE";
    case 156: return "SEQUENCE";
    case 157: return "SERVERGUID";
    default: return nullptr;
    }
}

// Under the parse-only setting: the statement's server text in a comment.
void comment_block()
{
    if (p_in_predefs || p_in_prepared_text != 0)
        return;
    p_puts("/* statement:");
    const char *text = p_stmt_text();
    // Its own comment marks and line ends cannot end the comment, nor can a mark made of
    // what was written and the character after it ("/*/" would give "**/").
    char last = ':';
    for (const char *c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if ((c[0] == '*' && c[1] == '/') || (c[0] == '/' && c[1] == '*')) {
            if (last == '/')
                p_putc(' ');
            p_puts("**");
            last = '*';
            ++c;
            continue;
        }
        const char ch = *c == '\n' || *c == '\r' ? ' ' : *c;
        if ((last == '*' && ch == '/') || (last == '/' && ch == '*'))
            p_putc(' ');
        p_putc(ch);
        last = ch;
    }
    // The leading space keeps a final slash in the text from joining the closing star into a new
    // mark.
    p_puts(" */\n");
}

int refuse(const p_stmt *s, const char *name)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s (kind %d)", name, s->kind);
    p_chk_error(P_MSG_KIND_UNCHECKED, text, nullptr, s->pos);
    return -1;
}

// CREATE SCHEMA: its statements checked in the same context with nothing written for them;
// the schema is sent once with its whole text.
int check_schema(void *body, p_chkctx *ctx)
{
    const auto *schema = static_cast<const p_schema *>(body);
    if (schema == nullptr)
        return 0;
    // The whole schema is handed to generation only after its inner statements pass; one rejected
    // statement rejects the schema. An empty body is accepted with nothing generated.
    return p_check_stmts_unwritten(schema->stmts, ctx) != 0 ? -1 : p_gen_generic(body);
}

// The check of one statement and its hand-on; 0 accepted, non-zero rejected.
int check_one(p_stmt *s, p_chkctx *ctx)
{
    // Kind 134 still goes on to p_chk_declare_section in this mode. Kind 0 is accepted without a
    // comment.
    if (p_checks_parse_only != 0 && s->kind != 134) {
        if (s->kind != 0)
            comment_block();
        return 0;
    }
    switch (s->kind) {
    case 20: case 36: case 71: case 74: case 93: case 94: case 100: case 102: case 103:
    case 146:
        return p_gen_generic(s->body);
    case 31: return check_schema(s->body, ctx);
    case 12: case 32: case 41:
        // A result of 1 means the routine check leaves the statement to the ordinary check in the
        // second switch. Any other result, 0 included, is final, so the statement is not checked
        // or generated again below.
        if (const int rc = p_chk_routine_dml(s, ctx); rc != 1)
            return rc;
        break;
    default: break;
    }
    switch (s->kind) {
    case 12:
        // Generation runs only after the check succeeds. The other three statements of this group,
        // INSERT, SELECT and UPDATE, follow the same two steps.
        return p_chk_delete(s->body, ctx) != 0 ? -1 : p_chk_delete_gen(s->body);
    case 18:
        return p_chk_insert(s->body, ctx) != 0 ? -1 : p_chk_insert_gen(s->body);
    case 32:
        return p_chk_select(s->body, s, ctx) != 0 ? -1 : p_chk_select_gen(s->body);
    case 41:
        return p_chk_update(s->body, ctx) != 0 ? -1 : p_chk_update_gen(s->body);
    case 51:
        // CALL is routed by a scope look-up: a result of 0 takes the SPL check, anything else the
        // EXECUTE check. The body of a DECLARE for EXECUTE PROCEDURE also arrives as kind 51,
        // through nested_check in chk_dynamic.cpp.
        return p_scope_find(nullptr, 6, 1, nullptr, ctx) == 0 ? p_chk_spl_call(s->body, ctx)
                                                              : p_chk_exec_routine(s->body, ctx);
    case 133: return p_chk_exec_routine(s->body, ctx);
    case 46: return p_chk_let(s->body, ctx);
    case 47: return p_chk_spl_block(s->body, ctx);
    case 48: return p_chk_exit_continue(s->body, ctx);
    case 52: return p_chk_for(s->body, ctx);
    case 53: return p_chk_foreach(s->body, ctx);
    case 54: return p_chk_if(s->body, ctx);
    case 55: return p_chk_trace(s->body, ctx);
    case 56: return p_chk_routine_stmt(s->body, ctx);
    case 57: return p_chk_raise(s->body, ctx);
    case 58: return p_chk_return(s->body, ctx);
    case 60: return p_chk_while(s->body, ctx);
    case 67: return p_chk_kind67(s->body, ctx);
    case 76: {
        // The scope must be popped whether or not the check succeeds, so the result is held in rc
        // until afterwards. If the push itself fails there is nothing to pop.
        if (p_scope_push(nullptr, 22, nullptr, ctx) != 0)
            return -1;
        const int rc = p_chk_call_or_let(s->body, s, ctx);
        p_scope_pop(22, ctx);
        return rc;
    }
    case 10: return p_chk_database(s->body, ctx);
    case 30: return p_chk_kind30(s->body, ctx);
    case 38: return p_chk_transaction(s->body, s->flags, ctx);
    case 88: return p_chk_set_dataskip(s->body, ctx);
    case 95: return p_chk_set_session(s->body, ctx);
    case 108: return p_chk_prepare(s->body, ctx);
    case 109: return p_chk_declare(s->body, ctx);
    case 110: return p_chk_free(s->body, ctx);
    case 111: return p_chk_flush(s->body, ctx);
    case 112: return p_chk_describe(s->body, ctx);
    case 113: return p_chk_open(s->body, ctx);
    case 114: return p_chk_close(s->body, ctx);
    case 115: return p_chk_execute(s->body, ctx);
    case 116: return p_chk_fetch(s->body, ctx);
    case 117: return p_chk_put(s->body, ctx);
    case 118: return p_chk_alloc_descriptor(s->body, ctx);
    case 121: return p_chk_dealloc_descriptor(s->body, ctx);
    case 119: return p_chk_alloc_collection(s->body, ctx);
    case 120: return p_chk_alloc_row(s->body, ctx);
    case 122: return p_chk_dealloc_collection(s->body, ctx);
    case 123: return p_chk_dealloc_row(s->body, ctx);
    case 124: return p_chk_get_descriptor(s->body, ctx);
    case 125: return p_chk_set_descriptor(s->body, ctx);
    case 126: return p_chk_get_diagnostics(s->body, ctx);
    case 131: return p_chk_exec_immediate(s->body, ctx);
    case 127: return p_chk_connect(s->body, ctx);
    case 128: return p_chk_whenever(s->body, ctx);
    case 132: return p_chk_create_routine_from(s->body, ctx);
    case 134: return p_chk_declare_section(static_cast<const p_decl *>(s->body), nullptr);
    case 135: return p_chk_set_autofree(s->body, ctx);
    case 136: return p_chk_set_defprep(s->body, ctx);
    case 138: return p_chk_setdormant(s->body, ctx);
    case 139: return p_chk_kind139(s->body, ctx);
    case 140: return p_chk_kind140(s->body, ctx);
    case 17: return p_chk_index(s->body, ctx);
    case 25: return p_chk_grant(s->body, ctx);
    case 27: return p_chk_rename(s->body, ctx);
    case 33: return p_chk_set_option(s->body, ctx);
    case 35: return p_chk_update_stats(s->body, s, ctx);
    case 37: return p_chk_table(s->body, ctx);
    case 43: return p_chk_view(s->body, ctx);
    case 63: return p_chk_set_objmode(s->body, ctx);
    case 70: return p_chk_set_debug_file(s->body, ctx);
    case 75: return p_chk_kind75(s->body, ctx);
    case 77: return p_chk_trigger(s->body, ctx);
    case 87: return p_chk_alter_fragment(s->body, ctx);
    case 101: return p_chk_kind101(s->body, ctx);
    case 104: case 107: return p_chk_type_def(s->body, ctx);
    case 105: return p_chk_access_method(s->body, ctx);
    case 106: return p_chk_kind106(s->body, ctx);
    case 142: return p_chk_kind142(s->body, ctx);
    case 145: return p_chk_set_resident(s->body, ctx);
    case 152: case 153: return p_chk_type_stmt(s->body, ctx);
    case 156: return p_chk_kind156(s->body, ctx);
    case 157: return p_chk_kind157(s->body, ctx);
    default: break;
    }
    // Reached by kinds that neither switch returns for. A kind with a name is refused with a
    // diagnostic; one without a name is accepted and nothing is generated, so a new kind needs a
    // case above to be checked.
    const char *name = kind_name(s->kind);
    return name != nullptr ? refuse(s, name) : 0;
}

} // namespace

namespace {

int check_list(p_stmt *list, p_chkctx *ctx)
{
    // A declaration group whose declarations the grammar does not take apart goes to the
    // output as written.
    if (p_declmode != 0 && list != nullptr && list->kind != 134) {
        // The first statement's kind decides for the whole list, which is then accepted unchecked.
        // Inside prepared text the lines are not written.
        if (p_in_prepared_text == 0)
            write_declaration_lines();
        return 0;
    }
    for (p_stmt *s = list; s != nullptr; s = s->next) {
        // Builds a two-bit mask: 1 for the ANSI mark, 2 for the X/Open mark, 3 for both. The
        // warning comes before the check, so a statement that is then rejected has still been
        // warned about.
        const int ext = ((s->flags & P_SF_NONANSI) != 0 ? 1 : 0) |
                        ((s->flags & P_SF_NONXOPEN) != 0 ? 2 : 0);
        if (ext != 0)
            p_ext_warning(ext);
        // The first rejected statement ends the list: collection work is discarded and the
        // statements after it are not checked.
        if (check_one(s, ctx) != 0) {
            p_coll_stmt_discard();
            return -1;
        }
        // Marks the check left in the context are joined to those already on the statement. This
        // must come before the test below: a statement carrying 0x1 whose check sets 0x2 becomes
        // 0x3 and is refused.
        s->flags |= ctx->flags;
        // These two marks belong to the statement just checked and must not reach the next one.
        // The remaining bits stay in the context.
        ctx->flags &= ~(0x400 | 0x2000);
        if ((s->flags & 0x1) != 0 && (s->flags & 0x2) != 0) {
            p_sem_error(s->pos != nullptr ? s->pos : P_NOPOS, 4, nullptr, ctx);
            return -1;
        }
    }
    return 0;
}

} // namespace

int p_check_stmts(p_stmt *list, p_chkctx *ctx)
{
    // The checks report at the statement's line plus the position's line offset: the
    // diagnostic line is the statement's first line meanwhile.
    const int kept = p_diag_line;
    if (p_stmt_lines != nullptr && p_stmt_lines->first != nullptr)
        p_diag_line = p_stmt_lines->first->lineno;
    // check_list has several early returns. Calling it from here puts the diagnostic line back
    // after all of them, so a nested call leaves its caller's line as it was.
    const int rc = check_list(list, ctx);
    p_diag_line = kept;
    return rc;
}
