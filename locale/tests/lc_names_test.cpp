// Locale specifications and their names: file names, normalised, long, short and
// per-category forms, pieces, message-directory and conversion-object names, the list check
// and file names turned back into items.
#include <cstring>

#include "lc_support.h"
#include "lc_test_util.h"

namespace {

// Builds the six-entry list with one item throughout. It ends without the separator; tests that
// need the closing one add it themselves.
std::string long_form(const std::string &item)
{
    return "ZQ_CTYPE = " + item + " ; ZQ_COLLATE = " + item + " ; ZQ_NUMERIC = " + item +
           " ; ZQ_MONETARY = " + item + " ; ZQ_TIME = " + item + " ; ZQ_MESSAGES = " + item;
}

class LcNames : public ::testing::Test {
protected:
    // Drops registry data cached by an earlier test, so each test looks code sets up in the
    // registry it names.
    void SetUp() override { zq_free_registry_cache(); }

    // Runs a conversion into a buffer that starts as a sentinel; on failure the sentinel
    // must still be there.
    template <typename F>
    std::string run(F &&f)
    {
        // Has room for the longest results the tests produce; the conversions are given no buffer
        // size.
        char out[1024];
        strcpy(out, "sentinel");
        // Cleared before the call, so err belongs to this conversion alone.
        ctx.lc_errno = 0;
        // The text is the return value, so the result code and error number are left in rc and
        // err. They describe the latest run only and must be checked before the next one.
        rc = f(out);
        err = ctx.lc_errno;
        if (rc != 0) {
            EXPECT_STREQ(out, "sentinel");
        }
        return out;
    }
    std::string fname(const std::string &spec, const char *dir = nullptr)
    {
        // A null dir, the default, asks for names without a directory.
        return run([&](char *o) { return zq_lc_spec2lc_fname(&ctx, spec.c_str(), o, R, dir); });
    }

