// The sample room end to end: signed in as the seed lesson's student against
// tavlo-backend, on the real room service and the stand-in engine, with a
// qzroom-probe process as the second member of the class. The engine's
// relay is reached through a relay of the test's own that holds the
// engine's packets until the test lets them go, so the engine switch ends
// only after the probe's keyed data have reached the controller.
#include "SampleRoom.h"
#include "bus/BroadcastSignalManager.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/LogLines.h"
#include "helpers/ProbeProcess.h"
#include "korbo/MediaEngine.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "room_ui/CaptionModelView.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomContext.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSlider>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kStudent = 20001;
constexpr quint64 kTeacher = 10001;
constexpr int kWaitMs = 20000;

// The seed lesson as the class road hands it to a room: one to one, the
// signed-in student's role.
class SeedLesson final : public QZCourse
{
public:
    SeedLesson() { m_courseName = QStringLiteral("Seed lesson"); }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(0, kLesson); }
    quint64 GetId() const override { return kLesson; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(0); }
    int GetIntValue(unsigned key) const override { return key == 10003 ? 0 : 0; }
    quint64 GetInt64Value(unsigned key) const override
    {
        return key == 30001 ? kStudent : key == 30002 ? kTeacher : 0;
    }
};

// A UDP relay in front of the stand-in's: packets of the engine wait here
// until Release, then both ways pass straight through.
class HeldRelay
{
public:
    bool Start(quint16 relayPort)
    {
        m_relayPort = relayPort;
        QObject::connect(&m_front, &QUdpSocket::readyRead, [this] { FromEngine(); });
        QObject::connect(&m_back, &QUdpSocket::readyRead, [this] { FromRelay(); });
        return m_front.bind(QHostAddress(QHostAddress::LocalHost)) &&
               m_back.bind(QHostAddress(QHostAddress::LocalHost));
    }
    quint16 Port() const { return m_front.localPort(); }
    int Held() const { return int(m_held.size()); }
    void Release()
    {
        m_holding = false;
        for (const QByteArray& data : m_held) {
            m_back.writeDatagram(data, QHostAddress::LocalHost, m_relayPort);
        }
        m_held.clear();
    }

private:
    void FromEngine()
    {
        while (m_front.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_front.receiveDatagram();
            m_engine = datagram.senderAddress();
            m_enginePort = quint16(datagram.senderPort());
            if (m_holding) {
                m_held.push_back(datagram.data());
            } else {
                m_back.writeDatagram(datagram.data(), QHostAddress::LocalHost, m_relayPort);
            }
        }
    }
    void FromRelay()
    {
        while (m_back.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_back.receiveDatagram();
            m_front.writeDatagram(datagram.data(), m_engine, m_enginePort);
        }
    }

    QUdpSocket m_front;
    QUdpSocket m_back;
    quint16 m_relayPort = 0;
    QHostAddress m_engine;
    quint16 m_enginePort = 0;
    bool m_holding = true;
    std::vector<QByteArray> m_held;
};

// The sample room, noting each keyed record as the class manager hands it
// over, before the controller holds it back or passes it on.
class ArrivalRoom final : public SampleRoomController
{
public:
    ArrivalRoom() : SampleRoomController(0) {}
    int arrived = 0;
    using SampleRoomController::GetRoomContext;

protected:
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* record) override
    {
        return Arrive(QStringLiteral("user"),
                      [&] { return SampleRoomController::OnUserDefineDataNotify(record); });
    }
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* record) override
    {
        return Arrive(QStringLiteral("storage"),
                      [&] { return SampleRoomController::OnConsistentStorageNotify(record); });
    }
    int OnClassTransferDataNotify(const ClassTransferDataNotify* record) override
    {
        return Arrive(QStringLiteral("transfer"),
                      [&] { return SampleRoomController::OnClassTransferDataNotify(record); });
    }
    int OnClassCommPlayBackNotice(const ClassCommPlayBackNotice* record) override
    {
        return Arrive(QStringLiteral("playback"),
                      [&] { return SampleRoomController::OnClassCommPlayBackNotice(record); });
    }

