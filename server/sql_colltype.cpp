// Collection and row types: the type rows of a type text, the type text of rows, and the
// catalog of a database's types in its table velm_types.
#include "sql_colltype.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>

#include "datetime.h"
#include "sql_engine.h"

namespace vs {

namespace {

// Case is folded byte by byte. The cast to unsigned char is needed because toupper is undefined
// for negative char values, which bytes above 127 may be.
std::string upper(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The words of a type text: names and numbers, "(", ")" and ",".
std::vector<std::string> type_words(std::string_view s)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c) != 0) {
            ++i;
        } else if (c == '(' || c == ')' || c == ',') {
            w.emplace_back(1, static_cast<char>(c));
            ++i;
        } else {
            // A word runs up to white space or one of the three marks, so "DECIMAL(10,2)" gives
            // six words: DECIMAL, "(", 10, ",", 2 and ")". No word is ever empty, which lets the
            // parser read a word's first character unchecked.
            size_t j = i;
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j])) == 0 && s[j] != '(' &&
                   s[j] != ')' && s[j] != ',')
                ++j;
            w.emplace_back(s.substr(i, j - i));
            i = j;
        }
    }
    return w;
}

// The scalar types an element or field may have (the first word of its declaration).
bool element_scalar(const std::string &k)
{
    static const char *const names[] = {"CHAR", "CHARACTER", "NCHAR", "VARCHAR", "NVARCHAR", "SMALLINT",
                                        "INTEGER", "INT", "INT8", "BIGINT", "SMALLFLOAT", "REAL", "FLOAT",
                                        "DOUBLE", "DECIMAL", "DEC", "NUMERIC", "MONEY", "DATE", "DATETIME",
                                        "INTERVAL", "BOOLEAN", "BOOL", "LVARCHAR"};
    for (const char *n : names)
        if (k == n)
            return true;
    return false;
}

// A recursive descent parser that appends rows in pre-order: a type's row comes before those of
// its elements or fields, and seqno is the row's index. "ROW(a INT, b LIST(INT NOT NULL))" gives
// row 0 for the ROW, rows 1 and 2 at level 1 for a and b with parent 0, and row 3 at level 2 with
// parent 2 for the list's element. The words are held by reference and must outlive the parser.
struct type_parser {
    const std::vector<std::string> &w;
    size_t at = 0;
    type_rows *rows;
    std::string *why;
    type_resolver resolve = nullptr;
    void *ctx = nullptr;

    // Returns false so that a caller can set the message and leave in one statement. Rows already
    // appended stay in the vector.
    bool fail(const std::string &what)
    {
        *why = what;
        return false;
    }
    // The upper-cased word suits keyword tests; names and messages take w[at] as written. Past the
    // last word the result is empty, which equals no keyword, so a text that is cut short fails in
    // the ordinary tests.
    std::string peek() const { return at < w.size() ? upper(w[at]) : std::string(); }
    bool expect(const char *p)
    {
        if (peek() != p)
            return fail(std::string("\"") + p + "\" expected" + (at < w.size() ? " before \"" + w[at] + "\"" : ""));
        ++at;
        return true;
    }
    // NOT NULL after a type.
    void not_null(size_t row)
    {
        // Both words must be there. A NOT without NULL is left unread, and the caller then fails
        // on it where it wants "," or ")".
        if (peek() == "NOT" && at + 1 < w.size() && upper(w[at + 1]) == "NULL") {
            at += 2;
            (*rows)[row].type |= type_notnull;
        }
    }

