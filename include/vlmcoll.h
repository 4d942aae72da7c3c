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

/* -- images and type text -- */
/* Writes the value's image into out, which the caller sizes: the length word, the type
   description (cl_typeinfo when set, else cl_svr_typeinfo) with identifier fields of 128
   bytes when `wide` is nonzero and 18 otherwise, the handle, the data length, the flags and
   the element data as they stand (materialise first).  A NULL value gets the NULL image.
   One name only. */
VLM_API void stcollection(vlm_collection_t *c, char *out, int32_t wide);
/* Reads an image into the value (mode 2: the short form, described by `typeinfo`, which is
   copied).  With has_len the image begins with its length word and is read only inside
   it.  0, or -9986 for an image whose counts, lengths, rows or data do not hold together
   (the value untouched), -1815 for a short form whose first word has bit 0, -406, -1.
   The value keeps its client description and cursors.  One name only. */
VLM_API int32_t ldcollection(const char *image, vlm_collection_t *c, int32_t has_len,
                             int32_t wide, int32_t mode, void *typeinfo);
/* The SQL type text of a description ("set(integer not null)"), allocated for the caller
   (free it with free), stored through out; LVARCHAR lengths only with lvarchar_len.  0; -1
   with the thread's conversion error (-1285 a type without a name, -406, a qualifier
   error) and *out unchanged; -406 when no text can be allocated. */
VLM_API int32_t vlm_cltypetostr(struct vlm_cltypeinfo_struct *ti, int16_t lvarchar_len,
                                char **out);

/* Insert position that puts an element before the first one. */
#define VLM_COLL_FIRST (-5999)

VLM_END_DECLS

#endif
