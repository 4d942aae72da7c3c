// The parse driver's view of a grammar: the tables bison builds from it (written by the
// skeleton grammar/tables.skel into one p_gram record per grammar) and the parser state of
// one run.  The driver (parse_driver.cpp) runs any such grammar: the statement grammar, and
// the small grammar of the driver's own tests.
#ifndef TARNC_PARSE_TABLES_H
#define TARNC_PARSE_TABLES_H

#include <cstdint>

struct p_parser;

// What a rule action returns: go on, the parse failed, or the statement list was parsed.
constexpr int P_ACT_GO = -1;
constexpr int P_ACT_ACCEPT = 0;
constexpr int P_ACT_FAIL = 1;

// Every table has 32-bit entries (the statement grammar's offsets outgrow 16 bits).
// Internal symbol numbers are bison's: 0 end of input, 1 error, terminals up to ntokens - 1,
// then the nonterminals ($accept first).  Rules count from 1; rule 1 is the accept rule.
struct p_gram {
    int final_state;    // reached after the accept rule's start symbol: the input is parsed
    int last;           // last index of table and check
    int ntokens;        // terminal symbols
    int nsymbols;       // terminals and nonterminals
    int nstates;
    int nrules;
    int maxutok;        // highest token code
    int pact_ninf;      // pact entry of a state that reduces without a lookahead
    int table_ninf;     // table entry that is a syntax error
    const int32_t *translate;   // token code -> terminal symbol
    const int32_t *pact;        // per state: base index of its actions in table, or pact_ninf
    const int32_t *defact;      // per state: its default rule, 0 for a syntax error
    const int32_t *pgoto;       // per nonterminal: base index of its gotos
    const int32_t *defgoto;     // per nonterminal: its default goto
    const int32_t *table;       // > 0 shift to that state, < 0 reduce by -rule
    const int32_t *check;       // the symbol (or state, for gotos) an entry belongs to
    const int32_t *r1;          // per rule: its left-hand symbol
    const int32_t *r2;          // per rule: the number of right-hand symbols
    const char *const *tname;   // per symbol: its name
    int (*action)(p_parser *parser, int rule, intptr_t *top, intptr_t &value);
    // The driver's loop instantiated in the grammar's source over its tables and actions
    // (parse_loop.h); it runs a parser of any other record through the record.  Null: the
    // loop always reads the record.
    int (*run)(p_parser *parser);
};

constexpr int P_PARSE_STACK = 512;   // states (and values) the stacks hold
constexpr int P_PARSE_BELOW = 2;     // value slots below the first entry ($0, $-1 of the first rules)

struct p_parser {
    const p_gram *gram;
    int token;          // the lookahead's token code, -1 while none is held
    int countdown;      // error recovery: 0 normal, 3 just recovered
    intptr_t top;       // index of the top entry, -1 when empty
    intptr_t value;     // $$ of the rule reduced, pushed with the next state
    int16_t states[P_PARSE_STACK];
    intptr_t values[P_PARSE_BELOW + P_PARSE_STACK + 1];   // and the slot above the top
    int (*lex)();       // the token source: a code, negative at the end of the input
    int trace;          // shifts and reductions are printed (TARNC_DUMP=parse)
};

// Runs the grammar over the tokens of parser->lex (the lexer's by default): 0 when the input
// was parsed, 1 when the parse was abandoned.  Every parser variable is reset first.
int p_parse_run(const p_gram *gram, p_parser *parser, int (*lex)() = nullptr);
// The driver's loop over the tables of parser->gram, read through the record.
int p_parse_loop_any(p_parser *parser);
// The parser of the innermost run, or null outside one.
p_parser *p_parser_active();
// The name of an internal symbol number ("?" outside the grammar).
const char *p_gram_symbol(const p_gram *gram, int symbol);

// The statement grammar.
extern const p_gram p_sql_gram;

#endif
