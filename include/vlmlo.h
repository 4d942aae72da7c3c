/* Smart large objects: the handle, the create specification and the status record with
   their accessors, the operations the server runs as routines, and the transfer of an open
   object's bytes.

   A handle (vlm_lo_ts) is made by the server and opaque here.  An object is opened into a
   descriptor (0 or more) that stays open until vlm_lo_close.  "Status" below means 0 on
   success, else the negative sqlcode recorded in the thread's sqlca; without a thread block
   each call returns -1 and records nothing.  Missing required arguments are -1822; no
   memory -406; a call while the replies to an earlier request are unread -439; without a
   current connection -1803; the server's own failures arrive as its error (-9810 with a
   detail in sqlerrd[1] for the transfers).  The accessors never touch the sqlca: they
   return -1 (or null) for a null or wrongly tagged record or a null target. */
#ifndef VLMLO_H
#define VLMLO_H

#include <stdint.h>

#include "int8.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* The 72-byte handle of an object in the server. */
typedef struct vlm_lo_ts {
    char loh[72];
} vlm_lo_ts;

/* Tags of the records while they are valid and once they are freed. */
#define VLM_LO_SPEC_TAG 0xDADAFEEDu
#define VLM_LO_SPEC_FREED 0x25250112u
#define VLM_LO_STAT_TAG 0xFEDABABEu
#define VLM_LO_STAT_FREED 0x01254541u

#define VLM_LO_NAME_SIZE 128

/* A create specification (596 bytes).  The reserved fields are the server's, filled by
   vlm_lo_col_info and carried unchanged. */
typedef struct vlm_lo_create_spec_s {
    uint32_t tag;
    int32_t flags;            /* create flags */
    int32_t def_open_flags;   /* default open flags */
    vlm_int8_t estbytes;      /* estimated size */
    vlm_int8_t maxbytes;      /* maximum size */
    int32_t extsz;            /* extent size */
    char sbspace[VLM_LO_NAME_SIZE];   /* storage-space name, blank-padded, no terminator */
    int32_t reserved_word1;
    char reserved_name2[VLM_LO_NAME_SIZE];
    int32_t reserved_word2;
    char reserved_name3[VLM_LO_NAME_SIZE];
    int32_t reserved_word3;
    char reserved_name4[VLM_LO_NAME_SIZE];
    int32_t reserved_word4;
    int32_t reserved[7];
} vlm_lo_create_spec_t;

/* A status record (644 bytes), made by vlm_lo_stat and freed with vlm_lo_stat_free. */
typedef struct vlm_lo_stat_s {
    uint32_t tag;
    vlm_int8_t size;
    int32_t uid;
    int32_t atime;
    int32_t mtime_sec;
    int32_t mtime_usec;
    int32_t ctime;
    int32_t refcnt;
    vlm_lo_create_spec_t cspec;
    int32_t reserved[2];
} vlm_lo_stat_t;

/* The sizes are part of the interface. */
typedef char vlm_lo_ts_is_72_bytes[sizeof(vlm_lo_ts) == 72 ? 1 : -1];
typedef char vlm_lo_create_spec_is_596_bytes[sizeof(vlm_lo_create_spec_t) == 596 ? 1 : -1];
typedef char vlm_lo_stat_is_644_bytes[sizeof(vlm_lo_stat_t) == 644 ? 1 : -1];

/* Copies of a file: with this bit the server reads or writes a file of its own; without it
   the file is the client's. */
#define VLM_LO_SERVER_FILE 0x10000000

/* Records and their accessors. */
VLM_API int32_t vlm_lo_def_create_spec(vlm_lo_create_spec_t **spec);
VLM_API int32_t vlm_lo_spec_free(vlm_lo_create_spec_t *spec);
VLM_API int32_t vlm_lo_specset_flags(vlm_lo_create_spec_t *spec, int32_t flags);
VLM_API int32_t vlm_lo_specset_def_open_flags(vlm_lo_create_spec_t *spec, int32_t flags);
VLM_API int32_t vlm_lo_specset_extsz(vlm_lo_create_spec_t *spec, int32_t n);
VLM_API int32_t vlm_lo_specget_flags(const vlm_lo_create_spec_t *spec);
VLM_API int32_t vlm_lo_specget_def_open_flags(const vlm_lo_create_spec_t *spec);
VLM_API int32_t vlm_lo_specget_extsz(const vlm_lo_create_spec_t *spec);
VLM_API int32_t vlm_lo_specset_estbytes(vlm_lo_create_spec_t *spec, const vlm_int8_t *n);
VLM_API int32_t vlm_lo_specset_maxbytes(vlm_lo_create_spec_t *spec, const vlm_int8_t *n);
VLM_API int32_t vlm_lo_specget_estbytes(const vlm_lo_create_spec_t *spec, vlm_int8_t *n);
VLM_API int32_t vlm_lo_specget_maxbytes(const vlm_lo_create_spec_t *spec, vlm_int8_t *n);
/* Stores the first 128 bytes of the name, blank-padded, without a terminator. */
VLM_API int32_t vlm_lo_specset_sbspace(vlm_lo_create_spec_t *spec, const char *name);
/* The first min(n, 128) bytes of the field, the last of them replaced by a terminator. */
VLM_API int32_t vlm_lo_specget_sbspace(const vlm_lo_create_spec_t *spec, char *buf, int32_t n);
VLM_API int32_t vlm_lo_stat_free(vlm_lo_stat_t *st);
VLM_API int32_t vlm_lo_stat_size(const vlm_lo_stat_t *st, vlm_int8_t *size);
VLM_API int32_t vlm_lo_stat_uid(const vlm_lo_stat_t *st);
VLM_API int32_t vlm_lo_stat_atime(const vlm_lo_stat_t *st);
VLM_API int32_t vlm_lo_stat_mtime_sec(const vlm_lo_stat_t *st);
VLM_API int32_t vlm_lo_stat_mtime_usec(const vlm_lo_stat_t *st);
VLM_API int32_t vlm_lo_stat_ctime(const vlm_lo_stat_t *st);
VLM_API int32_t vlm_lo_stat_refcnt(const vlm_lo_stat_t *st);
/* The create specification inside the status record, or null. */
VLM_API vlm_lo_create_spec_t *vlm_lo_stat_cspec(vlm_lo_stat_t *st);

