// The named-pipe transport "ipcnmp".  A named pipe of this computer is a local stream
// socket whose path is the pipe name in one pipe folder; pipes of other computers cannot be
// reached.  The listener makes its socket at its first accept and keeps it; each accept
// hands the connection that came in to the new association, with the peer's user and
// group ids that the socket proves.  A connect that finds no one accepting (the socket
// refuses, or its backlog is full) counts as the busy pipe of the busy wait.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "net/asf_assoc.h"
#include "net/drv_pipe_common.h"
#include "net/drv_pipes.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "platform/local_sockets.h"
#include "platform/resolver.h"
#include "platform/sockets.h"
#include "platform/threads.h"

namespace {

using drv_pipe_common::drop_endpoint;
using drv_pipe_common::err;
using drv_pipe_common::park_back;
using drv_pipe_common::record;
using drv_pipe_common::set_notable;
using drv_pipe_common::wait_readable;

// The backlog nmp_make_instance asks for when it opens the listening socket; a client that finds
// the queue full goes into the busy wait.
constexpr int32_t instances = 255;
constexpr int32_t default_timeout_s = 3;
constexpr int32_t default_retry = 60;
// Room for a socket path with its ending null. nmp_pipe_path refuses a path that does not fit, so
// the longest text that passes is 275 characters, or fewer where plat_local_path_max is lower.
constexpr int32_t native_size = 276;
constexpr int32_t creds_known = 1;

void sleep_seconds(int32_t s)
{
    if (s > 0)
        plat_sleep_ms(static_cast<uint32_t>(s) * 1000u);
}

// nmp_sleep_set replaces this pointer. It is a plain variable without a lock, so change it while
// no connect is waiting.
void (*busy_sleep)(int32_t) = sleep_seconds;

// The named-pipe endpoint: the socket, the peer's user id, its group id, the mark that
// they are known, busy and the pipe state.
int32_t &peer_uid(asf_endpoint *ep) { return ep->w1; }
int32_t &peer_gid(asf_endpoint *ep) { return ep->w2; }
// The socket transports keep another value in this same option_word, which is why nmp_peer_ids
// checks the protocol before it reads the mark.
int32_t &peer_known(asf_endpoint *ep) { return ep->option_word; }

asf_endpoint *new_endpoint()
{
    auto *ep = static_cast<asf_endpoint *>(vlmOS_alloc(nullptr, sizeof(asf_endpoint)));
    if (ep != nullptr) {
        std::memset(ep, 0, sizeof *ep);
        // Descriptor 0 is a valid one, so a zeroed handle cannot mean that nothing is open; the
        // operations here read a negative handle as no socket.
        ep->handle = -1;
    }
    return ep;
}

int32_t buffer_size_of(const asf_conn_request *req)
{
    if (req != nullptr && req->options != nullptr && req->options->bufsize > 0)
        return req->options->bufsize;
    return ASF_DEFAULT_BUFSIZE;
}

// A number of the process environment, when it is set and not empty.
int32_t env_number(const char *name, int32_t fallback)
{
    const char *v = crtv_getenv(name);
    if (v == nullptr || *v == '\0')
        return fallback;
    // Text that is no number gives 0 here, not the fallback. In the busy wait a retry count of abc
    // becomes 0 and still makes one attempt, and a timeout of abc becomes 0 and does not sleep.
    return static_cast<int32_t>(std::strtol(v, nullptr, 10));
}

// ENOENT is not among these: a pipe whose socket file does not exist fails the connect at once,
// while a file that no one accepts on is waited for.
bool is_busy(int e) { return e == ECONNREFUSED || e == EAGAIN || e == EWOULDBLOCK; }

// A pipe name names one socket of the pipe folder, never a path elsewhere.
bool plain_pipe_name(const char *name)
{
    return *name != '\0' && std::strchr(name, '/') == nullptr &&
           std::strstr(name, "..") == nullptr;
}

// The shared answer of the operations that named pipes do not offer. It sets the code alone,
// leaves oserr as it was, and accepts a null call block.
int32_t unsupported(asf_callctl *ctl)
{
    if (ctl != nullptr)
        ctl->asfcode = ASF_DRV_E_UNSUPPORTED;
    return -1;
}

int32_t nmp_accept(asf_drvctx *listener, asf_assoc *a, asf_addr_desc **desc, asf_callctl *ctl);
int32_t nmp_send(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl);
int32_t nmp_recv(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl);
int32_t nmp_close(asf_drvctx *drv, int32_t flags, asf_callctl *ctl);
int32_t nmp_send_urgent(asf_drvctx *, rscbufctl *, asf_callctl *ctl) { return unsupported(ctl); }
int32_t nmp_take_urgent(asf_drvctx *, rscbufctl **, asf_callctl *ctl) { return unsupported(ctl); }
int32_t nmp_export(asf_drvctx *, asf_pack *, asf_callctl *ctl) { return unsupported(ctl); }
int32_t nmp_get_handles(asf_drvctx *, asf_handles_request *, asf_callctl *ctl)
{
    return unsupported(ctl);
}
int32_t nmp_control(asf_drvctx *, void *, asf_callctl *ctl)
{
    asf_seterr(ctl, ASF_DRV_E_UNSUPPORTED, err());
    return -1;
}
int32_t nmp_reserved() { return 0; }
// The native form of a pipe address is its socket path with the ending null, not a socket address
// structure. The caller's buffer needs room for native_size bytes, and a failure writes nothing to
// it.
int32_t nmp_addr_to_native(const asf_netaddr *addr, uint8_t *native)
{
    char path[native_size];
    if (nmp_pipe_path(addr, path, sizeof path) != 0)
        return -1;
    std::memcpy(native, path, std::strlen(path) + 1);
    return 0;
}
int32_t nmp_native_to_addr(const uint8_t *, asf_netaddr *) { return -1; }
int32_t nmp_set_options(asf_drvctx *, int32_t, int32_t) { return 0; }
int32_t nmp_arm_urgent(asf_assoc *, asf_drvctx *) { return -1; }

} // namespace

