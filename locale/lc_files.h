// Finding and opening the library's files, and the headers of its object files.
#ifndef LOCALE_LC_FILES_H
#define LOCALE_LC_FILES_H

#include <cstdint>
#include <cstdio>

#include "lc_input.h"
#include "zq_locale.h"

// Kinds of object file: directory word and version, which together name the kind's
// directory under <root>/lvx (lc11, cm3, cv9; the word alone is the fallback directory).
inline constexpr const char *ZQ_LC_DIRWORD = "lc";
inline constexpr const char *ZQ_LC_VERSION = "11";
inline constexpr const char *ZQ_CM_DIRWORD = "cm";
inline constexpr const char *ZQ_CM_VERSION = "3";
inline constexpr const char *ZQ_CV_DIRWORD = "cv";
inline constexpr const char *ZQ_CV_VERSION = "9";

// Candidate paths are built in buffers of this size; a longer candidate is skipped and
// logged.  Only this many bytes of ZQ_PATH are used.
inline constexpr size_t ZQ_PATH_BUF = 1024;
// The separator the library writes between directories and names.
inline constexpr char ZQ_SEP = '/';

// The value of an environment variable through the getenv dispatcher; null when unset or
// empty.
const char *zq_env_value(const char *name);

// Opens a file of a kind for reading: a marked name directly (zq_open_marked), an absolute
// name as given, else each directory of ZQ_PATH, else <root>/lvx/<word><version>/ and then
// <root>/lvx/<word>/, where root is VELMORTADIR or the built-in root.  plain = 0 opens
// through the fopen dispatcher, 1 with the C runtime (marked names always go through the
// dispatcher).  Every try is logged ("Opened: %s", "Could not open: %s").  Null with error
// 8 in ctx (when not null) when the file is found nowhere, 2 for a null name.
FILE *zq_find_file(zq_locale *ctx, const char *name, const char *dirword, const char *version,
                   int plain);
// zq_find_file with plain = 0 and with plain = 1.
FILE *zq_open_object(zq_locale *ctx, const char *name, const char *dirword, const char *version);
FILE *zq_open_plain(zq_locale *ctx, const char *name, const char *dirword, const char *version);
// Opens a marked name with every mark byte replaced by the separator, through the fopen
// dispatcher; logs the try; null with error 8 in ctx (when not null) on failure.
FILE *zq_open_marked(zq_locale *ctx, const char *marked);
// Opens dir + separator + name directly (plain = 1: with the C runtime, else through the
// fopen dispatcher), logging the try; null with error 8 in ctx (when not null) on failure.
FILE *zq_open_in_dir(zq_locale *ctx, const char *dir, const char *name, int plain);
// 1 when the name contains the directory mark byte, else 0.
int zq_has_dir_mark(const char *name);
// Writes dir, the mark byte and a terminator to dest (strlen(dir) + 2 bytes); a null or
// empty dir writes only the terminator.
void zq_put_dir_mark(char *dest, const char *dir);

// Header of a locale object: FILE_TYPE=locale_object, COMPILER_VERSION=11, HEADER_LENGTH=N
// and N - 3 further lines, then after white space the code-set name line (at most 20
// characters) into csname (21 bytes).  1, or 0 with 11 (wrong type, bad length, file ends
// inside the header, over-long name) or 51 (wrong version) in *err.
int32_t zq_lc_read_header(FILE *stream, char *csname, int32_t *err);
int32_t zq_lc_read_header(zq_in &in, char *csname, int32_t *err);

// What the header of a character map gives.
struct zq_cm_header {
    int32_t compiler_version;
    int32_t source_version;
    char codeset[22]; // at most 21 characters kept
};
// Header of a character map: FILE_TYPE=charmap_object, COMPILER_VERSION=3,
// HEADER_LENGTH=N, then N - 3 lines among which CODESET= and SOURCE_VERSION= are taken.
// 1, or 0 with 11 or 51 in *err.
int32_t zq_cm_read_header(FILE *stream, zq_cm_header *out, int32_t *err);
int32_t zq_cm_read_header(zq_in &in, zq_cm_header *out, int32_t *err);

// Header of a code-set conversion object: FILE_TYPE=codeset_conversion_object,
// COMPILER_VERSION=9, HEADER_LENGTH=N and N - 3 skipped lines.  1, or 0 with 8 in *err;
// a wrong type or version is logged.
int32_t zq_cv_read_header(FILE *stream, int32_t *err);
int32_t zq_cv_read_header(zq_in &in, int32_t *err);

#endif
