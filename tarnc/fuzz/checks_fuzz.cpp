// Statement texts through the parser, the checks and the call writers.  The first byte
// chooses the run settings (0x01 -thread, 0x02 -local, 0x04 -ansi, 0x08 -xopen); the rest is
// one statement text, checked against a fixed set of host variables (character arrays, an
// int, a long, a collection, a row, a structure with a character member) and written as C to /dev/null.  Nothing
// may crash, loop or keep memory or bound variables from one statement to the next, and a
// statement is either checked (its list handed on) or abandoned with a diagnostic.
#include "tarnc_fuzz_start.h"

#include "checks/checks.h"
#include "fuzz_check.h"
#include "host_symbols.h"
#include "parse_tree.h"

#include <cstdio>
#include <string>

// The generator's reset (codegen/codegen.h).
void p_gen_reset();

namespace {

p_stmt g_unset{};

void declare_char(const char *name, int size)
{
    if (p_sym_declare(name) != nullptr)
        p_sym_settype(100, nullptr, size, 0, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

void declare_host_variables()
{
    p_symtab_reset(1);
    declare_char("db", 64);
    declare_char("name", 16);
    declare_char("pw", 16);
    if (p_sym_declare("n") != nullptr)
        p_sym_settype(102, nullptr, 4, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (p_sym_declare("l") != nullptr)
        p_sym_settype(103, nullptr, 8, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // An untyped collection and an untyped row variable.
    if (p_sym_declare("c") != nullptr)
        p_sym_settype(118, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (p_sym_declare("r") != nullptr)
        p_sym_settype(123, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    p_sym *td = p_typedef_declare("rec_t", -2, nullptr, 0, 0, 0, 0, 0);
    if (td != nullptr && p_member_declare("a", td) != nullptr) {
        p_member_settype(100, nullptr, 8, 0, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr);
        p_struct_attach(td);
        if (p_sym_declare("s") != nullptr)
            p_sym_settype(-2, td, 0, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
    }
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
    p_thread = (modes & 0x01) != 0;
    p_local = (modes & 0x02) != 0;
    p_ansi_warn = (modes & 0x04) != 0;
    p_xopen = (modes & 0x08) != 0;
    p_fnstate = p_brackdepth = p_parendepth = p_stmtflags = 0;
    p_declmode = 0;
    p_ls = p_lexstate{};
    p_errcount = p_warncount = 0;
    p_checks_parse_only = 0;
    p_genctx = 0;
    p_gen_reset();
    p_dir_arm();
    p_dir_disarm();
    declare_host_variables();
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    p_last_stmts = &g_unset;
    if (p_getstatement(text.c_str()) == 0 && p_srvtext_alloc() == 0) {
        const int rc = p_sqlparse();
        FUZZ_CHECK(rc == 0 || rc == 1);
        FUZZ_CHECK(rc == 1 || p_last_stmts != &g_unset);
        // A statement that ended without a diagnostic consumed its bound variables.
        FUZZ_CHECK(rc == 1 || p_errcount != 0 || p_hv_inputs.count == 0);
    }
    // The generation context is restored by every check that changes it.
    FUZZ_CHECK(p_genctx == 0);
    p_hvlist_clear(&p_hv_inputs);
    p_hvlist_clear(&p_hv_outputs);
    p_plain_stmt = 0;
    p_dirtext_clear();
    p_symtab_reset(1);
    p_gen_reset();
    p_clearpool(p_pools(), P_POOL_LOCAL);
    p_usepool(p_pools(), P_POOL_LOCAL);
    p_last_stmts = nullptr;
    return 0;
}
