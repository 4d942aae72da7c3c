/* An old program against the stand-in server, built with the older headers only and linked
   with the compatibility library only: CONNECT (the older call and the helper layer's),
   CREATE TABLE, INSERTs prepared once and run with value records and with a descriptor, an
   EXECUTE with a descriptor name that ignores the descriptor given beside it, a cursor
   declared, opened and fetched row by row into a descriptor (its older record checked after
   each step), SELECT ... INTO into items, DESCRIBE into one block, BEGIN WORK and COMMIT, the
   allocation sweeps of the converting functions, and DISCONNECT.  Before the connections,
   the value forwarders give byte for byte what the runtime's own exports give for the same
   inputs.  With an argument n > 1 the same runs on n threads, each on a connection and a
   table of its own.  The server entry is VELMORTASERVER; the login comes from STANDIN_USER
   and STANDIN_PASSWORD.  Prints "all steps passed" when every step gave what it should. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "clientrt07.h"
#include "datetime.h"
#include "decimal.h"
#include "vlmdate.h"
#include "vlmpicture.h"
#include "zcobol.h"

/* Rows 1 to ROWS / 2 go in through value records and the rest through a descriptor. The SELECT
   INTO in run has the limit id <= 100 in its text, so ROWS cannot grow past 100 without changing
   that text too. */
#define ROWS 100

/* Counted by check under report_lock, as several threads may fail at once. main reads it without
   the lock, after the threads are joined. */
static int failures;
static pthread_mutex_t report_lock = PTHREAD_MUTEX_INITIALIZER;

/* Records a failed step and returns. It does not end the run, so a caller that cannot go on
   without the result has to test it again and return itself. */
static void check(int ok, int who, const char *what, int32_t got)
{
    if (!ok) {
        pthread_mutex_lock(&report_lock);
        fprintf(stderr, "c07_e2e[%d]: %s (got %d, sqlcode %d, sqlerrm \"%s\")\n", who, what,
                (int)got, (int)fnsqlca()->sqlcode, fnsqlca()->sqlerrm);
        ++failures;
        pthread_mutex_unlock(&report_lock);
    }
}

/* Fills one older item record. The record only borrows data and ind, so both variables must live
   until the call that uses the item has returned. A NULL ind means the item has no indicator. */
static void item(sqlvar7_struct *v, int16_t type, void *data, int16_t len, int16_t *ind)
{
    /* The fields not set below must be zero, since the records are reused from row to row and
       would otherwise carry over old contents. */
    memset(v, 0, sizeof *v);
    v->sqltype = type;
    v->sqldata = (char *)data;
    v->sqllen = len;
    v->sqlind = ind;
}

/* --- The value forwarders against the runtime's own exports: the runtime this library
   loaded is asked for its functions by name, the same inputs go both ways, and the results
   and every byte written must agree. --- */
static void *runtime_function(void *rt, const char *name)
{
    /* A missing name is reported here and still returned as NULL, so the caller has to test the
       pointer before calling through it. */
    void *f = dlsym(rt, name);
    check(f != NULL, 0, name, 0);
    return f;
}

/* The size comes from the first argument, so it must be an array or an object, not a pointer. The
   whole buffer is compared, with the bytes behind the text's end, which is why callers fill both
   sides with the same pattern first. */
#define SAME_BYTES(what, a, b) check(memcmp(&(a), &(b), sizeof(a)) == 0, 0, what, 0)

/* Runs each case twice, once through this library and once through a pointer taken straight from
   the runtime, and compares return value and output buffer. It needs no connection. The expected
   values are whatever the runtime gives, so a case in which both sides fail alike also passes. */
