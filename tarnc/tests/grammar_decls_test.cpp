// Host-variable declarations through the statement grammar: each declaration's record (kind,
// parameter flag, qualifier, storage class, C type code, second code, members, declarators
// with their stars, subscripts and initializers), the declare-section records, the C scopes
// the braces and PARAMETER open, and the declarations that switch generation off.  Needs the
// statement families' grammar; with the stand-in statement the tests are skipped.
#include "decl_nodes.h"
#include "host_symbols.h"
#include "parse_tables.h"
#include "parse_tree.h"
#include "decl_fixture.h"

#include "sqltypes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace tarnc_test;

// Feeds declaration texts to the parser one at a time and compares the records, written C text,
// messages and symbol table entries that result. The class adds nothing to DeclParse beyond a
// suite name. Within a test, open scopes, typedefs and table entries carry over from one decl()
// call to the next, so the order of calls matters. The tests count on diagnostics() holding the
// messages of the latest decl() alone, while output() may still hold earlier text.
class GrammarDecls : public DeclParse {};

// Flattens a declarator list into one string that a table row can state: a comma between
// declarators, a star per pointer level, the name, "[]" per subscript, and "=" with the
// initializer. `char name[20], *p;` gives "name[],*p". The subscript's value is dropped, so the 20
// is checked only through the written text.
std::string declarator_text(const p_hostref *h)
{
    std::string s;
    for (; h != nullptr; h = h->next) {
        if (!s.empty())
            s += ",";
        for (const p_name *st = h->stars; st != nullptr; st = st->next)
            s += "*";
        // Only the first component is read; a name with further components would show just its
        // first part.
        const p_hostcomp *c = h->components;
        if (c != nullptr && c->name != nullptr && c->name->text != nullptr)
            s += c->name->text;
        if (c != nullptr)
            for (const p_expr *e = c->subscripts; e != nullptr; e = e->next)
                s += "[]";
        if (h->initializer != nullptr) {
            // The initializer's value is read as a p_name, which suits initializers kept as text,
            // such as the 5 of `st = 5`.
            const auto *n = reinterpret_cast<const p_name *>(h->initializer->value);
            s += "=";
            // The conditional binds more loosely than &&, so both null tests guard n->text. An
            // initializer without text shows as "?" and fails the comparison instead of stopping
            // the run.
            s += n != nullptr && n->text != nullptr ? n->text : "?";
        }
    }
    return s;
}

// One declaration and what must come of it. Rows fill the fields by position, so a new or moved
// field means changing each row. A row sets exactly one of written and copied and leaves the other
// null.
struct decl_case {
    const char *text;
    int kind;
    int qualifier;
    int sclass;         // -1 no storage record
    // 0 means that no type record is expected, as in the enum row. Structs expect -2 and unions
    // -4; the other rows use the type macros.
    int code;
    // Tells spellings of one type apart: `short s` and `short int si` both have CSHORTTYPE, but
    // the second carries 85 here and the first 0.
    int code2;
    // 0 also for `struct tag *sp`, which names a tag without giving a member list.
    int components;     // members of a struct or union
    const char *declarators;
    // Compared exactly, so indentation and the final newline count.
    const char *written;  // the declaration as the printer writes it, kit C types
    const char *copied;   // the word of a declaration copied unchanged (generation off)
};

