// The SQL keyword map: the token of each word of the runtime's keyword list, the words of
// optimizer directives, and the printable names of the token codes.
#include "tarnc.h"

#include "core/keywords.h"
#include "vlmtext.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

// Turns a word of SQL text into the token code the grammar works with, and a token code back into
// a printable name. An ordinary word is folded, found in a hash over the runtime's keyword list,
// and the row number found there indexes the token map, so list and map must keep the same order.
// Inside an optimizer directive the hash is bypassed and a short table of directive words is
// searched instead. The hash is built at the first lookup and only read afterwards. These
// assertions pin token codes at scattered points, so a token inserted or removed between them
// stops the build.
static_assert(P_AMPER == 266 && P_ARROW == 271 && P_DELETE == 336 && P_INTO == 416);
static_assert(P_LIST == 439 && P_MULTISET == 463 && P_PARAMETER == 502 && P_SET == 561);
static_assert(P_SERVERGUID == 636 && IDENTIFIER == 637 && LEXERROR == 692);
static_assert(P_FIRST == 715 && P_PREPARE == 731 && DOLLAR == 751 && ATLPAREN == 752);
static_assert(P_XUNLOAD == 781 && P_ANSI_BEGIN == 782 && FUNCSTAR == 794);

namespace {

// One word and its token, the row type of both the keyword map and the directive words. Words are
// held in lower case, because lookups compare them with folded input.
struct kw_row {
    const char *word;
    int token;
};

// Row for row the runtime's keyword list (the words are kept to check that it stays so).
constexpr kw_row kw_map[] = {
    {"absolute", P_ABSOLUTE}, {"access", P_ACCESS}, {"access_method", P_ACCESS_METHOD},
    {"add", P_ADD}, {"after", P_AFTER}, {"aggregate", P_AGGREGATE}, {"alignment", P_ALIGN},
    {"all", P_ALL_VMRT}, {"all_rows", P_ALL_ROWS}, {"allocate", P_ALLOCATE},
    {"alter", P_ALTER}, {"and", P_AND}, {"ansi", P_ANSI}, {"any", P_ANY}, {"append", P_APPEND},
    {"as", P_AS}, {"asc", P_ASC}, {"at", P_AT}, {"attach", P_ATTACH}, {"audit", P_AUDIT},
    {"authorization", P_AUTHORIZATION}, {"auto", P_AUTO}, {"autofree", P_AUTOFREE},
    {"avg", P_AVG}, {"avoid_execute", P_AVOID_EXECUTE}, {"before", P_BEFORE},
    {"begin", P_BEGIN}, {"between", P_BETWEEN}, {"binary", P_BINARY}, {"boolean", P_BOOLEAN},
    {"both", P_BOTH}, {"buffered", P_BUFFERED}, {"builtin", P_BUILTIN}, {"by", P_BY},
    {"byte", P_BYTE}, {"cache", P_CACHE}, {"call", P_CALL}, {"cannothash", P_CANNOTHASH},
    {"cardinality", P_CARD}, {"cascade", P_CASCADE}, {"case", P_CASE}, {"cast", P_CAST},
    {"char", P_CHAR}, {"char_length", P_CHAR_LENGTH}, {"character", P_CHAR},
    {"character_length", P_CHARACTER_LENGTH}, {"check", P_CHECK}, {"class", P_CLASS},
    {"client", P_CLIENT}, {"close", P_CLOSE}, {"cluster", P_CLUSTERED},
    {"clustersize", P_CLUSTERSIZE}, {"coarse", P_COARSE}, {"cobol", P_COBOL},
    {"codeset", P_CODESET}, {"collection", P_COLLECTION}, {"column", P_COLUMN},
    {"commit", P_COMMIT}, {"committed", P_COMMITTED}, {"commutator", P_COMMUTATOR},
    {"concurrent", P_CONCURRENT}, {"connect", P_CONNECT}, {"connection", P_CONNECTION},
    {"const", P_CONST}, {"constraint", P_CONSTRAINT}, {"constraints", P_CONSTRAINTS},
    {"constructor", P_CONSTYPE}, {"continue", P_CONTINUE}, {"copy", P_COPY},
    {"costfunc", P_COSTFUNC}, {"count", P_COUNT}, {"crcols", P_CRCOLS}, {"create", P_CREATE},
    {"current", P_CURRENT}, {"cursor", P_CURSOR}, {"cycle", P_CYCLE}, {"database", P_DATABASE},
    {"datafiles", P_DATAFILES}, {"dataskip", P_DATASKIP}, {"date", P_DATE},
    {"datetime", P_DATETIME}, {"day", P_DAY}, {"dba", P_DBA}, {"dbdate", P_DBDATE},
    {"dbmoney", P_DBMONEY}, {"dbpassword", P_DBPASSWD}, {"deallocate", P_DEALLOCATE},
    {"debug", P_DEBUG}, {"dec", P_DECIMAL}, {"dec_t", P_DEC_T}, {"decimal", P_DECIMAL},
    {"declare", P_DECLARE}, {"decode", P_DECODE}, {"default", P_DEFAULT},
    {"deferred", P_DEFERRED}, {"deferred_prepare", P_DEFERRED_PREPARE}, {"define", P_DEFINE},
    {"delay", P_DELAY}, {"delete", P_DELETE}, {"delimiter", P_DELIMITER}, {"deluxe", P_DELUXE},
    {"deref", P_DEREF}, {"desc", P_DESC}, {"describe", P_DESCRIBE},
    {"descriptor", P_DESCRIPTOR}, {"detach", P_DETACH}, {"diagnostics", P_DIAG},
    {"dirty", P_DIRTY}, {"disabled", P_DISABLED}, {"disconnect", P_DISCONNECT},
    {"distinct", P_DISTINCT}, {"distributebinary", P_DISTRBINARY},
    {"distributesreferences", P_DISTREFERENCES}, {"distributions", P_DISTRIBUTIONS},
    {"document", P_DOCUMENT}, {"domain", P_DOMAIN}, {"donotdistribute", P_DONOTDISTRIBUTE},
    {"dormant", P_DORMANT}, {"double", P_DOUBLE}, {"drop", P_DROP}, {"dtime_t", P_DTIME_T},
    {"duplicate", P_DUPLICATE}, {"each", P_EACH}, {"elif", P_ELIF}, {"else", P_ELSE},
    {"enabled", P_ENABLED}, {"end", P_END}, {"enum", P_ENUM}, {"environment", P_ENVIRONMENT},
    {"error", P_ERROR}, {"escape", P_ESCAPE}, {"exception", P_EXCEPTION},
    {"exclusive", P_EXCLUSIVE}, {"exec", P_EXEC}, {"execute", P_EXECUTE},
    {"executeanywhere", P_EXECUTEANYWHERE}, {"exists", P_EXISTS}, {"exit", P_EXIT},
    {"explain", P_EXPLAIN}, {"explicit", P_EXPLICIT}, {"express", P_EXPRESS},
    {"expression", P_EXPRESSION}, {"extend", P_EXTEND}, {"extent", P_EXTENT},
    {"extern", P_EXTERN}, {"external", P_EXTERNAL}, {"far", P_FAR}, {"fetch", P_FETCH},
    {"file", P_FILE}, {"fillfactor", P_FILLFACTOR}, {"filtering", P_FILTERING},
    {"first", P_FIRST}, {"first_rows", P_FIRST_ROWS}, {"fixchar", P_FIXCHAR},
    {"fixed", P_FIXED}, {"float", P_FLOAT}, {"flush", P_FLUSH}, {"for", P_FOR},
    {"foreach", P_FOREACH}, {"foreign", P_FOREIGN}, {"format", P_FORMAT},
    {"fortran", P_FORTRAN}, {"found", P_FOUND}, {"fraction", P_FRACTION},
    {"fragment", P_FRAGMENT}, {"free", P_FREE}, {"from", P_FROM}, {"function", P_FUNCTION},
    {"general", P_GENERAL}, {"get", P_GET}, {"gk", P_GK}, {"global", P_GLOBAL}, {"go", P_GO},
    {"goto", P_GOTO}, {"grant", P_GRANT}, {"group", P_GROUP}, {"handlesnulls", P_HANDLESNULLS},
    {"hash", P_HASH}, {"having", P_HAVING}, {"high", P_HIGH}, {"hold", P_HOLD},
    {"hour", P_HOUR}, {"hybrid", P_HYBRID}, {"if", P_IF}, {"immediate", P_IMMEDIATE},
    {"implicit", P_IMPLICIT}, {"in", P_IN}, {"increment", P_INCREMENT}, {"index", P_INDEX},
    {"indexes", P_INDEXES}, {"indicator", P_INDICATOR}, {"init", P_INIT}, {"inner", P_INNER},
    {"insert", P_INSERT}, {"int", P_INT}, {"int8", P_INT8}, {"integ", P_INTEG},
    {"integer", P_INTEGER}, {"internal", P_INTERNAL}, {"internallength", P_INTERNALLEN},
    {"interval", P_INTERVAL}, {"into", P_INTO}, {"intrvl_t", P_INTRVL_T}, {"is", P_IS},
    {"iscanonical", P_ISCANONICAL}, {"isolation", P_ISOLATION}, {"item", P_ITEM},
    {"iterator", P_ITERATOR}, {"join", P_JOIN}, {"keep", P_KEEP}, {"key", P_KEY},
    {"labeleq", P_LBEQ}, {"labelge", P_LBGE}, {"labelglb", P_LBGLB}, {"labelgt", P_LBGT},
    {"labelle", P_LBLE}, {"labellt", P_LBLT}, {"labellub", P_LBLUB},
    {"labeltostring", P_LB2ST}, {"language", P_LANGUAGE}, {"last", P_LAST},
    {"leading", P_LEADING}, {"left", P_LEFT}, {"let", P_LET}, {"level", P_LEVEL},
    {"like", P_LIKE}, {"list", P_LIST}, {"listing", P_LISTING}, {"loc_t", P_LOC_T},
    {"local", P_LOCAL}, {"locator", P_LOCATOR}, {"lock", P_LOCK}, {"locks", P_LOCKS},
    {"log", P_LOG}, {"long", P_LONG}, {"low", P_LOW}, {"lvarchar", P_LVARCHAR},
    {"matches", P_MATCHES}, {"max", P_MAX}, {"maxerrors", P_MAXERRORS}, {"maxlen", P_MAXLEN},
    {"maxvalue", P_MAXVALUE}, {"mdy", P_MDY}, {"median", P_MEDIAN}, {"medium", P_MED},
    {"memory_resident", P_MEMORY_RESIDENT}, {"middle", P_MIDDLE}, {"min", P_MIN},
    {"minute", P_MINUTE}, {"minvalue", P_MINVALUE}, {"mode", P_MODE}, {"moderate", P_MODERATE},
    {"modify", P_MODIFY}, {"module", P_MODULE}, {"money", P_MONEY}, {"month", P_MONTH},
    {"mounting", P_MOUNTING}, {"multiset", P_MULTISET}, {"name", P_NAME}, {"nchar", P_NCHAR},
    {"negator", P_NEGATOR}, {"new", P_NEW}, {"next", P_NEXT}, {"no", P_NO},
    {"nocache", P_NOCACHE}, {"nocycle", P_NOCYCLE}, {"nomaxvalue", P_NOMAXVALUE},
    {"nomigrate", P_NOMIGRATE}, {"nominvalue", P_NOMINVALUE}, {"non_resident", P_NON_RESIDENT},
    {"none", P_NONE}, {"noorder", P_NOORDER}, {"normal", P_NORMAL}, {"not", P_NOT},
    {"notemplatearg", P_NOTEMPLATEARG}, {"null", P_NULL}, {"numeric", P_DECIMAL},
    {"nvarchar", P_NVARCHAR}, {"nvl", P_NVL}, {"octet_length", P_OCTET_LENGTH}, {"of", P_OF},
    {"off", P_OFF}, {"old", P_OLD}, {"on", P_ON}, {"only", P_ONLY}, {"opaque", P_OPAQUE},
    {"opclass", P_OPCLASS}, {"open", P_OPEN}, {"operational", P_OPERATIONAL},
    {"optical", P_OPTICAL}, {"optimization", P_OPTIM}, {"option", P_OPTION}, {"or", P_OR},
    {"order", P_ORDER}, {"out", P_OUT}, {"outer", P_OUTER}, {"page", P_PAGE},
    {"parallelizable", P_PARALLELIZABLE}, {"parameter", P_PARAMETER}, {"pascal", P_PASCAL},
    {"passedbyvalue", P_PASSEDBYVALUE}, {"pdqpriority", P_PDQPRIORITY},
    {"percall_cost", P_PERCALLCOST}, {"pli", P_PLI}, {"pload", P_PLOAD},
    {"precision", P_PRECISION}, {"prepare", P_PREPARE}, {"previous", P_PREVIOUS},
    {"primary", P_PRIMARY}, {"prior", P_PRIOR}, {"private", P_PRIVATE},
    {"privileges", P_PRIVILEGES}, {"procedure", P_PROCEDURE}, {"public", P_PUBLIC},
    {"put", P_PUT}, {"raise", P_RAISE}, {"range", P_RANGE}, {"raw", P_RAW}, {"read", P_READ},
    {"real", P_REAL}, {"recordend", P_RECORDEND}, {"recover", P_RECOVER}, {"ref", P_REF},
    {"references", P_REFERENCES}, {"referencing", P_REFERENCING}, {"register", P_REGISTER},
    {"rejectfile", P_REJECTFILE}, {"relative", P_RELATIVE}, {"release", P_RELEASE},
    {"remainder", P_REMAINDER}, {"rename", P_RENAME}, {"reoptimization", P_REOPTIMIZATION},
    {"repeatable", P_REPEATABLE}, {"replication", P_REPLICATION}, {"reserve", P_RESERVE},
    {"resolution", P_RESOLUTION}, {"resource", P_RESOURCE}, {"restrict", P_RESTRICT},
    {"resume", P_RESUME}, {"retain", P_RETAIN}, {"return", P_RETURN},
    {"returning", P_RETURNING}, {"returns", P_RETURNS}, {"reuse", P_REUSE},
    {"revoke", P_REVOKE}, {"robin", P_ROBIN}, {"role", P_ROLE}, {"rollback", P_ROLLBACK},
    {"rollforward", P_ROLLFORWARD}, {"round", P_ROUND}, {"routine", P_ROUTINE}, {"row", P_ROW},
    {"rowid", P_ROWID}, {"rowids", P_ROWIDS}, {"rows", P_ROWS}, {"sameas", P_SAMEAS},
    {"samples", P_SAMPLES}, {"schedule", P_SCHEDULE}, {"schema", P_SCHEMA},
    {"scratch", P_SCRATCH}, {"scroll", P_SCROLL}, {"second", P_SECOND},
    {"secondary", P_SECONDARY}, {"section", P_SECTION}, {"selconst", P_SELCONST},
    {"select", P_SELECT}, {"selfunc", P_SELFUNC}, {"sequence", P_SEQUENCE},
    {"serial", P_SERIAL}, {"serial8", P_SERIAL8}, {"serializable", P_SERIALIZABLE},
    {"serveruuid", P_SERVERGUID}, {"session", P_SESSION}, {"set", P_SET}, {"share", P_SHARE},
    {"short", P_SHORT}, {"signed", P_SIGNED}, {"size", P_SIZE}, {"skall", P_SKSMALL},
    {"skinhibit", P_SKINHIBIT}, {"skshow", P_SKSHOW}, {"smallfloat", P_SMALLFLOAT},
    {"smallint", P_SMALLINT}, {"some", P_SOME}, {"specific", P_SPECIFIC}, {"sql", P_SQL},
    {"sqlcode", P_SQLCODE}, {"sqlcontext", P_SQLCONTEXT}, {"sqlerror", P_SQLERROR},
    {"sqlwarning", P_SQLWARNING}, {"stability", P_STABILITY}, {"stack", P_STACK},
    {"standard", P_STANDARD}, {"start", P_START}, {"static", P_STATIC},
    {"statistics", P_STATISTICS}, {"stdev", P_STDEV}, {"step", P_STEP}, {"stop", P_STOP},
    {"storage", P_STORAGE}, {"strategies", P_STRATEGIES}, {"string", P_STRING},
    {"stringtolabel", P_ST2LB}, {"struct", P_STRUCT}, {"style", P_STYLE}, {"substr", P_SUBSTR},
    {"substring", P_SUBSTRING}, {"sum", P_SUM}, {"support", P_SUPPORT}, {"sync", P_SYNC},
    {"synonym", P_SYNONYM}, {"system", P_SYSTEM}, {"table", P_TABLE}, {"temp", P_TEMP},
    {"text", P_TEXT}, {"then", P_THEN}, {"time", P_TIME}, {"timeout", P_TIMEOUT}, {"to", P_TO},
    {"today", P_TODAY}, {"trace", P_TRACE}, {"trailing", P_TRAILING},
    {"transaction", P_TRANSACTION}, {"trigger", P_TRIGGER}, {"triggers", P_TRIGGERS},
    {"trim", P_TRIM}, {"truncate", P_TRUNCATE}, {"type", P_TYPE}, {"typedef", P_TYPEDEF},
    {"uncommitted", P_UNCOMMITTED}, {"under", P_UNDER}, {"union", P_UNION},
    {"unique", P_UNIQUE}, {"units", P_UNITS}, {"unlock", P_UNLOCK}, {"unsigned", P_UNSIGNED},
    {"update", P_UPDATE}, {"usage", P_USAGE}, {"user", P_USER}, {"using", P_USING},
    {"value", P_VALUE}, {"values", P_VALUES}, {"var", P_VAR}, {"varchar", P_VARCHAR},
    {"variable", P_VARIABLE}, {"variance", P_SVARIANCE}, {"variant", P_VARIANT},
    {"varying", P_VARYING}, {"velmorta", P_VELMORTA}, {"view", P_VIEW},
    {"violations", P_VIOLATIONS}, {"vlm_int8_t", P_VLM_INT8_T},
    {"vlm_lo_create_spec_t", P_VLM_LO_CR_SPEC}, {"vlm_lo_stat_t", P_VLM_LO_STAT},
    {"void", P_VOID}, {"volatile", P_VOLATILE}, {"wait", P_WAIT}, {"warning", P_WARNING},
    {"when", P_WHEN}, {"whenever", P_WHENEVER}, {"where", P_WHERE}, {"while", P_WHILE},
    {"with", P_WITH}, {"without", P_WITHOUT}, {"work", P_WORK}, {"write", P_WRITE},
    {"xload", P_XLOAD}, {"xunload", P_XUNLOAD}, {"year", P_YEAR}
};
// Catches a row added or lost, but not two rows swapped: rows are found by number, so a swap would
// silently give both words the wrong token. Tokens need not be unique: dec, decimal and numeric
// all give P_DECIMAL, and char and character both give P_CHAR, so a token alone does not tell
// which word was written.
static_assert(std::size(kw_map) == 469);

// The words of optimizer directives, in the order of their tokens' set.
constexpr kw_row dir_words[] = {
    {"index", P_INDEX}, {"avoid_index", P_AVOID_INDEX}, {"full", P_FULL},
    {"avoid_full", P_AVOID_FULL}, {"ordered", P_ORDERED}, {"pred_ordered", P_PRED_ORDERED},
    {"use_nl", P_USE_NL}, {"avoid_nl", P_AVOID_NL}, {"use_hash", P_USE_HASH},
    {"avoid_hash", P_AVOID_HASH}, {"build", P_BUILD}, {"probe", P_PROBE},
    {"first_rows", P_FIRST_ROWS}, {"all_rows", P_ALL_ROWS}, {"explain", P_EXPLAIN},
    {"site", P_SITE}, {"avoid_site", P_AVOID_SITE}, {"use_subqf", P_USE_SUBQF},
    {"avoid_subqf", P_AVOID_SUBQF}, {"avoid_execute", P_AVOID_EXECUTE},
    {"explain_all", P_EXPLAIN_ALL}};
// The longest word dir_word_token will fold, not counting the terminating zero. It is far above
// the longest directive word, avoid_execute with 13 characters, so the limit rejects no real
// match.
constexpr size_t dir_word_max = 128;

// Makes each entry of the token lists a string of its own spelling. The lists must be expanded in
// the order in which the codes are numbered, since a name is found only by its position.
#define P_SQL_TOKEN_NAME(name) #name,
constexpr const char *tok_names[] = {"error", P_SQL_KEYWORD_TOKENS(P_SQL_TOKEN_NAME)
                                         P_SQL_LITERAL_TOKENS(P_SQL_TOKEN_NAME)
                                             P_SQL_EMBEDDED_TOKENS(P_SQL_TOKEN_NAME)
                                                 P_SQL_DERIVED_TOKENS(P_SQL_TOKEN_NAME)};
#undef P_SQL_TOKEN_NAME
// One name for each code from P_SQLTOK_FIRST up to, but not including, P_SQLTOK_END; "error" takes
// slot 0. A list left out of the array above would fail here instead of shifting the names after
// it.
static_assert(std::size(tok_names) == P_SQLTOK_END - P_SQLTOK_FIRST);

// The token of a word inside an optimizer directive, or 0 when the word is unknown, too long or
// not valid at this place. It reads the directive state through sc_dir, so that must be set;
// p_kw_token calls it only while the lexer reports being in a directive.
int dir_word_token(const char *word)
{
    const size_t n = std::strlen(word);
    // A word of exactly 128 characters still fits, because the buffer has one more byte for the
    // terminator.
    if (n > dir_word_max)
        return 0;
    char folded[dir_word_max + 1];
    // Running to i == n copies the terminating zero as well, which strcmp below depends on.
    for (size_t i = 0; i <= n; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        // Only A to Z are folded, so 'F' (0x46) becomes 'f' (0x66) while digits, underscores and
        // bytes above 127 stay as they are. This is narrower than the folding in kw_hash::find.
        folded[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    }
    // Tells whether the lexer stands among the arguments of a directive or where a directive's own
    // word is expected.
    const bool in_args = (p_sqscb->sc_dir->ds_flags & P_DS_ARGS) != 0;
    for (const kw_row &d : dir_words) {
        if (std::strcmp(folded, d.word) != 0)
            continue;
        // build and probe are arguments of a directive; the others begin one.
        const bool arg_word = d.token == P_BUILD || d.token == P_PROBE;
        // The word counts only where its sort belongs: build gives P_BUILD among arguments and 0
        // outside them, while full gives P_FULL outside and 0 among arguments. Each word has one
        // row, so the search can end here either way.
        return arg_word == in_args ? d.token : 0;
    }
    return 0;
}

// The runtime's keyword list hashed by length and letters, so that a word is found with one
// probe or two instead of a search through the list.  Letters are folded as the runtime's
// lookup folds them (every byte but '_' with 0x20 added), so both find the same rows.
class kw_hash {
public:
    // Enters each row of the runtime's list under the hash of its word. The words are hashed as
    // they stand, so find can only meet those already in folded form: lower-case letters, digits
    // and underscores.
    kw_hash()
    {
        // Row 0 is a valid entry, so free slots are marked -1 and not 0.
        std::fill(std::begin(rows_), std::end(rows_), static_cast<int16_t>(-1));
        const std::span<const sql_keyword> list = keyword_list();
        for (size_t row = 0; row < list.size(); ++row) {
            const char *w = list[row].word;
            const size_t n = std::strlen(w);
            // The greatest length is kept so that find can turn down longer words early and know
            // whether its buffer is large enough.
            if (n > longest_)
                longest_ = n;
            size_t at = hash(reinterpret_cast<const unsigned char *>(w), n) & (slots - 1);
            // On a collision the row moves to the next free slot, wrapping from 2047 to 0. The
            // loop ends only because the table keeps free slots. Should a word occur twice, the
            // earlier row is met first by find.
            while (rows_[at] >= 0)
                at = (at + 1) & (slots - 1);
            rows_[at] = static_cast<int16_t>(row);
        }
        // Only a view is kept, not a copy of the words, so the runtime's list must stay in place
        // as long as this table.
        words_ = list;
    }

    // The row of word, with its reserved flag; -1 when it is no keyword.
    int32_t find(const char *word, int16_t *reserved) const
    {
        *reserved = 0;
        unsigned char folded[64];
        // The buffer holds 64 bytes. If the runtime's list ever had a longer word, the runtime's
        // own lookup would answer instead, so the loop below cannot write past the end.
        if (longest_ > sizeof folded)
            return sql_kwlookup(word, reserved);
        size_t n = 0;
        for (const auto *c = reinterpret_cast<const unsigned char *>(word); *c != 0; ++c) {
            // A word longer than the longest keyword cannot match. The test comes before the
            // store, so n never exceeds longest_, which is at most 64 here.
            if (n >= longest_)
                return -1;
            // Underscore is left out because 0x5F with 0x20 added would be 0x7F and access_method
            // would never match. Digits already carry that bit, so the 8 of int8 is unchanged.
            folded[n++] = *c == '_' ? *c : static_cast<unsigned char>(*c | 0x20);
        }
        // Probing starts at the word's own slot and stops at the first free one. Rows are never
        // removed, so a free slot proves the word is absent. An unsuccessful search also ends this
        // way.
        for (size_t at = hash(folded, n) & (slots - 1); rows_[at] >= 0; at = (at + 1) & (slots - 1)) {
            const sql_keyword &k = words_[static_cast<size_t>(rows_[at])];
            // The folded bytes have no terminator, so the comparison is limited to n and the
            // keyword must end there too; otherwise int would match integer. The second test is
            // reached only after n nonzero bytes have matched, which keeps k.word[n] within the
            // string.
            if (std::strncmp(k.word, reinterpret_cast<const char *>(folded), n) == 0 && k.word[n] == '\0') {
                *reserved = k.reserved;
                return rows_[at];
            }
        }
        // The reserved flag is still 0 here, as set on entry.
        return -1;
    }

private:
    // The power of 2 lets & (slots - 1) stand for the remainder. With 469 words the table is under
    // a quarter full, which keeps probe runs short.
    static constexpr size_t slots = 2048;   // a power of 2, more than four times the words

    // FNV-1a over the bytes, with the length mixed into the starting value. The constructor and
    // find must both use it with the same length and bytes. Overflow simply wraps, and the values
    // never leave the process, so the width of size_t does not matter.
    static size_t hash(const unsigned char *w, size_t n)
    {
        size_t h = 2166136261u ^ n;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ w[i]) * 16777619u;
        // The slot is taken from the low 11 bits (2048 is 2 to the 11th), so the higher bits are
        // folded down to take part in the choice.
        return h ^ (h >> 11);
    }

    std::span<const sql_keyword> words_;
    size_t longest_ = 0;
    // For each slot the row number in words_, or -1 when free. A row number has to fit in int16_t.
    int16_t rows_[slots];
};

// The table is made on the first call, not at program start, and the language guarantees that it
// is built once even if threads arrive together.
const kw_hash &keyword_hash()
{
    static const kw_hash table;
    return table;
}

} // namespace

