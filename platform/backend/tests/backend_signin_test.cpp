// The stand-in's sign-in services: account sign-in by any of an account's
// names, the phone road (ticket, message, register-and-login, stLogin) with
// its one-time values, the token check with expired and revoked tokens,
// and the calling codes.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

using backendtest::Reply;

// Signs in to a backend in the test process over HTTP and follows the values it hands out until
// they are spent, expired or revoked. SetUp starts the server anew for each test. The phone road
// has a fixed order: a ticket pays for the message, the code is read from the data folder, a
// second ticket and the code go to registration, and its reply feeds stLogin. The token tests sign
// in, change the state through /_backend/login/token and read the effect from the reply's code.
class BackendSignIn : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("signin"); }

    // Asks for a new ticket at each call, so it can stand inline in the request that spends it.
    std::string Ticket()
    {
        const Reply r = Send("POST", "/ajax/access/ticket?client=6");
        EXPECT_EQ(r.Code(), 10000);
        return r.Json()->getObject("res")->getValue<std::string>("at");
    }

    // Pairs given in key order; signed with the client's default salt and
    // sent as the body, the way the client sends them.
    Reply SignedPost(const std::string& path, const std::string& pairs)
    {
        // The digest covers the pairs followed by the salt, without the sign pair itself. The same
        // string is hashed and sent, so the two cannot differ in order or encoding.
        return Send("POST", path, pairs + "&sign=" + backend::Md5Hex(pairs + "Tv#8kQ2!pZ4m@xL7"));
    }

    // The file is named by the bare number, without calling code. A missing file gives an empty
    // string, which the callers' length check or the server's answer then exposes.
    std::string Inbox(const std::string& mobile) const
    {
        QFile f(dir + "/sms/" + QString::fromStdString(mobile));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
    }

    // Sends the password's MD5 digest and expects success, which is code 0 here and not the 10000
    // of the phone road. Sign-ins meant to fail go through Send directly.
    Poco::JSON::Object::Ptr SignIn(const std::string& name, const std::string& password)
    {
        const Reply r =
            Send("POST", "/Login/login?user_name=" + name + "&password=" + backend::Md5Hex(password));
        EXPECT_EQ(r.Code(), 0) << r.body;
        return r.Json()->getObject("res");
    }
};

TEST_F(BackendSignIn, AccountSignInTakesAnyNameOfTheAccountAndTheDigest)
{
    // Login name, phone number and mail address must all lead to uid 20001.
    for (const char* name : {"student1", "13800000001", "student1@tavlo.test"}) {
        const auto res = SignIn(name, backendtest::Password("student1"));
        const auto user = res->getObject("userInfo");
        EXPECT_EQ(user->getValue<uint64_t>("relId"), 20001u) << name;
        EXPECT_EQ(user->getValue<int>("roleStyle"), 0);
        // The chat token is the seed's own and the same at each sign-in; the sso token is drawn
        // anew, as the two teacher sign-ins below show.
        EXPECT_EQ(user->getValue<std::string>("chatToken"), backendtest::Token("student1"));
        EXPECT_GT(user->getValue<int64_t>("time"), 1700000000);
        const auto host = res->getArray("hostList")->getObject(0);
        EXPECT_EQ(host->getValue<std::string>("host"), "127.0.0.1:" + std::to_string(server->HttpPort()));
        EXPECT_FALSE(host->getValue<std::string>("name").empty());
    }
    const std::string first = SignIn("teacher1", backendtest::Password("teacher1"))
                                  ->getObject("userInfo")
                                  ->getValue<std::string>("ssoToken");
    const std::string second = SignIn("teacher1", backendtest::Password("teacher1"))
                                   ->getObject("userInfo")
                                   ->getValue<std::string>("ssoToken");
    EXPECT_NE(first, second);

    // A missing password is a malformed request with HTTP status 400; a wrong one is answered in
    // the body with code 10002.
    EXPECT_EQ(Send("POST", "/Login/login?user_name=student1").status, 400);
    // The password in the clear is not the digest.
    const Reply clear = Send("POST", "/Login/login?user_name=student1&password={password:student1}");
    EXPECT_EQ(clear.Code(), 10002);
    EXPECT_FALSE(clear.Json()->getObject("res")->getValue<std::string>("remindMsg").empty());
    // An unknown name gets the same code as a wrong password.
    EXPECT_EQ(Send("POST", "/Login/login?user_name=nobody&password=" + backend::Md5Hex("x")).Code(), 10002);
}

