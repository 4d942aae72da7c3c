// File data sources through the driver's own SQLDriverConnect (the build under test: wide or
// narrow), against the stand-in: which of DSN and FILEDSN a string names, the checks before
// connecting, every key of a file read into the settings, saving and reading back, and the
// open and save dialogs and the connection sheet played by the scripted dialog model.
#include "connect_fixture.h"

#include "file_dsn.h"

#include "platform/ui.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace conn_test;

std::vector<cli_char> text_of(const std::string &s)
{
    std::vector<cli_char> t(s.size() * 2 + 1, 0);
    cli_text_from_narrow(t.data(), t.size(), s.c_str());
    return t;
}

std::string narrow(const cli_char *t) { return cli_text_narrow(t); }

TEST(FileDsn, WhichSourceAStringNames)
{
    const struct {
        const char *text;
        int32_t uses_dsn;
    } rows[] = {
        {"FILEDSN=f.dsn;DSN=logged", 0},
        {"DSN=logged;FILEDSN=f.dsn", 1},
        {"SERVER=s;UID=u;PWD=p", 0},
        {"", 0},
        {"dsn=logged", 1},
        {"filedsn=f.dsn;dsn=logged", 0},
        {"UID=u;DSN=logged", 1},
        // Pieces are not trimmed: a blank before the keyword hides it.
        {" DSN=logged", 0},
        {"UID=u; DSN=logged;FILEDSN=f", 0},
        {"UID=u; FILEDSN=f;DSN=logged", 1},
    };
    for (const auto &r : rows) {
        const std::vector<cli_char> t = text_of(r.text);
        EXPECT_EQ(cli_connstr_uses_dsn(t.data(), SQL_NTS), r.uses_dsn) << '"' << r.text << '"';
    }
}

class FileDsnConnect : public Connect {
protected:
    void SetUp() override
    {
        Connect::SetUp();
        // No window system: a dialog only a script answers.
        vars.unset("DISPLAY");
        vars.unset("VELMKIT_UI_SCRIPT");
        vars.unset("VELMKIT_UI_FACE");
        std::filesystem::create_directory(dir_.path() / "sub");
    }
    void TearDown() override { plat_ui_driver_end(); }

    std::string path(const std::string &name) const { return dir_.str() + "/" + name; }
    std::string write(const std::string &name, const std::string &content) const
    {
        return dir_.write(name, content).string();
    }
    static void play(const std::string &script)
    {
        plat_ui_driver_end();
        ASSERT_EQ(plat_ui_driver_begin(script.c_str()), 1) << plat_ui_driver_failure();
    }
    // The network and the login of the logged stand-in, as a file holds them.
    std::string network_keys() const
    {
        const standin &s = Servers::get().of("logged");
        return "SERVER=" + s.name + "\nHOST=127.0.0.1\nSERVICE=" + s.port + "\nPROTOCOL=vxsoctcp\n";
    }
    std::string login() const { return std::string("UID=") + user + ";PWD=" + password + ";"; }

    kit_test::scratch_dir dir_{"odbcfiledsn"};
};

