// The preprocessor's two tables of message texts, filled from the message files at start-up,
// and the lookup of a record by number.
#include "tarnc.h"

#include "core/msgtext.h"
#include "oslib/crt_vector.h"

#include <initializer_list>

namespace {

// 33000 to 33007, -33000 to -33084 without -33034 and -33059, and the end record.
constexpr int diag_count = 91;
// 33200 to 33202, -33200 to -33212, and the end record.
constexpr int second_count = 16;

p_msgrec g_diag[diag_count + 1];
p_msgrec g_second[second_count + 1];
bool g_numbered = false;

void number_tables()
{
    if (g_numbered)
        return;
    int i = 0;
    for (int32_t n = 33000; n <= 33007; ++n)
        g_diag[i++] = {n, nullptr};
    for (int32_t n = 33000; n <= 33084; ++n)
        if (n != 33034 && n != 33059)
            g_diag[i++] = {-n, nullptr};
    g_diag[i] = {0, nullptr};
    i = 0;
    for (int32_t n = 33200; n <= 33202; ++n)
        g_second[i++] = {n, nullptr};
    for (int32_t n = 33200; n <= 33212; ++n)
        g_second[i++] = {-n, nullptr};
    g_second[i] = {0, nullptr};
    g_numbered = true;
}

// The text of the unknown-number message (32766) as the runtime holds it.
const char *unknown_text()
{
    const msgtab *t = msgtab_default();
    return t != nullptr && t[0].text != nullptr && *t[0].text != nullptr
               ? *t[0].text
               : "Unknown error message number '%d'";
}

// Fills the table's texts; the first number without a text, or 0.
int32_t fill(p_msgrec *table)
{
    for (p_msgrec *r = table; r->number != 0; ++r) {
        const char *text = msgtext_copy(r->number);
        if (text == nullptr)
            return r->number;
        r->text = text;
    }
    return 0;
}

} // namespace

const p_msgrec *p_msg(int32_t number)
{
    number_tables();
    for (p_msgrec *table : {g_diag, g_second})
        for (p_msgrec *r = table; r->number != 0; ++r)
            if (r->number == number)
                return r;
    // Not one of the preprocessor's numbers: its own record, reported with the text that the
    // runtime gives unknown numbers.
    static p_msgrec other;
    other = {number, unknown_text()};
    return &other;
}

void p_msgfile_check()
{
    number_tables();
    int32_t missing = msgtab_fill_default();
    if (missing == 0)
        missing = fill(g_diag);
    if (missing == 0)
        missing = fill(g_second);
    if (missing == 0)
        return;
    char line[P_MSGBUF];
    int n = p_format(line, sizeof line, unknown_text(), missing);
    // The built-in text keeps its line end; the one from the file does not.
    if (n > 0 && line[n - 1] == '\n')
        line[n - 1] = '\0';
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    p_exit(1);
}
