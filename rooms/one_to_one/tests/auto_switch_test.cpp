// The one-to-one room's automatic engine switch: the teacher's decision on
// engine errors, who may send keys 132 and 133, and the notice's countdown.
#include "AutoSwitchSDK1V1.h"
#include "AutoSwitchSDKNotice.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/RoutingArea.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The teacher's id carries 1 in the byte above the low 56 bits, while the other two ids have that
// byte at zero. The last key 133 sent in the student's test comes from this id with the byte
// masked off and is still obeyed, so senders are matched with or without it.
constexpr quint64 kTeacher = (quint64(1) << 56) | 10001;
constexpr quint64 kStudent = 20001;
constexpr quint64 kOther = 20002;

// Keeps each engine call as text in the order made, with enum arguments as numbers, such as
// "ResponseSwitchAVSDK(12)". Comparing the whole list checks order and arguments and also shows
// that nothing else was called.
class SwitchService final : public NullRoomService
{
public:
    QStringList calls;
    void ReconnectAVSDK() override { calls << QStringLiteral("ReconnectAVSDK"); }
    void ResponseSwitchAVSDK(EAVSDKType engine) override
    {
        calls << QStringLiteral("ResponseSwitchAVSDK(%1)").arg(int(engine));
    }
    void SetSwitchMode(ESDKSwitchMode mode) override
    {
        calls << QStringLiteral("SetSwitchMode(%1)").arg(int(mode));
    }
};

class AutoSwitch : public ::testing::Test
{
protected:
    // Builds the room as one member sees it. The role and both members' ids go into the course
    // before the context is made from it, and the clock and sender are replaced before InitModel.
    // It ends with engines 8 and 12 available and 8 in use, which the decision tests start from.
    void Enter(quint64 uid, int role)
    {
        m_user.uid = uid;
        m_user.roleStyle = role;
        m_course.ints[10003] = role;
        m_course.int64s[30001] = kStudent;
        m_course.int64s[30002] = kTeacher;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_service = std::make_shared<SwitchService>();
        m_context->UseRoomService(m_service);
        m_model = std::make_shared<ModelAutoSwitchSDK1V1>(m_context.get());
        m_view = std::make_shared<ViewAutoSwitchSDK1V1>(m_context.get());
        m_model->SetRoomView(m_view);
        m_view->SetRoomModel(m_model);
        // The lambda reads the field at each call, so a test moves time by adding to m_nowMs and
        // never sleeps.
        m_model->SetClock([this] { return m_nowMs; });
        // Outgoing keys are recorded as key, space, JSON text instead of being sent, so m_sent
        // also shows when nothing went out.
        m_model->SetSender([this](quint16 key, const QString& text) {
            m_sent << QStringLiteral("%1 %2").arg(key).arg(text);
        });
        m_model->InitModel();
        // Keys 132 and 133 reach the model as the room routes them.
        m_route = std::make_unique<RoutingArea>(m_context.get(), m_model.get());
        m_route->UserDataKey(132).UserDataKey(133);
        m_model->OnAVSDKValidList({SDK_STRELL8, SDK_AGORA});
        m_model->OnAVSDKSwitched(SDK_SWITCH_ENTRY, SDK_STRELL8, 0);
    }

    // The teacher answers the notice on screen.
    void Answer(int code)
    {
        ASSERT_TRUE(m_view->IsNoticeShowing());
        // The notice is deleted on close, and a QPointer turns null when that happens. The close
        // only posts the deletion, so the posted events are delivered by hand below before the
        // pointer is checked.
        QPointer<AutoSwitchSDKNotice> notice = m_view->Notice();
        if (code == AutoSwitchSDKNotice::Reconnect) {
            notice->ReconnectButton()->click();
        } else if (code == AutoSwitchSDKNotice::Ignore) {
            notice->IgnoreButton()->click();
        } else {
            // Calls the tick slot directly instead of waiting for seconds to pass. Twenty ticks
            // match the default WaitSec of 20, and the twentieth closes the notice as timed out.
            for (int i = 0; i < 20 && notice; ++i) {
                notice->SlotTimeOut();
            }
        }
        EXPECT_FALSE(m_view->IsNoticeShowing());
        // Deleted on close.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(notice.isNull());
    }

