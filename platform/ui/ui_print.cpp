// Printing a view: the print loop (begin, every page, end) drawing into a PDF file through
// cairo, in printer dots of a letter page at 300 dots an inch.  Fonts are asked of fontconfig
// for a fixed-pitch match of the face named.
#include "ui_model.h"

#include "platform/module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#ifdef KIT_UI_PRINT_PDF
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

namespace kit_ui {

namespace {

#ifdef KIT_UI_PRINT_PDF
// cairo and fontconfig are loaded when the first print begins, so that no program that
// links this library (the ODBC drivers among them) carries them unless it prints.
struct print_calls {
    // True only when both libraries opened and every function below was found. plat_ui_print_view
    // checks it before making a printer, so code that has a printer may call through the pointers
    // without testing them.
    bool loaded = false;
    plat_module *cairo = nullptr;   // kept for the process's life
    plat_module *fc = nullptr;
    // decltype takes each type from the library's own header without using the function, so the
    // pointers match the real signatures and no link to the library arises.
    decltype(&::FcConfigSubstitute) FcConfigSubstitute = nullptr;
    decltype(&::FcDefaultSubstitute) FcDefaultSubstitute = nullptr;
    decltype(&::FcFontMatch) FcFontMatch = nullptr;
    decltype(&::FcNameParse) FcNameParse = nullptr;
    decltype(&::FcPatternAddInteger) FcPatternAddInteger = nullptr;
    decltype(&::FcPatternDestroy) FcPatternDestroy = nullptr;
    decltype(&::FcPatternGetInteger) FcPatternGetInteger = nullptr;
    decltype(&::FcPatternGetString) FcPatternGetString = nullptr;
    decltype(&::cairo_create) cairo_create = nullptr;
    decltype(&::cairo_destroy) cairo_destroy = nullptr;
    decltype(&::cairo_font_extents) cairo_font_extents = nullptr;
    decltype(&::cairo_move_to) cairo_move_to = nullptr;
    decltype(&::cairo_pdf_surface_create) cairo_pdf_surface_create = nullptr;
    decltype(&::cairo_restore) cairo_restore = nullptr;
    decltype(&::cairo_save) cairo_save = nullptr;
    decltype(&::cairo_scale) cairo_scale = nullptr;
    decltype(&::cairo_select_font_face) cairo_select_font_face = nullptr;
    decltype(&::cairo_set_font_size) cairo_set_font_size = nullptr;
    decltype(&::cairo_set_source_rgb) cairo_set_source_rgb = nullptr;
    decltype(&::cairo_show_page) cairo_show_page = nullptr;
    decltype(&::cairo_show_text) cairo_show_text = nullptr;
    decltype(&::cairo_surface_destroy) cairo_surface_destroy = nullptr;
    decltype(&::cairo_surface_finish) cairo_surface_finish = nullptr;
    decltype(&::cairo_surface_status) cairo_surface_status = nullptr;
    decltype(&::cairo_text_extents) cairo_text_extents = nullptr;
    decltype(&::cairo_translate) cairo_translate = nullptr;
};

// Looks up one function and stores it in slot, null when the module or the name is missing. The
// bytes are copied because C++ does not guarantee a cast from an object pointer to a function
// pointer; slot must therefore be as large as a void pointer.
template <typename F> bool take(plat_module *m, const char *name, F &slot)
{
    void *p = m != nullptr ? plat_get_proc_address(m, name) : nullptr;
    std::memcpy(&slot, &p, sizeof p);
    return p != nullptr;
}

const print_calls &pc()
{
    // Runs once, on the first call to pc(), and later calls return the same table. A failed load
    // is remembered too and not tried again in this process.
    static const print_calls calls = [] {
        print_calls c;
        plat_module *cairo = c.cairo = plat_load_library("libcairo.so.2");
        plat_module *fc = c.fc = plat_load_library("libfontconfig.so.1");
        bool ok = cairo != nullptr && fc != nullptr;
        // take stands left of && so that it runs even after an earlier miss, while ok stays false
        // once anything has failed. A function added to print_calls needs its line here, or its
        // pointer stays null with loaded true.
        ok = take(cairo, "cairo_create", c.cairo_create) && ok;
        ok = take(cairo, "cairo_destroy", c.cairo_destroy) && ok;
        ok = take(cairo, "cairo_font_extents", c.cairo_font_extents) && ok;
        ok = take(cairo, "cairo_move_to", c.cairo_move_to) && ok;
        ok = take(cairo, "cairo_pdf_surface_create", c.cairo_pdf_surface_create) && ok;
        ok = take(cairo, "cairo_restore", c.cairo_restore) && ok;
        ok = take(cairo, "cairo_save", c.cairo_save) && ok;
        ok = take(cairo, "cairo_scale", c.cairo_scale) && ok;
        ok = take(cairo, "cairo_select_font_face", c.cairo_select_font_face) && ok;
        ok = take(cairo, "cairo_set_font_size", c.cairo_set_font_size) && ok;
        ok = take(cairo, "cairo_set_source_rgb", c.cairo_set_source_rgb) && ok;
        ok = take(cairo, "cairo_show_page", c.cairo_show_page) && ok;
        ok = take(cairo, "cairo_show_text", c.cairo_show_text) && ok;
        ok = take(cairo, "cairo_surface_destroy", c.cairo_surface_destroy) && ok;
        ok = take(cairo, "cairo_surface_finish", c.cairo_surface_finish) && ok;
        ok = take(cairo, "cairo_surface_status", c.cairo_surface_status) && ok;
        ok = take(cairo, "cairo_text_extents", c.cairo_text_extents) && ok;
        ok = take(cairo, "cairo_translate", c.cairo_translate) && ok;
        ok = take(fc, "FcConfigSubstitute", c.FcConfigSubstitute) && ok;
        ok = take(fc, "FcDefaultSubstitute", c.FcDefaultSubstitute) && ok;
        ok = take(fc, "FcFontMatch", c.FcFontMatch) && ok;
        ok = take(fc, "FcNameParse", c.FcNameParse) && ok;
        ok = take(fc, "FcPatternAddInteger", c.FcPatternAddInteger) && ok;
        ok = take(fc, "FcPatternDestroy", c.FcPatternDestroy) && ok;
        ok = take(fc, "FcPatternGetInteger", c.FcPatternGetInteger) && ok;
        ok = take(fc, "FcPatternGetString", c.FcPatternGetString) && ok;
        c.loaded = ok;
        return c;
    }();
    return calls;
}
#endif

constexpr int32_t dpi = 300;
constexpr int32_t paper_cx = 2550, paper_cy = 3300; // 8.5 by 11 inches
constexpr int32_t margin = 75;                      // a quarter inch all round

// The state of one print job. It is a local of plat_ui_print_view and reaches the drawing calls
// through the context of the print info, so that info is of no use once the job has returned.
struct printer {
    std::string file;
#ifdef KIT_UI_PRINT_PDF
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
#endif
    int32_t page = 0;
    // Counts the accepted calls of plat_ui_print_text on the current page, for the transcript. Two
    // pieces of text drawn on the same row count as two.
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
    // The answer whenever fontconfig has no fixed-pitch family to offer; it is a generic name that
    // cairo can resolve itself.
    std::string family = "monospace";
    FcPattern *p = pc().FcNameParse(reinterpret_cast<const FcChar8 *>(asked != nullptr ? asked : "monospace"));
    if (p == nullptr)
        return family;
    // The spacing has to be in the pattern before matching, so that fixed-pitch faces are
    // preferred.
    pc().FcPatternAddInteger(p, FC_SPACING, FC_MONO);
    // fontconfig expects both substitutions before FcFontMatch: first the configured rules and
    // aliases, then defaults for what is still unset.
    pc().FcConfigSubstitute(nullptr, p, FcMatchPattern);
    pc().FcDefaultSubstitute(p);
    FcResult r = FcResultNoMatch;
    if (FcPattern *m = pc().FcFontMatch(nullptr, p, &r); m != nullptr) {
        FcChar8 *name = nullptr;
        int spacing = 0;
        // fontconfig returns the nearest font, which may be proportional, so its spacing is
        // checked and such a match rejected. The name belongs to the pattern m and has to be
        // copied into family before m is destroyed.
        if (pc().FcPatternGetString(m, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr &&
            pc().FcPatternGetInteger(m, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO)
            family = reinterpret_cast<const char *>(name);
        pc().FcPatternDestroy(m);
    }
    pc().FcPatternDestroy(p);
    return family;
}
#endif

// Null for a missing info and for one without a job behind it; the drawing calls then return 0.
printer *printer_of(plat_ui_print_info *p) { return p != nullptr ? static_cast<printer *>(p->context) : nullptr; }

} // namespace

} // namespace kit_ui

using namespace kit_ui;

extern "C" {

// Asks for a file name, then has the view draw itself: its procedure gets PRINT_BEGIN, one
// PRINT_PAGE for each page and PRINT_END, and draws by calling plat_ui_print_font and
// plat_ui_print_text with the info passed in lparam. Returns 1 only when the file was written; a
// cancelled dialog gives 0 like a failure.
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
    // The first pc() of the process happens here, after the file was chosen, so cancelling the
    // dialog loads neither library.
    if (!pc().loaded) {
        diagnostic("printing needs cairo and fontconfig, which cannot be loaded");
        return 0;
    }
    printer pr;
    pr.file = name;
    // cairo sizes a PDF page in points, 72 to the inch: 2550 * 72 / 300 = 612 and 3300 * 72 / 300
    // = 792.
    pr.surface = pc().cairo_pdf_surface_create(name, paper_cx * 72.0 / dpi, paper_cy * 72.0 / dpi);
    // cairo reports failure through the status and never returns null, so even a failed surface
    // has to be destroyed.
    if (pc().cairo_surface_status(pr.surface) != CAIRO_STATUS_SUCCESS) {
        diagnostic("cannot print to " + quoted(name));
        pc().cairo_surface_destroy(pr.surface);
        return 0;
    }
    pr.cr = pc().cairo_create(pr.surface);
    // Printer dots from the printable area's corner.
    pc().cairo_scale(pr.cr, 72.0 / dpi, 72.0 / dpi);
    // Comes after the scale, so margin counts in dots: 75 dots are 18 points. In the other order
    // it would shift by 75 points.
    pc().cairo_translate(pr.cr, margin, margin);
    // The view sees only the area inside the margins, 2550 - 150 = 2400 by 3300 - 150 = 3150 dots,
    // with 0, 0 at its top left corner.
    plat_ui_print_info info{dpi, dpi, paper_cx - 2 * margin, paper_cy - 2 * margin, 0, 0, &pr};
    call_proc(*v, PLAT_UI_PRINT_BEGIN, 0, reinterpret_cast<intptr_t>(&info));
    // The view sets info.pages during PRINT_BEGIN. If it leaves 0, one page is printed. The count
    // is fixed here, so changing info.pages later has no effect on the loop.
    const int32_t pages = std::max(info.pages, 1);
    // The view is looked up before each page because its procedure may have destroyed it; the loop
    // then stops and PRINT_END is not sent.
    for (int32_t n = 1; n <= pages && find(token) != nullptr; ++n) {
        info.page = n;
        pr.page = n;
        pr.texts = 0;
        // Save and restore keep a page's changes to itself. A font chosen during PRINT_BEGIN holds
        // for all pages, while one chosen in PRINT_PAGE is gone on the next page and must be
        // chosen again there.
        pc().cairo_save(pr.cr);
        call_proc(*find(token), PLAT_UI_PRINT_PAGE, static_cast<uintptr_t>(n), reinterpret_cast<intptr_t>(&info));
        pc().cairo_restore(pr.cr);
        pc().cairo_show_page(pr.cr);
        print_note("  printed page " + std::to_string(n) + ": " + std::to_string(pr.texts) + " lines");
    }
    if (window *again = find(token); again != nullptr)
        call_proc(*again, PLAT_UI_PRINT_END, 0, reinterpret_cast<intptr_t>(&info));
    // The context goes first, since it draws on the surface. Finishing writes out the rest of the
    // file, so the status is read after it to catch write errors, and before the surface is
    // destroyed.
    pc().cairo_destroy(pr.cr);
    pc().cairo_surface_finish(pr.surface);
    const bool ok = pc().cairo_surface_status(pr.surface) == CAIRO_STATUS_SUCCESS;
    pc().cairo_surface_destroy(pr.surface);
    print_note("  printed " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " to " + quoted(name) +
         (ok ? "" : " (not written)"));
    return ok ? 1 : 0;
#endif
}

// Chooses the font for the text calls that follow and, if m is given, fills in its measures in
// printer dots. It changes the cairo context of the job, so widths measured earlier no longer
// apply.
int32_t plat_ui_print_font(plat_ui_print_info *p, const char *face_name, int32_t height, int32_t weight,
                           plat_ui_font_metrics *m)
{
    printer *pr = printer_of(p);
    if (pr == nullptr)
        return 0;
#ifdef KIT_UI_PRINT_PDF
    const std::string family = fixed_family(face_name);
    // Weights from 600 up print bold and the rest normal: 700 is bold, 400 is not.
    pc().cairo_select_font_face(pr->cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A negative height is the character height; a positive one the cell's.
    pc().cairo_set_font_size(pr->cr, std::abs(height) > 0 ? std::abs(height) : 41);
    // The size set above is a first try that measures how tall the cell comes out, and the size is
    // then scaled to fit. With height 50 and a measured cell of 60, the new size is 50 * 50 / 60,
    // about 41.7, whose cell is about 50.
    if (height > 0) {
        cairo_font_extents_t e;
        pc().cairo_font_extents(pr->cr, &e);
        if (e.ascent + e.descent > 0)
            pc().cairo_set_font_size(pr->cr, height * height / (e.ascent + e.descent));
    }
    pr->font = true;
    if (m != nullptr) {
        cairo_font_extents_t e;
        // Measured again, since the size may have changed just above.
        pc().cairo_font_extents(pr->cr, &e);
        cairo_text_extents_t x;
        pc().cairo_text_extents(pr->cr, "x", &x);
        m->ascent = static_cast<int32_t>(std::lround(e.ascent));
        // Adds the rounded parts instead of rounding the sum, so ascent and descent fill the
        // height exactly: 38.4 and 9.7 give 38 + 10 = 48.
        m->height = m->ascent + static_cast<int32_t>(std::lround(e.descent));
        // The line spacing beyond the cell. Rounding or the font itself can make it negative, so
        // it stops at 0.
        m->external_leading = std::max(0, static_cast<int32_t>(std::lround(e.height)) - m->height);
        m->max_char_width = static_cast<int32_t>(std::lround(e.max_x_advance));
        // One letter is enough, as characters in a fixed-pitch font share the same advance.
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
    // A negative count means the text ends at its terminator; otherwise exactly count bytes are
    // taken, and the caller must have that many.
    const std::string t = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    cairo_text_extents_t x;
    pc().cairo_text_extents(pr->cr, t.c_str(), &x);
    // The advance, not the inked width, so trailing spaces count and the next piece of text can
    // start at x plus this value.
    return static_cast<int32_t>(std::lround(x.x_advance));
#else
    (void)count;
    return 0;
#endif
}

// Draws one piece of text in black with the font chosen last; x and y give the top left corner of
// its cell in printer dots. Nothing is wrapped or clipped to the page, so the view places each
// line itself.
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
    pc().cairo_font_extents(pr->cr, &e);
    pc().cairo_set_source_rgb(pr->cr, 0, 0, 0);
    // cairo places text by its baseline, so the ascent is added to the top: y 100 with an ascent
    // of 38 puts the baseline at 138.
    pc().cairo_move_to(pr->cr, x, y + e.ascent);
    pc().cairo_show_text(pr->cr, t.c_str());
    return 1;
#else
    (void)x;
    (void)y;
    (void)count;
    return 0;
#endif
}

} // extern "C"