    // Reads one type starting at word "at", appends its rows and leaves "at" just after it. NOT
    // NULL is left to the caller, since it belongs to the element or field and not to the type
    // itself.
    bool type(int32_t level, int32_t parent, const std::string &field, int32_t field_no)
    {
        // Tested before anything is read, so this also bounds the recursion for a text of many
        // nested brackets.
        if (level > nesting_max)
            return fail("a type nested deeper than " + std::to_string(nesting_max));
        if (rows->size() >= static_cast<size_t>(type_rows_max))
            return fail("a type of more than " + std::to_string(type_rows_max) + " rows");
        const std::string k = peek();
        if (k.empty())
            return fail("a type expected");
        type_row r;
        r.seqno = static_cast<int32_t>(rows->size());
        r.level = level;
        r.parent = parent;
        r.field = field;
        r.field_no = field_no;
        // An index and not a reference, because the recursive calls append to the vector and may
        // move its rows.
        const size_t me = rows->size();
        if (k == "SET" || k == "MULTISET" || k == "LIST") {
            r.type = k == "SET" ? t_set : (k == "MULTISET" ? t_multiset : t_list);
            rows->push_back(r);
            ++at;
            if (!expect("(") || !type(level + 1, r.seqno, "", 0))
                return false;
            // In pre-order the element's own row directly follows the collection's row, however
            // many rows the element has below it.
            not_null(me + 1);
            return expect(")");
        }
        if (k == "ROW") {
            r.type = t_row;
            rows->push_back(r);
            ++at;
            if (!expect("("))
                return false;
            int32_t n = 0;
            for (;;) {
                if (at >= w.size())
                    return fail("a field name expected");
                const std::string name = w[at];
                if (name == "(" || name == ")" || name == "," || !(std::isalpha(static_cast<unsigned char>(name[0])) != 0 || name[0] == '_'))
                    return fail("a field name expected before \"" + name + "\"");
                if (name.size() > 128)
                    return fail("a field name of more than 128 bytes");
                // Everything after "me" lies inside this ROW so far, and the level test picks out
                // its direct fields. A nested ROW may therefore reuse an outer field's name, while
                // "a" and "A" side by side are refused.
                for (size_t i = me + 1; i < rows->size(); ++i)
                    if ((*rows)[i].level == level + 1 && upper((*rows)[i].field) == upper(name))
                        return fail("the field " + name + " twice");
                ++at;
                const size_t frow = rows->size();
                // Fields are numbered from 1; the element of a collection is passed 0 and an empty
                // name.
                if (!type(level + 1, r.seqno, name, ++n))
                    return false;
                not_null(frow);
                if (peek() != ",")
                    break;
                ++at;
            }
            return expect(")");
        }
        if (!element_scalar(k)) {
            // A named type: its rows in place, this row's field name on the first.
            type_rows named;
            const std::string word = w[at];
            // The resolver gets what follows the first ".", so own.t is looked up as t. The
            // message below shows the word in full.
            const std::string bare = word.substr(word.find('.') == std::string::npos ? 0 : word.find('.') + 1);
            if (resolve == nullptr || !resolve(ctx, bare, &named) || named.empty())
                return fail("no element type \"" + word + "\"");
            ++at;
            if (named[0].level + level > nesting_max)
                return fail("a type nested deeper than " + std::to_string(nesting_max));
            if (rows->size() + named.size() > static_cast<size_t>(type_rows_max))
                return fail("a type of more than " + std::to_string(type_rows_max) + " rows");
            // The named type's rows count from 0 and are shifted to their place here. With base 3
            // and level 1, a row with seqno 2, parent 1 and level 1 becomes seqno 5, parent 4 and
            // level 2. Its first row has no parent of its own and takes the caller's. Base is read
            // once, before the loop makes the vector grow.
            const int32_t base = static_cast<int32_t>(rows->size());
            for (size_t i = 0; i < named.size(); ++i) {
                type_row n = named[i];
                n.parent = i == 0 ? parent : n.parent + base;
                n.seqno += base;
                n.level += level;
                if (i == 0) {
                    n.field = field;
                    n.field_no = field_no;
                }
                rows->push_back(std::move(n));
            }
            return true;
        }
        // The declaration's words up to the "," or ")" that ends it, or its NOT NULL.
        std::string decl;
        // Commas and brackets inside the declaration's own brackets belong to it. In
        // "LIST(DECIMAL(10,2))" the first ")" brings depth back to 0 and is kept; the second is
        // met at depth 0 and ends the declaration, leaving it for the caller's expect.
        int depth = 0;
        while (at < w.size()) {
            const std::string u = upper(w[at]);
            if (depth == 0 && (u == "," || u == ")" || u == "NOT"))
                break;
            depth += u == "(" ? 1 : (u == ")" ? -1 : 0);
            decl += (decl.empty() ? "" : " ") + w[at];
            ++at;
        }
        // Inside a type, BOOLEAN is the boolean type of its own (a column's is a SMALLINT),
        // and DECIMAL(p) a floating DECIMAL, as the type's text writes one.
        col_type t = k == "BOOLEAN" ? col_type{t_bool, 1} : declared_type(decl);
        // The low byte of a decimal length is the scale, and 255 there stands for none. The
        // precision in the high byte is kept: 10 * 256 becomes 2815, which text_of writes as
        // "(10)".
        if ((k == "DECIMAL" || k == "DEC" || k == "NUMERIC") && decl.find(',') == std::string::npos)
            t.len |= 0xFF;
        r.type = t.code;
        r.length = t.len;
        rows->push_back(r);
        return true;
    }
};

