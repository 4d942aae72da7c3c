// Bind offsets of application descriptors, applied to a record around a conversion so
// that the conversion routines work with plain pointers.
#include "types/row_layout.h"

namespace {

template <typename T>
T *shifted(T *p, SQLLEN by)
{
    return p == nullptr ? nullptr : reinterpret_cast<T *>(reinterpret_cast<char *>(p) + by);
}

void shift(cli_descrec *rec, SQLLEN by)
{
    rec->data_ptr = shifted(static_cast<char *>(rec->data_ptr), by);
    rec->octet_length_ptr = shifted(rec->octet_length_ptr, by);
    rec->indicator_ptr = shifted(rec->indicator_ptr, by);
}

} // namespace

void cli_descrec_offset_on(const cli_desc *desc, cli_descrec *rec)
{
    if (desc->bind_offset_ptr == nullptr)
        return;
    if (rec->offset_nesting++ == 0) {
        rec->offset_applied = *desc->bind_offset_ptr;
        shift(rec, rec->offset_applied);
    }
}

void cli_descrec_offset_off(cli_descrec *rec)
{
    if (rec->offset_nesting <= 0) {
        rec->offset_nesting = 0;
        return;
    }
    if (--rec->offset_nesting == 0) {
        shift(rec, -rec->offset_applied);
        rec->offset_applied = 0;
    }
}
