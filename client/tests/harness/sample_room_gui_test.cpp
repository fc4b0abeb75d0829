// The class road of the real program with the test build's sample room
// library for style group 0: the student client, signed in by its saved
// sign-in against tavlo-backend with the stand-in engine, presses Enter on
// the seed lesson; the room shows the caption with the course name, the
// channel indicator and the speaker button; its close button runs the
// leaving steps down to the controller's destroy signal and the program is
// back on its out-of-class page.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const char kDialog[] = "SampleRoomDialog";

// The lines holding each text, in the order given (each after the one
// before).
bool InOrder(const QString& log, const QStringList& texts, QString* missing)
{
    int from = 0;
    for (const QString& text : texts) {
        const int at = log.indexOf(text, from);
        if (at < 0) {
            *missing = text;
            return false;
        }
        from = at + text.size();
    }
    return true;
}

using SampleRoomClient = roomharness::RoomTest;

} // namespace

TEST_F(SampleRoomClient, EnterOpensTheSampleRoomAndClosingReturnsToThePage)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    student.SetRoomLibraryGroup0(QStringLiteral("QZUIRoomSample"));
    student.SetStudentClient(true);
    ASSERT_TRUE(student.Start(backend, data.Path() + QStringLiteral("/student"), QStringLiteral("student1"),
                              backend.Password(QStringLiteral("student1")), {}))
        << student.Error().toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("enter0"), kEnterMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.Press(QStringLiteral("enter0")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QLatin1String(kDialog), kEnterMs))
        << student.Logs().right(6000).toStdString();

    // The stand-in names a course without a name of its own by its id.
    EXPECT_EQ(student.Get(QStringLiteral("caption_label_title"), {QStringLiteral("text")}).value("text"),
              QStringLiteral("Lesson 900001"));
    EXPECT_TRUE(student.Find(QStringLiteral("ChannelSignalWidget")).value("visible").toBool());
    EXPECT_TRUE(student.Find(QStringLiteral("SpeakerVolumeButton")).value("visible").toBool());
    QString missing;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return InOrder(student.Logs(),
                           {QStringLiteral("room library for group 0: "),
                            QStringLiteral("[enter class]int room widget"),
                            QStringLiteral("[enter class]show dialog")},
                           &missing);
        },
        kStepMs))
        << missing.toStdString();

    EXPECT_TRUE(student.Press(QStringLiteral("button_close_room")).value("ok").toBool());
    EXPECT_TRUE(student.WaitGone(QLatin1String(kDialog), kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return InOrder(student.Logs(),
                           {QStringLiteral("[leave class]1-response click close button"),
                            QStringLiteral("[leave class]2-process close event"),
                            QStringLiteral("[leave class]3-OnFinishedQZRoom"),
                            QStringLiteral("[leave class]begin uninitcontroller"),
                            QStringLiteral("[leave class] emit DestroyRoomControllerSignal"),
                            QStringLiteral("[leave class]OnDestroyRoomControllerSlot")},
                           &missing);
        },
        kStepMs))
        << missing.toStdString() << "\n"
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.WaitShown(QStringLiteral("enter0"), kStepMs));
    EXPECT_EQ(student.Quit(), 0) << student.Error().toStdString();
}
