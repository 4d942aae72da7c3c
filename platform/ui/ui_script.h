// The scripted face: a script of steps plays the user, and a transcript records every box,
// dialog, sheet page and chosen control text.  One step a line: a verb, a target and the rest
// of the line as its argument (\t, \n and \\ escaped); blank lines and lines from '#' are
// passed over.
//   type ID TEXT      the text typed into an edit or a writable combo (cut at its limit)
//   choose ID TEXT    the item chosen in a combo or list box
//   check ID 0|1      a check box set
//   check ID 0|1 ITEM the check box of a list's item set (a list with PLAT_UI_CHECKBOXES)
//   click ID          a button (ok, cancel, apply and help name a sheet's or dialog's own)
//   key ID KEY        a key (F1, RETURN, ESCAPE, TAB, LEFT, UP, RIGHT, DOWN, DELETE, BACK)
//                     or a character to a control; F1 on a control without a procedure
//                     goes to its dialog or page as PLAT_UI_HELP; UP and DOWN step an
//                     up-down control; DOWN opens a combo's list (PLAT_UI_DROPDOWN)
//   page N            a sheet's page N (from 1) shown
//   answer BUTTON     the next box answered: ok, cancel, yes or no
//   file NAME|cancel  the next file dialog answered
//   filehelp          the next file dialog's Help button pressed (before its answer)
//   expect ID TEXT    the control shows TEXT, or the run fails
//   enabled ID 0|1    the control is disabled (0) or enabled (1), or the run fails
//   close             the dialog or sheet closed as with Cancel; a frame asked to close
//   menu N            a frame's menu command N chosen
//   endsession        a frame asked whether the session may end
//   destroy           a frame destroyed
//   drop PATH         a file dropped on a frame (the rest of the line)
//   size CX CY        a frame's client area resized
// On a frame, key, choose and expect name a view of its splitter by number (0xE900 and up):
//   key ID KEY        a key to the view (also PAGEUP, PAGEDOWN, HOME, END)
//   choose ID TEXT    a tree view's item chosen
//   wheel ID DELTA    the wheel turned over a scroll view (120 a notch, negative toward the user)
//   expect ID TEXT    a tree view's chosen item, or a scroll view's position "X Y"
// A window the script does not answer, or a step that does not apply, fails the run, naming
// the step or the window.
#ifndef PLATFORM_UI_UI_SCRIPT_H
#define PLATFORM_UI_UI_SCRIPT_H

#include "ui_model.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kit_ui {

struct step {
    std::string verb;
    std::string target;
    std::string arg;
    int32_t line = 0;
    std::string source;   // the line as written
};

// The steps of a script text; false with the reason (naming the line) when a line is no step.
bool parse_script(const std::string &text, std::vector<step> &out, std::string &error);

class script_face : public player {
public:
    // exit_on_failure: a failed run ends the process with status 3 (a script run by a program);
    // else the failure is kept and the open windows end with -1 (a test's driver).  Lines of
    // the transcript also go to out when it is not null.
    script_face(std::vector<step> steps, bool exit_on_failure, std::FILE *out);

    void modal(window &w) override;
    int32_t box(const box_request &b) override;
    bool file(const plat_ui_file_request &r, std::string &chosen) override;
    void help(const std::string &line, const std::string &text) override;
    void draw(const window &w, const draw_op &op) override;
    void note(const std::string &line) override;
    bool failed() const override { return !failure_.empty(); }
    bool play(window &top, actor &a) override;

    const std::string &transcript() const { return transcript_; }
    const std::string &failure() const { return failure_; }
    // The steps not used yet.
    size_t steps_left() const { return steps_.size() - next_; }

private:
    const step *take();
    void fail(const std::string &why);
    void line(const std::string &text);
    // One step on the innermost window; false when it does not apply (the run has failed).
    bool apply(const step &s, window &top, actor &a);
    bool apply_to_control(const step &s, window &container, window &top, actor &a);
    bool apply_to_frame(const step &s, window &frame, actor &a);
    bool apply_to_view(const step &s, window &view);
    std::string where(const step &s) const;

    std::vector<step> steps_;
    size_t next_ = 0;
    bool exit_on_failure_;
    std::FILE *out_;
    std::string transcript_;
    std::string failure_;
};

} // namespace kit_ui

#endif
