// Saving: the environment by scope, with the machine's settings saved only by a user who may
// write them; the server writes that fail, reported and walked past; the end's warning.
#include "linkset_fixture.h"

#include <sys/stat.h>

namespace {

using namespace linkset_test;

// A run loaded from the registry with one edit in the block.
void load_and_edit(linkset::state &s)
{
    // ASSERT_TRUE needs a function that returns void. When the load fails it leaves this helper
    // before the edit touches the block, but the calling test goes on.
    ASSERT_TRUE(linkset::load_at_start(s, 0));
    std::strcpy(s.block->dbpath, "/edited");
}

TEST_F(LinksetEditor, ThePerUserSaveWritesTheBlockTheSeparateValuesAndTheScope)
{
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    put_value(PLAT_HKEY_CURRENT_USER, "DBDATE=DMY4");
    play("");
    load_and_edit(s_);
    std::strcpy(s_.block->optofc, "1");
    // The load makes calls of its own, so the recorder is emptied here and the counts below cover
    // the save alone.
    rec() = recorder{};
    EXPECT_TRUE(linkset::save_environment(s_, 0));
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DBPATH"), "/edited");
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "OPTOFC"), "1");
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING"), "CU");
    EXPECT_STREQ(s_.block->reserved, "CU");
    const auto sets = calls_of("set_env");
    // Ten calls, so indexes 0 to 9: DBDATE comes first, index 8 is VLM_NOZEROMDY, which this test
    // did not set and which goes out with nothing after the equals sign, and index 9 is the scope,
    // written after the other values.
    ASSERT_EQ(sets.size(), 10u);
    EXPECT_EQ(sets.front(), "set_env CU DBDATE=DMY4");
    EXPECT_EQ(sets[8], "set_env CU VLM_NOZEROMDY=");
    EXPECT_EQ(sets.back(), "set_env CU DEFAULT_USER_SETTING=CU");
    EXPECT_TRUE(calls_of("env LM").empty());
}

TEST_F(LinksetEditor, AMachineSaveByAUserWhoMayWriteTheMachinesSettings)
{
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=LM");
    put_value(PLAT_HKEY_LOCAL_MACHINE, "DBPATH=/machine");
    play("");
    load_and_edit(s_);
    // The scope comes from the user's DEFAULT_USER_SETTING, read at load. The test stops here if
    // it is not "LM", since the save would then go to the other hive.
    ASSERT_EQ(s_.scope, "LM");
    EXPECT_TRUE(linkset::save_environment(s_, 0));
    EXPECT_EQ(value_of(PLAT_HKEY_LOCAL_MACHINE, "DBPATH"), "/edited");
    EXPECT_EQ(value_of(PLAT_HKEY_LOCAL_MACHINE, "DEFAULT_USER_SETTING"), "(2)") << "stored empty there";
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING"), "LM");
    // The edit must not spill into the user's hive: DBPATH was not put there, and value_of still
    // gives "(2)" for it. The user's hive keeps just the choice of scope, checked on the line
    // above.
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DBPATH"), "(2)");
    EXPECT_EQ(failure(), "");
}

