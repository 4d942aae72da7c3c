// The server's statement engine: the bounded reader of a client's bytes, the reply buffer,
// the typing rule of declared columns, the error table, the packed forms of row values and
// bind values, and the statements of one connection on its SQLite database.  Shared by the
// dispatcher, the engine's own files and the server's tests.
#ifndef SERVER_SQL_ENGINE_H
#define SERVER_SQL_ENGINE_H

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql_colltype.h"
#include "velmsrv.h"

struct sqlite3_stmt;

namespace vs {

// Capability bits of the connection that change what the engine writes.
enum : uint32_t {
    cap_extended = 0x4,       // extended column descriptions, 32-bit row lengths, events
    cap_put_long = 0x10,      // SQ_PUT's row size is a long
    cap_fetch_array = 0x180,  // SQ_NFETCH carries the fetch-array size (either bit)
    cap_long_ids = 0x200,     // identifiers of 128 bytes in collection images
    cap_float_big = 0x400,    // floats most significant byte first
    cap_varchar_actual = 0x1000
};

// The one reader of a client's bytes: every field comes through take(), which reports the
// end of the stream (or a failing read) as false, never as a short field.
class wire_in {
public:
    explicit wire_in(stream *s) : s_(s) {}
    bool take(unsigned char *out, size_t n)
    {
        // Most fields lie whole in the bytes already read.
        if (n > have_ - at_)
            return take_more(out, n);
        if (out != nullptr)
            std::memcpy(out, buf_ + at_, n);
        at_ += n;
        return true;
    }
    bool skip(size_t n) { return take(nullptr, n); }
    // The next n bytes where they lie, taken, when they have all been read already; else
    // null, and nothing taken.  The bytes stay until the next field is taken.
    const unsigned char *take_view(size_t n)
    {
        if (n > have_ - at_)
            return nullptr;
        const auto *p = reinterpret_cast<const unsigned char *>(buf_ + at_);
        at_ += n;
        return p;
    }
    bool short16(int32_t *v);
    bool ushort16(int32_t *v);
    bool long32(int32_t *v);
    // A counted string (length, bytes, pad) of at most max bytes; false at the end of the
    // stream, and *too_long set (the bytes skipped) when it is longer.
    bool counted(std::string *out, size_t max, bool *too_long);
    bool failed() const { return failed_; }
    // Whether bytes read from the stream wait here to be taken.
    bool buffered() const { return at_ < have_; }

private:
    // take() for a field that reaches past the bytes read so far.
    bool take_more(unsigned char *out, size_t n);

