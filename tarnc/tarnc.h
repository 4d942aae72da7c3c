// The preprocessor's own records, run settings and the routines its files share: the driver
// and its file names, diagnostics, memory pools and object lists, and the text routines.
// Nothing outside tarnc/ includes this header.
#ifndef TARNC_TARNC_H
#define TARNC_TARNC_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zq_locale.h"

// ---- Run settings (set before pass one by the environment and the command line) ----------

extern int p_linemode;     // 1: no line directives; any other value: line directives
extern int p_ansi_warn;    // warnings for constructs outside ANSI SQL
extern int p_xopen;        // X/Open descriptor codes, warnings for X/Open extensions
extern int p_keepcc;       // C comments stay inside SQL statements
extern int p_nowarn;       // warnings are suppressed
extern int p_mserr;        // diagnostics with the file and line first
extern int p_delimident;   // double-quoted text is a delimited identifier
extern int p_local;        // statement and cursor names local to the source file
extern int p_icheck;       // generated code checks for NULLs fetched without indicator
extern int p_thread;       // generated code uses the per-thread status forms
extern int p_ic_only;      // write the expanded text and stop after pass one
extern int p_linewidth;    // longest output line before it is spliced
extern int p_tabstop;      // tab stop of the output column count

constexpr int P_LOGPATH_SIZE = 264;
extern char p_logpath[P_LOGPATH_SIZE];   // empty: diagnostics go to standard error

extern char **p_incdirs;   // include directories in command-line order (private copies)
extern int p_nincdirs;
extern char *p_instdir;    // VELMORTADIR with slashes, or null
extern char *p_tmpdir;     // TMP, or null (then P_tmpdir)

// The pass being run (1 or 2); the C tokenizer keeps token texts by it.
extern int p_phase;
// Parenthesis depth of the SQL lexer, reset before pass two.
extern int p_parendepth;

// ---- File names (fixed before pass one, except the second temporary file) ----------------

extern char *p_srcpath;     // the source as named on the command line (opened under it)
extern char *p_lowerpath;   // the same, lower-cased in the client locale
extern char *p_basename;    // lower-cased name without directory and suffix
extern char *p_outname;     // output file (with the -p directory)
extern char *p_icname;      // -P text file, or null
extern char *p_localpfx;    // -local prefix (base name and "_"), or null
extern int p_localpfx_len;
extern char *p_tmpname1;    // intermediate file, null until made
extern char *p_tmpname2;    // generated C before the final copy, null until made

// The streams that the clean-up closes when a pass leaves them open.
extern FILE *p_in_stream;
extern FILE *p_out_stream;

// A macro given with -ED (defined) or -EU (kept undefined for the whole run), in
// command-line order; pass one takes them over.
constexpr int P_MACRO_TEXT = 132;
struct p_cmd_macro {
    char name[P_MACRO_TEXT + 1];
    char value[P_MACRO_TEXT + 1];
    int undefined;
    p_cmd_macro *next;
};
extern p_cmd_macro *p_cmd_macros;

// ---- The SQL lexer and its control blocks (made at start-up in pool level 1) -------------

#include "sql_lexer.h"

// ---- Driver (tarnc_main.cpp, options.cpp, file_names.cpp, temp_files.cpp) ----------------

// Runs the program: start-up, command line, passes, clean-up.  Never returns.
[[noreturn]] void p_main(int argc, char **argv);
// The clean-up that every way out runs (streams, temporary files, the output of a failed
// run); safe to call more than once.
void p_cleanup();
// p_cleanup, the pool set freed, then the process ends with status.
[[noreturn]] void p_exit(int status);
// The option loop and what follows it; returns only when the run goes on.
void p_parse_args(int argc, char **argv);
// Builds the -P name, the local prefix and the output name from the source argument;
// fatal (-33015, status 5) for a suffix other than ".ecpp", ".ec" and ".icp".
void p_make_names(const char *source, const char *outdir);
// Opens a file for a pass; none after -33083 (too many open files) or error with the path.
FILE *p_open_reported(const char *path, const char *mode, int32_t error);
// Makes and creates (exclusively, mode 0600) a temporary file from the template
// "eqNNXXXX" in p_tmpdir; *slot receives the name.  0, or -1 after reporting -33041.
int p_make_tempfile(char **slot);
// The interrupt handler: installed unless interrupts are already ignored.
void p_interrupt_install();
// Publishes the names the handler may remove; called with interrupts blocked.
void p_interrupt_names();
// 1 after a run that ended with errors (set after the passes).
extern int p_run_failed;

