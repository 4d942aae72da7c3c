/* The kit's stand-in for the windowing, dialog, common-control and common-dialog services and
   for property sheets: one model of windows, controls, dialogs, sheets, boxes and string
   tables, shown by a face.  The scripted face plays a script of steps (VELMKIT_UI_SCRIPT, or a
   driver in a test) and writes a transcript of every box, dialog and chosen control text.
   Windows are 32-bit tokens; 0 is no window.  Texts are narrow, in the program's code set. */
#ifndef PLATFORM_UI_H
#define PLATFORM_UI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t plat_hwnd;

/* ---- Templates ---------------------------------------------------------------------- */

enum plat_ui_kind {
    PLAT_UI_LABEL = 1,
    PLAT_UI_EDIT,
    PLAT_UI_COMBO,
    PLAT_UI_CHECK,
    PLAT_UI_BUTTON,
    PLAT_UI_LIST,
    PLAT_UI_ICON,
    PLAT_UI_CUSTOM, /* a control of a class registered by name */
    PLAT_UI_UPDOWN, /* up and down arrows stepping the number of the control before it */
    PLAT_UI_TREE,   /* a tree view of a frame's splitter (its root items as a list's items) */
    PLAT_UI_SCROLL  /* a scroll view of a frame's splitter */
};

/* Style bits of a control. */
#define PLAT_UI_READONLY 0x0001u /* edit: not writable */
#define PLAT_UI_PASSWORD 0x0002u /* edit: its text is its procedure's alone; a registered
                                    class: characters keyed into it are written as asterisks */
#define PLAT_UI_DROPLIST 0x0004u /* combo: the edit part is not writable */
#define PLAT_UI_DEFAULT 0x0008u  /* button: the default button */
#define PLAT_UI_DISABLED 0x0010u
#define PLAT_UI_HIDDEN 0x0020u
#define PLAT_UI_CHECKBOXES 0x0040u /* list: a report list whose items have check boxes */

/* One control: its number, kind, first text, place and size in dialog units, style and, for
   PLAT_UI_CUSTOM, the registered class's name. */
typedef struct plat_ui_control {
    int32_t id;
    int32_t kind;
    const char *text;
    int16_t x, y, cx, cy;
    uint32_t style;
    const char *class_name;
} plat_ui_control;

/* A dialog or page template, found by number (or by name when name is set). */
typedef struct plat_ui_template {
    int32_t number;
    const char *name;
    const char *caption;
    int16_t cx, cy;
    int32_t count;
    const plat_ui_control *controls;
} plat_ui_template;

/* A module's resources: its string table and its templates.  A module (program or library)
   carries them as the exported object "velmkit_ui_resources". */
typedef struct plat_ui_string {
    uint32_t number;
    const char *text;
} plat_ui_string;

typedef struct plat_ui_resources {
    int32_t string_count;
    const plat_ui_string *strings;            /* in ascending number order */
    const plat_ui_template *const *templates; /* ended by a null, or null for none */
} plat_ui_resources;

/* Resources of a module: null for the running program; else a library loaded through the
   platform's loader (plat_ui_load_resources). */
typedef struct plat_ui_module plat_ui_module;

/* Loads a resource library by name through the platform's loader; null when it cannot be
   loaded or carries no resources (the last error 126). */
plat_ui_module *plat_ui_load_resources(const char *name);
void plat_ui_free_resources(plat_ui_module *m);

/* Copies string `number` of the module into buf (size bytes with the terminator), cut to
   fit; the number of bytes copied.  A missing number gives an empty text, 0 and a diagnostic
   line on standard error. */
int32_t plat_ui_load_string(plat_ui_module *m, uint32_t number, char *buf, int32_t size);

/* The template of the module by number, or by name when name is not null; null when there is
   none. */
const plat_ui_template *plat_ui_find_template(plat_ui_module *m, int32_t number, const char *name);

/* ---- Messages ------------------------------------------------------------------------ */

