// The module chain: its objects and their frame stacks, building a chain from the module
// list, the pump that moves buffers through the established modules, the send and receive
// paths, giving buffers back and freeing a chain.
#include "net/csm_chain.h"

#include "net/asf_assoc.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

#include <cstdio>
#include <cstring>

namespace {

const csm_memory_services *chain_mem() { return csm_services_get()->memory; }

// Directions of a pump.
constexpr int32_t toward_head = CSM_BACKWARD;
// The object list runs from HEAD (first) through the modules to TAIL (last). Sending walks it
// backward and wraps, receiving walks it forward and unwraps.
constexpr int32_t toward_tail = CSM_FORWARD;

// A buffer a module made and has not yet been handed back, with its maker.
struct lent_buffer {
    // Both fields must match when a buffer comes back, so a buffer cannot be returned to a module
    // that did not make it.
    csm_buffer *buf;
    csm_obj *owner;
};

} // namespace

// ---- objects and frames (shared with the handshake file through the functions below)

csm_frame *csm_top(const csm_obj *o)
{
    return static_cast<csm_frame *>(csm_stack_top(o->frames));
}

// The flag out is inverted: 0 means the frame holds an output to take, 1 that there is nothing to
// take. An in of 1 means the module has more output to give from the input it already holds, and a
// call of 1 that more input is needed.
void csm_set_frame(csm_frame *f, int32_t call, int32_t out, int32_t in)
{
    f->call = call;
    f->out = out;
    f->in = in;
}

// A fresh frame on the object: -14501 when memory runs out.  keep_output carries the
// current output over.
int32_t csm_push(csm_obj *o, bool keep_output, csm_error *err)
{
    csm_frame *old = csm_top(o);
    csm_frame *f = csm_frame_new();
    if (f == nullptr)
        return csm_error_set(err, CSM_E_NOMEM);
    // Just the pointers are copied, so for a moment two frames name the same buffer. The caller
    // has to clear the output of one of them.
    if (keep_output && old != nullptr) {
        f->output = old->output;
        f->giver = old->giver;
    }
    // The push returns the new depth, so a negative value alone is a failure. The frame is not on
    // the stack then and is freed here.
    if (csm_stack_push(o->frames, f) < 0) {
        csm_frame_free(f);
        return csm_error_set(err, CSM_E_NOMEM);
    }
    ++o->depth;
    return 0;
}

// Takes the top frame off, never the last one.
void csm_pop(csm_obj *o)
{
    // The bottom frame has to stay, because the pump and the send and receive paths use the result
    // of csm_top without a null check.
    if (o->depth <= 1)
        return;
    csm_frame_free(static_cast<csm_frame *>(csm_stack_pop(o->frames)));
    --o->depth;
}

static csm_obj *chain_obj_new(csm_chain *c, int32_t kind, csm_entry *entry)
{
    auto *o = static_cast<csm_obj *>(chain_mem()->mem_alloc(sizeof(csm_obj)));
    if (o == nullptr)
        return nullptr;
    o->kind = kind;
    o->entry = entry;
    o->chain = c;
    o->status.state = 1;
    o->frames = csm_stack_new();
    csm_frame *f = csm_frame_new();
    // The object starts with one frame, which csm_pop will not remove. When this fails the stack
    // is still empty, which csm_stack_free needs in order to free it.
    if (o->frames == nullptr || f == nullptr || csm_stack_push(o->frames, f) < 0) {
        csm_frame_free(f);
        csm_stack_free(o->frames);
        chain_mem()->mem_free(o);
        return nullptr;
    }
    o->depth = 1;
    return o;
}

static void chain_obj_free(csm_obj *o)
{
    if (o == nullptr)
        return;
    chain_mem()->mem_free(o->conn_options);
    // The frames go first: csm_stack_free refuses a stack that still holds items.
    csm_stack_pop_all(o->frames, [](void *f) { csm_frame_free(static_cast<csm_frame *>(f)); });
    csm_stack_free(o->frames);
    chain_mem()->mem_free(o);
}

// Searches by address and gives null for an object that is not in the list, such as TAIL while the
// chain is still being built.
static csm_node *chain_node_of(const csm_chain *c, const csm_obj *o)
{
    for (csm_node *n = c->objects->first; n != nullptr; n = n->next)
        if (n->item == o)
            return n;
    return nullptr;
}

static csm_node *chain_step(csm_node *n, int32_t dir) { return dir == toward_head ? n->prev : n->next; }

// ---- buffers

// Remembers a buffer a module produced, so that it goes back to that module once only.
int32_t csm_lend(csm_chain *c, csm_obj *owner, csm_buffer *buf, csm_error *err)
{
    // Buffers of HEAD and TAIL are not recorded, since csm_give_back sends those to the flush
    // function and has no need to look them up.
    if (buf == nullptr || owner->kind != CSM_OBJ_MODULE)
        return 0;
    auto *l = static_cast<lent_buffer *>(chain_mem()->mem_alloc(sizeof(lent_buffer)));
    if (l == nullptr || csm_list_append(c->lent, l) != 0) {
        chain_mem()->mem_free(l);
        return csm_error_set(err, CSM_E_NOMEM);
    }
    l->buf = buf;
    l->owner = owner;
    return 0;
}

