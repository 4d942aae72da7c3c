// The end of a parsed statement list: it is checked and turned into C, passed on as text
// with the generic statement call, or copied to the output unchanged.  Also the check
// context with its scope stack, the semantic-error reports by checker index and the
// routine listing, and two small services of the grammar.
#include "parse_tree.h"
#include "sql_lex_int.h"
#include "tarnc.h"

#include "core/bytes.h"
#include "core/msgtext.h"
#include "zq_langinfo.h"

#include <cstring>
#include <string>

namespace {

// The SQL error codes of checker indexes 1 to 138.
const int32_t sem_codes[] = {
    -595, -597, -544, -599, -652, -653, -654, -594, -655, -656,
    -657, -658, -659, -201, -677, -379, -279, -353, -298, -576,
    -548, -542, -307, -207, -235, -592, -593, -366, -650, -651,
    -210, -362, -572, -578, -374, -231, -270, -229, -675, -543,
    -681, -581, -208, -726, -729, -730, -731, -732, -734, -736,
    -737, -738, -762, -722, -860, -869, -870, -871, -872, -779,
    -858, -875, -975, -19811, -891, -859, -293, -9906, -9908, -9930,
    -9909, -9911, -9912, -9611, -9612, -9613, -9614, -9615, -9616, -9617,
    -9618, -9623, -9624, -9625, -9626, -9627, -9857, -9701, -9702, -9703,
    -9704, -9706, -9707, -9708, -9780, -9781, -9714, -9715, -9710, -9717,
    -9718, -9719, -940, -944, -19812, -660, -591, -662, -663, -598,
    -664, -228, -665, -666, -667, -596, -669, -670, -671, -227,
    -688, -533, -719, -728, -733, -670, -593, -9994, -9852, -9853,
    -9854, -9855, -9858, -9622, -201, -947, -5856, -999,
};
// p_sem_code reads the table at index - 1 for indexes up to sem_index_max, so the table's length
// and that bound must change together; a code added or dropped alone stops the build here.
static_assert(sizeof sem_codes / sizeof sem_codes[0] == 138);
constexpr int sem_index_max = 138;

// The listing texts: the line prefix, then the entries of indexes 139 to 142.
constexpr int32_t listing_numbers[] = {19850, 19820, 19821, 19822, -9620};
constexpr int listing_first = 139;
constexpr int listing_last = 142;
const char *listing_texts[5] = {};
bool listing_loaded = false;

// Fetches the five texts once. A failed copy leaves listing_loaded false, so the next call starts
// again from slot 0 instead of using a half-filled table.
bool load_listing_texts()
{
    if (listing_loaded)
        return true;
    for (size_t i = 0; i < std::size(listing_numbers); ++i) {
        listing_texts[i] = msgtext_copy(listing_numbers[i]);
        if (listing_texts[i] == nullptr)
            return false;
    }
    listing_loaded = true;
    return true;
}


// What p_scope_find hands to find_match; a nonzero go_on lets the search pass barriers.
struct find_arg {
    const p_name *name;
    int kind;
    int go_on;
};

// Verdict on one stack entry: 0 takes it, 1 passes on to the next, -1 gives up.
int find_match(const void *, void *entry, void *arg, p_chkctx *)
{
    const auto *e = static_cast<const p_scope_entry *>(entry);
    const auto *a = static_cast<const find_arg *>(arg);
    // Tested before the kinds are compared, so nothing behind a barrier is found unless go_on is
    // set. A search for the barrier itself is exempt, or it could never succeed.
    if (e->kind == P_SCOPE_BARRIER && a->kind != P_SCOPE_BARRIER && a->go_on == 0)
        return -1;
    if (e->kind != a->kind)
        return 1;
    // Two null names match, which lets an unnamed entry be found by kind alone; a null on one side
    // only is no match.
    if (e->name == nullptr && a->name == nullptr)
        return 0;
    if (e->name == nullptr || a->name == nullptr || e->name->text == nullptr ||
        a->name->text == nullptr)
        return 1;
    return std::strcmp(e->name->text, a->name->text) == 0 ? 0 : 1;
}

struct count_arg {
    int kind;
    p_chkctx *ctx;
};

// Counts loops as a side effect of the search. The wanted kind is tested first, so the entry that
// ends the search is not counted: passing a FOR, a WHILE and a FOR before it leaves loops14 at 2
// and loops15 at 1.
int count_match(const void *, void *entry, void *arg, p_chkctx *)
{
    const auto *e = static_cast<const p_scope_entry *>(entry);
    auto *a = static_cast<count_arg *>(arg);
    if (e->kind == a->kind)
        return 0;
    if (e->kind == P_SCOPE_FOR)
        ++a->ctx->loops14;
    else if (e->kind == P_SCOPE_WHILE)
        ++a->ctx->loops15;
    return 1;
}

} // namespace

// ---- End of a statement list ---------------------------------------------------------------------

