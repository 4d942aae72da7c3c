// Settings files: everything written and read back, deleted entries left out, passwords only
// in their scrambled form, the file owner-only and replaced whole; files that lie about their
// counts and sizes, or are no settings files at all; the dialogs of the Environment page; and
// "-l" and "-r" without a dialog or the wait cursor.
#include "linkset_fixture.h"
#include "linkset_texts.h"
#include "linkset_vars.h"

#include "platform/fault.h"
#include "platform/profile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace linkset_test;
namespace fs = std::filesystem;

// The file's bytes as they stand. Binary mode keeps line ends unchanged, so two results can be
// compared to show that a file was or was not replaced. A file that cannot be opened gives an
// empty text and no failure of its own.
std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Asks for the key with "(none)" as the default, so a key or section that is not there can be told
// from one that is there with an empty value. The tests compare with "(none)" to show that an
// entry was left out.
std::string profile_value(const std::string &path, const char *section, const char *key)
{
    char buf[4096];
    plat_get_private_profile_string(section, key, "(none)", buf, sizeof buf, path.c_str());
    return buf;
}

// A field's text as the variable's row describes it.
std::string field_text(const linkset::variable &v, inetlogin &b)
{
    // This kind is a single character in the block with no terminator, so it is made into a
    // one-letter text here and v.field is not used for it.
    if (v.kind == linkset::var_kind::yes_no_byte)
        return std::string(1, b.dbansiwarn);
    // A field has room for its limit and a terminator. The length is taken over at most limit + 1
    // bytes, so a field that lost its terminator comes out one character too long and fails the
    // comparison, and the next field is not run into.
    const char *f = v.field(b);
    return std::string(f, strnlen(f, static_cast<size_t>(v.limit) + 1));
}

// Builds an entry on a zeroed structure with its size filled in. The texts are copied without a
// length check, so a caller must pass ones that fit their fields. The protocol is the same for
// each entry, one of the two that configure() lists.
SqlHostsEntry server(const char *name, const char *host, const char *service, const char *options)
{
    SqlHostsEntry e{};
    e.size = sizeof e;
    std::strcpy(e.name, name);
    std::strcpy(e.host, host);
    std::strcpy(e.service, service);
    std::strcpy(e.protocol, "vksoctcp");
    std::strcpy(e.options, options);
    return e;
}

// The last argument is the password setting's letter: P for a stored password, Y for a host that
// asks, N for none. As in server(), the texts must fit their fields.
NetrcEntry host(const char *name, const char *user, const char *password, const char *ask)
{
    NetrcEntry e{};
    e.size = sizeof e;
    std::strcpy(e.host, name);
    std::strcpy(e.user, user);
    std::strcpy(e.password, password);
    std::strcpy(e.ask, ask);
    return e;
}

class LinksetFiles : public LinksetEditor {
protected:
    void SetUp() override
    {
        // The base goes first: it points the registry at the scratch directory and gives s_ the
        // text library and the recording calls, on which the steps below build.
        LinksetEditor::SetUp();
        // The key that scrambles passwords is named inside the scratch directory, so a test has a
        // key of its own. ReadingTrustsNoCountOrSize later names another file to act as a
        // different user.
        env_.set("VELMKIT_PASSWORD_KEYFILE", dir_.str() + "/password.key");
        ASSERT_TRUE(linkset::load_resources(s_));
        path_ = dir_.str() + "/settings.lkx";
    }