    stream *s_;
    char buf_[4096];
    size_t at_ = 0, have_ = 0;
    bool failed_ = false;
};

// The replies gathered for a batch.  It remembers where its first counted field lies, so
// that a fault rule can cut a reply inside one.
class wire_out {
public:
    void code(int32_t c) { short16(c); }
    void short16(int32_t v);
    void long32(int32_t v);
    // A counted string: length, bytes, a pad byte when the length is odd.
    void counted(std::string_view text);
    // Bytes and a pad byte when their count is odd.
    void padded(std::string_view bytes);
    void raw(std::string_view bytes) { out_ += bytes; }
    std::string &bytes() { return out_; }
    // The offset of the first counted field's length, or npos.
    size_t first_counted() const { return first_counted_; }
    // A fault rule: the connection is to close once the bytes before offset have gone out.
    void cut_at(size_t offset) { cut_ = offset; }
    size_t cut() const { return cut_; }
    void clear()
    {
        out_.clear();
        first_counted_ = std::string::npos;
    }

private:
    std::string out_;
    size_t first_counted_ = std::string::npos;
    size_t cut_ = std::string::npos;
};

// ---- types --------------------------------------------------------------------------

// SQL type codes the engine describes.
enum : int32_t {
    t_char = 0, t_smallint = 1, t_integer = 2, t_float = 3, t_smallfloat = 4, t_decimal = 5,
    t_serial = 6, t_date = 7, t_money = 8, t_datetime = 10, t_byte = 11, t_text = 12,
    t_varchar = 13, t_interval = 14, t_nchar = 15, t_nvarchar = 16, t_int8 = 17,
    t_serial8 = 18, t_lvarchar = 43, t_bool = 45,
    // Ours for smart-large-object columns, described as the fixed-size opaque type: their
    // values are the objects' 72-byte handles (sql_smartlo.cpp).
    t_sblob = 101, t_sclob = 102
};
constexpr int32_t type_notnull = 0x100;
// The opaque forms of a client's binary hosts: variable, fixed, send and receive.
inline bool opaque_kind(int32_t code) { return code == 40 || code == 41 || code == 44; }

// A column as described: its SQL type code and length word (length, precision and scale,
// or qualifier).
struct col_type {
    int32_t code = t_varchar;
    int32_t len = 255;
    int32_t xid = 0;   // a collection or row column: its type's id in the catalog
};

// The typing rule: a declared column type (any case, with its parameters) as a described
// type.  Empty, unknown and SQLite's own names follow the rule the README states.
col_type declared_type(std::string_view decl);
// The bytes a value of the type takes in a row at its full width.
inline int32_t packed_width(const col_type &t)
{
    // A distinct type over a built-in type: its source's form inside the variable form's
    // header (a NULL byte, a length).
    if (t.xid != 0 && t.code < 19)
        return 5 + packed_width(col_type{t.code, t.len});
    switch (t.code) {
    case t_char:
    case t_nchar:
        return t.len;
    case t_varchar:
    case t_nvarchar:
        return (t.len & 0xFF) + 1;
    case t_smallint:
        return 2;
    case t_integer:
    case t_serial:
    case t_date:
    case t_smallfloat:
        return 4;
    case t_float:
        return 8;
    case t_int8:
    case t_serial8:
        return 10;
    case t_decimal:
    case t_money:
    case t_datetime:
    case t_interval:
        return (((t.len >> 8) & 0xFF) + (t.len & 1) + 3) / 2;
    case t_lvarchar:
    case t_bool:
    case t_sblob:
    case t_sclob:
        return 5 + t.len;
    case t_byte:
    case t_text:
        return 56;   // the descriptor
    default:
        return 0;
    }
}

// Statement types: the numbers clients know, and ours for the rest.
enum : int32_t {
    st_database = 1, st_select = 2, st_select_into_temp = 3, st_update = 4, st_delete = 5, st_insert = 6,
    st_create_database = 12, st_drop_database = 13, st_create_table = 14, st_drop_table = 15,
    st_create_index = 16, st_drop_index = 17, st_alter_table = 29, st_close_database = 31,
    st_begin = 34, st_commit = 35, st_rollback = 36, st_database_exclusive = 38,
    st_create_view = 40, st_drop_view = 41, st_procedure = 56, st_other = 64,
    st_create_trigger = 70, st_drop_trigger = 71
};
// The statement type of a text by its first words.
int32_t statement_type(std::string_view text);

// ---- statement texts ----------------------------------------------------------------

// A token of a statement text: where it stands, and its text (a string literal's without
// its quotes, '' read as one quote; a quoted name's without its quotes).
struct sql_token {
    enum class kind_t { name, quoted, number, string, blob, marker, op };
    kind_t kind;
    std::string text;
    size_t at = 0, to = 0;
};
// The tokens of a text, comments skipped.
std::vector<sql_token> sql_tokens(std::string_view text);
// Whether a token is the keyword w (upper case), in any case.
bool sql_word(const sql_token &t, const char *w);
// A SELECT's FOR UPDATE [OF columns] or FOR READ ONLY at its end or before its INTO TEMP:
// the text without it (true), or false when it has none.
bool without_for_clause(const std::string &text, std::string *without, bool *for_update);
// UPDATE ... WHERE CURRENT OF name and DELETE FROM ... WHERE CURRENT OF name: the text with
// the clause as "rowid = ?", the name and the table (true); false for any other text.
bool current_of_clause(const std::string &text, std::string *run, std::string *name, std::string *table);

// ---- errors -------------------------------------------------------------------------

// An error as SQ_ERR carries it.  sqlstate is set only for the numbers after which the
// client reads an SQLSTATE and a text.
struct sql_error {
    int32_t code = 0;
    int32_t isam = 0;
    int32_t offset = 0;
    std::string param;      // the message parameter
    std::string sqlstate;
    std::string text;
};
// Our numbers.
enum : int32_t {
    e_syntax = -201, e_no_table = -206, e_statement_id = -210, e_time_limit = -213,
    e_no_column = -217, e_row_too_long = -236, e_duplicate = -239, e_file = -242,
    e_locked = -243, e_no_transaction = -255, e_no_log = -256, e_too_many_statements = -257,
    e_conversion = -270, e_readonly = -271, e_failed = -282, e_not_one_row = -284,
    e_table_exists = -310, e_index_exists = -316, e_no_index = -319, e_no_database = -329,
    e_database_exists = -330, e_no_database_open = -349, e_outside = -389,
    e_not_null = -391, e_database_open = -425, e_check = -530, e_in_transaction = -535,
    e_foreign_key = -691, e_raised = -937, e_malformed = -408,
    e_cursor_not_open = -259, e_cursor_not_updatable = -265, e_no_current_row = -266,
    e_cursor_other_table = -267
};
// The error of a failed SQLite call on db (rc its result), with the statement text for the
// error's offset.
sql_error sqlite_error(sqlite3 *db, int rc, std::string_view text);
sql_error our_error(int32_t code, std::string param = "");
// Writes SQ_ERR.
void put_error(wire_out &out, const sql_error &e);

// ---- values ---------------------------------------------------------------------------

// TEXT and BYTE values of fetched rows, kept behind the descriptors the rows carry until
// the client asks for them with SQ_FETCHBLOB (sql_blob.cpp).  A plain cursor's values live
// for its fetch and the next one (a row packed but not sent waits in between); a cursor's
// reopening or its statement's freeing drops them.
class blob_store {
public:
    // Keeps a value of statement stmt: its handle (from 1).
    int32_t add(int32_t stmt, std::string data);
    // The value of a handle, or null.
    const std::string *find(int32_t handle) const;
    // A plain cursor of stmt fetches again: values from before its last fetch go.
    void next_fetch(int32_t stmt);
    void drop(int32_t stmt);

private:
    struct entry {
        int32_t stmt;
        int64_t fetch;
        std::string data;
    };
    std::map<int32_t, entry> values_;
    std::map<int32_t, int64_t> fetches_;   // a statement's fetch count
    int32_t next_ = 1;
};

class type_catalog;
struct type_row;

// How rows are written on a connection.
struct wire_form {
    uint32_t caps = 0;
    bool varchar_actual = false;    // VARCHAR at its actual length
    bool floats_as_decimal = false; // FLOAT and SMALLFLOAT described and sent as DECIMAL
    blob_store *blobs = nullptr;    // where packed TEXT and BYTE values go (null: NULL descriptors)
    int32_t blob_stmt = 0;          // the statement whose rows are packed
    type_catalog *types = nullptr;  // the collection and row types of the database
    int32_t *coll_handles = nullptr; // the last handle given a fetched collection (null: handles 0)
};

// One value of SQ_BIND, as SQLite takes it.
struct bind_value {
    enum kind_t { null, integer, real, text, blob } kind = null;
    int64_t i = 0;
    double d = 0;
    std::string s;
    bool stream = false;    // a TEXT or BYTE value whose data follows in SQ_BLOB chunks
    int32_t type = -1;      // the SQL type code it came as (low byte)
    bool too_wide = false;  // an INT8 whose magnitude is past 2^63 - 1 (i is then 0)
    // A collection or row image's type rows (its element data in s), for the check against
    // its column.
    std::shared_ptr<const std::vector<type_row>> rows;
};

// TEXT and BYTE streams (sql_blob.cpp).  The 56-byte descriptor of a row's value: NULL, or
// the handle and size of a kept value.
void put_blob_descriptor(std::string *row, bool null, int32_t handle, int64_t size);
// The handle and NULL mark of a descriptor image.
void read_blob_descriptor(const unsigned char *image, int32_t *handle, bool *null);
// One value as SQ_BLOB chunks of at most 1024 bytes and a chunk of length 0; with *longer
// set, the first chunk with data announces 2 bytes more than it carries (and *longer clears).
void put_blob_stream(wire_out &out, std::string_view data, bool *longer = nullptr);
// Reads one value's SQ_BLOB chunks into data (to the chunk of length 0).  False at the end
// of the stream or for a message that is neither SQ_BLOB nor SQ_FERR (*malformed), or a
// value past the size a value may have; *cut when the client ended it with SQ_FERR.
bool read_blob_stream(wire_in &in, std::string *data, bool *cut, bool *malformed);

// Reads one bind value of SQ_BIND.  False at the end of the stream or for a value that
// cannot be read (*malformed set: a type the engine does not know, a length beyond what a
// value can have); *unsupported names a type it reads but does not store.
bool read_bind(wire_in &in, const wire_form &form, bind_value *v, bool *malformed,
               std::string *unsupported);

// Appends a column's packed form of the SQLite value at column i of st to row.  0, or our
// error number for a value that does not convert.
int32_t pack_column(sqlite3_stmt *st, int i, const col_type &t, const wire_form &form,
                    std::string *row);
// Reads a column's packed form at p (avail bytes left in the row) into a value as SQLite
// stores it, *used the bytes it takes.  0, or our error number for bytes that are no value
// of the type (*why says what).
int32_t unpack_column(const unsigned char *p, size_t avail, const col_type &t, const wire_form &form,
                      bind_value *v, size_t *used, std::string *why);
// The type a column travels as on a connection: floats as DECIMAL when its database says so.
col_type wire_type(const col_type &t, const wire_form &f);

// The types a statement's columns travel as on its connection, and the bytes their values
// take at most in a packed row, save the values appended past that room (TEXT and BYTE
// descriptors, LVARCHAR and BOOLEAN): worked out once a statement, as neither its columns
// nor its connection's form change while it lives.
struct row_shape {
    bool known = false;
    std::vector<col_type> types;
    std::vector<size_t> rooms;   // each column's room; 0 for a value appended
    size_t room = 0;             // their sum
};
// Appends the packed form of st's current row, a column for each type of shape, to row.
// 0, or our error number for a value that does not convert, *col its column (the row's
// bytes are then no row).
int32_t pack_row(sqlite3_stmt *st, const row_shape &shape, const wire_form &form, std::string *row,
                 size_t *col);

struct statement;
// The shape of s's rows on a connection of form f (worked out at the first call).
const row_shape &packed_shape(statement &s, const wire_form &f);
// A row of s packed in its described types as it goes out: row itself, or, when s has
// BOOLEAN columns asked for in built-in types, the row with those columns in those types
// (made in *buf).
const std::string &sent_form(const statement &s, const wire_form &f, const std::string &row, std::string *buf);

// ---- interrupts -----------------------------------------------------------------------

class sql_conn;
// Adds the server's own SQL functions to db: velm_sleep(ms), a statement that takes its time
// (at most a minute), for tests of interrupts and time limits.  user is the connection.
void add_functions(sqlite3 *db, sql_conn *user);

// ---- statements -----------------------------------------------------------------------

struct engine_config {
    std::string data_dir;           // empty: database statements cannot reach files
    bool no_create = false;
    bool ansi = false;              // database statements report warning 0x2
    bool no_log = false;            // databases without transactions: no warning 0x1, no BEGIN
    bool floats_as_decimal = false; // and 0x8
    bool full_engine = false;       // and 0x4: SET ISOLATION TO ... is taken
    log *lg = nullptr;              // where taken isolation statements are noted (none: nowhere)
    std::string tag;                // the connection's tag in that log
    int64_t statement_ms = 30000;   // a statement's time limit
    int64_t scroll_bytes = 16 << 20; // the most row bytes a scroll cursor's result may hold
    bool coll_handles = false;      // fetched collection values get handles of their own
    std::string user;               // the connection's user: the owner of the types it creates
    std::string server_name;        // this server's name (the system catalog's qualifiers)
};

// A described column.
struct column {
    std::string name;
    col_type type;
    bool notnull = false;
};

// A statement's open cursor.  A plain cursor steps the statement's SQLite statement as it
// is fetched; a scroll cursor holds its whole result, packed, numbered from 1.
struct cursor_state {
    std::string name;
    bool scroll = false, hold = false, autofree = false;
    bool insert = false;        // an insert cursor: PUT adds its rows
    bool ofc = false;           // opened in its first fetch's batch: closed after its last row
    bool at_end = false;        // plain: the statement has given its last row
    bool pending = false;       // plain: a row stepped and packed but not yet sent
    std::string pending_row;
    // plain: rows stepped ahead of the client's next fetch while it works on the last batch,
    // as the tuples that batch sends (no fault rule applies then) and the size of each row.
    // A failure met on the way waits behind them.
    std::string ahead;
    std::vector<uint32_t> ahead_rows;
    bool ahead_failed = false;
    sql_error ahead_error;
    int ahead_allowed = -1;   // whether the statement may be read ahead; -1 not yet looked at
    int64_t sent = 0;           // rows sent
    std::vector<std::string> rows;   // scroll: the result
    int64_t first = 0, last = 0;     // scroll: the first and last row of the last batch
    // A cursor FOR UPDATE over one table: its rows come one a fetch, each with its rowid;
    // the row sent last is its current row, until it is deleted or the result ends.
    bool updatable = false;
    int64_t pending_rowid = 0;
    bool has_current = false;
    int64_t current_rowid = 0;
};

struct statement {
    int32_t id = 0;
    int32_t type = st_other;
    std::string text;
    std::string db_name;            // database statements: the database named
    // CREATE and DROP DATABASE with markers: the name (and the storage space) are the bound
    // CHAR values, in that order; CREATE's logging mode (0 none, 1 log, 2 buffered, 3 ANSI).
    bool db_marker = false;
    bool space_marker = false;
    int32_t log_mode = 0;
    std::string isolation;          // SET ISOLATION TO level (full engine): the level taken
    bool synonym = false;           // CREATE or DROP SYNONYM (the system catalog's)
    bool statistics = false;        // UPDATE STATISTICS (the system catalog's)
    bool catalog_stmt = false;      // GRANT, REVOKE, CREATE or DROP PROCEDURE (sql_privs.h)
    sqlite3_stmt *st = nullptr;     // null for the statements the engine runs itself
    std::vector<column> cols;       // result columns, or an INSERT's target columns
    row_shape shape;                // how its result rows are packed (packed_shape)
    bool result = false;            // cols are result columns
    std::vector<bind_value> binds;
    // The column type each marker of an INSERT's VALUES or an UPDATE's SET stands for, in
    // order (code -1: no column), for the check of bound collection images.
    std::vector<col_type> marker_types;
    std::string insert_table;
    std::string temp_table;    // SELECT ... INTO TEMP: the table it makes
    // SELECT ... FOR UPDATE over one table: the table, and the column after the described
    // ones where its statement steps the row's rowid (-1: none; no cursor over it updates).
    bool for_update = false;
    std::string update_table;
    int rowid_col = -1;
    // UPDATE or DELETE ... WHERE CURRENT OF name: the name, and the table the statement
    // changes.  Its text runs with the clause as "rowid = ?", bound after the client's values.
    std::string current_of;
    std::string target_table;
    std::unique_ptr<cursor_state> cursor;   // null while no cursor is open on it
    // SQ_RET_TYPE: the type and length each output column was asked in, in order; retyped
    // when a BOOLEAN column among them goes out in a built-in type (sql_rettype.cpp).
    std::vector<col_type> out_types;
    bool retyped = false;
    // An insert cursor's PUTs: the savepoint that makes each one a unit, prepared once.
    sqlite3_stmt *put_savepoint = nullptr;
    sqlite3_stmt *put_release = nullptr;
    // The INSERT table's SERIAL and SERIAL8 columns (name, code), looked up again when the
    // schema has changed since (table_serials).
    sqlite3_stmt *schema_version = nullptr;   // PRAGMA schema_version
    int64_t serials_known_at = -1;   // the schema version of the look; -1 none yet
    std::vector<std::pair<std::string, int32_t>> serial_cols;
    // The rows as SQ_PUT brings them, worked out at the first PUT: each target column's wire
    // type, the row size they describe and whether a row may come shorter.
    bool put_shape_known = false;
    std::vector<col_type> put_types;
    int32_t put_described = 0;
    bool put_varying = false;
    bool put_images = false;   // a target column is a collection or row
    // Single-row PUTs gathered into inserts of several rows (sql_put.cpp): whether the text
    // has one VALUES list of plain markers to repeat (the text up to its end, the list), the
    // inserts of each group size, largest first, prepared when first wanted (or refused by
    // SQLite), and whether the table takes them, looked up again when either schema has
    // changed.
    static constexpr size_t put_group_sizes = 3;
    int text_gathers = -1;   // -1 not yet looked at
    std::string values_head, values_list;
    sqlite3_stmt *put_chunks[put_group_sizes] = {};
    bool chunk_refused[put_group_sizes] = {};
    sqlite3_stmt *temp_version = nullptr;     // PRAGMA temp.schema_version
    int64_t gather_known_at = -1, gather_temp_at = -1;
    bool table_gathers = false;
    ~statement();
};

// The SERIAL and SERIAL8 columns of an INSERT's table: those of the schema version the
// statement last looked at, looked up again when the schema has changed since.  Given the
// table's columns as just read, they are taken from those for the current version.
const std::vector<std::pair<std::string, int32_t>> &table_serials(sqlite3 *db, statement &s,
                                                                 const std::vector<column> *just_read = nullptr);

// The statements of one connection and its database.
class sql_conn {
public:
    sql_conn(const engine_config &cfg, sqlite3 *db, std::string database, wire_form form);
    ~sql_conn();
    sql_conn(const sql_conn &) = delete;
    sql_conn &operator=(const sql_conn &) = delete;

