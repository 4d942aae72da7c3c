/* The COBOL call interface: entry points that a COBOL program CALLs with every argument by
   reference.  Numbers are 4-byte integers unless a prototype says int16_t; text arguments
   are PIC X fields with their lengths in separate arguments.  Input fields need no NUL and
   at most 256 bytes (-22275 beyond); output fields receive the result cut to their length
   (status -22234, -1232 for ZCO_MSG) and blank-filled, without a NUL.  Names of
   descriptors (-483), cursors and statements (-484) hold at most 128 characters before
   their trailing blanks.  While an entry point runs, the thread's host variables of the
   COBOL host types (201 to 242) convert as COBOL data items.

   Each entry point returns its operation's result; COBOL programs read the status
   argument or the sqlca (ZCO_SQC, ZCO_GST) instead.  The entry points are exported by name
   and at fixed ordinals 313 to 387; ZCO_DAT also as dummy1 to dummy3. */
#ifndef ZCOBOL_H
#define ZCOBOL_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* The COBOL view of the sqlca (116 bytes). */
typedef struct cobol_sqlca {
    char sqlcode[4];      /* 4-byte integer, native order */
    char msglen[2];       /* 2-byte integer, native order */
    char message[70];     /* blank-padded */
    char sqlerrp[8];
    char sqlerrd[6][4];   /* six 4-byte integers */
    char sqlwarn[8];      /* sqlwarn0 to sqlwarn7 */
} cobol_sqlca;

/* Dates and numbers. */
VLM_API int32_t ZCO_DAT(const void *date, char *out, const int32_t *outlen);
VLM_API int32_t ZCO_DAY(const void *date, int32_t *weekday);
VLM_API int32_t ZCO_DEF(void *date, const char *fmt, const int32_t *fmtlen, const char *text,
                        const int32_t *textlen, int32_t *status);
VLM_API int32_t ZCO_FMT(const void *date, const char *fmt, const int32_t *fmtlen, char *out,
                        const int32_t *outlen, int32_t *status);
VLM_API int32_t ZCO_JUL(const void *date, int32_t *mdy, int32_t *status);
VLM_API int32_t ZCO_MDY(const int32_t *mdy, void *date, int32_t *status);
VLM_API int32_t ZCO_STR(const char *text, const int32_t *textlen, void *date, int32_t *status);
VLM_API int32_t ZCO_TDY(void *date);
VLM_API int32_t ZCO_LYR(const int32_t *year, int32_t *result);
VLM_API int32_t ZCO_DSH(char *field, const int32_t *len);
VLM_API int32_t ZCO_USH(char *field, const int32_t *len);
VLM_API int32_t ZCO_DTS(const char *dt1, const int32_t *len1, const int16_t *qual1, const char *dt2,
                        const int32_t *len2, const int16_t *qual2, char *out, const int32_t *outlen,
                        const int16_t *outqual, int32_t *status);
VLM_API int32_t ZCO_DAI(const char *dt, const int32_t *dtlen, const int16_t *dtqual, const char *inv,
                        const int32_t *invlen, const int16_t *invqual, char *out, const int32_t *outlen,
                        int32_t *status);
VLM_API int32_t ZCO_DSI(const char *dt, const int32_t *dtlen, const int16_t *dtqual, const char *inv,
                        const int32_t *invlen, const int16_t *invqual, char *out, const int32_t *outlen,
                        int32_t *status);
VLM_API int32_t ZCO_DTC(char *out, const int32_t *outlen, int32_t *status);
VLM_API int32_t ZCO_DTX(const char *dt, const int32_t *len, const int16_t *qual, char *out,
                        const int32_t *outlen, const int16_t *outqual, int32_t *status);
VLM_API int32_t ZCO_INX(const char *inv, const int32_t *len, const int16_t *qual, char *out,
                        const int32_t *outlen, const int16_t *outqual, int32_t *status);
VLM_API int32_t ZCO_IMN(const char *inv, const int32_t *len, const int16_t *qual, const void *factor,
                        char *out, const int32_t *outlen, const int16_t *outqual, int32_t *status);
VLM_API int32_t ZCO_IDN(const char *inv, const int32_t *len, const int16_t *qual, const void *divisor,
                        char *out, const int32_t *outlen, const int16_t *outqual, int32_t *status);
