// What the files of the translation library share: the code sets it converts, their ways
// to and from Unicode, the loaded translation options and the conversion of one text.
#ifndef LANGXLAT_LX_INTERNAL_H
#define LANGXLAT_LX_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "zq_conv.h"

namespace lx {

// Code-set numbers of the kit's registry: no code set, UTF-16 in the machine's byte order
// (the text of SQLWCHAR buffers) and UTF-8.
constexpr uint16_t cs_none = 0xE000;
constexpr uint16_t cs_utf16 = 0xE005;
constexpr uint16_t cs_utf8 = 0xE01C;

// The results of a conversion, as the error texts carry them.
enum result : int32_t {
    ok = 0,
    bad_char = -21000,      // not a character of the source, or none in the target
    split_char = -21001,    // the input ends inside a character: pass it again with more
    output_full = -21002,   // everything before the character that did not fit is converted
    no_option = -21003,     // the option was never loaded
    bad_argument = -21004   // null buffers, negative lengths, an option for another entry
};

// A code set's way to and from Unicode.
struct codec {
    enum kind_t { utf8, utf16, single, multi } kind;
    uint16_t number;
    int32_t min_len = 1;   // fewest and most bytes of one character
    int32_t max_len = 1;
    // single: the Unicode value of each byte (-1: not a character) and the byte of each
    // value of the first plane (-1: none).
    int32_t to_ucs[256] = {};
    std::unique_ptr<int16_t[]> from_bmp;
    // multi: the conversion files between the code set and UTF-8, used one character at a
    // time under the lock (a handle keeps its error word).
    zq_cv_handle *to_utf8 = nullptr;
    zq_cv_handle *from_utf8 = nullptr;
    mutable std::mutex lock;

    ~codec();
};

// A direct conversion between two narrow code sets, from the language library's file of
// the pair; used under its lock.
struct direct_file {
    zq_cv_handle *handle = nullptr;
    std::mutex lock;
    ~direct_file();
};

// A loaded option: the two code sets of its value (high and low half) and how text goes
// between them.  Shared by every load of the same value.
struct option_tables {
    uint32_t option = 0;
    std::shared_ptr<codec> high;
    std::shared_ptr<codec> low;
    std::shared_ptr<direct_file> high_to_low;   // narrow pairs with a file of their own
    std::shared_ptr<direct_file> low_to_high;
};

// What one conversion did: bytes read and written, and the result.
struct outcome {
    int32_t rc = ok;
    int32_t consumed = 0;
    int32_t produced = 0;
};

// The tables of an option value loaded with LoadTrans (null when it never was or has been
// unloaded as often as loaded).  Option 0 needs no load: both halves are UTF-8.
std::shared_ptr<const option_tables> find_option(uint32_t option);
// Loads an option's tables from the folder of the language library's files; false when a
// code set is unknown or its files are missing.
bool load_option(uint32_t option, const std::string &folder);
// Drops one load of the option.
void unload_option(uint32_t option);

// Converts in (in_len bytes) from one code set to the other into out (room bytes).  A
// character is converted whole or not at all.
outcome convert(const codec &from, const codec &to, const unsigned char *in, int32_t in_len,
                unsigned char *out, int32_t room);
// The same through a direct file.
outcome convert_direct(direct_file &file, const unsigned char *in, int32_t in_len, unsigned char *out,
                       int32_t room);
// Plain copy between equal code sets.
outcome copy_bytes(const unsigned char *in, int32_t in_len, unsigned char *out, int32_t room);

// The codec of a code set: UTF-8 and UTF-16 need no files; another code set is read from
// the folder's files of its conversions to and from UTF-8.  Null when they are missing.
std::shared_ptr<codec> make_codec(uint16_t number, const std::string &folder);
// A direct file from one code set to the other, or null when the folder has none.
std::shared_ptr<direct_file> open_direct(uint16_t from, uint16_t to, const std::string &folder);
// The name of the language library's conversion file from one code set to the other in
// the folder (its cv9 directory, marked for the library's file search).
std::string cv_file_name(const std::string &folder, uint16_t from, uint16_t to);

} // namespace lx

#endif
