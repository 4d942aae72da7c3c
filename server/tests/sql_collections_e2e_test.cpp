// Collection, row and LVARCHAR columns against the program over raw sockets, at internal
// version 311 (capability word 0xfebd: images with identifiers of 128 bytes) and 303 (0xbd:
// of 18): a table of each kind, rows inserted by literal, by SQ_BIND image and by an insert
// cursor, NULL both ways, fetched by SQ_NFETCH, by fetch arrays and by a scroll cursor, one
// asked for as its literal text, the routine that returns a set, and SQ_RELCOLL with the
// server's handles.
#include "coll_batch.h"

#include <poll.h>

namespace {

using namespace srv_test;
using srv_coll::bind_image;
using srv_coll::retyped;

class CollectionServer : public Server {
protected:
    int open_session(int32_t version, std::vector<std::string> more = {})
    {
        more.insert(more.end(), {"--version-number", std::to_string(version)});
        return open_stores(more);
    }
    // A batch's whole reply: bytes until the server has sent nothing for a while after an
    // SQ_EOT (the replies of a batch go out at once).
    static bytes exchange(int fd, const bytes &batch)
    {
        EXPECT_TRUE(raw_send(fd, batch));
        bytes got;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const bool ended = got.size() >= 2 && got.compare(got.size() - 2, 2, eot) == 0;
            if (::poll(&p, 1, ended ? 200 : 10000) != 1)
                return got;
            char buf[65536];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.append(buf, static_cast<size_t>(n));
        }
    }
};

bytes stmt(const bytes &text, const bytes &bind = "")
{
    return hex("0001 0000") + counted(text) + hex("0016") + bind + hex("0007 000B") + eot;
}
bytes done(int rows, int rowid = 0)
{
    return hex("000F 0000") + be32(rows) + be32(rowid) + be32(0);
}
bytes tuple(const bytes &row) { return hex("000E 0000") + be32(static_cast<int64_t>(row.size())) + row + (row.size() % 2 ? bytes(1, '\0') : ""); }
bytes int_bind(int v) { return hex("0002 0000 0A00") + be32(v); }
bytes lvarchar_bind(const bytes &t)
{
    return hex("002B") + counted("") + counted("lvarchar") + hex("0000 0000") + be32(static_cast<int64_t>(t.size())) + t +
           (t.size() % 2 ? bytes(1, '\0') : "");
}
bytes lvarchar(const bytes &t) { return bytes(1, '\0') + be32(static_cast<int64_t>(t.size())) + t; }
const bytes lvarchar_null = hex("01 00000000");
bool has(const bytes &got, const bytes &want) { return got.find(want) != std::string::npos; }

