/*
 * Calls ServiceQZRoom's operations with and without its parts behind them, and compares the
 * forwarded calls, the results and the log lines. Operations() supplies a table that Expect plays
 * against an uninitialised and an initialised room. The remaining tests cover device-test calls in
 * another room kind, part handles kept past the room's end, and the capture settings and frames.
 * Rooms in a test share one log and one call list, so these are emptied with Mark and Take before
 * a comparison.
 */
#include "helpers/RoomFixture.h"
#include "helpers/RoomOps.h"

namespace {

using namespace roomops;
using Op = roomops::Op<IServiceQZRoom>;

// Builds the table of operations. A row's call returns its result as text, and the comma operator
// turns a void call into an empty string. After the call come the lines written on entry, the
// lines for a missing target, the result without a target and the calls a present target receives;
// the last entry is the result with a target. GetCurrentSDK, for example, gives 0 without one and
// 12 with one.
std::vector<Op> Operations()
{
    // An empty list is an expectation too. SendMsg logs its entry but no line for a missing
    // target, and StartCaptureScreen is expected to write no line and reach no part in either
    // room.
    return {
        // Room level.
        {"StartCaptureScreen",
         [](IServiceQZRoom& r) { return r.StartCaptureScreen(), QString(); },
         {},
         {},
         "",
         {},
         {},
         ""},
        {"StopCaptureScreen",
         [](IServiceQZRoom& r) { return r.StopCaptureScreen(), QString(); },
         {},
         {},
         "",
         {},
         {},
         ""},
        {"ResponseSwitchAVSDK",
         [](IServiceQZRoom& r) { return r.ResponseSwitchAVSDK(SDK_AGORA), QString(); },
         {E},
         {S},
         "",
         {"ResponseSwitchAVSDK(12)"},
         {},
         ""},
        {"RequestSwitchAVSDK",
         [](IServiceQZRoom& r) { return r.RequestSwitchAVSDK(SDK_STRELL8), QString(); },
         {E},
         {S},
         "",
         {"RequestSwitchAVSDK(8)"},
         {},
         ""},
        {"ReconnectAVSDK",
         [](IServiceQZRoom& r) { return r.ReconnectAVSDK(), QString(); },
         {E},
         {M},
         "",
         {"ReconnectAVSDK()"},
         {},
         ""},
        {"GetCurrentSDK",
         [](IServiceQZRoom& r) { return QString::number(r.GetCurrentSDK()); },
         {},
         {},
         "0",
         {"GetCurrentSDK()"},
         {},
         "12"},
        {"SendMsg",
         [](IServiceQZRoom& r) { return r.SendMsg(3, "a", "b"), QString(); },
         {E},
         {},
         "",
         {"SendMsg(3,a,b)"},
         {},
         ""},
        {"SetSwitchMode",
         [](IServiceQZRoom& r) { return r.SetSwitchMode(SDK_SWITCH_ENTRY), QString(); },
         {E},
         {M},
         "",
         {"SetSwitchMode(1)"},
         {},
         ""},
        {"GetSDKVersion",
         [](IServiceQZRoom& r) {
             // Starts with a known text, so the row can show that an absent target leaves the
             // argument alone, while a present one receives "old" and replaces it with "9.9".
             QString v = "old";
             r.GetSDKVersion(v);
             return v;
         },
         {E},
         {M},
         "old",
         {"GetSDKVersion(old)"},
         {},
         "9.9"},
        // Whiteboard stream and pages.
        {"OnPingTest",
         [](IServiceQZRoom& r) { return r.OnPingTest(true), QString(); },
         {E},
         {},
         "",
         {},
         {},
         ""},
        {"OnOnlineStateChanged",
         [](IServiceQZRoom& r) { return r.OnOnlineStateChanged(ONLINE_STATE_OFFLINE), QString(); },
         {"eState=2"},
         {S},
         "",
         {"OnOnlineStateChanged(2)"},
         {},
         ""},
        {"OnSubstituteNotify",
         [](IServiceQZRoom& r) { return r.OnSubstituteNotify(1, "t"), QString(); },
         {E},
         {},
         "",
         {},
         {},
         ""},
        // Detection.
        {"GetLocalCameraState",
         [](IServiceQZRoom& r) { return QString::number(r.GetLocalCameraState()); },
         {E},
         {},
         "100",
         {"GetLocalCameraState()"},
         {},
         "2"},
        {"IntelliSense",
         [](IServiceQZRoom& r) { return r.IntelliSense(), QString(); },
         {E},
         {M},
         "",
         {"IntelliSense()"},
         {},
         ""},
        // Captures and screenshots: never a line.
        {"StartScreenSharing",
         [](IServiceQZRoom& r) { return r.StartScreenSharing(), QString(); },
         {},
         {},
         "",
         {"screen.Start"},
         {},
         ""},
        {"StopScreenSharing",
         [](IServiceQZRoom& r) { return r.StopScreenSharing(), QString(); },
         {},
         {},
         "",
         {"screen.Stop"},
         {},
         ""},
        {"SwitchScreenSharing",
         [](IServiceQZRoom& r) { return r.SwitchScreenSharing(SDK_AGORA), QString(); },
         {},
         {},
         "",
         {},
         {},
         ""},
        {"getCaptureVideoSource",
         [](IServiceQZRoom& r) { return B(r.getCaptureVideoSource() != nullptr); },
         {},
         {},
         "false",
         {},
         {},
         "true"},
        {"StartRecordPlayBack",
         [](IServiceQZRoom& r) { return r.StartRecordPlayBack(), QString(); },
         {},
         {},
         "",
         {"courseware.Start"},
         {},
         ""},
        {"StopRecordPlayBack",
         [](IServiceQZRoom& r) { return r.StopRecordPlayBack(), QString(); },
         {},
         {},
         "",
         {"courseware.Stop"},
         {},
         ""},
        {"StartWindowRecord",
         [](IServiceQZRoom& r) { return r.StartWindowRecord(), QString(); },
         {},
         {},
         "",
         {"window.Start"},
         {},
         ""},
        {"StopWindowRecord",
         [](IServiceQZRoom& r) { return r.StopWindowRecord(), QString(); },
         {},
         {},
         "",
         {"window.Stop"},
         {},
         ""},
        {"getCaptureWindowVideoSource",
         [](IServiceQZRoom& r) { return B(r.getCaptureWindowVideoSource() != nullptr); },
         {},
         {},
         "false",
         {},
         {},
         "true"},
    };
}

using Operations_ = RoomFixture;

TEST_F(Operations_, EveryOperationForwardsOrReportsItsAbsentTarget)
{
    FakeUser u;
    FakeCourse deviceTest(9999, 1);
    // Never initialised, so it has no targets. Its partner below gets them from InitQZRoom.
    ServiceQZRoom absent;
    ServiceQZRoom present;
    present.InitQZRoom(&u, &deviceTest, &roomDescriptor);
    calls.Take();
    for (const Op& op : Operations()) {
        SCOPED_TRACE(op.name);
        // Both rooms serve the whole table, so whatever a row changes in them is still there for
        // the rows that follow.
        Expect<IServiceQZRoom>(log, calls, op, absent, false);
        Expect<IServiceQZRoom>(log, calls, op, present, true);
    }
}

// Style 2 gives a room without a device-test target. The handle can still be taken and called, and
// the calls end in log lines instead of reaching a recorder.
TEST_F(Operations_, DeviceTestOperationsAreAbsentInOtherRoomKinds)
{
    FakeCourse smallClass(2, 1);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &smallClass, &roomDescriptor);
    calls.Take();
    log.Mark();
    const RoomPart<IRoomMediaDeviceTest> test = room.DeviceTest();
    test->SwitchToTestMode(true);
    test->StopVideoWizard();
    test->AsyncGetVideoDeviceList();
    room.SendMsg(1, "x", "y"); // every media manager has the auto-test message
    EXPECT_EQ(calls.Take(), QStringList{"SendMsg(1,x,y)"});
    // SwitchToTestMode writes its entry line and no line for the missing target, while the other
    // two device-test calls write just the latter.
    EXPECT_EQ(log.Since(),
              (QStringList{"ServiceQZRoom::SwitchToTestMode|[Info] ", "ServiceQZRoom::StopVideoWizard|" + T,
                           "ServiceQZRoom::AsyncGetVideoDeviceList|" + T, "ServiceQZRoom::SendMsg|[Info] "}));
}

