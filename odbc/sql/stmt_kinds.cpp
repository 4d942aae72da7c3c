// Statement kinds: recording the kinds of a text's statements, the kind of a statement the
// grammar does not single out (by its leading words, through a word table built once in the
// process), and the client-side functions a procedure-call escape may name.
#include "core/strhash.h"
#include "sql/sqlxlat.h"
#include "stmt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <strings.h>

namespace {

// The words of the kind table; an entry's first word points to its key, as the hash table
// wants it.
struct kind_word {
    const char *key;
    // Equals the entry's own index in kind_words, because cli_stmt_classify stores this number and
    // later uses it to index the array. A new word goes at the end with the next number; inserting
    // one in the middle would shift every later entry away from its number.
    int16_t number;
};

// Keys are lower case, since the classifier lowers the text's ASCII letters before the lookup.
// Each word used in sequences must also stand here, or its sequence can never match.
kind_word kind_words[] = {
    {"create", 0},       {"drop", 1},         {"table", 2},      {"index", 3},        {"grant", 4},
    {"revoke", 5},       {"lock", 6},         {"unlock", 7},     {"rename", 8},       {"column", 9},
    {"audit", 10},       {"alter", 11},       {"recover", 12},   {"view", 13},        {"synonym", 14},
    {"temp", 15},        {"set", 16},         {"isolation", 17}, {"log", 18},         {"mode", 19},
    {"explain", 20},     {"schema", 21},      {"optimization", 22}, {"procedure", 23}, {"constraints", 24},
    {"debug", 25},       {"file", 26},        {"trigger", 27},   {"dataskip", 28},    {"pdqpriority", 29},
    {"fragment", 30},    {"session", 31},     {"named", 32},     {"row", 33},         {"distinct", 34},
    {"cast", 35},        {"opaque", 36},      {"type", 37},      {"routine", 38},     {"opclass", 39},
    {"function", 40},    {"database", 41},    {"delete", 42},    {"from", 43},        {"insert", 44},
    {"into", 45},        {"update", 46},      {"select", 47}};

// A sequence of one to three table words and its kind.
struct kind_sequence {
    // Slots after the last word are null, which ends the comparison in cli_stmt_classify.
    const char *words[3];
    int16_t kind;
};

// Searched from the top, and the first sequence whose words all begin the text wins. No entry is
// at present the beginning of another, so the order is free; a shorter sequence added ahead of a
// longer one with the same start would hide it.
constexpr kind_sequence sequences[] = {
    {{"create", "table"}, 14},        {{"drop", "table"}, 15},           {{"alter", "table"}, 29},
    {{"lock"}, 10},                   {{"unlock"}, 11},                  {{"create", "index"}, 16},
    {{"drop", "index"}, 17},          {{"alter", "index"}, 47},          {{"grant"}, 18},
    {{"revoke"}, 19},                 {{"create", "procedure"}, 53},     {{"drop", "procedure"}, 54},
    {{"rename", "table"}, 20},        {{"rename", "column"}, 21},        {{"rename", "index"}, 116},
    {{"create", "audit"}, 22},        {{"drop", "audit"}, 25},           {{"recover", "table"}, 26},
    {{"create", "view"}, 40},         {{"drop", "view"}, 41},            {{"create", "trigger"}, 70},
    {{"drop", "trigger"}, 71},        {{"create", "synonym"}, 43},       {{"drop", "synonym"}, 44},
    {{"create", "schema"}, 51},       {{"create", "temp", "table"}, 45}, {{"set", "lock", "mode"}, 46},
    {{"set", "isolation"}, 48},       {{"set", "log"}, 49},              {{"set", "explain"}, 50},
    {{"set", "optimization"}, 52},    {{"set", "dataskip"}, 73},         {{"set", "pdqpriority"}, 74},
    {{"set", "session"}, 80},         {{"alter", "fragment"}, 75},       {{"create", "named", "row"}, 90},
    {{"drop", "named", "row"}, 91},   {{"create", "distinct", "type"}, 92}, {{"create", "opaque", "type"}, 95},
    {{"drop", "type"}, 96},           {{"create", "cast"}, 93},          {{"drop", "cast"}, 94},
    {{"create", "function"}, 53},     {{"drop", "function"}, 54},        {{"create", "opclass"}, 101},
    {{"drop", "opclass"}, 102},       {{"create", "database"}, 12},      {{"drop", "database"}, 13},
    {{"delete", "from"}, 5},          {{"insert", "into"}, 6},           {{"update"}, 4},
    {{"select"}, 2},                  {{"database"}, 1}};

// The same value as CLI_KIND_OTHER in stmt.h, which the execution engine tests; the two must stay
// equal.
constexpr int16_t other_kind = 72;
constexpr int32_t kind_buckets = 67;
constexpr size_t word_limit = 128;

std::atomic<strhash *> word_table{nullptr};
std::atomic<int32_t> table_builds{0};
std::mutex table_guard;

// The word table, built on first use; null when memory ran out (a later call tries again).
strhash *words()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the filled
    // table, so the usual path takes no lock.
    strhash *t = word_table.load(std::memory_order_acquire);
    if (t != nullptr)
        return t;
    std::lock_guard<std::mutex> hold(table_guard);
    // Looks again under the lock, because another thread may have built the table while this one
    // waited. The mutex already gives the ordering, so a relaxed load is enough.
    t = word_table.load(std::memory_order_relaxed);
    if (t != nullptr)
        return t;
    t = strhash_create(kind_buckets);
    if (t == nullptr)
        return nullptr;
    for (kind_word &w : kind_words) {
        // A result of 0 is a failed insert. The partly filled table is freed without having been
        // published, so no caller can look words up in an incomplete one.
        if (strhash_insert(t, &w) == 0) {
            strhash_free(t);
            return nullptr;
        }
    }
    table_builds.fetch_add(1, std::memory_order_relaxed);
    word_table.store(t, std::memory_order_release);
    return t;
}

