/* The login and settings record.  A program may fill it before it connects (fninetlogin
   gives its address); the runtime answers configuration lookups from it before the stored
   settings, and the registry library fills a second record of the same layout from the
   stored settings.

   Text fields are NUL-terminated and zero-filled when empty; a value must be shorter than
   its field.  The two locale fields point to text owned by whoever set them.  Five settings
   have a short and a long field: a lookup reads the short one first, setting writes the long
   one.  The fields keep their fixed order; the two pointers have this platform's pointer
   width and alignment. */
#ifndef INETLOGIN_H
#define INETLOGIN_H

#include "vlmdefs.h"

VLM_BEGIN_DECLS

struct inetlogin {
    char velmortaserver_short[19];
    char dbpath[129];
    char dbdate_short[6];
    char dbmoney[19];
    char dbtime[81];
    char dbtemp[81];
    char dblang[19];
    char dbansiwarn;              /* one byte, no terminator */
    char velmortadir[257];
    const char *client_locale;    /* not owned */
    const char *db_locale;        /* not owned */
    char dbnls[3];
    char collchar[3];
    char lang[81];
    char lc_collate[81];
    char lc_ctype[81];
    char lc_monetary[81];
    char lc_numeric[81];
    char lc_time[81];
    char velmortaconretry[4];
    char velmortacontime[4];
    char delimident[4];           /* flag character and NUL */
    char win32host_short[19];
    char win32user_short[19];
    char win32pass[19];
    char win32askpassatconnect[2];
    char win32service[19];
    char win32protocol[19];
    char win32options_short[20];
    char velmortasqlhosts[255];
    char fet_buf_size[6];
    char cc8bitlevel[2];
    char tarnmf[2];
    char zq_date[129];
    char zq_datetime[129];
    char dbalsbc[2];
    char dbapicode[24];
    char dbasciibc[2];
    char dbcentury[2];
    char dbcodeset[24];
    char dbconnect[2];
    char dbcsconv[9];
    char dbcsoverride[2];
    char dbcswidth[12];
    char dbfltmask[4];
    char dbmoneyscale[6];
    char dbss2[5];
    char dbss3[5];
    char optofc[2];
    char optmsg[2];
    char vlm_autofree[2];
    char vlm_deferred_prepare[2];
    char nodefdac[4];
    char win32options[257];
    char dbdate[256];
    char velmortaserver[129];
    char win32user[33];
    char win32host[257];
    char vlm_use_prec_16[2];
    char nozeromdy[2];
    char reserved[5];             /* stored settings: the DEFAULT_USER_SETTING value */
};

/* The known configuration variables in lookup order:
   X(NAME, field, width, kind).  `width` is the largest value a field accepts, counting the
   terminator.  Kinds:
     TEXT            the record's field, else the stored settings' field
     RECORD          the record's field only
     FLAG, FLAG1     Y/N: "y" or no value (FLAG1 is a single byte without terminator)
     POINTER         a pointer to text owned elsewhere (width 0)
     TWOFORM         short then long field, of the record and then of the stored settings
     TWOFORM_RECORD  short then long field of the record only
   For the two-form kinds `field` is the long field; the short one is field##_short. */
#define INETLOGIN_VARS(X)                                   \
    X(VELMORTADIR, velmortadir, 255, TEXT)                  \
    X(VELMORTASERVER, velmortaserver, 129, TWOFORM)         \
    X(CLIENT_LOCALE, client_locale, 0, POINTER)             \
    X(DB_LOCALE, db_locale, 0, POINTER)                     \
    X(VELMORTASQLHOSTS, velmortasqlhosts, 255, TEXT)        \
    X(VELMORTACONRETRY, velmortaconretry, 4, TEXT)          \
    X(VELMORTACONTIME, velmortacontime, 4, TEXT)            \
    X(WIN32HOST, win32host, 257, TWOFORM_RECORD)            \
    X(WIN32USER, win32user, 33, TWOFORM_RECORD)             \
    X(WIN32PASS, win32pass, 19, RECORD)                     \
    X(WIN32ASKPASSATCONNECT, win32askpassatconnect, 2, RECORD) \
    X(WIN32SERVICE, win32service, 19, RECORD)               \
    X(WIN32PROTOCOL, win32protocol, 19, RECORD)             \
    X(WIN32OPTIONS, win32options, 257, TWOFORM_RECORD)      \
    X(DBLANG, dblang, 19, TEXT)                             \
    X(DBANSIWARN, dbansiwarn, 1, FLAG1)                     \
    X(DELIMIDENT, delimident, 4, FLAG)                      \
    X(DBPATH, dbpath, 129, TEXT)                            \
    X(DBDATE, dbdate, 256, TWOFORM)                         \
    X(DBMONEY, dbmoney, 19, TEXT)                           \
    X(DBTIME, dbtime, 81, TEXT)                             \
    X(DBTEMP, dbtemp, 81, TEXT)                             \
    X(DBNLS, dbnls, 3, TEXT)                                \
    X(COLLCHAR, collchar, 3, TEXT)                          \
    X(LANG, lang, 81, TEXT)                                 \
    X(LC_COLLATE, lc_collate, 81, TEXT)                     \
    X(LC_CTYPE, lc_ctype, 81, TEXT)                         \
    X(LC_MONETARY, lc_monetary, 81, TEXT)                   \
    X(LC_NUMERIC, lc_numeric, 81, TEXT)                     \
    X(LC_TIME, lc_time, 81, TEXT)                           \
    X(FET_BUF_SIZE, fet_buf_size, 6, TEXT)                  \
    X(CC8BITLEVEL, cc8bitlevel, 2, TEXT)                    \
    X(TARNMF, tarnmf, 2, TEXT)                              \
    X(ZQ_DATE, zq_date, 129, TEXT)                          \
    X(ZQ_DATETIME, zq_datetime, 129, TEXT)                  \
    X(DBALSBC, dbalsbc, 2, TEXT)                            \
    X(DBAPICODE, dbapicode, 24, TEXT)                       \
    X(DBASCIIBC, dbasciibc, 2, TEXT)                        \
    X(DBCENTURY, dbcentury, 2, TEXT)                        \
    X(DBCODESET, dbcodeset, 24, TEXT)                       \
    X(DBCONNECT, dbconnect, 2, TEXT)                        \
    X(DBCSCONV, dbcsconv, 9, TEXT)                          \
    X(DBCSOVERRIDE, dbcsoverride, 2, TEXT)                  \
    X(DBCSWIDTH, dbcswidth, 12, TEXT)                       \
    X(DBFLTMASK, dbfltmask, 4, TEXT)                        \
    X(DBMONEYSCALE, dbmoneyscale, 6, TEXT)                  \
    X(DBSS2, dbss2, 5, TEXT)                                \
    X(DBSS3, dbss3, 5, TEXT)                                \
    X(OPTOFC, optofc, 2, TEXT)                              \
    X(OPTMSG, optmsg, 2, TEXT)                              \
    X(VLM_AUTOFREE, vlm_autofree, 2, TEXT)                  \
    X(VLM_DEFERRED_PREPARE, vlm_deferred_prepare, 2, TEXT)  \
    X(NODEFDAC, nodefdac, 4, TEXT)                          \
    X(VLM_USE_PREC_16, vlm_use_prec_16, 2, TEXT)            \
    X(NOZEROMDY, nozeromdy, 2, TEXT)

/* The address of the program's login record (all zero at start). */
VLM_API struct inetlogin *fninetlogin(void);

VLM_END_DECLS

#endif