    // A configuration with every variable set to a text of its own, three server entries
    // (the second deleted), four host entries (the last deleted) and two protocols.
    static void configure(linkset::state &s)
    {
        // What s holds from before is released first, because the next line overwrites the block
        // pointer. The new block comes zeroed from calloc, so a field that is not set below reads
        // as an empty text.
        linkset::free_all(s);
        s.block = static_cast<inetlogin *>(std::calloc(1, sizeof(inetlogin)));
        for (const linkset::variable &v : linkset::variables) {
            // The two locales are pointers in the block, not character fields, so they are left to
            // set_locales further down.
            if (v.kind == linkset::var_kind::client_locale || v.kind == linkset::var_kind::db_locale)
                continue;
            if (v.kind == linkset::var_kind::yes_no_byte) {
                s.block->dbansiwarn = 'y';
                continue;
            }
            // A one-character field gets a letter chosen by its number: number 27 gives 'a' + 1,
            // which is b. Another gets its number and a run of x, cut to its limit: number 27 with
            // a limit of 128 gives "v27-" and 124 x. The number in front shows up a value stored
            // under the wrong variable, and the filled length shows up a field cut too short.
            const std::string text = v.limit == 1 ? std::string(1, static_cast<char>('a' + v.number % 26))
                                                  : ("v" + std::to_string(v.number) + "-" + std::string(200, 'x'))
                                                        .substr(0, static_cast<size_t>(v.limit));
            linkset::put_cut(v.field(*s.block), static_cast<size_t>(v.limit) + 1, text);
        }
        // The loop has put filler into these fields too, so those with a meaning are set again
        // after it. The server must be the name of an entry below, since the reading test expects
        // it to become the current server and its host h1 the current host.
        std::strcpy(s.block->velmortaserver, "srv1");
        s.block->velmortasqlhosts[0] = '\0';   // the entries of this machine
        std::strcpy(s.block->delimident, "y");
        // A failed ASSERT leaves configure() only, not the test that called it; the entries below
        // would then not be set and the caller would go on with the rest.
        ASSERT_TRUE(linkset::set_locales(s, "en_US.819", "de_DE.8859-1"));
        s.servers = {server("srv1", "h1", "9088", "k=1"), server("srv2", "h2", "1", ""), server("srv3", "h3", "2", "")};
        // The flags stand beside the list and go by the same index: flag 1 belongs to srv2. The
        // entry stays in the list, and the live count is kept by hand as the entries less the
        // deleted ones, here 3 - 1 = 2.
        s.server_deleted.fill(false);
        s.server_deleted[1] = true;
        s.server_live = 2;
        s.hosts = {host("hp", "up", "pw-secret", "P"), host("hy", "uy", "", "Y"), host("hn", "un", "", "N"),
                   host("hdel", "ud", "gone-secret", "P")};
        s.host_deleted.fill(false);
        s.host_deleted[3] = true;
        // Four entries less the deleted hdel. Its password "gone-secret" is what the writing test
        // looks for in the file.
        s.host_live = 3;
        s.protocols = {"vksoctcp", "vxsoctcp"};
    }

    // A state of its own with both resource libraries, for reading.
    static std::unique_ptr<linkset::state> reader()
    {
        // Starts without a block or lists, so what a test finds in it after a read came from the
        // file and not from configure().
        auto t = std::make_unique<linkset::state>();
        t->texts = plat_ui_load_resources("linksetres");
        t->names = plat_ui_load_resources("linksetrgres");
        return t;
    }

    std::string path_;
};

