// The client's row reader against the packed columns the stand-in's row writer is checked
// against: each hand-written column read into a value, one by one and as one row.
#include "sqlrt/tests/sqli_row_golden.h"

#include "core/tcb.h"
#include "core/tests/rt_fixture.h"
#include "decimal.h"
#include "genlib/packed_forms.h"
#include "int8.h"
#include "locator.h"
#include "sqltypes.h"
#include "typed_value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vlm_sql;

// A DECIMAL's digits as "<sign><exponent>:<pair>.<pair>...", zero as "+zero".
std::string decimal_shown(const dec_t &d)
{
    // Zero is known by its lack of digit pairs alone, so its sign and exponent never reach the
    // result.
    if (d.dec_ndgts <= 0)
        return "+zero";
    std::string s = d.dec_pos == DEC_POS_NEG ? "-" : "+";
    s += std::to_string(d.dec_exp) + ":";
    // Each entry of dec_dgts is a base-100 pair, padded to two digits: 1.5 in DECIMAL(3,2) has
    // pairs 1 and 50 at exponent 1, giving "+1:01.50".
    for (int i = 0; i < d.dec_ndgts; ++i) {
        char pair[8];
        std::snprintf(pair, sizeof pair, "%02d", d.dec_dgts[i]);
        s += (i > 0 ? "." : "") + std::string(pair);
    }
    return s;
}

// What a value read from a column holds, as the golden writes it.
std::string shown(const value &v, int32_t type)
{
    // The indicator is tested before the type, so a NULL of any type reads the same and v_val is
    // not looked at.
    if (v.v_ind < 0)
        return "NULL";
    char buf[32];
    switch (type) {
    case SQLCHAR:
    case SQLNCHAR:
    case SQLVARCHAR:
    case SQLNVCHAR:
    case SQLLVARCHAR:
    case SQLBOOL:
        // Built from the stored length, so CHAR's trailing blanks and BOOLEAN's 0x01 byte take
        // part in the comparison.
        return std::string(v.v_val.vchar.vcp, static_cast<size_t>(v.v_val.vchar.vlen));
    case SQLSMALLINT:
        return std::to_string(v.v_val.vint);
    case SQLINT:
    case SQLSERIAL:
    case SQLDATE:
        return std::to_string(v.v_val.vlng);
    case SQLINT8:
    case SQLSERIAL8: {
        const vlm_int8_t &x = v.v_val.vint8;
        // Widened before the shift, which needs 64 bits: words 1 and 1 give 2^32 + 1 = 4294967297.
        const uint64_t mag = (static_cast<uint64_t>(x.data[1]) << 32) | x.data[0];
        return (x.sign < 0 ? "-" : "") + std::to_string(mag);
    }
    case SQLFLOAT:
        std::snprintf(buf, sizeof buf, "%g", v.v_val.vdub);
        return buf;
    case SQLSMALLFLOAT:
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v.v_val.vflo));
        return buf;
    case SQLDECIMAL:
    case SQLMONEY:
    case SQLDATETIME:
    case SQLINTERVAL:
        return decimal_shown(v.v_val.vdecstruct.vdec);
    case SQLBYTES:
    case SQLTEXT:
        return (v.v_val.vtblob.tb_flags & 0x1) != 0 ? "NULL" : "a value";
    default:
        // No golden expects "?", so a column of a type without a case here fails its comparison.
        return "?";
    }
}

class RowGoldenReader : public rt_test::Runtime {};

TEST_F(RowGoldenReader, ReaderTakesTheStandInsColumns)
{
    // The columns of one float order and VARCHAR form, read as one row.
    std::string row;
    std::vector<packed_column> cols;
    for (const row_golden::column &c : row_golden::columns) {
        SCOPED_TRACE(c.why);
        // The float order is a mode of the thread's control block, not an argument of the load, so
        // it is set anew for each column.
        set_fltmode_tcb((c.caps & row_golden::floats_big) != 0 ? 1 : 0, rt_check_alltcb());
        const int32_t actual = (c.caps & row_golden::varchar_actual) != 0 ? 1 : 0;
        const std::string bytes(c.wire.begin(), c.wire.end());
        value v{};
        size_t used = 0;
        ASSERT_EQ(packed_load(bytes.data(), bytes.size(), c.type, c.len, &v, &used, actual), 0);
        EXPECT_EQ(used, bytes.size()) << "the reader takes the whole column and no more";
        EXPECT_EQ(shown(v, c.type), c.read);
        // One row load takes a single VARCHAR form and runs under a single float order, so only
        // plain columns are joined.
        if (c.caps == row_golden::plain) {
            row += bytes;
            cols.push_back({c.type, c.len});
        }
    }
    // Back to the plain order, whatever the last golden left set.
    set_fltmode_tcb(0, rt_check_alltcb());
    std::vector<value> out(cols.size());
    // Nothing separates the columns in row: a length misjudged in one shifts the start of those
    // after it.
    ASSERT_EQ(packed_row_load(row.data(), row.size(), cols.data(), static_cast<int32_t>(cols.size()),
                              out.data(), 0),
              0);
    size_t at = 0;
    for (const row_golden::column &c : row_golden::columns) {
        // The same filter as when the row was built; at moves only for plain columns, which keeps
        // out in step with the goldens.
        if (c.caps != row_golden::plain)
            continue;
        SCOPED_TRACE(c.why);
        EXPECT_EQ(shown(out[at++], c.type), c.read);
    }
}

} // namespace
