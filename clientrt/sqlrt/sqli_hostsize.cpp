// The size of a host variable, by which fetch-array output steps from one row's variables to
// the next.
#include "sqlrt/sqli_row_conv.h"

#include "sqltypes.h"
#include "typed_value.h"

int32_t sqli_hostsize(int32_t type, int32_t length)
{
    const int32_t code = type & 0xFF;
    switch (code) {
    case vlm_sql::SQLCHAR:
    case vlm_sql::SQLVARCHAR:
    case vlm_sql::SQLNCHAR:
    case vlm_sql::SQLNVCHAR:
    case CCHARTYPE:
    case CFIXCHARTYPE:
    case CSTRINGTYPE:
    case CVARCHARTYPE:
    case CFILETYPE:
        return length;
    default:
        return rtypmsize(code, length);
    }
}