TEST_F(LinksetFiles, WrittenAndReadBackWhole)
{
    configure(s_);
    // With the mask at 0 the file gets the very mode the writer asks for, so 0600 cannot be the
    // mask's doing. The mask belongs to the whole process and is put back before the first
    // assertion, which could leave the test early.
    const mode_t kept = ::umask(0);
    const int32_t rc = linkset::write_settings_to(s_, path_);
    ::umask(kept);
    ASSERT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner-only under umask 000";
    const std::string text = file_text(path_);
    EXPECT_EQ(text.find("pw-secret"), std::string::npos) << "no clear password";
    EXPECT_EQ(text.find("gone"), std::string::npos);
    EXPECT_EQ(profile_value(path_, "Linkset", "Signature"), linkset::text_of(s_, 701));
    // A semicolon follows each name, the last one too.
    EXPECT_EQ(profile_value(path_, "Names", "Servers"), "srv1;srv3;") << "the deleted entry is left out";
    EXPECT_EQ(profile_value(path_, "Names", "Hosts"), "hp;hy;hn;");
    EXPECT_EQ(profile_value(path_, "Names", "Protocols"), "vksoctcp;vxsoctcp;");
    // The deleted entry has no section of its own either, so it is gone from both places a reader
    // could look.
    EXPECT_EQ(profile_value(path_, "__velm_sqlhost_srv2", "Host"), "(none)");
    EXPECT_EQ(profile_value(path_, "Environment", "DBANSIWARN"), "y");
    // The size of a locale is its length without a terminator: "en_US.819" has 9 characters.
    EXPECT_EQ(profile_value(path_, "Sizes", "CLIENT_LOCALE"), "9");
    // srv1 and srv3 with one byte after each take 5 + 5 = 10, and one more for the end of the list
    // makes 11. The deleted srv2 is not counted.
    EXPECT_EQ(profile_value(path_, "Sizes", "ServerNamesSize"), "11");
    // A host that asks, or has none, holds the scrambled empty text.
    for (const char *h : {"__velm_host_hy", "__velm_host_hn"}) {
        std::string stored = profile_value(path_, h, "Password");
        EXPECT_EQ(stored.rfind("EP ", 0), 0u) << h;
        // The buffer starts as "x", so the empty text expected below must have been written by EnP
        // and cannot be left over from the start.
        char plain[CFGREG_PASSWORD_MAX + 1] = "x";
        // Character 13 of the section name is its last letter, y or n, and picks the user of that
        // host. The user name takes part in the scrambling, so the text is restored with the same
        // user it was stored for.
        EXPECT_EQ(EnP(stored.data(), plain, h[13] == 'y' ? "uy" : "un", 2), 0);
        EXPECT_STREQ(plain, "") << h;
    }

    auto t = reader();
    ASSERT_EQ(linkset::read_settings_file(*t, path_, 0), 0);
    ASSERT_NE(t->block, nullptr);
    for (const linkset::variable &v : linkset::variables) {
        // Comparing these as fields would not work, since the block holds pointers for them; their
        // texts are checked by client_locale and db_locale below.
        if (v.kind == linkset::var_kind::client_locale || v.kind == linkset::var_kind::db_locale)
            continue;
        EXPECT_EQ(field_text(v, *t->block), field_text(v, *s_.block)) << "variable " << v.number;
    }
    EXPECT_EQ(t->block->dbansiwarn, 'y');
    EXPECT_EQ(linkset::client_locale(*t), "en_US.819");
    EXPECT_EQ(linkset::db_locale(*t), "de_DE.8859-1");
    // Both locale texts live in the same allocation as the block, right behind it, with the
    // client's first. It takes 9 characters and a terminator, so the other begins 10 bytes after
    // the end of the block. Neither may be freed by itself.
    EXPECT_EQ(t->block->db_locale, reinterpret_cast<char *>(t->block) + sizeof(inetlogin) + 10);
    ASSERT_EQ(t->servers.size(), 2u);
    EXPECT_STREQ(t->servers[0].name, "srv1");
    EXPECT_STREQ(t->servers[0].options, "k=1");
    // The deleted srv2 was not written, so srv3 has moved up from index 2 to index 1.
    EXPECT_STREQ(t->servers[1].host, "h3");
    EXPECT_EQ(t->server_live, 2);
    ASSERT_EQ(t->hosts.size(), 3u);
    EXPECT_STREQ(t->hosts[0].password, "pw-secret");
    EXPECT_STREQ(t->hosts[0].ask, "P");
    EXPECT_STREQ(t->hosts[1].ask, "Y");
    EXPECT_STREQ(t->hosts[2].user, "un");
    EXPECT_EQ(t->protocols, (std::vector<std::string>{"vksoctcp", "vxsoctcp"}));
    // Neither is a list entry in the file: the current server follows from the stored default
    // server srv1, and the current host is that server's host, h1, although no host entry has that
    // name.
    EXPECT_STREQ(t->current_server, "srv1");
    EXPECT_STREQ(t->current_host, "h1");
    EXPECT_TRUE(t->protocols_unsaved) << "the list read is not stored yet";
}

