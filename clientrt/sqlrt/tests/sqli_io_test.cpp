// The field I/O over a scripted association: every read edge case run at every way of
// cutting the reply into received buffers, and the writers against hand-written wire bytes
// at every send-buffer size.
#include "sqlrt/tests/sqli_script.h"

#include "core/tests/rt_fixture.h"
#include "sqlrt/wire/sqli_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using sqli_script::bytes;
using sqli_script::session;

const bytes marker = {0x7E, 0x5A};   // follows every case: the stream must still be in step

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the characters alone, without a terminator, so a case must add its own length and pad
// where the wire has them.
bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

dec_t dec_of(int32_t v)
{
    dec_t d{};
    deccvint(v, &d);
    return d;
}

// Starts with the largest field possible and cuts it to the size the encoder returns. The field
// holds the length word, the packed bytes and the pad, so the read cases built from it are round
// trips and not hand-written bytes.
bytes dec_field(const dec_t &d)
{
    bytes out(SQLI_DECIMAL_MAX_FIELD);
    out.resize(sqli_enc_decimal(&d, out.data(), out.size()));
    return out;
}

// A read case: the reply bytes (the marker is added) and what reading them must give.
struct read_case {
    const char *what;
    bytes wire;
    // Selects the byte order of floats for the case; run() puts it into the I/O block before the
    // first read.
    int32_t fltmode;
    std::function<void(sqli_iobuf *)> check;
    int32_t sqlcode = 0;   // what the reads leave in the sqlca
};

