/* The object-model conventions the C++ and OLE DB layers share, as declarations only (no
   run time behind them): the 16-byte interface identifier, IUnknown's published identifier
   and the three-slot IUnknown every interface begins with.  Results and counts are 32-bit
   (a Win32 HRESULT and ULONG). */
#ifndef PLATFORM_COM_DECL_H
#define PLATFORM_COM_DECL_H

#include <stdint.h>

typedef struct plat_guid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;

/* {00000000-0000-0000-C000-000000000046} */
#define PLAT_IID_IUNKNOWN_INIT {0x00000000u, 0x0000u, 0x0000u, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}

#ifdef __cplusplus
static constexpr GUID IID_IUnknown = PLAT_IID_IUNKNOWN_INIT;

inline bool plat_guid_equal(const GUID &a, const GUID &b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

/* QueryInterface's 32-bit result is 0 when the interface was found. */
struct IUnknown {
    virtual int32_t QueryInterface(const GUID &iid, void **out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};
#endif

#endif