// Gives buf back to giver: a module frees it, HEAD and TAIL flush it through the tail.
int32_t csm_give_back(csm_chain *c, csm_obj *giver, csm_buffer *buf, csm_error *err)
{
    if (giver == nullptr)
        return csm_error_set(err, CSM_E_NOGIVER);
    // The ends own no module that could free a buffer, so the buffer goes to the tail's flush. A
    // negative result is reported with its value.
    if (giver->kind != CSM_OBJ_MODULE) {
        if (c->io == nullptr || c->io->flush == nullptr)
            return csm_error_set(err, CSM_E_NOFLUSH);
        int32_t r = c->io->flush(c->io, buf);
        if (r < 0)
            return csm_error_set(err, CSM_E_FLUSH, static_cast<long>(r));
        return 0;
    }
    lent_buffer *found = nullptr;
    csm_node *n = c->lent->first;
    for (; n != nullptr; n = n->next) {
        auto *l = static_cast<lent_buffer *>(n->item);
        if (l->buf == buf && l->owner == giver) {
            found = l;
            break;
        }
    }
    // A buffer given back before is never freed a second time.
    if (found == nullptr)
        return csm_error_set(err, CSM_E_NOGIVER);
    // The record goes before the module is called. Should csm_free_buffer fail, a second attempt
    // finds no record and stops with an error instead of freeing the buffer twice.
    csm_list_node_free(c->lent, n);
    chain_mem()->mem_free(found);
    const csm_iface *f = giver->entry->iface;
    // A module without csm_free_buffer is accepted: the record is dropped and the call succeeds.
    if (f->csm_free_buffer != nullptr &&
        f->csm_free_buffer(giver->sec_ctx, buf, &giver->status) != 0)
        return csm_error_from_status(err, &giver->status);
    return 0;
}

// Frees what the modules lent and nobody gave back (a chain that ends half-way).
void csm_give_back_all(csm_chain *c)
{
    // Works from the front until the list is empty and ignores what the modules report. It uses
    // the owners' contexts and status records, so the objects must still exist.
    while (c->lent != nullptr && c->lent->first != nullptr) {
        auto *l = static_cast<lent_buffer *>(c->lent->first->item);
        csm_list_node_free(c->lent, c->lent->first);
        const csm_iface *f = l->owner->entry->iface;
        if (f->csm_free_buffer != nullptr)
            f->csm_free_buffer(l->owner->sec_ctx, l->buf, &l->owner->status);
        chain_mem()->mem_free(l);
    }
}

// ---- HEAD and the tail

int32_t csm_write_head(csm_chain *c, csm_error *err)
{
    csm_frame *h = csm_top(c->head);
    // Having nothing to write counts as success, so callers need not look at HEAD first.
    if (h->out != 0 || h->output == nullptr)
        return 0;
    if (c->io == nullptr || c->io->write == nullptr)
        return csm_error_set(err, CSM_E_NOWRITE);
    // The write must take the whole buffer. Any count other than its length is an error, and the
    // buffer then stays in HEAD's frame.
    int32_t n = c->io->write(c->io, h->output);
    if (n != static_cast<int32_t>(h->output->length))
        return csm_error_set(err, CSM_E_SHORT_WRITE);
    // Buffer and giver are copied and the frame emptied before the buffer is given back, so that
    // the frame never names a buffer that its maker has already freed.
    csm_buffer *b = h->output;
    auto *giver = static_cast<csm_obj *>(h->giver);
    h->output = nullptr;
    h->giver = nullptr;
    h->out = 1;
    return csm_give_back(c, giver, b, err);
}

int32_t csm_read_head(csm_chain *c, csm_error *err)
{
    csm_frame *h = csm_top(c->head);
    // A buffer that HEAD still holds is used up before another one is read.
    if (h->out == 0 && h->output != nullptr)
        return 0;
    if (c->io == nullptr || c->io->read == nullptr)
        return csm_error_set(err, CSM_E_NOREAD);
    csm_buffer *b = nullptr;
    if (c->io->read(c->io, &b) < 0 || b == nullptr)
        return csm_error_set(err, CSM_E_READ);
    h->output = b;
    // HEAD is named as the giver, so giving this buffer back leads to the flush function and not
    // to a module.
    h->giver = c->head;
    csm_set_frame(h, 0, 0, 0);
    return 0;
}

// Flushes HEAD's buffer when it is still HEAD's own (not handed on).
int32_t csm_flush_head(csm_chain *c, csm_error *err)
{
    // Does what csm_write_head does after its write, without sending anything. A missing giver
    // counts as HEAD, so the buffer is flushed.
    csm_frame *h = csm_top(c->head);
    if (h->out != 0 || h->output == nullptr)
        return 0;
    csm_buffer *b = h->output;
    auto *giver = static_cast<csm_obj *>(h->giver);
    h->output = nullptr;
    h->giver = nullptr;
    h->out = 1;
    return csm_give_back(c, giver != nullptr ? giver : c->head, b, err);
}

