// Money amounts by strfmon-like formats in a locale's monetary conventions: rounding to the
// right precision, grouping, fill and alignment by the left precision, the flags, each of the
// layouts of sign, symbol and blank, and amounts that parse back with and without the
// currency symbol.
#include <cmath>
#include <cstring>
#include <limits>

#include "numfmt_test_util.h"

namespace {

using numfmt_test::a;
using numfmt_test::err;
using numfmt_test::w;

// Fixture whose helpers turn each call into one string, so a single comparison checks both the
// result and the failure code: fmt gives the text or "error N", parse gives "used N" or "error N".
class MonFormat : public numfmt_test::ShippedLocale {
protected:
    // The arguments go on to the formatter with the type they were written in, so every amount has
    // to be a double literal or variable; a plain 1 would arrive as an int where a double is read.
    template <typename... Args> std::string fmt(const char *format, Args... args)
    {
        std::vector<zq_wchar> f = w(format);
        std::vector<zq_wchar> out(128, 0);
        // The size passed must match the vector's length, and it includes the terminator.
        int32_t n = zq_wcsfmon(ctx, out.data(), 128, f.data(), args...);
        if (n < 0)
            return "error " + std::to_string(err(ctx));
        return a(out.data());
    }
    // The amount parsed back with its length, or the error.
    std::string parse(const char *format, const char *input, double *v)
    {
        std::vector<zq_wchar> f = w(format);
        std::vector<zq_wchar> in = w(input);
        // An error left by an earlier call has to go first, or a failure here could be reported
        // with the older code.
        numfmt_test::clear(ctx);
        const zq_wchar *end = zq_wcspmon(ctx, in.data(), f.data(), v);
        if (end == nullptr)
            return "error " + std::to_string(err(ctx));
        // The count is in wide characters, not bytes, and includes blanks, sign and symbol.
        return "used " + std::to_string(end - in.data());
    }
    // Writes one layout for both signs straight into the locale's values, where it stays until the
    // next call overwrites all six fields.
    void layout(int32_t cs, int32_t sep, int32_t posn)
    {
        zq_lc_values &v = ctx->lc_values;
        v.p_cs_precedes = v.n_cs_precedes = cs;
        v.p_sep_by_space = v.n_sep_by_space = sep;
        // Parentheses say "negative": positive amounts take their sign in front.
        v.p_sign_posn = posn == 0 ? 1 : posn;
        v.n_sign_posn = posn;
    }
};

struct mon_row {
    const char *format;
    double value;
    const char *text;
};

// With %#5n the integer part takes five digits plus one place for the grouping comma, so 12 gets
// four fill characters; with ^ the comma's place goes too, and 1234 under #6 gets two. More digits
// than the left precision are kept, as in the %#3n row. 1234.5 giving 1235 rules out rounding half
// to even, which would give 1234.
TEST_F(MonFormat, AmountsInEnUs)
{
    const mon_row rows[] = {
        {"%n", -12.5, "-$12.50"},
        {"%n", 12.5, "$12.50"},
        {"%n", 0.0, "$0.00"},
        {"%n", 1234567.891, "$1,234,567.89"},
        {"%i", 12.5, "USD 12.50"},
        {"%i", -12.5, "-USD 12.50"},
        {"%^n", 1234567.891, "$1234567.89"},
        // The runtime's formats for plain digits.
        {"%^!n", 1234.5, "1234.50"},
        {"%^!.0n", 1234.5, "1235"},
        {"%^!.0n", 1234.4, "1234"},
        {"%^!.3n", -0.0005, "-0.001"},
        // Rounding half up carries into a new leading digit.
        {"%.2n", 999.995, "$1,000.00"},
        {"%.8n", 0.125, "$0.12500000"},
        {"%(n", -12.5, "($12.50)"},
        {"%(n", 12.5, "$12.50"},
        {"%+n", 12.5, "$12.50"},
        {"%!n", -3.0, "-3.00"},
        {"%12n|", 12.5, "      $12.50|"},
        {"%-12n|", 12.5, "$12.50      |"},
        {"%3n", 12.5, "$12.50"},
        // A left precision fills the integer part and lines up both signs' layouts.
        {"%#5n", 12.5, " $    12.50"},
        {"%#5n", -12.5, "-$    12.50"},
        {"%=*#5n", 12.5, " $****12.50"},
        {"%=*^#6n", 1234.567, " $**1234.57"},
        {"%=*#6n", 1234.567, " $**1,234.57"},
        {"%#3n", 12345.0, " $12,345.00"},
        {"%(#5n", 12.5, " $    12.50 "},
        {"%(#5n", -12.5, "($    12.50)"},
        {"%n and %%", 1.0, "$1.00 and %"},
    };
    for (const mon_row &r : rows)
        EXPECT_EQ(fmt(r.format, r.value), r.text) << r.format << " of " << r.value;
}

TEST_F(MonFormat, SeveralAmountsAndTheDefaultLocale)
{
    EXPECT_EQ(fmt("%n / %i", 1.0, -2.0), "$1.00 / -USD 2.00");
    // The C locale gives no monetary conventions: two decimals, the sign in front.
    zq_locale *def = nullptr;
    // This second locale is independent of the fixture's ctx, so the test has to unload it itself.
    ASSERT_EQ(zq_createlocale_4(&def), 0);
    std::vector<zq_wchar> f = w("%n|%n|%^!n");
    zq_wchar out[64];
    ASSERT_GT(zq_wcsfmon(def, out, 64, f.data(), -12.5, 12.5, 1234.5), 0);
    EXPECT_EQ(a(out), "-12.50|12.50|1234.50");
    zq_lc_unload(def);
}

TEST_F(MonFormat, Errors)
{
    // The two ZQ_ENOOPEN formats end before any conversion letter, and a width of 5000 cannot fit
    // the 128 elements that fmt offers.
    const struct {
        const char *format;
        int32_t error;
    } rows[] = {
        {"%d", ZQ_EMONCONV}, {"%", ZQ_ENOOPEN}, {"%=", ZQ_ENOOPEN},
        {"%.;n", 45},        {"%5000n", ZQ_E2BIG},
    };
    for (const auto &r : rows)
        EXPECT_EQ(fmt(r.format, 1.0), "error " + std::to_string(r.error)) << r.format;
    // Infinity and NaN have no digits to lay out, so they are refused as arguments.
    EXPECT_EQ(fmt("%n", std::numeric_limits<double>::infinity()),
              "error " + std::to_string(ZQ_EBADARG));
    EXPECT_EQ(fmt("%n", std::nan("")), "error " + std::to_string(ZQ_EBADARG));

    // Size counts the terminator; nothing is written past it.
    std::vector<zq_wchar> f = w("%n");
    // The filler 0x55 makes an element that was never written recognisable.
    std::vector<zq_wchar> out(10, 0x55);
    // "$12.50" is 6 characters, so 7 is the smallest size that works; the return value leaves the
    // terminator out.
    EXPECT_EQ(zq_wcsfmon(ctx, out.data(), 7, f.data(), 12.5), 6);
    EXPECT_EQ(a(out.data()), "$12.50");
    std::fill(out.begin(), out.end(), 0x55);
    // One element less leaves no room for the terminator, and the call fails with the first
    // element still holding the filler.
    EXPECT_EQ(zq_wcsfmon(ctx, out.data(), 6, f.data(), 12.5), -1);
    EXPECT_EQ(err(ctx), ZQ_E2BIG);
    EXPECT_EQ(out[0], 0x55u);
    char mb[8];
    std::memset(mb, 'X', sizeof mb);
    EXPECT_EQ(zq_mbsfmon(ctx, mb, 1, "x"), -1);
    EXPECT_EQ(mb[0], 'X');

    // A sign position outside the table gives no layout.
    ctx->lc_values.n_sign_posn = 7;
    // Only the negative position is out of range, so the positive amount on the next line still
    // formats.
    EXPECT_EQ(fmt("%n", -1.0), "error " + std::to_string(ZQ_EBADARG));
    EXPECT_EQ(fmt("%n", 1.0), "$1.00");
    double v = 0.0;
    EXPECT_EQ(parse("%n", "-$1.00", &v), "error " + std::to_string(ZQ_EBADARG));
}

// A sep_by_space of 1 sets a blank between the amount and the symbol, or the symbol with its sign:
// {1, 1, 4} is "$- 1.00". A value of 2 sets it between sign and symbol, and only where they touch:
// {1, 2, 1} is "- $1.00", but {1, 2, 2} stays "$1.00-".
struct layout_row {
    int32_t cs_precedes;
    int32_t sep_by_space;
    int32_t sign_posn;
    const char *text; // -1 in that layout
};

// Every layout, each formatted with the symbol "$" and the sign "-" and parsed back.
const layout_row layout_rows[] = {
    {1, 0, 0, "($1.00)"},  {1, 1, 0, "($ 1.00)"}, {1, 2, 0, "($1.00)"},
    {1, 0, 1, "-$1.00"},   {1, 1, 1, "-$ 1.00"},  {1, 2, 1, "- $1.00"},
    {1, 0, 2, "$1.00-"},   {1, 1, 2, "$ 1.00-"},  {1, 2, 2, "$1.00-"},
    {1, 0, 3, "-$1.00"},   {1, 1, 3, "-$ 1.00"},  {1, 2, 3, "- $1.00"},
    {1, 0, 4, "$-1.00"},   {1, 1, 4, "$- 1.00"},  {1, 2, 4, "$ -1.00"},
    {0, 0, 0, "(1.00$)"},  {0, 1, 0, "(1.00 $)"}, {0, 2, 0, "(1.00$)"},
    {0, 0, 1, "-1.00$"},   {0, 1, 1, "-1.00 $"},  {0, 2, 1, "-1.00$"},
    {0, 0, 2, "1.00$-"},   {0, 1, 2, "1.00 $-"},  {0, 2, 2, "1.00$ -"},
    {0, 0, 3, "1.00-$"},   {0, 1, 3, "1.00 -$"},  {0, 2, 3, "1.00- $"},
    {0, 0, 4, "1.00$-"},   {0, 1, 4, "1.00 $-"},  {0, 2, 4, "1.00$ -"},
};

TEST_F(MonFormat, EveryLayoutFormatsAndParsesBack)
{
    for (const layout_row &r : layout_rows) {
        SCOPED_TRACE(r.text);
        layout(r.cs_precedes, r.sep_by_space, r.sign_posn);
        EXPECT_EQ(fmt("%n", -1.0), r.text);
        double v = 0.0;
        // The whole text must be consumed; a parser that left a trailing sign or symbol unread
        // would report a smaller count. The texts are ASCII, so strlen equals the count of wide
        // characters.
        EXPECT_EQ(parse("%n", r.text, &v), "used " + std::to_string(std::strlen(r.text)));
        EXPECT_EQ(v, -1.0);
        // The positive amount of the same layout comes back positive.
        std::string pos = fmt("%n", 2.0);
        EXPECT_EQ(parse("%n", pos.c_str(), &v), "used " + std::to_string(pos.size())) << pos;
        EXPECT_EQ(v, 2.0) << pos;
    }
}

// Without the ' flag parsing stops at the first comma, so "$1,234.56" uses 2 characters and gives
// 1.0. A width counts the symbol as well: %5n takes "$1.25" out of "$1.25678".
TEST_F(MonFormat, ParsingWithAndWithoutTheSymbol)
{
    const struct {
        const char *format;
        const char *input;
        const char *outcome;
        double value;
    } rows[] = {
        {"%n", "-$12.50", "used 7", -12.5},
        {"%n", "$12.50", "used 6", 12.5},
        {"%n", "12.50", "used 5", 12.5},
        {"%n", "-12.50", "used 6", -12.5},
        {"%n", "  $3", "used 4", 3.0},
        {"%i", "USD 12.50", "used 9", 12.5},
        {"%i", "-USD 12.50", "used 10", -12.5},
        {"%i", "12.50", "used 5", 12.5},
        {"%'n", "$1,234.56", "used 9", 1234.56},
        {"%n", "$1,234.56", "used 2", 1.0},
        {"%5n", "$1.25678", "used 5", 1.25},
        {"%n|", "$1|", "used 3", 1.0},
        {"%n", "--$1", "error 9", 0.0},
        {"%n", "abc", "error 9", 0.0},
        {"%n", "", "error 9", 0.0},
        {"x%n", "y$1", "error 22", 0.0},
        {"%d", "1", "error 22", 0.0},
        {"%", "1", "error 15", 0.0},
        {"%%%n", "%$1", "used 3", 1.0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.format) + " on '" + r.input + "'");
        // Rows that fail expect 0.0, which is this starting value.
        double v = 0.0;
        EXPECT_EQ(parse(r.format, r.input, &v), r.outcome);
        EXPECT_DOUBLE_EQ(v, r.value);
    }
    // Several amounts, and a suppressed one.
    std::vector<zq_wchar> f = w("%n %*n %n");
    std::vector<zq_wchar> in = w("$1.00 $5 -$2.00");
    double x = 0, y = 0;
    // The suppressed %*n reads "$5" but takes no pointer, so y receives the third amount.
    EXPECT_NE(zq_wcspmon(ctx, in.data(), f.data(), &x, &y), nullptr);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, -2.0);
}

