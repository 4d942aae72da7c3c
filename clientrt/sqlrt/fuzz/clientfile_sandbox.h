// For fuzz targets whose replies reach the client-file transfer: every file a transfer
// opens becomes a fresh file in memory of a fixed size, whatever path the input names, so
// that no input touches the disk and no position it names makes a read long.
#ifndef CLIENTRT_SQLRT_FUZZ_CLIENTFILE_SANDBOX_H
#define CLIENTRT_SQLRT_FUZZ_CLIENTFILE_SANDBOX_H

#include "sqlrt/sqli_clientfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz_sandbox {

constexpr off_t file_size = 64 << 10;

inline int open_in_memory(const char *, int, int)
{
    const int fd = ::memfd_create("clientfile", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, file_size) != 0 || ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Called once, before the first input.
inline void client_files_in_memory() { sqli_cfile_open = open_in_memory; }

} // namespace fuzz_sandbox

#endif