TEST_F(BackendSignIn, PhoneRoadUsesEachTicketAndValueOnce)
{
    const std::string mobile = "13800000001";
    // A message without a valid signature or ticket is refused.
    EXPECT_EQ(Send("POST", "/client/message", "at=x&mobile=" + mobile + "&sign=0123").status, 403);
    // The signature is right this time, so the refusal is due to the ticket.
    EXPECT_EQ(SignedPost("/client/message", "at=guess&countryCode=86&mobile=" + mobile).status, 403);

    // Kept in a variable because it is sent twice, the second time to be refused.
    const std::string at = Ticket();
    ASSERT_EQ(SignedPost("/client/message", "at=" + at + "&countryCode=86&mobile=" + mobile).Code(), 10000);
    const std::string code = Inbox(mobile);
    ASSERT_EQ(code.size(), 6u);
    // The ticket is used up.
    EXPECT_EQ(SignedPost("/client/message", "at=" + at + "&countryCode=86&mobile=" + mobile).status, 403);

    // Seven characters can never equal the six-character code, whatever was drawn.
    EXPECT_EQ(SignedPost("/client/qz/reg",
                         "at=" + Ticket() + "&countryCode=86&mobile=" + mobile + "&mobile_code=000000x")
                  .Code(),
              10003);
    // The number under another calling code is not the account's.
    EXPECT_EQ(
        SignedPost("/client/qz/reg", "at=" + Ticket() + "&mobile=" + mobile + "&mobile_code=" + code).Code(),
        10008);
    // The same code still works after the 10003 and 10008 answers: a refused attempt does not use
    // it up, only this success does.
    const Reply reg = SignedPost("/client/qz/reg", "at=" + Ticket() + "&countryCode=86&mobile=" + mobile +
                                                       "&mobile_code=" + code);
    ASSERT_EQ(reg.Code(), 10000) << reg.body;
    const auto res = reg.Json()->getObject("res");
    // False because an account already holds the number; sid, st, sign and uid are then issued for
    // stLogin.
    EXPECT_FALSE(res->getValue<bool>("is_reg"));
    EXPECT_FALSE(reg.Json()->getValue<std::string>("counter").empty());
    // A code serves once.
    EXPECT_EQ(SignedPost("/client/qz/reg",
                         "at=" + Ticket() + "&countryCode=86&mobile=" + mobile + "&mobile_code=" + code)
                  .Code(),
              10003);

    const std::string st = "/Login/stLogin?from=pc&sid=" + res->getValue<std::string>("sid") +
                           "&st=" + res->getValue<std::string>("st") +
                           "&sign=" + res->getValue<std::string>("sign") +
                           "&uid=" + res->getValue<std::string>("uid");
    const Reply signedIn = Send("GET", st);
    ASSERT_EQ(signedIn.Code(), 0) << signedIn.body;
    EXPECT_EQ(signedIn.Json()->getObject("res")->getObject("userInfo")->getValue<uint64_t>("relId"), 20001u);
    // The identical request signed in just before; its values are now spent.
    EXPECT_EQ(Send("GET", st).Code(), 10004);

    // A number no account holds: registration, nothing issued.
    const std::string other = "13900000009";
    // A number without an account still gets its message, and registration decides afterwards what
    // it is.
    ASSERT_EQ(SignedPost("/client/message", "at=" + Ticket() + "&countryCode=86&mobile=" + other).Code(),
              10000);
    const Reply fresh =
        SignedPost("/client/qz/reg", "at=" + Ticket() + "&mobile=" + other + "&mobile_code=" + Inbox(other));
    ASSERT_EQ(fresh.Code(), 10000);
    EXPECT_TRUE(fresh.Json()->getObject("res")->getValue<bool>("is_reg"));
    EXPECT_FALSE(fresh.Json()->getObject("res")->has("sid"));
}

TEST_F(BackendSignIn, TokenCheckFollowsExpiryAndRevocation)
{
    // Sends the id and both tokens of one sign-in and returns the body's code: 1 for valid, 20001
    // for expired, 20002 for revoked, 10401 for an sso token the server does not know.
    auto check = [&](const Poco::JSON::Object::Ptr& user) {
        return Send("GET",
                    "/QzConf/getUserUpdateInfo?relId=" + std::to_string(user->getValue<uint64_t>("relId")) +
                        "&role=0&type=stu&ssoToken=" + user->getValue<std::string>("ssoToken") +
                        "&buildver=1&lang=En&token=" + user->getValue<std::string>("chatToken") +
                        "&from=pc&os=linux&osver=12.0")
            .Code();
    };
    const auto user = SignIn("student1", backendtest::Password("student1"))->getObject("userInfo");
    EXPECT_EQ(check(user), 1);
    // The issued sso token opens the class lookup like the chat token.
    const Reply lookup =
        Send("POST", "/QzService/getSingleClassInfo",
             "id=900001&style=0&relId=20001&role=0&token=" + user->getValue<std::string>("ssoToken"));
    EXPECT_EQ(lookup.Code(), 1) << lookup.body;

    ASSERT_EQ(Send("POST", "/_backend/login/token", R"({"relId": 20001, "state": "expired"})").status, 200);
    EXPECT_EQ(check(user), 20001);
    // The change of state hit the tokens issued so far, so a later sign-in gets a valid one.
    const auto again = SignIn("student1", backendtest::Password("student1"))->getObject("userInfo");
    EXPECT_EQ(check(again), 1);
    ASSERT_EQ(Send("POST", "/_backend/login/token", R"({"relId": 20001, "state": "revoked"})").status, 200);
    EXPECT_EQ(check(again), 20002);
    // Revoking leaves an already expired token as it was: it still answers 20001 and not 20002.
    EXPECT_EQ(check(user), 20001);

    // A copy, so that again keeps its real token. Only the sso token is replaced; the right id and
    // chat token do not make up for it.
    Poco::JSON::Object::Ptr forged = new Poco::JSON::Object(*again);
    forged->set("ssoToken", "0123456789abcdef");
    EXPECT_EQ(check(forged), 10401);
    EXPECT_EQ(Send("POST", "/_backend/login/token", R"({"relId": 20001, "state": "gone"})").status, 400);
    EXPECT_EQ(Send("POST", "/_backend/login/token", "not json").status, 400);
}