static void compare_value_forwarders(void)
{
    static const char *const numbers[] = {"12.5", "-0.003", "99999999999999.99", "1e-120"};
    static const char *const times[] = {"2026-12-19 17:45:30", "1899-12-31 00:00:00"};
    static const int32_t days[] = {0, -1, 40000, 2958464};
    static const int32_t longs[] = {0, -4711, 2147483647};
    /* RTLD_NOLOAD gives a handle only if the runtime is already in the process, so the comparison
       uses the same copy as the library and never loads a second one. The handle still counts as a
       reference and needs its dlclose. */
    void *rt = dlopen("libclientrt.so.0", RTLD_NOW | RTLD_NOLOAD);
    /* The pointers are filled through a void ** cast because ISO C defines no conversion from the
       object pointer dlsym returns to a function pointer. */
    int32_t (*rt_decadd)(const dec_t *, const dec_t *, dec_t *);
    int32_t (*rt_dectoasc)(const dec_t *, char *, int32_t, int32_t);
    int32_t (*rt_rdatestr)(int32_t, char *);
    int32_t (*rt_dttoasc)(const dtime_t *, char *);
    int32_t (*rt_rfmtlong)(int32_t, const char *, char *);
    int32_t (*rt_zco_dat)(const void *, char *, const int32_t *);
    int32_t (*rt_zco_fmt)(const void *, const char *, const int32_t *, char *, const int32_t *,
                          int32_t *);
    size_t i, j;

    check(rt != NULL, 0, "the runtime loaded beside the library", 0);
    if (rt == NULL)
        return;
    *(void **)&rt_decadd = runtime_function(rt, "decadd");
    *(void **)&rt_dectoasc = runtime_function(rt, "dectoasc");
    *(void **)&rt_rdatestr = runtime_function(rt, "rdatestr");
    *(void **)&rt_dttoasc = runtime_function(rt, "dttoasc");
    *(void **)&rt_rfmtlong = runtime_function(rt, "rfmtlong");
    *(void **)&rt_zco_dat = runtime_function(rt, "ZCO_DAT");
    *(void **)&rt_zco_fmt = runtime_function(rt, "ZCO_FMT");
    /* Each missing function has already been counted by runtime_function. Going on would call
       through a null pointer, so only the handle is given back here. */
    if (!rt_decadd || !rt_dectoasc || !rt_rdatestr || !rt_dttoasc || !rt_rfmtlong ||
        !rt_zco_dat || !rt_zco_fmt) {
        dlclose(rt);
        return;
    }

    /* Four numbers give 16 pairs, so each sum is formed in both orders and each number is also
       added to itself. */
    for (i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        for (j = 0; j < sizeof numbers / sizeof numbers[0]; ++j) {
            dec_t a, b, mine, theirs;
            char text_mine[40], text_theirs[40];
            /* Both results start with the same bytes, so parts of the record that decadd leaves
               alone compare equal, and a byte written by only one side shows up unless it happens
               to be 0x5a. */
            memset(&mine, 0x5a, sizeof mine);
            memset(&theirs, 0x5a, sizeof theirs);
            check(deccvasc(numbers[i], (int32_t)strlen(numbers[i]), &a) == 0, 0, "deccvasc", 0);
            check(deccvasc(numbers[j], (int32_t)strlen(numbers[j]), &b) == 0, 0, "deccvasc", 0);
            check(decadd(&a, &b, &mine) == rt_decadd(&a, &b, &theirs), 0, "decadd's result", 0);
            SAME_BYTES("decadd's sum", mine, theirs);
            memset(text_mine, 0x5a, sizeof text_mine);
            memset(text_theirs, 0x5a, sizeof text_theirs);
            /* Each side formats its own sum, so this step relies on the two sums having compared
               equal above. The 40-byte buffers leave room behind the 20 characters asked for, and
               that room is compared too. */
            check(dectoasc(&mine, text_mine, 20, 3) == rt_dectoasc(&theirs, text_theirs, 20, 3), 0,
                  "dectoasc's result", 0);
            SAME_BYTES("dectoasc's text", text_mine, text_theirs);
        }
    }
    for (i = 0; i < sizeof days / sizeof days[0]; ++i) {
        char mine[32], theirs[32];
        const int32_t len = (int32_t)sizeof mine;
        /* Both statuses start at 7, so a side that does not store its status differs from one that
           stores another value. */
        int32_t st_mine = 7, st_theirs = 7;
        memset(mine, 0x5a, sizeof mine);
        memset(theirs, 0x5a, sizeof theirs);
        check(rdatestr(days[i], mine) == rt_rdatestr(days[i], theirs), 0, "rdatestr's result", 0);
        SAME_BYTES("rdatestr's text", mine, theirs);
        memset(mine, 0x5a, sizeof mine);
        memset(theirs, 0x5a, sizeof theirs);
        check(ZCO_DAT(&days[i], mine, &len) == rt_zco_dat(&days[i], theirs, &len), 0,
              "ZCO_DAT's result", 0);
        SAME_BYTES("ZCO_DAT's text", mine, theirs);
        memset(mine, 0x5a, sizeof mine);
        memset(theirs, 0x5a, sizeof theirs);
        {
            /* The format's length is passed by pointer and without the terminator, 16 characters
               here, while len gives the full 32 bytes of the output buffer. */
            const char fmt[] = "ddd, mmm dd yyyy";
            const int32_t fmtlen = (int32_t)strlen(fmt);
            check(ZCO_FMT(&days[i], fmt, &fmtlen, mine, &len, &st_mine) ==
                      rt_zco_fmt(&days[i], fmt, &fmtlen, theirs, &len, &st_theirs),
                  0, "ZCO_FMT's result", 0);
            check(st_mine == st_theirs, 0, "ZCO_FMT's status", st_mine);
            SAME_BYTES("ZCO_FMT's text", mine, theirs);
        }
    }
    for (i = 0; i < sizeof times / sizeof times[0]; ++i) {
        dtime_t dt;
        char mine[40], theirs[40];
        memset(&dt, 0, sizeof dt);
        /* The qualifier has to be set before dtcvasc, which reads the text according to it. Year
           to second matches the six fields in the strings above. */
        dt.dt_qual = TU_DTENCODE(TU_YEAR, TU_SECOND);
        check(dtcvasc(times[i], &dt) == 0, 0, "dtcvasc", 0);
        memset(mine, 0x5a, sizeof mine);
        memset(theirs, 0x5a, sizeof theirs);
        check(dttoasc(&dt, mine) == rt_dttoasc(&dt, theirs), 0, "dttoasc's result", 0);
        SAME_BYTES("dttoasc's text", mine, theirs);
    }
    /* Three values against three masks make nine cases, with zero, a negative number and the
       largest int32_t among them. */
    for (i = 0; i < sizeof longs / sizeof longs[0]; ++i) {
        static const char *const masks[] = {"-##,###,###,###", "$$$$$$.&&", "(<<<<<<<<<<)"};
        for (j = 0; j < sizeof masks / sizeof masks[0]; ++j) {
            char mine[40], theirs[40];
            memset(mine, 0x5a, sizeof mine);
            memset(theirs, 0x5a, sizeof theirs);
            check(rfmtlong(longs[i], masks[j], mine) == rt_rfmtlong(longs[i], masks[j], theirs), 0,
                  "rfmtlong's result", 0);
            SAME_BYTES("rfmtlong's text", mine, theirs);
        }
    }
    /* Gives back only the reference taken by dlopen above. The library under test holds its own,
       so the runtime stays loaded for the rest of the program. */
    dlclose(rt);
}

