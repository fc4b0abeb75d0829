// blobsender's own rules: the token, the extension, the reply reader, the
// progress lines, the one-line escaping and the duration text.
#include "Blobsender.h"
#include "uploader/UploadToken.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace uploader;

namespace {

TEST(BlobsenderRulesTest, Token)
{
    const qint64 now = 1700000000;
    EXPECT_EQ(calculateToken(now), UploadToken(now)); // OpenSSL here, Qt in the room
    EXPECT_EQ(calculateToken(now).size(), 32);
    struct Row
    {
        const char* what;
        QString timestamp;
        QString token;
        bool valid;
    };
    const Row rows[] = {
        {"now", "1700000000", UploadToken(now), true},
        {"60 s early", "1699999940", UploadToken(now - 60), true},
        {"60 s late", "1700000060", UploadToken(now + 60), true},
        {"61 s early", "1699999939", UploadToken(now - 61), false},
        {"61 s late", "1700000061", UploadToken(now + 61), false},
        {"a plus sign", "+1700000000", UploadToken(now), true},
        {"upper case", "1700000000", UploadToken(now).toUpper(), false},
        {"letters in the time", "17000000ab", UploadToken(now), false},
        {"spaces", " 1700000000", UploadToken(now), false},
        {"leading zeros: another text", "01700000000", UploadToken(now), true},
        {"sign only", "-", UploadToken(0), false},
        {"empty", "", UploadToken(0), false},
        {"out of range", "99999999999999999999", UploadToken(now), false},
        {"another time's token", "1700000000", UploadToken(now + 1), false},
        {"token with more", "1700000000", UploadToken(now) + "0", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(validateToken(row.timestamp, row.token, now), row.valid) << row.what;
    }
}

TEST(BlobsenderRulesTest, ExtensionQueryAndDuration)
{
    for (const auto& [path, extension] :
         std::initializer_list<std::pair<const char*, const char*>>{{"/v/a.mp4", ".mp4"},
                                                                    {"/v/a.MP4", ".MP4"},
                                                                    {"/v.x/a", ""},
                                                                    {"C:\\v.x\\a", ""},
                                                                    {"/v/a.b.mp4", ".mp4"},
                                                                    {"a", ""},
                                                                    {"/v/.mp4", ".mp4"}}) {
        EXPECT_EQ(fileExtension(path), extension) << path;
    }
    EXPECT_EQ(withoutQuery("https://h/p?token=x&a=b"), "https://h/p");
    EXPECT_EQ(withoutQuery("https://h/p"), "https://h/p");
    for (const auto& [seconds, text] :
         std::initializer_list<std::pair<double, const char*>>{{0, "0s"},
                                                               {0.49, "0s"},
                                                               {0.5, "1s"},
                                                               {59.4, "59s"},
                                                               {65, "1m5s"},
                                                               {3603, "1h0m3s"},
                                                               {7322.6, "2h2m3s"},
                                                               {3600, "1h0m0s"}}) {
        EXPECT_EQ(durationText(seconds), text) << seconds;
    }
    EXPECT_EQ(oneLine("a\nUpload complete\r\n\tx\\y\x01"), "a\\nUpload complete\\r\\n\\tx\\\\y\\x01");
}

TEST(BlobsenderRulesTest, Replies)
{
    struct Row
    {
        const char* what;
        QByteArray body;
        bool readable;
        qint64 code;
        const char* method;
    };
    const Row rows[] = {
        {"granted", R"({"code":75000,"msg":"ok","data":{"method":"PUT","upload_url":"u","cdn_url":"c",
                      "content_type":"video/mp4"},"more":1})",
         true, 75000, "PUT"},
        {"any letter case", R"({"CODE":75000,"Data":{"Method":"POST"}})", true, 75000, "POST"},
        {"no data", R"({"code":75000})", true, 75000, ""},
        {"null data", R"({"code":75000,"data":null})", true, 75000, ""},
        {"code as text", R"({"code":"75000"})", false, 0, ""},
        {"fractional code", R"({"code":75000.5})", false, 0, ""},
        {"data as text", R"({"code":75000,"data":"x"})", false, 0, ""},
        {"method as number", R"({"code":75000,"data":{"method":1}})", false, 0, ""},
        {"msg as object", R"({"code":1,"msg":{}})", false, 0, ""},
        {"not JSON", "<html>", false, 0, ""},
        {"an array", "[]", false, 0, ""},
    };
    for (const Row& row : rows) {
        PresignedURLResponse reply;
        QString error;
        EXPECT_EQ(parseResponse(row.body, &reply, &error), row.readable) << row.what;
        if (row.readable) {
            EXPECT_EQ(reply.code, row.code) << row.what;
            EXPECT_EQ(reply.method, row.method) << row.what;
        } else {
            EXPECT_FALSE(error.isEmpty()) << row.what;
        }
    }
}

TEST(ProgressReaderTest, StepsOfTenAndOneHundredOnce)
{
    QList<QByteArray> lines;
    ProgressReader reader(nullptr, 100, [&](const QByteArray& line) { lines << line; });
    for (qint64 step : {7, 5, 7, 4, 77}) { // 7, 12, 19, 23, 100 %
        reader.Account(step);
    }
    reader.Account(0); // a read at the end
    EXPECT_EQ(lines, (QList<QByteArray>{"Progress: 12%", "Progress: 23%", "Progress: 100%"}));

    lines.clear();
    ProgressReader empty(nullptr, 0, [&](const QByteArray& line) { lines << line; });
    empty.Account(0);
    EXPECT_TRUE(lines.isEmpty());

    // A 5 MiB file read in odd chunks.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QByteArray bytes(5 * 1024 * 1024, 'x');
    file.write(bytes);
    file.flush();
    FILE* in = std::fopen(QFile::encodeName(file.fileName()).constData(), "rb");
    ASSERT_NE(in, nullptr);
    ProgressReader big(in, bytes.size(), [&](const QByteArray& line) { lines << line; });
    QByteArray read;
    char buffer[300007];
    for (qint64 got = 0; (got = big.Read(buffer, 1 + (read.size() * 7) % sizeof buffer)) > 0;) {
        read.append(buffer, static_cast<int>(got));
    }
    std::fclose(in);
    EXPECT_EQ(read, bytes);
    int last = 0;
    for (const QByteArray& line : lines) {
        const int percent = line.mid(10, line.size() - 11).toInt();
        EXPECT_GE(percent, percent == 100 ? last + 1 : last + 10) << line.constData();
        last = percent;
    }
    EXPECT_EQ(last, 100);
    EXPECT_EQ(lines.count("Progress: 100%"), 1);
}

} // namespace
