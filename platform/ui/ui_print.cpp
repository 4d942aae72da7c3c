// Printing a view: the print loop (begin, every page, end) drawing into a PDF file through
// cairo, in printer dots of a letter page at 300 dots an inch.  Fonts are asked of fontconfig
// for a fixed-pitch match of the face named.
#include "ui_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#ifdef KIT_UI_PRINT_PDF
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

namespace kit_ui {

namespace {

constexpr int32_t dpi = 300;
constexpr int32_t paper_cx = 2550, paper_cy = 3300; // 8.5 by 11 inches
constexpr int32_t margin = 75;                      // a quarter inch all round

struct printer {
    std::string file;
#ifdef KIT_UI_PRINT_PDF
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
#endif
    int32_t page = 0;
    int32_t texts = 0;
    bool font = false;
};

void print_note(const std::string &line)
{
    if (face *f = current_face(); f != nullptr)
        f->note(line);
}

#ifdef KIT_UI_PRINT_PDF
// The family fontconfig gives for the face asked, among fixed-pitch faces.
std::string fixed_family(const char *asked)
{
    std::string family = "monospace";
    FcPattern *p = FcNameParse(reinterpret_cast<const FcChar8 *>(asked != nullptr ? asked : "monospace"));
    if (p == nullptr)
        return family;
    FcPatternAddInteger(p, FC_SPACING, FC_MONO);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r = FcResultNoMatch;
    if (FcPattern *m = FcFontMatch(nullptr, p, &r); m != nullptr) {
        FcChar8 *name = nullptr;
        int spacing = 0;
        if (FcPatternGetString(m, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr &&
            FcPatternGetInteger(m, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO)
            family = reinterpret_cast<const char *>(name);
        FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
    return family;
}
#endif

printer *printer_of(plat_ui_print_info *p) { return p != nullptr ? static_cast<printer *>(p->context) : nullptr; }

} // namespace

} // namespace kit_ui

using namespace kit_ui;

extern "C" {

int32_t plat_ui_print_view(plat_hwnd token, const char *title)
{
    window *v = find(token);
    if (v == nullptr || v->kind != window_kind::control)
        return 0;
    char name[4096] = "";
    plat_ui_file_request req{};
    req.owner = v->parent;
    req.save = 1;
    req.title = title != nullptr ? title : "Print";
    req.filter = "PDF Files (*.pdf)|*.pdf||";
    req.default_ext = "pdf";
    req.file = name;
    req.file_size = sizeof name;
    if (plat_ui_file_dialog(&req) == 0)
        return 0;
#ifndef KIT_UI_PRINT_PDF
    diagnostic("printing is not built (no cairo)");
    return 0;
#else
    printer pr;
    pr.file = name;
    pr.surface = cairo_pdf_surface_create(name, paper_cx * 72.0 / dpi, paper_cy * 72.0 / dpi);
    if (cairo_surface_status(pr.surface) != CAIRO_STATUS_SUCCESS) {
        diagnostic("cannot print to " + quoted(name));
        cairo_surface_destroy(pr.surface);
        return 0;
    }
    pr.cr = cairo_create(pr.surface);
    // Printer dots from the printable area's corner.
    cairo_scale(pr.cr, 72.0 / dpi, 72.0 / dpi);
    cairo_translate(pr.cr, margin, margin);
    plat_ui_print_info info{dpi, dpi, paper_cx - 2 * margin, paper_cy - 2 * margin, 0, 0, &pr};
    call_proc(*v, PLAT_UI_PRINT_BEGIN, 0, reinterpret_cast<intptr_t>(&info));
    const int32_t pages = std::max(info.pages, 1);
    for (int32_t n = 1; n <= pages && find(token) != nullptr; ++n) {
        info.page = n;
        pr.page = n;
        pr.texts = 0;
        cairo_save(pr.cr);
        call_proc(*find(token), PLAT_UI_PRINT_PAGE, static_cast<uintptr_t>(n), reinterpret_cast<intptr_t>(&info));
        cairo_restore(pr.cr);
        cairo_show_page(pr.cr);
        print_note("  printed page " + std::to_string(n) + ": " + std::to_string(pr.texts) + " lines");
    }
    if (window *again = find(token); again != nullptr)
        call_proc(*again, PLAT_UI_PRINT_END, 0, reinterpret_cast<intptr_t>(&info));
    cairo_destroy(pr.cr);
    cairo_surface_finish(pr.surface);
    const bool ok = cairo_surface_status(pr.surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pr.surface);
    print_note("  printed " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " to " + quoted(name) +
         (ok ? "" : " (not written)"));
    return ok ? 1 : 0;
#endif
}

int32_t plat_ui_print_font(plat_ui_print_info *p, const char *face_name, int32_t height, int32_t weight,
                           plat_ui_font_metrics *m)
{
    printer *pr = printer_of(p);
    if (pr == nullptr)
        return 0;
#ifdef KIT_UI_PRINT_PDF
    const std::string family = fixed_family(face_name);
    cairo_select_font_face(pr->cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A negative height is the character height; a positive one the cell's.
    cairo_set_font_size(pr->cr, std::abs(height) > 0 ? std::abs(height) : 41);
    if (height > 0) {
        cairo_font_extents_t e;
        cairo_font_extents(pr->cr, &e);
        if (e.ascent + e.descent > 0)
            cairo_set_font_size(pr->cr, height * height / (e.ascent + e.descent));
    }
    pr->font = true;
    if (m != nullptr) {
        cairo_font_extents_t e;
        cairo_font_extents(pr->cr, &e);
        cairo_text_extents_t x;
        cairo_text_extents(pr->cr, "x", &x);
        m->ascent = static_cast<int32_t>(std::lround(e.ascent));
        m->height = m->ascent + static_cast<int32_t>(std::lround(e.descent));
        m->external_leading = std::max(0, static_cast<int32_t>(std::lround(e.height)) - m->height);
        m->max_char_width = static_cast<int32_t>(std::lround(e.max_x_advance));
        m->ave_char_width = static_cast<int32_t>(std::lround(x.x_advance));
    }
    return 1;
#else
    (void)face_name;
    (void)height;
    (void)weight;
    (void)m;
    return 0;
#endif
}

int32_t plat_ui_print_text_width(plat_ui_print_info *p, const char *text, int32_t count)
{
    printer *pr = printer_of(p);
    if (pr == nullptr || text == nullptr)
        return 0;
#ifdef KIT_UI_PRINT_PDF
    const std::string t = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    cairo_text_extents_t x;
    cairo_text_extents(pr->cr, t.c_str(), &x);
    return static_cast<int32_t>(std::lround(x.x_advance));
#else
    (void)count;
    return 0;
#endif
}

int32_t plat_ui_print_text(plat_ui_print_info *p, int32_t x, int32_t y, const char *text, int32_t count)
{
    printer *pr = printer_of(p);
    if (pr == nullptr || text == nullptr)
        return 0;
    ++pr->texts;
#ifdef KIT_UI_PRINT_PDF
    std::string t = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    // Bytes that are no UTF-8 print as '?': cairo takes UTF-8 only.
    for (char &c : t)
        if (static_cast<unsigned char>(c) >= 0x80 || (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
            c = '?';
    cairo_font_extents_t e;
    cairo_font_extents(pr->cr, &e);
    cairo_set_source_rgb(pr->cr, 0, 0, 0);
    cairo_move_to(pr->cr, x, y + e.ascent);
    cairo_show_text(pr->cr, t.c_str());
    return 1;
#else
    (void)x;
    (void)y;
    (void)count;
    return 0;
#endif
}

} // extern "C"
