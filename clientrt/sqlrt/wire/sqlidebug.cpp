// The wire trace writer: the setting, the process's trace file and the table of processes
// that share the trace state after a fork, the switch step before each buffer record, and
// the records in their text and binary forms.
//
// All state is process-wide and changed under the runtime's trace mutex; the mode alone is
// read without it, by the callers that decide whether to call at all.  Files are never
// closed: the trace lives until the process ends.
//
// Records for a file are gathered in memory and written many to one write, always whole,
// so a file holds only whole records whenever the process stops.  A received buffer is
// held back only while more of the same reply is to come: every other record (a sent
// buffer, a mark, a connection event), and a received buffer that ends in SQ_EOT, goes out
// at once together with what was held, so a request is in the file before it goes to the
// server and a reply once its last buffer has come, before the runtime reads it.  What is
// held also goes out when it would outgrow the room, before the trace moves to another
// file, when the trace is forgotten and when the process ends normally; a child process
// drops its parent's held records, which the parent writes itself.
#include "sqlrt/wire/sqlidebug.h"

#include "core/tcb.h"
#include "oslib/os_mutex_guard.h"
#include "oslib/crt_vector.h"
#include "oslib/ostcb.h"
#include "oslib/vlmos.h"
#include "platform/crt.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlrt/wire/sqli_io.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int16_t mode_text = 4;
constexpr int16_t mode_binary = 8;
constexpr int stderr_fd = 2;
constexpr int32_t table_step = 10;
constexpr int32_t version_max = 311;
constexpr size_t conn_text_max = 80;
constexpr size_t conn_area = 256;
constexpr int32_t code_internalver = 110;
constexpr int32_t code_connect = 112;   // SQ_SETCONN and SQ_DISCONNECT follow it
constexpr size_t record_head = 14;      // tag, length, timestamp
constexpr double fixed_start = 1577836800.0;
constexpr double fixed_step = 0.25;

// One process that has traced: its id, the thread that wrote last in it, its file.
struct proc_entry {
    int32_t pid;
    ostcb *thread;
    int32_t fd;
};

std::atomic<int16_t> g_mode{0};
bool g_init_done = false;
int g_out = stderr_fd;
proc_entry *g_table = nullptr;   // through the C-runtime table; null when it could not be had
int32_t g_capacity = 0;
int32_t g_current = 0;
// The first process's file: the stem of later ones.  Plain bytes, with nothing to destroy:
// a library's detach forgets the trace after the program's own static objects are gone.
// A longer name could not have been opened.
char g_first_name[4096];
int32_t g_version = 0;           // the last version record's number, for later processes
bool g_fixed = false;
int64_t g_fixed_records = 0;

// The records held for one write: their file and the process that gathered them.
constexpr size_t held_room = sqlidebug_room;
unsigned char g_held[held_room];
size_t g_held_len = 0;
int g_held_fd = -1;
int32_t g_held_pid = 0;
int32_t g_writer_pid = 0;   // the process writing now: set where a record begins

// Holds the trace mutex; a record whose lock cannot be had is dropped.
class trace_guard : public os_mutex_guard {
public:
    trace_guard() : os_mutex_guard(::trace_lock) {}
};

int16_t mode() { return g_mode.load(std::memory_order_relaxed); }

// A failed write to the trace is not reported.
void out_write(const void *bytes, size_t count)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    while (count > 0) {
        const unsigned int piece = count > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(count);
        const int w = crtv_write(g_out, p, piece);
        if (w <= 0)
            return;
        p += w;
        count -= static_cast<size_t>(w);
    }
}

// Writes what is held to its file; in a child the parent's records are only dropped.
void held_write(int32_t pid)
{
    if (g_held_len == 0)
        return;
    if (g_held_pid == pid) {
        const int was = g_out;
        g_out = g_held_fd;
        out_write(g_held, g_held_len);
        g_out = was;
    }
    g_held_len = 0;
}

void held_write()
{
    if (g_held_len > 0)
        held_write(crtv_getpid());
}

// Room for a record of count bytes at the end of what is held for the current file, what
// was held for another file (or by another process) written first; null when the record
// is larger than the room, or the trace goes to the standard error descriptor, which is
// written to at once.
unsigned char *held_room_for(size_t count)
{
    const int32_t pid = g_writer_pid;
    if (g_out == stderr_fd || count > held_room) {
        held_write(pid);
        return nullptr;
    }
    if (g_held_len > 0 && (g_held_fd != g_out || g_held_pid != pid || g_held_len + count > held_room))
        held_write(pid);
    g_held_fd = g_out;
    g_held_pid = pid;
    unsigned char *at = g_held + g_held_len;
    g_held_len += count;
    return at;
}