int32_t nmp_init(asf_callctl *, void *, int32_t, const char *) { return 0; }
int32_t nmp_term(asf_callctl *, void *) { return 0; }
int32_t nmp_import(asf_drvctx *, asf_pack *, asf_callctl *ctl) { return unsupported(ctl); }

void nmp_sleep_set(void (*fn)(int32_t)) { busy_sleep = fn != nullptr ? fn : sleep_seconds; }

size_t nmp_pipe_dir(char *out, size_t size)
{
    const char *dir = crtv_getenv("VELMKIT_PIPE_DIR");
    int n;
    if (dir != nullptr && *dir != '\0')
        n = std::snprintf(out, size, "%s", dir);
    else
        n = plat_local_default_dir(out, static_cast<uint32_t>(size));
    // snprintf returns the length the whole text would have had, so a result of size or more means
    // that it was cut. That and an error both become 0, which the callers test for instead of
    // using a shortened folder.
    return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

int32_t nmp_pipe_path(const asf_netaddr *addr, char *out, size_t size)
{
    const auto &np = addr->u.npipe;
    char computer[16] = {};
    uint32_t csize = sizeof computer;
    // The dot is tested first, so the computer name is fetched just for other hosts. When it
    // cannot be fetched, such a host counts as another computer and is refused.
    bool here = std::strcmp(np.host, ".") == 0 ||
                (plat_get_computer_name(computer, &csize) != 0 &&
                 strcasecmp(np.host, computer) == 0);
    if (!here || !plain_pipe_name(np.pipe_name))
        return -1;
    char dir[512];
    size_t n = nmp_pipe_dir(dir, sizeof dir);
    if (n == 0)
        return -1;
    int total = std::snprintf(out, size, "%s/%s", dir, np.pipe_name);
    // total leaves out the ending null: folder /run/p and pipe db give /run/p/db, which is 9
    // characters and needs a size of 10. The last test is the system's own limit for a local
    // socket path, which may be lower than the buffer's.
    if (total < 0 || static_cast<size_t>(total) >= size || total > plat_local_path_max())
        return -1;
    return 0;
}

// Takes a text of the form host|pipe|transport: .|sales|ipcnmp gives host . and pipe sales. Both
// bars must be there, but what follows the second is not looked at. A failure sets asfcode when
// there is a call block and leaves oserr alone.
int32_t nmp_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *)
{
    auto bad = [ctl] {
        if (ctl != nullptr)
            ctl->asfcode = ASF_DRV_E_ADDRESS;
        return -1;
    };
    if (text == nullptr || *text == '\0' || std::strlen(text) >= ASF_ADDR_TEXT_SIZE)
        return bad();
    char work[ASF_ADDR_TEXT_SIZE];
    std::strcpy(work, text);
    char *first = std::strchr(work, '|');
    if (first == nullptr)
        return bad();
    *first = '\0';
    char *name = first + 1;
    char *second = std::strchr(name, '|');
    if (second == nullptr)
        return bad();
    *second = '\0';
    auto &np = addr->u.npipe;
    if (std::strlen(work) >= sizeof np.host || std::strlen(name) >= sizeof np.pipe_name)
        return bad();
    // From here on addr is overwritten, before the last check has run, so after a -1 it may hold
    // the refused host and pipe.
    std::memset(&np, 0, sizeof np);
    std::strcpy(np.host, work);
    std::strcpy(np.pipe_name, name);
    // A pipe that no socket of this computer's pipe folder can be is no address.
    char path[native_size];
    if (nmp_pipe_path(addr, path, sizeof path) != 0)
        return bad();
    return 0;
}

