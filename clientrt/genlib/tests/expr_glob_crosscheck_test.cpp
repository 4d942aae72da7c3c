// Random MATCHES and LIKE patterns without blanks and escapes, through the evaluator's byte
// matcher (single-byte locale), its compiled matcher (UTF-8 locale) and rwildmatch, against
// SQLite: GLOB for MATCHES, case-sensitive LIKE with an ESCAPE clause for LIKE.
#include "expr_fixture.h"

#include "genlib/wildmatch.h"

#include <sqlite3.h>

#include <random>
#include <string>

namespace {

using namespace expr_test;

class GlobCrosscheck : public Eval {
protected:
    void SetUp() override
    {
        Eval::SetUp();
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA case_sensitive_like = 1", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1 LIKE ?2 ESCAPE '\\'", -1, &like, nullptr), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_finalize(like);
        sqlite3_close(db);
        Eval::TearDown();
    }

    void use(const char *client)
    {
        unbind_locale();
        env.set("CLIENT_LOCALE", client);
        ASSERT_EQ(lvx_init(), 0) << client;
    }

    int32_t sqlite_like(const std::string &s, const std::string &p)
    {
        sqlite3_reset(like);
        sqlite3_bind_text(like, 1, s.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(like, 2, p.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(like), SQLITE_ROW);
        return sqlite3_column_int(like, 0);
    }

    static int32_t evaluated(int32_t op, const std::string &s, const std::string &p)
    {
        value sv = text(s.c_str());
        value pv = text(p.c_str());
        value r{};
        EXPECT_EQ(exescmatch(op, &sv, &pv, &r, '\\'), 0) << s << " / " << p;
        return r.v_val.vint;
    }

    // A pattern over a, b, c with wildcards, and for MATCHES classes (a member list, a
    // range, either negated).  A negated class at the end would match the blank padding of
    // a CHAR subject, where a glob fails: a letter follows the last one.
    static std::string pattern(std::mt19937 &rng, bool matches)
    {
        std::uniform_int_distribution<int> len(0, 7);
        std::uniform_int_distribution<int> pick(0, matches ? 6 : 5);
        const char any = matches ? '*' : '%';
        const char one = matches ? '?' : '_';
        std::string p;
        for (int n = len(rng); n > 0; --n) {
            switch (pick(rng)) {
            case 0: case 1: case 2: p += static_cast<char>('a' + pick(rng) % 3); break;
            case 3: p += any; break;
            case 4: case 5: p += one; break;
            default: {
                p += '[';
                if (pick(rng) % 2 == 0)
                    p += '^';
                if (pick(rng) % 2 == 0) {
                    p += "a-b";
                } else {
                    p += static_cast<char>('a' + pick(rng) % 3);
                    p += static_cast<char>('a' + pick(rng) % 3);
                }
                p += ']';
                break;
            }
            }
        }
        if (const size_t neg = p.rfind("[^"); neg != std::string::npos &&
            p.find_first_of("abc?", p.find(']', neg)) == std::string::npos)
            p += 'a';
        return p;
    }
    // Subjects over the letters given; LIKE's hold an upper-case letter to see the case
    // kept, MATCHES' do not, since ranges follow the locale's collation, not code order.
    static std::string subject(std::mt19937 &rng, const char *letters)
    {
        std::uniform_int_distribution<int> len(0, 8);
        std::uniform_int_distribution<int> letter(0, 3);
        std::string s;
        for (int n = len(rng); n > 0; --n)
            s += letters[letter(rng)];
        return s;
    }

    void agree(std::mt19937 &rng, int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            const std::string s = subject(rng, "abcd");
            const std::string m = pattern(rng, true);
            const int32_t glob = sqlite3_strglob(m.c_str(), s.c_str()) == 0 ? 1 : 0;
            ASSERT_EQ(evaluated(EX_OP_MATCHES, s, m), glob) << "'" << s << "' MATCHES '" << m << "'";
            ASSERT_EQ(rwildmatch(s.c_str(), m.c_str(), '*', '?'), glob) << "'" << s << "' / '" << m << "'";
            const std::string t = subject(rng, "abcA");
            const std::string l = pattern(rng, false);
            ASSERT_EQ(evaluated(EX_OP_LIKE, t, l), sqlite_like(t, l)) << "'" << t << "' LIKE '" << l << "'";
        }
    }

    sqlite3 *db = nullptr;
    sqlite3_stmt *like = nullptr;
};

TEST_F(GlobCrosscheck, ByteMatcherAgreesWithSqlite)
{
    use("en_US.1252");
    std::mt19937 rng(2201);
    agree(rng, 3000);
}

TEST_F(GlobCrosscheck, CompiledMatcherAgreesWithSqlite)
{
    use("en_us.utf8");
    std::mt19937 rng(2202);
    agree(rng, 3000);
}

} // namespace