/* --- The allocation sweep: calloc and malloc of both C-runtime tables fail from the nth
   call on.  Only the single-threaded run sweeps. --- */
static int fail_at = -1;
/* Counts calls only while a failure is armed, because the test of fail_at comes first and cuts off
   the increment. It has no lock, which is one reason why threads must not sweep. */
static int alloc_calls;

/* With fail_at at 2, the calls numbered 0 and 1 succeed and call 2 and all later ones return NULL.
   While fail_at is negative it is plain calloc. */
static void *sweep_calloc(size_t n, size_t size)
{
    if (fail_at >= 0 && alloc_calls++ >= fail_at)
        return NULL;
    return calloc(n, size);
}

/* Shares the counter with sweep_calloc, so n numbers the allocations of both functions in the
   order they happen. */
static void *sweep_malloc(size_t n)
{
    if (fail_at >= 0 && alloc_calls++ >= fail_at)
        return NULL;
    return malloc(n);
}

/* Arms the failure for n >= 0 and disarms it for -1. Either way the count goes back to zero, so
   alloc_calls has to be read before disarming. */
static void sweep_arm(int n)
{
    alloc_calls = 0;
    fail_at = n;
}

/* Runs `step` with the nth allocation failing for n = 0, 1, ... until a run reaches no
   failure: each failed run must return -1 with -406 and leave `older` (bytes) as it was. */
static void sweep(int who, const char *what, int32_t (*step)(void *), void *arg,
                  const void *older, size_t older_size)
{
    /* A larger record is compared only in its first 512 bytes. */
    unsigned char before[512];
    int n;
    if (older_size > sizeof before)
        older_size = sizeof before;
    /* The copy of the older record is taken afresh for each n, so a change made by one run is not
       held against the next one. */
    for (n = 0; n < 50; ++n) {
        int32_t rc;
        if (older != NULL)
            memcpy(before, older, older_size);
        int calls;
        /* The failure is armed around the step alone, so allocations made by the checks and
           reports are not hit. */
        sweep_arm(n);
        rc = step(arg);
        /* Saved before the next line resets the counter. */
        calls = alloc_calls;
        sweep_arm(-1);
        /* The failing call was never reached: with n = 3 and 3 calls, the calls 0, 1 and 2 all
           succeeded. This run must therefore work, and it ends the sweep. A step that makes no
           allocation through the hooks ends at n = 0. */
        if (calls <= n) {
            check(rc >= 0, who, what, rc);
            return;
        }
        if (rc == -1 && *fnsqlcode() == -406) {
            if (older != NULL)
                check(memcmp(before, older, older_size) == 0, who, "older record unchanged", n);
            continue;
        }
        /* A failure of the runtime's own allocations reports its own error. */
        check(rc < 0, who, what, rc);
    }
    /* Reached when 50 runs in a row each hit a failure. A step that needs 50 or more allocations
       also ends here, so the limit has to grow with it. */
    check(0, who, "the sweep did not end", n);
}

struct fetch_step {
    vlm_cursor7_t *cursor;
    sqlda7 *out;
};

/* The cursor must be open with a row left. The last run of the sweep really fetches a row, into
   the variables that the caller's items point to. */