// All rows run in one test without a reset between them, so give a new row names of its own: a
// repeated one could draw a redeclaration warning and fail the check for empty diagnostics. The
// datetime and interval rows expect an initializer that their source text does not have.
const decl_case decl_cases[] = {
    {"float f;", 72, 0, -1, CFLOATTYPE, 0, 0, "f", "float f;\n", nullptr},
    {"double precision d;", 72, 0, -1, CDOUBLETYPE, 0, 0, "d", "double d;\n", nullptr},
    {"double d2;", 72, 0, -1, CDOUBLETYPE, 0, 0, "d2", "double d2;\n", nullptr},
    {"int i, j;", 72, 0, -1, CINTTYPE, 0, 0, "i,j", "int i, j;\n", nullptr},
    {"short s;", 72, 0, -1, CSHORTTYPE, 0, 0, "s", "short s;\n", nullptr},
    {"short int si;", 72, 0, -1, CSHORTTYPE, 85, 0, "si", "short int si;\n", nullptr},
    {"long l;", 72, 0, -1, CLONGTYPE, 0, 0, "l", "long l;\n", nullptr},
    {"long int li;", 72, 0, -1, CLONGTYPE, 86, 0, "li", "long int li;\n", nullptr},
    {"smallint sm;", 72, 0, -1, CSHORTTYPE, 0, 0, "sm", "short sm;\n", nullptr},
    {"integer n;", 72, 0, -1, CINTTYPE, 0, 0, "n", "int n;\n", nullptr},
    {"char name[20], *p;", 72, 0, -1, CCHARTYPE, 0, 0, "name[],*p",
     "  char name[20], *p;\n", nullptr},
    {"string s2[10];", 72, 0, -1, CSTRINGTYPE, 0, 0, "s2[]", "  char s2[10];\n", nullptr},
    {"varchar vc[30];", 72, 0, -1, CVARCHARTYPE, 0, 0, "vc[]", "  char vc[30];\n", nullptr},
    {"fixchar fc[5];", 72, 0, -1, CFIXCHARTYPE, 0, 0, "fc[]", "  char fc[5];\n", nullptr},
    {"decimal(10,2) dc;", 72, 0, -1, CDECIMALTYPE, 0, 0, "dc", "  dec_t dc;\n", nullptr},
    {"dec_t dt;", 72, 0, -1, CDECIMALTYPE, 0, 0, "dt", "  dec_t dt;\n", nullptr},
    {"datetime year to day dd;", 72, 0, -1, CDATETIMETYPE, 0, 0, "dd",
     "  dtime_t dd = {2052};\n", nullptr},
    {"interval hour to second iv;", 72, 0, -1, CINTERVALTYPE, 0, 0, "iv",
     "  intrvl_t iv = {1642};\n", nullptr},
    {"loc_t lo;", 72, 0, -1, CLOCTYPE, 0, 0, "lo", "  loc_t lo;\n", nullptr},
    {"vlm_int8_t i8;", 72, 0, -1, CINT8TYPE, 0, 0, "i8", "  vlm_int8_t i8;\n", nullptr},
    {"lvarchar lv[100];", 72, 0, -1, CLVARCHARTYPE, 0, 0, "lv[]", "  char lv[100];\n", nullptr},
    {"var binary vb;", 72, 0, -1, CVARBINARYTYPE, 0, 0, "vb", "  void * vb = 0;\n", nullptr},
    {"sqlcontext ctx;", 72, 0, -1, CVARBINARYTYPE, 95, 0, "ctx", "  void * ctx = 0;\n", nullptr},
    {"collection c;", 72, 0, -1, CCOLLECTIONTYPE, 0, 0, "c", "  vlm_collection_t * c;\n", nullptr},
    {"client collection cc;", 72, 0, -1, CCOLLECTIONTYPE, 84, 0, "cc",
     "  vlm_collection_t * cc;\n", nullptr},
    {"static int st = 5;", 72, 0, 2, CINTTYPE, 0, 0, "st=5", "static int st = 5;\n", nullptr},
    {"extern long ext;", 72, 0, 3, CLONGTYPE, 0, 0, "ext", "extern long ext;\n", nullptr},
    {"const short cs = 1;", 72, 81, -1, CSHORTTYPE, 0, 0, "cs=1", "const short cs = 1;\n", nullptr},
    {"struct s { int a; char b[10]; } v;", 72, 0, -1, -2, 0, 2, "v",
     "struct s\n  {\n    int a;\n      char b[10];\n  }  v;\n", nullptr},
    {"union u { short a; long b; } w;", 72, 0, -1, -4, 0, 2, "w",
     "union u\n  {\n    short a;\n    long b;\n  }  w;\n", nullptr},
    {"struct tag *sp;", 72, 0, -1, -2, 0, 0, "*sp", "struct tag *sp;\n", nullptr},
    {"typedef char name_t[20];", 73, 0, -1, CCHARTYPE, 0, 0, "name_t[]",
     "typedef   char name_t[20];\n", nullptr},
    {"unsigned int u;", 72, 93, -1, CINTTYPE, 0, 0, "u", nullptr, "unsigned"},
    {"enum color { red, green } e;", 72, 0, -1, 0, 0, 0, "e", nullptr, "enum"},
};