// The passes, in a table so that the driver's sequence can be run with other passes.
struct p_pass_table {
    int (*pass1)();                                // source -> p_tmpname1
    int (*write_ic)();                             // p_tmpname1 -> p_icname
    int (*pass2)(const char *path);                // p_tmpname1 -> path
    int (*final_copy)(const char *from, const char *to);
    int (*words_init)();                           // the C tokenizer's word table
};
extern p_pass_table p_passes;
// Runs the pass sequence; 1 when the error count is above 0.
int p_run_passes();

// ---- Diagnostics (diagnostics.cpp, msg_tables.cpp) -----------------------------------------

// A message: its number and its text (a printf-style format of at most two arguments).
struct p_msgrec {
    int32_t number;
    const char *text;
};

// One argument of a message text: a number or a text.  Texts come from the message file,
// so each conversion takes the argument it meets in whichever form it has.
struct p_arg {
    enum class kind : uint8_t { none, num, str };
    kind k = kind::none;
    long long n = 0;
    const char *s = nullptr;
    constexpr p_arg() = default;
    constexpr p_arg(int v) : k(kind::num), n(v) {}
    constexpr p_arg(long v) : k(kind::num), n(v) {}
    constexpr p_arg(long long v) : k(kind::num), n(v) {}
    constexpr p_arg(unsigned v) : k(kind::num), n(v) {}
    constexpr p_arg(unsigned long v) : k(kind::num), n(static_cast<long long>(v)) {}
    constexpr p_arg(const char *v) : k(kind::str), s(v) {}
    constexpr p_arg(std::nullptr_t) : k(kind::str), s(nullptr) {}
};

constexpr int P_MSGBUF = 4096;
constexpr int P_CURFILE_SIZE = 288;

extern FILE *p_diag_stream;                 // standard error, or the log file
extern const char p_progname[];             // "tarnc"
extern char p_curfile[P_CURFILE_SIZE];      // current source file of the reporting pass
extern int p_diag_line;                     // current diagnostic line
extern int p_errcount;
extern int p_warncount;

// The record of a message number of the two tables (filled by p_msgfile_check); a number
// outside them gets a record of its own whose text is the unknown-number text.
const p_msgrec *p_msg(int32_t number);
// Formats fmt with up to two arguments into out (size bytes, always terminated; longer
// results are cut).  Conversions d i u x X o c s and %% with flags, width (at most 4096) and
// precision; an argument of the other form is printed in its own form; %n and anything else
// are copied as text.  Returns the length stored.
int p_format(char *out, size_t size, const char *fmt, p_arg a1 = {}, p_arg a2 = {});
// p_format with count arguments (a layout's).
int p_format_args(char *out, size_t size, const char *fmt, const p_arg *args, int count);

// Error with the current file and line (layout 33004, or 33007 with -mserr); counts it.
void p_error(const p_msgrec *rec, p_arg a1 = {}, p_arg a2 = {});
// Warning (33002 or 33006); nothing, not even the count, with -nowarn.
void p_warning(const p_msgrec *rec, p_arg a1 = {}, p_arg a2 = {});
// Error without location (33005); counts it.
void p_error_noloc(const p_msgrec *rec, p_arg a1 = {}, p_arg a2 = {});
// p_error_noloc, the clean-up, then the program ends with status.
[[noreturn]] void p_fatal(int status, const p_msgrec *rec, p_arg a1 = {}, p_arg a2 = {});
// Reports the runtime's text of any message number (without its line end) as an error.
void p_error_msgno(int32_t number);
// Writes the record's text unchanged on the standard error stream.
void p_msg_stderr(const p_msgrec *rec);
// Shorthands by number.
inline void p_error(int32_t n, p_arg a1 = {}, p_arg a2 = {}) { p_error(p_msg(n), a1, a2); }
inline void p_warning(int32_t n, p_arg a1 = {}, p_arg a2 = {}) { p_warning(p_msg(n), a1, a2); }
inline void p_error_noloc(int32_t n, p_arg a1 = {}, p_arg a2 = {})
{
    p_error_noloc(p_msg(n), a1, a2);
}
[[noreturn]] inline void p_fatal(int status, int32_t n, p_arg a1 = {}, p_arg a2 = {})
{
    p_fatal(status, p_msg(n), a1, a2);
}

