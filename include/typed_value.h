/* The typed value: an SQL type word, a NULL indicator, a precision or qualifier word and the
   data of any SQL type; and the client collection record it carries.  The field order is
   fixed: sibling libraries read these records by position. */
#ifndef TYPED_VALUE_H
#define TYPED_VALUE_H

#include <stddef.h>
#include <stdint.h>

#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "locator.h"
#include "sqltypes.h"
#include "vlmdefs.h"

struct vlm_coll_cur_struct;
struct vlm_changelog_struct;
struct vlm_cltypeinfo_struct;
struct vlm_coll_iter;

/* A client collection (SET, MULTISET, LIST) or ROW value. */
typedef struct _vlm_collection_struct {
    uint32_t cl_magic;
    int32_t cl_handle;
    struct vlm_coll_cur_struct *cl_curs;
    int32_t cl_len;
    int32_t cl_cardinality;
    int16_t cl_isfixed;
    int32_t cl_elsize;
    uint32_t cl_flags;
    struct vlm_changelog_struct *cl_lastlog;
    struct vlm_changelog_struct *cl_log;
    union {
        char *cldata;
        struct vlm_coll_iter *cliter;
    } cl_val;
    uint32_t cl_hashvalue;
    int32_t cl_datalen;
    int16_t cl_typed;
    int32_t cl_typelen;
    struct vlm_cltypeinfo_struct *cl_svr_typeinfo;
    struct vlm_cltypeinfo_struct *cl_typeinfo;
    void *cl_heap;
    void *cl_freelst;
    void *cl_data_hdr;
} vlm_collection_t;

/* One row of a collection or row type description, in pre-order. */
typedef struct vlm_typerow_struct {
    int16_t seqno;
    int16_t level_no;
    int16_t parent_no;
    int16_t fieldnmlen;
    char fieldname[128];
    int16_t field_no;
    uint16_t type;
    int16_t length;
    int32_t xid;
    uint16_t flags;
    int16_t xtype_nm_len;
    char xtype_name[128];
    int16_t xtype_owner_len;
    char xtype_owner_name[128];
    int16_t alignment;
    int32_t sourcetype;
} vlm_typerow_struct;

/* A type description: one allocation sized for exactly clt_numrows rows. */
typedef struct vlm_cltypeinfo_struct {
    char clt_datumbuf[160]; /* 8-byte aligned: the record holds pointers */
    void *clt_ddxtype;
    int32_t clt_typeid;
    int16_t clt_namelen;
    char clt_typename[128];
    int16_t clt_numrows;
    vlm_typerow_struct clt_rows[1];
} vlm_cltypeinfo_struct;

/* An element cursor open on a collection or row value. */
typedef struct vlm_coll_cur_struct {
    int32_t cur_position;
    char *cur_elem;
    void *cur_row;
    struct _vlm_collection_struct *cur_coll;
    struct vlm_changelog_struct *cur_changelog;
    uint16_t cur_flags;
    struct vlm_coll_cur_struct *cur_next;
    int32_t cur_run;
} vlm_coll_cur_struct;

/* One change of a value since its data were last materialised; the element's new bytes
   follow the entry in the same block. */
typedef struct vlm_changelog_struct {
    int32_t ch_rownum;
    int32_t ch_modtype;
    char *ch_newrow;
    int32_t ch_newrowlen;
    uint32_t ch_flag;
    struct vlm_changelog_struct *ch_next;
    int32_t ch_maxrowlen;
} vlm_changelog_struct;

#define COLL_ISNULL 0x00000004u
/* The type descriptions, and the data, belong to the value (cleared in a host copy). */
#define COLL_OWNS_TYPEINFO 0x01000000u
#define COLL_OWNS_DATA 0x02000000u

/* Text (and opaque and BOOLEAN bytes) of a value: never copied, vcp points into the host
   variable or the packed buffer.  The scan state after valign belongs to multibyte
   scanning. */
