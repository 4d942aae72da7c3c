// The code generator's writers against golden files (tests/codegen/): each case gives the
// host variables through the symbol table and calls the writers as the statement handlers
// do; the generated text, wrapped in the C that declares its variables, must equal its golden
// file in the static form and under -thread, and every golden file compiles with gcc -Wall
// -Werror against the kit's headers.  TARNC_GOLDEN_UPDATE=1 rewrites the files.
#include "codegen/codegen.h"
#include "host_symbols.h"
#include "tarnc_fixture.h"

#include "sqltypes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace tarnc_test;

// Ends in a slash because the test appends the case name and ".c" or "_mt.c" directly.
const std::string golden_dir = std::string(TARNC_PASS2_FIXTURES) + "/../codegen/";

// Asks the shell for gcc's exit status. A false answer drops only the compile step of the golden
// test; the text comparisons do not depend on it.
bool have_gcc() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

// Declares a host variable and gives it its type in one step. dims and ptrs say how it is
// declared: char name[20] is size 20 with dims 1, and rec_t *p is type -2 with ptrs 1 and td
// naming the structure.
p_sym *var(const char *name, int type, int32_t size = 0, int dims = 0, int ptrs = 0,
           p_sym *td = nullptr)
{
    p_sym *e = p_sym_declare(name);
    // p_sym_settype is not told which symbol it types, so it has to follow the declaration
    // directly, with no other declaration between them.
    p_sym_settype(type, td, size, 0, 0, dims, 0, ptrs, nullptr, nullptr, nullptr, nullptr);
    return e;
}

// Puts a variable on the input list that the next writer reads. The symbol is found by the
// expression's text, so var() has to have declared that name first; without an indicator both
// indicator arguments are null.
p_sym *in(const char *expr, const char *ind = nullptr)
{
    return p_hv_add_input(expr, p_sym_lookup(expr), ind, ind != nullptr ? p_sym_lookup(ind) : nullptr);
}

// The same for the output list. The calls are made in the order of the select list, because the
// targets are matched to the statement by position.
p_sym *out(const char *expr, const char *ind = nullptr)
{
    return p_hv_add_output(expr, p_sym_lookup(expr), ind,
                           ind != nullptr ? p_sym_lookup(ind) : nullptr);
}

