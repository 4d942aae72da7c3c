// Arithmetic, negation and three-valued logic of the evaluator: result types and
// precisions, NULL operands, division by zero, ranges, and the truth tables with NULL.
#include "expr_fixture.h"

#include <cfloat>
#include <climits>
#include <string>

namespace {

using namespace expr_test;

using arith_fn = int32_t (*)(value *, value *, value *);

// What one evaluator call gave: the status it returned and the value it wrote, kept together so
// that a check can look at both.
struct outcome {
    int32_t status;
    value r;
};
// The operands are copies, so whatever a function does to them stays in here. The result starts as
// the INTEGER 77, so a function that returns an error without writing a NULL is caught by the
// checks on v_ind.
outcome apply(arith_fn f, value a, value b)
{
    outcome o{};
    o.r = integer(77);
    o.status = f(&a, &b, &o.r);
    return o;
}

TEST_F(Eval, ResultTypesAndValuesOfArithmetic)
{
    // Day 45000 is 16 March 2023, as the subtraction of 03/01/2023 below shows with its 15 days.
    const value d1 = date(45000);
    {
        const outcome o = apply(exadd, integer(2), integer(3));
        EXPECT_EQ(o.status, 0);
        // Two INTEGERs add up to a DECIMAL, so a sum beyond 32 bits still has room.
        EXPECT_EQ(o.r.v_type, SQLDECIMAL);
        EXPECT_EQ(dec_text(o.r), "5");
        // The precision is in the high byte and the scale in the low one.
        EXPECT_EQ(o.r.v_prec, (11 << 8) | 0);   // ten digits each and a carry
    }
    {
        const outcome o = apply(exadd, d1, integer(1));
        EXPECT_EQ(o.r.v_type, SQLDATE);
        EXPECT_EQ(o.r.v_val.vlng, 45001);
    }
    {
        // A difference of two DATEs is a number of days, while a DATE less a number below stays a
        // DATE: 45000 - 16 = 44984.
        const outcome o = apply(exsub, date(45010), d1);
        EXPECT_EQ(o.r.v_type, SQLINT);
        EXPECT_EQ(o.r.v_val.vlng, 10);
    }
    {
        // A date text subtracted from a DATE is read as a date.
        const outcome o = apply(exsub, d1, text("03/01/2023"));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLINT);
        EXPECT_EQ(o.r.v_val.vlng, 15);
    }
    {
        const outcome o = apply(exsub, d1, integer(16));
        EXPECT_EQ(o.r.v_type, SQLDATE);
        EXPECT_EQ(o.r.v_val.vlng, 44984);
    }
    {
        // MONEY divided by MONEY is a plain ratio and loses the currency type. MONEY times a
        // number keeps it.
        const outcome o = apply(exdiv, money("10.00"), money("4.00"));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLDECIMAL);
        EXPECT_EQ(dec_text(o.r), "2.5");
    }
    {
        const outcome o = apply(exmul, money("1.25"), integer(3));
        EXPECT_EQ(o.r.v_type, SQLMONEY);
        EXPECT_EQ(dec_text(o.r), "3.75");
    }
    {
        const outcome o = apply(exsub, flt(1.5), integer(2));
        EXPECT_EQ(o.r.v_type, SQLFLOAT);
        EXPECT_DOUBLE_EQ(o.r.v_val.vdub, -0.5);
    }
    {
        // 0x0201 is two digits with one decimal. The text operand is converted to a number first:
        // 1.5 * 4 = 6.
        const outcome o = apply(exmul, number("1.5", 0x0201), text("4"));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLDECIMAL);
        EXPECT_EQ(dec_text(o.r), "6");
    }
    {
        // INT8 operands give a DECIMAL as well, and this sum is past the 32-bit range.
        const outcome o = apply(exadd, int8(5000000000LL), int8(1));
        EXPECT_EQ(o.r.v_type, SQLDECIMAL);
        EXPECT_EQ(dec_text(o.r), "5000000001");
    }
}

