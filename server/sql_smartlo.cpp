// The objects' table and their handles, the descriptors of a connection with their locks,
// and the large-object routines.  An object lives in the table "velm_lo_objects" of its
// database; its handle carries our mark, the database's stamp (a random word kept in
// "velm_lo_stamp") and the object's id, so that a handle of another database, or one made
// up, is refused before anything is touched.  Locks are held for all connections of the
// server.
#include "sql_smartlo.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include "int8.h"
#include "sqlrt/wire/sqli_codec.h"

namespace vs {

namespace {

constexpr char handle_mark[8] = {'V', 'L', 'M', 'S', 'L', 'O', '\0', '\1'};
constexpr int32_t t_udtvar = 40;
constexpr int64_t i64_max = std::numeric_limits<int64_t>::max();
constexpr const char *file_folder = "lofiles";

uint32_t get_le32(const std::string &b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

void set_le32(std::string *b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An INT8 record of an image: low and high magnitude words, a 16-bit sign, 2 pad bytes.
void set_int8_record(std::string *b, size_t at, int64_t v)
{
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    set_le32(b, at, static_cast<uint32_t>(mag));
    set_le32(b, at + 4, static_cast<uint32_t>(mag >> 32));
    const uint16_t sign = static_cast<uint16_t>(v < 0 ? -1 : 1);
    (*b)[at + 8] = static_cast<char>(sign & 0xFF);
    (*b)[at + 9] = static_cast<char>(sign >> 8);
    (*b)[at + 10] = (*b)[at + 11] = '\0';
}

// The record's value; false for a NULL one or one past 2^63 - 1.
bool get_int8_record(const std::string &b, size_t at, int64_t *v)
{
    const uint64_t mag = get_le32(b, at) | (static_cast<uint64_t>(get_le32(b, at + 4)) << 32);
    const auto sign = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(b[at + 8]) |
                                                                 (static_cast<unsigned char>(b[at + 9]) << 8)));
    if (sign == 0 || mag > static_cast<uint64_t>(i64_max))
        return false;
    *v = sign < 0 ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
    return true;
}

void put_short(std::string *b, int32_t v)
{
    unsigned char e[2];
    sqli_enc_short(v, e);
    b->append(reinterpret_cast<char *>(e), 2);
}

void put_long(std::string *b, int32_t v)
{
    unsigned char e[4];
    sqli_enc_long(v, e);
    b->append(reinterpret_cast<char *>(e), 4);
}

// Returned values of the fast path: type, the extended type's two empty names, indicator,
// precision, data.
void value_int(std::string *b, int32_t v)
{
    put_short(b, t_integer);
    put_short(b, 0);
    put_short(b, 0);
    put_long(b, v);
}

void value_int8(std::string *b, int64_t v)
{
    put_short(b, t_int8);
    put_short(b, 0);
    put_short(b, 0);
    vlm_int8_t x{};
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    x.data[0] = static_cast<uint32_t>(mag);
    x.data[1] = static_cast<uint32_t>(mag >> 32);
    x.sign = v < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
    unsigned char e[SQLI_INT8_SIZE];
    sqli_enc_int8(&x, e);
    b->append(reinterpret_cast<char *>(e), sizeof e);
}

void value_extended(std::string *b, int32_t type, const wire_form &form)
{
    put_short(b, type);
    if ((form.caps & cap_extended) != 0) {
        put_short(b, 0);
        put_short(b, 0);
    }
    put_short(b, 0);
    put_short(b, 0);
}

void value_bytes(std::string *b, const std::string &bytes, const wire_form &form)
{
    value_extended(b, t_udtvar, form);
    put_long(b, static_cast<int32_t>(bytes.size()));
    *b += bytes;
    if (bytes.size() % 2 != 0)
        b->push_back('\0');
}

void value_text(std::string *b, const std::string &text, const wire_form &form)
{
    value_extended(b, t_lvarchar, form);
    put_short(b, static_cast<int32_t>(text.size()));
    *b += text;
    if (text.size() % 2 != 0)
        b->push_back('\0');
}

// The error of a routine: its detail in the ISAM word; what failed is said by the detail
// alone (the message of -9810 takes no parameter).
sql_error lo_error(int32_t detail, const std::string &)
{
    sql_error e = our_error(e_smart_lo);
    e.isam = detail;
    return e;
}

// ---- the objects' table -----------------------------------------------------------------

struct query {
    sqlite3_stmt *st = nullptr;
    query(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~query() { sqlite3_finalize(st); }
    query(const query &) = delete;
    query &operator=(const query &) = delete;
    bool ok() const { return st != nullptr; }
};

struct lo_object {
    std::string data, spec;
    int64_t size = 0;
    int64_t refcnt = 0, atime = 0, mtime = 0, mtime_usec = 0, ctime = 0, owner = 0;
};

void now(int64_t *sec, int64_t *usec)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    *sec = tv.tv_sec;
    *usec = tv.tv_usec;
}

// The database's stamp, made with the tables on first use; false with *err.
bool db_stamp(sqlite3 *db, std::string *stamp, sql_error *err)
{
    if (db == nullptr) {
        *err = our_error(e_no_database_open);
        return false;
    }
    const char *make = "CREATE TABLE IF NOT EXISTS velm_lo_stamp(stamp BLOB NOT NULL);"
                       "CREATE TABLE IF NOT EXISTS velm_lo_objects(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " data BLOB NOT NULL, spec BLOB NOT NULL, refcnt INTEGER NOT NULL, atime INTEGER,"
                       " mtime INTEGER, mtime_usec INTEGER, ctime INTEGER, owner INTEGER);"
                       // The time of the last write made in place: a row of its own, so that
                       // the write does not make SQLite rewrite the object's row whole.
                       "CREATE TABLE IF NOT EXISTS velm_lo_written(id INTEGER PRIMARY KEY, mtime INTEGER,"
                       " mtime_usec INTEGER);"
                       "INSERT INTO velm_lo_stamp SELECT randomblob(8)"
                       " WHERE NOT EXISTS (SELECT 1 FROM velm_lo_stamp);";
    const int rc = sqlite3_exec(db, make, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *err = sqlite_error(db, rc, "velm_lo_objects");
        return false;
    }
    query q(db, "SELECT stamp FROM velm_lo_stamp LIMIT 1");
    if (!q.ok() || sqlite3_step(q.st) != SQLITE_ROW || sqlite3_column_bytes(q.st, 0) != 8) {
        *err = our_error(e_failed, "velm_lo_stamp");
        return false;
    }
    stamp->assign(static_cast<const char *>(sqlite3_column_blob(q.st, 0)), 8);
    return true;
}

// The object's row; without `with_data` its size alone, not its bytes (a status).
bool load(sqlite3 *db, int64_t id, lo_object *o, bool with_data = true)
{
    // The later of the row's modification time and that of a write made in place.
    const std::string sql = std::string("SELECT ") + (with_data ? "o.data" : "length(o.data)") +
                            ", o.spec, o.refcnt, o.atime,"
                            " CASE WHEN w.mtime > o.mtime OR (w.mtime = o.mtime AND w.mtime_usec > o.mtime_usec)"
                            " THEN w.mtime ELSE o.mtime END,"
                            " CASE WHEN w.mtime > o.mtime OR (w.mtime = o.mtime AND w.mtime_usec > o.mtime_usec)"
                            " THEN w.mtime_usec ELSE o.mtime_usec END, o.ctime, o.owner"
                            " FROM velm_lo_objects o LEFT JOIN velm_lo_written w ON w.id = o.id WHERE o.id = ?1";
    query q(db, sql.c_str());
    if (!q.ok())
        return false;
    sqlite3_bind_int64(q.st, 1, id);
    if (sqlite3_step(q.st) != SQLITE_ROW)
        return false;
    if (with_data) {
        const auto *d = static_cast<const char *>(sqlite3_column_blob(q.st, 0));
        o->data.assign(d != nullptr ? d : "", static_cast<size_t>(sqlite3_column_bytes(q.st, 0)));
        o->size = static_cast<int64_t>(o->data.size());
    } else {
        o->data.clear();
        o->size = sqlite3_column_int64(q.st, 0);
    }
    const auto *s = static_cast<const char *>(sqlite3_column_blob(q.st, 1));
    o->spec.assign(s != nullptr ? s : "", static_cast<size_t>(sqlite3_column_bytes(q.st, 1)));
    o->refcnt = sqlite3_column_int64(q.st, 2);
    o->atime = sqlite3_column_int64(q.st, 3);
    o->mtime = sqlite3_column_int64(q.st, 4);
    o->mtime_usec = sqlite3_column_int64(q.st, 5);
    o->ctime = sqlite3_column_int64(q.st, 6);
    o->owner = sqlite3_column_int64(q.st, 7);
    return o->spec.size() == lo_spec_long;
}

bool exists(sqlite3 *db, int64_t id)
{
    query q(db, "SELECT 1 FROM velm_lo_objects WHERE id = ?1");
    if (!q.ok())
        return false;
    sqlite3_bind_int64(q.st, 1, id);
    return sqlite3_step(q.st) == SQLITE_ROW;
}

// Runs one statement with an id and an optional blob; false with *err.
bool change(sqlite3 *db, const char *sql, int64_t id, const std::string *blob, sql_error *err)
{
    query q(db, sql);
    if (!q.ok()) {
        *err = sqlite_error(db, sqlite3_errcode(db), sql);
        return false;
    }
    sqlite3_bind_int64(q.st, 1, id);
    if (blob != nullptr)
        sqlite3_bind_blob(q.st, 2, blob->data(), static_cast<int>(blob->size()), SQLITE_STATIC);
    int64_t sec, usec;
    now(&sec, &usec);
    if (sqlite3_bind_parameter_count(q.st) >= 3) {
        sqlite3_bind_int64(q.st, 3, sec);
        sqlite3_bind_int64(q.st, 4, usec);
    }
    const int rc = sqlite3_step(q.st);
    if (rc != SQLITE_DONE) {
        *err = sqlite_error(db, rc, sql);
        return false;
    }
    return true;
}

std::string make_handle(const std::string &stamp, int64_t id)
{
    std::string h(lo_handle_size, '\0');
    std::memcpy(h.data(), handle_mark, 8);
    std::memcpy(h.data() + 8, stamp.data(), 8);
    for (int i = 0; i < 8; ++i)
        h[16 + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint64_t>(id) >> (56 - 8 * i)) & 0xFF);
    return h;
}

// The object a handle names in db: false (*detail set) for one that names none there.
bool read_handle(sqlite3 *db, const std::string &h, std::string *stamp, int64_t *id, sql_error *err)
{
    if (!db_stamp(db, stamp, err))
        return false;
    bool ok = h.size() == lo_handle_size && std::memcmp(h.data(), handle_mark, 8) == 0 &&
              std::memcmp(h.data() + 8, stamp->data(), 8) == 0;
    for (size_t i = 24; ok && i < lo_handle_size; ++i)
        ok = h[i] == '\0';
    uint64_t v = 0;
    for (size_t i = 16; ok && i < 24; ++i)
        v = (v << 8) | static_cast<unsigned char>(h[i]);
    if (ok && v <= static_cast<uint64_t>(i64_max) && exists(db, static_cast<int64_t>(v))) {
        *id = static_cast<int64_t>(v);
        return true;
    }
    *err = lo_error(lod_handle, "a large-object handle of no object of this database");
    return false;
}

// ---- locks of all connections -------------------------------------------------------------

struct lock_entry {
    std::string stamp;
    int64_t id;
    const void *holder;   // the connection's objects
    int32_t fd;
    int64_t from, to;     // [from, to)
    bool exclusive;
};

std::mutex &locks_guard()
{
    static std::mutex m;
    return m;
}

std::vector<lock_entry> &locks()
{
    static std::vector<lock_entry> l;
    return l;
}

void drop_locks(const void *holder, int32_t fd)
{
    std::lock_guard<std::mutex> g(locks_guard());
    auto &l = locks();
    l.erase(std::remove_if(l.begin(), l.end(),
                           [&](const lock_entry &e) { return e.holder == holder && (fd < 0 || e.fd == fd); }),
            l.end());
}

// ---- arguments ------------------------------------------------------------------------------

struct args_view {
    const std::vector<bind_value> &v;
    sql_error *err;

