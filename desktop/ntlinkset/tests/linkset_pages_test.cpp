// The Environment and Server Information pages played by scripts on the run's state: the
// variable lines, the value combo's rule, Set, Clear and the values collected into the
// block; the server entries shown, validated, added, made the default and deleted.
#include "linkset_fixture.h"
#include "linkset_texts.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

using namespace linkset_test;

// What the pages showed after each of their messages: the variable lines, the value combo's
// items, and the server combo's items.
struct shown {
    // A snapshot of the Server Information page leaves lines and values empty, and an Environment
    // snapshot leaves servers empty. The tests tell the two apart by whether lines is empty.
    std::vector<std::string> lines, values, servers;
};
// The page procedures are plain functions that receive no test object, so the snapshots are kept
// in a static reached through this function. It lasts for the whole process and is emptied by
// fresh().
std::vector<shown> &seen()
{
    static std::vector<shown> s;
    return s;
}
// Lines put into the variable list once it is filled, each replacing the line of its name.
std::vector<std::string> &injected()
{
    // Read when the Environment page starts, so it has to be filled after fresh(), which empties
    // it, and before the sheet is played.
    static std::vector<std::string> l;
    return l;
}

std::vector<std::string> items(plat_hwnd page, int32_t id)
{
    std::vector<std::string> out;
    const plat_hwnd c = plat_ui_item(page, id);
    for (int32_t i = 0, n = plat_ui_item_count(c); i < n; ++i) {
        char buf[1024];
        plat_ui_item_text(c, i, buf, sizeof buf);
        out.emplace_back(buf);
    }
    return out;
}

// The page's own procedure runs first, so every snapshot shows the page after it has dealt with
// the message. The list is already filled when the injected lines are merged into it.
intptr_t watched_environment(plat_hwnd page, uint32_t msg, uintptr_t w, intptr_t l)
{
    const intptr_t r = linkset::environment_proc(page, msg, w, l);
    if (msg == PLAT_UI_INIT) {
        const plat_hwnd list = plat_ui_item(page, 202);
        std::vector<std::string> lines = items(page, 202);
        for (const std::string &in : injected()) {
            const size_t eq = in.find('=');
            bool replaced = false;
            for (std::string &line : lines)
                if (eq != std::string::npos && line.compare(0, eq + 1, in, 0, eq + 1) == 0) {
                    line = in;
                    replaced = true;
                }
            if (!replaced)
                lines.push_back(in);
        }
        plat_ui_reset_items(list);
        for (const std::string &line : lines)
            plat_ui_add_item(list, line.c_str());
    }
    seen().push_back({items(page, 202), items(page, 205), {}});
    return r;
}

intptr_t watched_servers(plat_hwnd page, uint32_t msg, uintptr_t w, intptr_t l)
{
    const intptr_t r = linkset::server_proc(page, msg, w, l);
    seen().push_back({{}, {}, items(page, 305)});
    return r;
}

class LinksetPages : public LinksetEditor {
protected:
    // The texts are loaded before a sheet is played, because its page templates are looked up in
    // them. The base class goes first, since fresh() builds on its directory and environment.
    void SetUp() override
    {
        LinksetEditor::SetUp();
        ASSERT_TRUE(linkset::load_resources(run()));
        fresh();
    }
    void TearDown() override
    {
        // The run's state is shared by all tests of the process, so it is emptied here before the
        // base class takes its own things down.
        clean_run();
        LinksetEditor::TearDown();
    }
    // An empty registry of its own, and the run's state as at start-up.
    void fresh()
    {
        // The number grows with each call, so a test that calls this several times gets r1, r2 and
        // so on, and never meets entries of an earlier round. The environment has to point to the
        // new directory before the value at the end is put.
        static int n = 0;
        const std::string d = dir_.str() + "/r" + std::to_string(++n);
        std::filesystem::create_directories(d);
        env_.set(PLAT_REGISTRY_DIR_ENV, d);
        rec() = recorder{};
        seen().clear();
        injected().clear();
        clean_run();
        run().calls = recording_calls();
        put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    }
    static void clean_run()
    {
        // The block and lists are released first, then the plain fields are reset one by one. The
        // set returns to the standard one, so a test of the alternative set must choose it after
        // fresh(), not before.
        linkset::free_all(run());
        run().set = CFGREG_SET_STANDARD;
        run().scope.clear();
        run().listed_sqlhosts.clear();
        run().protocols_unsaved = false;
        run().current_server[0] = '\0';
        run().current_host[0] = '\0';
    }
    static linkset::state &run() { return linkset::the_state(); }

