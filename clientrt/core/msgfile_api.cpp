// The message-file exports: texts by number, a stream on a text, the path of a message file,
// the thread's explicit message file and the thread's last-message buffer.
#include "core/msgfile.h"

#include "core/cfg_getenv.h"
#include "oslib/cv_files.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"

#include <cstring>

namespace {

constexpr int32_t size_limit = 32767;
constexpr int seek_set = 0;

// The general block and its message state of the calling thread, or false.
bool thread_state(alltcb *&root, gentcb *&g, msg_state *&st)
{
    root = rt_check_alltcb();
    g = root != nullptr ? root->gen : nullptr;
    st = msg_state_of(g);
    return st != nullptr;
}

} // namespace

extern "C" {

// Copies the text of message `number` into buf (size taken as a 16-bit value, at most
// 32767), cut to size - 1 bytes and terminated; *len (when not null) receives its length.
// 0, -1232 when it did not fit, -1227..-1231 when it cannot be found (buf then holds the
// explanation), -406 without a thread block.
VLM_API int32_t rgetlmsg(int32_t number, char *buf, int32_t size, int32_t *len)
{
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return MSG_ENOTCB;
    if (size > size_limit)
        size = size_limit;
    return msg_read_tcb(root, number, buf, size, len, nullptr);
}

// rgetlmsg without the length.
VLM_API int32_t rgetmsg(int32_t number, char *buf, int32_t size)
{
    return rgetlmsg(number, buf, size, nullptr);
}

// Finds message `number` and stores in *stream a read-mode stream positioned at its text;
// the stream is the caller's (close it with fclose).  0, -1227 when no stream can be made,
// the lookup's error, or -406 without a thread block.
VLM_API int32_t rseekmsg(int32_t number, FILE **stream)
{
    alltcb *root = nullptr;
    gentcb *g = nullptr;
    msg_state *st = nullptr;
    if (!thread_state(root, g, st))
        return MSG_ENOTCB;
    if (int32_t rc = lvx_init_tcb(root); rc != 0)
        return rc;
    uint16_t length = 0;
    uint32_t offset = 0;
    if (int32_t rc = msg_lookup(g, st, number, nullptr, &length, &offset); rc != 0)
        return rc;
    if (stream == nullptr)
        return MSG_ENOOPEN;
    // A stream of its own: the thread's descriptor stays the thread's, whatever the caller
    // does with the stream.
    FILE *f = cv_fopen(st->path, "rb");
    if (f == nullptr)
        return MSG_ENOOPEN;
    if (crtv_fseek(f, static_cast<long>(offset), seek_set) != 0) {
        crtv_fclose(f);
        return MSG_ENOOPEN;
    }
    if (vlm_getenv("VLM_FREE_FD") != nullptr && g->msg_fd != -1) {
        crtv_close(g->msg_fd);
        g->msg_fd = -1;
    }
    *stream = f;
    return 0;
}

// The full path of a message file found by the directory search, in a buffer of the
// calling thread; an empty text when no candidate holds it.  Null for a null name, when
// the name leaves too little room for a path, or without a thread block.
VLM_API char *rmsgfname(const char *name)
{
    alltcb *root = nullptr;
    gentcb *g = nullptr;
    msg_state *st = nullptr;
    if (!thread_state(root, g, st) || name == nullptr)
        return nullptr;
    if (msg_search(st, name, nullptr, st->search) != 0)
        return nullptr;
    return st->search;
}

// Makes the file at `path` the source of every message of the calling thread; an empty
// path returns to the files of the number table.  The thread's copy of the path, or null
// (nothing changes) for a null path, a path of 264 bytes or more, or without a thread
// block.
VLM_API char *_setmsgfile(const char *path)
{
    alltcb *root = nullptr;
    gentcb *g = nullptr;
    msg_state *st = nullptr;
    if (!thread_state(root, g, st) || path == nullptr)
        return nullptr;
    size_t n = std::strlen(path);
    if (n >= MSG_OVERRIDE_SIZE)
        return nullptr;
    if (g->msg_override == nullptr) {
        g->msg_override = static_cast<char *>(crtv_zalloc(MSG_OVERRIDE_SIZE));
        if (g->msg_override == nullptr)
            return nullptr;
    }
    std::memcpy(g->msg_override, path, n + 1);
    st->mmsg_valid = false;
    return g->msg_override;
}

// The text of message `number` in the calling thread's 160-byte buffer (cut to fit, or the
// explanation of a failure); read again only when the number differs from the last one.
// Null without a thread block.
VLM_API char *mmsgtext(int32_t number)
{
    alltcb *root = nullptr;
    gentcb *g = nullptr;
    msg_state *st = nullptr;
    if (!thread_state(root, g, st))
        return nullptr;
    if (g->msg_buf160 == nullptr) {
        g->msg_buf160 = static_cast<char *>(crtv_zalloc(MSG_TEXT160_SIZE));
        if (g->msg_buf160 == nullptr)
            return nullptr;
        st->mmsg_valid = false;
    }
    if (st->mmsg_valid && g->msg_lastnum == number)
        return g->msg_buf160;
    msg_read_tcb(root, number, g->msg_buf160, static_cast<int32_t>(MSG_TEXT160_SIZE), nullptr,
                 nullptr);
    g->msg_lastnum = number;
    st->mmsg_valid = true;
    return g->msg_buf160;
}

} // extern "C"
