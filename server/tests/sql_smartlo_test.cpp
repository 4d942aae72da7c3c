// Smart large objects over the dispatcher in memory: the large-object routines with their
// SQ_BIND arguments and returned values, the long and short images, SQ_LODATA reads and
// writes in both piece-length widths, and the requests refused.  The database's stamp is
// fixed, so that handles are known bytes.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "complex/tests/lo_golden.h"
#include "server_fixture.h"
#include "smartlo_batch.h"

namespace {

using namespace srv_lo;
using srv_test::be16;
using srv_test::be32;
using srv_test::bytes;
using srv_test::counted;
using srv_test::hex;
using srv_test::long_at;
using srv_test::short_at;

// Must equal the blob that lo_db's constructor inserts into velm_lo_stamp, since every expected
// handle is built from it.
const bytes stamp = hex("0102030405060708");

// Builds the 72-byte handle expected for an object number: 6 letters, 2 bytes, the 8-byte stamp,
// then the number as two big-endian halves. For id 1 the number takes bytes 16 to 23 and reads
// 00000000 00000001.
bytes handle_of(int64_t id)
{
    bytes h = bytes("VLMSLO", 6) + hex("0001") + stamp + be32(id >> 32) + be32(id & 0xFFFFFFFF);
    // The fields above come to 24 bytes, so 48 zero bytes follow.
    return h + bytes(72 - h.size(), '\0');
}

// A session of the given version on a database file with a fixed stamp.
struct lo_db {
    std::string dir, path;
    lo_db()
    {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char t[] = "/tmp/velmlo.XXXXXX";
        dir = mkdtemp(t);
        path = dir + "/lo.db";
        sqlite3 *db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // The stamp goes in before any session opens the file, so the session finds this one. The
        // pics table gives the tests a BLOB, a CLOB and a plain INTEGER column to ask about; it
        // has no rows.
        sqlite3_exec(db,
                     "CREATE TABLE velm_lo_stamp(stamp BLOB NOT NULL); INSERT INTO velm_lo_stamp "
                     "VALUES (x'0102030405060708'); CREATE TABLE pics(id INTEGER, pic SMARTBLOB, notes CLOB)",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Files go before their folders because rmdir takes only empty ones. A test that leaves a file
    // of another name in lofiles must add it here, or the folders stay behind. Names that don't
    // exist just fail and are ignored.
    ~lo_db()
    {
        std::remove(path.c_str());
        std::remove((dir + "/lofiles/copy.bin").c_str());
        std::remove((dir + "/lofiles/in.bin").c_str());
        rmdir((dir + "/lofiles").c_str());
        rmdir(dir.c_str());
    }
    // Plays one whole session: the input is complete before it starts, and the result is all that
    // the server wrote. Whatever a client would answer midway must therefore already stand in the
    // input at the right place. Each call opens its own connection to the same file.
    bytes run(const bytes &in, int32_t version = 311, int64_t bad_pieces = 0, bool xactstat = false)
    {
        vs::dispatch_config cfg;
        cfg.version_number = version;
        cfg.lo_write_xactstat = xactstat;
        vs::memory_stream m;
        m.in = in;
        vs::session_setup setup;
        sqlite3_open(path.c_str(), &setup.db);
        setup.data_dir = dir;
        setup.lodata_pieces = bad_pieces;
        vs::sqli_session(&m, cfg, nullptr, "", std::move(setup));
        return m.out;
    }
};

// Looks the routines named up (handles 1001 on in that order) and creates an object opened
// with mode 8 as descriptor 0.
bytes with_create(const std::vector<int> &routines, bool wide, bytes *expect)
{
    // The caller must name fn_create first, because the exec below calls handle 1001. Routines
    // after it get 1002, 1003 and so on. The expected reply names object 1, so the database must
    // not have held an object before. Replies are appended to expect, in the order of the
    // requests.
    bytes in;
    int32_t h = 1001;
    for (int r : routines) {
        in += lookup(r);
        *expect += lookup_reply(h++);
    }
    in += exec(1001, {b_bin("vlm_lo_spec", spec_image(wide)), b_int(8), b_bin("blob", bytes(72, '\0'))});
    *expect += results({r_bin(handle_of(1)), r_int(0)});
    return in;
}

// Each row is one session on a new database. Its steps depend on one another: descriptors,
// positions, locks and sizes carry over from step to step, so reordering steps changes the
// expected replies.
TEST(SmartLo, RoutinesWithTheirArgumentsAndResults)
{
    struct row {
        const char *why;
        // The place in this list fixes the handle a step uses: with {fn_create, fn_open, fn_tell},
        // open is 1002 and tell is 1003.
        std::vector<int> routines;   // create first
        // A request and the exact bytes it must be answered with.
        std::vector<std::pair<bytes, bytes>> steps;   // after the create
    };
    const bytes h1 = handle_of(1);
    // In the first row 6 bytes are written, so -2 from the end (whence 2) gives 4, and 100 from
    // there (whence 1) gives 104, where a read returns nothing. In the lock row both descriptors
    // hold mode 1 over bytes 5 to 9. Mode 2 over 5 to 14 is therefore refused to descriptor 1,
    // while after descriptor 0 unlocks its range, mode 2 over 0 to 4 is granted.
    const std::vector<row> rows = {
        {"open, tell, seek from the end and past it, close",
         {fn_create, fn_open, fn_tell, fn_seek, fn_close},
         {{lo_write(0, "abcdef"), write_reply(6)},
          {exec(1002, {b_bin("blob", h1), b_int(4)}), results({r_int(1)})},
          {exec(1003, {b_int(0), b_int8(0)}), results({r_int8(6), r_int(0)})},
          {exec(1004, {b_int(1), b_int8(-2), b_int(2), b_int8(0)}), results({r_int8(4), r_int(0)})},
          {exec(1004, {b_int(1), b_int8(100), b_int(1), b_int8(0)}), results({r_int8(104), r_int(0)})},
          {lo_read(1, 10), lodata_read_reply("", true)},
          {exec(1005, {b_int(1)}), results({r_int(0)})},
          {exec(1005, {b_int(1)}), lo_error(vs::lod_not_open)}}},
        {"seek before the start, past 2^63 - 1, a bad whence",
         {fn_create, fn_seek},
         {{exec(1002, {b_int(0), b_int8(-1), b_int(0), b_int8(0)}), lo_error(vs::lod_offset)},
          {exec(1002, {b_int(0), hex("0011 0000 1300 0001 FFFFFFFF FFFFFFFF"), b_int(0), b_int8(0)}),
           lo_error(vs::lod_offset)},
          {exec(1002, {b_int(0), b_int8(7), b_int(0), b_int8(0)}), results({r_int8(7), r_int(0)})},
          {exec(1002, {b_int(0), b_int8(0), b_int(3), b_int8(0)}), lo_error(vs::lod_argument)}}},
        {"truncate, also past the end and read-only",
         {fn_create, fn_truncate, fn_open, fn_tell},
         {{lo_write(0, "0123456789"), write_reply(10)},
          {exec(1002, {b_int(0), b_int8(4)}), results({r_int(0)})},
          {lo_read_seek(0, 100, 0, 0), lodata_read_reply("0123", true, 1)},
          {exec(1002, {b_int(0), b_int8(5)}), lo_error(vs::lod_offset)},
          {exec(1003, {b_bin("blob", h1), b_int(4)}), results({r_int(1)})},
          {exec(1002, {b_int(1), b_int8(0)}), lo_error(vs::lod_access)}}},
        {"locks granted and refused between descriptors",
         {fn_create, fn_open, fn_lock, fn_unlock},
         {{exec(1002, {b_bin("blob", h1), b_int(8)}), results({r_int(1)})},
          {exec(1003, {b_int(0), b_int8(0), b_int(0), b_int8(10), b_int(1)}), results({r_int(0)})},
          {exec(1003, {b_int(1), b_int8(5), b_int(0), b_int8(10), b_int(1)}), results({r_int(0)})},
          {exec(1003, {b_int(1), b_int8(5), b_int(0), b_int8(10), b_int(2)}), lo_error(vs::lod_locked)},
          {exec(1003, {b_int(1), b_int8(10), b_int(0), b_int8(0), b_int(2)}), results({r_int(0)})},
          {exec(1004, {b_int(0), b_int8(0), b_int(0), b_int8(10)}), results({r_int(0)})},
          {exec(1003, {b_int(1), b_int8(0), b_int(0), b_int8(5), b_int(2)}), results({r_int(0)})},
          {exec(1003, {b_int(0), b_int8(0), b_int(0), b_int8(10), b_int(3)}), lo_error(vs::lod_argument)}}},
        {"the file-name rule: the template and 17 bytes",
         {fn_create, fn_filename},
         {{exec(1002, {b_bin("blob", h1), b_text("pic")}), results({r_text("pic.0000000000000001")})}}},
        {"handles never made, of another database, and released",
         {fn_create, fn_open, fn_release},
         {{exec(1002, {b_bin("blob", handle_of(2)), b_int(4)}), lo_error(vs::lod_handle)},
          {exec(1002, {b_bin("blob", bytes(72, 'x')), b_int(4)}), lo_error(vs::lod_handle)},
          {exec(1002, {b_bin("blob", bytes("VLMSLO", 6) + hex("0001") + hex("0807060504030201") +
                                           h1.substr(16)),
                       b_int(4)}),
           lo_error(vs::lod_handle)},
          {exec(1003, {b_bin("blob", h1)}), results({r_int(0)})},
          {exec(1002, {b_bin("blob", h1), b_int(4)}), lo_error(vs::lod_handle)},
          {lo_read(0, 1), hex("0061 0000 FFFFFFFF") + be16(vs::lod_handle) + srv_test::eot}}},
        {"arguments of the wrong type or image",
         {fn_create, fn_open},
         {{exec(1002, {b_bin("blob", h1.substr(0, 71)), b_int(4)}), lo_error(vs::lod_argument)},
          {exec(1002, {b_int(4), b_int(4)}), lo_error(vs::lod_argument)},
          {exec(1002, {b_bin("blob", h1), b_int(0)}), lo_error(vs::lod_argument)},
          {exec(1002, {b_bin("blob", h1), b_int8(4)}), lo_error(vs::lod_argument)}}},
        {"column information",
         {fn_create, fn_col_info},
         {{exec(1002, {b_text(bytes("pics.pic\0", 9)), b_bin("vlm_lo_spec", spec_image(true))}),
           results({r_bin([] {
                        // The answer is the image sent, with only the 128 bytes at offset 40
                        // changed: the name there is filled up with blanks, not zeros.
                        bytes s = spec_image(true);
                        bytes space = "velmspace";
                        space.resize(128, ' ');
                        return s.replace(40, 128, space);
                    }()),
                    r_int(0)})},
          {exec(1002, {b_text("pics.id"), b_bin("vlm_lo_spec", spec_image(true))}), lo_error(vs::lod_argument)}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        lo_db db;
        bytes expect;
        // The long image goes with version 311, which run uses by default.
        bytes in = with_create(r.routines, true, &expect);
        for (const auto &s : r.steps) {
            in += s.first;
            expect += s.second;
        }
        // The whole stream is compared at once, so a missing or extra reply fails the row as well
        // as a wrong one. Hex keeps the difference readable.
        EXPECT_EQ(srv_test::to_hex(db.run(in)), srv_test::to_hex(expect));
    }
}

// The same calls are made with the long images at version 311 and the short ones at 303. The
// status reply is checked field by field because it holds times that no test can know beforehand.
TEST(SmartLo, LongAndShortImages)
{
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "with 0x200" : "without 0x200");
        lo_db db;
        bytes expect;
        bytes in = with_create({fn_create, fn_stat, fn_alter}, wide, &expect);
        in += lo_write(0, "hello");
        expect += write_reply(5);
        in += exec(1002, {b_int(0), b_bin("vlm_lo_stat", bytes(wide ? vs::lo_stat_long : vs::lo_stat_short, '\0'))});
        // The status image: its times are the server's; the rest known.
        const bytes out = db.run(in, wide ? 311 : 303);
        // Stops here on a short reply, because the substr calls below throw when they start past
        // the end.
        ASSERT_GE(out.size(), expect.size());
        EXPECT_EQ(srv_test::to_hex(out.substr(0, expect.size())), srv_test::to_hex(expect));
        const bytes rest = out.substr(expect.size());
        ASSERT_EQ(short_at(rest, 0), SQ_FPROUTINE);
        ASSERT_EQ(short_at(rest, 2), 2);
        const size_t n = wide ? vs::lo_stat_long : vs::lo_stat_short;
        // The image's length stands at offset 14, after 4 bytes of reply head and 10 of value
        // head; the image itself starts at 18.
        ASSERT_EQ(long_at(rest, 14), static_cast<int32_t>(n));
        const bytes st = rest.substr(18, n);
        EXPECT_EQ(st.substr(0, 4), le32(vs::lo_stat_tag));
        // The size is a 12-byte value, low word first: 5 for "hello", a high word of 0, then the
        // sign.
        EXPECT_EQ(st.substr(4, 12), le32(5) + le32(0) + hex("0100 0000"));
        EXPECT_EQ(st.substr(36, 4), le32(1));   // reference count
        // The status carries the object's specification from offset 40, in the same form, long or
        // short, as the one it was created with.
        EXPECT_EQ(st.substr(40, wide ? vs::lo_spec_long : vs::lo_spec_short), spec_image(wide));
        // An image of the other form is refused.
        lo_db other;
        bytes e2;
        bytes in2 = with_create({fn_create, fn_alter}, wide, &e2);
        // The create before this used the right form and succeeds, so the refusal comes from the
        // alter's image alone.
        in2 += exec(1002, {b_bin("blob", handle_of(1)), b_bin("vlm_lo_spec", spec_image(!wide))});
        e2 += lo_error(vs::lod_argument);
        EXPECT_EQ(srv_test::to_hex(other.run(in2, wide ? 311 : 303)), srv_test::to_hex(e2));
    }
    // Short and long forms convert both ways without loss of the first 18 bytes of names.
    bytes l = spec_image(true);
    // Twenty letters go into a name field of which the short form keeps 18, so S and T must come
    // out as zeros.
    l.replace(40, 20, "ABCDEFGHIJKLMNOPQRST");
    // This word sits at 568 in the long form and at 136 in the short one; the value 77 shows that
    // it is moved and not lost.
    l.replace(568, 4, le32(77));
    const bytes s = vs::lo_spec_to_short(l);
    EXPECT_EQ(s.substr(40, 20), bytes("ABCDEFGHIJKLMNOPQR") + bytes(2, '\0'));
    EXPECT_EQ(s.substr(136, 4), le32(77));
    // Going back restores the word at 568, but the two letters cut off stay zeros.
    const bytes back = vs::lo_spec_to_long(s);
    EXPECT_EQ(back.substr(40, 20), bytes("ABCDEFGHIJKLMNOPQR") + bytes(2, '\0'));
    EXPECT_EQ(back.substr(568, 4), le32(77));
}

TEST(SmartLo, ReadsAndWritesInBothWidths)
{
    for (int32_t version : {311, 307}) {
        // Only the read replies' piece lengths change with the version here; both versions are
        // given the long image.
        const bool wide = version == 311;
        // The sizes are the edges: nothing, one odd byte that needs a pad, exactly the largest
        // piece limit of 32000, one byte more, and 1 MiB.
        for (size_t n : {size_t{0}, size_t{1}, size_t{32000}, size_t{32001}, size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(n) + " bytes at version " + std::to_string(version));
            lo_db db;
            bytes expect;
            const bytes data = pattern(n);
            bytes in = with_create({fn_create}, true, &expect);
            in += lo_write(0, data);
            expect += write_reply(static_cast<int32_t>(n));
            in += lo_read_seek(0, static_cast<int32_t>(n) + 5, 0, 0);
            // The read asks for 5 bytes more than there are, and the reply must count only the n
            // that exist.
            expect += lodata_read_reply(data, wide, 1);
            in += lo_read(0, 5);
            // The read before left the position at the end, so this one gets an empty reply and no
            // error.
            expect += lodata_read_reply("", wide);
            // Comparing to a bool keeps a failure from printing up to a megabyte of bytes.
            EXPECT_EQ(db.run(in, version) == expect, true);
        }
    }
}

// A failed write is answered in the transfer reply itself, with the error where the count would
// be. At version 311 another word follows with the bytes written before the failure; at 307 that
// word is absent.
TEST(SmartLo, WritesThatFail)
{
    struct row {
        const char *why;
        int32_t version;
        bool xactstat;
        // May hold several requests in a row; reply then holds all their answers in the same
        // order.
        bytes step;
        bytes reply;
    };
    const bytes h1 = handle_of(1);
    const std::vector<row> rows = {
        {"a descriptor not open", 311, false, lo_write(3, "ab"), hex("0061 0002") + be32(vs::lod_not_open) + be32(0) + srv_test::eot},
        {"not open, without 0x2000", 307, false, lo_write(3, "ab"), hex("0061 0002") + be32(vs::lod_not_open) + srv_test::eot},
        {"a read-only descriptor", 311, false,
         exec(1002, {b_bin("blob", h1), b_int(4)}) + lo_write(1, "ab"),
         results({r_int(1)}) + hex("0061 0002") + be32(vs::lod_access) + be32(0) + srv_test::eot},
        {"past the maximum size: the count written before", 311, false,
         exec(1003, {b_bin("blob", h1), [] {
                         bytes s = spec_image(true);
                         // Puts a maximum size of 4 at offset 24, as low word, high word and sign.
                         // The 6-byte write that follows stores 4 bytes, and the reply gives the
                         // error and then 4.
                         return b_bin("vlm_lo_spec", s.replace(24, 12, le32(4) + le32(0) + hex("0100 0000")));
                     }()}) +
             lo_write(0, "abcdef"),
         results({r_int(0)}) + hex("0061 0002") + be32(vs::lod_too_large) + be32(4) + srv_test::eot},
        {"a write with SQ_XACTSTAT", 311, true, lo_write(0, "abc"),
         hex("0061 0002") + be32(3) + hex("0063 0000 0000 0000") + srv_test::eot},
        {"a read of a negative count", 311, false, lo_read(0, -1),
         hex("0061 0000 FFFFFFFF") + be16(vs::lod_argument) + srv_test::eot},
        {"a read past 2^63 - 1", 311, false,
         hex("0061 0001 0000 00000001 7D00") + [] {
             vlm_int8_t x{};
             // Both words full with a positive sign make 2^64 - 1, which no int64_t holds, so the
             // value is put together by hand.
             x.data[0] = x.data[1] = 0xFFFFFFFF;
             x.sign = INT8_SIGN_POS;
             unsigned char e[SQLI_INT8_SIZE];
             sqli_enc_int8(&x, e);
             return bytes(reinterpret_cast<char *>(e), sizeof e);
         }() + hex("0000") + srv_test::eot,
         hex("0061 0001 FFFFFFFF") + be16(vs::lod_offset) + srv_test::eot},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        lo_db db;
        bytes expect;
        // The steps count on this order: open is 1002 and alter is 1003.
        bytes in = with_create({fn_create, fn_open, fn_alter}, true, &expect);
        in += r.step;
        expect += r.reply;
        EXPECT_EQ(srv_test::to_hex(db.run(in, r.version, 0, r.xactstat)), srv_test::to_hex(expect));
    }
}

// These requests end the session, unlike the refusals in the other tests, after which the next
// request is still answered.
TEST(SmartLo, RequestsThatCannotBeRead)
{
    // The error reply closes with 0038 where other replies have 000C, and nothing may follow it.
    const bytes end = hex("000D FE68 0000 0000 0000 0038");
    // In the transfer rows the fields are code, operation, descriptor, count, piece limit and
    // pieces. The third row announces 1 byte and then sends a piece of 2; the fourth announces 0
    // and sends a piece of 1. The last row's INT8 is the one that a routine's bound argument
    // answers with lod_offset and stays connected; in a statement it ends the session.
    const std::vector<std::pair<const char *, bytes>> rows = {
        {"an unknown operation", hex("0061 0007 0000 00000000 7D00")},
        {"a piece limit past 32000", hex("0061 0000 0000 00000001 7D01")},
        {"a piece longer than the count", hex("0061 0002 0000 00000001 7D00 0002 6162")},
        {"a write of 0 without its zero piece", hex("0061 0002 0000 00000000 7D00 0001 61 00")},
        {"a negative write count", hex("0061 0002 0000 FFFFFFFF 7D00 0000")},
        {"a statement's INT8 past 2^63 - 1, as before", hex("0005 0001 0011 0000 1300 0001 FFFFFFFF FFFFFFFF")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.first);
        lo_db db;
        bytes expect;
        bytes in = with_create({fn_create}, true, &expect);
        // The create is answered as usual first, so its replies stand before the closing error.
        EXPECT_EQ(srv_test::to_hex(db.run(in + r.second)), srv_test::to_hex(expect + end));
    }
}

TEST(SmartLo, ServerFilesOnlyInTheirFolder)
{
    lo_db db;
    bytes expect;
    // Copying to a file is handle 1002 here, and copying from one is 1003.
    bytes in = with_create({fn_create, fn_to_file, fn_from_file}, true, &expect);
    const bytes h1 = handle_of(1);
    in += lo_write(0, "file bytes");
    expect += write_reply(10);
    in += exec(1002, {b_bin("blob", h1), b_text("copy.bin"), b_int(vs::lo_server_file), b_int(0)});
    expect += results({r_int(0), r_text("copy.bin")});
    // A path that climbs out, one into a subfolder and the parent folder itself are each refused,
    // and the session goes on to the next request.
    for (const char *bad : {"../copy.bin", "sub/copy.bin", ".."}) {
        in += exec(1002, {b_bin("blob", h1), b_text(bad), b_int(vs::lo_server_file), b_int(0)});
        expect += lo_error(vs::lod_file);
    }
    in += exec(1003, {b_int(0), b_text("copy.bin"), b_int(vs::lo_server_file), b_int(5), b_int(-1)});
    // The copy starts at offset 5 of the file, "bytes", and lands where descriptor 0 stands, which
    // is 10 after the write. The object then reads "file bytesbytes".
    expect += results({r_int(0)});
    in += lo_read_seek(0, 100, 0, 0);
    expect += lodata_read_reply("file bytesbytes", true, 1);
    EXPECT_EQ(srv_test::to_hex(db.run(in)), srv_test::to_hex(expect));
    // The file must still hold the 10 bytes of the time it was copied, without those added to the
    // object later.
    std::ifstream f(db.dir + "/lofiles/copy.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "file bytes");
    // Never through a link.
    lo_db linked;
    // The folder is made by hand because the link must be in it before the session starts. In the
    // first database the constructor makes no such folder, and the copy above brings it about.
    ASSERT_EQ(mkdir((linked.dir + "/lofiles").c_str(), 0700), 0);
    // The target exists and can be read on an ordinary system, so the refusal cannot come from a
    // missing file. The destructor removes the link and not its target.
    ASSERT_EQ(symlink("/etc/passwd", (linked.dir + "/lofiles/in.bin").c_str()), 0);
    bytes e2;
    bytes in2 = with_create({fn_create, fn_to_file, fn_from_file}, true, &e2);
    in2 += exec(1003, {b_int(0), b_text("in.bin"), b_int(vs::lo_server_file), b_int(0), b_int(-1)});
    e2 += lo_error(vs::lod_file);
    EXPECT_EQ(srv_test::to_hex(linked.run(in2)), srv_test::to_hex(e2));
}

TEST(SmartLo, ClientFilesThroughSqFile)
{
    // Without capability 0x2000: 32-bit positions, 16-bit chunk lengths.
    lo_db db;
    // The input mixes the requests with the client's answers to the server's SQ_FILE messages.
    // Each answer must stand just where the server will read it, right after the request that
    // causes the exchange.
    bytes expect;
    bytes in = with_create({fn_create, fn_to_file, fn_from_file}, true, &expect);
    in += lo_write(0, "file bytes");
    expect += write_reply(10);
    // The object into the client's file: open, write, close, each answered by the client.
    in += exec(1002, {b_bin("blob", handle_of(1)), b_text("out.bin"), b_int(0), b_int(0)});
    in += srv_test::eot + hex("006B 0000 000A") + srv_test::eot + srv_test::eot;
    expect += hex("0062 0000") + counted("out.bin") + be32(0600) + be32(0x24) + be32(0) + srv_test::eot;
    // Ten bytes make an even chunk, so no pad follows them.
    expect += hex("0062 0003 006B 000A") + "file bytes" + srv_test::eot;
    expect += hex("0062 0001") + srv_test::eot;
    // The routine's own results come only after the client has answered the close.
    expect += results({r_int(0), r_text("out.bin")});
    // The client's file into the object from its offset 1, at the descriptor's place.
    in += exec(1003, {b_int(0), b_text("in.bin"), b_int(0), b_int(1), b_int(-1)});
    in += srv_test::eot + hex("006A 00000003 006A 0003") + bytes("xyz\0", 4) + srv_test::eot + srv_test::eot;
    expect += hex("0062 0000") + counted("in.bin") + be32(0) + be32(0x10) + be32(0) + srv_test::eot;
    // The FFFFFFFF is the count of -1 passed to the routine.
    expect += hex("0062 0002 1000 FFFFFFFF") + srv_test::eot;
    expect += hex("0062 0001") + srv_test::eot;
    expect += results({r_int(0)});
    in += lo_read_seek(0, 100, 0, 0);
    // The client sends all three bytes "xyz" and a pad. The server drops the first because of the
    // offset 1, and "yz" goes in at position 10, the end of "file bytes".
    expect += lodata_read_reply("file bytesyz", false, 1);
    // A client that answers the open with an error: the routine fails, the connection goes on.
    in += exec(1003, {b_int(0), b_text("none.bin"), b_int(0), b_int(0), b_int(-1)});
    in += hex("000D FFFE 0000 0000 0000") + srv_test::eot + srv_test::eot;
    expect += hex("0062 0000") + counted("none.bin") + be32(0) + be32(0x10) + be32(0) + srv_test::eot;
    // The close is sent even though the open failed, so the client's answers need one more end
    // after the error. The routine's own error follows after that.
    expect += hex("0062 0001") + srv_test::eot;
    expect += lo_error(vs::lod_file);
    EXPECT_EQ(srv_test::to_hex(db.run(in, 307)), srv_test::to_hex(expect));
}

TEST(SmartLo, TheFaultRuleSendsPiecesPastTheCount)
{
    lo_db db;
    bytes expect;
    bytes in = with_create({fn_create}, true, &expect);
    in += lo_write(0, "abc") + lo_read_seek(0, 3, 0, 0);
    // The count says 3 but the piece is 5 bytes long: "abc", two zeros, and then the pad that an
    // odd length needs.
    expect += write_reply(3) + hex("0061 0001 00000003 00000005") + bytes("abc\0\0", 5) + hex("00") + srv_test::eot;
    EXPECT_EQ(srv_test::to_hex(db.run(in, 311, 1)), srv_test::to_hex(expect));
}

TEST(SmartLo, TheFaultRuleReadsFromAScript)
{
    // The flag says whether the line parses. A number of 0, a missing number and a missing word
    // "pieces" are all refused.
    const std::vector<std::pair<const char *, bool>> rows = {
        {"lodata pieces 2", true}, {"on stores lodata pieces 1", true}, {"lodata pieces 0", false},
        {"lodata pieces", false},  {"lodata 2", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.first);
        std::vector<vs::fault_rule> rules;
        std::string error;
        EXPECT_EQ(vs::fault_script_parse(r.first, &rules, &error), r.second) << error;
    }
    std::vector<vs::fault_rule> rules;
    std::string error;
    ASSERT_TRUE(vs::fault_script_parse("on b lodata pieces 3\n", &rules, &error));
    // The rule names b, so another name gets 0, the same value that run passes by default for a
    // session without this fault.
    EXPECT_EQ(vs::fault_plan_for(rules, "b").lodata_pieces, 3);
    EXPECT_EQ(vs::fault_plan_for(rules, "a").lodata_pieces, 0);
}

TEST(SmartLo, ColumnsDescribeAsOpaqueTypes)
{
    EXPECT_EQ(vs::declared_type("SMARTBLOB").code, vs::t_sblob);
    EXPECT_EQ(vs::declared_type("CLOB").code, vs::t_sclob);
    EXPECT_EQ(vs::declared_type("SMARTCLOB").len, 72);
    EXPECT_EQ(vs::smart_lo_xid(vs::t_sblob), 10);
    EXPECT_EQ(vs::smart_lo_xid(vs::t_sclob), 11);
    EXPECT_STREQ(vs::smart_lo_type_name(vs::t_sblob), "blob");
    EXPECT_STREQ(vs::smart_lo_type_name(vs::t_sclob), "clob");
    // One byte, a 4-byte length and the 72 bytes of the handle make 77.
    EXPECT_EQ(vs::packed_width(vs::declared_type("SMARTBLOB")), 77);
}

} // namespace

// A client's binary host asks for a BLOB or CLOB column in an opaque form; the column goes
// as described.  Any other column asked for so is refused.
TEST(SmartLoOutput, OpaqueOutputTypesOnlyForLargeObjectColumns)
{
    struct row {
        const char *why;
        const char *select;
        int type;
        bool refused;
    } rows[] = {
        {"a BLOB column as send-receive", "SELECT pic FROM pics", 0x2C, false},
        {"a CLOB column as fixed opaque", "SELECT notes FROM pics", 0x29, false},
        {"a BLOB column as variable opaque", "SELECT pic FROM pics", 0x28, false},
        {"an INTEGER column as send-receive", "SELECT id FROM pics", 0x2C, true},
    };
    for (const row &r : rows) {
        lo_db db;
        // Asks for the column under one of the opaque type codes, named "blob" and 72 bytes long,
        // whichever column is selected; the CLOB row is asked for under that name too.
        const bytes ask = hex("0064 0000 0001") + be16(r.type) + counted("") + counted("blob") + be32(72);
        const bytes out = db.run(hex("0002 0000") + counted(r.select) + hex("0016") + ask + srv_test::eot);
        // Only the presence of the error code is checked, since the rest of the reply differs from
        // column to column.
        EXPECT_EQ(out.find(hex("000D FEE6")) != std::string::npos, r.refused) << r.why << ": " << srv_test::to_hex(out);
    }
}

// The replies of a stream, each read to its SQ_EOT by its kind (lookups, results, transfer
// replies, errors): the first code of each, or 0 where the stream stops making sense.  The
// replies numbered in reads are read replies, their piece lengths long when wide.
std::vector<int> reply_codes(const bytes &out, const std::vector<size_t> &reads = {}, bool wide = false)
{
    std::vector<int> codes;
    size_t at = 0;
    // Both readers give 0 past the end of the stream, so a reply cut short fails the check for its
    // closing code and nothing is read out of range.
    auto s16 = [&](size_t p) { return p + 2 <= out.size() ? short_at(out, p) : 0; };
    auto s32 = [&](size_t p) { return p + 4 <= out.size() ? long_at(out, p) : 0; };
    while (at + 2 <= out.size()) {
        const int code = s16(at);
        at += 2;
        // The number of codes gathered so far is the index of the reply being read. It is needed
        // because read and write replies share the code 0x61 and can't be told apart by their
        // bytes.
        const bool read = std::find(reads.begin(), reads.end(), codes.size()) != reads.end();
        if (code == 0x61 && read) {
            const int32_t n = s32(at + 2);
            at += 6;
            // Runs at least once even for a count of 0, because an empty read still carries a zero
            // piece length. A negative count skips the loop.
            for (int64_t total = 0, first = 1; n >= 0 && (first != 0 || total < n); first = 0) {
                const int32_t len = wide ? s32(at) : s16(at);
                at += wide ? 4 : 2;
                if (len <= 0)
                    break;
                // An odd piece is followed by a pad byte that its length doesn't count: 777 bytes
                // take up 778.
                at += static_cast<size_t>(len) + static_cast<size_t>(len) % 2;
                total += len;
            }
            // A count of -1 is followed by a two-byte error code in place of pieces.
            if (n < 0)
                at += 2;
        } else if (code == 0x65) {
            at += 4;
        } else if (code == 0x61) {
            at += 6;
        } else if (code == 0x0D) {
            at += 6;
            // Skips the error's text: its 2-byte length, the text, and a pad when the length is
            // odd.
            at += 2 + static_cast<size_t>(s16(at)) + static_cast<size_t>(s16(at)) % 2;
        } else if (code == 0x67) {
            const int n = s16(at);
            at += 2;
            for (int i = 0; i < n; ++i) {
                const int type = s16(at);
                at += 6;
                // These two types have a value head 4 bytes longer than the others. For a handle
                // that makes 6 + 4 + 4 for the length + 72 = 86 bytes.
                if (type == 0x28 || type == 0x2B)
                    at += 4;
                if (type == 0x02)
                    at += 4;
                else if (type == 0x11)
                    at += 10;
                else if (type == 0x28)
                    at += 4 + static_cast<size_t>(s32(at));
                else if (type == 0x2B)
                    at += 2 + static_cast<size_t>(s16(at)) + static_cast<size_t>(s16(at)) % 2;
                else
                    return codes.push_back(0), codes;
            }
        } else {
            return codes.push_back(0), codes;
        }
        // A wrong width in any branch above leaves the position off, which shows here as a missing
        // end code, so the list stops with a 0.
        if (s16(at) != 0x0C)
            return codes.push_back(0), codes;
        at += 2;
        codes.push_back(code);
    }
    return codes;
}

// The requests the client writes, as written out by hand, are taken: every routine called
// once on the first object with its lookup before it, with long images and short ones.
TEST(SmartLoGolden, TheClientsRequestsAreTaken)
{
    using lo_golden::calls;
    for (const int32_t version : {311, 303}) {
        SCOPED_TRACE("version " + std::to_string(version));
        lo_db db;
        // The input file must be in place before the session starts, since one of the calls may
        // copy from it.
        mkdir((db.dir + "/lofiles").c_str(), 0700);
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before run.
        std::ofstream(db.dir + "/lofiles/in.bin") << "0123456789";
        bytes in;
        std::vector<int> want;
        int32_t handle = 1001;
        for (const lo_golden::call &c : calls()) {
            // Short arguments are used only at version 303, and only for a call that has them; the
            // rest send the same arguments at both versions.
            const std::vector<lo_golden::bytes> &args = version == 311 || c.args_short.empty() ? c.args_long : c.args_short;
            const lo_golden::bytes e = lo_golden::exec(handle++, args);
            in += lookup(c.routine) + bytes(e.begin(), e.end());
            // One lookup reply and one result reply for each call.
            want.insert(want.end(), {0x65, 0x67});
            // The transfers use descriptor 0, so they can come only after the create has opened
            // it.
            if (c.routine == lo_golden::r_create) {
                // The transfers: a write of nothing, one of 32001 bytes and a read after a
                // seek to the start.
                const lo_golden::bytes none = lo_golden::write_none();
                const bytes data = pattern(32001);
                const lo_golden::bytes big = lo_golden::write_32001(lo_golden::bytes(data.begin(), data.end()));
                const lo_golden::bytes back = lo_golden::read_seek(777, 0, 0);
                in += lo_write(0, "abcdef") + bytes(none.begin(), none.end()) + bytes(big.begin(), big.end()) +
                      bytes(back.begin(), back.end());
                want.insert(want.end(), {0x61, 0x61, 0x61, 0x61});
            }
        }
        const bytes out = db.run(in, version);
        // With the create called first, its lookup and result are replies 0 and 1, the three
        // writes 2 to 4 and the read 5.
        EXPECT_EQ(reply_codes(out, {5}, version == 311), want) << srv_test::to_hex(out);
        // The empty write moves nothing, so the large one starts at position 6, and a read of 777
        // gives 6 + 771 bytes. This counts on pattern(771) being the start of pattern(32001).
        const bytes read_back = "abcdef" + pattern(771);
        EXPECT_NE(out.find(be32(777) + (version == 311 ? be32(777) : be16(777)) + read_back), std::string::npos)
            << "the read after the seek";
        EXPECT_NE(out.find(hex("0061 0002") + be32(32001) + srv_test::eot), std::string::npos) << "the write of 32001";
    }
}

// A write inside the object, made in place, still moves its modification time.
TEST(SmartLoGolden, AWriteInPlaceMovesTheModificationTime)
{
    // Writes, takes the status, goes back to the start, overwrites 3 of the 6 bytes and takes the
    // status again. The object's size stays the same, so only the time can show the second write.
    lo_db db;
    bytes expect;
    bytes in = with_create({fn_create, fn_stat, fn_seek}, true, &expect);
    const bytes stat = exec(1002, {b_int(0), b_bin("vlm_lo_stat", bytes(vs::lo_stat_long, '\0'))});
    in += lo_write(0, "abcdef") + stat + exec(1003, {b_int(0), b_int8(0), b_int(0), b_int8(0)});
    in += lo_write(0, "xyz") + stat + lo_read_seek(0, 10, 0, 0);
    const bytes out = db.run(in);
    // Finds the two status replies by their head and image length. The create's reply begins alike
    // but has a length of 72, so it doesn't match.
    const bytes head = hex("0067 0002") + r_bin(bytes(vs::lo_stat_long, '\0')).substr(0, 14);
    const size_t first = out.find(head);
    const size_t second = first == std::string::npos ? first : out.find(head, first + 1);
    ASSERT_NE(second, std::string::npos) << srv_test::to_hex(out);
    // Reads four bytes as a little-endian word, starting from the highest.
    auto le = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(out[at + static_cast<size_t>(i)]);
        return v;
    };
    const size_t img1 = first + head.size(), img2 = second + head.size();
    // Joins the two words of the time into one number of microseconds, in 64 bits because the
    // seconds times 1000000 don't fit in 32.
    const uint64_t t1 = uint64_t{le(img1 + 24)} * 1000000 + le(img1 + 28);
    const uint64_t t2 = uint64_t{le(img2 + 24)} * 1000000 + le(img2 + 28);
    // Strictly later: both writes can fall in the same second, so a time kept only in whole
    // seconds would fail here.
    EXPECT_GT(t2, t1);
    // "xyz" over the start of "abcdef" gives "xyzdef", still 6 bytes.
    EXPECT_NE(out.find(lodata_read_reply("xyzdef", true, 1)), std::string::npos) << "written in place";
}
