// The communication-support configuration: the grammar of its lines as one table of file
// texts and the lists or errors they give, the side choice of library texts, the long
// tokens and lines, the token readers of a connection's module text, the formats of the
// error record, and where the file is found.
#include "core/tests/rt_fixture.h"
#include "csm_fixture.h"
#include "net/asf.h"
#include "net/srv_candidate.h"
#include "vlmenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using csm_test::config_dir;
using strings = std::vector<std::string>;

// The runtime is attached for its allocator, and nothing a test loads may stay allocated.
class CsmConfig : public rt_test::Runtime {};
class CsmError : public rt_test::Runtime {};

// Entries are compared in a short form: a module as name(path|global options|connection options),
// a group as name[members]. The entries are compared for a failing text too and must then be
// empty.
struct config_case {
    const char *what;
    std::string text;
    int32_t code;              // 0: loads
    strings entries;           // when it loads
    std::string param = "";    // the error's parameter text
};

TEST_F(CsmConfig, LinesAsTheyLoad)
{
    const std::string long_name(40, 'n');
    // The order of entries counts: a member defined inside a group's line comes after the group,
    // so A, then G with A and C, gives A, G, C. Names match without regard to case but are listed
    // as defined, so pW appears as Pw. A line of one character is skipped, which is why x does no
    // harm while pw is undefined. An empty text keeps its place: with "" and "c" the global
    // options are empty and c goes to the connection options.
    const config_case cases[] = {
        {"two modules on one line", "A(\"/l/a.so\"), B(\"/l/b.so\", \"g=1\", \"c=2\")\n", 0,
         {"A(/l/a.so||)", "B(/l/b.so|g=1|c=2)"}},
        {"a group of two modules", "A(\"/a\")\nB(\"/b\")\nG A, B\n", 0,
         {"A(/a||)", "B(/b||)", "G[A,B]"}},
        {"a member defined in place", "A(\"/a\")\nG A, C(\"/c\", \"x\")\n", 0,
         {"A(/a||)", "G[A,C]", "C(/c|x|)"}},
        {"members are found without regard to case", "Pw(\"/a\")\ng pW\n", 0,
         {"Pw(/a||)", "g[Pw]"}},
        {"a name alone", "pw\n", CSM_E_UNDEFINED, {}},
        {"a member without definition", "G A\n", CSM_E_UNDEFINED, {}},
        {"a module defined twice", "A(\"/a\")\nA(\"/b\")\n", CSM_E_TWICE, {}},
        {"a known name at the top level", "pw(\"/a\")\npw\n", CSM_E_TWICE, {}},
        {"a member redefined in a group", "A(\"/a\")\nG A(\"/b\")\n", CSM_E_TWICE, {}},
        {"client and server paths: the client's", "A(\"client=/c.so, server=/s.so\")\n", 0,
         {"A(/c.so||)"}},
        {"only a server path: empty", "A(\"server=/s.so\")\n", 0, {"A(||)"}},
        {"a side's name inside a path is no pair", "A(\"server=/client/x.so\")\n", 0, {"A(||)"}},
        {"a name over 31 characters is cut", long_name + "(\"/a\")\n", 0,
         {std::string(31, 'n') + "(/a||)"}},
        {"comments, empty and one-character lines",
         "# modules\n\n\r\nx\n  A(\"/a\")   # the first\r\n\t\n", 0, {"A(/a||)"}},
        {"an empty quoted text is nothing", "\"\"\nA(\"/a\", \"\", \"c\")\n", 0, {"A(/a||c)"}},
        {"empty argument lists need a built-in module", "A()\n", CSM_E_NOLIBRARY, {}},
        {"options without a library", "A(, \"g\")\n", CSM_E_NOLIBRARY, {}},
        {"a group listing itself", "A(\"/a\")\nG A, G\n", CSM_E_SELF, {}, "G"},
        {"a quoted text first", "\"x\"\n", CSM_E_SYNTAX, {}},
        {"a parenthesis first", "(\"/a\")\n", CSM_E_SYNTAX, {}},
        {"a text after a name", "A \"x\"\n", CSM_E_SYNTAX, {}},
        {"a name among the arguments", "A(x)\n", CSM_E_SYNTAX, {}},
        {"two texts without a comma", "A(\"/a\" \"g\")\n", CSM_E_SYNTAX, {}},
        {"a fourth text", "A(\"/a\", \"g\", \"c\", \"d\")\n", CSM_E_SYNTAX, {}},
        {"an unclosed list", "A(\"/a\"\n", CSM_E_SYNTAX, {}},
        {"a stray character", "A(\"/a\") ;\n", CSM_E_SYNTAX, {}},
        {"a path outside quotes", "A(/a)\n", CSM_E_SYNTAX, {}},
        // The line is cut at 1023 characters, and with it its closing parenthesis.
        {"a line over 1023 characters", "A(\"/a\", \"" + std::string(1100, 'g') + "\")\nB\n",
         CSM_E_SYNTAX, {}},
        {"the first failing line ends the load", "A(\"/a\")\nBB\nC(\"/c\"\n", CSM_E_UNDEFINED, {}},
        {"an empty file", "", 0, {}},
    };
    config_dir dir;
    for (const config_case &c : cases) {
        // Each row writes the same file anew. In the row with the long line the text before the
        // first g takes 9 characters, so the 1023 that are kept hold 1014 of the 1100 g's and
        // neither the closing quote nor the parenthesis.
        std::string path = dir.write("concsm.cfg", c.text);
        csm_test::loaded got = csm_test::load_file(path);
        EXPECT_EQ(got.code, c.code) << c.what;
        EXPECT_EQ(got.entries, c.entries) << c.what;
        EXPECT_EQ(got.text, c.param) << c.what;
    }
}

