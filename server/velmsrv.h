// The stand-in server's parts: the byte stream its session messages travel on (with the
// fault rules that disturb it), the SQLI dispatcher, the data directory and its database
// files, the user table, the log, the decision on a connect request, and the network seam
// that carries accepted connections.  Shared by the server's own files and its tests.
#ifndef SERVER_VELMSRV_H
#define SERVER_VELMSRV_H

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlrt/wire/sqli_msgcodes.h"

struct asf_conninfo;
struct asf_connitem;
struct evlist;
struct sqlite3;

namespace vs {

// ---- the byte stream ------------------------------------------------------------------

// A connection's session bytes after the connect exchange.  read: up to n bytes into buf,
// the count (> 0), 0 at the end of the stream, -1 on failure.  write: all n bytes, 0, or -1.
struct stream {
    virtual ~stream() = default;
    virtual int32_t read(char *buf, int32_t n) = 0;
    virtual int32_t write(const char *buf, int32_t n) = 0;
};

// A stream over bytes in memory: reads come from the input, writes go to out.  Tests and
// the fuzz target drive the dispatcher through it.
struct memory_stream final : stream {
    std::string in;
    size_t at = 0;
    std::string out;
    int32_t read(char *buf, int32_t n) override;
    int32_t write(const char *buf, int32_t n) override;
};

// Waits up to wait_ms (0: only looks) for an urgent byte on the socket fd and reads it out
// of band: true when one came.  (One that came while nothing ran is gone by then: the
// session's read that passed its place in the stream dropped it.)
bool urgent_take(int fd, int wait_ms);

// ---- fault rules ----------------------------------------------------------------------

// One rule of a fault script: for every connection (database empty) or for one database.
struct fault_rule {
    enum kind_t { split, delay, stall, shortread, close_at, reply_stall, reply_drop, badlen,
                  splitfield, length_past, drop_row, tupid_row, lodata_pieces, exit_on,
                  dblist_split } kind;
    std::string database;
    int64_t n = 0;        // split: bytes a piece; delay, stall, splitfield: milliseconds;
                          // shortread: bytes; drop_row: the tuple of a fetch;
                          // tupid_row: the row number sent, at: which SQ_TUPID;
                          // lodata_pieces: which SQ_LODATA read reply;
                          // exit_on: the message code of the request answered,
                          // at: which request of that code (from 1)
    int64_t at = 0;       // stall, close_at: the output byte count it happens after
                          // length_past: the output offset of the 16-bit length; n: added
};

// What a connection's stream does: the rules that name its database or none, in force.
struct fault_plan {
    int64_t split = 0;       // 0: replies go whole
    int64_t delay_ms = 0;    // between pieces
    struct pause { int64_t at, ms; };
    std::vector<pause> stalls;
    int64_t shortread = 0;   // 0: as much as has come
    int64_t close_at = -1;   // -1: never
    int64_t reply_stall_ms = 0;   // a pause before the connect reply
    bool reply_drop = false;      // the connection dropped in place of the connect reply
    bool badlen = false;          // the next SQ_DESCRIBE or SQ_TUPLE announces too many bytes
    bool badlen_rows = false;     // only the next SQ_TUPLE does
    bool badlen_blob = false;     // the next SQ_BLOB chunk with data announces too many bytes
    int64_t splitfield_ms = -1;   // >= 0: replies cut inside a counted field, the rest later
    int64_t length_at = -1;       // output offset of a 16-bit length raised by length_plus
    int64_t length_plus = 0;
    int64_t drop_row = 0;         // > 0: the connection closes inside that tuple of a fetch
    int64_t tupid_at = 0;         // > 0: that SQ_TUPID of a connection carries tupid_row
    int64_t tupid_row = 0;
    int64_t lodata_pieces = 0;    // > 0: that SQ_LODATA read reply sends 2 bytes past its count
    int64_t exit_on = -1;         // >= 0: a request of that message code gets SQ_EXIT,
    int64_t exit_at = 1;          // the exit_at-th of them
    bool dblist_split = false;    // SQ_DBLIST answered in two groups
    // True when the session stream needs the fault wrapper.
    bool any() const;
};

// Reads a fault script: one rule a line, "#" starts a comment line, "on DATABASE RULE"
// limits a rule to one database.  False with *error naming the line that cannot be read.
bool fault_script_parse(std::string_view text, std::vector<fault_rule> *rules, std::string *error);
// The plan of the rules for a connection to database (empty: no database); a later rule of
// the same kind wins.
fault_plan fault_plan_for(const std::vector<fault_rule> &rules, const std::string &database);

// Wraps a stream with a plan: output in pieces, paused, delayed or cut off; input read a
// few bytes at a time.  sleep is replaceable for tests.
struct fault_stream final : stream {
    fault_stream(stream *inner, fault_plan plan, void (*sleep_ms)(int64_t) = nullptr);
    int32_t read(char *buf, int32_t n) override;
    int32_t write(const char *buf, int32_t n) override;
    int64_t written() const { return out_; }
    // True once the rule "close at" has cut the connection off.
    bool cut() const { return cut_; }
    // A stall of the output ends early at an urgent byte on the socket fd (-1: none).
    void watch_urgent(int fd) { urgent_fd_ = fd; }

private:
    int32_t piece(const char *buf, int32_t n);
    void stall(int64_t ms);
    int urgent_fd_ = -1;
    stream *inner_;
    fault_plan plan_;
    void (*sleep_)(int64_t);
    int64_t out_ = 0;
    size_t next_stall_ = 0;
    bool cut_ = false;
};

// ---- the SQLI dispatcher --------------------------------------------------------------


struct dispatch_config {
    int32_t version_number = 311;
    std::string version_text = "9.0311";
    std::string server_name = "velmsrv";
    bool ansi = false;                 // database statements report an ANSI database (0x2)
    bool no_log = false;               // databases have no transaction log: no 0x1, BEGIN refused
    bool full_engine = false;          // databases report the full engine (0x4): SET ISOLATION is taken
    bool floats_as_decimal = false;    // and floats that travel as DECIMAL (0x8)
    int64_t statement_ms = 30000;      // the time a statement may run
    int64_t scroll_bytes = 16 << 20;   // the most row bytes a scroll cursor's result holds
    // Test triggers (sql_dblist.cpp, sql_triggers.cpp): the owner SQ_SERVEROWNER names, the
    // list of databases sent as SQ_DLEXIT (the session then ends), the databases whose
    // opening sends the client to another server (name, server), and the folder the
    // client-file statement names files in (empty: the statement is not taken).
    std::string owner;
    bool dblist_exit = false;
    std::vector<std::pair<std::string, std::string>> moved;
    std::string client_files;
    // SQ_LODATA write replies carry SQ_XACTSTAT before their end.
    bool lo_write_xactstat = false;
    // Fetched collection and row values get handles of their own (from 1); each SQ_RELCOLL
    // is logged.
    bool coll_handles = false;
};

// What a connection's statements run on: its database (owned by the session from then on;
// null when the connect named none), the data directory for the database statements, the
// connect environment's VLM_PAD_VARCHAR, and the statement fault rules.
struct session_setup {
    sqlite3 *db = nullptr;
    std::string database;
    std::string user;   // the user the connection logged in as
    std::string data_dir;
    bool no_create = false;
    bool pad_varchar_env = false;
    bool badlen = false;
    bool badlen_rows = false;
    bool badlen_blob = false;
    int64_t splitfield_ms = -1;
    int64_t drop_row = 0;
    int64_t tupid_at = 0;
    int64_t tupid_row = 0;
    int64_t lodata_pieces = 0;   // the SQ_LODATA read reply whose pieces pass its count (0: none)
    int64_t exit_on = -1;        // the request code answered with SQ_EXIT, ending the session (-1: none),
    int64_t exit_at = 1;         // at its exit_at-th request
    bool dblist_split = false;   // SQ_DBLIST answered in two groups, each with its end
    void (*sleep_ms)(int64_t) = nullptr;
    int urgent_fd = -1;   // the socket whose urgent bytes interrupt a running statement
    bool stream_faults = false;   // fault rules cut, delay or change the replies' bytes
};

class log;

// How a session ended.
enum class session_end { exit, eof, malformed, io };

// Runs the session messages of one connection until SQ_EXIT, the end of the stream, a
// message it cannot read (answered with SQ_ERR -408 and SQ_EXIT) or a failing write.
// tag names the connection in the log (null: no log).
session_end sqli_session(stream *s, const dispatch_config &cfg, log *lg, const std::string &tag);
// The same with the connection's database and statement settings.
session_end sqli_session(stream *s, const dispatch_config &cfg, log *lg, const std::string &tag,
                         session_setup setup);

// ---- data directory and database files ------------------------------------------------

// The file of a database inside dir ("DIR/NAME.db"), or false for a name that could lead
// elsewhere: empty, absolute, with '/', '\\' or "..", a control character, or too long.
bool db_file(const std::string &dir, const std::string &name, std::string *path);
// Opens the database's file (never through a link), creating it unless no_create.  The
// SQL error for a refusal (-329) with *why for the log, or 0 with *db open.
int32_t db_open(const std::string &dir, const std::string &name, bool no_create, sqlite3 **db,
                std::string *why);
// The system database "sysmaster": read-only, kept in memory, whose table sysdbslocale
// (dbs_dbsname, dbs_collate) lists the databases of dir, each with the locale `locale`.
// db_open gives it for that name, with the locale set_sysmaster_locale chose
// ("en_US.819" until then).
constexpr const char *sysmaster_name = "sysmaster";
void set_sysmaster_locale(const std::string &locale);
int32_t sysmaster_open(const std::string &dir, sqlite3 **db, std::string *why);
// Makes dir (0700) when it is missing; false with *why when it cannot be had or is no
// directory.
bool data_dir_ready(const std::string &dir, std::string *why);

// ---- users ----------------------------------------------------------------------------

// Puts user with password into the table at path (made 0600; a line of the same user is
// replaced).  False with *why.
bool user_add(const std::string &path, const std::string &user, const std::string &password,
              std::string *why);
// True when the table at path can serve logins (exists, owner-only); else *why.
bool user_table_usable(const std::string &path, std::string *why);
// Checks a login against the table at path, as the platform's check does (its codes); a
// login verified before against the same entry is known again without the slow hash.
int32_t login_check(const std::string &path, const std::string &user, const char *password);

// ---- the log --------------------------------------------------------------------------

// The server's own log: a file made 0600 (never through a link), one line a call, lines of
// several threads never mixed.  Nothing is written while no file is open.
class log {
public:
    ~log();
    bool open(const std::string &path, std::string *why);
    void line(const std::string &text);
    bool is_open() const { return fd_ >= 0; }

private:
    std::mutex lock_;
    int fd_ = -1;
};

// A connect request as the log shows it: a text-form request with the "-p" word's
// password replaced by "****", a binary request's tag-101 password field likewise, and
// anything that cannot be read shown only by its length.
std::string redacted_request(const char *data, int32_t length);

// ---- the connect decision -------------------------------------------------------------

struct server_config {
    std::string data_dir;
    bool no_create = false;
    std::string users;
    dispatch_config sqli;
    std::string entry_options;   // the option text of the server's directory entries
};

// The answer to one connect request.
struct connect_decision {
    int32_t sql_error = 0;     // 0 accepted, else -951, -952, -329 or -408
    int32_t warning = 0;       // 0x1 when a database was opened
    std::string user;
    std::string database;      // empty when the request named none
    std::string param;         // the refusal's message parameter: the user, or the database
    std::string why;           // for the log
    sqlite3 *db = nullptr;     // the opened database, the caller's to close
};

// Checks the request's protocol information (-408 for a version or transport revision that
// no request carries: a client sends the defaults 61 and 1, never -1), then its login
// against the user table, then opens the database its options name ("-d"), in that order.
connect_decision connect_decide(const server_config &cfg, const asf_conninfo *ci,
                                const asf_connitem *item);
// The same for a login the communication-support modules verified (user, or empty when
// they verified nobody: refused with -951): no password check, then the database.
connect_decision connect_decide_verified(const server_config &cfg, const std::string &user,
                                         const asf_connitem *item);

// ---- the server ----------------------------------------------------------------------

struct run_options {
    server_config cfg;
    std::vector<std::string> listens;   // "tcp:HOST:PORT" or "pipe:NAME"
    std::string log_path;
    std::string fault_path;
};

// A listen address of the command line: a loopback host (127.0.0.0/8, "localhost" taken as
// 127.0.0.1) and a port.  False with *why for any other form or host.
bool listen_address(const std::string &text, std::string *host, int32_t *port, std::string *why);

// Runs the server in the foreground until SIGTERM, or until the process that started it
// ends: the exit status.
int run_server(const run_options &opts);

// ---- the network seam -----------------------------------------------------------------

struct listener;
struct connection;

// A request as accepted: the parsed records (the connection's, until it is closed).
struct accepted_request {
    const asf_conninfo *conninfo = nullptr;
    const asf_connitem *connitem = nullptr;
    const evlist *env = nullptr;
    std::string peer_host;
    std::string shown;         // the request as the log may show it
    // Through a module (the entry names one): the verification's outcome and the user the
    // modules verified.
    bool by_module = false;
    int32_t verify_code = 0;
    int32_t verify_oserr = 0;
    std::string verified_user;
};

// The option text every directory entry the server writes carries (before net_listen), and
// the user table that logins checked by a communication-support module are checked against.
void net_entry_options(const std::string &text, const std::string &users);
// Whether accepted requests are kept, redacted (accepted_request::shown), for the log: yes
// by default; a server without a log says no before net_listen.
void net_keep_requests(bool keep);
// Listens on a loopback host and port (0: any free one) through the directory entry of
// that name, which is written for it into the registry the process uses and then names the
// port bound (*bound).  Null with *why.
listener *net_listen(const std::string &entry, const std::string &host, int32_t port,
                     int32_t *bound, std::string *why);
// A "sqlmux" listener through the directory entry of that name (protocol "vxsqlmux",
// written for it): it takes the shared sessions that arrive on connections the process's
// listeners accepted.  Null with *why.  Listeners opened after it name multiplexing (m=1)
// in their entries.
listener *net_listen_mux(const std::string &entry, const std::string &host, std::string *why);
bool net_mux_listening();
// A listen address of the command line with ":sqlmux" at its end: true, with *plain the
// address without it.
bool listen_shared(const std::string &text, std::string *plain);
// The descriptor to wait on for a pending connection.
int net_listener_fd(listener *l);
void net_unlisten(listener *l);
// Accepts the next connection and reads its connect request; null with *code when it
// failed (-408 for a malformed request).  One accept at a time per listener.
connection *net_accept(listener *l, accepted_request *req, int32_t *code);
// Answers the request: accepted (sql_error 0) with the warning word, or refused with the
// error and the user named in its message.
int32_t net_respond(connection *c, const server_config &cfg, const connect_decision &d);
// The session bytes of an accepted connection.
stream *net_stream(connection *c);
// The connection's socket, for waking its thread at shutdown.
int net_connection_fd(connection *c);
// The socket whose urgent bytes are the connection's interrupts: a TCP connection's own,
// not shared with other sessions; else -1.
int net_urgent_fd(connection *c);
// Closes and frees the connection (abort: at once).
void net_close(connection *c, bool abort);
// Shuts the association layer down once every listener and connection has gone.
void net_end();

// ---- pipe listeners and the program started on a local pipe ---------------------------

// Listens on the named pipe `pipe` of this computer (host: its computer name) through the
// directory entry of that name, written for it with the protocol vkipcnmp.  Null with *why.
listener *net_listen_pipe(const std::string &entry, const std::string &host,
                          const std::string &pipe, std::string *why);
// Listens on the process's own standard input and output, the local pipe of a client that
// started the program, through the directory entry "srvexec" (protocol vzipcpip) written
// for it.  Null with *why.
listener *net_listen_stdio(const std::string &host, std::string *why);
// A pipe listen address of the command line ("pipe:NAME", NAME without "/" or ".."), or
// false with *why.
bool pipe_listen_name(const std::string &text, std::string *name, std::string *why);
// The pipe folder, made 0700 when missing; false with *why when it is not the server's own
// or others may write to it.
bool pipe_folder_ready(std::string *why);
// The socket path a pipe listener of this process listens at ("" when none can be had).
std::string pipe_listen_path(const std::string &name);
// Waits up to timeout_ms for the pipe's socket to exist; false when it did not appear.
bool pipe_wait_ready(const std::string &path, int timeout_ms);
// Wakes a thread waiting for a connection on the pipe's socket.
void pipe_wake(const std::string &path);
// The server as the local pipe's program: run by the name srvexec.exe with the server name
// and host as its arguments, its settings from VELMSRV_DATA, VELMSRV_USERS, VELMSRV_LOG,
// VELMSRV_FAULT, VELMSRV_VERSION_NUMBER and VELMSRV_VERSION_TEXT of its environment; one
// connection on its standard input and output.  The exit status.
int srvexec_main(int argc, char **argv);
// True when argv0 names the program srvexec.exe.
bool is_srvexec(const char *argv0);

} // namespace vs

#endif
