// Keeping the previous runtime library: the file in the compatibility library's place is
// judged by its dynamic symbols, never loaded (loading runs its code, here as root), and
// when it is the previous runtime its bytes, the ones judged, are copied beside it.  The
// copy is written under a temporary name and renamed into place with the original's mode,
// so that the copy's name never holds half a file.
#include "elf_exports.h"
#include "setup_internal.h"
#include "setupsteps.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *library = "lib/libclientrt07.so";
constexpr const char *library_copy = "lib/libclientrt07.72x";
constexpr const char *marker = "ThisIsTMDll";
// A runtime library is a few megabytes; a file larger than this is no library of ours.
constexpr off_t library_size_max = off_t{256} << 20;

// Reads exactly size bytes, the whole file, from fd (which it closes).
bool read_whole(int fd, off_t size, std::vector<uint8_t> &bytes)
{
    FILE *in = fdopen(fd, "rb");
    if (in == nullptr) {
        close(fd);
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    bool ok = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size() &&
              std::fgetc(in) == EOF && !std::ferror(in);
    std::fclose(in);
    return ok;
}

// Writes bytes to `to` by way of a new file beside it: true when the copy is in place.
bool place_copy(const std::string &to, const std::vector<uint8_t> &bytes, mode_t mode)
{
    std::string temp = to + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    FILE *out = fdopen(fd, "wb");
    bool ok = out != nullptr && fchmod(fd, mode & 0777) == 0 &&
              std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
              std::fflush(out) == 0 && fsync(fd) == 0;
    ok = (out != nullptr ? std::fclose(out) : close(fd)) == 0 && ok;
    ok = ok && rename(temp.c_str(), to.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

} // namespace

extern "C" uint32_t CACheckInterfaceModuleDll(uint32_t install)
{
    std::string dir;
    if (setup::read_property(install, "CustomActionData", dir) != 0) {
        setup::show_error("Could not read Install Directory Path");
        dir.clear();
    }
    std::string path = setup::under(dir, library);
    if (path.empty()) {
        // Without an absolute directory there is nothing this action may touch.
        if (!dir.empty())
            setup::show_error(setup::not_absolute_text);
        return 0;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st;
    std::vector<uint8_t> bytes;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > library_size_max) {
        close(fd);
        return 0;
    }
    bool readable = read_whole(fd, st.st_size, bytes);
    if (!readable || setup::find_elf_export(bytes, marker) != setup::elf_export::absent)
        return 0;
    if (!place_copy(setup::under(dir, library_copy), bytes, st.st_mode))
        setup::show_error("Could not copy lib/libclientrt07.so to lib/libclientrt07.72x");
    return 0;
}