    lc_test::isolated_env env;
    const std::string registry = (lc_test::fixtures() / "registry" / "basic").string();
    // Points into registry, which is declared before it and therefore built first; registry is
    // const, so the pointer stays valid for the life of the fixture.
    const char *R = registry.c_str();
    // Zeroed rather than created by a library call. The tests use it for its error number, so
    // there is nothing to unload.
    zq_locale ctx{};
    int32_t rc = 0;
    int32_t err = 0;
};

// Every form of one item.
struct item_case {
    const char *item;
    // The code set becomes four hexadecimal digits and the modifier follows them directly: 1252
    // with euro gives 04e4euro.
    const char *fname;
    // Language in small letters, territory in capitals, and the code set as a decimal number
    // whatever name was given.
    const char *norm;
    // Case is folded here, but the code set keeps the name it was given and is not replaced by its
    // number.
    const char *lower;
    uint16_t number;
};

TEST_F(LcNames, EveryFormOfAnItem)
{
    // The numbers can be checked by hand: 819 is 0x0333, 1252 is 0x04e4, 57372 is 0xe01c and 4242
    // is 0x1092. The last row uses a code set name of 21 characters, the longest accepted.
    const item_case rows[] = {
        {"en_US.8859-1", "en_us/0333.lco", "en_US.819", "en_us.8859-1", 819},
        {"en_us.8859-1", "en_us/0333.lco", "en_US.819", "en_us.8859-1", 819},
        {"en_US.819", "en_us/0333.lco", "en_US.819", "en_us.819", 819},
        {"en_US.cp1252@euro", "en_us/04e4euro.lco", "en_US.1252@euro", "en_us.cp1252@euro", 1252},
        {"EN_us.CP1252", "en_us/04e4.lco", "en_US.1252", "en_us.cp1252", 1252},
        {"de_DE.utf8", "de_de/e01c.lco", "de_DE.57372", "de_de.utf8", 57372},
        {"ja_JP.1@ab12", "ja_jp/0001ab12.lco", "ja_JP.1@ab12", "ja_jp.1@ab12", 1},
        {"fr_FR.65535", "fr_fr/ffff.lco", "fr_FR.65535", "fr_fr.65535", 65535},
        {"pt_BR.abcdefghijklmnopqrstu", "pt_br/1092.lco", "pt_BR.4242",
         "pt_br.abcdefghijklmnopqrstu", 4242},
    };
    for (const item_case &c : rows) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(fname(c.item), c.fname);
        EXPECT_EQ(fname(c.item, "/dir"), c.fname); // an item gets no directory
        EXPECT_EQ(zq_lc_spec2cs_num(&ctx, c.item, R), c.number);
        EXPECT_EQ(run([&](char *o) { return zq_lc_spec2lc_norm(&ctx, c.item, o, R); }), c.norm);
        EXPECT_EQ(run([&](char *o) { return _zq_lc_short_spec2lc_short_norm(&ctx, c.item, o, R); }),
                  c.norm);
        // The directory name is the file name's first ten characters, five for the language and
        // territory, a slash and four digits. The modifier and the extension are left out.
        EXPECT_EQ(run([&](char *o) { return zq_lc_spec2msg_dname(&ctx, c.item, o, R, nullptr); }),
                  std::string(c.fname, 10));

        // The long form is made once and then taken apart again, as a short form and for each
        // category, so both directions are checked against each other.
        std::string lng = run([&](char *o) { return zq_lc_short2lc_long(&ctx, c.item, o, R); });
        EXPECT_EQ(lng, long_form(c.lower));
        EXPECT_EQ(run([&](char *o) { return zq_lc_spec2lc_short(&ctx, lng.c_str(), o, R); }),
                  c.lower);
        for (int cat = ZQ_LC_CTYPE; cat <= ZQ_LC_MESSAGES; ++cat)
            EXPECT_EQ(
                run([&](char *o) { return zq_lc_spec2category(&ctx, lng.c_str(), cat, o, R); }),
                c.lower);
        // Zero means that the text is a list; the function returns a status and not a truth value.
        EXPECT_EQ(zq_is_lc_spec(&ctx, lng.c_str()), 0);

        // The file name splits into pieces that build the normalised item again.
        char lt[6], cs[6], mod[5];
        // The buffers hold the longest pieces with their zero: five characters such as en_US, five
        // digits up to 65535, and a modifier of four.
        ASSERT_EQ(zq_lc_fname2lc_pieces(&ctx, c.fname, lt, cs, mod), 0);
        EXPECT_EQ(run([&](char *o) { return zq_lc_pieces2lc_spec(&ctx, lt, cs, mod, o); }), c.norm);
        EXPECT_EQ(ctx.lc_errno, 0);
    }
}

TEST_F(LcNames, ItemWithoutCodeSet)
{
    // The long, short and per-category forms accept an item without a code set and only fold its
    // case, since there is no name to look up.
    EXPECT_EQ(run([&](char *o) { return zq_lc_short2lc_long(&ctx, "en_US", o, R); }),
              long_form("en_us"));
    EXPECT_EQ(
        run([&](char *o) { return zq_lc_spec2lc_short(&ctx, long_form("EN_us").c_str(), o, R); }),
        "en_us");
    EXPECT_EQ(run([&](char *o) {
                  return zq_lc_spec2category(&ctx, long_form("en_US").c_str(), ZQ_LC_TIME, o, R);
              }),
              "en_us");
    // No code set, no file name.
    fname("en_US");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ZQ_EINVAL);
    run([&](char *o) { return zq_lc_spec2lc_norm(&ctx, "en_US", o, R); });
    EXPECT_EQ(err, ZQ_EINVAL);
    // With no code set there is no number either, and ZQ_CS_NONE stands for that.
    EXPECT_EQ(zq_lc_spec2cs_num(&ctx, "en_US", R), ZQ_CS_NONE);
}

