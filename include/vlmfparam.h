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

#ifndef TQ_TYPEID_DEFINED
#define TQ_TYPEID_DEFINED
/* A type identifier: the type code word (SQL type code in the low byte, flag bits above)
   and the server's extended type id (0 for built-in types). */
typedef struct tq_typeid {
    int32_t tid;
    int32_t xid;
} tq_typeid;
#endif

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

/* ---- the routine interface's accessors --------------------------------------------------
   Every call checks its descriptor; an argument or return index outside 0 to count - 1
   raises -7400 "arg out of range" and gives the failure value (null, 0 or -1). */

struct tq_row;

/* A descriptor of the application (count arguments, one return value), or null. */
VLM_API tq_fparam *tq_fparam_allocate(int32_t nargs);
/* A deep copy belonging to the application, or null. */
VLM_API tq_fparam *tq_fparam_copy(tq_fparam *fp);
/* 0 for a descriptor of the application; 1 (after -7400) for one of a routine. */
VLM_API int32_t tq_fparam_free(tq_fparam *fp);
VLM_API int32_t tq_fp_usr_fparam(tq_fparam *fp);
VLM_API int32_t tq_fp_nargs(tq_fparam *fp);
VLM_API int32_t tq_fp_nrets(tq_fparam *fp);
/* A larger count enlarges the arrays, keeping the entries and zeroing the new ones. */
VLM_API void tq_fp_setnargs(tq_fparam *fp, int32_t count);
VLM_API void tq_fp_setnrets(tq_fparam *fp, int32_t count);
VLM_API tq_typeid *tq_fp_argtype(tq_fparam *fp, int32_t i);
VLM_API tq_typeid *tq_fp_rettype(tq_fparam *fp, int32_t i);
VLM_API int32_t tq_fp_arglen(tq_fparam *fp, int32_t i);
VLM_API int32_t tq_fp_retlen(tq_fparam *fp, int32_t i);
VLM_API int16_t tq_fp_argscale(tq_fparam *fp, int32_t i);
VLM_API int16_t tq_fp_retscale(tq_fparam *fp, int32_t i);
VLM_API int16_t tq_fp_argprec(tq_fparam *fp, int32_t i);
VLM_API int16_t tq_fp_retprec(tq_fparam *fp, int32_t i);
VLM_API void tq_fp_setargtype(tq_fparam *fp, int32_t i, tq_typeid *id);
VLM_API void tq_fp_setrettype(tq_fparam *fp, int32_t i, tq_typeid *id);
VLM_API void tq_fp_setarglen(tq_fparam *fp, int32_t i, int32_t len);
VLM_API void tq_fp_setretlen(tq_fparam *fp, int32_t i, int32_t len);
VLM_API void tq_fp_setargscale(tq_fparam *fp, int32_t i, int32_t scale);
VLM_API void tq_fp_setretscale(tq_fparam *fp, int32_t i, int32_t scale);
VLM_API void tq_fp_setargprec(tq_fparam *fp, int32_t i, int32_t prec);
VLM_API void tq_fp_setretprec(tq_fparam *fp, int32_t i, int32_t prec);
VLM_API unsigned char tq_fp_argisnull(tq_fparam *fp, int32_t i);
VLM_API unsigned char tq_fp_returnisnull(tq_fparam *fp, int32_t i);
VLM_API void tq_fp_setargisnull(tq_fparam *fp, int32_t i, int32_t v);
VLM_API void tq_fp_setreturnisnull(tq_fparam *fp, int32_t i, int32_t v);
VLM_API void tq_fp_setisdone(tq_fparam *fp, int32_t v);
VLM_API void *tq_fp_funcstate(tq_fparam *fp);
VLM_API void tq_fp_setfuncstate(tq_fparam *fp, void *state);
VLM_API int32_t tq_fp_request(tq_fparam *fp);
VLM_API void tq_fp_setfuncid(tq_fparam *fp, int32_t id);
VLM_API struct tq_row *tq_fp_getrow(tq_fparam *fp);
VLM_API void tq_fp_setrow(tq_fparam *fp, struct tq_row *row);
VLM_API int32_t tq_fp_getcolid(tq_fparam *fp);
VLM_API void tq_fp_setcolid(tq_fparam *fp, int32_t colid);

VLM_END_DECLS

#endif