// ---- the pump

// Fresh frames on every object from the one after o in dir up to the end of the list.
static int32_t chain_push_beyond(csm_chain *c, csm_obj *o, int32_t dir, csm_error *err)
{
    // The new frames hide the state of those objects until chain_pop_beyond uncovers it again; o
    // itself gets none. The direction is remembered in o because the matching pop may happen in a
    // later call.
    for (csm_node *n = chain_step(chain_node_of(c, o), dir); n != nullptr; n = chain_step(n, dir))
        if (csm_push(static_cast<csm_obj *>(n->item), false, err) != 0)
            return -1;
    o->pushed_dir = dir;
    return 0;
}

// Must be called with the direction of the matching push, or other objects would lose their
// frames. Pointers from csm_top to frames on that side are stale afterwards.
static void chain_pop_beyond(csm_chain *c, csm_obj *o, int32_t dir)
{
    for (csm_node *n = chain_step(chain_node_of(c, o), dir); n != nullptr; n = chain_step(n, dir))
        csm_pop(static_cast<csm_obj *>(n->item));
    o->pushed_dir = 0;
}

int32_t csm_pump(csm_chain *c, csm_obj *source, int32_t dir, csm_error *err);

// Having the function is not enough: the service flag for the direction must be set too. Otherwise
// the pump passes the buffer around the module unchanged.
static bool chain_transforms(const csm_obj *o, int32_t dir)
{
    const csm_iface *f = o->entry->iface;
    if (dir == toward_head)
        return f->csm_wrap != nullptr && (o->service_flags & CSM_WRAPS) != 0;
    return f->csm_unwrap != nullptr && (o->service_flags & CSM_UNWRAPS) != 0;
}

// A module in a renegotiation gives its token exchange's input back and returns to its
// frame of before.
static int32_t chain_end_reneg(csm_chain *c, csm_obj *m, csm_error *err)
{
    if (m->phase != CSM_PH_RENEG)
        return 0;
    csm_frame *f = csm_top(m);
    csm_buffer *out = f->output;
    csm_buffer *in = f->input;
    auto *giver = static_cast<csm_obj *>(f->giver);
    // The frame underneath tells whose input this is. If it names the same buffer, that is the
    // data input the module had before the renegotiation, and it must not be given back here.
    csm_frame *below = m->depth > 1 ? static_cast<csm_frame *>(m->frames->top->next->item) : nullptr;
    const bool own_input = below == nullptr || below->input != in;
    // The pop frees the frame, so output, input and giver were read beforehand. The output moves
    // down to the frame that is uncovered, where the pump picks it up.
    csm_pop(m);
    csm_top(m)->output = out;
    m->phase = CSM_PH_UP;
    if (in != nullptr && own_input && giver != nullptr)
        return csm_give_back(c, giver, in, err);
    return 0;
}