TEST_F(LcNames, ListsToFileNames)
{
    // Items of one list may spell their code set differently as long as the number is the same, as
    // 819 and 8859-1 are. A directory is joined to each name by the byte 0xFF, and an empty one
    // counts as none. The literals are split after \xFF because the following e or d would be read
    // as part of the hexadecimal escape.
    struct row {
        const char *spec;
        const char *dir;
        std::string out;
    } rows[] = {
        {"ZQ_CTYPE = en_US.819 ; ZQ_COLLATE = en_US.8859-1", nullptr,
         "ZQ_CTYPE = en_us/0333.lco ; ZQ_COLLATE = en_us/0333.lco"},
        {"ZQ_TIME = fr_FR.cp1252 ; ", nullptr, "ZQ_TIME = fr_fr/04e4.lco ; "},
        {"ZQ_CTYPE = en_US.819 ; ZQ_MESSAGES = de_DE.819@x", "/d",
         "ZQ_CTYPE = /d\xFF" "en_us/0333.lco ; ZQ_MESSAGES = /d\xFF" "de_de/0333x.lco"},
        {"ZQ_MONETARY = en_US.819", "", "ZQ_MONETARY = en_us/0333.lco"},
    };
    for (const row &r : rows)
        EXPECT_EQ(fname(r.spec, r.dir), r.out) << r.spec;

    // A list of the largest size the conversions examine.
    std::string item = "en_US.abcdefghijklmnopqrstu@mmmm";
    std::string big = long_form(item) + " ; ";
    // The item has 32 characters, six of them 192; the keywords and separators add 90 and the
    // final separator 3, which makes 285. The assertion catches a change of the limit or of
    // long_form.
    ASSERT_EQ(big.size(), static_cast<size_t>(ZQ_LC_SPEC_MAX));
    EXPECT_EQ(fname(big), long_form("en_us/1092mmmm.lco") + " ; ");
    EXPECT_EQ(zq_lc_spec2cs_num(&ctx, big.c_str(), R), 4242);
    // One more character passes the limit and the whole list is refused, though the addition is
    // only a space.
    std::string longer = big + " ";
    fname(longer);
    EXPECT_EQ(err, ZQ_EINVAL);
}

TEST_F(LcNames, MalformedSpecificationsGiveSeven)
{
    // Each text breaks one rule. Spaces count: a keyword is followed by exactly one space, an
    // equals sign and one space, and entries are parted by a space, a semicolon and a space.
    const char *bad[] = {
        "ZQ_CTYPE = en_US.819 ; ZQ_COLLATE = en_US.1252", // two code sets
        "ZQ_CTYPE = en_US.819 ; ZQ_CTYPE = en_US.819",    // repeated keyword
        "en_US.unknown",
        "en_US.",
        "en_US.abcdefghijklmnopqrstuv", // 22 characters
        "en_US.819@euros",
        "en_US.819@",
        "en_US.#819",
        "en_US.819 ",
        "e1_US.819",
        "en-US.819",
        "en_US.819;",
        "ZQ_CTYPE=en_US.819",
        "ZQ_CTYPE  = en_US.819",
        "ZQ_CTYPE = en_US.819 ;ZQ_COLLATE = en_US.819",
        "ZQ_CTYPE = en_US.819 ; ZQ_FOO = en_US.819",
        "ZQ_CTYPE = en_US.819 ; ; ",
        "ZQ_CTYPE = ",
        "",
    };
    for (const char *spec : bad) {
        fname(spec);
        EXPECT_EQ(rc, -1) << spec;
        EXPECT_EQ(err, ZQ_EINVAL) << spec;
        // This call does not go through run, so the error left by fname has to be cleared by hand.
        ctx.lc_errno = 0;
        EXPECT_EQ(zq_lc_spec2cs_num(&ctx, spec, R), ZQ_CS_NONE) << spec;
        EXPECT_EQ(ctx.lc_errno, ZQ_EINVAL) << spec;
    }
    // At 300 characters the text is over the limit of 285.
    fname(std::string(300, 'x'));
    EXPECT_EQ(err, ZQ_EINVAL);
    // A null specification has an error number of its own, distinct from malformed text.
    EXPECT_EQ(zq_lc_spec2lc_fname(&ctx, nullptr, nullptr, R, nullptr), -1);
    EXPECT_EQ(ctx.lc_errno, ZQ_ENULL);
}

