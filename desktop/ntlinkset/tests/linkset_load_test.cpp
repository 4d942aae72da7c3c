// Loading the configuration: the scope chosen at start-up, the set of server entries of the
// run, host entries that keep no password, the built-in protocol list, and entries that are
// left out.
#include "linkset_fixture.h"

#include <cstdlib>

namespace {

using namespace linkset_test;

// Each root gets a DBPATH of its own, so the path found in the block tells which root was really
// loaded. The registry is kept from row to row; only the recorder starts anew.
TEST_F(LinksetEditor, TheScopeOfStartUpChoosesTheRootLoaded)
{
    struct row {
        const char *stored;   // the per-user DEFAULT_USER_SETTING; null for none
        const char *scope;
        const char *dbpath;
    };
    const row rows[] = {
        {"CU", "CU", "/user"},
        {"cu", "LM", "/machine"},   // only "CU" itself is the per-user scope
        {nullptr, "LM", "/machine"},
        {"LM", "LM", "/machine"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.stored != nullptr ? r.stored : "(none)");
        put_value(PLAT_HKEY_CURRENT_USER, "DBPATH=/user");
        put_value(PLAT_HKEY_LOCAL_MACHINE, "DBPATH=/machine");
        // Put again for every row, because the previous row's value is still stored. A null row
        // puts the name with nothing after the equals sign.
        put_value(PLAT_HKEY_CURRENT_USER, std::string("DEFAULT_USER_SETTING=") + (r.stored ? r.stored : ""));
        rec() = recorder{};
        play("");
        ASSERT_TRUE(linkset::load_at_start(s_, 0));
        EXPECT_EQ(s_.scope, r.scope);
        EXPECT_STREQ(s_.block->dbpath, r.dbpath);
        // The per-user root is read first whatever the outcome, as the scope is found there, and
        // the last block read is the one of the chosen root. For "cu" the list starts with "env CU
        // 1" and ends with "env LM 1".
        EXPECT_EQ(calls_of("env ").front(), "env CU 1");
        EXPECT_EQ(calls_of("env ").back(), std::string("env ") + (std::string(r.scope) == "CU" ? "CU" : "LM") + " 1");
        EXPECT_EQ(calls_of("get_env LM DEFAULT_USER_SETTING").size(), 0u) << "read from the per-user root only";
        EXPECT_EQ(failure(), "");
    }
}

// VLM_AUTOFREE is not stored, so the walk over the separate values ends at that name.
// VLM_USE_PREC_16 is stored but never asked for by itself, and still arrives with the read of the
// whole block.
TEST_F(LinksetEditor, TheSeparateValuesAreReadInOrderUntilOneFails)
{
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    put_value(PLAT_HKEY_CURRENT_USER, "DBDATE=Y4MD-");
    put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=velmsrv");
    put_value(PLAT_HKEY_CURRENT_USER, "VLM_USE_PREC_16=1");
    play("");
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_CURRENT_USER, 0));
    EXPECT_EQ(calls_of("get_env CU"),
              (std::vector<std::string>{"get_env CU DEFAULT_USER_SETTING", "get_env CU DBDATE",
                                        "get_env CU VELMORTASERVER", "get_env CU VLM_AUTOFREE"}));
    EXPECT_STREQ(s_.block->velmortaserver, "velmsrv");
    EXPECT_STREQ(s_.current_server, "velmsrv");
    EXPECT_STREQ(s_.block->vlm_use_prec_16, "1") << "the block's own read has it";
}

