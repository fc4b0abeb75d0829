// The room net tasks against the back-end stand-in on loopback: the text
// and picture checks, the signed picture upload, the kick request, the
// relay tasks' tags, and the screenshot program's runs.
#include "ChatFixture.h"
#include "config/ConfigManager.h"
#include "helpers/StandInProfile.h"
#include "http/NetworkManager.h"
#include "room_ui/PrivateChat.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomNetTasks.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

class NetTasks : public chattest::ChatModelTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartStandIn(backend));
        user.chatToken = backend.Token(QStringLiteral("student1"));
        Make(chattest::kStudent, true);
    }

    testsupport::BackendProcess backend;
};

QList<QVariantList> Wait(QSignalSpy& spy, int count)
{
    for (int i = 0; i < 100 && spy.count() < count; ++i) {
        spy.wait(testsupport::Patience(200));
    }
    return QList<QVariantList>(spy.begin(), spy.end());
}

} // namespace

TEST_F(NetTasks, TextCheckJudgesTheFilterReply)
{
    CheckChatTask task(context.get(), nullptr);
    const QUrlQuery query(QUrl(task.TextCheckUrl(QStringLiteral("a b&c"))).query());
    EXPECT_EQ(query.queryItemValue("text", QUrl::FullyDecoded), "a b&c");
    EXPECT_EQ(query.queryItemValue("word_type"), "15");
    EXPECT_EQ(query.queryItemValue("user_type"), "1");
    EXPECT_EQ(query.queryItemValue("relId"), query.queryItemValue("user_id"));
    EXPECT_EQ(query.queryItemValue("lesson_id"), query.queryItemValue("appoint_id"));

    QSignalSpy spy(&task, &CheckChatTask::CheckoutRequestSignal);
    task.CheckText(QStringLiteral("hello"), 1);
    task.CheckText(QStringLiteral("a badword here"), 2);
    const auto answers = Wait(spy, 2);
    ASSERT_EQ(answers.size(), 2);
    QMap<int, bool> verdicts;
    for (const auto& a : answers) {
        verdicts[a[0].toInt()] = a[1].toBool();
    }
    EXPECT_TRUE(verdicts[1]);
    EXPECT_FALSE(verdicts[2]);
}

TEST_F(NetTasks, UserTypesOfTheTextCheck)
{
    struct Case
    {
        int roleStyle;
        QString userType;
        QString wordType;
    };
    const Case cases[] = {{0, "1", "15"}, {1, "3", "10"}, {7, "2", "10"}, {64, "4", "10"}, {3, "0", "10"}};
    for (const Case& c : cases) {
        Make(c.roleStyle, true);
        const QUrlQuery q(QUrl(CheckChatTask(context.get(), nullptr).TextCheckUrl("x")).query());
        EXPECT_EQ(q.queryItemValue("user_type"), c.userType) << c.roleStyle;
        EXPECT_EQ(q.queryItemValue("word_type"), c.wordType) << c.roleStyle;
    }
}

TEST_F(NetTasks, PicturesUploadOnceAndPassTheCheck)
{
    UploadPictureTask uploader(context.get(), nullptr);
    QSignalSpy uploads(&uploader, &UploadPictureTask::UploadRequestSignal);
    const QString picture = PictureFile(3);
    uploader.UploadPicture(picture, 5);
    auto answers = Wait(uploads, 1);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], (QVariantList{5, true, picture}));
    QFile stored(backend.DataDir() + "/pictures/" + QFileInfo(picture).fileName());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    QFile local(picture);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), local.readAll());
    // Known to the server now: answered without a second upload.
    uploader.UploadPicture(picture, 6);
    answers = Wait(uploads, 2);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1], (QVariantList{6, true, picture}));

    CheckChatTask checker(context.get(), nullptr);
    EXPECT_TRUE(QString::fromUtf8(checker.PictureCheckBody(picture))
                    .startsWith(QStringLiteral(R"({"courseid":"%1",)").arg(course.id)));
    QSignalSpy checks(&checker, &CheckChatTask::CheckoutRequestSignal);
    checker.CheckPicture(picture, 7);
    QDir().mkpath(backend.DataDir() + "/pic_review");
    QFile review(backend.DataDir() + "/pic_review/" + QFileInfo(picture).fileName());
    Wait(checks, 1);
    ASSERT_TRUE(review.open(QIODevice::WriteOnly));
    review.close();
    checker.CheckPicture(picture, 8);
    const auto verdicts = Wait(checks, 2);
    ASSERT_EQ(verdicts.size(), 2);
    EXPECT_EQ(verdicts[0], (QVariantList{7, true}));
    EXPECT_EQ(verdicts[1], (QVariantList{8, false}));
}