int p_stmt_done(p_stmt *list)
{
    // The tree is shown as the checks leave it (their rewrites included); a list that is
    // not checked as it was parsed.
    const bool dump = !p_in_predefs && p_dump_on("tree") != 0;
    // These are the cases that return without p_check_stmts; the checked path dumps after the
    // checks instead, so a list is shown once.
    if (dump && (p_plain_stmt != 0 || p_can_gen == 0 || p_fnstate == 1))
        p_dump_tree(list);
    if (p_plain_stmt != 0) {
        if (p_inliteral == 0) {
            p_gen_cmdtxt(p_stmt_text());
            p_gen_stmt_call();
        }
        // Cleared here so that the mark holds for this list only.
        p_plain_stmt = 0;
        return 0;
    }
    // A p_fnstate of 1 means the parser ended inside a function declarator; such text is copied to
    // the output below rather than checked.
    if (p_can_gen != 0 && p_fnstate != 1) {
        p_fnstate = 0;
        auto *ctx = static_cast<p_chkctx *>(p_pool_alloc(static_cast<int>(sizeof(p_chkctx))));
        if (ctx == nullptr)
            return -1;
        ctx->vars = nullptr;
        ctx->var_count = 0;
        ctx->next_var = 0;
        ctx->flags = 0;
        if (p_scope_new(ctx) != 0)
            return -1;
        const int rc = p_check_stmts(list, ctx);
        if (dump)
            p_dump_tree(list);
        return rc;
    }
    if (p_inliteral == 0) {
        const char *text = p_stmt_text();
        if (text != nullptr)
            p_write(text, std::strlen(text));
        p_putc('\n');
    }
    // Generation is switched back on, so a copied list does not affect the next one.
    p_can_gen = 1;
    p_fnstate = 0;
    return 0;
}

// ---- Check context and scope stack -----------------------------------------------------------

int p_scope_new(p_chkctx *ctx)
{
    ctx->scopes = p_stack_new(static_cast<int>(sizeof(p_scope_entry)));
    return ctx->scopes != nullptr ? 0 : -1;
}

// The entry keeps the name and data pointers themselves, so both must stay valid while it is on
// the stack.
int p_scope_push(p_name *name, int kind, void *data, p_chkctx *ctx)
{
    auto *e = static_cast<p_scope_entry *>(p_stack_push(ctx->scopes));
    if (e == nullptr)
        return -1;
    e->kind = kind;
    e->name = name;
    e->data = data;
    return 0;
}

// On failure *data is left as it was; a null data asks only whether the entry exists.
int p_scope_find(const p_name *name, int kind, int go_on, void **data, p_chkctx *ctx)
{
    find_arg arg{name, kind, go_on};
    auto *e = static_cast<p_scope_entry *>(p_stack_search(ctx->scopes, nullptr, find_match, &arg, ctx));
    if (e == nullptr)
        return -1;
    if (data != nullptr)
        *data = e->data;
    return 0;
}

// When no entry of the kind is found, -1 is returned and the caller's counters stay untouched,
// though the context's own counts have been overwritten.
int p_scope_count(int kind, int32_t *count14, int32_t *count15, p_chkctx *ctx)
{
    ctx->loops14 = 0;
    ctx->loops15 = 0;
    count_arg arg{kind, ctx};
    if (p_stack_search(ctx->scopes, nullptr, count_match, &arg, ctx) == nullptr)
        return -1;
    if (count14 != nullptr)
        *count14 = ctx->loops14;
    if (count15 != nullptr)
        *count15 = ctx->loops15;
    return 0;
}

// Drops everything above the nearest entry of the kind and that entry too. With BARRIER, FOR,
// WHILE from bottom to top, popping FOR leaves BARRIER. If the kind is absent the whole stack is
// emptied, and the result is still 0.
int p_scope_pop(int kind, p_chkctx *ctx)
{
    for (;;) {
        auto *e = static_cast<p_scope_entry *>(p_stack_pop(ctx->scopes));
        if (e == nullptr || e->kind == kind)
            return 0;
    }
}

// The path is edited in place and its pointer kept, so the caller's buffer must outlive its use;
// p_sem_error opens the file at the first listing entry.
int p_chkctx_setpath(char *path, p_chkctx *ctx)
{
    stclip(path, static_cast<int32_t>(std::strlen(path)));
    ctx->listing_path = path;
    return 0;
}

// The null pointer makes a second call harmless. A listing entry written afterwards would open the
// path with "w" again and replace the earlier contents.
int p_chkctx_closelist(p_chkctx *ctx)
{
    if (ctx->listing != nullptr) {
        std::fclose(ctx->listing);
        ctx->listing = nullptr;
    }
    return 0;
}

int p_new_splvar(p_splvar **out, p_name *name, void *definition, p_chkctx *ctx)
{
    auto *v = static_cast<p_splvar *>(p_pool_alloc(static_cast<int>(sizeof(p_splvar))));
    if (v == nullptr)
        return -1;
    // Numbered only after the allocation succeeded, so a failure leaves no gap. The record is not
    // linked to any chain here; p_splvar_append does that.
    v->number = ctx->next_var++;
    v->name = name;
    v->definition = definition;
    *out = v;
    return 0;
}

