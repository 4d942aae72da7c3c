// The smart-large-object client functions and the automatic large objects of BLOB and CLOB
// parameters and columns, against the stand-in, in both builds.
#include "connect_fixture.h"
#include "proto_fixture.h"

#include "lo_fns.h"
#include "stmt.h"
#include "vlmlo.h"
#include "vlmodbc.h"

#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace conn_test;
using proto_test::raw_of;

namespace {

// The SQL type that bytes_arg gives to each specification, handle and status record, so that these
// travel as raw records and not as character or BLOB data.
constexpr SQLSMALLINT opaque = -100;

// One bound parameter of a client-function call.
struct arg {
    // The brace lists in this file fill the fields by position. The first three share one type, so
    // swapping any two of them would still compile and quietly bind something else.
    SQLSMALLINT io;
    SQLSMALLINT ctype;
    SQLSMALLINT sqltype;
    // Column size as SQLBindParameter takes it. The fixed-size types pass 0; for text and bytes it
    // is a limit of its own, separate from buflen, and some rows below make the two differ on
    // purpose.
    SQLULEN size;
    void *data;
    SQLLEN buflen;
    // Length or indicator, read on input and set on output. A null pointer is enough for the
    // integers, which ODBC then takes as not NULL.
    SQLLEN *len;
};

// Only the address is kept, so the variable must live until the call has run.
arg in_int(SQLINTEGER *v) { return {SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, v, 0, nullptr}; }
arg out_int(SQLINTEGER *v) { return {SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, v, 0, nullptr}; }
// The one size n serves as column size and buffer length alike, so p must point at n bytes or more
// unless the row means to pass no buffer at all.
arg bytes_arg(SQLSMALLINT io, void *p, SQLLEN n, SQLLEN *len)
{
    return {io, SQL_C_BINARY, opaque, static_cast<SQLULEN>(n), p, n, len};
}

// The helpers share the statement of the session and go through call(), which drops the bindings
// of the call before. After a helper returns, the statement still holds addresses of its locals,
// so whatever executes next must reset the parameters first.
struct lo_session : stmt_session {
    explicit lo_session(const std::string &kind = "logged", const std::string &more = "") : stmt_session(kind, more) {}

    // Runs a call with the given parameters: its result and, on failure, the native number.
    SQLRETURN call(const std::string &text, std::vector<arg> args)
    {
        // A cursor left open by an earlier SELECT would make the next execution a sequence error.
        // The reset matters too: a call with fewer parameters would otherwise keep bindings from a
        // longer one.
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        for (size_t i = 0; i < args.size(); ++i) {
            const arg &a = args[i];
            // A failed bind is recorded but does not stop the call, since a function that returns
            // a value cannot use ASSERT. Parameters count from 1, hence i + 1.
            EXPECT_EQ(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), a.io, a.ctype, a.sqltype, a.size, 0,
                                       a.data, a.buflen, a.len),
                      SQL_SUCCESS);
        }
        // Only the return code comes back from here. A test reads the number through native()
        // afterwards, and must do so before the next call on the statement replaces the
        // diagnostics.
        return direct(text);
    }
    // A default specification.
    std::vector<unsigned char> spec()
    {
        // The call below binds 596 bytes, so the constant must not be smaller than that. The
        // vector starts zeroed.
        std::vector<unsigned char> s(CLI_LO_SPEC_SIZE);
        SQLLEN len = CLI_LO_SPEC_SIZE;
        EXPECT_EQ(call("{call vlm_lo_def_create_spec(?)}", {bytes_arg(SQL_PARAM_INPUT_OUTPUT, s.data(), 596, &len)}),
                  SQL_SUCCESS)
            << message();
        return s;
    }
    // A new object opened for reading and writing: its descriptor, its handle in `handle`.
    SQLINTEGER create(unsigned char *handle)
    {
        // The specification comes first because spec() uses the same statement and would throw
        // away any bindings already made for the create.
        std::vector<unsigned char> s = spec();
        // With fd at -1, a create that fails hands back a value that is no descriptor, next to the
        // recorded failure.
        SQLINTEGER mode = 8, fd = -1;
        // The handle is bound as 72 bytes, so the caller's buffer must have that room.
        SQLLEN slen = 596, hlen = 72;
        EXPECT_EQ(call("{call vlm_lo_create(?, ?, ?, ?)}",
                       {bytes_arg(SQL_PARAM_INPUT, s.data(), 596, &slen), in_int(&mode),
                        bytes_arg(SQL_PARAM_INPUT_OUTPUT, handle, 72, &hlen), out_int(&fd)}),
                  SQL_SUCCESS)
            << message();
        return fd;
    }
    // Gives the return code instead of checking it, so a caller can tell a failed write from a
    // good one. The length is explicit, so zero bytes in the data are written like the others.
    SQLRETURN write(SQLINTEGER fd, const std::string &data)
    {
        SQLLEN n = static_cast<SQLLEN>(data.size());
        return call("{call vlm_lo_write(?, ?)}",
                    {in_int(&fd), {SQL_PARAM_INPUT, SQL_C_BINARY, SQL_CHAR, data.size(),
                                   const_cast<char *>(data.data()), n, &n}});
    }
    // Returns the code unchecked because several tests close a descriptor that is not open and
    // expect the error.
    SQLRETURN close(SQLINTEGER fd) { return call("{call vlm_lo_close(?)}", {in_int(&fd)}); }
    SQLINTEGER open(unsigned char *handle, SQLINTEGER mode)
    {
        SQLINTEGER fd = -1;
        SQLLEN hlen = 72;
        // In the form with a return value, the result is parameter 1, so the handle becomes
        // parameter 2 and the mode parameter 3.
        EXPECT_EQ(call("{? = call vlm_lo_open(?, ?)}",
                       {out_int(&fd), bytes_arg(SQL_PARAM_INPUT, handle, 72, &hlen), in_int(&mode)}),
                  SQL_SUCCESS)
            << message();
        return fd;
    }
    // Reads `n` bytes at `offset` (readwithseek, whence 0).
    std::string read_at(SQLINTEGER fd, SQLINTEGER offset, SQLLEN n, SQLLEN *got)
    {
        // Binary output gets no terminator, so the string is sized to exactly the bytes asked for.
        std::string buf(static_cast<size_t>(n), '\0');
        SQLINTEGER whence = 0;
        EXPECT_EQ(call("{call vlm_lo_readwithseek(?, ?, ?, ?)}",
                       {in_int(&fd), {SQL_PARAM_OUTPUT, SQL_C_BINARY, SQL_CHAR, static_cast<SQLULEN>(n), buf.data(), n, got},
                        in_int(&offset), in_int(&whence)}),
                  SQL_SUCCESS)
            << message();
        // A length from 0 to n - 1 cuts the result; a negative one or one of n and more gives the
        // whole buffer. Asking for 80000 bytes of a 70000-byte object gives 70000, asking for 3
        // and getting 3 gives 3. The pointer got must not be null, as it is read here.
        return buf.substr(0, *got >= 0 && *got < n ? static_cast<size_t>(*got) : static_cast<size_t>(n));
    }
    std::string sent_since(size_t from) { return Servers::get().wire_sent_since(from); }
};