// Pumps from source towards HEAD or TAIL up to the first object not established (the
// destination), through every module that transforms in that direction.
int32_t csm_pump(csm_chain *c, csm_obj *source, int32_t dir, csm_error *err)
{
    // Each round carries one buffer from source to dest. src is the object whose frame currently
    // holds the data; it moves on to a module once that module has been handled. A return of 0
    // does not promise that dest got a buffer: its out and in flags tell.
    if (dir != toward_head && dir != toward_tail)
        return csm_error_set(err, CSM_E_DIRECTION);
    csm_node *start = chain_node_of(c, source);
    if (start == nullptr)
        return csm_error_set(err, CSM_E_NOOBJECT);
    // The destination: the first object from the source that is not established.
    csm_obj *dest = nullptr;
    // An object in another phase than CSM_PH_UP ends the walk. This is how a renegotiating module
    // receives its peer's answer: its phase makes it the destination.
    for (csm_node *n = chain_step(start, dir); n != nullptr; n = chain_step(n, dir)) {
        auto *o = static_cast<csm_obj *>(n->item);
        if (o->phase != CSM_PH_UP) {
            dest = o;
            break;
        }
    }
    if (dest == nullptr)
        return csm_error_set(err, CSM_E_NOOBJECT);
    csm_obj *src = source;
    // Tells whether an object after the source, up to and including upto, has more output waiting.
    // The answer goes into the destination's in flag, which makes send and receive pump again.
    auto any_in = [&](csm_obj *upto) {
        for (csm_node *n = chain_step(start, dir); n != nullptr; n = chain_step(n, dir)) {
            auto *o = static_cast<csm_obj *>(n->item);
            if (csm_top(o)->in == 1)
                return 1;
            if (o == upto)
                break;
        }
        return 0;
    };
    for (csm_node *n = chain_step(start, dir); n != nullptr; n = chain_step(n, dir)) {
        auto *m = static_cast<csm_obj *>(n->item);
        csm_frame *s = csm_top(src);
        // The destination is reached. The buffer changes hands by moving the pointer and marking
        // the source empty, and src is kept as giver, so the buffer can later go back to its
        // maker. The call and in flags of dest were set by the modules on the way and stay.
        if (m->phase != CSM_PH_UP) {
            csm_frame *d = csm_top(m);
            if (s->out != 0) {
                d->output = nullptr;
                d->giver = nullptr;
                d->out = 1;
            } else {
                d->output = s->output;
                d->giver = src;
                d->out = 0;
                s->out = 1;
                s->output = nullptr;
            }
            return 0;
        }
        // src stays as it is, so the next object takes the buffer directly from the one before
        // this module.
        if (!chain_transforms(m, dir))
            continue;
        csm_frame *f = csm_top(m);
        // Nothing arrives and nothing is pending, so the module is not called. With in at 1 it is
        // called even without new input, to go on with what it holds.
        if (s->out != 0 && f->in != 1) {
            src = m;
            continue;
        }
    // Both frames are fetched again, because a renegotiation pushes and pops frames before it
    // jumps back here.
    again:
        f = csm_top(m);
        s = csm_top(src);
        // With in at 1 the module keeps the input of its frame, and whatever the source holds has
        // to wait.
        const bool took = f->in != 1;
        if (took)
            f->input = s->output;
        csm_buffer *used = f->input;
        const csm_iface *fi = m->entry->iface;
        m->status = csm_status{};
        // Cleared so that a buffer found here after the call is known to come from this call.
        f->output = nullptr;
        int32_t r = dir == toward_head ? fi->csm_wrap(m->sec_ctx, f->input, &f->output, &m->status)
                                       : fi->csm_unwrap(m->sec_ctx, f->input, &f->output, &m->status);
        // A failure ends the pump, with one exception: a module whose context has ended is closed,
        // and the walk goes on as if it had asked for more input.
        if (r != 0) {
            if (m->status.code != CSM_E_CONTEXT_ENDED)
                return csm_error_from_status(err, &m->status);
            // The module's context has ended: so must every one beyond it.
            for (csm_node *b = chain_step(n, dir); b != nullptr; b = chain_step(b, dir)) {
                auto *o = static_cast<csm_obj *>(b->item);
                if (o->kind != CSM_OBJ_MODULE || o->phase == CSM_PH_CLOSED)
                    continue;
                // A module beyond that still offers a service contradicts the end of this context,
                // so the pump stops with an error.
                if (o->service_flags != 0)
                    return csm_error_set(err, CSM_E_PEER_FLAGS);
                o->phase = CSM_PH_CLOSED;
            }
            m->phase = CSM_PH_CLOSED;
            m->status.state = CSM_STATE_NEED_INPUT;
            f->output = nullptr;
        }
        // Recorded before the output is used, so that csm_chain_destroy can still return it if a
        // later step fails.
        if (f->output != nullptr && csm_lend(c, m, f->output, err) != 0)
            return -1;
        csm_frame *d = csm_top(dest);
        // What the source held goes back to it once the module is done with it.
        auto consume_source = [&]() -> int32_t {
            // Gives the source's buffer back unless the module worked on an older input and the
            // source meanwhile holds a different buffer. That one has not been processed and stays
            // for the next call.
            if (s->out != 0)
                return 0;
            csm_buffer *b = s->output;
            if (!took && b != used)
                return 0;
            s->out = 1;
            s->output = nullptr;
            return b != nullptr ? csm_give_back(c, src, b, err) : 0;
        };
        switch (m->status.state) {
        case CSM_STATE_DONE: {
            // The frame may be popped in here, which is why f is fetched again afterwards.
            if (chain_end_reneg(c, m, err) != 0)
                return -1;
            f = csm_top(m);
            csm_set_frame(f, 0, 0, 0);
            // A saved of 0 means that fresh frames lie on the objects to one side since an earlier
            // state. The exchange is complete, so they come off. The source can be among those
            // objects, so s is fetched again, and its input kept underneath can now be given back.
            if (f->saved == 0) {
                chain_pop_beyond(c, m, m->pushed_dir != 0 ? m->pushed_dir : (dir == toward_head ? toward_tail : toward_head));
                f->saved = 1;
                s = csm_top(src);
            }
            // Read before the source is touched and passed to the destination: if an earlier
            // module is still waiting for input, the caller has to learn of it.
            const int32_t src_call = s->call;
            if (consume_source() != 0)
                return -1;
            d = csm_top(dest);
            d->call = src_call;
            d->out = 0;
            d->in = any_in(m);
            // A module can finish without producing a buffer. The flag keeps the next object from
            // taking a null output.
            if (f->output == nullptr)
                f->out = 1;
            src = m;
            break;
        }
        case CSM_STATE_DONE_MORE:
            if (chain_end_reneg(c, m, err) != 0)
                return -1;
            f = csm_top(m);
            // in at 1 makes the next round call this module with the same input. The source's
            // buffer is therefore not given back yet.
            csm_set_frame(f, 0, 0, 1);
            // The objects on the source side get fresh frames, which hold no output. Their old
            // frames keep the input buffer until CSM_STATE_DONE pops back to them. It is done once
            // per input, since saved then stays 0.
            if (f->saved != 0) {
                if (chain_push_beyond(c, m, dir == toward_head ? toward_tail : toward_head, err) != 0)
                    return -1;
                f->saved = 0;
            }
            csm_set_frame(csm_top(dest), 0, 0, 1);
            if (f->output == nullptr)
                f->out = 1;
            src = m;
            break;
        case CSM_STATE_TOKEN:
        case CSM_STATE_TOKEN_AGAIN: {
            // A handshake token in the data phase: it goes out at once, and for code 3 the
            // peer's answer is read and handed to the module as its next input.
            if (chain_end_reneg(c, m, err) != 0)
                return -1;
            // Kept in a variable because the module's status is no longer consulted for it after
            // the pumps below.
            const int32_t code = m->status.state;
            csm_frame *old = csm_top(m);
            csm_buffer *data_in = old->input;
            // The new frame takes over the token, and the old output is cleared below so that one
            // frame alone holds it. The old frame keeps the data input for the time after the
            // renegotiation.
            if (csm_push(m, true, err) != 0)
                return -1;
            old->output = nullptr;
            f = csm_top(m);
            f->input = data_in;
            f->giver = src;
            // For CSM_STATE_TOKEN_AGAIN in is set to 1, so after the token has gone out the module
            // is called again with the data input it already had.
            csm_set_frame(f, 1, f->output != nullptr ? 0 : 1, code == CSM_STATE_TOKEN_AGAIN ? 1 : 0);
            // Must be set before the pump from HEAD: with the phase still CSM_PH_UP that pump
            // would not stop at this module.
            m->phase = CSM_PH_RENEG;
            // The objects between the module and HEAD work on fresh frames, so the token exchange
            // does not disturb the state of the data being moved.
            if (chain_push_beyond(c, m, toward_head, err) != 0)
                return -1;
            f->saved = 0;
            // The token passes through the modules nearer to HEAD, which wrap it like data, and is
            // written at once instead of waiting for the caller to send.
            if (csm_pump(c, m, toward_head, err) != 0 || csm_write_head(c, err) != 0)
                return -1;
            if (code == CSM_STATE_TOKEN) {
                // One read may not be enough: a module nearer to HEAD can use up its input without
                // giving output. Then what HEAD still holds is flushed and the next piece is read,
                // until something arrives here.
                for (;;) {
                    if (csm_read_head(c, err) != 0 || csm_pump(c, c->head, toward_tail, err) != 0)
                        return -1;
                    if (csm_top(m)->out == 0)
                        break;
                    if (csm_flush_head(c, err) != 0)
                        return -1;
                }
            }
            // Uncovers the data frames again. saved returns to 1 because no fresh frames remain
            // for this frame.
            chain_pop_beyond(c, m, toward_head);
            f = csm_top(m);
            f->saved = 1;
            // in at 1 makes the code at the label use the answer as input and leave alone the data
            // that the source holds.
            if (code == CSM_STATE_TOKEN) {
                // The answer is the next input; its giver gets it back when the module
                // ends the renegotiation.
                f->input = f->output;
                f->output = nullptr;
                f->out = 1;
                f->in = 1;
            }
            goto again;
        }
        case CSM_STATE_NEED_INPUT:
            if (chain_end_reneg(c, m, err) != 0)
                return -1;
            f = csm_top(m);
            // call at 1 marks the wait for input. The input given so far has been used, so it goes
            // back to the source right after.
            csm_set_frame(f, 1, 1, 0);
            if (consume_source() != 0)
                return -1;
            if (f->output != nullptr) {
                // Nothing is passed on: a buffer the module made anyway goes back to it.
                csm_buffer *b = f->output;
                f->output = nullptr;
                if (csm_give_back(c, m, b, err) != 0)
                    return -1;
            }
            // Fresh frames go on the objects ahead, up to the end of the list, and stay there
            // until the module reports CSM_STATE_DONE. Further requests for input find saved at 0
            // and push no more.
            if (f->saved != 0) {
                if (chain_push_beyond(c, m, dir, err) != 0)
                    return -1;
                f->saved = 0;
            }
            // Fetched after the push, so these flags land on the new frame of dest. Its call flag
            // becomes CSM_RESULT_MORE_INPUT in send and receive.
            d = csm_top(dest);
            d->call = 1;
            d->out = 1;
            d->in = any_in(m);
            src = m;
            break;
        default:
            // A state outside 1 to 5 is reported with the module's name and the value it returned.
            if (m->status.state < 1 || m->status.state > 5)
                return csm_error_set(err, CSM_E_CONTINUATION, m->entry->name,
                                     static_cast<long>(m->status.state));
            return csm_error_from_status(err, &m->status);
        }
    }
    return csm_error_set(err, CSM_E_NOOBJECT);
}

