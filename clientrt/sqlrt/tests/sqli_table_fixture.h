// The scripted connection with a statement table, for the tests of the cursor statements:
// the connection current as an explicit one, its table freed at the end, and a runtime
// fixture that reads the build's locale files (names are lower-cased in the client locale)
// with optimised messages off.
#ifndef CLIENTRT_SQLRT_TESTS_SQLI_TABLE_FIXTURE_H
#define CLIENTRT_SQLRT_TESTS_SQLI_TABLE_FIXTURE_H

#include "core/tests/rt_fixture.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/tests/sqli_script.h"

#include <cstdlib>

namespace sqli_script {

struct table_session : session {
    explicit_mode mode;
    table_session() { conn.release_mode = 0; }
    ~table_session()
    {
        attach();
        sqli_curs_freeall(thread);
    }
    table_session(const table_session &) = delete;
    table_session &operator=(const table_session &) = delete;
    sqli_stmt_entry *head() const { return static_cast<sqli_stmt_entry *>(conn.stmts); }
    int entries() const
    {
        int n = 0;
        for (sqli_stmt_entry *e = head(); e != nullptr; e = e->next)
            ++n;
        return n;
    }
    int32_t code() const { return *thread->sqlcode; }
    int32_t rows_processed() const { return thread->sqlca->sqlerrd[2]; }
};

class table_runtime : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        env.unset("DELIMIDENT");
        was_optmsg = OptMsg;
        OptMsg = 0;
    }
    void TearDown() override
    {
        OptMsg = was_optmsg;
        rt_test::Runtime::TearDown();
    }
    int16_t was_optmsg = 0;
};

} // namespace sqli_script

#endif
