// What bison's stock parser of the driver's test grammar calls: its token source and its
// error report (the benchmark defines both).
#ifndef TARNC_TESTS_DRIVER_GRAMMAR_STOCK_DECLS_H
#define TARNC_TESTS_DRIVER_GRAMMAR_STOCK_DECLS_H

int p_dstock_lex();
void p_dstock_error(const char *message);

#endif
