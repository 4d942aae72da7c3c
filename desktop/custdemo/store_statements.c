/* The six functions of the library, in the shape the preprocessor gives six small
   embedded-SQL functions built for the previous runtime interface: a static statement block
   and text for each statement, the record's fields copied into host variables (the number a
   long, the texts character arrays of the record's widths), the statement run through the
   compatibility library, a SELECT's outputs copied back, then the status record. */
#include "store_internal.h"

#include <string.h>

#include "sqltypes.h"

/* The record's texts are copied into the host variables of the same width, and back, always
   terminated. */
#define STORE_COPY(to, from)                                                                  \
    do {                                                                                      \
        memcpy((to), (from), sizeof(to) - 1);                                                 \
        (to)[sizeof(to) - 1] = '\0';                                                          \
    } while (0)

/* Turns each call on a customer into one runtime call whose items point into a local store_row.
   The four row functions first make sure that the imports are bound, then load the row with
   store_in, describe its members with store_item and store_text_items, and run their statement
   through store_rt. Placeholders and items are paired by position, so a statement's text, its item
   order and the count passed must change together. The runtime call's own result is not used;
   store_outcome reads the sqlcode afterwards and supplies the return value. */
static const char *const _Cn1[] = {
    " select customer_num , fname , lname , company , address1 , address2 , city , state ,"
    " zipcode , phone from customer where customer_num = ?",
    0};
static const char *const _Cn2[] = {
    " insert into customer ( customer_num , fname , lname , company , address1 , address2 ,"
    " city , state , zipcode , phone ) values ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? )",
    0};
/* The number stands in the where clause, so its placeholder is the tenth here, while in the insert
   it is the first. The update cannot change a customer's number. */
static const char *const _Cn3[] = {
    " update customer set ( fname , lname , company , address1 , address2 , city , state ,"
    " zipcode , phone ) = ( ? , ? , ? , ? , ? , ? , ? , ? , ? ) where customer_num = ?",
    0};
static const char *const _Cn4[] = {" delete from customer where customer_num = ?", 0};

/* These blocks are static, so repeated calls of a function hand the runtime the same block, and no
   two statements share one. */
static vlm_cursor7_t _SQ1;
static struct _vlm_statement _SQ2 = {0, -1};
static struct _vlm_statement _SQ3 = {0, -1};
static struct _vlm_statement _SQ4 = {0, -1};

/* The host variables of a row. */
struct store_row {
    /* A long may be wider than the record's int32_t, so the number is converted by assignment and
       its item takes sizeof the long, never the record's width. */
    long customer_num;
    char fname[16];
    char lname[16];
    char company[21];
    char address1[21];
    char address2[21];
    char city[16];
    char state[3];
    char zipcode[6];
    char phone[19];
};

static void store_item(sqlvar7_struct *v, int16_t type, void *data, size_t len)
{
    /* Clears the members that are not set below, since the item arrays are uninitialised locals.
       The item keeps only a pointer to the data, which must therefore outlive the runtime call. */
    memset(v, 0, sizeof *v);
    v->sqltype = type;
    v->sqllen = (int16_t)len;
    v->sqldata = (char *)data;
}

/* A macro, because sizeof must see the array itself: state gives 3, its two characters and the
   terminator, where a function parameter would give the size of a pointer. */
#define STORE_TEXT_ITEM(v, field) store_item((v), CCHARTYPE, (field), sizeof(field))

static void store_in(struct store_row *h, const CustomerRecord *r)
{
    /* All ten fields are copied even for a select or delete, which need only the number.
       STORE_COPY takes a fixed width and does not stop at a NUL, so the caller's whole record must
       be readable. */
    h->customer_num = r->customer_num;
    STORE_COPY(h->fname, r->fname);
    STORE_COPY(h->lname, r->lname);
    STORE_COPY(h->company, r->company);
    STORE_COPY(h->address1, r->address1);
    STORE_COPY(h->address2, r->address2);
    STORE_COPY(h->city, r->city);
    STORE_COPY(h->state, r->state);
    STORE_COPY(h->zipcode, r->zipcode);
    STORE_COPY(h->phone, r->phone);
}