    const wire_form &form() const { return form_; }
    void set_varchar_actual(bool on) { form_.varchar_actual = on; }
    bool in_transaction() const;
    const std::string &database() const { return database_; }
    // The connection's database (null while none is open).
    sqlite3 *handle() const { return db_; }
    // The catalogued collection or row type of a type text (catalogued now when new), or
    // null for a text that is no type (sql_collstmt.cpp).
    const coll_type *collection_type(std::string_view text);
    // The database's catalog of collection, row, named and distinct types.
    type_catalog &catalog() { return types_; }

    // Message handlers; each appends its replies to out.  Errors come out as SQ_ERR and
    // mark the batch failed: later work of the batch is skipped until SQ_EOT.
    void prepare(const std::string &text, wire_out &out);
    void describe(wire_out &out);
    void want_done(wire_out &out);
    void use_id(int32_t id, wire_out &out);
    void bind(std::vector<bind_value> values);
    void bind_refused(const std::string &what, wire_out &out);
    void execute(wire_out &out);
    void exselect(wire_out &out);
    void release();
    // create_mode: the logging mode a database made now keeps, or -1 for one that exists.
    void db_open(const std::string &name, bool exclusive, wire_out &out, int32_t create_mode = -1);
    void db_close(wire_out &out);
    void begin(wire_out &out);
    void commit(wire_out &out);
    void rollback(wire_out &out);
    void end_of_batch();
    // The next SQ_DESCRIBE or SQ_TUPLE (rows_only: SQ_TUPLE) announces more bytes than it
    // sends.
    void arm_badlen(bool rows_only)
    {
        badlen_ = true;
        badlen_rows_ = rows_only;
    }
    // The next SQ_BLOB chunk with data that SQ_FETCHBLOB sends announces 2 bytes more.
    void arm_badlen_blob() { badlen_blob_ = true; }
    // The connection closes in the middle of the k-th tuple of a fetch (0: never).
    void arm_drop_row(int64_t k) { drop_row_ = k; }
    // The k-th SQ_TUPID names row n instead of the first row it sends (k 0: never).
    void arm_tupid_row(int64_t k, int64_t n)
    {
        tupid_at_ = k;
        tupid_row_ = n;
    }
    // The socket whose urgent bytes interrupt the running statement, and whose waiting
    // requests end a read-ahead (-1: none).
    void watch_urgent(int fd) { urgent_fd_ = fd; }
    // True when the running statement is to stop: past its time limit, or interrupted by an
    // urgent byte, which it waits up to wait_ms for (without a socket it sleeps that long).
    bool must_stop(int wait_ms);

