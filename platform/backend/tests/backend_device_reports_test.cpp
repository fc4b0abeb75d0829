// The device check's reports on the stand-in: taken only with the account's
// tokens, recorded without them; the animation check's page.
#include "BackendHttpTest.h"

#include <Poco/JSON/Array.h>
#include <QFile>

namespace {

class BackendDeviceReports : public backendtest::BackendTest
{
};

TEST_F(BackendDeviceReports, ReportsNeedTheAccountsTokensAndAreRecordedWithout)
{
    StartIn("device-reports");
    struct Case
    {
        const char* what;
        const char* target;
        int code;
    };
    const Case cases[] = {
        {"main form",
         "/Log/bandwidth?relId=20001&token={token:student1}&ssoToken={token:student1}&hw_camera=1&"
         "user_account=a%26b",
         1},
        {"token of another account",
         "/Log/bandwidth?relId=10001&token={token:student1}&ssoToken={token:student1}", 10401},
        {"no sso token", "/Log/bandwidth?relId=20001&token={token:student1}", 10401},
        {"guessed token", "/Log/bandwidth?relId=20001&token=guess&ssoToken=guess", 10401},
        {"student form", "/log/bandwidth?chatToken={token:student1}&hw_speaker=0&from=pc", 1},
        {"student form without token", "/log/bandwidth?hw_speaker=0", 10401},
    };
    for (const Case& c : cases) {
        const backendtest::Reply reply = Send("POST", c.target);
        ASSERT_EQ(reply.status, 200) << c.what;
        EXPECT_EQ(reply.Code(), c.code) << c.what;
    }
    const backendtest::Reply listed = Send("GET", "/_backend/device_reports");
    const auto reports = listed.Json()->getArray("reports");
    ASSERT_EQ(reports->size(), 2u);
    const auto first = reports->getObject(0);
    EXPECT_EQ(first->getValue<std::string>("uid"), "20001");
    EXPECT_EQ(first->getValue<std::string>("user_account"), "a&b");
    EXPECT_FALSE(first->has("token"));
    EXPECT_FALSE(first->has("ssoToken"));
    EXPECT_EQ(reports->getObject(1)->getValue<std::string>("form"), "student");
    EXPECT_FALSE(reports->getObject(1)->has("chatToken"));
    QFile file(dir + "/device_reports.jsonl");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 2);

    const backendtest::Reply page = Send("GET", "/device_check/animation.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("@keyframes"), std::string::npos);
}

} // namespace
