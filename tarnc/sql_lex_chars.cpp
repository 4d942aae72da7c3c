// The SQL lexer's reading of characters: the scanner control block, moving over the
// statement text in the client code set, the character classes, look-aheads, the echo into
// the server text and the string buffer.
#include "sql_lex_int.h"

#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_text.h"

#include <cstring>

// Keeps the scanner state that the lexer shares and walks the zero-terminated statement text one
// character at a time. sc_chstart is the first byte of the current character, sc_cur the byte
// after it and sc_ch its decoded value. p_lex_advance moves all three together, while the
// look-aheads decode from sc_cur and leave them alone. Bytes of the current token can be collected
// in a growing string buffer or echoed into the server text. sqscb_alc has to succeed before any
// scanning, because sc() hands out p_sqscb unchecked.
sqscb *p_sqscb = nullptr;
void *p_pcb = nullptr;
p_lexstate p_ls;
intptr_t p_lexval = 0;
int p_declmode = 0;
int p_fnstate = 0;
int p_brackdepth = 0;
int p_intrigger = 0;
int p_stmtflags = 0;
int p_locdecimal = 0;
int p_inliteral = 0;
char *p_pending_init = nullptr;

namespace sqllex {

bool skipping = false;
const char *tokfirst = nullptr;
bool at_token = false;
int strbuf_len = 0;

namespace {

bool strbuf_reported = false;

} // namespace

bool is_space(int32_t c) { return p_wc_space(c); }
bool is_digit(int32_t c) { return c >= '0' && c <= '9'; }
bool is_letter(int32_t c) { return p_wc_letter(c); }
bool is_alnum(int32_t c) { return p_wc_wordchar(c); }
bool is_print(int32_t c)
{
    // Tab, newline, 0 and bad_char (-1) all take the ASCII branch and come out as not printable,
    // so a caller that accepts tab or newline tests for them itself.
    if (c < 128)
        return c >= 0x20 && c < 0x7f;
    return p_wc_in_class(c, 256);
}

int32_t decode(const char *p, int *len)
{
    // Read as unsigned, since a signed byte 0xFF would equal bad_char (-1).
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    if (*s == 0) {
        *len = 0;
        return 0;
    }
    zq_locale *loc = p_locale();
    if (loc == nullptr || loc->single_byte != 0 || *s < 0x80) {
        *len = 1;
        return *s;
    }
    // Limits the conversion to the bytes before the terminator: with two bytes left, n is 2 even
    // if the lead byte announces three.
    const int n = static_cast<int>(strnlen(p, 4));
    zq_wchar wc = 0;
    int32_t *err = _zq_ext_errno(loc);
    // The locale's error value is put back after the conversion, so a look-ahead over unreadable
    // bytes leaves no trace in it.
    const int32_t kept = err != nullptr ? *err : 0;
    const int k = zq_full_mbtowc(loc, &wc, s, n);
    if (err != nullptr)
        *err = kept;
    // A length of 1 lets the caller step over the unreadable byte; length 0 is kept for the
    // terminator.
    if (k <= 0 || wc == 0) {
        *len = 1;
        return bad_char;
    }
    *len = k;
    return static_cast<int32_t>(wc);
}

int32_t peek_nonblank(const char *p, const char **at)
{
    for (;;) {
        int n = 0;
        const int32_t c = decode(p, &n);
        // The terminator must end the loop here: its length is 0, so p would no longer move.
        if (c == 0 || !is_space(c)) {
            if (at != nullptr)
                *at = p;
            return c;
        }
        p += n;
    }
}

int32_t next_nonblank(const char **at)
{
    if (!is_space(sc()->sc_ch)) {
        if (at != nullptr)
            *at = sc()->sc_chstart;
        return sc()->sc_ch;
    }
    return peek_nonblank(sc()->sc_cur, at);
}

int32_t peek_next()
{
    int n = 0;
    return decode(sc()->sc_cur, &n);
}

// Only these four fields are kept. at_token, a directive's ds_end and text echoed by p_lex_advance
// stay as the reading left them.
mark save() { return {sc()->sc_cur, sc()->sc_chstart, sc()->sc_ch, sc()->sc_lines}; }

void restore(const mark &m)
{
    sc()->sc_cur = m.cur;
    sc()->sc_chstart = m.chstart;
    sc()->sc_ch = m.ch;
    sc()->sc_lines = m.lines;
}

void echo(const char *text)
{
    if (p_ls.ls_hostobj != 0 && p_ls.ls_insubscript != 0)
        return;
    p_srvtext_append(text);
}

void echo_current()
{
    char bytes[8];
    const auto n = static_cast<size_t>(sc()->sc_cur - sc()->sc_chstart);
    // Length 0 is the end of the text. Otherwise up to 7 bytes fit beside the terminator.
    if (n == 0 || n >= sizeof bytes)
        return;
    std::memcpy(bytes, sc()->sc_chstart, n);
    bytes[n] = '\0';
    echo(bytes);
}

void *global_realloc(void *block, int size)
{
    if (block != nullptr)
        return p_pool_realloc(block, size, P_POOL_GLOBAL);
    // A new block comes from whatever pool level is current, so the global level is selected for
    // this one allocation and the caller's level put back, even when the allocation gives null.
    p_list *pools = p_pools();
    p_node *kept = pools != nullptr ? pools->current : nullptr;
    if (p_usepool(pools, P_POOL_GLOBAL) != 1)
        return nullptr;
    void *made = p_pool_alloc(size);
    pools->current = kept;
    return made;
}

void strbuf_reset()
{
    strbuf_len = 0;
    // Lets the next token report -9642 again.
    strbuf_reported = false;
    if (sc()->sc_strbuf != nullptr)
        sc()->sc_strbuf[0] = '\0';
}

bool strbuf_put(const char *bytes, int n)
{
    sqscb *s = sc();
    // The extra 1 is the terminator. With a size of 16 and 12 bytes held, 3 more fit exactly; 4
    // more need 17, and the size doubles to 32.
    if (strbuf_len + n + 1 > s->sc_strsize || s->sc_strbuf == nullptr) {
        int32_t size = s->sc_strsize > 0 ? s->sc_strsize : P_SC_STRSIZE;
        while (strbuf_len + n + 1 > size)
            size *= 2;
        void *grown = size <= P_SC_STRMAX ? global_realloc(s->sc_strbuf, size)
                                          : nullptr;
        if (grown == nullptr) {
            if (!strbuf_reported)
                report(-9642);
            strbuf_reported = true;
            return false;
        }
        s->sc_strbuf = static_cast<char *>(grown);
        s->sc_strsize = size;
    }
    std::memcpy(s->sc_strbuf + strbuf_len, bytes, static_cast<size_t>(n));
    strbuf_len += n;
    s->sc_strbuf[strbuf_len] = '\0';
    return true;
}

bool strbuf_put_current()
{
    const auto n = static_cast<int>(sc()->sc_cur - sc()->sc_chstart);
    return strbuf_put(sc()->sc_chstart, n);
}

} // namespace sqllex

