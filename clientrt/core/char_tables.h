// The runtime's own character-class table and case tables, used by its byte-oriented code
// (identifiers, keywords, number and date text).  ASCII until rldctype builds the national
// tables; each thread's OS block carries a copy made when the block is created.
#ifndef CLIENTRT_CORE_CHAR_TABLES_H
#define CLIENTRT_CORE_CHAR_TABLES_H

#include <cstdint>

#include "oslib/ostcb.h"
#include "vlmdefs.h"
#include "vlmtext.h"

// Class bits of the class table.
enum rt_char_class : uint8_t {
    RT_UPPER = 0x01,
    RT_LOWER = 0x02,
    RT_DIGIT = 0x04,
    RT_SPACE = 0x08,
    RT_PUNCT = 0x10,
    RT_CNTRL = 0x20,
    RT_XDIGIT = 0x40,
    RT_BLANK_OR_PRINT = 0x80   // blank in the default table, printable in the national one
};

constexpr int RT_CLASS_SIZE = 258;   // entry 0 belongs to the end-of-file value -1
constexpr int RT_CASE_SIZE = 256;

// The process tables.  Entry c + 1 of the class table holds the classes of byte c.
struct rt_char_tables {
    uint8_t classes[RT_CLASS_SIZE];
    uint8_t lower[RT_CASE_SIZE];
    uint8_t upper[RT_CASE_SIZE];
};
extern rt_char_tables rt_ctab;

// The national level the tables were built for: 1 or 2 under DBNLS, else 0.
int32_t rt_char_tables_level();
// Copies the process tables and the level into a new OS block.
void rt_char_tables_copy(ostcb *os);
// Back to the ASCII tables and a fresh once-flag (process detach).
void rt_char_tables_reset();

// rldctype (vlmtext.h): once per process, the national tables when DBNLS is exactly "1" or
// "2" (from the C runtime's character-type locale after it was set to the system's
// default), else the default high half again; later calls return 0.

#endif
