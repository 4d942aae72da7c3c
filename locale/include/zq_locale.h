/* The language library's locale context, its category records and its error numbers.
   Shared with the client runtime, which reads several fields of the context directly; the
   field order is fixed and the error word stays first. */
#ifndef ZQ_LOCALE_H
#define ZQ_LOCALE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A wide character: the character's bytes read as a big-endian number. */
typedef uint32_t zq_wchar;

/* Code-set numbers are 16-bit; this one means "no code set" and is the failure result. */
#define ZQ_CS_NONE 0xE000u
/* The first of the library's private code-set numbers. */
#define ZQ_CS_PRIVATE 0xE001u

/* Category numbers; the per-category arrays of the context are indexed by number - 2. */
#define ZQ_LC_ALL 1
#define ZQ_LC_CTYPE 2
#define ZQ_LC_COLLATE 3
#define ZQ_LC_NUMERIC 4
#define ZQ_LC_MONETARY 5
#define ZQ_LC_TIME 6
#define ZQ_LC_MESSAGES 7
#define ZQ_LC_CATEGORIES 6

/* Error numbers kept in the error word of a context. */
#define ZQ_OK 0
#define ZQ_EILSEQ 1         /* invalid or unconvertible character or byte sequence */
#define ZQ_ENULL 2          /* a required string or pointer argument is null */
#define ZQ_ENOMEM 3         /* no memory, or object data that cannot be read (a file that ends
                               inside a string, an array or a trie) */
#define ZQ_ECOUNT 4         /* a count is out of range */
#define ZQ_EPOS 5           /* a position lies at or before the start of its string */
#define ZQ_ERANGE 6         /* numeric result out of range */
#define ZQ_EINVAL 7         /* invalid value: malformed specification, name or character */
#define ZQ_ENOFILE 8        /* object file not found, or a malformed text field */
#define ZQ_EBADARG 9        /* bad argument: category, slot or item out of range */
#define ZQ_EBADOBJ 11       /* invalid locale object or registry file */
#define ZQ_EMIXEDCS 12      /* the categories of a context use different code sets */
#define ZQ_EIO 13           /* write or read error on a stream */
#define ZQ_E2BIG 14         /* output buffer too small */
#define ZQ_ENOOPEN 15       /* a file does not open; a directive has no value */
#define ZQ_EEOF 16          /* end of file while reading a character from a stream */
#define ZQ_ENOCHAR 17       /* a stream read gave no character, no end of file, no error */
#define ZQ_ENOSRCCAT 18     /* copying a category: the source has no file for it */
#define ZQ_EDSTCAT 19       /* copying a category: the destination already holds it */
#define ZQ_EMONCONV 20      /* monetary format: conversion is neither 'i' nor 'n' */
#define ZQ_ECHARLEN 21      /* a character map declares characters of more than 4 bytes */
#define ZQ_ENOMATCH 22      /* parsing: the input does not match the format */
#define ZQ_ETIME_FRACTION 23
#define ZQ_ETIME_SECOND 24
#define ZQ_ETIME_MINUTE 25
#define ZQ_ETIME_HOUR 26
#define ZQ_ETIME_MDAY 27
#define ZQ_ETIME_WDAY 28
#define ZQ_ETIME_YDAY 29
#define ZQ_ETIME_MONTH 30
#define ZQ_ETIME_YEAR 31
#define ZQ_EERA 49          /* locale file: malformed era definition */
#define ZQ_ECALENDAR 50     /* locale file: unknown calendar */
#define ZQ_EVERSION 51      /* object file header: wrong COMPILER_VERSION line */
#define ZQ_ENOSYMBOL 53     /* symbolic character name not found */
#define ZQ_ESETCAT 55       /* setting a category failed */
#define ZQ_ELENGTHS 56      /* one length is -1 and the other is not */
#define ZQ_ENOCTYPE 57      /* the context's CTYPE character map is empty */
#define ZQ_ECSMISMATCH 58   /* a category's code set differs from the CTYPE code set */

/* Sizes of the name fields of the context. */
#define ZQ_CS_NAME_SIZE 21
#define ZQ_CAT_FILE_SIZE 32

/* The broken-down time record: twelve signed 32-bit words. */
typedef struct zq_tm {
    int32_t tm_fraction; /* millionths of a second */
    int32_t tm_sec;
    int32_t tm_min;
    int32_t tm_hour;
    int32_t tm_mday;     /* 1-based */
    int32_t tm_mon;      /* 0-based */
    int32_t tm_year;     /* years since 1900 */
    int32_t tm_wday;     /* 0 = Sunday */
    int32_t tm_yday;     /* 0-based */
    int32_t tm_isdst;
    int32_t tm_spare[2]; /* carried through unchanged */
} zq_tm;

