// The SQLI message codes: the first 2-byte field (big-endian, signed) of every message that a
// client or a server sends, and the table of their names that the wire trace prints.  The
// numbering is shared by every party to the protocol (this runtime, the stand-in server, the
// trace printer), so a value here never changes once given.  Plain C, so that any of them
// can include it.
#ifndef CLIENTRT_SQLRT_SQLI_MSGCODES_H
#define CLIENTRT_SQLRT_SQLI_MSGCODES_H

#ifdef __cplusplus
extern "C" {
#endif

enum sqli_msgcode {
    SQ_COMMAND = 1,
    SQ_PREPARE = 2,
    SQ_CURNAME = 3,
    SQ_ID = 4,
    SQ_BIND = 5,
    SQ_OPEN = 6,
    SQ_EXECUTE = 7,
    SQ_DESCRIBE = 8,
    SQ_NFETCH = 9,
    SQ_CLOSE = 10,
    SQ_RELEASE = 11,
    SQ_EOT = 12,
    SQ_ERR = 13,
    SQ_TUPLE = 14,
    SQ_DONE = 15,
    SQ_EXSELECT = 16,
    SQ_PUT = 17,
    SQ_PUTERR = 18,
    SQ_CMMTWORK = 19,
    SQ_RBWORK = 20,
    SQ_SVPOINT = 21,
    SQ_NDESCRIBE = 22,
    SQ_SFETCH = 23,
    SQ_SCROLL = 24,
    SQ_TUPID = 25,
    SQ_DBLIST = 26,
    SQ_PCOMMAND = 27,
    SQ_POPEN = 28,
    SQ_PCLOSE = 29,
    SQ_PFETCH = 30,
    SQ_PDELETE = 31,
    SQ_PUPDATE = 32,
    SQ_PUEXECUTE = 33,
    SQ_PPUT = 34,
    SQ_BEGIN = 35,
    SQ_DBOPEN = 36,
    SQ_DBCLOSE = 37,
    SQ_FETCHBLOB = 38,
    SQ_BLOB = 39,
    SQ_FERR = 40,
    SQ_BBIND = 41,
    SQ_DPREPARE = 42,
    SQ_HOLD = 43,
    SQ_DCATALOG = 44,
    SQ_REMTAB = 45,
    SQ_REMNAME = 46,
    SQ_ISOLEVEL = 47,
    SQ_LOCKWAIT = 48,
    SQ_WANTDONE = 49,
    SQ_REMVIEW = 50,
    SQ_REMPERMS = 51,
    SQ_SBBIND = 52,
    SQ_VERSION = 53,
    SQ_DEFER = 54,
    SQ_COST = 55,
    SQ_EXIT = 56,
    SQ_DLEXIT = 57,
    SQ_REMPROC = 58,
    SQ_EXPROC = 59,
    SQ_REMDML = 60,
    SQ_TXPREPARE = 61,
    SQ_TXREADONLY = 62,
    SQ_TXFORGET = 63,
    SQ_TXINQUIRE = 64,
    SQ_XROLLBACK = 65,
    SQ_XCLOSE = 66,
    SQ_XCOMMIT = 67,
    SQ_XEND = 68,
    SQ_XFORGET = 69,
    SQ_XPREPARE = 70,
    SQ_XRECOVER = 71,
    SQ_XSTART = 72,
    SQ_XERR = 73,
    SQ_XASTATE = 74,
    SQ_DESCBIND = 75,
    SQ_REMPPERMS = 76,
    SQ_SETGTRID = 77,
    SQ_MISCFLAGS = 78,
    SQ_TRIGLVL = 79,
    SQ_NLS = 80,
    SQ_INFO = 81,
    SQ_XOPEN = 82,
    SQ_ARCHIVE = 83,
    SQ_TXSTATE = 84,
    SQ_DISTFETCH = 85,
    SQ_REASSOC = 86,
    SQ_REOPTOPEN = 87,
    SQ_REMUTYPE = 88,
    SQ_PLOAD = 89,
    SQ_VKASSIST = 90,
    SQ_DDR = 91,
    SQ_FETARRSIZE = 92,
    SQ_VKUTIL = 93,
    SQ_INSERTDONE = 94,
    SQ_MIG = 95,
    SQ_CDR = 96,
    SQ_LODATA = 97,
    SQ_FILE = 98,
    SQ_XACTSTAT = 99,
    SQ_RET_TYPE = 100,
    SQ_GETROUTINE = 101,
    SQ_EXFPROUTINE = 102,
    SQ_FPROUTINE = 103,
    SQ_FPARAM = 104,
    SQ_RELCOLL = 105,
    SQ_FILE_READ = 106,
    SQ_FILE_WRITE = 107,
    SQ_AUTOFREE = 108,
    SQ_SERVEROWNER = 109,
    SQ_INTERNALVER = 110,
    SQ_NDESC_ID = 111,
    SQ_CONNECT = 112,
    SQ_SETCONN = 113,
    SQ_DISCONNECT = 114,
    SQ_BEGIN_NOREPL = 115,
    SQ_DGETROUTINE = 116,
    SQ_DEXFPROUTINE = 117,
    SQ_DFPARAM = 118,
    SQ_FP_PROCINFO = 119,
    SQ_GETHIERARCHY = 120,
    SQ_DRAIN_MEM = 121,
    SQ_CALLBACK = 122,
    SQ_UUID = 123,
    SQLI_MSGCODE_LAST = 123
};

/* The number of entries of the name table: one per code from 0 (unused, an empty name) to
   SQLI_MSGCODE_LAST. */
#define SQLI_MSGNAME_COUNT 124

/* The names indexed by code ("SQ_COMMAND" at 1 ... "SQ_UUID" at 123; entry 0 is ""). */
extern const char *const sqli_msgnames[SQLI_MSGNAME_COUNT];

/* The name of a code, or null for a code outside 1 to SQLI_MSGCODE_LAST. */
const char *sqli_msgname(int code);

#ifdef __cplusplus
}
#endif

#endif
