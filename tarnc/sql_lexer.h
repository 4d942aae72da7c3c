// The SQL lexer's records, switches and routines: the scanner control block, the directive
// and lexer states, the token value slot, the keyword map and the error reporters.  Part of
// the preprocessor's internal header (tarnc.h includes it).
#ifndef TARNC_SQL_LEXER_H
#define TARNC_SQL_LEXER_H

#include <cstdint>
#include <cstdio>

#include "sql_tokens.h"

struct p_list;
struct p_name;

// A token's position: its offset in the statement text (just after its first character)
// and the statement's line counter at that time.
struct p_pos {
    int16_t offset;
    int16_t line;
};

// Optimizer-directive state (28 bytes in its stored form).
struct p_dirstate {
    int32_t ds_pushback;     // a token to return before anything else, or -1
    int32_t ds_lookahead;    // a token read ahead, returned with its value when no
                             // directive comment is open, or -1
    int16_t ds_style;        // 1
    int16_t ds_kind;         // P_DIR_LINE, P_DIR_BRACE, P_DIR_BLOCK, or 0
    int32_t ds_flags;        // P_DS_ bits
    const char *ds_end;      // just past the comment's terminator; null until it was read
    const char *ds_textstart;   // the '+' of the comment, in trigger mode
    void *ds_lookval;        // the value saved with ds_lookahead
};
constexpr int32_t P_DS_OPEN = 0x02;      // a directive comment is open and delivered
constexpr int32_t P_DS_ARGS = 0x10;      // inside one directive's argument list
constexpr int32_t P_DS_ALLOWED = 0x20;   // directives may begin here
constexpr int16_t P_DIR_LINE = 1;        // "--+" to the end of the line
constexpr int16_t P_DIR_BRACE = 2;       // "{+" to "}"
constexpr int16_t P_DIR_BLOCK = 3;       // "/*+" to "*/"

constexpr int P_IDENT_MAX = 256;         // bytes of an identifier
constexpr int P_SC_STRSIZE = 512;        // first size of the string buffer
constexpr int P_SC_STRMAX = 32768;       // the string buffer grows no further
constexpr int P_SC_TEXTSIZE = 133;       // first size of the statement text
constexpr int P_PCB_SIZE = 184;          // the parse control block
constexpr int P_NEARTEXT_SIZE = 73;      // its near-text buffer
constexpr int P_NEARTEXT_AT = P_PCB_SIZE - P_NEARTEXT_SIZE;

// The scanner control block of the SQL lexer, made once at start-up (sqscb_alc).
struct sqscb {
    const char *sc_delimident;   // DELIMIDENT's value: double quotes delimit identifiers
    char *sc_text;               // the statement text (NUL-terminated, client code set)
    const char *sc_cur;          // just after the current character
    const char *sc_tokstart;     // just after the first character of the current token
    char sc_ident[P_IDENT_MAX + 1];
    int32_t sc_ch;               // the current character (wide)
    int16_t sc_lines;            // line within the statement, from 1
    FILE *sc_errfile;
    p_pos sc_pos;                // where the last error was reported
    char *sc_strbuf;             // strings and comment texts
    int32_t sc_strsize;
    p_dirstate *sc_dir;
    const char *sc_chstart;      // where the current character's bytes begin
};
extern sqscb *p_sqscb;
extern void *p_pcb;   // the parse control block, P_PCB_SIZE bytes

// Makes the scanner control block in the current pool level, which must be the global one
// (its buffers grow there); DELIMIDENT's value given.
// 0, or -1 with nothing kept.
int sqscb_alc(const char *delimident);
// Makes the parse control block; 0 or -1.
int pcb_alc();
// The near-text buffer of the parse control block (empty without one).
char *p_neartext();

// The lexer state shared with the statement-text builder and the grammar, cleared to zero
// at the end of each statement.
struct p_lexstate {
    int32_t ls_lasttok;      // the last token returned
    int16_t ls_hostobj;      // a host-variable reference is being read
    int16_t ls_insubscript;  // inside '[' of one
    int16_t ls_hostobj2;     // the reference is not complete yet: '*' is not echoed
    int16_t ls_isstruct;     // the host variable just named is a structure
    int16_t ls_member;       // '.' or "->" follows it
    int16_t ls_initmode;     // '=' starts an initializer captured as text
    int16_t ls_intoskip;     // an INTO host-variable list is left out of the server text
    int16_t ls_select;       // a SELECT or cursor declaration has begun
    int16_t ls_first;        // no token of the statement has been returned yet
    int16_t ls_started;      // a token of the statement has been returned
    int16_t ls_foldname;     // the name being entered is folded (the name table's)
    int16_t ls_colon;        // a ':' or '$' waits for what it introduces
    // The server-text builder's marks.
    int16_t ls_prepare;      // the statement's first word was PREPARE
    int16_t ls_declare;      // DECLARE seen, its FOR not yet
    int16_t ls_afterfor;     // the FOR of DECLARE ... CURSOR [WITH HOLD] FOR just passed
    int16_t ls_from;         // FROM seen
    int16_t ls_execute;      // EXECUTE seen
    int16_t ls_cutinto;      // an EXECUTE ... INTO clause is cut off at the end
    int16_t ls_colltype;     // COLLECTION or ROW seen
    int16_t ls_colldecl;     // a collection or row declaration
    int16_t ls_client;       // the first word was CLIENT
    int16_t ls_raw;          // the server text will be a copy of the input text
    int16_t ls_createstart;  // the first word was CREATE or START
    int16_t ls_curof;        // OF followed CURRENT: the next identifier is a cursor name
    int16_t ls_indicator;    // an INDICATOR clause of a reference is read (the grammar's)
    // Marks the grammar sets for the lexer.
    int16_t ls_execimm;      // the text of EXECUTE IMMEDIATE is read
    int16_t ls_struct;       // a declaration defines a struct
    int16_t ls_listend;      // the ANSI parameter list has ended (its last comma seen)
    int16_t ls_firstahead;   // from SELECT to its FIRST clause: FIRST is looked at
};
extern p_lexstate p_ls;

