// What the files of the COBOL call interface share: the call bracket that sets the thread's
// COBOL mode, the reading and writing of numbers passed by reference, the PIC X field
// rules (in-field, out-field, names, texts) and the thread's work buffers.
#ifndef CLIENTRT_SQLRT_ZCO_H
#define CLIENTRT_SQLRT_ZCO_H

#include <cstdint>
#include <cstring>

#include "sqlrt/wire/sqlitcb.h"

namespace zco {

enum : int32_t {
    e_field_len = -22275,   // a PIC X field over 256 bytes, a routine name over 128
    e_cut = -22234,         // an out-field shorter than its result
    e_msg_cut = -1232,      // the same for ZCO_MSG
    e_msg_len = -22240,     // ZCO_MSG message and parameter over 256
    e_desc_name = -483,
    e_curs_name = -484,
    e_nomem = -406,
    e_fmt_in = -1272,       // tco_fmtconv: no input text
    e_fmt_out = -1273,      // tco_fmtconv: no room for the result
    e_fmt_mem = -1211       // tco_fmtconv: no memory
};

constexpr int32_t field_max = 256;   // the longest PIC X in-field
constexpr int32_t name_max = 128;    // the longest name
constexpr int32_t work_size = 257;

// The bracket of every entry point: the thread's SQL block, in COBOL mode while it lives.
class call {
public:
    call();
    ~call();
    call(const call &) = delete;
    call &operator=(const call &) = delete;
    explicit operator bool() const { return s_ != nullptr; }
    sqlitcb *sql() const { return s_; }
    alltcb *tcb() const { return s_->back; }

private:
    sqlitcb *s_;
};

// Numbers passed by reference, without alignment.
inline int32_t get4(const void *p)
{
    int32_t v = 0;
    if (p != nullptr)
        std::memcpy(&v, p, sizeof v);
    return v;
}
inline int16_t get2(const void *p)
{
    int16_t v = 0;
    if (p != nullptr)
        std::memcpy(&v, p, sizeof v);
    return v;
}
inline void put4(void *p, int32_t v)
{
    if (p != nullptr)
        std::memcpy(p, &v, sizeof v);
}

// The thread's text work buffers (257 bytes each, three of them).
char *work(int n);

// tco_picin: the field's `len` bytes and a NUL into buf (work_size bytes): 0, or -22275
// for a length over 256 (nothing copied).  A negative length is an empty field.
int32_t picin(const char *field, int32_t len, char *buf);
// tco_picout: the NUL-terminated result into the field of `len` bytes, cut to it (-22234),
// a last copied newline shown as a blank, the rest blank-filled; 0 or -22234.
int32_t picout(const char *result, char *field, int32_t len);

// A name field into buf (129 bytes): false when it holds more than 128 characters before
// its trailing blanks (the caller records `code`).  An empty name gives "".
bool name_in(const char *field, int32_t len, char *buf);
// A name field checked against its limit: true when it fits; otherwise `code` is recorded
// in the sqlca.
bool name_ok(const char *field, int32_t len, char *buf, int32_t code, const call &c);
// A text into the thread's text buffer, without its trailing blanks when `trim` (else at
// its given length), NUL-terminated; null with -406 recorded when the buffer cannot grow.
const char *text_in(const char *field, int32_t len, bool trim, const call &c);

} // namespace zco

// The length of a fixed-width text without its trailing blanks; 0 when its first byte is
// NUL (or it is null or empty).
int32_t sqli_trimlen(const char *text, int32_t len);

#endif
