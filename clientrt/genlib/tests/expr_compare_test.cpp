// Comparisons of typed values in the type the operands choose, and MATCHES and LIKE through
// the evaluator: the result-type table, blank-padded CHAR, NULL operands, conversion errors,
// the thread's compiled-pattern cache, escapes and the collation mode.
#include "expr_fixture.h"

#include "core/gentcb.h"
#include "core/tcb.h"
#include "genlib/expr_eval.h"
#include "genlib/wildmatch.h"
#include "vlmbytes.h"
#include "zq_locale.h"

#include <string>

namespace {

using namespace expr_test;

// Checks the evaluator in three layers: ex_resulttype alone, then excmp through the Compare
// fixture, then exescmatch and its named forms through the Match fixture. Both fixtures reduce a
// call to a status in *rc and a plain number, where -1 stands for a NULL result and 0 or 1 for the
// answer. Most cases sit in tables whose rows carry their reason, which SCOPED_TRACE prints on
// failure. The Match tests also change state that outlives a single call, namely ANSI mode, the
// bound locale and the compiled patterns, so a test that adds to this state has to undo it too.
TEST(ExprResultType, ByOperandClassAndOperator)
{
    struct row {
        const char *why;
        int32_t a, b, op, type;
    } rows[] = {
        {"CHAR with CHAR compares as CHAR", SQLCHAR, SQLVARCHAR, ex_code::compare, SQLCHAR},
        {"CHAR with NCHAR compares as NCHAR", SQLCHAR, SQLNVCHAR, ex_code::compare, SQLNCHAR},
        {"NCHAR with NCHAR", SQLNCHAR, SQLNCHAR, ex_code::compare, SQLNCHAR},
        {"INTEGER with CHAR compares as DECIMAL", SQLINT, SQLCHAR, ex_code::compare, SQLDECIMAL},
        {"FLOAT with INTEGER compares as FLOAT", SQLFLOAT, SQLINT, ex_code::compare, SQLFLOAT},
        {"SMALLFLOAT taking part", SQLSMALLFLOAT, SQLFLOAT, ex_code::compare, SQLSMALLFLOAT},
        {"SMALLINT with SMALLINT", SQLSMALLINT, SQLSMALLINT, ex_code::compare, SQLSMALLINT},
        {"SMALLINT with SERIAL", SQLSMALLINT, SQLSERIAL, ex_code::compare, SQLINT},
        {"INT8 with INTEGER", SQLINT8, SQLINT, ex_code::compare, SQLINT8},
        {"DATE with CHAR", SQLDATE, SQLCHAR, ex_code::compare, SQLDATE},
        {"DATETIME with DATE", SQLDATETIME, SQLDATE, ex_code::compare, SQLDATETIME},
        {"INTERVAL with INTERVAL", SQLINTERVAL, SQLINTERVAL, ex_code::compare, SQLINTERVAL},
        {"INTEGER + INTEGER", SQLINT, SQLINT, ex_code::add, SQLDECIMAL},
        {"SMALLINT * SMALLINT", SQLSMALLINT, SQLSMALLINT, ex_code::mul, SQLDECIMAL},
        {"INT8 - INT8", SQLINT8, SQLINT8, ex_code::sub, SQLDECIMAL},
        {"FLOAT + INTEGER", SQLFLOAT, SQLINT, ex_code::add, SQLFLOAT},
        {"SMALLFLOAT + SMALLFLOAT computes in FLOAT", SQLSMALLFLOAT, SQLSMALLFLOAT, ex_code::add, SQLFLOAT},
        {"MONEY + INTEGER", SQLMONEY, SQLINT, ex_code::add, SQLMONEY},
        {"MONEY / MONEY", SQLMONEY, SQLMONEY, ex_code::div, SQLDECIMAL},
        {"MONEY / INTEGER", SQLMONEY, SQLINT, ex_code::div, SQLMONEY},
        {"DATE + INTEGER", SQLDATE, SQLINT, ex_code::add, SQLDATE},
        {"DATE - DATE", SQLDATE, SQLDATE, ex_code::sub, SQLDATE},
        {"DATE + INTERVAL", SQLDATE, SQLINTERVAL, ex_code::add, SQLDATETIME},
        {"DATETIME - DATETIME", SQLDATETIME, SQLDATETIME, ex_code::sub, SQLINTERVAL},
        {"DATETIME - DATE", SQLDATETIME, SQLDATE, ex_code::sub, SQLINTERVAL},
        {"DATETIME - INTERVAL", SQLDATETIME, SQLINTERVAL, ex_code::sub, SQLDATETIME},
        {"INTERVAL * INTEGER", SQLINTERVAL, SQLINT, ex_code::mul, SQLINTERVAL},
        {"negation of SMALLFLOAT", SQLSMALLFLOAT, SQLSMALLFLOAT, ex_code::neg, SQLSMALLFLOAT},
        {"negation of CHAR", SQLCHAR, SQLCHAR, ex_code::neg, SQLDECIMAL},
        {"negation of SERIAL", SQLSERIAL, SQLSERIAL, ex_code::neg, SQLINT},
        {"negation of SERIAL8", SQLSERIAL8, SQLSERIAL8, ex_code::neg, SQLINT8},
    };
    // The operator matters as much as the operands: two SMALLINTs compare as SMALLINT but multiply
    // as DECIMAL, and MONEY divided by MONEY is a plain DECIMAL while MONEY divided by INTEGER
    // stays MONEY.
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(ex_resulttype(r.a, r.b, r.op), r.type);
    }
}

