// The Host Information page and its password field played by scripts on the run's state:
// the host entries shown with their password setting, the field turned on and off, typed,
// restored with Escape and handed over when the page is left; validation, adding, deleting;
// and the field's painting as the drawing calls record it.
#include "linkset_fixture.h"
#include "linkset_password.h"
#include "linkset_texts.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {

using namespace linkset_test;

// What the page showed after each choice in its host or setting box: the host, whether the
// password field is enabled and greyed, the setting chosen, and the field's length.
struct field_seen {
    std::string host;
    bool enabled;
    bool greyed;
    std::string setting;
    size_t length;
};
// A function-local list, because the page procedure that fills it is a plain function and has no
// fixture to write to. fresh() empties it.
std::vector<field_seen> &seen_fields()
{
    static std::vector<field_seen> s;
    return s;
}

std::string item_text(plat_hwnd page, int32_t id)
{
    char buf[512];
    plat_ui_get_text(plat_ui_item(page, id), buf, sizeof buf);
    return buf;
}

// Stands in for host_proc in the sheet. The real procedure runs first, so the record shows the
// page after it has dealt with the choice. Only a choice in box 312 or 313 is recorded; typing a
// host name adds nothing.
intptr_t watched_hosts(plat_hwnd page, uint32_t msg, uintptr_t w, intptr_t l)
{
    const intptr_t r = linkset::host_proc(page, msg, w, l);
    const int32_t id = PLAT_UI_COMMAND_ID(w);
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_CODE(w) == PLAT_UI_CHOICE && (id == 312 || id == 313)) {
        const plat_hwnd field = plat_ui_item(page, 404);
        const linkset::password_field_facts f = linkset::password_facts(field);
        seen_fields().push_back(
            {item_text(page, 312), plat_ui_is_enabled(field) != 0, f.greyed, item_text(page, 313), f.length});
    }
    return r;
}

class LinksetHosts : public LinksetEditor {
protected:
    void SetUp() override
    {
        LinksetEditor::SetUp();
        env_.set("VELMKIT_PASSWORD_KEYFILE", dir_.str() + "/password.key");
        // The dialog template names the password field by its class, so the class must be
        // registered before a page that holds the field is made.
        plat_ui_register_class(linkset::password_class, linkset::password_field_proc);
        ASSERT_TRUE(linkset::load_resources(run()));
    }
    void TearDown() override
    {
        // The state outlives the test because it belongs to the process, so its configuration, its
        // unsaved mark and its current host are cleared here, before the base takes its own things
        // down.
        linkset::free_all(run());
        run().protocols_unsaved = false;
        run().current_host[0] = '\0';
        LinksetEditor::TearDown();
    }
    static linkset::state &run() { return linkset::the_state(); }

    // A registry of its own with three hosts: one that asks (and wrongly holds a password),
    // one without a password, one with a stored password.
    void fresh()
    {
        // The number makes a directory for each call, h1, h2 and so on, so several rows in one
        // test start from separate registries and see nothing of each other's changes.
        static int n = 0;
        const std::string d = dir_.str() + "/h" + std::to_string(++n);
        std::filesystem::create_directories(d);
        env_.set(PLAT_REGISTRY_DIR_ENV, d);
        rec() = recorder{};
        seen_fields().clear();
        // The configuration of the row before is released and its current host forgotten, or the
        // next sheet would open on a host chosen by an earlier script.
        linkset::free_all(run());
        run().calls = recording_calls();
        run().current_host[0] = '\0';
        put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
        // Written straight through cfgreg, which stores the password in spite of the Y. The tests
        // rely on this to show that the editor drops it.
        put_host("ya", "u1", "leak", "Y");
        put_host("no", "u2", "", "N");
        put_host("pw", "u3", "stored-pw", "P");
    }

    // The registry loaded, then the sheet of the Host Information page (1) and About (2)
    // played by the script; the sheet's result.
    intptr_t sheet(const std::string &script)
    {
        // The load runs under an empty script, so a box shown there fails the test. The calls it
        // makes are cleared away before the script of the page begins.
        play("");
        EXPECT_TRUE(linkset::load_at_start(run(), 0));
        rec().calls.clear();
        play(script);
        const plat_ui_page pages[] = {
            {plat_ui_find_template(run().texts, 103, nullptr), "Host Information", watched_hosts, 2},
            {plat_ui_find_template(run().texts, 104, nullptr), "About", linkset::about_proc, 3},
        };
        const plat_ui_sheet s{0, "Velmkit Settings", "", PLAT_UI_PSH_HASHELP, 0, 2, pages};
        const intptr_t result = plat_ui_property_sheet(&s);
        // Done once the sheet has closed, so that the next sheet does not start from what the page
        // remembered of this one.
        linkset::forget_host_page();
        return result;
    }
    std::string setting(uint32_t number) const { return linkset::text_of(run(), number); }
};

