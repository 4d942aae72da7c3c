// Smart-large-object requests written out by hand, byte by byte: the routine executions
// with their SQ_BIND arguments, and SQ_LODATA writes and reads.  The client's writers are
// checked against them, and the stand-in server's readers take them.  Free of the test
// framework.
#ifndef CLIENTRT_COMPLEX_TESTS_LO_GOLDEN_H
#define CLIENTRT_COMPLEX_TESTS_LO_GOLDEN_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lo_golden {

using bytes = std::vector<unsigned char>;

inline bytes be16(int v) { return {static_cast<unsigned char>((v >> 8) & 0xFF), static_cast<unsigned char>(v & 0xFF)}; }
inline bytes be32(int64_t v)
{
    return {static_cast<unsigned char>((v >> 24) & 0xFF), static_cast<unsigned char>((v >> 16) & 0xFF),
            static_cast<unsigned char>((v >> 8) & 0xFF), static_cast<unsigned char>(v & 0xFF)};
}
inline bytes le32(uint32_t v)
{
    return {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
            static_cast<unsigned char>((v >> 16) & 0xFF), static_cast<unsigned char>(v >> 24)};
}
inline bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }
inline bytes pad_of(size_t n) { return n % 2 != 0 ? bytes{0} : bytes{}; }
// A counted text of the request: length, bytes, a pad after an odd count.
inline bytes counted(const std::string &s) { return cat({be16(static_cast<int>(s.size())), text(s), pad_of(s.size())}); }

constexpr int32_t spec_tag = static_cast<int32_t>(0xDADAFEED);

// The default create specification as vlm_lo_create sends it (bit 0x10000 in the default
// open flags): long (596 bytes) or short (164), little-endian words; estimated and maximum
// size and extent size -1, the second and third reserved words -1.
inline bytes created_spec(bool wide)
{
    bytes s(wide ? 596 : 164, 0);
    auto put = [&s](size_t at, const bytes &b) { std::copy(b.begin(), b.end(), s.begin() + static_cast<long>(at)); };
    put(0, le32(0xDADAFEED));
    put(8, le32(0x10000));
    for (size_t at : {size_t{12}, size_t{24}})
        put(at, cat({le32(1), le32(0), {0xFF, 0xFF, 0, 0}}));
    put(36, le32(0xFFFFFFFF));
    const size_t words = wide ? 568 : 136;
    put(words + 4, le32(0xFFFFFFFF));
    put(words + 8, le32(0xFFFFFFFF));
    return s;
}

// The handle of the first object the stand-in makes in a database of stamp 0102030405060708.
inline bytes first_handle()
{
    bytes h = cat({text("VLMSLO"), {0x00, 0x01}, {1, 2, 3, 4, 5, 6, 7, 8}, be32(0), be32(1)});
    h.resize(72, 0);
    return h;
}

// Bind values: type, indicator, precision or owner and type name, data.
inline bytes b_int(int32_t v) { return cat({{0x00, 0x02, 0x00, 0x00, 0x0A, 0x00}, be32(v)}); }
inline bytes b_int8(int64_t v)
{
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return cat({{0x00, 0x11, 0x00, 0x00, 0x13, 0x00}, be16(v < 0 ? -1 : 1), be32(static_cast<int64_t>(mag & 0xFFFFFFFF)),
                be32(static_cast<int64_t>(mag >> 32))});
}
inline bytes b_bin(const std::string &type_name, const bytes &v)
{
    return cat({{0x00, 0x2C}, counted(""), counted(type_name), {0, 0, 0, 0}, be32(static_cast<int64_t>(v.size())), v,
                pad_of(v.size())});
}
inline bytes b_text(const bytes &t)
{
    return cat({{0x00, 0x2B}, counted(""), counted("lvarchar"), {0, 0, 0, 0}, be32(static_cast<int64_t>(t.size())), t,
                pad_of(t.size())});
}

inline const bytes eot = {0x00, 0x0C};