int32_t nmp_make_instance(asf_drvctx *, asf_endpoint *ep, const char *path)
{
    if (path == nullptr) {
        errno = ENOENT;
        return -1;
    }
    // nmp_accept calls this for each connection; an endpoint that has its socket keeps it, so the
    // folder and the socket are set up once.
    if (ep->handle >= 0)
        return 0;
    char dir[512];
    if (nmp_pipe_dir(dir, sizeof dir) == 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (plat_local_private_dir(dir) != 0)
        return -1;
    int fd = plat_local_listen(path, instances);
    if (fd < 0)
        return -1;
    ep->handle = fd;
    return 0;
}

int32_t nmp_busy_retry(const char *path, asf_endpoint *ep, asf_callctl *ctl, int32_t *handle)
{
    int32_t wait_s = env_number("VELM_NPIPE_CONN_TIMEOUT", default_timeout_s);
    int32_t attempts = env_number("VELM_NPIPE_CONN_RETRY", default_retry);
    // The body runs before the count is tested, so a count of 0 or less still makes one attempt.
    // With the defaults a pipe that stays busy holds the caller for 60 sleeps of 3 seconds, 180
    // seconds in all; the call block's timeout is not consulted.
    do {
        busy_sleep(wait_s);
        int fd = plat_local_connect(path);
        if (fd >= 0) {
            ep->busy = 0;
            *handle = fd;
            return 0;
        }
        if (!is_busy(errno)) {
            record(ctl, ASF_DRV_E_TRANSFER, errno);
            return -1;
        }
        ep->busy = 1;
        err() = errno;
    } while (--attempts > 0);
    // Running out of attempts also returns 0. nmp_connect tells it from success by ep->busy, and
    // *handle has not been written then.
    return 0;
}

// Selects the driver, hangs a new endpoint on the context, finds the path, connects and allocates
// the buffers. The endpoint's handle stays -1 until the last step, so up to there the fail closure
// looks after the socket: it closes fd when there is one and frees the endpoint.
int32_t nmp_connect(asf_drvctx *drv, asf_conn_request *req, asf_callctl *ctl)
{
    drv->flags |= ASF_DRV_CONNECTING;
    if (asf_drv_select(drv) != 0) {
        set_notable(ctl);
        return -1;
    }
    asf_endpoint *ep = new_endpoint();
    if (ep == nullptr) {
        record(ctl, ASF_E_NOMEM, ENOMEM);
        return -1;
    }
    drv->endpoint = ep;
    auto fail = [&](int32_t fd) {
        if (fd >= 0)
            plat_local_close(fd);
        drop_endpoint(drv);
        return -1;
    };
    if (req != nullptr && req->address != nullptr && req->address->kind == 1 &&
        drv->ops.drv_parse_addr(req->address->text, &drv->remote, ctl, drv) != 0)
        return fail(-1);
    char path[native_size];
    if (nmp_pipe_path(&drv->remote, path, sizeof path) != 0) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return fail(-1);
    }
    // The default folder lies in a shared place: one that another user made could hold a
    // socket that only pretends to be the server.
    const char *named = crtv_getenv("VELMKIT_PIPE_DIR");
    char dir[512];
    if ((named == nullptr || *named == '\0') &&
        (nmp_pipe_dir(dir, sizeof dir) == 0 || plat_local_private_dir(dir) != 0)) {
        record(ctl, ASF_DRV_E_TRANSFER, errno);
        return fail(-1);
    }
    int32_t fd = plat_local_connect(path);
    if (fd < 0 && is_busy(errno)) {
        ep->busy = 1;
        err() = errno;
        if (nmp_busy_retry(path, ep, ctl, &fd) != 0)
            return fail(-1);
        if (ep->busy == 1) {
            record(ctl, ASF_DRV_E_CONNECT, err());
            return fail(-1);
        }
    } else if (fd < 0) {
        record(ctl, ASF_DRV_E_TRANSFER, errno);
        return fail(-1);
    }
    drv->buffer_size = buffer_size_of(req);
    if (asf_drv_bufs_alloc(drv, ctl->ascid, ctl) != 0)
        return fail(fd);
    ep->handle = fd;
    return 0;
}

