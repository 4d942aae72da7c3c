// The word table of the C tokenizer: embedded-SQL words, directive words, C declaration words
// and the SQL keywords, each with its token code.
#include "tarnc.h"

#include "core/strhash.h"
#include "zq_text.h"

#include <iterator>
#include <span>

namespace {

// One word of the source tables below. The tables stay constant; p_words_init turns each row into
// a kw_item, and that is what the hash table is given. The words must be written in lower case,
// because p_word_lookup folds its input before it searches and would not find a key with a
// capital.
struct kw {
    const char *word;
    int16_t token;
};

// An entry of the hash table: the first word points to its key.
struct kw_item {
    const char *word;
    int16_t token;
    int16_t flag;
};

const kw esql_words[] = {
    {"begin", 259}, {"declare", 260}, {"end", 261}, {"exec", 257},
    {"include", 263}, {"section", 262}, {"sql", 258}, {"whenever", 578},
};

// "else" stands here and again in sql_words, as "end" does in esql_words and sql_words. Both rows
// of each pair carry the same code (265 and 261), so it makes no difference to a caller which one
// is found; change a code in both places.
const kw directive_words[] = {
    {"define", 264}, {"else", 265}, {"elif", 266}, {"endif", 267},
    {"ifdef", 268}, {"ifndef", 269}, {"undef", 270},
};

const kw c_words[] = {
    {"auto", 613}, {"const", 614}, {"dec_t", 615}, {"dtime_t", 616}, {"extern", 617},
    {"fixchar", 618}, {"vlm_int8_t", 619}, {"intrvl_t", 620}, {"locator", 621}, {"loc_t", 622},
    {"long", 623}, {"parameter", 624}, {"register", 625}, {"short", 626}, {"static", 627},
    {"string", 628}, {"struct", 629}, {"typedef", 630}, {"volatile", 631},
};

// The SQL keywords in table order.  Words that share a code: asc and desc; length and
// weekday; the five label comparisons; labelglb and labellub; labeltostring and
// stringtolabel; skall, skinhibit and skshow.
const kw sql_words[] = {
    {"absolute", 271}, {"access", 272}, {"access_method", 273}, {"add", 274}, {"after", 275},
    {"alignment", 276}, {"all", 277}, {"allocate", 278}, {"alter", 279}, {"and", 635},
    {"ansi", 280}, {"any", 281}, {"append", 282}, {"as", 283}, {"asc", 284}, {"at", 285},
    {"attach", 286}, {"audit", 287}, {"authorization", 288}, {"autofree", 289}, {"avg", 290},
    {"before", 291}, {"between", 637}, {"binary", 292}, {"boolean", 293}, {"both", 294},
    {"buffered", 295}, {"by", 296}, {"byte", 297}, {"call", 298}, {"cannothash", 299},
    {"cascade", 300}, {"case", 301}, {"cast", 302}, {"char", 303}, {"character", 304},
    {"check", 305}, {"client", 306}, {"close", 307}, {"cluster", 308}, {"clustersize", 309},
    {"collection", 310}, {"column", 311}, {"commit", 312}, {"committed", 313},
    {"commutator", 314}, {"concurrent", 315}, {"connect", 316}, {"connection", 317},
    {"constraint", 318}, {"constraints", 319}, {"constructor", 320}, {"continue", 321},
    {"count", 323}, {"crcols", 322}, {"create", 324}, {"current", 325}, {"cursor", 326},
    {"database", 327}, {"dataskip", 328}, {"date", 329}, {"datetime", 330}, {"day", 331},
    {"dba", 332}, {"dbpassword", 333}, {"deallocate", 334}, {"debug", 335}, {"dec", 336},
    {"decimal", 337}, {"default", 338}, {"deferred", 339}, {"deferred_prepare", 340},
    {"delete", 341}, {"desc", 284}, {"descriptor", 342}, {"describe", 343}, {"detach", 344},
    {"diagnostics", 345}, {"dirty", 346}, {"disabled", 347}, {"disconnect", 348},
    {"distinct", 349}, {"distributions", 350}, {"domain", 351}, {"dormant", 352},
    {"double", 353}, {"drop", 354}, {"each", 355}, {"else", 265}, {"enabled", 356},
    {"end", 261}, {"error", 357}, {"escape", 358}, {"exception", 359}, {"exclusive", 360},
    {"execute", 361}, {"exists", 362}, {"explain", 363}, {"explicit", 364},
    {"expression", 365}, {"extend", 369}, {"extent", 366}, {"external", 367}, {"far", 368},
    {"fetch", 370}, {"file", 371}, {"fillfactor", 372}, {"filtering", 373}, {"first", 374},
    {"fixed", 375}, {"float", 376}, {"flush", 377}, {"for", 378}, {"foreign", 379},
    {"found", 380}, {"fraction", 381}, {"fragment", 382}, {"free", 383}, {"from", 384},
    {"function", 385}, {"get", 386}, {"go", 387}, {"goto", 388}, {"grant", 389},
    {"group", 390}, {"handlesnulls", 391}, {"having", 392}, {"high", 393}, {"hold", 394},
    {"hour", 395}, {"vlm_lo_create_spec_t", 396}, {"vlm_lo_stat_t", 397}, {"immediate", 398},
    {"implicit", 399}, {"in", 400}, {"index", 401}, {"indexes", 402}, {"indicator", 403},
    {"init", 404}, {"insert", 405}, {"int", 406}, {"int8", 407}, {"integ", 408},
    {"integer", 409}, {"internal", 410}, {"internallength", 411}, {"interval", 412},
    {"into", 413}, {"is", 414}, {"isolation", 415}, {"iterator", 416}, {"keep", 417},
    {"key", 418}, {"labeleq", 419}, {"labelge", 419}, {"labelglb", 440}, {"labelgt", 419},
    {"labelle", 419}, {"labellt", 419}, {"labellub", 440}, {"labeltostring", 439},
    {"language", 420}, {"last", 421}, {"leading", 422}, {"length", 423}, {"level", 424},
    {"like", 425}, {"list", 426}, {"lock", 427}, {"log", 428}, {"low", 429}, {"lvarchar", 430},
    {"matches", 431}, {"max", 432}, {"maxlen", 433}, {"mdy", 435}, {"median", 434},
    {"medium", 437}, {"min", 436}, {"minute", 438}, {"mode", 441}, {"moderate", 442},
    {"modify", 443}, {"money", 444}, {"month", 445}, {"mounting", 446}, {"multiset", 447},
    {"nchar", 448}, {"negator", 449}, {"new", 450}, {"next", 451}, {"no", 452}, {"none", 453},
    {"not", 636}, {"null", 454}, {"numeric", 455}, {"nvarchar", 456}, {"of", 457},
    {"off", 458}, {"old", 459}, {"on", 460}, {"only", 461}, {"opaque", 462}, {"opclass", 463},
    {"open", 464}, {"optical", 465}, {"optimization", 466}, {"option", 467}, {"or", 634},
    {"order", 468}, {"outer", 469}, {"page", 470}, {"passedbyvalue", 471},
    {"percall_cost", 472}, {"perform", 473}, {"precision", 474}, {"prepare", 475},
    {"previous", 476}, {"primary", 477}, {"prior", 478}, {"pdqpriority", 479},
    {"private", 480}, {"privileges", 481}, {"procedure", 482}, {"public", 483}, {"put", 484},
    {"raise", 485}, {"range", 486}, {"read", 487}, {"real", 488}, {"recover", 489},
    {"ref", 490}, {"references", 491}, {"referencing", 492}, {"relative", 493},
    {"release", 494}, {"remainder", 495}, {"rename", 496}, {"reoptimization", 497},
    {"repeatable", 498}, {"reserve", 499}, {"resolution", 500}, {"resource", 501},
    {"restrict", 502}, {"revoke", 503}, {"robin", 504}, {"role", 505}, {"rollback", 506},
    {"rollforward", 507}, {"round", 508}, {"routine", 509}, {"row", 510}, {"rowid", 511},
    {"rowids", 512}, {"rows", 513}, {"scroll", 514}, {"second", 515}, {"secondary", 516},
    {"select", 517}, {"selfunc", 518}, {"serial", 519}, {"serial8", 520},
    {"serializable", 521}, {"session", 522}, {"set", 523}, {"share", 524}, {"size", 525},
    {"skall", 526}, {"skinhibit", 526}, {"skshow", 526}, {"smallfloat", 527},
    {"smallint", 528}, {"some", 529}, {"specific", 530}, {"sqlerror", 531},
    {"sqlwarning", 532}, {"stability", 533}, {"start", 534}, {"statistics", 535},
    {"stdev", 536}, {"stop", 537}, {"strategies", 538}, {"stringtolabel", 439}, {"sum", 539},
    {"support", 540}, {"synonym", 541}, {"table", 542}, {"temp", 543}, {"text", 544},
    {"then", 545}, {"time", 546}, {"timeout", 547}, {"to", 548}, {"today", 549},
    {"trailing", 550}, {"transaction", 551}, {"trigger", 552}, {"triggers", 553},
    {"trim", 554}, {"type", 555}, {"uncommitted", 556}, {"under", 557}, {"union", 558},
    {"unique", 559}, {"units", 643}, {"unlock", 560}, {"usage", 561}, {"user", 562},
    {"using", 563}, {"update", 564}, {"value", 565}, {"values", 566}, {"var", 567},
    {"varchar", 568}, {"variable", 569}, {"variance", 570}, {"variant", 571}, {"varying", 572},
    {"view", 573}, {"violations", 574}, {"wait", 575}, {"warning", 576}, {"weekday", 423},
    {"when", 577}, {"where", 579}, {"with", 580}, {"without", 581}, {"work", 582},
    {"write", 583}, {"year", 584},
};

// Null until p_words_init has run; until then p_word_lookup takes each word for an identifier.
strhash *g_words = nullptr;
// Static storage, since lookups read the token through the entry pointer that the hash table gives
// back. The size is the sum of the four tables: a table added to the list in p_words_init must be
// added here too, or the fill loop runs past the end.
kw_item g_items[std::size(esql_words) + std::size(directive_words) + std::size(c_words) +
                std::size(sql_words)];

// The longest word, in characters, that is looked up. It also sizes the local buffers of
// p_word_lookup, so the length check there must come before they are filled.
constexpr int word_max = 132;

} // namespace

