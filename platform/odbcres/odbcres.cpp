// Our stand-in for the ODBC drivers' resource libraries (odbcresw for the wide driver,
// odbcres for the narrow one, built from this one source): the version entry that binds the
// library to its driver at load time, and the string table of the texts the drivers show.
#include <cstdint>
#include <cstring>

namespace {

#if defined(ODBCRES_WIDE)
constexpr int32_t version_number = 380;   // driver version 3.80
#else
constexpr int32_t version_number = 334;   // driver version 3.34
#endif

struct string_row {
    uint32_t id;
    const char *text;
};

const string_row strings[] = {
    {2, "File Data Sources (*.dsn)|*.dsn|All Files (*.*)|*.*||"},
    {3, "*.dsn"},
    {4, "Select a File Data Source"},
    {5, "Save as a File Data Source"},
    {1107, "Velmorta ODBC Driver Setup"},
    {1108, "Data Source"},
    {1109, "Connection"},
    {1110, "Environment"},
    {1111, "Advanced"},
    {1112, "About"},
    {1113, "soctcp;ipcnmp;ipcpip"},
    {11333, "Velmorta ODBC Driver"},
};

} // namespace

extern "C" {

// The driver version the library belongs to (major x 100 + minor).
__attribute__((visibility("default"))) int32_t CLIVersionNumber(void) { return version_number; }

// Copies string resource `id` into `buf` of `size` bytes, cut to fit and terminated, and
// returns the number of characters copied; 0 when the table has no such string or there is
// no room.
__attribute__((visibility("default"))) int32_t CLILoadString(uint32_t id, char *buf, int32_t size)
{
    if (buf == nullptr || size <= 0)
        return 0;
    for (const string_row &row : strings) {
        if (row.id != id)
            continue;
        size_t n = std::strlen(row.text);
        if (n > static_cast<size_t>(size) - 1)
            n = static_cast<size_t>(size) - 1;
        std::memcpy(buf, row.text, n);
        buf[n] = '\0';
        return static_cast<int32_t>(n);
    }
    buf[0] = '\0';
    return 0;
}

}
