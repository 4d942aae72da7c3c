/* A C program on the shared runtime: the variable-length host-variable calls through their
   plain and their underscore names, with the errors they leave in the sqlca.  Prints one
   line per failed check; exit status 0 when all hold. */
#include <stdio.h>
#include <string.h>

#include "sqlca.h"
#include "sqliapi.h"
#include "vlmvar.h"

/* The underscore names, which no header declares. */
int32_t _vlm_var_init(vlm_Varlena **cell);
int32_t _vlm_var_flag(vlm_Varlena **cell, int32_t flag);
int32_t _vlm_var_alloc(vlm_Varlena **cell, int32_t size);
int32_t _vlm_var_dealloc(vlm_Varlena **cell);
int32_t _vlm_var_setdata(vlm_Varlena **cell, const void *bytes, int32_t len);
int32_t _vlm_var_setlen(vlm_Varlena **cell, int32_t len);
int32_t _vlm_var_setnull(vlm_Varlena **cell, int32_t flag);
int32_t _vlm_var_isnull(vlm_Varlena **cell);
void *_vlm_var_getdata(vlm_Varlena **cell);
int32_t _vlm_var_getlen(vlm_Varlena **cell);

/* One set of the calls, so that run makes the same checks through the plain and the underscore
   names. The tables in main fill it by position, so the order of the members here and there must
   agree. */
typedef struct calls {
    const char *name;
    int32_t (*init)(vlm_Varlena **);
    int32_t (*flag)(vlm_Varlena **, int32_t);
    int32_t (*alloc)(vlm_Varlena **, int32_t);
    int32_t (*dealloc)(vlm_Varlena **);
    int32_t (*setdata)(vlm_Varlena **, const void *, int32_t);
    int32_t (*setlen)(vlm_Varlena **, int32_t);
    int32_t (*setnull)(vlm_Varlena **, int32_t);
    int32_t (*isnull)(vlm_Varlena **);
    void *(*getdata)(vlm_Varlena **);
    int32_t (*getlen)(vlm_Varlena **);
} calls;

/* Counted over both runs; main turns it into the exit status. */
static int failures;

/* Conditions are passed as got with a want of 1, so codes, lengths and yes-or-no checks share one
   form of output. */
static void check(const char *name, const char *what, long got, long want)
{
    if (got != want) {
        printf("%s: %s: got %ld, want %ld\n", name, what, got, want);
        ++failures;
    }
}

/* The checks build on each other: each one finds v as the calls before it left it, so moving a
   line changes what later ones should expect. */
static void run(const calls *c)
{
    vlm_Varlena *v = NULL;
    vlm_Varlena *none = NULL;
    char program[4];
    vlm_Varlena fixed;
    vlm_Varlena *pv = &fixed;
    const char *data;

    check(c->name, "init", c->init(&v), 0);
    /* The checks below read v's fields directly, so without an object this run has to end here. */
    if (v == NULL) {
        printf("%s: init made no object\n", c->name);
        ++failures;
        return;
    }
    check(c->name, "init flags", v->vl_flags, VL_REALLOC);
    check(c->name, "setdata", c->setdata(&v, "hello", 5), 0);
    check(c->name, "getlen", c->getlen(&v), 5);
    data = (const char *)c->getdata(&v);
    check(c->name, "getdata", data != NULL && memcmp(data, "hello", 5) == 0, 1);
    check(c->name, "setnull 1", c->setnull(&v, 1), 0);
    check(c->name, "isnull", c->isnull(&v), 1);
    check(c->name, "getdata of NULL", c->getdata(&v) == NULL, 1);
    /* Reads the field itself, because getdata answers NULL while the NULL bit is set. */
    check(c->name, "data kept", v->vl_dat != NULL, 1);
    check(c->name, "setnull 0", c->setnull(&v, 0), 0);
    check(c->name, "alloc within", c->alloc(&v, 3), 0);
    /* The storage holds the 5 bytes of "hello" and 3 fit into it, so only the first three are
       zeroed and "lo" stays. The length stays 5 as well. */
    check(c->name, "alloc zeroes", memcmp(v->vl_dat, "\0\0\0lo", 5) == 0, 1);
    check(c->name, "alloc keeps the length", v->vl_len, 5);
    check(c->name, "setlen past the storage", c->setlen(&v, 99), -1823);
    /* Must directly follow the failing call, since the next call clears the code. */
    check(c->name, "sqlcode -1823", *fnsqlcode(), -1823);
    check(c->name, "flag 2", c->flag(&v, 2), -1822);
    check(c->name, "sqlca -1822", fnsqlca()->sqlcode, -1822);
    check(c->name, "setlen", c->setlen(&v, 4), 0);
    check(c->name, "sqlcode cleared", *fnsqlcode(), 0);
    check(c->name, "dealloc", c->dealloc(&v), 0);
    check(c->name, "dealloc empties", v->vl_dat == NULL && v->vl_olen == 0, 1);
    /* An empty cell gives -1820 from getlen but -1822 from isnull. */
    check(c->name, "getlen of an empty cell", c->getlen(&none), -1820);
    check(c->name, "isnull of an empty cell", c->isnull(&none), -1822);
    check(c->name, "setdata of 0 bytes", c->setdata(&none, "x", 0), -1822);

    /* With the flags zero, VL_REALLOC is not set, which marks the 4 bytes as the program's own
       storage: 5 bytes are refused and 4 fit exactly, with no room for a terminator. */
    memset(&fixed, 0, sizeof fixed);
    fixed.vl_olen = (int32_t)sizeof program;
    fixed.vl_dat = program;
    check(c->name, "program storage too small", c->setdata(&pv, "12345", 5), -1823);
    check(c->name, "program storage", c->setdata(&pv, "1234", 4), 0);
    check(c->name, "program storage filled", memcmp(program, "1234", 4) == 0, 1);
    check(c->name, "flag 0 on program storage", c->flag(&pv, 0), 0);
    /* Flag 0 makes the object let go of the array, which is on the stack and could not be freed. */
    check(c->name, "still the program's", fixed.vl_dat == NULL, 1);

    /* The dealloc above gave back the storage but kept the object, which is released here. */
    SqlFreeMem(v, 2);
}

int main(void)
{
    static const calls plain = {"plain", vlm_var_init, vlm_var_flag, vlm_var_alloc,
                                vlm_var_dealloc, vlm_var_setdata, vlm_var_setlen,
                                vlm_var_setnull, vlm_var_isnull, vlm_var_getdata,
                                vlm_var_getlen};
    static const calls underscore = {"underscore", _vlm_var_init, _vlm_var_flag,
                                     _vlm_var_alloc, _vlm_var_dealloc, _vlm_var_setdata,
                                     _vlm_var_setlen, _vlm_var_setnull, _vlm_var_isnull,
                                     _vlm_var_getdata, _vlm_var_getlen};
    run(&plain);
    run(&underscore);
    return failures == 0 ? 0 : 1;
}