struct _vchar {
    char *vcp;
    int32_t vlen;
    int16_t vflgs;     /* VCHAR_NULLFILL */
    int16_t valign;
    int32_t vidx;
    int32_t vsstart;
    int32_t vsend;
    int32_t fixedLen;
    int32_t vbyvaluedata;
    char *fixedStr;
    void *shiftTbl;
};
#define VCHAR_NULLFILL 0x20  /* written as CHAR: fill with NUL bytes, not blanks */

typedef struct value {
    int16_t v_type;   /* type word; CFILETYPE for a file-name value */
    int16_t v_ind;    /* -1 NULL, 0 present */
    int32_t v_xid;    /* extended type id */
    int16_t v_prec;   /* precision or qualifier word */
    union {
        struct _vchar vchar;
        int32_t vint;          /* SMALLINT */
        int32_t vlng;          /* INTEGER, SERIAL, DATE */
        vlm_int8_t vint8;
        float vflo;
        double vdub;
        struct { dec_t vdec; } vdecstruct;   /* DECIMAL, MONEY, DATETIME/INTERVAL digits */
        tblob vtblob;
        loc_t *vlocator;
        vlm_collection_t vcollection;
        void *vtree;
        void *vrowstruct;
        int16_t vaddr[14];
    } v_val;
} value;

/* The records' sizes in a build with 8-byte pointers: the field order fixes them, and
   sibling libraries built apart rely on them. */
#if UINTPTR_MAX == UINT64_MAX
typedef char vlm_check_value_size[sizeof(value) == 136 ? 1 : -1];
typedef char vlm_check_value_data_offset[offsetof(value, v_val) == 16 ? 1 : -1];
typedef char vlm_check_collection_size[sizeof(vlm_collection_t) == 120 ? 1 : -1];
typedef char vlm_check_varlena_size[sizeof(vlm_Varlena) == 24 ? 1 : -1];
#endif
typedef char vlm_check_tblob_size[sizeof(tblob) == 56 ? 1 : -1];

/* Fixed precision words of the integer types. */
#define VALUE_PREC_SMALLINT 0x0500
#define VALUE_PREC_INT 0x0A00
#define VALUE_PREC_INT8 0x1300
#define VALUE_PREC_SMALLFLOAT 0x08FF
#define VALUE_PREC_FLOAT 0x10FF

VLM_BEGIN_DECLS

/* -- type codes -- */
/* The C host code that holds a value of SQL code `code` (102 gives 103; codes outside
   0..50 come back unchanged; unassigned SQL codes give -1). */
VLM_API int32_t rtoctype(int32_t code);
/* The SQL code of a C host code (SQL codes 0..50 unchanged); -1 for anything else. */
VLM_API int32_t rtosqltype(int32_t code);
/* Bytes a host object of type `type` (either family, flag bits not masked) takes; 0 for
   types without a fixed size. */
VLM_API int32_t rtypmsize(int32_t type, int32_t length);
/* `offset` raised to the alignment of the type's host object. */
VLM_API int32_t rtypalign(int32_t offset, int32_t type);
/* Display width in characters of a value of the type word with the given length,
   precision or qualifier word; 0 when the calling thread's locale cannot be had. */
VLM_API int32_t rtypwidth(int32_t type, int32_t length);
/* A constant lower-case name of the type word's SQL code; empty for codes without one. */
VLM_API const char *rtypname(int32_t type);
/* Writes the NULL form of the type (either family) into the host object; 0. */
VLM_API int32_t rsetnull(int32_t type, void *obj);
/* 1 when the host object holds its type's NULL form, else 0. */
VLM_API int32_t risnull(int32_t type, const void *obj);

/* -- typed values -- */
/* Makes *v describe the host object (which it points into for text and opaque data).
   0; -1 for a bad type, a missing object or a DECIMAL with more than 16 digit pairs;
   -1215 for a host long outside the 4-byte range. */
