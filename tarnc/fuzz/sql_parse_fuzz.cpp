// The statement parser over hostile input.  The first byte chooses the form: with bit 0x80
// the rest is a token sequence (two bytes a token code, reduced into the lexer's codes, end
// of input where it runs out) handed to the parse driver directly; otherwise bits 0x01 and
// 0x02 choose declaration mode and ANSI warnings and the rest is a statement text for
// p_sqlparse with the SQL lexer.  Nothing may crash, loop or keep memory from one statement
// to the next, and a parse ends either with the statement list handed on (none for a
// statement passed on as plain text) or abandoned.
#include "tarnc_fuzz_start.h"

#include "fuzz_check.h"
#include "parse_tables.h"
#include "parse_tree.h"

#include <cstdio>
#include <string>

namespace {

const uint8_t *g_tokens = nullptr;
size_t g_left = 0;
size_t g_reads = 0;

// What the statement list is before a parse: a parse that ends hands its list on, in place
// of this.
p_stmt g_unset{};

int token_source()
{
    ++g_reads;
    if (g_left < 2)
        return -1;
    const unsigned v = static_cast<unsigned>(g_tokens[0]) << 8 | g_tokens[1];
    g_tokens += 2;
    g_left -= 2;
    const unsigned span = P_SQLTOK_END - P_SQLTOK_FIRST;
    return static_cast<int>(P_SQLTOK_FIRST + 1 + v % (span - 1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tarnc_fuzz_start(true);
    p_out_stream = std::fopen("/dev/null", "w");
    p_linemode = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned modes = data[0];
    p_fnstate = p_brackdepth = p_parendepth = p_stmtflags = 0;
    p_declmode = (modes & 0x80) == 0 && (modes & 0x01) != 0;
    p_ansi_warn = (modes & 0x02) != 0;
    p_ls = p_lexstate{};
    p_errcount = p_warncount = 0;
    p_dir_arm();
    p_dir_disarm();
    int rc = 0;
    p_last_stmts = &g_unset;
    if ((modes & 0x80) != 0) {
        // The lexer holds a text of its own, for the keyword fallback's word.
        if (p_getstatement("select x") != 0 || p_srvtext_alloc() != 0)
            return 0;
        p_sqllex();
        g_tokens = data + 1;
        g_left = size - 1;
        g_reads = 0;
        p_parser parser{};
        rc = p_parse_run(&p_sql_gram, &parser, token_source);
        // Each token is read once, and at most once more after the end.
        FUZZ_CHECK(g_reads <= (size - 1) / 2 + 2);
    } else {
        const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
        if (p_getstatement(text.c_str()) != 0 || p_srvtext_alloc() != 0)
            return 0;
        rc = p_sqlparse();
    }
    FUZZ_CHECK(rc == 0 || rc == 1);
    // A parsed statement list reached its end and was handed on (an extension statement,
    // passed on as plain text, leaves no list).
    FUZZ_CHECK(rc == 1 || p_last_stmts != &g_unset);
    p_plain_stmt = 0;
    p_dirtext_clear();
    p_clearpool(p_pools(), P_POOL_LOCAL);
    p_usepool(p_pools(), P_POOL_LOCAL);
    p_last_stmts = nullptr;
    return 0;
}
