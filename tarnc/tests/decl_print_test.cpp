// Declarations written again from their records: the kit's C types, DATETIME and INTERVAL
// qualifiers at file, static and block scope (temporaries in blocks), arrays, structures with
// qualified members, var-binary and lvarchar-pointer nulls, the thread context, the ends of
// ANSI parameter declarations; the parameter markers of structure host variables and member
// paths in the server text; and the written declarations against the runtime's layout of
// each host type.
#include "decl_fixture.h"
#include "tarnc_fixture.h"

#include "sqltypes.h"
#include "typed_value.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

class DeclPrint : public DeclParse {
protected:
    void SetUp() override
    {
        DeclParse::SetUp();
        p_temp_count = 0;
        p_ctx_name[0] = '\0';
    }

    void TearDown() override
    {
        p_thread = 0;
        p_ctx_name[0] = '\0';
        DeclParse::TearDown();
    }

    // The output of the statements, each parsed as one declare-section statement.
    std::string written(const std::vector<std::string> &stmts, std::string *diags)
    {
        const size_t before = output().size();
        for (const std::string &s : stmts) {
            if (decl(s) == nullptr)
                ADD_FAILURE() << "not parsed: " << s << "\n" << diagnostics();
            *diags += diagnostics();
        }
        return output().substr(before);
    }
};

struct print_case {
    const char *title;
    std::vector<std::string> stmts;
    const char *out;
    const char *diag;   // a message number reported, or null for none
};

const print_case print_cases[] = {
    // File scope: the qualifier in the initializer.
    {"file datetime", {"datetime year to second d;"}, "  dtime_t d = {3594};\n", nullptr},
    {"file interval", {"interval day to second iv;"}, "  intrvl_t iv = {2122};\n", nullptr},
    {"file datetime array", {"datetime year to day da[2];"},
     "  dtime_t da[2] = {\n{2052},\n{2052}\n };\n", nullptr},
    {"own initializer kept", {"datetime year to day di = {0};"},
     "  dtime_t di = {0};\n", nullptr},
    {"extern gets none", {"extern datetime year to day de;"},
     "extern   dtime_t de;\n", nullptr},
    {"pointer gets none", {"datetime year to day *dp;"}, "  dtime_t *dp;\n", nullptr},
    {"extern var binary gets none", {"extern var binary evb;"}, "extern   void * evb;\n",
     nullptr},
    {"typedef qualifier", {"typedef datetime year to second stamp_t;", "stamp_t when;"},
     "typedef   dtime_t stamp_t;\nstamp_t when = {3594};\n", nullptr},
    {"two dimensions", {"datetime year to day dd[2][3];"}, "  dtime_t dd[2][3];\n",
     "-33206"},
    // Blocks: the qualifier through a temporary after the declaration.
    {"block datetime", {"{", "datetime year to second d;"},
     "{\n  dtime_t d;\n short __itarn0__ VLM_SETONLY = d.dt_qual = 3594;\n", nullptr},
    {"block array chains both elements", {"{", "datetime year to second d[2];"},
     "{\n  dtime_t d[2];\n short __itarn0__ VLM_SETONLY\n   = d[0].dt_qual\n"
     "   = d[1].dt_qual\n = 3594;\n",
     nullptr},
    {"block int pair stays one", {"{", "int a, b;"}, "{\nint a, b;\n", nullptr},
    {"block datetime pair is split", {"{", "datetime year to day a, b;"},
     "{\n  dtime_t a;\n  dtime_t b;\n short __itarn0__ VLM_SETONLY = a.dt_qual = 2052;\n"
     " short __itarn1__ VLM_SETONLY = b.dt_qual = 2052;\n",
     nullptr},
    {"static in a block", {"{", "static datetime year to day sd[3];"},
     "{\nstatic   dtime_t sd[3] = {\n{2052},\n{2052},\n{2052}\n };\n", nullptr},
    {"block interval", {"{", "interval hour to second iv;"},
     "{\n  intrvl_t iv;\n short __itarn0__ VLM_SETONLY = iv.in_qual = 1642;\n", nullptr},
    // Var binary and the lvarchar pointer start as null pointers.
    {"file var binary", {"var binary vb;"}, "  void * vb = 0;\n", nullptr},
    {"block var binary", {"{", "var binary vb;"},
     "{\n  void * vb;\n void * __itarn0__ VLM_SETONLY = vb = 0;\n", nullptr},
    {"file lvarchar pointer", {"lvarchar *lp;"}, "  void *lp = 0;\n", nullptr},
    {"block lvarchar pointer", {"{", "lvarchar *lp;"},
     "{\n  void *lp;\n void * __itarn0__ VLM_SETONLY = lp = 0;\n", nullptr},
    {"lvarchar with size", {"lvarchar lv[40];"}, "  char lv[40];\n", nullptr},
    // Structures with a qualified member.
    {"file structure aggregate",
     {"struct rec { int n; datetime hour to minute t; char c[4]; dec_t m; loc_t *l; } r;"},
     "struct rec\n  {\n    int n;\n      dtime_t t;\n      char c[4];\n      dec_t m;\n"
     "      loc_t *l;\n  }  r =\n{\n  0,\n  {1128},\n  {0},\n  {0},\n  0,\n};\n",
     nullptr},
    {"block structure members",
     {"{", "struct rec { int n; datetime hour to minute t; } r;"},
     "{\nstruct rec\n  {\n    int n;\n      dtime_t t;\n  }  r;\n"
     " short __itarn0__ VLM_SETONLY = (r).t.dt_qual = 1128;\n",
     nullptr},
    {"structure with an array member", {"struct bad { int a[2]; datetime year to day t; } b;"},
     "struct bad\n  {\n    int a[2];\n      dtime_t t;\n  }  b;\n", "-33206"},
    {"structure without declarators", {"struct tagonly { datetime year to day t; };"},
     "struct tagonly\n  {\n      dtime_t t;\n  } ;\n", nullptr},
    // Braces.
    {"braces", {"{", "}"}, "{\n}\n", nullptr},
};

