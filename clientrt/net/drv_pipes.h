// The pipe transports: "ipcpip", a server program started on this computer and spoken to
// over two pipes that are its standard input and output (and the accepting side of such a
// program, on its own standard handles), and "ipcnmp", named pipes, which this system
// carries on local stream sockets named by a path in one pipe folder.
#ifndef CLIENTRT_NET_DRV_PIPES_H
#define CLIENTRT_NET_DRV_PIPES_H

#include <cstddef>
#include <cstdint>

#include "net/asf_driver.h"

// Codes only the pipe transports record.
enum : int32_t {
    ASF_DRV_E_FIRSTREAD = -932,
    ASF_DRV_E_START = -1250,
    ASF_DRV_E_PROGRAM = -25584,
    ASF_DRV_E_PIPEWRITE = -25586,
    ASF_DRV_E_PIPEREAD = -25587
};

// ---- local pipe ------------------------------------------------------------------------

extern const asf_driver_ops asf_lpipe_ops;
int32_t pip_init(asf_callctl *ctl, void *init_req, int32_t id, const char *name);
int32_t pip_term(asf_callctl *ctl, void *arg);
int32_t pip_connect(asf_drvctx *drv, asf_conn_request *req, asf_callctl *ctl);
int32_t pip_listen(asf_drvctx *drv, asf_conn_request *req, int32_t mode, asf_callctl *ctl);
int32_t pip_import(asf_drvctx *drv, asf_pack *pk, asf_callctl *ctl);
int32_t pip_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *drv);
int32_t pip_describe_addr(const asf_netaddr *addr, asf_addr_desc **desc, asf_drvctx *drv,
                          asf_callctl *ctl);

// 1 when the host part of the address text (up to its first "|") is the local host name
// cut at its first ".", compared without regard to case; 0 when it is not; -1 when the
// local host name cannot be had (which counts as not local).
int32_t pip_is_local_host(const char *address);
// Starts argv[0] with the arguments argv (ended by null) on the given standard input,
// output and error, detached from the caller's terminal, with the caller's environment and
// folder.  1 with the process id in *pid when it started, else 0 with errno set.
int32_t pip_spawn(const char *const argv[], int32_t *pid, int32_t in, int32_t out, int32_t err);
// The first read of an accepted association into the record *ref refers to (the
// association's receive record when *ref is null): 0, or -1 with -932 recorded and "read"
// in errstr (a read that fails or finds the pipe at its end).
int32_t pip_first_read(asf_drvctx *drv, rscbufctl **ref, asf_callctl *ctl);
// Collects every started program that has ended since its association closed; the number
// still running.
int32_t pip_reap_started();

// ---- named pipe -------------------------------------------------------------------------

extern const asf_driver_ops asf_npipe_ops;
int32_t nmp_init(asf_callctl *ctl, void *init_req, int32_t id, const char *name);
int32_t nmp_term(asf_callctl *ctl, void *arg);
int32_t nmp_connect(asf_drvctx *drv, asf_conn_request *req, asf_callctl *ctl);
int32_t nmp_listen(asf_drvctx *drv, asf_conn_request *req, int32_t mode, asf_callctl *ctl);
int32_t nmp_import(asf_drvctx *drv, asf_pack *pk, asf_callctl *ctl);
int32_t nmp_parse_addr(const char *text, asf_netaddr *addr, asf_callctl *ctl, asf_drvctx *drv);

// The folder every pipe lives in: VELMKIT_PIPE_DIR of the process environment when set and
// not empty, else a folder of the user's own under the runtime folder (which a connect
// takes only when it is the user's own and no one else may write to it).  Its length, or 0
// when it does not fit size.
size_t nmp_pipe_dir(char *out, size_t size);
// The socket path of an address: the pipe folder, "/", the pipe name.  The host must be
// "." or this computer's name in any case.  0, or -1 for another host or a path too long
// for a local socket.
int32_t nmp_pipe_path(const asf_netaddr *addr, char *out, size_t size);
// The listening socket of the listener's endpoint, made at path when it has none yet (the
// pipe folder made 0700 when missing).  0, or -1 with errno set.
int32_t nmp_make_instance(asf_drvctx *drv, asf_endpoint *ep, const char *path);
// Opens path again while it is busy (no one accepting, or the backlog full), sleeping
// VELM_NPIPE_CONN_TIMEOUT seconds (default 3) before each of at most VELM_NPIPE_CONN_RETRY
// attempts (default 60; one at least).  0 with ep->busy 0 and *handle when it opened, 0 with
// ep->busy still 1 when the attempts ran out, -1 with -25580 recorded for another failure.
int32_t nmp_busy_retry(const char *path, asf_endpoint *ep, asf_callctl *ctl, int32_t *handle);
// The sleep of the busy wait, replaceable by tests (null: the real one).
void nmp_sleep_set(void (*sleep_seconds)(int32_t));
// The user and group ids of the peer of an accepted named-pipe association, proved by the
// socket itself.  0, or -1 when the association has none.
int32_t nmp_peer_ids(const asf_drvctx *drv, int32_t *uid, int32_t *gid);

#endif