int32_t nmp_listen(asf_drvctx *drv, asf_conn_request *req, int32_t mode, asf_callctl *ctl)
{
    // Other modes have nothing to do here and succeed. Mode 0 parses the address of the request,
    // while mode 2 keeps the remote address that the context already holds.
    if (mode != 0 && mode != 2)
        return 0;
    drv->flags |= ASF_DRV_LISTENING;
    drv->endpoint = new_endpoint();
    if (drv->endpoint == nullptr) {
        record(ctl, ASF_E_NOMEM, ENOMEM);
        return -1;
    }
    if (asf_drv_select(drv) != 0) {
        drop_endpoint(drv);
        set_notable(ctl);
        return -1;
    }
    int32_t parsed = 0;
    if (mode == 0 && req != nullptr && req->address != nullptr && req->address->kind == 1)
        parsed = drv->ops.drv_parse_addr(req->address->text, &drv->remote, ctl, drv);
    drv->buffer_size = buffer_size_of(req);
    if (parsed != 0) {
        drop_endpoint(drv);
        return -1;
    }
    // The endpoint has no socket yet and its handle is still -1; the first nmp_accept opens it. A
    // folder that cannot be used therefore shows up at the accept, after a listen that succeeded.
    drv->endpoint->pipe_state = 2;
    return 0;
}

int32_t nmp_peer_ids(const asf_drvctx *drv, int32_t *uid, int32_t *gid)
{
    if (drv == nullptr || drv->endpoint == nullptr || drv->protocol_id != ASF_PROTO_NPIPE ||
        peer_known(drv->endpoint) != creds_known)
        return -1;
    *uid = peer_uid(drv->endpoint);
    *gid = peer_gid(drv->endpoint);
    return 0;
}

namespace {

// The connection goes into the context of association a, not into the listener's. The description
// argument is left untouched, since the operation table has no describe function for named pipes.
int32_t nmp_accept(asf_drvctx *listener, asf_assoc *a, asf_addr_desc **, asf_callctl *ctl)
{
    asf_endpoint *lep = listener->endpoint;
    if (lep == nullptr || a == nullptr || a->transport == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_ACCEPT, 0);
        return -1;
    }
    asf_drvctx *drv = &static_cast<asf_transport *>(a->transport)->drv;
    lep->pipe_state = 3;
    char path[native_size];
    if (nmp_pipe_path(&listener->remote, path, sizeof path) != 0) {
        record(ctl, ASF_DRV_E_ACCEPT, ENAMETOOLONG);
        return -1;
    }
    if (nmp_make_instance(listener, lep, path) != 0) {
        record(ctl, ASF_DRV_E_ACCEPT, errno);
        return -1;
    }
    int32_t uid = -1, gid = -1;
    int fd = plat_local_accept(lep->handle, &uid, &gid, nullptr);
    if (fd < 0) {
        record(ctl, ASF_DRV_E_TRANSFER, errno);
        return -1;
    }
    asf_endpoint *ep = new_endpoint();
    if (ep == nullptr) {
        plat_local_close(fd);
        record(ctl, ASF_E_NOMEM, ENOMEM);
        return -1;
    }
    drv->endpoint = ep;
    err() = 0;
    // With this flag set nmp_close does not unlink the socket file, which belongs to the listener.
    drv->flags |= ASF_DRV_ACCEPTED;
    drv->ops.drv_set_options(drv, fd, 0);
    if (asf_drv_bufs_alloc(drv, a, ctl) != 0) {
        plat_local_close(fd);
        drop_endpoint(drv);
        return -1;
    }
    ep->handle = fd;
    peer_uid(ep) = uid;
    peer_gid(ep) = gid;
    peer_known(ep) = creds_known;
    return 0;
}