// Fills the hash table from the four word tables and must run before the first p_word_lookup that
// is to find keywords. The result is 0 on each return; a failed creation or insertion goes to
// p_fatal instead.
int p_words_init()
{
    // A repeated call keeps the table already built, so callers need not track whether it was
    // done.
    if (g_words != nullptr)
        return 0;
    g_words = strhash_create(199);
    if (g_words == nullptr)
        p_fatal(2, -33043);
    const std::span<const kw> tables[] = {esql_words, directive_words, c_words, sql_words};
    size_t n = 0;
    // In this order: a word entered twice is found with its later entry.
    for (std::span<const kw> table : tables) {
        for (const kw &w : table) {
            g_items[n] = {w.word, w.token, 0};
            if (strhash_insert(g_words, &g_items[n]) != 1)
                p_fatal(2, -33043);
            ++n;
        }
    }
    return 0;
}

namespace {

// The lower case of each ASCII character in a locale whose ASCII is its own bytes and whose
// lower case of an ASCII character is ASCII again (then an ASCII word is folded and looked up
// without the locale's calls); worked out once per locale.
struct ascii_fold {
    // The locale the other two fields were worked out for, compared by pointer.
    zq_locale *loc = nullptr;
    // False sends words to the general path of p_word_lookup. That answer is kept as well, so an
    // unsuitable locale is not examined again for each word.
    bool usable = false;
    // Indexed by character code; complete only when usable is true, because the filling loop stops
    // at the first character that does not fit.
    char lower[128] = {};
};

// Keeps a single result: a call with another locale works the table out afresh in the same object,
// so a reference from an earlier call then shows the new contents.
const ascii_fold &fold_of(zq_locale *loc)
{
    static ascii_fold f;
    if (f.loc == loc && loc != nullptr)
        return f;
    f.loc = loc;
    // The null test comes first, so p_ascii_clean is not called without a locale and a null locale
    // ends up as not usable.
    f.usable = loc != nullptr && p_ascii_clean(loc);
    for (int b = 1; b < 128 && f.usable; ++b) {
        const zq_wchar w = static_cast<zq_wchar>(b);
        // The same class test and folding as on the general path of p_word_lookup, so both paths
        // give an ASCII word the same key.
        const zq_wchar l = _zq_im_iswctype(loc, w, 1) != 0 ? _zq_im_towlower(loc, w) : w;
        // A zero would cut the key short, and 128 or more is no longer ASCII. If 'I' (73) folded
        // to 305, usable would turn false and the loop would end there.
        f.usable = l > 0 && l < 128;
        f.lower[b] = static_cast<char>(l);
    }
    return f;
}

} // namespace

