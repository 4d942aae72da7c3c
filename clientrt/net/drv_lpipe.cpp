// The local-pipe transport "ipcpip".  The connecting side starts the server's program
// srvexec from the installation folder and speaks to it over two pipes that are the
// program's standard input and output; the program itself accepts its association on its
// own standard handles.  The program gets exactly those two pipes and the caller's standard
// error: every other descriptor of the caller is closed in it.  The caller keeps the
// program's process id and collects the program once it has ended, at the close of its
// association or at a later connect, so that no ended program lingers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/cfg_getenv.h"
#include "net/asf_assoc.h"
#include "net/drv_pipe_common.h"
#include "net/drv_pipes.h"
#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"
#include "oslib/vlmos.h"
#include "platform/crt.h"
#include "platform/pipes.h"
#include "platform/resolver.h"
#include "platform/sockets.h"

extern "C" int32_t rhostname(char *buf, int32_t size);

namespace {

using drv_pipe_common::drop_endpoint;
using drv_pipe_common::err;
using drv_pipe_common::park_back;
using drv_pipe_common::record;
using drv_pipe_common::set_notable;
using drv_pipe_common::wait_readable;

constexpr char program_tail[] = "/lib/srvexec.exe";
constexpr int32_t host_name_size = 400;
constexpr int32_t describe_host_size = 257;
constexpr int32_t e_pipe = 32;
constexpr int32_t e_badf = 9;

// Programs whose association has closed and that had not ended yet.
os_leaf_lock started_lock;
std::vector<int32_t> started;

void reap_or_keep(int32_t pid)
{
    if (pid <= 0 || plat_reap(pid, nullptr) != 0)
        return;
    os_leaf_hold g(started_lock);
    started.push_back(pid);
}

void close_fd(int32_t *fd)
{
    if (*fd >= 0)
        plat_pipe_close(*fd);
    *fd = -1;
}

// Both handles of the endpoint closed; the program reads the end of its input and ends.
void close_handles(asf_endpoint *ep)
{
    close_fd(&ep->handle);
    close_fd(&ep->w1);
}

// The local-pipe endpoint: read handle, write handle, the program's process id, a word
// cleared after each read.
int32_t &read_handle(asf_endpoint *ep) { return ep->handle; }
int32_t &write_handle(asf_endpoint *ep) { return ep->w1; }
int32_t &child_pid(asf_endpoint *ep) { return ep->w2; }

asf_endpoint *new_lpipe_endpoint()
{
    auto *ep = static_cast<asf_endpoint *>(vlmOS_alloc(nullptr, sizeof(asf_endpoint)));
    if (ep != nullptr) {
        std::memset(ep, 0, sizeof *ep);
        ep->handle = ep->w1 = -1;
        ep->w2 = -1;
    }
    return ep;
}

// The host part of an address text: up to its first "|".  False when it does not fit.
bool host_part(const char *text, char *out, size_t size)
{
    const char *bar = std::strchr(text, '|');
    size_t n = bar != nullptr ? static_cast<size_t>(bar - text) : std::strlen(text);
    if (n >= size)
        return false;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return true;
}

int32_t pip_accept(asf_drvctx *listener, asf_assoc *a, asf_addr_desc **desc, asf_callctl *ctl);
int32_t pip_send(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl);
int32_t pip_recv(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl);
int32_t pip_close(asf_drvctx *drv, int32_t flags, asf_callctl *ctl);

int32_t pip_nothing(asf_drvctx *, rscbufctl *, asf_callctl *) { return -1; }
int32_t pip_nothing_out(asf_drvctx *, rscbufctl **, asf_callctl *) { return -1; }
int32_t pip_no_export(asf_drvctx *, asf_pack *, asf_callctl *) { return -1; }
int32_t pip_no_handles(asf_drvctx *, asf_handles_request *, asf_callctl *) { return -1; }

int32_t pip_control(asf_drvctx *, void *, asf_callctl *ctl)
{
    asf_seterr(ctl, ASF_DRV_E_UNSUPPORTED, err());
    return -1;
}

// Nothing to arm: a pipe carries no urgent data.
int32_t pip_arm_urgent(asf_assoc *, asf_drvctx *) { return 1; }

} // namespace