// The lower-case name of a scalar code.
const char *scalar_name(int32_t code)
{
    switch (code) {
    case t_char: return "char";
    case t_smallint: return "smallint";
    case t_integer: return "integer";
    case t_float: return "float";
    case t_smallfloat: return "smallfloat";
    case t_decimal: return "decimal";
    case t_serial: return "serial";
    case t_date: return "date";
    case t_money: return "money";
    case t_datetime: return "datetime";
    case t_varchar: return "varchar";
    case t_interval: return "interval";
    case t_nchar: return "nchar";
    case t_nvarchar: return "nvarchar";
    case t_int8: return "int8";
    case t_serial8: return "serial8";
    case t_lvarchar: return "lvarchar";
    case t_bool: return "boolean";
    default: return "";
    }
}

// stored_decl builds its column words from these names in upper case, so a change here must be
// matched in the table of read_stored_decl.
const char *kind_name(int32_t code)
{
    switch (code) {
    case t_set: return "set";
    case t_multiset: return "multiset";
    case t_list: return "list";
    case t_row: return "row";
    default: return "collection";
    }
}

// Appends the text of row i and all below it. The catalog finds unnamed types by this very text,
// so a change of spelling, spacing or case would keep types already stored from being found.
void text_of(const type_rows &rows, size_t i, bool lvarchar_len, std::string *s)
{
    const type_row &r = rows[i];
    if (!r.field.empty() && r.field != "(expression)")
        *s += r.field + " ";
    const int32_t code = r.code();
    const bool notnull = (r.type & type_notnull) != 0;
    if (nested_kind(code)) {
        *s += kind_name(code);
        *s += "(";
        const size_t end = subtree_end(rows, i);
        bool first = true;
        // Stepping by subtree_end goes from one direct child to the next; the recursive call
        // writes the deeper rows.
        for (size_t k = i + 1; k < end; k = subtree_end(rows, k)) {
            *s += first ? "" : ", ";
            first = false;
            text_of(rows, k, lvarchar_len, s);
        }
        *s += ")";
        if (r.level != 0 && notnull)
            *s += " not null";
        return;
    }
    if (!r.xname.empty()) {
        if (!r.xowner.empty())
            *s += r.xowner + ".";
        *s += r.xname;
    } else {
        *s += scalar_name(code);
    }
    // The meaning of the length depends on the type. For the VARCHAR types the low byte is the
    // maximum and the rest the minimum, so 1300 (5 * 256 + 20) is written "(20,5)".
    const int32_t len = r.length;
    switch (code) {
    case t_char:
    case t_nchar:
        *s += "(" + std::to_string(len) + ")";
        break;
    case t_varchar:
    case t_nvarchar:
        // A minimum length kept, so that the text reads back as the type it names.
        *s += "(" + std::to_string(len & 0xFF) + ((len >> 8) != 0 ? "," + std::to_string(len >> 8) : "") + ")";
        break;
    case t_lvarchar:
        if (lvarchar_len && len != 0)
            *s += "(" + std::to_string(len) + ")";
        break;
    case t_datetime:
    case t_interval: {
        char q[64] = {};
        const int32_t n = rtudesc(code, len, q);
        if (n > 0)
            *s += " " + std::string(q, static_cast<size_t>(n));
        break;
    }
    case t_decimal:
    case t_money:
        // A scale of up to 32 is written out, and a larger low byte means a floating decimal: 2562
        // gives "(10,2)" and 2815 gives "(10)".
        if ((len & 0xFF) <= 32)
            *s += "(" + std::to_string(len >> 8) + "," + std::to_string(len & 0xFF) + ")";
        else
            *s += "(" + std::to_string(len >> 8) + ")";
        break;
    default:
        break;
    }
    if (notnull)
        *s += " not null";
}

} // namespace