static int32_t fetch_once(void *arg)
{
    struct fetch_step *f = (struct fetch_step *)arg;
    _FetchSpec next = {0, 1, 0};
    return _iqcftch(f->cursor, NULL, f->out, NULL, &next);
}

struct exec_step {
    vlm_cursor7_t *stmt;
    value7 *values;
};

/* The runs that fail must insert nothing, and the run that ends the sweep does insert the row, so
   the values have to be ones that later checks can tell apart. */
static int32_t exec_once(void *arg)
{
    struct exec_step *e = (struct exec_step *)arg;
    return _iqexecute(e->stmt, NULL, NULL, e->values, NULL, NULL, NULL, 0);
}

struct slct_step {
    const char *const *text;
    sqlvar7_struct *out;
};

static int32_t slct_once(void *arg)
{
    struct slct_step *s = (struct slct_step *)arg;
    /* Static storage keeps the record valid after the return, and clearing it makes each run start
       from an unused record. One record for all callers is fine only because a single thread
       sweeps. */
    static vlm_cursor7_t fresh;
    memset(&fresh, 0, sizeof fresh);
    return _iqslct(&fresh, s->text, 0, NULL, 1, s->out, 0);
}

struct describe_step {
    vlm_cursor7_t *stmt;
};

static int32_t describe_once(void *arg)
{
    struct describe_step *d = (struct describe_step *)arg;
    /* Starts as NULL so that free does nothing after a run that gave no block. */
    sqlda7 *block = NULL;
    int32_t rc = _iqdescribe(d->stmt, &block, NULL);
    free(block);
    return rc;
}

/* The helper layer as older generated code uses it: an INSERT bound item by item into the
   thread's input descriptor, then a cursor fetched into the output descriptor by name. */
