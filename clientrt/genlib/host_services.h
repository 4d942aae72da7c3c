// What the host-variable conversion and the packed server forms need of the layers above
// the value types: the SQL runtime (the current connection's settings, COBOL mode, insert
// cursors, the COBOL value hooks, blob descriptors, statement text) and the collection
// library (collection images).  Those layers implement them; nothing here includes their
// headers.
#ifndef CLIENTRT_GENLIB_HOST_SERVICES_H
#define CLIENTRT_GENLIB_HOST_SERVICES_H

#include <cstdint>

#include "rt_records.h"
#include "typed_value.h"

// The settings of the thread's current connection that conversions read (all 0 without a
// connection).
struct host_conn_settings {
    int32_t ansi;           // the database is ANSI-compliant: text that would be cut is an error
    int32_t varchar_mode;   // VARCHAR data travels with its own length and NUL fill
};
host_conn_settings sqli_host_settings(alltcb *t);
// 1 while the thread's SQL block is in COBOL mode (host types 200 and above are COBOL's).
int32_t sqli_cobol_mode(alltcb *t);

// An error met while a PUT packs its values: the rows already buffered in the insert cursor
// go to the server, then the error and the count of rows sent are recorded.
void sqli_put_fail(void *cursor, int32_t err, alltcb *t);

// COBOL host variables (types 201 to 242) into a typed value and back; 0 or an error.
int32_t tco_hostval(void *obj, int32_t type, value *v, int32_t len, int16_t *ind);
int32_t tco_valhost(value *v, void *obj, int32_t type, int32_t len, int16_t *ind);

// The 56-byte big-endian image of a blob descriptor, and back.
extern "C" VLM_API void tblobstore(const tblob *b, char *out);
extern "C" VLM_API void tblobload(tblob *b, const char *in);

// Brings the collection's hash up to date over its elements; 0 or an error.
int32_t vlm_coll_hash(vlm_collection_t *c);
// Writes the collection's wire image (identifier fields of 128 bytes when `wide`, else 18).
extern "C" VLM_API void stcollection(vlm_collection_t *c, char *out, int32_t wide);
// Loads a collection from its image (which begins with its length word when `has_len`, and
// is then read only inside it); 0 or an error.
extern "C" VLM_API int32_t ldcollection(const char *image, vlm_collection_t *c, int32_t has_len,
                                        int32_t wide, int32_t mode, void *typeinfo);


// Bytes of the value's image at the identifier width, its length word included (null: the
// NULL image).
int32_t sqli_coll_image_size(const vlm_collection_t *c, int32_t wide);
// Whether a received type description matches the one a host variable declares (null:
// any), the host taking over lengths it left open; 0 or -1818.
int32_t sqli_cl_typematch(vlm_cltypeinfo_struct *host, const vlm_cltypeinfo_struct *received);

// 1 when the text at `pos`, in any case, is "set", "list" or "multiset" followed (after
// blanks) by the brace at `brace`; 0 otherwise.
int32_t sqtext_is_collliteral(const char *pos, const char *brace);

#endif
