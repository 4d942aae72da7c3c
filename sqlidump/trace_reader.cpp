// The trace file, record by record: the header, the data records with their header line
// and time, the process records and the thread records that choose the connection entry the
// following records belong to.  A record cut short by the end of the file ends the loop with
// a line that says so; nothing here ends the program.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sqlidump/sqlidump.h"

namespace sqlidump {

namespace {

// Record bytes are taken in pieces of this size, so that a length beyond the file's end
// costs no more memory than the file holds.
constexpr uint32_t read_piece = 1u << 16;

// The whole of n bytes, or false: at the end of the file (*at_end set) or on a read error.
bool read_exact(FILE *f, void *buf, size_t n, bool *at_end)
{
    *at_end = false;
    const size_t got = std::fread(buf, 1, n, f);
    if (got == n)
        return true;
    *at_end = std::feof(f) != 0 && std::ferror(f) == 0;
    return false;
}

uint32_t be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The end of a record that the file does not hold whole.
void record_cut(const dump_state &st, bool at_end)
{
    if (at_end)
        std::fprintf(stderr, "%s: trace record cut short\n", st.opt.input.c_str());
    else
        std::perror(st.opt.input.c_str());
}

double decode_time(const dump_state &st, const unsigned char b[8])
{
    if (st.opt.platform == 2)
        return ld_double_rev(b);
    if (st.opt.platform == 3)
        return static_cast<double>(static_cast<int32_t>(be32(b))) + static_cast<int32_t>(be32(b + 4)) / 1000000.0;
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// The date and time of a timestamp in local time; false when it is no usable time.
bool calendar_text(double stamp, char *out, size_t size)
{
    // Beyond a year of five digits there is no calendar time to show.
    if (!(stamp >= 0) || stamp > 253402300799.0)
        return false;
    const time_t whole = static_cast<time_t>(stamp);
    struct tm tmv{};
    if (localtime_r(&whole, &tmv) == nullptr)
        return false;
    return std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &tmv) > 0;
}

// The connection entry that a thread record names becomes the current one.
void choose_entry(dump_state &st, uint32_t address)
{
    // The first thread takes the entry the run starts with; an entry a DISCONNECT cleared is
    // no one's to take.
    if (st.current->in_use && st.current->thread == 0) {
        st.current->thread = address;
        return;
    }
    for (conn_entry &e : st.conns)
        if (e.in_use && e.thread == address && e.active) {
            st.current = &e;
            return;
        }
    for (conn_entry &e : st.conns)
        if (e.in_use && e.thread == address) {
            st.current = &e;
            return;
        }
    for (int i = 0; i < conn_entries; ++i) {
        conn_entry &e = st.conns[i];
        if (!e.in_use) {
            e = conn_entry{};
            e.in_use = true;
            e.slot = i;
            e.thread = address;
            e.stmt_id = -1;
            st.current = &e;
            return;
        }
    }
    // Every entry is taken: the records stay with the current entry.
    if (st.opt.verbose && !st.table_full_said) {
        std::fprintf(stderr, "Thread 0x%08x: no connection entry left; its records stay with thread 0x%x\n",
                     address, st.current->thread);
        st.table_full_said = true;
    }
}

} // namespace

double ld_double_rev(const unsigned char b[8])
{
    unsigned char r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = b[7 - i];
    double v;
    std::memcpy(&v, r, sizeof v);
    return v;
}

int read_record_tag(dump_state &st, const char tag[2])
{
    FILE *in = st.in;
    bool at_end = false;
    const bool cs = tag[0] == 'C' && tag[1] == 'S', sc = tag[0] == 'S' && tag[1] == 'C';
    if ((tag[0] == 'C' || tag[0] == 'S') && tag[1] == 'F') {
        unsigned char b[4];
        if (!read_exact(in, b, sizeof b, &at_end)) {
            if (!at_end)
                std::perror(st.opt.input.c_str());
            return -1;
        }
        std::fprintf(st.out, "\n%c->F  FORKED PROCESS %ld\n", tag[0], static_cast<long>(static_cast<int32_t>(be32(b))));
        std::fflush(st.out);
        return 0;
    }
    if (tag[0] == 'M' && tag[1] == 'T') {
        char digits[9] = {};
        if (!read_exact(in, digits, 8, &at_end)) {
            if (!at_end)
                std::perror(st.opt.input.c_str());
            return -1;
        }
        std::fprintf(st.out, "\nCLIENT THREAD OSTCB ADDRESS: 0x%s\n", digits);
        // The value of the digits up to the first that is not hexadecimal.
        uint32_t a = 0;
        for (int i = 0; i < 8; ++i) {
            const char c = digits[i];
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0)
                break;
            a = a << 4 | static_cast<uint32_t>(v);
        }
        choose_entry(st, a);
        std::fflush(st.out);
        return 0;
    }
    if (!cs && !sc)
        std::fprintf(st.out, "\nERROR: DIR Expected.\n");
    st.direction = tag[0] == 'C' ? 'c' : 's';
    if (st.direction == 'c')
        ++st.client_records;
    else
        ++st.server_records;
    std::fprintf(st.out, "\n%c->%c", tag[0], tag[1]);
    return 1;
}

