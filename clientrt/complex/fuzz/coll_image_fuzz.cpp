// Collection images whose every byte comes from the input: the first byte picks the
// identifier width (bit 0), whether the image begins with its length word (bit 1) and the
// short form with a SET(INTEGER) description (bit 2); the rest is the image, in a heap
// block of exactly its size.  The reader must answer 0 or an error without reading outside
// it; a value it loads must walk, give its type text, and write an image that reads back
// to the same value.
#include "fuzz_check.h"

#include "complex/coll_cursor.h"
#include "complex/coll_image.h"
#include "complex/coll_typetext.h"
#include "core/tcb.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace vlm_sql;

bool attached = false;

vlm_cltypeinfo_struct *set_of_integers()
{
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) + 2 * sizeof(vlm_typerow_struct);
    auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, bytes));
    t->clt_numrows = 2;
    t->clt_rows[0].type = SQLSET;
    t->clt_rows[1].seqno = 1;
    t->clt_rows[1].level_no = 1;
    t->clt_rows[1].type = SQLINT;
    t->clt_rows[1].length = 4;
    return t;
}

void walk(vlm_collection_t *c)
{
    if ((c->cl_flags & COLL_ISNULL) != 0)
        return;
    vlm_coll_cur_struct cur{};
    FUZZ_CHECK(vlm_coll_open(c, &cur) == 0);
    const char *data = c->cl_val.cldata;
    for (;;) {
        char *bytes = nullptr;
        int32_t len = 0;
        if (vlm_coll_next(c, &cur, &bytes, &len) != 0)
            break;
        FUZZ_CHECK(len >= 0 && bytes >= data && bytes + len <= data + c->cl_datalen);
    }
    FUZZ_CHECK(vlm_coll_close(c, &cur) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!attached) {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        attached = true;
    }
    if (size < 2)
        return 0;
    const int32_t wide = data[0] & 1;
    const int32_t has_len = (data[0] >> 1) & 1;
    const int32_t mode = (data[0] & 4) != 0 ? 2 : 1;
    const size_t len = size - 1;
    char *buf = static_cast<char *>(std::malloc(len));
    std::memcpy(buf, data + 1, len);
    vlm_cltypeinfo_struct *given = set_of_integers();
    vlm_collection_t c{};
    const int32_t rc = coll::load_image(buf, len, &c, has_len, wide, mode, given);
    FUZZ_CHECK(rc <= 0);
    if (rc == 0) {
        walk(&c);
        char *text = nullptr;
        if (vlm_cltypetostr(c.cl_svr_typeinfo, 1, &text) == 0)
            std::free(text);
        if (mode == 1) {
            std::vector<char> image(static_cast<size_t>(coll::image_size(&c, wide)));
            stcollection(&c, image.data(), wide);
            vlm_collection_t again{};
            FUZZ_CHECK(coll::load_image(image.data(), image.size(), &again, 1, wide, 1, nullptr) == 0);
            FUZZ_CHECK((again.cl_flags & COLL_ISNULL) == (c.cl_flags & COLL_ISNULL));
            FUZZ_CHECK(again.cl_len == c.cl_len || (c.cl_flags & COLL_ISNULL) != 0);
            FUZZ_CHECK(again.cl_cardinality == c.cl_cardinality || (c.cl_flags & COLL_ISNULL) != 0);
            vlm_coll_free(&again);
        }
    }
    vlm_coll_free(&c);
    std::free(given);
    std::free(buf);
    return 0;
}
