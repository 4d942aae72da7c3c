// The reserved words of ANSI SQL and the keyword table of the server's SQL and of embedded
// SQL, so that names that collide with them can be refused or quoted.
#include "core/keywords.h"

#include "core/text_helpers.h"
#include "vlmbytes.h"

#include <cstring>
#include <iterator>

namespace {

// Lower case, sorted by byte value.
constexpr const char *reserved_words[] = {
    "all", "and", "any", "as", "asc", "authorization", "avg", "begin", "between", "by", "char",
    "character", "check", "close", "cobol", "commit", "continue", "count", "create", "current",
    "cursor", "dec", "decimal", "declare", "default", "delete", "desc", "distinct", "double",
    "end", "escape", "exec", "exists", "fetch", "float", "for", "foreign", "fortran", "found",
    "from", "go", "goto", "grant", "group", "having", "in", "indicator", "insert", "int",
    "integer", "into", "is", "key", "language", "like", "max", "min", "module", "not", "null",
    "numeric", "of", "on", "open", "option", "or", "order", "pascal", "pli", "precision",
    "primary", "privileges", "procedure", "public", "real", "references", "rollback", "schema",
    "section", "select", "set", "smallint", "some", "sql", "sqlcode", "sqlerror", "sum",
    "table", "to", "union", "unique", "update", "user", "values", "view", "whenever", "where",
    "with", "work"
};

// Lower case, sorted by byte value; the flag marks the reserved words.
constexpr sql_keyword keyword_table[] = {
    {"absolute", 0, 0}, {"access", 0, 0}, {"access_method", 0, 0}, {"add", 0, 0},
    {"after", 0, 0}, {"aggregate", 0, 0}, {"alignment", 0, 0}, {"all", 1, 0},
    {"all_rows", 0, 0}, {"allocate", 0, 0}, {"alter", 0, 0}, {"and", 1, 0}, {"ansi", 0, 0},
    {"any", 1, 0}, {"append", 0, 0}, {"as", 1, 0}, {"asc", 1, 0}, {"at", 0, 0},
    {"attach", 0, 0}, {"audit", 0, 0}, {"authorization", 1, 0}, {"auto", 0, 0},
    {"autofree", 0, 0}, {"avg", 1, 0}, {"avoid_execute", 0, 0}, {"before", 0, 0},
    {"begin", 1, 0}, {"between", 1, 0}, {"binary", 0, 0}, {"boolean", 0, 0}, {"both", 0, 0},
    {"buffered", 0, 0}, {"builtin", 0, 0}, {"by", 1, 0}, {"byte", 0, 0}, {"cache", 0, 0},
    {"call", 0, 0}, {"cannothash", 0, 0}, {"cardinality", 0, 0}, {"cascade", 0, 0},
    {"case", 1, 0}, {"cast", 0, 0}, {"char", 1, 0}, {"char_length", 1, 0}, {"character", 1, 0},
    {"character_length", 1, 0}, {"check", 1, 0}, {"class", 0, 0}, {"client", 0, 0},
    {"close", 1, 0}, {"cluster", 0, 0}, {"clustersize", 0, 0}, {"coarse", 0, 0},
    {"cobol", 1, 0}, {"codeset", 0, 0}, {"collection", 0, 0}, {"column", 0, 0},
    {"commit", 1, 0}, {"committed", 0, 0}, {"commutator", 0, 0}, {"concurrent", 0, 0},
    {"connect", 0, 0}, {"connection", 0, 0}, {"const", 0, 0}, {"constraint", 0, 0},
    {"constraints", 0, 0}, {"constructor", 0, 0}, {"continue", 1, 0}, {"copy", 0, 0},
    {"costfunc", 0, 0}, {"count", 1, 0}, {"crcols", 0, 0}, {"create", 1, 0}, {"current", 1, 0},
    {"cursor", 1, 0}, {"cycle", 0, 0}, {"database", 0, 0}, {"datafiles", 0, 0},
    {"dataskip", 0, 0}, {"date", 0, 0}, {"datetime", 0, 0}, {"day", 0, 0}, {"dba", 0, 0},
    {"dbdate", 0, 0}, {"dbmoney", 0, 0}, {"dbpassword", 0, 0}, {"deallocate", 0, 0},
    {"debug", 0, 0}, {"dec", 1, 0}, {"dec_t", 0, 0}, {"decimal", 1, 0}, {"declare", 1, 0},
    {"decode", 0, 0}, {"default", 1, 0}, {"deferred", 0, 0}, {"deferred_prepare", 0, 0},
    {"define", 0, 0}, {"delay", 0, 0}, {"delete", 1, 0}, {"delimiter", 0, 0}, {"deluxe", 0, 0},
    {"deref", 0, 0}, {"desc", 1, 0}, {"describe", 0, 0}, {"descriptor", 0, 0}, {"detach", 0, 0},
    {"diagnostics", 0, 0}, {"dirty", 0, 0}, {"disabled", 0, 0}, {"disconnect", 0, 0},
    {"distinct", 1, 0}, {"distributebinary", 0, 0}, {"distributesreferences", 0, 0},
    {"distributions", 0, 0}, {"document", 0, 0}, {"domain", 1, 0}, {"donotdistribute", 0, 0},
    {"dormant", 0, 0}, {"double", 1, 0}, {"drop", 0, 0}, {"dtime_t", 0, 0}, {"duplicate", 0, 0},
    {"each", 0, 0}, {"elif", 0, 0}, {"else", 0, 0}, {"enabled", 0, 0}, {"end", 1, 0},
    {"enum", 0, 0}, {"environment", 0, 0}, {"error", 0, 0}, {"escape", 1, 0},
    {"exception", 0, 0}, {"exclusive", 0, 0}, {"exec", 1, 0}, {"execute", 0, 0},
    {"executeanywhere", 0, 0}, {"exists", 1, 0}, {"exit", 0, 0}, {"explain", 0, 0},
    {"explicit", 0, 0}, {"express", 0, 0}, {"expression", 0, 0}, {"extend", 0, 0},
    {"extent", 0, 0}, {"extern", 0, 0}, {"external", 0, 0}, {"far", 1, 0}, {"fetch", 1, 0},
    {"file", 0, 0}, {"fillfactor", 0, 0}, {"filtering", 0, 0}, {"first", 0, 0},
    {"first_rows", 0, 0}, {"fixchar", 0, 0}, {"fixed", 0, 0}, {"float", 1, 0}, {"flush", 1, 0},
    {"for", 1, 0}, {"foreach", 0, 0}, {"foreign", 1, 0}, {"format", 0, 0}, {"fortran", 1, 0},
    {"found", 1, 0}, {"fraction", 0, 0}, {"fragment", 0, 0}, {"free", 0, 0}, {"from", 1, 0},
    {"function", 1, 0}, {"general", 0, 0}, {"get", 0, 0}, {"gk", 0, 0}, {"global", 0, 0},
    {"go", 1, 0}, {"goto", 1, 0}, {"grant", 1, 0}, {"group", 1, 0}, {"handlesnulls", 0, 0},
    {"hash", 0, 0}, {"having", 1, 0}, {"high", 0, 0}, {"hold", 0, 0}, {"hour", 0, 0},
    {"hybrid", 0, 0}, {"if", 0, 0}, {"immediate", 0, 0}, {"implicit", 0, 0}, {"in", 1, 0},
    {"increment", 0, 0}, {"index", 0, 0}, {"indexes", 0, 0}, {"indicator", 1, 0},
    {"init", 0, 0}, {"inner", 1, 0}, {"insert", 1, 0}, {"int", 1, 0}, {"int8", 0, 0},
    {"integ", 0, 0}, {"integer", 1, 0}, {"internal", 0, 0}, {"internallength", 0, 0},
    {"interval", 0, 0}, {"into", 1, 0}, {"intrvl_t", 0, 0}, {"is", 1, 0}, {"iscanonical", 0, 0},
    {"isolation", 0, 0}, {"item", 0, 0}, {"iterator", 0, 0}, {"join", 1, 0}, {"keep", 0, 0},
    {"key", 1, 0}, {"labeleq", 0, 0}, {"labelge", 0, 0}, {"labelglb", 0, 0}, {"labelgt", 0, 0},
    {"labelle", 0, 0}, {"labellt", 0, 0}, {"labellub", 0, 0}, {"labeltostring", 0, 0},
    {"language", 1, 0}, {"last", 0, 0}, {"leading", 0, 0}, {"left", 1, 0}, {"let", 0, 0},
    {"level", 0, 0}, {"like", 1, 0}, {"list", 1, 0}, {"listing", 0, 0}, {"loc_t", 0, 0},
    {"local", 0, 0}, {"locator", 0, 0}, {"lock", 0, 0}, {"locks", 0, 0}, {"log", 0, 0},
    {"long", 0, 0}, {"low", 0, 0}, {"lvarchar", 0, 0}, {"matches", 0, 0}, {"max", 1, 0},
    {"maxerrors", 0, 0}, {"maxlen", 0, 0}, {"maxvalue", 0, 0}, {"mdy", 0, 0}, {"median", 0, 0},
    {"medium", 0, 0}, {"memory_resident", 0, 0}, {"middle", 0, 0}, {"min", 1, 0},
    {"minute", 0, 0}, {"minvalue", 0, 0}, {"mode", 0, 0}, {"moderate", 0, 0}, {"modify", 0, 0},
    {"module", 1, 0}, {"money", 0, 0}, {"month", 0, 0}, {"mounting", 0, 0}, {"multiset", 1, 0},
    {"name", 0, 0}, {"nchar", 0, 0}, {"negator", 0, 0}, {"new", 0, 0}, {"next", 0, 0},
    {"no", 0, 0}, {"nocache", 0, 0}, {"nocycle", 0, 0}, {"nomaxvalue", 0, 0},
    {"nomigrate", 0, 0}, {"nominvalue", 0, 0}, {"non_resident", 0, 0}, {"none", 0, 0},
    {"noorder", 0, 0}, {"normal", 0, 0}, {"not", 1, 0}, {"notemplatearg", 0, 0}, {"null", 1, 0},
    {"numeric", 1, 0}, {"nvarchar", 0, 0}, {"nvl", 0, 0}, {"octet_length", 1, 0}, {"of", 1, 0},
    {"off", 0, 0}, {"old", 0, 0}, {"on", 1, 0}, {"only", 0, 0}, {"opaque", 0, 0},
    {"opclass", 0, 0}, {"open", 1, 0}, {"operational", 0, 0}, {"optical", 0, 0},
    {"optimization", 0, 0}, {"option", 1, 0}, {"or", 1, 0}, {"order", 1, 0}, {"out", 0, 0},
    {"outer", 0, 0}, {"page", 0, 0}, {"parallelizable", 0, 0}, {"parameter", 0, 0},
    {"pascal", 1, 0}, {"passedbyvalue", 0, 0}, {"pdqpriority", 0, 0}, {"percall_cost", 0, 0},
    {"pli", 1, 0}, {"pload", 0, 0}, {"precision", 1, 0}, {"prepare", 0, 0}, {"previous", 0, 0},
    {"primary", 1, 0}, {"prior", 0, 0}, {"private", 0, 0}, {"privileges", 1, 0},
    {"procedure", 1, 0}, {"public", 1, 0}, {"put", 0, 0}, {"raise", 0, 0}, {"range", 0, 0},
    {"raw", 0, 0}, {"read", 0, 0}, {"real", 1, 0}, {"recordend", 0, 0}, {"recover", 0, 0},
    {"ref", 0, 0}, {"references", 1, 0}, {"referencing", 0, 0}, {"register", 0, 0},
    {"rejectfile", 0, 0}, {"relative", 0, 0}, {"release", 0, 0}, {"remainder", 0, 0},
    {"rename", 0, 0}, {"reoptimization", 0, 0}, {"repeatable", 0, 0}, {"replication", 0, 0},
    {"reserve", 0, 0}, {"resolution", 0, 0}, {"resource", 0, 0}, {"restrict", 0, 0},
    {"resume", 0, 0}, {"retain", 0, 0}, {"return", 0, 0}, {"returning", 0, 0},
    {"returns", 0, 0}, {"reuse", 0, 0}, {"revoke", 0, 0}, {"robin", 0, 0}, {"role", 0, 0},
    {"rollback", 1, 0}, {"rollforward", 0, 0}, {"round", 0, 0}, {"routine", 0, 0},
    {"row", 0, 0}, {"rowid", 0, 0}, {"rowids", 0, 0}, {"rows", 0, 0}, {"sameas", 0, 0},
    {"samples", 0, 0}, {"schedule", 0, 0}, {"schema", 1, 0}, {"scratch", 0, 0},
    {"scroll", 0, 0}, {"second", 0, 0}, {"secondary", 0, 0}, {"section", 1, 0},
    {"selconst", 0, 0}, {"select", 1, 0}, {"selfunc", 0, 0}, {"sequence", 0, 0},
    {"serial", 0, 0}, {"serial8", 0, 0}, {"serializable", 0, 0}, {"serveruuid", 0, 0},
    {"session", 0, 0}, {"set", 1, 0}, {"share", 0, 0}, {"short", 0, 0}, {"signed", 0, 0},
    {"size", 0, 0}, {"skall", 0, 0}, {"skinhibit", 0, 0}, {"skshow", 0, 0},
    {"smallfloat", 0, 0}, {"smallint", 1, 0}, {"some", 1, 0}, {"specific", 0, 0}, {"sql", 1, 0},
    {"sqlcode", 1, 0}, {"sqlcontext", 0, 0}, {"sqlerror", 1, 0}, {"sqlwarning", 0, 0},
    {"stability", 0, 0}, {"stack", 0, 0}, {"standard", 0, 0}, {"start", 0, 0}, {"static", 0, 0},
    {"statistics", 0, 0}, {"stdev", 0, 0}, {"step", 0, 0}, {"stop", 0, 0}, {"storage", 0, 0},
    {"strategies", 0, 0}, {"string", 0, 0}, {"stringtolabel", 0, 0}, {"struct", 0, 0},
    {"style", 0, 0}, {"substr", 0, 0}, {"substring", 0, 0}, {"sum", 1, 0}, {"support", 0, 0},
    {"sync", 0, 0}, {"synonym", 0, 0}, {"system", 0, 0}, {"table", 1, 0}, {"temp", 0, 0},
    {"text", 0, 0}, {"then", 0, 0}, {"time", 0, 0}, {"timeout", 0, 0}, {"to", 1, 0},
    {"today", 0, 0}, {"trace", 0, 0}, {"trailing", 0, 0}, {"transaction", 0, 0},
    {"trigger", 0, 0}, {"triggers", 0, 0}, {"trim", 0, 0}, {"truncate", 0, 0}, {"type", 1, 0},
    {"typedef", 0, 0}, {"uncommitted", 0, 0}, {"under", 0, 0}, {"union", 1, 0},
    {"unique", 1, 0}, {"units", 0, 0}, {"unlock", 0, 0}, {"unsigned", 0, 0}, {"update", 1, 0},
    {"usage", 0, 0}, {"user", 1, 0}, {"using", 0, 0}, {"value", 0, 0}, {"values", 1, 0},
    {"var", 0, 0}, {"varchar", 0, 0}, {"variable", 0, 0}, {"variance", 0, 0}, {"variant", 0, 0},
    {"varying", 0, 0}, {"velmorta", 0, 0}, {"view", 1, 0}, {"violations", 0, 0},
    {"vlm_int8_t", 0, 0}, {"vlm_lo_create_spec_t", 0, 0}, {"vlm_lo_stat_t", 0, 0},
    {"void", 0, 0}, {"volatile", 0, 0}, {"wait", 0, 0}, {"warning", 0, 0}, {"when", 0, 0},
    {"whenever", 1, 0}, {"where", 1, 0}, {"while", 0, 0}, {"with", 1, 0}, {"without", 0, 0},
    {"work", 1, 0}, {"write", 0, 0}, {"xload", 0, 0}, {"xunload", 0, 0}, {"year", 0, 0}
};

// Both counts come from the arrays, so a new word needs only its entry, but that entry must go in
// at its sorted place or the binary searches below can miss words. The counts are signed because a
// search lets its upper bound drop to -1. The two lists are kept separately: join has flag 1 in
// keyword_table yet is not in reserved_words, so sql_kwlookup reports it as reserved and a_kwcheck
// does not.
constexpr int32_t reserved_count = static_cast<int32_t>(std::size(reserved_words));
constexpr int32_t keyword_count = static_cast<int32_t>(std::size(keyword_table));

// The word against a table word: equal bytes go on; otherwise the word's byte in lower case
// (an underscore as itself, so that it sorts below the letters) less the table's byte.
int keyword_order(const unsigned char *word, const unsigned char *row)
{
    // Compares while walking, without a copy, so the word may have any length. The row must be in
    // lower case already, as only the word's byte is folded. CHAR against char goes through the
    // folding below four times, each with difference 0, and then meets both terminators together.
    for (;; ++word, ++row) {
        // Unsigned bytes put values from 0x80 up above the ASCII letters; as signed ones they
        // would be negative and sort below them.
        unsigned char a = *word;
        unsigned char b = *row;
        if (a == b) {
            // Both strings end at the same place, which for the words in the table is the only way
            // to a match.
            if (a == '\0')
                return 0;
            continue;
        }
        // Setting bit 0x20 turns A (0x41) into a (0x61) and leaves lower-case letters and digits
        // alone. The underscore (0x5F) would become 0x7F and sort above the letters, whereas the
        // table has char_length before character. Kept as it is, the underscore against a gives
        // 0x5F - 0x61 = -2, and the search turns to the earlier rows.
        int folded = a == '_' ? a : (a | 0x20);
        int d = folded - b;
        // A difference of 0 lets the walk go on, as for S against s. A terminator on either side
        // ends it, so neither string is read past its end. A finished word counts as 0x20, below
        // every byte used in the table's words: or against order gives 0x20 - 0x64 = -68 and sorts
        // first. A finished row gives a positive result, so access_method sorts after access.
        if (d != 0 || a == '\0' || b == '\0')
            return d;
    }
}

} // namespace