/* The nine texts, in the statement's order, from items[0]. */
static void store_text_items(sqlvar7_struct *items, struct store_row *h)
{
    /* Select, insert and update all rely on this order, so a new column has to be added to their
       three texts, to this list and to the array sizes and counts. */
    STORE_TEXT_ITEM(&items[0], h->fname);
    STORE_TEXT_ITEM(&items[1], h->lname);
    STORE_TEXT_ITEM(&items[2], h->company);
    STORE_TEXT_ITEM(&items[3], h->address1);
    STORE_TEXT_ITEM(&items[4], h->address2);
    STORE_TEXT_ITEM(&items[5], h->city);
    STORE_TEXT_ITEM(&items[6], h->state);
    STORE_TEXT_ITEM(&items[7], h->zipcode);
    STORE_TEXT_ITEM(&items[8], h->phone);
}

CUSTDEMO_API int32_t OpenStore(StoreStatus *status)
{
    /* The pointers in store_rt are null while the imports are unbound, so this test has to come
       before any call through them. */
    if (store_unbound_reason() != NULL)
        return store_unusable(status);
    store_rt.iqdbase("salesdb7", 0);
    return store_outcome(status);
}

CUSTDEMO_API int32_t CloseStore(StoreStatus *status)
{
    if (store_unbound_reason() != NULL)
        return store_unusable(status);
    store_rt.iqdbclose();
    return store_outcome(status);
}

CUSTDEMO_API int32_t SelectStore(CustomerRecord *record, StoreStatus *status)
{
    struct store_row h;
    sqlvar7_struct _sqibind[1];
    sqlvar7_struct _sqobind[10];
    if (store_unbound_reason() != NULL)
        return store_unusable(status);
    store_in(&h, record);
    store_item(&_sqibind[0], CLONGTYPE, &h.customer_num, sizeof h.customer_num);
    /* The number is both input and output, so the fetched value lands in the variable that
       supplied the search key. */
    store_item(&_sqobind[0], CLONGTYPE, &h.customer_num, sizeof h.customer_num);
    store_text_items(&_sqobind[1], &h);
    store_rt.iqslct(&_SQ1, _Cn1, 1, _sqibind, 10, _sqobind, 0);
    /* The record is overwritten only when a row was read. With 100 for no row, or a negative code,
       the caller's fields stay as they were. */
    if (*store_rt.fnsqlcode() == 0) {
        record->customer_num = (int32_t)h.customer_num;
        STORE_COPY(record->fname, h.fname);
        STORE_COPY(record->lname, h.lname);
        STORE_COPY(record->company, h.company);
        STORE_COPY(record->address1, h.address1);
        STORE_COPY(record->address2, h.address2);
        STORE_COPY(record->city, h.city);
        STORE_COPY(record->state, h.state);
        STORE_COPY(record->zipcode, h.zipcode);
        STORE_COPY(record->phone, h.phone);
    }
    /* Copying back makes no runtime call, so this reads the same sqlcode as the test above. */
    return store_outcome(status);
}

CUSTDEMO_API int32_t InsertStore(CustomerRecord *record, StoreStatus *status)
{
    struct store_row h;
    sqlvar7_struct _sqibind[10];
    if (store_unbound_reason() != NULL)
        return store_unusable(status);
    store_in(&h, record);
    store_item(&_sqibind[0], CLONGTYPE, &h.customer_num, sizeof h.customer_num);
    /* The number holds item 0, so the nine texts fill items 1 to 9 and match the ten placeholders. */
    store_text_items(&_sqibind[1], &h);
    store_rt.iqstmnt(&_SQ2, _Cn2, 10, _sqibind, NULL);
    return store_outcome(status);
}

CUSTDEMO_API int32_t UpdateStore(CustomerRecord *record, StoreStatus *status)
{
    struct store_row h;
    sqlvar7_struct _sqibind[10];
    if (store_unbound_reason() != NULL)
        return store_unusable(status);
    store_in(&h, record);
    /* The placeholders: the nine texts, then the number. */
    store_text_items(&_sqibind[0], &h);
    store_item(&_sqibind[9], CLONGTYPE, &h.customer_num, sizeof h.customer_num);
    store_rt.iqstmnt(&_SQ3, _Cn3, 10, _sqibind, NULL);
    return store_outcome(status);
}

CUSTDEMO_API int32_t DeleteStore(CustomerRecord *record, StoreStatus *status)
{
    struct store_row h;
    sqlvar7_struct _sqibind[1];
    if (store_unbound_reason() != NULL)
        return store_unusable(status);
    store_in(&h, record);
    store_item(&_sqibind[0], CLONGTYPE, &h.customer_num, sizeof h.customer_num);
    /* Only the number is bound; the texts in the record play no part in choosing the row. */
    store_rt.iqstmnt(&_SQ4, _Cn4, 1, _sqibind, NULL);
    return store_outcome(status);
}