TEST_F(LinksetEditor, TheAlternativeSetIsUsedForEveryListReadWriteAndDelete)
{
    struct row {
        const char *command_line;
        int32_t set;
    };
    // The first letter decides, in either case: "other" gives 46, while "-r o.lkx" stays at 40
    // although an "o" comes later in it.
    const row lines[] = {{"o", 46}, {"O", 46}, {"", 40}, {"other", 46}, {"-r o.lkx", 40}, {"x", 40}};
    for (const row &r : lines)
        EXPECT_EQ(linkset::parse_command_line(r.command_line).set, r.set) << r.command_line;

    // One entry goes into set 40 and two into set 46, so a read of the wrong set would show in the
    // count as well as in the names.
    put_server("standard", "h40", CFGREG_SET_STANDARD);
    put_server("alt1", "h46", CFGREG_SET_ALTERNATIVE);
    put_server("alt2", "h46b", CFGREG_SET_ALTERNATIVE);
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=alt2");
    s_.set = linkset::parse_command_line("o").set;
    play("");
    ASSERT_TRUE(linkset::load_at_start(s_, 0));
    ASSERT_EQ(s_.servers.size(), 2u);
    EXPECT_STREQ(s_.servers[0].name, "alt1");
    EXPECT_STREQ(s_.current_host, "h46b") << "the host of the current server";
    linkset::save_servers(s_, 0);
    EXPECT_EQ(linkset::delete_server(s_, "alt1", 0), 0);
    // The prefix matches the listing calls and the calls on one entry alike. In order they are two
    // listings and two reads (1) from the load, two writes (2) from the save and one delete (4).
    const auto server_calls = calls_of("sqlhosts");
    EXPECT_EQ(server_calls, (std::vector<std::string>{"sqlhosts_enum set 46", "sqlhosts_enum set 46", "sqlhosts 1 set 46 alt1",
                                                      "sqlhosts 1 set 46 alt2", "sqlhosts 2 set 46 alt1",
                                                      "sqlhosts 2 set 46 alt2", "sqlhosts 4 set 46 alt1"}));
    // With no name buffer, only the count is of interest. Set 46 held two entries and lost alt1,
    // so both sets now count one.
    uint32_t size = 1;
    int32_t count = 0;
    ASSERT_EQ(VelmRegSqlHostsEnum("", 40, nullptr, &size, &count), 0);
    EXPECT_EQ(count, 1) << "the standard set is untouched";
    ASSERT_EQ(VelmRegSqlHostsEnum("", 46, nullptr, &size, &count), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(LinksetEditor, HostEntriesThatAskOrHaveNoneKeepNoPassword)
{
    put_host("yes.example", "ann", "pw1", "Y");
    put_host("no.example", "bob", "pw2", "n");
    put_host("stored.example", "cy", "pw3", "P");
    put_host("plain.example", "dee", "", "N");
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    // A protocol list is stored beforehand so that the load finds one. The literal holds eight
    // letters, the written null and the literal's own null, which makes the size of 10. The
    // temporary arrays live until the call has returned.
    ASSERT_EQ(VelmRegProtocolEnum(CFGREG_OP_WRITE, const_cast<char *>("vksoctcp\0"),
                                  std::array<uint32_t, 1>{10}.data(), std::array<int32_t, 1>{1}.data()),
              0);
    play("");
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_CURRENT_USER, 0));
    ASSERT_EQ(s_.hosts.size(), 4u);
    EXPECT_STREQ(s_.hosts[0].password, "");
    EXPECT_STREQ(s_.hosts[1].password, "");
    EXPECT_STREQ(s_.hosts[2].password, "pw3");
    // Saved back at the end of the load, every live entry.
    EXPECT_EQ(calls_of("netrc 2").size(), 4u);
    struct row {
        const char *host;
        const char *password;
        const char *ask;
    };
    // Read from the registry again, not from the state: the save at the end of the load has
    // removed pw1 and pw2 there too. The ask letter keeps its case, so "n" comes back as "n".
    for (const row &r : {row{"yes.example", "", "Y"}, row{"no.example", "", "n"}, row{"stored.example", "pw3", "P"},
                         row{"plain.example", "", "N"}}) {
        const reg_netrc_entry e = host_of(r.host);
        EXPECT_STREQ(e.password, r.password) << r.host;
        EXPECT_STREQ(e.ask, r.ask) << r.host;
    }
    EXPECT_FALSE(s_.protocols_unsaved);
}

