// Drawing calls of a registered class's paint, handed to the face as operations.
#include "ui_model.h"

#include <cstdio>

using namespace kit_ui;

namespace {

// The drawing calls below end here, all but the metrics and the beep. The operation is dropped
// silently when no face is current or the token finds no window, so a procedure may draw without
// testing for either.
void op(plat_hwnd w, const draw_op &d)
{
    face *f = current_face();
    window *x = find(w);
    if (f != nullptr && x != nullptr)
        f->draw(*x, d);
}

std::string colour_text(uint32_t colour)
{
    char c[8];
    // Masking to 24 bits caps the output at six digits, so the mark, the digits and the terminator
    // fill the eight bytes exactly: 0xFF3366CC gives "#3366cc".
    std::snprintf(c, sizeof c, "#%06x", colour & 0xFFFFFFu);
    return c;
}

std::string box_text(const draw_op &d)
{
    return std::to_string(d.x) + " " + std::to_string(d.y) + " " + std::to_string(d.cx) + " " + std::to_string(d.cy);
}

// For a line the last two coordinates are its end point rather than a size; a face must read cx
// and cy by the operation's kind.
draw_op at(draw_kind kind, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colour = 0)
{
    draw_op d;
    d.kind = kind;
    d.x = x;
    d.y = y;
    d.cx = cx;
    d.cy = cy;
    d.colour = colour;
    return d;
}

// The fixed-pitch font every face draws text in: 8 by 16 pixels, ascent 12.
constexpr plat_ui_text_metrics fixed_font{16, 12, 8};

} // namespace

namespace kit_ui {

std::string describe(const draw_op &d)
{
    switch (d.kind) {
    case draw_kind::fill: return "fill " + box_text(d) + " " + colour_text(d.colour);
    case draw_kind::frame: return "frame " + box_text(d) + " " + colour_text(d.colour);
    case draw_kind::sunken: return "sunken " + box_text(d);
    case draw_kind::pen: return "pen " + colour_text(d.colour) + " " + std::to_string(d.width);
    case draw_kind::line: return "line " + box_text(d);
    case draw_kind::text:
        return "text " + std::to_string(d.x) + " " + std::to_string(d.y) + " " + quoted(d.text) + " " +
               colour_text(d.colour);
    // A hidden caret drops its position, so two hide calls at different places describe alike.
    case draw_kind::caret:
        return d.shown ? "caret " + std::to_string(d.x) + " " + std::to_string(d.y) : std::string("caret off");
    }
    return "";
}

} // namespace kit_ui

extern "C" {

void plat_ui_fill_rect(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colour)
{
    op(w, at(draw_kind::fill, x, y, cx, cy, colour));
}

void plat_ui_frame_rect(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colour)
{
    op(w, at(draw_kind::frame, x, y, cx, cy, colour));
}

void plat_ui_sunken_edge(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    op(w, at(draw_kind::sunken, x, y, cx, cy));
}

void plat_ui_set_pen(plat_hwnd w, uint32_t colour, int32_t width)
{
    draw_op d = at(draw_kind::pen, 0, 0, 0, 0, colour);
    d.width = width;
    op(w, d);
}

void plat_ui_line(plat_hwnd w, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    op(w, at(draw_kind::line, x1, y1, x2, y2));
}

void plat_ui_draw_text(plat_hwnd w, int32_t x, int32_t y, const char *text, int32_t count, uint32_t colour)
{
    draw_op d = at(draw_kind::text, x, y, 0, 0, colour);
    // A negative count takes the text up to its terminator; any other count is used as given and
    // must not pass the end of the buffer. Null text still sends an operation, with an empty
    // string.
    if (text != nullptr)
        d.text = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    op(w, d);
}

void plat_ui_get_text_metrics(plat_hwnd, plat_ui_text_metrics *m)
{
    if (m != nullptr)
        *m = fixed_font;
}

void plat_ui_caret(plat_hwnd w, int32_t shown, int32_t x, int32_t y)
{
    draw_op d = at(draw_kind::caret, x, y, 0, 0);
    d.shown = shown != 0;
    op(w, d);
}

// No window is involved: the beep goes to the face as a noted line.
void plat_ui_beep(void)
{
    if (face *f = current_face(); f != nullptr)
        f->note("beep");
}

} // extern "C"