static void run_helpers(int who)
{
    /* The names carry the run's number to keep threads apart. The table name t7h can be fixed
       because each run connects to a target of its own. */
    char ins_name[32], cur_name[32], text[16];
    const char *pieces[2];
    int16_t s16;
    int32_t i32, rc, i, count = 0, sum = 0, day;
    double d;
    int16_t ind[5] = {0, 0, 0, 0, 0};

    rc = _iqeximm("create table t7h (s smallint, i integer, d float, c char(10), dt date)");
    check(rc == 0, who, "CREATE TABLE t7h", rc);
    snprintf(ins_name, sizeof ins_name, "hins%d", who);
    check(iec_prepare(ins_name, "insert into t7h (s, i, d, c, dt) values (?, ?, ?, ?, ?)") != NULL, who,
          "iec_prepare", *fnsqlcode());
    /* Each column is derived from i, so a fetched row can be checked without a copy: row 7 holds
       7, 700, 7.5, "h07" and 40007. */
    for (i = 1; i <= 20; ++i) {
        s16 = (int16_t)i;
        i32 = 100 * i;
        d = i + 0.5;
        snprintf(text, sizeof text, "h%02d", (int)i);
        day = 40000 + i;
        /* The item count is set again for each row, and the five binds follow in the order of the
           question marks, as iec_ibind is given no position. */
        check(iec_ibc(5) == 5, who, "iec_ibc", 0);
        rc = iec_ibind(CSHORTTYPE, (char *)&s16, sizeof s16, 0, NULL, 0);
        /* The results are or-ed together, so rc stays 0 only if all five binds return 0. */
        rc |= iec_ibind(CINTTYPE, (char *)&i32, sizeof i32, 0, NULL, 0);
        rc |= iec_ibind(CDOUBLETYPE, (char *)&d, sizeof d, 0, NULL, 0);
        rc |= iec_ibind(CCHARTYPE, text, (int32_t)strlen(text) + 1, 0, NULL, 0);
        rc |= iec_ibind(CDATETYPE, (char *)&day, sizeof day, 0, NULL, 0);
        check(rc == 0, who, "iec_ibind", rc);
        rc = iec_execute(ins_name, 5, NULL, 0, NULL, 0);
        check(rc == 0, who, "iec_execute", rc);
    }
    snprintf(cur_name, sizeof cur_name, "hcur%d", who);
    pieces[0] = "select s, i, d, c, dt from t7h order by s";
    pieces[1] = NULL;
    rc = iec_dclcur(cur_name, pieces, 0, 0, 0);
    check(rc == 0, who, "iec_dclcur", rc);
    rc = iec_copen(cur_name, 0, NULL, NULL, 0, 0);
    check(rc == 0, who, "iec_copen", rc);
    for (i = 1; i <= 20; ++i) {
        /* Values that no row holds, so a fetch that writes nothing cannot pass on what the row
           before left behind. */
        s16 = -1;
        i32 = -1;
        d = 0;
        text[0] = 0;
        day = 0;
        iec_obc(5);
        /* The second type, address and size describe the indicator. The binds are repeated before
           each fetch, in the order of the select list. */
        iec_obind(CSHORTTYPE, (char *)&s16, sizeof s16, CSHORTTYPE, (char *)&ind[0], 2);
        iec_obind(CINTTYPE, (char *)&i32, sizeof i32, CSHORTTYPE, (char *)&ind[1], 2);
        iec_obind(CDOUBLETYPE, (char *)&d, sizeof d, CSHORTTYPE, (char *)&ind[2], 2);
        iec_obind(CCHARTYPE, text, sizeof text, CSHORTTYPE, (char *)&ind[3], 2);
        iec_obind(CDATETYPE, (char *)&day, sizeof day, CSHORTTYPE, (char *)&ind[4], 2);
        rc = iec_nftch(cur_name, 5, 0, 1, 0, NULL, NULL, 0, NULL);
        check(rc == 0, who, "iec_nftch", rc);
        check(s16 == i && i32 == 100 * i && d == i + 0.5, who, "the row through the helpers", s16);
        check(day == 40000 + i && ind[4] == 0, who, "the DATE through the helpers", day);
        count += 1;
        sum += i32;
    }
    /* 100 * (1 + 2 + ... + 20) = 100 * 210 = 21000. */
    check(count == 20 && sum == 21000, who, "rows through the helpers", sum);
    rc = iec_close(cur_name);
    check(rc == 0, who, "iec_close", rc);
    rc = iec_free(cur_name);
    check(rc == 0, who, "iec_free", rc);

    /* SELECT INTO with one input and three outputs. */
    pieces[0] = "select i, d, c from t7h where s = ?";
    /* Row 7 must come back as 700, 7.5 and "h07". pieces[1] is still the NULL set for the cursor
       and ends the statement text. Only three characters are compared because a CHAR(10) value may
       come padded with blanks. */
    s16 = 7;
    iec_ibc(1);
    iec_ibind(CSHORTTYPE, (char *)&s16, sizeof s16, 0, NULL, 0);
    iec_obc(3);
    iec_obind(CINTTYPE, (char *)&i32, sizeof i32, 0, NULL, 0);
    iec_obind(CDOUBLETYPE, (char *)&d, sizeof d, 0, NULL, 0);
    iec_obind(CCHARTYPE, text, sizeof text, 0, NULL, 0);
    i32 = -1;
    d = 0;
    rc = iec_slct(pieces, 1, 3, 0);
    check(rc == 0, who, "iec_slct", rc);
    check(i32 == 700 && d == 7.5 && strncmp(text, "h07", 3) == 0, who, "the row of iec_slct", i32);

    /* DESCRIBE of a prepared SELECT into one new block. */
    {
        sqlda7 *described = NULL;
        char sel_name[32];
        snprintf(sel_name, sizeof sel_name, "hsel%d", who);
        check(iec_prepare(sel_name, "select s, i, d, c, dt from t7h") != NULL, who, "iec_prepare",
              *fnsqlcode());
        rc = iec_describe(sel_name, &described, NULL);
        /* The block and its column count decide here, not rc, which is only reported when no block
           came back. */
        check(described != NULL && described->sqld == 5, who, "iec_describe",
              described != NULL ? described->sqld : rc);
        free(described);
        rc = iec_free(sel_name);
        check(rc == 0, who, "iec_free of the described statement", rc);
    }
}

/* One whole session under the number who, which goes into the target, the connection name and the
   statement names and picks the connect and disconnect calls. The steps build on each other: the
   rows inserted first are what the cursor and the SELECT INTO check later. do_sweep may be set
   only when main has installed the allocation hooks. */
