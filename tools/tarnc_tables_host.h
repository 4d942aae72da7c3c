// The tools that carry the preprocessor's message and keyword tables: the clean-up that a
// fatal message of those tables runs before the program ends.
#ifndef TOOLS_TARNC_TABLES_HOST_H
#define TOOLS_TARNC_TABLES_HOST_H

// Called by p_exit before the process ends; null: nothing to clean up.
extern void (*tools_cleanup_hook)();

#endif