TEST_F(NetTasks, EveryUploadIsAnsweredEvenWhenItFails)
{
    UploadPictureTask uploader(context.get(), nullptr);
    QSignalSpy uploads(&uploader, &UploadPictureTask::UploadRequestSignal);
    // A wrong salt: the server refuses the form.
    IniManager::SetCommonConfigIniValue("/SIGN/upload_pic_salt", "another-salt!!");
    uploader.UploadPicture(PictureFile(4), 1);
    // A missing file cannot be uploaded.
    uploader.UploadPicture(chattest::ImageFolder(chattest::kSelfUid) + QString(32, 'f') + ".png", 2);
    const auto answers = Wait(uploads, 2);
    ASSERT_EQ(answers.size(), 2);
    for (const auto& a : answers) {
        EXPECT_FALSE(a[1].toBool()) << a[0].toInt();
    }
    // The network failing: answered all the same.
    backend.Stop();
    uploader.UploadPicture(PictureFile(5), 3);
    const auto failed = Wait(uploads, 3);
    ASSERT_EQ(failed.size(), 3);
    EXPECT_EQ(failed[2][0].toInt(), 3);
    EXPECT_FALSE(failed[2][1].toBool());
}

TEST_F(NetTasks, RelayTasksPassRepliesOnWithTheirIds)
{
    KickUserNetTask kick(nullptr);
    QSignalSpy spy(&kick, &RoomNetTask::signalNetTaskComplete);
    EXPECT_EQ(kick.KickUser(backend.HttpUrl(backend.Seeded(
                  QStringLiteral("/QzRule/kick_out?token={token:teacher1}&u_id=20001&c_id=900001")))),
              REQUEST_KICK_USER);
    const auto replies = Wait(spy, 1);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0][0].toULongLong(), 12u);
    EXPECT_EQ(replies[0][1].toInt(), 0);
    EXPECT_TRUE(replies[0][2].toByteArray().contains("\"code\":1"));
    EXPECT_FALSE(replies[0][3].isValid());

    TranslateNetTask translate(nullptr);
    QSignalSpy done(&translate, &RoomNetTask::signalNetTaskComplete);
    const QString tag = translate.RequestTranslate(
        REQUEST_TRANSLATE_YOUDAO, backend.HttpUrl(backend.Seeded(QStringLiteral(
                                      "/Qz/Trans/Trans_index?q=hello&ssoToken={token:student1}"))));
    EXPECT_TRUE(tag.startsWith("13_"));
    const auto translated = Wait(done, 1);
    ASSERT_EQ(translated.size(), 1);
    EXPECT_EQ(translated[0][3].toString(), tag);
    EXPECT_EQ(EmojiNetTask(nullptr).QueryExpressionList([] { return QString(); }).left(4), "206_");
}

namespace {

class RecordingPrivateChat final : public ModelPrivateChat
{
public:
    using ModelPrivateChat::ModelPrivateChat;
    QStringList tips;

protected:
    void ShowFailureTip(const QString& text) override { tips << text; }
};

} // namespace

TEST_F(NetTasks, PrivateMessagesGoToTheTeacherOnlyInPrivateMode)
{
    EXPECT_EQ(ModelPrivateChat::TeacherUserType((quint64(4) << 56) | 5), 7);
    EXPECT_EQ(ModelPrivateChat::TeacherUserType((quint64(7) << 56) | 5), 8);
    EXPECT_EQ(ModelPrivateChat::TeacherUserType((quint64(126) << 56) | 5), 2);

    struct Case
    {
        quint64 teacherId;
        bool privateMode;
        bool handled;
        bool sent;
        bool tip;
    };
    const Case cases[] = {
        {10001, false, false, false, false},
        {10001, true, true, true, false},
        {0, true, true, false, true},
        {20001, true, true, false, true}, // the service knows no such teacher
    };
    for (const Case& c : cases) {
        course.int64s[30003] = c.teacherId;
        course.int64s[30002] = (quint64(1) << 56) | c.teacherId;
        Make(64, false);
        QFile::remove(backend.DataDir() + "/private_messages.jsonl");
        RecordingPrivateChat chat(context.get());
        RoomBridge::GetInstance()->sginalCCIsPrivateChat(c.privateMode);
        bool handled = false;
        RoomBridge::GetInstance()->signalCCSendMsg(QStringLiteral("a&b c"), handled);
        EXPECT_EQ(handled, c.handled);
        const QString kept = backend.DataDir() + "/private_messages.jsonl";
        if (c.sent) {
            // The stand-in creates the file before the line is written.
            QByteArray text;
            ASSERT_TRUE(testsupport::WaitFor(
                [&] {
                    QFile file(kept);
                    text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                    return text.contains('\n');
                },
                10000));
            const QJsonObject line = QJsonDocument::fromJson(text.left(text.indexOf('\n'))).object();
            EXPECT_EQ(line["content"].toString(), "a&b c");
            EXPECT_EQ(line["user_type"].toString(), "2");
        }
        if (c.tip) {
            EXPECT_TRUE(testsupport::WaitFor([&] { return !chat.tips.isEmpty(); }, 10000)) << c.teacherId;
        } else {
            EXPECT_TRUE(chat.tips.isEmpty());
        }
        EXPECT_EQ(QFileInfo::exists(kept), c.sent);
    }
}
