// The catalog functions' shared frame (cat_frame.h).
#include "catalog/cat_frame.h"

#include "core/lvx_env.h"
#include "util/drv_util.h"
#include "xlat/xlat.h"
#include "zq_chars.h"
#include "zq_locale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The shared error for names: a bad length, a text over its limit, and a catalog that cannot stand
// as a qualifier.
SQLRETURN too_long(cli_stmt *stmt, int32_t *warn)
{
    return cli_post_error_v(&stmt->h, &stmt->h, CLI_E_CAT_LENGTH, CLI_E_CAT_LENGTH, warn);
}

// The byte length of the character at s (n bytes left) by the client locale: 1 a byte in a
// single-byte locale or without one; 0 or less when none can be read.
int32_t char_length(const unsigned char *s, int32_t n)
{
    // A zero byte counts as unreadable, so the loop in cli_cat_pattern_length stops at an embedded
    // end of text.
    if (n <= 0 || s[0] == 0)
        return 0;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (loc == nullptr)
        return 1;
    return zq_full_mblen(loc, s, n);
}

// Bytes from 0x80 up pass so that names in national or multibyte characters are accepted; blanks,
// quotes and punctuation other than the underscore are not. The unsigned parameter keeps the value
// in the range isalnum requires.
bool word_char(unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c >= 0x80; }

}   // namespace

// Keeps the first blank-delimited word, so "  stock items" gives "stock". It writes the terminator
// into the caller's buffer and may return a pointer past its start, so the result lives only as
// long as that buffer.
char *cli_cat_trim(char *text)
{
    if (text == nullptr)
        return nullptr;
    while (*text == ' ')
        ++text;
    char *end = std::strchr(text, ' ');
    if (end != nullptr)
        *end = 0;
    return text;
}

// Measures a pattern without its wildcards and escapes, in bytes: cust\_% counts 5, for the four
// letters and the escaped underscore. Unreadable input ends the count early.
int32_t cli_cat_pattern_length(const char *text, int32_t n)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    int32_t counted = 0, at = 0;
    while (at < n) {
        const int32_t k = char_length(s + at, n - at);
        if (k <= 0)
            break;
        // Stepping by whole characters and asking for k == 1 keeps a byte inside a multibyte
        // character from being taken for a backslash or a percent sign.
        if (k == 1 && s[at] == '\\') {
            // The escaped character counts, the backslash does not.
            at += 1;
            const int32_t e = char_length(s + at, n - at);
            if (e <= 0)
                break;
            counted += e;
            at += e;
            continue;
        }
        // An unescaped percent sign or quote adds nothing, but an unescaped underscore does count.
        if (!(k == 1 && (s[at] == '%' || s[at] == '\'' || s[at] == '"')))
            counted += k;
        at += k;
    }
    return counted;
}

// Copies one argument into buf and returns in *out a pointer into that copy, so buf must outlive
// *out. The length is checked twice: against the buffer before copying, then against the limit
// once the kind's rule has been applied.
SQLRETURN cli_cat_arg(cli_stmt *stmt, const char *text, int32_t length, int32_t kind, char *buf, int32_t size,
                      int32_t limit, const char **out, int32_t *out_len, int32_t *warn)
{
    *out = nullptr;
    if (text == nullptr) {
        // A null identifier is an error, while for the other kinds *out stays null, meaning that
        // no condition was given.
        if (kind == CLI_CAT_IDENTIFIER)
            return cli_post_error(&stmt->h, CLI_E_CAT_NULL, warn);
        if (out_len != nullptr)
            *out_len = 0;
        return CLI_OK;
    }
    // SQL_NTS is itself negative, so it must be recognised before negative lengths are refused.
    if (length == SQL_NTS)
        length = static_cast<int32_t>(std::strlen(text));
    else if (length < 0)
        return too_long(stmt, warn);
    // Size minus 1 leaves room for the terminator: a 129-byte buffer takes at most 128 bytes.
    if (size <= 0 || static_cast<uint32_t>(length) > static_cast<uint32_t>(size - 1))
        return too_long(stmt, warn);
    std::memcpy(buf, text, static_cast<size_t>(length));
    buf[length] = 0;
    const char *use = kind == CLI_CAT_IDENTIFIER ? cli_cat_trim(buf) : buf;
    const int32_t used = static_cast<int32_t>(std::strlen(use));
    // The limit: a pattern's counted characters, else the bytes of the text used.
    const int32_t measured = kind == CLI_CAT_PATTERN ? cli_cat_pattern_length(buf, length) : used;
    if (measured > limit)
        return too_long(stmt, warn);
    *out = use;
    if (out_len != nullptr)
        *out_len = used;
    return CLI_OK;
}

