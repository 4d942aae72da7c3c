// Loading, option loading and unloading of the translation library, through the recording
// library of the tests: which entries the library must have, which options are loaded in
// which order, and what is left loaded.  Built twice: the wide driver's rows and the narrow
// driver's rows.
#include "scratch_dir.h"
#include "xlat_conn.h"

#include <unistd.h>

#include <filesystem>

// The suites carry the build's name: both programs run as tests of one project.
#if defined(CLI_WIDE)
#define XLAT_LOAD XlatLoadWide
#define XLAT_OPTION XlatOptionWide
#else
#define XLAT_LOAD XlatLoadNarrow
#define XLAT_OPTION XlatOptionNarrow
#endif

namespace {

using xlat_test::connection;
using xlat_test::recorder;

struct load_row {
    const char *what;
    const char *variant;   // the recorder's build
    const char *client;
    const char *db;
    const char *option;    // TRANSLATIONOPTION
    bool velmortadir;
    SQLRETURN rc;
    std::vector<int32_t> natives;
    bool loaded_after;
    const char *calls;     // the option entries called, in order
    uint32_t options[3];
    int32_t client_cs, db_cs;
};

void run_rows(const std::vector<load_row> &rows)
{
    for (const load_row &r : rows) {
        SCOPED_TRACE(r.what);
        recorder rec(r.variant);
        ASSERT_NE(rec.module, nullptr);
        rec.reset();
        connection c;
        if (!r.velmortadir)
            c.vars.set("VELMORTADIR", "");   // unset, the runtime would find the installation
        EXPECT_EQ(c.load(xlat_test::recorder_path(r.variant), r.client, r.db, r.option), r.rc);
        EXPECT_EQ(c.natives(), r.natives);
        EXPECT_EQ(c.dbc->xlat.module != nullptr, r.loaded_after);
        EXPECT_EQ(rec.calls(), r.calls);
        for (int i = 0; i < (cli_wide_build ? 3 : 1); ++i)
            EXPECT_EQ(static_cast<uint32_t>(c.dbc->xlat.options[i]), r.options[i]) << "option " << i;
        EXPECT_EQ(c.client_cs, r.client_cs);
        EXPECT_EQ(c.db_cs, r.db_cs);
        // The pending settings were taken.
        EXPECT_EQ(c.dbc->settings.translation_dll[0], 0);
        if (r.loaded_after) {
            // Unloading gives back exactly the options that were loaded.
            rec.reset();
            cli_xlat_unload(c.dbc, &c.warn);
            EXPECT_EQ(c.dbc->xlat.module, nullptr);
            std::string want;
            for (std::string call = r.calls; !call.empty();) {
                const size_t sp = call.find(' ');
                std::string one = call.substr(0, sp);
                call.erase(0, sp + 1);
                if (one[0] == 'L')
                    want += "U" + one.substr(1) + " ";
                else
                    want.erase(want.find("U" + one.substr(1) + " "), one.size() + 1);
            }
            EXPECT_EQ(rec.calls(), want);
        }
    }
}

#if defined(CLI_WIDE)

TEST(XLAT_LOAD, WideForm)
{
    run_rows({
        {"every entry, different code sets: three options", "", "en_US.CP1252", "en_US.utf8", "", true, 0, {}, true,
         "L04e4e01c L04e4e005 Le01ce005 ", {0x04e4e01c, 0x04e4e005, 0xe01ce005}, 0x04e4, 0xe01c},
        {"conversion entries only: loaded, converts without options", "convonly", "en_US.CP1252", "en_US.utf8", "",
         true, 0, {}, true, "", {0, 0, 0}, 0xe000, 0xe000},
        {"a conversion entry missing: 11048, nothing loaded", "noconv", "en_US.CP1252", "en_US.utf8", "", true, -1,
         {-11048}, false, "", {0, 0, 0}, 0xe000, 0xe000},
        {"TRANSLATIONOPTION 65538 first, then replaced by the code sets' option", "", "en_US.CP1252", "en_US.819",
         "65538", true, 0, {}, true, "L00010002 U00010002 L04e40333 L04e4e005 L0333e005 ",
         {0x04e40333, 0x04e4e005, 0x0333e005}, 0x04e4, 0x0333},
        {"TRANSLATIONOPTION 65538 kept with equal code sets", "", "en_US.utf8", "en_US.utf8", "65538", true, 0, {},
         true, "L00010002 Le01ce005 ", {65538, 0xe01ce005, 0xe01ce005},
         0xe01c, 0xe01c},
        {"equal locales: the client-to-Unicode option only", "", "ja_JP.ujis", "ja_JP.ujis", "", true, 0, {}, true,
         "Le007e005 ", {0, 0xe007e005, 0xe007e005}, 0xe007, 0xe007},
        {"a refused TRANSLATIONOPTION: 11048, unloaded", "", "en_US.CP1252", "en_US.utf8", "0x7777", true, -1,
         {-11048}, false, "L00007777 ", {0, 0, 0}, 0xe000, 0xe000},
        {"no VELMORTADIR: 11048, unloaded", "", "en_US.CP1252", "en_US.utf8", "", false, -1, {-11048}, false, "",
         {0, 0, 0}, 0xe000, 0xe000},
    });
}

TEST(XLAT_LOAD, EqualCodeSetsFlagAndNumbersOnly)
{
    recorder rec("");
    connection c;
    ASSERT_EQ(c.load(xlat_test::recorder_path(""), "en_US.utf8", "en_US.utf8"), 0);
    EXPECT_EQ(c.dbc->xlat.same_codeset, 1);
    int32_t a = 0, b = 0;
    // A second load replaces the first and leaves nothing of it loaded; only the numbers
    // asked leaves the library unloaded.
    rec.reset();
    ASSERT_EQ(cli_xlat_load(c.dbc, &a, &b, 1, &c.warn), 0);
    EXPECT_EQ(rec.calls(), "Ue01ce005 ");
    EXPECT_EQ(c.dbc->xlat.module, nullptr);
    EXPECT_EQ(a, 0xe01c);
    // A reload with other locales does not carry the pair of an earlier load.
    ASSERT_EQ(c.load(xlat_test::recorder_path(""), "en_US.CP1252", "en_US.utf8"), 0);
    rec.reset();
    ASSERT_EQ(c.load(xlat_test::recorder_path(""), "en_US.819", "en_US.819"), 0);
    EXPECT_EQ(c.dbc->xlat.options[CLI_XO_CLIENT_DB], 0);
    EXPECT_EQ(rec.calls(), "U04e4e01c U04e4e005 Ue01ce005 L0333e005 ");
}

#else

TEST(XLAT_LOAD, NarrowForm)
{
    run_rows({
        {"equal code sets: no translation, library unloaded", "", "en_US.CP1252", "en_US.CP1252", "", true, 0, {},
         false, "", {0}, 0x04e4, 0x04e4},
        {"different code sets: the option recorded", "", "en_US.CP1252", "en_US.utf8", "", true, 0, {}, true,
         "L04e4e01c ", {0x04e4e01c}, 0x04e4, 0xe01c},
        {"TRANSLATIONOPTION replaced by the code sets' option", "", "en_US.CP1252", "ja_JP.ujis", "65538", true, 0,
         {}, true, "L00010002 U00010002 L04e4e007 ", {0x04e4e007}, 0x04e4, 0xe007},
        {"TRANSLATIONOPTION unloaded with the library for equal code sets", "", "en_US.819", "en_US.819", "65538",
         true, 0, {}, false, "L00010002 U00010002 ", {65538}, 0x0333, 0x0333},
        {"a code set undetermined: 11048", "", "en_US.CP1252", "xx_XX.nothing", "", true, -1, {-11048}, false, "",
         {0}, 0x04e4, 0xe000},
        {"conversion entries only: loaded without options", "convonly", "en_US.CP1252", "en_US.utf8", "", true, 0, {},
         true, "", {0}, 0xe000, 0xe000},
        {"a conversion entry missing: 11048", "noconv", "en_US.CP1252", "en_US.utf8", "", true, -1, {-11048}, false,
         "", {0}, 0xe000, 0xe000},
        {"no VELMORTADIR: 11048", "", "en_US.CP1252", "en_US.utf8", "", false, -1, {-11048}, false, "", {0}, 0xe000,
         0xe000},
    });
}

TEST(XLAT_LOAD, NarrowTextPassesUnchangedWithoutLibrary)
{
    connection c;
    const char text[] = "Caf\xE9";
    char out[16];
    int32_t in_len = 4, out_len = sizeof out;
    EXPECT_EQ(cli_narrow_to_dsn(c.dbc, text, &in_len, out, &out_len), 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(out_len)), "Caf\xE9");
}