TEST_F(LcNames, CodeSetNumbers)
{
    // Besides items and lists, a bare code set name is accepted here, in any case. A list has to
    // agree on one number, so 819 together with 1252 gives none.
    struct row {
        const char *spec;
        uint16_t number;
    } rows[] = {
        {"819", 819},
        {"8859-1", 819},
        {"CP1252", 1252},
        {"en_US.8859-1", 819},
        {"ZQ_CTYPE = en_US.819 ; ZQ_TIME = fr_FR.8859-1 ; ", 819},
        {"ZQ_CTYPE = en_US.819 ; ZQ_TIME = fr_FR.8859-1", ZQ_CS_NONE}, // needs the final " ; "
        {"ZQ_CTYPE = en_US.819 ; ZQ_TIME = en_US.1252 ; ", ZQ_CS_NONE},
        {"unregistered", ZQ_CS_NONE},
    };
    for (const row &r : rows) {
        ctx.lc_errno = 0;
        EXPECT_EQ(zq_lc_spec2cs_num(&ctx, r.spec, R), r.number) << r.spec;
        // ZQ_CS_NONE is the failure value, so the error number has to be set in exactly those
        // rows.
        EXPECT_EQ(ctx.lc_errno, r.number == ZQ_CS_NONE ? ZQ_EINVAL : 0) << r.spec;
    }
    EXPECT_EQ(zq_lc_spec2cs_num(nullptr, "unregistered", R), ZQ_CS_NONE);
}

TEST_F(LcNames, NormalisedLists)
{
    // The entries spell one code set in three ways, 8859-1, 819 and latin-1. They differ in case
    // and one has a modifier, yet they normalise as a list because the number is the same.
    std::string six =
        "ZQ_CTYPE = en_us.8859-1 ; ZQ_COLLATE = en_US.819 ; ZQ_NUMERIC = EN_US.819 ; "
        "ZQ_MONETARY = en_US.819@eu ; ZQ_TIME = en_US.latin-1 ; ZQ_MESSAGES = en_US.819 ; ";
    std::string expected =
        "ZQ_CTYPE = en_US.819 ; ZQ_COLLATE = en_US.819 ; ZQ_NUMERIC = en_US.819 ; "
        "ZQ_MONETARY = en_US.819@eu ; ZQ_TIME = en_US.819 ; ZQ_MESSAGES = en_US.819 ; ";
    auto norm = [&](const std::string &s) {
        return run([&](char *o) { return zq_lc_spec2lc_norm(&ctx, s.c_str(), o, R); });
    };
    EXPECT_EQ(norm(six), expected);
    // Reading stops after the separator of the sixth entry; what follows is neither checked nor
    // copied.
    EXPECT_EQ(norm(six + "text after the sixth entry"), expected);

    // Cut off in front of the sixth keyword, so five complete entries remain.
    std::string five = six.substr(0, six.find("ZQ_MESSAGES"));
    // Too few entries, a last entry without its closing separator, and a second code set each
    // fail. Taking 3 characters off removes just that separator, which the short and per-category
    // conversions can do without.
    for (const std::string &bad : {five, six.substr(0, six.size() - 3),
                                   std::string(six).replace(six.find("latin-1"), 7, "cp1252")}) {
        norm(bad);
        EXPECT_EQ(rc, -1) << bad;
        EXPECT_EQ(err, ZQ_EINVAL) << bad;
    }
}

