// The narrow text return of the wide driver: a narrow entry point that returns a text calls
// its wide form into a wide buffer and converts the text for the application.
#ifndef ODBC_DESC_DESC_TEXT_H
#define ODBC_DESC_DESC_TEXT_H

#include "cli.h"

#include <functional>

#if defined(CLI_WIDE)
// The wide form: (wide buffer or none, its buffer length, out reported length) -> code.
using cli_wide_text_call = std::function<SQLRETURN(SQLWCHAR *, int32_t, int32_t *)>;

// Calls the wide form with a buffer of buflen + 1 characters (its buffer length twice buflen
// when it counts bytes) and converts its text into the caller's buffer of buflen bytes,
// terminated; a cut posts warning 11003, a conversion failure its own number.  The
// converted length is reported.
SQLRETURN cli_narrow_text_return(cli_handle *h, cli_dbc *dbc, char *buf, int32_t buflen, int32_t *outlen,
                                 bool counts_bytes, const cli_wide_text_call &wide, int32_t *warn);
#endif

#endif
