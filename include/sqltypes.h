/* SQL type codes, their flag bits, and the C host type codes.  Plain C; a program that also
   includes the ODBC headers must not include this one (their SQL type names are the same
   identifiers).  In C++ the SQL type names live in the namespace vlm_sql. */
#ifndef SQLTYPES_H
#define SQLTYPES_H

#include <stdint.h>

/* The flag bits above the SQL code of a type word (SQLNOTNULLABLE ...) come with the
   descriptor header. */
#include "sqlda.h"

/* The SQL type codes (the low byte of a type word). */
#define VLM_SQL_TYPE_CODES(X) \
    X(SQLCHAR, 0) X(SQLSMALLINT, 1) X(SQLINT, 2) X(SQLFLOAT, 3) X(SQLSMALLFLOAT, 4) \
    X(SQLDECIMAL, 5) X(SQLSERIAL, 6) X(SQLDATE, 7) X(SQLMONEY, 8) X(SQLNULL, 9) \
    X(SQLDATETIME, 10) X(SQLBYTES, 11) X(SQLTEXT, 12) X(SQLVARCHAR, 13) X(SQLINTERVAL, 14) \
    X(SQLNCHAR, 15) X(SQLNVCHAR, 16) X(SQLINT8, 17) X(SQLSERIAL8, 18) X(SQLSET, 19) \
    X(SQLMULTISET, 20) X(SQLLIST, 21) X(SQLROW, 22) X(SQLCOLLECTION, 23) X(SQLROWREF, 24) \
    X(SQLUDTVAR, 40) X(SQLUDTFIXED, 41) X(SQLREFSER8, 42) X(SQLLVARCHAR, 43) \
    X(SQLSENDRECV, 44) X(SQLBOOL, 45) X(SQLIMPEXP, 46) X(SQLIMPEXPBIN, 47) \
    X(SQLUDRDEFAULT, 48) X(SQLDBSENDRECV, 49) X(SQLSRVSENDRECV, 50)

#define VLM_SQL_TYPE_ENTRY(name, code) name = code,
#ifdef __cplusplus
namespace vlm_sql {
enum : int32_t { VLM_SQL_TYPE_CODES(VLM_SQL_TYPE_ENTRY) };
}
#else
enum vlm_sql_type_code { VLM_SQL_TYPE_CODES(VLM_SQL_TYPE_ENTRY) };
#endif
#undef VLM_SQL_TYPE_ENTRY

/* The low byte of a type word: its SQL type code. */
#define VLM_SQL_CODE(word) ((word) & 0xFF)

/* C host type codes. */
#define CCHARTYPE 100         /* char array, NUL-terminated */
#define CSHORTTYPE 101        /* short */
#define CINTTYPE 102          /* int */
#define CLONGTYPE 103         /* long (the host's long) */
#define CFLOATTYPE 104        /* float */
#define CDOUBLETYPE 105       /* double */
#define CDECIMALTYPE 107      /* dec_t */
#define CFIXCHARTYPE 108      /* fixed-width char array, blank-padded, no terminator */
#define CSTRINGTYPE 109       /* char array, NUL-terminated, trailing blanks removed */
#define CDATETYPE 110         /* int32_t day number */
#define CMONEYTYPE 111        /* dec_t holding MONEY */
#define CDATETIMETYPE 112     /* dtime_t */
#define CLOCTYPE 113          /* loc_t */
#define CVARCHARTYPE 114      /* char array, NUL-terminated */
#define CINTERVALTYPE 115     /* intrvl_t */
#define CFILETYPE 116         /* file name text */
#define CINT8TYPE 117         /* vlm_int8_t */
#define CCOLLECTIONTYPE 118   /* struct _vlm_collection_struct */
#define CLVARCHARTYPE 119     /* char buffer of lvarchar text */
#define CFIXEDBINARYTYPE 120  /* fixed-length byte buffer */
#define CVARBINARYTYPE 121    /* vlm_Varlena */
#define CBOOLEANTYPE 122      /* one byte: 0 false, 1 true, 0xFF NULL */
#define CROWTYPE 123          /* struct _vlm_collection_struct holding a row */
#define CLVARCHARPTRTYPE 124  /* vlm_Varlena of lvarchar text */

/* Variable-length data of an opaque type or lvarchar text. */
typedef struct vlm_Varlena {
    int16_t vl_flags;   /* VL_REALLOC, VL_NULL */
    int32_t vl_len;     /* bytes of data */
    int32_t vl_olen;    /* bytes of the buffer */
    char *vl_dat;
} vlm_Varlena;

#define VL_REALLOC 0x0001  /* the library may reallocate vl_dat (through the C runtime) */
#define VL_NULL 0x0002

#endif
