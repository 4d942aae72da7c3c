// Statements on collection and row host variables: the client-collection rules, the AT
// position and the ALLOCATE / DEALLOCATE operands as one table of statements with their
// diagnostics or the call they write; the literal entries each kind of value gives; and the
// writers of the name list and of the type-description tables, saved descriptions included.
#include "checks/checks.h"
#include "codegen/colltabs.h"
#include "checks_fixture.h"
#include "host_symbols.h"

#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

class CollChecks : public CheckedStatements {
protected:
    void SetUp() override
    {
        CheckedStatements::SetUp();
        const char *const decls[] = {
            "collection set(integer not null) c;", "collection list(integer not null) l;",
            "collection u;", "row (a integer, b varchar(20)) r;", "int x;", "short pos;",
            "long lg;", "float f;", "char s[21];", "fixchar *fp;",
        };
        for (const char *d : decls)
            ASSERT_NE(decl(d), nullptr) << d << diagnostics();
        ASSERT_EQ(statement("EXEC SQL declare cur cursor for select * from table(:c);"), 0)
            << diagnostics();
    }

    // What one statement writes (nothing when it is refused).
    std::string written_by(const std::string &text, int *rc)
    {
        p_hvlist_clear(&p_hv_inputs);
        p_hvlist_clear(&p_hv_outputs);
        const std::string before = output();
        *rc = statement(text);
        return output().substr(before.size());
    }

};

struct coll_case {
    const char *text;
    const char *diagnostic;   // null: accepted
    const char *written;      // accepted: a piece of the call it writes
};

