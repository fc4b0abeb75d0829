/*
 * Checks the signed addresses that the login, web log and student URL managers build, comparing
 * them with digests fixed in advance. The tests share a fixture that supplies the settings, the
 * user and course records and the clocks, so a whole address can be compared character by
 * character. The sign comes last in an address and is an MD5 over the parameter text with a salt
 * behind it. The closing test needs no fixture and covers how placeholders are filled and values
 * escaped.
 */
#include "helpers/FixtureUrlEnv.h"
#include "http/NetworkManager.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"
#include "urls/UrlText.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using fixtures::UrlEnvTest;

// Gives lowercase hex over the UTF-8 bytes; the student sign is uppercase, so a comparison with it
// has to convert the case first.
QString Md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

// Golden vectors: digests computed outside the code under test, with the
// fixture's salts ("0123456789abcdef" and "WebLogSaltForTests").
TEST_F(UrlEnvTest, LoginSignGoldenVectors)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    QString out;
    u->GetMobileMessageQZUrl("AT1", "+8613800000000", "+86", out);
    EXPECT_EQ(out,
              "https://login.test/client/message?at=AT1&client=6&countryCode=%2B86&device_id=dev-1"
              "&device_type=linux&group=0&lang=Cn&mac=00%3A11%3A22%3A33%3A44%3A55&mobile=%2B8613800000000"
              "&phone_type=QZlinux&platform=linux&platform_version=12.0&sms_code=1&t=1700000100&user_type=0"
              "&version=5.2.0.16&sign=240cd6a2478055060dd7c0c877bdb087");

    // This form has its own parameter set: identity and mobile_code come in, sms_code goes, and
    // phone_type is plain linux where the message form sends QZlinux.
    u->GetRegAndLoginQZUrl("AT1", "+8613800000000", "1234", "+86", out);
    EXPECT_EQ(out, "https://login.test/client/qz/reg?at=AT1&client=6&countryCode=%2B86&device_id=dev-1"
                   "&device_type=linux&group=0&identity=0&lang=Cn&mac=00%3A11%3A22%3A33%3A44%3A55"
                   "&mobile=%2B8613800000000&mobile_code=1234&phone_type=linux&platform=linux"
                   "&platform_version=12.0&t=1700000100&user_type=0&version=5.2.0.16"
                   "&sign=42a17e51d109445a9e85aa6c8a2c2a29");

    // Empty values stay as "key=" in both the signed text and the address.
    IniManager::SetCommonConfigIniValue("/Device/DEVID", "");
    IniManager::SetCommonConfigIniValue("/MAC/ADDRESS", "");
    u->GetMobileMessageQZUrl("", "1", "86", out);
    // No value here needs escaping, so one string can serve as both the signed text and the
    // visible query.
    const QString signedText = "at=&client=6&countryCode=86&device_id=&device_type=linux&group=0&lang=Cn&mac="
                               "&mobile=1&phone_type=QZlinux&platform=linux&platform_version=12.0&sms_code=1"
                               "&t=1700000100&user_type=0&version=5.2.0.16";
    EXPECT_EQ(out, "https://login.test/client/message?" + signedText +
                       "&sign=" + Md5(signedText + "0123456789abcdef"));
}

TEST_F(UrlEnvTest, LoginSignFollowsTheClock)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    QString first;
    QString again;
    u->GetMobileMessageQZUrl("AT1", "1", "86", first);
    u->GetMobileMessageQZUrl("AT1", "1", "86", again);
    EXPECT_EQ(first, again) << "same second, same address";
    // The time stamp follows the second clock, the local one: a second more there turns
    // t=1700000100 into t=1700000101.
    UrlText::SetClocks([] { return fixtures::kServerSeconds; }, [] { return fixtures::kLocalSeconds + 1; });
    u->GetMobileMessageQZUrl("AT1", "1", "86", again);
    // Only the part from the sign on is compared, since the changed t alone would already make the
    // whole addresses differ.
    EXPECT_NE(first.mid(first.indexOf("&sign=")), again.mid(again.indexOf("&sign=")));
    EXPECT_TRUE(again.contains("&t=1700000101&"));
}

