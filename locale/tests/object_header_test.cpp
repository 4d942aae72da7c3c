// The headers of locale objects, character maps and conversion objects, read from fixture
// files of each kind: good ones, wrong types and versions, and files that end too early.
#include "lc_files.h"
#include "lc_support.h"
#include "lc_test_util.h"

namespace {

// Feeds header files to three readers, one for each kind of object, and checks that good headers
// return 1 and bad ones return 0 with the expected error code. The readers differ in signature, so
// one parameterized test switches on the kind and reduces each call to a result, an error and
// perhaps a name. After success it also checks where the stream stands for locale and conversion
// objects, and after some failures the last line logged. A separate test gives all three readers
// the same empty file.
enum kind { lco, cmo, cvo };

struct header_case {
    const char *file;
    kind k;
    int32_t result;
    int32_t err;
    const char *name;    // code-set name read (locale objects, character maps)
    const char *logged;  // line the log must end with, or null
};

class ObjectHeaders : public ::testing::TestWithParam<header_case> {
protected:
    void SetUp() override
    {
        env.env.set("LVXLOG", "on");
        zq_diag_settings();
    }
    lc_test::isolated_env env;
};

TEST_P(ObjectHeaders, Read)
{
    const header_case &c = GetParam();
    std::string path = (lc_test::fixtures() / "headers" / c.file).string();
    FILE *f = zq_fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    int32_t err = 0;
    int32_t result = 0;
    std::string name;
    switch (c.k) {
    case lco: {
        // The marker shows whether the reader touched the buffer: a code-set name that is too long
        // must fail and leave "unchanged" in place.
        char cs[ZQ_CS_NAME_SIZE] = "unchanged";
        result = zq_lc_read_header(f, cs, &err);
        name = cs;
        break;
    }
    case cmo: {
        zq_cm_header h{};
        result = zq_cm_read_header(f, &h, &err);
        name = h.codeset;
        if (result == 1) {
            EXPECT_EQ(h.compiler_version, 3);
            EXPECT_EQ(h.source_version, 7);
        }
        break;
    }
    case cvo:
        result = zq_cv_read_header(f, &err);
        break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err, c.err);
    if (c.name != nullptr) {
        EXPECT_EQ(name, c.name);
    }
    if (result == 1 && c.k != cmo) {
        // The reader stops just behind the header (and the code-set line).
        char next[32] = {};
        ASSERT_NE(zq_ext_fgets(next, sizeof next, f), nullptr);
        // The following line differs by kind because the fixtures go on differently; a reader that
        // took one line too many or too few would fail here.
        EXPECT_STREQ(next, c.k == lco ? "### LC_CTYPE\n" : "data\n");
    }
    zq_fclose(f);
    std::vector<std::string> lines = lc_test::lines_of(lc_test::read_file(env.log_file()));
    if (c.logged != nullptr) {
        // Stops the test before back() is called on an empty vector, which would be undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.logged);
    }
}

// Locale objects and character maps give different codes for a wrong type and a wrong version.
// Conversion objects return ZQ_ENOFILE for both, so their rows compare the logged line to tell the
// two apart. A code-set name of 20 letters is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ObjectHeaders,
    ::testing::Values(
        header_case{"lco_good.lco", lco, 1, 0, "cp1252", nullptr},
        header_case{"lco_crlf.lco", lco, 1, 0, "utf8", nullptr},
        header_case{"lco_codeset_of_20.lco", lco, 1, 0, "abcdefghijklmnopqrst", nullptr},
        header_case{"lco_wrong_type.lco", lco, 0, ZQ_EBADOBJ, nullptr, nullptr},
        header_case{"lco_wrong_version.lco", lco, 0, ZQ_EVERSION, nullptr, nullptr},
        header_case{"lco_ends_in_header.lco", lco, 0, ZQ_EBADOBJ, nullptr, nullptr},
        header_case{"lco_length_without_equals.lco", lco, 0, ZQ_EBADOBJ, nullptr, nullptr},
        header_case{"lco_length_below_three.lco", lco, 0, ZQ_EBADOBJ, nullptr, nullptr},
        header_case{"lco_long_codeset.lco", lco, 0, ZQ_EBADOBJ, "unchanged", nullptr},
        header_case{"cm_good.cmo", cmo, 1, 0, "8859-1", nullptr},
        header_case{"cm_wrong_type.cmo", cmo, 0, ZQ_EBADOBJ, nullptr, nullptr},
        header_case{"cm_wrong_version.cmo", cmo, 0, ZQ_EVERSION, nullptr, nullptr},
        header_case{"cm_ends_in_header.cmo", cmo, 0, ZQ_EBADOBJ, nullptr, nullptr},
        header_case{"cv_good.cvo", cvo, 1, 0, nullptr, nullptr},
        header_case{"cv_wrong_type.cvo", cvo, 0, ZQ_ENOFILE, nullptr,
                    "Invalid CVO file. Wrong FILE_TYPE."},
        header_case{"cv_wrong_version.cvo", cvo, 0, ZQ_ENOFILE, nullptr,
                    "Invalid CVO file. Wrong Version."},
        header_case{"cv_ends_in_header.cvo", cvo, 0, ZQ_ENOFILE, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<header_case> &info) {
        // GoogleTest allows just letters, digits and underscores in these names, so "cm_good.cmo"
        // becomes "cm_good_cmo".
        std::string n = info.param.file;
        for (char &ch : n)
            if (ch == '.')
                ch = '_';
        return n;
    });

TEST(ObjectHeadersEmpty, EmptyFilesFailForEveryKind)
{
    lc_test::temp_dir dir;
    std::string path = dir.write("empty", "").string();
    int32_t err = 0;
    char cs[ZQ_CS_NAME_SIZE];
    zq_cm_header h{};
    FILE *f = fopen(path.c_str(), "r");
    EXPECT_EQ(zq_lc_read_header(f, cs, &err), 0);
    EXPECT_EQ(err, ZQ_EBADOBJ);
    // Returns to the start and clears the end-of-file state the previous reader left on the shared
    // stream.
    rewind(f);
    // Reset so that the code checked next must come from the next reader.
    err = 0;
    EXPECT_EQ(zq_cm_read_header(f, &h, &err), 0);
    EXPECT_EQ(err, ZQ_EBADOBJ);
    rewind(f);
    err = 0;
    EXPECT_EQ(zq_cv_read_header(f, &err), 0);
    EXPECT_EQ(err, ZQ_ENOFILE);
    fclose(f);
}

} // namespace