// typedef struct { int a; char b[10]; double c; } rec_t;
p_sym *rec_type()
{
    // -2 is the structure type code that var() is also given for variables of this type.
    p_sym *td = p_typedef_declare("rec_t", -2, nullptr, 0, 0, 0, 0, 0);
    p_member_declare("a", td);
    // Like p_sym_settype, this call names no member, so each member's type is set before the next
    // member is declared.
    p_member_settype(CINTTYPE, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    p_member_declare("b", td);
    p_member_settype(CCHARTYPE, nullptr, 10, 0, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr);
    p_member_declare("c", td);
    p_member_settype(CDOUBLETYPE, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Comes after the last member, so that the finished member list is what gets attached to the
    // type.
    p_struct_attach(td);
    return td;
}

// Looks a cursor or statement name up, or enters it first when declare is true. The cases use kind
// 0 for cursors, 1 for statements and 2 where p_gen_free takes either. A name is declared once in
// a case and looked up after that.
p_gen_name named(const char *name, int kind, bool declare = false)
{
    return {declare ? p_name_declare(name, kind) : p_name_lookup(name, kind), name};
}

// A null symbol marks a name that is known only at run time: the text is then the C expression
// holding it, as stmtname holds "s2" in the names case.
p_gen_name hostname(const char *expr) { return {nullptr, expr}; }

// Builds a text of exactly the given length with blanks in it. "select" is 6 characters and each "
// column_name" 12, so words(512) grows to 510, then 522, and is cut back to 512. bytes must be at
// least 1, since back() needs a character.
std::string words(size_t bytes)
{
    std::string t;
    while (t.size() < bytes)
        t += t.empty() ? "select" : " column_name";
    t.resize(bytes);
    // A cut just after a blank would leave the text ending in one: words(511) keeps 510 characters
    // plus the next blank, which becomes 'x'.
    if (t.back() == ' ')
        t.back() = 'x';
    return t;
}

// One generated C file and the calls that produce it. The C fragments go around the captured
// output, so decls, locals and tail have to supply whatever names the generated code refers to;
// otherwise the golden file does not compile.
struct gen_case {
    const char *name;
    const char *decls;    // C at file scope
    const char *locals;   // declarations at the top of the function
    // Placed after the generated code and just before the closing brace, which is where a label
    // that a generated goto jumps to can stand.
    const char *tail;     // C after the generated blocks
    // Runs once for each form with emptied tables, so it has to declare its own variables and
    // names and cannot build on another case.
    std::function<void()> body;
    bool both = true;     // also under -thread
    bool local = false;   // -local
    // Compared in full and in both forms; the empty default therefore demands that the case gives
    // no diagnostics.
    const char *diag = "";   // the diagnostics it gives
};

const gen_case gen_cases[] = {
    {"names",
     "",
     "    int id;\n    char stmtname[20] = \"s2\";\n",
     "",
     [] {
         var("id", CINTTYPE);
         var("stmtname", CCHARTYPE, 20, 1);
         const p_gen_name s = named("s1", 1, true);
         p_gen_prepare(s, "\"select id from parts\"");
         const p_gen_name c = named("c1", 0, true);
         p_gen_declare_dynamic(c, named("s1", 1), 0x1020);
         p_gen_open(named("c1", 0), 0, 0);
         // The fetch is handed no variable itself: its target has to be on the output list before
         // p_gen_fetch is called.
         out("id");
         p_gen_fetch(named("c1", 0), 1, "0", nullptr, nullptr, 0);
         p_gen_close(named("c1", 0));
         p_gen_free(named("c1", 2));
         p_gen_execute(named("s1", 1));
         p_gen_execute(hostname("stmtname"));
         p_gen_free(named("s1", 2));
     }},
    {"names_local",
     "",
     "    int id;\n    char stmtname[20] = \"s2\";\n",
     "",
     [] {
         var("id", CINTTYPE);
         var("stmtname", CCHARTYPE, 20, 1);
         const p_gen_name s = named("s1", 1, true);
         p_gen_prepare(s, "\"select id from parts\"");
         const p_gen_name c = named("c1", 0, true);
         p_gen_declare_dynamic(c, named("s1", 1), 0);
         p_gen_open(named("c1", 0), 0, 0);
         out("id");
         p_gen_fetch(named("c1", 0), 6, "-5", nullptr, nullptr, 0);
         p_gen_close(named("c1", 0));
         p_gen_free(named("c1", 2));
         p_gen_execute(named("s1", 1));
         p_gen_execute(hostname("stmtname"));
     },
     true, true},
    {"texts",
     "",
     "",
     "",
     [] {
         // The first three texts differ in length and in blanks: 512 characters with blanks, 600
         // without a single one, and 1200 with blanks. The golden file thus fixes the layout of
         // long literals both where a blank is available and where none is.
         p_gen_cmdtxt(words(512).c_str());
         p_gen_stmt_call();
         p_gen_cmdtxt(std::string(600, 'x').c_str());
         p_gen_stmt_call();
         p_gen_cmdtxt(words(1200).c_str());
         p_gen_stmt_call();
         // Here the semicolon ends the statement and a comment follows it; in the next text the
         // semicolons are inside quoted values and belong to the data.
         p_gen_cmdtxt("drop table parts; -- gone");
         p_gen_stmt_call();
         p_gen_cmdtxt("insert into parts values ('a;b', 'c;d')");
         p_gen_stmt_call();
         // Once C has read the literal, the writer receives a text in its own double quotes, with
         // the inner double quotes doubled and a semicolon before the closing one.
         p_gen_cmdtxt("\"update parts set label = \"\"x\"\" where id = 1;\"");
         p_gen_stmt_call();
         // Two pieces of one statement go into one literal.
         p_gen_cmdtxt("delete from parts ");
         p_gen_cmdtxt("where id = 2");
         p_gen_stmt_call();
     }},
    {"whenever",
     "void on_notfound(void) {}\n",
     "",
     "failed:\n    return;\n",
     [] {
         // The label comes from this case's tail and the function from its decls. A setting holds
         // until it is replaced, so the delete, the commit and the rollback below are each written
         // under a different set of actions.
         p_whenever_set(P_WHEN_SQLERROR, P_ACT_GOTO, "failed");
         p_whenever_set(P_WHEN_NOTFOUND, P_ACT_CALL, "on_notfound");
         p_whenever_set(P_WHEN_SQLWARNING, P_ACT_STOP, nullptr);
         p_gen_cmdtxt("delete from parts");
         p_gen_stmt_call();
         p_whenever_set(P_WHEN_SQLERROR, P_ACT_STOP, nullptr);
         p_whenever_set(P_WHEN_NOTFOUND, P_ACT_CONTINUE, nullptr);
         p_whenever_set(P_WHEN_SQLWARNING, P_ACT_CONTINUE, nullptr);
         p_gen_trans_commit();
         // With this the last of the three conditions is back to continue, so the rollback is
         // written with no action in force.
         p_whenever_set(P_WHEN_SQLERROR, P_ACT_CONTINUE, nullptr);
         p_gen_trans_rollback();
     }},
    {"status_macros",
     "",
     "    void *ctx = sqli_mt_gettcb();\n    int code;\n",
     "    (void) code;\n",
     [] {
         // Without a context name neither switch writes anything and calls stay plain.
         p_gen_tcb_macros();
         p_gen_trans_commit();
         p_puts("    code = SQLCODE;\n");
         // From here the context has a name, so the same three steps are repeated with the macros
         // switched on and then off. The case has no -thread form because file_of() would name the
         // context before the body starts.
         p_gen_set_context("ctx");
         p_gen_tcb_macros();
         p_gen_trans_commit();
         p_puts("    code = SQLCODE + SQLSTATE[0] + sqlca.sqlcode;\n");
         p_gen_plain_macros();
         p_gen_trans_commit();
         p_puts("    code = SQLCODE + SQLSTATE[0] + sqlca.sqlcode;\n");
     },
     false},
    {"bind_rows",
     "typedef struct { int a; char b[10]; double c; } rec_t;\n",
     "    int key = 1;\n    char c;\n    char name[20];\n    short name_ind;\n"
     "    rec_t s;\n    rec_t *p = &s;\n    dtime_t dt;\n",
     "",
     [] {
         // The type has to exist before s and p, which are declared with it.
         p_sym *td = rec_type();
         var("key", CINTTYPE);
         var("c", CCHARTYPE, 1);
         var("name", CCHARTYPE, 20, 1);
         var("name_ind", CSHORTTYPE);
         var("s", -2, 0, 0, 0, td);
         // The members of p are reached through a pointer; this is the variable named in the one
         // warning the case expects.
         var("p", -2, 0, 0, 1, td);
         var("dt", CDATETIMETYPE, 3594);
         in("key");
         out("c");
         out("name", "name_ind");
         out("s");
         out("p");
         out("dt");
         // Nine targets come from five output variables: c and name give one each, s and p three
         // each for their members, and dt one. name_ind adds none, and the tenth marker belongs to
         // the input key.
         p_gen_cmdtxt("select c, name, a, b, c, a, b, c, dt into ?, ?, ?, ?, ?, ?, ?, ?, ? "
                      "from parts where id = ?");
         // Set just before the writer because the writer puts it back to -1 when it is done.
         p_stmt_type = 2;
         p_gen_select_into();
     },
     true, false, "tarnc: dir\\t.ec, line 7: warning -33208: The length of p is not known.\n"},
    {"descriptors",
     "",
     "    int type;\n    int len;\n    char data[40];\n    int count;\n    int number;\n"
     "    char msg[200];\n    char state[6];\n",
     "",
     [] {
         var("type", CINTTYPE);
         var("len", CINTTYPE);
         var("data", CCHARTYPE, 40, 1);
         var("count", CINTTYPE);
         var("number", CINTTYPE);
         var("msg", CCHARTYPE, 200, 1);
         var("state", CCHARTYPE, 6, 1);
         p_gen_desc_alloc("\"d1\"", "10");
         // Each descriptor statement follows the same order: open the table, add the items, then
         // call the get or set writer that finishes the block. The last number but one counts the
         // items from 0.
         p_gen_htab_open();
         p_desc_item_add("type", p_sym_lookup("type"), "type", CINTTYPE, 0, 0, 0);
         p_desc_item_add("length", p_sym_lookup("len"), "len", CINTTYPE, 0, 1, 0);
         p_desc_item_add("data", p_sym_lookup("data"), "data", CCHARTYPE, 0, 2, 0);
         p_gen_desc_get("\"d1\"", "1");
         p_gen_htab_open();
         // The final 1 marks an item of the form without a VALUE number, which goes with the null
         // passed to p_gen_desc_get. With 0 there, count is refused, as WriterErrors checks.
         p_desc_item_add("count", p_sym_lookup("count"), "count", CINTTYPE, 0, 0, 1);
         p_gen_desc_get("\"d1\"", nullptr);
         p_gen_htab_open();
         // A literal has no symbol: the expression is the quoted text and the size, 3, counts the
         // characters between the quotes.
         p_desc_item_add("data", nullptr, "\"abc\"", CSTRINGTYPE, 3, 0, 0);
         p_gen_desc_set("\"d1\"", "1");
         p_gen_desc_dealloc("\"d1\"");
         p_gen_htab_open();
         // For diagnostics items the last argument is 1 in the statement form, used with a null
         // exception number, and 0 in the exception form, used with "1".
         p_diag_item_add("number", p_sym_lookup("number"), "number", CINTTYPE, 0, 1);
         p_gen_diag_get(nullptr);
         p_gen_htab_open();
         p_diag_item_add("message_text", p_sym_lookup("msg"), "msg", CCHARTYPE, 0, 0);
         p_diag_item_add("returned_sqlstate", p_sym_lookup("state"), "state", CCHARTYPE, 1, 0);
         p_gen_diag_get("1");
     }},
    {"calls",
     "",
     "    char user[20] = \"u\";\n    char pass[20] = \"p\";\n    int id = 1;\n"
     "    int total;\n    vlm_sqlda_t *sqlda1 = 0;\n",
     "",
     [] {
         var("user", CCHARTYPE, 20, 1);
         var("pass", CCHARTYPE, 20, 1);
         var("id", CINTTYPE);
         var("total", CINTTYPE);
         p_gen_connect(0, "\"db@srv\"", "\"c1\"", "user", "pass", 0);
         p_gen_connect(1, nullptr, nullptr, nullptr, nullptr, 1);
         p_gen_set_connection(0, "\"c1\"", 1);
         p_gen_db_open("\"stores\"", 1);
         p_gen_trans_begin(0x800);
         p_gen_trans_begin(0);
         p_gen_exec_immed("\"create table parts (id integer)\"");
         // id is put on the list again before each statement below that has a marker, because the
         // writers empty the list once a statement is written.
         in("id");
         p_gen_cmdtxt("insert into parts values (?)");
         p_stmt_type = 6;
         p_gen_stmt_call();
         in("id");
         out("total");
         p_gen_cmdtxt("execute procedure sum_to(?)");
         p_gen_proc_exec();
         in("id");
         p_gen_cmdtxt("select id from parts where id > ?");
         p_gen_declare_static(named("c2", 0, true), 0x20);
         p_gen_autofree(named("c2", 0), 0);
         p_gen_autofree({}, 2);
         p_gen_describe(named("s9", 1, true), "sqlda1", 0);
         p_gen_describe(named("s9", 1), "\"d1\"", 1);
         in("id");
         // The same put in two ways: with values from the input list, and then from a descriptor
         // with the list empty.
         p_gen_put(named("c2", 0), nullptr, 0);
         p_gen_put(named("c2", 0), "sqlda1", 0);
         p_gen_flush(named("c2", 0));
         p_gen_defprep(1);
         p_gen_setdormant(0);
         p_gen_proc_create("\"routines.sql\"");
         p_gen_db_close();
         p_gen_disconnect(2, nullptr);
         p_gen_disconnect(0, "\"c1\"");
     }},
};

// The writers keep their state in globals, so this fixture empties them around each test, and
// fresh() does it again between the cases inside a test. capture() redirects the output stream,
// and file_of() uses it twice to assemble a complete C file.
class Codegen : public Routines {
protected:
    void SetUp() override
    {
        Routines::SetUp();
        // Needs the pools the base SetUp prepared, and comes before fresh(), which already works
        // on the tables.
        ASSERT_EQ(p_usepool(pools_, P_POOL_LOCAL), 1);
        fresh();
    }
    void TearDown() override
    {
        // Runs before the base TearDown, so the globals are emptied while what the base fixture
        // set up still exists.
        clear();
        Routines::TearDown();
    }

    static void clear()
    {
        p_out_stream = nullptr;
        p_stmt_lines = nullptr;   // no statement's lines: the directives keep p_diag_line
        p_symtab_reset(1);
        p_gen_reset();
        p_thread = p_local = p_icheck = p_xopen = 0;
        p_localpfx = nullptr;
        p_localpfx_len = 0;
        p_linemode = 0;
    }

    // A new case: empty tables, default options and no diagnostics yet.
    void fresh()
    {
        clear();
        // Replacing the temporary file discards the earlier diagnostics, so diagnostics() reports
        // only the new case. p_diag_stream has to be pointed at the new file, since the old one is
        // closed.
        std::fclose(diag_);
        diag_ = std::tmpfile();
        p_diag_stream = diag_;
        p_errcount = p_warncount = 0;
        // This line number and the file name below appear in the expected warnings and #line
        // directives; changing either changes the golden files.
        p_diag_line = 7;
        std::snprintf(p_curfile, sizeof p_curfile, "%s", "dir\\t.ec");
    }

    // What fn writes.
    static std::string capture(const std::function<void()> &fn)
    {
        // The writers print to a FILE, so the text goes through a temporary file and is read back.
        // The stream is null afterwards, not restored, so captures cannot be nested.
        std::FILE *f = std::tmpfile();
        p_out_stream = f;
        fn();
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
        p_out_stream = nullptr;
        return s;
    }

    // The whole file of a case in one form.
    static std::string file_of(const gen_case &c, bool thread)
    {
        p_thread = thread ? 1 : 0;
        // Static because p_localpfx still points at it after this function returns, until clear()
        // resets it.
        static char prefix[] = "t_";
        if (c.local) {
            p_local = 1;
            p_localpfx = prefix;
            p_localpfx_len = 2;
        }
        // The body is captured before the head although it comes later in the file:
        // p_gen_name_consts can write constants only for names that the body has already declared.
        std::string body = capture([&] {
            if (thread) {
                p_gen_set_context("ctx");
                p_gen_tcb_macros();
            }
            c.body();
            if (thread)
                p_gen_plain_macros();
        });
        const std::string head = capture([] {
            p_gen_includes();
            p_gen_name_consts();
        });
        // The case's locals come first, then the ctx declaration under -thread, then the
        // statements, so the declarations stay at the top of the function and ctx exists before
        // generated code uses it.
        std::string text = head + c.decls + "\nvoid run(void)\n{\n" + c.locals;
        if (thread)
            text += "    void *ctx = sqli_mt_gettcb();\n";
        return text + body + c.tail + "}\n";
    }
};

TEST_F(Codegen, WritersMatchTheirGoldenFiles)
{
    // Only the presence of the variable counts, so even an empty value rewrites the files.
    const bool update = std::getenv("TARNC_GOLDEN_UPDATE") != nullptr;
    std::vector<std::string> files;
    for (const gen_case &c : gen_cases) {
        for (const bool thread : {false, true}) {
            if (thread && !c.both)
                continue;
            // Has to come before file_of(), because it zeroes p_thread and p_local, which
            // file_of() then sets.
            fresh();
            const std::string got = file_of(c, thread);
            const std::string path = golden_dir + c.name + (thread ? "_mt.c" : ".c");
            EXPECT_EQ(diagnostics(), c.diag) << path;
            // The file is written before the comparison, so in an update run the text comparison
            // reads back what was just written; the diagnostics check above still tests the case.
            if (update) {
                std::FILE *f = std::fopen(path.c_str(), "w");
                ASSERT_NE(f, nullptr) << path;
                std::fputs(got.c_str(), f);
                std::fclose(f);
            }
            EXPECT_EQ(got, kit_test::slurp(path)) << path;
            files.push_back(path);
        }
    }
    // Placed after the loop so that a machine without gcc still compares all the texts; mismatches
    // found there remain reported.
    if (!have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    kit_test::scratch_dir dir;
    for (const std::string &f : files) {
        // Compiles without linking, so the run-time functions need only be declared by the
        // headers. Each file overwrites the same out.o and gcc.err, which is why the error text is
        // read right after its own compile.
        const std::string cmd = "gcc -Wall -Werror -c -I " + std::string(TARNC_INCL_DIR) + " " + f +
                                " -o " + dir.str() + "/out.o 2>" + dir.str() + "/gcc.err";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << f << "\n" << kit_test::slurp(dir.path() / "gcc.err");
    }
}

TEST_F(Codegen, LineDirectives)
{
    // Backslashes become slashes and a double quote stays inside the name's string.
    std::snprintf(p_curfile, sizeof p_curfile, "%s", "a\\b\"c.ec");
    EXPECT_EQ(capture([] { p_gen_line(); }), "#line 7 \"a/b\\\"c.ec\"\n");
    // In this mode p_gen_line writes nothing, and the single newline comes from p_newline.
    p_linemode = 1;
    EXPECT_EQ(capture([] {
                  p_gen_line();
                  p_newline();
              }),
              "\n");
    p_linemode = 0;
    // Above line 32767: no directive, message 33201 once.
    p_diag_line = 40000;
    EXPECT_EQ(capture([] {
                  p_gen_line();
                  p_gen_line();
              }),
              "");
    // Passing the limit does not switch directives off for good: a lower line number gets one
    // again.
    p_diag_line = 100;
    EXPECT_EQ(capture([] { p_gen_line(); }), "#line 100 \"a/b\\\"c.ec\"\n");
    // Message 33201 goes to standard error once in a run.
    kit_test::scratch_dir dir;
    // The captures above may already have used up this process's one message, so the check needs a
    // child whose standard error is collected separately.
    const run_result r = run_child(
        [] {
            p_out_stream = std::tmpfile();
            p_gen_line_reset();
            // 32768 is the first line over the limit. Three of the four lines are over it, yet one
            // message is expected, and the 5 in between checks that a normal line does not allow a
            // second one.
            for (const int line : {32768, 40000, 5, 50000}) {
                p_diag_line = line;
                p_gen_line();
            }
        },
        dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, std::string(p_msg(33201)->text));
}

// Each case gives a writer something it must refuse. The number is searched for within the
// diagnostics, so further messages do not fail the test, and the generated text is dropped.
TEST_F(Codegen, WriterErrors)
{
    struct err_case {
        const char *what;
        std::function<void()> body;
        const char *number;
    };
    const err_case cases[] = {
        {"a structure holding itself through a pointer member",
         [] {
             p_sym *td = p_typedef_declare("node_t", -2, nullptr, 0, 0, 0, 0, 0);
             p_member_declare("v", td);
             p_member_settype(CINTTYPE, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
             p_member_declare("next", td);
             // The member's type is the structure being declared, so expanding it member by member
             // would not end.
             p_member_settype(-2, td, 0, 0, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr);
             p_struct_attach(td);
             var("n", -2, 0, 0, 0, td);
             out("n");
             // -1 stands for a structure that has no finite number of members to bind.
             EXPECT_EQ(p_hv_leaf_count(p_hv_outputs.first), -1);
             p_gen_cmdtxt("select v into ? from t");
             p_gen_select_into();
         },
         "-33009"},
        {"a union", [] {
             p_sym *td = p_typedef_declare("u_t", -4, nullptr, 0, 0, 0, 0, 0);
             var("u", -4, 0, 0, 0, td);
             in("u");
             p_gen_cmdtxt("insert into t values (?)");
             p_gen_stmt_call();
         },
         "-33006"},
        {"an int passed by its address",
         [] {
             var("i", CINTTYPE, 0, 0, 1);
             in("i");
             p_gen_cmdtxt("insert into t values (?)");
             p_gen_stmt_call();
         },
         "-33203"},
        {"an int array passed whole",
         [] {
             var("a", CINTTYPE, 0, 1);
             in("a");
             p_gen_cmdtxt("insert into t values (?)");
             p_gen_stmt_call();
         },
         "-33202"},
        {"a structure type that is not known",
         [] {
             p_sym *tag = p_tag_declare("anon", -2, 0, 0, 0, 0, 0, 0);
             p_sym *s = var("s", -2, 0, 0, 0, tag);
             // Without a typedef, and with a tag that has no members declared, the writer has no
             // structure type to work with.
             s->sy_typedef = nullptr;
             in("s");
             p_gen_cmdtxt("insert into t values (?)");
             p_gen_stmt_call();
         },
         "-33200"},
        {"a fixchar array of pointers passed by its name",
         [] {
             var("f", CFIXCHARTYPE, 10, 1, 1);
             out("f");
             p_gen_cmdtxt("select a into ? from t");
             p_gen_select_into();
         },
         "-33201"},
        {"an lvarchar variable no declaration names",
         [] {
             // Built by hand and kept out of the symbol table. It is static so that the pointer
             // handed to the item list stays valid, and zeroed apart from its name and type.
             static p_sym lv{};
             static char name[] = "lv";
             lv.sy_name = name;
             lv.sy_type = CLVARCHARTYPE;
             p_gen_htab_open();
             p_desc_item_add("data", &lv, "lv", CLVARCHARTYPE, 0, 0, 0);
             p_gen_desc_get("\"d\"", "1");
         },
         "-33040"},
        {"an unknown descriptor item",
         [] {
             var("x", CINTTYPE);
             p_gen_htab_open();
             // The refused item returns -1, but the statement's writer is still called, since it
             // has to close the block that p_gen_htab_open began.
             EXPECT_EQ(p_desc_item_add("colour", p_sym_lookup("x"), "x", CINTTYPE, 0, 0, 0), -1);
             p_gen_desc_get("\"d\"", "1");
         },
         "-33006"},
        {"COUNT in the VALUE form",
         [] {
             var("x", CINTTYPE);
             p_gen_htab_open();
             EXPECT_EQ(p_desc_item_add("count", p_sym_lookup("x"), "x", CINTTYPE, 0, 0, 0), -1);
             p_gen_desc_get("\"d\"", "1");
         },
         "-33049"},
        {"a statement item in the exception form",
         [] {
             var("x", CINTTYPE);
             p_gen_htab_open();
             EXPECT_EQ(p_diag_item_add("row_count", p_sym_lookup("x"), "x", CINTTYPE, 0, 0), -1);
             p_gen_diag_get("1");
         },
         "-33049"},
    };
    for (const err_case &c : cases) {
        fresh();
        capture(c.body);
        EXPECT_NE(diagnostics().find(c.number), std::string::npos)
            << c.what << ": " << diagnostics();
        // A failed statement has to clean up like a successful one: a leftover input would be
        // bound to the next statement, and an open block would leave the braces unbalanced.
        EXPECT_EQ(p_hv_inputs.first, nullptr) << c.what;
        EXPECT_EQ(p_gen_block_open, 0) << c.what;
    }
}

TEST_F(Codegen, WritersResetTheStatementsValues)
{
    var("id", CINTTYPE);
    in("id");
    p_stmt_type = 2;
    // Each value set here belongs to one statement; left behind, it would change the code written
    // for the following one.
    p_insert_at = "3";
    p_set_using_desc("sqlda1", 0);
    capture([] {
        p_gen_cmdtxt("select id into ? from t");
        p_gen_select_into();
    });
    EXPECT_EQ(p_stmt_type, -1);
    EXPECT_TRUE(p_insert_at.empty());
    EXPECT_EQ(p_using_desc.name[0], '\0');
    EXPECT_EQ(p_hv_inputs.count, 0);
    EXPECT_EQ(p_gen_indent_n, 0);
    EXPECT_EQ(p_gen_text_open, 0);
}

TEST_F(Codegen, NothingWhileThePredefinedTypesAreRead)
{
    p_in_predefs = 1;
    const std::string got = capture([] {
        p_gen_cmdtxt("create table t (a int)");
        p_gen_stmt_call();
        p_gen_cmdtxt("select a from t");
        p_gen_select_into();
    });
    // Cleared by hand because clear() does not reset this flag; left at 1, it would silence the
    // writers in later tests.
    p_in_predefs = 0;
    EXPECT_EQ(got, "");
    EXPECT_EQ(p_gen_block_open, 0);
}

TEST_F(Codegen, IndicatorCheckAndXOpenFlags)
{
    struct flag_case {
        int icheck, xopen;
        std::function<void()> body;
        const char *text;
    };
    // Each text is a fragment to find in the output. In _FS0 the second number is the fetch kind
    // passed in and the third follows p_icheck: kind 3 with the check on gives { 0, 3, 1 }, kind 1
    // with it off { 0, 1, 0 }.
    const flag_case cases[] = {
        {1, 0, [] { p_gen_fetch({nullptr, "cname"}, 3, "0", nullptr, nullptr, 0); },
         "static _FetchSpec _FS0 = { 0, 3, 1 };"},
        {0, 0, [] { p_gen_fetch({nullptr, "cname"}, 1, "0", nullptr, nullptr, 0); },
         "static _FetchSpec _FS0 = { 0, 1, 0 };"},
        {1, 0, [] { p_gen_execute({nullptr, "sname"}); }, "(struct value *) 0, 1);"},
        {1, 0,
         [] {
             p_gen_cmdtxt("select 1 from t");
             p_gen_select_into();
         },
         ",1,(vlm_literal_t *) 0,"},
        {0, 1,
         [] {
             var("t", CINTTYPE);
             p_gen_htab_open();
             p_desc_item_add("type", p_sym_lookup("t"), "t", CINTTYPE, 0, 0, 0);
             p_gen_desc_get("\"d\"", "1");
         },
         "_SQhtab, 1);"},
    };
    for (const flag_case &c : cases) {
        fresh();
        // Set after fresh(), which returns both flags to 0.
        p_icheck = c.icheck;
        p_xopen = c.xopen;
        const std::string got = capture(c.body);
        EXPECT_NE(got.find(c.text), std::string::npos) << c.text << "\n" << got;
    }
}

TEST_F(Codegen, ParameterMarkers)
{
    p_sym *td = rec_type();
    var("s", -2, 0, 0, 0, td);
    var("i", CINTTYPE);
    EXPECT_EQ(p_hv_leaf_count(p_sym_lookup("s")), 3);
    EXPECT_EQ(p_hv_leaf_count(p_sym_lookup("i")), 1);
    // A host expression without a symbol still takes one marker.
    EXPECT_EQ(p_hv_leaf_count(nullptr), 1);
    // The list holds s with its three members and i with one, which makes 4; the typedef adds
    // nothing.
    EXPECT_EQ(p_hv_count(&p_symbols), 4);
}

} // namespace

namespace {

// Runs the whole program, so it also covers the parser's way from a host variable to its markers
// and needs none of the fixture's state.
TEST(CodegenProgram, AStructureGetsAMarkerPerMember)
{
    kit_test::scratch_dir dir;
    {
        // The inner block closes the stream, so the source is completely written before tarnc
        // reads it.
        std::ofstream src(dir.path() / "m.ec");
        src << "EXEC SQL BEGIN DECLARE SECTION;\n"
               "typedef struct { int a; char b[10]; double c; } rec_t;\n"
               "rec_t s;\nint n;\n"
               "EXEC SQL END DECLARE SECTION;\n"
               "void f(void)\n{\n"
               "    EXEC SQL insert into t values (:s);\n"
               "    EXEC SQL insert into t values (:s.a, :n);\n"
               "}\n";
    }
    const tarnc_test::run_result r =
        tarnc_test::run_tarnc({"m.ec"}, {{"TARNC_DUMP", "srvtext"}}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("srvtext 8:  insert into t values ( ?, ?, ? );\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("srvtext 9:  insert into t values ( ? , ? );\n"), std::string::npos)
        << r.out;
}

} // namespace