#endif

TEST(XLAT_OPTION, RecordsLoadsOrRefuses)
{
    recorder rec("");
    connection c;
    // Without a library the option is only recorded.
    EXPECT_EQ(cli_xlat_option(c.dbc, 0x10002, &c.warn), 0);
    EXPECT_EQ(c.dbc->xlat.options[CLI_XO_CLIENT_DB], 0x10002);
    ASSERT_EQ(c.load(xlat_test::recorder_path(""), "en_US.CP1252", "en_US.utf8"), 0);
    rec.reset();
    // A new option replaces the loaded one; a refused one leaves none; without VELMORTADIR
    // none can be loaded.
    EXPECT_EQ(cli_xlat_option(c.dbc, 0x30004, &c.warn), 0);
    EXPECT_EQ(rec.calls(), "U04e4e01c L00030004 ");
    EXPECT_EQ(cli_xlat_option(c.dbc, 0x7777, &c.warn), -1);
    EXPECT_EQ(c.dbc->xlat.options[CLI_XO_CLIENT_DB], 0);
    c.vars.set("VELMORTADIR", "");
    EXPECT_EQ(cli_xlat_option(c.dbc, 0x50006, &c.warn), -1);
    EXPECT_EQ(c.natives(), (std::vector<int32_t>{-11066, -11066}));
}

