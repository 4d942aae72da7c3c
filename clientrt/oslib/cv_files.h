// File-name wrappers: each C-runtime call that takes a path gets it in the file system's code
// set.  The conversion belongs to the locale binding above this layer, which installs it;
// until then, and while the current locale context has no file-name conversion, every
// wrapper hands the path to the C-runtime table unchanged.
#ifndef CLIENTRT_OSLIB_CV_FILES_H
#define CLIENTRT_OSLIB_CV_FILES_H

#include <cstdint>
#include <cstdio>

// Converts a path into out (room bytes, terminated): 0 when the path is used as it is, 1
// when converted, -1 (the C runtime's error number set) when it cannot be converted or does
// not fit.
using cv_path_converter = int32_t (*)(const char *path, char *out, int32_t room);
// Installs the conversion the wrappers consult (null: none).
void cv_files_set_converter(cv_path_converter fn);

// The C runtime's fopen, creat, open, access, stat and chdir on the converted path, with
// their results; a null path fails (null or -1) with EINVAL, and so does a path that cannot
// be converted or does not fit the wrapper's buffer (EILSEQ, ENAMETOOLONG).
FILE *cv_fopen(const char *path, const char *mode);
int cv_creat(const char *path, int pmode);
int cv_open(const char *path, int flags, int pmode);
int cv_access(const char *path, int mode);
int cv_stat(const char *path, void *st);
int cv_chdir(const char *path);

#endif
