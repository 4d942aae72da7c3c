// A statement record on a real environment and connection, with its four descriptors, for
// the tests of the routines that read statements and descriptor records.  The statement
// itself is laid out by hand: the tests need its fields, not its life cycle.
#ifndef ODBC_TESTS_STMT_FIXTURE_H
#define ODBC_TESTS_STMT_FIXTURE_H

#include "cli.h"
#include "desc.h"
#include "stmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct stmt_fixture {
    SQLHANDLE env = nullptr;
    SQLHANDLE dbc_handle = nullptr;
    cli_stmt stmt{};
    std::vector<cli_descrec> ird_recs, ipd_recs, ard_recs, apd_recs;
    int32_t warn = 0;

    explicit stmt_fixture(int16_t server_version = 900, int32_t records = 8)
    {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        EXPECT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_handle), SQL_SUCCESS);
        dbc()->server_version = server_version;
        stmt.h.type = CLI_STMT;
        stmt.h.magic = CLI_MAGIC;
        stmt.h.parent = &dbc()->h;
        stmt.dbc = dbc();
        bind(stmt.ird, ird_recs, records, CLI_DESC_IRD);
        bind(stmt.ipd, ipd_recs, records, CLI_DESC_IPD);
        bind(stmt.ard, ard_recs, records, CLI_DESC_APP);
        bind(stmt.apd, apd_recs, records, CLI_DESC_APP);
        stmt.cur_ard = &stmt.ard;
        stmt.cur_apd = &stmt.apd;
    }
    ~stmt_fixture()
    {
        for (cli_desc *d : {&stmt.ird, &stmt.ipd, &stmt.ard, &stmt.apd})
            cli_diag_free(&d->h);
        cli_diag_free(&stmt.h);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_handle), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    stmt_fixture(const stmt_fixture &) = delete;
    stmt_fixture &operator=(const stmt_fixture &) = delete;

    cli_dbc *dbc() const { return static_cast<cli_dbc *>(dbc_handle); }

    // The native number of the newest diagnostic of the handle (the driver number negated),
    // 0 when there is none.
    static int32_t last_native(cli_handle *h)
    {
        cli_diagrec *rec = cli_diag_newest(h);
        return rec != nullptr ? rec->native : 0;
    }
    int32_t last_error() { return -last_native(&stmt.h); }
    // The SQLSTATE of the statement's newest diagnostic.
    std::string last_state()
    {
        cli_diagrec *rec = cli_diag_newest(&stmt.h);
        return rec != nullptr ? rec->sqlstate : "";
    }

private:
    void bind(cli_desc &d, std::vector<cli_descrec> &recs, int32_t n, uint32_t kind)
    {
        recs.assign(static_cast<size_t>(n), cli_descrec{});
        d.h.type = CLI_DESC;
        d.h.magic = CLI_MAGIC;
        d.h.state = CLI_DESC_IMPLICIT;
        d.h.slot_flags = CLI_SLOT_IN_USE | CLI_SLOT_READY | kind;
        d.h.parent = &stmt.h;
        d.recs = recs.data();
        d.capacity = n;
        d.array_size = kind == CLI_DESC_APP ? 1 : 0;
    }
};

// One field of a fetched row: its described type and length words and its bytes.
struct row_field {
    int16_t type_word;
    int32_t length_word;
    std::vector<unsigned char> data;
};

// A statement holding one fetched row of a catalog result of the given kind, the fields laid
// out one after the other as the server sends them.
struct catalog_row_fixture : stmt_fixture {
    std::vector<unsigned char> row;
    catalog_row_fixture(const std::vector<row_field> &fields, int16_t kind, int32_t records)
        : stmt_fixture(900, records)
    {
        stmt.ird.count = static_cast<int16_t>(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            cli_descrec &r = stmt.ird.recs[i + 1];
            r.row_offset = static_cast<int32_t>(row.size());
            r.server_type_word = fields[i].type_word;
            r.length_word = fields[i].length_word;
            row.insert(row.end(), fields[i].data.begin(), fields[i].data.end());
        }
        stmt.rowbuf = static_cast<unsigned char *>(std::malloc(row.size()));
        std::memcpy(stmt.rowbuf, row.data(), row.size());
        stmt.rowbuf_used = stmt.rowbuf_cap = static_cast<int32_t>(row.size());
        stmt.row_lens = static_cast<int32_t *>(std::malloc(sizeof(int32_t)));
        stmt.row_lens[0] = static_cast<int32_t>(row.size());
        stmt.row_lens_cap = 1;
        stmt.rows_held = 1;
        stmt.buffered_row = 1;
        stmt.cur_row = stmt.rowbuf;
        stmt.catalog_kind = kind;
    }
    ~catalog_row_fixture()
    {
        std::free(stmt.rowbuf);
        std::free(stmt.row_lens);
    }
};

#endif
