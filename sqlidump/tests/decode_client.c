/* The traced client of the decoder's end-to-end test.  With SQLIDEBUG set it connects to
   TARGET as USER (the password from TRACE_CLIENT_PASSWORD) and runs: two CREATE TABLEs and a
   trigger; an INSERT prepared once and executed three times with bind values; 20 INSERTs
   prepared with different literals; an insert cursor of 4 PUTs and a FLUSH; a table of 1,000
   rows read through a cursor; a statement on a table that does not exist; an INSERT that
   the trigger refuses.  It prints what it did, one line per step. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlca.h"
#include "sqldesc.h"
#include "sqlhdr.h"
#include "sqltypes.h"
#include "traced_client.h"

/* Two inputs: an integer and a text. */
struct row_inputs {
    int32_t id;
    char name[24]; /* room for any number after its word; the values stay short */
    sqlvar_struct var[2];
    sqlda desc;
};

static void bind_inputs(struct row_inputs *in)
{
    memset(in->var, 0, sizeof in->var);
    in->var[0].sqltype = CINTTYPE;
    in->var[0].sqllen = (int32_t)sizeof in->id;
    in->var[0].sqldata = (char *)&in->id;
    in->var[1].sqltype = CSTRINGTYPE;
    in->var[1].sqllen = (int32_t)sizeof in->name;
    in->var[1].sqldata = in->name;
    memset(&in->desc, 0, sizeof in->desc);
    in->desc.sqld = 2;
    in->desc.sqlvar = in->var;
}

int main(int argc, char **argv)
{
    const char *password = getenv("TRACE_CLIENT_PASSWORD");
    struct row_inputs in;
    int i;
    if (argc != 3 || password == NULL) {
        fputs("usage: TRACE_CLIENT_PASSWORD=... decode_client TARGET USER\n", stderr);
        return 2;
    }
    step(connect_user(argv[1], NULL, argv[2], password) == 0, "connect");
    step(sqli_exec_immed("create table d (id integer, name char(10))") == 0, "create table d");
    step(sqli_exec_immed("create table guarded (a integer)") == 0 &&
             sqli_exec_immed("create trigger no_neg before insert on guarded when new.a < 0 "
                             "begin select raise(abort, 'negative values refused'); end") == 0,
         "create table guarded and its trigger");

    /* One INSERT prepared once and executed three times. */
    {
        vlm_cursor_t *ins = sqli_prep(1, "ins3", "insert into d values (?, ?)", NULL, NULL, 0, 0, 0);
        int ok = ins != NULL;
        bind_inputs(&in);
        for (i = 1; ok && i <= 3; ++i) {
            in.id = i;
            snprintf(in.name, sizeof in.name, "bound%d", i);
            ok = sqli_exec(1, ins, &in.desc, NULL, NULL, NULL, NULL, NULL, 0) == 0;
        }
        step(ok && sqli_curs_free(1, ins) == 0, "one INSERT executed three times");
    }

    /* 20 INSERTs that differ only in their literals. */
    {
        int ok = 1;
        for (i = 1; ok && i <= 20; ++i) {
            char text[96];
            vlm_cursor_t *lit;
            snprintf(text, sizeof text, "insert into d (id, name) values (%d, 'lit%d')", 100 + i, i);
            lit = sqli_prep(1, "lit", text, NULL, NULL, 0, 0, 0);
            ok = lit != NULL && sqli_exec(1, lit, NULL, NULL, NULL, NULL, NULL, NULL, 0) == 0 &&
                 sqli_curs_free(1, lit) == 0;
        }
        step(ok, "20 INSERTs with literals");
    }

    /* An insert cursor: 4 PUTs and a FLUSH. */
    {
        const char *text[2] = {"insert into d values (?, ?)", NULL};
        vlm_cursor_t *c = sqli_curs_locate(1, "putter", 0);
        int ok;
        bind_inputs(&in);
        ok = c != NULL && sqli_curs_decl_stat(1, c, "putter", text, &in.desc, NULL, 0, NULL, NULL, 0, 0, 0) == 0 &&
                 sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) == 0;
        for (i = 1; ok && i <= 4; ++i) {
            in.id = 200 + i;
            snprintf(in.name, sizeof in.name, "put%d", i);
            ok = sqli_curs_put(1, c, &in.desc, NULL) == 0;
        }
        step(ok && sqli_curs_flush(1, c) == 0 && sqli_curs_close(1, c) == 0 && sqli_curs_free(1, c) == 0,
             "4 PUTs and a FLUSH");
    }

    /* 1,000 rows read through a cursor. */
    {
        const char *text[2] = {"select n from big order by n", NULL};
        vlm_cursor_t *c = NULL;
        int32_t n = 0, count = 0, sum = 0;
        sqlvar_struct v;
        sqlda out;
        _FetchSpec next = {0, 1, 0};
        int ok = sqli_exec_immed("create table big (n integer)") == 0 &&
                 sqli_exec_immed("insert into big with recursive k(x) as (select 1 union all select x + 1 from k "
                                 "where x < 1000) select x from k") == 0;
        memset(&v, 0, sizeof v);
        v.sqltype = CINTTYPE;
        v.sqllen = (int32_t)sizeof n;
        v.sqldata = (char *)&n;
        memset(&out, 0, sizeof out);
        out.sqld = 1;
        out.sqlvar = &v;
        ok = ok && (c = sqli_curs_locate(1, "reader", 0)) != NULL &&
             sqli_curs_decl_stat(1, c, "reader", text, NULL, NULL, 0, NULL, NULL, 0, 0, 0) == 0 &&
             sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) == 0;
        while (ok && sqli_curs_fetch(1, c, NULL, &out, NULL, &next) == 0) {
            ++count;
            sum += n;
        }
        step(ok && count == 1000 && sum == 500500 && sqli_curs_close(1, c) == 0 && sqli_curs_free(1, c) == 0,
             "1000 rows through a cursor");
    }

    step(sqli_exec_immed("select * from no_such_table") == -206, "a missing table is -206");
    step(sqli_exec_immed("insert into guarded values (-1)") == -937, "the trigger's RAISE is -937");
    step(sqli_connect_close(3, NULL, 0, 0) == 0, "disconnect");
    return failures != 0 ? 1 : 0;
}