struct p_line;
// The current diagnostic line becomes that of the last line record of the current statement
// (p_stmt_lines); that record, or null when no statement is current.
p_line *p_sync_lineno();
// For a statement's extension flags: -33036 when flag 1 is set under -ansi, -33038 when flag
// 2 is set under -xopen, reported at the statement's last line; the line is kept.
void p_ext_warning(int flags);
// The warning-count line (33001) and the error-count line (33003) where the counts are not 0.
void p_print_counts();
// Loads every text of both tables; on the first number without a text prints the
// unknown-number text with it on standard output and ends the program with status 1.
void p_msgfile_check();

// ---- Line records (filled by pass one) -----------------------------------------------------

constexpr int P_LINE_MAX = 8192;
struct p_line {
    p_line *next;
    p_line *previous;
    int16_t length;
    uint16_t lineno;
    int32_t continued;
    zq_wchar *text;                         // body + 3, after the prefix " * "
    zq_wchar body[3 + P_LINE_MAX + 1];
};
struct p_lines {
    p_line *first;
    p_line *last;
    p_line *current;
    uint16_t column;
};
// The lines of the statement being handled, or null.
extern p_lines *p_stmt_lines;

// A zero-filled line record, from the free list of released ones when it has one (length and
// links cleared); the prefix " * " stands before its text.  -33043 and none without memory.
p_line *p_line_new();
// A list of one empty record (column 0); 0, or -1 after -33043.
int p_lines_init(p_lines *list);
// Puts every record of the list on the free list; the list is empty afterwards.
void p_lines_release(p_lines *list);
// Puts every record but the first on the free list; the first becomes the last and current.
void p_lines_keep_first(p_lines *list);
// Appends an empty record and makes it current; it, or none after -33043.
p_line *p_lines_append(p_lines *list);
// Moves every record of from to the end of to and gives from a fresh record; 0, or -1 after
// -33043 (from is left empty then).
int p_lines_concat(p_lines *to, p_lines *from);
// Frees the records of the free list (the end of the run).
void p_lines_free();
// Sets a record's text from wide characters (at most P_LINE_MAX) and its line number.
void p_line_set(p_line *line, const zq_wchar *text, int length, int lineno);

// ---- C tokenizer (char_source.cpp, tokenizer.cpp, word_table.cpp, token_pool.cpp) ---------

// Token codes.
enum p_token : int {
    T_END = 0,
    T_EXEC = 257, T_SQL = 258, T_BEGIN = 259, T_DECLARE = 260, T_ENDWORD = 261, T_SECTION = 262,
    T_INCLUDE = 263, T_WHENEVER = 578,
    T_DEFINE = 264, T_ELSE = 265, T_ELIF = 266, T_ENDIF = 267, T_IFDEF = 268, T_IFNDEF = 269,
    T_UNDEF = 270,
    T_OR = 634, T_AND = 635, T_NOT = 636, T_BETWEEN = 637, T_UNITS = 643,
    T_UNION = 558, T_AVG = 290, T_MIN = 436, T_SUM = 539, T_RANGE = 486, T_MEDIAN = 434,
    T_VARIANCE = 570, T_STDEV = 536, T_COUNT = 323, T_TRIM = 554, T_EXTEND = 369,
    T_LABELTOSTRING = 439, T_LABELGLB = 440,
    T_FLOATNUM = 586, T_IDENT = 587, T_INTNUM = 588, T_STRING = 589, T_EQUAL = 590,
    T_RELOP = 593, T_AMPER = 594, T_AT = 595, T_COLON = 596, T_COMMA = 597, T_DOLLAR = 599,
    T_DOT = 600, T_ARROW = 601, T_SEMI = 602, T_QMARK = 603, T_POUND = 604, T_DASHES = 605,
    T_LBRACE = 606, T_RBRACE = 607, T_RPAREN = 608, T_LBRACK = 609, T_RBRACK = 610,
    T_COMMENT = 611, T_WHITE = 612,
    T_AUTO = 613, T_CONST = 614, T_DEC_T = 615, T_DTIME_T = 616, T_EXTERN = 617,
    T_FIXCHAR = 618, T_INT8_T = 619, T_INTRVL_T = 620, T_LOCATOR = 621, T_LOC_T = 622,
    T_LONG = 623, T_PARAMETER = 624, T_REGISTER = 625, T_SHORT = 626, T_STATIC = 627,
    T_STRINGWORD = 628, T_STRUCT = 629, T_TYPEDEF = 630, T_VOLATILE = 631,
    T_HASHLINE = 632, T_OTHER = 633, T_PLUS = 638, T_MINUS = 639, T_STAR = 640, T_SLASH = 641,
    T_CONCAT = 642, T_SCOPE = 644, T_LPAREN = 646,
};

