// The C entry point of the automation layer against a real component,
// without a network peer.
#include "automation/c_api.h"

#include <gtest/gtest.h>

#include <string>

// One object goes through create, property put and get by name, invoke by id and method calls,
// then the error paths. Names match without regard to case: "HostName" is set and "hostname" is
// read. Strings from wdl_get_string are released with wdl_free_string, and value results with
// wdl_value_clear.
TEST(CApi, CreatePutGetCallAndErrors) {
    wdl_object* mail = nullptr;
    ASSERT_EQ(wdl_create_object("Orvanta.SmtpMail.1", &mail), 0);
    ASSERT_NE(mail, nullptr);

    EXPECT_EQ(wdl_put_string(mail, "HostName", "mail.example.org"), 0);
    char* host = nullptr;
    EXPECT_EQ(wdl_get_string(mail, "hostname", &host), 0);
    EXPECT_STREQ(host, "mail.example.org");
    wdl_free_string(host);

    EXPECT_EQ(wdl_put_long(mail, "HostPort", 2525), 0);
    int32_t port = 0;
    EXPECT_EQ(wdl_get_long(mail, "HostPort", &port), 0);
    EXPECT_EQ(port, 2525);

    int32_t id = 0;
    EXPECT_EQ(wdl_get_id(mail, "Body", &id), 0);
    EXPECT_EQ(id, 8);
    wdl_value body{};
    body.type = WDL_VT_STRING;
    body.str = const_cast<char*>("first");
    EXPECT_EQ(wdl_invoke(mail, id, WDL_DISPATCH_PROPERTYPUT, &body, 1, nullptr), 0);
    // Putting the same value again returns 1 rather than 0; only negative results count as errors,
    // as the calls below show.
    EXPECT_EQ(wdl_invoke(mail, id, WDL_DISPATCH_PROPERTYPUT, &body, 1, nullptr), 1); // S_FALSE
    wdl_value result{};
    EXPECT_EQ(wdl_invoke(mail, id, WDL_DISPATCH_PROPERTYGET, nullptr, 0, &result), 0);
    ASSERT_EQ(result.type, WDL_VT_STRING);
    EXPECT_STREQ(result.str, "first");
    wdl_value_clear(&result);

    // Validation failure shows in LastError, not in the call's result.
    EXPECT_EQ(wdl_call(mail, "Send", nullptr, 0, nullptr), 0);
    int32_t lastError = 0;
    EXPECT_EQ(wdl_get_long(mail, "LastError", &lastError), 0);
    EXPECT_EQ(lastError, 7);

    EXPECT_LT(wdl_call(mail, "NoSuchMember", nullptr, 0, nullptr), 0);
    EXPECT_NE(std::string(wdl_error_description()).find("NoSuchMember"), std::string::npos);
    wdl_release(mail);

    wdl_object* none = nullptr;
    // A failed create leaves the out-pointer null, and a null class name is refused too.
    EXPECT_LT(wdl_create_object("Orvanta.NoSuchClass", &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_LT(wdl_create_object(nullptr, &none), 0);
}
