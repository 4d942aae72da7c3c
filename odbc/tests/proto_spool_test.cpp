// Spool files of parameters sent in pieces and parameter texts written through the
// translation step: where the file lives and how it is made, appending, inlining it into the
// message and removing it, the errors of the file operations, and the forms of a parameter
// text by type.
#include "proto_fixture.h"
#include "types/sqltype.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using proto_test::bytes;
using proto_test::scripted_conn;
using proto_test::wire;

// Prepares parameter 1 on both sides: the type call fills the IPD record from the server type, and
// the APD record gets the application's C type. The type word is stored afterwards exactly as
// passed, so it holds whatever the type call left there. The record returned lives in the
// connection's statement and is valid only as long as `c`. Checks are EXPECT because an ASSERT
// can't be used in a function that returns a value.
cli_descrec *param(scripted_conn &c, int16_t server_type, int16_t ctype = SQL_C_CHAR)
{
    cli_stmt &s = c.stmt();
    cli_descrec *rec = &s.ipd.recs[1];
    int32_t warn = 0;
    EXPECT_EQ(cli_sqltype_by_server(&s, server_type, rec, &warn), SQL_SUCCESS);
    rec->server_type_word = server_type;
    s.apd.recs[1].concise_type = ctype;
    return rec;
}

TEST(ProtoSpool, PiecesAppendToOnePrivateFile)
{
    scripted_conn c;
    cli_descrec *rec = param(c, 43);
    int32_t warn = 0;
    ASSERT_EQ(cli_spool_param(&c.stmt(), rec, "first,", SQL_NTS, &warn), SQL_SUCCESS);
    ASSERT_NE(rec->spool_file, nullptr);
    // Copied, because inlining later empties the record's path and the old name is still needed to
    // show that the file is gone.
    const std::string path = rec->spool_file;
    // The first piece ended at its null (SQL_NTS), this one gives its count. 6 + 6 bytes make the
    // 12 checked as the file size below.
    ASSERT_EQ(cli_spool_param(&c.stmt(), rec, "second", 6, &warn), SQL_SUCCESS);
    EXPECT_EQ(path, rec->spool_file) << "one file for the parameter";
    char name[32];
    // The file name is the letter B and the record's own address in hex, so two records alive at
    // once can't share a name.
    std::snprintf(name, sizeof name, "/B%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(rec)));
    EXPECT_EQ(path.substr(path.rfind('/')), name);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 12);
    struct stat folder {};
    // The folder holding the file must be closed to others too: mode 0700 and owned by the user
    // running the test.
    ASSERT_EQ(::lstat(path.substr(0, path.rfind('/')).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());

    // Inlined as an LVARCHAR: a long count, the bytes; the file goes and the path empties.
    ASSERT_EQ(cli_inline_spooled_param(&c.stmt(), rec, &warn), SQL_SUCCESS);
    EXPECT_EQ(c.pending(), wire().s32(12).raw("first,second").b);
    // lstat must now fail, since inlining has removed the file.
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
    EXPECT_STREQ(rec->spool_file, "");
}

TEST(ProtoSpool, ANewValueNeverOpensWhatIsThere)
{
    scripted_conn c;
    cli_descrec *rec = param(c, 0);
    char path[300];
    // Asks for the name before anything is spooled, so that the link can be put exactly where the
    // first piece will go.
    ASSERT_EQ(cli_spool_path(rec, path, sizeof path), 0);
    // Something left at the name (here a link elsewhere) is replaced, never written through.
    const std::string elsewhere = std::string(path) + ".target";
    // The link's target doesn't exist. If the spool step opened the name by following the link, it
    // would create the target, and the lstat of `elsewhere` below would succeed.
    ASSERT_EQ(::symlink(elsewhere.c_str(), path), 0);
    int32_t warn = 0;
    ASSERT_EQ(cli_spool_param(&c.stmt(), rec, "abc", 3, &warn), SQL_SUCCESS);
    struct stat st {};
    EXPECT_NE(::lstat(elsewhere.c_str(), &st), 0);
    // lstat looks at the name itself, so a link still in place would fail the regular file check.
    ASSERT_EQ(::lstat(path, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // An odd CHAR value: a short count, the bytes and the pad.
    ASSERT_EQ(cli_inline_spooled_param(&c.stmt(), rec, &warn), SQL_SUCCESS);
    EXPECT_EQ(c.pending(), wire().s16(3).raw("abc").zeros(1).b);
}

TEST(ProtoSpool, FileOperationErrors)
{
    scripted_conn c;
    cli_handle *h = &c.stmt().h;
    int fd = -1;
    int32_t warn = 0;
    const struct {
        const char *what;
        std::string path;
        int32_t flags;
    } rows[] = {
        {"an empty name", "", 0},
        {"a name over 260 bytes", "/tmp/" + std::string(300, 'x'), 0},
        {"a file that is not there", "/nonexistent/odbc/spool", 0},
        {"appending to a file that is not there", "/nonexistent/odbc/spool", CLI_SPOOL_WRITE | CLI_SPOOL_APPEND},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // A failed open must report -461 for all four rows and leave no descriptor behind: `fd` is
        // -1 before and after.
        EXPECT_EQ(cli_spool_open(h, r.path.c_str(), r.flags, &fd, &warn), SQL_ERROR);
        EXPECT_EQ(c.native(), -461);
        EXPECT_EQ(fd, -1);
    }
    // Starts at a value other than 0, so the 0 expected afterwards has to come from the failing
    // read.
    int32_t count = 5;
    char buf[4];
    EXPECT_EQ(cli_spool_read(h, -1, buf, sizeof buf, &count, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -463);
    EXPECT_EQ(count, 0);
    // -1 is never an open descriptor, so the read, write and close here have to fail. Each has its
    // own code: -463 for read, -464 for write, -462 for close.
    EXPECT_EQ(cli_spool_write(h, -1, "x", 1, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -464);
    EXPECT_EQ(cli_spool_close(h, -1, &warn), SQL_ERROR);
    EXPECT_EQ(c.native(), -462);
}

TEST(ProtoSpool, ParameterTextForms)
{
    const struct {
        const char *what;
        int16_t type;
        int16_t open;
        bytes expected;
    } rows[] = {
        {"CHAR: a counted string", 0, 0, wire().text("hello").b},
        {"LVARCHAR: a long count and the padded bytes", 43, 0, wire().s32(5).raw("hello").zeros(1).b},
        {"VARCHAR into an open insert cursor: a length byte", 13, 1, {5, 'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // A new connection for each row, since the pending bytes pile up and would otherwise carry
        // over to the next comparison.
        scripted_conn c;
        cli_descrec *rec = param(c, r.type);
        c.stmt().insert_cursor_open = r.open;
        int32_t warn = 0;
        ASSERT_EQ(cli_put_xlat_chars(&c.stmt(), rec, "hello", 5, &warn), SQL_SUCCESS) << c.native();
        EXPECT_EQ(c.pending(), r.expected);
        // The count kept in the record is that of the text, 5, without the pad byte the LVARCHAR
        // row adds to the message.
        EXPECT_EQ(rec->returned, 5);
    }
}

TEST(ProtoSpool, TextLongerThanTheWorkBufferGoesThroughASpoolFile)
{
    scripted_conn c;
    cli_descrec *rec = param(c, 0);
    const std::string text(2000, 't');
    int32_t warn = 0;
    ASSERT_EQ(cli_put_xlat_chars(&c.stmt(), rec, text.data(), 2000, &warn), SQL_SUCCESS) << c.native();
    // 2000 is even, so no pad byte follows the text.
    EXPECT_EQ(c.pending(), wire().s16(2000).raw(text).b);
    // EXPECT_STREQ fails on a null pointer, so the record must hold a path that was set up and
    // then emptied, which is the state inlining leaves behind.
    EXPECT_STREQ(rec->spool_file, "");
}

} // namespace
