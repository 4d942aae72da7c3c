// Files the server asks the client to open: their open flags and their size.
#include "platform/crt.h"
#include "util/drv_util.h"

// Translates request bits into open flags and measures an open file. The request bits add up: 0x24
// gives create, write-only, truncate and binary, the last because 0x80 is clear.
int32_t cli_sqfile_oflags(int32_t request)
{
    int32_t flags = 0;
    if ((request & 0x20) != 0 && (request & 0x10) == 0)
        flags |= PLAT_O_CREAT | PLAT_O_WRONLY;
    if ((request & 0x02) != 0)
        flags |= PLAT_O_CREAT | PLAT_O_APPEND;
    if ((request & 0x04) != 0)
        flags |= PLAT_O_CREAT | PLAT_O_TRUNC;
    if ((request & 0x01) != 0)
        flags |= PLAT_O_CREAT | PLAT_O_EXCL;
    flags |= (request & 0x80) != 0 ? PLAT_O_TEXT : PLAT_O_BINARY;
    return flags;
}

int64_t cli_file_size(int fd)
{
    if (fd < 0)
        return -1;
    // The current position is noted first and put back after seeking to the end, so measuring does
    // not disturb later reads or writes.
    const int32_t here = plat_crt_lseek(fd, 0, 1);
    if (here < 0)
        return -1;
    const int32_t end = plat_crt_lseek(fd, 0, 2);
    plat_crt_lseek(fd, here, 0);
    return end;
}
