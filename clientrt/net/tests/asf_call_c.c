/* A C program on the shared runtime: the association layer's answers through ASF_Call and
   _asf_call before any transport exists.  Prints one line per failed check; exit status 0
   when all hold. */
#include <stdio.h>
#include <string.h>

#include "net/asf.h"

/* Sends one series of calls through two entry points that must answer alike. main gives each
   function to run, check compares each answer and counts the mismatches in failures, and that
   count decides the exit status. One call block and one request serve the whole series, so their
   fields carry over from step to step. */
int32_t _asf_call(asf_callctl *ctl, asf_request *req);

typedef int32_t (*call_fn)(asf_callctl *, asf_request *);

static int failures;

static void check(const char *name, const char *what, int32_t got, int32_t want)
{
    if (got != want) {
        printf("%s: %s: got %d, want %d\n", name, what, (int)got, (int)want);
        ++failures;
    }
}

static void run(const char *name, call_fn fn)
{
    asf_callctl ctl;
    asf_request req;
    static const int32_t bad[] = {21, -1};
    size_t i;

    memset(&ctl, 0, sizeof ctl);
    ctl.flags = ASF_CALL_SYNC;
    ctl.timeout = -1;
    memset(&req, 0, sizeof req);
    /* Without a call block there is nowhere to store an asfcode, so only the return value is
       checked. */
    check(name, "null call block", fn(NULL, &req), -1);
    check(name, "null request", fn(&ctl, NULL), -1);
    check(name, "null request asfcode", ctl.asfcode, ASF_E_BADARG);

    for (i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        req.service = bad[i];
        check(name, "service outside the table", fn(&ctl, &req), -1);
        check(name, "service outside the table asfcode", ctl.asfcode, ASF_E_BADSERVICE);
    }

    req.service = 14;
    check(name, "service 14", fn(&ctl, &req), 0);
    check(name, "service 14 asfcode", ctl.asfcode, ASF_INPROGRESS);

    req.service = 18;
    check(name, "service 18", fn(&ctl, &req), -1);
    check(name, "service 18 asfcode", ctl.asfcode, ASF_E_NOASSOC);
    req.service = 19;
    /* The request's address serves as a non-null handle that names no association; the call must
       refuse it. */
    ctl.ascid = (struct asf_assoc *)&req;
    check(name, "service 19 with a handle", fn(&ctl, &req), -1);
    check(name, "service 19 asfcode", ctl.asfcode, ASF_E_NOASSOC);
}

int main(void)
{
    run("ASF_Call", ASF_Call);
    run("_asf_call", _asf_call);
    return failures == 0 ? 0 : 1;
}