TEST_F(DeclPrint, WrittenDeclarations)
{
    for (const print_case &c : print_cases) {
        SCOPED_TRACE(c.title);
        p_symtab_reset(0);
        p_temp_count = 0;
        std::string diags;
        EXPECT_EQ(written(c.stmts, &diags), c.out);
        if (c.diag != nullptr)
            EXPECT_NE(diags.find(c.diag), std::string::npos) << diags;
        else
            EXPECT_EQ(diags, "");
        // Nothing waits after a declaration.
        EXPECT_EQ(p_decl_pendlist.count, 0);
    }
}

TEST_F(DeclPrint, TemporariesAreNumberedThroughTheRun)
{
    std::string diags;
    written({"{", "datetime year to day a;", "var binary b;"}, &diags);
    EXPECT_EQ(p_temp_count, 2);
    const std::string out = written({"interval day to day c;"}, &diags);
    EXPECT_NE(out.find("__itarn2__"), std::string::npos) << out;
}

TEST_F(DeclPrint, LongInitializersAreWrittenWhole)
{
    const std::string text = "\"" + std::string(5000, 'q') + "\"";
    std::string diags;
    EXPECT_EQ(written({"char s[5003] = " + text + ";"}, &diags),
              "  char s[5003] = " + text + ";\n");
    EXPECT_EQ(diags, "");
}

TEST_F(DeclPrint, ThreadContext)
{
    std::string diags;
    EXPECT_EQ(written({"sqlcontext ctx;"}, &diags), "  void * ctx = 0;\n");
    EXPECT_STREQ(p_ctx_name, "");
    p_symtab_reset(0);
    p_thread = 1;
    EXPECT_EQ(written({"sqlcontext ctx;"}, &diags), "  void * ctx = sqli_mt_gettcb();\n");
    EXPECT_STREQ(p_ctx_name, "ctx");
    EXPECT_EQ(diags, "");
}

TEST_F(DeclPrint, ParameterDeclarationsKeepTheirTypeTablesToTheBody)
{
    // A PARAMETER declaration gets no initializer, and its pending entries wait for the
    // routine body's '{'.
    std::string diags;
    EXPECT_EQ(written({"parameter datetime year to day pd;"}, &diags), "  dtime_t pd;\n");
    const p_sym *c = p_sym_lookup("pd");
    ASSERT_NE(c, nullptr);
    p_note_typed_coll(c);
    written({"parameter int n;"}, &diags);
    EXPECT_EQ(p_decl_pendlist.count, 1);
    p_emit_param_typetables();
    EXPECT_EQ(p_decl_pendlist.count, 0);
}

// The end of an ANSI parameter declaration, by the parameters still pending, the list-end
// comma and the parenthesis depth.
struct ansi_case {
    int pending;
    int listend;
    int parendepth;
    const char *end;
};

const ansi_case ansi_cases[] = {
    {1, 1, 1, ",\n"},   // the last one, after the list-end comma
    {1, 0, 0, ";\n"},   // the last one, the list closed
    {2, 0, 1, ",\n"},   // more to come
    {1, 0, 1, "\n"},    // the last one, the list still open
    {0, 0, 0, ";\n"},   // no ANSI list
};

TEST_F(DeclPrint, AnsiParameterEnds)
{
    for (const ansi_case &c : ansi_cases) {
        SCOPED_TRACE(std::to_string(c.pending) + std::to_string(c.listend) +
                     std::to_string(c.parendepth));
        p_symtab_reset(0);
        const size_t before = output().size();
        ASSERT_NE(decl("int a;", [&] {
            p_ansiparams = c.pending;
            p_ansi_end_comma = c.listend;
            p_parendepth = c.parendepth;
        }), nullptr);
        p_parendepth = 0;
        p_ansi_end_comma = 0;
        const std::string out = output().substr(before);
        EXPECT_EQ(out, std::string("int a") + c.end);
        EXPECT_EQ(p_ansiparams, c.pending > 0 ? c.pending - 1 : 0);
    }
}

