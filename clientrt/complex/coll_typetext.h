// The type text of a description, with the flag that keeps LVARCHAR lengths out.
#ifndef COMPLEX_COLL_TYPETEXT_H
#define COMPLEX_COLL_TYPETEXT_H

#include "complex/coll_value.h"

// As vlm_cltypetostr; with `suppress` set no LVARCHAR length is written whatever
// lvarchar_len says.
int32_t cltypetostr(vlm_cltypeinfo_struct *ti, int16_t lvarchar_len, char **out, int16_t suppress);

#endif
