/* Function parameter descriptors and the fast-path calls of server routines.  A routine is
   looked up once by its signature text, which gives a 4-byte handle of the server (and, on
   request, the routine's parameter description); it is then executed by handle with its
   arguments taken from one descriptor and its results stored into another, without a
   prepared statement. */
#ifndef VLMFPARAM_H
#define VLMFPARAM_H

#include <stdint.h>

#include "sqlda.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

struct sqlitcb;

/* A type identifier: the type code word (SQL type code in the low byte, flag bits above)
   and the server's extended type id (0 for built-in types). */
typedef struct tq_typeid {
    int32_t tid;
    int32_t xid;
} tq_typeid;

/* One argument or return type of a routine. */
typedef struct tq_fp_typeinfo {
    tq_typeid tyid;
    int32_t length;
    int16_t precision;
    int16_t scale;
} tq_fp_typeinfo;

/* The tag word of a live descriptor: kind byte 0xFB with the live mark 0x57 above it. */
#define TQ_FPARAM_MAGIC 0x57FBu
/* Bit of flags: the descriptor was allocated by the application, which frees it. */
#define TQ_FPARAM_USER 0x1

/* A function parameter descriptor.  A lookup fills magic, the counts, the type and
   null-flag arrays (allocated from the C runtime's heap; the caller frees them with free),
   id, row and colid; an execution sends funcState, request and isDone and takes them back
   from the server.  funcState and row travel as INT8 values holding the whole pointer. */
typedef struct tq_fparam {
    uint32_t magic;
    void *funcState;
    int32_t request;
    int16_t nargs;
    tq_fp_typeinfo *argType;
    unsigned char *argNull;
    int16_t nrets;
    tq_fp_typeinfo *retType;
    unsigned char *retNull;
    unsigned char isDone;
    int32_t id;
    void *row;
    int32_t colid;
    int32_t flags;
} tq_fparam;

/* Looks a routine up by its signature text on the thread's current connection: the handle
   goes to *handle and, when fparam is given, the parameter description into *fparam (a
   lookup that fails touches neither).  t is the thread's SQL block, or null for the calling
   thread's.  The sqlcode; -1 when no thread block can be had. */
VLM_API int32_t _sqgetroutine(const char *signature, tq_fparam *fparam, int32_t *handle,
                              struct sqlitcb *t);
/* Executes the routine of the handle with the values of in's items as arguments, storing
   its results into out's items (both required); fparam, when given, carries the iteration
   state to the server and back.  The sqlcode; -1 when no thread block can be had. */
VLM_API int32_t _sqfastpath(int32_t handle, sqlda *in, sqlda *out, tq_fparam *fparam,
                            struct sqlitcb *t);

VLM_END_DECLS

#endif