static void run(int who, int do_sweep)
{
    /* main has already made sure that the three variables are set. */
    const char *server = getenv("VELMORTASERVER");
    const char *user = getenv("STANDIN_USER");
    const char *password = getenv("STANDIN_PASSWORD");
    char target[128], conn[16], sql[256], stmt_name[32];
    const char *pieces[2];
    vlm_cursor7_t *ins, *ins2, *sel;
    vlm_cursor7_t *cur7;
    vlm_cursor7_t slct7;
    sqlvar7_struct in[3], out[3];
    sqlda7 din, dout, *described = NULL;
    int16_t ind[3];
    int32_t rc, id, qty, count, sum, i;
    char name[11];
    value7 vals[2];
    _FetchSpec next = {0, 1, 0};

    snprintf(target, sizeof target, "c07db%d@%s", who, server);
    snprintf(conn, sizeof conn, "c%d", who);
    /* Half the connections open through the older call, the others through the helper
       layer (the single-threaded run through the older call). */
    if (who % 2 == 0)
        _iqconnect(0, target, conn, user, password, 0);
    else
        iec_connect(0, target, conn, user, password, 0);
    /* The return values of the connect calls are not used, and sqlcode decides. Without a
       connection no later step means anything, so the run ends here. */
    check(*fnsqlcode() == 0, who, "CONNECT", *fnsqlcode());
    if (*fnsqlcode() != 0)
        return;

    rc = _iqeximm("create table t7 (id integer, qty integer, name char(10))");
    check(rc == 0, who, "CREATE TABLE", rc);
    rc = _iqbeginwork();
    /* -256 and -535 are accepted as well, so the remaining steps run whether or not this call
       starts a transaction. */
    check(rc == 0 || rc == -256 || rc == -535, who, "BEGIN WORK", rc);

    /* INSERT with value records: the statement's own inputs are converted. */
    snprintf(stmt_name, sizeof stmt_name, "ins%d", who);
    /* The name column is left out, so rows 1 to 50 have a NULL there, which the fetch loop later
       expects as indicator -1. */
    ins = _iqnprep(stmt_name, "insert into t7 (id, qty) values (?, ?)");
    check(ins != NULL, who, "PREPARE of the value INSERT", 0);
    if (ins == NULL)
        return;
    /* As generated code does, the record says how many value records an EXECUTE passes. */
    ins->_SQCnibind = 2;
    for (i = 1; i <= ROWS / 2; ++i) {
        memset(vals, 0, sizeof vals);
        vals[0].v_type = SQLINT;
        vals[0].v_val.vint = i;
        vals[1].v_type = SQLINT;
        vals[1].v_val.vint = 10 * i;
        rc = _iqexecute(ins, NULL, NULL, vals, NULL, NULL, NULL, 0);
        check(rc == 0, who, "EXECUTE with value records", rc);
    }

    /* INSERT with a descriptor. */
    snprintf(stmt_name, sizeof stmt_name, "insd%d", who);
    ins2 = _iqnprep(stmt_name, "insert into t7 (id, qty, name) values (?, ?, ?)");
    check(ins2 != NULL, who, "PREPARE of the descriptor INSERT", 0);
    if (ins2 == NULL)
        return;
    for (i = ROWS / 2 + 1; i <= ROWS; ++i) {
        id = i;
        qty = 10 * i;
        /* Row 51 becomes "n051". The item length passed below is the whole 11-byte buffer, not the
           length of the text. */
        snprintf(name, sizeof name, "n%03d", (int)i % 1000);   /* ROWS < 1000 */
        item(&in[0], CINTTYPE, &id, sizeof id, NULL);
        item(&in[1], CINTTYPE, &qty, sizeof qty, NULL);
        item(&in[2], CCHARTYPE, name, sizeof name, NULL);
        memset(&din, 0, sizeof din);
        din.sqld = 3;
        din.sqlvar = in;
        rc = _iqexecute(ins2, &din, NULL, NULL, NULL, NULL, NULL, 0);
        check(rc == 0, who, "EXECUTE with a descriptor", rc);
    }

    /* A descriptor name wins over the descriptor and the values beside it: the name is not
       allocated, so nothing is inserted. */
    id = 999;
    rc = _iqexecute(ins2, &din, "nosuchdesc", vals, NULL, NULL, NULL, 0);
    /* -406 is ruled out because running out of memory would also be negative without showing that
       the name was looked up. Had the row 999 gone in after all, the cursor would find a row too
       many at its end. */
    check(rc < 0 && rc != -406, who, "EXECUTE with an unknown descriptor name fails", rc);

    /* The cursor: declared, opened, fetched row by row into an older descriptor. */
    pieces[0] = "select id, qty, name from t7 order by id";
    pieces[1] = NULL;
    snprintf(stmt_name, sizeof stmt_name, "cur%d", who);
    /* The record of the cursor's name, as generated code looks it up before the DECLARE. */
    cur7 = _iqlocate_cursor(stmt_name, 0);
    check(cur7 != NULL, who, "the cursor's record", 0);
    if (cur7 == NULL)
        return;
    /* The order is fixed from here: DECLARE, OPEN, FETCH, CLOSE and at the end FREE, all on the
       record cur7. The checks between them read the older record's fields directly, as older
       programs do. */
    rc = _iqcdcl(cur7, stmt_name, pieces, NULL, NULL, 0);
    check(rc == 0, who, "DECLARE", rc);
    check((cur7->_SQCflags & VLM_SQC_DECLARED) != 0, who, "the declared mark in the older record",
          cur7->_SQCflags);
    check(cur7->_SQCname != NULL && strcmp(cur7->_SQCname, stmt_name) == 0, who,
          "the cursor name in the older record", 0);
    check(cur7->_SQCcommand != NULL, who, "the statement text in the older record", 0);
    rc = _iqdcopen(cur7, NULL, NULL, NULL, 0, 0);
    check(rc == 0, who, "OPEN", rc);
    check((cur7->_SQCflags & VLM_SQC_OPEN) != 0, who, "the open mark in the older record",
          cur7->_SQCflags);
    check(cur7->_SQCsqlid >= 0, who, "the statement id in the older record", cur7->_SQCsqlid);
    check(cur7->_SQCnfields == 3, who, "the column count in the older record", cur7->_SQCnfields);
    count = 0;
    sum = 0;
    for (i = 1; i <= ROWS; ++i) {
        item(&out[0], CINTTYPE, &id, sizeof id, &ind[0]);
        item(&out[1], CINTTYPE, &qty, sizeof qty, &ind[1]);
        item(&out[2], CCHARTYPE, name, sizeof name, &ind[2]);
        memset(&dout, 0, sizeof dout);
        dout.sqld = 3;
        dout.sqlvar = out;
        /* Cleared before the fetch so that the values of the previous row cannot pass for this
           one. */
        id = qty = -1;
        rc = _iqcftch(cur7, NULL, &dout, NULL, &next);
        check(rc == 0, who, "FETCH", rc);
        check(id == i && qty == 10 * i, who, "the fetched row", id);
        check(ind[0] == 0 && ind[1] == 0, who, "the fetched indicators", ind[0]);
        /* Rows 1 to 50 were inserted without a name and must give -1. From row 51 on the text must
           begin with "n". */
        check(i <= ROWS / 2 ? ind[2] == -1 : strncmp(name, "n", 1) == 0, who,
              "the fetched name", ind[2]);
        /* The fetch must leave the caller's item at the 11 bytes it was given, not at the column's
           10. */
        check(out[2].sqllen == (int16_t)sizeof name, who, "the item length after the fetch",
              out[2].sqllen);
        check(cur7->_SQCtuple != NULL && cur7->_SQCtsize > 0, who,
              "the current row in the older record", cur7->_SQCtsize);
        ++count;
        sum += qty;
    }
    check(count == ROWS, who, "rows fetched", count);
    /* After ROWS fetches one more must return 100, the code for no more rows. A 0 here would mean
       that the table holds a row too many. */
    rc = _iqcftch(cur7, NULL, &dout, NULL, &next);
    check(rc == 100, who, "the end of the rows", rc);

    if (do_sweep) {
        struct fetch_step f;
        struct exec_step e;
        struct slct_step s;
        const char *count_text[2] = {"select count(*) from t7", NULL};
        _FetchSpec first = {0, 3, 0};
        /* The cursor stands behind its last row, so it is closed and opened again to give the
           sweep rows to fetch. */
        rc = _iqclose(cur7);
        check(rc == 0, who, "CLOSE before the sweeps", rc);
        rc = _iqdcopen(cur7, NULL, NULL, NULL, 0, 0);
        check(rc == 0, who, "OPEN before the sweeps", rc);
        (void)first;
        f.cursor = cur7;
        f.out = &dout;
        /* dout still points to the items of the last fetch, and the older record cur7 is what must
           stay unchanged in each run that fails with -406. */
        sweep(who, "FETCH under the sweep", fetch_once, &f, cur7, sizeof *cur7);
        memset(vals, 0, sizeof vals);
        vals[0].v_type = SQLINT;
        /* The run that ends this sweep leaves the row 5000 in t7. It lies above the id <= 100 of
           the SELECT INTO further down, so the count and sum there stay the same. */
        vals[0].v_val.vint = 5000;
        vals[1].v_type = SQLINT;
        vals[1].v_val.vint = 0;
        e.stmt = ins;
        e.values = vals;
        sweep(who, "EXECUTE with values under the sweep", exec_once, &e, ins, sizeof *ins);
        item(&out[0], CINTTYPE, &count, sizeof count, NULL);
        s.text = count_text;
        s.out = out;
        sweep(who, "SELECT INTO under the sweep", slct_once, &s, out, sizeof out[0]);
    }
    rc = _iqclose(cur7);
    check(rc == 0, who, "CLOSE", rc);

    /* SELECT ... INTO items, an input among them. */
    memset(&slct7, 0, sizeof slct7);
    /* With id bound as 0, the rows 1 to 100 qualify, and a row 5000 left by the sweep does not. */
    pieces[0] = "select count(*), sum(qty) from t7 where id > ? and id <= 100";
    id = 0;
    item(&in[0], CINTTYPE, &id, sizeof id, NULL);
    item(&out[0], CINTTYPE, &count, sizeof count, NULL);
    item(&out[1], CINTTYPE, &sum, sizeof sum, NULL);
    count = sum = -1;
    rc = _iqslct(&slct7, pieces, 1, in, 2, out, 0);
    check(rc == 0, who, "SELECT INTO", rc);
    check(count == ROWS, who, "SELECT INTO count", count);
    /* 10 * 100 * 101 / 2 = 50500, the sum of 10 * i over all rows. */
    check(sum == 10 * ROWS * (ROWS + 1) / 2, who, "SELECT INTO sum", sum);
    check(slct7._SQCstmttype != 0, who, "the statement type in the older record", slct7._SQCstmttype);
    /* A missing statement record must be reported as -1 with -404 and not be dereferenced. */
    rc = _iqslct(NULL, pieces, 1, in, 2, out, 0);
    check(rc == -1 && *fnsqlcode() == -404, who, "SELECT INTO without a record", rc);

    /* DESCRIBE into one block: the items right behind the descriptor. */
    snprintf(stmt_name, sizeof stmt_name, "sel%d", who);
    sel = _iqnprep(stmt_name, "select id, qty, name from t7");
    check(sel != NULL, who, "PREPARE of the SELECT", 0);
    if (sel != NULL) {
        /* The offset behind a single char is the alignment of the item type. head rounds the
           descriptor's size up to it: a size of 28 with alignment 8 gives (28 + 7) / 8 * 8 = 32. */
        const size_t align = offsetof(struct { char c; sqlvar7_struct v; }, v);
        const size_t head = (sizeof(sqlda7) + align - 1) / align * align;
        rc = _iqdescribe(sel, &described, NULL);
        check(rc == 0 || rc == 100, who, "DESCRIBE", rc);
        check(described != NULL, who, "DESCRIBE gives a descriptor", 0);
        if (described != NULL) {
            check(described->sqld == 3, who, "described columns", described->sqld);
            check((char *)described->sqlvar == (char *)described + head, who,
                  "the items right behind the descriptor", 0);
            check(described->sqlvar[0].sqltype == SQLINT, who, "the first column's type",
                  described->sqlvar[0].sqltype);
            /* This is the column's declared width from char(10), not the 11 bytes that the program
               uses for its own buffer. */
            check(described->sqlvar[2].sqllen == 10, who, "the name column's length",
                  described->sqlvar[2].sqllen);
            check(described->sqlvar[1].sqlname != NULL && strcmp(described->sqlvar[1].sqlname, "qty") == 0,
                  who, "the second column's name", 0);
            free(described);   /* one block: one free */
        }
        if (do_sweep) {
            struct describe_step d;
            d.stmt = sel;
            sweep(who, "DESCRIBE under the sweep", describe_once, &d, sel, sizeof *sel);
        }
    }

    /* Needs the connection to be open still, and comes before the COMMIT so that its rows belong
       to the same work. */
    run_helpers(who);

    rc = _iqcommit();
    check(rc == 0 || rc == -255 || rc == -256, who, "COMMIT", rc);
    rc = _iqfree(cur7);
    check(rc == 0, who, "FREE", rc);
    snprintf(sql, sizeof sql, "%s", conn);
    /* Half the connections end through the helper layer, the others through the older call. */
    rc = who % 2 != 0 ? iec_disconnect(0, sql) : _iqdisconnect(0, sql, 0, 0);
    check(rc == 0, who, "DISCONNECT", rc);
}