constexpr int P_TOKEN_MAX = 16384;   // wide characters of a token's text
// The current token's wide text (terminated), its length, and its multibyte text.
extern zq_wchar p_tokwtext[P_TOKEN_MAX + 1];
extern int p_toklen;
extern char *p_toktext;

// Switches the tokenizer reads, set by the directive handling, pass two and the statement
// gathering.
extern int p_noword_lookup;   // identifiers without the word table
extern int p_keepcont;        // whitespace runs as tokens; backslash-newline kept in strings
extern int p_oneline;         // strings end at line ends; comments come back as tokens
extern int p_expanding;       // block comments come back as tokens
extern int p_sqlcomment;      // a "--" comment is open on the current line
// The tokenizer's own state.
extern int p_inbracket;       // '[' open
extern int p_hint;            // "{+" seen, until '}'
// The lexer's pending ANSI parameter declarations and the grammar's second parameter-list
// switch, both cleared when the parenthesis depth comes back to 0.
extern int p_ansiparams;
extern int p_paramlist2;

// The next character of the token source (a pushed-back one first): a line feed at the end of
// every line, 0 after the last line.
int p_nextc();
// Pushes the current character back; the 129th reports -33010 and is not pushed.
void p_unputc();
// Empties the character stack.
void p_pushback_reset();
// Makes the list the token source from its first line; its last line becomes the current
// statement's last line.
void p_lines_select(p_lines *list);
// Back to the first line of the current source.
void p_lines_rewind();

// The next token code; a handed-back token comes first, with its text.
int p_gettoken();
// Hands a token back (its wide text kept in a copy); two at most, given back in order.
void p_ungettoken(int code, const zq_wchar *text);
// Drops handed-back tokens and the hint, bracket and parenthesis state (a new run).
void p_tokens_reset();
// Drops handed-back tokens only.
void p_tokens_drop_handback();

// Builds the word table; fatal (-33043, status 2) when it cannot be made.
int p_words_init();
// The word's token code, or 587.
int p_word_lookup(const zq_wchar *word);

// Pass two's token-string pool: a copy of the wide text in multibyte form that lives until
// the next reset (the converted text itself, after -33043, when no block can be had).
char *p_strpool_add(const zq_wchar *text);
void p_strpool_reset();
// Frees every block (the end of the run).
void p_strpool_free();

// ---- Pass one (pass_one.cpp, line_reader.cpp, records.cpp, includes.cpp, units.cpp) ------

extern int p_in_declare;       // inside a declare section
extern int p_struct_decl;      // the statement is a $-prefixed struct, union or typedef
extern uint16_t p_lineno;      // the last line read from the current file
extern p_lines p_pending;      // lines split off after a statement, read before the file

// Reads the next physical line into line; 0, or 1 at the end of the file (nothing read).
int p_read_line(FILE *stream, p_line *line);

enum p_unit_kind_t : int { U_EOF = 0, U_ERROR = 1, U_CTEXT = 2, U_STMT = 3 };
// Reads the next unit into the list (its first record is reused).
int p_read_unit(FILE *stream, p_lines *unit);
// The state of the continuation scan, carried from line to line of a unit.
struct p_scan_state {
    int in_comment;
    int in_string;
    int quote;
    int exec_pending;
};
// Scans one line: removes trailing blanks when no string is open and sets its continued flag.
void p_line_scan(p_line *line, p_scan_state *state);
// Moves the part of the line from column on, and every later line of the unit, to the front
// of the pending lines.
void p_split_unit(p_lines *unit, p_line *line, int column);
// Blanks comments out of the unit's lines (see the rule of the statement gathering).
void p_strip_comments(p_lines *unit);