// The row of a word in the keyword map, or -1 for a null word, a word that is no keyword or a row
// beyond the map. The flags pointer may be null; otherwise it receives the reserved flag, or 0
// when the lookup found nothing.
int p_kw_row(const char *word, int16_t *flags)
{
    int16_t f = 0;
    const int32_t row = word != nullptr ? keyword_hash().find(word, &f) : -1;
    if (flags != nullptr)
        *flags = row >= 0 ? f : 0;
    return row >= 0 && static_cast<size_t>(row) < std::size(kw_map) ? row : -1;
}

// Gives 0 for a row out of range, including -1, so p_kw_token can pass on the result of p_kw_row
// without testing it.
int p_kw_row_token(int row)
{
    return row >= 0 && static_cast<size_t>(row) < std::size(kw_map) ? kw_map[row].token : 0;
}

// The map's own spelling for a row, in static storage, or null when the row is out of range.
// Working from the row keeps apart words that share a token, such as dec and decimal.
const char *p_kw_row_word(int row)
{
    return row >= 0 && static_cast<size_t>(row) < std::size(kw_map) ? kw_map[row].word
                                                                      : nullptr;
}

// The token of a word in its present context, or 0 when it is no keyword there. The answer depends
// on the directive state and the parenthesis depth, so the same word can give different tokens at
// different moments.
int p_kw_token(const char *word, int16_t *flags)
{
    // Cleared before the early returns, so a null word and a directive word both leave the flag at
    // 0.
    if (flags != nullptr)
        *flags = 0;
    if (word == nullptr)
        return 0;
    // Within a directive only the directive words count: select gives 0 there, although it is a
    // keyword elsewhere.
    if (p_lex_in_directive())
        return dir_word_token(word);
    const int row = p_kw_row(word, flags);
    int token = p_kw_row_token(row);
    // The word parameter becomes P_ANSI_PARAM when exactly one parenthesis is open; at depth 0 or
    // 2 it remains P_PARAMETER.
    if (token == P_PARAMETER && p_parendepth == 1)
        token = P_ANSI_PARAM;
    return token;
}