// Test bytes in which a lost, repeated or swapped piece shows.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Counts occurrences that do not overlap, going on behind each match. The word must not be empty,
// or the search would never move forward.
size_t count_of(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

class LoClientFns : public Connect {};

// The handlers' edge cases, one row each: what the row does and what it must give.
TEST_F(LoClientFns, EdgeCases)
{
    // Each row is a closure over nothing but its session, so rows can be added, removed or
    // reordered freely.
    struct edge {
        // Goes into SCOPED_TRACE, so a failure inside the shared loop names its row.
        const char *why;
        // Returns nothing, as ASSERT needs. A failed ASSERT leaves only its own row and the loop
        // goes on with the next.
        std::function<void(lo_session &)> run;
    };
    const std::vector<edge> rows = {
        {"vlm_lo_close looks its routine up once per connection, then only executes it",
         [](lo_session &t) {
             unsigned char h[72] = {};
             // Taken before create, so that the lookup made for create itself is counted.
             const size_t from = Servers::get().wire_size();
             SQLINTEGER fd = t.create(h);
             ASSERT_EQ(t.close(fd), SQL_SUCCESS) << t.message();
             // The handle that create stored in h is enough to open the object again after its
             // first descriptor is closed.
             fd = t.open(h, 4);
             ASSERT_EQ(t.close(fd), SQL_SUCCESS) << t.message();
             const std::string sent = t.sent_since(from);
             // create, close, open: one lookup each; the second close none.
             EXPECT_EQ(count_of(sent, "SQ_GETROUTINE"), 3u) << sent;
             // Four executions: create, close, open, close. The specification that create() builds
             // first adds to neither count, so it is made without these messages.
             EXPECT_EQ(count_of(sent, "SQ_EXFPROUTINE"), 4u) << sent;
         }},
        {"a name in upper case finds the same function",
         [](lo_session &t) {
             std::vector<unsigned char> s(596);
             SQLLEN len = 596;
             ASSERT_EQ(t.call("{call VLM_LO_DEF_CREATE_SPEC(?)}", {bytes_arg(SQL_PARAM_INPUT_OUTPUT, s.data(), 596, &len)}),
                       SQL_SUCCESS)
                 << t.message();
             // The mark is the first four bytes of the record. Copying them out avoids reading a
             // byte buffer through a wider pointer.
             uint32_t tag = 0;
             std::memcpy(&tag, s.data(), 4);
             EXPECT_EQ(tag, VLM_LO_SPEC_TAG);
         }},
        {"readwithseek is never taken for the shorter read, and reads where it seeks",
         [](lo_session &t) {
             unsigned char h[72] = {};
             const SQLINTEGER fd = t.create(h);
             ASSERT_EQ(t.write(fd, "0123456789"), SQL_SUCCESS) << t.message();
             SQLLEN got = 0;
             // Ten bytes are written, so offset 6 with 3 bytes gives 6, 7 and 8 and leaves the
             // descriptor at 9, one byte before the end.
             EXPECT_EQ(t.read_at(fd, 6, 3, &got), "678");
             EXPECT_EQ(got, 3);
             // read goes on from where the seek left the descriptor.
             std::string buf(8, '\0');
             SQLLEN n = 0;
             // The descriptor is const here while a binding needs a plain pointer, hence the copy.
             SQLINTEGER d = fd;
             ASSERT_EQ(t.call("{call vlm_lo_read(?, ?)}",
                              {in_int(&d), {SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CHAR, 8, buf.data(), 8, &n}}),
                       SQL_SUCCESS)
                 << t.message();
             // Only the byte at position 9 is left. The buffer of 8 could take seven characters
             // and a terminator, so the 1 comes from the object's end and not from the room.
             EXPECT_EQ(n, 1);
             EXPECT_STREQ(buf.c_str(), "9");
             EXPECT_EQ(t.close(fd), SQL_SUCCESS);
         }},
        {"70000 bytes go as pieces of 32000, 32000 and 6000 and read back equal",
         [](lo_session &t) {
             unsigned char h[72] = {};
             const SQLINTEGER fd = t.create(h);
             const std::string data = pattern(70000);
             // Marked after create, so the printed text starts with the write and holds no sizes
             // from before it.
             const size_t from = Servers::get().wire_size();
             ASSERT_EQ(t.write(fd, data), SQL_SUCCESS) << t.message();
             // The pieces as the trace printer shows them after the request's total.
             const std::string printed = Servers::get().wire_printed_since(from);
             // The search for pieces starts at the total, so a size printed ahead of it is not
             // taken for a piece.
             const size_t total = printed.find("Total Size: 70000");
             ASSERT_NE(total, std::string::npos) << printed.substr(0, 2000);
             std::vector<std::string> pieces;
             for (size_t at = printed.find("\t\t Size: ", total); at != std::string::npos;
                  at = printed.find("\t\t Size: ", at + 1))
                 pieces.push_back(printed.substr(at + 9, printed.find('\n', at) - at - 9));
             // Twice 32000 and 6000 make the 70000, so the order and the remainder are both
             // checked.
             EXPECT_EQ(pieces, (std::vector<std::string>{"32000", "32000", "6000"}));
             SQLLEN got = 0;
             // More is asked for than the object holds, so read_at cuts at the reported length.
             // The comparison fails on a missing byte and on an extra one.
             EXPECT_EQ(t.read_at(fd, 0, 80000, &got), data);
             EXPECT_EQ(got, 70000);
             EXPECT_EQ(t.close(fd), SQL_SUCCESS);
         }},
        {"a descriptor of SQL_C_DOUBLE is 11013 and nothing is sent",
         [](lo_session &t) {
             double fd = 0;
             char buf[8];
             SQLLEN n = 0;
             // Marked just before the call, so the empty string expected below shows that the
             // refusal happens in the driver, ahead of any message to the server.
             const size_t from = Servers::get().wire_size();
             EXPECT_EQ(t.call("{call vlm_lo_read(?, ?)}",
                              {{SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, &fd, 0, nullptr},
                               {SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CHAR, 8, buf, 8, &n}}),
                       SQL_ERROR);
             // The native number carries a minus sign: what the row calls 11013 arrives as -11013.
             // The other rows follow the same rule.
             EXPECT_EQ(t.native(), -11013);
             EXPECT_EQ(t.sent_since(from), "");
         }},
        {"a descriptor beyond 16 bits is 11025, not cut",
         [](lo_session &t) {
             // The low 16 bits of 65536 are all 0. Cut to 16 bits it would name descriptor 0,
             // which is a real one, and the read would go to the wrong object.
             SQLINTEGER fd = 65536;
             char buf[8];
             SQLLEN n = 0;
             EXPECT_EQ(t.call("{call vlm_lo_read(?, ?)}",
                              {in_int(&fd), {SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CHAR, 8, buf, 8, &n}}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11025);
         }},
        {"a storage-space name of 128 characters is taken, of 129 refused with 11071",
         [](lo_session &t) {
             std::vector<unsigned char> s = t.spec();
             SQLLEN slen = 596;
             std::string name(129, 'n');
             // The length is found from the terminator, which std::string keeps behind its
             // characters. That is why the buffer lengths are one more than the column sizes: 130
             // for 129, 129 for 128.
             SQLLEN nlen = SQL_NTS;
             EXPECT_EQ(t.call("{call vlm_lo_specset_sbspace(?, ?)}",
                              {bytes_arg(SQL_PARAM_INPUT, s.data(), 596, &slen),
                               {SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, name.data(), 130, &nlen}}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11071);
             // The string only gets shorter, so the fill character is never used: the name becomes
             // an s followed by 127 times n.
             name.resize(128, 'm');
             name[0] = 's';
             ASSERT_EQ(t.call("{call vlm_lo_specset_sbspace(?, ?)}",
                              {bytes_arg(SQL_PARAM_INPUT, s.data(), 596, &slen),
                               {SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 128, name.data(), 129, &nlen}}),
                       SQL_SUCCESS)
                 << t.message();
             // The name lies at byte 40 of the record and fills 128 bytes with no terminator, so
             // the string is built with an explicit length. The record was bound as input only,
             // yet the call has changed the application's buffer.
             EXPECT_EQ(std::string(reinterpret_cast<char *>(s.data()) + 40, 128), name);
         }},
        {"specget_sbspace into 20 bytes: 19 name bytes, a terminator, 11003 and length 129",
         [](lo_session &t) {
             std::vector<unsigned char> s = t.spec();
             SQLLEN slen = 596;
             char name[] = "velmspace";
             SQLLEN nlen = SQL_NTS;
             ASSERT_EQ(t.call("{call vlm_lo_specset_sbspace(?, ?)}",
                              {bytes_arg(SQL_PARAM_INPUT, s.data(), 596, &slen),
                               {SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 9, name, 10, &nlen}}),
                       SQL_SUCCESS);
             char out[20];
             // Filled with x so that the padding and the terminator seen below must have been
             // written by the call.
             std::memset(out, 'x', sizeof out);
             SQLLEN olen = 0;
             EXPECT_EQ(t.call("{call vlm_lo_specget_sbspace(?, ?)}",
                              {bytes_arg(SQL_PARAM_INPUT, s.data(), 596, &slen),
                               {SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CHAR, 20, out, 20, &olen}}),
                       SQL_SUCCESS_WITH_INFO);
             EXPECT_EQ(t.native(), -11003);
             // The full length is reported although only 20 bytes fit: one more than the 128 bytes
             // of the name field.
             EXPECT_EQ(olen, 129);
             // The name has 9 characters and comes back padded with blanks, so 10 blanks follow it
             // to make 19. The terminator takes the 20th byte, and the string is read up to it.
             EXPECT_EQ(std::string(out), "velmspace          ");
         }},
        {"stat_size of a 5 GB object is 11025",
         [](lo_session &t) {
             vlm_lo_stat_t st{};
             // The record is made by hand and no object is needed. The mark must be set, or the
             // accessor refuses the record before it looks at the size.
             st.tag = VLM_LO_STAT_TAG;
             // The size is held in two 32-bit words, low one first. Here the low word is 1 GB and
             // the high word adds 4 GB, which makes the 5 GB that a 32-bit output cannot hold.
             st.size.data[0] = 0x40000000u;
             st.size.data[1] = 1;
             st.size.sign = 1;
             SQLLEN stlen = 644;
             SQLINTEGER size = 0;
             EXPECT_EQ(t.call("{call vlm_lo_stat_size(?, ?)}",
                              {bytes_arg(SQL_PARAM_INPUT, &st, 644, &stlen), out_int(&size)}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11025);
             // Without the high word 1 GB is left, 1073741824, which is below the signed 32-bit
             // limit. The same record now succeeds, so the size alone caused the error.
             st.size.data[1] = 0;
             ASSERT_EQ(t.call("{call vlm_lo_stat_size(?, ?)}",
                              {bytes_arg(SQL_PARAM_INPUT, &st, 644, &stlen), out_int(&size)}),
                       SQL_SUCCESS)
                 << t.message();
             EXPECT_EQ(size, 0x40000000);
         }},
        {"a status accessor on a record without its mark is 11060 with 11330",
         [](lo_session &t) {
             // Length and buffer are right; only the mark is absent, which singles out the check
             // under test.
             std::vector<unsigned char> st(644, 0);
             SQLLEN stlen = 644;
             SQLINTEGER v = 0;
             EXPECT_EQ(t.call("{call vlm_lo_stat_refcnt(?, ?)}",
                              {bytes_arg(SQL_PARAM_INPUT, st.data(), 644, &stlen), out_int(&v)}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11060);
             // The detail number is not part of what native() gives, so it is read from the
             // driver's own diagnostic record.
             const cli_diagrec *r = cli_diag_newest(&t.s()->h);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->secondary, -11330);
         }},
        {"a specification buffer shorter than the record is 11071 before anything is written",
         [](lo_session &t) {
             // A known fill, compared again after the call, shows that a refused call leaves the
             // application's buffer as it was.
             std::vector<unsigned char> s(100, 0xAB);
             SQLLEN len = 100;
             EXPECT_EQ(t.call("{call vlm_lo_def_create_spec(?)}", {bytes_arg(SQL_PARAM_INPUT_OUTPUT, s.data(), 100, &len)}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11071);
             EXPECT_EQ(s, std::vector<unsigned char>(100, 0xAB));
         }},
        {"vlm_lo_def_create_spec without a buffer is 11066",
         [](lo_session &t) {
             SQLLEN len = SQL_NULL_DATA;
             EXPECT_EQ(t.call("{call vlm_lo_def_create_spec(?)}", {bytes_arg(SQL_PARAM_INPUT_OUTPUT, nullptr, 596, &len)}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11066);
         }},
        {"tell zeroes its position output, then gives the descriptor's place",
         [](lo_session &t) {
             unsigned char h[72] = {};
             SQLINTEGER fd = t.create(h);
             ASSERT_EQ(t.write(fd, "abcdef"), SQL_SUCCESS);
             // The position is bound as SQL_BIGINT in all three calls; only the C type changes. A
             // 64-bit integer is refused as output here, and a 32-bit one is taken below.
             SQLBIGINT pos = -5;
             ASSERT_EQ(t.call("{call vlm_lo_tell(?, ?)}",
                              {in_int(&fd), {SQL_PARAM_INPUT_OUTPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, &pos, 0, nullptr}}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11013);
             SQLINTEGER p32 = -5;
             ASSERT_EQ(t.call("{call vlm_lo_tell(?, ?)}",
                              {in_int(&fd), {SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_BIGINT, 0, &p32, 0, nullptr}}),
                       SQL_SUCCESS)
                 << t.message();
             // The write of six bytes left the descriptor at 6. The start value of -5 makes sure
             // the number was really stored.
             EXPECT_EQ(p32, 6);
             // As text: a column size that leaves no room for the terminator is 11025.
             char text[4] = "zzz";
             SQLLEN tlen = 0;
             // The buffer has 4 bytes, enough for the digit and its terminator, but the column
             // size of 1 is not. So the column size sets the limit, and the text stays untouched.
             EXPECT_EQ(t.call("{call vlm_lo_tell(?, ?)}",
                              {in_int(&fd), {SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_BIGINT, 1, text, 4, &tlen}}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -11025);
             EXPECT_STREQ(text, "zzz");
             EXPECT_EQ(t.close(fd), SQL_SUCCESS);
         }},
        {"a server failure through the fast path arrives as its error",
         [](lo_session &t) {
             // The number fits in 16 bits, so it passes the driver's own range check and the
             // refusal comes from the server.
             EXPECT_EQ(t.close(30000), SQL_ERROR);
             EXPECT_EQ(t.native(), -9810);
         }},
        {"SQ_LODATA failures arrive with their detail",
         [](lo_session &t) {
             SQLLEN got = 0;
             std::string buf(8, '\0');
             // Again a descriptor that was never opened, but read moves its data in another
             // message than close, so this covers a second path by which the same error arrives.
             SQLINTEGER fd = 30001;
             EXPECT_EQ(t.call("{call vlm_lo_read(?, ?)}",
                              {in_int(&fd), {SQL_PARAM_OUTPUT, SQL_C_BINARY, SQL_CHAR, 8, buf.data(), 8, &got}}),
                       SQL_ERROR);
             EXPECT_EQ(t.native(), -9810);
         }},
        {"seek, truncate, lock and unlock, then release: the routines of form B",
         [](lo_session &t) {
             unsigned char h[72] = {};
             SQLINTEGER fd = t.create(h);
             ASSERT_EQ(t.write(fd, "0123456789"), SQL_SUCCESS);
             // The offset goes in as 64 bits, while the new position is taken into a 32-bit
             // integer. Seeking 4 with whence 0 gives position 4.
             SQLBIGINT offset = 4;
             SQLINTEGER whence = 0;
             SQLINTEGER pos = -1;
             ASSERT_EQ(t.call("{call vlm_lo_seek(?, ?, ?, ?)}",
                              {in_int(&fd), {SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, &offset, 0, nullptr},
                               in_int(&whence), {SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_BIGINT, 0, &pos, 0, nullptr}}),
                       SQL_SUCCESS)
                 << t.message();
             EXPECT_EQ(pos, 4);
             SQLBIGINT cut = 6;
             ASSERT_EQ(t.call("{call vlm_lo_truncate(?, ?)}",
                              {in_int(&fd), {SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, &cut, 0, nullptr}}),
                       SQL_SUCCESS)
                 << t.message();
             SQLBIGINT zero = 0, range = 0;
             SQLINTEGER mode = 2;
             // These hold the addresses of zero and range, so both variables must outlive the lock
             // and the unlock, which share the bindings to name the same range.
             const arg big_zero{SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, &zero, 0, nullptr};
             const arg big_range{SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, &range, 0, nullptr};
             ASSERT_EQ(t.call("{call vlm_lo_lock(?, ?, ?, ?, ?)}",
                              {in_int(&fd), big_zero, in_int(&whence), big_range, in_int(&mode)}),
                       SQL_SUCCESS)
                 << t.message();
             ASSERT_EQ(t.call("{call vlm_lo_unlock(?, ?, ?, ?)}", {in_int(&fd), big_zero, in_int(&whence), big_range}),
                       SQL_SUCCESS)
                 << t.message();
             SQLLEN got = 0;
             // Ten bytes cut to six leave 012345. Asking for 100 shows that nothing is left behind
             // the cut.
             EXPECT_EQ(t.read_at(fd, 0, 100, &got), "012345");
             EXPECT_EQ(t.close(fd), SQL_SUCCESS);
             // The descriptor is closed before this point; release works from the handle in h and
             // needs no descriptor.
             SQLLEN hlen = 72;
             ASSERT_EQ(t.call("{call vlm_lo_release(?)}", {bytes_arg(SQL_PARAM_INPUT, h, 72, &hlen)}), SQL_SUCCESS)
                 << t.message();
             // The object is gone: opening its handle fails on the server.
             SQLINTEGER rfd = -1, rmode = 4;
             EXPECT_EQ(t.call("{? = call vlm_lo_open(?, ?)}",
                              {out_int(&rfd), bytes_arg(SQL_PARAM_INPUT, h, 72, &hlen), in_int(&rmode)}),
                       SQL_ERROR);
             // The same number as for an unknown descriptor, so the row tells the missing object
             // by the failed open and not by a number of its own.
             EXPECT_EQ(t.native(), -9810);
         }},
        {"col_info fills a specification from a column's name",
         [](lo_session &t) {
             const std::string table = new_table("locol");
             t.run("CREATE TABLE " + table + " (k INTEGER, b SMARTBLOB)");
             std::vector<unsigned char> s = t.spec();
             SQLLEN slen = 596;
             // Table and column go as one string, with a dot between them.
             std::string column = table + ".b";
             SQLLEN clen = SQL_NTS;
             ASSERT_EQ(t.call("{call vlm_lo_col_info(?, ?)}",
                              {{SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, column.size(), column.data(),
                                static_cast<SQLLEN>(column.size() + 1), &clen},
                               bytes_arg(SQL_PARAM_INPUT_OUTPUT, s.data(), 596, &slen)}),
                       SQL_SUCCESS)
                 << t.message();
             // The name is checked in the same 128-byte field that specset_sbspace fills, at byte
             // 40 of the record.
             EXPECT_EQ(std::string(reinterpret_cast<char *>(s.data()) + 40, 9), "velmspace");
         }},
        {"stat gives the record: size, mark and the object's specification",
         [](lo_session &t) {
             unsigned char h[72] = {};
             SQLINTEGER fd = t.create(h);
             ASSERT_EQ(t.write(fd, pattern(1234)), SQL_SUCCESS);
             vlm_lo_stat_t st{};
             // The length goes in as 0 and the record is filled all the same; for this output the
             // incoming value is no limit.
             SQLLEN stlen = 0;
             ASSERT_EQ(t.call("{call vlm_lo_stat(?, ?)}", {in_int(&fd), bytes_arg(SQL_PARAM_INPUT_OUTPUT, &st, 644, &stlen)}),
                       SQL_SUCCESS)
                 << t.message();
             EXPECT_EQ(st.tag, VLM_LO_STAT_TAG);
             EXPECT_EQ(st.size.data[0], 1234u);
             EXPECT_EQ(st.cspec.tag, VLM_LO_SPEC_TAG);
             SQLINTEGER size = 0;
             // The accessor takes the record as input, so its length is given anew as the full 644
             // bytes.
             SQLLEN s2 = 644;
             ASSERT_EQ(t.call("{call vlm_lo_stat_size(?, ?)}", {bytes_arg(SQL_PARAM_INPUT, &st, 644, &s2), out_int(&size)}),
                       SQL_SUCCESS);
             EXPECT_EQ(size, 1234);
             EXPECT_EQ(t.close(fd), SQL_SUCCESS);
         }},
    };
    for (const edge &r : rows) {
        SCOPED_TRACE(r.why);
        // A new session for each row, so descriptors and routine lookups start afresh. The counts
        // of the first row depend on that.
        lo_session t;
        r.run(t);
    }
}

// Towards a server of version 7.31 the records travel in their compact forms: the alter's
// specification goes as 164 bytes (the server takes no other size) and the application's
// length says 596 again; the status comes back expanded.
TEST_F(LoClientFns, CompactFormsTowardsAnOldServer)
{
    lo_session t("v731");
    unsigned char h[72] = {};
    const SQLINTEGER fd = t.create(h);
    // The helper only records a failure, so the test stops here by itself if there is no
    // descriptor to go on with.
    ASSERT_GE(fd, 0) << t.message();
    ASSERT_EQ(t.write(fd, "old server"), SQL_SUCCESS) << t.message();
    std::vector<unsigned char> s = t.spec();
    SQLLEN slen = 596, hlen = 72;
    // Marked after the specification is made. The text searched for 164 then holds the alter and
    // nothing that came before it.
    const size_t from = Servers::get().wire_size();
    ASSERT_EQ(t.call("{call vlm_lo_alter(?, ?)}",
                     {bytes_arg(SQL_PARAM_INPUT, h, 72, &hlen), bytes_arg(SQL_PARAM_INPUT, s.data(), 596, &slen)}),
              SQL_SUCCESS)
        << t.message();
    // The driver shortens the record for the wire, but the application must not see that in its
    // own length variable.
    EXPECT_EQ(slen, 596);
    const std::string printed = Servers::get().wire_printed_since(from);
    EXPECT_NE(printed.find("164"), std::string::npos) << printed.substr(0, 3000);
    vlm_lo_stat_t st{};
    SQLLEN stlen = 0;
    SQLINTEGER d = fd;
    ASSERT_EQ(t.call("{call vlm_lo_stat(?, ?)}", {in_int(&d), bytes_arg(SQL_PARAM_INPUT_OUTPUT, &st, 644, &stlen)}),
              SQL_SUCCESS)
        << t.message();
    EXPECT_EQ(stlen, 644);
    // The text "old server" has 10 bytes. A size, a mark and a nested mark in their right places
    // show that the record was expanded and not merely copied.
    EXPECT_EQ(st.size.data[0], 10u);
    EXPECT_EQ(st.cspec.tag, VLM_LO_SPEC_TAG);
    EXPECT_EQ(t.close(fd), SQL_SUCCESS);
    // A column's specification comes back compact and is expanded into the 596 bytes.
    const std::string table = new_table("locompact");
    t.run("CREATE TABLE " + table + " (k INTEGER, b SMARTBLOB)");
    std::vector<unsigned char> cs = t.spec();
    // The name is overwritten with x first, because the compact form carries only part of it. Any
    // x left afterwards would be a byte that the expansion did not set.
    std::memset(cs.data() + 40, 'x', 128);
    SQLLEN cslen = 596, clen = SQL_NTS;
    std::string column = table + ".b";
    ASSERT_EQ(t.call("{call vlm_lo_col_info(?, ?)}",
                     {{SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, column.size(), column.data(),
                       static_cast<SQLLEN>(column.size() + 1), &clen},
                      bytes_arg(SQL_PARAM_INPUT_OUTPUT, cs.data(), 596, &cslen)}),
              SQL_SUCCESS)
        << t.message();
    EXPECT_EQ(cslen, 596);
    // The 18 name bytes of the compact form, the rest of the name cleared.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(cs.data()) + 40, 18), "velmspace         ");
    // The first byte behind the 18 that were carried over. It would still be x if the expansion
    // stopped at the compact name.
    EXPECT_EQ(cs[40 + 18], 0);
}

// The compact forms keep the words and the first 18 bytes of each name, both ways.
TEST(LoCompactForms, RoundTrip)
{
    // The values set below all differ and lie at the start, inside the nested specification and
    // near the end, so a field that slips to a neighbouring place is noticed.
    vlm_lo_stat_t st{};
    st.tag = VLM_LO_STAT_TAG;
    st.size.data[0] = 77;
    st.size.sign = 1;
    st.refcnt = 3;
    st.cspec.tag = VLM_LO_SPEC_TAG;
    st.cspec.flags = 5;
    st.cspec.extsz = 9;
    std::memset(st.cspec.sbspace, ' ', sizeof st.cspec.sbspace);
    // Exactly 27 characters and no terminator; the rest of the field stays blank. The first 18 are
    // "a-name-longer-than", so the cut falls just before the next hyphen.
    std::memcpy(st.cspec.sbspace, "a-name-longer-than-eighteen", 27);
    st.cspec.reserved_word3 = 42;
    st.cspec.reserved[6] = 7;
    st.reserved[1] = 11;
    unsigned char compact[CLI_LO_STAT_COMPACT];
    cli_lostat_compact(reinterpret_cast<const unsigned char *>(&st), compact);
    vlm_lo_stat_t back{};
    // Filled with a pattern and not with zeros, so that a field the expansion forgets cannot pass
    // as a cleared one.
    std::memset(&back, 0x5A, sizeof back);
    cli_lostat_expand(compact, reinterpret_cast<unsigned char *>(&back));
    EXPECT_EQ(back.tag, st.tag);
    EXPECT_EQ(back.size.data[0], 77u);
    EXPECT_EQ(back.refcnt, 3);
    EXPECT_EQ(back.cspec.flags, 5);
    EXPECT_EQ(back.cspec.extsz, 9);
    EXPECT_EQ(std::string(back.cspec.sbspace, 18), "a-name-longer-than");
    // Byte 18 held a hyphen in the source and 0x5A in the target, so a zero here can only come
    // from the expansion.
    EXPECT_EQ(back.cspec.sbspace[18], '\0');
    EXPECT_EQ(back.cspec.reserved_word3, 42);
    EXPECT_EQ(back.cspec.reserved[6], 7);
    EXPECT_EQ(back.reserved[1], 11);
}

// A routine's reply values into the output parameters, as a server sends them: integers by
// the C type, bytes never past the buffer, NULL to the indicator, the type names of extended
// values read past when the server names them; replies that do not hold their values end
// the reply as a protocol error.
TEST(LoRoutineValues, RepliesIntoOutputParameters)
{
    using proto_test::bytes;
    using proto_test::wire;
    // Builds the wire form of a 64-bit integer: the magnitude in two words, low one first, with
    // the sign kept apart. For -5 the words are 5 and 0 and the sign is -1.
    auto int8_of = [](int64_t v) {
        vlm_int8_t x{};
        // Subtracting in unsigned arithmetic gives the magnitude without overflow even for the
        // smallest 64-bit value, which has no positive counterpart.
        const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        x.data[0] = static_cast<uint32_t>(mag);
        x.data[1] = static_cast<uint32_t>(mag >> 32);
        x.sign = v < 0 ? -1 : 1;
        unsigned char e[SQLI_INT8_SIZE];
        sqli_enc_int8(&x, e);
        return bytes(e, e + sizeof e);
    };
    // One scripted reply with one output parameter, and what must be left in the application's
    // variables after it.
    struct value_case {
        const char *why;
        // Has to agree with the bytes of the row: the rows with 0x4 carry two type names in an
        // extended value, the row with 0 carries none.
        uint32_t caps;
        SQLSMALLINT ctype;
        SQLSMALLINT precision;
        bytes value;                // after the count: the value of the one output parameter
        SQLRETURN rc;
        // A 0 here means that the number is not compared, only the return code.
        int32_t native;
        // The value -99 stands for a length variable the reply never touched, as after an error.
        SQLLEN length;
        // Empty means that the buffer is not looked at.
        std::string stored;
    };
    // The word after the type is 0 for a value and -1 for NULL, and a NULL still carries its data
    // field, which must be read past. Three cases by number: -5 as text is 2 characters plus a
    // terminator; 123 does not fit a column size of 2 and is an error; 20 bytes into the 16-byte
    // buffer store 16, report 20 and leave a warning while the call succeeds. The odd-length value
    // abc is followed by one filler byte.
    const std::vector<value_case> rows = {
        {"INTEGER into a 32-bit integer", 0x4, SQL_C_SLONG, 0, wire().s16(2).s16(0).s16(0).s32(77).b, SQL_SUCCESS, 0, 4,
         raw_of(int32_t{77})},
        {"INTEGER NULL", 0x4, SQL_C_SLONG, 0, wire().s16(2).s16(-1).s16(0).s32(0).b, SQL_SUCCESS, 0, SQL_NULL_DATA, ""},
        {"INT8 as text within the column size", 0x4, SQL_C_CHAR, 10,
         wire().s16(17).s16(0).s16(0).raw(int8_of(-5)).b, SQL_SUCCESS, 0, 2, std::string("-5\0", 3)},
        {"INT8 as text beyond the column size", 0x4, SQL_C_CHAR, 2, wire().s16(17).s16(0).s16(0).raw(int8_of(123)).b,
         SQL_ERROR, -11025, -99, ""},
        {"bytes with type names, cut at the buffer", 0x4, SQL_C_BINARY, 0,
         wire().s16(40).text("").text("blob").s16(0).s16(0).s32(20).raw(std::string(20, 'q')).b,
         SQL_SUCCESS, -11003, 20, std::string(16, 'q')},
        {"bytes without type names towards a server without extended descriptions", 0, SQL_C_BINARY, 0,
         wire().s16(40).s16(0).s16(0).s32(3).raw(std::string("abc\0", 4)).b, SQL_SUCCESS, 0, 3, "abc"},
        {"bytes whose length is negative", 0x4, SQL_C_BINARY, 0,
         wire().s16(40).text("").text("").s16(0).s16(0).s32(-2).b, SQL_ERROR, -11020, -99, ""},
        {"bytes that pass the end of the reply", 0x4, SQL_C_BINARY, 0,
         wire().s16(40).text("").text("").s16(0).s16(0).s32(5000).raw("ab").b, SQL_ERROR, -11020, -99, ""},
        {"a type no output value has", 0x4, SQL_C_BINARY, 0, wire().s16(9).s16(0).s16(0).b, SQL_ERROR, -11020, -99, ""},
    };
    for (const value_case &r : rows) {
        SCOPED_TRACE(r.why);
        // A new connection for each row, because some replies end in a protocol error and must not
        // affect the next row.
        proto_test::scripted_conn c;
        cli_stmt &s = c.stmt();
        // Set before the reply is read, since it decides whether type names are expected in it.
        c.dbc()->conninfo->capabilities = r.caps;
        s.param_count = 1;
        // Record 1 belongs to parameter 1; descriptor records count from 1 for parameters, as
        // record 0 is the bookmark.
        s.ipd.recs[1].param_type = SQL_PARAM_OUTPUT;
        s.ipd.recs[1].precision = r.precision;
        // Sixteen bytes, fewer than the 20 of the long row, so that row is cut here.
        char buf[16];
        std::memset(buf, 0, sizeof buf);
        SQLLEN length = -99;
        cli_descrec *apd = &s.apd.recs[1];
        apd->concise_type = r.ctype;
        apd->data_ptr = buf;
        apd->octet_length = sizeof buf;
        // Length and indicator share one variable, as SQLBindParameter sets them up, so a NULL and
        // a byte count both show in it.
        apd->octet_length_ptr = &length;
        apd->indicator_ptr = &length;
        // The reply is the message code, a count of one value, the value itself and the end mark.
        // The truncated rows lie about their own length, so the reader meets the end mark or the
        // end of the data early.
        c.play(wire().s16(SQ_FPROUTINE).s16(1).raw(r.value).s16(SQ_EOT).b);
        int32_t warn = 0;
        EXPECT_EQ(cli_read_reply(&s.h, c.dbc(), &s, c.buf(), 0, &warn), r.rc);
        EXPECT_EQ(r.native != 0 ? c.native() : 0, r.native);
        EXPECT_EQ(length, r.length);
        if (!r.stored.empty()) {
            EXPECT_EQ(std::string(buf, r.stored.size()), r.stored);
        }
    }
}

// ---- automatic large objects ----------------------------------------------------------------

struct auto_session : lo_session {
    std::string table;
    explicit auto_session(const std::string &stem) : lo_session("logged")
    {
        table = new_table(stem.c_str());
        run("CREATE TABLE " + table + " (k INTEGER, b SMARTBLOB, c CLOB)");
        // An integer attribute travels in the pointer argument itself. It stays in force on the
        // statement until a test clears it.
        EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_VLM_ATTR_LO_AUTOMATIC, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS)
            << message();
    }
    // Inserts a row from buffers (null: NULL).
    SQLRETURN insert(int k, const std::string *blob, const std::string *clob)
    {
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        SQLINTEGER key = k;
        // An empty string gives length 0 and a valid pointer, which is an empty value and not
        // NULL. The explicit length also lets the BLOB hold zero bytes.
        SQLLEN blen = blob != nullptr ? static_cast<SQLLEN>(blob->size()) : SQL_NULL_DATA;
        // The CLOB is measured by its terminator, so a text with a zero byte inside would end
        // there.
        SQLLEN clen = clob != nullptr ? SQL_NTS : SQL_NULL_DATA;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0,
                         blob != nullptr ? const_cast<char *>(blob->data()) : nullptr,
                         blob != nullptr ? static_cast<SQLLEN>(blob->size()) : 0, &blen);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0,
                         clob != nullptr ? const_cast<char *>(clob->c_str()) : nullptr,
                         clob != nullptr ? static_cast<SQLLEN>(clob->size() + 1) : 0, &clen);
        return direct("INSERT INTO " + table + " VALUES (?, ?, ?)");
    }
    // What the successive SQLGetData calls gave. Each call adds a result, but only a successful
    // one adds a length, so a full read ends with one more result than lengths.
    struct pieces {
        std::string value;
        std::vector<SQLLEN> lengths;
        std::vector<SQLRETURN> results;
        bool null = false;
    };
    // Column `col` of row k read by SQLGetData in pieces of `piece` bytes.
    pieces read(int k, SQLUSMALLINT col, SQLSMALLINT ctype, SQLLEN piece)
    {
        pieces p;
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        // If the row cannot be reached, a single SQL_ERROR is returned, which differs from each
        // expected list of results.
        if (!SQL_SUCCEEDED(direct("SELECT b, c FROM " + table + " WHERE k = " + std::to_string(k))) ||
            SQLFetch(stmt) != SQL_SUCCESS) {
            p.results.push_back(SQL_ERROR);
            return p;
        }
        std::vector<char> buf(static_cast<size_t>(piece) + 1);
        // The bound ends the loop should the driver never report SQL_NO_DATA.
        for (int guard = 0; guard < 100000; ++guard) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(stmt, col, ctype, buf.data(), piece, &ind);
            p.results.push_back(rc);
            // The usual way out: SQL_NO_DATA does not count as success, so it ends the loop after
            // being recorded.
            if (!SQL_SUCCEEDED(rc))
                break;
            p.lengths.push_back(ind);
            if (ind == SQL_NULL_DATA) {
                p.null = true;
                // Goes round again on purpose: the call after a NULL must give SQL_NO_DATA, and
                // that result is to be recorded too.
                continue;
            }
            // The terminator takes one byte of a character piece, so 1000 bytes carry 999
            // characters. As ind counts what was left before the call, the smaller of the two is
            // what arrived.
            const SQLLEN room = ctype == SQL_C_CHAR ? piece - 1 : piece;
            p.value.append(buf.data(), static_cast<size_t>(ind < room ? ind : room));
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return p;
    }
};

// Values into BLOB and CLOB columns become objects and read back whole, in pieces that
// each warn while bytes remain (the first too) and report the bytes still to come.
TEST_F(LoClientFns, AutomaticValuesReadBackInPieces)
{
    auto_session t("loauto");
    // The length is given because the literal holds zero bytes, the first one at its very start.
    const std::string zeros("\0a\0\0b\0", 6);
    // The first part is empty, so the text is 2500 times x and the three letters at the end: 2503
    // characters.
    const std::string text = pattern(0) + std::string(2500, 'x') + "end";
    const std::string big = pattern(100000);
    const std::string empty;
    ASSERT_EQ(t.insert(1, &zeros, &text), SQL_SUCCESS) << t.message();
    // An empty CLOB here and a NULL one in the next row, so the two can be told apart when read.
    ASSERT_EQ(t.insert(2, &big, &empty), SQL_SUCCESS) << t.message();
    ASSERT_EQ(t.insert(3, nullptr, nullptr), SQL_SUCCESS) << t.message();

    struct read_case {
        const char *why;
        int k;
        // Position in the SELECT of read(), which leaves out the key: 1 is the BLOB, 2 the CLOB.
        SQLUSMALLINT col;
        SQLSMALLINT ctype;
        SQLLEN piece;
        std::string value;
        std::vector<SQLLEN> lengths;
        std::vector<SQLRETURN> results;
    };
    // Lengths fall by what each piece carried. The text goes 2503, then 1504 and 505, as each
    // piece takes 999; the BLOB goes 100000, 60000, 20000. The last piece fits, so it gives
    // SQL_SUCCESS without a warning, and one more call gives SQL_NO_DATA.
    const std::vector<read_case> cases = {
        {"binary bytes with zeros, one piece", 1, 1, SQL_C_BINARY, 100, zeros, {6}, {SQL_SUCCESS, SQL_NO_DATA}},
        {"a CLOB in 1000-byte SQL_C_CHAR pieces", 1, 2, SQL_C_CHAR, 1000, text, {2503, 1504, 505},
         {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS, SQL_NO_DATA}},
        {"a BLOB in 40000-byte pieces", 2, 1, SQL_C_BINARY, 40000, big, {100000, 60000, 20000},
         {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS, SQL_NO_DATA}},
        {"an empty CLOB once", 2, 2, SQL_C_CHAR, 10, "", {0}, {SQL_SUCCESS, SQL_NO_DATA}},
        {"a NULL BLOB once", 3, 1, SQL_C_BINARY, 10, "", {SQL_NULL_DATA}, {SQL_SUCCESS, SQL_NO_DATA}},
        {"a NULL CLOB once", 3, 2, SQL_C_CHAR, 10, "", {SQL_NULL_DATA}, {SQL_SUCCESS, SQL_NO_DATA}},
    };
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.why);
        const auto p = t.read(c.k, c.col, c.ctype, c.piece);
        EXPECT_EQ(p.results, c.results) << t.message();
        EXPECT_EQ(p.lengths, c.lengths);
        // Compared inside EXPECT_TRUE, so that a mismatch prints the size and not 100000 bytes.
        EXPECT_TRUE(p.value == c.value) << p.value.size() << " bytes";
    }

    // A bound BLOB column over a rowset of the three rows: each row's value opened, read
    // into its buffer (cut with the row's warning) and closed.
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // Wide enough for the 6 bytes of row 1 and far too narrow for the 100000 of row 2, so one
    // fetch shows both outcomes.
    constexpr SQLLEN width = 100;
    // One block with a cell of width bytes for each row: the value of row 2 begins at byte 100.
    std::vector<char> cells(3 * width);
    std::vector<SQLLEN> lens(3);
    std::vector<SQLUSMALLINT> status(3);
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(t.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    SQLSetStmtAttr(t.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(t.stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    ASSERT_EQ(SQLBindCol(t.stmt, 1, SQL_C_BINARY, cells.data(), width, lens.data()), SQL_SUCCESS);
    // The order by key fixes which cell each inserted row lands in; the checks below go by
    // position.
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("SELECT b FROM " + t.table + " ORDER BY k"))) << t.message();
    // One cut value is enough to give the whole fetch a warning. The status array then tells which
    // row it was.
    EXPECT_EQ(SQLFetch(t.stmt), SQL_SUCCESS_WITH_INFO) << t.message();
    ASSERT_EQ(fetched, 3u);
    // The cut row still reports its full 100000 bytes, and the NULL shows in the same array.
    EXPECT_EQ(lens, (std::vector<SQLLEN>{6, 100000, SQL_NULL_DATA}));
    EXPECT_EQ(status, (std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS}));
    EXPECT_TRUE(std::string(cells.data(), 6) == zeros);
    EXPECT_TRUE(std::string(cells.data() + width, width) == big.substr(0, width));
    EXPECT_EQ(SQLFetch(t.stmt), SQL_NO_DATA);
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // The bindings point at local buffers that are gone before the session is, so they are taken
    // off the statement.
    SQLFreeStmt(t.stmt, SQL_UNBIND);
    SQLSetStmtAttr(t.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(t.stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

// A value put in two pieces, and with the attribute clear the handle itself both ways: the
// column gives the 72-byte handle, which opens the object the value went into.
TEST_F(LoClientFns, PiecesAndTheHandleWithTheAttributeClear)
{
    auto_session t("loput");
    SQLINTEGER key = 7;
    // Both ways of announcing data at execution are used, the plain constant for the BLOB and the
    // length macro for the CLOB.
    SQLLEN blen = SQL_DATA_AT_EXEC, clen = SQL_LEN_DATA_AT_EXEC(0);
    // Only the addresses matter: SQLParamData hands back the bound pointer, and comparing it tells
    // which parameter is wanted.
    char btag = 'b', ctag = 'c';
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, &btag, 0, &blen);
    SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, &ctag, 0, &clen);
    ASSERT_EQ(t.direct("INSERT INTO " + t.table + " VALUES (?, ?, ?)"), SQL_NEED_DATA) << t.message();
    SQLPOINTER which = nullptr;
    const std::string first("piece\0one", 9), second = pattern(50000), text(3000, 't');
    // Two rounds for the two deferred parameters. The branch goes by the pointer, so the test does
    // not depend on which one the driver asks for first.
    for (int param = 0; param < 2; ++param) {
        ASSERT_EQ(SQLParamData(t.stmt, &which), SQL_NEED_DATA);
        if (which == &btag) {
            ASSERT_EQ(SQLPutData(t.stmt, const_cast<char *>(first.data()), 9), SQL_SUCCESS);
            // The first piece has a zero byte inside and this one is longer than a single
            // 32000-byte write, so joining the pieces and splitting them again are both exercised.
            ASSERT_EQ(SQLPutData(t.stmt, const_cast<char *>(second.data()), 50000), SQL_SUCCESS);
        } else {
            ASSERT_EQ(which, &ctag);
            ASSERT_EQ(SQLPutData(t.stmt, const_cast<char *>(text.data()), 1000), SQL_SUCCESS);
            // Starts at the beginning of the text again, which does no harm because all its
            // characters are the same: 1000 and 2000 make the 3000.
            ASSERT_EQ(SQLPutData(t.stmt, const_cast<char *>(text.data()), 2000), SQL_SUCCESS);
        }
    }
    // With both values supplied, this third call finds nothing left to ask for and carries out the
    // insert.
    ASSERT_EQ(SQLParamData(t.stmt, &which), SQL_SUCCESS) << t.message();
    // The piece is larger than the 50009 bytes stored, so one call fetches them all.
    auto p = t.read(7, 1, SQL_C_BINARY, 100000);
    EXPECT_TRUE(p.value == first + second) << p.value.size();
    p = t.read(7, 2, SQL_C_CHAR, 100000);
    EXPECT_TRUE(p.value == text) << p.value.size();

    // The attribute clear: the handle as bytes.
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    ASSERT_EQ(SQLSetStmtAttr(t.stmt, SQL_VLM_ATTR_LO_AUTOMATIC, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("SELECT b FROM " + t.table + " WHERE k = 7"))) << t.message();
    ASSERT_EQ(SQLFetch(t.stmt), SQL_SUCCESS);
    unsigned char h[72] = {};
    SQLLEN hlen = 0;
    ASSERT_EQ(SQLGetData(t.stmt, 1, SQL_C_BINARY, h, 72, &hlen), SQL_SUCCESS) << t.message();
    EXPECT_EQ(hlen, 72);
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    // The cursor is closed and the bytes in h are all that is needed; the object opens through the
    // client function like any other.
    const SQLINTEGER fd = t.open(h, 4);
    SQLLEN got = 0;
    EXPECT_TRUE(t.read_at(fd, 0, 60000, &got) == first + second);
    EXPECT_EQ(t.close(fd), SQL_SUCCESS);
    // ... and the handle goes back into a column as its bytes.
    SQLINTEGER k2 = 8;
    // The handle goes with its explicit length of 72, and the CLOB of this row is NULL.
    SQLLEN h2 = 72, n2 = SQL_NULL_DATA;
    SQLFreeStmt(t.stmt, SQL_RESET_PARAMS);
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k2, 0, nullptr);
    // The driver's own SQL type of a BLOB: the value goes as the extended type's bytes.
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, -102, 72, 0, h, 72, &h2);
    SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, nullptr, 0, &n2);
    ASSERT_EQ(t.direct("INSERT INTO " + t.table + " VALUES (?, ?, ?)"), SQL_SUCCESS) << t.message();
    // Switched on again, or the read below would give the 72 bytes of the handle in place of the
    // contents.
    ASSERT_EQ(SQLSetStmtAttr(t.stmt, SQL_VLM_ATTR_LO_AUTOMATIC, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    p = t.read(8, 1, SQL_C_BINARY, 100000);
    // Row 8 received only the handle, so equal contents mean that both rows refer to the same
    // object.
    EXPECT_TRUE(p.value == first + second) << p.value.size();
}

// A value the object cannot hold fails its write: the statement fails and the new object's
// descriptor is closed (descriptors count from 0 on a connection).
TEST_F(LoClientFns, AFailedWriteLeavesNoOpenDescriptor)
{
    auto_session t("lofail");
    // One byte more than 64 MB.
    const std::string too_big(64 * 1024 * 1024 + 1, 'z');
    EXPECT_EQ(t.insert(1, &too_big, nullptr), SQL_ERROR);
    // The write's failure with its detail: past the object's maximum size.
    EXPECT_EQ(t.native(), -9815) << t.message();
    // The first descriptor of this connection is 0, so that is the one the failed write had. The
    // error for a descriptor that is not open shows that the driver closed it.
    EXPECT_EQ(t.close(0), SQL_ERROR);
    EXPECT_EQ(t.native(), -9810);

    // A value put in pieces whose spool file is gone when the row goes: -461, no object is
    // made, no row inserted.
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    SQLFreeStmt(t.stmt, SQL_RESET_PARAMS);
    SQLINTEGER key = 2;
    // Only the BLOB is supplied later. The CLOB is NULL, so the single SQLParamData round below
    // covers the whole row.
    SQLLEN blen = SQL_DATA_AT_EXEC, clen = SQL_NULL_DATA;
    char btag = 'b';
    SQLBindParameter(t.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(t.stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, &btag, 0, &blen);
    SQLBindParameter(t.stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, nullptr, 0, &clen);
    ASSERT_EQ(t.direct("INSERT INTO " + t.table + " VALUES (?, ?, ?)"), SQL_NEED_DATA) << t.message();
    SQLPOINTER which = nullptr;
    ASSERT_EQ(SQLParamData(t.stmt, &which), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(t.stmt, const_cast<char *>("spooled"), 7), SQL_SUCCESS);
    // The path is taken from the driver's own parameter record, where record 2 is the BLOB. It
    // must be read now, between the put and the call that sends the row.
    const char *spool = t.s()->ipd.recs[2].spool_file;
    ASSERT_TRUE(spool != nullptr && spool[0] != '\0');
    ASSERT_EQ(::unlink(spool), 0);
    // There is no further parameter to ask for, so this call goes on to send the row and needs the
    // spooled bytes.
    EXPECT_EQ(SQLParamData(t.stmt, &which), SQL_ERROR);
    EXPECT_EQ(t.native(), -461) << t.message();
    // Descriptor 0 went to the first failed insert, so an object made for this one would have
    // received 1.
    SQLINTEGER next = 1;
    EXPECT_EQ(t.close(next), SQL_ERROR) << "the object of the failed write is still open";
    SQLFreeStmt(t.stmt, SQL_CLOSE);
    SQLFreeStmt(t.stmt, SQL_RESET_PARAMS);
    // Counts the whole table, so it covers the oversized insert as well as the one whose spool
    // file was removed.
    ASSERT_TRUE(SQL_SUCCEEDED(t.direct("SELECT COUNT(*) FROM " + t.table)));
    ASSERT_EQ(SQLFetch(t.stmt), SQL_SUCCESS);
    // Starts at -1, so that a value never delivered cannot pass for a count of 0.
    SQLINTEGER rows = -1;
    SQLGetData(t.stmt, 1, SQL_C_SLONG, &rows, 0, nullptr);
    EXPECT_EQ(rows, 0);
}

} // namespace