// Parameter markers: a structure gives one per member; a member path is looked up member by
// member and its subscript is not echoed.
TEST_F(DeclPrint, StructureMarkersAndMemberPaths)
{
    std::string diags;
    written({"struct in { int b; short c; };", "struct three { int x; char y[4]; double z; } t;",
             "struct s { struct in a[3]; int d; } s;"},
            &diags);
    EXPECT_EQ(diags, "");
    auto srvtext = [&](const std::string &text) {
        lex_modes m;
        m.hostobj = false;
        install(text, m);
        p_last_stmts = nullptr;
        EXPECT_EQ(p_sqlparse(), 0) << diagnostics();
        return std::string(p_stmt_text() != nullptr ? p_stmt_text() : "");
    };
    const std::string three = srvtext("insert into t values (:t)");
    EXPECT_EQ(std::count(three.begin(), three.end(), '?'), 3) << three;
    const std::string path = srvtext("select a from t where b = :s.a[2].b");
    EXPECT_EQ(std::count(path.begin(), path.end(), '?'), 1) << path;
    EXPECT_EQ(path.find('['), std::string::npos) << path;
    EXPECT_EQ(path.find("2"), std::string::npos) << path;
    // The lexer walked the path: b among a's members, a among s's.
    ASSERT_NE(p_cur_hv, nullptr);
    EXPECT_STREQ(p_cur_hv->sy_name, "b");
    EXPECT_EQ(p_cur_hv->sy_owner, p_sym_find("a", p_sym_memberlist(p_sym_lookup("s")))->sy_typedef);
}

bool have_gcc() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

// The layout oracle: each declare-section type written by the printer, compiled by gcc with
// the headers generated code includes, has the size and alignment the runtime gives the
// entry's type and size, and the C type the type stands for.
struct layout_case {
    const char *decl;
    const char *name;
    const char *compatible;   // the C type it must be, or null
};

const layout_case layout_cases[] = {
    {"short s;", "s", "short"},
    {"short int si;", "si", "short"},
    {"int i;", "i", "int"},
    {"integer n;", "n", "int"},
    {"smallint sm;", "sm", "short"},
    {"long l;", "l", "long"},
    {"long int li;", "li", "long"},
    {"float f;", "f", "float"},
    {"smallfloat sf;", "sf", "float"},
    {"double d;", "d", "double"},
    {"double precision dp;", "dp", "double"},
    {"char c[20];", "c", "char[20]"},
    {"string str[11];", "str", "char[11]"},
    {"fixchar fc[5];", "fc", "char[5]"},
    {"varchar vc[30];", "vc", "char[30]"},
    {"decimal(10,2) dc;", "dc", "dec_t"},
    {"money(8,2) mo;", "mo", "dec_t"},
    {"dec_t dt;", "dt", "dec_t"},
    {"date dy;", "dy", nullptr},
    {"datetime year to second dtm;", "dtm", "dtime_t"},
    {"interval day to second itv;", "itv", "intrvl_t"},
    {"loc_t lo;", "lo", "loc_t"},
    {"vlm_int8_t i8;", "i8", "vlm_int8_t"},
    {"int8 j8;", "j8", "vlm_int8_t"},
};

TEST_F(DeclPrint, WrittenTypesHaveTheRuntimesLayout)
{
    if (!have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    std::string probe = "#include <sqlhdr.h>\n#include <sqliapi.h>\n";
    std::string diags;
    for (const layout_case &c : layout_cases) {
        SCOPED_TRACE(c.decl);
        const std::string text = written({c.decl}, &diags);
        const p_sym *e = p_sym_lookup(c.name);
        ASSERT_NE(e, nullptr) << c.decl;
        const int type = p_sym_basetype(e->sy_type, e->sy_typedef);
        // A character array holds its size; every other type the runtime's size of it.
        const bool chars = type == CCHARTYPE || type == CSTRINGTYPE || type == CFIXCHARTYPE ||
                           type == CVARCHARTYPE;
        const int size = chars ? p_sym_size(e) : rtypmsize(type, p_sym_size(e));
        const int align = rtypalign(1, type);
        const std::string v = c.name;
        probe += text;
        probe += "_Static_assert(sizeof(" + v + ") == " + std::to_string(size) + ", \"size of " +
                 v + "\");\n";
        probe += "_Static_assert(_Alignof(" + v + ") == " + std::to_string(align) +
                 ", \"alignment of " + v + "\");\n";
        if (c.compatible != nullptr)
            probe += "_Static_assert(__builtin_types_compatible_p(__typeof__(" + v + "), " +
                     c.compatible + "), \"type of " + v + "\");\n";
    }
    EXPECT_EQ(diags, "");
    kit_test::scratch_dir dir;
    FILE *f = std::fopen((dir.path() / "probe.c").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(probe.c_str(), f);
    std::fclose(f);
    const std::string cmd = "cd " + dir.str() + " && gcc -Wall -Werror -c -I " +
                            std::string(TARNC_INCL_DIR) + " probe.c -o probe.o 2>probe.err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << kit_test::slurp(dir.path() / "probe.err") << probe;
}

}   // namespace
