/* The status record of a call: empty after success, the error's code and message after a
   failure.  The message is the runtime's text of the error with its parameter in place of
   the text's "%s"; the text is never used as a format, so that a directive in a message
   file cannot read arguments that are not there. */
#include "store_internal.h"

#include <stdio.h>
#include <string.h>

/* Appends at most the room left of text (keeping the terminator); the new length. */
static size_t store_append(char *out, size_t size, size_t at, const char *text, size_t n)
{
    if (at + 1 >= size)
        return at;
    if (n > size - 1 - at)
        n = size - 1 - at;
    memcpy(out + at, text, n);
    out[at + n] = '\0';
    return at + n;
}

void store_error_text(char *text, size_t size, int32_t code, const char *templ,
                      const char *param)
{
    char head[48];
    const char *hole = templ != NULL ? strstr(templ, "%s") : NULL;
    size_t at = 0;
    if (size == 0)
        return;
    text[0] = '\0';
    snprintf(head, sizeof head, "Error Code\t: %ld\nMessage\t: ", (long)code);
    at = store_append(text, size, at, head, strlen(head));
    if (templ == NULL)
        return;
    if (hole == NULL) {
        store_append(text, size, at, templ, strlen(templ));
        return;
    }
    at = store_append(text, size, at, templ, (size_t)(hole - templ));
    if (param != NULL)
        at = store_append(text, size, at, param, strlen(param));
    store_append(text, size, at, hole + 2, strlen(hole + 2));
}

int32_t store_outcome(StoreStatus *status)
{
    const int32_t code = *store_rt.fnsqlcode();
    status->text[0] = '\0';
    status->sqlcode = 0;
    if (code < 0) {
        char templ[257];
        const sqlca_s *ca = store_rt.fnsqlca();
        if (store_rt.rgetmsg(code, templ, (int32_t)sizeof templ) != 0)
            templ[0] = '\0';
        templ[sizeof templ - 1] = '\0';
        store_error_text(status->text, sizeof status->text, code, templ, ca->sqlerrm);
    }
    status->sqlcode = code;
    return code;
}

int32_t store_unusable(StoreStatus *status)
{
    const char *why = store_unbound_reason();
    snprintf(status->text, sizeof status->text, "Error Code\t: -1\nMessage\t: %s",
             why != NULL ? why : "");
    status->sqlcode = -1;
    return -1;
}