// The rules of statements over collection and row variables, and what the accepted forms
// hand their calls.
TEST_F(CollChecks, RulesAndCalls)
{
    const std::vector<coll_case> cases = {
        // ALLOCATE and DEALLOCATE: the variable must be of the statement's kind.
        {"EXEC SQL allocate collection :c;", nullptr, "sqli_cl_alloc(TARNINTVERSION,&c, vlm_c);"},
        {"EXEC SQL allocate collection :u;", nullptr,
         "sqli_cl_alloc(TARNINTVERSION, &u, (struct vlm_typerow_struct *) 0);"},
        {"EXEC SQL allocate row :r;", nullptr, "sqli_cl_alloc(TARNINTVERSION, &r, vlm_r);"},
        {"EXEC SQL deallocate collection :u;", nullptr, "vlm_cl_dealloc(&u);"},
        {"EXEC SQL deallocate row :r;", nullptr, "vlm_cl_dealloc(&r);"},
        {"EXEC SQL allocate collection :r;", "-33006: r is not a host variable", nullptr},
        {"EXEC SQL allocate row :c;", "-33006: c is not a host variable", nullptr},
        {"EXEC SQL deallocate row :u;", "-33006: u is not a host variable", nullptr},
        {"EXEC SQL deallocate collection :x;", "-33006: x is not a host variable", nullptr},
        {"EXEC SQL allocate collection :zz;", "-33040: The host variable zz", nullptr},
        {"EXEC SQL allocate row r;", "-33006: r is not a host variable", nullptr},
        // INSERT: the target bound first, the position by a variable or a constant.
        {"EXEC SQL insert into table(:c) values (1, :x);", nullptr,
         "2, _sqibind, (struct value *) 0, vlm_littab, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 1);"},
        {"EXEC SQL insert at :pos into table(:l) values (5);", nullptr, ", 6, pos, 1);"},
        {"EXEC SQL insert at :lg into table(:l) values (5);", nullptr, ", 6, lg, 1);"},
        {"EXEC SQL insert at 3 into table(:l) values (5);", nullptr, ", 6, 3, 1);"},
        {"EXEC SQL insert at :f into table(:l) values (5);", "-33200", nullptr},
        {"EXEC SQL insert at :zz into table(:l) values (5);", "-33040: The host variable zz", nullptr},
        {"EXEC SQL insert at 'x' into table(:l) values (5);", "-9616", nullptr},
        {"EXEC SQL insert at 3 into t values (5);", "-9615", nullptr},
        {"EXEC SQL insert into table(:c) values (1 + 2);", "-33051: illegal value", nullptr},
        {"EXEC SQL insert into table(:c) values (:zz);", "-33040: The host variable zz", nullptr},
        {"EXEC SQL insert into table(:x) values (1);", "-33006: x is not a host variable", nullptr},
        {"EXEC SQL insert into table(:c) values (:fp);", "-33201", nullptr},
        {"EXEC SQL insert into table(:c) values (:*fp);", nullptr, "vlm_littab, (vlm_namelist_t *) 0"},
        {"EXEC SQL select e into :x from table(:c) as v(e);", "-9614", nullptr},
        {"EXEC SQL insert into table(:r) (b, a) values ('q', 2);", nullptr, "vlm_nmlist, (vlm_cursor_t *) 0, 6, 0, 1);"},
        // SELECT from a collection alone, of its element or fields, without clauses.
        {"EXEC SQL select * into :x from table(:c);", nullptr,
         "sqli_slct(TARNINTVERSION, &_SQ0,(char **) sqlcmdtxt,1,_sqibind,1,_sqobind,0,(vlm_literal_t *) 0,(vlm_namelist_t *) 0,1);"},
        {"EXEC SQL select a, b into :x, :s from table(:r);", nullptr, ",vlm_nmlist,1);"},
        {"EXEC SQL select * into :x from table(:c) where x = 1;", "-9612", nullptr},
        {"EXEC SQL select a into :x from table(:r) group by a;", "-9612", nullptr},
        {"EXEC SQL select * into :x from table(:c) order by 1;", "-9612", nullptr},
        {"EXEC SQL select a into :x from table(:r), t;", "-9611", nullptr},
        {"EXEC SQL select a + 1 into :x from table(:r);", "-9613", nullptr},
        {"EXEC SQL select r.a into :x from table(:r);", "-33051: . is not allowed here", nullptr},
        // UPDATE: one derived column, no WHERE, signed values of columns and constants.
        {"EXEC SQL update table(:r) set a = 3, b = :s;", nullptr, "vlm_littab, vlm_nmlist, (vlm_cursor_t *) 0, 33, 0, 1);"},
        {"EXEC SQL update table(:c) (e) set e = -5 where current of cur;", nullptr,
         "sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 512), 7, 0, 1);"},
        {"EXEC SQL update table(:c) (e, g) set e = 1;", "-9618", nullptr},
        {"EXEC SQL update table(:r) set a = 1 where b = 2;", "-9612", nullptr},
        {"EXEC SQL update table(:r) set a = -(a + 1);", "-9617", nullptr},
        // DELETE: all elements, or the cursor's; no searched form.
        {"EXEC SQL delete from table(:c);", nullptr, "(vlm_cursor_t *) 0, 32, 0, 1);"},
        {"EXEC SQL delete from table(:c) where current of cur;", nullptr,
         "(vlm_literal_t *) 0, (vlm_namelist_t *) 0, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 512), 8, 0, 1);"},
        {"EXEC SQL delete from table(:c) where x = 1;", "-33060", nullptr},
        // Over a server table nothing of this is written.
        {"EXEC SQL delete from t where current of cur;", nullptr,
         "(vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 8, 0, 0);"},
    };
    for (const coll_case &c : cases) {
        SCOPED_TRACE(c.text);
        int rc = 0;
        const std::string written = written_by(c.text, &rc);
        if (c.diagnostic == nullptr) {
            EXPECT_EQ(rc, 0) << diagnostics();
            EXPECT_EQ(diagnostics(), "");
            EXPECT_NE(written.find(c.written), std::string::npos) << written;
        } else {
            EXPECT_NE(rc, 0);
            EXPECT_NE(diagnostics().find(c.diagnostic), std::string::npos) << diagnostics();
            EXPECT_EQ(written, "");
        }
        // Nothing of a statement is left for the next one.
        EXPECT_EQ(p_lit_count(), 0);
        EXPECT_EQ(p_nmlist_count(), 0);
    }
}

// The rows of the static literal table a client-side INSERT's values give.
std::string literal_rows(const std::string &written)
{
    const size_t open = written.find("vlm_littab[] =");
    if (open == std::string::npos)
        return "";
    const size_t from = written.find('{', open);
    const size_t to = written.find("{0,0,0,0,0}", from + 1);
    std::string rows;
    for (size_t at = written.find('{', from + 1); at != std::string::npos && at < to;
         at = written.find('{', at + 1)) {
        const size_t end = written.find('}', at);
        rows += written.substr(at, end - at + 1);
    }
    return rows;
}