// A machine hive this user may not write: question 653.  Yes loads the machine's settings
// again (the edits are dropped) and keeps "LM"; No returns to the per-user scope.  Neither
// changes a hive file.
TEST_F(LinksetEditor, AReadOnlyMachineHiveAsksAndSavesNothing)
{
    struct row {
        const char *answer;
        const char *scope;
        const char *dbpath;
    };
    // Both rounds use the same state and the same hives, so each round puts its values again
    // before it loads.
    for (const row &r : {row{"yes", "LM", "/machine"}, row{"no", "CU", "/edited"}}) {
        SCOPED_TRACE(r.answer);
        put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=LM");
        put_value(PLAT_HKEY_LOCAL_MACHINE, "DBPATH=/machine");
        put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=mine");
        // The size 10 is the eight letters of "vksoctcp" and two zero bytes, the one written out
        // and the literal's own, which end the name and then the list. The temporary arrays live
        // until the whole expression is done, so their data() pointers hold for the call.
        ASSERT_EQ(VelmRegProtocolEnum(CFGREG_OP_WRITE, const_cast<char *>("vksoctcp\0"),
                                      std::array<uint32_t, 1>{10}.data(), std::array<int32_t, 1>{1}.data()),
                  0);
        play("answer " + std::string(r.answer) + "\n");
        load_and_edit(s_);
        // The hive is made read-only after the values are put and the load has run, so the save is
        // the first step to meet it.
        ASSERT_EQ(chmod(machine_hive_path().c_str(), 0444), 0);
        // Both hives are copied just before the save, so whatever the load itself may have written
        // does not count as a change.
        const std::string user_before = hive(PLAT_HKEY_CURRENT_USER);
        const std::string machine_before = hive(PLAT_HKEY_LOCAL_MACHINE);
        // False for both answers: even after Yes nothing was saved, because the settings were
        // loaded again instead.
        EXPECT_FALSE(linkset::save_environment(s_, 0));
        EXPECT_NE(transcript().find("box question \"Machine Settings\": \"This user may not change the settings of "
                                    "the whole machine."),
                  std::string::npos)
            << transcript();
        // After No the scope in memory is "CU" while the user's hive still says "LM", as the
        // comparison with user_before shows. The new scope waits for a later save.
        EXPECT_EQ(s_.scope, r.scope);
        EXPECT_STREQ(s_.block->dbpath, r.dbpath);
        EXPECT_EQ(hive(PLAT_HKEY_CURRENT_USER), user_before);
        EXPECT_EQ(hive(PLAT_HKEY_LOCAL_MACHINE), machine_before);
        EXPECT_EQ(failure(), "");
        // The next round's put_value writes this hive again. The checks since the first chmod are
        // EXPECTs, so a failed one does not leave the loop before the mode is put back.
        ASSERT_EQ(chmod(machine_hive_path().c_str(), 0644), 0);
    }
}

// On a system of the older family there is no check: the machine's settings are saved.
TEST_F(LinksetEditor, TheOlderFamilySavesTheMachinesSettingsWithoutAsking)
{
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=LM");
    play("");
    load_and_edit(s_);
    s_.kind = linkset::kind_old;
    // The check is replaced by one that answers 0, and the save must succeed all the same. The
    // script is empty, so no question is expected either.
    s_.calls.machine_writable = [](plat_hkey) { return 0; };
    EXPECT_TRUE(linkset::save_environment(s_, 0));
    EXPECT_EQ(value_of(PLAT_HKEY_LOCAL_MACHINE, "DBPATH"), "/edited");
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING"), "LM");
    EXPECT_EQ(failure(), "");
}

