// The trace printer's shared state: its options, the reader's place in the trace file, the
// connection table the thread records choose from, and the calls its files share.  The
// whole printer runs on one dump_state, reset at every run, so that a run ends by
// returning to main with its status and a test or fuzz target can run it again in the same
// process.
#ifndef SQLIDUMP_SQLIDUMP_H
#define SQLIDUMP_SQLIDUMP_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace sqlidump {

constexpr int conn_entries = 64;
constexpr int message_codes = 124;   // 0 to 123
constexpr int32_t protocol_version = 900;

// The connection (or client thread) the following records belong to.
struct conn_entry {
    bool in_use = false;
    int32_t slot = 0;
    uint32_t thread = 0;        // the traced thread's OSTCB address
    int32_t stmt_id = 0;
    bool active = false;
    char name[128] = {};
};

struct dump_options {
    bool tuple = false;
    bool blob = false;
    bool min = false;
    bool udt = false;
    bool cmd_time = false;
    bool csc = true;             // code-set conversion of printed texts
    bool summary = false;
    bool stmt_stat = false;
    bool order_cnt = false;
    bool per_thread = false;
    bool group = true;
    bool timestamps = true;
    bool isprint = false;
    int platform = 0;            // 0 to 3: how record timestamps are read
    bool verbose = false;
    std::string program;         // argv[0] after its last '/'
    std::string input;
    std::string output;          // empty: standard output
};

struct dump_state {
    dump_options opt;
    FILE *out = stdout;
    bool out_owned = false;
    FILE *in = nullptr;
    bool in_owned = false;
    // The current packet: the bytes of the last data record.
    unsigned char *packet = nullptr;
    uint32_t packet_len = 0;
    int32_t records = 0;
    char last_tag[2] = {};
    char direction = 0;          // 'c' or 's'
    int32_t client_records = 0;
    int32_t server_records = 0;
    bool data_read = false;
    double prev_time = 0;
    double first_time = 0;
    double last_cs = 0;
    double last_sc = 0;
    bool timestamps = true;
    bool bad_timestamp = false;
    conn_entry conns[conn_entries];
    conn_entry *current = nullptr;
    bool table_full_said = false;
    int status = 0;              // the run's exit status so far
};

// The run after the runtime is attached: the steps of the program from its options to its
// reports.  trace_setting is SQLIDEBUG as the program was started with it (null: unset);
// input, when given, is read instead of opening the input file.  The exit status.
int run(int argc, char **argv, const char *trace_setting, FILE *input);

// ---- options (0, or -1 after saying why; *done set when -V ended the run)
int parse_options(dump_state &st, int argc, char **argv, const char *trace_setting, bool *done);
int usage(const dump_state &st);
void print_version();

// ---- the reader
void read_trace_file(dump_state &st, FILE *input);
// 0 with the next data record in the current packet, -1 at the end or on a failure.
int read_record(dump_state &st);
// The per-tag handling after a record's tag: 1 for a data record (its length and timestamp
// follow), 0 for a process or thread record that was handled, -1 when the file ended inside it.
int read_record_tag(dump_state &st, const char tag[2]);
double ld_double_rev(const unsigned char b[8]);

// ---- the message names
const char *sq_name(int code);
int sq_kind(int code);

// ---- what the message decoder, the timing tables and the reports do with the records
void printpacket(dump_state &st);
void share_record_time(dump_state &st, double since);
void account_direction_time(dump_state &st, char tag0, double stamp);
void print_summary(dump_state &st);
void print_stmt_stats(dump_state &st);

} // namespace sqlidump

#endif