TEST_F(Eval, MomentArithmetic)
{
    const int32_t ymd = TU_DTENCODE(TU_YEAR, TU_DAY);
    const int32_t ymdhm = TU_DTENCODE(TU_YEAR, TU_MINUTE);
    const int32_t days = TU_IENCODE(3, TU_DAY, TU_DAY);
    {
        // 23:30 plus one hour passes midnight, and 2024 is a leap year, so the result is 29
        // February and not 1 March.
        const outcome o = apply(exadd, datetime("2024-02-28 23:30", ymdhm),
                                interval("0 01:00", TU_IENCODE(2, TU_DAY, TU_MINUTE)));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLDATETIME);
        EXPECT_EQ(moment_text(o.r), "2024-02-29 00:30");
    }
    {
        // Two days back from 1 March pass over the 29th.
        const outcome o = apply(exsub, datetime("2024-03-01", ymd), interval("2", days));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLDATETIME);
        EXPECT_EQ(moment_text(o.r), "2024-02-28");
    }
    {
        // A DATE plus an INTERVAL is a DATETIME from YEAR to DAY.
        const outcome o = apply(exadd, date(45000), interval("1", days));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLDATETIME);
        EXPECT_EQ(moment_text(o.r), "2023-03-17");
    }
    {
        // Two DATETIMEs give an INTERVAL in the units they share: 29 days for February 2024.
        const outcome o = apply(exsub, datetime("2024-03-01", ymd), datetime("2024-02-01", ymd));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLINTERVAL);
        EXPECT_EQ(moment_text(o.r), "29");
    }
    {
        const int32_t hm = TU_IENCODE(2, TU_HOUR, TU_MINUTE);
        const outcome o = apply(exadd, interval("1:45", hm), interval("0:30", hm));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.r.v_type, SQLINTERVAL);
        EXPECT_EQ(moment_text(o.r), "2:15");
        const outcome m = apply(exmul, interval("1:45", hm), integer(2));
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.r.v_type, SQLINTERVAL);
        // Looks for the value within the text because the product's leading blanks are not fixed
        // here: 1:45 doubled is 3:30.
        EXPECT_NE(moment_text(m.r).find("3:30"), std::string::npos) << moment_text(m.r);
        const outcome d = apply(exdiv, interval("1:00", hm), integer(4));
        EXPECT_EQ(d.status, 0);
        EXPECT_NE(moment_text(d.r).find("0:15"), std::string::npos) << moment_text(d.r);
    }
}

TEST_F(Eval, ArithmeticErrorsLeaveANullResult)
{
    struct row {
        const char *why;
        // The function under test is part of the row, so one loop serves all the operators.
        arith_fn f;
        value a, b;
        int32_t status;
    };
    // Each row fails for a different pair of types or values. Months and days cannot be mixed
    // because a month has no fixed number of days, hence -1266. The product of the day numbers is
    // 4 * 10^12, far beyond 32 bits.
    const row rows[] = {
        {"FLOAT divided by zero", exdiv, flt(1), flt(0), -1202},
        {"DECIMAL divided by zero", exdiv, number("1"), integer(0), -1202},
        {"DATE divided by zero", exdiv, date(10), integer(0), -1202},
        {"FLOAT out of range", exmul, flt(DBL_MAX), flt(2), -1223},
        {"DATETIME multiplied", exmul, datetime("2024-01-01", TU_DTENCODE(TU_YEAR, TU_DAY)), integer(2), -1260},
        {"DATETIME divided", exdiv, datetime("2024-01-01", TU_DTENCODE(TU_YEAR, TU_DAY)), integer(2), -1260},
        {"INTERVALs of both unit classes", exadd, interval("1-02", TU_IENCODE(4, TU_YEAR, TU_MONTH)),
         interval("3 04", TU_IENCODE(2, TU_DAY, TU_HOUR)), -1266},
        {"day numbers beyond 32 bits", exmul, date(2000000), integer(2000000), -1215},
        {"text that is no number", exadd, integer(1), text("x"), -1213},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        const outcome o = apply(r.f, r.a, r.b);
        EXPECT_EQ(o.status, r.status);
        // A negative indicator means NULL. The result must be marked so even though the status
        // already reports the error, or a caller that goes on would use a leftover value.
        EXPECT_LT(o.r.v_ind, 0);
    }
    // SMALLFLOAT operands compute in FLOAT: the doubled maximum fits there.
    const outcome big = apply(exmul, sflt(FLT_MAX), sflt(2));
    EXPECT_EQ(big.r.v_type, SQLFLOAT);
}