// A handle taken while the room had its sink and media manager: once
// UninitQZRoom has begun it reaches the absent part (the room's lines of a
// missing target, the face's zero), also after the room object is gone, and
// a new InitQZRoom gives it the new sink or media manager.
TEST_F(Operations_, AKeptPartHandleReachesNoTargetOnceTheRoomLetItGo)
{
    FakeCourse course(1, 4);
    auto room = std::make_unique<ServiceQZRoom>();
    room->InitQZRoom(&user, &course, &roomDescriptor);
    // The handles are taken once, while the parts exist, and kept for the rest of the test. They
    // are never fetched again, so later results show what an old handle does.
    const RoomPart<IServiceQZRoomTextCtrl> text = room->Text();
    const RoomPart<IServiceQZRoomUsersCtrl2> users = room->Users();
    const RoomPart<IServiceQZRoomHandsCtrl> hands = room->Hands();
    const RoomPart<IServiceQZRoomWBControl> board = room->Board();
    const RoomPart<IServiceQZSubClassRoomTextCtrl> subClass = room->SubClassText();
    const RoomPart<IRoomMediaVideo> video = room->Video();
    ASSERT_TRUE(text.IsLive());
    ASSERT_TRUE(video.IsLive());
    // The recorder answers 4 and the absent part 0, so the result alone tells which of them was
    // reached.
    EXPECT_EQ(users->GetCount(), 4u);
    room->UninitQZRoom();
    ASSERT_TRUE(FinishRoomEnds(20000)); // the sink is deleted by now
    calls.Take();

    // The sub-class text face has no line of a missing sink.
    const QStringList absent = {"ServiceQZRoom::SendTextMessage|(lpwsText=late,lpwsFontOption=f)",
                                "ServiceQZRoom::SendTextMessage|" + S,
                                "ServiceQZRoom::GetCount|" + E,
                                "ServiceQZRoom::GetCount|" + S,
                                "ServiceQZRoom::GetHandState|" + E,
                                "ServiceQZRoom::GetHandState|" + S,
                                "ServiceQZRoom::ChangeWBPage|" + E,
                                "ServiceQZRoom::ChangeWBPage|" + S,
                                "ServiceQZRoom::IsForbidCurUser|" + E,
                                "ServiceQZRoom::GetPreviewWnd|(uid=5)",
                                "ServiceQZRoom::GetPreviewWnd|" + M};
    // Makes one call through each of the six handles and checks the empty results. It runs once
    // after UninitQZRoom and once after the room object is gone, and must write the same lines
    // both times.
    auto callAll = [&] {
        text->SendTextMessage("late", "f");
        EXPECT_EQ(users->GetCount(), 0u);
        EXPECT_EQ(hands->GetHandState(), HAND_STATE_DOWN);
        board->ChangeWBPage(1, 2);
        EXPECT_FALSE(subClass->IsForbidCurUser());
        EXPECT_EQ(video->GetPreviewWnd(5), 0u);
    };
    log.Mark();
    EXPECT_FALSE(text.IsLive());
    EXPECT_FALSE(video.IsLive());
    callAll();
    EXPECT_EQ(log.Since(), absent);
    EXPECT_TRUE(calls.Take().isEmpty());

    room->InitQZRoom(&user, &course, &roomDescriptor);
    calls.Take();
    EXPECT_TRUE(text.IsLive());
    EXPECT_TRUE(video.IsLive());
    // The old handles work again without being fetched anew, and the calls land in the parts made
    // by the second InitQZRoom.
    text->HideUser(8, true);
    EXPECT_EQ(video->GetPreviewWnd(5), 0xbeefu);
    EXPECT_EQ(calls.Take(), (QStringList{"HideUser(8,true)", "GetPreviewWnd(5)"}));

    // From here on the handles outlive the room object, so calling them must not depend on it.
    room.reset();
    ASSERT_TRUE(FinishRoomEnds(20000));
    calls.Take();
    // Set after the room's end is done, so that the lines of the teardown do not mix with those of
    // the late calls.
    log.Mark();
    callAll();
    EXPECT_EQ(log.Since(), absent);
    EXPECT_TRUE(calls.Take().isEmpty());
}

