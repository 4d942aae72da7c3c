// What every file of the language library shares: error reporting through the errno hook,
// memory through the malloc and free hooks, and the diagnostics log.
#ifndef LOCALE_LC_SUPPORT_H
#define LOCALE_LC_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zq_api.h"

// Stores an error number in the word the errno hook gives for ctx; nothing for a null
// context or a null word.
void zq_set_error(zq_locale *ctx, int32_t err);
// zq_set_error, then -1: the failure result of most calls of the library.
int32_t zq_fail(zq_locale *ctx, int32_t err);

// Allocation through the malloc hook; a size of 0 gives null without calling the hook.
void *zq_mem_alloc(size_t size);
// Release through the free hook; null is ignored.
void zq_mem_free(void *block);

// The C runtime's fread on a stream read through the default fgets hook: with no fgets
// hook installed the stream is the C runtime's own, and its bytes arrive as a run of fgets
// calls would give them, in far fewer reads.  Up to size bytes into buf; the count, fewer
// only at the end of the stream or after an error.  -1, with nothing read, when an fgets
// hook is installed: the stream is then read only through it.
ptrdiff_t zq_default_bulk_read(void *buf, size_t size, FILE *stream);

// Number of digits of value in base, at least 1; a negative value counts the digits of its
// magnitude, a base below 2 gives 1.
int32_t zq_digit_count(int32_t value, int32_t base);

// Reads the log settings: key Logging (else LVXLOG) and key Popups (else LVXDEBUG) of
// section LVX in LVX.INI.  A value beginning with "on" in any case turns the switch on.
// The log is lvx.log in $LVXLOGDIR, else in $XDG_STATE_HOME, else in ~/.local/state;
// starting it writes a banner.  Runs by itself before the first message; a later call
// reads the settings again.
void zq_diag_settings();
// Writes one message: appended as one line to the per-user log when logging is on, shown in
// a message box when pop-ups are on.  Never fails.
void zq_diag_log(const char *text);
// zq_diag_log of a formatted text; a text longer than the message buffer ends in "...".
void zq_diag_logf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// 1 when a message would go anywhere (reads the settings first if needed).
int zq_diag_active();

#endif
