/* The runtime as an X/Open XA resource manager: the transaction-branch identifier, the
   switch table a transaction manager drives global transactions through, the flag and
   result names of the XA calls, and the runtime's own XA entries for libraries that manage
   the connection themselves.

   The records have the layout a transaction manager on this platform compiles: their long
   fields are 8 bytes.  On the wire a branch identifier is three 32-bit values and the 128
   data bytes; an identifier whose values do not fit 32 bits is refused (XAER_INVAL). */
#ifndef VELMKIT_XA_H
#define VELMKIT_XA_H

#include "vlmdefs.h"

#define XIDDATASIZE 128   /* the data bytes of a branch identifier */
#define MAXGTRIDSIZE 64   /* the longest global-transaction part */
#define MAXBQUALSIZE 64   /* the longest branch-qualifier part */

/* A transaction-branch identifier: format (-1: the null identifier), the lengths of the
   global-transaction part and the branch qualifier, which follow one another in data. */
struct xid_t {
    long formatID;
    long gtrid_length;
    long bqual_length;
    char data[XIDDATASIZE];
};
typedef struct xid_t XID;

#define RMNAMESZ 32       /* the resource manager's name, NUL-padded */

/* The switch table: the resource manager's name, its flags and version, and its ten entry
   points. */
struct xa_switch_t {
    char name[RMNAMESZ];
    long flags;
    long version;
    int (*xa_open_entry)(char *info, int rmid, long flags);
    int (*xa_close_entry)(char *info, int rmid, long flags);
    int (*xa_start_entry)(XID *xid, int rmid, long flags);
    int (*xa_end_entry)(XID *xid, int rmid, long flags);
    int (*xa_rollback_entry)(XID *xid, int rmid, long flags);
    int (*xa_prepare_entry)(XID *xid, int rmid, long flags);
    int (*xa_commit_entry)(XID *xid, int rmid, long flags);
    int (*xa_recover_entry)(XID *xids, long count, int rmid, long flags);
    int (*xa_forget_entry)(XID *xid, int rmid, long flags);
    int (*xa_complete_entry)(int *handle, int *result, int rmid, long flags);
};

/* Flags of the switch and of the calls. */
#define TMNOFLAGS 0x00000000L
#define TMREGISTER 0x00000001L
#define TMNOMIGRATE 0x00000002L
#define TMUSEASYNC 0x00000004L
#define TMASYNC 0x80000000L
#define TMONEPHASE 0x40000000L
#define TMFAIL 0x20000000L
#define TMNOWAIT 0x10000000L
#define TMRESUME 0x08000000L
#define TMSUCCESS 0x04000000L
#define TMSUSPEND 0x02000000L
#define TMSTARTRSCAN 0x01000000L
#define TMENDRSCAN 0x00800000L
#define TMMULTIPLE 0x00400000L
#define TMJOIN 0x00200000L
#define TMMIGRATE 0x00100000L

/* Results of the calls; any other code the server sends is passed through. */
#define XA_RBOTHER 104
#define XA_OK 0
#define XAER_ASYNC (-2)
#define XAER_RMERR (-3)
#define XAER_NOTA (-4)
#define XAER_INVAL (-5)
#define XAER_PROTO (-6)
#define XAER_RMFAIL (-7)

/* The runtime's name in both switch tables. */
#define VLM_XA_RMNAME "VELMORTA-TESSEL"

/* The branch state _iqixa_state gives for a thread that is not XA-opened, and for any
   failure. */
#define VLM_XA_STATE_NOTOPEN 13
#define VLM_XA_STATE_FAILED 14

#ifdef __cplusplus
extern "C" {
#endif

/* The first switch table: xa_open opens the thread's own connection. */
VLM_API struct xa_switch_t *fn_xa_switch(void);
/* Stores the address of the second switch table (whose xa_open shares one control block
   among the threads that have none of their own) in *sw; 0. */
VLM_API int GetXaSwitch(unsigned long version, struct xa_switch_t **sw);
/* SQ_XOPEN on the thread's current connection (which must exist) for the information text;
   the XA code.  XaOpenMsgSent opens the implicit default connection first when the thread
   has none. */
VLM_API int SentXaOpenMsg(char *info, int rmid, long flags);
VLM_API int XaOpenMsgSent(char *info, int rmid, long flags);
/* SQ_XCLOSE; the thread is no longer XA-opened afterwards.  The XA code. */
VLM_API int SentXaCloseMsg(char *info, int rmid, long flags);
/* The server's state of that branch; VLM_XA_STATE_NOTOPEN or VLM_XA_STATE_FAILED. */
VLM_API int _iqixa_state(XID *xid);

#ifdef __cplusplus
}
#endif

#endif
