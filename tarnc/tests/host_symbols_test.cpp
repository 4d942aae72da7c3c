// The host-variable symbol table: scopes and redeclarations, typedefs, tags and members,
// structure nesting, list copies of host variables, descriptors, statement and cursor
// names, lvarchar sizes in server type texts and the lexer's host-variable check.
#include "host_symbols.h"
#include "sql_lexer.h"
#include "sql_lex_fixture.h"

#include "sqltypes.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tarnc_test;

// The symbol table, the member list and the name options are globals, so the fixture resets them
// on both sides of a test; otherwise one test's declarations would show up in the next one's
// lookups and counts.
class HostSymbols : public SqlLex {
protected:
    void SetUp() override
    {
        SqlLex::SetUp();
        p_symtab_reset(1);
    }
    void TearDown() override
    {
        p_symtab_reset(1);
        // StatementAndCursorNames sets these globals. Clearing them here rather than at its end
        // also covers an ASSERT that leaves the test early, and p_localpfx would otherwise go on
        // pointing at an array local to that test.
        p_local = 0;
        p_localpfx = nullptr;
        p_localpfx_len = 0;
        p_ls.ls_foldname = 0;
        SqlLex::TearDown();
    }

    // Declares name and then gives it a type. p_sym_settype is not told which entry to fill, so it
    // works on the one just declared and nothing may be declared between the two calls.
    static p_sym *var(const char *name, int type, int32_t size = 0, int dims = 0, int ptrs = 0,
                      p_sym *td = nullptr)
    {
        p_sym *e = p_sym_declare(name);
        p_sym_settype(type, td, size, 0, 0, dims, 0, ptrs, nullptr, nullptr, nullptr, nullptr);
        return e;
    }

    // Counts in everything diagnosed since the test began, not since the last call, so each
    // expected number is a running total.
    int count(const std::string &what)
    {
        const std::string d = diagnostics();
        int n = 0;
        for (size_t at = d.find(what); at != std::string::npos; at = d.find(what, at + 1))
            ++n;
        return n;
    }
};

struct edge_case {
    const char *what;
    std::function<void()> run;
    std::vector<std::string> diags;   // each reported once
    std::vector<std::string> absent;  // never reported
};

