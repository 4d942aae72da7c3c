/* The transaction coordinator's interfaces as a resource manager sees them, in the slot order
   of the coordinator's SDK, with their identifiers and result codes; the helper library
   ("xolehlp.dll", found by the loader's name rule) exports DtcGetTransactionManager.  The
   stand-in coordinator of this platform (platform/dtc/) implements them; its test side
   begins transactions and drives their outcome through the resource managers' callbacks.
   Results are 32-bit HRESULTs, BOOL and LONG 32-bit, DWORD 32-bit unsigned. */
#ifndef PLATFORM_DTC_H
#define PLATFORM_DTC_H

#include <stdint.h>

#include "platform/com_decl.h"
#include "xa.h"

#ifdef __cplusplus

constexpr int32_t DTC_S_OK = 0;
constexpr int32_t DTC_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t DTC_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr int32_t DTC_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DTC_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr int32_t XACT_S_SINGLEPHASE = 0x0004D009;
constexpr int32_t XACT_E_TMNOTAVAILABLE = static_cast<int32_t>(0x8004D01Bu);

/* A unit of work and a reason: 16 bytes. */
struct BOID {
    unsigned char rgb[16];
};
typedef BOID XACTUOW;

static constexpr GUID IID_ITransaction = {0x0fb15084u, 0xaf41u, 0x11ceu, {0xbd, 0x2b, 0x20, 0x4c, 0x4f, 0x4f, 0x50, 0x20}};
static constexpr GUID IID_ITransactionEnlistmentAsync = {0x0fb15081u, 0xaf41u, 0x11ceu,
                                                         {0xbd, 0x2b, 0x20, 0x4c, 0x4f, 0x4f, 0x50, 0x20}};
static constexpr GUID IID_IResourceManagerFactory = {0x13741d20u, 0x87ebu, 0x11ceu,
                                                     {0x80, 0x81, 0x00, 0x80, 0xc7, 0x58, 0x52, 0x7e}};
static constexpr GUID IID_IResourceManager = {0x13741d21u, 0x87ebu, 0x11ceu, {0x80, 0x81, 0x00, 0x80, 0xc7, 0x58, 0x52, 0x7e}};
static constexpr GUID IID_IResourceManagerSink = {0x0d563181u, 0xdefbu, 0x11ceu,
                                                  {0xae, 0xd1, 0x00, 0xaa, 0x00, 0x51, 0xe2, 0xc4}};
static constexpr GUID IID_ITransactionResourceAsync = {0x69e971f0u, 0x23ceu, 0x11cfu,
                                                       {0xad, 0x60, 0x00, 0xaa, 0x00, 0xa7, 0x4c, 0xcd}};
static constexpr GUID IID_IDtcToXaHelperFactory = {0xa9861610u, 0x304au, 0x11d1u,
                                                   {0x98, 0x13, 0x00, 0xa0, 0xc9, 0x05, 0x41, 0x6e}};
static constexpr GUID IID_IDtcToXaHelper = {0xa9861611u, 0x304au, 0x11d1u, {0x98, 0x13, 0x00, 0xa0, 0xc9, 0x05, 0x41, 0x6e}};

struct ITransaction : IUnknown {
    virtual int32_t Commit(int32_t retaining, uint32_t tc_flags, uint32_t rm_flags) = 0;
    virtual int32_t Abort(BOID *reason, int32_t retaining, int32_t async) = 0;
    virtual int32_t GetTransactionInfo(void *info) = 0;
};

struct ITransactionEnlistmentAsync : IUnknown {
    virtual int32_t PrepareRequestDone(int32_t hr, void *moniker, BOID *reason) = 0;
    virtual int32_t CommitRequestDone(int32_t hr) = 0;
    virtual int32_t AbortRequestDone(int32_t hr) = 0;
};

struct ITransactionResourceAsync : IUnknown {
    virtual int32_t PrepareRequest(int32_t retaining, uint32_t rm_flags, int32_t want_moniker, int32_t single_phase) = 0;
    virtual int32_t CommitRequest(uint32_t rm_flags, XACTUOW *new_uow) = 0;
    virtual int32_t AbortRequest(BOID *reason, int32_t retaining, XACTUOW *new_uow) = 0;
    virtual int32_t TMDown() = 0;
};

struct IResourceManagerSink : IUnknown {
    virtual int32_t TMDown() = 0;
};

struct IResourceManager : IUnknown {
    virtual int32_t Enlist(ITransaction *transaction, ITransactionResourceAsync *resource, XACTUOW *uow,
                           int32_t *isolation, ITransactionEnlistmentAsync **enlistment) = 0;
    virtual int32_t Reenlist(unsigned char *prepare_info, uint32_t size, uint32_t timeout, int32_t *outcome) = 0;
    virtual int32_t ReenlistmentComplete() = 0;
    virtual int32_t GetDistributedTransactionManager(const GUID &iid, void **out) = 0;
};

struct IResourceManagerFactory : IUnknown {
    virtual int32_t Create(GUID *rm_guid, char *rm_name, IResourceManagerSink *sink, IResourceManager **out) = 0;
};

struct IDtcToXaHelper : IUnknown {
    virtual int32_t Close(int32_t recover) = 0;
    virtual int32_t TranslateTridToXid(ITransaction *transaction, GUID *bqual, XID *xid) = 0;
};

struct IDtcToXaHelperFactory : IUnknown {
    virtual int32_t Create(char *open_string, char *library, GUID *rm_guid, IDtcToXaHelper **out) = 0;
};

/* The helper library's entry: the coordinator's object for iid (the resource-manager factory
   among them). */
typedef int32_t (*dtc_get_transaction_manager_fn)(char *host, char *tm_name, const GUID &iid, uint32_t reserved1,
                                                  uint16_t reserved2_size, void *reserved2, void **out);

#endif

#endif
