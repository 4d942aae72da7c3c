// What the build tools share: the client locale loaded at start, and the clean-up that a
// fatal message of the preprocessor's tables (which the tools carry) runs before the program
// ends.
#ifndef TOOLS_TOOLS_SUPPORT_H
#define TOOLS_TOOLS_SUPPORT_H

// Loads the client locale: true, or false after its error number and text on standard error
// as "%d %s".
bool tools_load_locale();

// Called by p_exit before the process ends; null: nothing to clean up.
extern void (*tools_cleanup_hook)();

#endif