TEST_F(GrammarDecls, DeclarationRecords)
{
    for (const auto &c : decl_cases) {
        SCOPED_TRACE(c.text);
        // Taken before the parse, so that the substring below holds only what this declaration
        // wrote.
        const size_t before = output().size();
        const p_decl *d = decl(c.text);
        const std::string written = output().substr(before);
        // A null record ends the whole test, not just this row, so the rows after it are not
        // tried.
        ASSERT_NE(d, nullptr) << diagnostics();
        EXPECT_EQ(d->kind, c.kind);
        EXPECT_EQ(d->parameter, 0);
        EXPECT_EQ(d->qualifier, c.qualifier);
        if (c.sclass < 0) {
            EXPECT_EQ(d->storage, nullptr);
        } else {
            ASSERT_NE(d->storage, nullptr);
            EXPECT_EQ(d->storage->sclass, c.sclass);
        }
        // Without a type record there is nothing to hold code2 or the members, so those two
        // columns go unchecked for such a row.
        if (c.code == 0) {
            EXPECT_EQ(d->type, nullptr);
        } else {
            ASSERT_NE(d->type, nullptr);
            EXPECT_EQ(d->type->code, c.code);
            EXPECT_EQ(d->type->code2, c.code2);
            EXPECT_EQ(p_chain_count(d->type->components), c.components);
        }
        EXPECT_EQ(declarator_text(d->declarators), c.declarators);
        // For a copied declaration only the one word is looked for; the rest of its output is left
        // open.
        if (c.copied != nullptr)
            EXPECT_NE(written.find(c.copied), std::string::npos) << written;
        else
            EXPECT_EQ(written, c.written);
        EXPECT_EQ(diagnostics(), "");
    }
}

TEST_F(GrammarDecls, TypeDetails)
{
    // DECIMAL keeps its SQL definition (precision and scale); a struct its tag and members.
    const p_decl *d = decl("decimal(10,2) dc;");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->type->definition, nullptr);
    // Only the low byte is compared, so whatever the higher bits hold does not affect the check.
    EXPECT_EQ(d->type->definition->type & 0xff, 5);
    d = decl("struct rec { int a; datetime year to day when; } r;");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->type->tag, nullptr);
    EXPECT_STREQ(d->type->tag, "rec");
    const p_component *m = d->type->components;
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next, nullptr);
    // A member is a full declaration record of its own, which is why declarator_text works on it
    // as well.
    EXPECT_EQ(m->member->type->code, CINTTYPE);
    EXPECT_EQ(declarator_text(m->member->declarators), "a");
    EXPECT_EQ(m->next->member->type->code, CDATETIMETYPE);
    // Members are read with the declarator state reset, and it is restored after them.
    EXPECT_NE(p_fnstate, 1);
    EXPECT_EQ(p_ls.ls_struct, 0);
    // A typedef name as the type.
    d = decl("name_t v;");
    ASSERT_NE(d, nullptr);
    // This test declares no typedef for name_t: the record just keeps the name under code -3.
    // Resolving it to the underlying type shows in the symbol table, where
    // DeclarationsEnterTheTable finds CCHARTYPE for such a variable.
    EXPECT_EQ(d->type->code, -3);
    EXPECT_STREQ(d->type->typedef_name, "name_t");
    // Several declarations of one statement are one list.
    d = decl("int a; long b;");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(p_chain_count(d), 2);
}

