// The data-access library as the demonstration program loads it, against the stand-in
// server with salesdb7 loaded from desktop/custdemo/salesdb7.sql through the runtime: one
// table of calls (open, select, insert, select, update, a duplicate insert, delete, a
// select of a missing customer, close), each checked by its code, its status text and the
// row the server's SQLite file then holds; and an open against a server without salesdb7.
#include "custdemo_standin.h"

namespace {

using custdemo_test::standin;
using CustdemoStore = standin;

std::string trimmed(const char *field)
{
    std::string s(field);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string shown(const CustomerRecord &r)
{
    return trimmed(r.fname) + "|" + trimmed(r.lname) + "|" + trimmed(r.company) + "|" +
           trimmed(r.address1) + "|" + trimmed(r.address2) + "|" + trimmed(r.city) + "|" +
           trimmed(r.state) + "|" + trimmed(r.zipcode) + "|" + trimmed(r.phone);
}

CustomerRecord customer(int32_t number, const char *city)
{
    CustomerRecord r;
    std::memset(&r, 0, sizeof r);
    r.customer_num = number;
    std::snprintf(r.fname, sizeof r.fname, "Ada");
    std::snprintf(r.lname, sizeof r.lname, "Lovelace");
    std::snprintf(r.company, sizeof r.company, "Analytical Engines");
    std::snprintf(r.address1, sizeof r.address1, "12 St James's Sq");
    std::snprintf(r.address2, sizeof r.address2, "%s", "");
    std::snprintf(r.city, sizeof r.city, "%s", city);
    std::snprintf(r.state, sizeof r.state, "LN");
    std::snprintf(r.zipcode, sizeof r.zipcode, "10001");
    std::snprintf(r.phone, sizeof r.phone, "020-7946-0000");
    return r;
}

enum class call { open, select, insert, update, remove, close };

struct store_step {
    const char *what;
    call fn;
    int32_t number;
    const char *city;     // of the record given (insert and update)
    int32_t code;
    const char *text;     // the start of the status text
    const char *shown;    // the record's texts after the call (select), or null
    const char *stored;   // the server's row of `number` afterwards, or null: not checked
};

const char ada[] = "Ada|Lovelace|Analytical Engines|12 St James's Sq||London|LN|10001|020-7946-0000";
const char ada_moved[] = "Ada|Lovelace|Analytical Engines|12 St James's Sq||Marlow|LN|10001|020-7946-0000";

const store_step store_steps[] = {
    {"open", call::open, 0, nullptr, 0, "", nullptr, nullptr},
    {"select a loaded customer", call::select, 1, nullptr, 0, "",
     "Ludwig|Pauli|All Sports Supplies|213 Erstwild Court||Sunnyvale|CA|94086|408-789-8075", nullptr},
    {"insert", call::insert, 101, "London", 0, "", nullptr, ada},
    {"select it", call::select, 101, nullptr, 0, "", ada, ada},
    {"update its city", call::update, 101, "Marlow", 0, "", nullptr, ada_moved},
    {"a duplicate insert", call::insert, 101, "London", -239,
     "Error Code\t: -239\nMessage\t: A row cannot be added or changed", nullptr, ada_moved},
    {"delete", call::remove, 101, nullptr, 0, "", nullptr, ""},
    {"select of a missing customer", call::select, 101, nullptr, 100, "", "untouched", ""},
    {"close", call::close, 0, nullptr, 0, "", nullptr, nullptr},
};

TEST_F(CustdemoStore, EachCallAgainstTheStandIn)
{
    start(true);
    for (const store_step &s : store_steps) {
        SCOPED_TRACE(s.what);
        StoreStatus st;
        std::memset(&st, 'x', sizeof st);
        CustomerRecord r = customer(s.number, s.city != nullptr ? s.city : "untouched");
        // A select starts from a record whose texts say "untouched".
        if (s.fn == call::select)
            for (char *f : {r.fname, r.lname, r.company, r.address1, r.address2, r.city, r.state,
                            r.zipcode, r.phone})
                f[0] = '\0';
        if (s.fn == call::select)
            std::snprintf(r.fname, sizeof r.fname, "untouched");
        int32_t rc = 0;
        switch (s.fn) {
        case call::open: rc = OpenStore(&st); break;
        case call::select: rc = SelectStore(&r, &st); break;
        case call::insert: rc = InsertStore(&r, &st); break;
        case call::update: rc = UpdateStore(&r, &st); break;
        case call::remove: rc = DeleteStore(&r, &st); break;
        case call::close: rc = CloseStore(&st); break;
        }
        EXPECT_EQ(rc, s.code) << st.text;
        EXPECT_EQ(st.sqlcode, s.code);
        EXPECT_EQ(std::string(st.text).rfind(s.text, 0), 0u) << st.text;
        if (s.code >= 0) {
            EXPECT_STREQ(st.text, "");
        }
        if (s.shown != nullptr) {
            EXPECT_EQ(shown(r), std::strcmp(s.shown, "untouched") == 0 ? "untouched||||||||" : s.shown);
        }
        if (s.stored != nullptr) {
            EXPECT_EQ(stored_row(s.number), s.stored);
        }
    }
}

TEST_F(CustdemoStore, OpenWithoutTheDatabase)
{
    start(false);
    StoreStatus st;
    const int32_t rc = OpenStore(&st);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(st.sqlcode, rc);
    EXPECT_EQ(std::string(st.text).rfind("Error Code\t: ", 0), 0u) << st.text;
    EXPECT_NE(std::string(st.text).find("salesdb7"), std::string::npos) << st.text;
}

} // namespace