    // Members are destroyed in reverse order, so the route, view and model go before the context,
    // and the context before the course and user it was given pointers to. Keep this order when
    // adding fields.
    TestCourse m_course;
    TestUser m_user;
    std::unique_ptr<TestContext> m_context;
    std::shared_ptr<SwitchService> m_service;
    std::shared_ptr<ModelAutoSwitchSDK1V1> m_model;
    std::shared_ptr<ViewAutoSwitchSDK1V1> m_view;
    std::unique_ptr<RoutingArea> m_route;
    quint32 m_nowMs = 1000;
    QStringList m_sent;
};

TEST_F(AutoSwitch, DefaultsAndTheCodeTable)
{
    Enter(kTeacher, 1);
    EXPECT_EQ(m_model->MaxNotices(), 3u);
    EXPECT_EQ(m_model->IntervalSec(), 200u);
    EXPECT_EQ(m_model->WaitSec(), 20u);
    EXPECT_EQ(m_model->SwitchModes().size(), 44);
    EXPECT_EQ(m_model->SwitchModes().value(1005), 1);
    EXPECT_EQ(m_model->SwitchModes().value(1008), 0);
    EXPECT_EQ(m_model->SwitchModes().value(4000), 1);
    // value() returns 0 for an absent code too, and 0 is a real mode here, so absence has to be
    // checked with contains().
    EXPECT_FALSE(m_model->SwitchModes().contains(7777));
}

// One class played through in order; each step depends on the count, the clock and the engine left
// by the one before. The closing count of 4 is made of the three notices shown and the last
// refusal. The report dropped while a notice was up and the one refused within the interval add
// nothing.
TEST_F(AutoSwitch, TheTeachersDecisionTable)
{
    Enter(kTeacher, 1);
    // Unknown code: refused, nothing counted.
    m_model->OnSdkErrorCode(2, 7777);
    EXPECT_FALSE(m_view->IsNoticeShowing());
    EXPECT_EQ(m_model->NoticeCount(), 0u);

    // Mode 0: a reconnect of the engine in use, with the countdown of 20.
    m_model->OnSdkErrorCode(2, 1008);
    ASSERT_TRUE(m_view->IsNoticeShowing());
    EXPECT_EQ(m_model->PendingEngine(), SDK_STRELL8);
    EXPECT_EQ(m_view->Notice()->MessageText(),
              "Detect your AV performance is not good,you could try to reconnect AV service.");
    // Shown: a second report is dropped, not queued.
    m_model->OnSdkErrorCode(2, 1005);
    EXPECT_EQ(m_model->NoticeCount(), 1u);
    Answer(AutoSwitchSDKNotice::Reconnect);
    EXPECT_EQ(m_service->calls, QStringList{"ReconnectAVSDK"});
    // A reconnect for the teacher's own error stays local. Only the switch further down also sends
    // key 133 to the room.
    EXPECT_TRUE(m_sent.isEmpty());

    // Within 200 s of the answer: refused; after: shown.
    m_nowMs += 199999;
    // The answer came at 1000, so this report at 200999 is 199999 ms later, one short of 200 s.
    // The next millisecond makes it exactly 200000, which is already enough.
    m_model->OnSdkErrorCode(2, 1005);
    EXPECT_FALSE(m_view->IsNoticeShowing());
    m_nowMs += 1;
    // Mode 1 with two engines, 8 in use: the next one, 12.
    m_model->OnSdkErrorCode(2, 1005);
    ASSERT_TRUE(m_view->IsNoticeShowing());
    EXPECT_EQ(m_model->PendingEngine(), SDK_AGORA);
    Answer(AutoSwitchSDKNotice::Reconnect);
    // mid(1) skips the ReconnectAVSDK recorded by the first answer.
    EXPECT_EQ(m_service->calls.mid(1), QStringList{"ResponseSwitchAVSDK(12)"});
    EXPECT_EQ(m_sent, QStringList{"133 {\"type\":1}"});

    // After the switch to 12 the next switch wraps round to 8; ignoring it
    // does nothing but start the interval.
    m_model->OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_AGORA, 0);
    m_nowMs += 200000;
    m_model->OnSdkErrorCode(2, 1010);
    // Engine 12 is last in the valid list {8, 12}, so the next one is the first again.
    EXPECT_EQ(m_model->PendingEngine(), SDK_STRELL8);
    Answer(AutoSwitchSDKNotice::Ignore);
    EXPECT_EQ(m_service->calls.size(), 2);

    // The fourth notice in a class is refused, and counted.
    m_nowMs += 200000;
    m_model->OnSdkErrorCode(2, 1008);
    EXPECT_FALSE(m_view->IsNoticeShowing());
    EXPECT_EQ(m_model->NoticeCount(), 4u);
}