TEST_F(CollectionServer, EachKindInsertedAndFetchedAtBothWidths)
{
    for (const int32_t version : {311, 303}) {
        const bool wide = version == 311;
        SCOPED_TRACE("version " + std::to_string(version));
        const int fd = open_session(version);
        ASSERT_GE(fd, 0);
        // Types 2000 (the set), 2001 (the row), 2002 and 2003 (the list's set and the list).
        bytes r = exchange(fd, stmt("CREATE TABLE c (id INTEGER, s SET(INTEGER NOT NULL), r ROW(a INTEGER, b VARCHAR(10)), "
                                    "l LIST(SET(INTEGER)), v LVARCHAR(50))"));
        ASSERT_TRUE(has(r, done(0) + eot)) << to_hex(r);
        const bytes set3 = srv_coll::image("coll_set3", wide), null = srv_coll::image("coll_null", wide),
                    row = retyped(srv_coll::image("coll_row", wide), wide, {2001}),
                    list = retyped(srv_coll::image("coll_list_set", wide), wide, {2003, 2002});
        // By literal, by SQ_BIND image, NULL by the NULL image and by the indicator.
        r = exchange(fd, stmt("INSERT INTO c VALUES (1, SET{1, 2, 3}, ROW(7, 'hi'), LIST{SET{1, 2}, SET{3}}, 'text')"));
        EXPECT_TRUE(has(r, done(1, 1) + eot)) << to_hex(r);
        r = exchange(fd, stmt("INSERT INTO c VALUES (?, ?, ?, ?, ?)",
                              hex("0005 0005") + int_bind(2) + bind_image(19, "set(integer not null)", set3) +
                                  bind_image(22, "row(a integer, b varchar(10))", row) +
                                  bind_image(21, "list(set(integer))", list) + lvarchar_bind("x")));
        EXPECT_TRUE(has(r, done(1, 2) + eot)) << to_hex(r);
        r = exchange(fd, stmt("INSERT INTO c VALUES (?, ?, ?, NULL, ?)",
                              hex("0005 0004") + int_bind(3) + bind_image(19, "", null) +
                                  hex("0016") + counted("") + counted("") + hex("FFFF 0000") + hex("002B") + counted("") +
                                  counted("") + hex("FFFF 0000")));
        EXPECT_TRUE(has(r, done(1, 3) + eot)) << to_hex(r);
        // A row of an insert cursor: its row size, one row (id, the set's image, NULLs).
        const bytes put_row = be32(4) + set3 + null + null + lvarchar_null;
        r = exchange(fd, hex("0002 0000") + counted("INSERT INTO c VALUES (?, ?, ?, ?, ?)") + hex("0016 0006 0011") +
                             be32(static_cast<int64_t>(put_row.size())) + hex("0001") + put_row +
                             (put_row.size() % 2 ? bytes(1, '\0') : "") + hex("000A 000B") + eot);
        EXPECT_FALSE(has(r, hex("000D"))) << to_hex(r);
        EXPECT_TRUE(has(r, done(1, 4))) << to_hex(r);

        const bytes row1 = be32(1) + set3 + row + list + lvarchar("text");
        const bytes row2 = be32(2) + set3 + row + list + lvarchar("x");
        const bytes row3 = be32(3) + null + null + null + lvarchar_null;
        const bytes row4 = be32(4) + set3 + null + null + lvarchar_null;
        const bytes select = hex("0002 0000") + counted("SELECT id, s, r, l, v FROM c ORDER BY id") + hex("0016");
        // SQ_NFETCH: the four rows and SQ_DONE.
        r = exchange(fd, select + hex("0006 0009 4000 0000 000A 000B") + eot);
        EXPECT_TRUE(has(r, tuple(row1) + tuple(row2) + tuple(row3) + tuple(row4) + done(4))) << to_hex(r);
        // Fetch arrays: one row, then the rest.
        r = exchange(fd, select + hex("0006 0009 4000 0001") + eot);
        EXPECT_TRUE(has(r, tuple(row1) + eot)) << to_hex(r);
        // Statements 1 to 6 came before: the create, the inserts, the insert cursor's and the
        // first SELECT, each freed.
        r = exchange(fd, hex("0004 0007 0009 4000 0003") + eot);
        EXPECT_TRUE(has(r, tuple(row2) + tuple(row3) + tuple(row4) + eot)) << to_hex(r);
        exchange(fd, hex("0004 0007 000A 000B") + eot);
        // A scroll cursor: the third row, then the last.
        r = exchange(fd, select + hex("0018 0006 0017 0006 00000003") + be16(row3.size() + 8) + eot);
        EXPECT_TRUE(has(r, tuple(row3) + hex("0019 00000003") + eot)) << to_hex(r);
        r = exchange(fd, hex("0004 0008 0017 0004 00000000 4000") + eot);
        EXPECT_TRUE(has(r, tuple(row4) + hex("0019 00000004") + eot)) << to_hex(r);
        exchange(fd, hex("0004 0008 000A 000B") + eot);
        // The set and the row asked for as LVARCHAR: their literal texts, field by field.
        const bytes as_text = hex("0064 0000 0002 002B") + counted("") + counted("lvarchar") + be32(0) + hex("002B") +
                              counted("") + counted("lvarchar") + be32(0);
        r = exchange(fd, hex("0001 0000") + counted("SELECT s, r FROM c WHERE id = 1") + hex("0016") + as_text +
                             hex("0010 000B") + eot);
        EXPECT_TRUE(has(r, tuple(lvarchar("SET{1, 2, 3}") + lvarchar("ROW(7, 'hi')")))) << to_hex(r);
        // A literal that does not read, and an element not of its type.
        r = exchange(fd, stmt("INSERT INTO c (id, s) VALUES (9, SET{1, 2)"));
        EXPECT_TRUE(has(r, hex("000D FF37"))) << to_hex(r);
        r = exchange(fd, stmt("INSERT INTO c (id, s) VALUES (9, SET{'one'})"));
        EXPECT_TRUE(has(r, hex("000D FEF2"))) << to_hex(r);
        r = exchange(fd, stmt("UPDATE c SET s = SET{5} WHERE id = 3"));
        EXPECT_TRUE(has(r, hex("000F 0000 00000001"))) << to_hex(r);
        // The types stay catalogued for the next run's table.
        r = exchange(fd, stmt("DROP TABLE c"));
        EXPECT_FALSE(has(r, hex("000D"))) << to_hex(r);
    }
}

