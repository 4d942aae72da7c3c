// The macro table of $define and $undef with its stored bodies, the expansion of active
// units, and the conditional-compilation stack with the directives that drive it.
#include "tarnc.h"

#include "char_source.h"
#include "oslib/crt_vector.h"

#include <cstring>
#include <vector>

namespace {

// Keeps macros with tokenized bodies, replaces their names in a unit of lines, and decides which
// conditional branches are active. p_directive drives both the macro list and the g_cond stack,
// and reports through *active whether the following text counts. Definitions are read from the
// currently selected token source and stored as elements, which p_macro_expand later writes out
// through insert_body, following nested names. Reading definitions and expanding both switch
// global tokenizer flags, which must be cleared again before normal reading resumes.
p_macro *g_macros = nullptr;   // newest first

// One open conditional level, linked to the level around it. selected tells whether the current
// branch holds by its own condition, regardless of outer levels; taken tells whether some branch
// of this level has already been chosen, which keeps later ones out.
struct cond {
    int state;      // 268 in an $ifdef, $ifndef or $elif branch, 265 after $else
    int selected;
    int taken;
    cond *next;
};
cond *g_cond = nullptr;

// Names longer than this are refused by read_name, whose callers supply a buffer of one character
// more.
constexpr int name_max = 135;
constexpr size_t body_step = 32;
constexpr size_t long_string = 8192;

// A stored body: elements of {kind: 1 byte (1 identifier, 2 whitespace, 0 other); length: 4
// bytes; the text; a zero byte}.
constexpr size_t element_head = 5;

// Builds a body element by element. It remembers where the last element starts and its kind, so
// that p_macro_define can cut off trailing whitespace by shrinking the vector.
struct body_builder {
    std::vector<unsigned char> bytes;
    size_t last_start = 0;
    int last_kind = -1;
    bool add(int kind, const char *text)
    {
        const size_t n = std::strlen(text);
        const size_t need = bytes.size() + element_head + n + 1;
        // Capacity grows in steps of 32: a need of 40 bytes reserves 64.
        if (need > bytes.capacity())
            bytes.reserve((need + body_step - 1) / body_step * body_step);
        last_start = bytes.size();
        last_kind = kind;
        bytes.push_back(static_cast<unsigned char>(kind));
        const auto len = static_cast<uint32_t>(n);
        // The length goes low byte first, and insert_body reads it in the same order. The
        // identifier "ab" becomes 1, 2, 0, 0, 0, 'a', 'b', 0, which is 8 bytes.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(len >> (8 * i)));
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(text[i] == '\n' ? ' ' : static_cast<unsigned char>(text[i]));
        bytes.push_back(0);
        return true;
    }
};

// The copy belongs to the macro record and is freed with it. An empty body and a failed allocation
// both give null, and callers then store length 0.
unsigned char *copy_body(const unsigned char *body, int length)
{
    if (body == nullptr || length <= 0)
        return nullptr;
    auto *b = static_cast<unsigned char *>(crtv_malloc(static_cast<size_t>(length)));
    if (b != nullptr)
        std::memcpy(b, body, static_cast<size_t>(length));
    return b;
}

bool all_selected()
{
    for (const cond *c = g_cond; c != nullptr; c = c->next)
        if (!c->selected)
            return false;
    return true;
}

// Leaves out the top level, whose own selection the caller tests separately; with one level or
// none the answer is true.
bool all_below_selected()
{
    for (const cond *c = g_cond != nullptr ? g_cond->next : nullptr; c != nullptr; c = c->next)
        if (!c->selected)
            return false;
    return true;
}

bool is_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The name after a directive word; false when the token is no valid name.
bool read_name(char *name)
{
    const int t = p_gettoken();
    const size_t n = p_toktext != nullptr ? std::strlen(p_toktext) : 0;
    // A keyword can be a name as well, so tokens in the keyword range count when their text begins
    // with a letter; numbers and strings in that range do not.
    const bool word = t == T_IDENT || (t >= T_EXEC && t <= T_LPAREN && n > 0 && is_letter(p_toktext[0]) &&
                                       t != T_FLOATNUM && t != T_INTNUM && t != T_STRING);
    if (!word || n == 0 || n > name_max)
        return false;
    std::memcpy(name, p_toktext, n + 1);
    return true;
}

int push_level(bool condition, int *active)
{
    auto *c = static_cast<cond *>(crtv_malloc(sizeof(cond)));
    if (c == nullptr) {
        p_error(-33043);
        return 1;
    }
    *c = {T_IFDEF, condition ? 1 : 0, condition ? 1 : 0, g_cond};
    g_cond = c;
    // The flag is only ever narrowed here: a true condition inside a skipped region must not
    // switch the text back on.
    if (*active)
        *active = condition ? 1 : 0;
    return 0;
}

// Appends wide text at the list's column: a line feed starts a new line numbered one above;
// a line that would pass 8191 characters goes on in a new line of the same number.
bool append_wide(p_lines *list, const zq_wchar *w, int n)
{
    for (int i = 0; i < n; ++i) {
        p_line *l = list->current;
        if (w[i] == '\n') {
            const int no = l->lineno + 1;
            p_line *next = p_lines_append(list);
            if (next == nullptr)
                return false;
            next->lineno = static_cast<uint16_t>(no);
            continue;
        }
        if (list->column >= P_LINE_MAX - 1) {
            const int no = l->lineno;
            l = p_lines_append(list);
            if (l == nullptr)
                return false;
            l->lineno = static_cast<uint16_t>(no);
        }
        l->text[list->column++] = w[i];
        l->length = static_cast<int16_t>(list->column);
        l->text[list->column] = 0;
    }
    return true;
}

bool append_text(p_lines *list, const char *text)
{
    const int n = static_cast<int>(std::strlen(text));
    std::vector<zq_wchar> w(static_cast<size_t>(n) + 1);
    const int k = p_mbs_to_wcs(p_locale(), w.data(), text, n);
    if (n > 0 && k < 0) {
        p_error(-33076);
        return false;
    }
    return append_wide(list, w.data(), k > 0 ? k : 0);
}

bool insert_body(p_macro *m, p_lines *list, int *inserted)
{
    // The flag is set while this body is being written. If A contains B and B contains A, the
    // second arrival at A ends here with an error instead of recursing without end.
    if (m->expanding) {
        p_error(-33061, m->name);
        return false;
    }
    ++*inserted;   // an empty body replaces the name by nothing
    if (m->body == nullptr || m->body_length == 0)
        return true;
    m->expanding = 1;
    bool ok = true;
    for (size_t at = 0; ok && at + element_head <= static_cast<size_t>(m->body_length);) {
        const int kind = m->body[at];
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i)
            len |= static_cast<uint32_t>(m->body[at + 1 + i]) << (8 * i);
        const char *text = reinterpret_cast<const char *>(m->body + at + element_head);
        // Names are looked up at expansion time, so a body follows the definitions in force now,
        // not those at its own $define. The stored zero byte lets the text serve as a C string.
        p_macro *inner = kind == 1 ? p_macro_defined(text) : nullptr;
        ok = inner != nullptr ? insert_body(inner, list, inserted) : append_text(list, text);
        at += element_head + len + 1;
    }
    // Cleared after a failure too, so that the macro can be expanded again later.
    m->expanding = 0;
    return ok;
}

} // namespace