// The steps depend on each other through p_scope_depth: "{" takes it from 0 to 1, "}" back to 0,
// the extra "}" is reported, the file-level PARAMETER makes it 1, and the last "{" leaves it at 1.
TEST_F(GrammarDecls, SectionsBracesAndParameters)
{
    const p_decl *d = decl("EXEC SQL begin declare section;");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, P_DECL_BEGIN);
    d = decl("EXEC SQL begin declare section;");
    ASSERT_NE(d, nullptr);   // a second BEGIN warns and is still a statement
    EXPECT_EQ(d->kind, P_DECL_BEGIN);
    EXPECT_NE(diagnostics().find("-33063"), std::string::npos) << diagnostics();
    d = decl("EXEC SQL end declare section;");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, P_DECL_END);
    EXPECT_EQ(p_decl_pending, 1);

    d = decl("{");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, P_DECL_LBRACE);
    EXPECT_EQ(p_scope_depth, 1);
    // PARAMETER inside a C scope no parameter list opened: -33205, still read.
    d = decl("parameter int p1;");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->parameter, 1);
    EXPECT_NE(diagnostics().find("-33205"), std::string::npos) << diagnostics();
    d = decl("}");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, P_DECL_RBRACE);
    EXPECT_EQ(p_scope_depth, 0);
    // Only the message is checked here. That the depth did not drop below 0 shows later, when the
    // PARAMETER brings it to exactly 1.
    d = decl("}");
    EXPECT_NE(diagnostics().find("-33204"), std::string::npos) << diagnostics();

    // At file level the first PARAMETER opens the routine's scope; its '{' takes it over.
    d = decl("parameter int p2;");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(diagnostics(), "");
    EXPECT_EQ(p_scope_depth, 1);
    EXPECT_EQ(p_params_scope, 1);
    decl("{");
    EXPECT_EQ(p_params_scope, 0);
    // Still 1, not 2: the brace reuses the scope that PARAMETER opened, so parameters and body
    // share one scope.
    EXPECT_EQ(p_scope_depth, 1);
}

TEST_F(GrammarDecls, OverlongNamesFailTheParse)
{
    // Pins both sides of the limit: 133 characters fail the parse with no record, 132 pass. The
    // accepted name is parsed second, so it also shows that a failed parse does not spoil the next
    // one.
    const std::string name(133, 'n');
    EXPECT_EQ(decl("int " + name + ";"), nullptr);
    EXPECT_NE(diagnostics().find("-33025"), std::string::npos) << diagnostics();
    EXPECT_NE(decl("int " + std::string(132, 'n') + ";"), nullptr) << diagnostics();
}

}   // namespace