// Files that are not what their counts say, or no settings files at all.
TEST_F(LinksetFiles, ReadingTrustsNoCountOrSize)
{
    configure(s_);
    ASSERT_EQ(linkset::write_settings_to(s_, path_), 0);
    const std::string base = file_text(path_);
    // Changes one key of the written file in place and leaves the others as they are. The ASSERT
    // ends only this lambda, so a failed edit is reported and the row's check still runs.
    const auto edit = [&](const char *section, const char *key, const char *value) {
        ASSERT_EQ(plat_write_private_profile_string(section, key, value, path_.c_str()), 1);
    };
    // s0 to s599, which is 88 more than a reader keeps. None has a section of its own, so these
    // entries have little more than their names.
    std::string many;
    for (int i = 0; i < 600; ++i)
        many += "s" + std::to_string(i) + ";";
    struct row {
        const char *what;
        // Spoils the file after the loop has put the good text back; check then looks at what a
        // fresh reader made of it.
        std::function<void()> change;
        std::function<void(linkset::state &)> check;
    };
    const row rows[] = {
        {"no profile file: an empty configuration",
         [&] { std::ofstream(path_, std::ios::binary) << std::string("\x7f" "ELF\0\1\2[", 9); },
         [](linkset::state &t) {
             EXPECT_EQ(t.block->dbpath[0], '\0');
             EXPECT_TRUE(t.servers.empty());
             EXPECT_TRUE(t.hosts.empty());
             EXPECT_TRUE(t.protocols.empty());
             EXPECT_EQ(t.block->client_locale, nullptr);
         }},
        {"counts and sizes larger and smaller than the lists",
         [&] {
             // The true figures are 2 servers, 3 hosts, 11 bytes of server names and locales of 9
             // and 12 characters. Some are raised and some lowered, so both reading too far and
             // stopping too early would show.
             edit("Sizes", "ServerCount", "999");
             edit("Sizes", "HostCount", "0");
             edit("Sizes", "ServerNamesSize", "3");
             edit("Sizes", "CLIENT_LOCALE", "100000");
             edit("Sizes", "DB_LOCALE", "1");
         },
         [](linkset::state &t) {
             // The entries come from the name lists and the locales from their own texts, so the
             // false figures change nothing.
             EXPECT_EQ(t.servers.size(), 2u);
             EXPECT_EQ(t.hosts.size(), 3u);
             EXPECT_EQ(linkset::client_locale(t), "en_US.819");
             EXPECT_EQ(linkset::db_locale(t), "de_DE.8859-1");
         }},
        {"at most 512 names of a kind",
         [&] { edit("Names", "Servers", many.c_str()); },
         [](linkset::state &t) {
             EXPECT_EQ(t.servers.size(), 512u);
             // The names begin at s0, so index 511 holds the 512th name and s512 to s599 are
             // dropped.
             EXPECT_STREQ(t.servers[511].name, "s511");
         }},
        {"a password that does not restore is empty",
         [&] { edit("__velm_host_hp", "Password", "EP AAAAbogus"); },
         [](linkset::state &t) {
             // The entry survives with its user; the password alone is lost.
             ASSERT_EQ(t.hosts.size(), 3u);
             EXPECT_STREQ(t.hosts[0].password, "");
             EXPECT_STREQ(t.hosts[0].user, "up");
         }},
        {"a host that asks keeps no password from the file",
         [&] {
             char stored[CFGREG_STORED_PASSWORD_SIZE];
             char plain[] = "sneaked";
             // The text is scrambled properly for this host's own user, so it could be restored.
             // The password comes back empty because of the letter Y, not because restoring
             // failed. The plain text is an array because EnP takes it as a char pointer, not a
             // constant.
             ASSERT_EQ(EnP(stored, plain, "uy", 1), 0);
             edit("__velm_host_hy", "Password", stored);
         },
         [](linkset::state &t) { EXPECT_STREQ(t.hosts[1].password, ""); }},
        {"a value longer than its field is cut",
         [&] { edit("Environment", "DBPATH", std::string(300, 'p').c_str()); },
         [](linkset::state &t) { EXPECT_EQ(std::string(t.block->dbpath), std::string(128, 'p')); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts from the same good file, so the changes of one row do not reach the
        // next.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << base;
        r.change();
        auto t = reader();
        ASSERT_EQ(linkset::read_settings_file(*t, path_, 0), 0);
        ASSERT_NE(t->block, nullptr);
        r.check(*t);
    }

    // Another user's key (or another machine's): the passwords come back empty.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << base;
    // The file is the good one again and only the key differs, so the empty password below can be
    // put down to the key. The user name is not scrambled and is still read.
    env_.set("VELMKIT_PASSWORD_KEYFILE", dir_.str() + "/other.key");
    auto t = reader();
    ASSERT_EQ(linkset::read_settings_file(*t, path_, 0), 0);
    ASSERT_EQ(t->hosts.size(), 3u);
    EXPECT_STREQ(t->hosts[0].password, "");
    EXPECT_STREQ(t->hosts[0].user, "up");

    // A file that is not there replaces nothing.
    EXPECT_EQ(linkset::read_settings_file(*t, dir_.str() + "/missing.lkx", 0), 1);
    // The state still holds the three hosts of the read before, so a failed read must not free or
    // clear anything before it knows that the file can be opened.
    EXPECT_EQ(t->hosts.size(), 3u);
}

TEST_F(LinksetFiles, AFailedWriteKeepsTheOldFile)
{
    configure(s_);
    std::ofstream(path_) << "[Old]\nkept=1\n";
    const std::string old = file_text(path_);
    EXPECT_EQ(linkset::write_settings_to(s_, dir_.str() + "/no/such/folder.lkx"), 608);
    // The write fails at one of its steps, swept from the first: the old file stays as it
    // was and nothing is left beside it.
    bool reached_end = false;
    // One open is made to fail, a little later in each round: the first, then the one after 7 good
    // ones, then after 14. The step of 7 keeps the sweep short. Should 400 not be enough to reach
    // a write without a failure, reached_end stays false and the test fails after the loop.
    for (int skip = 0; skip < 400 && !reached_end; skip += 7) {
        SCOPED_TRACE(skip);
        plat_fault_arm(PLAT_FAULT_FILE_OPEN, skip, 1);
        const int32_t rc = linkset::write_settings_to(s_, path_);
        // Read before the faults are cleared. Zero means that the write was over before the armed
        // open came, so the sweep has passed its last step.
        reached_end = plat_fault_fired(PLAT_FAULT_FILE_OPEN) == 0;
        plat_fault_clear_all();
        // This round's write went through and replaced the file, so the checks for the old text
        // below no longer apply.
        if (reached_end) {
            EXPECT_EQ(rc, 0);
            break;
        }
        EXPECT_EQ(rc, 608);
        EXPECT_EQ(file_text(path_), old);
        size_t files = 0;
        for (const auto &e : fs::directory_iterator(dir_.str()))
            files += e.path().extension() == ".new" ? 1 : 0;
        EXPECT_EQ(files, 0u) << "no staged file is left";
    }
    EXPECT_TRUE(reached_end);
    // Shows that the last write really took the place of the old file, which the result 0 alone
    // would not.
    EXPECT_NE(file_text(path_), old);
}

// The Environment page's file buttons: the dialogs, the wait cursor, 609 and 608.
TEST_F(LinksetFiles, TheDialogsOfTheEnvironmentPage)
{
    // The sheet works on the one state of the process, not on the fixture's s_, so this test fills
    // that state and must empty it again at the end.
    linkset::state &run = linkset::the_state();
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    put_value(PLAT_HKEY_CURRENT_USER, "DBPATH=/from-registry");
    // An empty script is installed for the load, so a box shown there would fail the test; the
    // real script follows once the load is done.
    play("");
    ASSERT_TRUE(linkset::load_at_start(run, 0));
    // Button 210 writes and 209 reads. A write is cancelled, then fails for want of a folder, then
    // succeeds, each box being answered. A cancelled read follows. DBPATH is then edited to
    // /changed after the file was written, so the last read, which shows no box, has something to
    // undo.
    play("click 210\nfile cancel\n"
         "click 210\nfile " + dir_.str() + "/no/such/x.lkx\nanswer ok\n"
         "click 210\nfile " + path_ + "\nanswer ok\n"
         "click 209\nfile cancel\n"
         "choose 202 DBPATH=/from-registry\ntype 205 /changed\nclick 206\n"
         "click 209\nfile " + path_ + "\n"
         "close\n");
    EXPECT_EQ(linkset::show_sheet(run, false, 0), 0);
    EXPECT_EQ(failure(), "") << transcript();
    const std::string t = transcript();
    // The next step follows the cancelled dialog directly in the transcript, which leaves no room
    // for a box or the wait cursor between them.
    EXPECT_NE(t.find("file save \"Write a Settings File\" \"settings.lkx\" -> cancel\n  click 210"), std::string::npos)
        << "a cancelled write says nothing\n" << t;
    EXPECT_NE(t.find("wait cursor on\nwait cursor off\nbox stop \"Linkset32\": \"The settings file could not be written.\""),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("wait cursor off\nbox information \"Linkset32\": \"The settings file has been written.\""),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("file open \"Read a Settings File\" \"settings.lkx\" -> \"" + path_ + "\"\nwait cursor on\n"
                     "wait cursor off\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(profile_value(path_, "Environment", "DBPATH"), "/from-registry");
    ASSERT_NE(run.block, nullptr);
    EXPECT_STREQ(run.block->dbpath, "/from-registry") << "the file's settings replace the edit";
    EXPECT_TRUE(run.protocols_unsaved);
    linkset::free_all(run);
    // Later tests use the same state, so the mark left by the read is taken off again.
    run.protocols_unsaved = false;
}

// The file dialogs' Help button opens the read dialog's help context 2050 and the write
// dialog's 2051 of linkset32.hlp on the systems of kinds 1 and 3; on kind 2 there is none.
TEST_F(LinksetFiles, TheFileDialogsHelpButton)
{
    linkset::state &run = linkset::the_state();
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    play("");
    ASSERT_TRUE(linkset::load_at_start(run, 0));
    play("click 209\nfilehelp\nfile cancel\nclick 210\nfilehelp\nfilehelp\nfile cancel\nclose\n");
    EXPECT_EQ(linkset::show_sheet(run, false, 0), 0);
    EXPECT_EQ(failure(), "") << transcript();
    const std::string t = transcript();
    EXPECT_NE(t.find("file open \"Read a Settings File\" \"settings.lkx\" help\nhelp contents \"linkset32.hlp\" 2050\n"),
              std::string::npos)
        << t;
    // Two help requests in a row on the same dialog: Help leaves the dialog open, and it can be
    // asked for again before the cancel.
    EXPECT_NE(t.find("help contents \"linkset32.hlp\" 2051\nfile save \"Write a Settings File\" \"settings.lkx\" help\n"
                     "help contents \"linkset32.hlp\" 2051\n"),
              std::string::npos)
        << t;

    // On this kind the script's help step cannot be carried out, so here a failure is the expected
    // outcome and its text is what gets checked. The sheet's own result does not matter.
    run.kind = linkset::kind_old;
    play("click 209\nfilehelp\nfile cancel\nclose\n");
    linkset::show_sheet(run, false, 0);
    EXPECT_NE(failure().find("the file dialog has no Help button"), std::string::npos) << transcript();
    // The kind belongs to the shared state and is put back for the tests that follow.
    run.kind = linkset::kind_nt;
    linkset::free_all(run);
    run.protocols_unsaved = false;
}

// "-l" stores a file without a window; "-r" opens the sheet on it; neither shows a dialog
// or the wait cursor.
TEST_F(LinksetFiles, LoadAndReadRunsUseNoDialog)
{
    // The file is made from the fixture's s_ and read into the run's state, so what reaches the
    // registry below can only have come through the file.
    configure(s_);
    ASSERT_EQ(linkset::write_settings_to(s_, path_), 0);
    linkset::state &run = linkset::the_state();
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    play("");
    EXPECT_EQ(linkset::run_editor(run, linkset::parse_command_line("-l " + path_)), 0);
    EXPECT_EQ(transcript(), "") << "no window, no wait cursor";
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DBPATH"), std::string(s_.block->dbpath));
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER"), "srv1");
    EXPECT_STREQ(host_of("hp").password, "pw-secret");
    EXPECT_STREQ(host_of("hy").ask, "Y");
    reg_server_entry e{};
    e.size = sizeof e;
    std::strcpy(e.name, "srv3");
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &e), 0);
    EXPECT_STREQ(e.host, "h3");
    // The entry is reused with another name; its size was set above.
    std::strcpy(e.name, "srv2");
    EXPECT_NE(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &e), 0) << "a deleted entry is not stored";
    EXPECT_EQ(calls_of("protocols 2").size(), 1u);
    // A run without a window releases its configuration before it returns.
    EXPECT_EQ(run.block, nullptr);

    EXPECT_EQ(linkset::run_editor(run, linkset::parse_command_line("-l " + dir_.str() + "/missing.lkx")), 1);

    // The calls noted by the "-l" runs are dropped, so the check for registry reads at the end
    // speaks of the "-r" run alone.
    rec().calls.clear();
    // The current host is the default server's (srv1 on h1), which has no host entry.
    play("page 3\nexpect 312 h1\nexpect 303 \nchoose 312 hp\nexpect 303 up\nclose\n");
    EXPECT_EQ(linkset::run_editor(run, linkset::parse_command_line("-r " + path_)), 0);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_EQ(transcript().find("wait cursor"), std::string::npos) << transcript();
    EXPECT_EQ(transcript().find("file open"), std::string::npos) << transcript();
    EXPECT_TRUE(calls_of("env CU 1").empty()) << "the registry is not read";
}

} // namespace