    bool fail(size_t i, const char *what)
    {
        *err = lo_error(lod_argument, "argument " + std::to_string(i + 1) + " is not " + what);
        return false;
    }
    bool integer(size_t i, int64_t *out)
    {
        if (i >= v.size() || v[i].type != t_integer || v[i].kind != bind_value::integer)
            return fail(i, "an INTEGER");
        *out = v[i].i;
        return true;
    }
    bool int8(size_t i, int64_t *out)
    {
        if (i >= v.size() || v[i].type != t_int8 || v[i].kind != bind_value::integer)
            return fail(i, "an INT8");
        if (v[i].too_wide) {
            *err = lo_error(lod_offset, "an offset past 2^63 - 1");
            return false;
        }
        *out = v[i].i;
        return true;
    }
    bool text(size_t i, std::string *out)
    {
        if (i >= v.size() || v[i].type != t_lvarchar || v[i].kind != bind_value::text)
            return fail(i, "an LVARCHAR");
        *out = v[i].s;
        // A text may come with its terminating zero.
        if (!out->empty() && out->back() == '\0')
            out->pop_back();
        return true;
    }
    bool image(size_t i, size_t size, std::string *out)
    {
        if (i >= v.size() || v[i].kind != bind_value::blob || v[i].s.size() != size)
            return fail(i, ("a value of " + std::to_string(size) + " bytes").c_str());
        *out = v[i].s;
        return true;
    }
};

bool known_mode(int64_t mode) { return (mode & (lo_append | lo_wronly | lo_rdonly | lo_rdwr)) != 0; }
bool may_write(int32_t mode) { return (mode & (lo_append | lo_wronly | lo_rdwr)) != 0; }

// base + offset for a whence, within 0 .. 2^63 - 1.
bool place(int64_t pos, int64_t size, int64_t offset, int64_t whence, int64_t *out, sql_error *err)
{
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = pos; break;
    case 2: base = size; break;
    default: *err = lo_error(lod_argument, "whence " + std::to_string(whence)); return false;
    }
    if ((offset > 0 && base > i64_max - offset) || base + offset < 0) {
        *err = lo_error(lod_offset, "an offset outside the object");
        return false;
    }
    *out = base + offset;
    return true;
}