// ---- building and freeing

static int32_t chain_build_entry(csm_chain *c, csm_entry *e, const char **pos, char *token, int32_t depth,
                           csm_error *err)
{
    // Stops groups that contain each other, which would recurse without end. The check of the
    // configuration looks for a group in its own members; a loop through a second group shows up
    // here.
    if (depth > 64)
        return csm_error_set(err, CSM_E_SELF, e->name);
    if (e->members != nullptr) {
        // Groups are flattened in list order: a group of modules A and B gives HEAD, A, B, TAIL.
        // pos is shared by the whole recursion, so the modules take their option texts one after
        // the other.
        for (csm_node *n = e->members->first; n != nullptr; n = n->next)
            if (chain_build_entry(c, static_cast<csm_ref *>(n->item)->entry, pos, token, depth + 1, err) != 0)
                return -1;
        return 0;
    }
    // A module whose loading failed once is not tried again.
    if (e->load_state == CSM_LOAD_FAILED)
        return csm_error_set(err, CSM_E_LOAD, e->library != nullptr ? e->library : "");
    // Chains of several associations may be built at once: the module is loaded under the
    // association layer's process lock, once.
    asf_global *g = asf_global_get();
    int32_t loaded = 0;
    {
        // The inner block releases the lock as soon as the module is loaded; the rest concerns
        // this chain alone. Without a process block the loading goes ahead unlocked.
        os_mutex_guard hold(g != nullptr ? g->lock : nullptr);
        if (g != nullptr && !hold.held())
            return csm_error_set(err, CSM_E_LOCKED);
        loaded = csm_module_load(e, err);
    }
    if (loaded != 0)
        return -1;
    csm_obj *o = chain_obj_new(c, CSM_OBJ_MODULE, e);
    if (o == nullptr)
        return csm_error_set(err, CSM_E_NOMEM);
    // From here on the list owns the object. Later failures just return, and csm_chain_destroy
    // frees it.
    if (csm_list_append(c->objects, o) != 0) {
        chain_obj_free(o);
        return csm_error_set(err, CSM_E_NOMEM);
    }
    token[0] = '\0';
    if (csm_read_string(pos, token) != 0)
        return csm_error_set(err, CSM_E_CONNOPTS);
    // Options in the connection's text take precedence over those of the entry. An empty quoted
    // text counts as none, so it cannot switch the entry's options off.
    const char *opts = token[0] != '\0' ? token : e->conn_options;
    if (opts != nullptr) {
        const size_t n = std::strlen(opts);
        o->conn_options = static_cast<char *>(chain_mem()->mem_alloc(n + 1));
        if (o->conn_options == nullptr)
            return csm_error_set(err, CSM_E_NOMEM);
        // Copied with its NUL, because token is reused for the next module.
        std::memcpy(o->conn_options, opts, n + 1);
    }
    return 0;
}

