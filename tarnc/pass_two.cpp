// Pass two: the intermediate file read unit by unit into the generated C text.  C text is
// copied, directives and includes are echoed as comments, every SQL statement is echoed as a
// comment and parsed; the C declarations of a declare section wait until its end.  The
// predefined-types header is read first, so that its typedefs are known.
#include "tarnc.h"

#include "oslib/crt_vector.h"
#include "vlmenv.h"

#include <cerrno>
#include <cstring>
#include <string>

int p_decl_pending = 0;
int p_in_predefs = 0;
int p_via_exec = 1;

namespace {

p_lines g_unit = {nullptr, nullptr, nullptr, 0};
p_lines g_pending = {nullptr, nullptr, nullptr, 0};   // C lines of the open declare section
bool g_linedir_ok = true;   // the next C text needs no line directive
FILE *g_ic = nullptr;

// Writes a line's prefix and text with every comment mark written as "**", so that the
// enclosing comment stays closed (a '/' after a '*' already written counts).
void put_commented(const p_line *l)
{
    const int n = l->length + 3;
    const zq_wchar *t = l->body;
    zq_wchar last = 0;
    // Plain ASCII characters other than the comment marks' go out in runs, each written as
    // it would be alone; every other character is handled by itself.
    int run = 0;
    auto flush = [&](int end) {
        if (end > run)
            p_put_wtext(t + run, end - run);
    };
    for (int i = 0; i < n; ++i) {
        const zq_wchar c = t[i];
        if (c < 0x80 && c != '/' && c != '*') {
            last = c;
            continue;
        }
        flush(i);
        const zq_wchar next = i + 1 < n ? t[i + 1] : 0;
        if ((c == '/' && next == '*') || (c == '*' && next == '/')) {
            p_puts("**");
            last = '*';
            ++i;
        } else if (c == '/' && last == '*') {
            p_putc('*');
            last = '*';
        } else {
            p_put_wtext(&c, 1);
            last = c;
        }
        run = i + 1;
    }
    flush(n);
}

void stmt_comment(const p_lines *unit)
{
    p_puts("/*\n");
    for (const p_line *l = unit->first; l != nullptr; l = l->next) {
        put_commented(l);
        p_putc('\n');
    }
    p_puts(" */\n");
    p_gen_line();
}

// An echo unit as one comment: the first record opens it, the last closes it; comment
// marks inside nest (written as "**").
void echo_comment(const p_lines *unit)
{
    int depth = 0;
    for (const p_line *l = unit->first; l != nullptr; l = l->next) {
        const int n = l->length + 3;
        const zq_wchar *t = l->body;
        for (int i = 0; i < n; ++i) {
            const zq_wchar c = t[i];
            const zq_wchar next = i + 1 < n ? t[i + 1] : 0;
            if (c == '/' && next == '*') {
                p_puts(depth == 0 ? "/*" : "**");
                ++depth;
                ++i;
            } else if (c == '*' && next == '/') {
                // Only the last record's mark closes the comment, whatever the depth the
                // text left: an end mark of the text at depth 1 would end it early.
                const bool closes = l->next == nullptr;
                p_puts(closes ? "*/" : "**");
                depth = closes ? 0 : depth > 1 ? depth - 1 : depth;
                ++i;
            } else {
                p_put_wtext(&c, 1);
            }
        }
        p_putc('\n');
    }
}

// Capture, server text, pool level 2 released, parse: what parsing a statement means.
void parse_statement(p_lines *lines)
{
    p_lines_select(lines);
    if (scanstmt2str() != 0)
        return;
    p_srvtext_alloc();
    p_list *pools = p_pools();
    if (p_usepool(pools, P_POOL_LOCAL) != 1 || p_clearpool(pools, P_POOL_LOCAL) != 1)
        std::fputs("Free pool failed in macro E_SPARSE \n", stderr);
    p_sqlparse();
}

// The lines from first to last parsed as one statement.
void parse_group(p_line *first, p_line *last)
{
    p_line *after = last->next;
    last->next = nullptr;
    p_lines group{first, last, first, 0};
    parse_statement(&group);
    last->next = after;
}

void parse_pending()
{
    p_via_exec = 0;
    p_lines_select(&g_pending);
    p_gen_line();
    p_declmode = 1;
    int braces = 0;
    p_line *group = g_pending.first;
    for (p_line *l = g_pending.first; l != nullptr; l = l->next) {
        int passed = 0;
        p_line *last = p_decl_directive_lines(l, &passed);
        if (passed != 0) {
            if (group == l)
                group = last->next;
            l = last;
            continue;
        }
        if (p_decl_ends(l, &braces) != 0) {
            parse_group(group, l);
            group = l->next;
        }
    }
    if (group != nullptr)
        parse_group(group, g_pending.last);
    p_lines_select(&g_unit);
    p_lines_release(&g_pending);
}

// The C scope scan of a C text unit: braces open and close the host-variable scopes.  Only
// braces count, so the lines are scanned for them past strings, character constants and
// comments, as the tokenizer (in one-line mode) would pass them.
void scope_scan(const p_lines *unit)
{
    bool in_comment = false;
    for (const p_line *l = unit->first; l != nullptr; l = l->next) {
        const zq_wchar *t = l->text;
        const int n = l->length;
        for (int i = 0; i < n; ++i) {
            const zq_wchar c = t[i];
            if (in_comment) {
                if (c == '*' && i + 1 < n && t[i + 1] == '/') {
                    in_comment = false;
                    ++i;
                }
            } else if (c == '/' && i + 1 < n && t[i + 1] == '*') {
                in_comment = true;
                ++i;
            } else if (c == '/' && i + 1 < n && t[i + 1] == '/') {
                break;
            } else if (c == '"' || c == '\'') {
                // To the closing quote or the line end (strings end there in one-line mode).
                for (++i; i < n && t[i] != c; ++i)
                    if (t[i] == '\\')
                        ++i;
            } else if (c == '{') {
                if (p_params_scope != 0)
                    p_params_scope = 0;
                else
                    p_scope_open();
                p_emit_param_typetables();
            } else if (c == '}') {
                p_scope_close();
            }
        }
    }
}

void c_text(p_lines *unit)
{
    if (p_in_declare != 0) {
        if (p_lines_concat(&g_pending, unit) != 0) {
            ++p_errcount;
            p_out_failed = 1;
        }
        return;
    }
    if (!g_linedir_ok)
        p_gen_line();
    for (const p_line *l = unit->first; l != nullptr; l = l->next) {
        p_put_wtext(l->text, l->length);
        p_putc('\n');
    }
    scope_scan(unit);
    g_linedir_ok = true;
}

void statement(p_lines *unit)
{
    if (p_in_declare == 0)
        stmt_comment(unit);
    const p_line *first = unit->first;
    int i = 0;
    while (i < first->length && (first->text[i] == ' ' || first->text[i] == '\t'))
        ++i;
    p_via_exec = i < first->length && first->text[i] == '$' ? 0 : 1;
    parse_statement(unit);
    if (p_decl_pending != 0) {
        parse_pending();
        p_decl_pending = 0;
        stmt_comment(unit);
        p_putc('\n');
    }
    p_declmode = 0;
    p_lines_select(unit);
    // What the statement wrote has lines of its own: the C text after it says where it is.
    g_linedir_ok = false;
}

void file_name(const p_lines *unit)
{
    char *name = nullptr;
    if (p_wcs_to_mbs_alloc(p_locale(), &name, unit->first->text, unit->first->length) < 0) {
        p_error(-33076);
        p_out_failed = 1;
        return;
    }
    std::snprintf(p_curfile, sizeof p_curfile, "%s", name);
    crtv_free(name);
    g_linedir_ok = false;
}

// A path of parts joined by '/' (one added after each part unless the text so far is empty
// or ends with '/').
std::string join(std::initializer_list<const char *> parts)
{
    std::string path;
    for (const char *part : parts) {
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += part != nullptr ? part : "";
    }
    return path;
}

bool starts_with(const p_line *l, const char *word)
{
    const int n = static_cast<int>(std::strlen(word));
    if (l->length < n)
        return false;
    for (int i = 0; i < n; ++i)
        if (l->text[i] != static_cast<zq_wchar>(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

} // namespace

int p_read_unit2(p_lines *list, int *kind)
{
    static char data[P_REC_DATA_MAX + 1];
    static zq_wchar wide[P_REC_DATA_MAX + 2];
    p_lines_keep_first(list);
    p_line *line = list->first;
    line->length = 0;
    line->text[0] = 0;
    bool first = true;
    for (;;) {
        p_rec_header h{};
        const int r = p_rec_read(&h, data, g_ic);
        if (r == 1 && first)
            return 1;
        if (r != 0 || h.kind < R_CTEXT || h.kind > R_FILE || (!first && h.kind != *kind)) {
            // A record cut short, an unknown kind or a unit without its last record.
            p_error_noloc(-33010);
            return 1;
        }
        if (!first) {
            line->continued = 1;
            line = p_lines_append(list);
            if (line == nullptr)
                return 1;
        }
        const int n = h.length > 0 ? p_mbs_to_wcs(p_locale(), wide, data, h.length) : 0;
        if (n < 0 || (n == 0 && h.length > 0)) {
            p_error(-33076);
            return 1;
        }
        const int body = n < 3 + P_LINE_MAX ? n : 3 + P_LINE_MAX;
        for (int i = 0; i < 3; ++i)
            line->body[i] = i < body ? wide[i] : ' ';
        p_line_set(line, wide + 3, body > 3 ? body - 3 : 0, static_cast<uint16_t>(h.lineno));
        line->continued = 0;
        if (first)
            *kind = h.kind;
        first = false;
        if (h.last != 0) {
            if (h.lineno == 0 && p_diag_line != 0)
                p_gen_line();
            return 0;
        }
    }
}

int p_predefs()
{
    if (vlm_getenv("VLM_NOPREDEFTYPES") != nullptr)
        return 0;
    const int kept_ansi = p_ansi_warn;
    p_ansi_warn = 0;
    const std::string first = join({p_instdir, "incl", "tarn", "vlmtypes.h"});
    FILE *f = std::fopen(first.c_str(), "r");
    if (f == nullptr) {
        if (errno == EMFILE || errno == ENFILE) {
            p_error_noloc(-33083, first.c_str());
            p_ansi_warn = kept_ansi;
            return 1;
        }
        const std::string second = join({p_instdir, "incl", "vlmtypes.h"});
        f = p_open_reported(second.c_str(), "r", -33042);
        if (f == nullptr) {
            p_ansi_warn = kept_ansi;
            return 1;
        }
    }
    p_lines one{};
    if (p_lines_init(&one) != 0) {
        std::fclose(f);
        p_ansi_warn = kept_ansi;
        return 1;
    }
    p_line *line = one.first;
    bool open = false;
    while (p_read_line(f, line) == 0) {
        if (starts_with(line, "/* TARNC_PREDEFS */")) {
            open = true;
            break;
        }
    }
    p_in_predefs = 1;
    while (open && p_read_line(f, line) == 0 && !starts_with(line, "/* TARNC_PREDEFS */")) {
        line->continued = 0;
        if (starts_with(line, "typedef"))
            parse_statement(&one);
    }
    p_in_predefs = 0;
    p_stmt_lines = nullptr;
    p_lines_release(&one);
    std::fclose(f);
    p_ansi_warn = kept_ansi;
    return 0;
}

int p_pass2(const char *path)
{
    std::snprintf(p_curfile, sizeof p_curfile, "%s", p_outname != nullptr ? p_outname : "");
    g_ic = p_open_reported(p_tmpname1, "rb", -33042);
    if (g_ic == nullptr)
        return 1;
    p_in_stream = g_ic;
    p_out_stream = p_open_reported(path, "wb", -33041);
    if (p_out_stream == nullptr) {
        std::fclose(g_ic);
        p_in_stream = g_ic = nullptr;
        return 1;
    }
    p_gen_line_reset();
    p_decl_ends_reset();
    p_diag_line = 0;
    p_out_failed = 0;
    p_in_declare = 1;
    p_decl_pending = 0;
    if (p_predefs() != 0)
        p_out_failed = 1;
    p_diag_line = 0;
    p_in_declare = 0;
    p_decl_pending = 0;
    g_linedir_ok = true;
    int rc = 0;
    if (p_lines_init(&g_unit) != 0)
        rc = 1;
    int kind = 0;
    while (rc == 0 && p_out_failed == 0 && p_read_unit2(&g_unit, &kind) == 0) {
        p_lines_select(&g_unit);
        switch (kind) {
        case R_CTEXT:
            c_text(&g_unit);
            break;
        case R_ECHO:
            echo_comment(&g_unit);
            p_gen_line();
            p_putc('\n');
            break;
        case R_STMT:
            statement(&g_unit);
            break;
        case R_FILE:
            file_name(&g_unit);
            break;
        default:
            p_error(-33010);
            break;
        }
        p_lines_keep_first(&g_unit);
    }
    p_lines_release(&g_pending);
    p_lines_release(&g_unit);
    p_stmt_lines = nullptr;
    p_lines_select(nullptr);
    if (std::fclose(p_out_stream) != 0 && rc == 0) {
        p_error_noloc(-33056, errno);
        rc = 1;
    }
    p_out_stream = nullptr;
    std::fclose(g_ic);
    p_in_stream = g_ic = nullptr;
    return rc != 0 || p_out_failed != 0 ? 1 : 0;
}
