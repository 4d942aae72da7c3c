// The COBOL call interface's bracket and its PIC X field rules: in-fields, out-fields,
// names and texts, the thread's work buffers and its growing text buffer.
#include "sqlrt/calls/zco.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"
#include "sqlrt/calls/sqli_mt.h"
#include "vlmbytes.h"

namespace zco {

namespace {

// Each thread has three separate buffers, so one call can hold a message, its parameter and the
// joined text at once. Their contents last only until the same index is used again on that thread.
thread_local char t_work[3][work_size];

} // namespace

call::call() : s_(rt_check_sqli())
{
    if (s_ != nullptr)
        s_->cobol_mode = 1;
}

// Brackets must not nest: an inner one would set the mode back to 0 here while the outer call is
// still running.
call::~call()
{
    if (s_ != nullptr)
        s_->cobol_mode = 0;
}

char *work(int n) { return t_work[n]; }

int32_t picin(const char *field, int32_t len, char *buf)
{
    // The length is refused before anything is written, so after e_field_len the caller must not
    // read buf.
    if (len > field_max)
        return e_field_len;
    const int32_t n = len > 0 && field != nullptr ? len : 0;
    if (n > 0)
        std::memcpy(buf, field, static_cast<size_t>(n));
    buf[n] = '\0';
    return 0;
}

int32_t picout(const char *result, char *field, int32_t len)
{
    if (field == nullptr || len < 0)
        len = 0;
    const size_t have = result != nullptr ? std::strlen(result) : 0;
    size_t n = have;
    int32_t rc = 0;
    // With a 3-byte field, "ABCDE" leaves "ABC" and returns e_cut; with a 5-byte field, "AB" is
    // padded to "AB" plus three blanks and returns 0. No terminator is written.
    if (n > static_cast<size_t>(len)) {
        n = static_cast<size_t>(len);
        rc = e_cut;
    }
    if (n > 0) {
        std::memcpy(field, result, n);
        if (field[n - 1] == '\n')
            field[n - 1] = ' ';
    }
    if (static_cast<size_t>(len) > n)
        std::memset(field + n, ' ', static_cast<size_t>(len) - n);
    return rc;
}

bool name_in(const char *field, int32_t len, char *buf)
{
    // The limit applies to the trimmed length, so a short name in a wide blank-filled field
    // passes.
    const int32_t n = sqli_trimlen(field, len);
    if (n > name_max)
        return false;
    if (n > 0)
        std::memcpy(buf, field, static_cast<size_t>(n));
    buf[n] = '\0';
    return true;
}

bool name_ok(const char *field, int32_t len, char *buf, int32_t code, const call &c)
{
    if (name_in(field, len, buf))
        return true;
    _iqseterr_tcb(code, c.tcb());
    return false;
}

const char *text_in(const char *field, int32_t len, bool trim, const call &c)
{
    sqli_mt_state *m = sqli_mt_state_of(c.sql());
    const int32_t n = trim ? sqli_trimlen(field, len) : (len > 0 && field != nullptr ? len : 0);
    if (m != nullptr && m->text_cap < n + 1) {
        // Grows in steps of 256 bytes and never shrinks.
        int64_t cap = m->text_cap;
        // From a capacity of 0, a 300-byte text needs 301 bytes and takes two steps, to 512.
        while (cap < n + 1)
            cap += 256;
        auto *grown = static_cast<char *>(crtv_realloc(m->text, static_cast<size_t>(cap)));
        if (grown == nullptr) {
            // Pointer and capacity are reset together, so the next call starts again from zero.
            crtv_free_if(m->text);
            m->text = nullptr;
            m->text_cap = 0;
        } else {
            m->text = grown;
            m->text_cap = static_cast<int32_t>(cap);
        }
    }
    if (m == nullptr || m->text == nullptr) {
        _iqseterr_tcb(e_nomem, c.tcb());
        return nullptr;
    }
    if (n > 0)
        std::memcpy(m->text, field, static_cast<size_t>(n));
    m->text[n] = '\0';
    return m->text;
}

} // namespace zco

int32_t sqli_trimlen(const char *text, int32_t len)
{
    if (text == nullptr || len <= 0 || text[0] == '\0')
        return 0;
    return vlm_byleng(text, len);
}
