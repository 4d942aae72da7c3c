// Path routines of the operating-system layer.  Results are allocated through the C-runtime
// table with 8 spare bytes and belong to the caller; on failure a routine returns null (or
// -1) and sets the process-wide path error code, which every call first sets to 0.
#ifndef CLIENTRT_OSLIB_PATHS_H
#define CLIENTRT_OSLIB_PATHS_H

#include <cstdint>

#include "vlmpaths.h"

enum path_error_code : int32_t {
    PATH_OK = 0,
    PATH_ENOMEM = -2,      // out of memory
    PATH_EEMPTY = -3,      // the result would be empty
    PATH_ENOTHING = -4,    // nothing to work on
    PATH_EEXHAUSTED = -5,  // every temporary name of the template exists
    PATH_EEMPTYARG = -6,   // an empty string argument, or the end of a list
    PATH_ENULLARG = -7     // a null argument
};

// The code of the last path routine (process-wide; concurrent callers may see each other's).
int32_t path_error_get();

// unlink and rename through the C-runtime table: their result; -1 with -7 / -6 for a null or
// empty argument.  Otherwise the path error becomes the C error number after the call.
int32_t path_remove(const char *path);
int32_t path_rename(const char *from, const char *to);
// directory + "/" (when a directory is given) + name + suffix; any may be null.  -4 when
// there is no directory and neither name nor suffix has text.
char *path_join3(const char *dir, const char *name, const char *suffix);
// host + ":" + path; -7 / -6 for a null or empty argument.
char *path_hostjoin(const char *host, const char *path);
// The next item of a ';'-separated list at *cursor (an empty item gives an empty text); the
// cursor moves past its ';'.  -7 for a null cursor or list, -6 at the end of the list.
char *path_listnext(const char **cursor);
// The part after the last separator ('/' or '\'), without `suffix` when it ends with it;
// -3 when that is empty, -7 for a null path.
char *path_filepart(const char *path, const char *suffix);
// Fills the "NNNXXXXX" of a template: the X positions with the last five digits of the
// process identifier (C-runtime table slot 29), the N positions with the process-wide
// three-letter counter ("aaa".."zzz", then "aaa" again), advancing the counter until the
// name does not exist.  The template, or null: -4 without "NNNXXXXX", -7 for a null
// template, -5 (error number EEXIST) when a whole cycle of the counter found only names
// that exist (the template then holds the last one tried).
char *path_mktemp(char *templ);
// 1 when the path can be read (after conversion to the file-system code set), else 0.
int32_t path_readable(const char *path);

// Test hook: the letter counter back to "aaa".
void path_mktemp_counter_reset();

#endif
