// Routine texts as the server could send them: any bytes.  The parse ends with 0 or -1 and
// the same failure mark, the index within the list, every entry's name and type name
// terminated inside their fields, kinds only of the three written, and no pooled text left
// after the clean-up.
#include "catalog/proc_text.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    auto block = std::make_unique<cli_cat_param_block>();
    int16_t index = -1;
    int32_t warn = 0;
    cli_handle h{};
    h.type = CLI_STMT;
    cli_proctext_start(block.get(), &index, text.data());
    cli_proctext_ctx ctx{block.get(), &index, &h, &warn};
    const int16_t rc = cli_proctext_run(&ctx);
    FUZZ_CHECK(rc == 0 || rc == -1);
    FUZZ_CHECK(block->parse.failed == rc);
    FUZZ_CHECK(index >= 0 && index < CLI_PROC_PARAMS);
    for (const cli_cat_param_entry &e : block->entries) {
        FUZZ_CHECK(std::memchr(e.name, 0, sizeof e.name) != nullptr);
        FUZZ_CHECK(std::memchr(e.type_name, 0, sizeof e.type_name) != nullptr);
        FUZZ_CHECK(e.kind == 0 || e.kind == 1 || e.kind == 3 || e.kind == 4);
    }
    // Nothing past the entries filled, but for the one a failure stopped in.
    for (int i = index + 1; i < CLI_PROC_PARAMS; ++i)
        FUZZ_CHECK(block->entries[i].kind == 0);
    cli_proctext_cleanup(block.get());
    FUZZ_CHECK(block->parse.pool == nullptr && block->parse.pool_count == 0);
    cli_diag_free(&h);
    return 0;
}
