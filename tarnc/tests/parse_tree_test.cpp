// The shared parse-tree records: column references by number and by expression, names from
// delimited identifiers, the information_schema owner, literal negation, lists and the
// predicates over them.
#include "parse_tree.h"
#include "sql_lex_fixture.h"

#include "datetime.h"
#include "decimal.h"
#include "int8.h"

#include <cstring>

namespace {

using namespace tarnc_test;

// Gives each test a lexer with text installed and known values in the globals that p_new_name
// reads or sets, and offers short helpers for building names and value expressions.
class ParseTree : public SqlLex {
protected:
    void SetUp() override
    {
        // The base class goes first, then the globals are cleared. A leftover p_name_delimited
        // would make the next name a delimited one, and a leftover bit in p_flags would upset the
        // check for 0.
        SqlLex::SetUp();
        install("select a from t");
        p_name_delimited = 0;
        p_last_quoted = 0;
        p_flags = 0;
    }

    void TearDown() override
    {
        // The reserved word test switches the warnings on and leaves them on, so they are switched
        // off here, where it happens even if an ASSERT ended the test early.
        p_ansi_warn = 0;
        p_name_delimited = 0;
        SqlLex::TearDown();
    }

    // A pool copy of text, as the lexer hands names over.
    static char *text(const char *t)
    {
        char *copy = nullptr;
        EXPECT_EQ(p_tok_strdup(t, &copy), 0);
        return copy;
    }

    // p_new_name learns from the global p_name_delimited, not from an argument, whether the
    // identifier was delimited. It is set just before the call and cleared after it, so that names
    // built later are plain again.
    p_name *name(const char *t, int delimited = 0)
    {
        p_name_delimited = static_cast<int16_t>(delimited);
        p_name *n = nullptr;
        EXPECT_EQ(p_new_name(&n, 1, text(t)), 0);
        p_name_delimited = 0;
        return n;
    }

