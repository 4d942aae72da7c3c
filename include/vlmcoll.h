/* Collection and row values held in the client: initialisation and inspection, element
   cursors, changes and materialisation.  Each function is also exported under its name with
   a leading underscore.  The element operations return 0, 100 (no element at the place
   asked for) or a negative error, and leave the sqlca alone. */
#ifndef VLMCOLL_H
#define VLMCOLL_H

#include <stdint.h>

#include "typed_value.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* -- values -- */
VLM_API int32_t vlm_coll_init(vlm_collection_t *c, struct vlm_cltypeinfo_struct *ti,
                              int16_t typed, char *data, int32_t len);
VLM_API int32_t vlm_coll_free(vlm_collection_t *c);
VLM_API int32_t vlm_coll_elem_type(vlm_collection_t *c);
VLM_API int32_t vlm_coll_elem_len(vlm_collection_t *c);
VLM_API int32_t vlm_coll_elem_typeinfo(vlm_collection_t *c, struct vlm_cltypeinfo_struct **out,
                                       int32_t n);
VLM_API int32_t vlm_get_row_xid(vlm_collection_t *c, int32_t *numrows);
VLM_API char *vlm_get_row_extended_name(vlm_collection_t *c);
VLM_API int32_t vlm_cl_card(vlm_collection_t *c, int32_t *isnull);

/* -- element cursors and changes -- */
VLM_API int32_t vlm_coll_open(vlm_collection_t *c, struct vlm_coll_cur_struct *cur);
VLM_API int32_t vlm_coll_close(vlm_collection_t *c, struct vlm_coll_cur_struct *cur);
VLM_API int32_t vlm_coll_pos(vlm_collection_t *c, struct vlm_coll_cur_struct *cur, int32_t pos);
VLM_API int32_t vlm_coll_next(vlm_collection_t *c, struct vlm_coll_cur_struct *cur, char **elem,
                              int32_t *len);
VLM_API int32_t vlm_coll_insert(vlm_collection_t *c, char *elem, int32_t len, int32_t pos);
VLM_API int32_t vlm_coll_delete(vlm_collection_t *c, struct vlm_coll_cur_struct *cur,
                                int32_t mode);
VLM_API int32_t vlm_coll_update(vlm_collection_t *c, struct vlm_coll_cur_struct *cur, char *elem,
                                int32_t len);
VLM_API int32_t vlm_coll_tuple(vlm_collection_t *c);
VLM_API int32_t vlm_coll_set_nested_coll(vlm_collection_t *c, char *env);
VLM_API int32_t vlm_coll_put_coll(vlm_collection_t *c, char *env);
VLM_API int32_t vlm_coll_copy(vlm_collection_t *dst, vlm_collection_t *src);

/* Insert position that puts an element before the first one. */
#define VLM_COLL_FIRST (-5999)

VLM_END_DECLS

#endif
