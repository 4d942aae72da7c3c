// The process lists of associations under the association layer's process lock, swept over
// the mutex fault points: a take that fails leaves the list as it was and answers -1; a
// release that fails answers 0, as the change is made (its callers free an association
// they could not list, which must then be on no list).
#include "asf_fixture.h"

#include "fault_sweep.h"
#include "oslib/vlmos.h"
#include "platform/fault.h"

namespace {

class ListLock : public asf_test::Layer {};


bool on_client_list(const asf_assoc *a)
{
    for (const asf_assoc *p = asf_global_get()->clients.head; p != nullptr; p = p->st.next) {
        if (p == a)
            return true;
    }
    return false;
}

TEST_F(ListLock, RemoveAndInsertUnderEveryFailedTakeAndRelease)
{
    asf_assoc *a = established();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(on_client_list(a));
    for (plat_fault_point point : {PLAT_FAULT_MUTEX_WAIT, PLAT_FAULT_MUTEX_RELEASE}) {
        const bool take = point == PLAT_FAULT_MUTEX_WAIT;
        // A release that failed leaves this thread owning the (recursive) lock.
        auto let_go = [&] { EXPECT_EQ(vlmOS_mutex_unlock(asf_global_get()->lock), 0); };
        const int runs = kit_test::sweep(take ? kit_test::mutex_take() : kit_test::mutex_release(), [&] {
            const int32_t removed = asf_list_remove(a);
            const bool in_remove = plat_fault_fired(point) > 0;
            EXPECT_EQ(removed, in_remove && take ? -1 : 0);
            if (in_remove && !take)
                let_go();
            // Only a failed take leaves the association where it was.
            EXPECT_EQ(on_client_list(a), in_remove && take);
            if (on_client_list(a))
                return;
            const int32_t inserted = asf_list_insert(a, nullptr);
            const bool in_insert = !in_remove && plat_fault_fired(point) > 0;
            EXPECT_EQ(inserted, in_insert && take ? -1 : 0);
            if (in_insert && !take)
                let_go();
            EXPECT_EQ(on_client_list(a), !(in_insert && take));
            if (!on_client_list(a)) {
                EXPECT_EQ(asf_list_insert(a, nullptr), 0);
            }
            EXPECT_TRUE(on_client_list(a));
        });
        // The remove's lock, then the insert's.
        EXPECT_EQ(runs, 2);
    }
}

} // namespace
