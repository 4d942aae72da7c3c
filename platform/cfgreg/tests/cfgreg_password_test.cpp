// Stored passwords: the round trip, texts passed through, tampered or foreign texts, and key
// files that others could read or replace.
#include "cfgreg.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Runs EnP in both directions against a key file that belongs to the test alone. SetUp points
// VELMKIT_PASSWORD_KEYFILE at a path in the scratch directory, the first scramble makes the key
// appear there, and unscramble reads the text back with whatever key the variable names at that
// moment. The tests then change one thing at a time, such as the text, the user, the file's mode
// or the file itself, and expect both an error and an empty result.
class CfgregPassword : public ::testing::Test {
protected:
    kit_test::scratch_dir dir_{"cfgreg_password"};
    std::string key() const { return dir_.str() + "/key"; }
    void SetUp() override { setenv("VELMKIT_PASSWORD_KEYFILE", key().c_str(), 1); }
    void TearDown() override { unsetenv("VELMKIT_PASSWORD_KEYFILE"); }

    std::string scramble(const char *plain, const char *user)
    {
        char stored[CFGREG_STORED_PASSWORD_SIZE] = {};
        std::string p = plain;
        EXPECT_EQ(EnP(stored, p.data(), user, 1), 0);
        return stored;
    }
    // Starting out as "x" lets the tests tell an output that EnP emptied from one it never
    // touched.
    int32_t unscramble(std::string stored, const char *user, std::string &plain)
    {
        char out[CFGREG_PASSWORD_MAX + 1] = "x";
        const int32_t rc = EnP(stored.data(), out, user, 2);
        plain = out;
        return rc;
    }
};

TEST_F(CfgregPassword, RoundTripAndPassThrough)
{
    const std::string stored = scramble("s3cret pw", "alice");
    ASSERT_EQ(stored.compare(0, 3, "EP "), 0);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_NE(scramble("s3cret pw", "alice"), stored);  // a fresh nonce each time
    struct stat st {};
    ASSERT_EQ(::stat(key().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string plain;
    EXPECT_EQ(unscramble(stored, "alice", plain), 0);
    EXPECT_EQ(plain, "s3cret pw");
    // Without the "EP " mark the text counts as plain and comes back unchanged with success.
    EXPECT_EQ(unscramble("plain text", "alice", plain), 0);
    EXPECT_EQ(plain, "plain text");
    EXPECT_EQ(unscramble(scramble("", "alice"), "alice", plain), 0);
    EXPECT_EQ(plain, "");
}

TEST_F(CfgregPassword, TamperedOrForeignTextsFail)
{
    const std::string stored = scramble("s3cret", "alice");
    std::string plain;
    std::string flipped = stored;
    // Swapping to B only when the character is already A guarantees a real change after the mark.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    const std::string cases[] = {flipped, stored.substr(0, stored.size() - 4), "EP ", "EP !!!!", "EP " + std::string(8, 'A')};
    for (const std::string &c : cases) {
        EXPECT_NE(unscramble(c, "alice", plain), 0) << c;
        EXPECT_EQ(plain, "") << c;
    }
    EXPECT_NE(unscramble(stored, "mallory", plain), 0);
    EXPECT_EQ(plain, "");
}

TEST_F(CfgregPassword, KeyFileOthersCanReachFails)
{
    const std::string stored = scramble("s3cret", "alice");
    std::string plain;
    ASSERT_EQ(::chmod(key().c_str(), 0644), 0);
    EXPECT_NE(unscramble(stored, "alice", plain), 0);
    EXPECT_EQ(plain, "");
    char out[CFGREG_STORED_PASSWORD_SIZE] = {};
    char p[] = "x";
    EXPECT_NE(EnP(out, p, "alice", 1), 0);  // never replaced nor used
    ASSERT_EQ(::chmod(key().c_str(), 0600), 0);
    // Reading the old text again shows that the refused calls left the key as it was.
    EXPECT_EQ(unscramble(stored, "alice", plain), 0);

    // Another user's key (a different key file) cannot read it.
    setenv("VELMKIT_PASSWORD_KEYFILE", (dir_.str() + "/other").c_str(), 1);
    // Called only to create the second key, so the next read meets a wrong key and not an absent
    // one.
    scramble("y", "alice");
    EXPECT_NE(unscramble(stored, "alice", plain), 0);
    EXPECT_EQ(plain, "");
}

} // namespace
