/* The test side of the stand-in coordinator: transactions a test begins and whose outcome it
   drives through the enlisted resources' callbacks, what those resources answered, the
   coordinator going down, the objects still alive, and recovery from the coordinator's log
   (XOLEHLP_LOG names the file; the resource managers' library and open string are written
   there when their helper is made and when it is closed for recovery). */
#ifndef PLATFORM_DTC_TEST_H
#define PLATFORM_DTC_TEST_H

#include "dtc.h"

#ifdef __cplusplus

/* What a callback's answer slot holds before the resource answered. */
constexpr int32_t DTC_TEST_NONE = 1;
/* The answer slots of an enlistment. */
enum dtc_test_kind : int32_t { DTC_TEST_PREPARE = 0, DTC_TEST_COMMIT = 1, DTC_TEST_ABORT = 2 };
/* Faults the next call of that kind gives: Enlist, TranslateTridToXid, the factory's Create. */
enum dtc_test_fault : int32_t { DTC_FAULT_ENLIST = 1, DTC_FAULT_TRANSLATE = 2, DTC_FAULT_HELPER = 3 };

extern "C" {
/* A new transaction (one reference for the caller). */
__attribute__((visibility("default"))) ITransaction *dtc_test_begin(void);
/* Phase one: PrepareRequest to every enlistment (single phase when it is the only one and
   single_phase is not 0).  0 when all answered S_OK, 1 when a single phase committed, -1
   when any answered otherwise. */
__attribute__((visibility("default"))) int32_t dtc_test_prepare(ITransaction *tx, int32_t single_phase);
/* Phase two: CommitRequest to every prepared enlistment.  0, or -1 when any did not answer
   S_OK. */
__attribute__((visibility("default"))) int32_t dtc_test_commit(ITransaction *tx);
/* AbortRequest to every enlistment without an outcome.  0, or -1 when any did not answer S_OK. */
__attribute__((visibility("default"))) int32_t dtc_test_abort(ITransaction *tx);
/* TMDown to every enlisted resource of the transaction. */
__attribute__((visibility("default"))) void dtc_test_tmdown(ITransaction *tx);
/* TMDown to the sink of every resource manager; later enlistments find no coordinator. */
__attribute__((visibility("default"))) void dtc_test_rm_down(void);
/* Enlistments of the transaction, and the answer of one (DTC_TEST_NONE before it came). */
__attribute__((visibility("default"))) int32_t dtc_test_enlistments(ITransaction *tx);
__attribute__((visibility("default"))) int32_t dtc_test_answer(ITransaction *tx, int32_t index, int32_t kind);
/* The next call of that kind fails with E_FAIL. */
__attribute__((visibility("default"))) void dtc_test_fail_next(int32_t fault);
/* Coordinator objects alive (transactions, enlistments, managers, helpers). */
__attribute__((visibility("default"))) int32_t dtc_test_live(void);
/* Recovery as the coordinator runs it after a crash: for each library and open string of the
   log, the library loaded by its name, its switch taken, xa_open("1|" open string),
   xa_recover, then xa_commit (or xa_rollback) of every branch of this coordinator, xa_close.
   The branches completed, or -1 when a library, its switch or an XA call failed. */
__attribute__((visibility("default"))) int32_t dtc_test_recover(const char *log_path, int32_t commit);
}

#endif

#endif
