// Property sheets through the scripted face: pages made when first shown, a page that refuses
// to be left, changed marks that enable Apply, the order pages are applied in, a refused
// apply, Cancel after an Apply, and hidden buttons.
#include "ui_fixture.h"

#include <algorithm>

namespace {

using namespace ui_test;

// Drives a three-page property sheet with short scripts and checks what comes back: the sheet's
// result, the failure text, the transcript and a log the pages write themselves. The shared page
// procedure appends a line to this log for each notification it names, and two flags make it
// refuse a leave or an apply. A test sets its flags first, then installs a script with play, then
// runs the sheet. In these tests 1 means something was applied, 0 a close with nothing applied,
// and -1 a script step that failed.
std::vector<std::string> log_lines;
bool refuse_leave = false;   // page 1 refuses to be left while its edit is empty
bool refuse_apply = false;   // page 2 refuses the apply

// Pages 1 and 2 share this row, so control 1 exists on both and a step such as "type 1 y" lands on
// whichever page is shown.
const plat_ui_control page_controls[] = {{1, PLAT_UI_EDIT, "", 4, 4, 100, 12, 0, nullptr}};
const plat_ui_template page_a = {101, nullptr, "Environment", 200, 100, 1, page_controls};
const plat_ui_template page_b = {102, nullptr, "Server", 200, 100, 1, page_controls};
const plat_ui_template page_c = {103, nullptr, "About", 200, 100, 0, nullptr};

// Each page keeps its number, given at its INIT, with its window.
intptr_t page_proc(plat_hwnd p, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    // The number must be stored before it is read below, or the "init" line would not carry it.
    if (msg == PLAT_UI_INIT)
        plat_ui_set_data(p, lparam);
    const intptr_t number = plat_ui_get_data(p);
    const std::string who = "page " + std::to_string(number);
    if (msg == PLAT_UI_INIT) {
        log_lines.push_back(who + " init");
    } else if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CHANGE) {
        plat_ui_page_changed(p, 1);
    } else if (msg == PLAT_UI_NOTIFY) {
        switch (wparam) {
        case PLAT_UI_PSN_SETACTIVE: log_lines.push_back(who + " active"); break;
        case PLAT_UI_PSN_KILLACTIVE:
            log_lines.push_back(who + " leave");
            // The number is tested before the edit is looked up, because page 3 has no control 1.
            // Returning 1 refuses the leave and 0 allows it.
            return refuse_leave && number == 1 && plat_ui_text_length(plat_ui_item(p, 1)) == 0 ? 1 : 0;
        case PLAT_UI_PSN_APPLY:
            log_lines.push_back(who + " apply");
            return refuse_apply && number == 2 ? 1 : 0;
        case PLAT_UI_PSN_RESET: log_lines.push_back(who + " reset"); break;
        case PLAT_UI_PSN_HELP: log_lines.push_back(who + " help"); break;
        default: break;
        }
    }
    return 0;
}

// The last field is the number the procedure receives at INIT. A title given here replaces the
// template's caption: page 2 appears as "Server Information", not "Server".
const plat_ui_page pages[] = {{&page_a, nullptr, page_proc, 1},
                              {&page_b, "Server Information", page_proc, 2},
                              {&page_c, nullptr, page_proc, 3}};

class Sheets : public Script {
protected:
    void SetUp() override
    {
        // The log and flags are globals that outlive a test, so each test starts by resetting
        // them.
        log_lines.clear();
        refuse_leave = refuse_apply = false;
    }
    intptr_t run(uint32_t flags = PLAT_UI_PSH_HASHELP)
    {
        const plat_ui_sheet s = {0, "Settings", "LINKSET_ICON", flags, 0, 3, pages};
        return plat_ui_property_sheet(&s);
    }
};

TEST_F(Sheets, PagesAreMadeWhenFirstShownAndAppliedInOrder)
{
    // Page 3 is made before page 2, yet both applies go 1, 2, 3: the order is that of the page
    // array. OK applies again although nothing changed after Apply.
    play("type 1 x\npage 3\npage 2\ntype 1 y\nclick apply\nclick ok\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(log_lines, (std::vector<std::string>{
                             "page 1 init", "page 1 active", "page 1 leave", "page 3 init", "page 3 active",
                             "page 3 leave", "page 2 init", "page 2 active",
                             // Apply: the page shown is asked first, then every page made, in order.
                             "page 2 leave", "page 1 apply", "page 2 apply", "page 3 apply",
                             "page 2 leave", "page 1 apply", "page 2 apply", "page 3 apply"}));
    const std::string t = transcript();
    EXPECT_NE(t.find("sheet \"Settings\" pages \"Environment\" \"Server Information\" \"About\"\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("page 2 \"Server Information\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("sheet \"Settings\" ended 1\n"), std::string::npos) << t;
}