int32_t csm_chain_new(csm_chain **out, csm_list *modules, csm_tailio *io, const char *module_text,
                      int32_t side, csm_error *err)
{
    *out = nullptr;
    // Checked before anything is allocated, so these returns have nothing to clean up.
    if (modules == nullptr)
        return csm_error_set(err, CSM_E_NOLIST);
    if (side == CSM_SIDE_SERVER && io == nullptr)
        return csm_error_set(err, CSM_E_NOTAIL);
    auto *c = static_cast<csm_chain *>(chain_mem()->mem_alloc(sizeof(csm_chain)));
    if (c == nullptr)
        return csm_error_set(err, CSM_E_NOMEM);
    c->modules = modules;
    c->io = io;
    c->side = side;
    c->lock = csm_lock_new();
    c->objects = csm_list_new();
    c->lent = csm_list_new();
    char *token = static_cast<char *>(chain_mem()->mem_alloc(CSM_TOKEN_SIZE));
    int32_t rc = -1;
    // The loop runs once; break leads to the shared cleanup below. Each failure sets err before it
    // leaves, either here or in the function called.
    do {
        if (c->lock == nullptr || c->objects == nullptr || c->lent == nullptr || token == nullptr) {
            csm_error_set(err, CSM_E_NOMEM);
            break;
        }
        const char *pos = module_text != nullptr ? module_text : "";
        int32_t r = csm_read_name(&pos, token);
        if (r < 0) {
            csm_error_set(err, CSM_E_NOMEM);
            break;
        }
        if (r == 1 || token[0] == '\0') {
            csm_error_set(err, CSM_E_NONAME_TEXT);
            break;
        }
        // TAIL is created early but appended last, after the modules. Until then it is not in the
        // list, so the failure branches free it themselves, whereas HEAD is freed by
        // csm_chain_destroy once it is appended.
        c->head = chain_obj_new(c, CSM_OBJ_HEAD, nullptr);
        c->tail = chain_obj_new(c, CSM_OBJ_TAIL, nullptr);
        if (c->head == nullptr || c->tail == nullptr || csm_list_append(c->objects, c->head) != 0) {
            chain_obj_free(c->head);
            chain_obj_free(c->tail);
            c->head = c->tail = nullptr;
            csm_error_set(err, CSM_E_NOMEM);
            break;
        }
        // The name may be that of a module or a group. For a group of two modules, the text grp
        // "x","y" gives the first one the options x and the second one y.
        csm_entry *e = csm_entry_find(modules, token);
        if (e == nullptr) {
            chain_obj_free(c->tail);
            c->tail = nullptr;
            csm_error_set(err, CSM_E_NOENTRY, token);
            break;
        }
        if (chain_build_entry(c, e, &pos, token, 0, err) != 0) {
            chain_obj_free(c->tail);
            c->tail = nullptr;
            break;
        }
        if (csm_list_append(c->objects, c->tail) != 0) {
            chain_obj_free(c->tail);
            c->tail = nullptr;
            csm_error_set(err, CSM_E_NOMEM);
            break;
        }
        rc = 0;
    } while (false);
    chain_mem()->mem_free(token);
    // Destroying a half-built chain works because the lists are checked for null and hold just
    // what was appended. The caller's pointer remains null.
    if (rc != 0) {
        csm_chain_destroy(c);
        return -1;
    }
    *out = c;
    return 0;
}