    // The registry loaded, then the sheet played by the script (the pages watched); the
    // sheet's result.
    intptr_t sheet(const std::string &script)
    {
        // The load runs under an empty script; the real script is played only afterwards, so its
        // first step meets the sheet.
        play("");
        EXPECT_TRUE(linkset::load_at_start(run(), 0));
        // Forgets the calls of the load, so what a test finds afterwards was made while the sheet
        // was open.
        rec().calls.clear();
        play(script);
        // Scripts count the pages from 1 in this order: "page 2" is Server Information and "page
        // 3" is About, which many scripts use just to leave the page they are on.
        const plat_ui_page pages[] = {
            {plat_ui_find_template(run().texts, 101, nullptr), "Environment", watched_environment, 0},
            {plat_ui_find_template(run().texts, 102, nullptr), "Server Information", watched_servers, 1},
            {plat_ui_find_template(run().texts, 104, nullptr), "About", linkset::about_proc, 3},
        };
        const plat_ui_sheet s{0, "Velmkit Settings", "", PLAT_UI_PSH_HASHELP, 0, 3, pages};
        const intptr_t result = plat_ui_property_sheet(&s);
        // The page is gone once the sheet has returned, so the state must not go on referring to
        // it in the next load or sheet.
        run().environment_page = 0;
        return result;
    }
    // Walks from the newest snapshot back to the first one with variable lines. That passes over
    // snapshots of the server page and over those taken before the list was filled. With none
    // found, the result is empty.
    static shown last_environment()
    {
        for (auto it = seen().rbegin(); it != seen().rend(); ++it)
            if (!it->lines.empty())
                return *it;
        return {};
    }
    static shown last_servers()
    {
        for (auto it = seen().rbegin(); it != seen().rend(); ++it)
            if (it->lines.empty())
                return *it;
        return {};
    }
    static bool has(const std::vector<std::string> &v, const std::string &x)
    {
        return std::find(v.begin(), v.end(), x) != v.end();
    }
};