    // Cursors (sql_cursor.cpp): what the next SQ_OPEN of the batch opens, the open and the
    // close; fetches (sql_fetch.cpp); insert cursors' rows (sql_put.cpp).
    void cursor_name(std::string name) { open_name_ = std::move(name); }
    void want_scroll() { open_scroll_ = true; }
    void want_hold() { open_hold_ = true; }
    void want_autofree() { open_autofree_ = true; }
    void open(wire_out &out);
    void close_cursor(wire_out &out);
    void nfetch(int32_t buffer, int32_t array, wire_out &out);
    // Rows are read ahead only on a connection without fault rules.
    void allow_read_ahead(bool on) { ahead_ok_ = on; }
    // After the replies of a batch went out: when the batch fetched from a plain cursor of a
    // read-only SELECT that has rows left, the rows of the same fetch once more are stepped
    // and kept as its tuples, for the next fetch to send at once; then, while no request
    // has come (none is in the session's buffer, input_buffered false, and none waits on
    // the socket), the rows of a few fetches more.
    void read_ahead(bool input_buffered);
    // After the replies of a batch went out: the log of the database is copied into it
    // when a commit of the batch left it long (what SQLite does at the commit itself
    // otherwise), so that the client does not wait for that copy.
    void checkpoint_due();
    void sfetch(int32_t direction, int32_t row, int32_t buffer, wire_out &out);
    // SQ_PUT with its row size and count read: reads the rows from in.  False at the end of
    // the stream.
    bool put(wire_in &in, int32_t size, int32_t count, wire_out &out);
    // The end of a run of SQ_PUT messages: the single-row PUTs held back to go in together
    // are inserted and answered.  Called before any message other than SQ_PUT is handled,
    // and when the session ends.
    void put_run_end(wire_out &out);
    // SQ_BBIND with its count read: the data of the batch statement's TEXT and BYTE values,
    // in order.  False at the end of the stream (*malformed for bytes that are no stream).
    bool bbind(wire_in &in, int32_t count, wire_out &out, bool *malformed);
    // SQ_FETCHBLOB: the descriptor read from in, the value's chunks into out.  False at the
    // end of the stream.
    bool fetch_blob(wire_in &in, wire_out &out);
    // SQ_FERR after a value's last chunk: the batch fails.
    void blob_cut(wire_out &out);
    void ret_type_refused(const std::string &what, wire_out &out);
    // The output types of SQ_RET_TYPE for the batch's statement (type words and lengths).
    void ret_types(std::vector<col_type> types, wire_out &out);
    // Whether output i of the batch's statement is a BLOB or CLOB column.
    bool smart_lo_output(size_t i) const;
    // The XA messages (sql_xa.cpp): the fields after the code read from in, the reply (an
    // optional SQ_XACTSTAT, SQ_XERR with its value, SQ_ERR) into out.  False at the end of
    // the stream.
    bool xa_message(int32_t code, wire_in &in, wire_out &out);

private:
    // The connection's transaction branches, each on a SQLite connection of its own whose
    // statements are installed in place of the connection's own while it is active.
    struct xa_state;
    struct xa_state_free {
        void operator()(xa_state *x) const;
    };
    std::unique_ptr<xa_state, xa_state_free> xa_;