class Compare : public Eval {
protected:
    // The SMALLINT result of excmp, -1 for NULL; the status in *rc.
    static int32_t cmp(int32_t op, value a, value b, int32_t *rc)
    {
        // The result starts as an INTEGER of 77, so the type check below fails if excmp returns
        // without writing it. The check applies to failing calls as well: they too must leave a
        // SMALLINT.
        value r = integer(77);
        *rc = excmp(op, &a, &b, &r);
        EXPECT_EQ(r.v_type, SQLSMALLINT);
        return r.v_ind < 0 ? -1 : r.v_val.vint;
    }
};

TEST_F(Compare, OrdersInTheChosenType)
{
    // Each row gives two operands and the sign of their order. For "ab" against "ab\x01" the
    // shorter text gets a blank, 0x20, which is above 0x01, so the order is 1. The two 0.1 rows
    // form a pair: 0.1f widened to a double is slightly more than 0.1, which counts in FLOAT
    // (order 1) but vanishes when a SMALLFLOAT operand narrows both sides (order 0).
    struct row {
        const char *why;
        value a, b;
        int32_t order;   // the order of a against b
    };
    const row rows[] = {
        {"trailing blanks do not count", text("ab"), text("ab  "), 0},
        {"a shorter CHAR is padded with blanks", text("ab"), text("ab\x01"), 1},
        {"CHAR bytes compare unsigned", text("a\xE9"), text("az"), 1},
        {"NCHAR by the locale's collation", text("abc", SQLNCHAR), text("abd  ", SQLNVCHAR), -1},
        {"NCHAR with CHAR, blank-padded", text("abc", SQLNCHAR), text("abc  "), 0},
        {"INTEGER and CHAR compare as numbers", integer(5), text("5"), 0},
        {"as numbers, not as text", integer(10), text("9"), 1},
        {"SMALLINT and INTEGER", smallint(-3), integer(2), -1},
        {"DECIMAL digits", number("1.50"), number("1.5"), 0},
        {"MONEY and DECIMAL", money("2.25"), number("2.3"), -1},
        {"FLOAT and INTEGER", flt(2.5), integer(2), 1},
        {"SMALLFLOAT narrows the FLOAT", sflt(0.1f), flt(0.1), 0},
        {"FLOAT alone keeps its digits", flt(static_cast<float>(0.1)), flt(0.1), 1},
        {"INT8 beyond 32 bits", int8(5000000000LL), integer(7), 1},
        {"INT8 negative", int8(-5000000000LL), int8(-4999999999LL), -1},
        {"DATE and its text", date(45000), text("03/16/2023"), 0},
        {"DATE and a later text", date(45000), text("03/17/2023"), -1},
        {"DATETIME of different qualifiers", datetime("2024-02-29 10:00", TU_DTENCODE(TU_YEAR, TU_MINUTE)),
         datetime("2024-02-29", TU_DTENCODE(TU_YEAR, TU_DAY)), 1},
        {"DATETIME and its text, at the DATETIME's qualifier",
         datetime("2024-02-29 10:00", TU_DTENCODE(TU_YEAR, TU_MINUTE)), text("2024-02-29 10:00"), 0},
        {"INTERVAL of different qualifiers", interval("1 00", TU_IENCODE(2, TU_DAY, TU_HOUR)), interval("23:59", TU_IENCODE(2, TU_HOUR, TU_MINUTE)), 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        int32_t rc = -1;
        // One expected order settles all six operators, so no row can be right for EQ and wrong
        // for LE. An order of -1, for example, makes NE, LT and LE hold and the other three fail.
        const struct {
            int32_t op;
            bool holds;
        } ops[] = {{EX_OP_EQ, r.order == 0}, {EX_OP_NE, r.order != 0}, {EX_OP_LT, r.order < 0},
                   {EX_OP_LE, r.order <= 0}, {EX_OP_GT, r.order > 0}, {EX_OP_GE, r.order >= 0}};
        for (const auto &o : ops) {
            EXPECT_EQ(cmp(o.op, r.a, r.b, &rc), o.holds ? 1 : 0) << "op " << static_cast<char>(o.op);
            EXPECT_EQ(rc, 0);
        }
    }
}

// Two character values take excmp's own blank-padded order: on texts of every kind of byte
// and length it agrees with charcmp, the form it stands in for, under every comparison and
// an operator that is none.
TEST_F(Compare, CharacterPairsAgreeWithCharcmp)
{
    struct text_case {
        const char *bytes;   // null: a value without text
        // The length is given by hand and not measured, because some texts hold a zero byte:
        // "a\0b" and "a\0c" differ only after it, so a comparison that stopped at the zero would
        // call them equal. A negative length and a null pointer with length 4 are deliberate
        // cases.
        int32_t len;
    } const texts[] = {
        {"", 0},          {"a", 1},        {"ab", 2},         {"ab  ", 4},     {"ab\0", 3},
        {"ab\x01", 3},    {"ab\x1f ", 4},   {"ab!", 3},        {"a\xE9", 2},    {"az", 2},
        {"\xFF", 1},      {"   ", 3},      {"Anderson  ", 10}, {"Anderson", 8}, {nullptr, 4},
        {"abc", -2},      {"a\0b", 3},     {"a\0c", 3},
    };
    // The last type has a bit set above the low byte that holds the base type. It must still be
    // taken as CHAR and not fall out of the character comparison.
    const int16_t types[] = {SQLCHAR, SQLVARCHAR, static_cast<int16_t>(SQLCHAR | 0x100)};
    // '+' is no comparison, so the expected answer below falls through to false: excmp has to give
    // 0 with status 0.
    const int32_t ops[] = {EX_OP_EQ, EX_OP_NE, EX_OP_LT, EX_OP_LE, EX_OP_GT, EX_OP_GE, '+'};
    // Gives charcmp the reading that excmp is expected to make of odd values: a null pointer or a
    // length of zero or less is the empty text. So {nullptr, 4} and {"abc", -2} both equal "", and
    // also "   ", since padding makes blanks and nothing the same.
    const auto field = [](const text_case &t, int32_t *n) {
        *n = t.bytes != nullptr && t.len > 0 ? t.len : 0;
        return t.bytes != nullptr ? t.bytes : "";
    };
    // Each text meets every other in both positions and also itself: 18 by 18 texts, 3 by 3 types
    // and 7 operators make 20,412 comparisons.
    for (const text_case &x : texts)
        for (const text_case &y : texts)
            for (int16_t tx : types)
                for (int16_t ty : types) {
                    value a = of_type(tx);
                    a.v_val.vchar.vcp = const_cast<char *>(x.bytes);
                    // The raw length goes into the value, -2 included; only the arguments for
                    // charcmp are put in order first.
                    a.v_val.vchar.vlen = x.len;
                    value b = of_type(ty);
                    b.v_val.vchar.vcp = const_cast<char *>(y.bytes);
                    b.v_val.vchar.vlen = y.len;
                    int32_t nx = 0;
                    int32_t ny = 0;
                    const char *px = field(x, &nx);
                    const char *py = field(y, &ny);
                    // The expected order comes from the bytes alone. The types tx and ty take no
                    // part in it, so any difference between CHAR and VARCHAR in excmp shows up as
                    // a failure.
                    const int32_t order = charcmp(px, nx, py, ny);
                    for (int32_t op : ops) {
                        const bool want = op == EX_OP_EQ   ? order == 0
                                          : op == EX_OP_NE ? order != 0
                                          : op == EX_OP_LT ? order < 0
                                          : op == EX_OP_LE ? order <= 0
                                          : op == EX_OP_GT ? order > 0
                                          : op == EX_OP_GE ? order >= 0
                                                           : false;
                        int32_t rc = -1;
                        // The message builds its strings from pointer and length, so texts with a
                        // zero byte are printed whole.
                        EXPECT_EQ(cmp(op, a, b, &rc), want ? 1 : 0)
                            << "'" << std::string(px, static_cast<size_t>(nx)) << "' op "
                            << static_cast<char>(op) << " '"
                            << std::string(py, static_cast<size_t>(ny)) << "' types " << tx
                            << "/" << ty;
                        EXPECT_EQ(rc, 0);
                    }
                }
}

TEST_F(Compare, NamedWrappersAndNull)
{
    value a = text("ab");
    value b = text("ab  ");
    value r{};
    // Each wrapper stands for one operator code and takes the same operands and result as excmp.
    // Blank padding makes these two texts equal, so EQ gives 1 and NE gives 0.
    EXPECT_EQ(excmpeq(&a, &b, &r), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    EXPECT_EQ(excmpne(&a, &b, &r), 0);
    EXPECT_EQ(r.v_val.vint, 0);
    value x = integer(1);
    value y = integer(2);
    EXPECT_EQ(excmplt(&x, &y, &r), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    // y against itself is the case that tells <= from <.
    EXPECT_EQ(excmple(&y, &y, &r), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    EXPECT_EQ(excmpgt(&x, &y, &r), 0);
    EXPECT_EQ(r.v_val.vint, 0);
    EXPECT_EQ(excmpge(&x, &y, &r), 0);
    EXPECT_EQ(r.v_val.vint, 0);
    // A NULL operand is no error: the status is 0, and the result is a NULL that still has the
    // type SMALLINT.
    value n = null_of(integer(0));
    EXPECT_EQ(excmplt(&n, &y, &r), 0);
    EXPECT_EQ(r.v_type, SQLSMALLINT);
    EXPECT_LT(r.v_ind, 0);
    // The result may be an operand.
    EXPECT_EQ(excmplt(&x, &y, &x), 0);
    // x held 1 before the call and the answer of 1 < 2 is also 1, so it is the change from INTEGER
    // to SMALLINT that shows the result was written over the operand.
    EXPECT_EQ(x.v_type, SQLSMALLINT);
    EXPECT_EQ(x.v_val.vint, 1);
}

TEST_F(Compare, ErrorsOfConversionAndQualifiers)
{
    int32_t rc = 0;
    // INTEGER with CHAR compares as DECIMAL, so "one" has to become a number and cannot. A failed
    // comparison leaves 0 and not NULL in the result; the status alone tells it from a plain "no".
    EXPECT_EQ(cmp(EX_OP_EQ, integer(1), text("one"), &rc), 0);
    EXPECT_EQ(rc, -1213);
    // Year-month against day-time units has no common qualifier.
    EXPECT_EQ(cmp(EX_OP_EQ, interval("1-02", TU_IENCODE(4, TU_YEAR, TU_MONTH)), interval("3 04", TU_IENCODE(2, TU_DAY, TU_HOUR)), &rc), 0);
    EXPECT_EQ(rc, -1266);
    // The value has a type but no content. The test asks only for some error, not for a certain
    // code.
    value blob = of_type(SQLBYTES);
    EXPECT_EQ(cmp(EX_OP_EQ, blob, integer(1), &rc), 0);
    EXPECT_NE(rc, 0);
}

// Runs the pattern operators with an explicit escape character and restores what such tests
// disturb. Tests that need a certain locale call use() first; the others run in the one the base
// fixture leaves.
class Match : public Eval {
protected:
    // Works as Compare::cmp does, with the result preset to an INTEGER of 77, but passes the
    // escape on to exescmatch. The negated operators come back already negated, so 0 from
    // EX_OP_NLIKE means the pattern matched.
    static int32_t run(int32_t op, value s, value p, int32_t esc, int32_t *rc)
    {
        value r = integer(77);
        *rc = exescmatch(op, &s, &p, &r, esc);
        EXPECT_EQ(r.v_type, SQLSMALLINT);
        return r.v_ind < 0 ? -1 : r.v_val.vint;
    }
    // Binds another client locale in the middle of a test. The old one is released and the
    // variable set before lvx_init, so that the new name is the one taken up. The pointer returned
    // is the locale in use, not a private copy: a caller that edits it must put the fields back.
    zq_locale *use(const char *client)
    {
        unbind_locale();
        env.set("CLIENT_LOCALE", client);
        EXPECT_EQ(lvx_init(), 0) << client;
        return static_cast<zq_locale *>(get_lvx_locale());
    }
    void TearDown() override
    {
        // Runs after a failed test as well, so ANSI mode and patterns compiled under one test's
        // locale do not reach the next test.
        set_ansimode(0);
        wm_freetree();
        Eval::TearDown();
    }
};

TEST_F(Match, MatchesAndLikeOnCharacterValues)
{
    struct row {
        const char *why;
        int32_t op;
        value s, p;
        int32_t esc, hit;
    };
    // The blank rules follow the type of each operand: "abc  " matches "abc" as CHAR but not as
    // VARCHAR. Brackets are a class for MATCHES only, so LIKE '[a]' matches the three characters
    // "[a]" and not "a".
    const row rows[] = {
        {"LIKE prefix", EX_OP_LIKE, text("abc"), text("a%"), '\\', 1},
        {"NOT LIKE of the same", EX_OP_NLIKE, text("abc"), text("a%"), '\\', 0},
        {"LIKE one character", EX_OP_LIKE, text("abc"), text("a_c"), '\\', 1},
        {"LIKE takes '[' as itself", EX_OP_LIKE, text("[a]"), text("[a]"), '\\', 1},
        {"LIKE does not read classes", EX_OP_LIKE, text("a"), text("[a]"), '\\', 0},
        {"MATCHES class with a range", EX_OP_MATCHES, text("b7"), text("[a-c][0-9]"), '\\', 1},
        {"MATCHES negated class", EX_OP_MATCHES, text("d"), text("[^a-c]"), '\\', 1},
        {"NOT MATCHES", EX_OP_NMATCHES, text("abc"), text("*c"), '\\', 0},
        {"trailing blanks of CHAR do not count", EX_OP_MATCHES, text("abc  "), text("abc"), '\\', 1},
        {"nor those of a CHAR pattern", EX_OP_LIKE, text("abc"), text("ab_  "), '\\', 1},
        {"VARCHAR keeps its blanks", EX_OP_MATCHES, text("abc  ", SQLVARCHAR), text("abc"), '\\', 0},
        {"an escaped wildcard is itself", EX_OP_LIKE, text("50%"), text("50!%"), '!', 1},
        {"an escaped wildcard matches only itself", EX_OP_LIKE, text("50x"), text("50!%"), '!', 0},
        {"NCHAR operands", EX_OP_MATCHES, text("abc", SQLNCHAR), text("a?c", SQLNVCHAR), '\\', 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        int32_t rc = -1;
        EXPECT_EQ(run(r.op, r.s, r.p, r.esc, &rc), r.hit);
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(Match, NamedFormsNullAndNonCharacterOperands)
{
    value s = text("abc");
    value p = text("a%");
    value r{};
    EXPECT_EQ(exesclike(&s, &p, &r, '\\'), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    EXPECT_EQ(exescnlike(&s, &p, &r, '\\'), 0);
    EXPECT_EQ(r.v_val.vint, 0);
    value m = text("a*");
    EXPECT_EQ(exescmatches(&s, &m, &r, '\\'), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    EXPECT_EQ(exescnmatches(&s, &m, &r, '\\'), 0);
    EXPECT_EQ(r.v_val.vint, 0);
    // excmp's MATCHES and LIKE codes take '\' as the escape.
    value esc = text("a\\*");
    // The pattern is a, backslash, star. With '\' as the escape the star is an ordinary character,
    // so "a*" matches, while "abc", which a bare "a*" would take, does not.
    value star = text("a*");
    EXPECT_EQ(excmp(EX_OP_MATCHES, &star, &esc, &r), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    EXPECT_EQ(excmp(EX_OP_MATCHES, &s, &esc, &r), 0);
    EXPECT_EQ(r.v_val.vint, 0);

    value n = null_of(text(""));
    EXPECT_EQ(exesclike(&n, &p, &r, '\\'), 0);
    EXPECT_LT(r.v_ind, 0);
    // Two operands that are not text are refused, not converted. The error shows in the return
    // value and in get_toerrno alike.
    value a = smallint(1);
    value b = smallint(1);
    EXPECT_EQ(exesclike(&a, &b, &r, '\\'), -1203);
    // The call before left r NULL, so an indicator of 0 here shows that the error path resets it.
    EXPECT_EQ(r.v_ind, 0);
    EXPECT_EQ(r.v_val.vint, 0);
    EXPECT_EQ(get_toerrno(), -1203);
    // Extended character types count as text.
    value lv = text("abc", SQLUDTVAR);
    lv.v_xid = 1;
    EXPECT_EQ(exesclike(&lv, &p, &r, '\\'), 0);
    EXPECT_EQ(r.v_val.vint, 1);
    // The type stays SQLUDTVAR and only v_xid changes, so it is this field that decides whether
    // the value counts as text.
    lv.v_xid = 2;
    EXPECT_EQ(exesclike(&lv, &p, &r, '\\'), -1203);
}

TEST_F(Match, BadEscapeSetsTheFlagOrFailsInAnsiMode)
{
    // A reference into the thread's own control block, so each check below reads what the latest
    // match wrote. It is preset to 1 to make the clearing visible.
    int16_t &flag = rt_check_alltcb()->gen->match_badesc;
    flag = 1;
    int32_t rc = 0;
    // The flag is cleared before each match.
    EXPECT_EQ(run(EX_OP_LIKE, text("abc"), text("a%"), '\\', &rc), 1);
    EXPECT_EQ(flag, 0);
    // A backslash before an ordinary letter is a bad escape. Outside ANSI mode the call still
    // succeeds and only the flag tells of it; in ANSI mode the same operands fail with -1278.
    run(EX_OP_LIKE, text("ab"), text("a\\b"), '\\', &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(flag, 1);
    set_ansimode(1);
    run(EX_OP_LIKE, text("ab"), text("a\\b"), '\\', &rc);
    EXPECT_EQ(rc, -1278);
}

TEST_F(Match, MultibyteLocaleUsesTheCacheKeyedByWildcards)
{
    use("en_us.utf8");
    int32_t rc = 0;
    // The same pattern text compiled for LIKE, then for MATCHES: the cached LIKE form must
    // not answer the MATCHES call.
    EXPECT_EQ(run(EX_OP_LIKE, text("abc"), text("a%"), '\\', &rc), 1);
    // Same pattern, operator and escape with a new subject: a compiled form kept from the call
    // before must not carry over that call's answer.
    EXPECT_EQ(run(EX_OP_LIKE, text("axc"), text("a%"), '\\', &rc), 1);
    EXPECT_EQ(run(EX_OP_MATCHES, text("abc"), text("a%"), '\\', &rc), 0);
    // For MATCHES the percent sign is an ordinary character, so the pattern matches nothing but
    // its own text.
    EXPECT_EQ(run(EX_OP_MATCHES, text("a%"), text("a%"), '\\', &rc), 1);
    // A different escape is a different pattern.
    EXPECT_EQ(run(EX_OP_LIKE, text("a%"), text("a!%"), '!', &rc), 1);
    // With '\' as the escape, '!' is ordinary and '%' is a wildcard, so "a!x" matches. The form
    // compiled one line earlier with '!' as the escape would match only "a%" and give 0 here.
    EXPECT_EQ(run(EX_OP_LIKE, text("a!x"), text("a!%"), '\\', &rc), 1);
    // The accented letter is two bytes, C3 A9, and '?' has to take both. Matching by bytes would
    // take C3 alone and then fail on A9 against 't'.
    EXPECT_EQ(run(EX_OP_MATCHES, text("\xC3\xA9t\xC3\xA9"), text("?t\xC3\xA9"), '\\', &rc), 1);
    EXPECT_EQ(rc, 0);
    // A subject that is not UTF-8 does not match, and is no error.
    EXPECT_EQ(run(EX_OP_MATCHES, text("a\xFF" "c"), text("a?c"), '\\', &rc), 0);
    EXPECT_EQ(rc, 0);
    // A pattern that is not UTF-8 is.
    EXPECT_EQ(run(EX_OP_MATCHES, text("abc"), text("a\xFF"), '\\', &rc), 0);
    EXPECT_EQ(rc, -202);
}

TEST_F(Match, CollationModeForNcharWithIgnorablesAndEquivalents)
{
    zq_locale *loc = use("en_US.1252");
    ASSERT_NE(loc, nullptr);
    // A locale that collates in code order does not suit the collation rules tested here, so the
    // test is skipped and not failed.
    if (loc->code_order != 0)
        GTEST_SKIP() << "the fixture locale collates in code order";
    char soft_hyphen[] = "\xAD";
    // Both tables end with a null entry, which has to stay last when entries are added.
    char *ignorables[] = {soft_hyphen, nullptr};
    char e_acute[] = "\xE9";
    char e[] = "e";
    zq_coll_equiv equivalents[] = {{e_acute, e}, {nullptr, nullptr}};
    // The locale is made to point at arrays on this function's stack, so the old pointers must be
    // back before it returns. Between here and the restore use EXPECT and not ASSERT, since a
    // fatal failure would return early and leave the locale with dead pointers.
    char **saved_ign = loc->coll_ignorables;
    zq_coll_equiv *saved_eq = loc->coll_equivalents;
    loc->coll_ignorables = ignorables;
    loc->coll_equivalents = equivalents;
    // Drops patterns compiled under the old tables, so that the matches below are compiled with
    // the new ones.
    wm_freetree();
    int32_t rc = 0;
    EXPECT_EQ(run(EX_OP_MATCHES, text("caf\xE9", SQLNCHAR), text("cafe", SQLNCHAR), '\\', &rc), 1);
    // Only the subject is NCHAR here; one such operand is enough to bring in the collation rules,
    // and the ignorable soft hyphen is passed over.
    EXPECT_EQ(run(EX_OP_LIKE, text("ca\xAD" "fe", SQLNCHAR), text("cafe"), '\\', &rc), 1);
    // CHAR operands match byte for byte.
    EXPECT_EQ(run(EX_OP_MATCHES, text("caf\xE9"), text("cafe"), '\\', &rc), 0);
    EXPECT_EQ(rc, 0);
    loc->coll_ignorables = saved_ign;
    loc->coll_equivalents = saved_eq;
    // Patterns compiled with the temporary tables must not answer later calls.
    wm_freetree();
}

} // namespace