// Intermediate file records: kind, last, line number, data length, in the machine's order.
enum p_rec_kind : int16_t { R_CTEXT = 0, R_ECHO = 1, R_STMT = 2, R_FILE = 3 };
struct p_rec_header {
    int16_t kind;
    int16_t last;
    int16_t lineno;
    uint16_t length;
};
constexpr size_t P_REC_HEADER = 8;
constexpr size_t P_REC_DATA_MAX = 65535;
// Writes a record; 0, or 1 after -33056.
int p_rec_write(const p_rec_header *h, const char *data, size_t length, FILE *stream);
// Writes wide text (the three prefix characters and the text) as one record; 0 or 1.
int p_rec_write_text(const zq_wchar *text, int count, int kind, int last, int lineno,
                     FILE *stream);
// Reads a record into h and buffer (P_REC_DATA_MAX + 1 bytes, terminated); 0, 1 at the end
// of the file, -1 for a short or damaged record.
int p_rec_read(p_rec_header *h, char *buffer, FILE *stream);

int p_pass1();
// Clears what pass one keeps between units and files (macros, conditions, pending lines,
// the declare-section and comment-strip state), for a run of its own.
void p_pass1_reset();
void p_units_reset();
int p_pass1_file(const char *path, FILE *out, int active);
int p_write_ic();
// Writes the text of every record but the file names, one line each; 0, or 1 reported.
int p_records_to_text(const char *from, const char *to);
// Resolves an include name into path (the first that exists); 0, or -1 after -33042.
int p_include_find(const char *name, char *path, size_t size);
// The include statement from the tokens after INCLUDE; 0 with the path, or -1 reported.
int p_include_stmt(char *path, size_t size);

// ---- Directives and macros (macros.cpp, directives.cpp) -----------------------------------

struct p_macro {
    p_macro *next;
    p_macro *previous;
    unsigned char *body;
    int body_length;
    int defined;
    int expanding;
    char name[136];
};
// Carries out a directive whose word has just been read; *active is updated.  1 on an error
// that stops the pass.
int p_directive(int word, int *active);
// Reads a body from the token source and stores it; 0, or 1 on an error.
int p_macro_define(const char *name, int needs_semicolon);
int p_macro_define_text(const char *name, const char *text, int length);
p_macro *p_macro_new(const char *name, const unsigned char *body, int length, int defined);
p_macro *p_macro_find(const char *name);
p_macro *p_macro_defined(const char *name);
// Replaces the unit's lines by their expansion; 0, or 1 when it failed (the unit is kept).
int p_macro_expand(p_lines *unit);
int p_cond_open();
void p_cond_clear();
// Frees the macro list and the conditional stack (the end of the run).
void p_macros_free();

// ---- Object lists and memory pools (obj_list.cpp, pools.cpp) ------------------------------

struct p_node {
    void *item;
    int size;
    p_node *previous;
    p_node *next;
};
struct p_list {
    int32_t id;
    p_node *first;
    p_node *last;
    p_node *current;
    p_list *self;
    int count;
};
// Matching: nonzero when the item matches the key.
using p_match_fn = int (*)(const void *key, const void *arg, const void *item);
// Releasing an item (null: the item is left alone).
using p_release_fn = void (*)(void *item);

// Lists own their nodes; none when memory is exhausted.
p_list *p_list_new(int32_t id);
// Adds a node at the end and makes it current; 1, or 0 when no node could be made.
int p_list_append(void *item, int size, p_list *list);
// Position 0 appends; 1 to count inserts before that node; the new node becomes current.  1,
// or 0 for other positions or without memory.
int p_list_insert(void *item, int size, int position, p_list *list);
// From 0 or 1 the first node, 3 the current one (others find nothing): the first node whose
// item matches becomes current and is returned; null when none does.
p_node *p_list_find(const void *key, p_match_fn match, const void *arg, int from, p_list *list);
// Finds from the first node, unlinks the node, releases its item and frees it.  The current
// node stays, or becomes none when it was the one removed.  1 when a node was removed.
int p_list_remove(const void *key, p_match_fn match, const void *arg, p_release_fn release,
                  p_list *list);
// Releases every item and frees every node, last to first; 1 when the count reached 0.
int p_list_clear(p_release_fn release, p_list *list);
// p_list_clear and, when it returned 1, frees the list; its result.
int p_list_free(p_release_fn release, p_list *list);
p_node *p_list_current(p_list *list);
int p_list_count(p_list *list);

