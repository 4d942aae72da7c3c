// Association objects: creation and release, the handle tests over the process's live
// associations, the connection block, the transport record and the buffer slots.
#include "net/asf_assoc.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "oslib/vlmos.h"

namespace {

// The live associations.  A handle is looked up here before its memory is read, so a handle
// kept after its association was freed is refused instead of read.  Every call on an
// association passes here once; the list is short and held for a few instructions, so a
// spin lock costs less than a mutex.
std::atomic_flag live_flag = ATOMIC_FLAG_INIT;
// Links through live_next, newest first. It is read and changed only while a live_guard exists.
asf_assoc *live_head = nullptr;

// Scoped hold of the spin lock. The acquire on taking and the release on dropping make list
// changes by one thread visible to the next. The lock is not recursive: code that holds a guard
// must not call asf_assoc_valid, asf_assoc_enter or anything else that takes one, or it spins
// forever. That is why is_live, unlink_live and destroy_locked expect the guard to be held
// already.
class live_guard {
public:
    live_guard()
    {
        while (live_flag.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~live_guard() { live_flag.clear(std::memory_order_release); }
    live_guard(const live_guard &) = delete;
    live_guard &operator=(const live_guard &) = delete;
};

size_t conn_state_size = sizeof(void *);   // the connect state's last word: csm call context
size_t conn_session_size = 0;
size_t transport_record_size = sizeof(void *);

// Under the live guard.
bool is_live(const asf_assoc *a)
{
    // Compares addresses without dereferencing a, so a pointer to freed memory can be passed.
    for (asf_assoc *p = live_head; p != nullptr; p = p->live_next)
        if (p == a)
            return true;
    return false;
}

void unlink_live(asf_assoc *a)
{
    // Walks the links rather than the objects, so removing the head needs no special case. An
    // association not on the list changes nothing.
    for (asf_assoc **pp = &live_head; *pp != nullptr; pp = &(*pp)->live_next) {
        if (*pp == a) {
            *pp = a->live_next;
            return;
        }
    }
}

// Frees the one allocation that holds both parts; conn_part2 points into it and is never freed by
// itself. Returning early when unbound makes a second call harmless.
void free_conn_block(asf_assoc *a)
{
    if (a->binding != ASF_BOUND)
        return;
    vlmOS_free(nullptr, a->conn);
    a->conn = nullptr;
    a->conn_part2 = nullptr;
    a->conn_size1 = a->conn_size2 = 0;
    std::memset(a->family, 0, sizeof a->family);
    std::memset(a->transport_name, 0, sizeof a->transport_name);
    a->binding = 0;
}

void free_transport(asf_assoc *a)
{
    // A shared record belongs to the association it was borrowed from, so here only the pointer is
    // dropped.
    if (a->transport != nullptr && a->transport_shared == 0)
        vlmOS_free(nullptr, a->transport);
    a->transport = nullptr;
    a->transport_size = 0;
    a->transport_shared = 0;
}

// Under the live guard, on a live association: everything it owns, then the object.  -1 (and
// the object kept) when its lock cannot be destroyed.
int32_t destroy_locked(asf_assoc *a)
{
    // The only step that can fail comes first, so a failure leaves the association whole and still
    // listed.
    if (vlmOS_mutex_destroy(a->lock) != 0)
        return -1;
    free_conn_block(a);
    free_transport(a);
    unlink_live(a);
    a->magic = 0;
    a->kind = 0;
    a->magic2 = 0;
    a->~asf_assoc();
    vlmOS_free(nullptr, a);
    return 0;
}

// Keeps at most 7 characters and zero-fills the rest, so names are terminated and can be compared
// with memcmp over all 8 bytes. A null name becomes an empty one.
void copy_name(char (&dst)[ASF_NAME_SIZE], const char *src)
{
    std::memset(dst, 0, sizeof dst);
    if (src != nullptr)
        std::strncpy(dst, src, sizeof dst - 1);
}

} // namespace

bool asf_assoc_valid(const asf_assoc *a)
{
    if (a == nullptr || a == reinterpret_cast<const asf_assoc *>(~uintptr_t{0}))
        return false;
    live_guard g;
    // The list test must come first, as it is what permits reading magic. The guard is dropped on
    // return, so a true answer does not keep the association alive; a reference from
    // asf_assoc_enter does.
    return is_live(a) && a->magic == ASF_MAGIC;
}

bool asf_assoc_valid2(const asf_assoc *a)
{
    if (a == nullptr || a == reinterpret_cast<const asf_assoc *>(~uintptr_t{0}))
        return false;
    live_guard g;
    return is_live(a) && a->magic2 == ASF_MAGIC2;
}

bool asf_assoc_enter(asf_assoc *a)
{
    if (a == nullptr || a == reinterpret_cast<const asf_assoc *>(~uintptr_t{0}))
        return false;
    live_guard g;
    if (!is_live(a) || a->magic != ASF_MAGIC || a->ended.load() != 0)
        return false;
    // Counted while the guard is still held, so asf_assoc_leave cannot free the association
    // between the test and the count.
    a->refs.fetch_add(1);
    return true;
}

// Only marks. New calls are refused from here on, and the memory goes when the last reference is
// dropped through asf_assoc_leave.
void asf_assoc_end(asf_assoc *a) { a->ended.store(1); }

void asf_assoc_leave(asf_assoc *a)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (a->refs.fetch_sub(1) != 1 || a->ended.load() == 0)
        return;
    // The last call out of an ended association frees it, unless another call entered in
    // the meantime (that call then frees it when it leaves) or it is gone already.
    live_guard g;
    if (is_live(a) && a->refs.load() == 0)
        destroy_locked(a);
}

asf_assoc *asf_assoc_new(asf_callctl *ctl, int32_t kind, uint8_t *status)
{
    void *mem = vlmOS_alloc(nullptr, sizeof(asf_assoc));
    if (mem == nullptr) {
        asf_nomem(ctl);
        return nullptr;
    }
    // Value-initialisation zeroes the fields, so the association starts unbound, in state
    // ASF_ST_NEW, with no references and not ended.
    auto *a = new (mem) asf_assoc();
    if (vlmOS_mutex_create(&a->lock, "asf_assoc", 0) != 0) {
        // Undone by hand, since destroy_locked would need a lock to destroy and the object is not
        // listed yet.
        a->~asf_assoc();
        vlmOS_free(nullptr, mem);
        asf_nomem(ctl);
        return nullptr;
    }
    a->magic = ASF_MAGIC;
    a->magic2 = ASF_MAGIC2;
    a->kind = kind;
    a->status = status != nullptr ? status : a->default_status;
    a->st.kind = kind;
    a->st.status = a->status;
    a->st.self = a;
    a->st_size = static_cast<int32_t>(sizeof a->st);
    {
        live_guard g;
        // Listed last, once the magics, status and lock are set, so no other thread can find a
        // half-built association.
        a->live_next = live_head;
        live_head = a;
    }
    if (ctl != nullptr) {
        ctl->asfcode = 0;
        ctl->oserr = 0;
    }
    return a;
}

// Frees at once without looking at refs, unlike asf_assoc_leave. Returns -1 for a stale handle or
// when the lock cannot be destroyed.
int32_t asf_assoc_free(asf_assoc *a)
{
    if (a == nullptr)
        return -1;
    live_guard g;
    if (!is_live(a) || a->magic != ASF_MAGIC)
        return -1;
    return destroy_locked(a);
}

int32_t asf_assoc_kind(asf_assoc *a, uint8_t **status)
{
    if (!asf_assoc_valid(a))
        return -1;
    if (status != nullptr)
        *status = a->status;
    return a->kind;
}

void asf_conn_layout_set(size_t state_size, size_t session_size, size_t transport_size)
{
    // At least one pointer wide, because asf_assoc_conn_init clears the last pointer-sized word of
    // this part; a smaller size would place that word before the block. New sizes apply to later
    // allocations, while existing blocks keep the sizes stored in their association.
    conn_state_size = state_size < sizeof(void *) ? sizeof(void *) : state_size;
    conn_session_size = session_size;
    transport_record_size = transport_size == 0 ? sizeof(void *) : transport_size;
}

// Binds the association in ctl->ascid to a family and transport. A bound one is refused unless
// rebind is set; then the same names reuse the block, zeroed, and different names replace it.
int32_t asf_assoc_conn_init(asf_callctl *ctl, int32_t rebind, const char *family,
                            const char *transport)
{
    asf_assoc *a = ctl->ascid;
    if (!asf_assoc_valid2(a))
        return asf_fail(ctl, ASF_E_NOASSOC);
    char fam[ASF_NAME_SIZE];
    char tra[ASF_NAME_SIZE];
    // Copied before anything is freed, since free_conn_block wipes the association's own names,
    // which the caller may have passed in.
    copy_name(fam, family);
    copy_name(tra, transport);
    void *block = nullptr;
    size_t size1 = conn_state_size;
    size_t size2 = conn_session_size;
    if (a->binding == ASF_BOUND) {
        if (rebind == 0)
            return asf_fail(ctl, -1);
        if (std::memcmp(fam, a->family, ASF_NAME_SIZE) == 0 &&
            std::memcmp(tra, a->transport_name, ASF_NAME_SIZE) == 0) {
            block = a->conn;
            // The reused block keeps the sizes it was allocated with, even if the layout has been
            // set again since.
            size1 = a->conn_size1;
            size2 = a->conn_size2;
            std::memset(block, 0, size1 + size2);
        } else {
            free_conn_block(a);
        }
    }
    // Reached when unbound or when the names changed. In the second case the old block is already
    // gone, so a failed allocation leaves the association unbound.
    if (block == nullptr) {
        block = vlmOS_alloc(nullptr, size1 + size2);
        if (block == nullptr)
            return asf_nomem(ctl);
    }
    a->conn = block;
    // The connect state's last word holds the communication-support call context.
    std::memset(static_cast<char *>(block) + size1 - sizeof(void *), 0, sizeof(void *));
    a->conn_size1 = size1;
    a->conn_size2 = size2;
    // With a state size of 200 and a session size of 300, the block has 500 bytes, the session
    // record starts at offset 200, and with 8-byte pointers the word cleared above is at 192.
    a->conn_part2 = static_cast<char *>(block) + size1;
    free_transport(a);
    // The slots are only emptied; the buffers themselves are not freed here.
    for (rscbufctl *&b : a->bufs)
        b = nullptr;
    std::memcpy(a->family, fam, ASF_NAME_SIZE);
    std::memcpy(a->transport_name, tra, ASF_NAME_SIZE);
    a->binding = ASF_BOUND;
    ctl->asfcode = 0;
    return 0;
}

int32_t asf_assoc_conn_free(asf_assoc *a)
{
    if (!asf_assoc_valid2(a))
        return -1;
    free_conn_block(a);
    return 0;
}

int32_t asf_assoc_transport_alloc(asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    if (!asf_assoc_valid2(a))
        return asf_fail(ctl, ASF_E_NOASSOC);
    void *t = vlmOS_alloc(nullptr, transport_record_size);
    if (t == nullptr)
        return asf_nomem(ctl);
    // The old record is released only after the new one is allocated, so running out of memory
    // leaves the association as it was.
    free_transport(a);
    a->transport = t;
    a->transport_size = transport_record_size;
    return 0;
}

int32_t asf_assoc_transport_free(asf_assoc *a)
{
    if (!asf_assoc_valid2(a))
        return -1;
    free_transport(a);
    return 0;
}

// Lends the source's record to the target. No count is kept, so the source must keep its record
// for as long as the target uses it.
int32_t asf_assoc_transport_share(asf_assoc *source, asf_assoc *target)
{
    if (!asf_assoc_valid2(source) || source->transport == nullptr || !asf_assoc_valid2(target))
        return -1;
    free_transport(target);
    target->transport = source->transport;
    target->transport_size = source->transport_size;
    target->transport_shared = 1;
    return 0;
}

void asf_buf_reset(rscbufctl *b)
{
    // With lbuff 8192 and p_offset 10, p is buff + 10 and size is 8182.
    b->p = b->buff + b->p_offset;
    b->size = b->lbuff - b->p_offset;
}

namespace {

// The slot the flags name, or -1 when they name no side.
int slot_of(int32_t flags)
{
    // The second pair of slots lies two above the first: SEND with SECOND gives 2, RECV with
    // SECOND gives 3. When both sides are named, send wins.
    int second = (flags & ASF_BUF_SECOND) != 0 ? 2 : 0;
    if ((flags & ASF_BUF_SEND) != 0)
        return ASF_SLOT_SEND + second;
    if ((flags & ASF_BUF_RECV) != 0)
        return ASF_SLOT_RECV + second;
    return -1;
}

} // namespace

int32_t asf_assoc_buf_park(asf_assoc *a, int32_t flags, rscbufctl *buf)
{
    int slot = slot_of(flags);
    // An occupied slot is refused rather than overwritten, so a parked buffer is not lost.
    if (slot < 0 || buf == nullptr || !asf_assoc_valid2(a) || a->bufs[slot] != nullptr)
        return -1;
    // A send buffer is parked empty and ready to fill. A receive buffer keeps p and size, which
    // describe data still to be read.
    if ((flags & ASF_BUF_SEND) != 0)
        asf_buf_reset(buf);
    a->bufs[slot] = buf;
    return 0;
}

int32_t asf_assoc_buf_take(asf_assoc *a, int32_t flags, rscbufctl **out)
{
    int slot = slot_of(flags);
    if (slot < 0 || out == nullptr || !asf_assoc_valid2(a) || a->bufs[slot] == nullptr)
        return -1;
    *out = a->bufs[slot];
    // With ASF_BUF_PEEK the buffer stays parked and the caller just sees it; otherwise the slot is
    // emptied for the next park.
    if ((flags & ASF_BUF_PEEK) == 0)
        a->bufs[slot] = nullptr;
    return 0;
}

// The copy comes from vlmOS_alloc and must be released with vlmOS_free. Null means either null
// text or no memory.
char *asf_strdup(int32_t, const char *text)
{
    if (text == nullptr)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(vlmOS_alloc(nullptr, n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

// Always returns -1, so callers can set the code and return in one statement. oserr is left as it
// was.
int32_t asf_fail(asf_callctl *ctl, int32_t code)
{
    if (ctl != nullptr)
        ctl->asfcode = code;
    return -1;
}

int32_t asf_nomem(asf_callctl *ctl)
{
    if (ctl != nullptr) {
        ctl->asfcode = ASF_E_NOMEM;
        ctl->oserr = 12;
    }
    return -1;
}
