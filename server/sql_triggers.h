// Test triggers of the stand-in server: replies that make a client act on its side.  A
// database the server was told lives elsewhere answers its opening with SQ_REASSOC, and a
// client-file statement makes the server read one client file and write its bytes to
// another through SQ_FILE exchanges inside the statement's reply.  Client files are named
// only inside the folder the server was given; a name that could lead out of it is refused
// before anything is sent.
#ifndef SERVER_SQL_TRIGGERS_H
#define SERVER_SQL_TRIGGERS_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sql_engine.h"

namespace vs {

// SQ_REASSOC: the client is to go on at database on server (option kind 2, flags 0x3).
void put_reassoc(wire_out &out, const std::string &server, const std::string &database);

// The server a database statement's database was moved to by the configuration: true with
// its name.  text is the statement (DATABASE name [EXCLUSIVE]) or, with is_name, the name.
bool moved_database(const dispatch_config &cfg, std::string_view text, bool is_name,
                    std::string *database, std::string *server);

// The client-file statement "COPY CLIENT FILE src TO dst" (words in any case, names of
// letters, digits, '_', '-' and '.'): true with the two names.
bool client_file_statement(std::string_view text, std::string *src, std::string *dst);
// The path of a client file name inside dir, or false for a name that could lead out of it
// (empty, longer than 128 bytes, with "/", "\", "..", or a control character).
bool client_file_path(const std::string &dir, const std::string &name, std::string *path);

// The connection's ways of talking to the client during an exchange: its reader, the reply
// buffer, and send, which sends what the buffer holds (false when the write failed).
struct file_link {
    wire_in &in;
    wire_out &out;
    std::function<bool()> send;
    bool large = false;   // 64-bit positions and 32-bit chunk lengths (capability 0x2000)
};

// What an exchange ended with: done (the bytes copied in *bytes), an error the client
// answered with (*client_error its number), or a stream that broke off or went astray.
enum class file_outcome { done, client_error, broken };

// Reads the client file src and writes its bytes to the client file dst (both inside dir,
// dst created or truncated), then closes it.  The client's file stays closed afterwards.
file_outcome copy_client_file(file_link &l, const std::string &dir, const std::string &src,
                              const std::string &dst, int64_t *bytes, int32_t *client_error);

// The whole of the client's file name (read only), and the client's file name made or
// truncated to hold data; each closed again.
file_outcome read_client_file(file_link &l, const std::string &name, std::string *data, int32_t *client_error);
file_outcome write_client_file(file_link &l, const std::string &name, const std::string &data,
                               int32_t *client_error);

} // namespace vs

#endif
