// Smart large objects over the scripted association when things fail on the client's side:
// each allocation of an operation in turn, results that do not come or do not fit, and a
// call while the replies to an earlier request are unread.
#include "complex/lo_records.h"
#include "sqlrt/tests/sqli_wire.h"

#include "complex/tests/lo_fixture.h"
#include "core/layer_services.h"
#include "oslib/crt_vector.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "vlmlo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace vlm_sql;
using sqli_script::bytes;
using sqli_script::session;

class LoFaults : public lo_test::runtime {};

constexpr uint32_t lof_objrel = 0x4;

struct lofwire : sqli_script::wire_of<lofwire> {};

bytes lof_lookup_reply(int32_t handle) { return lofwire().s(SQ_GETROUTINE).l(handle).eot().out; }

// A returned value of a var-binary image, as a server with extended type headers sends it.
lofwire &lof_bin_value(lofwire &w, const std::string &image)
{
    return w.s(SQLUDTVAR).s(0).s(0).s(0).s(0).l(static_cast<int64_t>(image.size())).raw(image, true);
}

std::string lof_tagged(size_t n, uint32_t tag)
{
    std::string img(n, '\0');
    for (int i = 0; i < 4; ++i)
        img[static_cast<size_t>(i)] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return img;
}

// Every allocation on the way of an operation failed in turn: the operation fails, nothing
// is left allocated, and the caller's records are not handed out half made.
TEST_F(LoFaults, AllocationFailuresAreReportedAndLeakNothing)
{
    const std::string stat_img = lof_tagged(644, VLM_LO_STAT_TAG), spec_img = lof_tagged(596, VLM_LO_SPEC_TAG);
    const bytes int_zero = lofwire().s(SQLINT).s(0).s(0).l(0).out;
    struct row {
        const char *what;
        bytes reply;
        std::function<int32_t()> call;
    } rows[] = {
        {"stat", [&] { lofwire w; w.s(0x67).s(2); return lof_bin_value(w, stat_img).add(int_zero).eot().out; }(),
         [] {
             vlm_lo_stat_t *st = nullptr;
             const int32_t rc = vlm_lo_stat(0, &st);
             if (rc == 0)
                 vlm_lo_stat_free(st);
             return rc;
         }},
        {"col_info", [&] { lofwire w; w.s(0x67).s(2); return lof_bin_value(w, spec_img).add(int_zero).eot().out; }(),
         [] {
             vlm_lo_create_spec_t spec{};
             spec.tag = VLM_LO_SPEC_TAG;
             return vlm_lo_col_info("t.c", &spec);
         }},
        {"copy to a file", lofwire().s(0x67).s(2).add(int_zero).s(SQLLVARCHAR).s(0).s(0).s(0).s(0).str("f.x").eot().out,
         [] {
             vlm_lo_ts h{};
             int32_t word = 0;
             char *name = vlm_lo_copy_to_file_sz(&h, "f", 0, &word);
             const bool ok = name != nullptr && std::strcmp(name, "f.x") == 0;
             crtv_free_if(name);
             return ok ? 0 : -1;
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            session sess;
            sess.conn.caps = lof_objrel | vlm_lo::cap_long_images;
            vlm_lo_cache_free(sess.thread);
            sess.play(lofwire().add(lof_lookup_reply(9)).add(r.reply).out);
            bool failed = false;
            const int32_t rc = rt_test::with_failing_allocation(shot, &failed, r.call);
            if (failed)
                EXPECT_LT(rc, 0);
            else
                EXPECT_EQ(rc, 0) << *sess.thread->sqlcode;
            vlm_lo_cache_free(sess.thread);
        });
    }
}

// Errors of their own: a copy whose name does not come back, a call while the replies to
// an earlier request are unread, a name longer than the template and 17 bytes.
TEST_F(LoFaults, ResultsThatDoNotCome)
{
    const bytes int_zero = lofwire().s(SQLINT).s(0).s(0).l(0).out;
    session sess;
    sess.conn.caps = lof_objrel;
    vlm_lo_cache_free(sess.thread);
    vlm_lo_ts h{};
    int32_t word = 0;
    // The name as NULL.
    sess.play(lofwire().add(lof_lookup_reply(9)).s(0x67).s(2).add(int_zero).s(SQLLVARCHAR).s(0).s(0).s(-1).s(0).eot().out);
    EXPECT_EQ(vlm_lo_copy_to_file_sz(&h, "f", 0, &word), nullptr);
    EXPECT_EQ(*sess.thread->sqlcode, -1823);

    char result[64] = {};
    sess.play(lofwire().s(0x67).s(2).add(int_zero).s(SQLLVARCHAR).s(0).s(0).s(0).s(0).str("f.0123456789abcdef0").eot().out);
    EXPECT_EQ(vlm_lo_copy_to_file(&h, "f", 0, result), -408);
    EXPECT_STREQ(result, "") << "nothing copied";
    sess.play(lofwire().s(0x67).s(2).add(int_zero).s(SQLLVARCHAR).s(0).s(0).s(0).s(0).str("f.0123456789abcdef").eot().out);
    EXPECT_EQ(vlm_lo_copy_to_file(&h, "f", 0, result), 0);
    EXPECT_STREQ(result, "f.0123456789abcdef");

    sess.thread->req_active = 1;
    int32_t err = 0;
    char buf[4];
    sess.d.sent_stream.clear();
    EXPECT_EQ(vlm_lo_close(0), -439);
    EXPECT_EQ(vlm_lo_read(0, buf, 4, &err), -439);
    EXPECT_EQ(err, -439);
    EXPECT_TRUE(sess.d.sent_stream.empty());
    sess.thread->req_active = 0;
    vlm_lo_cache_free(sess.thread);
}

} // namespace
