// Buffered SQLI message I/O on a connection: fields are appended to the connection's send
// buffer, which goes to the association layer in one piece when it is full or flushed, and
// taken from the current receive buffer, which one association-layer receive refills when it
// runs dry.  While a request of the thread is outstanding the connection's break callback
// hears about every wait.  Nothing here keeps process-wide state: a buffer block and the
// records it links to are all it touches, so a server can run the same code.
//
// Readers never fail in the caller's face: a receive that fails records the association's
// error and fills the rest of the field with 0xFF bytes (a code reads -1, a length 0xFFFF).
// The receive side is then broken: later reads give 0xFF bytes at once, without asking the
// association again or recording the failure again, until the block is reset.  After a
// failed send the send side is broken: later writes are dropped and flushes answer -1 at
// once.
#ifndef CLIENTRT_SQLRT_SQLI_IO_H
#define CLIENTRT_SQLRT_SQLI_IO_H

#include <cstddef>
#include <cstdint>

#include "decimal.h"
#include "int8.h"
#include "locator.h"
#include "net/asf.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqlitcb.h"

#include <cstring>

struct ostcb;
struct sqli_connection;


// The send and receive buffer block of a connection, allocated zeroed with it.  The
// message writers and readers may put or take a 2-byte field directly at io_wcur or io_rcur
// when io_wspace or io_rcount is at least 2; every operation here keeps the four consistent.
struct sqli_iobuf {
    int32_t io_rcount;          // bytes not yet read in the receive buffer
    int32_t io_wspace;          // bytes still free in the send buffer
    unsigned char *io_rcur;     // next byte to read
    unsigned char *io_wcur;     // next byte to write
    unsigned char *io_rbuf;     // data start of the receive buffer
    unsigned char *io_rmark;    // start of the data of the last refill
    unsigned char *io_wbase;    // data start of the send buffer
    unsigned char *io_wstart;   // first byte not yet handed to the association layer
    asf_callctl io_call;        // the call block of every buffer service of the connection
    rscbufctl *io_wbufobj;      // the send buffer held, or null
    rscbufctl *io_rbufobj;      // the receive buffer held, or null
    sqli_connection *io_conn;   // the owner: capability word and break callback
    ostcb *io_ostcb;            // the OS block of the thread the connection is current in
    int16_t *io_reqflag;        // the thread's request-in-progress flag
    int32_t io_fltmode;         // 1: IEEE values big-endian; 0 and 2: little-endian
    int32_t io_wcap;            // capacity of the send buffer held
    int32_t io_wbroken;         // 1 after a failed send, until the block is reset
    int32_t io_rbroken;         // 1 after a failed receive, until the block is reset
    uint32_t io_wturn;          // send buffers taken so far: a mark's bytes went out when it moved
    // 1 for a peer that may hand several replies over in one buffer (the tests' scripted
    // peer): bytes left behind a reply's SQ_EOT are then judged at the next request only.
    // A server sends nothing behind SQ_EOT until the next request comes.
    int32_t io_peer_queues;
};

// A send position to take back to: a request that fails while it is being written leaves
// none of itself behind for the next one to carry.
struct sqli_wmark {
    unsigned char *cur;
    int32_t space;
    uint32_t turn;
};
inline sqli_wmark sqli_wmark_of(const sqli_iobuf *io) { return {io->io_wcur, io->io_wspace, io->io_wturn}; }
// Drops what was written after m, unless part of it was sent already (or the send side broke).
// Whether it was dropped.
inline bool sqli_wtake_back(sqli_iobuf *io, const sqli_wmark &m)
{
    if (io->io_wturn != m.turn || io->io_wbroken != 0 || io->io_wcur < m.cur)
        return false;
    io->io_wcur = m.cur;
    io->io_wspace = m.space;
    return true;
}

// Whether the last receive failed: the receive buffer is gone and nothing is left to read,
// so every later read only records the failure again.
inline bool sqli_recv_failed(const sqli_iobuf *io) { return io->io_rbuf == nullptr && io->io_rcount <= 0; }

