/* The demonstration data-access library: one customer row of the salesdb7 database read,
   inserted, updated and deleted, the database opened and closed.  Each function returns the
   statement's sqlcode (negative for an error, 100 for no row, 0 for success) and fills the
   status record: an empty text after success, the formatted error after a failure. */
#ifndef CUSTDEMODLL_H
#define CUSTDEMODLL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The row as the program and the library exchange it: 154 bytes of fields (a C compiler
   pads the record to 156; neither side touches the padding).  Texts are NUL-terminated. */
typedef struct CustomerRecord {
    int32_t customer_num;
    char reserved[11]; /* used by neither side */
    char fname[16];
    char lname[16];
    char company[21];
    char address1[21];
    char address2[21];
    char city[16];
    char state[3];
    char zipcode[6];
    char phone[19];
} CustomerRecord;

#define CUSTOMER_RECORD_BYTES 154

/* The outcome of a call. */
typedef struct StoreStatus {
    char text[260];
    int32_t sqlcode;
} StoreStatus;

#if defined(__GNUC__)
#define CUSTDEMO_API __attribute__((visibility("default")))
#else
#define CUSTDEMO_API
#endif

CUSTDEMO_API int32_t OpenStore(StoreStatus *status);
CUSTDEMO_API int32_t SelectStore(CustomerRecord *record, StoreStatus *status);
CUSTDEMO_API int32_t InsertStore(CustomerRecord *record, StoreStatus *status);
CUSTDEMO_API int32_t UpdateStore(CustomerRecord *record, StoreStatus *status);
CUSTDEMO_API int32_t DeleteStore(CustomerRecord *record, StoreStatus *status);
CUSTDEMO_API int32_t CloseStore(StoreStatus *status);

#ifdef __cplusplus
}
#endif

#endif
