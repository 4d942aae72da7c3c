// What the smart-large-object files share: the images of the create specification and the
// status record, the routine table and the handle cache, the common start of an operation,
// and the two SQ_LODATA reply readers.
#ifndef CLIENTRT_COMPLEX_LO_RECORDS_H
#define CLIENTRT_COMPLEX_LO_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "sqlrt/wire/sqlitcb.h"
#include "vlmlo.h"

namespace vlm_lo {

// Image sizes: long with capability 0x200, short without.
constexpr size_t spec_long = 596, spec_short = 164;
constexpr size_t stat_long = 644, stat_short = 212;
constexpr size_t handle_size = 72;
// Bytes of each name kept in the short form.
constexpr size_t short_name = 18;

constexpr uint32_t cap_long_images = 0x200;
constexpr uint32_t cap_long_pieces = 0x2000;
// Data travels in pieces of at most this many bytes.
constexpr int32_t piece_max = 32000;
// vlm_lo_create marks the specification's default open flags with this bit.
constexpr int32_t create_open_mark = 0x10000;

enum err : int32_t {
    e_nomem = -406,
    e_protocol = -408,
    e_fopen = -461,
    e_arg = -1822,
    e_noresult = -1823,
    e_server = -9810,
};

// The images, little-endian, field by field: out holds spec_long/spec_short (stat_long/
// stat_short) bytes.  Reading an image fills every field of the record.
void spec_to_image(const vlm_lo_create_spec_t *spec, bool wide, unsigned char *out);
void spec_from_image(const unsigned char *in, bool wide, vlm_lo_create_spec_t *spec);
void stat_to_image(const vlm_lo_stat_t *st, bool wide, unsigned char *out);
void stat_from_image(const unsigned char *in, bool wide, vlm_lo_stat_t *st);
// A long image into a short one and back (the short form's names widened with zeros).
void spec_long_to_short(const unsigned char *in, unsigned char *out);
void spec_short_to_long(const unsigned char *in, unsigned char *out);
void stat_long_to_short(const unsigned char *in, unsigned char *out);
void stat_short_to_long(const unsigned char *in, unsigned char *out);

// The fifteen server routines, in the order of their signatures.
enum routine : int {
    r_col_info, r_create, r_release, r_open, r_close, r_seek, r_lock, r_unlock, r_tell, r_truncate,
    r_from_file, r_to_file, r_filename, r_alter, r_stat, r_count
};
extern const char *const signatures[r_count];

// The thread's handle of a routine, looked up once per routine, server and connection: 0
// or above with *handle set, else the lookup's error (recorded by the lookup), or -406
// (not recorded) when the entry cannot be kept.
int32_t routine_handle(const char *signature, int32_t *handle, sqlitcb *s);

// The start of every operation: the thread's block (null: the caller returns -1), the
// sqlca cleared (*rc the sqlcode when that fails) and its third counter set to 0.
sqlitcb *op_begin(int32_t *rc);
// Records an error in the thread's sqlca; the resulting sqlcode.
int32_t record(int32_t code, sqlitcb *s);
// Whether the current connection has the capability bit.
bool has_cap(const sqlitcb *s, uint32_t bit);

// The SQ_LODATA replies after the request went out.  A read stores at most count bytes
// into buf and returns the bytes read or -1; a write returns the count written (with
// capability 0x2000 after a failure: the count before it) or -1.  Both record their
// failures; a read whose pieces do not keep to the count drops the connection (-408).
int32_t read_reply(char *buf, int32_t count, sqlitcb *s);
int32_t write_reply(sqlitcb *s);

} // namespace vlm_lo

#endif
