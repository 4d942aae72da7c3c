// notesview: the release-notes viewer.  A single-document program whose frame holds a tree of
// the kit's note files found in the installation's release directory, left, and the chosen
// file's text in a fixed-pitch font, right; the text scrolls by keys and the wheel and prints
// with a page layout of 81 columns.
#ifndef NOTESVIEW_APP_H
#define NOTESVIEW_APP_H

#include "platform/ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace notesview {

// Commands of the menus and the tool bar.
enum : int32_t {
    file_new = 0xE100,
    file_open = 0xE101,
    file_save = 0xE103,
    file_save_as = 0xE104,
    file_print_setup = 0xE106,
    file_print = 0xE107,
    file_print_preview = 0xE109,
    file_mru_first = 0xE110,
    edit_copy = 0xE122,
    edit_cut = 0xE123,
    edit_paste = 0xE125,
    app_about = 0xE140,
    app_exit = 0xE141,
    view_toolbar = 0xE800,
    view_status_bar = 0xE801,
};

// Resource numbers: the document template's string, tool bar and menu, and the About box.
enum : uint32_t { template_resource = 128, about_dialog = 100 };

// The views' numbers in the frame's splitter.
enum : int32_t { tree_pane = PLAT_UI_PANE_FIRST, text_pane = PLAT_UI_PANE_FIRST + 1 };

constexpr int32_t document_width = 11520;
constexpr int32_t tree_width = 128;

// The document: the table of known note files (13 pairs of upper-case file name and title)
// and the lines of the file shown.
class VmrtDoc {
public:
    VmrtDoc();
    static constexpr int32_t rows = 13;
    const std::string &file_name(int32_t row) const { return table_[2 * row]; }
    const std::string &title(int32_t row) const { return table_[2 * row + 1]; }
    // The row whose file name equals the upper-cased name, or -1.
    int32_t row_of_file(const std::string &upper_name) const;
    // The row whose title equals the text, or -1.
    int32_t row_of_title(const std::string &title) const;

    // Reads every line of the file (none when it cannot be opened); the title becomes its
    // name in upper case.
    void load(const std::string &path);
    std::vector<std::string> lines;
    std::string title_text;

private:
    std::vector<std::string> table_; // 26 entries: file name, title
};

// The installation directory (the stored VELMORTADIR, else "..") and the release directory
// below it, ending with "/".
std::string installation_directory();
std::string release_directory(const std::string &installation);

// The tree view: the release directory, its search and the choice of an item.
class TreeView {
public:
    plat_hwnd hwnd = 0;
    std::string release_dir;
    // The first update: the titles of the known files found, in directory order; the first
    // file found (known or not) is shown.
    void initial_update();
    void selection_changed(int32_t index);
};

// The text view: the shown file's lines in "Fixedsys", the keys and the wheel, printing.
class TextView {
public:
    plat_hwnd hwnd = 0;
    int32_t lines = 0;
    int32_t char_width = 8;
    int32_t line_height = 16;
    int32_t x = 0, y = 0;
    // Printing.
    int32_t lines_per_page = 0;
    int32_t print_line_height = 0;
    int32_t left_margin = 0;
    int32_t ruler_width = 0;

    void update(const std::string &path); // shows the file
    void draw();
    void key(int32_t code);
    void wheel(int32_t delta);
    void begin_printing(plat_ui_print_info *p);
    void print_page(plat_ui_print_info *p, int32_t page);

private:
    void scroll_within();
};

// The main frame: tool bar, status bar, trimmed menus and the splitter with the two views.
class CMainFrame {
public:
    plat_hwnd hwnd = 0;
    bool create(); // the frame's creation steps
    void set_title(const std::string &doc_title);
};

// The program's one document, frame and views.
struct app {
    VmrtDoc doc;
    CMainFrame frame;
    TreeView tree;
    TextView text;
    std::string app_title;
};
app &the_app();

// Announces a path to the views: the text view shows it and the document's title follows.
void announce(const std::string &path);

// The program: the frame made, the tree's first update and a file named on the command line
// opened (start: 0, or the exit status), then the messages run until the frame goes; the
// exit status.
int start(int argc, char **argv);
int run(int argc, char **argv);

extern const plat_ui_menu main_menu;
extern const plat_ui_menu_item toolbar_buttons[];
extern const int32_t toolbar_button_count;

} // namespace notesview

#endif