int p_splvar_append(p_splvar *head, p_splvar *rec)
{
    return p_chain_append(head, rec);
}

int p_new_name_entry(p_name_entry **out, char *text, int flags)
{
    auto *e = static_cast<p_name_entry *>(p_pool_alloc(static_cast<int>(sizeof(p_name_entry))));
    if (e == nullptr)
        return -1;
    e->text = text;
    e->flags = static_cast<int16_t>(flags);
    *out = e;
    return 0;
}

int p_nop_check(...)
{
    return 0;
}

// ---- Semantic errors -----------------------------------------------------------------------------

int p_sem_code(int index)
{
    if (index < 1 || index > sem_index_max)
        return -392;
    return sem_codes[index - 1];
}

// Indexes 139 to 142 write a line to the listing and give 0, even when no context or path is set
// and the line is dropped. Other indexes are reported as SQL errors and give -1; a null pos gives
// -1 with no report.
int p_sem_error(const p_pos *pos, int index, const char *text, p_chkctx *ctx)
{
    if (pos == nullptr)
        return -1;
    const int offset = pos == P_NOPOS ? 0 : pos->offset;
    const int line = pos == P_NOPOS ? 0 : pos->line;
    if (index < listing_first || index > listing_last) {
        // Indexes outside the table report -392 in the same way.
        const bool named = index > 105 && text != nullptr;
        p_report_sqlerr(offset, index, named ? 1 : 0, named ? text : nullptr);
        return -1;
    }
    // The index passed on lies below listing_first, so the nested call takes the branch above and
    // cannot recurse again; the same holds for the failed open below.
    if (!load_listing_texts())
        return p_sem_error(pos, 42, nullptr, ctx);
    if (ctx == nullptr)
        return 0;
    if (ctx->listing == nullptr) {
        if (ctx->listing_path == nullptr)
            return 0;
        ctx->listing = std::fopen(ctx->listing_path, "w");
        if (ctx->listing == nullptr)
            return p_sem_error(pos, 38, nullptr, ctx);
    }
    char prefix[P_MSGBUF];
    char entry[P_MSGBUF];
    p_format(prefix, sizeof prefix, listing_texts[0], line);
    // Slot 0 is the line prefix, hence the + 1: index 140 uses slot 2, message 19821.
    p_format(entry, sizeof entry, listing_texts[index - listing_first + 1],
             text != nullptr ? text : "");
    std::fprintf(ctx->listing, "%s %s\n", prefix, entry);
    std::fflush(ctx->listing);
    return 0;
}

// Only the flag is reset; the next listing entry fetches all five texts again.
void p_listing_texts_forget()
{
    listing_loaded = false;
}

// Reports an error at the current token without losing the reading position. The report moves the
// scanner to the token, so the position fields, tokfirst and at_token are saved before it and put
// back after.
void p_sem_error_read_on(int index)
{
    sqscb *s = p_sqscb;
    const sqscb kept = *s;
    const char *const first = sqllex::tokfirst;
    const bool at = sqllex::at_token;
    p_sem_error(p_pos_new(nullptr), index, nullptr, nullptr);
    // Restored field by field, since copying the whole block back would also undo sc_pos, the
    // record of where the last error was reported.
    s->sc_cur = kept.sc_cur;
    s->sc_tokstart = kept.sc_tokstart;
    s->sc_chstart = kept.sc_chstart;
    s->sc_ch = kept.sc_ch;
    sqllex::tokfirst = first;
    sqllex::at_token = at;
}

// ---- DATETIME and INTERVAL literal text ----------------------------------------------------------

char *p_read_paren_text()
{
    zq_locale *loc = p_locale();
    const int maxlen = p_max_char_size(loc);
    // Room is held back for one character of the locale's greatest length: with 4 bytes, at most
    // 252 are kept.
    const size_t keep = 256 - static_cast<size_t>(maxlen);
    std::string text;
    for (;;) {
        const int c = p_lex_getc();
        // The first ')' ends the text and is consumed, as p_lex_getc has already moved past it;
        // nested parentheses are not counted. The end of the input ends it as well.
        if (c == 0 || c == ')')
            break;
        // Dropped without a blank in their place, so digits on either side of a line break run
        // together.
        if (c == '\n' || c == '\t')
            continue;
        char one[16];
        const zq_wchar w = static_cast<zq_wchar>(c);
        const int n = p_wcs_to_mbs(loc, one, sizeof one, &w, 1);
        // A character that does not fit is left out whole, never split, and reading goes on so
        // that the scanner still ends up past the ')'.
        if (n > 0 && text.size() + static_cast<size_t>(n) <= keep)
            text.append(one, static_cast<size_t>(n));
    }
    char *copy = nullptr;
    if (p_tok_strdup(text.c_str(), &copy) != 0)
        return nullptr;
    return copy;
}