TEST_F(AutoSwitch, OneEngineHasNothingToSwitchToAndTimeOutIgnores)
{
    Enter(kTeacher, 1);
    // Replaces the two engines from Enter with one. Code 2000 then has no engine to switch to and
    // is refused before it is counted, while 9999 still brings a notice with a single engine.
    m_model->OnAVSDKValidList({SDK_STRELL8});
    m_model->OnSdkErrorCode(2, 2000);
    EXPECT_FALSE(m_view->IsNoticeShowing());
    EXPECT_EQ(m_model->NoticeCount(), 0u);
    m_model->OnSdkErrorCode(2, 9999);
    Answer(AutoSwitchSDKNotice::TimedOut);
    EXPECT_TRUE(m_service->calls.isEmpty());
    // The clock has not moved since the time-out, so this refusal shows that a time-out starts the
    // interval just as a click does.
    m_model->OnSdkErrorCode(2, 9999);
    EXPECT_FALSE(m_view->IsNoticeShowing());
}

TEST_F(AutoSwitch, KeysFromTheirSendersOnly)
{
    Enter(kTeacher, 1);
    // Key 132 from anyone but the student, or malformed: nothing.
    for (const auto& [sender, text] :
         std::vector<std::pair<quint64, QString>>{{kOther, R"({"type":2,"code":1008})"},
                                                  {kTeacher, R"({"type":2,"code":1008})"},
                                                  {kStudent, "not json"},
                                                  {kStudent, R"({"type":2})"},
                                                  {kStudent, R"({"type":2,"code":"x"})"},
                                                  {kStudent, R"([2,1008])"}}) {
        m_route->UserData(sender, 132, text);
        EXPECT_FALSE(m_view->IsNoticeShowing()) << text.toStdString();
    }
    // The student's report: the student's text, and accepting sends the
    // reconnect order to the student.
    m_route->UserData(kStudent, 132, R"({"type":2,"code":"1008"})");
    ASSERT_TRUE(m_view->IsNoticeShowing());
    EXPECT_EQ(m_view->Notice()->MessageText(),
              "The bad AV quality of your student side, try to reconnect AV service that could resolve it.");
    Answer(AutoSwitchSDKNotice::Reconnect);
    EXPECT_EQ(m_sent, QStringList{"133 {\"type\":0}"});
    EXPECT_TRUE(m_service->calls.isEmpty());
    // 133 means nothing to a teacher.
    m_route->UserData(kTeacher, 133, R"({"type":0})");
    EXPECT_TRUE(m_service->calls.isEmpty());
}