#define PLAT_UI_INIT 0x0110u    /* lparam: the caller's value; return 1 to take the focus */
#define PLAT_UI_COMMAND 0x0111u /* wparam: control number | notification << 16 */
#define PLAT_UI_PAINT 0x000Fu
#define PLAT_UI_SETFOCUS 0x0007u
#define PLAT_UI_KILLFOCUS 0x0008u
#define PLAT_UI_KEYDOWN 0x0100u /* wparam: the key (PLAT_UI_VK_*, or a character's code) */
#define PLAT_UI_CHAR 0x0102u    /* wparam: the character */
#define PLAT_UI_MOUSEDOWN 0x0201u /* lparam: x | y << 16 */
#define PLAT_UI_NOTIFY 0x004Eu  /* sheet notifications to a page: wparam PLAT_UI_PSN_* */
#define PLAT_UI_HELP 0x0053u    /* to a dialog or page: wparam the number of a control of it
                                   on which F1 was pressed (a control without a procedure) */
#define PLAT_UI_USER 0x0400u    /* numbered messages from here */

/* Notifications in PLAT_UI_COMMAND. */
#define PLAT_UI_CLICKED 0
#define PLAT_UI_CHANGE 0x0300   /* an edit's or combo's text changed */
#define PLAT_UI_CHOICE 9        /* a combo's or list's choice is complete */
#define PLAT_UI_GOTFOCUS 0x0100
#define PLAT_UI_LOSTFOCUS 0x0200
#define PLAT_UI_ITEMCHECK 0x0500 /* an item's check box of a list was set or cleared */
#define PLAT_UI_DROPDOWN 7 /* a combo's list is opening (script: key ID DOWN on the combo) */

#define PLAT_UI_COMMAND_ID(w) ((int32_t)((w)&0xFFFFu))
#define PLAT_UI_COMMAND_CODE(w) ((int32_t)(((w) >> 16) & 0xFFFFu))

/* Keys. */
#define PLAT_UI_VK_BACK 0x08
#define PLAT_UI_VK_TAB 0x09
#define PLAT_UI_VK_RETURN 0x0D
#define PLAT_UI_VK_ESCAPE 0x1B
#define PLAT_UI_VK_LEFT 0x25
#define PLAT_UI_VK_UP 0x26
#define PLAT_UI_VK_RIGHT 0x27
#define PLAT_UI_VK_DOWN 0x28
#define PLAT_UI_VK_DELETE 0x2E
#define PLAT_UI_VK_PRIOR 0x21 /* Page Up */
#define PLAT_UI_VK_NEXT 0x22  /* Page Down */
#define PLAT_UI_VK_END 0x23
#define PLAT_UI_VK_HOME 0x24
#define PLAT_UI_VK_F1 0x70

/* Answers and buttons. */
#define PLAT_UI_IDOK 1
#define PLAT_UI_IDCANCEL 2
#define PLAT_UI_IDYES 6
#define PLAT_UI_IDNO 7
#define PLAT_UI_IDAPPLY 0x3021
#define PLAT_UI_IDHELP 9

typedef intptr_t (*plat_ui_proc)(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);

/* ---- Dialogs and controls ------------------------------------------------------------- */

/* Runs the template as a modal dialog with proc until plat_ui_end_dialog; its result, or -1
   when the dialog could not be made or the run failed.  plat_ui_end_dialog also ends a
   property sheet (plat_ui_sheet_of a page) with that result. */
intptr_t plat_ui_dialog_box(const plat_ui_template *t, plat_hwnd owner, plat_ui_proc proc,
                            intptr_t lparam);
int32_t plat_ui_end_dialog(plat_hwnd dialog, intptr_t result);

/* A control of a dialog or page by number; 0 (and a diagnostic line) when it has none. */
plat_hwnd plat_ui_item(plat_hwnd dialog, int32_t id);
int32_t plat_ui_item_id(plat_hwnd control);
plat_hwnd plat_ui_parent(plat_hwnd w);