// Takes the text between the first two double quotes and drops what follows them: "Stock"x gives
// Stock. With no closing quote the rest of the name is used, and a name not starting with a quote
// is copied as it is. Longer results are cut to size - 1 bytes.
char *cli_cat_unquote(const char *name, int32_t n, char *out, int32_t size)
{
    if (size <= 0)
        return out;
    const char *b = name;
    const char *e = name + n;
    if (n > 0 && name[0] == '"') {
        b = name + 1;
        const void *q = std::memchr(b, '"', static_cast<size_t>(e - b));
        if (q != nullptr)
            e = static_cast<const char *>(q);
    }
    size_t k = static_cast<size_t>(e - b);
    if (k > static_cast<size_t>(size - 1))
        k = static_cast<size_t>(size - 1);
    // memmove allows out to overlap name, so a name can be unquoted in its own buffer.
    std::memmove(out, b, k);
    out[k] = 0;
    return out;
}

// Folds the name, then unquotes it; out must hold 257 bytes. The work copy keeps the caller's text
// unchanged and takes at most 256 bytes.
SQLRETURN cli_cat_object_name(cli_stmt *stmt, const char *name, int32_t n, char *out, int32_t *warn)
{
    char work[257];
    const size_t k = n < 0 ? 0 : static_cast<size_t>(n) < sizeof work ? static_cast<size_t>(n) : sizeof work - 1;
    std::memcpy(work, name, k);
    work[k] = 0;
    // A quoted name keeps its case only when the connection has delimited identifiers on.
    // Otherwise "Stock" is folded like a plain name, and its quotes are removed afterwards. The
    // test must precede unquoting, which removes the evidence.
    if (!(work[0] == '"' && stmt->dbc->delimident != 0) && cli_fold_name(stmt->dbc, work, 0, warn) != CLI_OK)
        return CLI_ERROR;
    cli_cat_unquote(work, static_cast<int32_t>(std::strlen(work)), out, 257);
    return CLI_OK;
}

bool cli_cat_name_allowed(const char *text, bool qualifier)
{
    if (text == nullptr || text[0] == 0)
        return false;
    const size_t n = std::strlen(text);
    // A quoted name may hold any character but another double quote. As a qualifier it is refused,
    // because the loop below does not accept quotes.
    if (!qualifier && text[0] == '"')
        return n >= 2 && text[n - 1] == '"' && std::memchr(text + 1, '"', n - 2) == nullptr;
    size_t ats = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '@' && qualifier) {
            // Between a database name and a server name: never first, last or twice.
            if (++ats > 1 || i == 0 || i + 1 == n)
                return false;
            continue;
        }
        if (!word_char(c))
            return false;
    }
    return true;
}

void cli_cat_text::put(const char *s) { put(s, std::strlen(s)); }

void cli_cat_text::put(const char *s, size_t n)
{
    // With no buffer the call only adds up lengths, so the same sequence of calls can first
    // measure a text and then write it.
    if (buf != nullptr) {
        // Once a piece does not fit, over stays set and later pieces are dropped too, so the
        // buffer never holds a text with a gap. The extra 1 is for the terminator.
        if (over || len + n + 1 > cap) {
            over = true;
            return;
        }
        std::memcpy(buf + len, s, n);
        buf[len + n] = 0;
    }
    len += n;
}

// Writes s between two q characters and doubles each q inside, going through put so that measuring
// counts the added ones: O'Brien in single quotes takes 10 bytes.
void cli_cat_text::literal(const char *s, char q)
{
    const char quote[2] = {q, 0};
    put(quote, 1);
    for (const char *p = s; *p != 0; ++p) {
        if (*p == q)
            put(quote, 1);
        put(p, 1);
    }
    put(quote, 1);
}

bool cli_cat_text_alloc(cli_stmt *stmt, const cli_cat_text &m, size_t extra, cli_cat_text *t, int32_t *warn)
{
    // A measured length of 120 with 10 extra gives 131 bytes, the last for the terminator. The
    // buffer comes from malloc and must be released with free.
    t->cap = m.len + extra + 1;
    t->len = 0;
    t->over = false;
    t->buf = static_cast<char *>(std::malloc(t->cap));
    if (t->buf == nullptr) {
        (void)cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        // The buffer is null here, which put would take for measuring, so the caller must stop on
        // false.
        return false;
    }
    t->buf[0] = 0;
    return true;
}

