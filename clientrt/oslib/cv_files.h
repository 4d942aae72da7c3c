// File-name wrappers: each C-runtime call that takes a path gets it in the file system's code
// set.  The client locale binding opens no file-name conversion, so for now every wrapper
// hands the path to the C-runtime table unchanged.
#ifndef CLIENTRT_OSLIB_CV_FILES_H
#define CLIENTRT_OSLIB_CV_FILES_H

#include <cstdio>

// The C runtime's fopen, creat, open, access, stat and chdir on the converted path, with
// their results; a null path fails (null or -1) with EINVAL.
FILE *cv_fopen(const char *path, const char *mode);
int cv_creat(const char *path, int pmode);
int cv_open(const char *path, int flags, int pmode);
int cv_access(const char *path, int mode);
int cv_stat(const char *path, void *st);
int cv_chdir(const char *path);

#endif
