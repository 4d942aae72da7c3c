// Unique temporary file names.
#ifndef CLIENTRT_CORE_TEMP_NAMES_H
#define CLIENTRT_CORE_TEMP_NAMES_H

#include "vlmdefs.h"

extern "C" {
// Makes a unique file name in place: in the template's last path component the run of N
// from the first N becomes letters from "aa", the run of X after it the low-order digits
// of the process id ("0" where the id has no more digits), and the letters step on while
// a file of that name exists.  The template, or null when it has no N in its last
// component or every name is taken.
VLM_API char *rmktemp(char *templ);
}

#endif
