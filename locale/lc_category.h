// The category records of a locale context: section readers of the locale object files,
// the preparations that derive tables, wide forms and conventions from them, the null state
// and the release of each category.
#ifndef LOCALE_LC_CATEGORY_H
#define LOCALE_LC_CATEGORY_H

#include <cstdint>
#include <cstdio>

#include "lc_input.h"
#include "lc_support.h"
#include "zq_locale.h"

// Limits on what a locale object may declare; larger numbers make the object invalid.
inline constexpr int32_t ZQ_MAX_CLASSES = 5;        // class masks 2048 << 0..4 fit 16 bits
inline constexpr int32_t ZQ_MAX_CLASS_NUMBER = 4;
inline constexpr int32_t ZQ_MAX_CASE_PAIRS = 65535; // case-map values are 16-bit
inline constexpr int32_t ZQ_MAX_COLL_INDEX = 65535; // collation indexes are 16-bit
inline constexpr int32_t ZQ_MAX_PASSES = 8;
inline constexpr int32_t ZQ_MAX_EXPANSIONS = 0x4000; // numbered by 14 bits
inline constexpr int32_t ZQ_MAX_ELEMENTS = 65536;
inline constexpr int32_t ZQ_MAX_MONTHS = 20;
inline constexpr int32_t ZQ_MAX_ERAS = 256;
inline constexpr int32_t ZQ_MAX_ALT_DIGITS = 256;
inline constexpr int32_t ZQ_CLASS_NAME_MAX = 70;

// ---- Section readers (0 or -1) ------------------------------------------------------------
int32_t zq_lc_read_ctype(zq_in &stream, zq_locale *ctx);
int32_t zq_lc_read_collate(zq_in &stream, zq_locale *ctx);
int32_t zq_lc_read_time(zq_in &stream, zq_locale *ctx);
int32_t zq_lc_read_numeric(zq_in &stream, zq_lc_values *values, int32_t *err);
int32_t zq_lc_read_monetary(zq_in &stream, zq_lc_values *values, int32_t *err);
int32_t zq_lc_read_messages(zq_in &stream, zq_lc_values *values, int32_t *err);
// A grouping: count, sizes, white space.  0, or -1 with 4 (count or size out of range) or
// 8 (malformed).
int32_t zq_read_grouping(zq_in &stream, zq_grouping *grouping, int32_t *err);

// ---- Preparations ---------------------------------------------------------------------------
// Single-byte tables and the converters.  0, or -1 with 3.
int32_t zq_prep_ctype(zq_locale *ctx);
// Sets single_byte and code_order, then zq_prep_ctype.
int32_t zq_prep_flags(zq_locale *ctx);
// 1 prepared, 0 when the CTYPE map is empty (error 57), -1 on failure.
int32_t zq_prep_numeric(zq_locale *ctx);
int32_t zq_prep_monetary(zq_locale *ctx);
int32_t zq_prep_time(zq_locale *ctx);
int32_t zq_prep_messages(zq_locale *ctx);
// Rebuilds the numeric or monetary members of lc_conv from lc_values, measuring texts with
// the CTYPE of measure.  0, or -1 with 3.
int32_t zq_conv_numeric(zq_locale *ctx, zq_locale *measure);
int32_t zq_conv_monetary(zq_locale *ctx, zq_locale *measure);
// Parses era definitions (texts in the code set of conv) into new records.  0, or -1 with
// 49 or 3 in err_ctx.
int32_t zq_parse_eras(zq_locale *conv, char **defs, int32_t count, zq_era **out,
                      zq_locale *err_ctx);
// Frees era records and the texts they own.
void zq_free_eras(zq_era *eras, int32_t count);
// Error 12 when the loaded categories' code sets differ.
void zq_check_codesets(zq_locale *ctx);
// Rebuilds cs_names_w and cat_files_w.
void zq_widen_names(zq_locale *ctx);

// ---- Categories ---------------------------------------------------------------------------
// Puts a category (2..7) in its null state; 0, or -1 with 3 when its empty tries cannot be
// made, or 9 for another category number.
int32_t zq_make_null_category(zq_locale *ctx, int32_t category);
// Releases a category's data and empties its names, leaving its pointers null.
void zq_free_category(zq_locale *ctx, int32_t category);
// Releases the numeric or monetary members of lc_conv.
void zq_free_conv_numeric(zq_locale *ctx);
void zq_free_conv_monetary(zq_locale *ctx);
// Releases the single-byte tables.
void zq_free_byte_tables(zq_locale *ctx);
// Loads one category from an open locale object: header, marker, section, preparation.
// 0; 1 or -1 on failure (error word set, or not for a COLLATE kind line).
int32_t zq_load_category(zq_locale *ctx, int32_t category, zq_in &stream);
// Reads the section at the current position of one category and prepares it, logging the
// failures the way loading does (whole names the whole-locale reader).  0 or -1.
int32_t zq_read_section(zq_locale *ctx, int32_t category, zq_in &stream, bool whole);
// Reads lines of at most size - 1 bytes until one equals the marker of the category.
bool zq_find_marker(zq_in &stream, int32_t category, int size);
// The keyword of a category in file-name lists (ZQ_CTYPE ...).
const char *zq_category_keyword(int32_t category);

// ---- Texts --------------------------------------------------------------------------------
// The byte count of a text before its terminator character, through the CTYPE of ctx; -1
// with error 1 when it holds an invalid sequence.
int32_t zq_text_bytes(zq_locale *ctx, const char *text);
// A new copy of a text of n bytes with four zero bytes after it; null with error 3.
char *zq_text_copy(zq_locale *ctx, const char *text, int32_t n);
// The wide form of a text through to_wcs_fn into *out (null for a null text).  0, or -1
// with 3 or 1.
int32_t zq_to_wide_text(zq_locale *ctx, zq_wchar **out, const char *text);
// A new copy of a wide string; null for null (and with error 3 when memory runs out).
zq_wchar *zq_wide_copy(zq_locale *ctx, const zq_wchar *w);
// Frees a block and clears the pointer.
template <typename T>
inline void zq_release(T *&p)
{
    zq_mem_free(const_cast<void *>(static_cast<const void *>(p)));
    p = nullptr;
}

#endif
