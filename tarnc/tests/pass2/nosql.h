/*
 * Declares nosql_value() and the base constant 21, guarded against repeated inclusion.
 */
#ifndef NOSQL_H
#define NOSQL_H
#define NOSQL_BASE 21
int nosql_value(void);
#endif
