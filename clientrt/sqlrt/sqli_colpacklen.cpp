// The packed size of a column in a row of the server's form.
#include "sqlrt/sqli_desc.h"

int32_t sqli_colpacklen(int32_t type, int32_t length)
{
    switch (type & 0xFF) {
    case 5:    // DECIMAL
    case 8:    // MONEY
    case 10:   // DATETIME
    case 14:   // INTERVAL
        return (((length >> 8) & 0xFF) + (length & 1) + 3) / 2;
    case 13:   // VARCHAR
    case 16:   // NVARCHAR
        return (length & 0xFF) + 1;
    case 40:
    case 41:
    case 43:
    case 45:   // their size comes with the data
        return 0;
    default:
        return length;
    }
}