TEST_F(Eval, NullOperandsGiveANullOfTheResultType)
{
    // A NULL operand is no error: the status is 0 and the result has the type that the operation
    // gives for values.
    const outcome o = apply(exadd, null_of(integer(0)), integer(1));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.r.v_type, SQLDECIMAL);
    EXPECT_LT(o.r.v_ind, 0);
    EXPECT_EQ(dec_text(o.r), "NULL");
    const outcome d = apply(exsub, date(1), null_of(date(0)));
    // With a NULL operand the type is DATE, not the INTEGER that two known DATEs give. The value
    // field holds INT32_MIN beside the negative indicator.
    EXPECT_EQ(d.r.v_type, SQLDATE);
    EXPECT_EQ(d.r.v_val.vlng, INT32_MIN);
}

TEST_F(Eval, Negation)
{
    // One result serves all the calls, so each has to overwrite the type and the indicator left by
    // the one before.
    value r{};
    value v = integer(5);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(r.v_type, SQLINT);
    EXPECT_EQ(r.v_val.vlng, -5);
    v = date(10);
    EXPECT_EQ(exneg(&v, &r), 0);
    // A negated day number is no date, so the type changes to INTEGER.
    EXPECT_EQ(r.v_type, SQLINT);
    EXPECT_EQ(r.v_val.vlng, -10);
    v = number("2.5", 0x0501);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(dec_text(r), "-2.5");
    EXPECT_EQ(r.v_prec, 0x0501);
    // The sign is stored apart from the digits, so a plain flip would give a negative zero. Zero
    // must stay positive, for an INTERVAL and an INT8 too.
    v = number("0", 0x0501);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(r.v_val.vdecstruct.vdec.dec_pos, DEC_POS_POS);
    const int32_t hm = TU_IENCODE(2, TU_HOUR, TU_MINUTE);
    v = interval("0:00", hm);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(r.v_type, SQLINTERVAL);
    EXPECT_EQ(r.v_val.vdecstruct.vdec.dec_pos, DEC_POS_POS);
    v = interval("1:30", hm);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(r.v_val.vdecstruct.vdec.dec_pos, DEC_POS_NEG);
    EXPECT_NE(moment_text(r).find("1:30"), std::string::npos) << moment_text(r);
    v = sflt(1.5f);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(r.v_type, SQLSMALLFLOAT);
    EXPECT_FLOAT_EQ(r.v_val.vflo, -1.5f);
    v = int8(0);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(r.v_val.vint8.sign, 1);
    v = int8(7);
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_EQ(r.v_val.vint8.sign, -1);
    v = null_of(integer(0));
    EXPECT_EQ(exneg(&v, &r), 0);
    EXPECT_LT(r.v_ind, 0);
    // Neither a moment nor a byte value has a negative, so both are refused with -1266.
    v = datetime("2024-01-01", TU_DTENCODE(TU_YEAR, TU_DAY));
    EXPECT_EQ(exneg(&v, &r), -1266);
    v = of_type(SQLBYTES);
    EXPECT_EQ(exneg(&v, &r), -1266);
    // The result may be the operand.
    v = smallint(3);
    // The operand has to be read in full before the result is written, since both are the same
    // object.
    EXPECT_EQ(exneg(&v, &v), 0);
    EXPECT_EQ(v.v_val.vint, -3);
}

// Truth values: 1 true, 0 false, -1 NULL.
value truth(int32_t t) { return t < 0 ? null_of(smallint(0)) : smallint(t); }
// The indicator is tested first, because the value field of a NULL says nothing about its truth.
int32_t truth_of(const value &v) { return v.v_ind < 0 ? -1 : (v.v_val.vint != 0 ? 1 : 0); }