namespace {

// Declarations read in a declare section are entered in the host-variable table.
TEST_F(GrammarDecls, DeclarationsEnterTheTable)
{
    // The typedef has to be entered first, since the next line declares who with it.
    ASSERT_NE(decl("typedef char name_t[20];"), nullptr) << diagnostics();
    ASSERT_NE(decl("name_t who; char c, buf[8]; static long n[4];"), nullptr) << diagnostics();
    const p_sym *who = p_sym_lookup("who");
    ASSERT_NE(who, nullptr);
    EXPECT_EQ(who->sy_type, CCHARTYPE);
    // The 20 and the one dimension come from the typedef; who itself is declared without a
    // subscript.
    EXPECT_EQ(p_sym_size(who), 20);
    EXPECT_EQ(who->sy_dims, 1);
    const p_sym *c = p_sym_lookup("c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->sy_type, CCHARTYPE);
    // The table entry for a single char keeps CCHARTYPE, while the entry made for its use as input
    // has CFIXCHARTYPE.
    EXPECT_EQ(p_hv_add_input("c", c, nullptr, nullptr)->sy_type, CFIXCHARTYPE);
    EXPECT_EQ(p_sym_lookup("buf")->sy_size, 8);
    const p_sym *n = p_sym_lookup("n");
    EXPECT_EQ(n->sy_storage, 2);
    // For a long array the element count is in sy_arrlen, whereas the char array buf has its
    // length in sy_size.
    EXPECT_EQ(n->sy_arrlen, 4);

    // A structure of three members, one of them a structure itself.
    ASSERT_NE(decl("struct rec { int a; struct { short b; } in[3]; char t[5]; } r;"), nullptr)
        << diagnostics();
    const p_sym *r = p_sym_lookup("r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sy_type, -2);
    const p_sym *members = p_sym_memberlist(r);
    ASSERT_NE(members, nullptr);
    int count = 0;
    for (const p_sym *m = members; m != nullptr; m = m->sy_next)
        ++count;
    // The array in[3] counts once, and its inner member b is not counted, because a nested
    // structure has a member list of its own.
    EXPECT_EQ(count, 3) << diagnostics();
    const p_sym *in = p_sym_find("in", const_cast<p_sym *>(members));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->sy_dims, 1);
    ASSERT_NE(p_sym_find("b", p_sym_memberlist(in)), nullptr);
    EXPECT_EQ(p_sym_find("t", const_cast<p_sym *>(members))->sy_size, 5);

    // A structure containing itself is refused; through a pointer it is accepted.
    decl("struct self { struct self m; } bad;");
    EXPECT_NE(diagnostics().find("-33014"), std::string::npos) << diagnostics();
    decl("struct node { int v; struct node *next; } head;");
    EXPECT_EQ(diagnostics(), "");
    // The two members differ in type, yet the repeated name alone draws the message.
    decl("struct dup { int a; long a; } d;");
    EXPECT_NE(diagnostics().find("-33009"), std::string::npos) << diagnostics();

    // Blocks: a redeclaration in the block warns; the inner name goes with its block.
    decl("{");
    decl("int x;");
    decl("int x;");
    EXPECT_NE(diagnostics().find("-33011"), std::string::npos) << diagnostics();
    decl("{");
    decl("long x;");
    EXPECT_EQ(diagnostics(), "");
    // Lookup finds the innermost x first. Closing that block brings back the int, and closing the
    // outer one leaves no x at all, so the braces in this sequence must stay balanced.
    EXPECT_EQ(p_sym_lookup("x")->sy_type, CLONGTYPE);
    decl("}");
    EXPECT_EQ(p_sym_lookup("x")->sy_type, CINTTYPE);
    decl("}");
    EXPECT_EQ(p_sym_lookup("x"), nullptr);

    // A declaration copied unchanged enters nothing.
    decl("unsigned int u;");
    EXPECT_EQ(p_sym_lookup("u"), nullptr);
}

}   // namespace

namespace {

// Through the program: each closing block shows its host variables (TARNC_DUMP=symbols),
// inner names hiding outer ones only inside their block.
TEST(GrammarDeclsProgram, ClosingBlocksShowTheirVariables)
{
    // The source reuses n in the inner block with another type and takes name_t from a file-level
    // section, so the dump shows both hiding and a typedef reaching into main.
    kit_test::scratch_dir dir;
    const std::string source = "EXEC SQL BEGIN DECLARE SECTION;\n"
                               "typedef char name_t[20];\n"
                               "EXEC SQL END DECLARE SECTION;\n"
                               "int main(void)\n"
                               "{\n"
                               "    EXEC SQL BEGIN DECLARE SECTION;\n"
                               "    name_t who;\n"
                               "    long n;\n"
                               "    EXEC SQL END DECLARE SECTION;\n"
                               "    {\n"
                               "        EXEC SQL BEGIN DECLARE SECTION;\n"
                               "        int n, *p;\n"
                               "        EXEC SQL END DECLARE SECTION;\n"
                               "        n = 1;\n"
                               "    }\n"
                               "    return 0;\n"
                               "}\n";
    FILE *f = std::fopen((dir.path() / "blocks.ec").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(source.c_str(), f);
    // Closed before the run, because buffered text might otherwise not be in the file when the
    // program reads it.
    std::fclose(f);
    const run_result r = run_tarnc({"blocks.ec"}, {{"TARNC_DUMP", "symbols"}}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The inner block closes first, so depth 2 is printed before depth 1. The outer n is still 103
    // after the inner one was 102. In who(100 20 1 0) the 20 and 1 are the size and dimension from
    // the typedef, and p differs from the inner n only in the last number, 1 for its star.
    EXPECT_EQ(r.out, "symbols 2: n(102 0 0 0) p(102 0 0 1)\n"
                     "symbols 1: who(100 20 1 0) n(103 0 0 0)\n");
    EXPECT_EQ(r.err, "");
}

}   // namespace