p_macro *p_macro_new(const char *name, const unsigned char *body, int length, int defined)
{
    auto *m = static_cast<p_macro *>(crtv_malloc(sizeof(p_macro)));
    if (m == nullptr) {
        p_error(-33043);
        return nullptr;
    }
    std::memset(m, 0, sizeof *m);
    // A name too long for the field is cut, and later lookups compare against the cut form.
    std::snprintf(m->name, sizeof m->name, "%s", name);
    m->body = copy_body(body, length);
    m->body_length = m->body != nullptr ? length : 0;
    m->defined = defined;
    m->next = g_macros;
    if (g_macros != nullptr)
        g_macros->previous = m;
    g_macros = m;
    return m;
}

// Also finds entries whose defined flag is 0; use p_macro_defined to ask whether a name is in
// force.
p_macro *p_macro_find(const char *name)
{
    for (p_macro *m = g_macros; m != nullptr; m = m->next)
        if (std::strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}

p_macro *p_macro_defined(const char *name)
{
    p_macro *m = p_macro_find(name);
    return m != nullptr && m->defined ? m : nullptr;
}

// Reads the body from the selected source up to a semicolon or the end of the source. The name
// must not point at the token text, which changes with every token read. For whitespace, 10,
// whitespace, semicolon the body is the single element "10", as leading and trailing whitespace
// go.
int p_macro_define(const char *name, int needs_semicolon)
{
    p_noword_lookup = 1;
    p_keepcont = 1;
    body_builder body;
    bool semicolon = false;
    bool first = true;
    for (;;) {
        const int t = p_gettoken();
        if (t == T_END && p_src_at_end())
            break;
        if (t == T_SEMI) {
            semicolon = true;
            break;
        }
        if (t == T_WHITE && first) {
            first = false;
            continue;
        }
        first = false;
        body.add(t == T_IDENT ? 1 : t == T_WHITE ? 2 : 0, p_toktext != nullptr ? p_toktext : "");
    }
    p_noword_lookup = 0;
    p_keepcont = 0;
    if (body.last_kind == 2)
        body.bytes.resize(body.last_start);
    // The check comes before the table is touched, so a missing semicolon leaves an earlier
    // definition as it was.
    if (!semicolon && needs_semicolon) {
        p_error(-33016, name);
        return 1;
    }
    const int length = static_cast<int>(body.bytes.size());
    p_macro *m = p_macro_find(name);
    if (m == nullptr)
        return p_macro_new(name, body.bytes.data(), length, 1) != nullptr ? 0 : 1;
    if (!m->defined)
        return 0;   // kept undefined by the command line
    p_warning(-33045, name);
    // The record keeps its place in the list and only its body is exchanged.
    crtv_free(m->body);
    m->body = copy_body(body.bytes.data(), length);
    m->body_length = m->body != nullptr ? length : 0;
    return 0;
}

int p_macro_define_text(const char *name, const char *text, int length)
{
    p_lines one{};
    if (p_lines_init(&one) != 0)
        return 1;
    std::vector<zq_wchar> w(static_cast<size_t>(length) + 1);
    const int n = p_mbs_to_wcs(p_locale(), w.data(), text, length);
    // A failed conversion leaves an empty line, so the macro gets an empty body.
    p_line_set(one.first, w.data(), n > 0 ? n : 0, 0);
    p_lines_select(&one);
    // The end of the text closes the definition, though a semicolon inside it would end the body
    // sooner.
    const int rc = p_macro_define(name, 0);
    p_lines_select(nullptr);
    p_lines_release(&one);
    return rc;
}

namespace {

// True when some line of the unit holds the name of a defined macro: only then can the
// expansion change the unit.
bool names_a_macro(const p_lines *unit)
{
    for (const p_macro *m = g_macros; m != nullptr; m = m->next) {
        if (!m->defined)
            continue;
        const size_t n = std::strlen(m->name);
        if (n == 0)
            continue;
        // This is a plain substring search and may say yes too often: macro MAX matches in
        // MAXIMUM. The expansion then replaces nothing and the unit stays as it was.
        for (const p_line *l = unit->first; l != nullptr; l = l->next) {
            const int len = l->length;
            for (int i = 0; i + static_cast<int>(n) <= len; ++i) {
                if (l->text[i] != static_cast<unsigned char>(m->name[0]))
                    continue;
                size_t k = 1;
                while (k < n && l->text[i + static_cast<int>(k)] == static_cast<unsigned char>(m->name[k]))
                    ++k;
                if (k == n)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

int p_macro_expand(p_lines *unit)
{
    if (g_macros == nullptr || !names_a_macro(unit))
        return 0;
    p_expanding = p_noword_lookup = p_keepcont = 1;
    // The result is built in a separate list, so the unit remains unchanged if anything fails.
    p_lines out{};
    bool ok = p_lines_init(&out) == 0;
    if (ok)
        out.first->lineno = unit->first->lineno;
    p_lines_select(unit);
    for (p_macro *m = g_macros; m != nullptr; m = m->next)
        m->expanding = 0;
    int inserted = 0;
    while (ok) {
        const int t = p_gettoken();
        if (t == T_END && p_src_at_end())
            break;
        // Comments are left out of the expanded text; they survive only when no macro was inserted
        // and the old lines stay.
        if (t == T_COMMENT)
            continue;
        if (t == T_STRING && std::strlen(p_toktext) > long_string) {
            ok = false;
            break;
        }
        if (t == T_DASHES)
            p_sqlcomment = 1;
        p_macro *m = t == T_IDENT ? p_macro_defined(p_toktext) : nullptr;
        if (m != nullptr)
            ok = insert_body(m, &out, &inserted);
        else
            ok = append_wide(&out, p_tokwtext, p_toklen);
    }
    // The tokenizer state is reset before either return, so nothing read ahead from this unit
    // reaches the next reader.
    p_expanding = p_noword_lookup = p_keepcont = 0;
    p_tokens_drop_handback();
    p_pushback_reset();
    if (!ok || inserted == 0) {
        p_lines_release(&out);
        return ok ? 0 : 1;
    }
    // A last line left empty by the final line end goes, unless it is the only one.
    if (out.last != out.first && out.last->length == 0) {
        p_line *empty = out.last;
        out.last = empty->previous;
        out.last->next = nullptr;
        empty->previous = nullptr;
        p_lines e{empty, empty, empty, 0};
        p_lines_release(&e);
    }
    // The old lines go back to the free list and the unit takes over the new ones, so out must not
    // be released after this.
    p_lines_release(unit);
    *unit = out;
    unit->current = unit->last;
    return 0;
}

int p_directive(int word, int *active)
{
    char name[name_max + 1];
    switch (word) {
    case T_DEFINE:
        // In skipped text the table must not change, and the rest of the directive is not read
        // here.
        if (!*active)
            return 0;
        if (!read_name(name)) {
            p_error(-33024);
            return 1;
        }
        return p_macro_define(name, 1);
    case T_UNDEF: {
        if (!*active)
            return 0;
        if (!read_name(name)) {
            p_error(-33024);
            return 1;
        }
        // An entry marked undefined is not found and stays in the table, where it goes on blocking
        // a later $define of that name.
        p_macro *m = p_macro_defined(name);
        if (m != nullptr) {
            if (m->previous != nullptr)
                m->previous->next = m->next;
            else
                g_macros = m->next;
            if (m->next != nullptr)
                m->next->previous = m->previous;
            crtv_free(m->body);
            crtv_free(m);
        }
        return 0;
    }
    case T_IFDEF:
    case T_IFNDEF: {
        // A bad name still opens a level, so that the matching $endif has something to close. It
        // counts as not defined: $ifdef then skips its branch and $ifndef takes it.
        const bool valid = read_name(name);
        if (!valid)
            p_error(-33024);
        const bool defined = valid && p_macro_defined(name) != nullptr;
        if (push_level(word == T_IFDEF ? defined : !defined, active) != 0)
            return 1;
        if (word == T_IFDEF && valid) {
            const int t = p_gettoken();
            if (t != T_SEMI)
                p_error(-33051, p_toktext != nullptr ? p_toktext : "");
        }
        return 0;
    }
    case T_ELSE:
        if (g_cond == nullptr || g_cond->state == T_ELSE) {
            p_error(-33052);
            return 1;
        }
        // After an $ifdef that failed, taken is 0 and this branch is selected; after one that
        // held, it is skipped.
        g_cond->selected = g_cond->taken ? 0 : 1;
        g_cond->taken = 1;
        g_cond->state = T_ELSE;
        *active = g_cond->selected && all_below_selected() ? 1 : 0;
        return 0;
    case T_ELIF:
        if (g_cond == nullptr) {
            p_error(-33067);
            return 1;
        }
        if (g_cond->state == T_ELSE) {
            p_error(-33068);
            return 1;
        }
        // On a bad name the level keeps its selection and *active is not changed.
        if (!read_name(name)) {
            p_error(-33024);
            return 1;
        }
        // Once a branch was chosen, later ones are skipped without looking at their names. With A
        // and B both defined, $ifdef A followed by $elif B selects only the first.
        if (g_cond->taken) {
            g_cond->selected = 0;
        } else {
            g_cond->selected = p_macro_defined(name) != nullptr ? 1 : 0;
            g_cond->taken = g_cond->selected;
        }
        *active = g_cond->selected && all_below_selected() ? 1 : 0;
        return 0;
    case T_ENDIF: {
        if (g_cond == nullptr) {
            p_error(-33053);
            *active = 1;
            return 1;
        }
        cond *top = g_cond;
        // The level must be off the stack before the flag is worked out, so that only the
        // remaining levels count; with none left the text is active.
        g_cond = top->next;
        crtv_free(top);
        *active = all_selected() ? 1 : 0;
        return 0;
    }
    default:
        return 0;
    }
}

int p_cond_open() { return g_cond != nullptr ? 1 : 0; }

void p_cond_clear()
{
    while (g_cond != nullptr) {
        cond *next = g_cond->next;
        crtv_free(g_cond);
        g_cond = next;
    }
}

// Ends with both lists empty and their heads null, so a second call does nothing.
void p_macros_free()
{
    p_cond_clear();
    while (g_macros != nullptr) {
        p_macro *next = g_macros->next;
        crtv_free(g_macros->body);
        crtv_free(g_macros);
        g_macros = next;
    }
}