// Screen facts of a desktop of a given size and pixel ratio.
class FixedScreen final : public IScreenFacts
{
public:
    FixedScreen(int w, int h, float ratio) : m_w(w), m_h(h), m_ratio(ratio) {}
    QZWindowHandle DesktopWindow() override { return 0xD; }
    // Handles other than the desktop's 0xD get 802x603. Neither number is a multiple of four,
    // which makes the rounding of a window's size visible.
    bool ClientSize(QZWindowHandle window, int& width, int& height) override
    {
        width = window == 0xD ? m_w : 802;
        height = window == 0xD ? m_h : 603;
        return true;
    }
    float DevicePixelRatio() override { return m_ratio; }

private:
    int m_w;
    int m_h;
    float m_ratio;
};

// Puts the settings into one line, so a single comparison covers them and a failure shows them
// together. Qt reads %10 as marker ten, not as %1 followed by a zero.
QString Describe(const SCaptureParam& p)
{
    return QStringLiteral("win=%1 %2,%3 %4x%5 dst=%6x%7 cursor=%8 fps=%9 share=%10")
        .arg(p.winId)
        .arg(p.x)
        .arg(p.y)
        .arg(p.w)
        .arg(p.h)
        .arg(p.dst_w)
        .arg(p.dst_h)
        .arg(p.cursor)
        .arg(p.fps)
        .arg(p.share);
}