// Puts a whole record out; held back while `more` says further records of it are to come.
void emit(const void *bytes, size_t count, bool more = false)
{
    if (unsigned char *at = held_room_for(count); at != nullptr) {
        if (count > 0)
            std::memcpy(at, bytes, count);
        if (!more)
            held_write(g_held_pid);
        return;
    }
    out_write(bytes, count);
}

void out_text(const std::string &text, bool more = false) { emit(text.data(), text.size(), more); }

// The held records are written at the normal end of the process; after the runtime's
// process detach the mutex is gone already, and so are the threads that could trace.
struct held_at_exit {
    ~held_at_exit()
    {
        if (::trace_lock == nullptr) {
            held_write();
            return;
        }
        os_mutex_guard lock(::trace_lock);
        if (lock.held())
            held_write();
    }
} g_held_at_exit;

void say(int stream, const char *format, const char *arg)
{
    FILE *f = crtv_stdstreams(stream);
    if (f == nullptr)
        return;
    crtv_fprintf(f, format, arg);
    crtv_fflush(f);
}

void put_be32(unsigned char *o, uint32_t v)
{
    o[0] = static_cast<unsigned char>(v >> 24);
    o[1] = static_cast<unsigned char>(v >> 16);
    o[2] = static_cast<unsigned char>(v >> 8);
    o[3] = static_cast<unsigned char>(v);
}

void put_be16(unsigned char *o, uint32_t v)
{
    o[0] = static_cast<unsigned char>(v >> 8);
    o[1] = static_cast<unsigned char>(v);
}

