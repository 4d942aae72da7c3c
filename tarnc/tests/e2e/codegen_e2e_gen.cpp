// Writes the program of the code generator's end-to-end test: the statement writers driven as
// the statement handlers drive them (operand texts; host variables entered in the symbol
// table and added to the statement's lists) with the C around them that declares the
// variables and prints what the statements gave.
//
//   codegen_e2e_gen OUTPUT.c static|thread
//
// The program connects with the login of STANDIN_USER and STANDIN_PASSWORD to the database
// E2E_DB of the server VELMORTASERVER names, makes and fills a table, reads it back through a
// prepared cursor and a singleton SELECT, rolls one change back and commits another, sees
// its WHENEVER SQLERROR CALL function called, disconnects, and ends through WHENEVER
// SQLERROR STOP with status 1.
#include "codegen/codegen.h"
#include "core/tcb.h"
#include "host_symbols.h"
#include "sqltypes.h"
#include "tarnc.h"
#include "vlmlocale.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

p_sym *var(const char *name, int type, int32_t size = 0, int dims = 0)
{
    p_sym *e = p_sym_declare(name);
    p_sym_settype(type, nullptr, size, 0, 0, dims, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return e;
}

void in(const char *name, const char *ind = nullptr)
{
    p_hv_add_input(name, p_sym_lookup(name), ind, ind != nullptr ? p_sym_lookup(ind) : nullptr);
}

void out(const char *name, const char *ind = nullptr)
{
    p_hv_add_output(name, p_sym_lookup(name), ind, ind != nullptr ? p_sym_lookup(ind) : nullptr);
}

// A generic statement: its text array and call.
void stmt(const char *text, int32_t type = -1)
{
    p_gen_cmdtxt(text);
    p_stmt_type = type;
    p_gen_stmt_call();
}

void c(const char *text) { p_puts(text); }

void program(bool thread)
{
    c("\nstatic int errors_seen;\n"
      "void on_error(void)\n{\n    ++errors_seen;\n}\n\n"
      "static void check(int ok, const char *what)\n{\n"
      "    if (!ok) {\n"
      "        printf(\"FAILED %s: sqlcode %d\\n\", what, (int)SQLCODE);\n"
      "        exit(2);\n    }\n}\n\n"
      "int main(void)\n{\n"
      "    char dbenv[200];\n    char user[64];\n    char pass[64];\n"
      "    int id;\n    char label[21];\n    dec_t price;\n    short price_ind;\n"
      "    int made;\n    int count;\n    char text[64];\n    int i;\n");
    if (thread)
        c("    void *ctx = sqli_mt_gettcb();\n");
    c("    const char *server = getenv(\"VELMORTASERVER\");\n"
      "    const char *u = getenv(\"STANDIN_USER\");\n"
      "    const char *p = getenv(\"STANDIN_PASSWORD\");\n"
      "    const char *db = getenv(\"E2E_DB\");\n"
      "    if (server == NULL || u == NULL || p == NULL || db == NULL)\n        return 3;\n"
      "    snprintf(dbenv, sizeof dbenv, \"%s@%s\", db, server);\n"
      "    snprintf(user, sizeof user, \"%s\", u);\n"
      "    snprintf(pass, sizeof pass, \"%s\", p);\n");
    if (thread) {
        p_gen_set_context("ctx");
        p_gen_tcb_macros();
    }
    var("dbenv", CCHARTYPE, 200, 1);
    var("user", CCHARTYPE, 64, 1);
    var("pass", CCHARTYPE, 64, 1);
    var("id", CINTTYPE);
    var("label", CCHARTYPE, 21, 1);
    var("price", CDECIMALTYPE);
    var("price_ind", CSHORTTYPE);
    var("made", CDATETYPE);
    var("count", CINTTYPE);
    var("text", CCHARTYPE, 64, 1);

    // CONNECT TO :dbenv AS 'e2e' USER :user USING :pass
    p_gen_connect(0, "dbenv", "\"e2e\"", "user", "pass", 0);
    c("    check(SQLCODE == 0, \"connect\");\n");
    // EXECUTE IMMEDIATE 'create table ...'
    p_gen_exec_immed("\"create table parts (id integer, label char(20), price decimal(8,2), "
                     "made date)\"");
    c("    check(SQLCODE == 0, \"create table\");\n");
    // INSERT INTO parts VALUES (:id, :label, :price :price_ind, :made)
    c("    for (i = 1; i <= 3; ++i) {\n"
      "        static const char *const labels[] = {\"widget\", \"gadget\", \"gizmo\"};\n"
      "        static const char *const prices[] = {\"12.50\", \"0\", \"7.25\"};\n"
      "        id = i;\n"
      "        snprintf(label, sizeof label, \"%s\", labels[i - 1]);\n"
      "        deccvasc(prices[i - 1], (int)strlen(prices[i - 1]), &price);\n"
      "        price_ind = i == 2 ? -1 : 0;\n"
      "        made = 45000 + i;\n");
    in("id");
    in("label");
    in("price", "price_ind");
    in("made");
    stmt(" insert into parts values ( ?, ?, ?, ?)", 6);
    c("        check(SQLCODE == 0, \"insert\");\n    }\n");

    // PREPARE s1 FROM 'select ...'; DECLARE c1 CURSOR FOR s1; OPEN; FETCH until 100
    p_gen_prepare({p_name_declare("s1", 1), "s1"},
                  "\"select id, label, price, made from parts order by id\"");
    c("    check(SQLCODE == 0, \"prepare\");\n");
    p_gen_declare_dynamic({p_name_declare("c1", 0), "c1"}, {p_name_lookup("s1", 1), "s1"}, 0);
    c("    check(SQLCODE == 0, \"declare\");\n");
    p_gen_open({p_name_lookup("c1", 0), "c1"}, 0, 0);
    c("    check(SQLCODE == 0, \"open\");\n"
      "    for (;;) {\n");
    out("id");
    out("label");
    out("price", "price_ind");
    out("made");
    p_gen_fetch({p_name_lookup("c1", 0), "c1"}, 1, "0", nullptr, nullptr, 0);
    c("        if (SQLCODE == SQLNOTFOUND)\n            break;\n"
      "        check(SQLCODE == 0, \"fetch\");\n"
      "        if (price_ind < 0)\n            snprintf(text, sizeof text, \"null\");\n"
      "        else\n            dectoasc(&price, text, (int)sizeof text - 1, 2);\n"
      "        text[sizeof text - 1] = 0;\n"
      "        for (i = (int)strlen(text); i > 0 && text[i - 1] == ' '; --i)\n"
      "            text[i - 1] = 0;\n"
      "        for (i = (int)strlen(label); i > 0 && label[i - 1] == ' '; --i)\n"
      "            label[i - 1] = 0;\n"
      "        printf(\"row %d %s %s %d\\n\", id, label, text, made);\n    }\n");
    p_gen_close({p_name_lookup("c1", 0), "c1"});
    c("    check(SQLCODE == 0, \"close\");\n");
    p_gen_free({p_name_lookup("c1", 2), "c1"});
    p_gen_free({p_name_lookup("s1", 2), "s1"});

    // SELECT count(*) INTO :count FROM parts WHERE price IS NULL
    out("count");
    p_gen_cmdtxt(" select count ( * ) from parts where price is null");
    p_stmt_type = 2;
    p_gen_select_into();
    c("    check(SQLCODE == 0, \"select\");\n    printf(\"null prices %d\\n\", count);\n");

    // BEGIN WORK; DELETE ...; ROLLBACK WORK; BEGIN WORK; UPDATE ...; COMMIT WORK
    p_gen_trans_begin(0);
    c("    check(SQLCODE == 0, \"begin\");\n");
    stmt(" delete from parts where id = 3", 32);
    p_gen_trans_rollback();
    c("    check(SQLCODE == 0, \"rollback\");\n");
    p_gen_trans_begin(0);
    in("text");
    c("    snprintf(text, sizeof text, \"renamed\");\n");
    stmt(" update parts set label = ? where id = 1", 33);
    p_gen_trans_commit();
    c("    check(SQLCODE == 0, \"commit\");\n");

    // WHENEVER SQLERROR CALL on_error
    p_whenever_set(P_WHEN_SQLERROR, P_ACT_CALL, "on_error");
    stmt(" select nosuchcolumn from parts");
    p_whenever_set(P_WHEN_SQLERROR, P_ACT_CONTINUE, nullptr);
    c("    printf(\"errors seen %d\\n\", errors_seen);\n");

    // DISCONNECT CURRENT
    p_gen_disconnect(3, nullptr);
    c("    check(SQLCODE == 0, \"disconnect\");\n    printf(\"disconnected\\n\");\n"
      "    fflush(stdout);\n");

    // WHENEVER SQLERROR STOP, then a statement that fails
    p_whenever_set(P_WHEN_SQLERROR, P_ACT_STOP, nullptr);
    p_gen_exec_immed("\"drop table nosuchtable\"");
    c("    printf(\"not stopped\\n\");\n");
    if (thread)
        p_gen_plain_macros();
    c("    return 0;\n}\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const bool thread = std::strcmp(argv[2], "thread") == 0;
    clientrt_dll_main(RT_PROCESS_ATTACH);
    service30(1);
    p_msgfile_check();
    p_list *pools = p_pools_new();
    if (pools == nullptr || p_newpool(pools, P_POOL_GLOBAL) != 1 ||
        p_newpool(pools, P_POOL_LOCAL) != 1)
        return 2;
    p_thread = thread ? 1 : 0;
    p_diag_line = 1;
    std::snprintf(p_curfile, sizeof p_curfile, "%s", "e2e.ec");
    std::string body;
    {
        std::FILE *tmp = std::tmpfile();
        p_out_stream = tmp;
        program(thread);
        std::fflush(tmp);
        std::rewind(tmp);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0)
            body.append(buf, n);
        std::fclose(tmp);
    }
    std::FILE *f = std::fopen(argv[1], "w");
    if (f == nullptr)
        return 2;
    p_out_stream = f;
    p_gen_includes();
    p_gen_name_consts();
    p_puts("#include <stdio.h>\n#include <string.h>\n");
    p_write(body.data(), body.size());
    p_out_stream = nullptr;
    const bool ok = std::fclose(f) == 0 && p_errcount == 0;
    p_pools_free(pools);
    return ok ? 0 : 1;
}
