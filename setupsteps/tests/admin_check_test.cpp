// CACheckAdminUser: root passes silently, anyone else passes after the notice; property
// failures give their messages and results.
#include "setup_fixture.h"

namespace setup_test {
namespace {

// Runs CACheckAdminUser as root and as another user and compares the result and the text on
// standard error. The table also makes the reads of AdminUser or Version9X fail with a chosen
// error, and a separate test passes a handle that is already closed. A row sets the user, opens
// its session and arms the failure before the action runs.
const std::string notice =
    "Velmorta Corekit: You are not an Administrator.If you continue the Installation then the "
    "Installation will be specific to you and all the settings will be stored in your Local "
    "Profile.\n";

using AdminCheck = SetupTree;

TEST_F(AdminCheck, RootUserAndFailedReads)
{
    struct row {
        const char *why;
        int32_t (*euid)();
        const char *failing;
        // What reads of the failing property give; unused where failing is null.
        uint32_t error;
        uint32_t rc;
        std::string shown;
    } rows[] = {
        {"root", as_root, nullptr, 0, 0, ""},
        {"another user: the notice", as_user, nullptr, 0, 0, notice},
        {"rights unreadable", as_root, "AdminUser", 6, 1603,
         error_box("Could not determine if current user has Administrator priviledges")},
        {"root never asks for the version", as_root, "Version9X", 87, 0, ""},
        {"version: bad handle", as_user, "Version9X", 6, 6,
         error_box("An invalid or inactive handle was supplied.")},
        {"version: bad parameter", as_user, "Version9X", 87, 87,
         error_box("An invalid parameter was passed to the function.")},
        {"version: buffer too small", as_user, "Version9X", 234, 234,
         error_box("A buffer was too small to hold the entire value.")},
    };
    for (const row &r : rows) {
        // Stays in force until the next row replaces it or the fixture's destructor sets it back
        // to null.
        plat_msi_set_euid_source(r.euid);
        plat_msi_handle h = session({});
        if (r.failing != nullptr)
            plat_msi_fail_property(h, r.failing, r.error);
        action_run got = run(CACheckAdminUser, h);
        EXPECT_EQ(got.rc, r.rc) << r.why;
        EXPECT_EQ(got.shown, r.shown) << r.why;
    }
}

TEST_F(AdminCheck, AClosedHandleCannotTellTheRights)
{
    // Opened by hand, because session() would leave the handle to be closed a second time by the
    // fixture's destructor.
    plat_msi_handle h = plat_msi_open_session(0, nullptr);
    plat_msi_close_handle(h);
    action_run got = run(CACheckAdminUser, h);
    EXPECT_EQ(got.rc, 1603u);
    EXPECT_EQ(got.shown,
              error_box("Could not determine if current user has Administrator priviledges"));
}

} // namespace
} // namespace setup_test