TEST(XLAT_LOAD, MissingLibraryAndDecoratedNames)
{
    connection c;
    EXPECT_EQ(c.load("/nonexistent/liblangxlat.so", "en_US.CP1252", "en_US.utf8"), -1);
    EXPECT_EQ(c.natives(), std::vector<int32_t>{-11048});
    char buf[32];
    EXPECT_STREQ(cli_xlat_plain_name("_LoadTrans@8", buf, sizeof buf), "LoadTrans");
    EXPECT_STREQ(cli_xlat_plain_name("_SQLDriverToDataSourceW@40", buf, sizeof buf), "SQLDriverToDataSourceW");
    EXPECT_STREQ(cli_xlat_plain_name("GetCSNum", buf, sizeof buf), "GetCSNum");
}

// The library a data source names is loaded as named: a bare name is never looked for in
// the current directory, a path (here relative to it) is the file it names.
TEST(XLAT_LOAD, BareNameNotFromCurrentDirectory)
{
    kit_test::scratch_dir dir("xlat_cwd");
    std::filesystem::copy_file(xlat_test::recorder_path(""), dir.path() / "libcwdxlat.so");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    struct row {
        const char *name;
        SQLRETURN rc;
    };
    for (const row &r : {row{"cwdxlat", -1}, row{"libcwdxlat.so", -1}, row{"./libcwdxlat.so", 0}}) {
        SCOPED_TRACE(r.name);
        connection c;
        EXPECT_EQ(c.load(r.name, "en_US.CP1252", "en_US.utf8"), r.rc);
    }
    ASSERT_EQ(chdir(old), 0);
}

} // namespace