// A view of the static array, not a copy, so it stays valid for as long as the library is loaded.
std::span<const char *const> reserved_word_list() { return reserved_words; }

// An index returned by sql_kwlookup is a position in this span, so the row can be read back from
// it: 3 is add.
std::span<const sql_keyword> keyword_list() { return keyword_table; }

extern "C" {

// Returns 0 for a reserved word and -1 for anything else, so a plain truth test on the result
// reads backwards. Only reserved_words is searched: a word that is merely a keyword, such as
// absolute, gives -1.
VLM_API int32_t a_kwcheck(const char *word)
{
    if (word == nullptr)
        return -1;
    char folded[256];
    size_t n = std::strlen(word);
    // The buffer must hold the terminator too, so 255 bytes is the longest word looked up.
    // Refusing longer ones loses nothing, since no reserved word comes near that length.
    if (n >= sizeof folded)
        return -1;
    // n + 1 takes the terminator along, as neither call below is given a length. Folding the copy
    // leaves the caller's string as it was.
    std::memcpy(folded, word, n + 1);
    rdownshift(folded);
    // Both bounds are inclusive. With 99 words the first probe is (0 + 98) / 2 = 49, integer;
    // select sorts after it, so low becomes 50 and the next probe is 74, real.
    int32_t low = 0;
    int32_t high = reserved_count - 1;
    while (low <= high) {
        int32_t mid = (low + high) / 2;
        // The word has to be the first argument: the branches below move the bounds by the sign,
        // and a negative result must mean that the word sorts before the table's entry.
        int32_t c = stcmpr(folded, reserved_words[mid]);
        if (c == 0)
            return 0;
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // Reached once low has passed high. An empty word ends here too: it sorts before every entry,
    // so high falls to -1.
    return -1;
}

// Folds byte by byte in keyword_order rather than in the client locale, so only ASCII letters
// match in either case, and it sets no limit on the length. Row 0 (absolute) is a valid result, so
// callers must test for a negative value, not for zero. ALL returns 7 with *reserved 1; Add
// returns 3 with *reserved 0.
VLM_API int32_t sql_kwlookup(const char *word, int16_t *reserved)
{
    // Cleared before the null check and the search, so the flag is defined on every way out. A
    // null pointer here is allowed and means that the caller wants only the index.
    if (reserved != nullptr)
        *reserved = 0;
    if (word == nullptr)
        return -1;
    const auto *w = reinterpret_cast<const unsigned char *>(word);
    // The bounds are signed because high becomes -1 when the word sorts before absolute, as an
    // empty word does. 16 bits are ample for the few hundred rows; more than 32768 would not fit.
    int16_t low = 0;
    int16_t high = static_cast<int16_t>(keyword_count - 1);
    while (low <= high) {
        // The sum is formed in int, so low + high cannot overflow 16 bits before it is halved.
        auto mid = static_cast<int16_t>((low + high) / 2);
        int d = keyword_order(w, reinterpret_cast<const unsigned char *>(keyword_table[mid].word));
        if (d == 0) {
            // The flag comes from the row just found; reserved_words is not consulted.
            if (reserved != nullptr)
                *reserved = keyword_table[mid].reserved;
            return mid;
        }
        // Row mid has been compared already and is left out of the next range, so the range
        // shrinks each round and the loop must end.
        if (d < 0)
            high = static_cast<int16_t>(mid - 1);
        else
            low = static_cast<int16_t>(mid + 1);
    }
    return -1;
}

} // extern "C"