TEST_F(LinksetEditor, TheFirstLoadStoresTheBuiltInProtocolList)
{
    const std::vector<std::string> builtin = linkset::builtin_protocols(s_);
    ASSERT_GE(builtin.size(), 4u);
    EXPECT_NE(std::find(builtin.begin(), builtin.end(), "vksoctcp"), builtin.end());
    play("");
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_CURRENT_USER, 0));
    EXPECT_EQ(s_.protocols, builtin);
    EXPECT_FALSE(s_.protocols_unsaved);
    EXPECT_EQ(calls_of("protocols 2"),
              std::vector<std::string>{"protocols 2 count " + std::to_string(builtin.size())});

    // The next load finds the stored list and writes nothing.
    rec() = recorder{};
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_CURRENT_USER, 0));
    EXPECT_EQ(s_.protocols, builtin);
    EXPECT_TRUE(calls_of("protocols 2").empty());

    // A stored list without names is no list.
    uint32_t size = 1;
    int32_t count = 0;
    ASSERT_EQ(VelmRegProtocolEnum(CFGREG_OP_WRITE, const_cast<char *>(""), &size, &count), 0);
    rec() = recorder{};
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_CURRENT_USER, 0));
    EXPECT_EQ(s_.protocols, builtin);
    EXPECT_EQ(calls_of("protocols 2").size(), 1u);
}

// More entries than the editor keeps: the first 512 are shown and written back, the others
// stay in the registry as they were.
TEST_F(LinksetEditor, EntriesBeyondFiveHundredAndTwelveStayUntouched)
{
    plat_hkey k = nullptr;
    // Creating the key first gives the hive text a section for the entries to go into.
    ASSERT_EQ(plat_reg_create_key(PLAT_HKEY_LOCAL_MACHINE, CFGREG_SERVERS_KEY "\\Standard", &k), 0);
    // Written as the store's list values directly: one hive write each through cfgreg would
    // take long.
    std::string hive_text = hive(PLAT_HKEY_LOCAL_MACHINE);
    plat_reg_close_key(k);
    std::string body;
    for (int i = 0; i < 515; ++i)
        body += "\"s" + std::to_string(i) + "\" multi \"protocol=vksoctcp\" \"host=h" + std::to_string(i) +
                "\" \"service=1\" \"options=\"\n";
    // The entries go in front of the last "end" of the text, so the key created above has to be
    // the last one in the hive.
    const size_t end = hive_text.rfind("end");
    ASSERT_NE(end, std::string::npos);
    hive_text.insert(end, body);
    // The stream is a temporary and closes at the end of this statement, so the whole text is in
    // the file before the next registry call reads it.
    std::ofstream(machine_hive_path()) << hive_text;
    uint32_t size = 1;
    int32_t count = 0;
    ASSERT_EQ(VelmRegSqlHostsEnum("", 40, nullptr, &size, &count), 0);
    ASSERT_EQ(count, 515);

    play("");
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_LOCAL_MACHINE, 0));
    ASSERT_EQ(s_.servers.size(), static_cast<size_t>(linkset::max_entries));
    EXPECT_EQ(s_.server_live, linkset::max_entries);
    EXPECT_STREQ(s_.servers.back().name, "s511");
    // Only one entry is changed, yet the save writes all 512 that are held. The load kept s0 to
    // s511, so s512 to s514 are unknown to the state and cannot be written.
    std::strcpy(s_.servers[0].host, "changed");
    rec() = recorder{};
    linkset::save_servers(s_, 0);
    EXPECT_EQ(calls_of("sqlhosts 2").size(), 512u);
    reg_server_entry last{};
    last.size = sizeof last;
    std::strcpy(last.name, "s514");
    ASSERT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &last), 0);
    EXPECT_STREQ(last.host, "h514");
}

TEST_F(LinksetEditor, AnEntryThatCannotBeReadIsLeftOutAndNeverWrittenBack)
{
    put_server("good", "h1");
    put_server("long", "h2");
    // A stored host longer than the entry's field: the read refuses it.
    std::string text = hive(PLAT_HKEY_LOCAL_MACHINE);
    // The quotes are part of the search, so only the complete value is replaced. The hive file is
    // edited directly to get a host of 300 characters into it.
    const std::string from = "\"host=h2\"";
    text.replace(text.find(from), from.size(), "\"host=" + std::string(300, 'x') + "\"");
    std::ofstream(machine_hive_path()) << text;
    play("");
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_LOCAL_MACHINE, 0));
    ASSERT_EQ(s_.servers.size(), 1u);
    EXPECT_STREQ(s_.servers[0].name, "good");
    linkset::save_servers(s_, 0);
    // The save ran without the refused entry, so its long host must still be in the hive; a write
    // or delete of it would have removed the text.
    EXPECT_NE(hive(PLAT_HKEY_LOCAL_MACHINE).find(std::string(300, 'x')), std::string::npos);
}

} // namespace
