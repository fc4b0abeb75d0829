// The log server's web logs of the device hints on the stand-in: a log is
// taken only with the account's token, its own user id and a digest of the
// other pairs with the web-log salt; taken logs are recorded in order.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "CritReportRoutes.h"

#include <Poco/JSON/Array.h>
#include <Poco/URI.h>
#include <QFile>
#include <map>

namespace {

using backendtest::Reply;

constexpr const char* kDefaultSalt = "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzdocJ2isAjIhKtJ0RlgLKOmxgJ";

// The query of the pairs with their digest; values encoded, signed as they
// are.
std::string Signed(const std::map<std::string, std::string>& pairs, const std::string& salt)
{
    std::string text;
    std::string query;
    for (const auto& [name, value] : pairs) {
        text += (text.empty() ? "" : "&") + name + "=" + value;
        std::string encoded;
        Poco::URI::encode(value, "&=+ ", encoded);
        query += name + "=" + encoded + "&";
    }
    return query + "sign=" + backend::Md5Hex(text + salt);
}

std::map<std::string, std::string> IntellisenseLog()
{
    return {{"appid", "1000"},
            {"class_end_time", "0"},
            {"class_start_time", "0"},
            {"course_id", "900001"},
            {"course_type", "0"},
            {"device_content", "speaker"},
            {"device_status", "6"},
            {"device_type", "2"},
            {"equipment", "pc"},
            {"equipment_mac", "02-42-AC-11-00-02"},
            {"ssoToken", "sso tok"},
            {"timestamp", "1700000000"},
            {"token", backendtest::Token("student1")},
            {"user_id", "20001"},
            {"user_type", "stu"},
            {"version", "1.2.3"}};
}

class BackendCritReports : public backendtest::BackendTest
{
protected:
    Poco::JSON::Array::Ptr Reports()
    {
        const Reply r = Send("GET", "/_backend/crit/reports");
        EXPECT_EQ(r.status, 200);
        return r.Json()->getArray("reports");
    }
};

TEST_F(BackendCritReports, SignedLogsAreTakenAndRecordedOthersRefused)
{
    StartIn("crit");
    auto log = IntellisenseLog();
    const Reply taken = Send("GET", "/Crit/Report/intellisense?" + Signed(log, kDefaultSalt));
    EXPECT_EQ(taken.status, 200) << taken.body;
    EXPECT_EQ(taken.Code(), 10000);

    struct Case
    {
        const char* what;
        std::string query;
        int status;
    };
    auto other = log;
    other["token"] = "guess";
    auto notOwn = log;
    notOwn["user_id"] = "20002";
    const Case cases[] = {
        {"another salt", Signed(log, "pepper"), 403},
        {"unknown token", Signed(other, kDefaultSalt), 401},
        {"another user's id", Signed(notOwn, kDefaultSalt), 403},
        {"no sign", "token={token:student1}&user_id=20001", 403},
    };
    for (const Case& c : cases) {
        const Reply r = Send("GET", "/Crit/Report/intellisense?" + c.query);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    }
    const std::map<std::string, std::string> leave{
        {"appid", "1000"},    {"course_id", "900001"}, {"course_type", "0"},
        {"ssoToken", "sso"},  {"timestamp", "5"},      {"token", backendtest::Token("student1")},
        {"user_id", "20001"}, {"user_type", "stu"}};
    EXPECT_EQ(Send("GET", "/Crit/Report/userLeaveClass?" + Signed(leave, kDefaultSalt)).status, 200);

    // The data folder's salt replaces the default.
    QFile salt(dir + "/weblog_salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    salt.write("pepper\n");
    salt.close();
    EXPECT_EQ(Send("GET", "/Crit/Report/intellisense?" + Signed(log, kDefaultSalt)).status, 403);
    EXPECT_EQ(Send("GET", "/Crit/Report/intellisense?" + Signed(log, "pepper")).status, 200);

    const auto reports = Reports();
    ASSERT_EQ(reports->size(), 3u);
    EXPECT_EQ(reports->getObject(0)->getValue<std::string>("kind"), "intellisense");
    EXPECT_EQ(reports->getObject(0)->getValue<std::string>("device_content"), "speaker");
    EXPECT_EQ(reports->getObject(0)->getValue<std::string>("device_status"), "6");
    EXPECT_EQ(reports->getObject(1)->getValue<std::string>("kind"), "userLeaveClass");
    EXPECT_EQ(reports->getObject(1)->getValue<std::string>("user_id"), "20001");
    EXPECT_EQ(reports->getObject(2)->getValue<std::string>("kind"), "intellisense");
}

} // namespace