int32_t pip_init(asf_callctl *, void *, int32_t, const char *) { return 0; }
int32_t pip_term(asf_callctl *, void *) { return 0; }
int32_t pip_import(asf_drvctx *, asf_pack *, asf_callctl *) { return -1; }

int32_t pip_reap_started()
{
    os_leaf_hold g(started_lock);
    std::vector<int32_t> running;
    for (int32_t pid : started)
        if (plat_reap(pid, nullptr) == 0)
            running.push_back(pid);
    started.swap(running);
    return static_cast<int32_t>(started.size());
}

int32_t pip_is_local_host(const char *address)
{
    char host[host_name_size] = {};
    if (rhostname(host, sizeof host) != 0)
        return -1;
    if (char *dot = std::strchr(host, '.'); dot != nullptr)
        *dot = '\0';
    char part[host_name_size];
    if (address == nullptr || !host_part(address, part, sizeof part))
        return 0;
    return strcasecmp(part, host) == 0 ? 1 : 0;
}

int32_t pip_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *)
{
    if (text == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return -1;
    }
    auto &lp = addr->u.lpipe;
    if (!host_part(text, lp.host, sizeof lp.host)) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return -1;
    }
    // The service part plays no part: the program is always srvexec.
    const char *dir = vlm_getenv("VELMORTADIR");
    if (dir == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return -1;
    }
    size_t n = std::strlen(dir);
    if (n + sizeof program_tail > sizeof lp.path) {
        // A path that the program's area cannot hold is no path to a program.
        record(ctl, ASF_DRV_E_PROGRAM, ENAMETOOLONG);
        std::snprintf(ctl->errstr, sizeof ctl->errstr, "%s%s", dir, program_tail);
        return -1;
    }
    for (size_t i = 0; i < n; ++i)
        lp.path[i] = dir[i] == '\\' ? '/' : dir[i];
    std::memcpy(lp.path + n, program_tail, sizeof program_tail);
    static char empty[] = "";
    lp.argv[0] = lp.path;
    lp.argv[1] = lp.path;
    lp.argv[2] = empty;
    lp.argv[3] = lp.host;
    lp.argv[4] = nullptr;
    return 0;
}

int32_t pip_describe_addr(const asf_netaddr *, asf_addr_desc **desc, asf_drvctx *,
                          asf_callctl *ctl)
{
    bool made = false;
    if (*desc == nullptr) {
        *desc = static_cast<asf_addr_desc *>(vlmOS_alloc(nullptr, sizeof(asf_addr_desc)));
        if (*desc == nullptr)
            return asf_nomem(ctl);
        made = true;
    }
    asf_addr_desc *d = *desc;
    std::memset(d, 0, sizeof *d);
    auto *ref = static_cast<asf_addr_ref *>(vlmOS_alloc(nullptr, sizeof(asf_addr_ref)));
    auto *text = static_cast<char *>(vlmOS_alloc(nullptr, ASF_ADDR_TEXT_SIZE));
    char host[describe_host_size + 3] = {};
    bool named = ref != nullptr && text != nullptr && rhostname(host, describe_host_size) == 0;
    if (!named) {
        int32_t e = err();
        vlmOS_free(nullptr, ref);
        vlmOS_free(nullptr, text);
        if (made) {
            vlmOS_free(nullptr, d);
            *desc = nullptr;
        }
        record(ctl, ASF_E_NOMEM, e);
        return -1;
    }
    std::snprintf(text, ASF_ADDR_TEXT_SIZE, "%s%s%s%s", host, "|", "|", "ipcpip");
    ref->kind = 8;
    ref->text = text;
    d->addr = ref;
    return 0;
}

int32_t pip_spawn(const char *const argv[], int32_t *pid, int32_t in, int32_t out, int32_t err_fd)
{
    return plat_spawn(argv, in, out, err_fd, 1, pid) == 0 ? 1 : 0;
}

