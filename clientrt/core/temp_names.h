// Unique temporary file names.
#ifndef CLIENTRT_CORE_TEMP_NAMES_H
#define CLIENTRT_CORE_TEMP_NAMES_H

#include "vlmtext.h"

// rmktemp (vlmtext.h): in the template's last path component (after a drive prefix and the
// last slash or backslash) the run of N from the first N becomes letters from "aa", the run
// of X after it the low-order digits of the process id ("0" where the id has no more
// digits; without X the last N takes one digit), and the first two letters step on while
// a file of that name exists.

#endif
