// The two views: the tree of note titles and the text of the chosen file, with its keys, the
// wheel, drawing and printing.
#include "notesview_app.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace notesview {

namespace {

// Fills the tree from the release directory and shows, scrolls and prints one file's lines. A
// selection in the tree, like the first file found, goes through announce() to TextView::update(),
// which loads the shared document and sets the line count and font measures. Drawing, scrolling
// and printing then work from those values, so update() has to come before them. Positions are in
// pixels, with line i at i times line_height.
std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Whether a name matches "*.txt" as the file search does: the extension in any case.
bool txt_name(const std::string &name)
{
    // The length is tested first because size() - 4 would wrap round on a shorter name. A file
    // called just ".txt" passes.
    return name.size() >= 4 && upper(name.substr(name.size() - 4)) == ".TXT";
}

// 81 characters wide; begin_printing() measures it to centre the text block on the page.
const char ruler[] = "---------1---------2---------3---------4---------5---------6---------7---------8-";

} // namespace

void TreeView::initial_update()
{
    app &a = the_app();
    release_dir = release_directory(installation_directory());
    plat_ui_reset_items(hwnd);
    std::string first;
    std::error_code ec;
    // The error_code forms do not throw: a missing directory skips the loop, and announce() then
    // gets an empty path, which shows as "Untitled".
    for (std::filesystem::directory_iterator it(release_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A separate code, so that a failed type query on one entry does not end the whole search.
        std::error_code type_ec;
        if (!txt_name(name) || it->is_directory(type_ec))
            continue;
        // Taken before the table lookup, so the file shown first may be one the tree does not
        // list.
        if (first.empty())
            first = release_dir + name;
        const int32_t row = a.doc.row_of_file(upper(name));
        if (row >= 0)
            plat_ui_add_item(hwnd, a.doc.title(row).c_str());
    }
    announce(first);
}

void TreeView::selection_changed(int32_t index)
{
    char text[255];
    plat_ui_item_text(hwnd, index, text, sizeof text);
    const app &a = the_app();
    // A text that matches no title leaves the pane as it was.
    const int32_t row = a.doc.row_of_title(text);
    // The path is the release directory and the table's own file name, never the item's text.
    if (row >= 0)
        announce(release_dir + a.doc.file_name(row));
}

void TextView::update(const std::string &path)
{
    app &a = the_app();
    a.doc.load(path);
    lines = static_cast<int32_t>(std::min<size_t>(a.doc.lines.size(), INT32_MAX));
    // The screen font "Fixedsys" of height 12: the stand-in's fixed-pitch screen font.
    plat_ui_text_metrics m{};
    plat_ui_get_text_metrics(hwnd, &m);
    // The fallbacks keep line_height above zero, since draw() divides by it.
    line_height = m.height > 0 ? m.height : 16;
    char_width = m.char_width > 0 ? m.char_width : 8;
    const int64_t height = int64_t{lines} * line_height;
    plat_ui_set_scroll_sizes(hwnd, document_width, static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)));
    x = 0;
    y = 0;
    plat_ui_scroll_to(hwnd, 0, 0);
    a.frame.set_title(path.empty() ? std::string() : a.doc.title_text);
}

void TextView::draw()
{
    const app &a = the_app();
    int32_t view_x = 0, view_y = 0, cx = 0, cy = 0;
    plat_ui_scroll_position(hwnd, &view_x, &view_y);
    plat_ui_client_size(hwnd, &cx, &cy);
    // Only the lines inside the client area are drawn, cut at the document's width.
    const size_t fit = static_cast<size_t>(document_width / std::max(char_width, 1));
    const int64_t first = view_y / line_height;
    const int64_t last = (int64_t{view_y} + cy) / line_height;
    for (int64_t i = std::max<int64_t>(first, 0); i <= last && i < lines; ++i) {
        const std::string &l = a.doc.lines[static_cast<size_t>(i)];
        plat_ui_draw_text(hwnd, 0, static_cast<int32_t>(i * line_height), l.data(),
                          static_cast<int32_t>(std::min(l.size(), fit)), 0x000000);
    }
}

