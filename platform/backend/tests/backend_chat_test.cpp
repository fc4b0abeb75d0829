// The chat services of the stand-in: the sensitive-word filter, the picture
// store with its signed upload, the picture check, the teacher's kick-out,
// the translation dictionary and the private messages.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "ChatService.h"

#include <Poco/JSON/Object.h>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using backendtest::Reply;

class BackendChat : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("chat"); }

    void Write(const QString& rel, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(dir + "/" + rel).path());
        QFile f(dir + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static std::string Multipart(const std::string& fileName, const std::string& bytes,
                                 const std::string& md5, const std::string& key)
    {
        const std::string b = "--XyZb\r\n";
        return b + "Content-Disposition: form-data; name=\"upfile\"; filename=\"" + fileName +
               "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n" + b +
               "Content-Disposition: form-data; name=\"filename\"\r\n\r\n" + md5 + "\r\n" + b +
               "Content-Disposition: form-data; name=\"key\"\r\n\r\n" + key + "\r\n" + b +
               "Content-Disposition: form-data; name=\"submit\"\r\n\r\nsubmit\r\n--XyZb--\r\n";
    }
};

constexpr const char* kMultipart = "multipart/form-data; boundary=XyZb";

} // namespace

TEST_F(BackendChat, FilterCountsTheWordsOfTheListForAKnownToken)
{
    struct Case
    {
        std::string query;
        int status;
        int count;
    };
    const Case defaults[] = {
        {"?text=hello&token={token:student1}", 200, 0},
        {"?text=a%20BadWord%20and%20badword&token={token:student1}", 200, 2},
        {"?text=badword&token=nobody", 401, -1},
        {"?text=badword", 401, -1},
    };
    for (const Case& c : defaults) {
        const Reply r = Send("GET", "/text/sensiword/v1/filter" + c.query);
        EXPECT_EQ(r.status, c.status) << c.query;
        if (c.count >= 0) {
            EXPECT_EQ(r.Json()->getObject("res")->getValue<int>("word_count"), c.count) << c.query;
        }
    }
    Write("sensitive_words.txt", "spam\neggs\n");
    EXPECT_EQ(Send("GET", "/text/sensiword/v1/filter?text=spam%20badword&token={token:teacher1}")
                  .Json()
                  ->getObject("res")
                  ->getValue<int>("word_count"),
              1);
    // The signed form reads the student token; without a salt every sign passes.
    EXPECT_EQ(Send("GET", "/text/sensiword/v2/filter?text=eggs&chatToken={token:student1}&tsign=X").status,
              200);
    EXPECT_EQ(Send("GET", "/text/sensiword/v2/filter?text=eggs&chatToken={token:student1}").status, 403);
}

TEST_F(BackendChat, PicturesUploadOnlyWithTheirDigestAndKeyAndAreServedBack)
{
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0') + "tail";
    const std::string md5 = backend::Md5Hex(bytes);
    const std::string key = backend::Md5Hex(md5 + backend::ChatService::kDefaultUploadSalt);
    const std::string name = md5 + ".png";

    EXPECT_EQ(Send("POST", "/Upload/picExist?fileName=" + name).Json()->getValue<std::string>("code"), "404");
    EXPECT_EQ(Send("POST", "/Upload/picExist?fileName=../x.png").status, 400);

    EXPECT_EQ(
        Send("POST", "/Upload/talkLogPic", Multipart("a.png", bytes, md5, "0" + key.substr(1)), kMultipart)
            .status,
        403);
    EXPECT_EQ(
        Send("POST", "/Upload/talkLogPic", Multipart("a.png", bytes + "x", md5, key), kMultipart).status,
        400);
    EXPECT_EQ(Send("POST", "/Upload/talkLogPic", Multipart("a.gif", bytes, md5, key), kMultipart).status,
              400);
    EXPECT_EQ(Send("POST", "/Upload/talkLogPic", "not a form", kMultipart).status, 400);
    const Reply up = Send("POST", "/Upload/talkLogPic", Multipart("a.png", bytes, md5, key), kMultipart);
    EXPECT_EQ(up.status, 200);
    EXPECT_EQ(up.body, "200 OK");

    EXPECT_EQ(Send("POST", "/Upload/picExist?fileName=" + name).Json()->getValue<std::string>("code"), "302");
    const Reply down =
        Send("GET", "/upload/talk_pic/" + md5.substr(0, 1) + "/" + md5.substr(1, 2) + "/" + name);
    EXPECT_EQ(down.status, 200);
    EXPECT_EQ(down.body, bytes);
    EXPECT_EQ(Send("GET", "/upload/talk_pic/x/yz/" + name).status, 404);
    EXPECT_EQ(Send("GET", "/upload/talk_pic/../../seed.json").status, 404);
}