// The Environment page's edge cases, each a script on a freshly loaded registry.
TEST_F(LinksetPages, TheEnvironmentPageEditsOnlyTheChosenVariable)
{
    // 127 letters, then one character of two bytes, then a "b": 130 bytes in all. A cut after 128
    // bytes would leave half of that character, so the expected result is the 127 letters alone.
    const std::string long_server = std::string(127, 'a') + "\xc3\xa9" + "b";
    struct row {
        const char *what;
        std::vector<std::string> registry;   // values stored per user first
        std::vector<std::string> lines;      // lines put into the list
        std::string script;                  // played on the Environment page, then it is left
        std::function<void(const inetlogin &, const shown &)> check;
    };
    // In the scripts, 202 is the variable list, 204 the chosen name, 205 the value, 206 Set and
    // 207 Clear. After a Set the name returns to "(choose a variable)" and the value is emptied,
    // as the first row expects.
    const row rows[] = {
        {"DBMONEY is not DBMONEYSCALE",
         {"DBMONEY=$.", "DBMONEYSCALE=2"},
         {},
         "choose 202 DBMONEY=$.\nexpect 204 DBMONEY\nexpect 205 $.\ntype 205 EUR,\nclick 206\nexpect 204 "
         "(choose a variable)\nexpect 205 \n",
         [](const inetlogin &b, const shown &s) {
             // The typed value reaches DBMONEY only. A match by the bare name, without its equals
             // sign, would also hit DBMONEYSCALE, whose "2" must survive.
             EXPECT_STREQ(b.dbmoney, "EUR,");
             EXPECT_STREQ(b.dbmoneyscale, "2");
             EXPECT_TRUE(has(s.lines, "DBMONEYSCALE=2"));
         }},
        {"ZQ_DATE is not ZQ_DATETIME",
         {"ZQ_DATE=a", "ZQ_DATETIME=b"},
         {},
         "choose 202 ZQ_DATE=a\ntype 205 c\nclick 206\n",
         [](const inetlogin &b, const shown &) {
             EXPECT_STREQ(b.zq_date, "c");
             EXPECT_STREQ(b.zq_datetime, "b");
         }},
        {"TARNMF: writable, limit 1, no values",
         {},
         {},
         "choose 202 TARNMF=\ntype 205 12\nclick 206\n",
         [](const inetlogin &b, const shown &s) {
             // "12" was typed, but the limit of one character lets only the "1" through.
             EXPECT_STREQ(b.tarnmf, "1");
             EXPECT_TRUE(s.values.empty());
         }},
        {"DBANSIWARN Yes is y",
         {},
         {"DBANSIWARN=Yes"},
         "",
         [](const inetlogin &b, const shown &) { EXPECT_EQ(b.dbansiwarn, 'y'); }},
        {"DBANSIWARN 1 is n",
         {"DBANSIWARN=y"},
         {"DBANSIWARN=1"},
         "",
         [](const inetlogin &b, const shown &) { EXPECT_EQ(b.dbansiwarn, 'n'); }},
        {"DBANSIWARN offers n and y, read-only",
         {},
         {},
         "choose 202 DBANSIWARN=\nchoose 205 y\nclick 206\n",
         [](const inetlogin &b, const shown &s) {
             EXPECT_EQ(b.dbansiwarn, 'y');
             EXPECT_TRUE(has(s.lines, "DBANSIWARN=y"));
         }},
        {"DELIMIDENT takes y from Y",
         {},
         {"DELIMIDENT=Yes"},
         "",
         [](const inetlogin &b, const shown &) { EXPECT_STREQ(b.delimident, "y"); }},
        {"clearing CLIENT_LOCALE",
         {"CLIENT_LOCALE=en_us.8859-1", "DB_LOCALE=de_de.utf8"},
         {},
         "choose 202 CLIENT_LOCALE=en_us.8859-1\nclick 207\n",
         [](const inetlogin &b, const shown &s) {
             // A cleared locale is a null pointer, not an empty text. The locale texts lie behind
             // the block in the same memory, so with this one gone DB_LOCALE moves up to the first
             // byte after the structure.
             EXPECT_EQ(b.client_locale, nullptr);
             EXPECT_EQ(b.db_locale, reinterpret_cast<const char *>(&b + 1));
             EXPECT_STREQ(b.db_locale, "de_de.utf8");
             EXPECT_TRUE(has(s.lines, "CLIENT_LOCALE="));
         }},
        {"a locale text grows behind the block",
         {},
         {"CLIENT_LOCALE=fr_fr.8859-1"},
         "",
         [](const inetlogin &b, const shown &) {
             // The only locale text starts directly after the structure, and the one that is not
             // set stays null.
             EXPECT_EQ(b.client_locale, reinterpret_cast<const char *>(&b + 1));
             EXPECT_STREQ(b.client_locale, "fr_fr.8859-1");
             EXPECT_EQ(b.db_locale, nullptr);
         }},
        {"an unknown line stays and is never stored",
         {"DBPATH=/p"},
         {"FOO=bar"},
         "choose 202 FOO=bar\nexpect 204 FOO\nexpect 205 bar\ntype 205 baz\nclick 206\n",
         [](const inetlogin &b, const shown &s) {
             // The edit of FOO shows in the list, but the block has no field for it, so collecting
             // leaves DBPATH and the rest as they were.
             EXPECT_STREQ(b.dbpath, "/p");
             EXPECT_TRUE(has(s.lines, "FOO=baz"));
         }},
        {"a line without an equals sign is left alone",
         {},
         {"JUNK"},
         "choose 202 JUNK\nexpect 204 (choose a variable)\n",
         [](const inetlogin &, const shown &s) { EXPECT_TRUE(has(s.lines, "JUNK")); }},
        {"VELMORTASERVER offers each live server once",
         {},
         {},
         "choose 202 VELMORTASERVER=\nchoose 205 beta\nclick 206\n",
         [](const inetlogin &b, const shown &s) {
             EXPECT_STREQ(b.velmortaserver, "beta");
             // The offered values are the names of the two server entries that the loop below
             // stores for every row.
             EXPECT_EQ(s.values, (std::vector<std::string>{"alpha", "beta"}));
         }},
        {"a long VELMORTASERVER is cut on a character boundary",
         {},
         {"VELMORTASERVER=" + long_server},
         "",
         [](const inetlogin &b, const shown &) { EXPECT_EQ(std::string(b.velmortaserver), std::string(127, 'a')); }},
        {"typing stops at the limit",
         {},
         {},
         "choose 202 DBFLTMASK=\ntype 205 12345\nclick 206\n",
         [](const inetlogin &b, const shown &) { EXPECT_STREQ(b.dbfltmask, "123"); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fresh();
        for (const std::string &v : r.registry)
            put_value(PLAT_HKEY_CURRENT_USER, v);
        put_server("alpha", "h1");
        put_server("beta", "h2");
        // Has to follow fresh(), which empties the injected lines.
        injected() = r.lines;
        // Going to page 3 leaves the Environment page, which is what collects the lines into the
        // block. No script here uses Apply, hence the result 0.
        EXPECT_EQ(sheet(r.script + "page 3\nclose\n"), 0);
        EXPECT_EQ(failure(), "") << transcript();
        ASSERT_NE(run().block, nullptr);
        r.check(*run().block, last_environment());
    }
}

// Set and Clear with no variable chosen, help of the page's controls, the per-user box, Apply with and without a default server,
// and a changed VELMORTASQLHOSTS that lists the server entries again.
TEST_F(LinksetPages, TheEnvironmentPagesHelpScopeAndApply)
{
    play("");
    // The first click on 211 switches the scope to LM and marks the sheet, so Apply is enabled and
    // asks about the absent default server. Cancel stops that Apply. The second click brings back
    // CU, and the next Apply, answered OK, goes through and makes the result 1.
    EXPECT_EQ(sheet("click 206\nclick 207\nkey 202 F1\nkey 205 F1\nkey 210 F1\nclick 211\nclick apply\nanswer cancel\nclick 211\n"
                    "click apply\nanswer ok\nclose\n"),
              1);
    EXPECT_EQ(failure(), "") << transcript();
    const std::string t = transcript();
    for (const char *popup : {"help popup 2020", "help popup 2023", "help popup 2028"})
        EXPECT_NE(t.find(popup), std::string::npos) << popup << "\n" << t;
    EXPECT_NE(t.find("No default server (VELMORTASERVER) is set."), std::string::npos);
    // With no variable chosen, the placeholder must not be taken for a name and end up as a line
    // of the list.
    for (const shown &s : seen())
        for (const std::string &line : s.lines)
            EXPECT_EQ(line.find("(choose a variable)"), std::string::npos) << "Set and Clear without a variable";
    EXPECT_EQ(run().scope, "CU") << "the box cleared (LM) and checked again";
    EXPECT_EQ(calls_of("env "), (std::vector<std::string>{"env CU 2"})) << "only the Apply answered OK saves";
}

TEST_F(LinksetPages, AnotherSqlhostsMachineListsTheServersAgain)
{
    put_server("alpha", "h1");
    // Leaving the page with a new VELMORTASQLHOSTS triggers the listing, and its failure brings up
    // the box that "answer ok" closes.
    EXPECT_EQ(sheet("choose 202 VELMORTASQLHOSTS=\ntype 205 elsewhere\nclick 206\npage 3\nanswer ok\nclose\n"), 0);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_NE(transcript().find("The server entries could not be found there"), std::string::npos) << transcript();
    // A listing that works makes two calls, as the load of the alternative set shows. This one
    // fails at the first, and the entry alpha is no longer held.
    EXPECT_EQ(calls_of("sqlhosts_enum").size(), 1u);
    EXPECT_TRUE(run().servers.empty());
    EXPECT_EQ(run().listed_sqlhosts, "") << "a failed listing is not remembered";
}

// The Server Information page's edge cases, with both sets of server entries.
TEST_F(LinksetPages, TheServerPageValidatesAddsAndReusesSlots)
{
    for (const int32_t set : {CFGREG_SET_STANDARD, CFGREG_SET_ALTERNATIVE}) {
        SCOPED_TRACE(set);
        const bool alt = set == CFGREG_SET_ALTERNATIVE;
        const std::string add = alt ? "Add this entry to the alternative server entries?" : "Add this server entry?";

        // No entries: the page cannot be left until a complete entry is typed.
        fresh();
        // Set after fresh(), which goes back to the standard set; the load inside sheet() then
        // uses it.
        run().set = set;
        // Leaving for page 3 is refused while nothing is filled in, and the page stays. Once name,
        // host, service and protocol are there, leaving for page 1 asks whether to add the entry,
        // and OK adds it.
        EXPECT_EQ(sheet("page 2\npage 3\nanswer ok\ntype 305 first\ntype 307 h\ntype 309 9088\n"
                        "choose 314 vxsoctcp\npage 1\nanswer ok\nclose\n"),
                  0);
        EXPECT_EQ(failure(), "") << transcript();
        EXPECT_NE(transcript().find("Server name, host, service and protocol must all be filled in.\" [ok] -> ok\n"
                                    "page 2 stays"),
                  std::string::npos)
            << transcript();
        EXPECT_NE(transcript().find(add + "\" [ok cancel] -> ok"), std::string::npos) << transcript();
        ASSERT_EQ(run().servers.size(), 1u);
        EXPECT_STREQ(run().servers[0].name, "first");
        EXPECT_STREQ(run().servers[0].protocol, "vxsoctcp");
        EXPECT_EQ(std::string(run().current_host), "h");

        // ... or the sheet is cancelled.
        fresh();
        run().set = set;
        // The script holds no answer: closing the sheet on the empty page must bring up no box.
        EXPECT_EQ(sheet("page 2\nclose\n"), 0);
        EXPECT_EQ(failure(), "") << transcript();

        // A name in another case updates that entry; after deleting the second of three every
        // walk skips it, and a new entry takes its slot.
        fresh();
        run().set = set;
        put_server("one", "h1", set);
        put_server("two", "h2", set);
        put_server("three", "h3", set);
        // ONE is found as the entry "one", so only its service changes. Deleting two takes two
        // answers, one to the question and one to the report. Then "four" goes into slot 1, and
        // the list still has three slots instead of growing to four.
        EXPECT_EQ(sheet("page 2\ntype 305 ONE\ntype 309 7000\npage 1\npage 2\nchoose 305 two\nclick 318\n"
                        "answer ok\nanswer ok\npage 1\npage 2\ntype 305 four\ntype 307 h4\ntype 309 1\n"
                        "choose 314 vksoctcp\npage 1\nanswer ok\nclose\n"),
                  0);
        EXPECT_EQ(failure(), "") << transcript();
        const std::string t = transcript();
        EXPECT_NE(t.find(alt ? "Delete this entry of the alternative server entries?"
                             : "Delete this server entry?"),
                  std::string::npos)
            << t;
        EXPECT_NE(t.find(alt ? "The entry two has been deleted from the alternative server entries."
                             : "The server entry two has been deleted."),
                  std::string::npos)
            << t;
        // Asked of the registry itself: the script never used Apply, so a failed read shows that
        // the delete was carried out straight away.
        reg_server_entry gone{};
        gone.size = sizeof gone;
        std::strcpy(gone.name, "two");
        EXPECT_NE(VelmRegSqlHostsEx2("", CFGREG_OP_READ, set, 1, &gone), 0) << "deleted at once";
        ASSERT_EQ(run().servers.size(), 3u);
        EXPECT_STREQ(run().servers[0].name, "one") << "the stored name is kept";
        EXPECT_STREQ(run().servers[0].service, "7000");
        EXPECT_STREQ(run().servers[1].name, "four") << "the deleted slot is reused";
        EXPECT_EQ(run().server_live, 3);
        // Looks for a server snapshot whose names are exactly one and three. That state exists
        // between the delete of two and the adding of four, so the last snapshot alone would not
        // show it.
        bool two_listed_after_delete = false;
        for (const shown &s : seen())
            if (s.lines.empty() && s.servers == std::vector<std::string>{"one", "three"})
                two_listed_after_delete = true;
        EXPECT_TRUE(two_listed_after_delete) << "the name list skips the deleted slot";

        // The same delete, then the walks of the registry write and the settings-file write.
        fresh();
        run().set = set;
        put_server("one", "h1", set);
        put_server("two", "h2", set);
        put_server("three", "h3", set);
        EXPECT_EQ(sheet("page 2\nchoose 305 two\nclick 318\nanswer ok\nanswer ok\nclose\n"), 0);
        EXPECT_EQ(failure(), "") << transcript();
        // The deleted entry keeps its slot 1 and is only marked, so the live ones are 0 and 2.
        // Code that walks the entries has to go by this list or the mark, not by the size of the
        // vector.
        EXPECT_EQ(linkset::live_servers(run()), (std::vector<size_t>{0, 2}));
        rec().calls.clear();
        linkset::save_servers(run(), 0);
        const std::string s = std::to_string(set);
        EXPECT_EQ(calls_of("sqlhosts"), (std::vector<std::string>{"sqlhosts 2 set " + s + " one",
                                                                   "sqlhosts 2 set " + s + " three"}));
    }
}

TEST_F(LinksetPages, EveryServerCallOfTheAlternativeRunUsesItsSet)
{
    run().set = CFGREG_SET_ALTERNATIVE;
    put_server("one", "h1", CFGREG_SET_ALTERNATIVE);
    put_server("two", "h2", CFGREG_SET_ALTERNATIVE);
    put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=one");
    play("");
    ASSERT_TRUE(linkset::load_at_start(run(), 0));
    const size_t loaded = calls_of("sqlhosts").size();
    EXPECT_GT(loaded, 0u);
    rec().calls = {"sqlhosts_enum set 46"};
    // Deletes one entry, changes the service of the other and applies, so that deleting and saving
    // both happen within one sheet. Afterwards only "one" is live, which is why a single write is
    // expected.
    EXPECT_EQ(sheet("page 2\nchoose 305 two\nclick 318\nanswer ok\nanswer ok\ntype 309 5\nclick apply\nclose\n"),
              1);
    EXPECT_EQ(failure(), "") << transcript();
    for (const std::string &c : calls_of("sqlhosts"))
        EXPECT_NE(c.find("set 46"), std::string::npos) << c;
    EXPECT_EQ(calls_of("sqlhosts 4").size(), 1u);
    EXPECT_EQ(calls_of("sqlhosts 2").size(), 1u);
}

// Deletes that do not happen: the protocol list not stored, a Cancel, access denied, and an
// entry the registry does not hold.
TEST_F(LinksetPages, RefusedDeletesChangeNothing)
{
    struct row {
        const char *what;
        bool protocols_unsaved;
        int32_t result;   // 0: the registry's own
        std::string script;
        const char *box;  // shown, or null
    };
    // The number of answers is part of each case. An unstored protocol list gives one message and
    // no question; access denied gives the question and then a message; a result of -2 gives the
    // question and nothing after it.
    const row rows[] = {
        {"protocol list not stored", true, 0, "click 318\nanswer ok\n",
         "Apply the settings first: entries can be deleted once the protocol list is stored."},
        {"cancelled", false, 0, "click 318\nanswer cancel\n", nullptr},
        {"access denied", false, 5, "click 318\nanswer ok\nanswer ok\n",
         "Access denied: this user may not change the server entries."},
        {"no such entry", false, -2, "click 318\nanswer ok\n", nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fresh();
        put_server("one", "h1");
        // The recorder returns this result for the entry in place of the registry's own. The entry
        // itself stays stored, as the read at the end of the loop shows.
        if (r.result != 0)
            rec().server_delete_results["one"] = r.result;
        play("");
        ASSERT_TRUE(linkset::load_at_start(run(), 0));
        // The sheet loads again; the flag is set after that load through the page's start.
        struct flag_setter {
            static intptr_t proc(plat_hwnd p, uint32_t m, uintptr_t w, intptr_t l)
            {
                // Set before the page's own procedure sees the message, so the page starts with
                // the protocol list counted as not stored.
                if (m == PLAT_UI_INIT && flag())
                    linkset::the_state().protocols_unsaved = true;
                return watched_servers(p, m, w, l);
            }
            // A local class cannot have static data members, so the flag lives inside a static
            // function. The page procedure has no other way to learn about the current row.
            static bool &flag()
            {
                static bool f = false;
                return f;
            }
        };
        flag_setter::flag() = r.protocols_unsaved;
        play(r.script + "close\n");
        const plat_ui_page pages[] = {
            {plat_ui_find_template(run().texts, 101, nullptr), "Environment", watched_environment, 0},
            {plat_ui_find_template(run().texts, 102, nullptr), "Server Information", flag_setter::proc, 1},
        };
        // This sheet opens on its second page, so the scripts click 318 at once without a "page 2"
        // step.
        const plat_ui_sheet s{0, "Velmkit Settings", "", PLAT_UI_PSH_HASHELP, 1, 2, pages};
        EXPECT_EQ(plat_ui_property_sheet(&s), 0);
        run().environment_page = 0;
        flag_setter::flag() = false;
        EXPECT_EQ(failure(), "") << transcript();
        if (r.box != nullptr) {
            EXPECT_NE(transcript().find(r.box), std::string::npos) << transcript();
        }
        EXPECT_EQ(transcript().find("has been deleted"), std::string::npos) << transcript();
        // Three places have to agree that nothing was deleted: the count of live entries, the mark
        // of slot 0 and the registry.
        EXPECT_EQ(run().server_live, 1);
        EXPECT_FALSE(run().server_deleted[0]);
        reg_server_entry kept{};
        kept.size = sizeof kept;
        std::strcpy(kept.name, "one");
        EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &kept), 0);
    }
}

// Make default: the Environment page's line shows the new default and the sheet is marked
// changed, so that Apply stores it; edits outside filling mark the sheet, and the help map.
TEST_F(LinksetPages, MakeDefaultRefreshesTheEnvironmentLine)
{
    put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=one");
    put_server("one", "h1");
    put_server("two", "h2");
    // Choosing two only shows its host h2; 317 makes it the default. That marks the sheet, so
    // Apply is enabled and stores the new VELMORTASERVER.
    EXPECT_EQ(sheet("page 2\nkey 305 F1\nkey 318 F1\nkey 319 F1\nchoose 305 two\nexpect 307 h2\nclick 317\n"
                    "click apply\nclose\n"),
              1);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_TRUE(has(last_environment().lines, "VELMORTASERVER=two"));
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER"), "two");
    const std::string t = transcript();
    for (const char *popup : {"help popup 2011", "help popup 2017", "help popup 2015"})
        EXPECT_NE(t.find(popup), std::string::npos) << popup << "\n" << t;

    // Showing the page and choosing a server mark nothing: Apply stays disabled.
    fresh();
    put_server("one", "h1");
    put_server("two", "h2");
    // The script is meant to fail: Apply is still disabled, so its last step stops the run, and
    // the sheet returns -1 with the reason in failure().
    EXPECT_EQ(sheet("page 2\nchoose 305 two\nclick apply\n"), -1);
    EXPECT_NE(failure().find("Apply is not enabled"), std::string::npos) << transcript();
    // A typed service marks it.
    fresh();
    put_server("one", "h1");
    put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=one");
    EXPECT_EQ(sheet("page 2\ntype 309 9999\nclick apply\nclose\n"), 1);
    EXPECT_EQ(failure(), "") << transcript();
    reg_server_entry e{};
    e.size = sizeof e;
    std::strcpy(e.name, "one");
    ASSERT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &e), 0);
    EXPECT_STREQ(e.service, "9999");
}