int32_t pip_connect(asf_drvctx *drv, asf_conn_request *req, asf_callctl *ctl)
{
    drv->flags |= ASF_DRV_CONNECTING;
    if (asf_drv_select(drv) != 0) {
        set_notable(ctl);
        return -1;
    }
    pip_reap_started();
    const char *text = req != nullptr && req->address != nullptr ? req->address->text : nullptr;
    if (text == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return -1;
    }
    int32_t local = pip_is_local_host(text);
    if (local < 0) {
        record(ctl, ASF_E_NOMEM, err());
        return -1;
    }
    if (local == 0) {
        // The program runs only on this computer.
        record(ctl, ASF_DRV_E_CONNECT, 0);
        return -1;
    }
    if (req->address->kind == 1 && drv->ops.drv_parse_addr(text, &drv->remote, ctl, drv) != 0)
        return -1;
    auto &lp = drv->remote.u.lpipe;
    if (lp.argv[0] == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_ADDRESS, 0);
        return -1;
    }
    drv->buffer_size = ASF_DEFAULT_BUFSIZE;
    if (plat_crt_access(lp.path, 4) != 0) {
        record(ctl, ASF_DRV_E_PROGRAM, errno);
        std::snprintf(ctl->errstr, sizeof ctl->errstr, "%s", lp.path);
        return -1;
    }
    const char *server = req->arg_text != nullptr ? req->arg_text : "";
    // The program's arguments: its path, the server name and the host part.
    const char *argv[] = {lp.path, server, lp.host, nullptr};
    int to_client[2] = {-1, -1}, to_program[2] = {-1, -1};
    if (plat_pipe_private(to_client) != 0 || plat_pipe_private(to_program) != 0) {
        record(ctl, ASF_DRV_E_START, errno);
        for (int fd : {to_client[0], to_client[1], to_program[0], to_program[1]})
            if (fd >= 0)
                plat_pipe_close(fd);
        return -1;
    }
    int32_t pid = -1;
    int32_t began = pip_spawn(argv, &pid, to_program[0], to_client[1], 2);
    int32_t start_err = errno;
    // The program's ends belong to the program alone.
    plat_pipe_close(to_program[0]);
    plat_pipe_close(to_client[1]);
    int32_t rd = to_client[0], wr = to_program[1];
    if (began == 0) {
        record(ctl, ASF_DRV_E_START, start_err);
        plat_pipe_close(rd);
        plat_pipe_close(wr);
        return -1;
    }
    asf_endpoint *ep = new_lpipe_endpoint();
    if (ep == nullptr) {
        record(ctl, ASF_E_NOMEM, ENOMEM);
        plat_pipe_close(rd);
        plat_pipe_close(wr);
        reap_or_keep(pid);
        return -1;
    }
    drv->endpoint = ep;
    if (asf_drv_bufs_alloc(drv, ctl->ascid, ctl) != 0) {
        drop_endpoint(drv);
        plat_pipe_close(rd);
        plat_pipe_close(wr);
        reap_or_keep(pid);
        return -1;
    }
    read_handle(ep) = rd;
    write_handle(ep) = wr;
    child_pid(ep) = pid;
    ep->option_word = 0;
    return 0;
}

int32_t pip_listen(asf_drvctx *drv, asf_conn_request *, int32_t, asf_callctl *ctl)
{
    if (asf_drv_select(drv) != 0) {
        set_notable(ctl);
        return -1;
    }
    drv->buffer_size = ASF_DEFAULT_BUFSIZE;
    return 0;
}

int32_t pip_first_read(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl)
{
    rscbufctl *r = *ref;
    int32_t n = -1;
    if (drv->endpoint != nullptr && wait_readable(read_handle(drv->endpoint), ctl) == 0)
        n = plat_pipe_read(read_handle(drv->endpoint), r->buff, r->lbuff);
    else
        errno = ETIMEDOUT;
    if (n <= 0) {
        // A pipe at its end before the first byte is as good as a failed read.
        record(ctl, ASF_DRV_E_FIRSTREAD, n == 0 ? e_pipe : errno);
        std::snprintf(ctl->errstr, sizeof ctl->errstr, "read");
        return -1;
    }
    r->size = n;
    r->p = r->buff;
    return 0;
}

