/* A tour of the client runtime as it stands: the program replaces the runtime's allocator,
   reads settings from the environment, the login record and the stored settings, binds the
   client locale and shows its effective CLIENT_LOCALE and DB_LOCALE, reads
   message texts by number, divides DECIMAL values and shows them as text, shows today's
   date (also as text in the DBDATE layout it sets, and through a mask), and starts threads
   that each get their own control block.  Run as "rtdemo money" it reads and writes one
   DECIMAL value in the number conventions that DBMONEY sets, as "rtdemo locale" it only
   binds the client locale, and as "rtdemo sql ..." it runs SQL against a server
   (rtdemo_sql.c). */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "datetime.h"
#include "rtdemo_sql.h"
#include "sqlhdr.h"

static atomic_long live_blocks;
static atomic_long taken_blocks;   /* every block the runtime took through counting_malloc */

static void *counting_malloc(size_t n)
{
    void *p = malloc(n);
    if (p != NULL) {
        atomic_fetch_add(&live_blocks, 1);
        atomic_fetch_add(&taken_blocks, 1);
    }
    return p;
}

static void counting_free(void *p)
{
    if (p != NULL)
        atomic_fetch_sub(&live_blocks, 1);
    free(p);
}

static void show_setting(const char *name)
{
    const char *v = vlm_getenv(name);
    printf("  %-14s %s\n", name, v != NULL ? v : "(not set)");
}

/* A small whole number as a DECIMAL value. */
static void dec_from_small(int n, dec_t *d)
{
    memset(d, 0, sizeof *d);
    d->dec_pos = DEC_POS_POS;
    d->dec_exp = 1;
    d->dec_ndgts = 1;
    d->dec_dgts[0] = (char)n;
}

static void print_dec(const char *label, const dec_t *d)
{
    char text[41];
    int32_t rc = dectoasc(d, text, 40, -1);
    if (rc != 0) {
        printf("  %s: no text (%d)\n", label, (int)rc);
        return;
    }
    text[40] = '\0';
    text[strcspn(text, " ")] = '\0';
    printf("  %s = %s\n", label, text);
}

/* One amount read and written in the number conventions of DBMONEY. */
static int show_money(void)
{
    const char *money = vlm_getenv("DBMONEY");
    printf("DECIMAL text under DBMONEY '%s' (decimal separator '%s', thousands '%s', currency '%s'):\n",
           money != NULL ? money : "", Mondecm(), Monsep(), fnmonfront());
    const char *input = "1.234.567,891";
    dec_t d;
    int32_t rc = deccvasc(input, (int32_t)strlen(input), &d);
    if (rc != 0) {
        printf("  %s is not read: %d\n", input, (int)rc);
        return 1;
    }
    char text[21];
    dectoasc(&d, text, 20, 2);
    text[20] = '\0';
    text[strcspn(text, " ")] = '\0';
    printf("  read %s, written with 2 places: %s %s\n", input, text, fnmonfront());
    return 0;
}

/* Binds the client locale and shows what it took: the effective values answer the lookup
   unless the environment sets them. */
static int show_locale(void)
{
    printf("Client locale:\n");
    int32_t bound = service30(1);
    if (bound == 0)
        printf("  bound          yes\n");
    else
        printf("  bound          no (%d)\n", (int)bound);
    show_setting("CLIENT_LOCALE");
    show_setting("DB_LOCALE");
    const char *client = vlm_getenv("CLIENT_LOCALE");
    const char *db = vlm_getenv("DB_LOCALE");
    if (client != NULL) {
        int32_t needed = vlm_zq_conv_needed(client, db != NULL ? db : client);
        printf("  %-14s %s\n", "conversion",
               needed == 1 ? "between the client and database code sets"
                           : needed == 0 ? "none (one code set)" : "(unknown code set)");
    }
    return bound == 0 ? 0 : 1;
}

static void *worker(void *arg)
{
    int n = (int)(long)arg;
    void *root = CheckAlltcbInit();
    sqlca_s *ca = fnsqlca();
    printf("  thread %d: control block %s, sqlcode %d\n", n, root != NULL ? "ready" : "missing",
           (int)ca->sqlcode);
    return NULL;
}

/* The kit's build gives its own version; a build outside it keeps this one. */
#ifndef RTDEMO_VERSION
#define RTDEMO_VERSION "0.1"
#endif

static const char usage_text[] =
    "usage: rtdemo [money | locale | sql HOST PORT USER PASSWORD_FILE]\n"
    "A tour of the client runtime: settings, the client locale, message texts,\n"
    "DECIMAL, DATE, DATETIME and INTERVAL values, and threads with their control\n"
    "blocks.\n"
    "  money    read and write one DECIMAL amount in the conventions DBMONEY sets\n"
    "  locale   only bind the client locale and show its settings\n"
    "  sql      store the entry of the server demo_server at HOST and PORT, connect\n"
    "           to its database demo as USER (the password is the first line of\n"
    "           PASSWORD_FILE, which only its owner may read), create a table,\n"
    "           insert and fetch three rows, show a failing statement's diagnostics\n"
    "           and disconnect\n"
    "  --help (-h), --version\n";