int read_record(dump_state &st)
{
    FILE *in = st.in;
    for (;;) {
        char tag[2];
        const size_t got = std::fread(tag, 1, 2, in);
        if (got != 2) {
            if (std::ferror(in) != 0)
                std::perror(st.opt.input.c_str());
            else if (got == 1)
                record_cut(st, true);
            return -1;
        }
        ++st.records;
        st.last_tag[0] = tag[0];
        st.last_tag[1] = tag[1];
        const int kind = read_record_tag(st, tag);
        if (kind < 0)
            return -1;
        if (kind == 0)
            continue;

        bool at_end = false;
        unsigned char b[8];
        if (!read_exact(in, b, 4, &at_end)) {
            record_cut(st, at_end);
            return -1;
        }
        const uint32_t n = be32(b);
        if (st.opt.verbose) {
            std::fprintf(stderr, "Thread: %d (0x%x) Stmt-ID: %d\n", st.current->slot, st.current->thread,
                         st.current->stmt_id);
            std::fprintf(stderr, "Packet #%d Length = %u\n", st.records, n);
        }
        std::fprintf(st.out, " (%lu)", static_cast<unsigned long>(n));

        if (!read_exact(in, b, 8, &at_end)) {
            std::fputc('\n', st.out);
            record_cut(st, at_end);
            return -1;
        }
        double stamp = 0;
        char when[30] = {};
        if (st.timestamps) {
            stamp = decode_time(st, b);
            if (!calendar_text(stamp, when, sizeof when)) {
                if (!st.bad_timestamp) {
                    std::fprintf(stderr, "Warning: the timestamp format you have chosen is wrong.\n");
                    std::fprintf(stderr, "         No timestamp will be generated in the output file.\n");
                    std::fprintf(stderr, "Please choose the correct type for the [-platform type] argument.\n");
                }
                st.bad_timestamp = true;
                st.timestamps = false;
                stamp = 0;
            }
        }
        double since = 0;
        if (st.data_read)
            since = stamp - st.prev_time;
        else
            st.first_time = stamp;
        if (st.opt.cmd_time && st.data_read)
            std::fprintf(st.out, "  PREV CMD Time: %.5f", since);
        else
            std::fprintf(st.out, "\t\t\t");
        if (st.timestamps) {
            char frac[32];
            std::snprintf(frac, sizeof frac, "%.5f", stamp - std::floor(stamp));
            std::fprintf(st.out, "\tTime: %s%s", when, frac + 1);
        }
        std::fputc('\n', st.out);

        // The previous record's first message decides whether its time is shared.
        st.prev_first_code = st.packet_len >= 2 ? static_cast<int16_t>(st.packet[0] << 8 | st.packet[1]) : 0;
        std::free(st.packet);
        st.packet = nullptr;
        st.packet_len = 0;
        if (n > 0) {
            if (st.opt.verbose)
                std::fprintf(stderr, "packet data starts at file pos = %ld len = %u\n", std::ftell(in), n);
            // Taken piece by piece: the length is only believed as far as the file goes.
            uint32_t have = 0;
            while (have < n) {
                const uint32_t piece = n - have < read_piece ? n - have : read_piece;
                auto *grown = static_cast<unsigned char *>(std::realloc(st.packet, size_t(have) + piece));
                if (grown == nullptr) {
                    std::perror(st.opt.program.c_str());
                    return -1;
                }
                st.packet = grown;
                if (!read_exact(in, st.packet + have, piece, &at_end)) {
                    record_cut(st, at_end);
                    return -1;
                }
                have += piece;
            }
            st.packet_len = n;
        }
        if (st.data_read) {
            share_record_time(st, since);
            account_direction_time(st, tag[0], stamp, since);
        } else {
            account_direction_time(st, tag[0], stamp, 0);
        }
        st.decoded_dir = st.direction;
        st.data_read = true;
        st.prev_time = stamp;
        std::fflush(st.out);
        return 0;
    }
}

void read_trace_file(dump_state &st, FILE *input)
{
    if (input != nullptr) {
        st.in = input;
    } else {
        st.in = std::fopen(st.opt.input.c_str(), "rb");
        if (st.in == nullptr) {
            std::perror(st.opt.input.c_str());
            st.status = 1;
            return;
        }
        st.in_owned = true;
    }
    unsigned char head[4];
    bool at_end = false;
    if (!read_exact(st.in, head, sizeof head, &at_end)) {
        record_cut(st, at_end);
        return;
    }
    if (std::memcmp(head, "SQLI", 4) != 0) {
        std::fprintf(st.out, "\nERROR: Invalid file format.\n");
        return;
    }
    if (!read_exact(st.in, head, sizeof head, &at_end)) {
        record_cut(st, at_end);
        return;
    }
    std::fprintf(st.out, "SQLIDBG Version %ld\n", static_cast<long>(static_cast<int32_t>(be32(head))));
    while (st.status == 0 && read_record(st) == 0)
        printpacket(st);
}

} // namespace sqlidump
