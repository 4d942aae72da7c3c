// The program's resources: the menu, the About box and the customer dialog.
#include "custdemo_app.h"

namespace custdemo {

// Holds the constant data behind the user interface: the window's names, the menu and two dialog
// templates with their control tables. run() registers the window class with main_menu, whose
// commands arrive in main_window_proc. The templates have internal linkage, so code in other files
// reaches them through custdemo_templates, and show_dialog asks for them by name.
const char window_class[] = "custdemoClass";
const char window_title[] = "custdemo for VELMORTA-TARN/C for Win32";

namespace {

// A popup entry opens a menu and the next end marker closes it, so an item's place decides its
// menu. A new command also needs a case in main_window_proc, which ignores numbers it does not
// know.
const plat_ui_menu_item menu_items[] = {
    {PLAT_UI_MENU_POPUP, "&Customer"},
    {open_command, "&Open Database"},
    {0, nullptr},
    {exit_command, "E&xit\tAlt+F4"},
    {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&Help"},
    {about_command, "&About"},
    {PLAT_UI_MENU_END, nullptr},
};

const plat_ui_control about_controls[] = {
    {-1, PLAT_UI_ICON, "", 10, 10, 20, 20, 0, nullptr},   // the program's icon
    {-1, PLAT_UI_LABEL, "custdemo Version 1.0", 40, 10, 160, 8, 0, nullptr},
    {-1, PLAT_UI_LABEL, "Customer records through embedded SQL in a library", 40, 22, 200, 8, 0, nullptr},
    {PLAT_UI_IDOK, PLAT_UI_BUTTON, "OK", 100, 40, 40, 14, PLAT_UI_DEFAULT, nullptr},
};

// The name must match the one main_window_proc gives to show_dialog; otherwise no template is
// found and the box does not open.
const plat_ui_template about_box = {100, "AboutBox", "About custdemo", 250, 60,
                                    sizeof about_controls / sizeof about_controls[0], about_controls};

// Rows are 16 units apart, and a label starts 2 below the top of its field: 10 against 8 in the
// first row. The letters after & differ on all eight buttons, so Clear takes L because C belongs
// to Cancel.
const plat_ui_control customer_controls[] = {
    {-1, PLAT_UI_LABEL, "Customer Number:", 8, 10, 70, 8, 0, nullptr},
    {number_field, PLAT_UI_EDIT, "", 80, 8, 60, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "First Name:", 8, 26, 70, 8, 0, nullptr},
    {fname_field, PLAT_UI_EDIT, "", 80, 24, 80, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "Last Name:", 8, 42, 70, 8, 0, nullptr},
    {lname_field, PLAT_UI_EDIT, "", 80, 40, 80, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "Company:", 8, 58, 70, 8, 0, nullptr},
    {company_field, PLAT_UI_EDIT, "", 80, 56, 100, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "Address:", 8, 74, 70, 8, 0, nullptr},
    {address1_field, PLAT_UI_EDIT, "", 80, 72, 100, 12, 0, nullptr},
    {address2_field, PLAT_UI_EDIT, "", 80, 88, 100, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "City:", 8, 106, 70, 8, 0, nullptr},
    {city_field, PLAT_UI_EDIT, "", 80, 104, 80, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "State:", 8, 122, 70, 8, 0, nullptr},
    {state_field, PLAT_UI_EDIT, "", 80, 120, 20, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "Zip Code:", 108, 122, 40, 8, 0, nullptr},
    {zipcode_field, PLAT_UI_EDIT, "", 150, 120, 30, 12, 0, nullptr},
    {-1, PLAT_UI_LABEL, "Phone:", 8, 138, 70, 8, 0, nullptr},
    {phone_field, PLAT_UI_EDIT, "", 80, 136, 100, 12, 0, nullptr},
    {select_button, PLAT_UI_BUTTON, "&Select", 200, 8, 50, 14, 0, nullptr},
    {insert_button, PLAT_UI_BUTTON, "&Insert", 200, 26, 50, 14, 0, nullptr},
    {update_button, PLAT_UI_BUTTON, "&Update", 200, 44, 50, 14, 0, nullptr},
    {delete_button, PLAT_UI_BUTTON, "&Delete", 200, 62, 50, 14, 0, nullptr},
    {clear_button, PLAT_UI_BUTTON, "C&lear", 200, 80, 50, 14, 0, nullptr},
    {ok_button, PLAT_UI_BUTTON, "&Ok", 200, 102, 50, 14, 0, nullptr},
    {cancel_button, PLAT_UI_BUTTON, "&Cancel", 200, 120, 50, 14, 0, nullptr},
    {exit_button, PLAT_UI_BUTTON, "E&xit", 200, 138, 50, 14, 0, nullptr},
};

const plat_ui_template customer_info = {101, "CUSTOMERINFO", "salesdb7 Database - Customer Information",
                                        260, 160, sizeof customer_controls / sizeof customer_controls[0],
                                        customer_controls};

} // namespace

const plat_ui_menu main_menu = {"CUSTDEMOMenu", sizeof menu_items / sizeof menu_items[0], menu_items};

} // namespace custdemo

// A new template goes before the null pointer that ends the list. A const array at namespace scope
// has internal linkage by default in C++, hence the extern.
extern const plat_ui_template *const custdemo_templates[] = {&custdemo::about_box, &custdemo::customer_info,
                                                             nullptr};
