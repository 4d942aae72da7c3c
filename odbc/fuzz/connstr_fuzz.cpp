// Connection strings as an application could pass them: the bytes as UTF-16 units.  Every
// pair is scanned and applied, the texts stay terminated within their fields, and the
// output string built from the settings fits what the builder reports.
#include "connstr.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

template <size_t N> bool terminated(const cli_char (&field)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (field[i] == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<cli_char> text(size / 2);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<cli_char>(data[2 * i] | (data[2 * i + 1] << 8));
    const auto length = static_cast<int32_t>(text.size());
    cli_connattrs s{};
    const SQLRETURN rc = cli_connstr_parse(nullptr, &s, text.data(), length, nullptr);
    FUZZ_CHECK(rc == CLI_OK || rc == CLI_ERROR);
    FUZZ_CHECK(terminated(s.uid) && terminated(s.pwd) && terminated(s.database) && terminated(s.host) &&
               terminated(s.server) && terminated(s.service) && terminated(s.protocol) && terminated(s.options) &&
               terminated(s.description) && terminated(s.driver) && terminated(s.client_locale));
    FUZZ_CHECK((s.present & 0x1000000u) == 0);
    FUZZ_CHECK(s.fetch_buffer_size == 0 || (s.fetch_buffer_size >= 4096 && s.fetch_buffer_size <= 32767));
    for (int browse = 0; browse <= 1; ++browse) {
        std::vector<cli_char> out(64);
        int32_t whole = -1;
        cli_connstr_build(nullptr, &s, out.data(), static_cast<int32_t>(out.size()), &whole, browse, nullptr);
        std::vector<cli_char> all(static_cast<size_t>(whole) + 1);
        int32_t again = -1;
        cli_connstr_build(nullptr, &s, all.data(), whole + 1, &again, browse, nullptr);
        FUZZ_CHECK(again == whole && all[static_cast<size_t>(whole)] == 0);
        FUZZ_CHECK(cli_text_length(all.data(), SQL_NTS) == whole);
    }
    cli_char value[CLI_CONNSTR_MAX + 1];
    cli_connstr_find(nullptr, text.data(), length, "UID", 3, value);
    FUZZ_CHECK(cli_text_length(value, SQL_NTS) <= CLI_CONNSTR_MAX);
    return 0;
}