// The IEEE double byte by byte, lowest first, whatever the host's order.
void put_le_double(unsigned char *o, double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i)
        o[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double timestamp()
{
    if (g_fixed)
        return fixed_start + fixed_step * static_cast<double>(g_fixed_records++);
    // Whole milliseconds, as the format has always had them; the zone does not matter here,
    // so the clock is read without the local-time work of a full time-of-day call.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return static_cast<double>(ms / 1000) + static_cast<double>(ms % 1000) / 1000.0;
}

// The low 32 bits of an address: the identities the format has room for.
uint32_t low32(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

std::string format(const char *fmt, const char *tag, uint32_t id, int32_t n)
{
    char line[96];
    std::snprintf(line, sizeof line, fmt, tag, id, n);
    return line;
}

// The bytes as "  %2x" each, with a line end after every 16th.
void append_hex(std::string &out, const unsigned char *bytes, int32_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.reserve(out.size() + static_cast<size_t>(count) * 4 + static_cast<size_t>(count) / 8 + 2);
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        out += "  ";
        out += b < 16 ? ' ' : digits[b >> 4];
        out += digits[b & 15];
        if ((i + 1) % 16 == 0)
            out += "\r\n";
    }
}

enum class piece { sent, received, runtime };

// Whether a received buffer leaves more of its reply to come: it does not end in SQ_EOT.
// A buffer that ends in those bytes by chance only goes out a little early.
bool reply_goes_on(piece kind, const unsigned char *bytes, int32_t count)
{
    return kind == piece::received && !(count >= 2 && bytes[count - 2] == 0x00 && bytes[count - 1] == 0x0C);
}

// One buffer in the current mode: sent and received buffers name their association, the
// runtime's own messages (connection events, a later process's version) show 0.
void write_buffer(piece kind, uint32_t assoc, const unsigned char *bytes, int32_t count)
{
    const int16_t m = mode();
    const bool more = reply_goes_on(kind, bytes, count);
    if ((m & mode_binary) != 0) {
        unsigned char head[record_head];
        head[0] = 'C';
        head[1] = 'S';
        if (kind == piece::received) {
            head[0] = 'S';
            head[1] = 'C';
        }
        put_be32(head + 2, static_cast<uint32_t>(count));
        put_le_double(head + 6, timestamp());
        // Put together where it is held; a buffer larger than the room goes out in two writes.
        if (unsigned char *at = held_room_for(record_head + static_cast<size_t>(count)); at != nullptr) {
            std::memcpy(at, head, record_head);
            if (count > 0)
                std::memcpy(at + record_head, bytes, static_cast<size_t>(count));
            if (!more)
                held_write(g_held_pid);
        } else {
            out_write(head, record_head);
            out_write(bytes, static_cast<size_t>(count));
        }
    } else if ((m & mode_text) != 0) {
        std::string text;
        if (kind == piece::sent)
            text = format("\r\n %s (%#x) %d\r\n", "C->S", assoc, count);
        else if (kind == piece::received)
            text = format("\r\n %s (%#x)  %d\r\n", "S->C", assoc, count);
        else
            text = format("\r\n %s (%#x) %d\r\n", "C->S", 0, count);
        append_hex(text, bytes, count);
        out_text(text, more);
    }
}

void write_thread_change(const ostcb *thread)
{
    const int16_t m = mode();
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", low32(thread));
    if ((m & mode_binary) != 0) {
        unsigned char rec[10] = {'M', 'T'};
        std::memcpy(rec + 2, digits, 8);
        emit(rec, sizeof rec);
    } else if ((m & mode_text) != 0) {
        char line[64];
        std::snprintf(line, sizeof line, "\nCLIENT THREAD OSTCB ADDRESS: 0x%x\n", low32(thread));
        out_text(line);
    }
}

void write_new_process(int32_t pid, bool forked)
{
    const int16_t m = mode();
    if ((m & mode_binary) != 0) {
        unsigned char rec[6] = {static_cast<unsigned char>(forked ? 'S' : 'C'), 'F'};
        put_be32(rec + 2, static_cast<uint32_t>(pid));
        emit(rec, sizeof rec);
    } else if ((m & mode_text) != 0) {
        char line[64];
        std::snprintf(line, sizeof line, "\r\n %s PID %d\r\n",
                      forked ? "S->F FORKED PROCESS" : "C->F FORKED PROCESS", static_cast<int>(pid));
        out_text(line);
    }
}

void write_version(int32_t version)
{
    unsigned char msg[4];
    put_be16(msg, code_internalver);
    put_be16(msg + 2, static_cast<uint32_t>(version));
    write_buffer(piece::runtime, 0, msg, sizeof msg);
}

// Leaves the process's records on the standard error descriptor; its file, if it has one,
// is closed, for nothing will write to it.
void fall_back(int fd)
{
    if (fd > stderr_fd)
        crtv_close(fd);
    g_out = stderr_fd;
}

// Opens the trace file of a process (index 0: the first; else the entry it takes, or the
// capacity when the table is full) and enters the process in the table.
void open_process_file(const std::string &stem, int32_t index, int32_t pid, ostcb *thread)
{
    const std::string name = stem + "_" + std::to_string(pid);
    int step = 0;
    const int fd = plat_create_private(name.c_str(), &step);
    if (fd < 0) {
        g_out = stderr_fd;
        if ((mode() & mode_binary) != 0) {
            g_mode.store(0, std::memory_order_relaxed);
            say(2, step == 2 ? "SQLIDEBUG: Can't change owner on %s.\n" : "SQLIDEBUG: Can't open file %s.\n",
                name.c_str());
        }
    } else {
        g_out = fd;
    }
    if ((mode() & mode_binary) != 0) {
        static constexpr unsigned char header[8] = {'S', 'Q', 'L', 'I', 0, 0, 0, 1};
        emit(header, sizeof header);
    }
    if (index == 0)
        std::snprintf(g_first_name, sizeof g_first_name, "%s", name.c_str());
    else
        write_version(g_version);

    if (g_table == nullptr) {
        g_table = static_cast<proc_entry *>(crtv_zalloc(sizeof(proc_entry) * table_step));
        if (g_table == nullptr) {
            say(1, "%s", "Out of memory.\n");
            fall_back(fd);
            return;
        }
        g_capacity = table_step;
    } else if (index >= g_capacity) {
        const size_t grown = static_cast<size_t>(g_capacity) + table_step;
        auto *bigger = static_cast<proc_entry *>(crtv_realloc(g_table, sizeof(proc_entry) * grown));
        if (bigger == nullptr) {
            say(1, "%s", "Out of memory.\n");
            fall_back(fd);
            return;
        }
        std::memset(bigger + g_capacity, 0, sizeof(proc_entry) * table_step);
        index = g_capacity;
        g_table = bigger;
        g_capacity = static_cast<int32_t>(grown);
    }
    g_table[index] = proc_entry{pid, thread, g_out};
    g_current = index;
}

// Before each buffer record: a thread-change piece when another thread writes, and the
// records of a process not seen before (a child that inherited the trace) go to a file of
// its own after a new-process piece in the file it came from.
void switch_step(int32_t pid, ostcb *thread)
{
    if (g_table == nullptr)
        return;
    proc_entry &cur = g_table[g_current];
    if (cur.thread == thread && cur.pid == pid)
        return;
    if (cur.thread != thread) {
        cur.thread = thread;
        write_thread_change(thread);
    }
    if (g_out == stderr_fd || cur.pid == pid)
        return;
    int32_t free_at = g_capacity;
    for (int32_t i = 0; i < g_capacity; ++i) {
        if (g_table[i].pid == pid) {
            g_current = i;
            g_out = g_table[i].fd;
            return;
        }
        if (g_table[i].pid == 0) {
            free_at = i;
            break;
        }
    }
    write_new_process(pid, thread != nullptr && thread->forkflag != 0);
    open_process_file(std::string(g_first_name), free_at, pid, thread);
}

void buffer_record(piece kind, const unsigned char *bytes, int32_t count, ostcb *thread,
                   const sqli_iobuf *io)
{
    if (mode() == 0)
        return;
    trace_guard lock;
    if (!lock.held())
        return;
    g_writer_pid = crtv_getpid();
    switch_step(g_writer_pid, thread);
    write_buffer(kind, io != nullptr ? low32(io->io_call.ascid) : 0, bytes, count);
}

// Appends a connection text: 2-byte length, the bytes, a pad byte after an odd length.
size_t put_conn_text(unsigned char *o, const char *text)
{
    const size_t n = text != nullptr ? strnlen(text, conn_text_max) : 0;
    put_be16(o, static_cast<uint32_t>(n));
    if (n != 0)
        std::memcpy(o + 2, text, n);
    size_t used = 2 + n;
    if ((n & 1) != 0)
        o[used++] = 0;
    return used;
}

} // namespace