TEST_F(CsmConfig, TheServerSideChoosesTheOtherPath)
{
    config_dir dir;
    std::string path = dir.write("concsm.cfg", "A(\"client=/c.so, server=/s.so\")\n");
    // The path is chosen while the file is loaded, so the side must be set before. The setting
    // outlasts the load and is put back before the check, so that later tests read as the client
    // again.
    csm_set_server_side(1);
    csm_test::loaded got = csm_test::load_file(path);
    csm_set_server_side(0);
    EXPECT_EQ(got.entries, strings{"A(/s.so||)"});
}

TEST_F(CsmConfig, FilesThatAreNotRead)
{
    config_dir dir;
    // Mode 0664 has the group's write bit and 0646 the write bit of others; either one is enough
    // to refuse the file. All four rows give CSM_E_OPEN with the path as text, so a missing file
    // and a refused one look the same to the caller.
    struct row {
        const char *what;
        std::string path;
    } rows[] = {
        {"missing", dir.str() + "/none.cfg"},
        {"writable by the group", dir.write("g.cfg", "A(\"/a\")\n", 0664)},
        {"writable by others", dir.write("o.cfg", "A(\"/a\")\n", 0646)},
        {"a folder", dir.str()},
    };
    for (const row &r : rows) {
        csm_test::loaded got = csm_test::load_file(r.path);
        EXPECT_EQ(got.code, CSM_E_OPEN) << r.what;
        EXPECT_EQ(got.text, r.path) << r.what;
    }
}