// For 100 lines of 16 pixels y may reach 1,584, and with no lines it stays 0. The view can stop
// sooner, at 1,120 in a pane 480 high, so key() and wheel() read the position back before they
// move.
void TextView::scroll_within()
{
    // x within 0 and the document's width, y within 0 and the last line's top.
    const int64_t max_y = std::max<int64_t>(0, int64_t{line_height} * (int64_t{lines} - 1));
    x = std::clamp(x, 0, document_width);
    y = static_cast<int32_t>(std::clamp<int64_t>(y, 0, max_y));
    plat_ui_scroll_to(hwnd, x, y);
}

void TextView::key(int32_t code)
{
    app &a = the_app();
    if (code == PLAT_UI_VK_TAB) {
        plat_ui_set_active_view(a.frame.hwnd, a.tree.hwnd);
        return;
    }
    int32_t cx = 0, cy = 0;
    plat_ui_client_size(hwnd, &cx, &cy);
    // The keys move from where the view is.
    plat_ui_scroll_position(hwnd, &x, &y);
    // Held in 64 bits so that the sums below cannot overflow before they are clamped.
    int64_t nx = x, ny = y;
    switch (code) {
    case PLAT_UI_VK_DOWN: ny += line_height; break;
    case PLAT_UI_VK_UP: ny -= line_height; break;
    // In a pane 480 high with 16-pixel lines, Page Down moves 224 and Page Up 256.
    case PLAT_UI_VK_NEXT: ny += cy / 2 - line_height; break;
    case PLAT_UI_VK_PRIOR: ny -= cy / 2 + line_height; break;
    case PLAT_UI_VK_HOME: nx = 0; ny = 0; break;
    // 100 lines of 16 in that pane give 16 x 98 - 480 = 1,088. A short file gives a negative
    // value, which scroll_within() raises to 0.
    case PLAT_UI_VK_END: ny = int64_t{line_height} * (int64_t{lines} - 2) - cy; break;
    case PLAT_UI_VK_RIGHT: nx += line_height; break;
    case PLAT_UI_VK_LEFT: nx -= line_height; break;
    default: return;
    }
    x = static_cast<int32_t>(std::clamp<int64_t>(nx, INT32_MIN, INT32_MAX));
    y = static_cast<int32_t>(std::clamp<int64_t>(ny, INT32_MIN, INT32_MAX));
    scroll_within();
}

void TextView::wheel(int32_t delta)
{
    plat_ui_scroll_position(hwnd, &x, &y);
    // Only the sign of delta counts, one line a message; the addition is capped so that y cannot
    // overflow.
    y = delta < 0 ? (y > INT32_MAX - line_height ? INT32_MAX : y + line_height) : y - line_height;
    scroll_within();
}

// Sets the measures print_page() relies on, so it must run first. At 600 dots an inch the font
// height is -(600 x 10 / 72) = -83.
void TextView::begin_printing(plat_ui_print_info *p)
{
    // "Courier New" at 10 points.
    const int32_t height = -(p->dpi_y * 10 / 72);
    plat_ui_font_metrics m{};
    plat_ui_print_font(p, "Courier New", height, 400, &m);
    print_line_height = std::max(m.height + m.external_leading, 1);
    ruler_width = plat_ui_print_text_width(p, ruler, -1);
    // One line's height is left free: a page of 1,000 with lines of 50 holds 19.
    lines_per_page = std::max((p->page_cy - print_line_height) / print_line_height, 1);
    // Rounds up, so 41 lines at 20 a page need 3 pages; the clamp below gives an empty document
    // one page.
    const int64_t pages = (int64_t{lines} + lines_per_page - 1) / lines_per_page;
    p->pages = static_cast<int32_t>(std::clamp<int64_t>(pages, 1, INT32_MAX));
    left_margin = std::max((p->page_cx - ruler_width) / 2, 0);
}

void TextView::print_page(plat_ui_print_info *p, int32_t page)
{
    const app &a = the_app();
    // Pages count from 1: with 60 lines a page, page 2 starts at index 60.
    const int64_t first = int64_t{page - 1} * lines_per_page;
    const int64_t end = std::min<int64_t>(first + lines_per_page, lines);
    for (int64_t k = first; k < end; ++k) {
        const std::string &l = a.doc.lines[static_cast<size_t>(k)];
        plat_ui_print_text(p, left_margin, static_cast<int32_t>((k - first) * print_line_height), l.data(),
                           static_cast<int32_t>(std::min<size_t>(l.size(), INT32_MAX)));
    }
}

void announce(const std::string &path) { the_app().text.update(path); }

} // namespace notesview