void csm_chain_destroy(csm_chain *c)
{
    if (c == nullptr)
        return;
    if (c->lent != nullptr) {
        // Lent buffers go back before the objects are freed, because the modules need their
        // contexts for it. This includes module buffers that were delivered to the caller and not
        // released.
        csm_give_back_all(c);
        csm_list_free(c->lent);
    }
    if (c->objects != nullptr) {
        for (csm_node *n = c->objects->first; n != nullptr; n = n->next)
            chain_obj_free(static_cast<csm_obj *>(n->item));
        // Frees the nodes; the objects themselves were freed in the loop above.
        csm_list_free(c->objects);
    }
    csm_lock_free(c->lock);
    chain_mem()->mem_free(c);
}

// ---- send, receive and giving back

// Takes what an end holds as the buffer it delivered (end 0 receive, 1 send).  One that was
// delivered before and not given back goes back to its maker first.
static void chain_deliver(csm_chain *c, csm_frame *f, int32_t end)
{
    csm_delivered &d = end == 0 ? c->received : c->sent;
    if (d.buf != nullptr) {
        // An error while returning the old buffer is dropped, so that it does not spoil the
        // delivery of the new one.
        csm_error ignored{};
        csm_give_back(c, d.giver, d.buf, &ignored);
    }
    // Ownership moves from the frame to the delivered record, where csm_chain_release_buffer finds
    // it together with its maker.
    d.buf = f->output;
    d.giver = static_cast<csm_obj *>(f->giver);
    f->output = nullptr;
    f->giver = nullptr;
    f->out = 1;
}

int32_t csm_chain_send(csm_chain *c, csm_buffer *buf, csm_buffer **out, csm_error *err)
{
    if (out != nullptr)
        *out = nullptr;
    if (c == nullptr)
        return csm_error_set(err, CSM_E_NOCHAIN);
    if (csm_lock_enter(c->lock) != 0)
        return csm_error_set(err, CSM_E_LOCKED);
    int32_t rc = 0;
    csm_frame *t = csm_top(c->tail);
    // A send after "more output from the same input" goes on with that input.
    if (c->send_result != CSM_RESULT_MORE_OUTPUT) {
        // Starts a new message: TAIL holds the caller's buffer. A null buffer sets out to 1, so
        // modules without pending output are passed over. When the last result was
        // CSM_RESULT_MORE_OUTPUT, the buf argument is ignored.
        t->output = buf;
        t->giver = nullptr;
        csm_set_frame(t, 0, buf != nullptr ? 0 : 1, 0);
        c->send_end = c->head;
    }
    csm_frame *h = csm_top(c->head);
    // Cleared so that a flag left from an earlier call cannot keep the loop going.
    h->in = 0;
    // Pumps again while HEAD got nothing but a module still has output waiting, so the caller is
    // not bothered with empty rounds.
    do {
        if (csm_pump(c, c->tail, toward_head, err) != 0) {
            rc = -1;
            break;
        }
        h = csm_top(c->head);
    } while (h->out != 0 && h->in == 1);
    if (rc == 0) {
        h = csm_top(c->head);
        // HEAD and TAIL serve both directions: what an end delivered is kept apart, for
        // giving it back, so that the other direction's next call cannot lose it.
        if (h->out == 0 && h->output != nullptr)
            chain_deliver(c, h, 1);
        if (out != nullptr)
            *out = c->sent.buf;
        // A need for input outranks waiting output. The result is remembered because it decides
        // whether the next send takes a new buffer or goes on with the old one.
        c->send_result = h->call != 0 ? CSM_RESULT_MORE_INPUT
                                      : (h->in == 1 ? CSM_RESULT_MORE_OUTPUT : CSM_RESULT_DONE);
        err->result = c->send_result;
    } else {
        // After a failure the next send starts with its own buffer instead of continuing the
        // broken one.
        c->send_result = CSM_RESULT_DONE;
    }
    csm_lock_leave(c->lock);
    return rc;
}