std::vector<read_case> read_cases()
{
    // A value loaded into the target beforehand. Cases that must not store anything compare
    // against it afterwards, which a zeroed target could not show as clearly.
    const dec_t kept = dec_of(77);
    std::vector<read_case> v;
    // The same two bytes are sent twice, so the only difference between the results is the sign
    // extension of the reader used.
    v.push_back({"FF FF reads as -1 signed and 65535 unsigned", {0xFF, 0xFF, 0xFF, 0xFF}, 0,
                 [](sqli_iobuf *io) {
                     EXPECT_EQ(sqli_getshort(io), -1);
                     EXPECT_EQ(sqli_getushort(io), 65535);
                 }});
    // The second value has its top bit set, to show that the four bytes are put together without
    // losing the sign.
    v.push_back({"a long, whatever buffers it spans", {0x12, 0x34, 0x56, 0x78, 0x80, 0, 0, 1}, 0,
                 [](sqli_iobuf *io) {
                     EXPECT_EQ(sqli_getlong(io), 0x12345678);
                     EXPECT_EQ(sqli_getlong(io), static_cast<int32_t>(0x80000001u));
                 }});
    // 0x80 must come back as 128 and not as a negative number, and the second byte must follow
    // directly: single bytes carry no pad of their own.
    v.push_back({"a byte", {0x80, 0x01}, 0, [](sqli_iobuf *io) {
                     EXPECT_EQ(sqli_getchar(io), 0x80);
                     EXPECT_EQ(sqli_getchar(io), 1);
                 }});
    for (int32_t mode : {0, 2})
        v.push_back({"1.0f little-endian under float formats 0 and 2", {0x00, 0x00, 0x80, 0x3F}, mode,
                     [](sqli_iobuf *io) { EXPECT_EQ(sqli_getfloat(io), 1.0); }});
    v.push_back({"1.0f big-endian under float format 1", {0x3F, 0x80, 0x00, 0x00}, 1,
                 [](sqli_iobuf *io) { EXPECT_EQ(sqli_getfloat(io), 1.0); }});
    v.push_back({"1.0 big-endian under float format 1", {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 1,
                 [](sqli_iobuf *io) { EXPECT_EQ(sqli_getdouble(io), 1.0); }});
    v.push_back({"1.0 little-endian under float format 0", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 0,
                 [](sqli_iobuf *io) { EXPECT_EQ(sqli_getdouble(io), 1.0); }});
    // Ten bytes: a 2-byte sign, then two 4-byte words, with the one that lands in data[0] first.
    // Here the sign is 1 and the words are 1 and 0.
    v.push_back({"INT8 1", {0x00, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0}, 0, [](sqli_iobuf *io) {
                     vlm_int8_t i{};
                     sqli_getint8(&i, io);
                     EXPECT_EQ(i.sign, 1);
                     EXPECT_EQ(i.data[0], 1u);
                     EXPECT_EQ(i.data[1], 0u);
                 }});
    // The sign word 5 is no valid sign. The reader must still take all ten bytes, so that the
    // marker is found where it belongs, but it leaves the 42 in place and sets -408.
    v.push_back({"INT8 bytes with no value leave the target", {0x00, 0x05, 0, 0, 0, 1, 0, 0, 0, 0}, 0,
                 [](sqli_iobuf *io) {
                     vlm_int8_t i{};
                     i.sign = 1;
                     i.data[0] = 42;
                     sqli_getint8(&i, io);
                     EXPECT_EQ(i.data[0], 42u);
                 },
                 -408});
    // The length 0xFFFF has no packed bytes and no pad after it. The reader must stop after two
    // bytes, leave the target alone and set no error.
    v.push_back({"DECIMAL length 0xFFFF reads the length alone", {0xFF, 0xFF}, 0, [kept](sqli_iobuf *io) {
                     dec_t d = kept;
                     sqli_getdecimal(&d, io);
                     EXPECT_EQ(deccmp(&d, &kept), 0);
                 }});
    const dec_t odd = dec_of(1234);   // three packed bytes and a pad
    v.push_back({"DECIMAL of odd length with its pad", dec_field(odd), 0, [odd](sqli_iobuf *io) {
                     dec_t d{};
                     sqli_getdecimal(&d, io);
                     EXPECT_EQ(deccmp(&d, &odd), 0);
                 }});
    // The target starts at 5, so a reader that stored nothing would be caught.
    const dec_t zero = dec_of(0);     // one packed byte: read as one, with its pad
    v.push_back({"DECIMAL of one packed byte", dec_field(zero), 0, [zero](sqli_iobuf *io) {
                     dec_t d = dec_of(5);
                     sqli_getdecimal(&d, io);
                     EXPECT_EQ(deccmp(&d, &zero), 0);
                 }});
    // A length of 21 is odd, so 22 bytes follow with the pad. All of them must be skipped although
    // none is stored, or the marker would be read from the middle of the number.
    bytes long_dec = {0x00, 21};
    long_dec.resize(2 + 22, 0xC1);
    v.push_back({"DECIMAL longer than 20 bytes is skipped whole", long_dec, 0,
                 [kept](sqli_iobuf *io) {
                     dec_t d = kept;
                     sqli_getdecimal(&d, io);
                     EXPECT_EQ(deccmp(&d, &kept), 0);
                 },
                 -408});
    v.push_back({"padded bytes of odd count take their pad", {'a', 'b', 'c', 0xEE}, 0, [](sqli_iobuf *io) {
                     char got[3];
                     sqli_getbytes(got, 3, io);
                     EXPECT_EQ(std::string(got, 3), "abc");
                 }});
    v.push_back({"a counted string", cat({{0x00, 0x03}, text("xyz"), {0x00}}), 0, [](sqli_iobuf *io) {
                     const int32_t n = sqli_getushort(io);
                     ASSERT_EQ(n, 3);
                     char got[3];
                     sqli_getbytes(got, 3, io);
                     EXPECT_EQ(std::string(got, 3), "xyz");
                 }});
    // Byte skips round up to an even count, so 5 takes 6 while 300 stays 300. A skip counted in
    // shorts takes exactly twice its count.
    v.push_back({"a skip of 5 takes 6", bytes(6, 0x11), 0, [](sqli_iobuf *io) { sqli_skip(5, io); }});
    v.push_back({"a skip of 300 takes 300", bytes(300, 0x22), 0, [](sqli_iobuf *io) { sqli_skip(300, io); }});
    v.push_back({"a skip of 3 shorts takes 6", bytes(6, 0x33), 0, [](sqli_iobuf *io) { sqli_skipshorts(3, io); }});
    // Each byte is 0x10 plus its offset, so a field's value tells where it was read from.
    // tb_volume, for example, starts with 0x2C, which is offset 28, and tb_reserved4 with 0x44,
    // which is offset 52. A field read from the wrong place cannot match by chance.
    bytes image;
    for (int i = 0; i < 56; ++i)
        image.push_back(static_cast<unsigned char>(0x10 + i));
    v.push_back({"a tblob, whatever offset it is cut at", image, 0, [](sqli_iobuf *io) {
                     tblob t{};
                     sqli_gettblob(&t, io);
                     EXPECT_EQ(t.tb_fd, 0x1011);
                     EXPECT_EQ(t.tb_coloff, 0x1213);
                     EXPECT_EQ(t.tb_tblspace, 0x14151617);
                     EXPECT_EQ(t.tb_volume, 0x2C2D2E2F);
                     EXPECT_EQ(t.tb_medium, 0x3031);
                     EXPECT_EQ(t.tb_flags, 0x3637);
                     EXPECT_EQ(t.tb_reserved1, 0x38393A3B);
                     EXPECT_EQ(t.tb_reserved4, 0x44454647);
                 }});
    // Each value is a series of runs, each run being the code 0x0027, a length and the bytes with
    // a pad if odd. A run of length 0 ends the value. The first value has runs of 3 and 2, the
    // second a single run of 1.
    v.push_back({"two TEXT values of SQ_BLOB runs are skipped",
                 cat({{0x00, 0x27, 0x00, 0x03}, text("abc"), {0x00}, {0x00, 0x27, 0x00, 0x02}, text("de"),
                      {0x00, 0x27, 0x00, 0x00}, {0x00, 0x27, 0x00, 0x01}, text("z"), {0x00},
                      {0x00, 0x27, 0x00, 0x00}}),
                 0, [](sqli_iobuf *io) { EXPECT_EQ(sqli_skipblobs(2, io), 0); }});
    // The run of 2 is skipped, then 0x000C turns up where a code is due. That code is consumed
    // before -1 is returned, as the marker is expected right behind it.
    v.push_back({"a code other than SQ_BLOB ends the skip with -1",
                 cat({{0x00, 0x27, 0x00, 0x02}, text("ab"), {0x00, 0x0C}}), 0,
                 [](sqli_iobuf *io) { EXPECT_EQ(sqli_skipblobs(1, io), -1); }});
    return v;
}

class FieldIO : public rt_test::Runtime {
protected:
    // Runs a case on the reply cut as given: the reads must give the case's values, leave
    // its sqlcode, take every byte of the case and leave the marker to read.
    void run(const read_case &c, session &sess, const std::vector<size_t> &cuts)
    {
        // Clears the sqlca first, because a case that ends in -408 would otherwise leave its code
        // for the next one to find.
        _sqclrca(sess.thread);
        // The session is shared by all cases, so it is attached anew for each run, before the
        // float format and the script are set on it.
        sess.attach();
        sess.io.io_fltmode = c.fltmode;
        sess.play(cat({c.wire, marker}), cuts);
        c.check(&sess.io);
        EXPECT_EQ(*fnsqlcode(), c.sqlcode);
        // Reads the marker as one number. One byte too many or too few taken by the case shifts it
        // and gives something else.
        EXPECT_EQ(sqli_getushort(&sess.io), 0x7E5A) << "the stream is out of step";
        // Together with the next check this shows that nothing is left in the received buffer or
        // in the script, so the next run starts clean.
        EXPECT_EQ(sess.io.io_rcount, 0);
        EXPECT_EQ(sess.unread(), 0u);
    }
};

TEST_F(FieldIO, EveryReadCaseAtEveryCut)
{
    session sess;
    for (const read_case &c : read_cases()) {
        const size_t len = c.wire.size() + marker.size();
        // Includes both ends: a cut at 0 and one after the last byte, as well as cuts inside the
        // marker.
        for (size_t at = 0; at <= len; ++at) {
            SCOPED_TRACE(std::string(c.what) + ", one cut at " + std::to_string(at));
            run(c, sess, {at});
        }
        for (size_t chunk = 1; chunk <= len; ++chunk) {
            SCOPED_TRACE(std::string(c.what) + ", buffers of " + std::to_string(chunk));
            sess.d.cuts.clear();
            std::vector<size_t> cuts;
            // A case of 4 bytes plus the marker is 6 long: chunks of 1 give cuts at 1 to 5, chunks
            // of 4 a single cut at 4, and a chunk of 6 no cut at all.
            for (size_t at = chunk; at < len; at += chunk)
                cuts.push_back(at);
            run(c, sess, cuts);
        }
    }
}

// ---- Writers ----

struct write_case {
    const char *what;
    int32_t fltmode;
    std::function<void(sqli_iobuf *)> write;
    bytes wire;
};

// The expected bytes are written out by hand, so an error shared by a writer and its reader would
// still show here. The tblob has negative and large values in some fields and leaves the others
// zero.
std::vector<write_case> write_cases()
{
    tblob t{};
    t.tb_fd = 0x0102;
    t.tb_coloff = -2;
    t.tb_tblspace = 0x03040506;
    t.tb_start = 1;
    t.tb_end = 0x7FFFFFFF;
    t.tb_size = -1;
    t.tb_medium = 0x0708;
    t.tb_flags = 2;
    t.tb_reserved4 = 0x090A0B0C;
    // The first 20 bytes are the fields from tb_fd to tb_size. The zeros up to 32 are fields not
    // set, then tb_medium sits at 32, tb_flags at 38 and tb_reserved4 at 52, the same offsets that
    // the read case proves.
    bytes image = {0x01, 0x02, 0xFF, 0xFE, 0x03, 0x04, 0x05, 0x06, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF,
                   0xFF, 0xFF, 0xFF, 0xFF};
    image.resize(32, 0);
    image.insert(image.end(), {0x07, 0x08, 0, 0, 0, 0, 0x00, 0x02});
    image.resize(52, 0);
    image.insert(image.end(), {0x09, 0x0A, 0x0B, 0x0C});
    vlm_int8_t one{};
    one.sign = 1;
    one.data[0] = 1;
    // 1234 is packed as the digit pairs 12 and 34, which are 0x0C and 0x22, behind a leading byte
    // 0xC2. That makes three packed bytes, so a pad is needed.
    const dec_t odd = dec_of(1234);
    return {
        {"short -1 and ushort 65535 write the same bytes", 0,
         [](sqli_iobuf *io) { sqli_putshort(-1, io); sqli_putushort(65535, io); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a long", 0, [](sqli_iobuf *io) { sqli_putlong(0x12345678, io); }, {0x12, 0x34, 0x56, 0x78}},
        {"a counted string of 0 has no pad", 0, [](sqli_iobuf *io) { sqli_putstring("", 0, io); }, {0, 0}},
        {"a counted string of 3 takes 2 + 3 + 1", 0, [](sqli_iobuf *io) { sqli_putstring("abc", 3, io); },
         {0, 3, 'a', 'b', 'c', 0}},
        {"padded and raw bytes", 0,
         [](sqli_iobuf *io) { sqli_putbytes("ab", 2, io); sqli_putbytes("c", 1, io); sqli_putrawbytes("d", 1, io); },
         {'a', 'b', 'c', 0, 'd'}},
        {"a byte and a pad", 0, [](sqli_iobuf *io) { sqli_putchar(0x1FF, io); sqli_putpad(io); }, {0xFF, 0}},
        {"1.0f big-endian under float format 1", 1, [](sqli_iobuf *io) { sqli_putfloat(1.0, io); },
         {0x3F, 0x80, 0x00, 0x00}},
        {"1.0f little-endian under float format 0", 0, [](sqli_iobuf *io) { sqli_putfloat(1.0, io); },
         {0x00, 0x00, 0x80, 0x3F}},
        {"1.0f little-endian under float format 2", 2, [](sqli_iobuf *io) { sqli_putfloat(1.0, io); },
         {0x00, 0x00, 0x80, 0x3F}},
        {"1.0 both ways", 1, [](sqli_iobuf *io) { sqli_putdouble(1.0, io); io->io_fltmode = 0; sqli_putdouble(1.0, io); },
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"INT8 1", 0, [one](sqli_iobuf *io) { sqli_putint8(&one, io); }, {0x00, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0}},
        {"DECIMAL 1234: length, packed form, pad", 0,
         [odd](sqli_iobuf *io) { EXPECT_EQ(sqli_putdecimal(&odd, io), 0); }, {0x00, 0x03, 0xC2, 0x0C, 0x22, 0x00}},
        {"a tblob field by field", 0, [t](sqli_iobuf *io) { sqli_puttblob(&t, io); }, image},
        {"a counted string too long for its length writes nothing", 0,
         [](sqli_iobuf *io) {
             // The count on the wire has two bytes and can hold at most 65535, so 65536 characters
             // are refused with -1. The short written afterwards must be the first thing in the
             // stream, which proves that neither a count nor any characters went out before the
             // refusal.
             const std::string big(65536, 'x');
             EXPECT_EQ(sqli_putstring(big.data(), big.size(), io), -1);
             sqli_putshort(7, io);
         },
         {0x00, 0x07}},
    };
}

TEST_F(FieldIO, WritersGiveTheirBytesAtEverySendBufferSize)
{
    for (const write_case &c : write_cases()) {
        // With a capacity of 1 even a short is split over two sends, and the odd sizes split
        // longer fields at changing places. 4096 holds each case whole.
        for (size_t cap : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{16}, size_t{4096}}) {
            SCOPED_TRACE(std::string(c.what) + ", send buffers of " + std::to_string(cap));
            // A new session for each pair gives the wanted capacity and an empty record of sends.
            // It also undoes the change that one case makes to the float format while writing.
            session sess(cap);
            sess.io.io_fltmode = c.fltmode;
            c.write(&sess.io);
            // What does not fill a buffer stays in it until the flush, so the stream is complete
            // only after this call.
            ASSERT_EQ(sqli_flush(&sess.io), 0);
            EXPECT_EQ(sess.d.sent_stream, c.wire);
            for (const bytes &b : sess.d.sent)
                EXPECT_LE(b.size(), cap);
            // After the flush the whole capacity is free again and the write position is back at
            // the start of the buffer.
            EXPECT_EQ(sess.io.io_wspace, static_cast<int32_t>(cap));
            EXPECT_EQ(sess.io.io_wcur, sess.io.io_wbase);
            EXPECT_EQ(*fnsqlcode(), 0);
        }
    }
}

// The request is SQ_VERSION, 0x0035, closed by SQ_EOT, 0x000C. Ending it flushes the buffer and
// marks a request as active; with no current connection the call returns -1.
TEST_F(FieldIO, EndOfRequestSendsEotAndMarksTheRequest)
{
    session sess;
    sqli_putshort(SQ_VERSION, &sess.io);
    EXPECT_EQ(_sqs_eot(sess.thread), 0);
    EXPECT_EQ(sess.d.sent_stream, (bytes{0x00, 0x35, 0x00, 0x0C}));
    EXPECT_EQ(sess.thread->req_active, 1);
    sess.thread->cur_conn = nullptr;
    EXPECT_EQ(_sqs_eot(sess.thread), -1);
}

// Reset is called with both sides in use: two of the four received bytes are still unread and a
// short waits to be sent. Afterwards no unread bytes are counted, the full 8 bytes of send space
// are free, and the call block is set to synchronous with a timeout of -1.
TEST_F(FieldIO, ResetEmptiesTheReceiveSideAndTakesASendBuffer)
{
    session sess(8);
    sess.play({1, 2, 3, 4});
    EXPECT_EQ(sqli_getshort(&sess.io), 0x0102);
    sqli_putshort(5, &sess.io);
    EXPECT_EQ(sqli_iobuf_reset(&sess.io), 0);
    EXPECT_EQ(sess.io.io_rcount, 0);
    EXPECT_EQ(sess.io.io_rcur, nullptr);
    EXPECT_EQ(sess.io.io_wcur, sess.io.io_wbase);
    EXPECT_EQ(sess.io.io_wspace, 8);
    EXPECT_EQ(sess.io.io_call.flags, ASF_CALL_SYNC);
    EXPECT_EQ(sess.io.io_call.timeout, -1);
}

TEST_F(FieldIO, ScratchBufferGrowsBy512AndKeepsItselfWhenItCannot)
{
    session sess;
    sqlitcb *s = sess.thread;
    struct step {
        size_t need;
        int32_t cap;
    };
    // The need is rounded up to a multiple of 512: 513 gives 1024 and 2000 gives 2048. The last
    // step asks for 10 and keeps 2048, so the buffer does not shrink.
    for (const step &st : {step{1, 512}, step{512, 512}, step{513, 1024}, step{2000, 2048}, step{10, 2048}}) {
        EXPECT_EQ(sqli_scratch_reserve(st.need, s), 0);
        EXPECT_EQ(s->scratch_cap, st.cap) << st.need;
        ASSERT_NE(s->scratch, nullptr);
    }
    // Fills the whole buffer, so that its last byte, 2047, can show whether the contents survived
    // a move or a failed attempt.
    std::memset(s->scratch, 'q', 2048);
    char *before = s->scratch;
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        shot.arm();
        const int32_t rc = sqli_scratch_reserve(5000, s);
        // Disarmed before the checks, so that an allocation made by the test framework itself
        // cannot take the fault.
        shot.disarm();
        if (!shot.fired()) {
            EXPECT_EQ(rc, 0);
            EXPECT_GE(s->scratch_cap, 5000);
            EXPECT_EQ(s->scratch[2047], 'q') << "the bytes held move with the buffer";
            return;
        }
        EXPECT_EQ(rc, -406);
        EXPECT_EQ(*fnsqlcode(), -406);
        // A failed growth must leave pointer, capacity and contents as they were. A caller can go
        // on using the old buffer, and the next attempt starts from the same state.
        EXPECT_EQ(s->scratch, before);
        EXPECT_EQ(s->scratch_cap, 2048);
        EXPECT_EQ(s->scratch[2047], 'q');
    });
}

} // namespace
