// The tail functions through which a module chain reaches its association: a write through
// the session layer's send that can be resumed after an interruption, a read through its
// receive, and the flush that marks a buffer of the association consumed.
#include <cstring>

#include "net/asf_assoc.h"
#include "net/asfc_state.h"
#include "net/csm_chain.h"
#include "oslib/vlmos.h"

namespace {

// The session packet header needs room in front of the data when the session is framed:
// the data is then copied behind that room, into a scratch area the tail keeps.
struct tail_scratch {
    rscbufctl rec;
    int32_t size;
};

bool tail_framed(asf_callctl *ctl)
{
    sl_session *s = ctl != nullptr ? sl_session_of(ctl->ascid) : nullptr;
    return s != nullptr && (s->flags & SL_FRAMED) != 0;
}

} // namespace

int32_t csm_tail_write(csm_tailio *io, csm_buffer *buf)
{
    if (io == nullptr || buf == nullptr)
        return -1;
    if (buf->length == 0 || buf->data == nullptr)
        return 0;
    const char *data = static_cast<const char *>(buf->data);
    const auto len = static_cast<int32_t>(buf->length);
    const char *from = data;
    int32_t n = len;
    const bool resumed = io->state == CSM_TAIL_INTERRUPTED;
    if (resumed) {
        // The remembered area must be the rest of this buffer: a buffer that starts after
        // the remembered position while covering its end is another one.
        if (io->position < data && data + len >= io->position + io->remaining) {
            io->state = CSM_TAIL_FAILED;
            if (io->ctl != nullptr)
                io->ctl->asfcode = CSM_E_OTHER_BUFFER;
            return -1;
        }
        from = io->position;
        n = io->remaining;
    }
    asf_callctl *ctl = io->ctl;
    rscbufctl own{};
    rscbufctl *rec = &own;
    auto *scratch = static_cast<tail_scratch *>(io->scratch);
    const bool framed = tail_framed(ctl);
    if (framed) {
        // A resumed framed write goes on with the packet the session layer began.
        if (!resumed || scratch == nullptr) {
            const int32_t need = n + SL_HEADER_SIZE;
            if (scratch == nullptr || scratch->size < need) {
                if (scratch != nullptr)
                    vlmOS_free(nullptr, scratch->rec.buff);
                else
                    scratch = static_cast<tail_scratch *>(vlmOS_alloc(nullptr, sizeof(tail_scratch)));
                if (scratch == nullptr) {
                    io->state = CSM_TAIL_FAILED;
                    return -1;
                }
                io->scratch = scratch;
                scratch->rec.buff = static_cast<char *>(vlmOS_alloc(nullptr, static_cast<size_t>(need)));
                scratch->size = scratch->rec.buff != nullptr ? need : 0;
                if (scratch->rec.buff == nullptr) {
                    io->state = CSM_TAIL_FAILED;
                    return -1;
                }
            }
            scratch->rec.p = scratch->rec.buff + SL_HEADER_SIZE;
            std::memcpy(scratch->rec.p, from, static_cast<size_t>(n));
            scratch->rec.size = n;
            scratch->rec.lbuff = scratch->size;
            scratch->rec.p_offset = SL_HEADER_SIZE;
            scratch->rec.type = -2;
        }
        rec = &scratch->rec;
    } else {
        own.p = own.buff = const_cast<char *>(from);
        own.size = own.lbuff = n;
        own.type = -2;
    }
    const char *start = rec->p;
    if (asfc_lower_get()->send(ctl, rec) == 0) {
        io->state = CSM_TAIL_WRITTEN;
        io->position = nullptr;
        io->remaining = 0;
        return len;
    }
    if (ctl != nullptr && ctl->asfcode == ASF_TIMEDOUT) {
        // What went out is known by how far the record's data moved on.
        int32_t done = static_cast<int32_t>(rec->p - (framed ? start : from));
        done = done < 0 ? 0 : (done > n ? n : done);
        io->state = CSM_TAIL_INTERRUPTED;
        io->position = from + done;
        io->remaining = n - done;
        return static_cast<int32_t>(from - data) + done;
    }
    io->state = CSM_TAIL_FAILED;
    return -1;
}

int32_t csm_tail_read(csm_tailio *io, csm_buffer **buf)
{
    if (io == nullptr || buf == nullptr)
        return -1;
    *buf = nullptr;
    rscbufctl *in = nullptr;
    if (asfc_lower_get()->receive(io->ctl, &in) != 0 || in == nullptr || in->p == nullptr)
        return -1;
    io->in.data = in->p;
    io->in.length = static_cast<uint32_t>(in->size > 0 ? in->size : 0);
    *buf = &io->in;
    return static_cast<int32_t>(io->in.length);
}

int32_t csm_tail_flush(csm_tailio *, csm_buffer *buf)
{
    if (buf == nullptr)
        return -1;
    buf->length = 0;
    return 1;
}

void csm_tail_release(csm_tailio *io)
{
    auto *scratch = io != nullptr ? static_cast<tail_scratch *>(io->scratch) : nullptr;
    if (scratch == nullptr)
        return;
    vlmOS_free(nullptr, scratch->rec.buff);
    vlmOS_free(nullptr, scratch);
    io->scratch = nullptr;
}