/* Texts: 1 or 0.  plat_ui_get_text copies at most size - 1 bytes and returns the count. */
int32_t plat_ui_set_text(plat_hwnd w, const char *text);
int32_t plat_ui_get_text(plat_hwnd w, char *buf, int32_t size);
int32_t plat_ui_text_length(plat_hwnd w);
int32_t plat_ui_set_limit(plat_hwnd w, int32_t limit); /* 0: no limit */
int32_t plat_ui_set_readonly(plat_hwnd w, int32_t on); /* an edit, or a combo's edit part */

int32_t plat_ui_enable(plat_hwnd w, int32_t on);
int32_t plat_ui_is_enabled(plat_hwnd w);
int32_t plat_ui_show(plat_hwnd w, int32_t on);
int32_t plat_ui_is_visible(plat_hwnd w);
int32_t plat_ui_set_focus(plat_hwnd w);
plat_hwnd plat_ui_focus(void);

/* Check boxes: 0 or 1. */
int32_t plat_ui_set_check(plat_hwnd w, int32_t state);
int32_t plat_ui_get_check(plat_hwnd w);

/* Combo and list boxes: the index of the added item, the choice (-1 none), the count. */
int32_t plat_ui_add_item(plat_hwnd w, const char *text);
int32_t plat_ui_reset_items(plat_hwnd w);
int32_t plat_ui_item_count(plat_hwnd w);
int32_t plat_ui_item_text(plat_hwnd w, int32_t index, char *buf, int32_t size);
int32_t plat_ui_find_item(plat_hwnd w, const char *text); /* exact, -1 when none */
int32_t plat_ui_select(plat_hwnd w, int32_t index);
int32_t plat_ui_selection(plat_hwnd w);

/* Check boxes of a list's items (PLAT_UI_CHECKBOXES): 1 or 0 (0 also for no such item). */
int32_t plat_ui_set_item_check(plat_hwnd w, int32_t index, int32_t state);
int32_t plat_ui_get_item_check(plat_hwnd w, int32_t index);

/* An up-down control steps the number its buddy (the control before it in its template)
   shows by one, held to its range (0 to 100 until set), and tells the buddy's dialog of the
   change as typing would (PLAT_UI_CHANGE).  A buddy text that is no number counts as the
   range's low end.  1, or 0 for no up-down control. */
int32_t plat_ui_updown_set_range(plat_hwnd w, int32_t low, int32_t high);
plat_hwnd plat_ui_updown_buddy(plat_hwnd w);

/* A value of the program's kept with a window. */
int32_t plat_ui_set_data(plat_hwnd w, intptr_t value);
intptr_t plat_ui_get_data(plat_hwnd w);

/* Sends a numbered message to a window's procedure; its answer (0 without a procedure). */
intptr_t plat_ui_send(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);

/* The wait cursor on (1) or off (0); nests. */
void plat_ui_wait_cursor(int32_t on);

/* ---- Registered classes and drawing --------------------------------------------------- */

/* Registers a control class by name; its procedure gets paint, key, character, mouse, focus
   and numbered messages.  1, or 0 for a name registered already. */
int32_t plat_ui_register_class(const char *name, plat_ui_proc proc);
/* Asks for the control to be painted (a PLAT_UI_PAINT to its procedure). */
int32_t plat_ui_invalidate(plat_hwnd w);

/* Drawing, valid inside PLAT_UI_PAINT of the window it is called with.  Colours are 0xRRGGBB. */
typedef struct plat_ui_text_metrics {
    int32_t height;
    int32_t ascent;
    int32_t char_width; /* the fixed pitch */
} plat_ui_text_metrics;