// The outermost type must be a collection or a ROW; a scalar or a type's name alone is refused. On
// failure *why holds the reason and rows may hold a part of the type, so it must not be used.
bool parse_type_text(std::string_view text, type_rows *rows, std::string *why, type_resolver resolve, void *ctx)
{
    rows->clear();
    const std::vector<std::string> w = type_words(text);
    type_parser p{w, 0, rows, why, resolve, ctx};
    const std::string k = p.peek();
    if (k != "SET" && k != "MULTISET" && k != "LIST" && k != "ROW")
        return p.fail("not a collection or row type");
    if (!p.type(0, 0, "", 0))
        return false;
    // The outermost type takes no NOT NULL, so "SET(INT) NOT NULL" ends here with NOT as the word
    // left over.
    if (p.at != w.size())
        return p.fail("\"" + w[p.at] + "\" after the type");
    return true;
}

// Gives the index just past row i and its descendants, relying on pre-order. For levels 0, 1, 2,
// 2, 1 the subtree of row 1 ends at 4; a scalar's ends at i + 1. i must be a valid index.
size_t subtree_end(const type_rows &rows, size_t i)
{
    size_t j = i + 1;
    while (j < rows.size() && rows[j].level > rows[i].level)
        ++j;
    return j;
}

std::string type_text(const type_rows &rows, size_t from, bool lvarchar_len)
{
    std::string s;
    if (from < rows.size())
        text_of(rows, from, lvarchar_len, &s);
    return s;
}

// Levels are compared relative to row 0, so a type cut out of a larger one can match the same type
// standing alone. Ids and type names take no part, and field names match in any case. Lengths
// count for scalars alone.
bool same_type(const type_rows &a, const type_rows &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const type_row &x = a[i], &y = b[i];
        if (x.code() != y.code() || x.level - a[0].level != y.level - b[0].level ||
            (x.type & type_notnull) != (y.type & type_notnull) || upper(x.field) != upper(y.field))
            return false;
        if (!nested_kind(x.code()) && x.length != y.length)
            return false;
    }
    return true;
}

// Ids have meaning within one database, so all that was cached for the previous one goes. Pointers
// got earlier from find or image_head are invalid after this.
void type_catalog::attach(sqlite3 *db)
{
    db_ = db;
    cache_.clear();
    heads_[0].clear();
    heads_[1].clear();
    has_types_ = false;
}

int32_t type_catalog::define(std::string_view text, std::string *why)
{
    type_rows rows;
    if (!parse_type_text(text, &rows, why, &type_catalog::resolve, this))
        return 0;
    return define_rows(rows, 0, why, true);
}