// The parser's value slot: one pointer-sized word (LONG: the integer itself).
extern intptr_t p_lexval;

// Program-wide switches that the lexer reads, each owned by the pass or grammar that sets it.
extern int p_declmode;    // the declarations of a declare section are parsed
extern int p_fnstate;     // declarator: 0 start, 1 in a function declarator, 2 after a name
extern int p_brackdepth;  // '[' depth in declaration mode
extern int p_intrigger;   // a CREATE TRIGGER statement is parsed
extern int p_stmtflags;   // P_EXT_ bits of the statement
extern int p_locdecimal;  // numbers take the locale's decimal point
extern int p_inliteral;   // the text of a PREPARE literal is parsed
extern char *p_pending_init;   // the initializer text of the declarator being parsed
constexpr int P_EXT_NONANSI = 4;   // a construct outside ANSI SQL

// The lexer: the next token code, -1 at the end of the input or after an identifier error.
int p_sqllex();
// Moves to the next character: 0, or -202 (reported) for one the locale cannot read.
int p_lex_advance();
// The current character, then moves on; 0 at the end of the text or on a failed move.
int p_lex_getc();
// A pool copy of sc_ident when it is the keyword that maps to token (its flag word in
// *flags), else null.
char *p_kw_text(int token, int16_t *flags);
// The token of a word, or 0: in an open directive comment its directive word, elsewhere
// its keyword (ANSI flag in *flags).
int p_kw_token(const char *word, int16_t *flags);
// 1 for the 21 tokens of directive words.
int p_is_dirkw(int token);
// The printable name of a token code ("error", "P_ACCESS", ...), or null.
const char *p_tok_name(int token);
// The keyword list's row of a word, or -1 (the runtime's keyword list, ignoring case).
int p_kw_row(const char *word, int16_t *flags);
// The token and the word of keyword row i (0 and null outside the list).
int p_kw_row_token(int row);
const char *p_kw_row_word(int row);
// 1 when the current token lies inside an open directive comment.
int p_lex_in_directive();

// Optimizer directives: allowed from here on (the state cleared), no more, and the end of
// one directive's argument list.
void p_dir_arm();
void p_dir_disarm();
void p_dir_argsdone();

// A pool copy of text with three spare bytes in *copy; 0, or -208 when the pool is out.
int p_tok_strdup(const char *text, char **copy);

// Error reports of the lexer and the grammar; each moves the scanner to the offset given
// (the token's) and returns -1.
int p_lex_error(int code);
int p_lex_error_at(int offset, int code);
int p_lex_error_near(int offset, int code, const char *text);
int p_lex_seek(int offset);
// A semantic error by checker index at the offset (the index mapped to its SQL error code by
// p_sem_code), with the text as the message argument when named is set; -1.
int p_report_sqlerr(int offset, int index, int named, const char *text);
// Adds the newlines of the first offset bytes of the statement to the diagnostic line.
void p_set_lineno(int offset);
void p_error_at(int message, const char *arg1, const char *arg2, const p_pos *pos,
                int *errflag);
void p_warning_at(int message, const char *pattern, const char *arg, p_pos *pos);

// Comment texts recorded in trigger mode: spans of the statement text, taken by the grammar.
struct p_textspan {
    const char *start;
    const char *end;   // the last character
};
// The list of recorded spans (made on first use), and its emptying.
p_list *p_dirtext_list();
void p_dirtext_clear();

// ---- Seams filled by the statement-text builder and the host-variable table ----------------

// Installs a text as the lexer's input and reads its first character; 0, or -1.
int p_getstatement(const char *text);
// (Re)allocates and clears the server text for the installed input; 0, or -1.
int p_srvtext_alloc();
// Forgets the server text, whose pool set is freed (none is current afterwards).
void p_srvtext_forget();
// Appends to the server text (growing it); the lexer's echo.
void p_srvtext_append(const char *text);
// The builder: what the server text gets for a token the lexer hands over.
void p_stmt_text_add(int token);
// The end of the input text.
void p_stmt_text_finish();
// The initializer text that starts at the current character.
char *getassign();
// After the '[' of a host-variable subscript: in *text the decimal value of a constant
// integer subscript (empty for empty brackets), else the raw text up to the matching ']'
// (p_subscript_raw); the scanner goes on after the ']'.  0, or -1 without memory.
int p_subscript_text(char **text);
char *p_subscript_raw();
// 0 when the host-variable name just read continues a tracked path, else 1.
int p_lex_hvcheck(int token);

// The current token's position, in pos or in a new pool record; null without memory.
p_pos *p_pos_new(p_pos *pos);
// Folds an owner name to lower case in place, unless it is quoted, "velmorta" or "public".
void p_owner_fold(char *name, int quoted);
// The statement text in pieces: a list (*out) of names of kind 2 whose texts point into the
// statement text at offsets 0, 256, 512 ... (each piece runs to the next one's start, the
// last holds the remainder); 0, or -1 when a record cannot be made.
int p_text_pieces(p_name **out);

#endif
