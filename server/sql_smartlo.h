// Smart large objects: BLOB and CLOB columns hold 72-byte handles to objects kept in a table
// of the connection's database; a connection opens objects as descriptors, runs the
// large-object routines on them through the fast path and moves their bytes with SQ_LODATA.
#ifndef SERVER_SQL_SMARTLO_H
#define SERVER_SQL_SMARTLO_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sql_engine.h"
#include "sql_triggers.h"

struct sqlite3;

namespace vs {

// Capability bits: the long create-specification and status images; SQ_LODATA's long piece
// lengths and the count written before a failed write.
constexpr uint32_t cap_lo_long = 0x200;
constexpr uint32_t cap_lo_wide = 0x2000;

constexpr size_t lo_handle_size = 72;
constexpr size_t lo_spec_long = 596, lo_spec_short = 164;
constexpr size_t lo_stat_long = 644, lo_stat_short = 212;
constexpr uint32_t lo_spec_tag = 0xDADAFEED, lo_stat_tag = 0xFEDABABE;

// The error of a failed large-object routine; its ISAM word (and SQ_LODATA's detail) says
// what failed.
constexpr int32_t e_smart_lo = -9810;
enum : int32_t {
    lod_handle = -9811,     // a handle this server never made, or of another database
    lod_not_open = -9812,   // no such descriptor open on the connection
    lod_access = -9813,     // opened without the access the operation needs
    lod_offset = -9814,     // an offset before the start, or past 2^63 - 1
    lod_too_large = -9815,  // past the object's maximum size
    lod_locked = -9816,     // a lock another descriptor holds
    lod_argument = -9817,   // an argument of the wrong type, image or value
    lod_file = -9818        // a file refused, or failing
};

// Open modes (bits of the mode word; the others are ignored).
enum : int32_t { lo_append = 0x1, lo_wronly = 0x2, lo_rdonly = 0x4, lo_rdwr = 0x8 };
// Lock modes.
enum : int32_t { lo_lock_shared = 1, lo_lock_exclusive = 2 };
// Copy flag: the file is the server's, in the data directory's folder "lofiles".
constexpr int32_t lo_server_file = 0x10000000;
// The most bytes an object holds.
constexpr int64_t lo_max_bytes = 64 << 20;

// The extended type id of a large-object column type (0 for others), and its type name.
int32_t smart_lo_xid(int32_t code);
const char *smart_lo_type_name(int32_t code);

// The large-object routines, in the order of the routine table.
enum class lo_op {
    col_info, create, release, open, close, seek, lock, unlock, tell, truncate, from_file,
    to_file, filename, alter, stat
};

// Images between their long and short forms.
std::string lo_spec_to_short(const std::string &spec);
std::string lo_spec_to_long(const std::string &spec);
std::string lo_stat_to_short(const std::string &stat);

class smart_objects {
public:
    smart_objects() = default;
    ~smart_objects();
    smart_objects(const smart_objects &) = delete;
    smart_objects &operator=(const smart_objects &) = delete;

    // The data directory whose folder "lofiles" holds server files (empty: none taken).
    void set_data_dir(std::string dir) { data_dir_ = std::move(dir); }
    // The client's files: read whole (write false) into *data, or written from it, through
    // SQ_FILE exchanges.
    using client_files = std::function<file_outcome(bool write, const std::string &name, std::string *data,
                                                    int32_t *client_error)>;
    void set_client_files(client_files f) { client_files_ = std::move(f); }
    // True once a client-file exchange broke off: the stream is at an unknown place.
    bool broken() const { return broken_; }
    // Write replies carry SQ_XACTSTAT before their end.
    void set_write_xactstat(bool on) { write_xactstat_ = on; }
    // The k-th SQ_LODATA read reply (from 1) sends 2 bytes more than its count (0: never).
    void arm_bad_pieces(int64_t k) { bad_pieces_at_ = k; }

    // Runs a routine on db with its bound arguments: its results as returned values (and
    // their count), or false with *err.
    bool call(lo_op op, sqlite3 *db, const std::vector<bind_value> &args, const wire_form &form,
              std::string *values, int32_t *count, sql_error *err);
    // SQ_LODATA with its code read: the request from in, the reply into out.  False at the
    // end of the stream, or with *malformed for a request that cannot be read.
    bool lodata(wire_in &in, sqlite3 *db, const wire_form &form, wire_out &out, bool *malformed);

private:
    struct open_lo {
        sqlite3 *db = nullptr;
        std::string stamp;
        int64_t id = 0;
        int32_t mode = 0;
        int64_t pos = 0;
    };
    bool descriptor(sqlite3 *db, int64_t fd, open_lo **d, int32_t *detail);
    void close_fd(int32_t fd);
    int32_t open_fd(sqlite3 *db, const std::string &stamp, int64_t id, int32_t mode);
    // Writes data at the descriptor's place (the end in append mode); the bytes written, and
    // a detail when not all of them were.
    int64_t write_at(open_lo &d, const std::string &data, int32_t *detail);
    bool server_path(const std::string &name, int *dir_fd, std::string *why);

    // A client file's exchange: true when done, else false with *err (and broken_ set when
    // the stream went astray).
    bool client_file(bool write, const std::string &name, std::string *data, sql_error *err);

    std::string data_dir_;
    client_files client_files_;
    bool broken_ = false;
    bool write_xactstat_ = false;
    int64_t bad_pieces_at_ = 0;
    int64_t reads_ = 0;
    std::map<int32_t, open_lo> fds_;
    int32_t next_fd_ = 0;
};

} // namespace vs

#endif
