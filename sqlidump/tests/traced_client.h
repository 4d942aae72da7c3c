/* What the trace printer's traced test clients share: a step that prints whether it went
   well (with the sqlcode when not) and counts the failures, and a CONNECT as a user with a
   password.  Included by one C file of each client. */
#ifndef SQLIDUMP_TESTS_TRACED_CLIENT_H
#define SQLIDUMP_TESTS_TRACED_CLIENT_H

#include <pthread.h>
#include <stdio.h>

#include "sqlca.h"
#include "sqlhdr.h"

static int failures;
static pthread_mutex_t report_lock = PTHREAD_MUTEX_INITIALIZER;

static void step(int ok, const char *what)
{
    pthread_mutex_lock(&report_lock);
    if (ok)
        printf("%s: ok\n", what);
    else
        printf("%s: FAILED (sqlcode %d)\n", what, (int)fnsqlca()->sqlcode);
    if (!ok)
        ++failures;
    pthread_mutex_unlock(&report_lock);
}

/* CONNECT TO target [AS name] as user with password: the sqlcode. */
static int connect_user(const char *target, const char *name, const char *user, const char *password)
{
    void *login = vlm_alloc_conn_user(user, password);
    int32_t rc = login != NULL ? sqli_connect_open(1, 0, target, name, login, 0) : -406;
    vlm_free_conn_user(&login);
    return rc;
}

#endif