private:
    template <typename Fn> int Arrive(const QString& kind, Fn pass)
    {
        ++arrived;
        SampleRoomSeen() << QStringLiteral("arrived ") + kind;
        return pass();
    }
};

class SampleRoomBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(relay.Start(backend.MediaPort()));
        // The engine waits for its relay longer than the test holds it; the
        // demo's settings writer keeps that and points it at the held relay.
        QDir().mkpath(AppPaths::ConfigDir());
        QFile engineSettings(AppPaths::ConfigDir() + QStringLiteral("/media_engine.json"));
        ASSERT_TRUE(engineSettings.open(QIODevice::WriteOnly));
        engineSettings.write(R"({"joinTimeoutMs": 30000})");
        engineSettings.close();
        standin::Settings settings;
        settings.ports = {backend.SignallingPort(), backend.HttpPort(), relay.Port()};
        settings.dataDir = backend.DataDir();
        QString error;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();

        QObject::connect(
            BroadcastSignalManager::GetInstance(),
            &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
            [this](QZLoginState state, const QString&) { signedIn |= state == QZ_LOGIN_SIGNED_IN; });
        const QJsonObject record{{"nickName", "student1"},
                                 {"userImg", ""},
                                 {"type", "stu"},
                                 {"chatToken", backend.Token(QStringLiteral("student1"))},
                                 {"ssoToken", backend.Token(QStringLiteral("student1"))},
                                 {"relId", qint64(kStudent)},
                                 {"roleStyle", 0}};
        ASSERT_TRUE(SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(record));
        ASSERT_TRUE(SVCManager::GetInstance()->LoginQZServer(false));
        ASSERT_TRUE(testsupport::WaitFor([this] { return signedIn; }, kWaitMs));
        // The student program (after the record above, which is read in
        // the form the staff program's sign-in gives).
        DataProvider::GetInstance()->SetStudyCenter(true);
        SampleRoomSeen().clear();
    }
    void TearDown() override { DataProvider::GetInstance()->SetStudyCenter(false); }

    QStringList Reports()
    {
        QByteArray body;
        EXPECT_EQ(backend.Get(QStringLiteral("/_backend/im/login_room"), &body), 200);
        QStringList types;
        for (const QJsonValue& r : QJsonDocument::fromJson(body).object().value("reports").toArray()) {
            types << r.toObject().value("type").toString();
        }
        return types;
    }

    LogLines log;
    testsupport::BackendProcess backend;
    HeldRelay relay;
    QObject receiver;
    bool signedIn = false;
};

// The speaker popup as the caption's speaker button opens it.
VolumeWidget* SpeakerPopup(QWidget* dialog)
{
    auto* volume = dialog->findChild<QWidget*>(QStringLiteral("room_right_widget_container_volume"));
    auto* button = volume != nullptr ? volume->findChild<ImageColorButton*>() : nullptr;
    if (button == nullptr) {
        return nullptr;
    }
    button->click();
    VolumeWidget* popup = dialog->findChild<VolumeWidget*>();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        popup = popup ? popup : qobject_cast<VolumeWidget*>(top);
    }
    return popup;
}

