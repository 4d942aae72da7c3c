/* Inside the demonstration data-access library: the compatibility library's functions it
   calls, bound by ordinal when the library is loaded, and the status record's filling. */
#ifndef CUSTDEMO_STORE_INTERNAL_H
#define CUSTDEMO_STORE_INTERNAL_H

#include "custdemodll.h"

#include "platform/module.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqlrec7.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The imports, by the ordinals the compatibility library has always given them. */
typedef struct store_imports {
    int32_t (*iqdbase)(const char *name, int32_t exclusive);                 /* 16 */
    int32_t (*iqdbclose)(void);                                              /* 17 */
    int32_t (*iqslct)(vlm_cursor7_t *cursor, const char *const *text, int32_t icount,
                      sqlvar7_struct *inputs, int32_t ocount, sqlvar7_struct *outputs,
                      int32_t last);                                         /* 37 */
    int32_t (*iqstmnt)(struct _vlm_statement *id, const char *const *text, int32_t count,
                       sqlvar7_struct *items, value7 *values);               /* 38 */
    int32_t (*rgetmsg)(int32_t number, char *buf, int32_t size);             /* 101 */
    int32_t *(*fnsqlcode)(void);                                             /* 213 */
    sqlca_s *(*fnsqlca)(void);                                               /* 215 */
} store_imports;

/* The bound imports; all null while the library could not bind them. */
extern store_imports store_rt;

/* Binds every import from the module; null when all are bound, else the name of the first
   one missing (the imports are then left unbound). */
const char *store_bind(plat_module *module, store_imports *out);

/* Why the imports are not bound, null once they are. */
const char *store_unbound_reason(void);

/* The status text of a failed statement: "Error Code\t: <code>\nMessage\t: <message>", the
   message being the template with its first "%s" replaced by the parameter (any other
   directive shown as it stands), cut to the text's 259 bytes. */
void store_error_text(char *text, size_t size, int32_t code, const char *templ,
                      const char *param);

/* The status record after a statement: an empty text and the sqlcode, or the error text of a
   negative one; the sqlcode. */
int32_t store_outcome(StoreStatus *status);

/* The status record of a call made while the imports are not bound: -1 and the reason. */
int32_t store_unusable(StoreStatus *status);

#ifdef __cplusplus
}
#endif

#endif