using namespace sqllex;

int sqscb_alc(const char *delimident)
{
    auto *s = static_cast<sqscb *>(p_pool_alloc(sizeof(sqscb)));
    char *strbuf = s != nullptr ? static_cast<char *>(p_pool_alloc(P_SC_STRSIZE)) : nullptr;
    char *text = strbuf != nullptr ? static_cast<char *>(p_pool_alloc(P_SC_TEXTSIZE)) : nullptr;
    auto *d = text != nullptr ? static_cast<p_dirstate *>(p_pool_alloc(sizeof(p_dirstate)))
                              : nullptr;
    // Each allocation is tried only if the one before it succeeded, so testing the last covers all
    // four. p_sqscb is not touched on failure.
    if (d == nullptr) {
        p_pool_free(text);
        p_pool_free(strbuf);
        p_pool_free(s);
        return -1;
    }
    // A blank stands in as the current character before the text, so next_nonblank starts its
    // search at sc_cur, the first real byte.
    s->sc_ch = ' ';
    s->sc_errfile = stderr;
    s->sc_strbuf = strbuf;
    s->sc_strsize = P_SC_STRSIZE;
    s->sc_text = text;
    s->sc_cur = s->sc_chstart = s->sc_tokstart = text;
    s->sc_dir = d;
    d->ds_pushback = -1;
    d->ds_lookahead = -1;
    d->ds_style = 1;
    s->sc_delimident = delimident;
    p_sqscb = s;
    p_srvtext_forget();
    return 0;
}

int pcb_alc()
{
    p_pcb = p_pool_alloc(P_PCB_SIZE);
    return p_pcb != nullptr ? 0 : -1;
}

char *p_neartext()
{
    // Gives callers an empty, writable near text of full size while no p_pcb exists; they test its
    // first byte without a null check.
    static char none[P_NEARTEXT_SIZE];
    return p_pcb != nullptr ? static_cast<char *>(p_pcb) + P_NEARTEXT_AT : none;
}

int p_lex_advance()
{
    sqscb *s = sc();
    // p_lex_seek sets this flag. Once the scanner moves, p_lex_error_at may no longer take the
    // word at tokfirst as its argument.
    at_token = false;
    s->sc_chstart = s->sc_cur;
    int n = 0;
    const int32_t c = decode(s->sc_cur, &n);
    s->sc_ch = c;
    s->sc_cur += n;
    // sc_cur is already past the bad byte, so the next call goes on behind it.
    if (c == bad_char) {
        report(-202);
        return -202;
    }
    if (c == '\n') {
        ++s->sc_lines;
        p_dirstate *d = s->sc_dir;
        // Only the first newline closes a line directive. ds_end is the byte after it, which later
        // tokens' start positions are compared with.
        if (d->ds_kind == P_DIR_LINE && d->ds_end == nullptr) {
            d->ds_end = s->sc_cur;
            if (skipping)
                echo(" \\n");
        }
    }
    return 0;
}

// Returns the character being left, not the one moved to. 0 means the end of the text, or that
// this character or the one after it is unreadable.
int p_lex_getc()
{
    const int32_t c = sc()->sc_ch;
    if (c == 0 || c == bad_char)
        return 0;
    if (p_lex_advance() != 0)
        return 0;
    return c;
}

int p_lex_in_directive()
{
    const p_dirstate *d = dir();
    return d->ds_kind != 0 && (d->ds_end == nullptr || sc()->sc_tokstart <= d->ds_end) ? 1 : 0;
}

int p_tok_strdup(const char *text, char **copy)
{
    const size_t n = std::strlen(text);
    auto *p = static_cast<char *>(p_pool_alloc(static_cast<int>(n + 4)));
    *copy = p;
    if (p == nullptr)
        return -208;
    std::memcpy(p, text, n + 1);
    return 0;
}
