// Removing the files an installation leaves behind.  The location comes from the product's
// registration; below it, each leftover is reached folder by folder without following a
// link (a link on the way is passed over: what it leads to is not the installation's), and
// only a regular file, or a link itself, is removed.
#include "setup_internal.h"
#include "setupsteps.h"

#include "platform/installer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class removal { gone, passed_over, failed };

class dir_fd {
public:
    explicit dir_fd(int fd) : fd_(fd) {}
    dir_fd(const dir_fd &) = delete;
    dir_fd &operator=(const dir_fd &) = delete;
    ~dir_fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Removes `rel` (folders joined by '/') below the open folder `base`.
removal remove_below(int base, std::string_view rel)
{
    dir_fd dir(fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (dir.get() < 0)
        return removal::failed;
    size_t slash;
    while ((slash = rel.find('/')) != std::string_view::npos) {
        std::string part(rel.substr(0, slash));
        rel.remove_prefix(slash + 1);
        int next = openat(dir.get(), part.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            // Missing, a link, or no folder: the leftover is not there to remove.
            return removal::passed_over;
        dir.reset(next);
    }
    std::string last(rel);
    struct stat st;
    if (fstatat(dir.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? removal::passed_over : removal::failed;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return removal::failed;
    return unlinkat(dir.get(), last.c_str(), 0) == 0 || errno == ENOENT ? removal::gone
                                                                         : removal::failed;
}

const char *location_error_text(uint32_t error)
{
    switch (error) {
    case PLAT_MSI_INVALID_PARAMETER:
        return "An invalid parameter was passed to the function";
    case PLAT_MSI_MORE_DATA:
        return "A buffer is too small to hold the requested data";
    case PLAT_MSI_UNKNOWN_PRODUCT:
        return "The product is unadvertised or uninstalled";
    case PLAT_MSI_UNKNOWN_PROPERTY:
        return "The property is unrecognized";
    case PLAT_MSI_BAD_CONFIGURATION:
        return "The configuration data is corrupt";
    default:
        return nullptr;
    }
}

} // namespace

extern "C" uint32_t CARemoveRemainingFiles(uint32_t install)
{
    std::string code;
    if (uint32_t rc = setup::read_property(install, "ProductCode", code); rc != 0) {
        if (const char *text = setup::property_error_text(rc))
            setup::show_error(text);
        return rc;
    }
    if (plat_msi_query_product_state(code.c_str()) == PLAT_MSI_STATE_ADVERTISED)
        return 0;

    char buf[setup::property_size];
    uint32_t len = sizeof buf;
    if (uint32_t rc = plat_msi_get_product_info(code.c_str(), "InstallLocation", buf, &len);
        rc != 0) {
        if (const char *text = location_error_text(rc))
            setup::show_error(text);
        return setup::failed_step;
    }
    std::string location(buf, len);
    if (setup::under(location, "").empty()) {
        setup::show_error(setup::not_absolute_text);
        return setup::failed_step;
    }
    dir_fd base(open(location.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.get() < 0) {
        // No installation folder: nothing is left in it.
        if (errno == ENOENT)
            return 0;
        setup::show_error("Could not remove file");
        return setup::failed_step;
    }
    for (const char *rel : setup::leftover_files()) {
        if (remove_below(base.get(), rel) == removal::failed) {
            setup::show_error("Could not remove file");
            return setup::failed_step;
        }
    }
    return 0;
}
