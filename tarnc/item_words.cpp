// The item words of SET/GET DESCRIPTOR and GET DIAGNOSTICS with the host-variable types they
// take, and the last parenthesized group of a statement text.
#include "tarnc.h"

#include "sqltypes.h"
#include "vlmtext.h"

#include <cstring>
#include <iterator>

namespace {

// Turns item words into item numbers, refuses a word whose host variable has an unfitting type,
// and copies out the last balanced parenthesis group of a text. p_desc_item and p_diag_item both
// look the word up through p_item_word and test the type afterwards. An item number is the word's
// index in its table, so the order of the words and the enumerators below must change together.
const char *const desc_words[] = {
    "COUNT",    "TYPE",         "LENGTH",       "PRECISION",         "NULLABLE",
    "INDICATOR", "DATA",        "NAME",         "SCALE",             "ILENGTH",
    "ITYPE",    "IDATA",        "EXTYPEID",     "EXTYPENAME",        "EXTYPELENGTH",
    "EXTYPEOWNERLENGTH", "EXTYPEOWNERNAME", "SOURCETYPE", "SOURCEID",
};
const char *const diag_words[] = {
    "NUMBER",        "MORE",         "RETURNED_SQLSTATE", "CLASS_ORIGIN",
    "SUBCLASS_ORIGIN", "MESSAGE_TEXT", "MESSAGE_LENGTH",  "ROW_COUNT",
    "SERVER_NAME",   "CONNECTION_NAME", "VELMORTA_SQLCODE",
};

enum desc_item : int { D_DATA = 6, D_NAME = 7, D_ILENGTH = 9, D_IDATA = 11, D_EXTYPENAME = 13,
                       D_EXTYPEOWNERNAME = 16 };
enum diag_item : int { G_NUMBER = 0, G_MESSAGE_LENGTH = 6, G_ROW_COUNT = 7, G_SQLCODE = 10 };

bool numeric_type(int type)
{
    return type == vlm_sql::SQLSMALLINT || type == vlm_sql::SQLINT || type == CSHORTTYPE || type == CINTTYPE ||
           type == CLONGTYPE;
}

bool character_type(int type)
{
    return type == CCHARTYPE || type == CFIXCHARTYPE || type == CSTRINGTYPE ||
           type == CVARCHARTYPE || type == CFILETYPE || type == CLVARCHARTYPE;
}

} // namespace

int p_item_word(char *word, int table)
{
    if (word == nullptr)
        return -1;
    // Shifts the caller's own buffer, so the word must be writable; the comparison below is exact
    // and the tables hold capitals.
    rupshift(word);
    const char *const *words = table == P_ITEMS_DESC ? desc_words : diag_words;
    const int count = table == P_ITEMS_DESC ? static_cast<int>(std::size(desc_words))
                                            : static_cast<int>(std::size(diag_words));
    if (table != P_ITEMS_DESC && table != P_ITEMS_DIAG)
        return -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(word, words[i]) == 0)
            return i;
    return -1;
}

int p_desc_item(int type, char *word)
{
    const int item = p_item_word(word, P_ITEMS_DESC);
    if (item < 0)
        return -1;
    // Under p_xopen the words from index 9 on draw a warning, but they are still accepted when the
    // type fits.
    if (item >= D_ILENGTH && p_xopen)
        p_warning(-33033, word);
    // These two take a host variable of any type, so they leave before the type tests.
    if (item == D_DATA || item == D_IDATA)
        return item;
    if (item == D_NAME || item == D_EXTYPENAME || item == D_EXTYPEOWNERNAME)
        return character_type(type) ? item : -1;
    return numeric_type(type) ? item : -1;
}

int p_diag_item(int type, char *word)
{
    const int item = p_item_word(word, P_ITEMS_DIAG);
    if (item < 0)
        return -1;
    if (item == G_NUMBER || item == G_MESSAGE_LENGTH || item == G_ROW_COUNT || item == G_SQLCODE)
        return numeric_type(type) ? item : -1;
    // The remaining items, such as MESSAGE_TEXT, come back without a look at the type.
    return item;
}

char *p_last_paren_in(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const char *close = std::strrchr(text, ')');
    if (close == nullptr)
        return nullptr;
    int depth = 1;
    const char *open = nullptr;
    // The test uses p before stepping it back, so text[0] is examined too. In "f(a) (x, (y))" the
    // depth runs 1, 2, 1, 0 and the group is "(x, (y))".
    for (const char *p = close; p-- > text;) {
        if (*p == ')') {
            ++depth;
        } else if (*p == '(' && --depth == 0) {
            open = p;
            break;
        }
    }
    // The last closing parenthesis has no partner, so there is no group.
    if (open == nullptr)
        return nullptr;
    const auto n = static_cast<int>(close - open + 1);
    auto *copy = static_cast<char *>(p_pool_alloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, open, static_cast<size_t>(n));
    copy[n] = '\0';
    return copy;
}

char *p_last_paren_text() { return p_last_paren_in(p_stmt_text()); }
