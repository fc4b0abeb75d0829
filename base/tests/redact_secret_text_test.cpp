#include "redact/SecretText.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Row
{
    const char* form;
    const char* in;
    const char* out;
};

// The forms a secret reaches a log line in; the key and the rest of the
// line stay as they were.
const Row kRows[] = {
    // Query strings, the key in any letter case, the first or a later pair.
    {"query", "UploadPhpAddStar url:https://s/addStar?uid=2&chatToken=c1f0&num=1",
     "UploadPhpAddStar url:https://s/addStar?uid=2&chatToken=***&num=1"},
    {"query", "SendBeanToServer url[https://m/x?token=T1&ssoToken=S1]",
     "SendBeanToServer url[https://m/x?token=***&ssoToken=***]"},
    {"query", "load end https://t/timetable?Token=a-b.c_d&SSOTOKEN=e#frag",
     "load end https://t/timetable?Token=***&SSOTOKEN=***#frag"},
    {"query", "?a=1&tsign=AB12&sign=ff&pwd=x&st=1&sid=2&at=3",
     "?a=1&tsign=***&sign=***&pwd=***&st=***&sid=***&at=***"},
    // The phone number of a code sign-in, as the request log writes it.
    {"query", "POST https://h/client/message?at=T&countryCode=86&mobile=13800000001&sign=S",
     "POST https://h/client/message?at=***&countryCode=86&mobile=***&sign=***"},
    {"json", R"({"phone": "+86 13800000001", "name": "student1"})",
     R"({"phone": "***", "name": "student1"})"},
    // A name that only contains a key is no key.
    {"query", "?mytoken=abc&tokens=2&sign_type=md5&at_home=1",
     "?mytoken=abc&tokens=2&sign_type=md5&at_home=1"},
    // An empty value stays: it tells that none was sent.
    {"query", "?token=&ssoToken=&uid=1", "?token=&ssoToken=&uid=1"},
    // JSON: strings with escapes, numbers become strings, null stays.
    {"json", R"(reply {"code":0,"res":{"ssoToken":"s\"1","pwdToken": "p2","time":5}})",
     R"(reply {"code":0,"res":{"ssoToken":"***","pwdToken": "***","time":5}})"},
    {"json", R"({"password" : 123456, "token": null, "uid": 7})",
     R"({"password" : "***", "token": null, "uid": 7})"},
    // JSON carried inside a JSON string (a page call's arguments).
    {"json in a string", R"(call {"args":"{\"chatToken\":\"c9\",\"n\":1}"})",
     R"(call {"args":"{\"chatToken\":\"***\",\"n\":1}"})"},
    // key=value and key: value text.
    {"key=value", "login user=bob password=hunter2 ok", "login user=bob password=*** ok"},
    {"key=value", "tokens: ssoToken = s-2; done", "tokens: ssoToken = ***; done"},
    // After ":" outside JSON: a value, but for the words telling whether
    // there is one, and for the short keys that are words of text.
    {"key: value", "sent chatToken: c1f0e, password: hunter2, sso_token:s-3 (x)",
     "sent chatToken: ***, password: ***, sso_token:*** (x)"},
    {"key: value", "Token incomplete - chatToken: empty, ssoToken: exists",
     "Token incomplete - chatToken: empty, ssoToken: exists"},
    {"key: value", "failed at: 3 st: 4", "failed at: 3 st: 4"},
    // A scope is no value: a line's function or class may be named so.
    {"key: value", "[Token::Refresh][Phone::Bind] token: t1", "[Token::Refresh][Phone::Bind] token: ***"},
    // URL-encoded: an address carried as a parameter, JSON carried encoded.
    {"url-encoded", "open?url=https%3A%2F%2Fp%2Fx%3Ftoken%3DT%252B1%26ssoToken%3DS2%26u%3D1",
     "open?url=https%3A%2F%2Fp%2Fx%3Ftoken%3D***%26ssoToken%3D***%26u%3D1"},
    {"url-encoded", "d=%7B%22chatToken%22%3A%22c7%22%2C%22n%22%3A1%7D",
     "d=%7B%22chatToken%22%3A%22***%22%2C%22n%22%3A1%7D"},
    // In a plain address an escape belongs to the value.
    {"url-encoded", "?password=p%26ss&v=1", "?password=***&v=1"},
    // Header lines anywhere in a line: the rest of the line.
    {"header", "HEADEROUT=GET / HTTP/1.1\r\nAuthorization: Bearer abc.def\r\nHost: h\r\n",
     "HEADEROUT=GET / HTTP/1.1\r\nAuthorization: ***\r\nHost: h\r\n"},
    {"header", "sent Cookie: a=b; c=d", "sent Cookie: ***"},
    // A value cut off at the end of the text (a line cut to its length).
    {"cut", R"(reply {"res":{"chatToken":"c0ffee)", R"(reply {"res":{"chatToken":"***)"},
    {"cut", "url https://s/x?uid=1&token=abc", "url https://s/x?uid=1&token=***"},
    {"cut", "d=%22ssoToken%22%3A%22abc", "d=%22ssoToken%22%3A%22***"},
    {"text", "nothing secret here, token count 3", "nothing secret here, token count 3"},
};

TEST(SecretText, MasksEveryFormAndKeepsTheLine)
{
    for (const Row& row : kRows) {
        EXPECT_EQ(redact::Redact(std::string_view(row.in)), row.out) << row.form << ": " << row.in;
        // The UTF-16 writers get the same answer.
        std::u16string wide;
        for (const char* c = row.in; *c != '\0'; ++c) {
            wide.push_back(char16_t(static_cast<unsigned char>(*c)));
        }
        std::u16string expected;
        for (const char* c = row.out; *c != '\0'; ++c) {
            expected.push_back(char16_t(static_cast<unsigned char>(*c)));
        }
        EXPECT_TRUE(redact::Redact(std::u16string_view(wide)) == expected) << row.form << ": " << row.in;
        std::string inPlace = row.in;
        EXPECT_EQ(redact::MaskInPlace(inPlace), std::string(row.in) != row.out) << row.in;
    }
}

TEST(SecretText, TheTableNamesTheSecretKeys)
{
    for (const char* key :
         {"token", "ssoToken", "chatToken", "pwdToken", "tsign", "password", "pwd", "Authorization", "sign",
          "at", "mobile_code", "mobile", "phone", "x-oss-security-token", " PASSWORD "}) {
        EXPECT_TRUE(redact::IsSecretKey(std::string_view(key))) << key;
    }
    for (const char* key : {"mobiles", "uid", "tokens", "signature_type", "phoneType", ""}) {
        EXPECT_FALSE(redact::IsSecretKey(std::string_view(key))) << key;
    }
}

} // namespace
