// The numbers of the settings editor's texts in its resource libraries, its page templates and
// controls, and the help contexts of its own help texts.
#ifndef NTLINKSET_LINKSET_TEXTS_H
#define NTLINKSET_LINKSET_TEXTS_H

#include <cstdint>

namespace linkset {

// Resource library files, loaded by name.
inline constexpr char resource_library[] = "linksetres";
inline constexpr char names_library[] = "linksetrgres";
inline constexpr char help_file[] = "linkset32.hlp";

// Texts of linksetres.
enum text : uint32_t {
    about_text = 602,
    box_title = 603,
    no_memory = 604,
    server_write_failed = 605,
    server_access_denied = 606,
    file_write_failed = 608,
    file_written = 609,
    protocols_not_stored = 610,
    password_missing = 612,
    server_fields_missing = 613,
    host_fields_missing = 614,
    server_deleted_text = 615,
    server_deleted_text_alt = 616,
    host_deleted_text = 617,
    server_add_question = 618,
    server_add_question_alt = 619,
    host_add_question = 620,
    server_delete_question = 621,
    server_delete_question_alt = 622,
    host_delete_question = 623,
    no_default_server = 624,
    protocol_list_text = 628,
    no_installation_dir = 629,
    system_refused = 652,
    machine_question = 653,
    machine_question_title = 654,
    signature = 701,
    no_variable_chosen = 702,
    sheet_caption = 703,
    environment_title = 704,
    server_title = 705,
    host_title = 706,
    about_title = 707,
    ask_password_text = 708,
    no_password_text = 709,
    stored_password_text = 710,
    read_file_title = 711,
    write_file_title = 712,
    file_filter = 713,
    file_name_text = 715,
};

// Page templates of linksetres.
enum page_template : int32_t {
    environment_page = 101,
    server_page = 102,
    host_page = 103,
    about_page = 104,
};

// Controls named by the editor's shell.
enum control : int32_t {
    // Environment page.
    variable_list = 202,
    variable_name = 204,
    variable_value = 205,
    set_button = 206,
    clear_button = 207,
    read_file_button = 209,
    write_file_button = 210,
    per_user_box = 211,
    // Server Information page.
    server_combo = 305,
    host_combo = 307,
    service_field = 309,
    protocol_combo = 314,
    options_field = 319,
    make_default_button = 317,
    delete_server_button = 318,
    // Host Information page.
    host_combo_box = 312,
    user_field = 303,
    password_choice = 313,
    password_field = 404,
    delete_host_button = 406,
    about_icon_control = 501,
    about_text_control = 505,
    about_signature_control = 507,
    about_more_button = 150,
};

// The message that tells the Environment page that VELMORTASERVER changed.
inline constexpr uint32_t refresh_message = 1134;

inline constexpr char sheet_icon[] = "LINKSET_ICON";
inline constexpr char about_icon[] = "LINKSET_ICO";

// Help contexts of the About page.
inline constexpr uint32_t about_help = 2040;
inline constexpr uint32_t about_more_help = 2041;
// Help contexts of the file dialogs' Help buttons.
inline constexpr uint32_t read_file_help = 2050;
inline constexpr uint32_t write_file_help = 2051;
// The contents of the help file.
inline constexpr uint32_t help_contents = 1;

} // namespace linkset

#endif
