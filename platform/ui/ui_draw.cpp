// Drawing calls of a registered class's paint, handed to the face as operations.
#include "ui_model.h"

#include <cstdio>

using namespace kit_ui;

namespace {

void op(plat_hwnd w, const std::string &text)
{
    face *f = current_face();
    window *x = find(w);
    if (f != nullptr && x != nullptr)
        f->draw(*x, text);
}

std::string colour_text(uint32_t colour)
{
    char c[8];
    std::snprintf(c, sizeof c, "#%06x", colour & 0xFFFFFFu);
    return c;
}

std::string box_text(int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) + " " + std::to_string(cy);
}

// The fixed-pitch font every face draws text in: 8 by 16 pixels, ascent 12.
constexpr plat_ui_text_metrics fixed_font{16, 12, 8};

} // namespace

extern "C" {

void plat_ui_fill_rect(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colour)
{
    op(w, "fill " + box_text(x, y, cx, cy) + " " + colour_text(colour));
}

void plat_ui_frame_rect(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colour)
{
    op(w, "frame " + box_text(x, y, cx, cy) + " " + colour_text(colour));
}

void plat_ui_sunken_edge(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    op(w, "sunken " + box_text(x, y, cx, cy));
}

void plat_ui_set_pen(plat_hwnd w, uint32_t colour, int32_t width)
{
    op(w, "pen " + colour_text(colour) + " " + std::to_string(width));
}

void plat_ui_line(plat_hwnd w, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    op(w, "line " + box_text(x1, y1, x2, y2));
}

void plat_ui_draw_text(plat_hwnd w, int32_t x, int32_t y, const char *text, int32_t count, uint32_t colour)
{
    std::string t;
    if (text != nullptr)
        t = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    op(w, "text " + std::to_string(x) + " " + std::to_string(y) + " " + quoted(t) + " " + colour_text(colour));
}

void plat_ui_get_text_metrics(plat_hwnd, plat_ui_text_metrics *m)
{
    if (m != nullptr)
        *m = fixed_font;
}

void plat_ui_caret(plat_hwnd w, int32_t shown, int32_t x, int32_t y)
{
    op(w, shown != 0 ? "caret " + std::to_string(x) + " " + std::to_string(y) : std::string("caret off"));
}

void plat_ui_beep(void)
{
    if (face *f = current_face(); f != nullptr)
        f->note("beep");
}

} // extern "C"