// A file is as safe as its folders: one in a folder that others may write (not sticky), or
// below one, could be replaced by them and is not read.
TEST_F(CsmConfig, FilesInFoldersOthersMayWriteAreNotRead)
{
    namespace fs = std::filesystem;
    config_dir dir;
    // Each row changes the mode of one folder. In the last row that is e, while the file lies in
    // e/f, so the check has to go on above the file's own folder. The sticky bit in 01777 makes
    // the difference because in such a folder ordinary users cannot rename or remove the files of
    // others.
    struct row {
        const char *why;
        const char *rel;        // the file below the scratch folder
        const char *changed;    // the folder whose mode is set
        fs::perms mode;
        int32_t code;
    } rows[] = {
        {"a folder only its owner writes", "a/concsm.cfg", "a", static_cast<fs::perms>(0755), 0},
        {"a folder all may write", "b/concsm.cfg", "b", static_cast<fs::perms>(0777), CSM_E_OPEN},
        {"a folder its group may write", "c/concsm.cfg", "c", static_cast<fs::perms>(0770), CSM_E_OPEN},
        {"a sticky folder all may write", "d/concsm.cfg", "d", static_cast<fs::perms>(01777), 0},
        {"a folder above all may write", "e/f/concsm.cfg", "e", static_cast<fs::perms>(0777), CSM_E_OPEN},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        const std::string path = dir.write(r.rel, "A(\"/a\")\n");
        fs::permissions(fs::path(dir.str()) / r.changed, r.mode);
        const csm_test::loaded got = csm_test::load_file(path);
        EXPECT_EQ(got.code, r.code);
        if (r.code != 0) {
            EXPECT_EQ(got.text, path);
        } else {
            EXPECT_EQ(got.entries, strings{"A(/a||)"});
        }
    }
}

TEST_F(CsmConfig, SideChoice)
{
    // A result of 0 with an empty path means a valid text that names no library for the side; -2
    // means an unknown side. The side corekit takes the client pair. Names of pairs match without
    // regard to case, and blanks around the equals sign and the comma are dropped. In
    // server=/opt/client=x/s.so the inner client= follows a slash and not a comma, so it belongs
    // to the server's path.
    struct row {
        const char *text, *side;
        int32_t rc;
        const char *path;
    } rows[] = {
        {"/plain/lib.so", "corekit", 0, "/plain/lib.so"},
        {"/plain/lib.so", "server", 0, "/plain/lib.so"},
        {"client=/c.so,server=/s.so", "corekit", 0, "/c.so"},
        {"client=/c.so,server=/s.so", "server", 0, "/s.so"},
        {"SERVER = /s.so , Client= /c.so", "corekit", 0, "/c.so"},
        {"server=/s.so", "corekit", 0, ""},
        {"server=/opt/client=x/s.so", "corekit", 0, ""},
        {"client=", "corekit", 0, ""},
        {"client=/c.so", "other", -2, ""},
    };
    for (const row &r : rows) {
        char out[64] = "junk";
        EXPECT_EQ(csm_select_side(r.text, r.side, out, sizeof out), r.rc) << r.text << " " << r.side;
        EXPECT_STREQ(out, r.path) << r.text << " " << r.side;
    }
    char small[4];
    EXPECT_EQ(csm_select_side("/long/path.so", "corekit", small, sizeof small), -1);
}

TEST_F(CsmConfig, LongTokensAreKeptShortOnOneLine)
{
    // Through the line parser, which any caller may hand a line longer than the file's.
    csm_list *list = csm_list_new();
    ASSERT_NE(list, nullptr);
    char token[CSM_TOKEN_SIZE];
    // The second text is longer than a token can hold. Its first 1023 characters are kept, but the
    // parser reads on to the closing quote, so the third text still arrives in conn_options.
    std::string line = "A(\"/a\", \"" + std::string(1100, 'g') + "\", \"c\")";
    ASSERT_EQ(csm_parse_line(list, line.c_str(), token), 0);
    csm_entry *e = csm_entry_find(list, "a");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->global_options), std::string(1023, 'g'));
    EXPECT_STREQ(e->conn_options, "c");
    csm_list_free_entries(list);
}

