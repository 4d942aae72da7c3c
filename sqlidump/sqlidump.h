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

#include "core/lvx_convert.h"

struct _vlm_collection_struct;

namespace sqlidump {

constexpr int conn_entries = 64;
constexpr int message_codes = 124;   // 0 to 123
constexpr int32_t protocol_version = 900;
// A statement's id until the server's arrives: its record's number plus this.
constexpr int32_t provisional_stmt_base = 1000000;

// The connection (or client thread) the following records belong to.
struct conn_entry {
    bool in_use = false;
    int32_t slot = 0;
    uint32_t thread = 0;        // the traced thread's OSTCB address
    int32_t stmt_id = 0;
    bool active = false;
    char name[256] = {};        // empty for the default connection; at most 255 bytes kept
};

// One direction's timing table: per message code, its occurrences and the times of the
// records it took part in (seconds).  A minimum of no_sample has never been sampled.
constexpr double no_sample = 10000000.0;
struct msg_timing {
    int32_t count[message_codes] = {};
    double total[message_codes] = {};
    double min[message_codes];
    double max[message_codes] = {};
    msg_timing()
    {
        for (double &m : min)
            m = no_sample;
    }
};

// A message of the current record, as first noted: every code has room, so none is lost.
struct msg_list_entry {
    int code = 0;
    int32_t count = 0;
    int32_t slot = 0;
    int32_t stmt_id = 0;
};

// What the summary reports, counted by the decoder through the count_ calls below.
struct summary_counters {
    int32_t prepares = 0, executes = 0, selects = 0, opens = 0, closes = 0;
    int32_t saved_opens = 0, reopt_opens = 0;
    int32_t fetch_arrays = 0;
    double fetch_array_sizes = 0;
    int32_t puts = 0, fetches = 0, blob_puts = 0, blob_fetches = 0;
    double put_bytes = 0, fetch_bytes = 0, blob_put_bytes = 0, blob_fetch_bytes = 0;
    bool record_has_open = false;   // the current record holds an SQ_OPEN
};

// The statements the summary lists: the first 59 bytes of each text.
constexpr int cmd_texts = 99;
struct cmd_text {
    char text[60] = {};
    bool prepared = false;
    int32_t length = 0;
};

// The statistics of one statement: one msg_stat per message code, in order of first
// occurrence.
struct msg_stat {
    int code = 0;
    int32_t count = 0;
    double total = 0, min = 0, max = 0;
    msg_stat *next = nullptr;
};
struct stmt_entry {
    char *text = nullptr;        // normalised
    bool owns_text = false;      // false in the records that grouping makes
    int32_t stmt_id = 0;
    int32_t slot = 0;
    int32_t messages = 0;
    double total = 0;
    stmt_entry *next = nullptr;
    msg_stat *first = nullptr, *last = nullptr;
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

// What the printers know of the peer: its internal version (0 until SQ_INTERNALVER), the
// byte order of floats in the trace (0 this machine's, 1 big-endian) and the capability
// bits (0x4: extended type data in describes and value lists; 0x200: wide collection names).
struct protocol_state {
    int32_t internal_version = 0;
    int float_mode = 0;
    uint32_t caps = 0;
};

// Why decoding stopped inside a field: the file ended (status 1), or the next record went the
// other way and decoding goes on with it.
enum class stop_kind { none, ended, too_far };

struct dump_state {
    dump_options opt;
    protocol_state proto;
    stop_kind stop = stop_kind::none;
    lvx_growbuf conv{0, nullptr};    // the shared conversion buffer
    int current_code = 0;            // the message being decoded
    int first_code = 0;              // the first message code of the packet being decoded
    int misc_flags_form = 1;         // the layout of the next SQ_MISCFLAGS
    bool owner_missing = false;      // the last SQ_REMPROC request named no owner
    // Client files: the total of SQ_FILE_READ seen in this call of the decoder, the stack of
    // write transfers (state 0 opened, 1 data seen, 2 data complete), the last SQ_FILE
    // operation and the requests still waiting for their reply.
    bool file_read = false;
    int xfer_depth = -1;
    int xfer_state[2] = {};
    int last_file_op = -1;
    int16_t file_waiting = 0;
    bool reply_pending[message_codes] = {};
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
    int prev_first_code = 0;     // the first message code of the previous data record
    char decoded_dir = 0;        // the direction of the previous data record
    conn_entry conns[conn_entries];
    conn_entry *current = nullptr;
    conn_entry *previous = nullptr;   // current before the last SQ_CONNECT or SQ_SETCONN
    bool table_full_said = false;
    // Times, the timing tables, the current record's messages and the summary's counts.
    double client_time = 0;
    double server_time = 0;
    msg_timing timing[2];        // 0: client to server, 1: server to client
    msg_list_entry msg_list[message_codes];
    int msg_list_len = 0;
    summary_counters counters;
    cmd_text cmds[cmd_texts];
    int cmd_count = 0;
    // The statement records in creation order; after grouping, the records they were made
    // from stay in `stmts_made` until the run ends.
    stmt_entry *stmts = nullptr, *stmts_tail = nullptr;
    stmt_entry *stmts_made = nullptr;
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

// ---- fields across records.  A position is an offset into the current packet; when a field
// needs more bytes than the packet has left, the next record of the same direction is read
// and the field goes on at its start.  On the end of the file, or a record of the other
// direction ("Read too far"), these return false with st.stop set.
struct field_pos {
    uint32_t at = 0;
};
uint32_t bytes_left(const dump_state &st, const field_pos &fp);
bool next_record(dump_state &st, field_pos &fp);
bool take_bytes(dump_state &st, field_pos &fp, void *out, size_t n);
bool step_bytes(dump_state &st, field_pos &fp, size_t n);
bool take_short(dump_state &st, field_pos &fp, int16_t *v);
bool take_long(dump_state &st, field_pos &fp, int32_t *v);
// The pad byte after a field of odd length, when the packet still holds bytes.
void skip_pad(dump_state &st, field_pos &fp, size_t len);

// ---- field and value printers
// The text converted from the database's code set to the client's (to_db: the other way)
// into st.conv: its length, or 0 or less when no conversion applies or it failed.
int32_t conv_text(dump_state &st, const char *text, int32_t len);
int32_t conv_text_todb(dump_state &st, const char *text, int32_t len);
int print_type(dump_state &st, uint16_t word, const char *label);
// A text of len wire bytes; *text (when given) receives it unconverted.
void print_string(dump_state &st, field_pos &fp, int32_t len, const char *label, bool always,
                  std::string *text = nullptr);
void print_chars(dump_state &st, field_pos &fp, int32_t len);
// A dump of count bytes; padded: an odd count is followed by a pad byte, skipped.
void print_hex(dump_state &st, field_pos &fp, uint32_t count, bool padded = true);
void print_hex_chars(dump_state &st, const unsigned char *bytes, uint32_t n);
void print_values(dump_state &st, field_pos &fp, int32_t count);
void print_value(dump_state &st, field_pos &fp, uint16_t word, int16_t indicator, int16_t precision);
void print_xvalue(dump_state &st, field_pos &fp, int32_t len, int code);
void print_collection(dump_state &st, const _vlm_collection_struct *c);
void print_dblist(dump_state &st, field_pos &fp);
void set_version_flags(dump_state &st, field_pos &fp);
void set_internal_flags(dump_state &st);
// The field list of a describe and the string table of table_size bytes after it, both
// stepped over; 0, or -1 when memory ran out (nothing printed).
int print_describe(dump_state &st, field_pos &fp, int32_t count, int32_t table_size);

// ---- the message names
const char *sq_name(int code);
int sq_kind(int code);

// ---- what the message decoder, the timing tables and the reports do with the records
void printpacket(dump_state &st);

// The timing tables and the summary.  note_message is called by the decoder after each
// message with the current entry's slot and statement id; share_record_time at each data
// record after the first shares the time since the previous one among the previous record's
// messages; account_direction_time keeps the record's time as its direction's last.
void note_message(dump_state &st, int code, int32_t slot, int32_t stmt_id);
void share_record_time(dump_state &st, double since);
void account_direction_time(dump_state &st, char tag0, double stamp, double since);
// The summary's counts at the messages the decoder meets: SQ_PREPARE, SQ_EXECUTE,
// SQ_EXSELECT, SQ_OPEN, SQ_CLOSE, SQ_NFETCH and SQ_REOPTOPEN by code; the others with their
// sizes.  SQ_BLOB counts as a put in a client record and as a fetch in a server record.
void count_message(dump_state &st, int code);
void count_fetch_array(dump_state &st, int16_t size);
void count_put(dump_state &st, int32_t row_size, int32_t rows);
void count_tuple(dump_state &st, int32_t size);
void count_blob(dump_state &st, int16_t length);
// A statement text (text_len bytes of it at hand, length on the wire) for the summary's
// list (SQ_COMMAND: not prepared; SQ_PREPARE and SQ_DPREPARE: prepared); after the 99th
// nothing more is listed.
void note_command(dump_state &st, const char *text, size_t text_len, int32_t length, bool prepared);
void print_timing(dump_state &st, int direction);
// The reports' pieces: a line of n characters c, and a time formatted with fmt into a text
// set in a column (the last of a line without the column's trailing blanks).
void print_rule(FILE *out, char c, int n);
void print_time_column(FILE *out, const char *fmt, double v, bool last);
void print_summary(dump_state &st);

// The connection table at SQ_CONNECT, SQ_SETCONN and SQ_DISCONNECT: kind 1 the default
// connection, 2 all, 3 the current one, 0 a named one (name of name_len bytes).
void handle_connect(dump_state &st, int code, int kind, int32_t name_len, const char *name);

// The statement statistics.  new_stmt makes the record of a statement met in SQ_COMMAND or
// SQ_PREPARE (null when memory ran out: nothing is recorded then).
stmt_entry *new_stmt(dump_state &st, int32_t slot, const char *text, int32_t stmt_id, int32_t length);
stmt_entry *find_stmt(dump_state &st, int32_t slot, int32_t stmt_id);
void set_stmt_id(dump_state &st, int32_t slot, int32_t new_id, int32_t old_id);
void close_stmt(dump_state &st, int32_t slot, int32_t stmt_id);
// The server's statement id for the current entry's statement: an earlier record of that id
// is detached, the current statement takes it, and so do its messages in the current record.
void take_stmt_id(dump_state &st, int32_t new_id);
void stmt_stat(dump_state &st, int32_t slot, int32_t stmt_id, int code, double time, int32_t occurrences);
// The four normalisation steps on text (NUL-terminated), in place.
void normalise_stmt_text(char *text);
void group_stmts(dump_state &st, bool per_slot);
void order_stmts(dump_state &st, bool by_count);
void print_stmt_stats(dump_state &st, bool per_slot);
void dump_stmt_stats(dump_state &st);
// The end steps of the statistics: dump, group, order, print, as the options say.
void report_stmt_stats(dump_state &st);
// Frees every statement record (at the end of a run).
void free_stmt_stats(dump_state &st);

} // namespace sqlidump

#endif
