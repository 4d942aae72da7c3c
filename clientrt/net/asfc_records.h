/* The records of the connect exchange: the connection information with its credential and
   protocol information, the option record, the tagged items (options, opaque block, reply
   status), the client information and the peer's data format.  The connect layer, the
   connection layer above it and the stand-in server build and read them; the codecs in
   asfc.h turn them into bytes and back.  Plain C so that every one of them can include it.

   Ownership: a record that a decoder allocates belongs to its caller, also when the decoder
   fails; the record's free routine below releases it with everything it points to.  Every
   text and array a record points to comes from asfc_alloc. */
#ifndef CLIENTRT_NET_ASFC_RECORDS_H
#define CLIENTRT_NET_ASFC_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "vlmenv.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ASFC_SERVICE_SIZE 12
#define ASFC_NAME_SIZE 8
/* The most texts a status list holds (and a writer sends). */
#define ASFC_TEXTS_MAX 120
/* The defaults that -1 stands for in the protocol information. */
#define ASFC_DEFAULT_VERSION 61
#define ASFC_DEFAULT_REVISION 1

/* Option-record flag bits. */
#define ASFC_OPT_PLAIN 0x1u       /* second value given as a plain word */
#define ASFC_OPT_PATH 0x2u        /* second value given as a word with a '/' */
#define ASFC_OPT_EXCL 0x4u        /* "-e" */
#define ASFC_OPT_GROUP_R 0x10u    /* "-gr" */
#define ASFC_OPT_N 0x40u          /* "-n" modifier */
#define ASFC_OPT_L 0x80u          /* "-l" modifier */
#define ASFC_OPT_B 0x800u         /* "-b" modifier */
#define ASFC_OPT_A 0x1000000u     /* "-a" modifier */

/* Connect-item kinds. */
#define ASFC_ITEM_OPTIONS 1
#define ASFC_ITEM_OPAQUE (-1)
#define ASFC_ITEM_STATUS 2

/* Status sub-kinds. */
#define ASFC_STATUS_TEXTS 1
#define ASFC_STATUS_ERRORS 2

typedef struct asf_credential {
    int32_t kind;        /* 0: no user name and password are sent */
    char *user;
    char *password;
    int32_t local[2];    /* never sent */
} asf_credential;

typedef struct asf_protoinfo {
    char family[ASFC_NAME_SIZE];      /* two-letter family prefix, NUL-padded */
    int32_t version;                  /* association protocol version; -1: 61 */
    char transport[ASFC_NAME_SIZE];
    int32_t revision;                 /* transport revision; -1: 1 */
    int32_t local;                    /* never sent */
} asf_protoinfo;

typedef struct asf_conninfo {
    char service[ASFC_SERVICE_SIZE];  /* "srvexec", "srvvelm", ... */
    char *version;
    char *stamp;
    char *protocol;
    int32_t capability;
    int32_t word6;
    int32_t word7;
    asf_credential cred;
    asf_protoinfo proto;
} asf_conninfo;

typedef struct asf_connopts {
    int32_t kind;        /* 1 to 11 */
    uint32_t flags;      /* ASFC_OPT_* */
    char *server;
    char *primary;       /* the database name for SQL sessions */
    char *second;
    char *argument;
    char *member;        /* group member */
    char *group;         /* group name */
} asf_connopts;

/* The block of an item of kind -1, sent as it stands. */
typedef struct asf_opaque {
    unsigned char *data;
    int32_t length;
} asf_opaque;

typedef struct asf_connitem {
    int16_t kind;        /* ASFC_ITEM_* */
    void *ptr;           /* asf_connopts, asf_opaque or asf_connstatus */
} asf_connitem;

typedef struct asf_errentry {
    int32_t offset;
    int32_t length;      /* bytes of message, which is counted, not NUL-terminated */
    char *message;
} asf_errentry;

typedef struct asf_connstatus {
    int32_t subkind;             /* ASFC_STATUS_* */
    /* sub-kind 2 */
    unsigned char opaque[6];     /* carried unchanged */
    int32_t sql_error;
    int32_t isam_error;
    int32_t warning;
    int32_t nentries;
    asf_errentry *entries;
    /* sub-kind 1 */
    int32_t ntexts;              /* at most ASFC_TEXTS_MAX are sent */
    char **texts;
} asf_connstatus;

typedef struct asf_clientinfo {
    int32_t words[3];    /* words[1]: the client's process id */
    char *texts[3];
    int32_t tail[2];
} asf_clientinfo;

typedef struct asf_dataformat {
    int32_t format[3];   /* 16 each */
    int32_t float_code;  /* 0 "IEEEI", 16 another text, 1 none */
    int32_t text_code;   /* the float code again after a text-form parse, else 0 */
    int32_t last;
} asf_dataformat;

/* The records' memory (the runtime's allocator): n zeroed bytes, or null. */
void *asfc_alloc(size_t n);
void asfc_release(void *p);
/* A copy of a NUL-terminated text, or null for null or when memory runs out. */
char *asfc_strdup(const char *text);

/* The free routines.  A record the codecs allocate (conninfo, option record, opaque block,
   status, item, environment list) is freed with its contents; a record a caller holds or
   embeds (credential, protocol information, client information, data format) has its
   contents freed and is left in its empty state.  Null does nothing.  The password's memory
   is cleared before it is released. */
void asf_conninfo_free(asf_conninfo *ci);
void asf_credential_free(asf_credential *cred);
void asf_protoinfo_free(asf_protoinfo *pi);
void asf_connopts_free(asf_connopts *opts);
void asf_opaque_free(asf_opaque *block);
void asf_connstatus_free(asf_connstatus *status);
void asf_connitem_free(asf_connitem *item);
void asf_clientinfo_free(asf_clientinfo *info);
void asf_dataformat_free(asf_dataformat *df);
/* An environment list a decoder built: names, values and arrays are its own. */
void asfc_evlist_free(evlist *list);

/* The states a decoder starts from. */
void asf_clientinfo_defaults(asf_clientinfo *info);   /* 0, -1, -1, absent x3, -1, -1 */
void asf_dataformat_set(asf_dataformat *df, int32_t float_code, int32_t text_code);

/* New zeroed records, or null when memory runs out. */
asf_conninfo *asf_conninfo_new(void);
asf_connitem *asf_connitem_new(int16_t kind);   /* with a new zeroed record of that kind */
evlist *asfc_evlist_new(int32_t slots);

/* The float-format code of a float-format text: 0 for "IEEEI", 1 for none, 16 otherwise. */
int32_t asfc_float_code(const char *text);

#ifdef __cplusplus
}
#endif

#endif