TEST_F(CsmConfig, ReadMapsParseCodesToErrors)
{
    // A reader whose lines are scripted, and a line parser's codes as the read reports them.
    struct lines {
        std::vector<std::string> text;
        size_t next = 0;
    };
    // The reader returns 1 with a line in the buffer and 0 at the end. The position moves only
    // when a line is handed out, so it counts the lines read, and the last call that finds the end
    // is not counted.
    auto reader = [](void *ctx, char *buf, size_t size) -> int32_t {
        auto *l = static_cast<lines *>(ctx);
        if (l->next >= l->text.size())
            return 0;
        std::snprintf(buf, size, "%s", l->text[l->next++].c_str());
        return 1;
    };
    // A failing line stops the reading, so the count includes it but nothing after it: AA is the
    // second of three lines and gives 2. The line x is skipped without an error, and reading goes
    // on to B(), which fails.
    struct row {
        std::vector<std::string> text;
        int32_t code;
        size_t read;   // lines read before the reading stopped
    } rows[] = {
        {{"A(\"/a\")\n", "B(\"/b\")\r\n"}, 0, 2},
        {{"A(\n", "B(\"/b\")\n"}, CSM_E_SYNTAX, 1},
        {{"B(\"/b\")\n", "AA\n", "C(\"/c\")\n"}, CSM_E_UNDEFINED, 2},
        {{"x\n", "B()\n"}, CSM_E_NOLIBRARY, 2},
    };
    for (const row &r : rows) {
        lines l{r.text};
        csm_list *list = csm_list_new();
        csm_error err{};
        int32_t rc = csm_config_read(list, reader, &l, &err);
        EXPECT_EQ(rc, r.code == 0 ? 0 : -1) << r.text[0];
        if (r.code != 0) {
            EXPECT_EQ(err.code, r.code) << r.text[0];
        }
        EXPECT_EQ(l.next, r.read) << r.text[0];
        csm_list_free_entries(list);
    }
}

TEST_F(CsmConfig, CheckOfTheList)
{
    // Lists the parser cannot make: an entry without a name, and one with nothing at all.
    struct row {
        const char *name;
        int32_t code;
        const char *param;
    } rows[] = {{"", CSM_E_NONAME, ""}, {"bare", CSM_E_EMPTY, "bare"}};
    for (const row &r : rows) {
        csm_list *list = csm_list_new();
        char token[CSM_TOKEN_SIZE];
        ASSERT_EQ(csm_parse_line(list, "ok(\"/ok.so\")", token), 0);
        // The entry and its name come from the runtime's allocator, because csm_list_free_entries
        // gives them back to it. Once appended, the entry belongs to the list and is not freed
        // here.
        auto *e = static_cast<csm_entry *>(csm_services_get()->memory->mem_alloc(sizeof(csm_entry)));
        e->name = static_cast<char *>(csm_services_get()->memory->mem_alloc(8));
        std::strcpy(e->name, r.name);
        ASSERT_EQ(csm_list_append(list, e), 0);
        csm_error err{};
        EXPECT_EQ(csm_config_check(list, &err), -1) << r.name;
        EXPECT_EQ(err.code, r.code) << r.name;
        EXPECT_STREQ(err.text, r.param) << r.name;
        csm_list_free_entries(list);
    }
}

TEST_F(CsmConfig, TokenReadersOfAModuleText)
{
    // csm_read_name gives 0 for a name, 1 when nothing is left and -1 for anything else.
    // csm_read_string takes a missing text as 0 with an empty token, so options may be left out. A
    // comma after the token is stepped over, the blank behind it is not. On -1 a name or quoted
    // text has been consumed, while a leading parenthesis or comma stays in place.
    struct row {
        const char *text;
        bool name;          // csm_read_name, else csm_read_string
        int32_t rc;
        const char *token;
        const char *rest;   // where the position is left
    } rows[] = {
        {"pwcsm, \"opts\"", true, 0, "pwcsm", " \"opts\""},
        {"  grp  ,x", true, 0, "grp", "x"},
        {"only", true, 0, "only", ""},
        {"", true, 1, "", ""},
        {"   # nothing", true, 1, "", ""},
        {"\"quoted\"", true, -1, "quoted", ""},
        {", x", true, -1, "", ", x"},
        {"\"c=1\", next", false, 0, "c=1", " next"},
        {"\"c=1\"", false, 0, "c=1", ""},
        {"", false, 0, "", ""},
        {", next", false, 0, "", " next"},
        {"name", false, -1, "name", ""},
        {"(", false, -1, "", "("},
    };
    for (const row &r : rows) {
        char out[CSM_TOKEN_SIZE];
        const char *pos = r.text;
        int32_t rc = r.name ? csm_read_name(&pos, out) : csm_read_string(&pos, out);
        EXPECT_EQ(rc, r.rc) << r.text;
        EXPECT_STREQ(out, r.token) << r.text;
        EXPECT_STREQ(pos, r.rest) << r.text;
    }
}

