// Database texts as a program or a DBPATH setting hands them over: the first byte chooses
// the buffer sizes of the specification splitter, the rest is the text, given to both
// splitters.  Every answer keeps inside its buffers, ends with a NUL there, and a split that
// succeeds gives parts that are pieces of the text.
#include "fuzz_check.h"
#include "core/tcb.h"
#include "net/srv_candidate.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t server_size = 1 + (data[0] & 0x0F) * 9;
    const int32_t database_size = 1 + (data[0] >> 4) * 18;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();   // the splitters take NUL-terminated texts

    // Guard bytes after each buffer show a write past its end.
    std::vector<char> server(static_cast<size_t>(server_size) + 8, '\x5A');
    std::vector<char> database(static_cast<size_t>(database_size) + 8, '\x5A');
    int32_t path = -7, dslash = -7;
    int32_t rc = _gpdbenv(text.c_str(), server.data(), server_size, database.data(), database_size, &path, &dslash);
    FUZZ_CHECK(rc == 0 || rc == -1);
    for (size_t i = static_cast<size_t>(server_size); i < server.size(); ++i)
        FUZZ_CHECK(server[i] == '\x5A');
    for (size_t i = static_cast<size_t>(database_size); i < database.size(); ++i)
        FUZZ_CHECK(database[i] == '\x5A');
    FUZZ_CHECK(std::memchr(server.data(), '\0', static_cast<size_t>(server_size)) != nullptr);
    FUZZ_CHECK(std::memchr(database.data(), '\0', static_cast<size_t>(database_size)) != nullptr);
    FUZZ_CHECK((path == 0 || path == 1) && (dslash == 0 || dslash == 1));
    if (rc == 0) {
        FUZZ_CHECK(text.find(server.data()) != std::string::npos);
        FUZZ_CHECK(text.find(database.data()) != std::string::npos);
    }

    char srv[SRV_NAME_MAX + 1 + 8], db[SRV_DB_MAX + 1 + 8];
    std::memset(srv, 0x5A, sizeof srv);
    std::memset(db, 0x5A, sizeof db);
    rc = srv_split_dbtext(text.c_str(), srv, db);
    FUZZ_CHECK(rc == 0 || rc == -909 || rc == -906);
    for (size_t i = SRV_NAME_MAX + 1; i < sizeof srv; ++i)
        FUZZ_CHECK(srv[i] == '\x5A');
    for (size_t i = SRV_DB_MAX + 1; i < sizeof db; ++i)
        FUZZ_CHECK(db[i] == '\x5A');
    FUZZ_CHECK(std::strlen(srv) <= SRV_NAME_MAX && std::strlen(db) <= SRV_DB_MAX);
    return 0;
}
