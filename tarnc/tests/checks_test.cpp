// The statement checks: host-variable references resolved against their declarations, the
// operand tests of the connection and session statements, the walk over a statement list
// (warnings, marks, the mixed-line rule, kinds not built yet), the pooled stacks and the
// generation-context word.
#include "alloc_faults.h"
#include "checks/checks.h"
#include "checks_fixture.h"
#include "embedded_nodes.h"
#include "host_symbols.h"
#include "session_nodes.h"

#include <cstring>
#include <string>
#include <vector>

// The generator's reset (codegen/codegen.h, whose WHENEVER table shares its name with the
// WHENEVER record of the statement tree).

namespace {

using namespace tarnc_test;

class Checks : public CheckedStatements {
protected:
    // Parses one statement without checking it: its first statement record.
    p_stmt *parsed(const std::string &text)
    {
        p_checks_parse_only = 1;
        clear_diagnostics();
        install(text);
        p_last_stmts = nullptr;
        const int rc = p_sqlparse();
        p_checks_parse_only = 0;
        return rc == 0 ? p_last_stmts : nullptr;
    }

    // A check context of the pool, as the end of a statement list makes it.
    p_chkctx *context()
    {
        auto *ctx = static_cast<p_chkctx *>(p_pool_alloc(static_cast<int>(sizeof(p_chkctx))));
        EXPECT_NE(ctx, nullptr);
        EXPECT_EQ(p_scope_new(ctx), 0);
        return ctx;
    }

};

// ---- References ---------------------------------------------------------------------------

char *pool_str(const std::string &text)
{
    auto *c = static_cast<char *>(p_pool_alloc(static_cast<int>(text.size() + 1)));
    if (c != nullptr)
        std::memcpy(c, text.c_str(), text.size() + 1);
    return c;
}

// A reference of one component chain built as the grammar builds it.
p_hostref *reference(const std::vector<std::pair<std::string, int>> &parts, int stars = 0,
                     const std::vector<std::string> &subscripts = {})
{
    p_hostcomp *first = nullptr;
    for (const auto &[name, link] : parts) {
        p_name *n = nullptr;
        EXPECT_EQ(p_new_name(&n, 1, pool_str(name)), 0);
        p_expr *subs = nullptr;
        if (first == nullptr)
            for (const std::string &s : subscripts) {
                p_name *sn = nullptr;
                p_operand *o = nullptr;
                p_expr *e = nullptr;
                EXPECT_EQ(p_new_name(&sn, 1, pool_str(s)), 0);
                EXPECT_EQ(p_new_name_expr(&o, sn), 0);
                EXPECT_EQ(p_new_operand_expr(&e, P_EX_VALUE, o), 0);
                if (subs == nullptr)
                    subs = e;
                else
                    p_expr_append(subs, e);
            }
        p_hostcomp *c = nullptr;
        EXPECT_EQ(p_new_hostcomp(&c, n, subs), 0);
        c->link = static_cast<int16_t>(link);
        if (first == nullptr)
            first = c;
        else
            p_chain_append(first, c);
    }
    p_name *st = nullptr;
    for (int i = 0; i < stars; ++i) {
        p_name *s = nullptr;
        EXPECT_EQ(p_new_name(&s, 9, nullptr), 0);
        if (st == nullptr)
            st = s;
        else
            p_name_append(st, s);
    }
    p_hostref *r = nullptr;
    EXPECT_EQ(p_new_hostref(&r, st, first), 0);
    r->kind = 141;
    return r;
}

// The reference of SET CONNECTION :ref as the grammar builds it.
p_hostref *set_connection_ref(p_stmt *s)
{
    if (s == nullptr || s->kind != 127)
        return nullptr;
    const auto *c = static_cast<const p_conn *>(s->body);
    return c->set_name != nullptr ? reinterpret_cast<p_hostref *>(c->set_name->b) : nullptr;
}

TEST_F(Checks, ReferencesResolveToTheirExpressionsAndCounters)
{
    declare({"struct inner { int b; };", "struct mid { struct inner *a[3]; };",
             "struct mid **p[4];", "struct inner s;"});
    p_hostref *ref = set_connection_ref(parsed("EXEC SQL set connection :**p[2].a[1]->b;"));
    ASSERT_NE(ref, nullptr) << diagnostics();
    const char *text = "p";
    p_sym *p = p_sym_lookup("p");
    p_sym *entry = p;
    ASSERT_EQ(p_hv_resolve(ref, &text, &entry), 0) << diagnostics();
    EXPECT_STREQ(text, "**p[2].a[1]->b");
    EXPECT_EQ(p->sy_derefsused, 2);
    EXPECT_EQ(p->sy_subsused, 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->sy_name, "b");
    EXPECT_EQ(entry->sy_derefsused, 2);
    EXPECT_EQ(entry->sy_subsused, 0);
    p_sym *a = p_sym_find("a", p_sym_memberlist(p));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sy_subsused, 1);

    // A reference without decoration keeps its text.
    const char *bare = "s";
    entry = p_sym_lookup("s");
    ASSERT_EQ(p_hv_resolve(reference({{"s", 0}}), &bare, &entry), 0);
    EXPECT_STREQ(bare, "s");
}

struct ref_case {
    const char *what;
    std::string name;                                   // declared as an int structure s
    std::vector<std::pair<std::string, int>> parts;
    const char *expr;                                   // null: fails
    const char *diagnostic;                             // in the diagnostics when it fails
};