TEST_F(AutoSwitch, TheStudentForwardsEveryErrorAndFollowsOnlyTheTeacher)
{
    Enter(kStudent, 0);
    // Five equal reports at one clock time all go out, so neither the interval nor the limit of
    // three notices applies on the student's side. The JSON text has code before type because
    // QJsonObject keeps its keys sorted.
    for (int i = 0; i < 5; ++i) {
        m_model->OnSdkErrorCode(2, 5);
    }
    EXPECT_EQ(m_sent.size(), 5);
    EXPECT_EQ(m_sent.value(0), "132 {\"code\":5,\"type\":2}");
    EXPECT_FALSE(m_view->IsNoticeShowing());

    for (const auto& [sender, text] : std::vector<std::pair<quint64, QString>>{{kOther, R"({"type":0})"},
                                                                               {kStudent, R"({"type":0})"},
                                                                               {kTeacher, "{"},
                                                                               {kTeacher, R"({"kind":0})"}}) {
        m_route->UserData(sender, 133, text);
    }
    // Key 132 is meant for the teacher, so a student who receives it does nothing.
    m_route->UserData(kStudent, 132, R"({"type":2,"code":1008})");
    EXPECT_TRUE(m_service->calls.isEmpty());
    m_route->UserData(kTeacher, 133, R"({"type":0})");
    m_route->UserData(kTeacher & 0x00FFFFFFFFFFFFFFULL, 133, R"({"type":1})");
    // Type 0 gave the reconnect and type 1 the switch mode 2. The refused messages before them
    // left no entry.
    EXPECT_EQ(m_service->calls, QStringList({"ReconnectAVSDK", "SetSwitchMode(2)"}));
}

// Drives the notice without its view. The signal's first argument is the answer (0 timed out, 1
// reconnect, 2 ignore) and the second repeats the flag given to the constructor.
TEST(AutoSwitchNotice, CountsDownAndAnswers)
{
    AutoSwitchSDKNotice notice(20, QStringLiteral("poor"), true, nullptr);
    QSignalSpy finished(&notice, &AutoSwitchSDKNotice::SignalFinishedNotice);
    notice.setFixedSize(220, 144);
    notice.show();
    EXPECT_EQ(notice.IgnoreButton()->geometry(), QRect(13, 100, 90, 28));
    EXPECT_EQ(notice.ReconnectButton()->geometry(), QRect(116, 100, 90, 28));
    EXPECT_TRUE(notice.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(notice.CountdownText().isEmpty());
    notice.SlotTimeOut();
    EXPECT_EQ(notice.CountdownText(), "Auto Ignore 19s");
    // One tick has brought 20 down to 19, and eighteen more bring it to 1. The tick after that
    // emits the answer instead of showing 0.
    for (int i = 0; i < 18; ++i) {
        notice.SlotTimeOut();
    }
    EXPECT_EQ(notice.CountdownText(), "Auto Ignore 1s");
    EXPECT_EQ(finished.count(), 0);
    notice.SlotTimeOut();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 0);
    EXPECT_TRUE(finished[0][1].toBool());
    EXPECT_FALSE(notice.Timer()->isActive());

    // The notice does not hold back answers after the time-out: each click emits once more, which
    // makes three signals in all.
    notice.IgnoreButton()->click();
    notice.ReconnectButton()->click();
    ASSERT_EQ(finished.count(), 3);
    EXPECT_EQ(finished[1][0].toInt(), 2);
    EXPECT_EQ(finished[2][0].toInt(), 1);
    // The notice lives on the stack, so a close that deleted it would free memory that never came
    // from the heap.
    notice.setAttribute(Qt::WA_DeleteOnClose, false);

    // With a wait of 1 the first tick already ends the countdown, so no text is ever set.
    AutoSwitchSDKNotice once(1, QString(), false, nullptr);
    QSignalSpy onceFinished(&once, &AutoSwitchSDKNotice::SignalFinishedNotice);
    once.SlotTimeOut();
    EXPECT_TRUE(once.CountdownText().isEmpty());
    ASSERT_EQ(onceFinished.count(), 1);
    EXPECT_EQ(onceFinished[0][0].toInt(), 0);
    EXPECT_FALSE(onceFinished[0][1].toBool());
}

} // namespace