bool sqlidebug_on() { return mode() != 0; }

void sqlidebug_send(const unsigned char *bytes, int32_t count, ostcb *os, sqli_iobuf *io)
{
    if (count <= 0 || bytes == nullptr)
        return;
    buffer_record(piece::sent, bytes, count, os, io);
}

void sqlidebug_recv(int32_t count, const unsigned char *bytes, ostcb *os, sqli_iobuf *io)
{
    if (count < 0 || (count > 0 && bytes == nullptr))
        count = 0;
    buffer_record(piece::received, bytes, count, os, io);
}

void sqlidebug_version(int32_t version, sqlitcb *s)
{
    if (mode() == 0)
        return;
    const int32_t v = version > version_max ? version_max : version < 0 ? 0 : version;
    {
        trace_guard lock;
        if (!lock.held())
            return;
        g_version = v;
    }
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || c->iobuf == nullptr)
        return;
    unsigned char msg[4];
    put_be16(msg, code_internalver);
    put_be16(msg + 2, static_cast<uint32_t>(v));
    sqlidebug_send(msg, sizeof msg, c->iobuf->io_ostcb, c->iobuf);
}

void sqlidebug_connevent(int32_t kind, const char *text1, const char *text2, int32_t value)
{
    if (mode() == 0 || kind < 0 || kind > 2)
        return;
    trace_guard lock;
    if (!lock.held())
        return;
    g_writer_pid = crtv_getpid();
    unsigned char msg[conn_area];
    put_be16(msg, static_cast<uint32_t>(code_connect + kind));
    put_be16(msg + 2, static_cast<uint32_t>(value));
    size_t n = 4;
    n += put_conn_text(msg + n, text1);
    n += put_conn_text(msg + n, text2);
    write_buffer(piece::runtime, 0, msg, static_cast<int32_t>(n));
}

void sqlidebug_flush()
{
    trace_guard lock;
    if (lock.held())
        held_write();
}

void sqlidebug_init()
{
    // The caller's thread block first: its making sets up the process mutexes on first use.
    ostcb *thread = rt_check_os();
    trace_guard lock;
    if (!lock.held() || g_init_done)
        return;
    g_init_done = true;
    g_mode.store(0, std::memory_order_relaxed);
    const char *v = crtv_getenv("SQLIDEBUG");
    if (v == nullptr)
        return;
    const char *prefix = nullptr;
    int16_t m = 0;
    if (v[0] == '1') {
        prefix = v[1] == ':' ? v + 2 : v + 1;
        m = mode_text;
    } else if (v[0] == '2') {
        if (v[1] != ':' || v[2] == '\0') {
            say(2, "%s", "Invalid syntax for SQLIDEBUG environment variable.\n");
            return;
        }
        prefix = v + 2;
        m = mode_binary;
    } else {
        return;
    }
    g_mode.store(m, std::memory_order_relaxed);
    g_writer_pid = crtv_getpid();
    open_process_file(prefix, 0, g_writer_pid, thread);
}

void sqlidebug_fixed_clock(bool on)
{
    trace_guard lock;
    g_fixed = on;
    g_fixed_records = 0;
}

void sqlidebug_forget()
{
    trace_guard lock;
    held_write();
    const int32_t self = crtv_getpid();
    for (int32_t i = 0; g_table != nullptr && i < g_capacity; ++i)
        if (g_table[i].pid == self && g_table[i].fd > stderr_fd)
            crtv_close(g_table[i].fd);
    crtv_free_if(g_table);
    g_table = nullptr;
    g_capacity = 0;
    g_current = 0;
    g_out = stderr_fd;
    g_first_name[0] = '\0';
    g_version = 0;
    g_fixed = false;
    g_fixed_records = 0;
    g_init_done = false;
    g_mode.store(0, std::memory_order_relaxed);
}