    void fail(wire_out &out, const sql_error &e);
    bool need_db(wire_out &out);
    void run_db_statement(statement &s, wire_out &out);
    bool database_clauses(statement &s, const std::vector<std::string> &w, wire_out &out);
    bool database_name(const statement &s, std::string *name, wire_out &out);
    void run_transaction(int32_t kind, wire_out &out);
    bool apply_binds(statement &s, wire_out &out);
    // Collection and row columns (sql_collstmt.cpp): CREATE TABLE's types catalogued and the
    // literals of INSERT and UPDATE made element data in the text run, with the columns of
    // the statement's markers; and bound images checked against those columns.  False (the
    // batch failed) for a type or literal that does not read, or an image of another type.
    bool collection_text(statement &s, std::string *run, wire_out &out);
    bool check_bound_types(const statement &s, const bind_value *values, size_t count, wire_out &out);
    // Binds count values to the statement's first markers (the rest NULL).  Texts and blobs
    // are copied, or, with copy false, bound where they lie: they must stay there, unchanged,
    // until the statement's bindings are cleared or replaced.
    bool bind_values(statement &s, const bind_value *values, size_t count, bool copy, wire_out &out);
    bool step_all(statement &s, wire_out &out, int *rows);
    void done(wire_out &out, int32_t warn, int32_t rows, int32_t rowid, int32_t serial);
    // The rows of a temporary table (-1 when it cannot be counted).
    int32_t temp_rows(const std::string &table);
    void after_insert(statement &s, int32_t *serial, wire_out &out);
    bool describe_insert(statement &s);
    // After a SELECT FOR UPDATE is described: its statement stepped with the rowid of its one
    // table, when it has one (sql_current.cpp).
    void step_with_rowid(statement &s, const std::string &run);
    // Before an UPDATE or DELETE WHERE CURRENT OF runs: the rowid of the cursor's current
    // row bound to its last marker; false (the batch failed) when it has none to change.
    bool bind_current(statement &s, wire_out &out);
    // After it ran: a deleted row leaves the cursor without a current row.
    void after_current(statement &s);
    // The result columns of s, prepared from the text run; false (the batch failed) when the
    // look at its first row was stopped.
    bool describe_result(statement &s, const std::string &run, wire_out &out);
    void close_db();
    void configure_db();
    void arm_deadline();
    void end_cursors(int32_t kind);
    bool fetch_ready(wire_out &out, cursor_state **c);
    bool next_plain(statement &s, cursor_state &c, wire_out &out, bool *row);
    bool put_tuple(wire_out &out, const std::string &row, int64_t *in_fetch);
    void after_last_row(statement &s, wire_out &out);
    // The rows read ahead that the fetch takes (up to limit rows, bytes within buffer) into
    // out; false when the fetch ends there (a row too large, or the failure behind them).
    bool take_ahead(statement &s, cursor_state &c, int32_t buffer, int64_t limit, int64_t *count,
                    int64_t *bytes, wire_out &out);
    bool ahead_eligible(const statement &s) const;
    // Whether bytes of a request wait on the connection's socket.
    bool input_waiting() const;
    // serial8 null: the table has no SERIAL or SERIAL8 column to look at after the insert.
    bool decode_row(statement &s, std::string_view row, bool exact, wire_out &err, bind_value *out);
    bool put_row(statement &s, const bind_value *values, wire_out &err, int32_t *rowid, int32_t *serial,
                 std::string *serial8);
    // Whether single-row PUTs of s may be held back and inserted several in one statement;
    // looked at once a run of SQ_PUT messages (nothing but their inserts runs in between).
    bool may_gather(statement &s);
    // The single-row PUTs held back, inserted and answered.
    void put_gathered(wire_out &out);
    // The insert of k rows of s (chunk i), prepared the first time; null when it cannot be.
    sqlite3_stmt *chunk_statement(statement &s, int i);
    // The gathered rows from..to-1 of s, one insert each, each answered; false (SQ_PUTERR
    // written) at the first that fails.
    bool put_rows_singly(statement &s, size_t from, size_t to, wire_out &out);

