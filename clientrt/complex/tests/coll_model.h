// A value under test beside a plain list of its elements, and the checks that the two agree.
#ifndef COMPLEX_TESTS_COLL_MODEL_H
#define COMPLEX_TESTS_COLL_MODEL_H

#include "coll_types.h"
#include "complex/coll_cursor.h"

namespace coll_test {

enum class elem_form { fixed_int, varchar, nested };

// An inline envelope of a SET(INTEGER)'s data, built at an 8-byte aligned address.
inline std::string nested_elem(const std::string &payload, uint32_t hash)
{
    std::string e(16 + payload.size(), '\0');
    const auto L = static_cast<int32_t>(payload.size() + 8 + 6);
    e[0] = static_cast<char>(L >> 8);
    e[1] = static_cast<char>(L);
    coll::put32(e.data() + 8, coll::kind_inline);
    coll::put32(e.data() + 12, hash);
    std::memcpy(e.data() + 16, payload.data(), payload.size());
    return e;
}

// Varying data of envelopes, each padded for the offset it lands at.
inline std::string varying_nested(const std::vector<std::string> &elems)
{
    std::vector<std::string> placed;
    alignas(8) char scratch[1024];
    int32_t off = 0;
    for (const std::string &e : elems) {
        aligned_buf src{};
        std::memcpy(src.bytes, e.data(), e.size());
        const int32_t n = coll::collcopy(src.bytes, scratch + off % 8, nullptr, 0, coll::kind_inline);
        placed.emplace_back(scratch + off % 8, static_cast<size_t>(n));
        off += n;
    }
    return varying(placed);
}

// The content of an element that the model compares: a nested element's payload.
inline std::string key_of(elem_form form, const char *bytes, int32_t len)
{
    if (form != elem_form::nested)
        return std::string(bytes, static_cast<size_t>(len));
    coll::envelope e{};
    if (coll::read_envelope(bytes, len, &e) != 0 || e.null)
        return "<bad>";
    return std::string(e.payload, static_cast<size_t>(e.payload_len));
}

struct model_value {
    elem_form form;
    typeinfo_ptr type;
    std::string data;   // the initial data, borrowed by the value
    vlm_collection_t c{};
    std::vector<std::string> keys;

    model_value(elem_form f, const std::vector<std::string> &elems, uint16_t kind = vlm_sql::SQLLIST)
        : form(f)
    {
        switch (f) {
        case elem_form::fixed_int:
            type = make_type({{0, kind, 0}, {1, vlm_sql::SQLINT, 4}});
            for (const std::string &e : elems)
                data += e;
            break;
        case elem_form::varchar:
            type = make_type({{0, kind, 0}, {1, vlm_sql::SQLVARCHAR, 20}});
            data = varying(elems);
            break;
        case elem_form::nested:
            type = make_type({{0, kind, 0}, {1, vlm_sql::SQLSET, 0}, {2, vlm_sql::SQLINT, 4}});
            data = varying_nested(elems);
            break;
        }
        // The data buffer must start 8-byte aligned, as the library's own buffers do.
        aligned = static_cast<char *>(std::aligned_alloc(8, (data.size() + 8) / 8 * 8));
        std::memcpy(aligned, data.data(), data.size());
        EXPECT_EQ(vlm_coll_init(&c, type.get(), 0, data.empty() ? nullptr : aligned,
                                static_cast<int32_t>(data.size())),
                  0);
        for (const std::string &e : elems)
            keys.push_back(key_of(f, e.data(), static_cast<int32_t>(e.size())));
    }
    ~model_value()
    {
        c.cl_curs = nullptr;
        vlm_coll_free(&c);
        std::free(aligned);
    }
    model_value(const model_value &) = delete;
    model_value &operator=(const model_value &) = delete;

    // The elements as a fresh cursor reads them.
    std::vector<std::string> read_all()
    {
        std::vector<std::string> out;
        vlm_coll_cur_struct cur{};
        EXPECT_EQ(vlm_coll_open(&c, &cur), 0);
        for (;;) {
            char *bytes = nullptr;
            int32_t len = 0;
            const int32_t rc = vlm_coll_next(&c, &cur, &bytes, &len);
            if (rc != 0) {
                EXPECT_EQ(rc, 100);
                break;
            }
            out.push_back(key_of(form, bytes, len));
        }
        EXPECT_EQ(vlm_coll_close(&c, &cur), 0);
        return out;
    }

    void check(const char *step)
    {
        EXPECT_EQ(c.cl_cardinality, static_cast<int32_t>(keys.size())) << step;
        EXPECT_EQ(read_all(), keys) << step;
    }

    char *aligned = nullptr;
};

} // namespace coll_test

#endif
