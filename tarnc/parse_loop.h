// The parse driver's loop (parse_driver.cpp runs it).  It is a template in a header so that
// a grammar's own source (written by grammar/tables.skel) can instantiate it over its tables
// and its action function: there the tables are addressed directly and the actions are
// inlined, instead of every table entry being read through the grammar record and every
// reduction calling the actions through a pointer.  The loop is the same for every grammar;
// the parts it rarely takes (the "yacc bug" exits, tracing, finding the error state) are
// out of line in parse_driver.cpp.
#ifndef TARNC_PARSE_LOOP_H
#define TARNC_PARSE_LOOP_H

#include "parse_tables.h"

#include <cstdint>

extern intptr_t p_lexval;
int p_syntax_error(const char *message);

// "yacc bug: " and what (a format with one %d) on standard output; 1.
int p_loop_bug(const char *what, int n);
// The trace lines of a shift and a reduction (TARNC_DUMP=parse).
void p_loop_trace_shift(const p_parser *pp, int symbol);
void p_loop_trace_reduce(const p_parser *pp, int rule);
// The state that shifts the error token from state, or 0.
int p_loop_error_target(const p_gram *g, int state);

// The symbol of a token code: the undefined-token symbol (2) for codes outside the grammar.
inline int p_loop_symbol(const p_gram &g, int token)
{
    return token >= 0 && token <= g.maxutok ? g.translate[token] : 2;
}

// Runs g over pp's tokens from an empty stack (p_parse_run resets the rest of pp): 0 when the
// input was parsed, 1 when the parse was abandoned.  action is g's action function, or a
// function that does what it does.  Without Trace the loop never prints a trace, whatever
// pp->trace says (the caller runs a traced parse with Trace).
template <bool Trace, typename Action>
[[gnu::always_inline]] inline int p_parse_loop(const p_gram &g, Action action, p_parser *pp)
{
    int state = 0;
    for (;;) {
        // Push the state with the current value.
        if (state < 0 || state >= g.nstates)
            return p_loop_bug("state %d\n", state);
        if (pp->top + 1 >= P_PARSE_STACK) {
            p_syntax_error("Parser stack overflow");
            return 1;
        }
        ++pp->top;
        pp->states[pp->top] = static_cast<int16_t>(state);
        pp->values[pp->top + P_PARSE_BELOW] = pp->value;
        if (state == g.final_state)
            return 0;
        for (;;) {
            // What the state on top does next: shift, reduce by rule (from the table or the
            // state's default), or a syntax error (rule 0).  States that reduce without a
            // lookahead never read a token.
            int rule;
            const int base = g.pact[state];
            if (base == g.pact_ninf) {
                rule = g.defact[state];
            } else {
                if (pp->token < 0) {
                    const int t = pp->lex();
                    pp->token = t < 0 ? 0 : t;
                }
                const int sym = p_loop_symbol(g, pp->token);
                const int i = base + sym;
                if (i >= 0 && i <= g.last && g.check[i] == sym) {
                    const int a = g.table[i];
                    if (a > 0) {
                        if (Trace && pp->trace)
                            p_loop_trace_shift(pp, p_loop_symbol(g, pp->token));
                        pp->value = p_lexval;
                        pp->token = -1;
                        if (pp->countdown > 0)
                            --pp->countdown;
                        state = a;
                        break;
                    }
                    rule = a == g.table_ninf ? 0 : -a;
                } else {
                    rule = g.defact[state];
                }
            }
            if (rule != 0) {
                if (rule < 1 || rule > g.nrules)
                    return p_loop_bug("reduce %d\n", rule);
                const int len = g.r2[rule];
                intptr_t *old_top = &pp->values[pp->top + P_PARSE_BELOW];
                pp->top -= len;
                pp->value = pp->values[pp->top + 1 + P_PARSE_BELOW];
                if (Trace && pp->trace)
                    p_loop_trace_reduce(pp, rule);
                if (g.r1[rule] == g.ntokens)
                    return 0;   // the accept rule
                const int rc = action(pp, rule, old_top, pp->value);
                if (rc != P_ACT_GO)
                    return rc == P_ACT_ACCEPT ? 0 : 1;
                const int lhs = g.r1[rule] - g.ntokens;
                const int below = pp->states[pp->top];
                const int i = g.pgoto[lhs] + below;
                state = i >= 0 && i <= g.last && g.check[i] == below ? g.table[i] : g.defgoto[lhs];
                break;
            }
            // A syntax error, by the countdown.
            if (pp->countdown == 0) {
                const int before = pp->token;
                p_syntax_error("Syntax error");
                if (pp->token != before) {
                    ++pp->countdown;
                    continue;   // the same state again, nothing pushed
                }
                pp->countdown = 3;
            } else if (pp->countdown == 1 || pp->countdown == 2) {
                pp->countdown = 3;
            } else if (pp->countdown == 3) {
                if (pp->token == 0)
                    return 1;
                pp->token = -1;
                continue;
            } else {
                return 1;
            }
            // Recover: pop to a state that shifts the error token.
            int target = 0;
            while (pp->top >= 0) {
                target = p_loop_error_target(&g, pp->states[pp->top]);
                if (target != 0)
                    break;
                --pp->top;
            }
            if (pp->top < 0)
                return 1;
            if (Trace && pp->trace)
                p_loop_trace_shift(pp, 1);
            state = target;
            break;
        }
    }
}

#endif
