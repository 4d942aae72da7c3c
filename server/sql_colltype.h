// Collection and row types of the server: SET, MULTISET, LIST and ROW column types as type
// rows (the description an image carries), their type text, the catalog of the types a
// database has (ids from 2000), the image that carries a value of one, the element data of
// its values, and the literals that write them (SET{1, 2}, ROW(1, 'a')).
#ifndef SERVER_SQL_COLLTYPE_H
#define SERVER_SQL_COLLTYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vs {

enum : int32_t { t_set = 19, t_multiset = 20, t_list = 21, t_row = 22, t_collection = 23 };
inline bool nested_kind(int32_t code) { return code >= t_set && code <= t_collection; }

// The first id the catalog gives, the deepest nesting and the most rows a type may have.
constexpr int32_t first_type_id = 2000;
constexpr int32_t nesting_max = 8;
constexpr int32_t type_rows_max = 64;

// One row of a type description, the fields an image carries.  type is the type word (the
// code, 0x100 for NOT NULL); length the declared length word.
struct type_row {
    int32_t seqno = 0, level = 0, parent = 0;
    std::string field;
    int32_t field_no = 0;
    int32_t type = 0, length = 0, xid = 0, flags = 0;
    std::string xname, xowner;
    int32_t align = 0, source = 0;
    int32_t code() const { return type & 0xFF; }
};
using type_rows = std::vector<type_row>;

// Type flags of the type word.
constexpr int32_t type_distinct = 0x800, type_named = 0x1000;

// A catalogued type: its id, its name (a collection's type text, a named type's name), its
// owner (named types), and its rows (row 0 the type itself; a distinct type's one row, of
// its source's code with type_distinct).
struct coll_type {
    int32_t id = 0;
    std::string name;
    std::string owner;
    type_rows rows;
    bool distinct() const { return !rows.empty() && (rows[0].type & type_distinct) != 0; }
    bool named() const { return !rows.empty() && (rows[0].type & type_named) != 0; }
};

// The rows a named type stands for where its name is written as a type: a named row type's
// rows, or a distinct type's one row; false when no such type is catalogued.
using type_resolver = bool (*)(void *ctx, const std::string &name, type_rows *rows);
// The rows of a type text ("SET(INTEGER NOT NULL)", "ROW(a INT, b LIST(VARCHAR(10)))",
// with resolve also "SET(person)"); the ids of nested types are left 0.  False, with *why,
// for a text that is no such type.
bool parse_type_text(std::string_view text, type_rows *rows, std::string *why, type_resolver resolve = nullptr,
                     void *ctx = nullptr);
// The type text of the rows from `from` (the row and its subtree), in the lower-case form the
// client's type text takes; LVARCHAR lengths with lvarchar_len.
std::string type_text(const type_rows &rows, size_t from = 0, bool lvarchar_len = true);
// The end of row i's subtree (the index after its last row).
size_t subtree_end(const type_rows &rows, size_t i);
// Whether two descriptions are of one type: the same rows, kinds, lengths and field names.
bool same_type(const type_rows &a, const type_rows &b);

// The catalog of the collection and row types of a database, kept in its table velm_types
// and read through a cache (ids are never given twice).
class type_catalog {
public:
    void attach(sqlite3 *db);
    // The id of a type text and its nested types, catalogued when new; 0 with *why when the
    // text is no type, or the catalog cannot be written.
    int32_t define(std::string_view text, std::string *why);
    // A catalogued type, or null.
    const coll_type *find(int32_t id);
    // The bytes of a catalogued type's image from its id to its last type row at one
    // identifier width (what every value of the type sends alike), made once and dropped
    // with the type; null when no such type is catalogued.
    const std::string *image_head(int32_t id, bool wide);
    // Whether the database has no catalog yet (a statement then has no collection columns).
    bool empty();
    // The database it catalogues (null: none).
    sqlite3 *database() const { return db_; }
    // A named row or distinct type by its name (any case), or null.
    const coll_type *find_name(const std::string &name);
    // The id of a catalogued collection or row type text, or 0 (nothing is catalogued).
    int32_t lookup(std::string_view text);
    // The statement that catalogues a named row type (def its ROW text) or a distinct type
    // (def its source's text) of an owner, for the statement to run; empty with *why (and
    // *code our number) when the name is taken or the definition is no type.
    std::string define_named(const std::string &name, bool row, const std::string &def, const std::string &owner,
                             int32_t *code, std::string *why);
    // The statement that drops a named type; empty with *code and *why when it does not
    // exist or a column or another type uses it.
    std::string drop_named(const std::string &name, int32_t *code, std::string *why);

private:
    // The id of the type of rows[at], with the ids of its nested types put in its rows:
    // looked up, or with create catalogued when new; without self only the nested types'
    // (then 1 for success).
    int32_t define_rows(type_rows &rows, size_t at, std::string *why, bool create, bool self = true);
    static bool resolve(void *self, const std::string &name, type_rows *rows);
    bool create_table();
    sqlite3 *db_ = nullptr;
    bool has_types_ = false;
    // A type no longer as cached: its description and image heads go.
    void forget(int32_t id);
    std::map<int32_t, coll_type> cache_;
    std::map<int32_t, std::string> heads_[2];
};