namespace {

int32_t pip_accept(asf_drvctx *, asf_assoc *a, asf_addr_desc **desc, asf_callctl *ctl)
{
    if (a == nullptr || a->transport == nullptr) {
        asf_seterr(ctl, ASF_DRV_E_ACCEPT, 0);
        return -1;
    }
    asf_drvctx *drv = &static_cast<asf_transport *>(a->transport)->drv;
    if (asf_drv_select(drv) != 0) {
        set_notable(ctl);
        return -1;
    }
    asf_endpoint *ep = new_lpipe_endpoint();
    if (ep == nullptr)
        return asf_nomem(ctl);
    // The process's own standard input and output.
    read_handle(ep) = 0;
    write_handle(ep) = 1;
    child_pid(ep) = -1;
    drv->endpoint = ep;
    if (desc != nullptr && pip_describe_addr(nullptr, desc, drv, ctl) != 0) {
        drop_endpoint(drv);
        return -1;
    }
    drv->flags |= ASF_DRV_ACCEPTED;
    if (asf_drv_bufs_alloc(drv, a, ctl) != 0) {
        drop_endpoint(drv);
        return -1;
    }
    drv->first_recv = 0x3;
    drv->ops.drv_arm_urgent(a, drv);
    return 0;
}

int32_t pip_send(asf_drvctx *drv, rscbufctl *buf, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
    asf_endpoint *ep = drv->endpoint;
    if (ep == nullptr || buf == nullptr || write_handle(ep) < 0) {
        record(ctl, ASF_DRV_E_PIPEWRITE, e_badf);
        park_back(a, ASF_PARK_SEND, buf);
        return -1;
    }
    if (plat_pipe_write(write_handle(ep), buf->p, buf->size) != buf->size) {
        // The program has gone (or its pipe failed): nothing more can pass either way.
        record(ctl, ASF_DRV_E_PIPEWRITE, errno);
        close_handles(ep);
        park_back(a, ASF_PARK_SEND, buf);
        return -1;
    }
    asf_drv_sent(a, buf);
    return 0;
}

int32_t pip_recv(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl)
{
    asf_assoc *a = ctl->ascid;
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
    asf_endpoint *ep = drv->endpoint;
    if ((drv->first_recv & 0x2) != 0 && (drv->flags & ASF_DRV_ACCEPTED) != 0) {
        drv->first_recv = 0;
        if (pip_first_read(drv, &r, ctl) != 0)
            return fail(ASF_DRV_E_ADDRESS, ctl->oserr);
        return 0;
    }
    if (ep == nullptr || read_handle(ep) < 0)
        return fail(ASF_DRV_E_PIPEREAD, e_badf);
    if (wait_readable(read_handle(ep), ctl) != 0)
        return fail(ASF_TIMEDOUT, err());
    int32_t n = plat_pipe_read(read_handle(ep), r->buff, r->lbuff);
    if (n <= 0) {
        // The end of the pipe is the program's end: a receive that spun on it would never
        // end, so it fails as a broken pipe does.
        int32_t e = n == 0 ? e_pipe : errno;
        close_handles(ep);
        return fail(ASF_DRV_E_PIPEREAD, e);
    }
    ep->option_word = 0;
    r->size = n;
    r->p = r->buff;
    return 0;
}

int32_t pip_close(asf_drvctx *drv, int32_t flags, asf_callctl *ctl)
{
    asf_endpoint *ep = drv->endpoint;
    if (ep == nullptr)
        return 0;
    if ((flags & 0x100) == 0) {
        drv->flags |= ASF_DRV_CLOSED;
        close_handles(ep);
        reap_or_keep(child_pid(ep));
        child_pid(ep) = -1;
    }
    asf_drv_bufs_free(drv, ctl);
    drv->endpoint = nullptr;
    return 0;
}

} // namespace

const asf_driver_ops asf_lpipe_ops = {
    pip_init, pip_term, pip_connect, pip_listen, pip_accept, pip_send, pip_recv,
    pip_nothing, pip_nothing_out, pip_close, pip_no_export, pip_import, pip_no_handles,
    pip_control, pip_parse_addr, pip_describe_addr, nullptr, nullptr, nullptr, nullptr,
    pip_arm_urgent, nullptr};