int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "sql") == 0)
        return rtdemo_sql(argc - 1, argv + 1);
    if (argc > 2) {
        fputs(usage_text, stderr);
        return 2;
    }
    if (argc == 2) {
        if (strcmp(argv[1], "money") == 0)
            return show_money();
        if (strcmp(argv[1], "locale") == 0)
            return show_locale();
        if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
            fputs(usage_text, stdout);
            return 0;
        }
        if (strcmp(argv[1], "--version") == 0) {
            printf("rtdemo %s\n", RTDEMO_VERSION);
            return 0;
        }
        fprintf(stderr, "rtdemo: unknown argument %s\n", argv[1]);
        fputs(usage_text, stderr);
        return 2;
    }

    /* Slots 32 and 21 of the C-runtime table are malloc and free. */
    _velmcexp(32, (void *)counting_malloc, 0);
    _velmcexp(21, (void *)counting_free, 0);

    printf("Settings (environment, login record, stored settings):\n");
    vlm_putenv("DBDATE=Y4MD-");
    show_setting("DBDATE");
    show_setting("DBCENTURY");
    show_setting("VELMORTASERVER");
    show_setting("VELMORTADIR");

    show_locale();

    printf("Message texts:\n");
    int numbers[] = {36002, -1202, -1210};
    for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        char text[200];
        int32_t rc = rgetmsg(numbers[i], text, (int32_t)sizeof text);
        text[strcspn(text, "\n")] = '\0';
        printf("  %6d: %s\n", numbers[i], rc == 0 ? text : "(no text)");
    }

    printf("DECIMAL arithmetic:\n");
    dec_t one, three, q, r;
    dec_from_small(1, &one);
    dec_from_small(3, &three);
    decdiv(&one, &three, &q);
    print_dec("1 / 3", &q);
    decmul(&q, &three, &r);
    print_dec("(1 / 3) * 3", &r);
    printf("  compared with 1: %d\n", (int)deccmp(&r, &one));
    dec_t zero;
    dec_from_small(0, &zero);
    zero.dec_ndgts = 0;
    zero.dec_exp = DEC_EXP_ZERO;
    printf("  1 / 0 gives %d\n", (int)decdiv(&one, &zero, &q));
    const char *amount = "1,234.5678";
    dec_t price, total;
    deccvasc(amount, (int32_t)strlen(amount), &price);
    decmul(&price, &three, &total);
    print_dec("1,234.5678 x 3", &total);
    char narrow[7];
    dectoasc(&total, narrow, 6, -1);
    narrow[6] = '\0';
    printf("  the same in 6 bytes: %s\n", narrow);
    dec_t tiny;
    deccvasc("-0.0000123456", 13, &tiny);
    char field[9];
    dectoasc(&tiny, field, 8, -1);
    field[8] = '\0';
    printf("  -0.0000123456 in 8 bytes: %s\n", field);

    printf("DATE values:\n");
    int32_t today;
    int16_t mdy[3];
    static const char *days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                 "Friday", "Saturday"};
    rtoday(&today);
    rjulmdy(today, mdy);
    printf("  today is day %d: %04d-%02d-%02d, a %s\n", (int)today, mdy[2], mdy[0], mdy[1],
           days[rdayofweek(today)]);
    char text[VLM_DATE_TEXT_SIZE];
    int32_t rc = rdatestr(today, text);
    printf("  today as text under DBDATE %s: %s\n", vlm_getenv("DBDATE"), rc == 0 ? text : "(error)");
    rc = rfmtdate(today, "ddd, mmm dd yyyy", text);
    printf("  through the mask 'ddd, mmm dd yyyy': %s\n", rc == 0 ? text : "(error)");
    int16_t bad[3] = {2, 29, 1900};
    int32_t j = 0;
    printf("  29 February 1900 gives %d\n", (int)rmdyjul(bad, &j));

    printf("DATETIME and INTERVAL values:\n");
    dtime_t now;
    now.dt_qual = TU_DTENCODE(TU_YEAR, TU_F3);
    char dttext[DT_TEXT_SIZE];
    if (dtcurrent(&now) == 0 && dttoasc(&now, dttext) == 0)
        printf("  now as YEAR TO FRACTION(3): %s\n", dttext);
    intrvl_t span;
    span.in_qual = TU_IENCODE(3, TU_DAY, TU_HOUR);
    dtime_t later;
    char spantext[40];
    if (incvasc("5 10", &span) == 0 && intofmtasc(&span, spantext, (int32_t)sizeof spantext,
                                                  "%d days %H hours") == 0)
        printf("  INTERVAL DAY(3) TO HOUR through '%%d days %%H hours': %s\n", spantext);
    if (dtaddinv(&now, &span, &later) == 0 && dttoasc(&later, dttext) == 0)
        printf("  now plus that interval: %s\n", dttext);

    printf("Threads:\n");
    const long before_threads = atomic_load(&live_blocks);
    pthread_t t[3];
    for (long i = 0; i < 3; ++i)
        pthread_create(&t[i], NULL, worker, (void *)(i + 1));
    for (int i = 0; i < 3; ++i)
        pthread_join(t[i], NULL);
    /* The blocks still held are the main thread's control block and the process-wide
       caches, which the runtime frees when the process ends. */
    const long kept = atomic_load(&live_blocks) - before_threads;
    printf("Allocator:\n  the runtime took its %ld blocks through this program's malloc and\n"
           "  free; ",
           (long)atomic_load(&taken_blocks));
    if (kept <= 0)
        printf("the ended threads gave theirs back\n");
    else
        printf("%ld blocks of the ended threads are still held\n", kept);
    return 0;
}