TEST_F(Checks, ReferenceLimitsAndUnknownMembers)
{
    const std::string n132(132, 'v');
    const std::string n133(133, 'v');
    const std::string long_member(130, 'm');
    const std::vector<ref_case> cases = {
        {"a name of 132 characters", n132, {{n132, 0}}, n132.c_str(), nullptr},
        {"a name of 133 characters", n133, {{n133, 0}}, nullptr, "-33025"},
        {"an unknown member", "st", {{"st", 0}, {"nope", 7}}, nullptr,
         "-33037: The member nope is not in the structure st"},
        {"a member through a pointer", "st", {{"st", 0}, {"x", 8}}, "st->x", nullptr},
        // The whole expression is measured, not only the bare name.
        {"an expression over 132 characters", "st", {{"st", 0}, {long_member, 7}, {"x", 7}},
         nullptr, "-33025"},
    };
    for (const ref_case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_diagnostics();
        p_symtab_reset(1);
        p_sym *inner_td = p_typedef_declare("in_t", -2, nullptr, 0, 0, 0, 0, 0);
        ASSERT_NE(inner_td, nullptr);
        ASSERT_NE(p_member_declare("x", inner_td), nullptr);
        p_member_settype(102, nullptr, 4, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        p_struct_attach(inner_td);
        p_sym *td = p_typedef_declare("st_t", -2, nullptr, 0, 0, 0, 0, 0);
        ASSERT_NE(td, nullptr);
        ASSERT_NE(p_member_declare("x", td), nullptr);
        p_member_settype(102, nullptr, 4, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(p_member_declare(long_member.c_str(), td), nullptr);
        p_member_settype(-2, inner_td, 0, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
        p_struct_attach(td);
        p_sym *e = p_sym_declare(c.name.c_str());
        ASSERT_NE(e, nullptr);
        p_sym_settype(-2, td, 0, 0, 0, 0, 2, 0, nullptr, nullptr, nullptr, nullptr);
        const char *text = e->sy_name;
        p_sym *entry = e;
        const int rc = p_hv_resolve(reference(c.parts), &text, &entry);
        if (c.expr != nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_EQ(std::string(text), c.expr);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
        }
    }
}

// ---- Operands of the connection and session statements ------------------------------------

struct operand_case {
    const char *text;
    const char *written;      // in the output when accepted; null: rejected
    const char *diagnostic;   // when rejected
};

TEST_F(Checks, ConnectionAndSessionOperands)
{
    declare({"char db[20], cname[10], u[10], pw[10];", "int n;", "long c;",
             "struct { char a[4]; } s;"});
    const std::vector<operand_case> cases = {
        {"EXEC SQL connect to :db as :cname user :u using :pw;",
         "sqli_connect_open(TARNINTVERSION, 0, db, cname, _sqiconn, 0);", nullptr},
        {"EXEC SQL connect to :db user :u using :n;", nullptr,
         "-33006: n is not a host variable"},
        {"EXEC SQL connect to :n;", nullptr, "-33006: n is not"},
        {"EXEC SQL connect to default with concurrent transaction;",
         "sqli_connect_open(TARNINTVERSION, 1, (char *) 0, (char *) 0, (vlm_conn_t *) 0, 1);",
         nullptr},
        {"EXEC SQL set connection :c dormant;", nullptr, "-33006: c is not"},
        {"EXEC SQL disconnect :c;", nullptr, "-33006: c is not"},
        {"EXEC SQL disconnect :zz;", nullptr, "-33040: The host variable zz is not declared"},
        {"EXEC SQL disconnect all;", "sqli_connect_close(2, (char *) 0, 0, 0);", nullptr},
        {"EXEC SQL disconnect current;", "sqli_connect_close(3, (char *) 0, 0, 0);", nullptr},
        {"EXEC SQL disconnect default;", "sqli_connect_close(1, (char *) 0, 0, 0);", nullptr},
        {"EXEC SQL set connection :s.a dormant;", "sqli_connect_set(0, s.a, 1);", nullptr},
        {"EXEC SQL set connection :s.b;", nullptr,
         "-33037: The member b is not in the structure s"},
        {"EXEC SQL set autofree enabled for :n;", nullptr, "-33006: n is not"},
        {"EXEC SQL set autofree enabled for :cname;", "sqli_autofree_set(TARNINTVERSION, "
         "sqli_curs_locate(TARNINTVERSION, (char *) cname, 256), 0);", nullptr},
        {"EXEC SQL create routine from :n;", nullptr, "-33006: n is not"},
        {"EXEC SQL create routine from :db;", "sqli_proc_create(db);", nullptr},
        {"EXEC SQL create routine from 'r.sql';", "sqli_proc_create(\"r.sql\");", nullptr},
        // A string becomes a C string literal.
        {"EXEC SQL set connection 'a\"b\\c';", "sqli_connect_set(0, \"a\\\"b\\\\c\", 0);", nullptr},
        {"EXEC SQL set connection 'it''s';", "sqli_connect_set(0, \"it's\", 0);", nullptr},
    };
    for (const operand_case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string before = output();
        const int rc = statement(c.text);
        const std::string written = output().substr(before.size());
        // A name the call passes itself is never bound.
        EXPECT_EQ(p_hv_inputs.count, 0);
        if (c.written != nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_NE(written.find(c.written), std::string::npos) << written;
        } else {
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            EXPECT_EQ(written, "");
        }
    }
}

TEST_F(Checks, WheneverWritesNothingAndChangesTheTestsAfterLaterStatements)
{
    const std::string before = output();
    ASSERT_EQ(statement("EXEC SQL whenever error goto lab;"), 0) << diagnostics();
    ASSERT_EQ(statement("EXEC SQL whenever not found call nf;"), 0) << diagnostics();
    ASSERT_EQ(statement("EXEC SQL whenever sqlwarning stop;"), 0) << diagnostics();
    EXPECT_EQ(output(), before);
    ASSERT_EQ(statement("EXEC SQL disconnect all;"), 0) << diagnostics();
    std::string written = output().substr(before.size());
    EXPECT_NE(written.find("if (SQLCODE < 0)"), std::string::npos) << written;
    EXPECT_NE(written.find("goto lab;"), std::string::npos) << written;
    EXPECT_NE(written.find("nf();"), std::string::npos) << written;
    EXPECT_NE(written.find("exit(1);"), std::string::npos) << written;
    // SQLERROR and ERROR are one condition; CONTINUE removes its test.
    ASSERT_EQ(statement("EXEC SQL whenever sqlerror continue;"), 0) << diagnostics();
    ASSERT_EQ(statement("EXEC SQL whenever not found continue;"), 0) << diagnostics();
    ASSERT_EQ(statement("EXEC SQL whenever sqlwarning call 'warned';"), 0) << diagnostics();
    const std::string mid = output();
    ASSERT_EQ(statement("EXEC SQL disconnect all;"), 0) << diagnostics();
    written = output().substr(mid.size());
    EXPECT_EQ(written.find("goto lab;"), std::string::npos) << written;
    EXPECT_EQ(written.find("nf();"), std::string::npos) << written;
    EXPECT_NE(written.find("warned();"), std::string::npos) << written;
}

// The transaction statements as the grammar builds them: the statement word and BEGIN
// WORK's mode in the statement's flags.
TEST_F(Checks, TransactionsByTheirStatementWord)
{
    struct tx_case {
        const char *text;
        const char *written;
    };
    const std::vector<tx_case> cases = {
        {"EXEC SQL begin work;", "sqli_trans_begin2((mint)1);"},
        {"EXEC SQL begin;", "sqli_trans_begin2((mint)1);"},
        {"EXEC SQL begin work without replication;", "sqli_trans_begin2((mint)0);"},
        {"EXEC SQL commit work;", "sqli_trans_commit("},
        {"EXEC SQL commit;", "sqli_trans_commit("},
        {"EXEC SQL rollback work;", "sqli_trans_rollback("},
        {"EXEC SQL rollback;", "sqli_trans_rollback("},
    };
    for (const tx_case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string before = output();
        ASSERT_EQ(statement(c.text), 0) << diagnostics();
        EXPECT_NE(output().substr(before.size()).find(c.written), std::string::npos)
            << output().substr(before.size());
    }
    // Another word writes nothing; nor does any while generation is suppressed.
    const std::string before = output();
    p_clause *other = nullptr;
    ASSERT_EQ(p_new_clause(&other, 7), 0);
    EXPECT_EQ(p_chk_transaction(other, 0, context()), 0);
    p_clause *commit = nullptr;
    ASSERT_EQ(p_new_clause(&commit, 6), 0);
    p_genctx_set(3, P_GC_SUPPRESS);
    EXPECT_EQ(p_chk_transaction(commit, 0, context()), 0);
    EXPECT_EQ(output(), before);
}

// ---- Database statements ------------------------------------------------------------------

struct db_case {
    const char *text;
    const char *written;      // in the output when accepted; null: rejected
    const char *diagnostic;   // when rejected
    int bound;                // host variables bound to the statement's input list
};

TEST_F(Checks, DatabaseStatements)
{
    declare({"char dbn[40], sp[20];", "int n;", "struct { char a[8]; } s;"});
    const std::vector<db_case> cases = {
        {"EXEC SQL database stores;", "sqli_db_open(\"stores\", 0);", nullptr, 0},
        {"EXEC SQL database stores exclusive;", "sqli_db_open(\"stores\", 1);", nullptr, 0},
        {"EXEC SQL database stores@far;", "sqli_db_open(\"stores@far\", 0);", nullptr, 0},
        {"EXEC SQL database \"Mixed\";", "sqli_db_open(\"Mixed\", 0);", nullptr, 0},
        {"EXEC SQL database 'it''s';", "sqli_db_open(\"it's\", 0);", nullptr, 0},
        {"EXEC SQL database 'a\"b';", "sqli_db_open(\"a\\\"b\", 0);", nullptr, 0},
        // A string's server stays with it.
        {"EXEC SQL database 'parts'@far;", "sqli_db_open(\"parts@far\", 0);", nullptr, 0},
        // DATABASE passes its host variable itself: tested, never bound.
        {"EXEC SQL database :dbn exclusive;", "sqli_db_open(dbn, 1);", nullptr, 0},
        {"EXEC SQL database :s.a;", "sqli_db_open(s.a, 0);", nullptr, 0},
        {"EXEC SQL database :n;", nullptr, "-33006: n is not", 0},
        {"EXEC SQL database :zz;", nullptr, "-33040: The host variable zz is not declared", 0},
        {"EXEC SQL database :s.b;", nullptr, "-33037: The member b is not in the structure s", 0},
        {"EXEC SQL close database;", "sqli_db_close(", nullptr, 0},
        // The others carry their names in the statement text: bound.
        {"EXEC SQL create database stores with log;", "sqli_stmt(", nullptr, 0},
        {"EXEC SQL create database :dbn;", "sqli_stmt(", nullptr, 1},
        {"EXEC SQL create database :dbn in :sp;", "sqli_stmt(", nullptr, 2},
        {"EXEC SQL create database stores in :n;", nullptr, "-33006: n is not", 0},
        {"EXEC SQL create database :n in :sp;", nullptr, "-33006: n is not", 0},
        {"EXEC SQL drop database :dbn;", "sqli_stmt(", nullptr, 1},
        {"EXEC SQL drop database :zz;", nullptr, "-33040: The host variable zz", 0},
        {"EXEC SQL start database :dbn with no log;", "sqli_stmt(", nullptr, 1},
        {"EXEC SQL start database :n with no log;", nullptr, "-33006: n is not", 0},
        {"EXEC SQL rollforward database :dbn;", "sqli_stmt(", nullptr, 1},
        {"EXEC SQL rollforward database :n;", nullptr, "-33006: n is not", 0},
    };
    for (const db_case &c : cases) {
        SCOPED_TRACE(c.text);
        p_hvlist_clear(&p_hv_inputs);
        const std::string before = output();
        const int rc = statement(c.text);
        const std::string written = output().substr(before.size());
        if (c.written != nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_EQ(diagnostics(), "");
            EXPECT_NE(written.find(c.written), std::string::npos) << written;
            // The bound variables are the statement's input rows.
            int rows = 0;
            for (size_t at = written.find("].sqldata = "); at != std::string::npos;
                 at = written.find("].sqldata = ", at + 1))
                ++rows;
            EXPECT_EQ(rows, c.bound) << written;
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            EXPECT_EQ(written, "");
        }
        // The statement's options do not reach the next one.
        EXPECT_EQ(p_dbopt_word, 0);
    }
}

// SET SESSION, SET DATASKIP and the role statements go to the server as their text, each
// host-variable value a character variable bound in its place.
TEST_F(Checks, SessionValuesAreBound)
{
    declare({"char who[20], sp1[10], sp2[10];", "int n;"});
    const std::vector<db_case> cases = {
        {"EXEC SQL set session authorization to 'joe';", "sqli_stmt(", nullptr, 0},
        {"EXEC SQL set session authorization to :who;", "sqli_stmt(", nullptr, 1},
        {"EXEC SQL set session authorization to :n;", nullptr, "-33006: n is not", 0},
        {"EXEC SQL set session authorization to :zz;", nullptr, "-33040: The host variable zz", 0},
        {"EXEC SQL set dataskip on dbs1, :sp1, :sp2;", "sqli_stmt(", nullptr, 2},
        {"EXEC SQL set dataskip on;", "sqli_stmt(", nullptr, 0},
        {"EXEC SQL set dataskip on :sp1, :n;", nullptr, "-33006: n is not", 0},
        {"EXEC SQL create role clerk;", "sqli_stmt(", nullptr, 0},
        {"EXEC SQL drop role clerk;", "sqli_stmt(", nullptr, 0},
        {"EXEC SQL set role clerk;", "sqli_stmt(", nullptr, 0},
        {"EXEC SQL set role none;", "sqli_stmt(", nullptr, 0},
        {"EXEC SQL set dbpassword for :who to 'secret';", "sqli_stmt(", nullptr, 1},
        {"EXEC SQL set dbpassword for :n to 'secret';", nullptr, "-33006: n is not", 0},
    };
    for (const db_case &c : cases) {
        SCOPED_TRACE(c.text);
        p_hvlist_clear(&p_hv_inputs);
        const std::string before = output();
        const int rc = statement(c.text);
        const std::string written = output().substr(before.size());
        if (c.written != nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_EQ(diagnostics(), "");
            EXPECT_NE(written.find(c.written), std::string::npos) << written;
            int rows = 0;
            for (size_t at = written.find("].sqldata = "); at != std::string::npos;
                 at = written.find("].sqldata = ", at + 1))
                ++rows;
            EXPECT_EQ(rows, c.bound) << written;
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            EXPECT_EQ(written, "");
        }
    }
}

// Where a database statement may stand and its parameter markers, on the records.
TEST_F(Checks, DatabaseStatementsByTheirPlace)
{
    install("EXEC SQL close database;");
    p_name *stores = nullptr;
    p_name *marker = nullptr;
    ASSERT_EQ(p_new_name(&stores, 1, pool_str("stores")), 0);
    ASSERT_EQ(p_new_name(&marker, 3, nullptr), 0);
    marker->pos = P_NOPOS;
    const auto record = [](int operation, p_name *name) {
        p_db_stmt *d = nullptr;
        EXPECT_EQ(p_new_db_stmt(&d, operation, 0, name, nullptr, nullptr, nullptr, nullptr), 0);
        return d;
    };
    // Inside a routine only DROP DATABASE is taken: the others are -675.
    for (int operation : {P_DB_CREATE, P_DB_CLOSE, P_DB_ROLLFORWARD, P_DB_DATABASE, P_DB_START}) {
        SCOPED_TRACE(operation);
        p_chkctx *ctx = context();
        ASSERT_EQ(p_scope_push(nullptr, 6, nullptr, ctx), 0);
        clear_diagnostics();
        const std::string before = output();
        EXPECT_EQ(p_chk_database(record(operation, stores), ctx), -1);
        EXPECT_NE(diagnostics().find("-675"), std::string::npos) << diagnostics();
        EXPECT_EQ(output(), before);
    }
    p_chkctx *ctx = context();
    ASSERT_EQ(p_scope_push(nullptr, 6, nullptr, ctx), 0);
    clear_diagnostics();
    EXPECT_EQ(p_chk_database(record(P_DB_DROP, stores), ctx), 0) << diagnostics();
    // A marker for the name: refused inside a routine, counted elsewhere.
    clear_diagnostics();
    EXPECT_EQ(p_chk_database(record(P_DB_DROP, marker), ctx), -1);
    EXPECT_NE(diagnostics().find("not allowed here"), std::string::npos) << diagnostics();
    // In a PREPARE text checked in place the statement is checked and writes nothing.
    ctx = context();
    p_inliteral = 1;
    const std::string before = output();
    EXPECT_EQ(p_chk_database(record(P_DB_DATABASE, marker), ctx), 0) << diagnostics();
    EXPECT_EQ(p_chk_database(record(P_DB_ROLLFORWARD, stores), ctx), 0) << diagnostics();
    p_inliteral = 0;
    EXPECT_EQ(ctx->markers, 1);
    EXPECT_EQ(output(), before);
    // The option word is cleared after the check, accepted or not.
    p_dbopt_word = P_DBO_EXCLUSIVE | P_DBO_LOG;
    EXPECT_EQ(p_chk_database(record(P_DB_CLOSE, nullptr), context()), 0);
    EXPECT_EQ(p_dbopt_word, 0);
}

// ---- The walk over a statement list -------------------------------------------------------

p_stmt *stmt_of(int kind, int32_t flags, void *body = nullptr)
{
    p_stmt *s = nullptr;
    EXPECT_EQ(p_new_stmt(&s, flags, body, kind), 0);
    return s;
}

TEST_F(Checks, TheFrame)
{
    // An empty list is accepted.
    EXPECT_EQ(p_check_stmts(nullptr, context()), 0);

    // Unlisted kinds pass through unchanged and write nothing.
    const std::string before = output();
    p_stmt *audit = stmt_of(2, 0);
    p_stmt_append(audit, stmt_of(11, 0));
    EXPECT_EQ(p_check_stmts(audit, context()), 0);
    EXPECT_EQ(output(), before);

    // A mark gathered in the context reaches every later statement; 0x400 and 0x2000 only
    // the statement being checked.
    p_chkctx *ctx = context();
    ctx->flags = 0x2 | 0x400 | 0x2000;
    p_stmt *first = stmt_of(2, 0);
    p_stmt *second = stmt_of(2, 0);
    p_stmt_append(first, second);
    EXPECT_EQ(p_check_stmts(first, ctx), 0);
    EXPECT_EQ(first->flags, 0x2 | 0x400 | 0x2000);
    EXPECT_EQ(second->flags, 0x2);

    // One mark is accepted; both marks, even when one came from the context, are -599.
    clear_diagnostics();
    EXPECT_EQ(p_check_stmts(stmt_of(2, 0x1), context()), 0);
    EXPECT_EQ(diagnostics(), "");
    ctx = context();
    ctx->flags = 0x2;
    p_stmt *mixed = stmt_of(2, 0x1);
    p_stmt *after = stmt_of(2, 0);
    p_stmt_append(mixed, after);
    EXPECT_EQ(p_check_stmts(mixed, ctx), -1);
    EXPECT_NE(diagnostics().find("-599"), std::string::npos) << diagnostics();
    EXPECT_EQ(after->flags, 0);   // the walk ended

}

struct warning_case {
    const char *what;
    int32_t flags;
    int ansi, xopen, nowarn;
    const char *expected;   // the warning, or null for none
};

TEST_F(Checks, StandardsWarningsOnlyWithTheirSwitches)
{
    const std::vector<warning_case> cases = {
        {"not ANSI under -ansi", 0x4, 1, 0, 0, "-33036"},
        {"not ANSI without -ansi", 0x4, 0, 1, 0, nullptr},
        {"not ANSI under -ansi and -nowarn", 0x4, 1, 0, 1, nullptr},
        {"not X/Open under -xopen", 0x100, 0, 1, 0, "-33038"},
        {"not X/Open under -ansi only", 0x100, 1, 0, 0, nullptr},
        {"unmarked under both", 0, 1, 1, 0, nullptr},
    };
    for (const warning_case &c : cases) {
        SCOPED_TRACE(c.what);
        p_ansi_warn = c.ansi;
        p_xopen = c.xopen;
        p_nowarn = c.nowarn;
        clear_diagnostics();
        EXPECT_EQ(p_check_stmts(stmt_of(2, c.flags), context()), 0);
        if (c.expected != nullptr)
            EXPECT_NE(diagnostics().find(c.expected), std::string::npos) << diagnostics();
        else
            EXPECT_EQ(diagnostics(), "");
    }
}

TEST_F(Checks, SchemaStatementsShareTheContext)
{
    p_stmt *inner = stmt_of(2, 0);
    p_stmt *later = stmt_of(2, 0x1);
    p_stmt_append(inner, later);
    p_schema *schema = nullptr;
    ASSERT_EQ(p_new_schema(&schema, nullptr, inner), 0);
    p_chkctx *ctx = context();
    ctx->flags = 0x2;
    clear_diagnostics();
    EXPECT_EQ(p_check_stmts(stmt_of(31, 0, schema), ctx), -1);
    EXPECT_EQ(inner->flags, 0x2);
    EXPECT_NE(diagnostics().find("-599"), std::string::npos) << diagnostics();
}

// ---- Pooled stacks ------------------------------------------------------------------------

struct probe {
    int key;
    char pad[20];
};

int match_key(const void *key, void *entry, void *, p_chkctx *)
{
    const int k = *static_cast<const int *>(key);
    const int e = static_cast<probe *>(entry)->key;
    return e == k ? 0 : e < 0 ? -1 : 1;
}

TEST_F(Checks, StackCellsComeTenAtATimeAndAreReused)
{
    p_stack *s = p_stack_new(static_cast<int>(sizeof(probe)));
    ASSERT_NE(s, nullptr);
    std::vector<char *> entries;
    for (int i = 0; i < 10; ++i) {
        auto *e = static_cast<probe *>(p_stack_push(s));
        ASSERT_NE(e, nullptr);
        e->key = i;
        entries.push_back(reinterpret_cast<char *>(e));
    }
    // One block holds the ten entries side by side.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i] - entries[i - 1], static_cast<ptrdiff_t>(sizeof(probe)));
    // A pop followed by a push reuses the entry, which kept what it held.
    auto *top = static_cast<probe *>(p_stack_pop(s));
    EXPECT_EQ(reinterpret_cast<char *>(top), entries.back());
    auto *again = static_cast<probe *>(p_stack_push(s));
    EXPECT_EQ(again, top);
    EXPECT_EQ(again->key, 9);
    // The eleventh entry comes from a new block.
    auto *eleventh = static_cast<probe *>(p_stack_push(s));
    ASSERT_NE(eleventh, nullptr);
    EXPECT_TRUE(reinterpret_cast<char *>(eleventh) < entries.front() ||
                reinterpret_cast<char *>(eleventh) > entries.back());
    eleventh->key = -1;

    // The search runs from the top: -1 stops it.
    const int three = 3;
    EXPECT_EQ(p_stack_search(s, &three, match_key, nullptr, nullptr), nullptr);
    p_stack_pop(s);
    EXPECT_EQ(p_stack_search(s, &three, match_key, nullptr, nullptr), entries[3]);

    // Empty and missing stacks.
    p_stack *empty = p_stack_new(8);
    EXPECT_EQ(p_stack_pop(empty), nullptr);
    EXPECT_EQ(p_stack_pop(nullptr), nullptr);
    clear_diagnostics();
    EXPECT_EQ(p_stack_push(nullptr), nullptr);
    EXPECT_NE(diagnostics().find("-665"), std::string::npos) << diagnostics();
}

// ---- Generation context -------------------------------------------------------------------

TEST_F(Checks, GenerationContextWord)
{
    EXPECT_EQ(p_genctx_test(2), 1);
    EXPECT_EQ(p_genctx_set(2, 0x20), 0);
    EXPECT_EQ(p_genctx_test(2), 0);
    EXPECT_EQ(p_genctx_set(1, 0x10), 1);
    EXPECT_EQ(p_genctx_set(5, 0x10), 1);
    EXPECT_EQ(p_genctx_get(), 0x20);
    EXPECT_EQ(p_genctx_test(3), 0);
    EXPECT_EQ(p_genctx_set(3, P_GC_SUPPRESS), 0);
    EXPECT_EQ(p_genctx_test(3), 1);
    EXPECT_EQ(p_genctx_test(4), 1);
    EXPECT_EQ(p_genctx_set(4, P_GC_INDICATORS), 0);
    EXPECT_EQ(p_genctx_test(4), 0);
    EXPECT_EQ(p_genctx_clear(7, 0xff), 1);
    EXPECT_EQ(p_genctx_clear(2, 0x20 | P_GC_INDICATORS), 0);
    EXPECT_EQ(p_genctx_get(), P_GC_SUPPRESS);
    EXPECT_EQ(p_genctx_test(1), 1);
    p_genctx_put(0);
    EXPECT_EQ(p_genctx_get(), 0);
}

TEST_F(Checks, SuppressedGenerationChecksAndWritesNothing)
{
    declare({"long c;", "char db[10];"});
    p_genctx_set(3, P_GC_SUPPRESS);
    const std::string before = output();
    EXPECT_EQ(statement("EXEC SQL disconnect :db;"), 0) << diagnostics();
    EXPECT_EQ(statement("EXEC SQL lock table t in share mode;"), 0) << diagnostics();
    EXPECT_EQ(statement("EXEC SQL begin sqlcontext optimization;"), 0) << diagnostics();
    EXPECT_EQ(output(), before);
    // The checks still run.
    EXPECT_NE(statement("EXEC SQL disconnect :c;"), 0);
    EXPECT_NE(diagnostics().find("-33006"), std::string::npos) << diagnostics();
}

TEST_F(Checks, HostVariablesInExpressions)
{
    declare({"int v, i;"});
    // :v INDICATOR :i as an expression holds it: the indicator follows its variable.
    p_hostref *ref = reference({{"v", 0}});
    ref->next = reference({{"i", 0}});
    ref->next->kind = 10;
    p_chkctx *ctx = context();

    // Inside a prepared text a host variable is semantic error 135 naming it (-201, which
    // the front end reports with its name as "... is not allowed here").
    ASSERT_EQ(p_sem_code(135), -201);
    clear_diagnostics();
    p_inliteral = 1;
    EXPECT_NE(p_chk_expr_hostvar(ref, 0, ctx), 0);
    p_inliteral = 0;
    EXPECT_NE(diagnostics().find(": v is not allowed here"), std::string::npos) << diagnostics();

    // An indicator where none is allowed is the same error naming the indicator.
    clear_diagnostics();
    EXPECT_NE(p_chk_expr_hostvar(ref, 0, ctx), 0);
    EXPECT_NE(diagnostics().find(": i is not allowed here"), std::string::npos) << diagnostics();
    EXPECT_EQ(p_hv_inputs.count, 0);

    // Allowed: the variable and its indicator are bound.
    clear_diagnostics();
    p_genctx_set(4, P_GC_INDICATORS);
    EXPECT_EQ(p_chk_expr_hostvar(ref, 0, ctx), 0) << diagnostics();
    ASSERT_EQ(p_hv_inputs.count, 1);
    EXPECT_STREQ(p_hv_inputs.first->sy_name, "v");
    EXPECT_STREQ(p_hv_inputs.first->sy_indname, "i");
    // Not bound with the no-bind flag.
    EXPECT_EQ(p_chk_expr_hostvar(ref, 1, ctx), 0);
    EXPECT_EQ(p_hv_inputs.count, 1);
}

} // namespace

namespace {

// ---- Declaration items --------------------------------------------------------------------

struct decl_case {
    const char *text;
    const char *name;         // the entry looked up afterwards (null: none)
    int32_t size;             // its size word
    int arrlen, ptrs;         // arrlen -1: not compared
    const char *diagnostic;   // expected in the diagnostics (null: none)
};

TEST_F(Checks, DeclarationItems)
{
    const std::vector<decl_case> cases = {
        {"decimal(8,2) d1;", "d1", 8 * 256 + 2, 0, 0, nullptr},
        {"decimal d2;", "d2", 16 * 256 + 255, 0, 0, nullptr},
        {"money(12) m1;", "m1", 12 * 256 + 255, 0, 0, nullptr},
        {"decimal(32,32) d3;", "d3", 32 * 256 + 32, 0, 0, nullptr},
        {"decimal(33) d4;", nullptr, 0, 0, 0, "-33012"},
        {"money(40,2) m2;", nullptr, 0, 0, 0, "-33012"},
        {"decimal(5,6) d5;", nullptr, 0, 0, 0, "-33044"},
        {"int;", nullptr, 0, 0, 0, "-33081"},
        {"char c[10][20];", "c", 20, 10, 0, nullptr},
        {"int a[5], **pp;", "pp", 0, 0, 2, nullptr},
        // A warning: the variable is still entered.
        {"lvarchar lv;", "lv", 0, 0, 0, "warning -33084: An LVARCHAR host variable"},
        {"lvarchar lvs[200];", "lvs", 200, -1, 0, nullptr},
        {"collection cs[3];", nullptr, 0, 0, 0, "-33073"},
        {"unknown_t u;", "u", 0, 0, 0, "warning -33014"},
    };
    for (const decl_case &c : cases) {
        SCOPED_TRACE(c.text);
        clear_diagnostics();
        decl(c.text);
        if (c.diagnostic != nullptr)
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
        else
            EXPECT_EQ(diagnostics(), "");
        if (c.name == nullptr)
            continue;
        const p_sym *e = p_sym_lookup(c.name);
        ASSERT_NE(e, nullptr);
        if (c.size != 0) {
            EXPECT_EQ(e->sy_size, c.size);
        }
        if (c.arrlen >= 0) {
            EXPECT_EQ(e->sy_arrlen, c.arrlen);
        }
        EXPECT_EQ(e->sy_ptrs, c.ptrs);
    }
}

} // namespace

namespace {

// ---- Handlers of the dynamic-SQL and cursor statements ------------------------------------

struct handler_case {
    const char *text;
    int slot;
    std::vector<const char *> written;   // each in the output
};

TEST_F(Checks, HandlersTakeTheirOperandsFromTheRecord)
{
    declare({"char stmt_text[100];", "long n;", "int cnt;", "char state[6];"});
    const std::vector<handler_case> cases = {
        {"EXEC SQL prepare s1 from 'select a from t';", 30, {"\"select a from t\""}},
        {"EXEC SQL prepare s2 from :stmt_text;", 30, {"stmt_text"}},
        {"EXEC SQL get diagnostics :cnt = number;", 26, {"_SQhtab, -1);"}},
        {"EXEC SQL get diagnostics exception 2 :state = returned_sqlstate;", 26,
         {"_SQhtab[0].hostaddr = state;", "_SQhtab, 2);"}},
        {"EXEC SQL declare c1 scroll cursor with hold for s1;", 14, {"4128"}},
        {"EXEC SQL declare c2 scroll cursor for s1;", 14, {", 32"}},
        {"EXEC SQL fetch relative -5 c1 into :n;", 21, {"{ -5, 7, 0 }"}},
        {"EXEC SQL fetch c1 into :n;", 21, {"{ 0, 1, 0 }"}},
        {"EXEC SQL fetch absolute 3 c1 using sql descriptor 'd';", 21, {"{ 3, 6, 0 }", "\"d\""}},
        {"EXEC SQL open c1 with reoptimization;", 28, {"sqli_curs_open"}},
        {"EXEC SQL execute immediate 'drop table t';", 19, {"\"drop table t\""}},
        {"EXEC SQL execute immediate :stmt_text;", 19, {"stmt_text"}},
        {"EXEC SQL allocate descriptor 'd' with max 20;", 4, {"sqli_desc_alloc(\"d\", 20);"}},
        {"EXEC SQL allocate descriptor 'd';", 4, {"sqli_desc_alloc(\"d\", 100);"}},
        {"EXEC SQL deallocate descriptor :stmt_text;", 12, {"sqli_desc_dealloc(stmt_text);"}},
        {"EXEC SQL describe s1 into sq;", 15, {"sq"}},
        {"EXEC SQL put c1 using sql descriptor 'd';", 31, {"\"d\""}},
        {"EXEC SQL close c1;", 6, {"sqli_curs_close"}},
    };
    for (const handler_case &c : cases) {
        SCOPED_TRACE(c.text);
        p_stmt *s = parsed(c.text);
        ASSERT_NE(s, nullptr) << diagnostics();
        const std::string before = output();
        EXPECT_EQ(p_cgtab[c.slot](s->body, nullptr, nullptr, 0), 0) << diagnostics();
        const std::string written = output().substr(before.size());
        for (const char *w : c.written)
            EXPECT_NE(written.find(w), std::string::npos) << w << "\n" << written;
        p_hvlist_clear(&p_hv_inputs);
        p_hvlist_clear(&p_hv_outputs);
    }
    // GET DIAGNOSTICS into an undeclared variable: -33040, and the handler reports it.
    p_stmt *undeclared = parsed("EXEC SQL get diagnostics :zz = number;");
    ASSERT_NE(undeclared, nullptr);
    clear_diagnostics();
    EXPECT_EQ(p_cgtab[26](undeclared->body, nullptr, nullptr, 0), 1);
    EXPECT_NE(diagnostics().find("-33040: The host variable zz"), std::string::npos)
        << diagnostics();

    // The slots without a statement write nothing and say so.
    const std::string before = output();
    for (int slot : {0, 2, 20, 24, 32, 33, 34, 36, 42, 43, 44, 45, 61})
        EXPECT_EQ(p_cgtab[slot](nullptr, nullptr, nullptr, 0), 1) << slot;
    EXPECT_EQ(output(), before);
}

} // namespace

namespace {

// ---- Parameter markers --------------------------------------------------------------------

TEST_F(Checks, ParameterMarkersByTheirScope)
{
    // The statement being checked, whose text the reports point into.
    install("EXEC SQL set connection default;");
    p_chkctx *ctx = context();
    p_name *marker = nullptr;
    p_name *plain = nullptr;
    ASSERT_EQ(p_new_name(&marker, 3, nullptr), 0);
    ASSERT_EQ(p_new_name(&plain, 2, pool_str("abc")), 0);
    marker->pos = P_NOPOS;
    int tag = -1;
    EXPECT_EQ(p_chk_marker(plain, &tag, ctx), 0);
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(ctx->markers, 0);
    EXPECT_EQ(p_chk_marker(marker, &tag, ctx), 0);
    EXPECT_EQ(tag, 1);
    ASSERT_EQ(p_scope_push(nullptr, 17, nullptr, ctx), 0);   // call arguments
    EXPECT_EQ(p_chk_marker(marker, &tag, ctx), 0);
    EXPECT_EQ(tag, 2);
    p_scope_pop(17, ctx);
    // Inside a routine, a view, a CHECK constraint ... a marker is semantic error 14.
    for (int refused : {1, 6, 7, 11, 13, 19, 21}) {
        SCOPED_TRACE(refused);
        ASSERT_EQ(p_scope_push(nullptr, refused, nullptr, ctx), 0);
        clear_diagnostics();
        EXPECT_EQ(p_chk_marker(marker, &tag, ctx), -1);
        EXPECT_NE(diagnostics(), "");
        p_scope_pop(refused, ctx);
    }
    EXPECT_EQ(ctx->markers, 9);
}

} // namespace

namespace {

// ---- Dynamic SQL, cursors, descriptors and diagnostics ------------------------------------

// A statement with the diagnostic it gives (null: accepted), the input and output lists it
// leaves when generation is suppressed (each variable as "name" or "name:indicator"), and a
// text the generated code holds when it is accepted.
struct dynamic_case {
    const char *text;
    const char *diagnostic;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    const char *written;
};

std::vector<std::string> list_names(const p_symlist &list)
{
    std::vector<std::string> names;
    for (const p_sym *s = list.first; s != nullptr; s = s->sy_next)
        names.push_back(std::string(s->sy_name) +
                        (s->sy_indname != nullptr ? std::string(":") + s->sy_indname : ""));
    return names;
}

TEST_F(Checks, DynamicStatementsAndDescriptors)
{
    declare({"char buf[100], cn[19], dc[19];", "string sbuf[100];", "int ibuf, sid, cnt, it;",
             "char *cname;", "long n, ln;", "short sh, ind;", "varchar vd[20];",
             "struct { char t[40]; } st;", "char a[10], b[10], msg[200], state[6];",
             "double dbl;"});
    const std::vector<dynamic_case> cases = {
        // PREPARE: the text a character variable or a literal.
        {"EXEC SQL prepare s from :ibuf;", "-33006: ibuf is not", {}, {}, nullptr},
        {"EXEC SQL prepare s from :buf;", nullptr, {}, {}, "(char *) _Cn1, buf,"},
        {"EXEC SQL prepare s from :sbuf;", nullptr, {}, {}, "(char *) _Cn1, sbuf,"},
        {"EXEC SQL prepare :ibuf from :buf;", "-33006: ibuf is not", {}, {}, nullptr},
        {"EXEC SQL prepare s from 'lock table t in share mode';", nullptr, {}, {},
         "\"lock table t in share mode\""},
        // The literal's statement is checked now: a host variable in it cannot be had.
        {"EXEC SQL prepare s from 'execute immediate :buf';", ": buf is not allowed here", {},
         {}, nullptr},
        {"EXEC SQL prepare s from 'close :zz';", ": zz is not allowed here", {}, {}, nullptr},
        // DECLARE: a SCROLL cursor can neither insert nor update.
        {"EXEC SQL declare c scroll cursor for insert into t values (1);", "-33030", {}, {},
         nullptr},
        {"EXEC SQL declare c scroll cursor for select a from t for update;", "-33054", {}, {},
         nullptr},
        {"EXEC SQL declare c scroll cursor with hold for s;", nullptr, {}, {}, ", 4128, 0);"},
        {"EXEC SQL declare :cn cursor for :buf;", nullptr, {}, {}, "(char *) cn,"},
        {"EXEC SQL declare :n cursor for s;", "-33006: n is not", {}, {}, nullptr},
        {"EXEC SQL declare c cursor for :ibuf;", "-33006: ibuf is not", {}, {}, nullptr},
        // OPEN: USING variables bound; the SQL descriptor's name any character variable.
        {"EXEC SQL open c using :a, :n;", nullptr, {"a", "n"}, {}, "&_SD0, (char *) 0,"},
        {"EXEC SQL open c using sql descriptor :vd;", nullptr, {}, {}, ", vd, "},
        {"EXEC SQL open c using sql descriptor :ibuf;", "-33006: ibuf is not", {}, {}, nullptr},
        {"EXEC SQL open c using descriptor sq;", nullptr, {}, {}, ", sq, (char *) 0,"},
        {"EXEC SQL open :ibuf;", "-33006: ibuf is not", {}, {}, nullptr},
        {"EXEC SQL open c using :a, :zz, :yy;", "-33040: The host variable zz", {}, {}, nullptr},
        // FETCH: a row number or key in a variable is an input value; a literal goes into
        // the fetch specification with its sign.
        {"EXEC SQL fetch absolute :n c into :a, :b :ind;", nullptr, {"n"}, {"a", "b:ind"},
         "{ 0, 6, 0 }"},
        {"EXEC SQL fetch relative -3 c;", nullptr, {}, {}, "{ -3, 7, 0 }"},
        {"EXEC SQL fetch c;", nullptr, {}, {}, "{ 0, 1, 0 }"},
        {"EXEC SQL fetch prior c into :a;", nullptr, {}, {"a"}, "{ 0, 2, 0 }"},
        {"EXEC SQL fetch last c into :a;", nullptr, {}, {"a"}, "{ 0, 4, 0 }"},
        {"EXEC SQL fetch rowid = :n c;", nullptr, {"n"}, {}, "{ 0, 8, 0 }"},
        {"EXEC SQL fetch key >= :a, :n c;", nullptr, {"a", "n"}, {}, "{ 0, 12, 0 }"},
        {"EXEC SQL fetch key > using descriptor kd c;", nullptr, {}, {},
         "768), kd, (vlm_sqlda_t *) 0, (char *) 0, &_FS"},
        {"EXEC SQL fetch c using sql descriptor :dc;", nullptr, {}, {}, ", dc, &_FS"},
        {"EXEC SQL fetch c using sql descriptor :n;", "-33006: n is not", {}, {}, nullptr},
        {"EXEC SQL fetch absolute :zz c;", "-33040: The host variable zz", {}, {}, nullptr},
        // An undeclared variable ends an INTO list: the ones after it are not examined.
        {"EXEC SQL fetch c into :a, :zz, :yy;", "-33040: The host variable zz", {}, {}, nullptr},
        {"EXEC SQL fetch c into :a :zi;", "-33040: The host variable zi", {}, {}, nullptr},
        {"EXEC SQL fetch c into :st.u;", "-33037: The member u", {}, {}, nullptr},
        // PUT: values and literals bound in order.
        {"EXEC SQL put c from :a, :b indicator :ind, 'x';", nullptr, {"a", "b:ind", "\"x\""},
         {}, "_sqibind[2].sqldata = \"x\";"},
        {"EXEC SQL put c using sql descriptor :ibuf;", "-33006: ibuf is not", {}, {}, nullptr},
        {"EXEC SQL put :ibuf;", "-33006: ibuf is not", {}, {}, nullptr},
        // CLOSE, FREE, FLUSH: a character name.
        {"EXEC SQL close :cname;", nullptr, {}, {}, "(char *) cname, 256)"},
        {"EXEC SQL free :n;", "-33006: n is not", {}, {}, nullptr},
        {"EXEC SQL flush :sh;", "-33006: sh is not", {}, {}, nullptr},
        {"EXEC SQL free s;", nullptr, {}, {}, "sqli_curs_free("},
        // DESCRIBE: the SQL descriptor's name; the structure pointer is not examined.
        {"EXEC SQL describe s into sq;", nullptr, {}, {}, "&sq, (char *) 0);"},
        {"EXEC SQL describe s using sql descriptor :n;", "-33006: n is not", {}, {}, nullptr},
        {"EXEC SQL describe :ibuf into sq;", "-33006: ibuf is not", {}, {}, nullptr},
        // EXECUTE: the statement's variable not type-tested; USING values and a literal as a
        // string input; the SQL descriptor's name only char or string.
        {"EXEC SQL execute :sid;", nullptr, {}, {}, "(char *) sid, 257)"},
        {"EXEC SQL execute :zz;", "-33040: The host variable zz", {}, {}, nullptr},
        {"EXEC SQL execute s using :a, 'abc';", nullptr, {"a", "\"abc\""}, {},
         "_sqibind[1].sqldata = \"abc\";"},
        {"EXEC SQL execute s into :a :ind, :n using :ln;", nullptr, {"ln"}, {"a:ind", "n"},
         "&_SD0, (char *) 0, (struct value *) 0, &_SD1,"},
        {"EXEC SQL execute s into sql descriptor :vd;", "-33006: vd is not", {}, {}, nullptr},
        {"EXEC SQL execute s into sql descriptor :dc using sql descriptor :sbuf;", nullptr, {},
         {}, ", sbuf, (struct value *) 0, (vlm_sqlda_t *) 0, dc,"},
        {"EXEC SQL execute s into descriptor o using descriptor i;", nullptr, {}, {},
         ", i, (char *) 0, (struct value *) 0, o, (char *) 0,"},
        {"EXEC SQL execute s using sql descriptor :zz;", "-33040: The host variable zz", {}, {},
         nullptr},
        {"EXEC SQL execute s into :a, :zz, :yy;", "-33040: The host variable zz", {}, {},
         nullptr},
        // EXECUTE IMMEDIATE: a character variable of the four text types.
        // A structure is both errors (the second below).
        {"EXEC SQL execute immediate :st;", "-33014: The type st", {}, {}, nullptr},
        {"EXEC SQL execute immediate :st.t;", nullptr, {}, {}, "sqli_exec_immed(st.t);"},
        {"EXEC SQL execute immediate :vd;", nullptr, {}, {}, "sqli_exec_immed(vd);"},
        {"EXEC SQL execute immediate :dbl;", "-33006: dbl is not", {}, {}, nullptr},
        {"EXEC SQL execute immediate 'drop table t';", nullptr, {}, {},
         "sqli_exec_immed(\"drop table t\");"},
        // ALLOCATE DESCRIPTOR: WITH MAX a short or int.
        {"EXEC SQL allocate descriptor 'd' with max :sh;", nullptr, {}, {},
         "sqli_desc_alloc(\"d\", sh);"},
        {"EXEC SQL allocate descriptor 'd' with max :cnt;", nullptr, {}, {},
         "sqli_desc_alloc(\"d\", cnt);"},
        {"EXEC SQL allocate descriptor 'd' with max :ln;", "-33006: ln is not", {}, {}, nullptr},
        {"EXEC SQL allocate descriptor 'd' with max :zz;", "-33040: The host variable zz", {},
         {}, nullptr},
        {"EXEC SQL allocate descriptor :n;", "-33006: n is not", {}, {}, nullptr},
        {"EXEC SQL deallocate descriptor :n;", "-33006: n is not", {}, {}, nullptr},
        {"EXEC SQL deallocate descriptor :cn;", nullptr, {}, {}, "sqli_desc_dealloc(cn);"},
        // GET DESCRIPTOR: the COUNT form passes -1, VALUE its number.
        {"EXEC SQL get descriptor 'd' :cnt = count;", nullptr, {}, {},
         "sqli_desc_get(TARNINTVERSION, \"d\", -1, _SQhtab, 0);"},
        {"EXEC SQL get descriptor 'd' value 3 :a = data, :ind = indicator;", nullptr, {}, {},
         "sqli_desc_get(TARNINTVERSION, \"d\", 3, _SQhtab, 0);"},
        {"EXEC SQL get descriptor :cn value :sh :a = name;", nullptr, {}, {},
         "sqli_desc_get(TARNINTVERSION, cn, sh, _SQhtab, 0);"},
        {"EXEC SQL get descriptor :vd :cnt = count;", "-33006: vd is not", {}, {}, nullptr},
        {"EXEC SQL get descriptor 'd' value :dbl :a = data;", "-33006: dbl is not", {}, {},
         nullptr},
        {"EXEC SQL get descriptor 'd' value 1 :zz = data;", "-33040: The host variable zz", {},
         {}, nullptr},
        // The COUNT item only in the COUNT form, and only COUNT there.
        {"EXEC SQL get descriptor 'd' value 1 :cnt = count;", "-33049", {}, {}, nullptr},
        {"EXEC SQL get descriptor 'd' :a = data;", "-33049", {}, {}, nullptr},
        // SET DESCRIPTOR: literals as text with their types.
        {"EXEC SQL set descriptor 'd' value :it data = -12;", nullptr, {}, {},
         "{ \"-12\", 6, "},
        {"EXEC SQL set descriptor 'd' count = 2;", nullptr, {}, {},
         "sqli_desc_set(TARNINTVERSION, \"d\", -1, _SQhtab, 0);"},
        {"EXEC SQL set descriptor 'd' value 2 data = datetime(2020-01-02 03:04:05) year to second;",
         nullptr, {}, {}, "{ \"2020-01-02 03:04:05\", 6, 112, "},
        {"EXEC SQL set descriptor 'd' value 2 data = interval(3-06) year to month;", nullptr, {},
         {}, "{ \"    3-06\", 6, 115, "},
        {"EXEC SQL set descriptor 'd' value 1 type = :it, name = 'col';", nullptr, {}, {},
         "_SQhtab[0].hostaddr = (char *)&it;"},
        {"EXEC SQL set descriptor 'd' value 1 data = :zz;", "-33040: The host variable zz", {},
         {}, nullptr},
        // GET DIAGNOSTICS: the exception number of any type; each target declared.
        {"EXEC SQL get diagnostics exception :a :msg = message_text;", nullptr, {}, {},
         "_SQhtab, a);"},
        {"EXEC SQL get diagnostics exception :zz :msg = message_text;",
         "-33040: The host variable zz", {}, {}, nullptr},
        {"EXEC SQL get diagnostics :cnt = number, :zz = more;", "-33040: The host variable zz",
         {}, {}, nullptr},
        {"EXEC SQL get diagnostics exception 1 :state = returned_sqlstate;", nullptr, {}, {},
         "_SQhtab, 1);"},
    };
    for (const dynamic_case &c : cases) {
        SCOPED_TRACE(c.text);
        // The lists, with generation suppressed (the call writers empty them).
        p_hvlist_clear(&p_hv_inputs);
        p_hvlist_clear(&p_hv_outputs);
        p_genctx_set(3, P_GC_SUPPRESS);
        const int suppressed = statement(c.text);
        p_genctx_clear(3, P_GC_SUPPRESS);
        if (c.diagnostic != nullptr) {
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            // Only the first of the undeclared names is reported.
            EXPECT_EQ(diagnostics().find("yy"), std::string::npos) << diagnostics();
            continue;
        }
        EXPECT_EQ(suppressed, 0) << diagnostics();
        EXPECT_EQ(diagnostics(), "");
        EXPECT_EQ(list_names(p_hv_inputs), c.inputs);
        EXPECT_EQ(list_names(p_hv_outputs), c.outputs);
        p_hvlist_clear(&p_hv_inputs);
        p_hvlist_clear(&p_hv_outputs);
        const std::string before = output();
        EXPECT_EQ(statement(c.text), 0) << diagnostics();
        const std::string written = output().substr(before.size());
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
        // The writers consume the lists and the descriptors.
        EXPECT_EQ(p_hv_inputs.count, 0);
        EXPECT_EQ(p_using_desc.name[0], '\0');
    }
    EXPECT_NE(statement("EXEC SQL execute immediate :st;"), 0);
    EXPECT_NE(diagnostics().find("-33006: st is not"), std::string::npos) << diagnostics();
}

// The nested checks of PREPARE and DECLARE suppress generation for their statement only: the
// context word and the prepared-text flag are as before afterwards, also when the outer
// statement was suppressed itself.
TEST_F(Checks, NestedChecksLeaveTheContextAsItWas)
{
    for (const bool outer : {false, true}) {
        SCOPED_TRACE(outer ? "suppressed" : "generating");
        if (outer)
            p_genctx_set(3, P_GC_SUPPRESS);
        const std::string before = output();
        EXPECT_EQ(statement("EXEC SQL prepare s from 'lock table t in share mode';"), 0)
            << diagnostics();
        EXPECT_EQ(p_genctx_test(3) != 0, outer);
        EXPECT_EQ(p_in_prepared_text, 0);
        // The cursor's SELECT is checked as a statement of its own, generation suppressed;
        // the declaration itself is written unless the outer statement was suppressed.
        EXPECT_EQ(statement("EXEC SQL declare c cursor for select a from t;"), 0) << diagnostics();
        EXPECT_EQ(p_genctx_test(3) != 0, outer);
        const std::string written = output().substr(before.size());
        EXPECT_EQ(written.find("sqli_prep(") != std::string::npos, !outer) << written;
        EXPECT_EQ(written.find("sqli_curs_decl") != std::string::npos, !outer) << written;
        EXPECT_EQ(written.find("sqli_slct"), std::string::npos) << written;
        p_genctx_clear(3, P_GC_SUPPRESS);
    }
}

// Without memory for the copy of a PREPARE literal the literal is not parsed: -33043, the
// check fails, and suppression and the prepared-text flag are left as they were.
TEST_F(Checks, PrepareLiteralWithoutMemory)
{
    p_stmt *s = parsed("EXEC SQL prepare s from 'lock table t in share mode';");
    ASSERT_NE(s, nullptr) << diagnostics();
    clear_diagnostics();
    const std::string before = output();
    int rc = 0;
    p_chkctx *ctx = context();
    {
        faulty_allocator alloc;
        alloc.arm(1);
        rc = p_chk_prepare(s->body, ctx);
        alloc.arm(0);
        EXPECT_EQ(alloc.failures(), 1);
        EXPECT_EQ(alloc.live(), 0);
    }
    EXPECT_NE(rc, 0);
    EXPECT_NE(diagnostics().find("-33043"), std::string::npos) << diagnostics();
    EXPECT_EQ(output(), before);
    EXPECT_EQ(p_genctx_test(3), 0);
    EXPECT_EQ(p_in_prepared_text, 0);
}

// A GET DESCRIPTOR item whose target is not a host variable (the grammar makes none, a
// record can hold one) is refused as not an lvalue, the others still written.
TEST_F(Checks, DescriptorTargetMustBeAVariable)
{
    declare({"int cnt, t;"});
    p_stmt *s = parsed("EXEC SQL get descriptor 'd' value 1 :cnt = length, :t = type;");
    ASSERT_NE(s, nullptr) << diagnostics();
    auto *d = static_cast<p_desc_items *>(s->body);
    ASSERT_NE(d->items, nullptr);
    static_cast<p_clause *>(d->items->value)->kind = 12;
    clear_diagnostics();
    const std::string before = output();
    EXPECT_NE(p_chk_get_descriptor(s->body, context()), 0);
    EXPECT_NE(diagnostics().find("-33051: lvalue"), std::string::npos) << diagnostics();
    const std::string written = output().substr(before.size());
    EXPECT_NE(written.find(".hostaddr = (char *)&t;"), std::string::npos) << written;
}

} // namespace

// ---- SELECT, INSERT, UPDATE, DELETE and their expressions ----------------------------------

struct dml_case {
    const char *text;
    const char *diagnostic;   // null: accepted
    int inputs;               // rows bound to the statement's input list when accepted
    int32_t marks;            // statement flags the checks must have set (when accepted)
};

namespace {

// The input rows a written call binds (the static form's assignments to its input array).
int bound_rows(const std::string &written)
{
    int rows = 0;
    for (size_t at = written.find("_sqibind["); at != std::string::npos;
         at = written.find("_sqibind[", at + 1)) {
        const size_t close = written.find(']', at);
        if (close != std::string::npos && written.compare(close, 12, "].sqldata = ") == 0)
            ++rows;
    }
    return rows;
}

} // namespace

// The expression walk: built-in functions and their argument counts, dbinfo forms,
// aggregates, IS NULL operands, declared types of casts, ESCAPE, subqueries, and the host
// variables each clause binds (indicators only where a clause allows them).
TEST_F(Checks, ExpressionRules)
{
    declare({"int n;", "short ind;", "char s[10];", "int d;"});
    const std::vector<dml_case> cases = {
        {"EXEC SQL select year(a) from t;", nullptr, 0, 0},
        {"EXEC SQL select year(a, 2) from t;", "-664: year has the wrong number", 0, 0},
        {"EXEC SQL select mdy(1, 2) from t;", "-664: mdy has the wrong number", 0, 0},
        {"EXEC SQL select mdy(1, 2, 3), extend(a), day(a) from t;", nullptr, 0, 0},
        {"EXEC SQL select weekday(a, b) from t;", "-664: weekday has", 0, 0},
        // A qualified name is a user routine whatever its name.
        {"EXEC SQL select o.year(a, 2) from t;", nullptr, 0, 0},
        // Named arguments: all or none, each name once; named ones keep a built-in's name a
        // user routine's.
        {"EXEC SQL select f(x = 1, y = :n) from t;", nullptr, 1, 0},
        {"EXEC SQL select f(x = 1, 2) from t;", "-663", 0, 0},
        {"EXEC SQL select f(1, y = 2) from t;", "-663", 0, 0},
        {"EXEC SQL select f(x = 1, X = 2) from t;", "-671", 0, 0},
        {"EXEC SQL select year(d = a, e = 2) from t;", nullptr, 0, 0},
        {"EXEC SQL select dbinfo('sqlca.sqlerrd1'), dbinfo('sqlca.sqlerrd2') from t;", nullptr, 0,
         0},
        {"EXEC SQL select dbinfo('sqlca.sqlerrd3') from t;", "-728: sqlca.sqlerrd3 is not", 0, 0},
        {"EXEC SQL select dbinfo('sqlca.sqlerrd12') from t;", "-728: sqlca.sqlerrd12", 0, 0},
        {"EXEC SQL select dbinfo('version', 'patch') from t;", nullptr, 0, 0},
        {"EXEC SQL select dbinfo('version', 1) from t;", "-726", 0, 0},
        {"EXEC SQL select dbinfo('version') from t;", "-664: dbinfo has", 0, 0},
        {"EXEC SQL select dbinfo(1) from t;", "-726", 0, 0},
        {"EXEC SQL select dbinfo('nothing') from t;", "-728: nothing is not", 0, 0},
        // These mark the statement for the second server line.
        {"EXEC SQL select dbinfo('SessionId') from t;", nullptr, 0, 0x2},
        {"EXEC SQL select dbinfo('dbspace', a) from t;", nullptr, 0, 0x2},
        {"EXEC SQL select dbinfo('dbspace') from t;", "-664: dbinfo has", 0, 0},
        {"EXEC SQL select family(a) from t;", nullptr, 0, 0x2},
        {"EXEC SQL select sum(max(x)) from t;", "-544", 0, 0},
        {"EXEC SQL select sum(1 + max(x)) from t;", "-544", 0, 0},
        {"EXEC SQL select max(distinct a + 1) from t;", "-231", 0, 0},
        {"EXEC SQL select count(distinct a), count(*), sum(a) from t;", nullptr, 0, 0},
        {"EXEC SQL select a from t where :n is null;", "-293", 0, 0},
        {"EXEC SQL select a from t where (a + 1) is not null;", "-293", 0, 0},
        {"EXEC SQL select a from t where a is null and 1 is not null;", nullptr, 0, 0},
        {"EXEC SQL select cast(a as decimal(5,2)) from t;", nullptr, 0, 0x2000},
        {"EXEC SQL select cast(a as varchar(300)) from t;", "-650", 0, 0},
        {"EXEC SQL select cast(a as varchar(10, 20)) from t;", "-651", 0, 0},
        {"EXEC SQL select cast(a as decimal(33)) from t;", "-366", 0, 0},
        {"EXEC SQL select cast(a as float(17)) from t;", "-5856", 0, 0},
        {"EXEC SQL select cast(a as char(40000)) from t;", "-235", 0, 0},
        {"EXEC SQL select a from t where b like 'x' escape :zz;", "-543", 0, 0},
        {"EXEC SQL select a from t where b like 'x' escape :s;", nullptr, 1, 0},
        {"EXEC SQL select a from t where b not matches :s escape '!' and c like :s;", nullptr, 2,
         0},
        {"EXEC SQL select a from t where b in (select c into :n from u);", "-944", 0, 0},
        // Host variables in the order the statement text has its markers.
        {"EXEC SQL select a from t where a = :n and b = (select c from u where d = :d);", nullptr,
         2, 0},
        {"EXEC SQL select case when a = :n then :s else 'z' end from t where a between :n and :d;",
         nullptr, 4, 0},
        {"EXEC SQL select a from t where a in (:n, :d, 3);", nullptr, 2, 0},
        {"EXEC SQL select a from t join u on t.a = u.b + :n where t.c = :d;", nullptr, 2, 0},
        // An indicator only where the clause allows one.
        {"EXEC SQL select a from t where a = :n:ind;", nullptr, 1, 0},
        {"EXEC SQL select :n:ind from t;", "-33051: ind is not allowed here", 0, 0},
        {"EXEC SQL select a from t where a = :zz;", "-33040: The host variable zz", 0, 0},
        {"EXEC SQL select a from t where a = :s.b;", "-33037", 0, 0},
    };
    for (const dml_case &c : cases) {
        SCOPED_TRACE(c.text);
        p_hvlist_clear(&p_hv_inputs);
        p_hvlist_clear(&p_hv_outputs);
        const std::string before = output();
        const int rc = statement(c.text);
        const std::string written = output().substr(before.size());
        if (c.diagnostic == nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_EQ(diagnostics(), "");
            EXPECT_NE(written.find("sqli_slct("), std::string::npos) << written;
            EXPECT_EQ(bound_rows(written), c.inputs) << written;
            ASSERT_NE(p_last_stmts, nullptr);
            EXPECT_EQ(p_last_stmts->flags & c.marks, c.marks);
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            EXPECT_EQ(written, "");
        }
        // No clause mark outlives its statement.
        EXPECT_EQ(p_genctx_test(2), 1);
    }
}

// Where each statement stands and what it holds: UNION rules, FOR UPDATE outside a cursor,
// INSERT and UPDATE column lists, refused targets, INTO lists.
TEST_F(Checks, DataManipulationPlacement)
{
    declare({"int n;", "short ind;", "char s[10];"});
    const std::vector<dml_case> cases = {
        {"EXEC SQL select a from t union select b from u order by 1;", nullptr, 0, 0},
        {"EXEC SQL select a from t union select b from u order by a;", "-374", 0, 0},
        {"EXEC SQL select a into :n from t union select b from u;", nullptr, 0, 0},
        {"EXEC SQL select a from t union select b into :n from u;", "-944", 0, 0},
        {"EXEC SQL select a into :n from t into temp x;", "-944", 0, 0},
        {"EXEC SQL select a from t for update;", "-33039: FOR UPDATE is only allowed", 0, 0},
        {"EXEC SQL declare c1 cursor for select a from t for update;", nullptr, 0, 0},
        {"EXEC SQL declare c2 cursor for select a from t where a = :n for update of a;", nullptr, 1,
         0},
        {"EXEC SQL insert into t (rowid) values (1);", "-228: The column name rowid", 0, 0},
        {"EXEC SQL insert into t (a, b, a) values (1, 2, 3);", "-681", 0, 0},
        {"EXEC SQL insert at 3 into t values (1);", "-9615", 0, 0},
        {"EXEC SQL insert into t (a, b) select c, d from u where e = :n;", nullptr, 1, 0},
        {"EXEC SQL insert into t values (:n:ind, :s);", nullptr, 2, 0},
        {"EXEC SQL update t set rowid = 1;", "-228: The column name rowid", 0, 0},
        {"EXEC SQL update t set (a, b) = (:n, :s) where c = :n;", nullptr, 3, 0},
        {"EXEC SQL delete from t where a = (select b from u where c = :n);", nullptr, 1, 0},
        // A collection-derived table over a variable that holds no collection or row.
        {"EXEC SQL select a from table(:s);", "-33006: s is not a host variable", 0, 0},
        {"EXEC SQL insert into table(:s) values (1);", "-33006: s is not a host variable", 0, 0},
        {"EXEC SQL delete from table(:s);", "-33006: s is not a host variable", 0, 0},
        {"EXEC SQL select a into :n:ind, :zz from t;", "-33040: The host variable zz", 0, 0},
        {"EXEC SQL select a into :n:zi from t;", "-33040: The host variable zi", 0, 0},
        {"EXEC SQL select a into b from t;", "-33060: The INTO clause is not valid here", 0, 0},
        {"EXEC SQL declare cx cursor for select a from t for update into temp x;", "-207", 0, 0},
        // Routine calls: arguments bound (indicators allowed), INTO into the outputs.
        {"EXEC SQL execute procedure p(:n:ind, 1, :s) into :n;", nullptr, 2, 0},
        {"EXEC SQL execute function f();", nullptr, 0, 0},
        {"EXEC SQL execute procedure p(:zz);", "-33040: The host variable zz", 0, 0},
        {"EXEC SQL execute procedure p(1) into :zz;", "-33040: The host variable zz", 0, 0},
        {"EXEC SQL declare cr cursor for execute procedure p(:n);", nullptr, 1, 0},
    };
    for (const dml_case &c : cases) {
        SCOPED_TRACE(c.text);
        p_hvlist_clear(&p_hv_inputs);
        p_hvlist_clear(&p_hv_outputs);
        const std::string before = output();
        const int rc = statement(c.text);
        const std::string written = output().substr(before.size());
        if (c.diagnostic == nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_EQ(diagnostics(), "");
            EXPECT_EQ(bound_rows(written), c.inputs) << written;
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            EXPECT_EQ(written, "");
        }
    }
}

// The generator's statement-type code (its header cannot be seen beside the WHENEVER record).
extern int32_t p_stmt_type;

// The statement-type code each statement passes to its call.
TEST_F(Checks, StatementTypeCodes)
{
    declare({"int n;"});
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"EXEC SQL update t set a = 1;", "(vlm_cursor_t *) 0, 33, 0"},
        {"EXEC SQL update t set a = :n where b = 2;", "(vlm_cursor_t *) 0, 4, 0"},
        {"EXEC SQL update t set a = (select max(c) from u) where b = 2;",
         "(vlm_cursor_t *) 0, 2, 0"},
        {"EXEC SQL update t set a = 1 where b = (select c from u);", "(vlm_cursor_t *) 0, 2, 0"},
        {"EXEC SQL update t set a = 1 where current of c;", "(vlm_cursor_t *) 0, 7, 0"},
        {"EXEC SQL delete from t;", "(vlm_cursor_t *) 0, 32, 0"},
        {"EXEC SQL delete from t where b = 2;", "(vlm_cursor_t *) 0, 32, 0"},
        {"EXEC SQL delete from t where current of c;", "(vlm_cursor_t *) 0, 8, 0"},
        {"EXEC SQL insert into t values (:n);", "(vlm_cursor_t *) 0, 6, 0"},
        {"EXEC SQL declare ci cursor for insert into t values (:n);", "(vlm_namelist_t *) 0, 6, 0"},
        {"EXEC SQL declare cs cursor for select a from t;", "(vlm_namelist_t *) 0, 2, 0"},
    };
    for (const auto &[text, call] : cases) {
        SCOPED_TRACE(text);
        const std::string before = output();
        EXPECT_EQ(statement(text), 0) << diagnostics();
        const std::string written = output().substr(before.size());
        EXPECT_NE(written.find(call), std::string::npos) << written;
        // The code is consumed by the call.
        EXPECT_EQ(p_stmt_type, -1);
    }
}

// Host variables are bound in the order of the statement text's markers: a join condition's
// before the WHERE's, a projection's before both, a SET value's before the WHERE's.
TEST_F(Checks, BindOrderFollowsTheText)
{
    declare({"int n;", "int d;", "int e;"});
    const std::vector<std::pair<const char *, std::vector<const char *>>> cases = {
        {"EXEC SQL select :e + a from t join u on t.a = u.b + :n where t.c = :d;", {"e", "n", "d"}},
        {"EXEC SQL select a from t where a = :d and b in (select c from u where c > :n);",
         {"d", "n"}},
        {"EXEC SQL update t set a = :e, b = (select :n from u) where c = :d;", {"e", "n", "d"}},
        {"EXEC SQL insert into t select :d, b from u where c = :n;", {"d", "n"}},
    };
    for (const auto &[text, names] : cases) {
        SCOPED_TRACE(text);
        const std::string before = output();
        EXPECT_EQ(statement(text), 0) << diagnostics();
        const std::string written = output().substr(before.size());
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string row = "_sqibind[" + std::to_string(i) + "].sqldata = (char *) &" +
                                    names[i] + ";";
            EXPECT_NE(written.find(row), std::string::npos) << row << "\n" << written;
        }
    }
}