TEST_F(Eval, TruthTablesWithNull)
{
    // NULL stands for unknown: false AND NULL is false and true OR NULL is true, since the known
    // operand decides. In the other mixed cases the result is NULL.
    struct row {
        int32_t a, b, and_, or_;
    } rows[] = {
        {1, 1, 1, 1},   {1, 0, 0, 1},   {0, 1, 0, 1},   {0, 0, 0, 0},   {-1, 0, 0, -1},
        {0, -1, 0, -1}, {-1, 1, -1, 1}, {1, -1, -1, 1}, {-1, -1, -1, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b));
        value a = truth(r.a);
        value b = truth(r.b);
        value res{};
        EXPECT_EQ(exand(&a, &b, &res), 0);
        EXPECT_EQ(res.v_type, SQLSMALLINT);
        EXPECT_EQ(truth_of(res), r.and_);
        // Made anew for exor, since an evaluator may convert its operands in place, as cvtosmint
        // does.
        a = truth(r.a);
        b = truth(r.b);
        EXPECT_EQ(exor(&a, &b, &res), 0);
        EXPECT_EQ(truth_of(res), r.or_);
    }
    for (int32_t t : {1, 0, -1}) {
        value a = truth(t);
        value res{};
        // The return value is the truth of the result, not a status. It is 0 for NULL as well as
        // for false, so only the indicator tells these two apart.
        const int32_t written = exnot(&a, &res);
        EXPECT_EQ(truth_of(res), t < 0 ? -1 : 1 - t);
        EXPECT_EQ(written, t == 0 ? 1 : 0);
    }
    value seven = integer(7);
    value res{};
    // The negation is logical, not bitwise: any nonzero number counts as true and gives 0.
    EXPECT_EQ(exnot(&seven, &res), 0);
    EXPECT_EQ(truth_of(res), 0);
}

TEST_F(Eval, TruthValuesOfEachType)
{
    // The value holds only a pointer to this byte, so the byte has to live as long as the rows
    // that copy the pointer.
    static char boolean_true = 1;
    value b = of_type(SQLUDTFIXED);
    b.v_xid = 5;
    b.v_val.vchar.vcp = &boolean_true;
    struct row {
        const char *why;
        value v;
        int32_t truth;
    };
    // The outcome is 0 or 1, not the number cut down to a SMALLINT: 0.25 is true, and so is 1 <<
    // 40, whose low 32 bits are all zero.
    const row rows[] = {
        {"text starting with a digit is its number", text("0"), 0},
        {"a nonzero number text", text("12"), 1},
        {"other text is true", text("no"), 1},
        {"SMALLINT zero", smallint(0), 0},
        {"INTEGER", integer(-4), 1},
        {"DATE day 0", date(0), 0},
        {"FLOAT", flt(0.25), 1},
        {"SMALLFLOAT zero", sflt(0), 0},
        {"DECIMAL zero", number("0"), 0},
        {"MONEY", money("0.01"), 1},
        {"INT8", int8(1LL << 40), 1},
        {"INT8 zero", int8(0), 0},
        {"BOOLEAN of an extended type", b, 1},
        {"a type without truth", of_type(SQLBYTES), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        // A copy, because the conversion rewrites its argument and the row is const.
        value v = r.v;
        EXPECT_EQ(cvtosmint(&v), r.truth);
        EXPECT_EQ(v.v_type, SQLSMALLINT);
        EXPECT_EQ(v.v_val.vint, r.truth);
    }
    value n = null_of(integer(3));
    // Returns 0 as it does for false. The caller has to look at the indicator, which stays
    // negative through the change of type.
    EXPECT_EQ(cvtosmint(&n), 0);
    EXPECT_EQ(n.v_type, SQLSMALLINT);
    EXPECT_LT(n.v_ind, 0);
}

TEST_F(Eval, IsNullIsNeverNull)
{
    value n = null_of(text(""));
    // Zero is a value, so it must not be taken for NULL.
    value v = integer(0);
    value r{};
    EXPECT_EQ(exisnull(&n, &r), 0);
    // The result itself is always known, 0 or 1, even for a NULL operand.
    EXPECT_EQ(r.v_ind, 0);
    EXPECT_EQ(r.v_val.vint, 1);
    EXPECT_EQ(exisnull(&v, &r), 0);
    EXPECT_EQ(r.v_val.vint, 0);
    EXPECT_EQ(exnotnull(&n, &r), 0);
    EXPECT_EQ(r.v_val.vint, 0);
    EXPECT_EQ(exnotnull(&v, &r), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    EXPECT_EQ(exnull(&v, &r, EX_IS_NULL), 0);
    // The last argument selects the test, and a code that is none of them returns -1.
    EXPECT_EQ(exnull(&v, &r, 99), -1);
}

} // namespace
