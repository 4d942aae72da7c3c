// Property sheets: pages made when first shown, the leave and apply notifications, the
// changed marks that enable Apply, and the sheet's buttons.
#include "ui_model.h"

using namespace kit_ui;

namespace {

// Runs a property sheet from its opening to its result. plat_ui_property_sheet makes the sheet
// window, activates the start page, hands the sheet to the face's modal call and reads the result
// when that returns. In between, sheet_activate and sheet_button send notification codes to the
// pages' procedures through notify; a nonzero answer to the leave or apply code refuses it. Those
// procedures are program code that may destroy windows, so tokens are kept across the calls and
// looked up again with find.
intptr_t notify(window &page, int32_t code) { return call_proc(page, PLAT_UI_NOTIFY, static_cast<uintptr_t>(code), 0); }

// The page's own title wins, then the caption of what it is made from, then an empty string.
std::string title_of(const plat_ui_sheet &s, int32_t index)
{
    const plat_ui_page &p = s.pages[index];
    if (p.title != nullptr)
        return p.title;
    return p.page != nullptr && p.page->caption != nullptr ? p.page->caption : "";
}

bool any_changed(const window &sheet)
{
    for (bool c : sheet.changed)
        if (c)
            return true;
    return false;
}

// The page asks to stay: the answer of its leave notification.
bool page_stays(window &sheet)
{
    window *page = container_of(sheet);
    return page != nullptr && notify(*page, PLAT_UI_PSN_KILLACTIVE) != 0;
}

// Apply to every page made, in order: false when a page refuses (it becomes the active one).
bool apply_all(window &sheet)
{
    const plat_hwnd token = sheet.token;
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        window *s = find(token);
        if (s == nullptr)
            return false;
        window *page = s->pages[i] != 0 ? find(s->pages[i]) : nullptr;
        // A page not yet shown has token 0 and is passed over: of four pages with only the first
        // and third made, just those two are notified.
        if (page == nullptr)
            continue;
        if (notify(*page, PLAT_UI_PSN_APPLY) != 0) {
            if (face *f = current_face(); f != nullptr)
                f->note("apply refused by page " + std::to_string(i + 1));
            // This is an ordinary page change, so a different page in front is first asked to
            // leave; if the refusing page is already in front, nothing more is sent.
            sheet_activate(*find(token), static_cast<int32_t>(i));
            return false;
        }
    }
    window *s = find(token);
    if (s == nullptr)
        return false;
    // The marks are cleared only once no page has refused. If page 3 refuses, pages 1 and 2 have
    // already applied, yet their marks stay as they were.
    s->changed.assign(s->changed.size(), false);
    s->applied = true;
    return true;
}

void end_sheet(window &sheet, intptr_t result)
{
    // Only records the outcome; the window itself is destroyed by plat_ui_property_sheet after the
    // modal call returns.
    sheet.ended = true;
    sheet.result = result;
}

} // namespace

namespace kit_ui {

bool sheet_activate(window &sheet, int32_t index)
{
    const plat_ui_sheet &s = *sheet.sheet;
    if (index < 0 || index >= s.page_count)
        return false;
    if (index == sheet.active)
        return true;
    const plat_hwnd token = sheet.token;
    face *f = current_face();
    // A negative active index means no page is in front yet, so the first activation has nobody to
    // ask.
    if (sheet.active >= 0 && page_stays(sheet)) {
        if (f != nullptr)
            f->note("page " + std::to_string(sheet.active + 1) + " stays");
        return false;
    }
    window *sh = find(token);
    if (sh == nullptr)
        return false;
    // Token 0 marks a page not made yet. Once stored, the token lets later visits reuse the same
    // window, with whatever was entered in it.
    if (sh->pages[static_cast<size_t>(index)] == 0) {
        const plat_ui_page &p = s.pages[index];
        window *page = open_container(window_kind::page, p.page, token, p.proc, p.lparam);
        sh = find(token);
        if (page == nullptr || sh == nullptr)
            return false;
        sh->pages[static_cast<size_t>(index)] = page->token;
    }
    // Set before the notification goes out, so a page calling plat_ui_active_page while handling
    // it gets its own index.
    sh->active = index;
    if (f != nullptr)
        f->note("page " + std::to_string(index + 1) + " " + quoted(title_of(s, index)));
    if (window *page = find(sh->pages[static_cast<size_t>(index)]); page != nullptr)
        notify(*page, PLAT_UI_PSN_SETACTIVE);
    return true;
}

void sheet_button(window &sheet, int32_t id)
{
    const plat_hwnd token = sheet.token;
    switch (id) {
    case PLAT_UI_IDOK:
        // The page in front is asked to leave before any page applies, so its refusal stops OK
        // with nothing applied. The sheet ends only if both stages pass.
        if (!page_stays(sheet) && apply_all(*find(token)))
            end_sheet(*find(token), 1);
        break;
    case PLAT_UI_IDAPPLY:
        if (!page_stays(sheet))
            apply_all(*find(token));
        break;
    case PLAT_UI_IDCANCEL: {
        window *s = find(token);
        // Loops over a copy of the tokens, as a page's reset handler may alter the sheet's own
        // list. The leave notification is not sent here, so no page can hold up a cancel.
        for (plat_hwnd p : std::vector<plat_hwnd>(s->pages))
            if (window *page = find(p); page != nullptr)
                notify(*page, PLAT_UI_PSN_RESET);
        s = find(token);
        // After an earlier successful Apply, Cancel still reports 1, because changes have been
        // made.
        end_sheet(*s, s->applied ? 1 : 0);
        break;
    }
    case PLAT_UI_IDHELP:
        if (window *page = container_of(sheet); page != nullptr)
            notify(*page, PLAT_UI_PSN_HELP);
        break;
    default:
        break;
    }
}

} // namespace kit_ui

