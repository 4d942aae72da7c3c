// COBOL data items as a program's files may hold them: the first byte picks the host type
// (201 to 242), the next two the length word (field length or digit count, and scale); the
// rest is the field, copied into a heap block of exactly its size.  Reading must answer 0 or
// an error and never reach past the field; a text value must lie inside the field (or the
// thread's VARCHAR buffer); a number read from a display, packed or binary item and written
// back into the same form without error must read back as the same number.
#include "tree_paths.h"
#include "fuzz_check.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/host_services.h"
#include "sqlrt/calls/cobol_host.h"
#include "typed_value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool attached = false;

bool numeric_form(int32_t type)
{
    return cobol::is_display(type) || cobol::is_packed(type) || cobol::is_binary(type);
}

// The bytes a field of the form takes.
size_t field_bytes(int32_t type, cobol::lenword lw)
{
    if (cobol::is_binary(type))
        return lw.len >= 1 && lw.len <= 18 ? static_cast<size_t>(cobol::binary_size(type, lw.len)) : 8;
    if (type == 216)
        return 4;
    if (type == 241)
        return 8;
    return static_cast<size_t>(lw.len < 0 ? 0 : lw.len);
}

bool same_number(value *a, value *b)
{
    if ((a->v_ind < 0) != (b->v_ind < 0))
        return false;
    if (a->v_ind < 0)
        return true;
    dec_t x{}, y{};
    return todecimal(a, &x) == 0 && todecimal(b, &y) == 0 && deccmp(&x, &y) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!attached) {
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "DBMONEY"})
            unsetenv(v);
        setenv("VELMORTADIR", KIT_FUZZ_BUILD_DIR, 0);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        FUZZ_CHECK(lvx_init() == 0);
        attached = true;
    }
    if (size < 3)
        return 0;
    const int32_t type = 201 + data[0] % 42;
    const int32_t word = (data[1] << 8) | data[2];
    const size_t len = size - 3;
    const cobol::lenword lw = cobol::split_length(type, word);
    if (field_bytes(type, lw) > len)
        return 0;
    auto field = std::make_unique<unsigned char[]>(len == 0 ? 1 : len);
    std::memcpy(field.get(), data + 3, len);
    value v{};
    const int32_t rc = tco_hostval(field.get(), type, &v, word, nullptr);
    FUZZ_CHECK(rc <= 0);
    if (rc != 0 || v.v_ind < 0)
        return 0;
    const int32_t code = v.v_type & 0xFF;
    if (code == vlm_sql::SQLCHAR || code == vlm_sql::SQLVARCHAR) {
        const char *p = v.v_val.vchar.vcp;
        const auto *f = reinterpret_cast<const char *>(field.get());
        const char *buf = cobol::varchar_buffer();
        const bool in_field = p >= f && p + v.v_val.vchar.vlen <= f + len;
        const bool in_buffer = p >= buf && p + v.v_val.vchar.vlen <= buf + cobol::varchar_size;
        FUZZ_CHECK(v.v_val.vchar.vlen >= 0 && (in_field || in_buffer || v.v_val.vchar.vlen <= 1));
        return 0;
    }
    if (!numeric_form(type))
        return 0;
    auto again = std::make_unique<unsigned char[]>(len == 0 ? 1 : len);
    int16_t ind = 0;
    if (tco_valhost(&v, again.get(), type, word, &ind) != 0 || ind != 0)
        return 0;
    value back{};
    FUZZ_CHECK(tco_hostval(again.get(), type, &back, word, nullptr) == 0);
    FUZZ_CHECK(same_number(&v, &back));
    return 0;
}