TEST_F(MonFormat, FormattedAmountsParseBack)
{
    // No value has more than two decimals, so formatting loses nothing and the exact comparison
    // below can hold.
    const double values[] = {0.0, 0.01, -0.5, 12.5, -1234567.89, 1e9, -999999.99};
    // Grouped amounts parse back with grouping, ungrouped ones without.
    const struct {
        const char *format;
        const char *parse;
    } convs[] = {{"%n", "%'n"}, {"%i", "%'i"}, {"%(n", "%'n"}, {"%+i", "%'i"}, {"%^n", "%n"}};
    for (const auto &c : convs) {
        const char *conv = c.format;
        for (double v : values) {
            SCOPED_TRACE(std::string(conv) + " " + std::to_string(v));
            std::string text = fmt(conv, v);
            double back = 0.0;
            const char *pconv = c.parse;
            // The ( flag put parentheses into the text, but the parse format has no such flag, so
            // the locale itself must say that negatives are parenthesised. This comes after fmt,
            // so the flag alone shaped the text.
            ctx->lc_values.n_sign_posn = std::strchr(conv, '(') != nullptr ? 0 : 1;
            EXPECT_EQ(parse(pconv, text.c_str(), &back), "used " + std::to_string(text.size()))
                << text;
            // The shipped position must be back before the next value is formatted.
            ctx->lc_values.n_sign_posn = saved.n_sign_posn;
            EXPECT_EQ(back, v) << text;
        }
    }
}

