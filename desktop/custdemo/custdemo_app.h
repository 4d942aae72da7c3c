// The demonstration program: a main window with a menu and the customer dialog, over the
// data-access library custdemodll.
#ifndef CUSTDEMO_APP_H
#define CUSTDEMO_APP_H

#include "platform/ui.h"

#include <cstdint>

namespace custdemo {

// The controls of the customer dialog.
enum : int32_t {
    number_field = 1002,
    fname_field = 1003,
    lname_field = 1004,
    company_field = 1005,
    address1_field = 1006,
    address2_field = 1007,
    city_field = 1008,
    state_field = 1009,
    zipcode_field = 1010,
    phone_field = 1011,
    select_button = 1012,
    insert_button = 1013,
    update_button = 1014,
    delete_button = 1015,
    exit_button = 1016,
    ok_button = 1017,
    cancel_button = 1018,
    clear_button = 1019,
};

// The menu commands.
enum : int32_t { about_command = 101, open_command = 102, exit_command = 103 };

extern const char window_class[];   // "custdemoClass"
extern const char window_title[];
extern const plat_ui_menu main_menu; // "CUSTDEMOMenu"

// The procedures of the main window, the About box and the customer dialog.
intptr_t main_window_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t about_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t customer_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);

// The program: the class registered (by the first instance only), the main window made and
// its messages run until the user ends the program; the exit status.
int run();

} // namespace custdemo

#endif