typedef struct zq_locale zq_locale;
/* A byte trie of a code set (character maps, class, case and collation tables). */
typedef struct zq_mbtree zq_mbtree;
/* A word trie of time names, matched case-insensitively when dates are parsed. */
typedef struct zq_wtrie zq_wtrie;

/* Collation entry points chosen for a locale's collation. */
typedef int (*zq_mbscoll_fn)(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2);
typedef int (*zq_mbfscoll_fn)(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                              const unsigned char *s2, int32_t n2);
typedef int (*zq_mbsxfrm_fn)(zq_locale *ctx, unsigned char *out, const unsigned char *s,
                             int32_t size);
/* Multibyte-to-wide converters of a code set: terminated and explicit-length forms. */
typedef int32_t (*zq_to_wcs_fn)(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                int32_t count);
typedef int32_t (*zq_to_wcfs_fn)(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                 int32_t len, int32_t count);

/* "Text" fields point at bytes in the locale's code set ended by four zero bytes; "wide"
   fields at the wide form of the text before them, ended by a 0 character. */

typedef struct zq_class_name {
    int32_t number; /* the class mask is 2048 << number */
    char *name;
} zq_class_name;

typedef struct zq_case_pair {
    zq_wchar upper;
    zq_wchar lower;
} zq_case_pair;

typedef struct zq_coll_equiv {
    char *text;
    char *representative;
} zq_coll_equiv;

typedef struct zq_coll_expansion {
    uint32_t count;
    zq_wchar *chars;
} zq_coll_expansion;

typedef struct zq_coll_element {
    uint32_t count;
    zq_wchar *chars;
    uint32_t index; /* collation index; the low 16 bits are used */
} zq_coll_element;

typedef struct zq_grouping {
    int32_t count;
    int32_t sizes[15];
} zq_grouping;

typedef struct zq_text_pair {
    char *text;
    zq_wchar *wide;
} zq_text_pair;

/* Numeric, monetary and messages values. */
typedef struct zq_lc_values {
    char *decimal_point;
    zq_wchar *decimal_point_w;
    char *thousands_sep;
    zq_wchar *thousands_sep_w;
    zq_grouping grouping;
    char *int_curr_symbol;
    zq_wchar *int_curr_symbol_w;
    char *currency_symbol;
    zq_wchar *currency_symbol_w;
    char *mon_decimal_point;
    zq_wchar *mon_decimal_point_w;
    char *mon_thousands_sep;
    zq_wchar *mon_thousands_sep_w;
    zq_grouping mon_grouping;
    char *positive_sign;
    zq_wchar *positive_sign_w;
    char *negative_sign;
    zq_wchar *negative_sign_w;
    char *num_positive_sign;
    zq_wchar *num_positive_sign_w;
    char *num_negative_sign;
    zq_wchar *num_negative_sign_w;
    /* 2147483647 when the category is null */
    int32_t int_frac_digits;
    int32_t frac_digits;
    int32_t p_cs_precedes;
    int32_t p_sep_by_space;
    int32_t n_cs_precedes;
    int32_t n_sep_by_space;
    int32_t p_sign_posn;
    int32_t n_sign_posn;
    zq_text_pair msg_texts[4];
} zq_lc_values;

/* One era of the time category. */
typedef struct zq_era {
    int32_t direction; /* +1 or -1 */
    int32_t offset;
    int32_t start_day;
    int32_t start_month;
    int32_t start_year;
    int32_t end_day;
    int32_t end_month;
    int32_t end_year;
    int32_t open_end; /* +1 for "+*", -1 for "-*", 0 for a dated end */
    char *name;
    char *second_name;
    char *year_format;
    zq_wchar *year_format_w;
} zq_era;

/* The time category: 71 words. */
typedef struct zq_lc_time {
    int32_t calendar; /* 1 gregorian, 2 hebrew, 3 islamic, 4 arabic */
    char *abday[7];
    zq_wchar *abday_w[7];
    char *day[7];
    zq_wchar *day_w[7];
    char **abmon;
    zq_wchar **abmon_w;
    int32_t abmon_count;
    char **mon;
    zq_wchar **mon_w;
    int32_t mon_count;
    char *am;
    char *pm;
    zq_wchar *am_w;
    zq_wchar *pm_w;
    char **alt_digits;
    zq_wchar **alt_digits_w;
    int32_t alt_digits_count;
    /* word tries built for parsing */
    zq_wtrie *abday_trie;
    zq_wtrie *day_trie;
    zq_wtrie *abmon_trie;
    zq_wtrie *mon_trie;
    zq_wtrie *era_second_trie;
    zq_wtrie *era_name_trie;
    zq_wtrie *alt_digits_trie;
    zq_wtrie *ampm_trie;
    char *d_fmt;
    char *d_t_fmt;
    char *t_fmt;
    char *t_fmt_ampm;
    char *era_d_fmt;
    char *era_d_t_fmt;
    char *era_t_fmt;
    zq_wchar *d_fmt_w;
    zq_wchar *d_t_fmt_w;
    zq_wchar *t_fmt_w;
    zq_wchar *t_fmt_ampm_w;
    zq_wchar *era_d_fmt_w;
    zq_wchar *era_d_t_fmt_w;
    zq_wchar *era_t_fmt_w;
    char **era_defs;
    zq_era *eras;
    int32_t era_count;
    char *era_joined;
    zq_wchar *era_joined_w;
    char *alt_digits_joined;
    zq_wchar *alt_digits_joined_w;
} zq_lc_time;