// Turns a text into one key step for each character, as "ab" into "key 404 a" and "key 404 b". The
// characters pass through the field one by one as if typed, which "type" steps are not used for
// here.
std::string keys(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += std::string("key 404 ") + c + "\n";
    return out;
}

// The page's edge cases, each a script on a fresh registry, with what the registry holds
// afterwards.
TEST_F(LinksetHosts, TheHostPagesEdgeCases)
{
    // The choices are picked by their texts from the library, so the scripts hold when the wording
    // changes. They stand for the letters Y, N and P.
    const std::string ask = setting(708), none = setting(709), stored = setting(710);
    const std::string eighteen = "abcdefghijklmnopqr";
    struct row {
        const char *what;
        // A function, not a text, so that the script is put together in the loop; check is then
        // given the transcript of that one run.
        std::function<std::string()> script;
        std::function<void(const std::string &transcript)> check;
    };
    const row rows[] = {
        {"a Y or N host never keeps a password: the load empties it, and so does leaving",
         [&] { return "choose 312 ya\ntype 303 u1b\nclick apply\nchoose 312 pw\nchoose 313 " + ask + "\nclick apply\nclose\n"; },
         [&](const std::string &) {
             const reg_netrc_entry ya = host_of("ya");
             EXPECT_STREQ(ya.password, "");
             EXPECT_STREQ(ya.user, "u1b");
             const reg_netrc_entry pw = host_of("pw");
             EXPECT_STREQ(pw.password, "") << "choosing Y empties the password";
             EXPECT_STREQ(pw.ask, "Y");
         }},
        {"choosing another host turns the field on or off by its letter",
         [&] { return "choose 312 pw\nchoose 312 ya\nchoose 312 no\nchoose 312 pw\nclose\n"; },
         [&](const std::string &) {
             const std::vector<std::pair<std::string, bool>> want = {{"pw", true}, {"ya", false}, {"no", false}, {"pw", true}};
             // Four choices must give four records, no more: moving between hosts does not make
             // the page report a choice by itself.
             ASSERT_EQ(seen_fields().size(), want.size());
             for (size_t i = 0; i < want.size(); ++i) {
                 EXPECT_EQ(seen_fields()[i].host, want[i].first);
                 EXPECT_EQ(seen_fields()[i].enabled, want[i].second) << i;
                 EXPECT_EQ(seen_fields()[i].greyed, !want[i].second) << i;
                 // True for pw as well, which has a stored password: the field does not take it in
                 // as typed text, so its length gives nothing away.
                 EXPECT_EQ(seen_fields()[i].length, 0u) << "the field starts empty";
             }
             EXPECT_EQ(seen_fields()[0].setting, stored);
             EXPECT_EQ(seen_fields()[1].setting, ask);
             EXPECT_EQ(seen_fields()[2].setting, none);
         }},
        {"18 characters are taken, the 19th only beeps",
         [&] { return "choose 312 no\nchoose 313 " + stored + "\n" + keys(eighteen + "s") + "click apply\nclose\n"; },
         [&](const std::string &t) {
             EXPECT_EQ(host_of("no").password, eighteen);
             EXPECT_STREQ(host_of("no").ask, "P");
             const size_t last = t.rfind("  key 404 *\n");
             ASSERT_NE(last, std::string::npos);
             // The first beep of the whole transcript is the same as the first one after the last
             // key, so none of the 18 keys before it beeped.
             EXPECT_EQ(t.find("beep\n"), t.find("beep\n", last)) << "one beep, after the 19th key";
             EXPECT_NE(t.find("beep\n", last), std::string::npos) << t;
         }},
        {"Escape after typing restores the stored password; leaving stores it again",
         [&] { return "choose 312 pw\ntype 303 u3b\n" + keys("xy") + "key 404 ESCAPE\nclick apply\nclose\n"; },
         [&](const std::string &) {
             EXPECT_STREQ(host_of("pw").password, "stored-pw");
             EXPECT_STREQ(host_of("pw").user, "u3b");
         }},
        {"a change without the password typed again shows 612 and the page stays",
         [&] { return "choose 312 pw\ntype 303 u3b\nclick apply\nanswer ok\n" + keys("new") + "click apply\nclose\n"; },
         [&](const std::string &t) {
             EXPECT_NE(t.find("box stop \"Linkset32\": \"Type the password, or choose another password setting.\""),
                       std::string::npos)
                 << t;
             EXPECT_STREQ(host_of("pw").password, "new");
         }},
        {"Backspace closes the gap before the caret",
         [&] { return "choose 312 pw\n" + keys("abc") + "key 404 LEFT\nkey 404 BACK\nkey 404 RIGHT\nkey 404 RIGHT\n" + keys("d") + "click apply\nclose\n"; },
         [&](const std::string &) { EXPECT_STREQ(host_of("pw").password, "acd"); }},
        {"an empty user shows 614",
         [&] { return "choose 312 no\ntype 303 \nclick apply\nanswer ok\ntype 303 u2\nclick apply\nclose\n"; },
         [&](const std::string &t) {
             EXPECT_NE(t.find("\"Host and user name must both be filled in.\" [ok] -> ok\n"), std::string::npos) << t;
         }},
        {"a new host is asked for (620); Cancel adds nothing, OK adds it",
         [&] {
             // The name and user are typed again after the cancel. The first answer must leave the
             // registry alone, the second adds a fourth live entry to the three of fresh().
             return "type 312 new\ntype 303 nu\nchoose 313 " + none + "\nclick apply\nanswer cancel\ntype 312 newer\ntype 303 nu\n"
                    "choose 313 " + none + "\nclick apply\nanswer ok\nclose\n";
         },
         [&](const std::string &t) {
             EXPECT_NE(t.find("\"Add this host entry?\" [ok cancel] -> cancel"), std::string::npos) << t;
             reg_netrc_entry e{};
             e.size = sizeof e;
             std::strcpy(e.host, "new");
             // Read directly instead of with host_of, which reports a failure when the entry is
             // not there.
             EXPECT_NE(VelmRegNetrcEx(CFGREG_OP_READ, &e), 0);
             EXPECT_STREQ(host_of("newer").ask, "N");
             EXPECT_EQ(run().host_live, 4);
         }},
        {"a name in another case updates the stored entry",
         [&] { return "choose 312 no\ntype 312 NO\ntype 303 other\nclick apply\nclose\n"; },
         [&](const std::string &) {
             EXPECT_STREQ(host_of("no").user, "other");
             EXPECT_EQ(run().host_live, 3);
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fresh();
        // The result is 0 or more when the sheet ran, and differs between the rows by whether
        // something was stored, so only a negative one is a failure.
        EXPECT_EQ(sheet(r.script()) >= 0, true);
        EXPECT_EQ(failure(), "") << transcript();
        const std::string t = transcript();
        r.check(t);
        // No password, stored or typed, is ever in a transcript.
        for (const char *secret : {"stored-pw", "leak", "abcdefghijklmnopqr", "xy\n", "acd"})
            EXPECT_EQ(t.find(secret), std::string::npos) << secret << "\n" << t;
    }
}

TEST_F(LinksetHosts, DeletesActAtOnceAndFreeTheirSlot)
{
    const std::string none = setting(709);
    // Cancel at 623 keeps the entry.
    fresh();
    // The result is 0 because the script ends without a change.
    EXPECT_EQ(sheet("choose 312 no\nclick 406\nanswer cancel\nclose\n"), 0);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_NE(transcript().find("\"Delete this host entry?\" [ok cancel] -> cancel"), std::string::npos);
    EXPECT_STREQ(host_of("no").user, "u2");

    fresh();
    // The first answer confirms the deletion and the second closes the box that reports it. The
    // page must then have moved on to the first host, ya, before a new entry is typed in.
    const std::string script = "choose 312 no\nclick 406\nanswer ok\nanswer ok\nexpect 312 ya\nexpect 303 u1\n"
                               "type 312 fourth\ntype 303 u4\nchoose 313 " + none + "\nclick apply\nanswer ok\nclose\n";
    EXPECT_EQ(sheet(script), 1);
    EXPECT_EQ(failure(), "") << transcript();
    EXPECT_NE(transcript().find("box information \"Linkset32\": \"The host entry no has been deleted.\""),
              std::string::npos)
        << transcript();
    reg_netrc_entry gone{};
    gone.size = sizeof gone;
    std::strcpy(gone.host, "no");
    EXPECT_NE(VelmRegNetrcEx(CFGREG_OP_READ, &gone), 0) << "deleted at once";
    // The list keeps its length when an entry is deleted: index 1, where no stood, is taken by the
    // new entry. The live count goes from 3 to 2 and back to 3.
    ASSERT_EQ(run().hosts.size(), 3u);
    EXPECT_STREQ(run().hosts[1].host, "fourth") << "the deleted slot is reused";
    EXPECT_EQ(run().host_live, 3);
    EXPECT_STREQ(host_of("fourth").user, "u4");

    // While the protocol list is not stored, the page refuses.
    fresh();
    // Played without sheet(), because the mark has to be set between the load and the opening of
    // the page. The script has one answer only, for the refusal, so a question about the deletion
    // would fail it.
    play("");
    ASSERT_TRUE(linkset::load_at_start(run(), 0));
    run().protocols_unsaved = true;
    play("click 406\nanswer ok\nclose\n");
    const plat_ui_page pages[] = {{plat_ui_find_template(run().texts, 103, nullptr), "Host Information", linkset::host_proc, 2}};
    const plat_ui_sheet s{0, "Velmkit Settings", "", 0, 0, 1, pages};
    EXPECT_EQ(plat_ui_property_sheet(&s), 0);
    EXPECT_NE(transcript().find("Apply the settings first"), std::string::npos) << transcript();
    EXPECT_STREQ(host_of("no").user, "u2");
}

TEST_F(LinksetHosts, TheHelpMap)
{
    fresh();
    std::string script;
    // Pairs of a control and the help context that F1 opens on it. Several controls share a
    // context, so the test goes through each control and not each context.
    const std::vector<std::pair<int32_t, int32_t>> map = {{401, 2000}, {312, 2001}, {310, 2001}, {303, 2002},
                                                          {302, 2002}, {313, 2003}, {402, 2003}, {404, 2004},
                                                          {403, 2004}, {406, 2005}};
    for (const auto &[control, context] : map)
        script += "choose 312 pw\nkey " + std::to_string(control) + " F1\n";
    EXPECT_EQ(sheet(script + "click help\nclose\n"), 0);
    EXPECT_EQ(failure(), "") << transcript();
    // The popup has to follow its own key step directly, so a right context opened for the wrong
    // control is not accepted.
    for (const auto &[control, context] : map)
        EXPECT_NE(transcript().find("  key " + std::to_string(control) + " F1\nhelp popup " + std::to_string(context)),
                  std::string::npos)
            << control << "\n" << transcript();
    EXPECT_NE(transcript().find("help contents \"linkset32.hlp\" 1"), std::string::npos);
}

// The field's painting through the drawing calls, in a dialog of its own.
const plat_ui_control field_controls[] = {
    {404, PLAT_UI_CUSTOM, "", 10, 10, 130, 12, PLAT_UI_PASSWORD, "PasswordWClass"},
    {405, PLAT_UI_LABEL, "hint", 10, 30, 100, 8, PLAT_UI_HIDDEN, nullptr},
};
// The field is 130 by 12 in the template and is painted as 260 by 24, so a template unit is two
// drawing units in the paint lines checked below.
const plat_ui_template field_dialog = {900, nullptr, "Field", 150, 50, 2, field_controls};

// Whether the hint was shown while the field had the focus, and after it lost it.
bool hint_with_focus = false, hint_after = true;

// On opening, the field gets "kept" as the text that Escape brings back. On closing, the hint is
// looked at first with the focus on the field, then again after the focus has moved away, and only
// then does the dialog end.
intptr_t field_dialog_proc(plat_hwnd d, uint32_t msg, uintptr_t w, intptr_t)
{
    if (msg == PLAT_UI_INIT) {
        linkset::set_restore_text(plat_ui_item(d, 404), "kept");
        return 1;
    }
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(w) == PLAT_UI_IDCANCEL) {
        const plat_hwnd hint = plat_ui_item(d, 405);
        hint_with_focus = plat_ui_focus() == plat_ui_item(d, 404) && plat_ui_is_visible(hint) != 0;
        plat_ui_set_focus(hint);
        hint_after = plat_ui_is_visible(hint) != 0;
        plat_ui_end_dialog(d, 0);
    }
    return 0;
}

// The paint lines of the transcript after its last line that begins with `after`.
std::vector<std::string> last_paint(const std::string &t, const std::string &after)
{
    std::vector<std::string> out;
    size_t at = t.rfind(after);
    if (at == std::string::npos)
        return out;
    std::istringstream in(t.substr(at));
    std::string line;
    // Drops the line that was searched for, so reading starts at the first line after it.
    std::getline(in, line);
    // Stops at the first line that is neither a paint line of field 404 nor a beep, so the paint
    // of later steps is not mixed in. Beeps are passed over. The 13 characters cut off are the
    // prefix "  paint 404: ".
    while (std::getline(in, line) && (line.rfind("  paint 404: ", 0) == 0 || line == "beep"))
        if (line != "beep")
            out.push_back(line.substr(13));
    return out;
}

TEST_F(LinksetHosts, TheFieldsPainting)
{
    // This dialog has no Host Information page for the field to report to, so the first hook does
    // nothing and the second is left out.
    linkset::set_password_hooks({[](plat_hwnd, bool) {}, nullptr});
    const std::string blanks = "text 4 2 \"" + std::string(19, ' ') + "\" ";
    struct row {
        const char *what;
        std::string keys;
        std::string last_step;       // the paint after this step is checked
        std::string stars;
        // A character is 8 wide and the text starts at 4, so the caret stands at 4 + 8 times its
        // position: 3 characters give 28, and 7 give 60.
        int32_t caret_x;             // -1: no caret
        const char *colour;
    };
    // At least five asterisks are painted, so a short password does not show its length; the
    // caret, though, follows the real position. After seven characters and two Lefts it stands at
    // 5, which is 44. Escape brings back "kept", 4 characters, which gives 36 under five
    // asterisks.
    const row rows[] = {
        {"no text: five asterisks, the caret at the start", "key 404 LEFT\n", "  key 404 LEFT", "*****", 4, "#000000"},
        {"three characters: still five", keys("abc"), "  key 404 *", "*****", 28, "#000000"},
        {"seven characters: seven, the caret after them", keys("abcdefg"), "  key 404 *", "*******", 60, "#000000"},
        {"the caret moved back", keys("abcdefg") + "key 404 LEFT\nkey 404 LEFT\n", "  key 404 LEFT", "*******", 44, "#000000"},
        {"Escape: the restore text", keys("ab") + "key 404 ESCAPE\n", "  key 404 ESCAPE", "*****", 36, "#000000"},
        {"Return and space are no characters", keys("ab") + "key 404 RETURN\nkey 404  \n", "  key 404 *", "*****", 20, "#000000"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        play(r.keys + "close\n");
        EXPECT_EQ(plat_ui_dialog_box(&field_dialog, 0, field_dialog_proc, 0), 0);
        EXPECT_EQ(failure(), "") << transcript();
        const std::vector<std::string> p = last_paint(transcript(), r.last_step + "\n");
        // The order counts: the ground and frame come first, then a row of blanks, then the
        // asterisks over it, and the caret last.
        std::vector<std::string> want = {"fill 0 0 260 24 #ffffff", "pen #000000 1", "sunken 0 0 260 24",
                                         blanks + r.colour, "text 4 2 \"" + r.stars + "\" " + r.colour};
        if (r.caret_x >= 0)
            want.push_back("caret " + std::to_string(r.caret_x) + " 2");
        EXPECT_EQ(p, want) << transcript();
        // The restore text is shown as asterisks and must not appear in clear, not even after
        // Escape.
        EXPECT_EQ(transcript().find("kept"), std::string::npos);
        EXPECT_TRUE(hint_with_focus) << "hint 405 is shown while the field has the focus";
        EXPECT_FALSE(hint_after) << "and hidden when it loses it";
        EXPECT_NE(transcript().find("paint 404: caret off"), std::string::npos) << "the caret goes with the focus";
    }

    // The disabled look, and the field emptied by message 1124.
    play("close\n");
    // Prepares the field while the dialog opens: one character typed, then emptied, then greyed.
    // It then hands each message to field_dialog_proc, which still sets the restore text and ends
    // the dialog on closing.
    intptr_t (*const greyed)(plat_hwnd, uint32_t, uintptr_t, intptr_t) = [](plat_hwnd d, uint32_t msg, uintptr_t w,
                                                                             intptr_t l) -> intptr_t {
        if (msg == PLAT_UI_INIT) {
            const plat_hwnd f = plat_ui_item(d, 404);
            plat_ui_send(f, PLAT_UI_CHAR, 'a', 0);
            plat_ui_send(f, linkset::password_empty, 0, 0);
            plat_ui_send(f, linkset::password_greyed, 0, 0);
        }
        return field_dialog_proc(d, msg, w, l);
    };
    EXPECT_EQ(plat_ui_dialog_box(&field_dialog, 0, greyed, 0), 0);
    const std::string t = transcript();
    // The last fill of the field begins its last painting, so what is cut out from there shows the
    // final look and not an earlier, enabled one.
    const size_t at = t.rfind("fill 0 0 260 24");
    ASSERT_NE(at, std::string::npos);
    const std::string last = t.substr(at);
    // The frame and the text have different greys, #808080 and #7f7f7f, so the two are checked
    // apart.
    EXPECT_NE(last.find("pen #808080 1"), std::string::npos) << t;
    EXPECT_NE(last.find("text 4 2 \"*****\" #7f7f7f"), std::string::npos) << t;
    linkset::forget_password_fields();
}

} // namespace
