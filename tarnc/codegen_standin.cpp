// What the statement checks do not write yet: the type-description tables of collection and
// row variables.
#include "tarnc.h"

// No type-description rows are made until the collection declarations' checks are: the
// tables are empty and write nothing.
void p_typerow_save(const char * /*name*/) {}
void p_gen_typerow_table(const char * /*name*/, int /*inline_table*/) {}
void p_gen_typerow_named(const char * /*name*/) {}
void p_typerow_free() {}
void p_typerow_free_all() {}
