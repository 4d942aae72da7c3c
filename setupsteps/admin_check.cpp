// The rights check: root installs for everyone; anyone else is told that the installation
// will be their own.
#include "setup_internal.h"
#include "setupsteps.h"

// Reads AdminUser first and ends there when it is non-empty; otherwise reads Version9X and shows
// the notice only when that is empty too. A failed first read gives failed_step, while a failed
// second read hands back the installer's own code.
extern "C" uint32_t CACheckAdminUser(uint32_t install)
{
    std::string admin;
    if (setup::read_property(install, "AdminUser", admin) != 0) {
        setup::show_error("Could not determine if current user has Administrator priviledges");
        return setup::failed_step;
    }
    if (!admin.empty())
        return 0;
    std::string version9x;
    // Room for four characters and the NUL.
    constexpr uint32_t version9x_size = 5;
    uint32_t rc = setup::read_property(install, "Version9X", version9x, version9x_size);
    if (rc != 0) {
        // A code without a text is still returned, but no box appears.
        if (const char *text = setup::property_error_text(rc))
            setup::show_error(text);
        return rc;
    }
    if (version9x.empty())
        setup::show_notice("Velmorta Corekit",
                           "You are not an Administrator.If you continue the Installation then "
                           "the Installation will be specific to you and all the settings will "
                           "be stored in your Local Profile.");
    return 0;
}