// Bytes from 0x80 up count as word characters, so a multi-byte character does not split a word. An
// underscore or any other ASCII punctuation ends the word.
bool word_char(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool space_char(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The large-object functions and the row and collection functions of the driver, each table
// ended by an entry without a name.
const cli_client_func *const function_tables[] = {cli_lo_clientfns};

} // namespace

// Times the word table was built in the process (for tests).
int32_t cli_stmt_kind_table_builds() { return table_builds.load(std::memory_order_relaxed); }

// The caller must make sure that no classification is running: words() hands out the bare pointer
// and its users hold no lock while they search.
void cli_stmt_kinds_release()
{
    std::lock_guard<std::mutex> hold(table_guard);
    strhash_free(word_table.exchange(nullptr, std::memory_order_acq_rel));
}

const cli_client_func *cli_client_func_find(const char *text)
{
    for (const cli_client_func *table : function_tables) {
        for (const cli_client_func *f = table; f->name != nullptr; ++f) {
            // Only compare_len characters are compared, so the text may go on after the name, for
            // instance with an argument list. If two entries fit, the earlier one is returned.
            if (strncasecmp(text, f->name, static_cast<size_t>(f->compare_len)) == 0)
                return f;
        }
    }
    return nullptr;
}

int32_t cli_stmt_add_kind(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, int32_t *warn, int16_t kind)
{
    (void)dbc;
    cli_sqlxlat &xl = cli_sqltext_of(stmt).xl;
    // Statements in the body of a CREATE PROCEDURE are not recorded; the text keeps the kinds
    // found outside it.
    if (xl.in_proc != 0)
        return 0;
    if (xl.kind == 0) {
        xl.kind = kind;
        return 0;
    }
    int16_t further = kind;
    // A kind 3 takes the first place from a SELECT (2), which moves to the further kinds.
    // Recording 2, 6, 3 leaves kind 3 with the further kinds 6, 2.
    if (kind == 3 && xl.kind == 2) {
        xl.kind = 3;
        further = 2;
    }
    // The list's capacity is not stored: it grows in steps of five, so a count that is a multiple
    // of five means it is full. The sixth further kind finds a count of 5 and makes room for 10.
    // Any other code that allocates this list must keep the same step.
    if (xl.more_kinds == nullptr || (xl.more_kind_count != 0 && xl.more_kind_count % 5 == 0)) {
        if (xl.more_kind_count > INT16_MAX - 5) {
            // As many statements as a count holds: the later ones are not told apart.
            return 0;
        }
        const size_t want = static_cast<size_t>(xl.more_kind_count) + 5;
        void *grown = std::realloc(xl.more_kinds, want * sizeof(int16_t));
        if (grown == nullptr) {
            // A failed realloc leaves the old list valid and still owned by the translation block,
            // so cli_sql_cleanup can free it.
            cli_post_error(h, CLI_E_MEMORY, warn);
            xl.error = -1;
            return -1;
        }
        xl.more_kinds = static_cast<int16_t *>(grown);
    }
    xl.more_kinds[xl.more_kind_count++] = further;
    return 0;
}

int32_t cli_stmt_has_kind(cli_stmt *stmt, int16_t kind)
{
    const cli_sqlxlat &xl = cli_sqltext_of(stmt).xl;
    if (xl.kind == kind)
        return 1;
    for (int32_t i = 0; i < xl.more_kind_count; ++i) {
        if (xl.more_kinds[i] == kind)
            return 1;
    }
    return 0;
}

void cli_stmt_mark_current_of(cli_stmt *stmt)
{
    cli_sqlxlat &xl = cli_sqltext_of(stmt).xl;
    // Goes from the newest further kind back and tries the first statement's kind last, changing
    // one entry at most. With kind 4 and further kinds 2, 5, the 5 becomes 8 and the first
    // statement stays 4.
    for (int32_t i = xl.more_kind_count - 1; i >= 0; --i) {
        if (xl.more_kinds[i] == 4 || xl.more_kinds[i] == 5) {
            xl.more_kinds[i] = xl.more_kinds[i] == 4 ? 7 : 8;
            return;
        }
    }
    if (xl.kind == 4 || xl.kind == 5)
        xl.kind = xl.kind == 4 ? 7 : 8;
}

// Collects up to three leading words that the table knows, then looks for a sequence they begin
// with. "CREATE TEMP TABLE t" gives the numbers 0, 15, 2 and so kind 45. The text must start with
// its first word, as blanks are skipped only after a word; without a match the result is 72 and
// still a success.
int32_t cli_stmt_classify(cli_handle *h, cli_stmt *stmt, int16_t *kind, int32_t *warn)
{
    *kind = other_kind;
    strhash *t = words();
    if (t == nullptr) {
        cli_post_error(h, CLI_E_MEMORY, warn);
        cli_sqltext_of(stmt).xl.error = -1;
        return -1;
    }
    const cli_sqltext &st = cli_sqltext_of(stmt);
    const char *p = st.buf != nullptr ? st.buf : "";
    int16_t found[3] = {-1, -1, -1};
    int32_t count = 0;
    for (; count < 3; ++count) {
        char word[word_limit + 1];
        size_t n = 0;
        while (word_char(static_cast<unsigned char>(*p))) {
            if (n >= word_limit)
                return 0;
            char c = *p++;
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            word[n++] = c;
        }
        word[n] = 0;
        const auto *w = n != 0 ? static_cast<const kind_word *>(strhash_find(t, word)) : nullptr;
        // An unknown first word settles the kind as 72, while an unknown later word only ends the
        // list: "update customers" keeps just 46, enough for the one-word sequence of kind 4.
        if (w == nullptr) {
            if (count == 0)
                return 0;
            break;
        }
        found[count] = w->number;
        while (space_char(*p))
            ++p;
    }
    for (const kind_sequence &s : sequences) {
        bool match = true;
        for (int32_t i = 0; i < 3 && s.words[i] != nullptr; ++i) {
            // A -1 means the text had fewer known words than the sequence needs.
            if (found[i] < 0 || std::strcmp(kind_words[found[i]].key, s.words[i]) != 0) {
                match = false;
                break;
            }
        }
        if (match) {
            *kind = s.kind;
            return 0;
        }
    }
    return 0;
}