TEST_F(Sheets, APageThatRefusesToBeLeftStays)
{
    refuse_leave = true;
    play("page 2\nexpect 1 \ntype 1 filled\npage 2\nclose\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(failure(), "");
    const std::string t = transcript();
    EXPECT_NE(t.find("page 1 stays\n"), std::string::npos) << t;
    EXPECT_NE(t.find("page 2 \"Server Information\"\n"), std::string::npos) << t;
    // Cancel resets the pages made, and nothing was applied.
    EXPECT_EQ(log_lines.back(), "page 2 reset");
}

TEST_F(Sheets, ApplyNeedsAChangedMark)
{
    play("click apply\n");
    EXPECT_EQ(run(), -1);
    EXPECT_NE(failure().find("Apply is not enabled"), std::string::npos) << failure();
    // After an Apply the marks are cleared again.
    play("type 1 a\nclick apply\nclick apply\n");
    // Step 3 is the second "click apply"; the first one succeeded because typing had set the mark.
    EXPECT_EQ(run(), -1);
    EXPECT_NE(failure().find("step 3"), std::string::npos) << failure();
}

TEST_F(Sheets, ARefusedApplyShowsThePageAndTheSheetStays)
{
    refuse_apply = true;
    // Page 2 is visited first so that it is made and takes part in the apply. Page 1's edit holds
    // "a" by then, so expecting an empty control 1 passes only if the refusal brought page 2
    // forward.
    play("page 2\npage 1\ntype 1 a\nclick ok\nexpect 1 \nclose\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(failure(), "");
    const std::string t = transcript();
    EXPECT_NE(t.find("apply refused by page 2\n"), std::string::npos) << t;
}

TEST_F(Sheets, CancelAfterAnApplyReportsTheApply)
{
    play("type 1 a\nclick apply\nclose\n");
    EXPECT_EQ(run(), 1);
}

TEST_F(Sheets, HiddenButtonsCannotBePressed)
{
    // The first row types before pressing Apply, so the button's absence is what fails, not a
    // missing changed mark. Help works the other way round: it is absent unless its flag is given.
    struct row {
        uint32_t flags;
        const char *script;
    } rows[] = {{PLAT_UI_PSH_NOAPPLY, "type 1 a\nclick apply\n"},
                {PLAT_UI_PSH_NOOK, "click ok\n"},
                {PLAT_UI_PSH_NOCANCEL, "close\n"},
                {0, "click help\n"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.script);
        play(r.script);
        EXPECT_EQ(run(r.flags), -1);
        EXPECT_NE(failure().find("the sheet has no"), std::string::npos) << failure();
    }
    // The log still holds lines from the four failed runs above, so it is searched, not compared
    // whole.
    play("click help\nclose\n");
    EXPECT_EQ(run(), 0);
    EXPECT_NE(std::find(log_lines.begin(), log_lines.end(), "page 1 help"), log_lines.end());
}

TEST_F(Sheets, PagesAndTheSheetAreFoundFromEachOther)
{
    static plat_hwnd sheet_seen = 0;
    static const auto proc = [](plat_hwnd p, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        if (msg == PLAT_UI_INIT && sheet_seen == 0) {
            sheet_seen = plat_ui_sheet_of(p);
            EXPECT_EQ(plat_ui_active_page(sheet_seen), -1);   // not shown before its INIT
        }
        return 0;
    };
    const plat_ui_page one[] = {{&page_a, nullptr, proc, 0}, {&page_b, nullptr, proc, 0}};
    // The start page counts from 0 while script steps count from 1: a start of 1 opens page 2, and
    // "page 1" then moves to the first.
    const plat_ui_sheet s = {0, "One", nullptr, 0, 1, 2, one};
    play("page 1\nclose\n");
    EXPECT_EQ(plat_ui_property_sheet(&s), 0);
    // Shows that an INIT arrived; without one, the check inside the procedure would never have
    // run.
    EXPECT_NE(sheet_seen, 0u);
    EXPECT_NE(transcript().find("page 2 \"Server\"\npage 1 \"Environment\"\n"), std::string::npos)
        << transcript();
}

} // namespace
