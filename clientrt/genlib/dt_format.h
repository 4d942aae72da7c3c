// DATETIME formats: what the formatted DATETIME and INTERVAL text files share.
#ifndef CLIENTRT_GENLIB_DT_FORMAT_H
#define CLIENTRT_GENLIB_DT_FORMAT_H

#include <cstdint>
#include <string>

#include "datetime.h"
#include "zq_locale.h"

// Modes of the normalisation: display (keeps precisions) or reading, and whether %F stays
// as it is (the language-library style entry points).
constexpr int32_t DT_FMT_DISPLAY = 0x1;
constexpr int32_t DT_FMT_KEEP_F = 0x2;

// A format normalised: an era designator at its end taken off and applied to the years,
// widths given to the numeric conversions, %F as %iF.  0, -1275 bad modifiers, -1276 a
// format ending in "%".
int32_t dt_normalise(const char *fmt, int32_t mode, std::string *out);
// The DATETIME display format (DBTIME, ZQ_DATETIME, the locale's, "%iY-%m-%d %H:%M:%S") as
// a new allocation of the C-runtime table.  0, -1211, -23108, or a normalisation error.
int32_t rgetdtfmt(char **fmt);
// The display format of a loaded locale, as rgetdtfmt chooses it.  0 or a normalisation
// error.
int32_t dt_display_format(zq_locale *loc, std::string *out);
// The DATETIME qualifier word a format covers, 0 when none, or -1275.
int32_t dtfmtqual(const char *fmt);
// The broken-down time record of DATETIME digits of qualifier q, and back (-1 when q
// starts at YEAR and no year was read).
void dttotm(const dec_t *digits, int32_t q, zq_tm *tm);
int32_t tmtodt(const zq_tm *tm, dec_t *digits, int32_t q);
// A DATETIME format (the display format when null) reduced to the fields of qualifier q:
// composite conversions spelt out, the conversions of other fields and the text between
// them dropped, one separator kept after each field but the last.  0 or the error of the
// display format.
int32_t dtqualfmt(int32_t q, const char *fmt, std::string *out);
// dtqualfmt of a given format in a given locale (null: no locale formats to spell out).
void dt_reduce_format(zq_locale *loc, int32_t q, const char *fmt, std::string *out);
// The reduced display format of qualifier q from the current locale context's table, built
// and kept there on first use.  Null with *rc set to the error when it cannot be built.
const char *dt_table_format(int32_t q, int32_t *rc);
// The runtime error of a language-library error of the time parser or formatter.
int32_t dt_map_zq_error(int32_t err);

#endif