    // Reads count streams into the pending values of values (in order); a cut one fails the
    // batch.  False at the end of the stream.
    bool read_streams(wire_in &in, int32_t count, std::vector<bind_value *> &values, wire_out &out,
                      bool *malformed);

    engine_config cfg_;
    blob_store blobs_;
    sqlite3 *db_;
    std::string database_;
    wire_form form_;
    std::map<int32_t, std::unique_ptr<statement>> stmts_;
    statement *cur_ = nullptr;
    int32_t next_id_ = 1;
    bool failed_ = false;
    bool want_done_ = false;
    bool badlen_ = false;
    bool badlen_rows_ = false;
    bool badlen_blob_ = false;
    int64_t drop_row_ = 0;
    int64_t tupid_at_ = 0;
    int64_t tupid_row_ = 0;
    int64_t tupids_ = 0;   // SQ_TUPID sent
    std::string open_name_;
    bool open_scroll_ = false, open_hold_ = false, open_autofree_ = false;
    std::vector<int32_t> opened_;   // the cursors the batch opened
    bool ahead_ok_ = false;
    // The batch's last fetch from a plain cursor that left rows (statement 0: none).
    int32_t ahead_stmt_ = 0, ahead_buffer_ = 0, ahead_array_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    int urgent_fd_ = -1;
    // Set when an urgent byte stopped the running statement; cleared as the next one starts.
    // Only the connection's own thread looks at the socket, so no other thread shares it.
    bool interrupted_ = false;
    std::chrono::steady_clock::time_point next_look_{};   // the progress handler's next look
    // An SQ_PUT's rows and their decoded values, kept for the next one's.
    std::string put_rows_;
    std::vector<bind_value> put_values_;
    // Single-row PUTs of one statement held back (gathered_ rows, their values one row after
    // another), inserted together when enough have come or another message comes.
    statement *gather_stmt_ = nullptr;
    size_t gathered_ = 0;
    statement *gather_looked_ = nullptr;   // the statement may_gather() answered for this run
    bool gather_answer_ = false;
    std::vector<bind_value> gather_values_;
    // The collection and row types of the database, the last handle a fetched collection
    // value got, and "SELECT ?1", through which literals pack their elements.
    type_catalog types_;
    int32_t coll_handles_ = 0;
    sqlite3_stmt *one_ = nullptr;
    // The pages of the write-ahead log of db_ after the last commit, when they call for a
    // checkpoint after the batch (sql_stmt.cpp); 0 when none is due.
    int wal_pages_ = 0;
    friend int engine_progress(void *);
    friend int engine_wal_hook(void *, sqlite3 *, const char *, int);
};

} // namespace vs

#endif