TEST_F(LcNames, ShortForm)
{
    // The registry is a parameter here, so that the last case can name one that does not exist.
    auto shrt = [&](const std::string &s, const char *registry) {
        return run([&](char *o) { return zq_lc_spec2lc_short(&ctx, s.c_str(), o, registry); });
    };
    // The six items differ in case alone, which is ignored, so they count as one and can be given
    // in short form.
    EXPECT_EQ(
        shrt("ZQ_CTYPE = EN_us.CP1252 ; ZQ_COLLATE = en_US.cp1252 ; ZQ_NUMERIC = en_us.Cp1252 ; "
             "ZQ_MONETARY = en_US.cp1252 ; ZQ_TIME = en_US.cp1252 ; ZQ_MESSAGES = en_US.cp1252 ; ",
             R),
        "en_us.cp1252");

    // Alters the last entry only, by adding a modifier; an item that differs anywhere rules out a
    // short form.
    std::string differs = long_form("en_US.cp1252");
    differs.replace(differs.rfind("cp1252"), 6, "cp1252@x");
    // The cut at 90 falls inside the fourth keyword: three entries with their 12-character items
    // take 79 characters. Offset 11 in the last text is where the first item starts, after its
    // keyword and the equals sign.
    for (const std::string &bad : {differs, long_form("en_US.cp1252").substr(0, 90),
                                   long_form("en_US.1252").replace(11, 5, "en_GB")}) {
        shrt(bad, R);
        EXPECT_EQ(rc, -1) << bad;
        EXPECT_EQ(err, ZQ_EINVAL) << bad;
    }

    // An unknown code set fails with the lookup's own error.
    shrt(long_form("en_US.nosuch"), R);
    EXPECT_EQ(err, ZQ_EINVAL);
    // The same unknown name fails with ZQ_EINVAL when the registry can be read and with ZQ_ENOOPEN
    // when it cannot, so a caller can tell the two apart.
    std::string missing = env.dir.str() + "/no-registry";
    shrt(long_form("en_US.nosuch"), missing.c_str());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ZQ_ENOOPEN);
}

TEST_F(LcNames, PerCategoryForm)
{
    // Unlike the short form, this one accepts different items for the categories, provided that
    // their code sets have the same number.
    std::string list =
        "ZQ_CTYPE = en_US.819 ; ZQ_COLLATE = de_DE.819 ; ZQ_NUMERIC = fr_FR.8859-1 ; "
        "ZQ_MONETARY = it_IT.819 ; ZQ_TIME = es_ES.Latin-1 ; ZQ_MESSAGES = ja_JP.819";
    // Folded to small letters with the code set name kept as written: Latin-1 becomes latin-1 and
    // not 819.
    const char *expected[] = {"en_us.819", "de_de.819", "fr_fr.8859-1",
                              "it_it.819", "es_es.latin-1", "ja_jp.819"};
    auto cat = [&](const std::string &s, int32_t c) {
        return run([&](char *o) { return zq_lc_spec2category(&ctx, s.c_str(), c, o, R); });
    };
    for (int c = ZQ_LC_CTYPE; c <= ZQ_LC_MESSAGES; ++c)
        EXPECT_EQ(cat(list, c), expected[c - ZQ_LC_CTYPE]) << c;

    // One category has to be named; ZQ_LC_ALL is refused like a number out of range.
    for (int32_t c : {-1, 0, ZQ_LC_ALL, 8}) {
        cat(list, c);
        EXPECT_EQ(rc, -1) << c;
        EXPECT_EQ(err, ZQ_EBADARG) << c;
    }
    std::string other_cs = std::string(list).replace(list.find("ja_JP.819"), 9, "ja_JP.1252");
    std::string unknown = std::string(list).replace(list.find("ja_JP.819"), 9, "ja_JP.nosuch");
    // One item without a code set is refused when the others have one, although a list in which
    // none has one is accepted.
    std::string partly = std::string(list).replace(list.find("ja_JP.819"), 9, "ja_JP");
    std::string five = list.substr(0, list.find(" ; ZQ_MESSAGES"));
    for (const std::string &bad : {other_cs, unknown, partly, five}) {
        // The fault lies in the MESSAGES entry while CTYPE is asked for, so the failures show that
        // the whole list is checked and not just the wanted entry.
        cat(bad, ZQ_LC_CTYPE);
        EXPECT_EQ(rc, -1) << bad;
        EXPECT_EQ(err, ZQ_EINVAL) << bad;
    }
}