TEST_F(CollectionServer, TheRoutineThatReturnsASet)
{
    for (const int32_t version : {311, 303}) {
        const bool wide = version == 311;
        SCOPED_TRACE("version " + std::to_string(version));
        const int fd = open_session(version);
        ASSERT_GE(fd, 0);
        bytes r = exchange(fd, hex("0065") + counted("function fp_intset(integer, integer)") + hex("0000") + eot);
        ASSERT_EQ(to_hex(r), to_hex(hex("0065 000003E9") + eot));
        // Type 2000 of a new database: the image of the set of 1, 2 and 3.
        const bytes set3 = srv_coll::image("coll_set3", wide);
        r = exchange(fd, hex("0066 000003E9 0002 0000 0005 0002") + int_bind(1) + int_bind(3) + eot);
        EXPECT_EQ(to_hex(r), to_hex(hex("0067 0001 0013 0000 0000 0000 0000 0000") +
                                    be32(static_cast<int64_t>(set3.size())) + set3 + eot));
        r = exchange(fd, hex("0066 000003E9 0002 0000 0005 0002") + int_bind(1) + hex("0002 FFFF 0000") + eot);
        EXPECT_EQ(to_hex(r), to_hex(hex("0067 0001 0013 0000 0000 FFFF 0000") + eot));
        r = exchange(fd, hex("0066 000003E9 0002 0000 0005 0002") + int_bind(1) + int_bind(5000) + eot);
        EXPECT_TRUE(has(r, hex("000D FEE6"))) << to_hex(r);
    }
}

TEST_F(CollectionServer, HandlesOfOurOwnAndTheirRelease)
{
    const std::string log = dir + "/server.log";
    const int fd = open_session(303, {"--coll-handles", "--log", log});
    ASSERT_GE(fd, 0);
    exchange(fd, stmt("CREATE TABLE h (s SET(INTEGER NOT NULL))"));
    exchange(fd, stmt("INSERT INTO h VALUES (SET{1, 2, 3})"));
    exchange(fd, stmt("INSERT INTO h VALUES (NULL)"));
    const bytes set3 = srv_coll::image("coll_set3", false);
    const size_t handle_at = 4 + 26 + 2 * 84;
    const bytes select = hex("0001 0000") + counted("SELECT s FROM h ORDER BY s IS NULL") + hex("0016 0006 0009 4000 0000 000A 000B") + eot;
    bytes r = exchange(fd, select);
    // Each fetched value its handle, from 1; a NULL none.
    EXPECT_TRUE(has(r, tuple(srv_coll::with(set3, handle_at, 4, 1)) + tuple(srv_coll::image("coll_null", false)))) << to_hex(r);
    r = exchange(fd, select);
    EXPECT_TRUE(has(r, tuple(srv_coll::with(set3, handle_at, 4, 2)))) << to_hex(r);
    // SQ_RELCOLL: answered by the batch's SQ_EOT, and logged.
    EXPECT_EQ(to_hex(exchange(fd, hex("0069 00000001") + eot)), to_hex(eot));
    EXPECT_EQ(to_hex(exchange(fd, hex("0069 00000002 0069 00000007") + eot)), to_hex(eot));
    EXPECT_EQ(to_hex(exchange(fd, hex("0035") + eot)).substr(0, 4), "0035");   // the session goes on
    const std::string text = file_text(log);
    for (const char *h : {"handle 1", "handle 2", "handle 7"})
        EXPECT_NE(text.find(std::string("SQ_RELCOLL of collection ") + h), std::string::npos) << text;
}

} // namespace
