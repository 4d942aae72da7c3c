// The status text of a failed statement: the code, then the runtime's message with its
// parameter in the place of its first "%s"; a message file's other directives are shown as
// they stand (never used as a format), and the text is cut to the record's 259 bytes.
#include "store_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct error_text_case {
    const char *templ;
    const char *param;
    const char *want;
};

const error_text_case error_text_cases[] = {
    {"The table %s is not in the database.", "customer",
     "Error Code\t: -206\nMessage\t: The table customer is not in the database."},
    // A second directive stays as it is; the parameter fills only the first.
    {"The member %s is not in the structure %s.", "m",
     "Error Code\t: -206\nMessage\t: The member m is not in the structure %s."},
    {"Value %d of %s is %n bad.", "x", "Error Code\t: -206\nMessage\t: Value %d of x is %n bad."},
    {"No parameter here.", "ignored", "Error Code\t: -206\nMessage\t: No parameter here."},
    {"%s", "", "Error Code\t: -206\nMessage\t: "},
    {"", "p", "Error Code\t: -206\nMessage\t: "},
};

TEST(StoreErrorText, FillsTheFirstParameterOnly)
{
    for (const error_text_case &c : error_text_cases) {
        SCOPED_TRACE(c.templ);
        char text[260];
        store_error_text(text, sizeof text, -206, c.templ, c.param);
        EXPECT_STREQ(text, c.want);
    }
}

TEST(StoreErrorText, IsCutToTheRecordAndAlwaysTerminated)
{
    const std::string templ(256, 'm');
    const std::string param(71, 'p');
    StoreStatus st;
    std::memset(st.text, 'x', sizeof st.text);
    store_error_text(st.text, sizeof st.text, -2147483647 - 1, (templ + "%s").c_str(),
                     param.c_str());
    const std::string head = "Error Code\t: -2147483648\nMessage\t: ";
    ASSERT_EQ(std::strlen(st.text), sizeof st.text - 1);
    EXPECT_EQ(std::string(st.text), (head + templ + param).substr(0, sizeof st.text - 1));

    // A parameter that meets the end: cut inside it.
    store_error_text(st.text, sizeof st.text, -1, "%s tail", std::string(400, 'q').c_str());
    EXPECT_EQ(std::strlen(st.text), sizeof st.text - 1);
    EXPECT_EQ(std::string(st.text).find("tail"), std::string::npos);
}

TEST(StoreErrorText, WithoutATemplateOnlyTheCode)
{
    char text[32];
    store_error_text(text, sizeof text, -329, nullptr, "p");
    EXPECT_STREQ(text, "Error Code\t: -329\nMessage\t: ");
}

} // namespace