VLM_API int32_t ZCO_IDI(const char *inv1, const int32_t *len1, const int16_t *qual1, const char *inv2,
                        const int32_t *len2, const int16_t *qual2, void *quotient, int32_t *status);
VLM_API int32_t ZCO_DTCVASC(const char *text, const int32_t *textlen, const char *fmt, const int32_t *fmtlen,
                            char *out, const int32_t *outlen, const int32_t *qual, int32_t *status);
VLM_API int32_t ZCO_DTTOASC(const char *text, const int32_t *textlen, const int32_t *qual, const char *fmt,
                            const int32_t *fmtlen, char *out, const int32_t *outlen, int32_t *status);
VLM_API int32_t ZCO_INCVASC(const char *text, const int32_t *textlen, const char *fmt, const int32_t *fmtlen,
                            char *out, const int32_t *outlen, const int32_t *qual, int32_t *status);
VLM_API int32_t ZCO_INTOASC(const char *text, const int32_t *textlen, const int32_t *qual, const char *fmt,
                            const int32_t *fmtlen, char *out, const int32_t *outlen, int32_t *status);
VLM_API int32_t ZCO_FIN(const int32_t *value, const char *mask, const int32_t *masklen, char *out,
                        const int32_t *outlen, int32_t *status);
VLM_API int32_t ZCO_FFL(const float *value, const char *mask, const int32_t *masklen, char *out,
                        const int32_t *outlen, int32_t *status);

/* Status, sessions and qualifiers. */
VLM_API int32_t ZCO_GST(cobol_sqlca *ca);
VLM_API int32_t ZCO_SQC(cobol_sqlca *ca, int32_t *sqlcode, int32_t *warning, char *sqlstate);
/* The message record: the number (4 bytes), the parameter's length (2 bytes), then the
   parameter text.  The parameter replaces the message's first "%s"; nothing else of the
   message text is interpreted. */
VLM_API int32_t ZCO_MSG(const void *msgrec, char *out, const int32_t *outlen, int32_t *status);
VLM_API int32_t ZCO_SQS(void);
VLM_API int32_t ZCO_SQE(int32_t *status);
VLM_API int32_t ZCO_SQB(void);
VLM_API int32_t ZCO_SIG(const int16_t *mode);
VLM_API int32_t ZCO_SQU(const int32_t *interval, const int32_t *qual, char *out, const int32_t *outlen,
                        int32_t *status);
VLM_API int32_t ZCO_IQU(const int32_t *interval, const char *text, const int32_t *textlen, int32_t *qual,
                        int32_t *status);
VLM_API int32_t ZCO_SQBCB(const int32_t *timeout, const char *routine, const int32_t *len, int32_t *status);
VLM_API int32_t ZCO_SQD(int32_t *status);
VLM_API int32_t ZCO_STP(void);

/* Descriptors, field lists and bind items.  ZCO_CDS starts the thread's field list for
   `count` items; each ZCO_BDS appends one field request (ignored once the list is full).
   ZCO_GDS and ZCO_SDS run GET and SET DESCRIPTOR with the first `fields` requests of the
   list; ZCO_DIA runs GET DIAGNOSTICS with the whole list, `fields` being the exception
   number (-1: the statement information).  The bind calls fill the next item of the
   thread's input (ZCO_IBC, ZCO_BIC) or output (ZCO_OBC, ZCO_BOC) bind list, which ZCO_IC
   and ZCO_OC size. */
VLM_API int32_t ZCO_DSC(const char *stmt, const char *desc, const int32_t *stmtlen, const int32_t *desclen);
VLM_API int32_t ZCO_ALC(const char *desc, const int32_t *max, const int32_t *len);
VLM_API int32_t ZCO_DLC(const char *desc, const int32_t *len);
VLM_API int32_t ZCO_CDS(const int32_t *count);
VLM_API int32_t ZCO_BDS(const int16_t *fieldtype, const int32_t *hosttype, const int16_t *qualifier,
                        void *hostvar, const int32_t *hostlen);