/* Operations the server runs.  vlm_lo_create and vlm_lo_open return the descriptor, or -1
   when the server refused (the error word then holds the status), or the negative sqlcode
   of a failure before the call.  vlm_lo_create clears the handle buffer and sets bit
   0x10000 in the specification's default open flags before it sends. */
VLM_API int32_t vlm_lo_col_info(const char *column, vlm_lo_create_spec_t *spec);
VLM_API int32_t vlm_lo_create(vlm_lo_create_spec_t *spec, int32_t mode, vlm_lo_ts *handle, int32_t *error);
VLM_API int32_t vlm_lo_open(vlm_lo_ts *handle, int32_t mode, int32_t *error);
VLM_API int32_t vlm_lo_close(int32_t fd);
VLM_API int32_t vlm_lo_release(vlm_lo_ts *handle);
VLM_API int32_t vlm_lo_seek(int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *pos);
VLM_API int32_t vlm_lo_tell(int32_t fd, vlm_int8_t *pos);
VLM_API int32_t vlm_lo_lock(int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *range, int32_t mode);
VLM_API int32_t vlm_lo_unlock(int32_t fd, vlm_int8_t *offset, int32_t whence, vlm_int8_t *range);
VLM_API int32_t vlm_lo_truncate(int32_t fd, vlm_int8_t *offset);
VLM_API int32_t vlm_lo_alter(vlm_lo_ts *handle, vlm_lo_create_spec_t *spec);
/* On success *st is a new record, freed with vlm_lo_stat_free. */
VLM_API int32_t vlm_lo_stat(int32_t fd, vlm_lo_stat_t **st);
VLM_API int32_t vlm_lo_filename(vlm_lo_ts *handle, const char *fname, char *result, int32_t len);
VLM_API int32_t vlm_lo_copywithoffset_from_file(int32_t fd, const char *fname, int32_t flags, int32_t offset,
                                                int32_t amount);
/* The name of the file written, allocated (freed with the C runtime's free), or null. */
VLM_API char *vlm_lo_copy_to_file_sz(vlm_lo_ts *handle, const char *fname, int32_t flags, int32_t *size);
/* The name of the file written into result, which must have room for the template and 17
   more bytes (else -408 and nothing is copied). */
VLM_API int32_t vlm_lo_copy_to_file(vlm_lo_ts *handle, const char *fname, int32_t flags, char *result);

/* The bytes of an open object.  Reads return the bytes read and writes the bytes written,
   or -1; the error word receives the sqlcode.  With capability 0x2000 a failed write returns
   the bytes written before the failure. */
VLM_API int32_t vlm_lo_read(int32_t fd, char *buf, int32_t count, int32_t *error);
VLM_API int32_t vlm_lo_readwithseek(int32_t fd, char *buf, int32_t count, vlm_int8_t *offset, int32_t whence,
                                    int32_t *error);
VLM_API int32_t vlm_lo_write(int32_t fd, const char *buf, int32_t count, int32_t *error);
VLM_API int32_t vlm_lo_writewithseek(int32_t fd, const char *buf, int32_t count, vlm_int8_t *offset,
                                     int32_t whence, int32_t *error);
/* A file into an open object: the server's file with VLM_LO_SERVER_FILE in flags, else the
   client's, read here.  Status. */
VLM_API int32_t vlm_lo_copy_to_lo(int32_t fd, const char *fname, int32_t flags);
/* The first size bytes of an object into a new buffer (the old *buf freed); 0 or -1. */
VLM_API int32_t vlm_lo_to_buffer(vlm_lo_ts *handle, int32_t size, char **buf, int32_t *error);
/* A new object of default specification holding the buffer, its handle in *handle; 0 or -1. */
VLM_API int32_t vlm_lo_from_buffer(vlm_lo_ts *handle, int32_t size, char *buf, int32_t *error);

VLM_END_DECLS

#endif