TEST_F(LinksetEditor, FailedServerWritesAreReportedAndTheWalkGoesOn)
{
    for (const char *name : {"alpha", "beta", "gamma", "delta"})
        put_server(name, "h");
    play("");
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_LOCAL_MACHINE, 0));
    // Index 3 is delta: the slots keep the order in which the servers were put, not the
    // alphabet's, which would place gamma last.
    s_.server_deleted[3] = true;   // a deleted slot is not written
    // The count of live servers is held apart from the flags, so it is lowered by hand with the
    // flag, here from 4 to 3.
    --s_.server_live;
    rec() = recorder{};
    // Set after the reset above, which would have wiped these results. Servers without an entry
    // here, such as beta, are written without a box.
    rec().server_write_results = {{"alpha", CFGREG_NO_ENTRY}, {"gamma", PLAT_ERROR_ACCESS_DENIED}};
    // One answer for each failing write, alpha's and gamma's. The check that no steps are left
    // shows that both boxes came up.
    play("answer ok\nanswer ok\n");
    linkset::page_apply(s_, 1, 0);
    // The failure for alpha does not stop the walk: beta and gamma follow in slot order, and the
    // deleted delta is missing.
    EXPECT_EQ(calls_of("sqlhosts 2"), (std::vector<std::string>{"sqlhosts 2 set 40 alpha", "sqlhosts 2 set 40 beta",
                                                                "sqlhosts 2 set 40 gamma"}));
    const std::string t = transcript();
    const size_t first = t.find("box stop \"Linkset32\": \"The server entries could not be found there");
    const size_t second = t.find("box stop \"Linkset32\": \"Access denied");
    EXPECT_NE(first, std::string::npos) << t;
    EXPECT_NE(second, std::string::npos) << t;
    // If the second text were missing, its npos would be larger than any position and this
    // comparison would pass, so both finds are checked against npos first.
    EXPECT_LT(first, second);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(plat_ui_driver_steps_left(), 0);

    // Host entries are written without a word, then the list that is not yet stored.
    s_.protocols_unsaved = true;
    rec() = recorder{};
    linkset::page_apply(s_, 2, 0);
    EXPECT_EQ(calls_of("protocols 2").size(), 1u);
    // Storing the list clears the flag, which marks it as no longer waiting to be written.
    EXPECT_FALSE(s_.protocols_unsaved);
    rec() = recorder{};
    linkset::page_apply(s_, 3, 0);
    EXPECT_TRUE(rec().calls.empty()) << "the About page saves nothing";
}

TEST_F(LinksetEditor, TheEndWarnsWhenTheInstallationDirectoryIsEmpty)
{
    for (const char *dir : {"", "/opt/velmkit"}) {
        SCOPED_TRACE(dir);
        // The script holds an answer just for the round with the empty directory, the one in which
        // a box is expected.
        play(*dir == '\0' ? "answer ok\n" : "");
        ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_CURRENT_USER, 0));
        std::strcpy(s_.block->velmortadir, dir);
        linkset::end_run(s_, 0);
        EXPECT_EQ(failure(), "");
        // Both sides are truth values, so this checks two things: the warning appears for the
        // empty directory and stays away for the other.
        EXPECT_EQ(transcript().find("VELMORTADIR is not set") != std::string::npos, *dir == '\0') << transcript();
        // The end of the run frees the block and empties the lists, so the second round loads into
        // a cleared state.
        EXPECT_EQ(s_.block, nullptr);
        EXPECT_TRUE(s_.servers.empty() && s_.hosts.empty() && s_.protocols.empty());
    }
}

TEST_F(LinksetEditor, TheLocaleTextsLieBehindTheRecord)
{
    play("");
    ASSERT_TRUE(linkset::load_from(s_, PLAT_HKEY_CURRENT_USER, 0));
    ASSERT_TRUE(linkset::set_locales(s_, "en_us.8859-1", "de_de.utf8"));
    // Taken after set_locales, because the block may move when its texts change and an earlier
    // pointer could be stale.
    const char *base = reinterpret_cast<const char *>(s_.block);
    EXPECT_EQ(s_.block->client_locale, base + sizeof(inetlogin));
    // "en_us.8859-1" has 12 characters and a closing zero, so the second text starts 13 bytes
    // after the first.
    EXPECT_EQ(s_.block->db_locale, base + sizeof(inetlogin) + 13);
    EXPECT_EQ(linkset::db_locale(s_), "de_de.utf8");
    // Texts taken from the block itself while it moves, and an empty one.
    ASSERT_TRUE(linkset::set_locales(s_, linkset::db_locale(s_), ""));
    EXPECT_EQ(linkset::client_locale(s_), "de_de.utf8");
    // An empty text is kept as a null pointer, not as a pointer to an empty string, so readers of
    // the field must allow for null.
    EXPECT_EQ(s_.block->db_locale, nullptr);
    ASSERT_TRUE(linkset::set_locales(s_, "", ""));
    EXPECT_EQ(s_.block->client_locale, nullptr);
}

} // namespace