TEST_F(LcNames, ListCheck)
{
    // This check is one of form: a list may have fewer than six entries, and the last separator
    // may be missing or complete but not cut short. A single item is not a list.
    struct row {
        const char *spec;
        int32_t rc;
    } rows[] = {
        {"ZQ_CTYPE = en_US.anything ; ZQ_TIME = fr_FR", 0}, // code sets are not looked up
        {"ZQ_CTYPE = en_US.819 ; ", 0},
        {"ZQ_MESSAGES = en_US@euro", 0},
        {"en_US.819", -1},
        {"ZQ_CTYPE = en_US.819 ; ZQ_CTYPE = en_US.819", -1},
        {"ZQ_CTYPE = en_US.819 ;", -1},
        {"ZQ_CTYPE = e_US", -1},
        {"ZQ_CTYPE = en_US.819 ; junk", -1},
        {"ZQ_CTYPE = en_US.#x", -1},
        {"", -1},
    };
    for (const row &r : rows) {
        ctx.lc_errno = 0;
        EXPECT_EQ(zq_is_lc_spec(&ctx, r.spec), r.rc) << r.spec;
        // The error number stays at zero on success and is set for each refusal.
        EXPECT_EQ(ctx.lc_errno, r.rc == 0 ? 0 : ZQ_EINVAL) << r.spec;
    }
}

TEST_F(LcNames, MessageDirectoryAndConversionNames)
{
    auto dname = [&](const char *spec, const char *dir) {
        return run([&](char *o) { return zq_lc_spec2msg_dname(&ctx, spec, o, R, dir); });
    };
    EXPECT_EQ(dname("en_US.1252", nullptr), "en_us/04e4");
    // From a list the MESSAGES entry alone gives the name; the en_US of CTYPE plays no part.
    EXPECT_EQ(dname("ZQ_CTYPE = en_US.819 ; ZQ_MESSAGES = de_DE.8859-1", nullptr), "de_de/0333");
    // The directory is joined with a slash here, not with 0xFF as in file names, and a slash
    // already there is not doubled.
    EXPECT_EQ(dname("en_US.1252", "/msg"), "/msg/en_us/04e4");
    EXPECT_EQ(dname("en_US.1252", "/msg/"), "/msg/en_us/04e4");
    // A list without a MESSAGES entry has no message directory, and no other category stands in
    // for it.
    dname("ZQ_CTYPE = en_US.819 ; ZQ_TIME = de_DE.819", nullptr);
    EXPECT_EQ(err, ZQ_EINVAL);

    auto cv = [&](uint16_t a, uint16_t b, const char *dir) {
        return run([&](char *o) { return zq_cs_nums2cv_fname(&ctx, a, b, o, dir); });
    };
    // Each number takes four hexadecimal digits, source before target as passed: 819 gives 0333
    // and 1252 gives 04e4.
    EXPECT_EQ(cv(819, 1252, nullptr), "033304e4.cvo");
    // The two code sets are not interchangeable; swapping the arguments gives another file. The
    // literal is split because the 0 after \xFF would extend the escape.
    EXPECT_EQ(cv(1252, 819, "/cv"), "/cv\xFF" "04e40333.cvo");
    // A small number is padded to four digits, and an empty directory counts as none.
    EXPECT_EQ(cv(0xE01C, 0, ""), "e01c0000.cvo");
}

TEST_F(LcNames, PiecesToItem)
{
    // The pieces are checked for form only and kept in the case given. An empty modifier is the
    // same as none, while an empty or null code set is an error; a code set in pieces may hold
    // letters and digits but no hyphen.
    struct row {
        const char *lt, *cs, *mod;
        const char *out; // null: error 7
    } rows[] = {
        {"en_US", "819", nullptr, "en_US.819"},
        {"en_US", "819", "euro", "en_US.819@euro"},
        {"en_US", "819", "", "en_US.819"},
        {"en_us", "123456", nullptr, "en_us.12345"}, // beyond the fifth character ignored
        {"en_US", "1a2B", nullptr, "en_US.1a2B"},
        {"en_US", "", nullptr, nullptr},
        {"en_US", nullptr, nullptr, nullptr},
        {"enUS", "819", nullptr, nullptr},
        {"en_US.", "819", nullptr, nullptr},
        {"e1_US", "819", nullptr, nullptr},
        {"en_US", "8-1", nullptr, nullptr},
        {"en_US", "819", "euros", nullptr},
        {"en_US", "819", "e-r", nullptr},
    };
    for (const row &r : rows) {
        std::string out =
            run([&](char *o) { return zq_lc_pieces2lc_spec(&ctx, r.lt, r.cs, r.mod, o); });
        if (r.out != nullptr) {
            EXPECT_EQ(out, r.out) << r.lt << " " << (r.cs ? r.cs : "-");
        } else {
            // On failure run has also checked that nothing was written to the output buffer.
            EXPECT_EQ(rc, -1) << r.lt << " " << (r.cs ? r.cs : "-");
            EXPECT_EQ(err, ZQ_EINVAL);
        }
    }
}