extern "C" {

intptr_t plat_ui_property_sheet(const plat_ui_sheet *s)
{
    face *f = current_face();
    if (f == nullptr) {
        diagnostic("no face to show the sheet (plat_ui_start)");
        return -1;
    }
    if (s == nullptr || s->page_count <= 0 || s->pages == nullptr)
        return -1;
    window &sheet = make(window_kind::sheet, s->owner);
    sheet.sheet = s;
    sheet.caption = s->caption != nullptr ? s->caption : "";
    sheet.pages.assign(static_cast<size_t>(s->page_count), 0);
    sheet.changed.assign(static_cast<size_t>(s->page_count), false);
    const plat_hwnd token = sheet.token;
    std::string titles;
    for (int32_t i = 0; i < s->page_count; ++i)
        titles += (i > 0 ? " " : "") + quoted(title_of(*s, i));
    f->note("sheet " + quoted(sheet.caption) + " pages " + titles);
    // A start page out of range falls back to the first: 5 in a sheet of three pages gives 0.
    const int32_t start = s->start_page >= 0 && s->start_page < s->page_count ? s->start_page : 0;
    intptr_t result = -1;
    if (sheet_activate(sheet, start)) {
        modal_stack().push_back(token);
        f->modal(*find(token));
        modal_stack().pop_back();
        window *done = find(token);
        // A sheet destroyed meanwhile or a failed run gives -1, which keeps it apart from a
        // cancel's 0.
        result = done != nullptr && !f->failed() ? done->result : -1;
    }
    // The caption is taken from the caller's structure, since the sheet window may be gone by now.
    f->note("sheet " + quoted(s->caption != nullptr ? s->caption : "") + " ended " + std::to_string(result));
    destroy(token);
    return result;
}

int32_t plat_ui_page_changed(plat_hwnd page, int32_t changed)
{
    window *p = find(page);
    window *s = p != nullptr ? find(p->parent) : nullptr;
    if (s == nullptr || s->kind != window_kind::sheet)
        return 0;
    for (size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i] == page)
            s->changed[i] = changed != 0;
    return 1;
}

plat_hwnd plat_ui_sheet_of(plat_hwnd page)
{
    window *p = find(page);
    window *s = p != nullptr ? find(p->parent) : nullptr;
    return s != nullptr && s->kind == window_kind::sheet ? s->token : 0;
}

int32_t plat_ui_set_active_page(plat_hwnd sheet, int32_t index)
{
    window *s = find(sheet);
    if (s == nullptr || s->kind != window_kind::sheet)
        return 0;
    // The 0 does not tell a bad handle or index from a page that refused to leave.
    return sheet_activate(*s, index) ? 1 : 0;
}

int32_t plat_ui_active_page(plat_hwnd sheet)
{
    window *s = find(sheet);
    return s != nullptr && s->kind == window_kind::sheet ? s->active : -1;
}

} // extern "C"

namespace kit_ui {

// Whether Apply can be pressed now: a page marked changed.
bool sheet_apply_enabled(const window &sheet) { return any_changed(sheet); }

} // namespace kit_ui