TEST_F(UrlEnvTest, WebLogSignGoldenVectorAndOrder)
{
    const QZUrlManager* u = QZUrlManager::GetInstance();
    QString out;
    // The time stamp is an argument here, so no clock is involved. The parameters keep the order
    // of the form instead of being sorted: token stands before course_id.
    u->GetReportLeaveQZRoomWebUrl(555, COURSE_STYLE_1VMV, &user, 1700000200, out);
    EXPECT_EQ(out,
              "https://api.test/Crit/Report/userLeaveClass?appid=1000&ssoToken=sso%20tok&token=chat%2Btok"
              "&course_id=555&course_type=9&user_id=1001&user_type=tea&timestamp=1700000200"
              "&sign=fc5cbdbb65d27468a374af6e9b09f905");
    QString again;
    u->GetReportLeaveQZRoomWebUrl(555, COURSE_STYLE_1VMV, &user, 1700000200, again);
    EXPECT_EQ(out, again);
    // The salt follows the text with no separator between them.
    EXPECT_EQ(QZUrlManager::WebLogSign("abc"), Md5("abcWebLogSaltForTests"));

    // The intellisense report carries the caller's sign unchanged.
    u->GetReportIntellisenseUrl(&user, &course, "m", 1, 2, "c", 3, "ABCdef0123", out);
    // The mixed case of the sign would expose any folding of case or hashing anew on the way.
    EXPECT_TRUE(out.endsWith("&version=5.2.0.16&sign=ABCdef0123"));
}

// The web logs (leave room, intellisense) and the back-end requests (star
// count and the like) are checked with one salt: one setting, one default.
TEST_F(UrlEnvTest, WebLogAndBackEndRequestsShareOneSalt)
{
    NetworkManager* nm = NetworkManager::GetInstance();
    for (const char* setting : {"", "AnotherSaltOfTheDeployment"}) {
        IniManager::SetCommonConfigIniValue("/SIGN/weblog_salt", setting);
        // QMap keeps its keys sorted, which gives the order course_id, star, uid in the signed
        // text. The map is built anew each round because the call below stores its sign in it.
        QMap<QString, QString> params{{"course_id", "555"}, {"star", "3"}, {"uid", "1001"}};
        nm->SigniturePhpParam(params);
        EXPECT_EQ(params.value("sign"), QZUrlManager::WebLogSign("course_id=555&star=3&uid=1001")) << setting;
        EXPECT_EQ(NetworkManager::PhpSignSalt(), ConfigManager::GetWebLogSignSalt()) << setting;
    }
    // The loop leaves its last setting in force. Agreement between the two sides would also hold
    // if both ignored the setting, so this line pins the salt itself.
    EXPECT_EQ(QZUrlManager::WebLogSign("x"), Md5("xAnotherSaltOfTheDeployment"));
}

