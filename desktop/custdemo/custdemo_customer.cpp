// The customer dialog: look up, insert, update and delete rows of the customer table
// through custdemodll.  The number field decides which buttons work; Update edits the shown
// row in an update mode that Ok or Cancel ends.
#include "custdemo_app.h"

#include "custdemodll.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace custdemo {

namespace {

const char box_caption[] = "Message from custdemo";

struct text_field {
    int32_t id;
    int32_t limit;
    size_t offset;   // of the record's field
    size_t size;
};

// The nine text fields, their limits and their places in the record.
const text_field text_fields[] = {
    {fname_field, 15, offsetof(CustomerRecord, fname), sizeof(CustomerRecord::fname)},
    {lname_field, 15, offsetof(CustomerRecord, lname), sizeof(CustomerRecord::lname)},
    {company_field, 20, offsetof(CustomerRecord, company), sizeof(CustomerRecord::company)},
    {address1_field, 20, offsetof(CustomerRecord, address1), sizeof(CustomerRecord::address1)},
    {address2_field, 20, offsetof(CustomerRecord, address2), sizeof(CustomerRecord::address2)},
    {city_field, 15, offsetof(CustomerRecord, city), sizeof(CustomerRecord::city)},
    {state_field, 2, offsetof(CustomerRecord, state), sizeof(CustomerRecord::state)},
    {zipcode_field, 5, offsetof(CustomerRecord, zipcode), sizeof(CustomerRecord::zipcode)},
    {phone_field, 18, offsetof(CustomerRecord, phone), sizeof(CustomerRecord::phone)},
};

// The dialog's state: the shown row, the last outcome and the update mode.
struct dialog_state {
    CustomerRecord record;
    StoreStatus status;
    bool update_mode;
};

dialog_state shown;

plat_hwnd item(plat_hwnd d, int32_t id) { return plat_ui_item(d, id); }

void enable(plat_hwnd d, std::initializer_list<int32_t> ids, bool on)
{
    for (int32_t id : ids)
        plat_ui_enable(item(d, id), on ? 1 : 0);
}

void box(plat_hwnd d, const char *text, uint32_t icon) { plat_ui_message_box(d, text, box_caption, PLAT_UI_MB_OK | icon); }

// The number field as the standard text-to-long conversion reads it: leading blanks, a sign
// and the digits that follow; 0 when it does not start with a number.  `room` is how many
// characters are read.  False for a number outside the 32-bit range.
bool read_number(plat_hwnd d, int32_t room, int32_t *out)
{
    char text[16] = {};
    plat_ui_get_text(item(d, number_field), text, room + 1);
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The buttons as the number and the update mode have them.
void number_changed(plat_hwnd d)
{
    int32_t n = 0;
    if (!read_number(d, 9, &n))
        n = 1;   // nine digits always fit
    const bool rows = n != 0 && !shown.update_mode;
    enable(d, {select_button, insert_button, update_button, delete_button}, rows);
    enable(d, {exit_button}, !shown.update_mode);
    enable(d, {ok_button, cancel_button}, shown.update_mode);
}

void clear_fields(plat_hwnd d)
{
    plat_ui_set_text(item(d, number_field), "");
    for (const text_field &f : text_fields)
        plat_ui_set_text(item(d, f.id), "");
    number_changed(d);
    plat_ui_set_focus(item(d, number_field));
}

// The record from the fields: the number with up to 10 characters, the texts within their
// limits, each cut to its field and terminated.  False (and a box of ours) for a number
// outside the 32-bit range: nothing is sent.
bool read_fields(plat_hwnd d)
{
    int32_t n = 0;
    if (!read_number(d, 10, &n)) {
        box(d, "The customer number must lie between -2147483648 and 2147483647.", PLAT_UI_MB_STOP);
        return false;
    }
    shown.record.customer_num = n;
    for (const text_field &f : text_fields) {
        char *field = reinterpret_cast<char *>(&shown.record) + f.offset;
        plat_ui_get_text(item(d, f.id), field, static_cast<int32_t>(f.size));
        field[f.size - 1] = '\0';
    }
    return true;
}

void show_record(plat_hwnd d)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", shown.record.customer_num);
    plat_ui_set_text(item(d, number_field), number);
    for (const text_field &f : text_fields) {
        const char *field = reinterpret_cast<const char *>(&shown.record) + f.offset;
        plat_ui_set_text(item(d, f.id), std::string(field, strnlen(field, f.size)).c_str());
    }
    number_changed(d);
}

// Select: true when the row was found and is shown.
bool query(plat_hwnd d)
{
    int32_t n = 0;
    if (!read_number(d, 10, &n)) {
        box(d, "The customer number must lie between -2147483648 and 2147483647.", PLAT_UI_MB_STOP);
        return false;
    }
    shown.record.customer_num = n;
    const int32_t rc = SelectStore(&shown.record, &shown.status);
    if (rc < 0) {
        box(d, shown.status.text, PLAT_UI_MB_STOP);
        return false;
    }
    if (rc == 100) {
        box(d, "The selected customer does not exist in the database", PLAT_UI_MB_INFORMATION);
        return false;
    }
    show_record(d);
    return true;
}

bool asked(plat_hwnd d, const char *question)
{
    return plat_ui_message_box(d, question, box_caption, PLAT_UI_MB_YESNO | PLAT_UI_MB_QUESTION) == PLAT_UI_IDYES;
}

void set_update_mode(plat_hwnd d, bool on)
{
    shown.update_mode = on;
    enable(d, {select_button, insert_button, update_button, delete_button, exit_button}, !on);
    enable(d, {ok_button, cancel_button}, on);
    enable(d, {number_field, clear_button}, !on);
    plat_ui_set_focus(item(d, on ? fname_field : number_field));
}

void open_dialog(plat_hwnd d)
{
    std::memset(&shown, 0, sizeof shown);
    plat_ui_set_limit(item(d, number_field), 10);
    for (const text_field &f : text_fields)
        plat_ui_set_limit(item(d, f.id), f.limit);
    enable(d, {select_button, insert_button, update_button, delete_button, ok_button, cancel_button}, false);
    plat_ui_set_focus(item(d, number_field));
    if (OpenStore(&shown.status) < 0) {
        const std::string text =
            std::string(shown.status.text) + "Note\t\t: 'salesdb7' database must be present on the server.";
        box(d, text.c_str(), PLAT_UI_MB_INFORMATION);
        plat_ui_end_dialog(d, PLAT_UI_IDCANCEL);
    }
}

void leave(plat_hwnd d)
{
    if (CloseStore(&shown.status) < 0)
        box(d, shown.status.text, PLAT_UI_MB_INFORMATION);
    plat_ui_end_dialog(d, PLAT_UI_IDOK);
}

void command(plat_hwnd d, int32_t id, int32_t code)
{
    switch (id) {
    case number_field:
        if (code == PLAT_UI_CHANGE)
            number_changed(d);
        return;
    case select_button: query(d); return;
    case insert_button:
        if (!read_fields(d))
            return;
        if (InsertStore(&shown.record, &shown.status) < 0)
            box(d, shown.status.text, PLAT_UI_MB_STOP);
        else
            box(d, "Inserted", PLAT_UI_MB_INFORMATION);
        return;
    case update_button:
        if (query(d) && asked(d, "Do you want to Update this record ?"))
            set_update_mode(d, true);
        return;
    case ok_button:
        if (read_fields(d)) {
            if (UpdateStore(&shown.record, &shown.status) < 0)
                box(d, shown.status.text, PLAT_UI_MB_STOP);
            else
                box(d, "Customer record updated", PLAT_UI_MB_INFORMATION);
        }
        set_update_mode(d, false);
        return;
    case cancel_button: set_update_mode(d, false); return;
    case delete_button:
        if (query(d) && asked(d, "Do you want to Delete this record ?")) {
            if (DeleteStore(&shown.record, &shown.status) < 0)
                box(d, shown.status.text, PLAT_UI_MB_STOP);
            else
                box(d, "Customer record deleted", PLAT_UI_MB_INFORMATION);
        }
        clear_fields(d);
        return;
    case clear_button: clear_fields(d); return;
    case exit_button:
    case PLAT_UI_IDCANCEL:   // the dialog closed from its frame leaves the same way
        leave(d);
        return;
    default: return;
    }
}

} // namespace

intptr_t customer_proc(plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t)
{
    switch (msg) {
    case PLAT_UI_INIT:
        open_dialog(d);
        return 0;   // the focus is set
    case PLAT_UI_COMMAND:
        command(d, PLAT_UI_COMMAND_ID(wparam), PLAT_UI_COMMAND_CODE(wparam));
        return 1;
    default:
        return 0;
    }
}

} // namespace custdemo