// The declared type a column of a catalogued type is kept under in SQLite's schema, and its
// reading back: "VELM_SET_BLOB(2001)" (a BLOB affinity, the kind, the id).
std::string stored_decl(int32_t code, int32_t id);
bool read_stored_decl(std::string_view upper_word, int32_t id_param, int32_t *code);
// A distinct type's column: "VELM_DISTINCT_INT(2005, 0x20004)" (an affinity of its source,
// the id, the source's code * 65536 + length).
std::string distinct_decl(int32_t id, int32_t code, int32_t len);
bool read_distinct_decl(std::string_view upper_word, int32_t id_param, int32_t source, int32_t *code,
                        int32_t *len);

// Errors of named types (texts in the runtime's message file).
enum : int32_t { e_type_exists = -9750, e_no_type = -9751, e_type_in_use = -9752, e_cast_value = -9753,
                 e_no_cast = -9754, e_cast_range = -9755 };

// ---- images ---------------------------------------------------------------------------

// The identifier width of an image: 128 bytes with capability 0x200, else 18.
inline size_t id_width(bool wide) { return wide ? 128 : 18; }
// Appends the image of a value of type t (the length word first): its element data and
// handle, or, null, the NULL image with flag 0x80000000.
void put_image(std::string *out, const coll_type &t, bool wide, int32_t handle, std::string_view data, bool null);
// The same image of a value that is not NULL, over its type's image head.
void put_image_over(std::string *out, const std::string &head, int32_t handle, std::string_view data);

// An image as read.
struct image_read {
    int32_t type_id = 0;
    std::string name;
    type_rows rows;
    int32_t handle = 0;
    uint32_t flags = 0;
    bool null = false;
    std::string data;
};
// Reads the image of len bytes at p (the bytes after its length word).  False, with *why,
// for counts, lengths or rows that do not fit the bytes or make no type; its element data
// is not looked into (check_data).
bool read_image(const unsigned char *p, size_t len, bool wide, image_read *r, std::string *why);

// Whether data is element data of the type whose rows start at `from` (nesting depth
// `depth`); *why says what is wrong.
bool check_data(const type_rows &rows, size_t from, std::string_view data, std::string *why, int depth = 0);
// The hash of a value's element data, as the client's collection library computes it.
uint32_t data_hash(const type_rows &rows, size_t from, std::string_view data);

// ---- literals ---------------------------------------------------------------------------

// Element data from a literal's text (SET{...}, MULTISET{...}, LIST{...}, ROW(...)) for the
// type whose rows start at `from`; scalar elements are packed through `one`, a prepared
// "SELECT ?1".  0, or our error number with *why (-201 malformed, -270 an element not of its
// type).
int32_t literal_data(sqlite3_stmt *one, const type_rows &rows, size_t from, std::string_view text,
                     std::string *data, std::string *why);
// Element data of the type of from_rows as element data of the type of to_rows, of the
// same kinds, levels and field counts, element by element through "SELECT ?1" (one).  0,
// or e_no_cast (another shape), e_cast_value (data that is no value of its rows) or
// e_cast_range (an element the target's type cannot hold), with *why.
int32_t convert_data(sqlite3_stmt *one, const type_rows &from_rows, const type_rows &to_rows, std::string_view data,
                     std::string *out, std::string *why);
// The literal text of a value's element data (the type's rows from `from`).
bool data_literal(const type_rows &rows, size_t from, std::string_view data, std::string *text);
// Where a literal starts in a text at `at`: its end (the index after its closing brace or
// parenthesis), or 0 when no literal starts there.
size_t literal_end(std::string_view text, size_t at);

} // namespace vs

#endif