TEST_F(BackendChat, PictureCheckPassesUnlessThePictureIsUnderReview)
{
    const std::string name = std::string(32, 'a') + ".jpg";
    const std::string body = R"({"courseid":"900001","image":"http://h/upload/talk_pic/a/aa/)" + name + "\"}";
    EXPECT_EQ(
        Send("POST", "/MsgPicCheck", body, "application/json").Json()->getValue<std::string>("checkresult"),
        "PASS");
    Write("pic_review/" + QString::fromStdString(name), "x");
    EXPECT_EQ(
        Send("POST", "/MsgPicCheck", body, "application/json").Json()->getValue<std::string>("checkresult"),
        "review");
    EXPECT_EQ(Send("POST", "/MsgPicCheck", "{", "application/json").status, 400);
    EXPECT_EQ(Send("POST", "/MsgPicCheck", R"({"courseid":"x","image":"a"})", "application/json").status,
              400);
}

TEST_F(BackendChat, OnlyTheClassTeacherKicksAMember)
{
    struct Case
    {
        std::string query;
        int code;
    };
    const Case cases[] = {
        {"?token={token:teacher1}&u_id=20001&o_id=10001&c_id=900001&c_type=0", 1},
        {"?token={token:student1}&u_id=20002&o_id=20001&c_id=900001&c_type=0", 10403},
        {"?token={token:teacher1}&u_id=20003&o_id=10001&c_id=900001&c_type=0", 10404},
        {"?token={token:teacher1}&u_id=20001&o_id=10001&c_id=5&c_type=0", 10403},
        {"?token=bad&u_id=20001&c_id=900001", 10401},
        {"?token={token:teacher1}&u_id=x&c_id=900001", 10400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send("GET", "/QzRule/kick_out" + c.query).Code(), c.code) << c.query;
    }
}

TEST_F(BackendChat, TranslationAnswersFromItsDictionaryAndCanBeDown)
{
    const Reply word =
        Send("GET", "/Qz/Trans/Trans_index?q=hello&doctype=json&ssoToken={token:student1}&lang=en");
    EXPECT_EQ(word.Json()->getValue<std::string>("errorCode"), "0");
    EXPECT_TRUE(word.Json()->getObject("basic")->has("explains"));
    const Reply text =
        Send("GET", "/Qz/SoGouTrans/Trans_index?q=good%20day&doctype=json&ssoToken={token:student1}&lang=en");
    EXPECT_EQ(text.Json()->getArray("translation")->getElement<std::string>(0), "[sogou] good day");
    EXPECT_EQ(Send("GET", "/Qz/Trans/Trans_index?q=hello&ssoToken=bad").status, 401);
    EXPECT_EQ(Send("GET", "/Qz/Trans/Trans_index?ssoToken={token:student1}").status, 400);
    Write("translate_down_youdao", "");
    EXPECT_EQ(Send("GET", "/Qz/Trans/Trans_index?q=hello&ssoToken={token:student1}")
                  .Json()
                  ->getValue<std::string>("errorCode"),
              "203");
    EXPECT_EQ(Send("GET", "/Qz/SoGouTrans/Trans_index?q=hello&ssoToken={token:student1}")
                  .Json()
                  ->getValue<std::string>("errorCode"),
              "0");
}

TEST_F(BackendChat, PrivateMessagesGoToASeedTeacherAndAreKept)
{
    EXPECT_EQ(Send("GET", "/SendMessage/SendSvcMessage?user_id=10001&user_type=4&content=hi%20there").Code(),
              1);
    EXPECT_EQ(Send("GET", "/SendMessage/SendSvcMessage?user_id=20001&user_type=4&content=x").Code(), 10404);
    EXPECT_EQ(Send("GET", "/SendMessage/SendSvcMessage?user_type=4&content=x").Code(), 10404);
    QFile kept(dir + "/private_messages.jsonl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = kept.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("\"content\":\"hi there\""));
}
