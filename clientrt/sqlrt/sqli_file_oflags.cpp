// The open flags of a client file that the server asks the client to open (SQ_FILE).  Text
// mode means nothing on this platform: files are always opened binary.  A file opened
// read only is not truncated.
#include "sqlrt/sqli_bind.h"

#include <fcntl.h>

namespace {

enum : int32_t {
    srv_exclusive = 0x01,
    srv_append = 0x02,
    srv_truncate = 0x04,
    srv_readwrite = 0x08,
    srv_read = 0x10,
    srv_write = 0x20
};

} // namespace

int32_t sqli_file_oflags(int32_t mode)
{
    int32_t flags = O_RDONLY;
    if ((mode & srv_read) != 0)
        flags = O_RDONLY;
    else if ((mode & srv_write) != 0)
        flags = O_WRONLY | O_CREAT;
    else if ((mode & srv_readwrite) != 0)
        flags = O_RDWR | O_CREAT;
    if ((mode & srv_append) != 0)
        flags |= O_APPEND | O_CREAT;
    // A file opened to be read is never truncated by it (the system would do so).
    if ((mode & srv_truncate) != 0)
        flags |= (flags & O_ACCMODE) == O_RDONLY ? O_CREAT : O_TRUNC | O_CREAT;
    if ((mode & srv_exclusive) != 0)
        flags |= O_EXCL | O_CREAT;
    return flags;
}
