// Large-object messages at the byte level, as the client writes them and as the server
// answers: bind values and returned values of the large-object routines, their lookups and
// executions, the create specification's image, and SQ_LODATA requests and replies.
#ifndef SERVER_TESTS_SMARTLO_BATCH_H
#define SERVER_TESTS_SMARTLO_BATCH_H

#include <vector>

#include "int8.h"
#include "sql_smartlo.h"
#include "sqli_batch.h"
#include "sqlrt/wire/sqli_codec.h"

namespace srv_lo {

using srv_test::be16;
using srv_test::be32;
using srv_test::bytes;
using srv_test::counted;
using srv_test::hex;

inline bytes le32(uint32_t v)
{
    bytes b;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return b;
}

// A default create specification, long or short.
inline bytes spec_image(bool wide)
{
    bytes s(wide ? vs::lo_spec_long : vs::lo_spec_short, '\0');
    s.replace(0, 4, le32(vs::lo_spec_tag));
    // estimated and maximum size -1, extent size -1
    for (size_t at : {size_t{12}, size_t{24}})
        s.replace(at, 12, le32(1) + le32(0) + hex("FFFF 0000"));
    s.replace(36, 4, le32(0xFFFFFFFF));
    return s;
}

// Bind values as the client writes them on an object-relational connection.
inline bytes b_int(int32_t v) { return hex("0002 0000 0A00") + be32(v); }
inline bytes b_int8(int64_t v)
{
    vlm_int8_t x{};
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    x.data[0] = static_cast<uint32_t>(mag);
    x.data[1] = static_cast<uint32_t>(mag >> 32);
    x.sign = v < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
    unsigned char e[SQLI_INT8_SIZE];
    sqli_enc_int8(&x, e);
    return hex("0011 0000 1300") + bytes(reinterpret_cast<char *>(e), sizeof e);
}
inline bytes b_bin(const bytes &typname, const bytes &v)
{
    return hex("002C") + counted("") + counted(typname) + hex("0000 0000") + be32(static_cast<int64_t>(v.size())) + v +
           (v.size() % 2 ? bytes(1, '\0') : "");
}
inline bytes b_text(const bytes &t)
{
    return hex("002B") + counted("") + counted("lvarchar") + hex("0000 0000") + be32(static_cast<int64_t>(t.size())) +
           t + (t.size() % 2 ? bytes(1, '\0') : "");
}

// Returned values as the server writes them.
inline bytes r_int(int32_t v) { return hex("0002 0000 0000") + be32(v); }
inline bytes r_int8(int64_t v) { return hex("0011 0000 0000") + b_int8(v).substr(6); }
inline bytes r_bin(const bytes &v) { return hex("0028 0000 0000 0000 0000") + be32(static_cast<int64_t>(v.size())) + v; }
inline bytes r_text(const bytes &t)
{
    return hex("002B 0000 0000 0000 0000") + be16(static_cast<int>(t.size())) + t + (t.size() % 2 ? bytes(1, '\0') : "");
}

// The signatures, in the routine table's order after the fifteen routines before them.
inline const char *const signatures[] = {
    "function velmorta.vlm_lo_col_sbinfo(lvarchar,vlm_lo_spec)",
    "function velmorta.vlm_lo_create(vlm_lo_spec,integer,blob)",
    "function velmorta.vlm_lo_release(blob)",
    "function velmorta.vlm_lo_open(blob,integer)",
    "function velmorta.vlm_lo_close(integer)",
    "function velmorta.vlm_lo_seek(integer,int8,integer,int8)",
    "function velmorta.vlm_lo_lock(integer,int8,integer,int8,integer)",
    "function velmorta.vlm_lo_unlock(integer,int8,integer,int8)",
    "function velmorta.vlm_lo_tell(int,int8)",
    "function velmorta.vlm_lo_truncate(integer,int8)",
    "function velmorta.vlm_lo_from_file(int,lvarchar,int,int,int)",
    "function velmorta.vlm_lo_to_file(blob,lvarchar,int,int)",
    "function velmorta.vlm_lo_filename(blob,lvarchar)",
    "function velmorta.vlm_lo_alter(blob,vlm_lo_spec)",
    "function velmorta.vlm_lo_stat(int,vlm_lo_stat)",
};
enum { fn_col_info, fn_create, fn_release, fn_open, fn_close, fn_seek, fn_lock, fn_unlock, fn_tell, fn_truncate, fn_from_file, fn_to_file, fn_filename, fn_alter, fn_stat };

// A routine looked up in a batch of its own: handles are given from 1001 in lookup order.
inline bytes lookup(int r) { return hex("0065") + counted(signatures[r]) + hex("0000") + srv_test::eot; }
inline bytes lookup_reply(int32_t handle) { return hex("0065") + be32(handle) + srv_test::eot; }
// An execution with its arguments.
inline bytes exec(int32_t handle, const std::vector<bytes> &args)
{
    bytes b = hex("0066") + be32(handle) + be16(static_cast<int>(args.size())) + hex("0000");
    if (!args.empty()) {
        b += hex("0005") + be16(static_cast<int>(args.size()));
        for (const bytes &a : args)
            b += a;
    }
    return b + srv_test::eot;
}
inline bytes results(const std::vector<bytes> &vals)
{
    bytes b = hex("0067") + be16(static_cast<int>(vals.size()));
    for (const bytes &v : vals)
        b += v;
    return b + srv_test::eot;
}
inline bytes lo_error(int32_t isam) { return hex("000D") + be16(vs::e_smart_lo) + be16(isam) + hex("0000 0000") + srv_test::eot; }

// SQ_LODATA requests.
inline bytes lo_write(int32_t fd, const bytes &data)
{
    bytes b = hex("0061 0002") + be16(fd) + be32(static_cast<int64_t>(data.size())) + be16(32000);
    if (data.empty())
        b += hex("0000");
    for (size_t at = 0; at < data.size(); at += 32000) {
        const bytes p = data.substr(at, 32000);
        b += be16(static_cast<int>(p.size())) + p + (p.size() % 2 ? bytes(1, '\0') : "");
    }
    return b + srv_test::eot;
}
inline bytes lo_read(int32_t fd, int32_t count) { return hex("0061 0000") + be16(fd) + be32(count) + be16(32000) + srv_test::eot; }
inline bytes lo_read_seek(int32_t fd, int32_t count, int64_t offset, int whence)
{
    return hex("0061 0001") + be16(fd) + be32(count) + be16(32000) + b_int8(offset).substr(6) + be16(whence) +
           srv_test::eot;
}
// A write's reply (op 2, or 3 after a seek) and a read's (op 0, or 1 after a seek): each names
// the operation it answers.
inline bytes write_reply(int32_t n, int op = 2) { return hex("0061") + be16(op) + be32(n) + srv_test::eot; }
inline bytes lodata_read_reply(const bytes &data, bool wide, int op = 0)
{
    bytes b = hex("0061") + be16(op) + be32(static_cast<int64_t>(data.size()));
    auto piece = [&](const bytes &p) {
        b += wide ? be32(static_cast<int64_t>(p.size())) : be16(static_cast<int>(p.size()));
        b += p + (p.size() % 2 ? bytes(1, '\0') : "");
    };
    if (data.empty())
        piece("");
    for (size_t at = 0; at < data.size(); at += 32000)
        piece(data.substr(at, 32000));
    return b + srv_test::eot;
}

inline bytes pattern(size_t n)
{
    bytes b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

} // namespace srv_lo

#endif
