/* The dynamic-SQL descriptor and its items. */
#ifndef SQLDA_H
#define SQLDA_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Flag bits of sqltype above the SQL type code in its low byte. */
#define SQLNOTNULLABLE 0x0100
#define SQLFLTTODEC 0x0400
#define SQLDISTINCT 0x0800
#define SQLNAMED 0x1000
#define SQLDLVARCHAR 0x2000
#define SQLDBOOLEAN 0x4000
#define SQLCLIENTCOLLECTION 0x8000

/* One item: a column description or a host variable. */
typedef struct sqlvar_struct {
    int16_t sqltype;        /* SQL type code (low byte) and flags, or a C host type code */
    int32_t sqllen;         /* length or qualifier word */
    char *sqldata;          /* the value */
    int16_t *sqlind;        /* NULL indicator */
    char *sqlname;          /* column name */
    char *sqlformat;
    int16_t sqlitype;       /* type of an indicator host variable (0 none) */
    int16_t sqlilen;        /* its length */
    char *sqlidata;         /* indicator host variable */
    int32_t sqlxid;         /* extended type id */
    char *sqltypename;      /* type name of an extended type */
    int16_t sqltypelen;
    int16_t sqlownerlen;
    int16_t sqlsourcetype;  /* source type of a distinct type */
    char *sqlownername;
    int32_t sqlsourceid;
    char *sqlilongdata;
    int32_t sqlflags;       /* ownership and conversion marks */
    void *sqlreserved;
} sqlvar_struct;

/* A descriptor: sqld items at sqlvar. */
typedef struct sqlda {
    int16_t sqld;
    sqlvar_struct *sqlvar;
    char desc_name[19];
    int16_t desc_occ;
    struct sqlda *desc_next;
    void *reserved;
} sqlda;

VLM_END_DECLS

#endif
