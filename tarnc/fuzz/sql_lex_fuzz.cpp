// The SQL lexer over hostile statement texts: the first byte of the input chooses the mode
// switches (declarations, DELIMIDENT, trigger, literal, single-line, initializer and
// host-variable modes, the locale decimal point, pending ANSI parameters), the rest is the
// statement text.  Tokens are read to the end of the input, past errors too, with
// directives armed where the grammar arms them.  Nothing may crash, read past the text,
// loop or keep memory from one statement to the next.
#include "tarnc_fuzz_start.h"

#include "fuzz_check.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// An initializer text lives in the global level, where the grammar would take it over.
void drop_initializer()
{
    if (p_pending_init == nullptr)
        return;
    p_usepool(p_pools(), P_POOL_GLOBAL);
    p_pool_free(p_pending_init);
    p_usepool(p_pools(), P_POOL_LOCAL);
    p_pending_init = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tarnc_fuzz_start(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned modes = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    p_declmode = (modes & 0x01) != 0;
    p_sqscb->sc_delimident = (modes & 0x02) != 0 ? "y" : nullptr;
    p_intrigger = (modes & 0x04) != 0;
    p_inliteral = (modes & 0x08) != 0;
    p_oneline = (modes & 0x10) != 0;
    p_locdecimal = (modes & 0x40) != 0;
    p_ansiparams = (modes & 0x80) != 0 ? 2 : 0;
    p_fnstate = p_brackdepth = p_parendepth = p_stmtflags = 0;
    p_ls = p_lexstate{};
    p_ls.ls_initmode = (modes & 0x20) != 0 && p_declmode != 0;
    p_ls.ls_hostobj = (modes & 0x20) != 0 && p_declmode == 0;
    p_errcount = p_warncount = 0;
    p_dir_arm();
    p_dir_disarm();
    if (p_getstatement(text.c_str()) != 0 || p_srvtext_alloc() != 0)
        return 0;

    // Every call consumes text or ends it: a bound well above one token per byte.
    const size_t cap = 4 * text.size() + 16;
    size_t n = 0;
    int token = 0;
    for (; n < cap; ++n) {
        // Read on after errors too: the lexer must still move on.
        token = p_sqllex();
        if (token < 0)
            break;
        FUZZ_CHECK(p_tok_name(token) != nullptr);
        FUZZ_CHECK(p_sqscb->sc_cur >= p_sqscb->sc_text &&
                   p_sqscb->sc_cur <= p_sqscb->sc_text + text.size());
        // A doubled quote doubles in its C form: no value is longer than that.
        if (token == IDENTIFIER || token == STRING || token == DELIMIDENT)
            FUZZ_CHECK(std::strlen(reinterpret_cast<const char *>(p_lexval)) <=
                       2 * text.size() + 2);
        if (token == P_SELECT || token == P_UPDATE)
            p_dir_arm();
        if (token == RPAREN && p_lex_in_directive() != 0)
            p_dir_argsdone();
        p_kw_text(token, nullptr);
        if (token == EQUAL)
            drop_initializer();
    }
    FUZZ_CHECK(n < cap);
    FUZZ_CHECK(p_stmt_text() != nullptr);

    // What the statement kept: its pool level, the initializer texts and comment spans.
    p_dirtext_clear();
    drop_initializer();
    p_clearpool(p_pools(), P_POOL_LOCAL);
    p_usepool(p_pools(), P_POOL_LOCAL);
    return 0;
}