// The object's maximum size: its specification's, within ours.
int64_t max_size(const std::string &spec)
{
    int64_t m = 0;
    if (spec.size() == lo_spec_long && get_int8_record(spec, 24, &m) && m > 0 && m < lo_max_bytes)
        return m;
    return lo_max_bytes;
}

// A create specification as it came (long or short by the connection), in its long form.
bool spec_arg(args_view &a, size_t i, const wire_form &form, std::string *spec)
{
    const bool wide = (form.caps & cap_lo_long) != 0;
    if (!a.image(i, wide ? lo_spec_long : lo_spec_short, spec))
        return false;
    if (get_le32(*spec, 0) != lo_spec_tag)
        return a.fail(i, "a create specification");
    if (!wide)
        *spec = lo_spec_to_long(*spec);
    return true;
}

void value_spec(std::string *b, const std::string &spec, const wire_form &form)
{
    value_bytes(b, (form.caps & cap_lo_long) != 0 ? spec : lo_spec_to_short(spec), form);
}

// A name a server file may have: no folder part, nothing that leads elsewhere.
bool plain_file_name(const std::string &n)
{
    if (n.empty() || n.size() > 255 || n.find('/') != std::string::npos || n.find("..") != std::string::npos)
        return false;
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

int32_t smart_lo_xid(int32_t code) { return code == t_sblob ? 10 : (code == t_sclob ? 11 : 0); }

const char *smart_lo_type_name(int32_t code) { return code == t_sblob ? "blob" : (code == t_sclob ? "clob" : ""); }

std::string lo_spec_to_short(const std::string &spec)
{
    std::string s(lo_spec_short, '\0');
    std::memcpy(s.data(), spec.data(), 40);
    const size_t names[4] = {40, 172, 304, 436}, words[4] = {168, 300, 432, 564};
    for (size_t k = 0; k < 4; ++k) {
        std::memcpy(s.data() + 40 + 24 * k, spec.data() + names[k], 18);
        std::memcpy(s.data() + 40 + 24 * k + 20, spec.data() + words[k], 4);
    }
    std::memcpy(s.data() + 136, spec.data() + 568, 28);
    return s;
}

std::string lo_spec_to_long(const std::string &spec)
{
    std::string l(lo_spec_long, '\0');
    std::memcpy(l.data(), spec.data(), 40);
    const size_t names[4] = {40, 172, 304, 436}, words[4] = {168, 300, 432, 564};
    for (size_t k = 0; k < 4; ++k) {
        std::memcpy(l.data() + names[k], spec.data() + 40 + 24 * k, 18);
        std::memcpy(l.data() + words[k], spec.data() + 40 + 24 * k + 20, 4);
    }
    std::memcpy(l.data() + 568, spec.data() + 136, 28);
    return l;
}

std::string lo_stat_to_short(const std::string &stat)
{
    std::string s(lo_stat_short, '\0');
    std::memcpy(s.data(), stat.data(), 40);
    const std::string spec = lo_spec_to_short(stat.substr(40, lo_spec_long));
    std::memcpy(s.data() + 40, spec.data(), lo_spec_short);
    std::memcpy(s.data() + 204, stat.data() + 636, 8);
    return s;
}

smart_objects::~smart_objects() { drop_locks(this, -1); }

int32_t smart_objects::open_fd(sqlite3 *db, const std::string &stamp, int64_t id, int32_t mode)
{
    while (fds_.count(next_fd_) != 0)
        next_fd_ = next_fd_ == std::numeric_limits<int16_t>::max() ? 0 : next_fd_ + 1;
    const int32_t fd = next_fd_;
    open_lo d;
    d.db = db;
    d.stamp = stamp;
    d.id = id;
    d.mode = mode;
    fds_[fd] = d;
    next_fd_ = fd == std::numeric_limits<int16_t>::max() ? 0 : fd + 1;
    return fd;
}

void smart_objects::close_fd(int32_t fd)
{
    fds_.erase(fd);
    drop_locks(this, fd);
}

bool smart_objects::descriptor(sqlite3 *db, int64_t fd, open_lo **d, int32_t *detail)
{
    const auto at = fd >= 0 && fd <= std::numeric_limits<int16_t>::max() ? fds_.find(static_cast<int32_t>(fd))
                                                                        : fds_.end();
    if (at == fds_.end() || at->second.db != db || db == nullptr) {
        *detail = lod_not_open;
        return false;
    }
    if (!exists(db, at->second.id)) {
        *detail = lod_handle;
        return false;
    }
    *d = &at->second;
    return true;
}

namespace {

// A write that lands inside the object as it is, made in place: only its bytes go to the
// file.  False, with nothing written, when the write does not stay inside the object (or
// past its maximum size), which then goes the whole way.
bool write_inside(sqlite3 *db, int64_t id, int32_t mode, int64_t *pos, const std::string &data, int64_t *wrote)
{
    query q(db, "SELECT length(data), spec FROM velm_lo_objects WHERE id = ?1");
    if (!q.ok())
        return false;
    sqlite3_bind_int64(q.st, 1, id);
    if (sqlite3_step(q.st) != SQLITE_ROW || sqlite3_column_bytes(q.st, 1) != static_cast<int>(lo_spec_long))
        return false;
    const int64_t size = sqlite3_column_int64(q.st, 0);
    const std::string spec(static_cast<const char *>(sqlite3_column_blob(q.st, 1)), lo_spec_long);
    const int64_t at = (mode & lo_append) != 0 ? size : *pos;
    const auto n = static_cast<int64_t>(data.size());
    if (n == 0 || at + n > size || at + n > max_size(spec))
        return false;
    sqlite3_blob *blob = nullptr;
    bool ok = sqlite3_blob_open(db, "main", "velm_lo_objects", "data", id, 1, &blob) == SQLITE_OK &&
              sqlite3_blob_write(blob, data.data(), static_cast<int>(n), static_cast<int>(at)) == SQLITE_OK;
    sqlite3_blob_close(blob);
    sql_error err;
    ok = ok && change(db, "INSERT OR REPLACE INTO velm_lo_written(id, mtime, mtime_usec) VALUES (?1, ?3, ?4)", id,
                      nullptr, &err);
    if (ok) {
        *pos = at + n;
        *wrote = n;
    }
    return ok;
}

} // namespace

int64_t smart_objects::write_at(open_lo &d, const std::string &data, int32_t *detail)
{
    if (int64_t wrote = 0; write_inside(d.db, d.id, d.mode, &d.pos, data, &wrote))
        return wrote;
    lo_object o;
    if (!load(d.db, d.id, &o)) {
        *detail = lod_handle;
        return 0;
    }
    int64_t at = (d.mode & lo_append) != 0 ? static_cast<int64_t>(o.data.size()) : d.pos;
    const int64_t limit = max_size(o.spec);
    const int64_t room = at >= limit ? 0 : limit - at;
    const auto n = static_cast<int64_t>(std::min<uint64_t>(data.size(), static_cast<uint64_t>(room)));
    if (n > 0) {
        const auto end = static_cast<size_t>(at + n);
        if (o.data.size() < end)
            o.data.resize(end, '\0');
        std::memcpy(o.data.data() + at, data.data(), static_cast<size_t>(n));
        sql_error err;
        if (!change(d.db, "UPDATE velm_lo_objects SET data = ?2, mtime = ?3, mtime_usec = ?4 WHERE id = ?1", d.id,
                    &o.data, &err)) {
            *detail = lod_too_large;
            return 0;
        }
        d.pos = at + n;
    }
    if (n < static_cast<int64_t>(data.size()))
        *detail = lod_too_large;
    return n;
}

bool smart_objects::call(lo_op op, sqlite3 *db, const std::vector<bind_value> &args, const wire_form &form,
                         std::string *values, int32_t *count, sql_error *err)
{
    args_view a{args, err};
    std::string stamp;
    if (!db_stamp(db, &stamp, err))
        return false;
    int32_t detail = 0;
    open_lo *d = nullptr;
    auto need_fd = [&](size_t i) {
        int64_t fd = 0;
        if (!a.integer(i, &fd))
            return false;
        if (!descriptor(db, fd, &d, &detail)) {
            *err = lo_error(detail, "descriptor " + std::to_string(fd));
            return false;
        }
        return true;
    };
    auto object_of = [&](int64_t id, lo_object *o) {
        if (load(db, id, o))
            return true;
        *err = lo_error(lod_handle, "a large object that is gone");
        return false;
    };
    *count = 0;
    switch (op) {
    case lo_op::col_info: {
        std::string name, spec;
        if (!a.text(0, &name) || !spec_arg(a, 1, form, &spec))
            return false;
        const size_t dot = name.find('.');
        const char *decl = nullptr;
        if (dot == std::string::npos ||
            sqlite3_table_column_metadata(db, nullptr, name.substr(0, dot).c_str(), name.substr(dot + 1).c_str(),
                                          &decl, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *err = our_error(e_no_column, name);
            return false;
        }
        if (smart_lo_xid(declared_type(decl != nullptr ? decl : "").code) == 0) {
            *err = lo_error(lod_argument, name + " is no BLOB or CLOB column");
            return false;
        }
        // The column's storage: our one space.
        std::string space = "velmspace";
        space.resize(128, ' ');
        std::memcpy(spec.data() + 40, space.data(), 128);
        value_spec(values, spec, form);
        value_int(values, 0);
        *count = 2;
        return true;
    }
    case lo_op::create: {
        std::string spec, ignored;
        int64_t mode = 0;
        if (!spec_arg(a, 0, form, &spec) || !a.integer(1, &mode) || !a.image(2, lo_handle_size, &ignored))
            return false;
        if (!known_mode(mode)) {
            *err = lo_error(lod_argument, "open mode " + std::to_string(mode));
            return false;
        }
        int64_t sec, usec;
        now(&sec, &usec);
        query q(db, "INSERT INTO velm_lo_objects(data, spec, refcnt, atime, mtime, mtime_usec, ctime, owner)"
                    " VALUES (x'', ?1, 1, ?2, ?2, ?3, ?2, ?4)");
        if (!q.ok()) {
            *err = sqlite_error(db, sqlite3_errcode(db), "velm_lo_objects");
            return false;
        }
        sqlite3_bind_blob(q.st, 1, spec.data(), static_cast<int>(spec.size()), SQLITE_STATIC);
        sqlite3_bind_int64(q.st, 2, sec);
        sqlite3_bind_int64(q.st, 3, usec);
        sqlite3_bind_int64(q.st, 4, static_cast<int64_t>(getuid()));
        const int rc = sqlite3_step(q.st);
        if (rc != SQLITE_DONE) {
            *err = sqlite_error(db, rc, "velm_lo_objects");
            return false;
        }
        const int64_t id = sqlite3_last_insert_rowid(db);
        const int32_t fd = open_fd(db, stamp, id, static_cast<int32_t>(mode));
        value_bytes(values, make_handle(stamp, id), form);
        value_int(values, fd);
        *count = 2;
        return true;
    }
    case lo_op::release: {
        std::string h;
        int64_t id = 0;
        lo_object o;
        if (!a.image(0, lo_handle_size, &h) || !read_handle(db, h, &stamp, &id, err) || !object_of(id, &o))
            return false;
        if (!change(db, o.refcnt > 1 ? "UPDATE velm_lo_objects SET refcnt = refcnt - 1 WHERE id = ?1"
                                     : "DELETE FROM velm_lo_objects WHERE id = ?1",
                    id, nullptr, err))
            return false;
        value_int(values, 0);
        *count = 1;
        return true;
    }
    case lo_op::open: {
        std::string h;
        int64_t id = 0, mode = 0;
        if (!a.image(0, lo_handle_size, &h) || !a.integer(1, &mode) || !read_handle(db, h, &stamp, &id, err))
            return false;
        if (!known_mode(mode)) {
            *err = lo_error(lod_argument, "open mode " + std::to_string(mode));
            return false;
        }
        if (!change(db, "UPDATE velm_lo_objects SET atime = ?3 WHERE id = ?1", id, nullptr, err))
            return false;
        value_int(values, open_fd(db, stamp, id, static_cast<int32_t>(mode)));
        *count = 1;
        return true;
    }
    case lo_op::close: {
        if (!need_fd(0))
            return false;
        close_fd(static_cast<int32_t>(args[0].i));
        value_int(values, 0);
        *count = 1;
        return true;
    }
    case lo_op::seek:
    case lo_op::tell: {
        int64_t offset = 0, whence = 1, ignored;
        lo_object o;
        if (!need_fd(0))
            return false;
        if (op == lo_op::seek ? !a.int8(1, &offset) || !a.integer(2, &whence) || !a.int8(3, &ignored)
                              : !a.int8(1, &ignored))
            return false;
        if (!object_of(d->id, &o))
            return false;
        int64_t to;
        if (!place(d->pos, static_cast<int64_t>(o.data.size()), offset, whence, &to, err))
            return false;
        d->pos = to;
        value_int8(values, to);
        value_int(values, 0);
        *count = 2;
        return true;
    }
    case lo_op::lock:
    case lo_op::unlock: {
        int64_t offset = 0, whence = 0, range = 0, mode = 0;
        lo_object o;
        if (!need_fd(0) || !a.int8(1, &offset) || !a.integer(2, &whence) || !a.int8(3, &range) ||
            (op == lo_op::lock && !a.integer(4, &mode)) || !object_of(d->id, &o))
            return false;
        int64_t from;
        if (!place(d->pos, static_cast<int64_t>(o.data.size()), offset, whence, &from, err))
            return false;
        if (range < 0 || (op == lo_op::lock && mode != lo_lock_shared && mode != lo_lock_exclusive)) {
            *err = lo_error(lod_argument, "a lock range or mode");
            return false;
        }
        // A range of 0 reaches to any end the object may get.
        const int64_t to = range == 0 || from > i64_max - range ? i64_max : from + range;
        const int32_t fd = static_cast<int32_t>(args[0].i);
        std::lock_guard<std::mutex> g(locks_guard());
        auto &l = locks();
        if (op == lo_op::unlock) {
            l.erase(std::remove_if(l.begin(), l.end(),
                                   [&](const lock_entry &e) {
                                       return e.holder == this && e.fd == fd && e.from >= from && e.to <= to;
                                   }),
                    l.end());
        } else {
            for (const lock_entry &e : l)
                if (e.stamp == d->stamp && e.id == d->id && !(e.holder == this && e.fd == fd) && e.from < to &&
                    from < e.to && (e.exclusive || mode == lo_lock_exclusive)) {
                    *err = lo_error(lod_locked, "the range is locked");
                    return false;
                }
            l.push_back({d->stamp, d->id, this, fd, from, to, mode == lo_lock_exclusive});
        }
        value_int(values, 0);
        *count = 1;
        return true;
    }
    case lo_op::truncate: {
        int64_t offset = 0;
        lo_object o;
        if (!need_fd(0) || !a.int8(1, &offset) || !object_of(d->id, &o))
            return false;
        if (!may_write(d->mode)) {
            *err = lo_error(lod_access, "the object is open for reading only");
            return false;
        }
        if (offset < 0 || offset > static_cast<int64_t>(o.data.size())) {
            *err = lo_error(lod_offset, "a truncation past the end");
            return false;
        }
        o.data.resize(static_cast<size_t>(offset));
        if (!change(db, "UPDATE velm_lo_objects SET data = ?2, mtime = ?3, mtime_usec = ?4 WHERE id = ?1", d->id,
                    &o.data, err))
            return false;
        value_int(values, 0);
        *count = 1;
        return true;
    }
    case lo_op::from_file: {
        std::string name;
        int64_t flags = 0, offset = 0, amount = 0;
        if (!need_fd(0) || !a.text(1, &name) || !a.integer(2, &flags) || !a.integer(3, &offset) ||
            !a.integer(4, &amount))
            return false;
        if (!may_write(d->mode)) {
            *err = lo_error(lod_access, "the object is open for reading only");
            return false;
        }
        if (offset < 0) {
            *err = lo_error(lod_offset, "a negative offset");
            return false;
        }
        if ((flags & lo_server_file) == 0) {
            std::string whole;
            if (!client_file(false, name, &whole, err))
                return false;
            const auto from = std::min(whole.size(), static_cast<size_t>(offset));
            const std::string part =
                whole.substr(from, amount < 0 ? std::string::npos : static_cast<size_t>(amount));
            if (write_at(*d, part, &detail) < static_cast<int64_t>(part.size())) {
                *err = lo_error(detail, "the file does not fit the object");
                return false;
            }
            value_int(values, 0);
            *count = 1;
            return true;
        }
        int dir = -1;
        std::string why;
        if (!server_path(name, &dir, &why)) {
            *err = lo_error(lod_file, why.empty() ? "a negative offset" : why);
            return false;
        }
        // Never a link, and nothing but a plain file (a pipe would hold the connection).
        int f = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        close(dir);
        struct stat sb{};
        if (f >= 0 && (fstat(f, &sb) != 0 || !S_ISREG(sb.st_mode))) {
            close(f);
            f = -1;
            errno = EINVAL;
        }
        if (f < 0) {
            *err = lo_error(lod_file, name + ": " + std::strerror(errno));
            return false;
        }
        std::string data;
        char buf[32768];
        const int64_t want = amount < 0 ? lo_max_bytes + 1 : amount;
        ssize_t got = 0;
        int64_t at = offset;
        while (static_cast<int64_t>(data.size()) < want &&
               (got = pread(f, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(want) - data.size()), at)) > 0) {
            data.append(buf, static_cast<size_t>(got));
            at += got;
        }
        close(f);
        if (got < 0) {
            *err = lo_error(lod_file, name + ": " + std::strerror(errno));
            return false;
        }
        if (write_at(*d, data, &detail) < static_cast<int64_t>(data.size())) {
            *err = lo_error(detail, "the file does not fit the object");
            return false;
        }
        value_int(values, 0);
        *count = 1;
        return true;
    }
    case lo_op::to_file: {
        std::string h, name;
        int64_t id = 0, flags = 0, word = 0;
        lo_object o;
        if (!a.image(0, lo_handle_size, &h) || !a.text(1, &name) || !a.integer(2, &flags) ||
            !a.integer(3, &word) || !read_handle(db, h, &stamp, &id, err) || !object_of(id, &o))
            return false;
        if ((flags & lo_server_file) == 0) {
            if (!client_file(true, name, &o.data, err))
                return false;
            value_int(values, static_cast<int32_t>(word));
            value_text(values, name, form);
            *count = 2;
            return true;
        }
        int dir = -1;
        std::string why;
        if (!server_path(name, &dir, &why)) {
            *err = lo_error(lod_file, why);
            return false;
        }
        int f = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        close(dir);
        struct stat sb{};
        if (f >= 0 && (fstat(f, &sb) != 0 || !S_ISREG(sb.st_mode) || ftruncate(f, 0) != 0)) {
            close(f);
            f = -1;
            errno = EINVAL;
        }
        bool ok = f >= 0;
        for (size_t at = 0; ok && at < o.data.size();) {
            const ssize_t n = write(f, o.data.data() + at, o.data.size() - at);
            ok = n > 0;
            at += ok ? static_cast<size_t>(n) : 0;
        }
        const int saved = errno;
        if (f >= 0 && close(f) != 0)
            ok = false;
        if (!ok) {
            *err = lo_error(lod_file, name + ": " + std::strerror(saved));
            return false;
        }
        value_int(values, static_cast<int32_t>(word));
        value_text(values, name, form);
        *count = 2;
        return true;
    }
    case lo_op::filename: {
        std::string h, tmpl;
        int64_t id = 0;
        if (!a.image(0, lo_handle_size, &h) || !a.text(1, &tmpl) || !read_handle(db, h, &stamp, &id, err))
            return false;
        // The template and 17 bytes of ours: a dot and the object's id in 16 hex digits.
        char tail[18];
        std::snprintf(tail, sizeof tail, ".%016llx", static_cast<unsigned long long>(id));
        if (tmpl.size() + 17 > 0xFFFF) {
            *err = lo_error(lod_argument, "a file name template too long");
            return false;
        }
        value_text(values, tmpl + tail, form);
        *count = 1;
        return true;
    }
    case lo_op::alter: {
        std::string h, spec;
        int64_t id = 0;
        if (!a.image(0, lo_handle_size, &h) || !spec_arg(a, 1, form, &spec) || !read_handle(db, h, &stamp, &id, err))
            return false;
        if (!change(db, "UPDATE velm_lo_objects SET spec = ?2 WHERE id = ?1", id, &spec, err))
            return false;
        value_int(values, 0);
        *count = 1;
        return true;
    }
    case lo_op::stat: {
        std::string ignored;
        lo_object o;
        const bool wide = (form.caps & cap_lo_long) != 0;
        if (!need_fd(0) || !a.image(1, wide ? lo_stat_long : lo_stat_short, &ignored))
            return false;
        if (!load(db, d->id, &o, false)) {
            *err = lo_error(lod_handle, "a large object that is gone");
            return false;
        }
        std::string s(lo_stat_long, '\0');
        set_le32(&s, 0, lo_stat_tag);
        set_int8_record(&s, 4, o.size);
        set_le32(&s, 16, static_cast<uint32_t>(o.owner));
        set_le32(&s, 20, static_cast<uint32_t>(o.atime));
        set_le32(&s, 24, static_cast<uint32_t>(o.mtime));
        set_le32(&s, 28, static_cast<uint32_t>(o.mtime_usec));
        set_le32(&s, 32, static_cast<uint32_t>(o.ctime));
        set_le32(&s, 36, static_cast<uint32_t>(o.refcnt));
        std::memcpy(s.data() + 40, o.spec.data(), lo_spec_long);
        value_bytes(values, wide ? s : lo_stat_to_short(s), form);
        value_int(values, 0);
        *count = 2;
        return true;
    }
    }
    return false;
}

bool smart_objects::client_file(bool write, const std::string &name, std::string *data, sql_error *err)
{
    if (!client_files_ || name.empty() || name.size() > 0xFFFF) {
        *err = lo_error(lod_file, "no client file");
        return false;
    }
    int32_t client_error = 0;
    const file_outcome r = client_files_(write, name, data, &client_error);
    if (r == file_outcome::done)
        return true;
    broken_ = r == file_outcome::broken;
    *err = lo_error(lod_file, "client file error " + std::to_string(client_error));
    return false;
}

bool smart_objects::server_path(const std::string &name, int *dir_fd, std::string *why)
{
    if (data_dir_.empty()) {
        *why = "the server takes no files";
        return false;
    }
    if (!plain_file_name(name)) {
        *why = "a server file name with a folder part";
        return false;
    }
    const std::string folder = data_dir_ + "/" + file_folder;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = "no folder for server files";
        return false;
    }
    *dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (*dir_fd < 0) {
        *why = "no folder for server files";
        return false;
    }
    return true;
}

} // namespace vs
