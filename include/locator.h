/* The TEXT and BYTE locator, filled by the application, and the set-up and removal of
   locators that name temporary files.  The record has 64 bytes where pointers have 32 bits;
   on this platform its pointers have their own width. */
#ifndef LOCATOR_H
#define LOCATOR_H

#include <stdint.h>

#include "sqlda.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Location kinds (loc_loctype). */
#define VLM_LOC_MEMORY 1
#define VLM_LOC_FILE_NAME 2
#define VLM_LOC_OPEN_FILE 3
#define VLM_LOC_USER_FUNCS 4

/* Bits of loc_oflags. */
#define VLM_LOC_READ 0x1
#define VLM_LOC_WRITE 0x2
#define VLM_LOC_APPEND 0x4
#define VLM_LOC_TO_END 0x10
#define VLM_LOC_SERVER_FLAG 0x20

typedef struct tag_loc_t {
    int16_t loc_loctype;
    union {
        struct {                  /* in memory */
            int32_t lc_bufsize;   /* -1: the runtime allocates the buffer */
            char *lc_buffer;
            char *lc_currdata_p;
            int32_t lc_mflags;    /* 0x1: the runtime allocated the buffer */
        } lc_mem;
        struct {                  /* a file */
            char *lc_fname;
            int32_t lc_mode;
            int32_t lc_fd;        /* -1 when closed */
            int32_t lc_position;  /* end position for appends */
        } lc_file;
    } lc_union;
    int32_t loc_indicator;        /* 0, or -1 for NULL */
    int32_t loc_type;             /* 11 BYTE or 12 TEXT */
    int32_t loc_size;             /* bytes to send (-1: until the source ends), or received */
    int32_t loc_status;
    char *loc_user_env;
    int32_t loc_xfercount;
    int32_t (*loc_open)(struct tag_loc_t *loc, int32_t mode, int32_t size);
    int32_t (*loc_close)(struct tag_loc_t *loc);
    int32_t (*loc_read)(struct tag_loc_t *loc, char *buf, int32_t count);
    int32_t (*loc_write)(struct tag_loc_t *loc, char *buf, int32_t count);
    int32_t loc_oflags;
} loc_t;

/* The descriptor of a TEXT or BYTE value that rows carry in place of the data.  It travels
   as a 56-byte image, each field big-endian in this order; bit 1 of tb_flags marks NULL. */
typedef struct tblob {
    int16_t tb_fd;
    int16_t tb_coloff;
    int32_t tb_tblspace;
    int32_t tb_start;
    int32_t tb_end;
    int32_t tb_size;
    int32_t tb_addr;
    int32_t tb_family;
    int32_t tb_volume;
    int16_t tb_medium;
    int16_t tb_bstamp;
    int16_t tb_sockid;
    int16_t tb_flags;
    int32_t tb_reserved1;
    int32_t tb_reserved2;
    int32_t tb_reserved3;
    int32_t tb_reserved4;
} tblob;

/* Writes the descriptor's 56-byte image into out, and reads one back into b. */
VLM_API void tblobstore(const tblob *b, char *out);
VLM_API void tblobload(tblob *b, const char *in);

/* Sets up locators for the BYTE (11) and TEXT (12) items of `desc`, in item order, until
   `count` locators are done: each names a file still to be chosen (loc_loctype 2, no file
   name), indicator 0, loc_type the item's whole type word, size -1, loc_oflags 3.  Returns
   the number of locators set up (0 for a null argument). */
VLM_API int32_t initlocator(loc_t *locs, int32_t count, const sqlda *desc);
/* Deletes the file named by each of the first `count` locators (those without a name are
   skipped).  Returns count. */
VLM_API int32_t remloctmp(int32_t count, loc_t *locs);

VLM_END_DECLS

#endif