TEST_F(SampleRoomBackend, HeldDataInKindOrderSpeakerLevelAndKick)
{
    probetest::Probe probe;
    ASSERT_TRUE(probe.Start(backend, 20002, "student2", "emoji")) << probe.Dump().toStdString();
    probe.Do({{"op", "enter"}});
    ASSERT_TRUE(probe.Wait("OnUserEnterRoom", nullptr, probetest::Uid("20002")))
        << probe.Dump().toStdString();

    log.Mark();
    SeedLesson lesson;
    auto room = std::make_unique<ArrivalRoom>();
    QList<IRoomController*> destroyed;
    QObject::connect(room.get(), &RoomControllerBase::DestroyRoomControllerSignal,
                     [&destroyed](IRoomController* c) { destroyed << c; });
    ASSERT_TRUE(room->InitController(&lesson, SVCManager::GetInstance()->GetQZUser(), nullptr, nullptr));
    ASSERT_TRUE(probe.Wait("OnUserEnterRoom", nullptr, probetest::Uid("20001")))
        << probe.Dump().toStdString();

    // Sent while the engine is still joining, in another order than the
    // kinds'.
    int switched = 0;
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceQZRoomCallback_OnAVSDKSwitched, &receiver,
                     [&switched](ESDKSwitchMode, EAVSDKType, unsigned long) { ++switched; });
    probe.Do({{"op", "userdata"}, {"type", int(SampleRecorderModel::kUserDataType)}, {"text", "u1"}});
    probe.Do({{"op", "playback"}, {"key", "pb_k"}, {"value", "pv"}, {"target", "0"}});
    probe.Do({{"op", "transfer"}, {"key", "tr_k"}, {"value", "tv"}, {"target", "0"}});
    probe.Do({{"op", "storage"}, {"key", "board_k"}, {"value", "v1"}});
    ASSERT_TRUE(testsupport::WaitFor([&] { return room->arrived == 4 && relay.Held() > 0; }, kWaitMs))
        << SampleRoomSeen().join('\n').toStdString() << "\nheld " << relay.Held();
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(SampleRoomSeen(),
              (QStringList{"arrived user", "arrived playback", "arrived transfer", "arrived storage"}));

    relay.Release();
    // The switch thread posts the room's call and this test's one by one:
    // the room may let its data go before this test hears the switch.
    ASSERT_TRUE(testsupport::WaitFor([&] { return SampleRoomSeen().size() == 8 && switched != 0; }, kWaitMs))
        << SampleRoomSeen().join('\n').toStdString() << "\nswitched " << switched << "\n"
        << log.Since().filter(QStringLiteral("StartSwitch")).join('\n').toStdString();
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(SampleRoomSeen().mid(4),
              (QStringList{"storage board_k=v1", "transfer tr_k=tv", "transfer pb_k=pv", "user 7 u1"}));
    EXPECT_EQ(log.Count(QStringLiteral("[enter class]engine switched with code")), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Reports() == QStringList{"iin"}; }, kWaitMs))
        << Reports().join(',').toStdString();

    // The speaker popup's slider sets the stand-in engine's speaker level
    // (0-255 there).
    QZ::Media::MediaEngine* engine = QZ::Media::MediaEngine::SDK();
    ASSERT_NE(engine, nullptr);
    VolumeWidget* popup = SpeakerPopup(room->GetRoomDialog());
    ASSERT_NE(popup, nullptr);
    emit popup->Slider()->sliderPressed();
    popup->Slider()->setSliderPosition(40);
    emit popup->Slider()->sliderReleased();
    EXPECT_TRUE(testsupport::WaitFor([&] { return engine->GetSpeakerVolume() == 40 * 255 / 100; }, kWaitMs))
        << engine->GetSpeakerVolume();

    // A kick closes the room down to the destroy signal; the student web
    // service saw the entry and the leaving once each.
    EXPECT_EQ(backend.Post("/_backend/class/kickoff", R"({"classId": 900001, "uid": 20001, "reason": 1})"),
              200);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !destroyed.isEmpty(); }, kWaitMs))
        << log.Since().filter(QStringLiteral("leave class")).join('\n').toStdString();
    EXPECT_EQ(destroyed, QList<IRoomController*>{room.get()});
    EXPECT_FALSE(room->IsInitialised());
    EXPECT_EQ(log.Count(QStringLiteral("Kick user,Type:")), 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Reports().size() >= 2; }, kWaitMs));
    EXPECT_EQ(Reports(), (QStringList{"iin", "iout"}));
    room.reset();
    EXPECT_TRUE(probe.Wait("OnUserLeaveRoom", nullptr, probetest::Uid("20001")))
        << probe.Dump().toStdString();
    EXPECT_EQ(probe.Quit(), 0);
}

} // namespace