/* The conventions record returned by zq_localeconv: the C lconv members in their standard
   order, each text followed by its wide form. */
typedef struct zq_lc_conv {
    char *decimal_point;
    zq_wchar *decimal_point_w;
    char *thousands_sep;
    zq_wchar *thousands_sep_w;
    char *grouping;
    char *int_curr_symbol;
    zq_wchar *int_curr_symbol_w;
    char *currency_symbol;
    zq_wchar *currency_symbol_w;
    char *mon_decimal_point;
    zq_wchar *mon_decimal_point_w;
    char *mon_thousands_sep;
    zq_wchar *mon_thousands_sep_w;
    char *mon_grouping;
    char *positive_sign;
    zq_wchar *positive_sign_w;
    char *negative_sign;
    zq_wchar *negative_sign_w;
    char *num_positive_sign;
    zq_wchar *num_positive_sign_w;
    char *num_negative_sign;
    zq_wchar *num_negative_sign_w;
    /* 127 when the category gave no value */
    char int_frac_digits;
    char frac_digits;
    char p_cs_precedes;
    char p_sep_by_space;
    char n_cs_precedes;
    char n_sep_by_space;
    char p_sign_posn;
    char n_sign_posn;
} zq_lc_conv;

/* A locale context. */
struct zq_locale {
    int32_t lc_errno; /* error word: the default errno hook returns its address */
    zq_mbscoll_fn coll_mbscoll;
    zq_mbfscoll_fn coll_mbfscoll;
    zq_mbsxfrm_fn coll_mbsxfrm;
    zq_to_wcs_fn to_wcs_fn;
    zq_to_wcfs_fn to_wcfs_fn;
    double case_expansion; /* factor by which case conversion can lengthen a string */
    double coll_max_chars; /* most characters in one collating element or expansion */
    unsigned char *upper_tab; /* 256 bytes, single-byte code sets only */
    unsigned char *lower_tab; /* 256 bytes, single-byte code sets only */
    uint16_t *class_tab;      /* 256 class masks, single-byte code sets only */
    int32_t single_byte;      /* 1 when every character is one byte */
    int32_t code_order;       /* 1 when the collation orders by code value */

    /* CTYPE */
    zq_mbtree *ctype_map;
    int32_t class_count;
    zq_class_name *class_names;
    zq_mbtree *case_map;
    zq_case_pair *case_pairs; /* pair 0 does not come from the file */

    /* COLLATE */
    char **coll_ignorables;          /* null-terminated */
    zq_coll_equiv *coll_equivalents; /* ended by a null text */
    zq_mbtree *coll_map;
    int32_t coll_passes;
    int32_t coll_max_index;
    int32_t coll_exp_count;
    int32_t coll_elem_count;
    uint32_t coll_max_weight;
    int32_t coll_pass_flags[8];
    uint16_t *coll_weights[8]; /* coll_max_index + 1 weights per pass */
    zq_coll_expansion *coll_expansions;
    zq_coll_element *coll_elements;
    int32_t coll_mode;
    zq_coll_expansion **coll_byte_tabs[8]; /* per pass, 256 entries */
    int32_t *coll_elem_starts;             /* 256 flags, or null */
    int32_t coll_kind;                     /* 0 none, 1 as specified, 2 Thai */

    zq_lc_values lc_values;
    zq_lc_time lc_time;
    zq_lc_conv lc_conv;

    /* per category 2..7 */
    char cs_names[ZQ_LC_CATEGORIES][ZQ_CS_NAME_SIZE];
    zq_wchar cs_names_w[ZQ_LC_CATEGORIES][ZQ_CS_NAME_SIZE];
    char cat_files[ZQ_LC_CATEGORIES][ZQ_CAT_FILE_SIZE];
    zq_wchar cat_files_w[ZQ_LC_CATEGORIES][ZQ_CAT_FILE_SIZE];
};

#ifdef __cplusplus
}
#endif

#endif