int32_t nmp_send(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    asf_endpoint *ep = drv->endpoint;
    if (ep == nullptr || buf == nullptr || ep->handle < 0) {
        park_back(a, ASF_PARK_SEND, buf);
        record(ctl, ASF_DRV_E_PIPEWRITE, EBADF);
        return -1;
    }
    ep->pipe_state = 4;
    err() = 0;
    // The whole buffer must go out in this one call: a count below buf->size is a failure just as
    // -1 is, and the position in the buffer is not moved on.
    if (plat_local_send(ep->handle, buf->p, buf->size) != buf->size) {
        // Saved first, because parking the buffer may change errno before it is recorded.
        int32_t e = errno;
        park_back(a, ASF_PARK_SEND, buf);
        record(ctl, ASF_DRV_E_PIPEWRITE, e);
        return -1;
    }
    asf_drv_sent(a, buf);
    return 0;
}

int32_t nmp_recv(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    asf_endpoint *ep = drv->endpoint;
    if (ep != nullptr)
        ep->pipe_state = 5;
    // Remembers who brought the buffer. One taken from the association goes back there on a
    // failure, while the caller's own stays with the caller.
    bool own = *ref != nullptr;
    if (!own && asf_assoc_buf_take(a, ASF_PARK_RECV, ref) != 0) {
        asf_seterr(ctl, ASF_DRV_E_NORECV, err());
        return -1;
    }
    rscbufctl *r = *ref;
    auto fail = [&](int32_t code, int32_t oserr) {
        record(ctl, code, oserr);
        if (!own)
            park_back(a, ASF_PARK_RECV, r);
        return -1;
    };
    if (ep == nullptr || ep->handle < 0)
        return fail(ASF_DRV_E_TRANSFER, EBADF);
    if (wait_readable(ep->handle, ctl) != 0)
        return fail(ASF_TIMEDOUT, err());
    int32_t n = plat_local_recv(ep->handle, r->buff, r->lbuff);
    r->p = r->buff;
    if (n > 0) {
        r->size = n;
        return 0;
    }
    r->size = 0;
    // A result of 0 means that the peer has closed. That sets no errno, so EPIPE is recorded in
    // its place.
    return fail(ASF_DRV_E_TRANSFER, n == 0 ? EPIPE : errno);
}

int32_t nmp_close(asf_drvctx *drv, int32_t, asf_callctl *ctl)
{
    asf_endpoint *ep = drv->endpoint;
    if (ep == nullptr)
        return 0;
    if (ep->handle >= 0) {
        plat_local_close(ep->handle);
        // A listener's socket file goes with it, so that no later client finds it.
        char path[native_size];
        // The path is worked out again from the address, so it names the file made at the accept
        // as long as the pipe folder setting has not changed. A listener that never opened its
        // socket has no file and does not get here.
        if ((drv->flags & (ASF_DRV_LISTENING | ASF_DRV_ACCEPTED)) == ASF_DRV_LISTENING &&
            nmp_pipe_path(&drv->remote, path, sizeof path) == 0)
            plat_local_unlink(path);
    }
    ep->handle = -1;
    drv->flags |= ASF_DRV_CLOSED;
    asf_drv_bufs_free(drv, ctl);
    drv->endpoint = nullptr;
    if (ctl != nullptr)
        ctl->asfcode = 0;
    return 0;
}

} // namespace

// Entries are matched to asf_driver_ops by position. The null one is the address description, so
// it must not be called through this table.
const asf_driver_ops asf_npipe_ops = {
    nmp_init, nmp_term, nmp_connect, nmp_listen, nmp_accept, nmp_send, nmp_recv,
    nmp_send_urgent, nmp_take_urgent, nmp_close, nmp_export, nmp_import, nmp_get_handles,
    nmp_control, nmp_parse_addr, nullptr, nmp_reserved, nmp_addr_to_native,
    nmp_native_to_addr, nmp_set_options, nmp_arm_urgent, nmp_reserved};