// Writers.  Each appends its field, flushing whenever the send buffer is full.  The small
// ones are inline: a field that fits the send buffer whole goes straight to io_wcur (a
// broken send side has no space, so it always takes the general path).
void sqli_write_split(const void *bytes, size_t count, sqli_iobuf *io);   // the general path

// Moves the send cursors past n bytes written at o, from the cursor and space read before
// the bytes were: the compiler need not read them again after stores that might alias them,
// so consecutive fields keep them in registers.
inline void sqli_wadvance(sqli_iobuf *io, unsigned char *o, int32_t space, size_t n)
{
    io->io_wcur = o + n;
    io->io_wspace = space - static_cast<int32_t>(n);
}

inline void sqli_write(const void *bytes, size_t count, sqli_iobuf *io)
{
    unsigned char *const o = io->io_wcur;
    const int32_t space = io->io_wspace;
    if (space > 0 && count <= static_cast<size_t>(space)) {
        if (count != 0) {
            std::memcpy(o, bytes, count);
            sqli_wadvance(io, o, space, count);
        }
        return;
    }
    sqli_write_split(bytes, count, io);
}

void sqli_putrawbytes(const void *bytes, size_t count, sqli_iobuf *io);
void sqli_putbytes(const void *bytes, size_t count, sqli_iobuf *io);   // pad after odd count
// A counted string; -1 with nothing written when count does not fit its 2-byte length.
int32_t sqli_putstring_split(const void *bytes, size_t count, sqli_iobuf *io);

inline int32_t sqli_putstring(const void *bytes, size_t count, sqli_iobuf *io)
{
    // The whole field in place when it fits: length, bytes, pad.
    const size_t field = SQLI_SHORT_SIZE + count + (count & 1);
    unsigned char *const o = io->io_wcur;
    const int32_t space = io->io_wspace;
    if (count <= SQLI_COUNT_MAX && space > 0 && field <= static_cast<size_t>(space)) {
        sqli_enc_short(static_cast<int32_t>(count), o);
        if (count <= 16)
            sqli_copy_small(o + SQLI_SHORT_SIZE, static_cast<const unsigned char *>(bytes), count);
        else
            std::memcpy(o + SQLI_SHORT_SIZE, bytes, count);
        if ((count & 1) != 0)
            o[SQLI_SHORT_SIZE + count] = 0;
        sqli_wadvance(io, o, space, field);
        return 0;
    }
    return sqli_putstring_split(bytes, count, io);
}
void sqli_putpad(sqli_iobuf *io);
void sqli_putchar(int32_t value, sqli_iobuf *io);

// A fixed-size field of N bytes that Enc encodes: in place when the send buffer has room
// for it whole, else from a local copy through the general path.
template <size_t N, auto Enc, typename V> inline void sqli_put_fixed(V value, sqli_iobuf *io)
{
    unsigned char *const o = io->io_wcur;
    const int32_t space = io->io_wspace;
    if (space >= static_cast<int32_t>(N)) {
        Enc(value, o);
        sqli_wadvance(io, o, space, N);
        return;
    }
    unsigned char field[N];
    Enc(value, field);
    sqli_write_split(field, sizeof field, io);
}

inline void sqli_putshort(int32_t value, sqli_iobuf *io)
{
    sqli_put_fixed<SQLI_SHORT_SIZE, sqli_enc_short>(value, io);
}

inline void sqli_putushort(int32_t value, sqli_iobuf *io) { sqli_putshort(value, io); }

inline void sqli_putlong(int32_t value, sqli_iobuf *io)
{
    sqli_put_fixed<SQLI_LONG_SIZE, sqli_enc_long>(value, io);
}

inline void sqli_putint8(const vlm_int8_t *value, sqli_iobuf *io)
{
    sqli_put_fixed<SQLI_INT8_SIZE, sqli_enc_int8>(value, io);
}

void sqli_putfloat(double value, sqli_iobuf *io);
void sqli_putdouble(double value, sqli_iobuf *io);
// -1 with nothing written for a value whose digit count is out of range.
int32_t sqli_putdecimal_split(const dec_t *value, sqli_iobuf *io);