VLM_API int32_t ZCO_GDS(const char *desc, const int32_t *item, const int32_t *fields, const int32_t *len);
VLM_API int32_t ZCO_SDS(const char *desc, const int32_t *item, const int32_t *fields, const int32_t *len);
VLM_API int32_t ZCO_DIA(const int32_t *fields);
VLM_API int32_t ZCO_IC(const int32_t *count);
VLM_API int32_t ZCO_OC(const int32_t *count);
VLM_API int32_t ZCO_IBC(const int32_t *type, void *hostvar, const int32_t *len, const int32_t *itype,
                        void *indvar, const int32_t *ilen);
VLM_API int32_t ZCO_BIC(const int32_t *type, void *hostvar, const int32_t *len);
VLM_API int32_t ZCO_OBC(const int32_t *type, void *hostvar, const int32_t *len, const int32_t *itype,
                        void *indvar, const int32_t *ilen);
VLM_API int32_t ZCO_BOC(const int32_t *type, void *hostvar, const int32_t *len);

/* Statements, cursors, transactions and connections.  The counts are the items of the
   thread's bind lists the statement uses (0 or less: none); a descriptor name, when not
   blank, takes precedence. */
VLM_API int32_t ZCO_DB(const char *name, const int32_t *exclusive, const int32_t *len);
VLM_API int32_t ZCO_CDB(void);
VLM_API int32_t ZCO_STM(const char *text, const int32_t *icount, const int32_t *len);
VLM_API int32_t ZCO_SLC(const char *text, const int32_t *icount, const int32_t *ocount, const int32_t *indcheck,
                        const int32_t *len);
VLM_API int32_t ZCO_PRE(const char *name, const char *text, const int32_t *namelen, const int32_t *textlen);
VLM_API int32_t ZCO_DCL(const char *text, const char *cursor, const int32_t *icount, const int32_t *ocount,
                        const int32_t *options, const int32_t *textlen, const int32_t *cursorlen);
VLM_API int32_t ZCO_DYN(const char *cursor, const char *stmt, const int32_t *options, const int32_t *cursorlen,
                        const int32_t *stmtlen);
VLM_API int32_t ZCO_XIM(const char *text, const int32_t *len);
VLM_API int32_t ZCO_XE(const char *stmt, const int32_t *icount, const char *idesc, const int32_t *ocount,
                       const char *odesc, const int32_t *stmtlen, const int32_t *idesclen,
                       const int32_t *odesclen, const int32_t *indcheck);
VLM_API int32_t ZCO_COPN(const char *cursor, const int32_t *icount, const char *desc, const int32_t *using_flag,
                         const int32_t *cursorlen, const int32_t *desclen, const int32_t *reoptimize);
VLM_API int32_t ZCO_NF(const char *cursor, const int32_t *ocount, const int32_t *icount, const int32_t *direction,
                       const int32_t *fval, const int32_t *indcheck, const char *desc, const int32_t *cursorlen,
                       const int32_t *desclen);
VLM_API int32_t ZCO_FRE(const char *name, const int32_t *len);
VLM_API int32_t ZCO_CLS(const char *cursor, const int32_t *len);
VLM_API int32_t ZCO_FLS(const char *cursor, const int32_t *len);
VLM_API int32_t ZCO_ISP(const char *cursor, const int32_t *icount, const char *desc, const int32_t *cursorlen,
                        const int32_t *desclen);
VLM_API int32_t ZCO_BWK(void);
VLM_API int32_t ZCO_CMT(void);
VLM_API int32_t ZCO_RLB(void);
VLM_API int32_t ZCO_CRP(const char *text, const int32_t *len);
VLM_API int32_t ZCO_EXP(const char *text, const int32_t *icount, const int32_t *ocount, const int32_t *indcheck,
                        const int32_t *len);
/* CONNECT: kind 0 takes the target; blank user and password pass no user record. */
VLM_API int32_t ZCO_CONN(const int32_t *kind, const char *target, const char *name, const char *user,
                         const char *password, const int32_t *concurrent, const int32_t *targetlen,
                         const int32_t *namelen, const int32_t *userlen, const int32_t *passwordlen);
VLM_API int32_t ZCO_DCON(const int32_t *kind, const char *name, const int32_t *len);
VLM_API int32_t ZCO_SCON(const int32_t *kind, const char *name, const int32_t *len);

VLM_END_DECLS

#endif
