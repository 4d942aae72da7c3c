// Property reads, message boxes and paths for the actions.
#include "setup_internal.h"

#include "platform/installer.h"
#include "platform/msgbox.h"

#include <vector>

namespace setup {

namespace {
// Wraps the installer's property query and the platform's message box for the actions, and joins
// paths below a directory. An action reads a property, may turn a failing code into text, and
// shows that text in a box. Nothing is kept between calls.
constexpr uint32_t icon_error = 0x10;
constexpr uint32_t icon_information = 0x40;
} // namespace

uint32_t read_property(uint32_t install, const char *name, std::string &value, uint32_t size)
{
    std::vector<char> buf(size, '\0');
    uint32_t len = size;
    uint32_t rc = plat_msi_get_property(install, name, buf.data(), &len);
    // On success len holds the value's length without its NUL; on failure value is emptied, so no
    // earlier content survives.
    value = rc == PLAT_MSI_SUCCESS ? std::string(buf.data(), len) : std::string();
    return rc;
}

const char *property_error_text(uint32_t error)
{
    switch (error) {
    case PLAT_MSI_INVALID_HANDLE:
        return "An invalid or inactive handle was supplied.";
    case PLAT_MSI_INVALID_PARAMETER:
        return "An invalid parameter was passed to the function.";
    case PLAT_MSI_MORE_DATA:
        return "A buffer was too small to hold the entire value.";
    default:
        return nullptr;
    }
}

// The owner is the foreground window; the stand-in has none.
void show_error(const char *text)
{
    plat_message_box(nullptr, text, "Setup Error", PLAT_MB_OK | icon_error);
}

void show_notice(const char *caption, const char *text)
{
    plat_message_box(nullptr, text, caption, PLAT_MB_OK | icon_information);
}

std::string under(std::string_view dir, std::string_view rel)
{
    if (dir.empty() || dir.front() != '/')
        return {};
    std::string path(dir);
    if (path.back() != '/')
        path += '/';
    // Both "/opt/kit" and "/opt/kit/" joined with "lib/a" give "/opt/kit/lib/a"; an empty rel
    // leaves the closing '/'.
    path += rel;
    return path;
}

} // namespace setup