// Builds the prefix set before catalog table names, or an empty one. The length serves only to
// tell an absent catalog, so catalog itself must be terminated. Out needs 258 bytes: up to 256 for
// the name, the colon and the terminator.
SQLRETURN cli_cat_qualifier(cli_stmt *stmt, const char *catalog, int32_t length, bool percent_absent, char *out,
                            int32_t *warn)
{
    out[0] = 0;
    cli_dbc *dbc = stmt->dbc;
    if (dbc->other_family == 0)
        return CLI_OK;
    const bool present = catalog != nullptr && length != 0 && !(length == SQL_NTS && catalog[0] == 0) &&
                         !(percent_absent && std::strcmp(catalog, "%") == 0);
    if (present) {
        // The catalog stands before every catalog table's name: it must be a qualifier.
        if (std::strlen(catalog) > 256 || !cli_cat_name_allowed(catalog, true))
            return too_long(stmt, warn);
        std::strcpy(out, catalog);
        std::strcat(out, ":");
        return CLI_OK;
    }
    char name[129] = {};
#if defined(CLI_WIDE)
    int32_t in_len = 0;
    while (dbc->settings.database[in_len] != 0)
        ++in_len;
    // The conversion takes its input length in bytes, at two per unit, so a six-character name
    // gives 12.
    in_len *= 2;
    int32_t out_len = static_cast<int32_t>(sizeof name) - 1;
    if (in_len > 0) {
        const int32_t rc = cli_wide_to_client(dbc, dbc->settings.database, &in_len, name, &out_len);
        // Posted on the connection, from where cli_cat_settled can bring it to the statement.
        if (rc != 0)
            return cli_post_error(&dbc->h, rc, warn);
        // The clamp keeps the terminator inside the 129-byte array whatever length comes back.
        name[out_len < 0 ? 0 : out_len > 128 ? 128 : out_len] = 0;
    }
#else
    // At most 128 bytes are copied into the zeroed array, so its last byte stays 0.
    std::strncpy(name, reinterpret_cast<const char *>(dbc->settings.database), sizeof name - 1);
#endif
    // The database's own name stands as a qualifier too.
    if (name[0] != 0 && !cli_cat_name_allowed(name, true))
        return too_long(stmt, warn);
    if (name[0] != 0) {
        std::strcpy(out, name);
        std::strcat(out, ":");
    }
    return CLI_OK;
}

// Prepares the names in order and stops at the first error. With mid set all are identifiers, so
// null is refused; otherwise the catalog is ordinary text and the others are patterns. The owner
// has its own limit.
SQLRETURN cli_cat_names_take(cli_stmt *stmt, bool mid, int32_t owner_limit, int32_t count, const char *catalog,
                             int32_t l1, const char *owner, int32_t l2, const char *object, int32_t l3,
                             const char *column, int32_t l4, cli_cat_names *out, int32_t *warn)
{
    const int32_t ident = stmt->dbc->ident_limit;
    const int32_t names = mid ? CLI_CAT_IDENTIFIER : CLI_CAT_PATTERN;
    SQLRETURN rc = cli_cat_arg(stmt, catalog, l1, mid ? CLI_CAT_IDENTIFIER : CLI_CAT_ORDINARY, out->cbuf,
                               sizeof out->cbuf, ident, &out->catalog, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, owner, l2, names, out->sbuf, sizeof out->sbuf, owner_limit, &out->owner, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, object, l3, names, out->obuf, sizeof out->obuf, ident, &out->object, nullptr, warn);
    // With a count of 3 or less, out->column is not touched here.
    if (rc == CLI_OK && count > 3)
        rc = cli_cat_arg(stmt, column, l4, names, out->kbuf, sizeof out->kbuf, ident, &out->column, nullptr, warn);
    return rc;
}

std::string cli_cat_inside(const char *name)
{
    std::string out;
    for (const char *p = name; *p != 0; ++p) {
        out += *p;
        if (*p == '\'')
            out += '\'';
    }
    return out;
}

std::string cli_cat_owner(const char *schema)
{
    char owner[67];
    cli_cat_unquote(schema, static_cast<int32_t>(std::strlen(schema)), owner, sizeof owner);
    return owner;
}

// Unquoting comes first because it may cut the owner to 66 bytes, and a cut after doubling could
// split a pair of quotes.
std::string cli_cat_owner_inside(const char *schema) { return cli_cat_inside(cli_cat_owner(schema).c_str()); }

// *out is assigned only after folding and unquoting succeed, so it keeps its old value on false.
bool cli_cat_object_inside(cli_stmt *stmt, const char *name, std::string *out, int32_t *warn)
{
    char buf[257] = {};
    if (cli_cat_object_name(stmt, name, static_cast<int32_t>(std::strlen(name)), buf, warn) != CLI_OK)
        return false;
    *out = cli_cat_inside(buf);
    return true;
}
