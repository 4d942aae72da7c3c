// Type descriptions and element data built for the collection tests.
#ifndef COMPLEX_TESTS_COLL_TYPES_H
#define COMPLEX_TESTS_COLL_TYPES_H

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "complex/coll_value.h"
#include "core/tcb.h"

namespace coll_test {

// The runtime's C-runtime table is filled for every test program of the layer.
struct runtime_env : ::testing::Environment {
    void SetUp() override { clientrt_dll_main(RT_PROCESS_ATTACH); }
    void TearDown() override { clientrt_dll_main(RT_PROCESS_DETACH); }
};
inline ::testing::Environment *const runtime = ::testing::AddGlobalTestEnvironment(new runtime_env);

struct row_spec {
    int16_t level;
    uint16_t type;
    int16_t length;
    const char *name = nullptr;
    int32_t xid = 0;
};

struct typeinfo_free {
    void operator()(vlm_cltypeinfo_struct *t) const { std::free(t); }
};
using typeinfo_ptr = std::unique_ptr<vlm_cltypeinfo_struct, typeinfo_free>;

// A description of the rows in pre-order, allocated as the library allocates its own.
inline typeinfo_ptr make_type(const std::vector<row_spec> &rows)
{
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) +
                         sizeof(vlm_typerow_struct) * rows.size();
    auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, bytes));
    t->clt_numrows = static_cast<int16_t>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        vlm_typerow_struct &r = t->clt_rows[i];
        r.seqno = static_cast<int16_t>(i);
        r.level_no = rows[i].level;
        r.type = rows[i].type;
        r.length = rows[i].length;
        r.xid = rows[i].xid;
        if (rows[i].name != nullptr) {
            r.fieldnmlen = static_cast<int16_t>(std::strlen(rows[i].name));
            std::memcpy(r.fieldname, rows[i].name, static_cast<size_t>(r.fieldnmlen));
        }
    }
    return typeinfo_ptr(t);
}

inline std::string be32(int32_t v)
{
    std::string s(4, '\0');
    coll::put32(s.data(), static_cast<uint32_t>(v));
    return s;
}

// Varying-layout data of the elements' bytes: the bytes, the -1 word, the offsets reversed.
inline std::string varying(const std::vector<std::string> &elems)
{
    std::string data;
    std::vector<int32_t> offs;
    for (const std::string &e : elems) {
        offs.push_back(static_cast<int32_t>(data.size()));
        data += e;
    }
    data += be32(-1);
    for (size_t i = offs.size(); i-- > 0;)
        data += be32(offs[i]);
    return data;
}

// A VARCHAR element: its length byte and text.
inline std::string vc(const std::string &s) { return std::string(1, static_cast<char>(s.size())) + s; }

// 8-byte aligned scratch space.
struct aligned_buf {
    alignas(8) char bytes[512];
};

} // namespace coll_test

#endif
