// Up-down controls, which step the number of their buddy, and the check boxes of a report
// list's items.
#include "ui_model.h"

#include <cstdlib>
#include <string>

using namespace kit_ui;

namespace {

// Finds controls by token and kind, then changes the state held in their window records.
// updown_step and item_check end by notifying the container, while the exported setters change
// state silently. An up-down control stores no link to its buddy: buddy_of works it out from the
// order of the container's controls at each use, so reordering them changes the pairing.
window *control_kind(plat_hwnd w, int32_t kind)
{
    window *c = find(w);
    return c != nullptr && c->kind == window_kind::control && c->control_kind == kind ? c : nullptr;
}

window *checked_list(plat_hwnd w)
{
    window *c = control_kind(w, PLAT_UI_LIST);
    return c != nullptr && (c->style & PLAT_UI_CHECKBOXES) != 0 ? c : nullptr;
}

// The control before the up-down control in its container.
window *buddy_of(const window &updown)
{
    window *container = find(updown.parent);
    if (container == nullptr)
        return nullptr;
    // Starts at 1 because the first control has none before it.
    for (size_t i = 1; i < container->controls.size(); ++i)
        if (container->controls[i] == updown.token)
            return find(container->controls[i - 1]);
    return nullptr;
}

} // namespace

namespace kit_ui {

void updown_step(window &updown, int32_t delta)
{
    window *buddy = buddy_of(updown);
    if (buddy == nullptr)
        return;
    char *end = nullptr;
    const long shown = std::strtol(buddy->text.c_str(), &end, 10);
    // The whole text must be a number; otherwise counting starts from the low bound. With a range
    // of 5 to 10, "abc" or an empty text stepped by 1 gives 6, while "9" stepped by 3 gives 12,
    // cut to 10.
    long n = end != buddy->text.c_str() && *end == '\0' ? shown : updown.range_low;
    n += delta;
    if (n < updown.range_low)
        n = updown.range_low;
    if (n > updown.range_high)
        n = updown.range_high;
    buddy->text = std::to_string(n);
    const int32_t id = buddy->id;
    // The command carries the buddy's id, not the up-down control's, and is sent even when the
    // number was already at its bound and did not change.
    if (window *container = find(buddy->parent); container != nullptr)
        notify_command(*container, id, PLAT_UI_CHANGE);
}

void item_check(window &list, int32_t index, int32_t state)
{
    if (index < 0 || index >= static_cast<int32_t>(list.items.size()))
        return;
    // The check states grow only when one is set, so they may be shorter than the items; the added
    // ones start unchecked.
    if (list.item_checks.size() < list.items.size())
        list.item_checks.resize(list.items.size(), 0);
    list.item_checks[static_cast<size_t>(index)] = state != 0 ? 1 : 0;
    const int32_t id = list.id;
    if (window *container = find(list.parent); container != nullptr)
        notify_command(*container, id, PLAT_UI_ITEMCHECK);
}

} // namespace kit_ui

extern "C" {

int32_t plat_ui_set_item_check(plat_hwnd w, int32_t index, int32_t state)
{
    window *c = checked_list(w);
    // The index is held against the items, not the check states, which may still be shorter.
    if (c == nullptr || index < 0 || index >= static_cast<int32_t>(c->items.size()))
        return 0;
    if (c->item_checks.size() < c->items.size())
        c->item_checks.resize(c->items.size(), 0);
    c->item_checks[static_cast<size_t>(index)] = state != 0 ? 1 : 0;
    return 1;
}

int32_t plat_ui_get_item_check(plat_hwnd w, int32_t index)
{
    const window *c = checked_list(w);
    // An item whose state was never stored lies past the end of item_checks and reads as
    // unchecked.
    if (c == nullptr || index < 0 || index >= static_cast<int32_t>(c->item_checks.size()))
        return 0;
    return c->item_checks[static_cast<size_t>(index)];
}

int32_t plat_ui_updown_set_range(plat_hwnd w, int32_t low, int32_t high)
{
    window *c = control_kind(w, PLAT_UI_UPDOWN);
    // Equal bounds are accepted. The buddy's present text is left alone until the next step.
    if (c == nullptr || low > high)
        return 0;
    c->range_low = low;
    c->range_high = high;
    return 1;
}

plat_hwnd plat_ui_updown_buddy(plat_hwnd w)
{
    window *c = control_kind(w, PLAT_UI_UPDOWN);
    window *b = c != nullptr ? buddy_of(*c) : nullptr;
    return b != nullptr ? b->token : 0;
}

} // extern "C"