void plat_ui_fill_rect(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colour);
void plat_ui_frame_rect(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colour);
void plat_ui_sunken_edge(plat_hwnd w, int32_t x, int32_t y, int32_t cx, int32_t cy);
void plat_ui_set_pen(plat_hwnd w, uint32_t colour, int32_t width);
void plat_ui_line(plat_hwnd w, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void plat_ui_draw_text(plat_hwnd w, int32_t x, int32_t y, const char *text, int32_t count,
                       uint32_t colour);
void plat_ui_get_text_metrics(plat_hwnd w, plat_ui_text_metrics *m);
void plat_ui_caret(plat_hwnd w, int32_t shown, int32_t x, int32_t y);
void plat_ui_beep(void);

/* ---- Boxes, file dialogs and help ------------------------------------------------------ */

#define PLAT_UI_MB_OK 0x0u
#define PLAT_UI_MB_OKCANCEL 0x1u
#define PLAT_UI_MB_YESNO 0x4u
#define PLAT_UI_MB_STOP 0x10u
#define PLAT_UI_MB_QUESTION 0x20u
#define PLAT_UI_MB_WARNING 0x30u
#define PLAT_UI_MB_INFORMATION 0x40u

/* The answer: PLAT_UI_IDOK, PLAT_UI_IDCANCEL, PLAT_UI_IDYES or PLAT_UI_IDNO; 0 when the run
   failed.  With no face (no display and no script) the box takes its default, the first
   button (PLAT_UI_IDOK or PLAT_UI_IDYES), without waiting; dialogs, sheets and file dialogs
   are then cancelled. */
int32_t plat_ui_message_box(plat_hwnd owner, const char *text, const char *caption, uint32_t type);

#define PLAT_UI_OFN_OVERWRITEPROMPT 0x2u
#define PLAT_UI_OFN_MUSTEXIST 0x1000u
#define PLAT_UI_OFN_SHOWHELP 0x10u
/* To the owner of a file dialog shown with PLAT_UI_OFN_SHOWHELP: its Help button was pressed
   (wparam and lparam 0); the dialog stays open. */
#define PLAT_UI_FILEHELP 0xC001u

typedef struct plat_ui_file_request {
    plat_hwnd owner;
    int32_t save;             /* 0 open, 1 save */
    const char *title;
    const char *filter;       /* "Name|pattern|...||" */
    const char *default_ext;  /* without the dot */
    uint32_t flags;
    char *file;               /* in: the first name; out: the one chosen */
    int32_t file_size;
} plat_ui_file_request;

/* 1 with the name in file, 0 when cancelled (or refused: a name that must exist and does
   not, an overwrite not confirmed). */
int32_t plat_ui_file_dialog(plat_ui_file_request *r);
/* The same dialog starting in `folder` (null or empty: where the first name points): the
   first name, when it has no folder of its own, is shown in that folder, and a name chosen
   without a folder is taken in it. */
int32_t plat_ui_file_dialog_in(plat_ui_file_request *r, const char *folder);

/* A help popup (the text of `number` in the module's string table) or the contents of a help
   file by context number; 1 or 0. */
int32_t plat_ui_help_popup(plat_hwnd owner, plat_ui_module *m, uint32_t number);
int32_t plat_ui_help_contents(plat_hwnd owner, const char *file, uint32_t context);

/* ---- Property sheets ------------------------------------------------------------------ */

/* Sheet notifications to a page (PLAT_UI_NOTIFY, wparam).  A page answers PLAT_UI_PSN_KILLACTIVE
   with 1 to stay, PLAT_UI_PSN_APPLY with 1 to refuse the apply (it stays the active page). */
#define PLAT_UI_PSN_SETACTIVE 1
#define PLAT_UI_PSN_KILLACTIVE 2
#define PLAT_UI_PSN_APPLY 3
#define PLAT_UI_PSN_RESET 4
#define PLAT_UI_PSN_HELP 5

#define PLAT_UI_PSH_NOAPPLY 0x1u
#define PLAT_UI_PSH_NOOK 0x2u
#define PLAT_UI_PSH_NOCANCEL 0x4u
#define PLAT_UI_PSH_HASHELP 0x8u

typedef struct plat_ui_page {
    const plat_ui_template *page;
    const char *title; /* null: the template's caption */
    plat_ui_proc proc;
    intptr_t lparam;
} plat_ui_page;

typedef struct plat_ui_sheet {
    plat_hwnd owner;
    const char *caption;
    const char *icon;
    uint32_t flags;
    int32_t start_page;
    int32_t page_count;
    const plat_ui_page *pages;
} plat_ui_sheet;

/* Runs the sheet modally: 1 when it ended with OK (or Apply then close), 0 with Cancel, -1
   when it could not be made or the run failed. */
intptr_t plat_ui_property_sheet(const plat_ui_sheet *s);
/* A page marks itself changed (Apply becomes enabled) or unchanged. */
int32_t plat_ui_page_changed(plat_hwnd page, int32_t changed);
/* The sheet of a page, and the page shown. */
plat_hwnd plat_ui_sheet_of(plat_hwnd page);
int32_t plat_ui_set_active_page(plat_hwnd sheet, int32_t index);
int32_t plat_ui_active_page(plat_hwnd sheet);

/* ---- Frame windows ------------------------------------------------------------------- */

/* Messages to a frame's procedure. */
#define PLAT_UI_DESTROY 0x0002u         /* the frame is being destroyed */
#define PLAT_UI_CLOSE 0x0010u           /* the user (or the program) asks to close it */
#define PLAT_UI_QUERYENDSESSION 0x0011u /* the session is ending: return 1 to let it end */
/* A menu command comes as PLAT_UI_COMMAND with the command's number in wparam. */

/* One entry of a menu: a command (its number, from 1, and its text), a separator (command 0),
   or a popup (PLAT_UI_MENU_POPUP and its title) whose entries follow up to its
   PLAT_UI_MENU_END.  "&" marks a mnemonic; a "\t" puts the rest to the right. */
#define PLAT_UI_MENU_POPUP (-1)
#define PLAT_UI_MENU_END (-2)
typedef struct plat_ui_menu_item {
    int32_t command;
    const char *text;
} plat_ui_menu_item;

typedef struct plat_ui_menu {
    const char *name;
    int32_t count;
    const plat_ui_menu_item *items;
} plat_ui_menu;

/* A class of frame windows: its procedure, icon (by name, or null), menu (or null) and the
   colour of its client area (0xRRGGBB). */
typedef struct plat_ui_window_class {
    const char *name;
    plat_ui_proc proc;
    const char *icon;
    const plat_ui_menu *menu;
    uint32_t background;
} plat_ui_window_class;

/* Registers a frame class: 1, or 0 for a name registered already or a class without name or
   procedure.  plat_ui_window_class_registered: 1 when the name is registered. */
int32_t plat_ui_register_window_class(const plat_ui_window_class *c);
int32_t plat_ui_window_class_registered(const char *name);

/* A frame window of the class with its title (its procedure gets PLAT_UI_INIT with lparam),
   shown when the message loop runs; 0 for a class not registered or no face. */
plat_hwnd plat_ui_create_window(const char *class_name, const char *title, intptr_t lparam);
/* Destroys a frame (PLAT_UI_DESTROY to its procedure first); 1, or 0 for no frame. */
int32_t plat_ui_destroy_window(plat_hwnd frame);

/* Runs the frames' messages until plat_ui_post_quit or until no frame is left; the code given
   to plat_ui_post_quit (0 without one), or -1 when the run failed or there is no face. */
int32_t plat_ui_message_loop(void);
void plat_ui_post_quit(int32_t code);

/* ---- Documents and views: frame bars, menus, splitter panes, printing ----------------- */

/* Menus of a frame: each frame holds its own copy of its class's menu, so that a program
   trims it.  Removes entry `position` (from 0) of popup `popup` (from 0), or the popup itself
   with position -1; 1, or 0 when there is no such entry.  plat_ui_menu_count: the entries of
   the popup (the popups with popup -1), -1 for no frame.  plat_ui_draw_menu_bar shows the
   frame's bars as they are now (transcript lines "  menu bar: ...", "  tool bar: ..." and
   "  status bar: ..."). */
int32_t plat_ui_menu_remove(plat_hwnd frame, int32_t popup, int32_t position);
int32_t plat_ui_menu_count(plat_hwnd frame, int32_t popup);
int32_t plat_ui_draw_menu_bar(plat_hwnd frame);

/* A frame's tool bar: its buttons (command and text; command 0 a separator) and style.
   Deleting button `index` (from 0) shifts the rest; the count and a button's command (-1 for
   none).  The status bar: its indicators by name ("" the message pane, "CAP", "NUM",
   "SCRL").  Each is 1, or 0 for no frame. */
#define PLAT_UI_TBS_FLAT 0x0001u
#define PLAT_UI_TBS_TOOLTIPS 0x0002u
#define PLAT_UI_TBS_FLYBY 0x0004u
#define PLAT_UI_TBS_DOCK_ANY 0x0008u /* may dock on any side (it is docked at the top) */
int32_t plat_ui_toolbar_create(plat_hwnd frame, const plat_ui_menu_item *buttons, int32_t count,
                               uint32_t style);
int32_t plat_ui_toolbar_delete(plat_hwnd frame, int32_t index);
int32_t plat_ui_toolbar_count(plat_hwnd frame);
int32_t plat_ui_toolbar_command(plat_hwnd frame, int32_t index);
int32_t plat_ui_statusbar_create(plat_hwnd frame, const char *const *indicators, int32_t count);
int32_t plat_ui_statusbar_count(plat_hwnd frame);

/* A frame's size (its client area, 640 by 480 at first); a static splitter fills it, its
   first column keeping its width and the last taking the rest less the 6-pixel bar. */
int32_t plat_ui_set_window_size(plat_hwnd w, int32_t cx, int32_t cy);
int32_t plat_ui_client_size(plat_hwnd w, int32_t *cx, int32_t *cy);

/* A static splitter of one row and `columns` columns (1 or 2) filling the frame, and the view
   of a column: PLAT_UI_TREE or PLAT_UI_SCROLL with its procedure (paint, keys, wheel, tree
   choices, print messages) and first size.  A view's number is 0xE900 + column. */
#define PLAT_UI_PANE_FIRST 0xE900
plat_hwnd plat_ui_splitter_create(plat_hwnd frame, int32_t columns);
plat_hwnd plat_ui_splitter_view(plat_hwnd frame, int32_t column, int32_t kind, plat_ui_proc proc,
                                int32_t cx, int32_t cy);
plat_hwnd plat_ui_splitter_pane(plat_hwnd frame, int32_t column);
/* The active view of a frame (it takes the keys); 1, or 0 for no view of the frame. */
int32_t plat_ui_set_active_view(plat_hwnd frame, plat_hwnd view);
plat_hwnd plat_ui_active_view(plat_hwnd frame);

/* Messages to views.  A tree view's procedure gets PLAT_UI_NOTIFY with PLAT_UI_TVN_SELCHANGED
   and the item's index in lparam when an item is chosen; its items are a list's
   (plat_ui_add_item, plat_ui_item_text, plat_ui_selection).  PLAT_UI_MOUSEWHEEL: the delta
   (120 a notch, negative toward the user) in the high 16 bits of wparam, as a signed number. */
#define PLAT_UI_MOUSEWHEEL 0x020Au
#define PLAT_UI_TVN_SELCHANGED 0x0100
#define PLAT_UI_WHEEL_DELTA(w) ((int32_t)(int16_t)(((w) >> 16) & 0xFFFFu))
/* The standard handling of a message by a view, for a procedure to pass it on: a scroll
   view's wheel scrolls by three lines (a line is a hundredth of the scroll size) a notch, at
   most a page (a tenth); other messages have none.  0. */
intptr_t plat_ui_view_default(plat_hwnd view, uint32_t msg, uintptr_t wparam, intptr_t lparam);

/* A scroll view's scroll sizes (device units; the position is kept within them) and its
   position: plat_ui_scroll_to moves it, kept within 0 and the size less the client size, and
   repaints; the position comes back through x and y.  1, or 0 for no scroll view.  Paints of
   a scroll view draw in document coordinates. */
int32_t plat_ui_set_scroll_sizes(plat_hwnd view, int32_t cx, int32_t cy);
int32_t plat_ui_scroll_to(plat_hwnd view, int32_t x, int32_t y);
int32_t plat_ui_scroll_position(plat_hwnd view, int32_t *x, int32_t *y);

/* Dropped files: a frame that accepts them gets PLAT_UI_DROPFILES with the path (a
   const char *) in lparam. */
#define PLAT_UI_DROPFILES 0x0233u
int32_t plat_ui_accept_files(plat_hwnd frame, int32_t on);

/* The application's recent-file list: its size (0 to 16; 4 when not set), a path added at
   the front (an equal one moves there, the oldest falls off), the count and a path. */
int32_t plat_ui_recent_set_size(int32_t size);
int32_t plat_ui_recent_add(const char *path);
int32_t plat_ui_recent_count(void);
int32_t plat_ui_recent_file(int32_t index, char *buf, int32_t size);

/* Field `index` (from 0) of a document template's text ("\n" between fields: window title,
   document name, new-file name, filter name, extension, type id, type name) into buf; the
   bytes copied, or -1 when the text has no such field (buf empty). */
int32_t plat_ui_doc_string(const char *text, int32_t index, char *buf, int32_t size);

/* Printing a view into a PDF file: the face asks for the file (a save file dialog of title
   `title`), then the view's procedure gets PLAT_UI_PRINT_BEGIN, PLAT_UI_PRINT_PAGE for every
   page from 1 (wparam the page) and PLAT_UI_PRINT_END, each with the plat_ui_print_info in
   lparam; BEGIN sets its page count (1 when left at 0).  The printer is a letter page of
   300 dots an inch with a printable area of 2400 by 3150 dots.  1 when printed, 0 when
   cancelled or the file could not be written. */
#define PLAT_UI_PRINT_BEGIN 0x0480u
#define PLAT_UI_PRINT_PAGE 0x0481u
#define PLAT_UI_PRINT_END 0x0482u
typedef struct plat_ui_print_info {
    int32_t dpi_x, dpi_y;
    int32_t page_cx, page_cy; /* the printable area in dots */
    int32_t pages;
    int32_t page;
    void *context; /* the printer's own */
} plat_ui_print_info;
int32_t plat_ui_print_view(plat_hwnd view, const char *title);
/* The printer's font: a face asked of the font service for a fixed-pitch match, its height
   in dots (negative: the character height), weight 400 normal; its metrics (height with
   external leading kept apart: ascent, height and char_width, the widest).  1, or 0 outside
   printing. */
typedef struct plat_ui_font_metrics {
    int32_t height;   /* ascent plus descent */
    int32_t ascent;
    int32_t external_leading;
    int32_t max_char_width;
    int32_t ave_char_width;
} plat_ui_font_metrics;
int32_t plat_ui_print_font(plat_ui_print_info *p, const char *face, int32_t height, int32_t weight,
                           plat_ui_font_metrics *m);
int32_t plat_ui_print_text_width(plat_ui_print_info *p, const char *text, int32_t count);
int32_t plat_ui_print_text(plat_ui_print_info *p, int32_t x, int32_t y, const char *text, int32_t count);

/* ---- Faces ----------------------------------------------------------------------------- */

/* Chooses the face once per process: the scripted face when VELMKIT_UI_SCRIPT names a script
   (or a test driver is installed), else the windows face when there is a display.  With
   VELMKIT_UI_FACE=windows the script is played on the windows face instead, through its
   widgets, with the same transcript.  0 when there is a face; with none (or a setting that
   cannot be met) the program is told so on standard error, and 2 is returned (programs end
   with that status). */
int32_t plat_ui_start(void);

/* Test hooks: the scripted face plays `script` (the text of a script) in place of a user,
   keeping a failure instead of ending the process (on the windows face with
   VELMKIT_UI_FACE=windows); 1, or 0 when the text is no script or the windows cannot be shown
   (the reason in plat_ui_driver_failure).  The transcript so far, the failure (empty when none) and
   the steps not used are read while it is installed; plat_ui_driver_end removes it, and with
   it the frame windows made while it played. */
int32_t plat_ui_driver_begin(const char *script);
const char *plat_ui_driver_transcript(void);
const char *plat_ui_driver_failure(void);
int32_t plat_ui_driver_steps_left(void);
void plat_ui_driver_end(void);

#ifdef __cplusplus
}
#endif

#endif