    // Wraps an operand as a P_EX_VALUE expression, the form in which the tests hand literals to
    // p_new_colref and p_find_seqref.
    p_expr *value_expr(p_operand *op)
    {
        p_expr *e = nullptr;
        EXPECT_EQ(p_new_operand_expr(&e, P_EX_VALUE, op), 0);
        return e;
    }
};

// p_new_colref chooses the kind from the arguments it is given: 1 for a named column, 2 for a
// number, 3 for a table without a column, 7 for a path expression.
TEST_F(ParseTree, OrderingByNumberByLiteralAndByName)
{
    // The literal 2 inside an expression is unpacked: the result is a reference by number with
    // number 2, not an ordering expression. The order value 13 is passed through unchanged.
    p_operand *two = nullptr;
    ASSERT_EQ(p_new_int_operand(&two, 2), 0);
    p_colref *c = nullptr;
    ASSERT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 13,
                           value_expr(two)),
              0);
    EXPECT_EQ(c->kind, 2);
    EXPECT_EQ(c->number, 2);
    EXPECT_EQ(c->order, 13);

    // A string literal is no column: -201, and nothing is built.
    p_operand *str = nullptr;
    // The quotes are part of the name's text here, which is how 'x' is told from a column called
    // x. c is set to null first so that the check after the failed call means something.
    ASSERT_EQ(p_new_name_expr(&str, name("'x'")), 0);
    c = nullptr;
    EXPECT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                           value_expr(str)),
              -1);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(diagnostics().find("-33051"), std::string::npos) << diagnostics();

    // A bare name is taken only when marked as a plain column; a longer path is an
    // ordering expression.
    p_dotname *a = nullptr;
    ASSERT_EQ(p_new_dotname(&a, nullptr, nullptr, name("a"), nullptr), 0);
    p_expr *path = nullptr;
    ASSERT_EQ(p_new_path_expr(&path, a), 0);
    // The same one-element path is tried twice: refused without the last argument, accepted with
    // it set to 1.
    EXPECT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, path), -1);
    ASSERT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, path, 1), 0);
    EXPECT_EQ(c->kind, 7);
    p_dotname *b = nullptr;
    ASSERT_EQ(p_new_dotname(&b, nullptr, nullptr, name("b"), nullptr), 0);
    // path was built on a, so appending b to a turns that same expression into a.b, which is now
    // accepted without the mark.
    p_dotname_append(a, b);
    ASSERT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, path), 0);
    EXPECT_EQ(c->kind, 7);
    // For kind 7 the number field holds the address of the expression, so it must not be read as a
    // column number before the kind is checked.
    EXPECT_EQ(reinterpret_cast<p_expr *>(c->number), path);

    // By number, with and without a column name.
    ASSERT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, nullptr, 3, 0, nullptr), 0);
    EXPECT_EQ(c->kind, 2);
    ASSERT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, name("t"), name("a"), 0, 0, nullptr),
              0);
    EXPECT_EQ(c->kind, 1);
    ASSERT_EQ(p_new_colref(&c, nullptr, nullptr, nullptr, name("t"), nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(c->kind, 3);
}

// Folding depends on how the name was written: "MyTab" in double quotes keeps its capitals, while
// a plain MyTab becomes mytab. p_last_quoted follows the name built last, so it goes back to 0
// with the plain one.
TEST_F(ParseTree, DelimitedNamesKeepTheirCaseAndLoseTheirQuotes)
{
    p_name *quoted = name("\"MyTab\"", 1);
    EXPECT_STREQ(quoted->text, "MyTab");
    EXPECT_EQ(quoted->plain, 0);
    EXPECT_EQ(quoted->delimited, P_NAME_DELIM);
    EXPECT_EQ(p_last_quoted, 1);
    p_name_fold(quoted);
    EXPECT_STREQ(quoted->text, "MyTab");

    p_name *plain = name("MyTab");
    EXPECT_EQ(plain->plain, 1);
    EXPECT_EQ(plain->delimited, 0);
    EXPECT_EQ(p_last_quoted, 0);
    p_name_fold(plain);
    EXPECT_STREQ(plain->text, "mytab");

    // A delimited identifier without double quotes (a DELIMIDENT of another form).
    p_name *bare = name("Ab", 1);
    EXPECT_STREQ(bare->text, "Ab");
    EXPECT_EQ(bare->plain, 1);
    EXPECT_EQ(bare->delimited, P_NAME_DELIM);
}

// The names are built only for their side effects. The same word is silent while p_ansi_warn is 0,
// and with it set gives both a report and the P_SF_NONANSI flag.
TEST_F(ParseTree, AnsiReservedNameIsWarnedAboutWithAnsiWarnings)
{
    name("table");
    EXPECT_EQ(diagnostics(), "");
    EXPECT_EQ(p_flags, 0);
    p_ansi_warn = 1;
    name("table");
    EXPECT_NE(diagnostics().find("-33000: table is a reserved word"), std::string::npos)
        << diagnostics();
    EXPECT_EQ(p_flags & P_SF_NONANSI, P_SF_NONANSI);
}

// One owner and table pair, with the owner's text expected after the reference has been built.
struct schema_case {
    const char *owner;
    const char *table;
    const char *owner_after;
};

// The owner is replaced only for certain tables: views keeps information_schema. The spelling
// counts too, as all lower and all upper case are recognised but the mixed Information_Schema is
// left as written.
const schema_case schema_cases[] = {
    {"information_schema", "tables", "velmorta"},
    {"INFORMATION_SCHEMA", "columns", "velmorta"},
    {"information_schema", "server_info", "velmorta"},
    {"information_schema", "sql_languages", "velmorta"},
    {"information_schema", "views", "information_schema"},
    {"Information_Schema", "tables", "Information_Schema"},
    {"joe", "tables", "joe"},
};

TEST_F(ParseTree, InformationSchemaOwnerOfTheCatalogueTables)
{
    for (const schema_case &c : schema_cases) {
        SCOPED_TRACE(std::string(c.owner) + "." + c.table);
        p_tabref *t = nullptr;
        // Table and column references must treat the owner alike. Each gets name records of its
        // own, so a rewrite made for the first cannot pass for one made by the second.
        ASSERT_EQ(p_new_tabref(&t, nullptr, nullptr, name(c.owner), name(c.table), nullptr), 0);
        EXPECT_EQ(t->kind, 1);
        EXPECT_STREQ(t->owner->text, c.owner_after);
        p_colref *col = nullptr;
        ASSERT_EQ(p_new_colref(&col, nullptr, nullptr, name(c.owner), name(c.table), name("x"),
                               0, 0, nullptr),
                  0);
        EXPECT_STREQ(col->owner->text, c.owner_after);
    }
}

// A path of two elements is read as owner and table. Joe comes out as joe, so the path form folds
// the owner, unlike p_new_tabref above, which leaves Information_Schema in its mixed case.
TEST_F(ParseTree, TableReferenceFromAPath)
{
    p_dotname *owner = nullptr;
    p_dotname *tab = nullptr;
    ASSERT_EQ(p_new_dotname(&owner, nullptr, nullptr, name("Joe"), nullptr), 0);
    ASSERT_EQ(p_new_dotname(&tab, nullptr, nullptr, name("t"), nullptr), 0);
    p_dotname_append(owner, tab);
    p_tabref *t = nullptr;
    ASSERT_EQ(p_new_tabref_path(&t, owner), 0);
    EXPECT_STREQ(t->owner->text, "joe");
    EXPECT_STREQ(t->name->text, "t");

    // Three elements: semantic error 14.
    p_dotname *third = nullptr;
    ASSERT_EQ(p_new_dotname(&third, nullptr, nullptr, name("u"), nullptr), 0);
    // The path grows to Joe.t.u. There is no place for a third element in a table reference, so
    // the call fails.
    p_dotname_append(owner, third);
    EXPECT_EQ(p_new_tabref_path(&t, owner), -1);
    EXPECT_NE(diagnostics().find("error -33051"), std::string::npos) << diagnostics();
}

// Negation changes the literal in place, and where the sign sits depends on the type. An integer
// holds its value in the operand, while the others hold an address, so the change is looked for in
// the local variable behind it.
TEST_F(ParseTree, NegatingLiterals)
{
    p_operand *i = nullptr;
    ASSERT_EQ(p_new_int_operand(&i, 7), 0);
    EXPECT_EQ(p_negate_literal(i), 0);
    EXPECT_EQ(i->value, -7);

    dec_t d{};
    d.dec_pos = 1;
    p_operand *dec = nullptr;
    ASSERT_EQ(p_new_decimal_operand(&dec, reinterpret_cast<intptr_t>(&d)), 0);
    EXPECT_EQ(p_negate_literal(dec), 0);
    // A decimal keeps its sign apart from its digits: dec_pos goes from 1 for positive to 0 for
    // negative.
    EXPECT_EQ(d.dec_pos, 0);

    vlm_int8_t v{};
    v.sign = 1;
    p_operand *i8 = nullptr;
    ASSERT_EQ(p_new_int8_operand(&i8, reinterpret_cast<intptr_t>(&v)), 0);
    EXPECT_EQ(p_negate_literal(i8), 0);
    EXPECT_EQ(v.sign, -1);

    intrvl_t iv{};
    iv.in_dec.dec_pos = 1;
    p_dtlit *lit = nullptr;
    // An interval is reached through one more record: the operand points to the literal, and the
    // literal to iv. The sign that changes is that of the decimal inside iv.
    ASSERT_EQ(p_new_dtlit(&lit, 4365, &iv), 0);
    p_operand *inv = nullptr;
    ASSERT_EQ(p_new_operand(&inv, P_OP_INTERVAL, 0, reinterpret_cast<intptr_t>(lit)), 0);
    EXPECT_EQ(p_negate_literal(inv), 0);
    EXPECT_EQ(iv.in_dec.dec_pos, 0);

    // A FLOAT cannot be negated where a signed literal is required, nor can a name.
    double f = 1.5;
    p_operand *fl = nullptr;
    ASSERT_EQ(p_new_float_operand(&fl, reinterpret_cast<intptr_t>(&f)), 0);
    EXPECT_EQ(p_negate_literal(fl), -1);
    // A refused literal must also be left unchanged, so the value is checked along with the
    // result.
    EXPECT_EQ(f, 1.5);
    p_operand *nm = nullptr;
    ASSERT_EQ(p_new_name_expr(&nm, name("x")), 0);
    EXPECT_EQ(p_negate_literal(nm), -1);
}

// Lists are linked through the records' own next fields, so appending joins existing records and a
// null pointer is an empty list with count 0.
TEST_F(ParseTree, ListsAppendAndCount)
{
    p_expr *a = nullptr;
    p_expr *b = nullptr;
    p_expr *c = nullptr;
    ASSERT_EQ(p_new_expr(&a, 0, 9), 0);
    ASSERT_EQ(p_new_expr(&b, 0, 9), 0);
    ASSERT_EQ(p_new_expr(&c, 0, 9), 0);
    // An empty list appended leaves the list as it was; an empty head gets nothing.
    p_expr_append(a, nullptr);
    EXPECT_EQ(p_expr_count(a), 1);
    EXPECT_EQ(p_expr_append(nullptr, b), 0);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(p_expr_count(nullptr), 0);
    // A list appended to a list goes after its last record.
    p_expr_append(b, c);
    p_expr_append(a, b);
    // b already carried c when it was appended to a, so one call brings in both and the list is a,
    // b, c.
    EXPECT_EQ(p_expr_count(a), 3);
    EXPECT_EQ(a->next->next, c);

    // Operands: the first is the list, the others follow it; a null one ends them.
    p_expr *x = nullptr;
    p_expr *y = nullptr;
    p_expr *z = nullptr;
    ASSERT_EQ(p_new_expr(&x, 0, 40), 0);
    ASSERT_EQ(p_new_expr(&y, 0, 40), 0);
    ASSERT_EQ(p_new_expr(&z, 0, 40), 0);
    p_expr *op = nullptr;
    ASSERT_EQ(p_new_expr(&op, 0, 35, x, y, nullptr, z), 0);
    EXPECT_EQ(op->operands, x);
    // z stands after the null argument and is not linked in, so the list from x holds two
    // operands, x and y.
    EXPECT_EQ(p_expr_count(x), 2);
    EXPECT_EQ(p_colref_count(nullptr), 0);
    EXPECT_EQ(p_type_count(nullptr), 0);
}

TEST_F(ParseTree, Predicates)
{
    // All kinds from 0 to 199 are tried, so a kind wrongly accepted is caught as well as one
    // wrongly refused.
    for (int kind = 0; kind < 200; ++kind) {
        const bool operand = kind == 4 || kind == 36 || kind == 40 || kind == 44 ||
                             kind == 86 || kind == 89 || kind == 113;
        EXPECT_EQ(p_expr_is_operand(kind), operand ? 1 : 0) << kind;
    }
    // The comparison is exact: capitals do not match, so names have to be folded before they are
    // asked about. A mere beginning such as cdr does not match either.
    EXPECT_EQ(p_is_rowid("rowid"), 1);
    EXPECT_EQ(p_is_rowid("ROWID"), 0);
    EXPECT_EQ(p_is_shadow_col("cdrserver"), 1);
    EXPECT_EQ(p_is_shadow_col("cdrtime"), 1);
    EXPECT_EQ(p_is_shadow_col("cdr"), 0);
    p_colref *col = nullptr;
    ASSERT_EQ(p_new_colref(&col, nullptr, nullptr, nullptr, nullptr, name("rowid"), 0, 0,
                           nullptr),
              0);
    EXPECT_EQ(p_col_is_rowid(col), 1);
    EXPECT_EQ(p_col_is_rowid_w(col), 1);
    EXPECT_EQ(p_col_is_rowid(nullptr), 0);
    // The name is still rowid, but under kind 2 the reference is by number, so the name no longer
    // counts.
    col->kind = 2;
    EXPECT_EQ(p_col_is_rowid(col), 0);
    ASSERT_EQ(p_new_colref(&col, nullptr, nullptr, nullptr, nullptr, name("cdrtime"), 0, 0,
                           nullptr),
              0);
    EXPECT_EQ(p_col_is_shadow(col), 1);

    // A sequence reference in a VALUES list: s.nextval among plain values.
    p_operand *one = nullptr;
    ASSERT_EQ(p_new_int_operand(&one, 1), 0);
    p_expr *list = value_expr(one);
    EXPECT_EQ(p_find_seqref(list), -1);
    EXPECT_EQ(p_find_seqref(nullptr), -1);
    p_dotname *s = nullptr;
    p_dotname *nv = nullptr;
    ASSERT_EQ(p_new_dotname(&s, nullptr, nullptr, name("s"), nullptr), 0);
    ASSERT_EQ(p_new_dotname(&nv, nullptr, nullptr, name("nextval"), nullptr), 0);
    p_dotname_append(s, nv);
    p_expr *seq = nullptr;
    ASSERT_EQ(p_new_path_expr(&seq, s), 0);
    // The reference is put behind a plain value, so the search has to go past the first entry. The
    // 0 it returns means found, not a position, and -1 means none.
    p_expr_append(list, seq);
    EXPECT_EQ(p_find_seqref(list), 0);
}

// The column definition takes its type from the global accumulator and then empties it. Without
// the clearing, type 13 and length 20 could carry over into the next definition.
TEST_F(ParseTree, ColumnDefinitionTakesAndClearsTheTypeAccumulator)
{
    p_typeacc.type = 13;
    p_typeacc.length = 20;
    p_last_quoted = 1;
    p_coldef *d = nullptr;
    ASSERT_EQ(p_new_coldef(&d), 0);
    EXPECT_EQ(d->type, 13);
    EXPECT_EQ(d->length, 20);
    EXPECT_EQ(d->quoted, 1);
    EXPECT_NE(d->pos, nullptr);
    EXPECT_EQ(p_typeacc.type, 0);
    EXPECT_EQ(p_typeacc.length, 0);
}

} // namespace
