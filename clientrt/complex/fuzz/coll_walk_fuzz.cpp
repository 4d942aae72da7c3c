// Collection data as an image might carry it: the first byte picks the value's type (a
// LIST of INTEGER, of VARCHAR(20) or of SET(INTEGER), a ROW, a SET of DECIMAL), whether an
// element is inserted, and whether one is replaced or deleted; the rest is the element
// data, in a heap block of exactly its size.  Initialisation must answer 0 or an error; a
// value that initialises must walk, hash, change and materialise without reading outside
// its data, and every element must lie inside it.
#include "fuzz_check.h"

#include "complex/coll_cursor.h"
#include "core/tcb.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace vlm_sql;

bool attached = false;

struct row_def {
    int16_t level;
    uint16_t type;
    int16_t length;
};

const std::vector<std::vector<row_def>> &types()
{
    static const std::vector<std::vector<row_def>> all = {
        {{0, SQLLIST, 0}, {1, SQLINT, 4}},
        {{0, SQLLIST, 0}, {1, SQLVARCHAR, 20}},
        {{0, SQLLIST, 0}, {1, SQLSET, 0}, {2, SQLINT, 4}},
        {{0, SQLROW, 0}, {1, SQLINT, 4}, {1, SQLVARCHAR, 20}, {1, SQLLIST, 0}, {2, SQLINT, 4}},
        {{0, SQLSET, 0}, {1, SQLDECIMAL, (16 << 8) | 2}},
    };
    return all;
}

vlm_cltypeinfo_struct *make(const std::vector<row_def> &rows)
{
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) +
                         sizeof(vlm_typerow_struct) * rows.size();
    auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, bytes));
    t->clt_numrows = static_cast<int16_t>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        t->clt_rows[i].seqno = static_cast<int16_t>(i);
        t->clt_rows[i].level_no = rows[i].level;
        t->clt_rows[i].type = rows[i].type;
        t->clt_rows[i].length = rows[i].length;
    }
    return t;
}

int32_t walk(vlm_collection_t *c, const char *data, size_t len)
{
    vlm_coll_cur_struct cur{};
    FUZZ_CHECK(vlm_coll_open(c, &cur) == 0);
    int32_t n = 0;
    int32_t rc = 0;
    for (;;) {
        // Every other element is copied into a buffer of the size its type allows (no type
        // here stores more than 24 bytes: a data-pointer envelope at an aligned start, whose
        // length counts the data as if inline), the others are given by address.
        alignas(8) char copy[24];
        char *bytes = (n & 1) != 0 ? copy : nullptr;
        int32_t blen = 0;
        rc = vlm_coll_next(c, &cur, &bytes, &blen);
        if (rc != 0)
            break;
        ++n;
        FUZZ_CHECK(blen >= 0);
        // A data element lies inside the data; a changed one inside its entry.
        if (bytes != copy && cur.cur_run > 0 && data != nullptr)
            FUZZ_CHECK(bytes >= data && bytes + blen <= data + len);
    }
    FUZZ_CHECK(rc == 100 || rc < 0);
    FUZZ_CHECK(vlm_coll_close(c, &cur) == 0);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!attached) {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        attached = true;
    }
    if (size == 0)
        return 0;
    const uint8_t head = data[0];
    vlm_cltypeinfo_struct *t = make(types()[head % types().size()]);
    const size_t len = size - 1;
    char *buf = len == 0 ? nullptr : static_cast<char *>(std::malloc(len));
    if (buf != nullptr)
        std::memcpy(buf, data + 1, len);
    vlm_collection_t c{};
    const int32_t rc = vlm_coll_init(&c, t, 0, buf, static_cast<int32_t>(len));
    FUZZ_CHECK(rc <= 0);
    if (rc == 0) {
        walk(&c, buf, len);
        (void)vlm_coll_hash(&c);
        alignas(8) char elem[32] = {};
        elem[1] = 14 + 4;   // an inline envelope of one INTEGER for the nested kinds
        coll::put32(elem + 8, coll::kind_inline);
        const int32_t elen = c.cl_isfixed != 0 ? c.cl_elsize : 8;
        if ((head & 0x80) != 0 && !coll::row_value(&c))
            (void)vlm_coll_insert(&c, elem, elen, 0);
        // An element of the data replaced or deleted under a cursor.
        if ((head & 0x40) != 0 && c.cl_cardinality > 0 && !coll::row_value(&c)) {
            vlm_coll_cur_struct cur{};
            FUZZ_CHECK(vlm_coll_open(&c, &cur) == 0);
            if (vlm_coll_pos(&c, &cur, 1 + (head >> 4 & 1) % c.cl_cardinality) == 0) {
                if ((head & 0x08) != 0)
                    (void)vlm_coll_delete(&c, &cur, 0);
                else
                    (void)vlm_coll_update(&c, &cur, elem, elen);
            }
            FUZZ_CHECK(vlm_coll_close(&c, &cur) == 0);
        }
        if (vlm_coll_tuple(&c) == 0)
            walk(&c, c.cl_val.cldata, static_cast<size_t>(c.cl_datalen));
    }
    vlm_coll_free(&c);
    std::free(buf);
    std::free(t);
    return 0;
}