// The cases share one test and one fixture set-up, so the loop at the end has to separate them
// itself, both in the table and in the diagnostics.
TEST_F(HostSymbols, EdgeCases)
{
    const std::vector<edge_case> cases = {
        {"redeclaration in a block warns, in an inner block not",
         [] {
             p_scope_open();
             p_sym *outer = var("x", CINTTYPE);
             var("x", CINTTYPE);
             // The second x is linked behind the first, yet lookup returns it: the latest
             // declaration of a name wins.
             EXPECT_EQ(p_sym_lookup("x"), outer->sy_next);
             p_scope_open();
             p_sym *inner = var("x", CLONGTYPE);
             EXPECT_EQ(p_sym_lookup("x"), inner);
             // The count covers the innermost open block only: 1 for the inner x, and 2 again
             // after the close, for the two declarations of the outer block.
             EXPECT_EQ(p_symbols.count, 1);
             p_scope_close();
             ASSERT_NE(p_sym_lookup("x"), nullptr);
             EXPECT_EQ(p_sym_lookup("x")->sy_type, CINTTYPE);
             EXPECT_EQ(p_symbols.count, 2);
             p_scope_close();
             EXPECT_EQ(p_sym_lookup("x"), nullptr);
         },
         {"-33011"},
         {}},
        {"extern then a definition does not warn",
         [] {
             // The storage class is global state that applies to whatever is declared next, so it
             // is set before the first x and put back to 0 before the second, which is the
             // definition.
             p_storage_class = 3;
             var("x", CINTTYPE);
             p_storage_class = 0;
             var("x", CINTTYPE);
         },
         {},
         {"-33011"}},
        {"the 33rd '{' is refused; its '}' restores nothing, the inner 32 close",
         [] {
             var("file_level", CINTTYPE);
             // Each block gets a variable of its own, v0 to v31, so that a lookup tells exactly
             // which blocks are still open.
             for (int i = 0; i < 32; ++i) {
                 p_scope_open();
                 var(("v" + std::to_string(i)).c_str(), CINTTYPE);
             }
             // The refused block is still counted, giving depth 33. Its '}' then only takes the
             // depth back to 32; without that count it would close the 32nd block and v31 would be
             // lost too early.
             p_scope_open();
             EXPECT_EQ(p_scope_depth, 33);
             p_scope_close();
             EXPECT_NE(p_sym_lookup("v31"), nullptr);
             // Closing with i = 31 removes v31 and must leave v30 visible, and so on down to v0,
             // after which only the file-level name remains.
             for (int i = 31; i >= 0; --i) {
                 p_scope_close();
                 EXPECT_EQ(p_sym_lookup(("v" + std::to_string(i)).c_str()), nullptr) << i;
                 if (i > 0) {
                     EXPECT_NE(p_sym_lookup(("v" + std::to_string(i - 1)).c_str()), nullptr);
                 }
             }
             EXPECT_EQ(p_scope_depth, 0);
             EXPECT_NE(p_sym_lookup("file_level"), nullptr);
         },
         {"-33026"},
         {}},
        {"a stray '}'",
         [] {
             // With no block open the depth must stay 0 and not fall to -1, or the next '{' would
             // be counted wrongly.
             p_scope_close();
             EXPECT_EQ(p_scope_depth, 0);
         },
         {"-33204"},
         {}},
        {"struct s { struct s m; } is refused",
         [] {
             // The structure is entered before its members are known, so that a member can refer
             // to it. Members then collect in p_members until p_struct_attach hands them to the
             // structure.
             p_sym *s = p_typedef_declare("s", -2, nullptr, 0, 0, 0, 0, 0);
             ASSERT_NE(s, nullptr);
             ASSERT_NE(p_member_declare("m", s), nullptr);
             // The type applies to the member declared last. A structure that holds itself by
             // value would have no finite size, hence the -1.
             EXPECT_EQ(p_member_settype(-2, s, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                        nullptr),
                       -1);
             p_struct_attach(s);
         },
         {"-33014"},
         {}},
        {"struct s { struct s *m; } is accepted",
         [] {
             p_sym *s = p_typedef_declare("s", -2, nullptr, 0, 0, 0, 0, 0);
             ASSERT_NE(p_member_declare("m", s), nullptr);
             // The only difference from the case before is the pointer count of 1 in the eighth
             // argument: a pointer's size is known even while s is incomplete.
             EXPECT_EQ(p_member_settype(-2, s, 0, 0, 0, 0, 0, 1, nullptr, nullptr, nullptr,
                                        nullptr),
                       0);
             p_struct_attach(s);
             EXPECT_EQ(s->sy_nmembers, 1);
             EXPECT_EQ(p_sym_find("m", s->sy_members)->sy_ptrs, 1);
         },
         {},
         {"-33014"}},
        {"a member of an enclosing structure's type is refused",
         [] {
             p_sym *outer = p_typedef_declare("outer", -2, nullptr, 0, 0, 0, 0, 0);
             p_member_declare("a", outer);
             p_member_settype(CINTTYPE, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
             p_sym *inner = p_typedef_declare("inner", -2, nullptr, 0, 0, 0, 0, 0);
             // Sets outer aside together with the members collected so far, so that inner can
             // build its own list. This has to come before inner's first member is declared.
             p_struct_push(outer);
             p_member_declare("back", inner);
             // outer is on the stack and therefore still incomplete. Holding it by value would
             // make outer contain itself by way of inner, so the check must look at the enclosing
             // structures as well as at inner.
             EXPECT_EQ(p_member_settype(-2, outer, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                        nullptr, nullptr),
                       -1);
             p_struct_attach(inner);
             // inner is attached before this, because the pop makes outer's list the current one
             // again.
             EXPECT_EQ(p_struct_pop(), outer);
             // The outer list being built is back.
             EXPECT_NE(p_sym_find("a", p_members.first), nullptr);
             p_member_declare("in", outer);
             p_member_settype(-2, inner, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
             p_struct_attach(outer);
             // The two are a and in; back went to inner's list and must not be counted here.
             EXPECT_EQ(outer->sy_nmembers, 2);
         },
         {"-33014"},
         {}},
        {"a member name twice is refused and not entered",
         [] {
             p_sym *s = p_typedef_declare("s", -2, nullptr, 0, 0, 0, 0, 0);
             EXPECT_NE(p_member_declare("a", s), nullptr);
             // The null result and the unchanged count show that the duplicate leaves no half-made
             // entry in the list.
             EXPECT_EQ(p_member_declare("a", s), nullptr);
             EXPECT_EQ(p_members.count, 1);
             p_member_settype(CINTTYPE, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
             p_struct_attach(s);
         },
         {"-33009"},
         {}},
        {"typedef char name_t[20]; name_t v;",
         [] {
             p_sym *td = p_typedef_declare("name_t", CCHARTYPE, nullptr, 20, 0, 0, 1, 0);
             ASSERT_NE(td, nullptr);
             EXPECT_EQ(p_is_typedef("name_t"), 1);
             // Type -3 takes everything from the typedef: size and dimensions are passed as 0
             // here, and v still ends up as a character array of 20 with one dimension.
             p_sym *v = var("v", -3, 0, 0, 0, td);
             EXPECT_EQ(v->sy_type, CCHARTYPE);
             EXPECT_EQ(p_sym_size(v), 20);
             EXPECT_EQ(v->sy_dims, 1);
             // The copy in the input list carries the resolved type and size, so a reader of the
             // list need not follow the typedef.
             p_sym *c = p_hv_add_input("v", v, nullptr, nullptr);
             EXPECT_EQ(c->sy_type, CCHARTYPE);
             EXPECT_EQ(c->sy_size, 20);
         },
         {},
         {}},
        {"a typedef name twice; a typedef of too many dimensions",
         [] {
             EXPECT_NE(p_typedef_declare("t", CINTTYPE, nullptr, 0, 0, 0, 0, 0), nullptr);
             EXPECT_EQ(p_typedef_declare("t", CINTTYPE, nullptr, 0, 0, 0, 0, 0), nullptr);
             // Both calls return an entry, so a surplus of dimensions is reported without stopping
             // the declaration. Only one -33207 is expected for the pair.
             EXPECT_NE(p_typedef_declare("grid", CCHARTYPE, nullptr, 8, 0, 0, 2, 0), nullptr);
             EXPECT_NE(p_typedef_declare("ints", CINTTYPE, nullptr, 0, 0, 0, 2, 0), nullptr);
         },
         {"-33050", "-33207"},
         {}},
        {"a declared tag is taken over by its structure typedef",
         [] {
             p_sym *tag = p_tag_declare("rec", -2, 0, 0, 0, 0, 0, 0);
             EXPECT_EQ(p_tag_declare("rec", -2, 0, 0, 0, 0, 0, 0), tag);
             // The typedef reuses the tag's own entry and moves it from the tags to the typedefs,
             // so pointers already taken to the tag stay good.
             EXPECT_EQ(p_typedef_declare("rec", -2, nullptr, 0, 0, 0, 0, 0), tag);
             EXPECT_EQ(p_tag_lookup("rec"), nullptr);
             EXPECT_EQ(p_typedef_lookup("rec"), tag);
         },
         {},
         {}},
        {"char c; in a list is fixchar of 1; char a[10] stays",
         [] {
             // A lone char has no room for a terminating null, which CFIXCHARTYPE does not need.
             // An array of 10 has that room and keeps its type and size.
             p_sym *c = var("c", CCHARTYPE);
             p_sym *a = var("a", CCHARTYPE, 10, 1);
             p_sym *in = p_hv_add_input("c", c, nullptr, nullptr);
             EXPECT_EQ(in->sy_type, CFIXCHARTYPE);
             EXPECT_EQ(in->sy_size, 1);
             p_sym *out = p_hv_add_output("a", a, nullptr, nullptr);
             EXPECT_EQ(out->sy_type, CCHARTYPE);
             EXPECT_EQ(out->sy_size, 10);
             // Subscripted to one character, the array element is fixchar of 1 too.
             a->sy_subsused = 1;
             EXPECT_EQ(p_hv_add_input("a", a, nullptr, nullptr)->sy_type, CFIXCHARTYPE);
         },
         {},
         {}},
        {"an undeclared input; an indicator copy",
         [] {
             // A null symbol still yields an entry, typed as a string with size -1, so the list
             // keeps its place for the undeclared name.
             p_sym *u = p_hv_add_input("nosuch", nullptr, nullptr, nullptr);
             EXPECT_EQ(u->sy_type, CSTRINGTYPE);
             EXPECT_EQ(u->sy_size, -1);
             p_sym *v = var("v", CLONGTYPE);
             p_sym *i = var("iv", CSHORTTYPE);
             p_sym *c = p_hv_add_input("v", v, "iv", i);
             EXPECT_STREQ(c->sy_indname, "iv");
             ASSERT_NE(c->sy_indsym, nullptr);
             EXPECT_EQ(c->sy_indsym->sy_type, CSHORTTYPE);
             // The two entries are nosuch and v. The indicator hangs on v's copy through sy_indsym
             // and does not count as an input of its own.
             EXPECT_EQ(p_hv_inputs.count, 2);
             p_hvlist_clear(&p_hv_inputs);
             EXPECT_EQ(p_hv_inputs.first, nullptr);
         },
         {},
         {}},
        {"an output of character type without size from a PARAMETER list",
         [] {
             // A char pointer with neither size nor dimension says nothing about how many bytes an
             // output may fill, and sy_param marks it as coming from a PARAMETER list.
             p_sym *p = var("p", CCHARTYPE, 0, 0, 1);
             p->sy_param = 1;
             p_hv_add_output("p", p, nullptr, nullptr);
         },
         {"-33208"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The diagnostics accumulate over the whole test, so only the text added by this case is
        // examined. Otherwise the -33014 of the self-containing structure would fail the pointer
        // case that follows it.
        const std::string before = diagnostics();
        c.run();
        const std::string d = diagnostics().substr(before.size());
        for (const auto &m : c.diags) {
            size_t n = 0;
            for (size_t at = d.find(m); at != std::string::npos; at = d.find(m, at + 1))
                ++n;
            EXPECT_EQ(n, 1U) << m << "\n" << d;
        }
        for (const auto &m : c.absent)
            EXPECT_EQ(d.find(m), std::string::npos) << m << "\n" << d;
        // Names such as x, s, v and a recur from case to case. A failed ASSERT leaves only the
        // case's lambda, so this reset is reached even then.
        p_symtab_reset(0);
    }
}

TEST_F(HostSymbols, StructureStackDepth)
{
    std::vector<p_sym *> s;
    for (int i = 0; i < 17; ++i) {
        // Sixteen structures fit. The seventeenth, s16, is reported and not stored, so the pops
        // below begin with s15 and end with s0, and one more pop on the empty stack gives null.
        s.push_back(p_typedef_declare(("s" + std::to_string(i)).c_str(), -2, nullptr, 0, 0, 0,
                                      0, 0));
        p_struct_push(s.back());
    }
    EXPECT_EQ(count("-33027"), 1);
    EXPECT_EQ(p_struct_depth, 16);
    for (int i = 15; i >= 0; --i)
        EXPECT_EQ(p_struct_pop(), s[static_cast<size_t>(i)]);
    EXPECT_EQ(p_struct_pop(), nullptr);
}

TEST_F(HostSymbols, Descriptors)
{
    EXPECT_EQ(p_set_using_desc("sysdesc", 1), 0);
    // A null name is accepted and stored as an empty string, so the name can be read without a
    // null check.
    EXPECT_EQ(p_set_into_desc(nullptr, 0), 0);
    EXPECT_STREQ(p_using_desc.name, "sysdesc");
    EXPECT_EQ(p_using_desc.kind, 1);
    EXPECT_STREQ(p_into_desc.name, "");
    // A name longer than the grammar produces is refused, not copied past the buffer.
    const std::string longname(200, 'd');
    EXPECT_EQ(p_set_into_desc(longname.c_str(), 1), -1);
    // The refusal leaves the descriptor as it was, rather than holding the first part of the long
    // name.
    EXPECT_STREQ(p_into_desc.name, "");
    EXPECT_EQ(count("-33025"), 1);
    p_clear_descs();
    EXPECT_STREQ(p_using_desc.name, "");
}

TEST_F(HostSymbols, StatementAndCursorNames)
{
    kit_test::env_guard env;
    // The variable changes how names are cut further down, and it may be set in the environment
    // the tests run in.
    env.unset("BE_VERSION_7");
    p_cname *s1 = p_name_lookup("s1", 0);
    ASSERT_NE(s1, nullptr);
    EXPECT_STREQ(s1->cn_ctext, "\"s1\"");
    EXPECT_EQ(s1->cn_number, 1);
    EXPECT_EQ(p_name_lookup("s1", 0), s1);
    // Kind 2 finds the existing entry of kind 0 instead of adding another.
    EXPECT_EQ(p_name_lookup("s1", 2), s1);
    p_cname *c1 = p_name_declare("s1", 1);   // a cursor of the same text is its own entry
    EXPECT_NE(c1, s1);
    EXPECT_EQ(c1->cn_number, 2);
    EXPECT_EQ(p_cnames, c1);
    // c1 was the first declaration of this cursor, so this second one brings the single -33071.
    // The statement s1 has only been looked up so far, which is why it takes two declarations
    // below to get one -33055.
    p_name_declare("s1", 1);
    EXPECT_EQ(count("-33071"), 1);
    p_name_declare("s1", 0);
    p_name_declare("s1", 0);
    EXPECT_EQ(count("-33055"), 1);

    // Folding.
    p_ls.ls_foldname = 1;
    // Folding affects the comparison and the C text, while cn_name keeps the spelling of first
    // use. A delimited name is not folded, so the quoted MixedCase is a different entry.
    p_cname *f = p_name_lookup("MixedCase", 0);
    EXPECT_STREQ(f->cn_name, "MixedCase");
    EXPECT_STREQ(f->cn_ctext, "\"mixedcase\"");
    EXPECT_EQ(p_name_lookup("MIXEDCASE", 0), f);
    EXPECT_NE(p_name_lookup("\"MixedCase\"", 0), f);
    p_ls.ls_foldname = 0;

    // Lengths: 128 bytes pass, 129 do not; a delimited name may have two more.
    EXPECT_NE(p_name_lookup(std::string(128, 'a').c_str(), 0), nullptr);
    EXPECT_EQ(p_name_lookup(std::string(129, 'a').c_str(), 0), nullptr);
    // The two quotes make this 130 bytes, but the name inside has 128, so the only -33025 comes
    // from the 129 bytes above.
    EXPECT_NE(p_name_lookup(("\"" + std::string(128, 'q') + "\"").c_str(), 0), nullptr);
    EXPECT_EQ(count("-33025"), 1);

    // BE_VERSION_7: the 129-byte test holds, and -local compares within 18 bytes.
    env.set("BE_VERSION_7", "1");
    char prefix[] = "p_";
    p_local = 1;
    p_localpfx = prefix;
    p_localpfx_len = 2;
    const std::string n19 = "cursor_abcdefghijkl";   // 19 bytes
    p_cname *l = p_name_lookup(n19.c_str(), 1);
    ASSERT_NE(l, nullptr);
    // The prefix counts towards the 18 bytes: 2 for p_ leave 16 of the name's 19, so the final jkl
    // is dropped. That is also why the next name, different only from its 17th byte on, collides
    // with this one.
    EXPECT_STREQ(l->cn_ctext, "\"p_cursor_abcdefghi\"");
    EXPECT_GE(count("-33065"), 1);
    p_name_lookup("cursor_abcdefghiXYZ", 1);   // equal to the other in its first 16 bytes
    EXPECT_EQ(count("-33066"), 1);
}

// TARNC_DUMP=names: newest first, as the constants are written.
TEST_F(HostSymbols, NameTableDump)
{
    // A lookup enters the name with declared=0, while p_name_declare sets it to 1; the dump must
    // show the difference.
    p_name_lookup("s1", 0);
    p_name_declare("c1", 1);
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    p_write_names(f);
    // The C standard requires repositioning between writing to a stream and reading from it; here
    // it also goes back to the start of the text.
    std::rewind(f);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // Numbered from 1, as the name constants _Cn1, _Cn2, ... are.
    EXPECT_EQ(std::string(buf, n), "names 2: c1 kind=1 declared=1 \"c1\"\n"
                                   "names 1: s1 kind=0 declared=0 \"s1\"\n");
}

TEST_F(HostSymbols, LvarcharSizes)
{
    // A single lvarchar(max) keeps the whole text as it is: in the row with both forms, even
    // lvarchar(5) retains its size.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"lvarchar ( 100 )", "lvarchar"},
        {"set(lvarchar(20) not null)", "set(lvarchar not null)"},
        {"row(a LVARCHAR(10), b lvarchar (  5))", "row(a LVARCHAR, b lvarchar)"},
        {"lvarchar(max)", "lvarchar(max)"},
        {"row(a lvarchar(max), b lvarchar(5))", "row(a lvarchar(max), b lvarchar(5))"},
        {"integer", "integer"},
    };
    for (const auto &[in, out] : cases) {
        std::string t = in;
        p_strip_lvarchar_sizes(t.data());
        // The text is shortened in place and the std::string does not learn of it: the first case
        // still has length 16 after becoming an 8-byte text. Going through c_str() compares only
        // up to the new terminating null.
        EXPECT_EQ(std::string(t.c_str()), out) << in;
    }
    // A declaration's server type text is stored without the sizes.
    p_sym_declare("c");
    p_sym_settype(CCOLLECTIONTYPE, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                  "list(lvarchar(30) not null)");
    EXPECT_STREQ(p_sym_lookup("c")->sy_srvtype, "list(lvarchar not null)");
}

TEST_F(HostSymbols, LexerFollowsMemberPaths)
{
    // struct { int a[3]; struct { int b; } sub; } s;
    p_sym *inner = p_typedef_declare("in_t", -2, nullptr, 0, 0, 0, 0, 0);
    p_member_declare("b", inner);
    p_member_settype(CINTTYPE, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    p_struct_attach(inner);
    p_sym *outer = p_typedef_declare("out_t", -2, nullptr, 0, 0, 0, 0, 0);
    p_member_declare("a", outer);
    // Member a is an array whose elements are of type in_t, which makes s, a, b the path followed
    // below.
    p_member_settype(-2, inner, 0, 0, 0, 1, 1, 0, nullptr, nullptr, nullptr, nullptr);
    p_struct_attach(outer);
    var("s", -2, 0, 0, 0, outer);
    var("n", CINTTYPE);

    // Plays the part of the scanner: puts the name where the lexer leaves an identifier and runs
    // the check on it. p_sqscb is used only when this is called, after the assertion that it is
    // not null.
    const auto check = [](const char *name) {
        std::snprintf(p_sqscb->sc_ident, sizeof p_sqscb->sc_ident, "%s", name);
        return p_lex_hvcheck(IDENTIFIER);
    };
    ASSERT_NE(p_sqscb, nullptr);
    p_ls.ls_member = 0;
    EXPECT_EQ(check("s"), 0);
    EXPECT_EQ(p_ls.ls_isstruct, 1);
    // Says that the next name follows a member operator. The check clears it again, so it has to
    // be set before every member name.
    p_ls.ls_member = 1;
    EXPECT_EQ(check("a"), 0);   // among s's members
    EXPECT_EQ(p_ls.ls_member, 0);
    p_ls.ls_member = 1;
    // Finding b depends on the checks before it: s made its members the ones to search, and a then
    // made its own. The order of these calls cannot be changed.
    EXPECT_EQ(check("b"), 0);   // among a's
    EXPECT_EQ(p_cur_hv->sy_type, CINTTYPE);
    p_ls.ls_member = 1;
    EXPECT_EQ(check("zz"), 1);   // no such member
    // Ends the path, so that n is looked up as a variable and not among members. As n is no
    // structure, ls_isstruct must still be 0 afterwards.
    p_ls.ls_member = 0;
    p_ls.ls_isstruct = 0;
    EXPECT_EQ(check("n"), 1);
    EXPECT_EQ(p_ls.ls_isstruct, 0);
    // The same s that gave 0 at the start gives 1 inside a subscript, even though it is a
    // structure.
    p_ls.ls_insubscript = 1;
    EXPECT_EQ(check("s"), 1);
    // Several lexer fields were changed by hand, whereas the fixture's own TearDown clears only
    // ls_foldname.
    p_ls = {};
}

}   // namespace