TEST_F(CsmError, ParameterFormatsByCode)
{
    csm_error err{};
    struct row {
        int32_t code;
        std::string text;
        int32_t stored;
    };
    std::vector<row> got;
    // The text is copied at once, because each csm_error_set writes over the same record. The
    // row's code is left at 0 and is not compared.
    auto keep = [&](int32_t stored) { got.push_back({0, err.text, stored}); };
    EXPECT_EQ(csm_error_set(&err, CSM_E_EMPTY, "mod"), -1);
    keep(err.code);
    csm_error_set(&err, CSM_E_OPEN, "/etc/concsm.cfg");
    keep(err.code);
    csm_error_set(&err, CSM_E_PARSE, -9L);
    keep(err.code);
    // The code decides which parameters are read and how they are joined. CSM_E_CONTINUATION takes
    // a name and then a number and gives "mod : 6"; CSM_E_VERSION takes the number first and gives
    // "100: mod". Numbers are passed as long, so the L belongs to the call.
    csm_error_set(&err, CSM_E_CONTINUATION, "mod", 6L);
    keep(err.code);
    csm_error_set(&err, CSM_E_VERSION, 100L, "mod");
    keep(err.code);
    csm_error_set(&err, CSM_E_NOCODE);
    keep(err.code);
    // Code 0 names no error, so the record stores CSM_E_NOCODE and the number itself becomes the
    // text. CSM_E_NOCODE passed as the code ends the same way, with -14500 as the text.
    csm_error_set(&err, 0);
    keep(err.code);
    csm_error_set(&err, CSM_E_SYNTAX);
    keep(err.code);
    const std::vector<std::pair<std::string, int32_t>> want = {
        {"mod", CSM_E_EMPTY},       {"/etc/concsm.cfg", CSM_E_OPEN},
        {"-9", CSM_E_PARSE},        {"mod : 6", CSM_E_CONTINUATION},
        {"100: mod", CSM_E_VERSION}, {"-14500", CSM_E_NOCODE},
        {"0", CSM_E_NOCODE},        {"", CSM_E_SYNTAX},
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].first) << i;
        EXPECT_EQ(got[i].stored, want[i].second) << i;
    }
    // The record is cleared of what an earlier error left.
    err.raw = 5;
    err.second = 6;
    csm_error_set(&err, CSM_E_NOMEM);
    EXPECT_EQ(err.raw, 0);
    EXPECT_EQ(err.second, 0);
    EXPECT_STREQ(err.text, "");
}

TEST_F(CsmError, ModuleStatusCopies)
{
    // Codes from -5013 to -5000 are kept. The neighbours -5014 and -4999, and values such as 0 and
    // 42, are stored as -5000. The module's own number is still in raw, so -5014 gives a code of
    // -5000 and a raw of -5014.
    struct row {
        int32_t code, stored;
    } rows[] = {{-5001, -5001}, {-5013, -5013}, {-5008, -5008}, {-5000, -5000},
                {-5014, -5000}, {-4999, -5000}, {0, -5000},     {42, -5000}};
    for (const row &r : rows) {
        csm_status st{};
        st.code = r.code;
        st.second = 9;
        std::memset(st.text, 'x', sizeof st.text);   // a module's text without its end
        csm_error err{};
        EXPECT_EQ(csm_error_from_status(&err, &st), -1);
        EXPECT_EQ(err.code, r.stored) << r.code;
        EXPECT_EQ(err.raw, r.code);
        EXPECT_EQ(err.second, 9);
        EXPECT_EQ(std::string(err.text), std::string(CSM_TEXT_SIZE - 1, 'x'));
    }
    // Into the call block: code, second code and text.
    csm_error err{};
    csm_error_set(&err, CSM_E_OPEN, "/x/concsm.cfg");
    // The second code has to be set after csm_error_set, which clears it. It becomes oserr in the
    // call block.
    err.second = 3;
    asf_callctl ctl{};
    csm_error_to_call(&ctl, &err);
    EXPECT_EQ(ctl.asfcode, CSM_E_OPEN);
    EXPECT_EQ(ctl.oserr, 3);
    EXPECT_STREQ(ctl.errstr, "/x/concsm.cfg");
}