// The failures before a connect, and the warning of a file that will name no driver; what
// the dialogs showed.
TEST_F(FileDsnConnect, RefusedFilesAndNames)
{
    write("other.dsn", "[OTHER]\nDRIVER=velm\n");
    write("a.dsn", "[ODBC]\nDRIVER=velm\n");
    std::filesystem::create_directory(dir_.path() / "sub" / "taken.dsn");
    const SQLHWND window = reinterpret_cast<SQLHWND>(1);
    struct row {
        std::string name;
        std::string text;
        SQLUSMALLINT completion;
        std::string script;   // null: no face at all
        SQLRETURN rc;
        int32_t native;
        int32_t secondary;
        std::string shown;    // the start of the transcript
    };
    const std::string folder = dir_.str();
    const std::vector<row> rows = {
        {"SAVEFILE without FILEDSN or DRIVER keywords (the connect goes on; its save fails here)",
         conn_string("logged", "SAVEFILE=" + path("none/x.dsn") + ";"), SQL_DRIVER_NOPROMPT, "", SQL_ERROR, -11099,
         -11302, ""},
        {"SAVEFILE naming a folder without extension, no prompting",
         "DRIVER=velm;SAVEFILE=" + path("sub") + ";" + conn_string("logged"), SQL_DRIVER_NOPROMPT, "", SQL_ERROR,
         -11099, -11302, ""},
        {"FILEDSN empty, no prompting", "FILEDSN=;" + conn_string("logged"), SQL_DRIVER_NOPROMPT, "", SQL_ERROR,
         -11099, -11302, ""},
        {"FILEDSN a folder", "FILEDSN=" + path("sub") + ";" + conn_string("logged"), SQL_DRIVER_NOPROMPT, "",
         SQL_ERROR, -11099, -11302, ""},
        {"FILEDSN a folder's name with its slash", "FILEDSN=" + path("sub/") + ";" + conn_string("logged"),
         SQL_DRIVER_NOPROMPT, "", SQL_ERROR, -11099, -11302, ""},
        {"FILEDSN in a missing folder, prompting", "FILEDSN=" + path("none/a.dsn") + ";" + conn_string("logged"),
         SQL_DRIVER_COMPLETE, "", SQL_ERROR, -11099, -11302, ""},
        {"the open dialog cancelled", "FILEDSN=" + path("a.dsn") + ";" + conn_string("logged"), SQL_DRIVER_COMPLETE,
         "file cancel\n", SQL_ERROR, -11099, -11302,
         "file open \"Select a File Data Source\" \"" + folder + "/*.dsn\" -> cancel\n"},
        // An empty FILEDSN with prompting starts in the installer's folder of file data sources.
        {"FILEDSN empty, prompting, the dialog cancelled", "FILEDSN=;" + conn_string("logged"), SQL_DRIVER_COMPLETE,
         "file cancel\n", SQL_ERROR, -11099, -11302,
         "file open \"Select a File Data Source\" \"" + Servers::get().root() + "/ODBCDataSources/*.dsn\" -> cancel\n"},
        {"no file there", "FILEDSN=" + path("missing.dsn") + ";" + conn_string("logged"), SQL_DRIVER_NOPROMPT, "",
         SQL_ERROR, -11060, -11302, ""},
        {"a file without an ODBC section", "FILEDSN=" + path("other.dsn") + ";" + conn_string("logged"),
         SQL_DRIVER_NOPROMPT, "", SQL_ERROR, -11060, -11302, ""},
        // After the connect: a save refused before its dialog, and one the installer cannot write.
        {"SAVEFILE in a missing folder, prompting",
         conn_string("logged", "DRIVER=velm;SAVEFILE=" + path("none/x.dsn") + ";"), SQL_DRIVER_COMPLETE, "",
         SQL_ERROR, -11099, -11302, ""},
        {"SAVEFILE naming a folder that ends in .dsn",
         conn_string("logged", "DRIVER=velm;SAVEFILE=" + path("sub/taken.dsn") + ";"), SQL_DRIVER_NOPROMPT, "",
         SQL_ERROR, -11060, -11302, ""},
        // With no display and no script the dialog is cancelled at once.
        {"prompting with no face", "FILEDSN=" + path("a.dsn") + ";" + conn_string("logged"), SQL_DRIVER_COMPLETE,
         "-", SQL_ERROR, -11099, -11302, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.script == "-")
            plat_ui_driver_end();
        else
            play(r.script);
        conn c;
        const diag d = c.first(c.driver_connect(r.text, window, r.completion));
        EXPECT_EQ(d.rc, r.rc);
        EXPECT_EQ(d.native, r.native) << d.text;
        EXPECT_EQ(d.secondary, r.secondary);
        if (r.script != "-") {
            EXPECT_STREQ(plat_ui_driver_failure(), "");
            EXPECT_EQ(std::string(plat_ui_driver_transcript()), r.shown);
        }
    }
    // The installer makes no file of a name it was asked to read.
    EXPECT_FALSE(std::filesystem::exists(path("missing.dsn")));
}