int32_t csm_chain_receive(csm_chain *c, csm_buffer *buf, csm_buffer **out, csm_error *err)
{
    if (out != nullptr)
        *out = nullptr;
    if (c == nullptr)
        return csm_error_set(err, CSM_E_NOCHAIN);
    if (csm_lock_enter(c->lock) != 0)
        return csm_error_set(err, CSM_E_LOCKED);
    int32_t rc = 0;
    csm_frame *h = csm_top(c->head);
    // HEAD holds the received buffer and is also its giver, so it returns through the flush
    // function once it has been used.
    h->output = buf;
    h->giver = c->head;
    csm_set_frame(h, 0, buf != nullptr ? 0 : 1, 0);
    if (c->recv_result == CSM_RESULT_DONE)
        c->recv_end = c->tail;
    csm_frame *t = csm_top(c->tail);
    t->in = 0;
    t->call = 0;
    do {
        if (csm_pump(c, c->head, toward_tail, err) != 0) {
            rc = -1;
            break;
        }
        t = csm_top(c->tail);
    } while (t->out != 0 && t->in == 1);
    if (rc == 0) {
        // When no module is left open, the receive fails with CSM_E_PEER_ENDED instead of
        // returning a buffer.
        bool open = false;
        for (csm_node *n = c->objects->first; n != nullptr; n = n->next) {
            auto *o = static_cast<csm_obj *>(n->item);
            if (o->kind == CSM_OBJ_MODULE && o->phase != CSM_PH_CLOSED)
                open = true;
        }
        if (!open) {
            rc = csm_error_set(err, CSM_E_PEER_ENDED);
        } else {
            t = csm_top(c->tail);
            if (t->out == 0 && t->output != nullptr)
                chain_deliver(c, t, 0);
            if (out != nullptr)
                *out = c->received.buf;
            c->recv_result = t->call != 0 ? CSM_RESULT_MORE_INPUT
                                          : (t->in == 1 ? CSM_RESULT_MORE_OUTPUT : CSM_RESULT_DONE);
            err->result = c->recv_result;
        }
    }
    if (rc != 0)
        c->recv_result = CSM_RESULT_DONE;
    // HEAD's buffer, when no module took it, is the association's again.
    h = csm_top(c->head);
    // The comparison with buf makes sure that the buffer passed in is what gets flushed. If a
    // module took it, out is 1 and there is nothing left to do.
    if (rc == 0 && h->out == 0 && h->output == buf && csm_flush_head(c, err) != 0)
        rc = -1;
    csm_lock_leave(c->lock);
    return rc;
}

int32_t csm_chain_release_buffer(csm_chain *c, csm_buffer *buf, int32_t end, csm_error *err)
{
    if (c == nullptr)
        return csm_error_set(err, CSM_E_NOCHAIN);
    if (end != 0 && end != 1)
        return csm_error_set(err, CSM_E_LOCKED);
    // The end is set by the first receive or send, so a release before that is an error.
    csm_obj *o = end == 0 ? c->recv_end : c->send_end;
    if (o == nullptr)
        return csm_error_set(err, CSM_E_NOEND);
    csm_delivered &d = end == 0 ? c->received : c->sent;
    // A null buf releases whatever was delivered last at this end; otherwise it must be exactly
    // that buffer.
    if (d.buf == nullptr || (buf != nullptr && d.buf != buf))
        return csm_error_set(err, CSM_E_NOGIVER);
    csm_buffer *b = d.buf;
    csm_obj *giver = d.giver;
    // Cleared before the buffer is given back, so that a second release is refused even if the
    // module reports an error.
    d = csm_delivered{};
    return csm_give_back(c, giver, b, err);
}

void csm_obj_print(const char *title, const csm_obj *o, char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    // snprintf returns the length the full text would have. With a size of 16 and a title of 20
    // characters n becomes 21, and the helper below then adds nothing more.
    int n = std::snprintf(out, size, "%s\n", title != nullptr ? title : "");
    auto more = [&](const char *fmt, auto... args) {
        if (n >= 0 && static_cast<size_t>(n) < size)
            n += std::snprintf(out + n, size - static_cast<size_t>(n), fmt, args...);
    };
    if (o == nullptr) {
        more("CSM: null\n");
        return;
    }
    if (o->kind == CSM_OBJ_MODULE)
        more("CSM: %s \"%s\" (%d states)\n", o->entry != nullptr ? o->entry->name : "",
             o->conn_options != nullptr ? o->conn_options : "", o->depth);
    else
        more("CSM: VIRTUAL (%s)\n", o->kind == CSM_OBJ_HEAD ? "HEAD" : "TAIL");
    // out is printed the other way round, because 0 is the value that means an output is there.
    if (const csm_frame *f = csm_top(o); f != nullptr)
        more("obj: %s out: %s in: %s\n", f->call != 0 ? "CALL" : "DONE", f->out != 0 ? "NO" : "YES",
             f->in == 1 ? "YES" : "NO");
}