// Returns the type's id, or 0 with *why set. Without create it looks ids up and writes nothing.
// Without self it fills in the ids of the nested types and returns 1 as a plain sign of success,
// not as an id.
int32_t type_catalog::define_rows(type_rows &rows, size_t at, std::string *why, bool create, bool self)
{
    // The nested types first: their ids go into the rows of this one (a named type's rows
    // have theirs).
    const size_t end = subtree_end(rows, at);
    // The loop visits deeper nested rows too, although the recursive call has already handled
    // them: that call works on a copy, and their ids must also be set in these rows. The repeated
    // call then finds the type by its text.
    for (size_t k = at + 1; k < end; ++k)
        if (nested_kind(rows[k].code()) && (rows[k].type & type_named) == 0) {
            type_rows sub(rows.begin() + static_cast<std::ptrdiff_t>(k),
                          rows.begin() + static_cast<std::ptrdiff_t>(subtree_end(rows, k)));
            // Makes the copy a type of its own, counted from 0. With base 2 and level 1, a row
            // with seqno 3, parent 2 and level 2 becomes seqno 1, parent 0 and level 1. The first
            // row's parent lies before base and becomes 0.
            const int32_t base = sub[0].seqno, level = sub[0].level;
            for (type_row &r : sub) {
                r.seqno -= base;
                r.parent = r.parent >= base ? r.parent - base : 0;
                r.level -= level;
            }
            // Field name, number and NOT NULL belong to the place where the type is used. If the
            // name stayed, it would enter the text, and the same type under two fields would get
            // two ids.
            sub[0].field.clear();
            sub[0].field_no = 0;
            sub[0].type &= ~type_notnull;
            const int32_t id = define_rows(sub, 0, why, create);
            if (id == 0)
                return 0;
            rows[k].xid = id;
        }
    if (!self)
        return 1;
    type_rows own(rows.begin() + static_cast<std::ptrdiff_t>(at), rows.begin() + static_cast<std::ptrdiff_t>(end));
    const std::string name = type_text(own);
    if (db_ == nullptr) {
        *why = "no database";
        return 0;
    }
    if (create)
        create_table();
    int32_t id = 0;
    sqlite3_stmt *st = nullptr;
    // If the table does not exist, the prepare fails and id stays 0, the same as for a type that
    // is not there. Finalizing the null statement is then a no-op.
    if (sqlite3_prepare_v2(db_, "SELECT id FROM velm_types WHERE name = ?1", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            id = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    if (id == 0 && !create) {
        *why = "the type " + name + " is not catalogued";
        return 0;
    }
    if (id == 0) {
        st = nullptr;
        // The new id is one more than the highest, but at least first_type_id. In an empty table
        // max(id) is NULL and coalesce makes it 0, so the first type gets first_type_id. The
        // aggregate yields one row even then, so there is a row to insert.
        if (sqlite3_prepare_v2(db_,
                               "INSERT INTO velm_types (id, name, kind) SELECT max(coalesce(max(id) + 1, 0), ?3), ?1, "
                               "?2 FROM velm_types RETURNING id",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, own[0].code());
            sqlite3_bind_int(st, 3, first_type_id);
            if (sqlite3_step(st) == SQLITE_ROW)
                id = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
        if (id == 0) {
            *why = std::string("the type catalog cannot be written: ") + sqlite3_errmsg(db_);
            return 0;
        }
    }
    rows[at].xid = id;
    // An id a rolled-back definition had may name another type now.
    if (auto it = cache_.find(id); it != cache_.end() && it->second.name != name)
        forget(id);
    return id;
}

bool type_catalog::empty()
{
    // Only a "yes, the table is there" is remembered. While it is absent the schema is asked again
    // on each call, since the table may be created in between.
    if (has_types_ || db_ == nullptr)
        return !has_types_;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_schema WHERE name = 'velm_types'", -1, &st, nullptr) == SQLITE_OK)
        has_types_ = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return !has_types_;
}

// The type and both its image heads go together, so that no head outlives the rows it was made
// from. Pointers to any of them become invalid.
void type_catalog::forget(int32_t id)
{
    cache_.erase(id);
    heads_[0].erase(id);
    heads_[1].erase(id);
}

const std::string *type_catalog::image_head(int32_t id, bool wide)
{
    std::map<int32_t, std::string> &heads = heads_[wide ? 1 : 0];
    // Heads are kept per id and width. Inserting into a std::map does not move its other strings,
    // so a returned pointer holds until forget or attach.
    if (auto it = heads.find(id); it != heads.end())
        return &it->second;
    const coll_type *t = find(id);
    if (t == nullptr)
        return nullptr;
    // The image of a value without data, less its length word and what follows the rows.
    std::string image;
    put_image(&image, *t, wide, 0, {}, false);
    // Cuts 4 bytes from the front and 12 from the back: an image of 100 bytes leaves the 84 from
    // offset 4. The image must have at least 16 bytes, or the subtraction wraps around.
    return &heads.emplace(id, image.substr(4, image.size() - 16)).first->second;
}

// Returns the cached type or builds it from its table row; null means an unknown id or a text that
// does not parse. Building may call find again for named types inside the text, by way of resolve
// and find_name.
const coll_type *type_catalog::find(int32_t id)
{
    auto it = cache_.find(id);
    if (it != cache_.end())
        return &it->second;
    if (db_ == nullptr)
        return nullptr;
    sqlite3_stmt *st = nullptr;
    std::string name, owner, def;
    int32_t kind = 0;
    bool named = false;
    if (sqlite3_prepare_v2(db_, "SELECT name, kind, owner, def FROM velm_types WHERE id = ?1", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_int(st, 1, id);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr) {
            // Column texts belong to the statement and end with it, so they are copied before the
            // finalize.
            name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            kind = sqlite3_column_int(st, 1);
            if (sqlite3_column_text(st, 2) != nullptr)
                owner = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
            // The def column tells the two sorts apart: NULL for an unnamed type, whose name is
            // its type text, and a text for a named one.
            named = sqlite3_column_type(st, 3) != SQLITE_NULL;
            if (named)
                def = reinterpret_cast<const char *>(sqlite3_column_text(st, 3));
        }
    }
    sqlite3_finalize(st);
    coll_type t;
    std::string why;
    if (name.empty())
        return nullptr;
    if (!named) {
        // An unnamed type's text is parsed and looked up again, which also fills in the nested
        // ids. It must lead back to the same id, so whatever text_of writes has to parse into rows
        // that give the same text.
        if (!parse_type_text(name, &t.rows, &why, &type_catalog::resolve, this) ||
            define_rows(t.rows, 0, &why, false) != id)
            return nullptr;
    } else if (kind == t_row) {
        // A named row type: the rows of its definition, its name and owner on row 0.
        if (!parse_type_text(def, &t.rows, &why, &type_catalog::resolve, this) ||
            define_rows(t.rows, 0, &why, false, false) == 0)
            return nullptr;
        t.rows[0].type |= type_named;
        t.rows[0].xid = id;
        t.rows[0].xname = name;
        t.rows[0].xowner = owner;
    } else {
        // A distinct type: one row of its source's type.
        type_rows in;
        // parse_type_text takes no bare scalar, so the source type is wrapped in a LIST and read
        // from row 1. Exactly two rows means that the source is a single row.
        if (!parse_type_text("LIST(" + def + ")", &in, &why, &type_catalog::resolve, this) || in.size() != 2)
            return nullptr;
        type_row r = in[1];
        // Moves the row from its place inside the LIST to the root. The source code must be taken
        // before the distinct flag is set; building type from the code alone drops flags such as
        // NOT NULL.
        r.seqno = r.level = r.parent = 0;
        r.source = r.code();
        r.type = r.code() | type_distinct;
        r.xid = id;
        r.xname = name;
        r.xowner = owner;
        t.rows.push_back(std::move(r));
    }
    t.id = id;
    t.name = name;
    t.owner = owner;
    return &cache_.emplace(id, std::move(t)).first->second;
}

// Finds the id of a type without writing to the database. The result is 0 for a bad text as well
// as for a type that is not catalogued, and the reason is dropped.
int32_t type_catalog::lookup(std::string_view text)
{
    type_rows rows;
    std::string why;
    if (empty() || !parse_type_text(text, &rows, &why, &type_catalog::resolve, this))
        return 0;
    return define_rows(rows, 0, &why, false);
}

bool type_catalog::create_table()
{
    if (db_ == nullptr)
        return false;
    // Unnamed and named types share the unique name column without clashing: an unnamed type's
    // text contains brackets, which type_name_ok refuses in a name.
    has_types_ = sqlite3_exec(db_,
                              "CREATE TABLE IF NOT EXISTS velm_types (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                              "kind INTEGER NOT NULL, owner TEXT NOT NULL DEFAULT '', def TEXT)",
                              nullptr, nullptr, nullptr) == SQLITE_OK;
    return has_types_;
}

// The callback the parser calls for named types, with the catalog as its context. The rows are
// copied, so the parser can shift them without touching the cached type.
bool type_catalog::resolve(void *self, const std::string &name, type_rows *rows)
{
    const coll_type *t = static_cast<type_catalog *>(self)->find_name(name);
    if (t == nullptr)
        return false;
    *rows = t->rows;
    return true;
}

const coll_type *type_catalog::find_name(const std::string &name)
{
    if (db_ == nullptr || empty())
        return nullptr;
    // define_named stores names in lower case, so the lookup folds the same way. The test on def
    // keeps unnamed types out.
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    sqlite3_stmt *st = nullptr;
    int32_t id = 0;
    if (sqlite3_prepare_v2(db_, "SELECT id FROM velm_types WHERE name = ?1 AND def IS NOT NULL", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, lower.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            id = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    return id == 0 ? nullptr : find(id);
}

namespace {

// A name a named type may have: a letter or "_", then letters, digits and "_", at most 128
// bytes, and none of the type words.
bool type_name_ok(const std::string &n)
{
    if (n.empty() || n.size() > 128 || !(std::isalpha(static_cast<unsigned char>(n[0])) != 0 || n[0] == '_'))
        return false;
    for (char c : n)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_')
            return false;
    const std::string u = upper(n);
    // The rfind from position 0 is a prefix test: names starting with VELM_ are kept for the
    // catalog's table and the column declarations below.
    return !element_scalar(u) && u != "SET" && u != "MULTISET" && u != "LIST" && u != "ROW" && u != "TEXT" &&
           u != "BYTE" && u.rfind("VELM_", 0) != 0;
}

// Makes an SQL string literal, doubling quotes inside: it's becomes 'it''s'. define_named needs it
// because it hands back a statement's text and cannot bind values.
std::string quoted(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'')
            q += '\'';
    }
    return q + "'";
}

} // namespace

// Returns the INSERT for the caller to run, or an empty string with *code and *why set. Success
// shows in the non-empty result, not in *code, which keeps its first value. The table and nested
// collection types are written during the call itself, before that INSERT.
std::string type_catalog::define_named(const std::string &name, bool row, const std::string &def,
                                       const std::string &owner, int32_t *code, std::string *why)
{
    *code = e_syntax;
    if (!type_name_ok(name)) {
        *why = "\"" + name + "\" cannot name a type";
        return "";
    }
    if (find_name(name) != nullptr) {
        *code = e_type_exists;
        *why = name;
        return "";
    }
    type_rows rows;
    std::string text;
    if (row) {
        // def brings its own brackets: "(a INTEGER)" is parsed as "ROW(a INTEGER)" and stored in
        // normal form as "row(a integer)".
        if (!parse_type_text("ROW" + def, &rows, why, &type_catalog::resolve, this))
            return "";
        // Its nested collection types are catalogued; the row itself is the named type.
        if (define_rows(rows, 0, why, true, false) == 0)
            return "";
        text = type_text(rows);
    } else {
        // The source must be one scalar row; collections, rows and other distinct types are
        // refused. The size test has to come before rows[1] is read.
        if (!parse_type_text("LIST(" + def + ")", &rows, why, &type_catalog::resolve, this) || rows.size() != 2 ||
            nested_kind(rows[1].code()) || (rows[1].type & (type_distinct | type_named)) != 0) {
            *code = e_no_type;
            *why = def;
            return "";
        }
        // For a scalar text_of would write NOT NULL even at the start, so the flag is cleared.
        // Starting at row 1 leaves the LIST out of the stored text.
        rows[1].type &= ~type_notnull;
        text = type_text(rows, 1);
    }
    if (!create_table()) {
        *code = e_failed;
        *why = "the type catalog cannot be written";
        return "";
    }
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The id follows the same rule as in define_rows and is worked out when the statement runs, so
    // types added in the meantime are counted.
    return "INSERT INTO velm_types (id, name, kind, owner, def) SELECT max(coalesce(max(id) + 1, 0), " +
           std::to_string(first_type_id) + "), " + quoted(lower) + ", " + std::to_string(row ? t_row : rows[1].code()) +
           ", " + quoted(owner) + ", " + quoted(text) + " FROM velm_types";
}

// Returns the DELETE for the caller to run, or an empty string with *code set. *why holds the name
// in either case.
std::string type_catalog::drop_named(const std::string &name, int32_t *code, std::string *why)
{
    const coll_type *t = find_name(name);
    *why = name;
    if (t == nullptr) {
        *code = e_no_type;
        return "";
    }
    // Both values are copied because t points into the cache, and forget below destroys what it
    // points to.
    const int32_t id = t->id;
    const std::string lower = t->name;
    // Columns kept under its id, and types whose text names it.
    sqlite3_stmt *st = nullptr;
    bool used = false;
    // The patterns follow the spelling of stored_decl and distinct_decl and must change with them.
    // The ")" or "," after the number keeps a shorter id from matching the start of a longer one.
    const std::string sql = "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND (instr(upper(sql), '_BLOB(" +
                            std::to_string(id) + ")') > 0 OR instr(upper(sql), 'VELM_DISTINCT_') > 0 AND "
                            "instr(sql, '(" + std::to_string(id) + ",') > 0) UNION ALL SELECT 1 FROM velm_types "
                            "WHERE id <> ?1 AND (instr(name, '.' || ?2) > 0 OR instr(def, '.' || ?2) > 0)";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(st, 1, id);
        sqlite3_bind_text(st, 2, lower.c_str(), -1, SQLITE_TRANSIENT);
        used = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    if (used) {
        *code = e_type_in_use;
        return "";
    }
    // If the caller does not run the DELETE, the next find simply loads the type again from its
    // row.
    forget(id);
    return "DELETE FROM velm_types WHERE id = " + std::to_string(id);
}

std::string distinct_decl(int32_t id, int32_t code, int32_t len)
{
    // SQLite derives a column's affinity from parts of its declared type, so the ending INT, REAL
    // or TEXT decides how values are stored.
    const char *affinity = code == t_float || code == t_smallfloat ? "REAL"
                           : code == t_smallint || code == t_integer || code == t_int8 || code == t_bool
                               ? "INT"
                               : "TEXT";
    // Packs code and length into one number, the code above the low 16 bits: code 5 with length
    // 2562 gives 330242. read_distinct_decl splits it again with a shift and a mask.
    return std::string("VELM_DISTINCT_") + affinity + "(" + std::to_string(id) + ", " +
           std::to_string(code * 65536 + (len & 0xFFFF)) + ")";
}

// The word must already be in upper case. On false, *code and *len are left as they were.
bool read_distinct_decl(std::string_view w, int32_t id_param, int32_t source, int32_t *code, int32_t *len)
{
    if ((w != "VELM_DISTINCT_INT" && w != "VELM_DISTINCT_REAL" && w != "VELM_DISTINCT_TEXT") || id_param < first_type_id ||
        source < 0)
        return false;
    *code = source >> 16;
    *len = source & 0xFFFF;
    return true;
}

// The word BLOB in the name gives the column BLOB affinity in SQLite, so stored values are not
// converted.
std::string stored_decl(int32_t code, int32_t id)
{
    return std::string("VELM_") + upper(kind_name(code)) + "_BLOB(" + std::to_string(id) + ")";
}

// The reverse of stored_decl, for a word in upper case. A matching word with an id below
// first_type_id is not accepted, and *code then stays unset.
bool read_stored_decl(std::string_view w, int32_t id_param, int32_t *code)
{
    static const struct {
        const char *word;
        int32_t code;
    } kinds[] = {{"VELM_SET_BLOB", t_set}, {"VELM_MULTISET_BLOB", t_multiset}, {"VELM_LIST_BLOB", t_list},
                 {"VELM_ROW_BLOB", t_row}};
    for (const auto &k : kinds)
        if (w == k.word && id_param >= first_type_id) {
            *code = k.code;
            return true;
        }
    return false;
}

} // namespace vs