TEST_F(Operations_, CaptureSizesComeFromTheScreenAndTheRoomKindNeverFromTheArguments)
{
    struct Case
    {
        int style;
        int w;
        int h;
        float ratio;
        const char* screen;
    };
    // Style 1 ignores the desktop's size and scales 960x720 by the pixel ratio: 1.25 gives
    // 1200x900 and 1.5 gives 1440x1080. Style 2 ignores the ratio and rounds the desktop down to
    // multiples of four, so 1366x766 becomes 1364x764, with a fixed target of 1280x720. The window
    // number 13 is the desktop handle 0xD.
    const Case cases[] = {
        {1, 3000, 2000, 1.25f, "win=13 0,0 1200x900 dst=1200x900 cursor=1 fps=5 share=1"},
        {1, 800, 600, 1.5f, "win=13 0,0 1440x1080 dst=1440x1080 cursor=1 fps=5 share=1"},
        {2, 1366, 768, 1.0f, "win=13 0,0 1364x768 dst=1280x720 cursor=1 fps=5 share=1"},
        {2, 1366, 766, 2.0f, "win=13 0,0 1364x764 dst=1280x720 cursor=1 fps=5 share=1"},
    };
    for (const Case& c : cases) {
        SetRoomScreenFacts(QSharedPointer<FixedScreen>::create(c.w, c.h, c.ratio));
        FakeCourse course(c.style, 50);
        ServiceQZRoom room;
        room.InitQZRoom(&user, &course, &roomDescriptor);
        room.SetCaptureSize(1, 1);
        const QString first = Describe(*screen.toStrongRef()->last);
        // Asks again with very different numbers. The same settings must come out, which shows
        // that the arguments have no effect.
        room.SetCaptureSize(4000, 3000);
        EXPECT_EQ(first, c.screen);
        EXPECT_EQ(Describe(*screen.toStrongRef()->last), first);
    }
    SetRoomScreenFacts(QSharedPointer<FixedScreen>::create(1366, 768, 1.0f));
    FakeCourse course(2, 51);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &course, &roomDescriptor);
    // The handle 0x77 is 119, and its 802x603 is rounded down to 800x600. The arguments 1 and 1
    // are ignored here too.
    room.SetWindowCaptureSize(1, 1, 0x77);
    EXPECT_EQ(Describe(*window.toStrongRef()->last),
              "win=119 0,0 800x600 dst=1280x720 cursor=1 fps=8 share=0");
    room.SetWindowCaptureSize(1, 1, 0);
    EXPECT_EQ(Describe(*window.toStrongRef()->last), "win=0 0,0 0x0 dst=1280x720 cursor=1 fps=5 share=0");
    // Here the arguments do count: position, size and target size pass through unchanged, without
    // rounding even for 3x4.
    room.SetCaptureRect(0x9, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(Describe(*courseware.toStrongRef()->last), "win=9 1,2 3x4 dst=5x6 cursor=0 fps=4 share=1");
    // Removes the fixed screen, so that it does not stay set after this test.
    SetRoomScreenFacts({});
    ASSERT_TRUE(FinishRoomEnds(20000)); // the table's rooms
    calls.Take();
    log.Mark();
    ServiceQZRoom idle;
    idle.SetCaptureSize(1, 1);
    idle.SetWindowCaptureSize(1, 1, 2);
    idle.SetCaptureRect(1, 1, 1, 1, 1, 1, 1);
    idle.setCaptureRender(nullptr);
    // The constructor's line is the only one: without a capture source the four setters do nothing
    // and report nothing.
    EXPECT_EQ(log.Since(), QStringList{"ServiceQZRoom::ServiceQZRoom|[Info] "});
}

class CountingRender final : public ICaptureRender
{
public:
    // Keeps only the time stamps, which is enough to see that frames arrive once and in order.
    void OnCaptureFrame(const QSharedPointer<SVideoFrame>& frame) override { stamps << frame->timestampMs; }
    QList<qint64> stamps;
};

TEST_F(Operations_, CaptureRenderReceivesTheScreenSharingFrames)
{
    FakeCourse course(2, 52);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &course, &roomDescriptor);
    CountingRender render;
    room.setCaptureRender(&render);
    auto source = screen.toStrongRef();
    // setCaptureRender must have put a callback on the screen source. The test then calls that
    // callback itself, in place of a real capture.
    ASSERT_TRUE(source->frameCallback);
    for (qint64 t : {10, 20, 30}) {
        auto frame = QSharedPointer<SVideoFrame>::create();
        frame->timestampMs = t;
        source->frameCallback(frame);
    }
    EXPECT_EQ(render.stamps, (QList<qint64>{10, 20, 30}));
    // The cast gives the interface pointer of the same object, so this compares identity with what
    // the room hands out.
    EXPECT_EQ(room.getCaptureVideoSource(), static_cast<ICaptureExtendVideoSource*>(source.data()));
}

} // namespace