// The stand-in restarted on the same data folder knows every token it
// issued, in the state it was left in; the file holding them is the
// owner's only.
TEST_F(BackendSignIn, IssuedTokensOutliveARestart)
{
    auto check = [&](const Poco::JSON::Object::Ptr& user) {
        return Send("GET",
                    "/QzConf/getUserUpdateInfo?relId=" + std::to_string(user->getValue<uint64_t>("relId")) +
                        "&role=0&type=stu&ssoToken=" + user->getValue<std::string>("ssoToken") +
                        "&buildver=1&lang=En&token=" + user->getValue<std::string>("chatToken") +
                        "&from=pc&os=linux&osver=12.0")
            .Code();
    };
    // The order matters: revoking before the second sign-in marks only this first token and leaves
    // live valid.
    const auto revoked = SignIn("student1", backendtest::Password("student1"))->getObject("userInfo");
    ASSERT_EQ(Send("POST", "/_backend/login/token", R"({"relId": 20001, "state": "revoked"})").status, 200);
    const auto live = SignIn("student1", backendtest::Password("student1"))->getObject("userInfo");
    const auto teacher = SignIn("teacher1", backendtest::Password("teacher1"))->getObject("userInfo");
    ASSERT_EQ(check(live), 1);

    // Stopped explicitly, because the assignment below builds the new object before it destroys
    // the old one.
    server->Stop();
    backend::BackendOptions options;
    options.dataDir = dir.toStdString();
    server = std::make_unique<backend::Backend>(options);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    // These tokens came from the stopped server, so the new one can know them only from the data
    // folder.
    EXPECT_EQ(check(live), 1);
    EXPECT_EQ(check(teacher), 1);
    EXPECT_EQ(check(revoked), 20002);
    const QFile::Permissions permissions = QFile::permissions(dir + "/sessions.json");
    // Mode 0600 gives 0 here; 0644 would leave the read bits of group and others and fail.
    EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_NE(permissions & QFile::ReadOwner, 0);
}

TEST_F(BackendSignIn, CallingCodesHaveOneDefault)
{
    const Reply r = Send("GET", "/Internation/countryCodes?lang=En");
    const auto codes = r.Json()->getObject("res")->getArray("countryCodes");
    // With a single entry, having one default would prove little.
    ASSERT_GT(codes->size(), 1u);
    // Adds up the defaulted members, which are 1 for the default and 0 otherwise, so the sum is
    // the number of defaults.
    int defaults = 0;
    for (size_t i = 0; i < codes->size(); ++i) {
        const auto entry = codes->getObject(static_cast<unsigned>(i));
        defaults += entry->getValue<int>("defaulted");
        EXPECT_FALSE(entry->getValue<std::string>("regularExp").empty());
    }
    EXPECT_EQ(defaults, 1);
}

} // namespace

namespace {

// What a test looks for in the clients' files: every value the sign-in
// handed out and the seed's passwords, as typed and as sent.
TEST_F(BackendSignIn, TheIssuedSecretsListHoldsWhatTheSignInHandedOut)
{
    // The sign-in and the ticket must come before the list is fetched, or their values could not
    // be in it.
    const auto user = SignIn("teacher1", backendtest::Password("teacher1"))->getObject("userInfo");
    const std::string ticket = Ticket();
    const Reply listed = Send("GET", "/_backend/issued_secrets");
    ASSERT_EQ(listed.status, 200) << listed.body;
    const auto secrets = listed.Json()->getArray("secrets");
    ASSERT_TRUE(secrets);
    std::vector<std::string> values;
    for (size_t i = 0; i < secrets->size(); ++i) {
        values.push_back(secrets->getElement<std::string>(static_cast<unsigned>(i)));
    }
    const auto has = [&values](const std::string& v) {
        return std::find(values.begin(), values.end(), v) != values.end();
    };
    for (const char* key : {"ssoToken", "pwdToken", "chatToken"}) {
        EXPECT_TRUE(has(user->getValue<std::string>(key))) << key;
    }
    EXPECT_TRUE(has(ticket));
    EXPECT_TRUE(has(backendtest::Password("teacher1")));
    // Nobody signed in as student1 here, so the list must hold the seed's digests whether or not
    // they were used.
    EXPECT_TRUE(has(backend::Md5Hex(backendtest::Password("student1"))));
    // An empty string is found in any text, so one in the list would make each search for leaked
    // values succeed.
    EXPECT_FALSE(has(""));
}

} // namespace
