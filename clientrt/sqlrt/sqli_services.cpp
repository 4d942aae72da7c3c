// The field I/O entry points for sibling libraries: each works on the calling thread's
// current connection, and without a thread block or current connection answers -1 and
// touches nothing.
#include "core/tcb.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqliapi.h"

namespace {

sqli_iobuf *service_iobuf() { return sqli_cur_iobuf(rt_check_sqli()); }

// A caller's count with its bytes: usable when not negative and, when above 0, the bytes
// are given.
bool service_count_ok(const void *bytes, int32_t count)
{
    return count >= 0 && (count == 0 || bytes != nullptr);
}

} // namespace

extern "C" {

VLM_API int32_t service2(void)
{
    sqli_iobuf *io = service_iobuf();
    return io != nullptr ? sqli_getshort(io) : -1;
}

VLM_API int32_t service3(void)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr)
        return -1;
    return sqli_flush(io) == 0 ? 0 : -1;
}

VLM_API int32_t service4(const void *bytes, int32_t count)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr || !service_count_ok(bytes, count))
        return -1;
    sqli_write(bytes, static_cast<size_t>(count), io);
    return 0;
}

VLM_API int32_t service5(int32_t value)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr)
        return -1;
    sqli_putushort(value, io);
    return 0;
}

VLM_API int32_t service6(int32_t value)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr)
        return -1;
    sqli_putshort(value, io);
    return 0;
}

VLM_API int32_t service8(void *target, int32_t count)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr || !service_count_ok(target, count))
        return -1;
    sqli_getbytes(target, static_cast<size_t>(count), io);
    return 0;
}

VLM_API int32_t service9(void)
{
    sqli_iobuf *io = service_iobuf();
    return io != nullptr ? sqli_getlong(io) : -1;
}

VLM_API int32_t service10(int32_t count)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr || count < 0)
        return -1;
    sqli_skipshorts(count, io);
    return 0;
}

VLM_API int32_t service11(int32_t count)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr || count < 0)
        return -1;
    sqli_skip(count, io);
    return 0;
}

VLM_API int32_t service12(const void *bytes, int32_t count)
{
    sqli_iobuf *io = service_iobuf();
    if (io == nullptr || !service_count_ok(bytes, count))
        return -1;
    sqli_putbytes(bytes, static_cast<size_t>(count), io);
    return 0;
}

} // extern "C"
