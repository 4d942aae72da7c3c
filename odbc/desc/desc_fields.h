// The descriptor field table and the workers of the descriptor entry points.
#ifndef ODBC_DESC_DESC_FIELDS_H
#define ODBC_DESC_DESC_FIELDS_H

#include "desc.h"

#include <cstddef>

// How a field is written: 16-bit, 32-bit, SQLLEN, a pointer, a text.
enum class cli_fw : uint8_t { w16, w32, wlen, wptr, text };

// One known field: its identifier, its mask (bits 0-3 readable in an ARD, APD, IRD, IPD;
// bits 4-7 settable in them; 0x100 a header field; 0x2000 setting it runs the consistency
// check) and its width.
struct cli_desc_field {
    int16_t id;
    uint16_t mask;
    cli_fw width;
};

const cli_desc_field *cli_desc_field_find(int16_t id);
const cli_desc_field *cli_desc_fields(size_t *count);
// The read bits of the descriptor's kind (an explicit application descriptor has both the
// ARD and the APD bit).
uint16_t cli_desc_kind_bits(const cli_desc *desc);

SQLRETURN cli_desc_set_field(cli_desc *desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                             SQLINTEGER buflen, int32_t *warn);
// Texts are written in the build's characters; in the wide build the buffer length and
// the reported length count bytes (characters under text-interface marker 1).
SQLRETURN cli_desc_get_field(cli_desc *desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                             SQLINTEGER buflen, SQLINTEGER *outlen, int32_t *warn);
SQLRETURN cli_desc_get_rec(cli_desc *desc, SQLSMALLINT recno, cli_char *name, SQLSMALLINT buflen,
                           SQLSMALLINT *namelen, SQLSMALLINT *type, SQLSMALLINT *subcode, SQLLEN *length,
                           SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable, int32_t *warn);
SQLRETURN cli_desc_set_rec(cli_desc *desc, SQLSMALLINT recno, SQLSMALLINT type, SQLSMALLINT subcode,
                           SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                           SQLLEN *length_ptr, SQLLEN *indicator_ptr, int32_t *warn);
SQLRETURN cli_desc_copy(cli_desc *source, cli_desc *target, int32_t *warn);

#endif
