// Declare-section statements through the statement grammar, one at a time, with the output
// file and the host-variable tables of the test's own.
#ifndef TARNC_TESTS_DECL_FIXTURE_H
#define TARNC_TESTS_DECL_FIXTURE_H

#include "decl_nodes.h"
#include "host_symbols.h"
#include "parse_tables.h"
#include "parse_tree.h"
#include "sql_lex_fixture.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace tarnc_test {

class DeclParse : public SqlLexOutput {
protected:
    void SetUp() override
    {
        SqlLexOutput::SetUp();
        p_in_declare = 0;
        p_decl_pending = 0;
        p_symtab_reset(1);
        p_params_scope = 0;
    }

    void TearDown() override
    {
        p_in_declare = 0;
        p_decl_pending = 0;
        p_declmode = 0;
        p_can_gen = 1;
        p_symtab_reset(1);
        p_params_scope = 0;
        p_ansiparams = 0;
        SqlLexOutput::TearDown();
    }

    // The first declaration record of text parsed in declaration mode, or null; before_parse
    // runs once the text is installed.
    const p_decl *decl(const std::string &text, const std::function<void()> &before_parse = {})
    {
        clear_diagnostics();
        lex_modes m;
        m.declmode = true;
        install(text, m);
        if (before_parse)
            before_parse();
        p_last_stmts = nullptr;
        p_can_gen = 1;
        if (p_sqlparse() != 0 || p_last_stmts == nullptr || p_last_stmts->kind != 134)
            return nullptr;
        return static_cast<const p_decl *>(p_last_stmts->body);
    }

    // What the statements wrote to the output so far.
    std::string output() { return written_to(out_); }
};

} // namespace tarnc_test

#endif