// The words are keywords only as keywords: a file name holding "driver" and "filedsn" names
// neither.
TEST_F(FileDsnConnect, SaveFileAloneWarnsAndSavesWithoutDriver)
{
    conn c;
    const std::string file = path("driver_filedsn.dsn");
    const SQLRETURN rc = c.driver_connect(conn_string("logged", "SAVEFILE=" + file + ";"));
    const diag d = c.first(rc);
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(d.native, -11280);
    EXPECT_EQ(d.secondary, -11302);
    EXPECT_EQ(d.state, "01000");
    const std::string saved = read_file(file);
    EXPECT_NE(saved.find("SERVER=velmsrv"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("DRIVER="), std::string::npos) << saved;
}

// Every key and alias of a file, each cut to its field; the defaults of absent keys; the
// switches' integer rules; a stored password unscrambled with the file's user.
TEST_F(FileDsnConnect, EveryKeyIsReadIntoItsSetting)
{
    char stored[CLI_PWD_STORED_MAX + 1] = {};
    char plain[CLI_PWD_STORED_MAX + 1] = "file-secret";
    ASSERT_EQ(cli_dsn_password_xform(stored, plain, "fileuser", 1), 0);
    ASSERT_EQ(std::string(stored).rfind("EP ", 0), 0u);
    const std::string all = write("all.dsn", "[ODBC]\nDRIVER=velm\nDB=alias_db\nSRVR=alias_srv\nHOST=h1\nSERV=svc1\n"
                                             "PRO=onsoctcp\nUID=fileuser\nPWD=" + std::string(stored) +
                                             "\nCURSORBEHAVIOR=1\nCLIENT_LOCALE=de_DE.819\nDB_LOCALE=fr_FR.819\n"
                                             "TRANSLATIONDLL=x.so\nTRANSLATIONOPTION=7\nVMBCHARLENEXACT=1\n"
                                             "CONNECTDATABASE=yes\nDESCRIPTION=d1\nOPTIONS=o1\n"
                                             "ENABLESCROLLABLECURSORS=1\nENABLEINSERTCURSORS=2\nOPTIMIZEAUTOCOMMIT=0\n"
                                             "OPTOFC=1\nREPORTKEYSETCURSORS=1\nNEEDODBCTYPESONLY=5\n"
                                             "FETCHBUFFERSIZE=8192\nDESCRIBEDECIMALFLOATPOINT=3\nDONOTUSELVARCHAR=1\n"
                                             "USESERVERDBLOCALE=1\n");
    // The long names win over their aliases; values past their field's width are cut.
    const std::string longs = write("long.dsn", "[ODBC]\nDATABASE=long_db\nDB=alias_db\nSERVER=" + std::string(200, 's') +
                                                    "\nUID=" + std::string(40, 'u') + "\nPWD=plain-pw\n"
                                                    "CONNECTDATABASE=NO\nOPTIMIZEAUTOCOMMIT=9\n");
    const std::string bare = write("bare.dsn", "[ODBC]\nDRIVER=velm\n");
    const std::string odd = write("odd.dsn", "[ODBC]\nCONNECTDATABASE=maybe\nCURSORBEHAVIOR=2\n");
    {
        conn c;
        ASSERT_EQ(cli_filedsn_read(c.dbc(), all), 1);
        const cli_connattrs &s = c.dbc()->settings;
        EXPECT_EQ(narrow(s.dsn), all);
        EXPECT_EQ(s.present & CLI_KW_DSN, 0u);
        EXPECT_EQ(narrow(s.driver), "velm");
        EXPECT_EQ(narrow(s.database), "alias_db");
        EXPECT_EQ(narrow(s.server), "alias_srv");
        EXPECT_EQ(narrow(s.host), "h1");
        EXPECT_EQ(narrow(s.service), "svc1");
        EXPECT_EQ(narrow(s.protocol), "onsoctcp");
        EXPECT_EQ(narrow(s.uid), "fileuser");
        EXPECT_EQ(narrow(s.pwd), "file-secret");
        const uint32_t bits = CLI_KW_DRIVER | CLI_KW_DATABASE | CLI_KW_SERVER | CLI_KW_HOST | CLI_KW_SERVICE |
                              CLI_KW_PROTOCOL | CLI_KW_UID | CLI_KW_PWD | CLI_KW_CLIENT_LOCALE;
        EXPECT_EQ(s.present, bits);
        EXPECT_EQ(s.cursor_behavior, 2);
        EXPECT_EQ(narrow(s.client_locale), "de_DE.819");
        EXPECT_EQ(narrow(s.db_locale), "fr_FR.819");
        EXPECT_EQ(narrow(s.translation_dll), "x.so");
        EXPECT_EQ(narrow(s.translation_option), "7");
        EXPECT_EQ(s.exact_char_len, 1);
        EXPECT_EQ(s.no_database, 0);
        EXPECT_EQ(narrow(s.description), "d1");
        EXPECT_EQ(narrow(s.options), "o1");
        EXPECT_EQ(s.scrollable_cursors, 1);
        EXPECT_EQ(s.insert_cursors, 0);   // only the integer 1 sets it
        EXPECT_EQ(s.optimize_autocommit, 0);
        EXPECT_EQ(s.optofc, 1);
        EXPECT_EQ(s.report_keyset_cursors, 1);
        EXPECT_EQ(s.odbc_types_only, 1);
        EXPECT_EQ(s.fetch_buffer_size, 8192);
        EXPECT_EQ(s.decimal_as_float, 1);
        EXPECT_EQ(s.no_lvarchar, 1);
        EXPECT_EQ(s.server_db_locale, 1);
    }
    {
        conn c;
        ASSERT_EQ(cli_filedsn_read(c.dbc(), longs), 1);
        const cli_connattrs &s = c.dbc()->settings;
        EXPECT_EQ(narrow(s.database), "long_db");
        EXPECT_EQ(narrow(s.server), std::string(128, 's'));
        EXPECT_EQ(narrow(s.uid), std::string(32, 'u'));
        EXPECT_EQ(narrow(s.pwd), "plain-pw");
        EXPECT_EQ(s.no_database, 1);
        EXPECT_EQ(s.optimize_autocommit, 1);
    }
    {
        // Absent keys: their defaults, or the settings left as they were.
        conn c;
        cli_connattrs &s = c.dbc()->settings;
        CLI_SET_NARROW(s.host, "kept-host");
        s.optimize_autocommit = 0;
        s.fetch_buffer_size = 100;
        s.scrollable_cursors = 1;
        ASSERT_EQ(cli_filedsn_read(c.dbc(), bare), 1);
        EXPECT_EQ(narrow(s.host), "kept-host");
        EXPECT_EQ(s.present, static_cast<uint32_t>(CLI_KW_DRIVER));
        EXPECT_EQ(s.cursor_behavior, 1);
        EXPECT_EQ(narrow(s.client_locale), "en_US.CP1252");
        EXPECT_EQ(narrow(s.db_locale), "en_US.CP1252");
        EXPECT_EQ(s.no_database, 1);
        EXPECT_EQ(s.optimize_autocommit, 1);
        EXPECT_EQ(s.fetch_buffer_size, 4096);
        EXPECT_EQ(s.scrollable_cursors, 0);
        EXPECT_EQ(s.server_db_locale, 0);
    }
    {
        // CONNECTDATABASE of another word leaves the setting; CURSORBEHAVIOR other than 1 closes.
        conn c;
        cli_connattrs &s = c.dbc()->settings;
        s.no_database = 0;
        ASSERT_EQ(cli_filedsn_read(c.dbc(), odd), 1);
        EXPECT_EQ(s.no_database, 0);
        EXPECT_EQ(s.cursor_behavior, 1);
    }
    {
        // With the current catalog set by the application, the file's database is not read.
        conn c;
        c.dbc()->catalog_set = 1;
        ASSERT_EQ(cli_filedsn_read(c.dbc(), all), 1);
        EXPECT_EQ(narrow(c.dbc()->settings.database), "");
        EXPECT_EQ(c.dbc()->settings.present & CLI_KW_DATABASE, 0u);
    }
}

// A connection saved to a file and read back gives the same settings, and the file holds no
// password.
TEST_F(FileDsnConnect, SavedAndReadBack)
{
    const std::string file = path("t.dsn");
    conn first;
    ASSERT_EQ(first.driver_connect(conn_string("logged", "DRIVER=velm;OPTOFC=1;SCUR=1;FBS=16384;SAVEFILE=" + file + ";")),
              SQL_SUCCESS)
        << first.first(SQL_ERROR).text;
    const std::string saved = read_file(file);
    EXPECT_EQ(saved.find("PWD"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(password), std::string::npos) << saved;
    EXPECT_NE(saved.find("DRIVER=velm"), std::string::npos) << saved;
    EXPECT_NE(saved.find("EXCLUSIVE="), std::string::npos) << saved;

    conn second;
    ASSERT_EQ(second.driver_connect("FILEDSN=" + file + ";" + login()), SQL_SUCCESS) << second.first(SQL_ERROR).text;
    const cli_connattrs &a = first.dbc()->settings;
    const cli_connattrs &b = second.dbc()->settings;
    for (auto field : {&cli_connattrs::server, &cli_connattrs::service, &cli_connattrs::protocol})
        EXPECT_EQ(narrow(a.*field), narrow(b.*field));
    EXPECT_EQ(narrow(a.host), narrow(b.host));
    EXPECT_EQ(narrow(a.database), narrow(b.database));
    EXPECT_EQ(narrow(a.client_locale), narrow(b.client_locale));
    EXPECT_EQ(narrow(a.db_locale), narrow(b.db_locale));
    EXPECT_EQ(narrow(a.driver), narrow(b.driver));
    EXPECT_EQ(a.no_database, b.no_database);
    EXPECT_EQ(a.optofc, b.optofc);
    EXPECT_EQ(a.scrollable_cursors, b.scrollable_cursors);
    EXPECT_EQ(a.optimize_autocommit, b.optimize_autocommit);
    EXPECT_EQ(a.fetch_buffer_size, b.fetch_buffer_size);
    EXPECT_EQ(a.cursor_behavior == 2, b.cursor_behavior == 2);   // preserve, or close
    EXPECT_EQ(b.fetch_buffer_size, 16384);
    EXPECT_EQ(b.optofc, 1);
}

TEST_F(FileDsnConnect, AFileWithoutConnectDatabaseOpensNoDatabase)
{
    const std::string file = write("nodb.dsn", "[ODBC]\nDRIVER=velm\n" + network_keys());
    conn c;
    ASSERT_EQ(c.driver_connect("FILEDSN=" + file + ";" + login()), SQL_SUCCESS) << c.first(SQL_ERROR).text;
    EXPECT_EQ(c.dbc()->settings.no_database, 1);
    EXPECT_EQ(c.dbc()->h.state, CLI_DBC_CONNECTED);
}

// The dialogs when prompting: the open dialog even for a file that exists, starting in its
// folder; the save dialog for a folder, with the overwrite question; a cancelled save.
TEST_F(FileDsnConnect, DialogsWhenPrompting)
{
    const std::string existing = write("there.dsn", "[ODBC]\nDRIVER=velm\n" + network_keys() +
                                                        "DATABASE=conndb\nCONNECTDATABASE=YES\n");
    write("sub/old.dsn", "[ODBC]\nDRIVER=old\n");
    const SQLHWND window = reinterpret_cast<SQLHWND>(1);
    const std::string folder = dir_.str();
    struct row {
        std::string name;
        std::string text;
        std::string script;
        std::string transcript;
        std::string saved;      // a file that then holds the connection ("" none)
    };
    const std::vector<row> rows = {
        {"open an existing file", "FILEDSN=" + existing + ";" + login(), "file there\n",
         "file open \"Select a File Data Source\" \"" + folder + "/*.dsn\" -> \"there\"\n", ""},
        {"save into a folder", "FILEDSN=" + existing + ";SAVEFILE=" + path("sub/") + ";" + login(),
         "file there\nfile new\n",
         "file open \"Select a File Data Source\" \"" + folder + "/*.dsn\" -> \"there\"\n"
         "file save \"Save as a File Data Source\" \"" + folder + "/sub/*.dsn\" -> \"new\"\n",
         path("sub/new.dsn")},
        {"save over a file, confirmed", conn_string("logged", "DRIVER=velm;SAVEFILE=" + path("sub/old.dsn") + ";"),
         "file old\nanswer yes\n",
         "file save \"Save as a File Data Source\" \"" + folder + "/sub/*.dsn\" -> \"old\"\n"
         "box warning \"Save as a File Data Source\": \"" + folder + "/sub/old.dsn already exists.\\nDo you want to "
         "replace it?\" [yes no] -> yes\n",
         path("sub/old.dsn")},
        {"save cancelled", conn_string("logged", "DRIVER=velm;SAVEFILE=" + path("cancelled.dsn") + ";"),
         "file cancel\n", "file save \"Save as a File Data Source\" \"" + folder + "/*.dsn\" -> cancel\n", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        play(r.script);
        conn c;
        const SQLRETURN rc = c.driver_connect(r.text, window, SQL_DRIVER_COMPLETE);
        EXPECT_EQ(rc, SQL_SUCCESS) << c.first(rc).text;
        EXPECT_STREQ(plat_ui_driver_failure(), "");
        EXPECT_EQ(plat_ui_driver_steps_left(), 0);
        EXPECT_EQ(std::string(plat_ui_driver_transcript()), r.transcript);
        if (!r.saved.empty()) {
            const std::string saved = read_file(r.saved);
            EXPECT_NE(saved.find("SERVER=velmsrv"), std::string::npos) << saved;
            EXPECT_NE(saved.find("DRIVER=velm"), std::string::npos) << saved;
            EXPECT_EQ(saved.find("PWD"), std::string::npos) << saved;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path("cancelled.dsn")));
}

// The driver's own dialogs around a file data source, played in the order they come: the
// open dialog, the connection sheet (its pages in order, a leaving refused and the page kept,
// the failed connect's box and the sheet again) and the save dialog; with no script every
// dialog is cancelled.
TEST_F(FileDsnConnect, ScriptedRunsOverTheDriversDialogs)
{
    // A shared file: everything but the password.
    const std::string shared = write("shared.dsn", "[ODBC]\nDRIVER=velm\n" + network_keys() + "DATABASE=conndb\n"
                                                   "CONNECTDATABASE=YES\nUID=" + std::string(user) + "\n");
    write("sub/old.dsn", "[ODBC]\nDRIVER=old\n");
    const SQLHWND window = reinterpret_cast<SQLHWND>(1);
    const std::string folder = dir_.str();
    struct row {
        std::string name;
        std::string text;
        SQLUSMALLINT completion;
        std::string script;               // "-": no face at all
        SQLRETURN rc;
        std::vector<std::string> shown;   // parts of the transcript, in their order
        std::string saved;                // the file then holding the connection ("" none)
        std::string failure = "";         // the script's failure
    };
    const std::vector<row> rows = {
        {"open, the sheet, save", "FILEDSN=" + shared + ";SAVEFILE=" + path("sub/"), SQL_DRIVER_PROMPT,
         "file shared\npage 2\npage 3\npage 1\ntype 1306 \npage 2\nanswer ok\ntype 1306 conndb\nclick ok\nanswer ok\n"
         "type 1308 " + std::string(password) + "\nclick ok\nfile mine\n",
         SQL_SUCCESS,
         {"file open \"Select a File Data Source\" \"" + folder + "/*.dsn\" -> \"shared\"\n",
          "sheet \"Velmorta ODBC Driver Setup\" pages \"Connection\" \"Environment\" \"Advanced\"\n"
          "page 1 \"Connection\"\npage 2 \"Environment\"\npage 3 \"Advanced\"\npage 1 \"Connection\"\n",
          "box stop \"Velmorta ODBC Driver\": \"Description or database name field:\" [ok] -> ok\npage 1 stays\n",
          "sheet \"Velmorta ODBC Driver Setup\" ended 1\n",
          "box plain \"Velmorta Software, Inc.\": \"ERROR: -952 : 28000 : ",
          "sheet \"Velmorta ODBC Driver Setup\" pages",
          "sheet \"Velmorta ODBC Driver Setup\" ended 1\n"
          "file save \"Save as a File Data Source\" \"" + folder + "/sub/*.dsn\" -> \"mine\"\n"},
         path("sub/mine.dsn")},
        {"the sheet cancelled after the open: no save", "FILEDSN=" + shared + ";SAVEFILE=" + path("sub/"),
         SQL_DRIVER_PROMPT, "file shared\nclose\n", SQL_NO_DATA,
         {"-> \"shared\"\n", "sheet \"Velmorta ODBC Driver Setup\" ended 0\n"}, ""},
        {"the connection sheet has no Apply", "FILEDSN=" + shared + ";", SQL_DRIVER_PROMPT,
         "file shared\nclick apply\n", SQL_NO_DATA, {}, "", "step 2 (line 2) \"click apply\": the sheet has no such button"},
        {"an existing file not replaced, another name taken",
         "FILEDSN=" + shared + ";PWD=" + std::string(password) + ";SAVEFILE=" + path("sub/"), SQL_DRIVER_COMPLETE,
         "file shared\nfile old\nanswer no\nfile fresh\n", SQL_SUCCESS,
         {"-> \"old\"\n", "[yes no] -> no\n", "-> \"fresh\"\n"}, path("sub/fresh.dsn")},
        // No display and no script: the sheet is cancelled, then the save dialog.
        {"no script, the sheet", conn_string("logged", "DRIVER=velm;SAVEFILE=" + path("sub/none.dsn") + ";"),
         SQL_DRIVER_PROMPT, "-", SQL_NO_DATA, {}, ""},
        {"no script, the save dialog", conn_string("logged", "DRIVER=velm;SAVEFILE=" + path("sub/none.dsn") + ";"),
         SQL_DRIVER_COMPLETE, "-", SQL_SUCCESS, {}, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.script == "-")
            plat_ui_driver_end();
        else
            play(r.script);
        conn c;
        const SQLRETURN rc = c.driver_connect(r.text, window, r.completion);
        EXPECT_EQ(rc, r.rc) << c.first(rc).text;
        if (r.script != "-") {
            const std::string t = plat_ui_driver_transcript();
            EXPECT_EQ(std::string(plat_ui_driver_failure()), r.failure) << t;
            EXPECT_EQ(plat_ui_driver_steps_left(), 0) << t;
            size_t at = 0;
            for (const std::string &part : r.shown) {
                const size_t found = t.find(part, at);
                EXPECT_NE(found, std::string::npos) << "missing in order: " << part << "\n" << t;
                if (found != std::string::npos)
                    at = found + part.size();
            }
            EXPECT_EQ(t.find(password), std::string::npos) << t;
        }
        if (!r.saved.empty()) {
            const std::string saved = read_file(r.saved);
            EXPECT_NE(saved.find("DATABASE=conndb"), std::string::npos) << saved;
            EXPECT_EQ(saved.find("PWD"), std::string::npos) << saved;
            EXPECT_EQ(saved.find(password), std::string::npos) << saved;
        }
    }
    EXPECT_EQ(read_file(path("sub/old.dsn")), "[ODBC]\nDRIVER=old\n");
    EXPECT_FALSE(std::filesystem::exists(path("sub/none.dsn")));
}

} // namespace
