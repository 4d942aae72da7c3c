/*
 * The host types the preprocessor knows before it reads a source: each typedef between the
 * two marker lines stands on one line of its own and names a public host type of the kit.
 */
#ifndef VLMTYPES_H
#define VLMTYPES_H

/* TARNC_PREDEFS */
typedef struct decimal dec_t;
typedef struct dtime dtime_t;
typedef struct intrvl intrvl_t;
typedef struct vlm_int8 vlm_int8_t;
typedef struct tag_loc_t loc_t;
typedef struct tblob tblob;
typedef struct vlm_Varlena vlm_Varlena;
/* TARNC_PREDEFS */

#endif
