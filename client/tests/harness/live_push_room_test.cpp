// The one-to-N class pushed live: teacher1 and student3, each a real
// QZClient, enter the seed one-to-N class against tavlo-backend, whose live
// hook checks nginx-rtmp's publishers and whose seed gives the class its
// push configuration. The teacher's client starts the push with the signed
// address and nginx takes it.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/NginxRtmp.h"
#include "testsupport/TestEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kClass = 900012;
constexpr int kStyle = 1;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20003;
constexpr int kEnterMs = 60000;
const QString kDialog = QStringLiteral("RoomDialog1VN");
// The class's key (its style over its id), the teacher's signalling uid (its
// role style over its uid), 2.
const QString kStream = QStringLiteral("72057594038827948_72057594037937937_2");

} // namespace

TEST(LivePushRoom, TheTeachersClientStartsASignedPushThatTheLiveServerTakes)
{
    if (!testsupport::NginxRtmp::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed (scripts/install-deps)";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    // nginx's port first (the stand-in names it), then nginx again with the
    // stand-in's hook.
    testsupport::NginxRtmp nginx;
    ASSERT_TRUE(nginx.Start(data.path() + QStringLiteral("/nginx"))) << nginx.Error().toStdString();
    nginx.Stop();
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.extraArgs = QStringList{QStringLiteral("--live-hook-port"),   QStringLiteral("0"),
                                    QStringLiteral("--live-push-prefix"), nginx.Url(QString()),
                                    QStringLiteral("--live-push-key"),    QStringLiteral("class-live-key")};
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    nginx.SetPublishHook(QStringLiteral("http://127.0.0.1:%1/live/on_publish").arg(backend.LiveHookPort()));
    ASSERT_TRUE(nginx.Start(data.path() + QStringLiteral("/nginx"))) << nginx.Error().toStdString();

    roomharness::RoomClient teacher;
    roomharness::RoomClient student;
    ASSERT_TRUE(teacher.Start(backend, data.path() + QStringLiteral("/teacher"), QStringLiteral("teacher1"),
                              QStringLiteral("teacher1-pass"),
                              {QStringLiteral("tavlo://shellopen/data=") +
                               roomharness::EnterClassPayload(kClass, kTeacher, 1, kStyle)}))
        << teacher.Error().toStdString();
    ASSERT_TRUE(student.Start(backend, data.path() + QStringLiteral("/student"), QStringLiteral("student3"),
                              QStringLiteral("student3-pass"),
                              {QStringLiteral("tavlo://shellopen/data=") +
                               roomharness::EnterClassPayload(kClass, kStudent, 0, kStyle)}))
        << student.Error().toStdString();
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(client->WaitShown(kDialog, kEnterMs)) << client->Logs().right(6000).toStdString();
    }

    // The teacher's client signs its push address with the class's key and
    // nginx takes the publisher once the stand-in's hook agreed.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return backend.StdErr().contains(QStringLiteral("publish of ") + kStream +
                                             QStringLiteral(" allowed"));
        },
        kEnterMs))
        << teacher.Logs().right(8000).toStdString();
    // The push runs: its sound reaches the output (which holds it until the
    // first picture).
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Logs().contains(QStringLiteral("rtmp engine start code: 0")); }, kEnterMs));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Logs().contains(QStringLiteral("RTMPMediaOutput::receiveAudioPacket")); },
        kEnterMs));
    EXPECT_FALSE(backend.StdErr().contains(QStringLiteral("refused")));
    EXPECT_FALSE(teacher.Logs().contains(QStringLiteral("wsSecret=")))
        << "the signature stays out of the log";
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString();
    }
}