// A read-only combo takes no typing but offers its values; the settings-file buttons: a read
// fills the list again and marks the sheet, a write collects first and shows 609.
bool file_read = false;
std::string dbtemp_when_written;
int32_t read_ok(linkset::state &s, const std::string &path, plat_hwnd owner)
{
    // True only if the page gave no path and passed its window, which means that the choice of
    // file is left to the reader's own dialog.
    file_read = path.empty() && owner != 0;
    std::strcpy(s.block->dbpath, "/from-file");
    return 0;
}
int32_t write_ok(linkset::state &s, plat_hwnd owner)
{
    // Copied at the moment of the write, so the test can tell whether the page had collected its
    // lines by then.
    dbtemp_when_written = owner != 0 ? s.block->dbtemp : "(no owner)";
    return 0;
}
// A result other than 0 means that nothing was read; the block is left as it was.
int32_t read_fails(linkset::state &, const std::string &, plat_hwnd) { return 3; }

TEST_F(LinksetPages, ReadOnlyValuesAndTheSettingsFileButtons)
{
    // DBCENTURY takes only values from its list, so the typing step fails and ends the sheet with
    // -1. Choosing "C" from the list works in the next run.
    EXPECT_EQ(sheet("choose 202 DBCENTURY=\ntype 205 X\n"), -1);
    EXPECT_NE(failure().find("control 205 takes no typing"), std::string::npos) << transcript();
    fresh();
    EXPECT_EQ(sheet("choose 202 DBCENTURY=\nchoose 205 C\nclick 206\npage 3\nclose\n"), 0);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_EQ(last_environment().values, (std::vector<std::string>{"P", "R", "C", "F"}));
    EXPECT_STREQ(run().block->dbcentury, "C");

    // The reader and writer are shared by the whole process and are put back at the end of the
    // test. Use only EXPECT checks in between, because a failed ASSERT would return before they
    // are restored.
    const linkset::file_reader kept_reader = linkset::settings_file_reader();
    const linkset::file_writer kept_writer = linkset::settings_file_writer();
    linkset::settings_file_reader() = read_ok;
    linkset::settings_file_writer() = write_ok;
    fresh();
    // With a default server stored, Apply does not stop to ask about it, so the script needs no
    // answer.
    put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=one");
    EXPECT_EQ(sheet("click 209\nclick apply\nclose\n"), 1);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_TRUE(file_read) << "the page's own dialog asks for the file";
    EXPECT_TRUE(has(last_environment().lines, "DBPATH=/from-file")) << "the list is filled again";
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DBPATH"), "/from-file") << "the read marked the sheet";

    // The write collects first, shows 609 and marks the page unchanged.
    fresh();
    // Set marks the sheet and the write clears the mark again, so the closing Apply is refused and
    // the sheet returns -1.
    EXPECT_EQ(sheet("choose 202 DBTEMP=\ntype 205 /t\nclick 206\nclick 210\nanswer ok\nclick apply\n"), -1);
    EXPECT_NE(failure().find("Apply is not enabled"), std::string::npos) << transcript();
    EXPECT_EQ(dbtemp_when_written, "/t") << "collected before the write";
    EXPECT_NE(transcript().find("\"The settings file has been written.\" [ok] -> ok"), std::string::npos);

    // A cancelled read changes nothing and marks nothing.
    linkset::settings_file_reader() = read_fails;
    fresh();
    EXPECT_EQ(sheet("click 209\nclick apply\n"), -1);
    EXPECT_NE(failure().find("Apply is not enabled"), std::string::npos) << transcript();
    linkset::settings_file_reader() = kept_reader;
    linkset::settings_file_writer() = kept_writer;
}

} // namespace

