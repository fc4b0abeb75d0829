// The classroom sink against the real signalling library and the back-end
// stand-in, with a second member (the class peer program) in the class.

#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/ClassPeer.h"
#include "helpers/SinkFixture.h"
#include "sinks/BoardChatCommands.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"

namespace {

// The kick-off body near the end of the first test and the expected bus lines spell these ids out
// as literals, so a changed id has to be changed there too.
constexpr quint64 kClassId = 900001;
constexpr quint64 kMe = 20001;
constexpr quint64 kPeer = 20002;
// The stand-in's seeded teacher.
constexpr quint64 kTeacher = 10001;
constexpr int kWaitMs = 10000;

// SetUp brings a signed-in user; the test body then builds the sink and enters the class itself. A
// fatal failure in SetUp keeps the body from running, so a test can take the sign-in for granted.
class SinkBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts",
                                            QString::number(m_backend.SignallingPort()));
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");
        // Connected before the sign-in starts, or a quick answer could be missed. The flag is
        // or-ed, so a later state change cannot take it back.
        QObject::connect(
            BroadcastSignalManager::GetInstance(),
            &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &m_receiver,
            [this](QZLoginState state, const QString&) { m_signedIn |= state == QZ_LOGIN_SIGNED_IN; });
        const QJsonObject json{
            {"nickName", "student1"}, {"userImg", ""},
            {"type", "stu"},          {"chatToken", QString::fromUtf8(m_backend.MemberToken(kMe))},
            {"relId", qint64(kMe)},   {"roleStyle", 0}};
        ASSERT_TRUE(SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(json));
        ASSERT_TRUE(SVCManager::GetInstance()->LoginQZServer(false));
        ASSERT_TRUE(testsupport::WaitFor([this] { return m_signedIn; }, kWaitMs));
    }

    // Take empties the recorder, so what it returns is gathered in m_seen and the search begins at
    // the first line seen in the test. A line that came during an earlier wait therefore counts,
    // whatever the order, but waiting for a second line with the same prefix returns at once on
    // the first.
    bool WaitBus(const QString& line)
    {
        return testsupport::WaitFor(
            [&] {
                m_seen << bus.Take();
                for (const QString& s : m_seen) {
                    if (s.startsWith(line)) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
    }

    testsupport::BackendProcess m_backend;
    QObject m_receiver;
    bool m_signedIn = false;
    QStringList m_seen;
    BusRecorder bus;
    // Declared before media, which records into it: members are built in this order and destroyed
    // in reverse.
    CallLog calls;
    RecordingMedia media{calls, 0, false};
    SinkUser user;
    SinkRoom room;
};

TEST_F(SinkBackend, EntersSeesThePeerChatsAndIsPutOut)
{
    svctest::Peer peer;
    ASSERT_TRUE(peer.Start(m_backend, kPeer, kClassId));

    user.uid = kMe;
    user.nick = "student1";
    SinkCourse course(0, kClassId);
    Testable<SinkManager> sink(&user, &course, &room);
    sink.InitQZRoom(&media);
    sink.EnterQZRoom();
    ASSERT_TRUE(WaitBus("UserEnter(20002)"));
    EXPECT_TRUE(WaitBus("UserEnter(20001)"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.IsClassEntered(); }, kWaitMs));
    // The class service answers the entry with the class's engine list.
    QStringList asked;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            asked << calls.Take();
            return !asked.filter("OnAVSDKListChangeNotify").isEmpty();
        },
        kWaitMs));

    peer.Do(QJsonObject{{"op", "chat"}, {"text", "hi there"}});
    // The peer writes its line where this client puts the font option.
    ASSERT_TRUE(WaitBus("Text(20002,"));
    // After the member's name come role 0, the time, an empty text, "hi there" as the font, and 0
    // for a message that is not replayed.
    EXPECT_TRUE(m_seen.filter("Text(20002,").first().endsWith(",0,1700000000,,hi there,0)"))
        << m_seen.join('\n').toStdString();

    // Text and font travel in separate fields: "hello" in dataText, "font" in chatText, which is
    // the one checked below.
    sink.SendTextMessage2("hello", "font");
    QJsonObject got;
    ASSERT_TRUE(peer.Wait("OnRecvChatMsg", &got));
    EXPECT_EQ(got["chatText"].toString(), "font");
    EXPECT_EQ(got["senderId"].toVariant().toULongLong(), kMe);

    EXPECT_EQ(m_backend.Post("/_backend/class/kickoff", R"({"classId": 900001, "uid": 20001, "reason": 1})"),
              200);
    EXPECT_TRUE(WaitBus("Kicked(2,1,")) << m_seen.join('\n').toStdString();
    sink.UninitQZRoom();
}

// A suite of its own: one sign-in per program.
class SinkBackendRights : public SinkBackend
{
};

// A member whose chat the teacher closed sends no chat line of any kind, a
// picture's notice among them; the board's page lines still go.
TEST_F(SinkBackendRights, AClosedChatSendsNoPictureNoticeButTheBoardLines)
{
    svctest::Peer teacher;
    ASSERT_TRUE(teacher.Start(m_backend, kTeacher, kClassId));
    user.uid = kMe;
    user.nick = "student1";
    SinkCourse course(0, kClassId);
    Testable<SinkManager> sink(&user, &course, &room);
    sink.InitQZRoom(&media);
    sink.EnterQZRoom();
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.IsClassEntered(); }, kWaitMs));
    ASSERT_TRUE(WaitBus("UserEnter(10001)"));

    const QString notice = QStringLiteral(R"({"cmd":"send_chat_img_cmd","content":{"emoteId":0,)"
                                          R"("emoteMD5":"0123456789abcdef0123456789abcdef",)"
                                          R"("emoteTxt":"0123456789abcdef0123456789abcdef.png",)"
                                          R"("emoteType":4},"course_id":"0","result":true})");
    const auto line = [](const QString& text) {
        // Captures a copy, since the predicate outlives the call that built it.
        return [text](const QJsonObject& e) { return e["dataText"].toString() == text; };
    };
    // Sent once while the chat is open: this proves that the notice arrives and that the predicate
    // recognises it, without which its absence later would prove nothing.
    sink.SendTextMessage2(notice, QString());
    ASSERT_TRUE(teacher.Wait("OnRecvChatMsg", nullptr, line(notice)));

    teacher.Do(QJsonObject{{"op", "call"},
                           {"slot", "ChangeUserRight"},
                           {"fields", QJsonArray{qint64(kClassId), qint64(kMe), 0x01, 0}}});
    // The right travels through the back end, so the second notice must wait until the sink has
    // noted it; sent sooner, it could still be let through. 0 means that text may be sent.
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.CheckSentTextRight() != 0; }, kWaitMs));
    sink.SendTextMessage2(notice, QString());
    const QString page = BoardChatCommands::PageLine(2, 5);
    // The same call with the same empty font as the notice, so the sink has to tell the two apart
    // by their text.
    sink.SendTextMessage2(page, QString());
    // The page line comes after the notice on the same connection: once it
    // is here, a notice sent would be too.
    ASSERT_TRUE(teacher.Wait("OnRecvChatMsg", nullptr, line(page)));
    // Counts on the first Wait having used up the notice that did arrive while the chat was open.
    EXPECT_FALSE(teacher.Saw("OnRecvChatMsg", line(notice)));
    sink.UninitQZRoom();
}

} // namespace