// An execution of a routine handle with its arguments, ended by SQ_EOT.
inline bytes exec(int32_t handle, const std::vector<bytes> &args)
{
    bytes b = cat({{0x00, 0x66}, be32(handle), be16(static_cast<int>(args.size())), {0x00, 0x00}});
    if (!args.empty()) {
        b = cat({b, {0x00, 0x05}, be16(static_cast<int>(args.size()))});
        for (const bytes &a : args)
            b = cat({b, a});
    }
    return cat({b, eot});
}

// The routines in the order a client might call them on descriptor 0 of the first object,
// each with the index of its signature (the order of the routine table) and its request.
struct call {
    const char *what;
    int routine;
    std::vector<bytes> args_long;    // the arguments on a connection with capability 0x200
    std::vector<bytes> args_short;   // and without (empty: the same)
};
enum { r_col_info, r_create, r_release, r_open, r_close, r_seek, r_lock, r_unlock, r_tell, r_truncate, r_from_file,
       r_to_file, r_filename, r_alter, r_stat };

inline std::vector<call> calls()
{
    const bytes h = first_handle();
    // The column's name goes as text up to its terminator.
    const bytes column = text("pics.pic");
    return {
        {"create", r_create, {b_bin("vlm_lo_spec", created_spec(true)), b_int(8), b_bin("blob", bytes(72, 0))},
         {b_bin("vlm_lo_spec", created_spec(false)), b_int(8), b_bin("blob", bytes(72, 0))}},
        {"open", r_open, {b_bin("blob", h), b_int(4)}, {}},
        {"seek", r_seek, {b_int(0), b_int8(100), b_int(0), b_int8(0)}, {}},
        {"tell", r_tell, {b_int(0), b_int8(0)}, {}},
        {"lock", r_lock, {b_int(0), b_int8(0), b_int(0), b_int8(10), b_int(1)}, {}},
        {"unlock", r_unlock, {b_int(0), b_int8(0), b_int(0), b_int8(10)}, {}},
        {"truncate", r_truncate, {b_int(0), b_int8(5)}, {}},
        {"stat", r_stat, {b_int(0), b_bin("vlm_lo_stat", bytes(644, 0))}, {b_int(0), b_bin("vlm_lo_stat", bytes(212, 0))}},
        {"filename", r_filename, {b_bin("blob", h), b_text(text("pic"))}, {}},
        {"alter", r_alter, {b_bin("blob", h), b_bin("vlm_lo_spec", created_spec(true))},
         {b_bin("blob", h), b_bin("vlm_lo_spec", created_spec(false))}},
        {"col_info", r_col_info, {b_text(column), b_bin("vlm_lo_spec", created_spec(true))},
         {b_text(column), b_bin("vlm_lo_spec", created_spec(false))}},
        {"to_file", r_to_file, {b_bin("blob", h), b_text(text("copy.bin")), b_int(0x10000000), b_int(0)}, {}},
        {"from_file", r_from_file, {b_int(0), b_text(text("in.bin")), b_int(0x10000000), b_int(0), b_int(-1)}, {}},
        {"close", r_close, {b_int(0)}, {}},
        {"release", r_release, {b_bin("blob", h)}, {}},
    };
}

// SQ_LODATA requests on descriptor 0.
inline bytes lodata_head(int op, int32_t count) { return cat({{0x00, 0x61}, be16(op), be16(0), be32(count), be16(32000)}); }
// A write of nothing: the head and a single zero length.
inline bytes write_none() { return cat({lodata_head(2, 0), be16(0), eot}); }
// A write of 32001 bytes of data: a piece of 32000, a piece of 1 and its pad.
inline bytes write_32001(const bytes &data)
{
    return cat({lodata_head(2, 32001), be16(32000), bytes(data.begin(), data.begin() + 32000), be16(1), {data[32000], 0},
                eot});
}
// A read of count bytes after a seek to offset from whence.
inline bytes read_seek(int32_t count, int64_t offset, int whence)
{
    const bytes off = b_int8(offset);
    return cat({lodata_head(1, count), bytes(off.begin() + 6, off.end()), be16(whence), eot});
}

} // namespace lo_golden

#endif