VLM_API int32_t rcvarval(void *obj, int32_t type, value *v, int32_t length, int16_t *ind);
/* Stores *v into the host object; the indicator gets -1 (NULL), the whole length of a cut
   text, or 1 on error and 0 otherwise.  The conversion status (also the thread's). */
VLM_API int32_t rvalcvar(value *v, void *obj, int32_t type, int32_t length, int16_t *ind);
/* Scalar conversions: the value, with the error (or 0) left in the thread's status. */
VLM_API int32_t toint(value *v);
VLM_API int32_t tolong(value *v);
VLM_API int32_t todate(value *v);
VLM_API double todblnull(value *v, int16_t *isnull);
VLM_API int32_t todecimal(value *v, dec_t *d);
VLM_API void todatetime(value *v, dtime_t *dt, int32_t qual);
VLM_API void tointerval(value *v, intrvl_t *in, int32_t qual);
/* Rounds *d to the scale of the precision word; 0, or -1 when its integer digits do not
   fit. */
VLM_API int32_t chkprec(dec_t *d, int32_t prec);
/* Clears *v to a NULL BYTE or TEXT value of the type; returns v. */
VLM_API value *nullblobval(value *v, int32_t type);

/* -- packed server forms and host variables of descriptor items -- */
/* Writes *v in the packed form of the target type word (length, precision or qualifier word
   `len`), converting it on the way.  0 or an error: -1225 NULL (or an empty CHAR) into a
   type word with SQLNOTNULLABLE, -1226 DECIMAL beyond the precision, -1279 a text cut in
   ANSI mode, -1285 no packed form, -9602 collection kinds that differ, -608 BYTE or TEXT
   where a scalar is needed, and the errors of the conversions. */
VLM_API int32_t rvaldata(value *v, char *out, int32_t type, int32_t len);
/* Loads the packed item at `in` of the type word and length word into *v, which points into
   `in` for text and opaque data.  0 or an error (-1285 no packed form). */
VLM_API int32_t rdataval(const char *in, int32_t type, int32_t len, value *v);
/* The display text of a packed item, as rvalstr gives it for the loaded value. */
VLM_API int32_t rdatastr(const char *in, int32_t type, int32_t len, char *out, int32_t width,
                         int32_t left);
/* The host variable of a descriptor item as a typed value: 0, or -1 when it has none (no
   thread block, a COBOL type outside COBOL mode, a host type without a value form). */
VLM_API int32_t _sqhostval(sqlvar_struct *item, value *v);
/* Stores *v into the host variable of a descriptor item; its indicator goes to *ind.  The
   conversion status; -1 without a thread block. */
VLM_API int32_t _sqvalhost(value *v, sqlvar_struct *item, int16_t *ind);
/* Stores an indicator value into an indicator variable of any host type (nothing for a
   length of 0).  0; -456 when the variable cannot hold it. */
VLM_API int32_t _sqindhost(int32_t ind, int32_t type, void *obj, int32_t len);

/* -- display text -- */
/* The display text of *v in a field of `width` bytes (0: plain text with a terminator),
   left-justified when `left` is nonzero.  0; -1207 too long (the field is all '*'); -1260
   no text form; -1223 an infinite FLOAT; -406 without a thread block. */
VLM_API int32_t rvalstr(value *v, char *out, int32_t width, int32_t left);
/* The address of the floating display precision (decimal places of FLOAT, SMALLFLOAT and
   floating DECIMAL text; 16 at start). */
VLM_API int32_t *fndbfltprec(void);
/* Money text by a format of one money conversion (or the locale's money text without one):
   0, or -1 with the language library's error word set. */
VLM_API int32_t vlm_zq_convert_money(dec_t *d, const char *text, const char *fmt);
VLM_API int32_t vlm_zq_format_money(char *out, int32_t size, const dec_t *d, const char *fmt);

VLM_END_DECLS

#endif