// The same conventions through the multibyte functions, where sizes and returned lengths count
// bytes.
class MonFormatUtf8 : public numfmt_test::ShippedLocale {
protected:
    MonFormatUtf8() : ShippedLocale("en_us.utf8") {}
};

TEST_F(MonFormatUtf8, MultibyteForms)
{
    char out[32];
    EXPECT_EQ(zq_mbsfmon(ctx, out, 32, "%n", -12.5), 7);
    EXPECT_STREQ(out, "-$12.50");
    // A symbol of several bytes: U+20AC EURO SIGN.
    std::vector<zq_wchar> euro = {0xE282AC, 0};
    // The locale only holds a pointer to the vector's storage, so euro must outlive the calls
    // below. Its one wide character packs the bytes E2 82 AC, first byte highest.
    ctx->lc_values.currency_symbol_w = euro.data();
    EXPECT_EQ(zq_mbsfmon(ctx, out, 32, "%n", 3.0), 7);
    // The literal is split because a hex escape would swallow the digit 3 that follows it.
    EXPECT_STREQ(out, "\xE2\x82\xAC" "3.00");
    double v = 0.0;
    const char *in = "\xE2\x82\xAC" "3.25 rest";
    const char *end = zq_mbspmon(ctx, in, "%n", &v);
    ASSERT_NE(end, nullptr);
    // Three bytes of symbol and four of "3.25"; the end points at the blank before "rest".
    EXPECT_EQ(end - in, 7);
    EXPECT_EQ(v, 3.25);
    // C3 opens a two-byte character that the string ends without completing, so converting the
    // input fails.
    EXPECT_EQ(zq_mbspmon(ctx, "\xC3", "%n", &v), nullptr);
    EXPECT_EQ(err(ctx), ZQ_EILSEQ);
}

} // namespace
