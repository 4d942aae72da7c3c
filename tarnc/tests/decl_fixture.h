// Declare-section statements through the statement grammar, one at a time, with the output
// file and the host-variable tables of the test's own.  Needs the statement families'
// grammar; with the stand-in statement grammar the tests are skipped.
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

inline bool decl_full_grammar()
{
    for (int s = p_sql_gram.ntokens; s < p_sql_gram.nsymbols; ++s)
        if (std::strcmp(p_gram_symbol(&p_sql_gram, s), "var_decl_list") == 0)
            return true;
    return false;
}

class DeclParse : public SqlLexOutput {
protected:
    void SetUp() override
    {
        SqlLexOutput::SetUp();
        if (!decl_full_grammar())
            GTEST_SKIP() << "built with the stand-in statement grammar";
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
        std::fclose(diag_);
        diag_ = std::tmpfile();
        p_diag_stream = diag_;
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
    std::string output()
    {
        std::fflush(out_);
        std::string s;
        std::rewind(out_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0)
            s.append(buf, n);
        return s;
    }
};

} // namespace tarnc_test

#endif