inline int32_t sqli_putdecimal(const dec_t *value, sqli_iobuf *io)
{
    // Encoded in place when the longest field fits the send buffer.
    unsigned char *const o = io->io_wcur;
    const int32_t space = io->io_wspace;
    if (space >= SQLI_DECIMAL_MAX_FIELD) {
        size_t n = sqli_enc_decimal_plain(value, o);
        if (n == 0 && (n = sqli_enc_decimal(value, o, SQLI_DECIMAL_MAX_FIELD)) == 0)
            return -1;
        sqli_wadvance(io, o, space, n);
        return 0;
    }
    return sqli_putdecimal_split(value, io);
}
void sqli_puttblob(const tblob *value, sqli_iobuf *io);
// A collection or row value (a vlm_collection_t) as its image, with identifier fields of
// 128 bytes when the connection's capability word has 0x200 and 18 otherwise, and a pad
// byte after an odd length; the data as they stand (materialise first).  0, or -1 with
// nothing written for a null value.
int32_t sqli_putcollection(const void *value, sqli_iobuf *io);

// Records a malformed field from the peer (-408), unless an error is recorded already.
void sqli_io_malformed();

// Readers.  The small ones are inline: a field that lies whole in the receive buffer is taken
// from io_rcur; the general path refills.
void sqli_read_split(void *target, size_t count, sqli_iobuf *io);      // the general path

// Moves the receive cursors past n bytes at p, from the cursor and count read before the
// field was taken; written after the field's value, so that stores into the target that
// might alias them do not make the next field read them again.
inline void sqli_radvance(sqli_iobuf *io, unsigned char *p, int32_t left, size_t n)
{
    io->io_rcur = p + n;
    io->io_rcount = left - static_cast<int32_t>(n);
}
void sqli_getbytes_split(void *target, size_t count, sqli_iobuf *io);

inline void sqli_read(void *target, size_t count, sqli_iobuf *io)
{
    unsigned char *const p = io->io_rcur;
    const int32_t left = io->io_rcount;
    if (left > 0 && count <= static_cast<size_t>(left)) {
        if (count != 0) {
            std::memcpy(target, p, count);
            sqli_radvance(io, p, left, count);
        }
        return;
    }
    sqli_read_split(target, count, io);
}

int32_t sqli_getchar(sqli_iobuf *io);

// count bytes, then the pad byte after an odd count.
inline void sqli_getbytes(void *target, size_t count, sqli_iobuf *io)
{
    const size_t padded = count + (count & 1);
    unsigned char *const p = io->io_rcur;
    const int32_t left = io->io_rcount;
    if (left > 0 && padded <= static_cast<size_t>(left)) {
        if (count <= 16)
            sqli_copy_small(static_cast<unsigned char *>(target), p, count);
        else
            std::memcpy(target, p, count);
        sqli_radvance(io, p, left, padded);
        return;
    }
    sqli_getbytes_split(target, count, io);
}

// The 2 or 4 bytes of a fixed-size field in one piece: in the receive buffer when they are
// all there, else gathered into local.
template <size_t N> const unsigned char *sqli_field_view(sqli_iobuf *io, unsigned char (&local)[N])
{
    unsigned char *const p = io->io_rcur;
    const int32_t left = io->io_rcount;
    if (left >= static_cast<int32_t>(N)) {
        sqli_radvance(io, p, left, N);
        return p;
    }
    sqli_read_split(local, N, io);
    return local;
}

inline int32_t sqli_getshort(sqli_iobuf *io)
{
    unsigned char local[SQLI_SHORT_SIZE];
    return sqli_dec_short(sqli_field_view(io, local));
}

inline int32_t sqli_getushort(sqli_iobuf *io)
{
    unsigned char local[SQLI_SHORT_SIZE];
    return sqli_dec_ushort(sqli_field_view(io, local));
}

inline int32_t sqli_getlong(sqli_iobuf *io)
{
    unsigned char local[SQLI_LONG_SIZE];
    return sqli_dec_long(sqli_field_view(io, local));
}