constexpr int32_t P_POOLSET_ID = 255;
constexpr int P_POOL_GLOBAL = 1;
constexpr int P_POOL_LOCAL = 2;
// Creates a pool set and makes it the program's; none without memory.
p_list *p_pools_new();
// Adds level and makes it current; 1, or 0 when the set has it already or without memory.
int p_newpool(p_list *set, int level);
// Makes level current; 1, or 0 when the set has no such level.
int p_usepool(p_list *set, int level);
// size zero-filled bytes recorded in the current level of the program's set; none when
// either allocation fails (nothing is kept then).
void *p_pool_alloc(int size);

// A zero-filled T of the pool; null when the allocation fails.
template <typename T> T *p_record()
{
    return static_cast<T *>(p_pool_alloc(static_cast<int>(sizeof(T))));
}

// A zero-filled T with the current token's position; null when either allocation fails.
template <typename T> T *p_placed()
{
    T *r = p_record<T>();
    if (r == nullptr)
        return nullptr;
    r->pos = p_pos_new(nullptr);
    return r->pos != nullptr ? r : nullptr;
}
// Removes the block from the current level and frees it; 1 when it was recorded there.
int p_pool_free(void *block);
// No block: as p_pool_alloc.  Else, in level (current for the call only): a block the level
// does not hold is freed (and dropped from any other level of the set that holds it) and a
// new zero-filled one made; one recorded smaller is grown, its new bytes zero; the block
// that holds the data now, or none (the old block is then kept as it was).
void *p_pool_realloc(void *block, int size, int level);
// Frees every block of level and keeps the level; 1 when it exists and is empty afterwards.
int p_clearpool(p_list *set, int level);
// Frees every level with its blocks, then the set.
void p_pools_free(p_list *set);
// The program's pool set.
p_list *p_pools();

// ---- Text routines (text_convert.cpp, quoting.cpp, item_words.cpp) ------------------------

// The client locale of the run.
zq_locale *p_locale();

// The most bytes one character of loc takes (1 without a locale).
int p_max_char_size(zq_locale *loc);
// Whether every ASCII character is its own byte in the locale's code set, both ways.
bool p_ascii_clean(zq_locale *loc);

// Character classes of the client locale: ASCII characters have their ASCII classes in
// every locale, other characters the locale's (none above 255 in a single-byte one).
bool p_wc_in_class(int32_t c, int32_t mask);
bool p_wc_space(int32_t c);      // blank, tab, line ends and the locale's spaces
bool p_wc_letter(int32_t c);     // letters and '_'
bool p_wc_wordchar(int32_t c);   // letters, '_' and digits

// size zero bytes; -33043 and none when memory is exhausted.  Free with crtv_free.
void *p_zalloc(size_t size);
// count wide characters (negative: through the terminator) into a new terminated multibyte
// text in *result (the caller frees it with crtv_free); its byte length, or -1 with *result
// none.
int p_wcs_to_mbs_alloc(zq_locale *loc, char **result, const zq_wchar *w, int count);
// count wide characters into buf (size bytes); a zero character writes the terminator and
// ends the text.  The bytes written, or -1 when nothing could be converted.
int p_wcs_to_mbs(zq_locale *loc, char *buf, size_t size, const zq_wchar *w, int count);
// length bytes into wide characters (the buffer holds length + 1 of them); a zero byte
// gives a zero character; stops at the first invalid sequence.  The characters stored, or
// -1 when none could be.
int p_mbs_to_wcs(zq_locale *loc, zq_wchar *wbuf, const char *text, int length);

constexpr int P_QUOTE_MAX = 4096;                    // characters of a quoted text
constexpr int P_QUOTED_SIZE = 4 * P_QUOTE_MAX + 4;   // bytes of a result buffer
// Quotes text with q: the text itself (which must have room for two more bytes) when no
// inner q needs escaping, else result (P_QUOTED_SIZE bytes).  Over 4096 characters: q q and
// -33023.
char *p_quote_literal(char *text, char *result, int q);
// The name as a C string literal (result: 2 x length + 4 bytes).
void p_c_string(const char *name, char *result);
// The -local form of a statement or cursor name as a C string literal (result: 2 x 128 + 4
// bytes).
void p_local_name(const char *name, char *result);
constexpr int P_CSTR_MAX = 4094;
// The body of a C string literal for a quoted SQL text (result: P_CSTR_MAX + 1 bytes); too
// long: q q and -33023.  Returns result.
char *p_cstr_escape(const char *quoted, char *result);