// Gives the token code of a zero-terminated wide word whatever its case, or T_IDENT when it is no
// keyword. "Select" is folded to "select" and gives 517.
int p_word_lookup(const zq_wchar *word)
{
    if (g_words == nullptr || word == nullptr)
        return T_IDENT;
    int len = 0;
    bool ascii = true;
    while (word[len] != 0) {
        // One character of 128 or more rules out the short path for the whole word, since the fold
        // table has only 128 places.
        ascii = ascii && word[len] < 128;
        // The count goes up before the comparison: a word of 132 characters passes, the 133rd ends
        // the search. From here on len is at most word_max.
        if (++len > word_max)
            return T_IDENT;
    }
    zq_locale *loc = p_locale();
    if (ascii) {
        if (const ascii_fold &f = fold_of(loc); f.usable) {
            char text[word_max + 2];
            for (int i = 0; i < len; ++i)
                text[i] = f.lower[word[i]];
            text[len] = '\0';
            const auto *item = static_cast<const kw_item *>(strhash_find(g_words, text));
            return item != nullptr ? static_cast<int>(item->token) : static_cast<int>(T_IDENT);
        }
    }
    // Room for 132 characters and the closing zero, which the loop below copies too because it
    // runs up to and including len.
    zq_wchar lower[word_max + 1];
    for (int i = 0; i <= len; ++i)
        lower[i] = word[i] != 0 && loc != nullptr && _zq_im_iswctype(loc, word[i], 1) != 0
                       ? _zq_im_towlower(loc, word[i])
                       : word[i];
    // Counted in bytes, while len counts characters: a word of multibyte characters may need more
    // than this.
    char text[word_max + 2];
    // The length len + 1 takes in the closing zero. A word that fails to convert is treated as an
    // identifier, not as an error.
    if (p_wcs_to_mbs(loc, text, sizeof text, lower, len + 1) < 0)
        return T_IDENT;
    // Ends the text inside the buffer however much the conversion wrote, as the search reads up to
    // a zero.
    text[sizeof text - 1] = '\0';
    const auto *item = static_cast<const kw_item *>(strhash_find(g_words, text));
    return item != nullptr ? static_cast<int>(item->token) : static_cast<int>(T_IDENT);
}