// Bytes that hold no INT8 value leave the target untouched and record -408.
inline void sqli_getint8(vlm_int8_t *target, sqli_iobuf *io)
{
    unsigned char *const p = io->io_rcur;
    const int32_t left = io->io_rcount;
    int32_t rc;
    if (left >= SQLI_INT8_SIZE) {
        rc = sqli_dec_int8(p, target);
        sqli_radvance(io, p, left, SQLI_INT8_SIZE);
    } else {
        unsigned char local[SQLI_INT8_SIZE];
        sqli_read_split(local, sizeof local, io);
        rc = sqli_dec_int8(local, target);
    }
    if (rc != 0)
        sqli_io_malformed();
}

double sqli_getfloat(sqli_iobuf *io);
double sqli_getdouble(sqli_iobuf *io);
// Length 0xFFFF: nothing more is read and the target stays.  A length over 20, or packed
// bytes that hold no value: the field is skipped whole, the target stays, -408 is recorded.
void sqli_getdecimal_split(dec_t *target, sqli_iobuf *io);

inline void sqli_getdecimal(dec_t *target, sqli_iobuf *io)
{
    // A field that lies whole in the receive buffer is read where it is; the bounded reader
    // sees only its bytes.
    unsigned char *const p = io->io_rcur;
    const int32_t left = io->io_rcount;
    if (left >= SQLI_SHORT_SIZE) {
        const auto n = static_cast<size_t>(sqli_dec_ushort(p));
        const size_t total = SQLI_SHORT_SIZE + n + (n & 1);
        if (n <= SQLI_DECIMAL_MAX_PACKED && total <= static_cast<size_t>(left)) {
            sqli_rd rd;
            sqli_rd_init(&rd, p, total);
            int32_t present = 0;
            const int32_t rc = sqli_rd_decimal(&rd, target, &present);
            sqli_radvance(io, p, left, total);
            if (rc != SQLI_RD_OK)
                sqli_io_malformed();
            return;
        }
    }
    sqli_getdecimal_split(target, io);
}
void sqli_gettblob(tblob *target, sqli_iobuf *io);

// Skips: count bytes and one more for an odd count; count 2-byte fields; count TEXT/BYTE
// value streams (0, or -1 at the first message that is no SQ_BLOB).  Counts of 0 or less
// skip nothing.
void sqli_skip(int64_t count, sqli_iobuf *io);
void sqli_skip_exact(uint64_t count, sqli_iobuf *io);   // exactly count bytes, no pad
void sqli_skipshorts(int64_t count, sqli_iobuf *io);
int32_t sqli_skipblobs(int32_t count, sqli_iobuf *io);

// Sends the filled part of the send buffer and takes a fresh one: 0 or -1 (recorded).
int32_t sqli_flush(sqli_iobuf *io);
// Empties the receive side and the send cursors and takes a send buffer when none is held:
// 0 or -1 (recorded).
int32_t sqli_iobuf_reset(sqli_iobuf *io);
// Tells the connection's break callback of a wait (1 before, 2 at each time limit, 0 after)
// while a request of the thread is outstanding.
void sqli_break_notify(sqli_iobuf *io, int32_t status);

// The thread's current connection's buffer block, or null.
sqli_iobuf *sqli_cur_iobuf(const sqlitcb *s);
// Ends a request batch on the current connection: SQ_EOT, flush, request flag 1.  The
// flush's result, or -1 without a current connection.
int32_t _sqs_eot(sqlitcb *s);
// Makes the thread's scratch buffer hold at least count bytes: 0, or -406 (recorded) when
// it cannot grow, the buffer then staying as it was.
int32_t sqli_scratch_reserve(size_t count, sqlitcb *s);

// The wire trace's view of the I/O.
bool sqlidebug_on();
void sqlidebug_send(const unsigned char *bytes, int32_t count, ostcb *os, sqli_iobuf *io);
void sqlidebug_recv(int32_t count, const unsigned char *bytes, ostcb *os, sqli_iobuf *io);
void sqlidebug_version(int32_t version, sqlitcb *s);

#endif
