// The demonstration program on the scripted face against the stand-in with salesdb7: the
// buttons the number field and the update mode leave working, text that is no number, a
// missing customer deleted, a duplicate customer, a number outside 32 bits, a server
// without salesdb7, and the "Closing Session" question on every way out of the main window.
#include "custdemo_standin.h"

#include "custdemo_app.h"

#include "platform/ui.h"

namespace {

using custdemo_test::standin;
namespace fs = std::filesystem;

class CustdemoProgram : public standin {
protected:
    void TearDown() override
    {
        plat_ui_driver_end();
        standin::TearDown();
    }

    // Runs the program under the script; its exit status.
    int play(const std::string &script)
    {
        plat_ui_driver_end();
        EXPECT_EQ(plat_ui_driver_begin(script.c_str()), 1) << plat_ui_driver_failure();
        return custdemo::run();
    }
    static std::string transcript() { return plat_ui_driver_transcript(); }
    static std::string failure() { return plat_ui_driver_failure(); }
};

// The steps that check each button against what it should be: Select, Insert, Update,
// Delete, Exit, Ok, Cancel.
std::string buttons(bool rows, bool exit, bool ok_cancel)
{
    std::string s;
    for (int32_t id : {custdemo::select_button, custdemo::insert_button, custdemo::update_button,
                       custdemo::delete_button})
        s += "enabled " + std::to_string(id) + (rows ? " 1\n" : " 0\n");
    s += "enabled " + std::to_string(custdemo::exit_button) + (exit ? " 1\n" : " 0\n");
    for (int32_t id : {custdemo::ok_button, custdemo::cancel_button})
        s += "enabled " + std::to_string(id) + (ok_cancel ? " 1\n" : " 0\n");
    return s;
}

const char open_dialog[] = "menu 102\n";
const char leave_program[] = "click 1016\nclose\nanswer yes\n";

struct number_row {
    const char *typed;
    bool update_mode;
    bool rows, exit, ok_cancel;
};

// The number field's table: a number or 0 (also text that does not start with digits), with
// the update mode off and on.  In update mode the number field is disabled, so the number
// there is the shown row's.
const number_row number_rows[] = {
    {"1", false, true, true, false},
    {"  42", false, true, true, false},
    {"-7", false, true, true, false},
    {"0", false, false, true, false},
    {"", false, false, true, false},
    {"abc", false, false, true, false},
    {"x12", false, false, true, false},
    {"1", true, false, false, true},
};

TEST_F(CustdemoProgram, TheNumberFieldAndTheUpdateModeDecideTheButtons)
{
    start(true);
    for (const number_row &r : number_rows) {
        SCOPED_TRACE(std::string(r.typed) + (r.update_mode ? " in update mode" : ""));
        std::string script = open_dialog + buttons(false, true, false) + "type 1002 " + r.typed + "\n";
        if (r.update_mode)
            script += "click 1014\nanswer yes\nexpect 1003 Ludwig         \nenabled 1002 0\nenabled 1019 0\n";
        script += buttons(r.rows, r.exit, r.ok_cancel);
        if (r.update_mode)
            script += "click 1018\nenabled 1002 1\nenabled 1019 1\n" + buttons(true, true, false);
        script += leave_program;
        EXPECT_EQ(play(script), 0);
        EXPECT_EQ(failure(), "") << transcript();
    }
}

TEST_F(CustdemoProgram, DialogEdgeCases)
{
    start(true);
    struct edge {
        const char *what;
        std::string script;
        const char *shown;   // a line the transcript holds
    };
    const edge edges[] = {
        {"deleting a customer that does not exist",
         std::string(open_dialog) +
             "type 1002 77\ntype 1003 Someone\nclick 1015\nanswer ok\nexpect 1002 \nexpect 1003 \n" +
             buttons(false, true, false) + leave_program,
         "box information \"Message from custdemo\": \"The selected customer does not exist in the database\""},
        {"a duplicate customer number",
         std::string(open_dialog) + "type 1002 1\ntype 1003 Twin\nclick 1013\nanswer ok\n" + leave_program,
         "box stop \"Message from custdemo\": \"Error Code\\t: -239\\nMessage\\t: A row cannot be added"},
        {"a number over 32 bits",
         std::string(open_dialog) + "type 1002 9999999999\nclick 1013\nanswer ok\n" + leave_program,
         "box stop \"Message from custdemo\": \"The customer number must lie between -2147483648 and "
         "2147483647.\""},
        {"the main window closed and No answered",
         "close\nanswer no\nmenu 101\nclick ok\nclose\nanswer yes\n",
         "dialog 100 ended 1"},
        {"the session ending, refused and then allowed",
         "endsession\nanswer no\nendsession\nanswer yes\n", "  session end refused"},
        {"Exit of the menu", "menu 103\nanswer yes\n", "box question \"Message From custdemo\": \"Closing Session\" [yes no] -> yes"},
        {"the main window destroyed", "destroy\nanswer no\n", "window \"custdemo for VELMORTA-TARN/C for Win32\" destroyed"},
    };
    for (const edge &e : edges) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(play(e.script), 0);
        EXPECT_EQ(failure(), "") << transcript();
        EXPECT_NE(transcript().find(e.shown), std::string::npos) << transcript();
    }
    // Nothing of the refused rows reached the server.
    EXPECT_EQ(stored_row(77), "");
    EXPECT_EQ(stored_row(1).rfind("Ludwig|", 0), 0u);
}