// A copy of the current identifier as it was written, provided it still yields the given token;
// null when it does not or when the copy fails. The flags are written only on success, so a caller
// must not read them after null.
char *p_kw_text(int token, int16_t *flags)
{
    int16_t f = 0;
    // Token 0 is refused first, since p_kw_token returns 0 for a plain identifier and the two
    // would compare equal. The word is looked up again in the present context, so P_ANSI_PARAM is
    // confirmed only while p_parendepth is still 1.
    if (token == 0 || p_kw_token(p_sqscb->sc_ident, &f) != token)
        return nullptr;
    char *copy = nullptr;
    if (p_tok_strdup(p_sqscb->sc_ident, &copy) != 0)
        return nullptr;
    if (flags != nullptr)
        *flags = f;
    return copy;
}

// Tells whether a token belongs to some directive word, whatever the lexer's state. Tokens shared
// with ordinary keywords, such as P_INDEX or P_EXPLAIN, give 1 outside directives too.
int p_is_dirkw(int token)
{
    for (const kw_row &d : dir_words)
        if (d.token == token)
            return 1;
    return 0;
}

// The printable name of a token code, or null outside the range of the SQL tokens. P_SQLTOK_FIRST
// itself gives "error"; the string is static and must not be freed.
const char *p_tok_name(int token)
{
    if (token < P_SQLTOK_FIRST || token >= P_SQLTOK_END)
        return nullptr;
    return tok_names[token - P_SQLTOK_FIRST];
}