TEST_F(LcNames, FileNameToPieces)
{
    // Both slashes are accepted, the extension may be missing and the hexadecimal number may have
    // fewer than four digits: 333 gives 819. A modifier begins after the fourth digit and has at
    // most four characters.
    struct row {
        const char *fname;
        const char *lt, *cs, *mod; // lt null: error 7
    } rows[] = {
        {"en_us/0333.lco", "en_US", "819", ""},
        {"en_us\\04e4euro.lco", "en_US", "1252", "euro"},
        {"EN_US/ffff", "en_US", "65535", ""},
        {"en_us/333.lco", "en_US", "819", ""},
        {"en_us/04e4", "en_US", "1252", ""},
        {"en_us/04e4eurox.lco", nullptr, nullptr, nullptr},
        {"enus/0333.lco", nullptr, nullptr, nullptr},
        {"en_us/.lco", nullptr, nullptr, nullptr},
        {"en_us-0333.lco", nullptr, nullptr, nullptr},
        {"en_us/04e4eu-o.lco", nullptr, nullptr, nullptr},
    };
    for (const row &r : rows) {
        // Filled with x beforehand, so an empty modifier in the result must have been written by
        // the call.
        char lt[6] = "x", cs[6] = "x", mod[5] = "x";
        ctx.lc_errno = 0;
        int32_t got = zq_lc_fname2lc_pieces(&ctx, r.fname, lt, cs, mod);
        if (r.lt == nullptr) {
            EXPECT_EQ(got, -1) << r.fname;
            EXPECT_EQ(ctx.lc_errno, ZQ_EINVAL) << r.fname;
            // The pieces are not compared after a failure.
            continue;
        }
        ASSERT_EQ(got, 0) << r.fname;
        EXPECT_STREQ(lt, r.lt);
        EXPECT_STREQ(cs, r.cs);
        EXPECT_STREQ(mod, r.mod);
    }
}

TEST_F(LcNames, FileNamesBackToItems)
{
    // The contents do not matter to these conversions; the files only have to exist where they are
    // looked for.
    env.dir.write("loc/en_us/0333.lco", "x");
    env.dir.write("loc/en_us/04e4euro.lco", "x");
    env.dir.write("loc/native", "x");
    std::string list = "ZQ_CTYPE = en_us/0333.lco ; ZQ_COLLATE = en_us/0333.lco ; "
                       "ZQ_NUMERIC = en_us/0333.lco ; ZQ_MONETARY = en_us/0333.lco ; "
                       "ZQ_TIME = en_us/04e4euro.lco ; ZQ_MESSAGES = en_us/0333.lco";
    // The language stays in small letters as in the file name, and the digits become decimal: 0333
    // gives 819 and 04e4euro gives 1252@euro. The list may mix code sets here.
    std::string items =
        "ZQ_CTYPE = en_us.819 ; ZQ_COLLATE = en_us.819 ; ZQ_NUMERIC = en_us.819 ; "
        "ZQ_MONETARY = en_us.819 ; ZQ_TIME = en_us.1252@euro ; ZQ_MESSAGES = en_us.819";
    std::string dir = env.dir.str() + "/loc";
    auto back = [&](const std::string &l, const char *d) {
        return run([&](char *o) { return zq_lc_fname2lc_spec(&ctx, l.c_str(), o, d); });
    };
    EXPECT_EQ(back(list, dir.c_str()), items);
    // A closing separator is carried over to the result.
    EXPECT_EQ(back(list + " ; ", dir.c_str()), items + " ; ");

    // Without a directory the files are searched.
    env.env.set("ZQ_PATH", dir);
    EXPECT_EQ(back(list, nullptr), items);

    // What spec2lc_fname writes comes back as the items.
    char fnames[1024];
    ASSERT_EQ(zq_lc_spec2lc_fname(&ctx, long_form("en_US.8859-1").c_str(), fnames, R, dir.c_str()),
              0);
    // The names carry their directory in front of the 0xFF byte, so none is passed. The item
    // returns with the number 819 and not with the name 8859-1.
    EXPECT_EQ(back(fnames, nullptr), long_form("en_us.819"));

    // The file 04e5 was not written above, so the name is well formed but the file cannot be
    // opened.
    std::string missing = std::string(list).replace(list.find("04e4euro"), 8, "04e5");
    back(missing, dir.c_str());
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ZQ_ENOOPEN);
    // All six categories are needed; five entries are refused as malformed.
    back(list.substr(0, list.find(" ; ZQ_MESSAGES")), dir.c_str());
    EXPECT_EQ(err, ZQ_EINVAL);
    // The file native does exist, so this failure comes from its name, which has no language or
    // code set to turn into an item.
    back(std::string(list).replace(list.find("en_us/04e4euro.lco"), 18, "native"), dir.c_str());
    EXPECT_EQ(err, ZQ_EINVAL);
}

