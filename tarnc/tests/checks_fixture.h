// Statements parsed and checked one at a time over the declare-section fixture: the checks
// on (not the parse-only setting), the code generator's state, the generation word and the
// host-variable lists fresh for each test, no source lines to report at.
#ifndef TARNC_TESTS_CHECKS_FIXTURE_H
#define TARNC_TESTS_CHECKS_FIXTURE_H

#include "decl_fixture.h"

#include <string>
#include <vector>

void p_gen_reset();

namespace tarnc_test {

class CheckedStatements : public DeclParse {
protected:
    void SetUp() override
    {
        DeclParse::SetUp();
        kept_parse_only_ = p_checks_parse_only;
        p_checks_parse_only = 0;
        p_gen_reset();
        p_genctx = 0;
        p_hvlist_clear(&p_hv_inputs);
        // A statement's diagnostics are reported at its lines; these statements have none.
        kept_lines_ = p_stmt_lines;
        p_stmt_lines = nullptr;
    }

    void TearDown() override
    {
        p_stmt_lines = kept_lines_;
        p_hvlist_clear(&p_hv_inputs);
        p_gen_reset();
        p_genctx = 0;
        p_ansi_warn = p_xopen = p_nowarn = 0;
        p_inliteral = 0;
        p_checks_parse_only = kept_parse_only_;
        DeclParse::TearDown();
    }

    // Declares each declaration of a declare section.
    void declare(const std::vector<std::string> &decls)
    {
        for (const std::string &d : decls)
            ASSERT_NE(decl(d), nullptr) << d << diagnostics();
    }

    // Parses and checks one statement (its output follows what was written before).
    int statement(const std::string &text)
    {
        clear_diagnostics();
        install(text);
        p_last_stmts = nullptr;
        return p_sqlparse();
    }

private:
    int kept_parse_only_ = 0;
    p_lines *kept_lines_ = nullptr;
};

} // namespace tarnc_test

#endif