TEST_F(CollChecks, LiteralEntriesOfValues)
{
    const struct {
        const char *values;
        const char *rows;
    } cases[] = {
        {"1, -2.5, NULL, 'abc', set{1, 2}",
         "{\"1\",2,2,0,1}{0,-5,-5,0,0}{\"-2.5\",5,5,0,1}{0,-5,-5,0,0}{0,-2,0,0,0}{0,-5,-5,0,0}"
         "{\"abc\",0,4,0,1}{0,-5,-5,0,0}{0,19,0,0,1}{\"1\",2,2,0,1}{0,-5,-5,0,0}{\"2\",2,2,0,1}"
         "{0,-1,-1,0,0}"},
        {"+7, -7", "{\"7\",2,2,0,1}{0,-5,-5,0,0}{\"-7\",2,3,0,1}"},
        {"'it''s \"q\"'", "{\"it's \\\"q\\\"\",0,9,0,1}"},
        {"12345678901", "{\"12345678901\",17,12,0,1}"},
        {"multiset{list{1}}", "{0,20,0,0,1}{0,21,0,0,1}{\"1\",2,2,0,1}{0,-1,-1,0,0}{0,-1,-1,0,0}"},
        {"row(1, 'x')", "{0,22,0,0,1}{\"1\",2,2,0,1}{0,-4,-4,0,0}{\"x\",0,2,0,1}{0,-1,-1,0,0}"},
        // Host variables: a character one by its length, others by their size, a
        // collection as one.
        {":s, :x, :u", "{0,0,21,0,0}{0,-5,-5,0,0}{0,2,sizeof(x),0,0}{0,-5,-5,0,0}{0,23,sizeof(u),0,0}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values);
        int rc = 0;
        const std::string written =
            written_by(std::string("EXEC SQL insert into table(:u) values (") + c.values + ");", &rc);
        ASSERT_EQ(rc, 0) << diagnostics();
        EXPECT_EQ(literal_rows(written), c.rows) << written;
    }
    // A variable's address is set before the call, at its row.
    int rc = 0;
    const std::string written = written_by("EXEC SQL insert into table(:u) values (1, :x);", &rc);
    EXPECT_NE(written.find("vlm_littab[2].litaddr = (char *) &(x);\n"), std::string::npos) << written;
}

// ---- Writers -------------------------------------------------------------------------------

TEST_F(CollChecks, NameListRows)
{
    p_nmlist_add("Amount", 0);
    p_nmlist_add("KeptCase", 1);
    const std::string before = output();
    ASSERT_EQ(p_gen_nmlist(), 0);
    const std::string list = output().substr(before.size());
    const std::string pad(122, ' ');
    EXPECT_NE(list.find("{\"amount" + pad + "\"},\n"), std::string::npos) << list;
    EXPECT_NE(list.find("{\"KeptCase" + std::string(120, ' ') + "\"},\n"), std::string::npos) << list;
    EXPECT_NE(list.find("{{0}}};\n"), std::string::npos) << list;
    p_nmlist_free();
    // A point in a name ends the list with -33051.
    p_nmlist_add("t.a", 0);
    clear_diagnostics();
    EXPECT_EQ(p_gen_nmlist(), -1);
    EXPECT_NE(diagnostics().find("-33051: . is not allowed here"), std::string::npos) << diagnostics();
    p_nmlist_free();
}

TEST_F(CollChecks, DescriptionTables)
{
    // An INT8 field is written 10 long whatever length was recorded; a field name folded.
    ASSERT_EQ(p_typerow_add(0, 0, 0, nullptr, 0, 22, 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(p_typerow_add(1, 1, 0, "Big", 1, 17, 8, nullptr, nullptr, 0), 0);
    ASSERT_EQ(p_typerow_add(2, 1, 0, "t", 2, 40, 0, "point", "me", 0), 0);
    std::string before = output();
    p_gen_typerow_table("vlm_v", 0);
    const std::string table = output().substr(before.size());
    EXPECT_NE(table.find("struct vlm_typerow_struct vlm_v[]=\n"), std::string::npos) << table;
    EXPECT_NE(table.find("{ 1, 1, 0, 3, \"big" + std::string(125, ' ') + "\", 1, 17, 10, 0, 0, 0, {0}, 0, {0}, 0, 0 }, \n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find(", 2, 40, 0, 0, 0, 5, \"point\", 2, \"me\", 0, 0 }, \n"), std::string::npos) << table;
    EXPECT_NE(table.find("{0,0,0,0,{0},0,0,0,0,0,0,{0},0,{0},0,0}\n  };\n"), std::string::npos) << table;
    p_typerow_free();
    // A text over 128 characters: -33025, the row kept with what came before it.
    clear_diagnostics();
    EXPECT_EQ(p_typerow_add(0, 0, 0, "f", 0, 2, 4, std::string(129, 'n').c_str(), nullptr, 0), -1);
    EXPECT_NE(diagnostics().find("-33025"), std::string::npos) << diagnostics();
    EXPECT_EQ(p_typerow_count(), 1);
    p_typerow_free();

    // Two names of one declaration share the rows saved under the first; each writes them,
    // and freeing all frees them once (LeakSanitizer and AddressSanitizer watch).
    ASSERT_EQ(p_typerow_add(0, 0, 0, nullptr, 0, 19, 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(p_typerow_add(1, 1, 0, nullptr, 0, 258, 4, nullptr, nullptr, 0), 0);
    p_typerow_save("vlm_a");
    EXPECT_EQ(p_typerow_count(), 0);
    p_typerow_save("vlm_b");
    p_typerow_save("vlm_a");   // already saved: nothing
    before = output();
    p_gen_typerow_named("vlm_a");
    p_gen_typerow_named("vlm_b");
    p_gen_typerow_named("vlm_none");
    const std::string both = output().substr(before.size());
    const std::string row = "{ 1, 1, 0, 0, {0}, 0,  258, 4, 0, 0, 0, {0}, 0, {0}, 0, 0 }, \n";
    EXPECT_NE(both.find("vlm_a[]="), std::string::npos) << both;
    EXPECT_NE(both.find("vlm_b[]="), std::string::npos) << both;
    EXPECT_EQ(both.find("vlm_none"), std::string::npos) << both;
    EXPECT_NE(both.find(row), both.rfind(row)) << both;
    EXPECT_EQ(p_typerow_count(), 0);
    p_typerow_free_all();
    before = output();
    p_gen_typerow_named("vlm_a");
    EXPECT_EQ(output(), before);
}

// The description rows of declarations: the tree's rows with levels, parents and ordinals.
TEST_F(CollChecks, DeclarationRows)
{
    const std::string before = output();
    ASSERT_NE(decl("row (a integer, s set(int8 not null), d decimal(8,2)) w;"), nullptr) << diagnostics();
    const std::string table = output().substr(before.size());
    const char *const rows[] = {
        "{ 0, 0, 0, 0, {0}, 0,  22, 0,",
        "{ 1, 1, 0, 1, \"a",
        "\", 1, 2, 4,",
        "{ 2, 1, 0, 1, \"s",
        "\", 2, 19, 0,",
        "{ 3, 2, 2, 0, {0}, 0,  273, 10,",
        "{ 4, 1, 0, 1, \"d",
        "\", 3, 5, 2050,",
    };
    size_t at = 0;
    for (const char *r : rows) {
        SCOPED_TRACE(r);
        at = table.find(r, at);
        ASSERT_NE(at, std::string::npos) << table;
    }
    const p_sym *w = p_sym_lookup("w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->sy_type & 0xff, 123 | 0x80);
    // An array of collection variables is refused.
    (void) decl("collection set(integer not null) many[2];");
    EXPECT_NE(diagnostics().find("-33073"), std::string::npos) << diagnostics();
}

// The type texts a declaration leaves with its entry: a typed collection or row its server
// text (lvarchar sizes removed), a named type its name and owner split at the first point.
TEST_F(CollChecks, DeclarationTypeTexts)
{
    struct text_case {
        const char *decl;
        const char *name;
        const char *srvtype;   // null: none
        const char *tname;
        const char *towner;
    };
    const text_case cases[] = {
        {"collection set(integer not null) c1;", "c1", " set ( integer not null )", nullptr, nullptr},
        {"client collection list(lvarchar(30) not null) c2;", "c2", " list ( lvarchar not null )",
         nullptr, nullptr},
        {"row (a integer, b varchar(20)) r1;", "r1", " row ( a integer , b varchar ( 20 ) )", nullptr,
         nullptr},
        {"collection c3;", "c3", nullptr, nullptr, nullptr},
        {"row r2;", "r2", nullptr, nullptr, nullptr},
        {"row 'tarnc.pair_t' r3;", "r3", nullptr, "pair_t", "tarnc"},
        {"row 'pair_t' r4;", "r4", nullptr, "pair_t", nullptr},
        // Only the first point splits.
        {"row 'a.b.c' r5;", "r5", nullptr, "b.c", "a"},
        {"lvarchar 'tarnc.words_t' *lv;", "lv", nullptr, "words_t", "tarnc"},
        {"var binary 'tarnc.blob_t' vb;", "vb", nullptr, "blob_t", "tarnc"},
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.decl);
        ASSERT_NE(decl(c.decl), nullptr) << diagnostics();
        const p_sym *e = p_sym_lookup(c.name);
        ASSERT_NE(e, nullptr);
        const auto same = [](const char *want, const char *got) {
            if (want == nullptr)
                EXPECT_EQ(got, nullptr) << got;
            else
                EXPECT_STREQ(got, want);
        };
        same(c.srvtype, e->sy_srvtype);
        same(c.tname, e->sy_typename);
        same(c.towner, e->sy_typeowner);
    }
}

} // namespace