// Kept at namespace scope because the installed function receives nothing but the context and has
// no other place to count.
int errno_calls;
int32_t *counting_errno(zq_locale *ctx)
{
    ++errno_calls;
    // Hands over to the library's own function, so error numbers still have a place to go while
    // calls are counted.
    return zq_ext_errno(ctx);
}

TEST_F(LcNames, ErrorsForANullContextAreNotStored)
{
    ASSERT_EQ(zq_setextfunc(nullptr, ZQ_EXT_ERRNO, reinterpret_cast<zq_ext_func>(counting_errno)),
              0);
    // Reset after the installation, so the count covers the conversions alone.
    errno_calls = 0;
    char out[512];
    char lt[6], cs[6], mod[5];
    EXPECT_EQ(zq_lc_spec2cs_num(nullptr, "bad", R), ZQ_CS_NONE);
    EXPECT_EQ(zq_cs_name2cs_num(nullptr, "bad", R), ZQ_CS_NONE);
    EXPECT_EQ(zq_lc_spec2lc_fname(nullptr, "bad", out, R, nullptr), -1);
    EXPECT_EQ(zq_lc_spec2msg_dname(nullptr, "bad", out, R, nullptr), -1);
    EXPECT_EQ(zq_lc_pieces2lc_spec(nullptr, "bad", "1", nullptr, out), -1);
    EXPECT_EQ(zq_lc_fname2lc_pieces(nullptr, "bad", lt, cs, mod), -1);
    EXPECT_EQ(_zq_lc_short_spec2lc_short_norm(nullptr, "bad", out, R), -1);
    EXPECT_EQ(zq_lc_spec2lc_norm(nullptr, "bad", out, R), -1);
    EXPECT_EQ(zq_lc_short2lc_long(nullptr, "bad", out, R), -1);
    EXPECT_EQ(zq_lc_spec2lc_short(nullptr, "bad", out, R), -1);
    EXPECT_EQ(zq_lc_spec2category(nullptr, "bad", 9, out, R), -1);
    EXPECT_EQ(zq_is_lc_spec(nullptr, "bad"), -1);
    EXPECT_EQ(zq_lc_fname2lc_spec(nullptr, "bad", out, nullptr), -1);
    EXPECT_EQ(zq_cache_registry(nullptr, "/no/such/registry"), -1);
    // Each call above failed, yet none asked for the error location: without a context the return
    // value is the sole sign of failure.
    EXPECT_EQ(errno_calls, 0);
    zq_free_registry_cache();
    // The function was installed without a context, so it outlives this test's fixture unless it
    // is replaced here.
    zq_setextfunc(nullptr, ZQ_EXT_ERRNO, nullptr);
}

} // namespace
