// SQ_LODATA: the bytes of an open large object.  The request: operation (0 read, 1 read
// after a seek, 2 write, 3 write after a seek), descriptor, count, piece limit, for 1 and 3
// an INT8 offset and a whence, for 2 and 3 the data in pieces (one piece of 0 for a count
// of 0).  A read is answered with its count and the bytes in pieces of at most the limit,
// their lengths longs with capability 0x2000; a failed one with -1 and a detail.  Each reply
// names the operation it answers after its code.  A write
// is answered with the count written, or a negative detail followed, with capability
// 0x2000, by the count written before the failure.
#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "sql_smartlo.h"
#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace vs {

namespace {

constexpr int32_t piece_max = 32000;
constexpr int32_t op_read = 0, op_read_seek = 1, op_write = 2, op_write_seek = 3;

} // namespace

bool smart_objects::lodata(wire_in &in, sqlite3 *db, const wire_form &form, wire_out &out, bool *malformed)
{
    *malformed = false;
    int32_t op, fd, count, limit, whence = 0;
    if (!in.short16(&op) || !in.short16(&fd) || !in.long32(&count) || !in.short16(&limit))
        return false;
    if (op < op_read || op > op_write_seek || limit < 1 || limit > piece_max) {
        *malformed = true;
        return false;
    }
    const bool seek = op == op_read_seek || op == op_write_seek;
    const bool writing = op == op_write || op == op_write_seek;
    bool offset_ok = true;
    int64_t offset = 0;
    if (seek) {
        unsigned char b[SQLI_INT8_SIZE];
        if (!in.take(b, sizeof b) || !in.short16(&whence))
            return false;
        // The field has its size whatever it holds: one that is no offset, or one past
        // 2^63 - 1, fails the read or write, and the stream stays in place.
        vlm_int8_t x{};
        const bool read = sqli_dec_int8(b, &x) == 0;
        const uint64_t mag = (static_cast<uint64_t>(x.data[1]) << 32) | x.data[0];
        offset_ok = read && x.sign != 0 && mag <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        if (offset_ok)
            offset = x.sign < 0 ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
    }
    std::string data;
    if (writing) {
        // The pieces must make up the count exactly; past our largest object they are read
        // and dropped.
        if (count < 0) {
            *malformed = true;
            return false;
        }
        int32_t len;
        if (count == 0) {
            if (!in.short16(&len))
                return false;
            if (len != 0) {
                *malformed = true;
                return false;
            }
        }
        for (int64_t left = count; left > 0; left -= len) {
            if (!in.short16(&len))
                return false;
            if (len < 1 || len > piece_max || len > left) {
                *malformed = true;
                return false;
            }
            const size_t at = data.size();
            const bool keep = static_cast<int64_t>(at) <= lo_max_bytes;
            if (keep)
                data.resize(at + static_cast<size_t>(len));
            if (!in.take(keep ? reinterpret_cast<unsigned char *>(data.data() + at) : nullptr,
                         static_cast<size_t>(len)) ||
                !in.skip(static_cast<size_t>(len & 1)))
                return false;
        }
    }

    const bool wide = (form.caps & cap_lo_wide) != 0;
    open_lo *d = nullptr;
    int32_t detail = 0;
    bool ok = descriptor(db, fd, &d, &detail);
    if (ok && !(writing ? (d->mode & (lo_append | lo_wronly | lo_rdwr)) != 0 : (d->mode & (lo_rdonly | lo_rdwr)) != 0)) {
        detail = lod_access;
        ok = false;
    }
    if (ok && !writing && count < 0) {
        detail = lod_argument;
        ok = false;
    }
    std::string bytes;
    if (ok) {
        // The object's size, for a seek from the end, and for a read the bytes it sends:
        // only those are read from the file.
        sqlite3_blob *blob = nullptr;
        int64_t size = 0;
        if (sqlite3_blob_open(db, "main", "velm_lo_objects", "data", d->id, 0, &blob) == SQLITE_OK) {
            size = sqlite3_blob_bytes(blob);
        } else {
            ok = false;
            detail = lod_handle;
        }
        if (ok && seek) {
            int64_t base = whence == 0 ? 0 : (whence == 1 ? d->pos : size);
            if (!offset_ok || whence < 0 || whence > 2 ||
                (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0) {
                ok = false;
                detail = whence < 0 || whence > 2 ? lod_argument : lod_offset;
            } else {
                d->pos = base + offset;
            }
        }
        if (ok && !writing) {
            const int64_t from = d->pos < size ? d->pos : size;
            const int64_t n = std::min<int64_t>(count, size - from);
            bytes.resize(static_cast<size_t>(n));
            if (n > 0 && sqlite3_blob_read(blob, bytes.data(), static_cast<int>(n), static_cast<int>(from)) != SQLITE_OK) {
                ok = false;
                detail = lod_handle;
                bytes.clear();
            } else {
                d->pos += n;
            }
        }
        sqlite3_blob_close(blob);
    }

    // The reply's second word names the operation it answers: the client does not examine
    // it, a reader of a trace tells a read's reply from a write's by it.
    out.code(SQ_LODATA);
    out.short16(op);
    if (!writing) {
        if (!ok) {
            out.long32(-1);
            out.short16(detail);
            return true;
        }
        out.long32(static_cast<int32_t>(bytes.size()));
        // A fault rule: the chosen reply's last piece carries 2 bytes more than its count.
        const bool longer = bad_pieces_at_ > 0 && ++reads_ == bad_pieces_at_;
        auto piece = [&](std::string_view p) {
            if (wide)
                out.long32(static_cast<int32_t>(p.size()));
            else
                out.short16(static_cast<int32_t>(p.size()));
            out.padded(p);
        };
        if (bytes.empty()) {
            piece(longer ? std::string_view("\0\0", 2) : std::string_view());
            return true;
        }
        if (longer)
            bytes.append(2, '\0');
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min(bytes.size() - at, static_cast<size_t>(limit));
            piece(std::string_view(bytes).substr(at, n));
            at += n;
        }
        return true;
    }
    int64_t wrote = 0;
    if (ok)
        wrote = write_at(*d, data, &detail);
    if (!ok || detail != 0) {
        out.long32(detail);
        if (wide)
            out.long32(static_cast<int32_t>(wrote));
    } else {
        out.long32(static_cast<int32_t>(wrote));
    }
    if (write_xactstat_) {
        // No transaction event: the levels as they are.
        out.code(SQ_XACTSTAT);
        out.short16(0);
        out.short16(0);
        out.short16(0);
    }
    return true;
}

} // namespace vs