constexpr int P_ITEMS_DESC = 1;
constexpr int P_ITEMS_DIAG = 2;
// Upper-cases word in place and returns its index in the descriptor (1) or diagnostics (2)
// item table, or -1.
int p_item_word(char *word, int table);
// The item index when the word is known and the host variable's type fits it, else -1.
int p_desc_item(int type, char *word);
int p_diag_item(int type, char *word);
// A pool copy of the last parenthesized group of the current statement text, or none.
char *p_last_paren_text();
// The same for a given text.
char *p_last_paren_in(const char *text);
// The server text of the current statement (null before any statement).
char *p_stmt_text();

// ---- Pass two and its output (pass_two.cpp, output.cpp, final_copy.cpp) ------------------

extern int p_decl_pending;   // END DECLARE SECTION parsed: the pending declarations are due
extern int p_in_predefs;     // the predefined-types header's typedefs are parsed
extern int p_out_failed;     // a C text line could not be written: the pass stops
extern int p_via_exec;       // 0: the statement began with '$'; 1: with EXEC SQL

int p_pass2(const char *path);
// Reads the predefined-types header; 1 when it cannot be opened.
int p_predefs();
// Reads the records of one unit into the list (*kind: the first record's); 1 at the end of
// the file or on an error (reported).
int p_read_unit2(p_lines *list, int *kind);
int p_final_copy(const char *from, const char *to);

// The output primitives, writing to p_out_stream.  A short byte write reports -33056 and
// ends the program with status 1; a wide character that cannot be written sets
// p_out_failed.
void p_write(const char *bytes, size_t length);
void p_puts(const char *text);
void p_putc(int c);
void p_put_wtext(const zq_wchar *text, int count);
// A line feed and a line directive.
void p_newline();

// Statements of a declare section: the lines that pass C preprocessor lines to the output
// (the last one written, *out_flag 1), and whether a ';' ends a declaration on a line.
p_line *p_decl_directive_lines(p_line *line, int *out_flag);
int p_decl_ends(const p_line *line, int *braces);
// Forgets the structure flag of p_decl_ends (a run of its own).
void p_decl_ends_reset();

// The statement's input text from the unit's lines, installed for the lexer; 0, or -1 when
// it has no more than one byte.
int scanstmt2str();
// Parses the statement the lexer is positioned on; the top rule hands the statement list to
// p_stmt_done.  0, or 1 when the parse was abandoned (the error reported).
int p_sqlparse();

// ---- The code generator's operations that the front end calls (codegen_standin.cpp) ------

void p_gen_includes();
void p_gen_name_consts();
// The line directive of the current line and file (none with -G; none past line 32767,
// where 33201 is printed once).
void p_gen_line();
void p_gen_line_reset();
// One " ?" per elementary value of the host variable (one without a symbol table); -1 on
// failure.
int p_stmt_add_markers(const void *sym);
// The blanks before a generated line, and writing them.
extern int p_gen_indent_n;
void p_indent();
// The -thread context variable's name, given to the generator when its declaration is
// written.
void p_gen_set_context(const char *name);
// "(base)->member" or "(base).member", in a buffer the next call reuses.
const char *p_fmt_member(const char *base, int pointer, const char *member);
// The type-description tables of collection and row variables: the current field list
// stored under a name, written under a name (inline: the declaration goes on after it),
// written as stored, and freed.
void p_typerow_save(const char *name);
void p_gen_typerow_table(const char *name, int inline_table);
void p_gen_typerow_named(const char *name);
void p_typerow_free();
void p_typerow_free_all();
// A C declaration scope opens or closes.
void p_scope_open();
void p_scope_close();
// At every '{' of C text: the type tables of a routine's typed collection parameters.
void p_emit_param_typetables();
// 1 once the grammar opened the scope of a routine's parameters (the scan clears it).
extern int p_params_scope;

// TARNC_DUMP: 1 when the kind ("tokens", "srvtext", "parse", "tree") is in the list.
int p_dump_on(const char *kind);
// Makes the next p_dump_on read TARNC_DUMP again.
void p_dump_reset();

#endif
