// Two classroom members in two processes (chat-probe) chat through the
// back-end stand-in: texts and a pasted picture shown once at the other
// side, a sensitive word stopped at the sender, and a teacher's block that
// mutes the student's input box; a teacher's magic expression that plays
// once on both sides.
#include "helpers/MemberProcess.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;
// A teacher's uid carries the teacher's role style in its top byte.
const QString kTeacherUid = QString::number((quint64(1) << 56) | 10001);

class ChatMember : public MemberProcess
{
public:
    bool Start(const testsupport::BackendProcess& backend, quint64 uid, const QString& nick, int roleStyle,
               const QString& token, const QStringList& extra = {})
    {
        // Each member its own profile, settings and picture folder.
        return Launch("chat-probe",
                      QStringList{"--signalling", QString::number(backend.SignallingPort()), "--http",
                                  QString::number(backend.HttpPort()), "--uid", QString::number(uid),
                                  "--nick", nick, "--class", "900001", "--role-style",
                                  QString::number(roleStyle), "--token", token, "--teacher", kTeacherUid} +
                          extra);
    }

    void Say(const QString& text)
    {
        Do({{"op", "type"}, {"text", text}});
        Do({{"op", "send"}});
    }

    // The ids of the "magicPlay" lines so far, taken out of the lines.
    QStringList TakePlays(bool* anyOwn = nullptr)
    {
        QStringList ids;
        QJsonObject line;
        while (Find("magicPlay") >= 0 && Wait("magicPlay", &line)) {
            ids << line["id"].toString();
            if (anyOwn != nullptr && line["own"].toBool()) {
                *anyOwn = true;
            }
        }
        return ids;
    }
};

// How many shown records hold that text.
QString CountText(const QString& text)
{
    return QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#records li'),"
                          "function(li){return li.textContent.indexOf('%1')>=0;}).length")
        .arg(text);
}

} // namespace

TEST(ChatProbe, TwoMembersChatWithTextAndPictures)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    ChatMember student;
    ChatMember teacher;
    ASSERT_TRUE(student.Start(backend, 20001, "student1", 0, backend.Token(QStringLiteral("student1"))));
    ASSERT_TRUE(teacher.Start(backend, 10001, "teacher1", 1, backend.Token(QStringLiteral("teacher1"))));
    for (ChatMember* member : {&student, &teacher}) {
        ASSERT_TRUE(member->Wait("pageLoaded")) << member->Dump();
        member->Do({{"op", "enter"}});
    }
    ASSERT_TRUE(student.WaitMember(kTeacherUid)) << student.Dump();
    ASSERT_TRUE(teacher.WaitMember("20001")) << teacher.Dump();

    // Texts both ways, each shown once on both sides.
    student.Say("hello from student");
    if (!teacher.EvalUntil(CountText("hello from student"), 1)) {
        // Both members' folders stay, with their logs.
        student.KeepHome();
        teacher.KeepHome();
        FAIL() << "not at the teacher; the members' folders: " << student.Home().toStdString() << " "
               << teacher.Home().toStdString() << "\n"
               << student.Dump() << "\n"
               << teacher.Dump();
    }
    EXPECT_TRUE(student.EvalUntil(CountText("hello from student"), 1));
    teacher.Say("hello from teacher");
    ASSERT_TRUE(student.EvalUntil(CountText("hello from teacher"), 1));
    EXPECT_TRUE(teacher.EvalUntil(CountText("hello from teacher"), 1));

    // A pasted picture reaches the teacher's page after its download.
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 90));
    const QString file = student.Home() + "/pasted.png";
    ASSERT_TRUE(picture.save(file));
    student.Do({{"op", "paste"}, {"file", file}});
    student.Do({{"op", "send"}});
    const QString downloaded =
        "Array.prototype.filter.call(document.querySelectorAll('#records img.pic'),"
        "function(i){return i.src.indexOf('receiving.gif')<0 && i.naturalWidth==24;}).length";
    EXPECT_TRUE(teacher.EvalUntil(downloaded, 1));
    EXPECT_TRUE(teacher.EvalUntil("document.querySelectorAll('#records img.pic').length", 1));

    // A sensitive word stops at the sender; the next message still goes.
    student.Say("a badword here");
    EXPECT_TRUE(student.EvalUntil("chat_state().rejected", 1));
    student.Say("after the word");
    ASSERT_TRUE(teacher.EvalUntil(CountText("after the word"), 1));
    EXPECT_TRUE(teacher.EvalUntil(CountText("badword"), 0));

    // The teacher blocks the student, whose input box turns muted.
    EXPECT_TRUE(student.State()["editEnabled"].toBool());
    teacher.Do({{"op", "block"}, {"uid", "20001"}, {"on", true}});
    EXPECT_TRUE(testsupport::WaitFor([&] { return !student.State()["editEnabled"].toBool(true); }, kWaitMs));
    EXPECT_FALSE(student.State()["editText"].toString().isEmpty());
}

TEST(ChatProbe, TeachersMagicExpressionPlaysOnceOnBoth)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    ChatMember student;
    ChatMember teacher;
    ASSERT_TRUE(student.Start(backend, 20001, "student1", 0, backend.Token(QStringLiteral("student1")),
                              {"--emoji", "1"}));
    ASSERT_TRUE(teacher.Start(backend, 10001, "teacher1", 1, backend.Token(QStringLiteral("teacher1")),
                              {"--emoji", "1"}));
    for (ChatMember* member : {&student, &teacher}) {
        ASSERT_TRUE(member->Wait("magicReady")) << member->Dump();
        member->Do({{"op", "enter"}});
    }
    ASSERT_TRUE(student.WaitMember(kTeacherUid)) << student.Dump();
    ASSERT_TRUE(teacher.WaitMember("20001")) << teacher.Dump();

    // Two expressions one after the other: a receiver that sent a play on
    // would make the teacher play the first one again before the second.
    for (const char* id : {"M01", "M02"}) {
        teacher.Do({{"op", "magic"}, {"id", id}});
        ASSERT_TRUE(teacher.Wait("magicOver")) << teacher.Dump();
        ASSERT_TRUE(student.Wait("magicOver")) << student.Dump();
    }
    bool studentOwn = false;
    bool teacherOwn = false;
    EXPECT_EQ(student.TakePlays(&studentOwn), QStringList({"M01", "M02"}));
    EXPECT_EQ(teacher.TakePlays(&teacherOwn), QStringList({"M01", "M02"}));
    EXPECT_FALSE(studentOwn);
    EXPECT_TRUE(teacherOwn);
    // The teacher's chat line with the picture reaches the student once.
    ASSERT_TRUE(student.Wait("pageLoaded")) << student.Dump();
    EXPECT_TRUE(student.EvalUntil(CountText("Sent a"), 2));
}