TEST_F(CustdemoProgram, TheWindowAndItsMenu)
{
    start(true);
    EXPECT_EQ(play("close\nanswer yes\n"), 0);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(transcript().rfind("window \"custdemo for VELMORTA-TARN/C for Win32\" class custdemoClass icon "
                                 "CUSTDEMO menu CUSTDEMOMenu: Customer{Open Database 102, -, Exit 103} "
                                 "Help{About 101}\n",
                                 0),
              0u)
        << transcript();
}

TEST_F(CustdemoProgram, ADatabaseThatIsNotThere)
{
    start(false);
    EXPECT_EQ(play(std::string(open_dialog) + "answer ok\nclose\nanswer yes\n"), 0);
    EXPECT_EQ(failure(), "") << transcript();
    const std::string t = transcript();
    EXPECT_NE(t.find("box information \"Message from custdemo\": \"Error Code\\t: -329"), std::string::npos) << t;
    EXPECT_NE(t.find("Note\\t\\t: 'salesdb7' database must be present on the server.\""), std::string::npos) << t;
}

// The program itself, run once a step by a script: customer 101 inserted, selected and its
// city updated (Yes, Ok), deleted (Yes); after each run the server's file holds what the step
// did.  The runs' binary wire traces carry the statement texts byte for byte.
TEST_F(CustdemoProgram, TheProgramEndToEnd)
{
    start(true);
    const fs::path trace = dir / "trace";
    fs::create_directories(trace);
    env.set("SQLIDEBUG", "2:" + (trace / "wire").string());
    struct program_step {
        const char *what;
        std::string script;
        const char *said;     // the box the step ends with
        const char *stored;   // the server's row of 101 afterwards
    };
    const std::string fields = "type 1003 Ada\ntype 1004 Lovelace\ntype 1005 Analytical Engines\n"
                               "type 1006 12 St James's Sq\ntype 1008 London\ntype 1009 LN\n"
                               "type 1010 10001\ntype 1011 020-7946-0000\n";
    const program_step steps[] = {
        {"insert", std::string(open_dialog) + "type 1002 101\n" + fields + "click 1013\nanswer ok\n" + leave_program,
         "\"Inserted\"", "Ada|Lovelace|Analytical Engines|12 St James's Sq||London|LN|10001|020-7946-0000"},
        {"select and update the city",
         std::string(open_dialog) + "type 1002 101\nclick 1012\nexpect 1008 London         \nclick 1014\nanswer yes\n"
                                    "type 1008 Marlow\nclick 1017\nanswer ok\n" + leave_program,
         "\"Customer record updated\"", "Ada|Lovelace|Analytical Engines|12 St James's Sq||Marlow|LN|10001|020-7946-0000"},
        {"delete", std::string(open_dialog) + "type 1002 101\nclick 1015\nanswer yes\nanswer ok\n" + leave_program,
         "\"Customer record deleted\"", ""},
    };
    int n = 0;
    for (const program_step &s : steps) {
        SCOPED_TRACE(s.what);
        const fs::path script = dir / ("step" + std::to_string(++n) + ".script");
        const fs::path said = dir / ("step" + std::to_string(n) + ".transcript");
        std::ofstream(script) << s.script;
        const std::string cmd = "VELMKIT_UI_SCRIPT='" + script.string() + "' VELMKIT_UI_TRANSCRIPT='" + said.string() +
                                "' '" + CUSTDEMO_PROGRAM + "' >'" + (dir / "out").string() + "' 2>&1";
        const int rc = std::system(cmd.c_str());
        std::ifstream in(said);
        const std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(rc, 0) << t;
        EXPECT_NE(t.find(s.said), std::string::npos) << t;
        EXPECT_EQ(stored_row(101), s.stored);
    }
    std::string traced;
    for (const auto &e : fs::directory_iterator(trace)) {
        std::ifstream in(e.path(), std::ios::binary);
        traced.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    for (const char *text :
         {" insert into customer ( customer_num , fname , lname , company , address1 , address2 , city , state ,"
          " zipcode , phone ) values ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? )",
          " select customer_num , fname , lname , company , address1 , address2 , city , state , zipcode , phone "
          "from customer where customer_num = ?",
          " update customer set ( fname , lname , company , address1 , address2 , city , state , zipcode , phone ) "
          "= ( ? , ? , ? , ? , ? , ? , ? , ? , ? ) where customer_num = ?",
          " delete from customer where customer_num = ?"})
        EXPECT_NE(traced.find(text), std::string::npos) << text;
}

} // namespace
