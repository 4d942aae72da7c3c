// A statement record laid out by hand on a real environment and connection, with its four
// descriptors holding record arrays of their own (so that they grow as the driver's do),
// for the tests of descriptors and of the routines that step and read them.
#ifndef ODBC_TESTS_DESC_FIXTURE_H
#define ODBC_TESTS_DESC_FIXTURE_H

#include "cli.h"
#include "desc.h"
#include "stmt.h"

#include <gtest/gtest.h>

struct desc_stmt {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc_handle = nullptr;
    cli_stmt stmt{};
    int32_t warn = 0;

    explicit desc_stmt(SQLINTEGER version = SQL_OV_ODBC3)
    {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(version)),
                                0),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_handle), SQL_SUCCESS);
        dbc()->server_version = 900;
        init_stmt(stmt);
    }
    ~desc_stmt()
    {
        drop_stmt(stmt);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_handle), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    desc_stmt(const desc_stmt &) = delete;
    desc_stmt &operator=(const desc_stmt &) = delete;

    cli_dbc *dbc() const { return static_cast<cli_dbc *>(dbc_handle); }

    // A further statement on the same connection (described: state 3).
    void init_stmt(cli_stmt &s)
    {
        s.h.type = CLI_STMT;
        s.h.magic = CLI_MAGIC;
        s.h.state = 3;
        s.h.parent = &dbc()->h;
        s.dbc = dbc();
        init_desc(s, s.ird, CLI_DESC_IRD);
        init_desc(s, s.ipd, CLI_DESC_IPD);
        init_desc(s, s.ard, CLI_DESC_APP);
        init_desc(s, s.apd, CLI_DESC_APP);
        s.cur_ard = &s.ard;
        s.cur_apd = &s.apd;
    }
    static void drop_stmt(cli_stmt &s)
    {
        for (cli_desc *d : {&s.ird, &s.ipd, &s.ard, &s.apd}) {
            cli_desc_destroy(d);
            cli_diag_free(&d->h);
        }
        cli_diag_free(&s.h);
    }

    // The driver number of the newest diagnostic of the handle, 0 when there is none.
    static int32_t last_error(const void *h)
    {
        cli_diagrec *rec = cli_diag_newest(static_cast<cli_handle *>(const_cast<void *>(h)));
        return rec != nullptr ? -rec->native : 0;
    }
    static std::string last_state(const void *h)
    {
        cli_diagrec *rec = cli_diag_newest(static_cast<cli_handle *>(const_cast<void *>(h)));
        return rec != nullptr ? rec->sqlstate : "";
    }

private:
    void init_desc(cli_stmt &s, cli_desc &d, uint32_t kind)
    {
        d.h.type = CLI_DESC;
        d.h.magic = CLI_MAGIC;
        d.h.state = CLI_DESC_IMPLICIT;
        d.h.slot_flags = CLI_SLOT_IN_USE | CLI_SLOT_READY | kind;
        d.h.parent = &s.h;
        EXPECT_EQ(cli_desc_alloc_records(&d, CLI_DESC_INITIAL_RECORDS, &warn), SQL_SUCCESS);
    }
};

#endif