TEST_F(UrlEnvTest, StudentSignGoldenVectors)
{
    const StudentUrlManager* s = StudentUrlManager::GetInstance();
    // Each entry stands for one rule. Zeta sorts before a, because capitals come first in code
    // order; the empty value is dropped, where the login form would keep it; the caller's version
    // gives way to the program's own, 5.2.0.16.
    const QMap<QString, QString> params{
        {"b", "2"}, {"a", "x y&z"}, {"empty", ""}, {"version", "old"}, {"Zeta", "1"}};
    QString out;
    s->MakeSignUrl("https://stu.test/x", params, out);
    EXPECT_EQ(out,
              "https://stu.test/x?Zeta=1&a=x%20y%26z&b=2&chatToken=sso%20tok&deviceId=dev-1&deviceType=linux"
              "&phoneType=linuxStu&systemVer=12.0&userId=1001&version=5.2.0.16"
              "&tsign=04BA1C5616D2A09556A0CA922B530816");

    // The same request as the web log would sign it differs only in case.
    const QString signedText = "Zeta=1&a=x y&z&b=2&chatToken=sso tok&deviceId=dev-1&deviceType=linux"
                               "&phoneType=linuxStu&systemVer=12.0&userId=1001&version=5.2.0.16";
    // The digest is taken over the raw values, a=x y&z, while the address carries a=x%20y%26z.
    // Hashing the escaped text would give another sign.
    EXPECT_EQ(Md5(signedText + "0123456789abcdef").toUpper(), "04BA1C5616D2A09556A0CA922B530816");

    // Before sign-in: no user parameters, nothing asked of a missing record.
    source.userId = 0;
    s->MakeSignUrl("https://stu.test/x", params, out);
    EXPECT_FALSE(out.contains("chatToken"));
    EXPECT_FALSE(out.contains("userId"));
    EXPECT_TRUE(out.endsWith("&tsign=84434B5420452DF817011EE333C11AFD"));
    // Signed in, but without an SSO token: the token is left out.
    source.userId = 1001;
    // The user id is restored first, so that a missing chatToken can only come from the empty
    // token.
    user.ssoToken.clear();
    s->MakeSignUrl("https://stu.test/x", params, out);
    EXPECT_FALSE(out.contains("chatToken"));
    EXPECT_TRUE(out.contains("&userId=1001&"));

    QString query;
    QString url;
    // This form hands the query back apart from the address, which stays bare. The caller's k is
    // sorted in among the common parameters, right after deviceType.
    s->MakeSignParamUrl({{"k", "v"}}, query, "https://stu.test/p", url);
    EXPECT_EQ(url, "https://stu.test/p");
    EXPECT_TRUE(query.startsWith("deviceId=dev-1&deviceType=linux&k=v&"));
}

TEST_F(UrlEnvTest, IPadServiceRewritesHostButNotTheDigest)
{
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/UseiPadPhp", "1");
    // A manager of its own is made once the setting is written, because the shared instance may
    // already exist from an earlier test.
    const StudentUrlManager ipad;
    ASSERT_TRUE(ipad.IsIPadService());
    QString out;
    ipad.MakeSignUrl(ipad.GetBaseUrl() + "/x", {{"b", "2"}, {"a", "x y&z"}, {"Zeta", "1"}}, out);
    EXPECT_TRUE(out.startsWith("https://center.test/x?"));
    EXPECT_TRUE(out.contains("&phoneType=iosKidPad&"));
    EXPECT_TRUE(out.endsWith("&tsign=3B18BE5AD83174D52751A4015A4492AE"));
}

TEST(UrlTextTest, FillIsOnePass)
{
    struct Case
    {
        const char* form;
        QStringList values;
        const char* out;
    };
    // Values are never scanned for placeholders. With chained QString::arg calls the first row
    // would go wrong: a%2B holds a %2, which the second value would replace. A number is read as
    // long as a value exists for it: %10 is the tenth of eleven values, but with a single value it
    // is %1 followed by a 0.
    const Case cases[] = {
        {"%1-%2", {"a%2B", "b"}, "a%2B-b"},
        {"%1%2%3", {"x", "%1", "z"}, "x%1z"},
        {"v=%9.%10&w=%11", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, "v=9.10&w=11"},
        {"%1 and %2", {"only"}, "only and %2"},
        {"100% of %1", {"it"}, "100% of it"},
        {"%10", {"a"}, "a0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlText::Fill(c.form, c.values), c.out) << c.form;
    }
    // Escaping works on UTF-8 bytes, so one Chinese character becomes three escapes. The slash is
    // escaped as well, which makes this fit for a single value and not for a whole address.
    EXPECT_EQ(UrlText::Encode(QString::fromUtf8("a+b c/\xe4\xb8\xad~._-")), "a%2Bb%20c%2F%E4%B8%AD~._-");
}