/* The number travels in the pointer value itself, so the threads do not share the loop variable of
   main. Threads never sweep, as the failure counter is not locked. */
static void *thread_main(void *arg)
{
    run((int)(size_t)arg, 0);
    return NULL;
}

/* Returns 0 when every check passed, 1 when at least one failed and 2 when the environment is not
   set up. */
int main(int argc, char **argv)
{
    /* atoi gives 0 for text that is no number, which leads to the single run just as 1 does. */
    int threads = argc > 1 ? atoi(argv[1]) : 1;
    if (getenv("VELMORTASERVER") == NULL || getenv("STANDIN_USER") == NULL ||
        getenv("STANDIN_PASSWORD") == NULL) {
        fprintf(stderr, "c07_e2e: VELMORTASERVER, STANDIN_USER and STANDIN_PASSWORD are needed\n");
        return 2;
    }
    compare_value_forwarders();
    if (threads <= 1) {
        /* Both hooks go in before the connection is made and stay for the whole run. They pass
           calls through to the C library until sweep_arm arms a failure. */
        _velmcexp(3, (void *)sweep_calloc, 0);
        _velmcexp(32, (void *)sweep_malloc, 0);
        run(0, 1);
    } else {
        pthread_t t[8];
        int i;
        /* Keeps the loops within the eight slots of t, so a larger argument runs eight threads. */
        if (threads > 8)
            threads = 8;
        for (i = 0; i < threads; ++i)
            pthread_create(&t[i], NULL, thread_main, (void *)(size_t)i);
        for (i = 0; i < threads; ++i)
            pthread_join(t[i], NULL);
    }
    if (failures != 0)
        return 1;
    printf("all steps passed\n");
    return 0;
}