TEST_F(CsmConfig, WhereTheFileIs)
{
    // A null setting leaves the variable unset. An empty VELMORTACONCSMCFG counts as unset, and
    // the folder is used. An empty VELMORTADIR does not: it fails with -1, whereas an unset one
    // falls back to the installation's folder, as the part after the loop shows.
    struct row {
        const char *named, *dir;
        int32_t rc;
        const char *path;
    } rows[] = {
        {"/cfg/mine.cfg", "/opt/kit", 0, "/cfg/mine.cfg"},
        {nullptr, "/opt/kit", 0, "/opt/kit/etc/concsm.cfg"},
        {"", "/opt/kit", 0, "/opt/kit/etc/concsm.cfg"},
        // An empty setting names no folder: no file (the open fails with -14574).
        {nullptr, "", -1, ""},
    };
    for (const row &r : rows) {
        if (r.named != nullptr)
            env.set("VELMORTACONCSMCFG", r.named);
        else
            env.unset("VELMORTACONCSMCFG");
        if (r.dir != nullptr)
            env.set("VELMORTADIR", r.dir);
        else
            env.unset("VELMORTADIR");
        char out[256] = "junk";
        EXPECT_EQ(csm_config_path(out, sizeof out), r.rc) << (r.named ? r.named : "-");
        EXPECT_STREQ(out, r.path);
    }
    // Without VELMORTADIR the runtime's lookup answers the installation's folder.
    env.unset("VELMORTACONCSMCFG");
    env.unset("VELMORTADIR");
    char installed[256] = "";
    ASSERT_EQ(csm_config_path(installed, sizeof installed), 0);
    const char *dir = vlm_getenv("VELMORTADIR");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(installed), std::string(dir) + "/etc/concsm.cfg");
    // A path that does not fit is no path.
    env.set("VELMORTADIR", "/" + std::string(300, 'd'));
    // The folder has 301 characters and /etc/concsm.cfg adds 15, so the 316 do not fit into the
    // 256 here. The answer is -1 with an empty text in place of junk, not a shortened path.
    char out[256] = "junk";
    EXPECT_EQ(csm_config_path(out, sizeof out), -1);
    EXPECT_STREQ(out, "");
}

} // namespace

namespace {

TEST_F(CsmConfig, AFailedLoadLeavesNothingBehind)
{
    // Each allocation of the load fails in turn, until a load needs none of them to fail.
    config_dir dir;
    const std::string path =
        dir.write("concsm.cfg", "A(\"/a\", \"g\", \"c\")\nB(\"/b\")\nG A, B, C(\"/c\")\n");
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        const long before = rt_test::live.load();
        csm_list *list = nullptr;
        csm_error err{};
        // The fault is armed for the load alone, so it cannot hit what the test does itself, such
        // as describing or unloading the list.
        shot.arm();
        const int32_t rc = csm_chain_load(&list, path.c_str(), &err);
        shot.disarm();
        EXPECT_TRUE(rc == 0 || shot.fired()) << "only a failed allocation fails the load";
        if (rc == 0) {
            EXPECT_EQ(csm_test::describe(list), (strings{"A(/a|g|c)", "B(/b||)", "G[A,B,C]", "C(/c||)"}));
            csm_chain_unload(&list, &err);
            EXPECT_EQ(rt_test::live.load(), before);
            return;
        }
        // Whichever allocation failed, the caller sees the same: CSM_E_NOMEM, a null list, and as
        // many live allocations as before, so there is nothing to unload after a failed load.
        EXPECT_EQ(err.code, CSM_E_NOMEM);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(rt_test::live.load(), before);
    }, 500);
}

} // namespace
