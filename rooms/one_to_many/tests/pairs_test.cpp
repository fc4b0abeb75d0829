// The room's feature pairs in the real dialog on the offscreen platform:
// the tiles after an engine switch, the big video's entry, the chat's mark
// and small window, the hand-up, the student's microphone and the
// teacher's mute-all. Class messages are read from the signalling
// library's recording managers.
#include "Chat1VMv.h"
#include "HandUp1VMv.h"
#include "Media1VMv.h"
#include "Microphone1VMv.h"
#include "Room1VMvFixture.h"
#include "UserControlWidget.h"
#include "VideoWallTeacher1VMv.h"
#include "bus/BroadcastSignalManager.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/FakeMediaManager.h"
#include "helpers/LogLines.h"
#include "helpers/RoutingArea.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/SmallChatWindow.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace room1vmvtest;

namespace {

// The recorders go into the signalling library's slots before any test of
// this binary starts the library.
class RecordersFirst final : public ::testing::Environment
{
public:
    void SetUp() override { svcfacadetest::InstallRecordingClassManagers(); }
};
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS, which is when SetUp
// runs. GoogleTest takes ownership of the environment, so it must not be deleted here; the pointer
// exists only to give the call a place at namespace scope.
[[maybe_unused]] const ::testing::Environment* const kRecordersFirst =
    ::testing::AddGlobalTestEnvironment(new RecordersFirst);

// One recorder serves the whole binary, so messages from an earlier test or from opening a room
// stay in it until cleared. Tests call ClearRecorder right before the step they measure.
svcfacadetest::RecordingClassMgr* Recorder()
{
    return svcfacadetest::RecordingClass();
}

// Empties just the two storage lists that Writes, Removals and ClassIdOfWrites read; anything else
// the recorder holds is left alone.
void ClearRecorder()
{
    Recorder()->AddConsistentStorageSeen.clear();
    Recorder()->DelConsistentStorageSeen.clear();
}

// "key=value" of every storage write, in order, and the removed keys.
QStringList Writes()
{
    // Messages and their items are flattened into one list, so two items in one message look the
    // same as two messages with one item. The tests therefore fix the order of the writes but not
    // how they are batched.
    QStringList writes;
    for (const AddConsistentStorage_C2S& sent : Recorder()->AddConsistentStorageSeen) {
        for (const KeyValue& item : sent.items) {
            writes << QString::fromStdWString(item.key) + QLatin1Char('=') +
                          QString::fromStdWString(item.value);
        }
    }
    return writes;
}

QStringList Removals()
{
    // Flattened in sending order like Writes. Removals and writes are kept apart, so the order
    // between a write and a removal can't be checked from these lists.
    QStringList keys;
    for (const DelConsistentStorage_C2S& sent : Recorder()->DelConsistentStorageSeen) {
        for (const std::wstring& key : sent.keys) {
            keys << QString::fromStdWString(key);
        }
    }
    return keys;
}

// Looks at the last write only, and gives 0 when nothing was written. It is checked next to
// Writes, which shows that there was a write to look at.
quint64 ClassIdOfWrites()
{
    return Recorder()->AddConsistentStorageSeen.empty()
               ? 0
               : static_cast<quint64>(Recorder()->AddConsistentStorageSeen.back().classId);
}

// A tile that records what the room asks of it.
class RecordingTile final : public FakeMediaManager
{
public:
    quint64 uid = 0;
    // Not added to calls, so the lists hold only what the room asks the tile to do, not how often
    // it looks up the user.
    quint64 GetUID() override { return uid; }
    // A bool goes through arg as an integer, so true is recorded as "OpenVideo(1)" and false as
    // "OpenVideo(0)". The expected lists are written in that form.
    void OpenVideo(bool publish) override { calls << QStringLiteral("OpenVideo(%1)").arg(publish); }
    void SubscribeVideo(bool on) override { calls << QStringLiteral("SubscribeVideo(%1)").arg(on); }
    void SetClearBeautifyVisible(bool on) override
    {
        calls << QStringLiteral("SetClearBeautifyVisible(%1)").arg(on);
    }
    void SetRecordVisible(bool on) override { calls << QStringLiteral("SetRecordVisible(%1)").arg(on); }
    void SetMicButtonVisible(bool on) override { calls << QStringLiteral("SetMicButtonVisible(%1)").arg(on); }
    void SetZoomButtonVisible(bool on) override
    {
        calls << QStringLiteral("SetZoomButtonVisible(%1)").arg(on);
    }
};

// Puts the recording tile in the place where the model would look up its own tile manager, so the
// model's decisions can be read without a real media window.
class TileUnderTest final : public ModelMedia1VMv
{
public:
    // The user id is copied out of the tile here, so tile->uid has to be set before the model is
    // built. The pointer is not owned: the tile must be declared before the model in the test, so
    // that it is destroyed after it.
    TileUnderTest(const RoomContext* context, RecordingTile* tile)
        : ModelMedia1VMv(context, tile->uid, QStringLiteral("above_mediawindow")), m_tile(tile)
    {
    }

protected:
    IMediaManager* TileManager() const override { return m_tile; }

private:
    RecordingTile* m_tile;
};

// Takes over the base constructors and makes the two send methods public, so the test can call
// them directly instead of going through the view.
class BigVideoUnderTest final : public ModelBigVideo1VMv
{
public:
    using ModelBigVideo1VMv::ModelBigVideo1VMv;
    using ModelBigVideo1VMv::SendStudentRestoreBigVideo;
    using ModelBigVideo1VMv::SendStudentZoomInBigVideo;
};

class ChatUnderTest final : public ModelChat1VMv
{
public:
    using ModelChat1VMv::ModelChat1VMv;
};

} // namespace

TEST(Room1VMvMedia, TheTilesAfterAnEngineSwitch)
{
    // The comparison is of whole lists, so both the set of calls and their order are fixed: the
    // video is opened first, then the four tool buttons are shown.
    const QStringList teacherOwn = {"OpenVideo(1)", "SetClearBeautifyVisible(1)", "SetRecordVisible(1)",
                                    "SetMicButtonVisible(1)", "SetZoomButtonVisible(1)"};
    const struct
    {
        // Role 1 is the teacher and 0 a student. Role, own user and the tile's user together
        // choose the calls: a student opens the own tile but subscribes to the teacher's, while
        // the teacher does nothing for a student's tile.
        int role;
        quint64 user;
        quint64 tileUser;
        // 0 means the switch worked. With 7 even the combinations that act on 0 must leave the
        // tile untouched, which is why three of them are repeated with it.
        unsigned long result;
        QStringList calls;
    } cases[] = {
        {1, kTeacher, kTeacher, 0, teacherOwn},
        {1, kTeacher, kStudent, 0, {}},
        {0, kStudent, kStudent, 0, {"OpenVideo(1)"}},
        {0, kStudent, kTeacher, 0, {"SubscribeVideo(1)"}},
        // A consultant is no teacher: the teacher's tile subscribes again.
        {64, 30001, kTeacher, 0, {"SubscribeVideo(1)"}},
        {1, kTeacher, kTeacher, 7, {}},
        {0, kStudent, kStudent, 7, {}},
        {0, kStudent, kTeacher, 7, {}},
    };
    for (const auto& c : cases) {
        // A new room, tile and model for each case, so calls from one case can't show up in the
        // next.
        Room room(c.role, c.user);
        RecordingTile tile;
        tile.uid = c.tileUser;
        TileUnderTest model(room.context.get(), &tile);
        // The mode and the SDK type are fixed at 0 throughout; only the result differs between
        // cases.
        model.OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(0), c.result);
        EXPECT_EQ(tile.calls, c.calls) << c.role << " " << c.tileUser << " " << c.result;
    }
}

TEST(Room1VMvMedia, OnlyTheTeacherWritesTheBigVideoEntry)
{
    // The three roles other than 1 all run with the student's uid. They get exactly the same three
    // calls as the teacher, so the difference in what is sent comes from who is in the room, not
    // from what is called.
    for (const int role : {1, 0, 64, 176}) {
        Room room(role, role == 1 ? kTeacher : kStudent);
        BigVideoUnderTest model(room.context.get(), QStringLiteral("above_mediawindow"));
        ClearRecorder();
        model.SendStudentZoomInBigVideo(0);
        model.SendStudentRestoreBigVideo(0);
        // Each client hears of the teacher's leaving, but only the teacher's own client may send
        // the removal. Otherwise every student in the class would send one too.
        model.OnTeacherLeaveRoom(Member(kTeacher, 1));
        if (role == 1) {
            // The key ends in its underscore with no user id after it: there is one big video
            // entry for the class, so zooming in and restoring overwrite the same key with 1 and
            // 0.
            EXPECT_EQ(Writes(), QStringList({"teacher_big_video_=1", "teacher_big_video_=0"}));
            EXPECT_EQ(ClassIdOfWrites(), room.course.GetCourseKey());
            EXPECT_EQ(Removals(), QStringList({"teacher_big_video_"}));
        } else {
            EXPECT_TRUE(Writes().isEmpty()) << role;
            EXPECT_TRUE(Removals().isEmpty()) << role;
        }
    }
}

TEST(Room1VMvChat, LinesNotSeenYetMarkTheButtonAndTheTeachersPopAboveTheBar)
{
    // Sender, history, expected mark, expected small window. A line held
    // while its writer was away comes as history: not seen here, so new.
    const struct
    {
        // The mark depends on the line not being one's own, the small window on the writer being
        // the teacher. So 20002 gives a mark without a window, and the student's own line coming
        // back as history gives neither.
        quint64 sender;
        bool history;
        bool mark;
        bool window;
    } cases[] = {
        {kTeacher, false, true, true}, {20002, false, true, false},    {kTeacher, true, true, true},
        {20002, true, true, false},    {kStudent, true, false, false},
    };
    for (const auto& c : cases) {
        Room room(0, kStudent);
        room.Open();
        // Moved away from the screen's origin so that global and local coordinates differ. At 0,0
        // a small window placed with the wrong kind of coordinates could still pass.
        room.dialog->move(300, 40);
        // isVisible is true only when all parents are shown too, so the dialog must be shown
        // before the buttons are checked.
        room.dialog->show();
        auto* model = room.Model<ModelChat1VMv>();
        auto* view = room.View<ViewChat1VMv>();
        ASSERT_NE(model, nullptr);
        ASSERT_NE(view, nullptr);
        model->OnTeacherEnterRoom(Member(kTeacher, 1, QStringLiteral("Tea Cher")));
        model->OnRecvTextMessage(c.sender, QStringLiteral("someone"), c.sender == kTeacher ? 1 : 0, 0,
                                 QStringLiteral("hello"), QString(), c.history);
        // The mark is not a state of one button: two buttons share the job, and exactly one of
        // them is visible at a time.
        auto* plain = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog"));
        auto* marked = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog1"));
        EXPECT_EQ(marked->isVisible(), c.mark) << c.sender << " " << c.history;
        EXPECT_EQ(plain->isVisible(), !c.mark);
        // May be null when no line has called for the window, so null and hidden both count as not
        // shown.
        SmallChatWindow* tip = view->GetSmallChatWindow();
        EXPECT_EQ(tip != nullptr && tip->isVisible(), c.window) << c.sender << " " << c.history;
        if (c.window) {
            const QWidget* bar = room.dialog->ControlBar();
            // The window is 56 high and sits 56 above the bar's top left corner, so its lower edge
            // touches the bar. With the bar at global y 640 it would start at y 584.
            EXPECT_EQ(tip->size(), QSize(room.dialog->GetMiddleFrameRect().width(), 56));
            EXPECT_EQ(tip->pos(), bar->mapToGlobal(QPoint(0, 0)) - QPoint(0, 56));
        }
        if (c.mark) {
            // Opening the chat counts as having seen the lines, so the plain button comes back.
            marked->click();
            EXPECT_FALSE(marked->isVisible());
            EXPECT_TRUE(plain->isVisible());
        }
    }
}

TEST(Room1VMvChat, AnotherRoomWindowOnlyLogs)
{
    Room room(0, kStudent);
    BareRoomDialog bare(room.context.get());
    ViewChat1VMv view(room.context.get(), QString(), QStringLiteral("1VNmulti"), true);
    // Created after the view, so the count covers the call that follows and not the set-up.
    LogLines log;
    view.ShowMessageTipWindow(QStringLiteral("hello"), QStringLiteral("Tea Cher"), 1);
    EXPECT_EQ(log.Count(QStringLiteral("room dialog is  null")), 1);
    // The log line is not an early exit: the small window is still created and shown when the
    // room's dialog is not of the kind the view looks for.
    ASSERT_NE(view.GetSmallChatWindow(), nullptr);
    EXPECT_TRUE(view.GetSmallChatWindow()->isVisible());
}

namespace {

// An opened student room with the hand-up view, its check box and two listeners on the bridge. The
// wall listener plays the video wall's part by answering from onWall, and the hand listener keeps
// each raise or lowering it hears.
struct HandUpRoom
{
    Room room{0, kStudent};
    ViewHandUp* view = nullptr;
    ImageCheckBox* box = nullptr;
    // Read when the signal arrives, not when the connection is made, so a test can change it at
    // any time before the click.
    bool onWall = false;
    QList<bool> raised;
    QMetaObject::Connection wallAnswer;
    QMetaObject::Connection handSignal;

    HandUpRoom()
    {
        room.Open();
        room.dialog->show();
        view = room.View<ViewHandUp>();
        box = room.dialog->findChild<ImageCheckBox*>(QStringLiteral("ControlOptionHandup"));
        // The answer comes back through the reference argument. That works because a lambda
        // connected without a receiver object runs directly inside the emit, so the asker can read
        // the value as soon as emit returns.
        wallAnswer = QObject::connect(RoomBridge::GetInstance(), &RoomBridge::signalIsUserVideoWall,
                                      [this](quint64, bool& on) { on = onWall; });
        handSignal = QObject::connect(RoomBridge::GetInstance(), &RoomBridge::signalUserHandUp,
                                      [this](quint64 uid, bool up) {
                                          EXPECT_EQ(uid, kStudent);
                                          raised << up;
                                      });
        // Last in the constructor, so that whatever opening the room sent is not counted as the
        // test's.
        ClearRecorder();
    }
    // The bridge is a singleton that outlives this struct and both lambdas hold this. Without
    // disconnecting, the next test's signals would call into a destroyed object. The body runs
    // before the room member is destroyed, so closing the room no longer reaches the lambdas
    // either.
    ~HandUpRoom()
    {
        QObject::disconnect(wallAnswer);
        QObject::disconnect(handSignal);
    }
};

} // namespace

TEST(Room1VMvHandUp, RaisedOnOrOffTheWallAndLoweredUnderTheSameKey)
{
    // The student's uid is both the end of the key and the value stored under it, so raising and
    // lowering always meet in one entry per student.
    const QString key = QStringLiteral("handup_%1").arg(kStudent);
    // On the wall, or off it with the microphone closed (class right 1).
    for (const bool onWall : {false, true}) {
        HandUpRoom h;
        ASSERT_NE(h.view, nullptr);
        ASSERT_NE(h.box, nullptr);
        EXPECT_EQ(h.view->Popup(), nullptr) << "no raised hand's window before the first raise";
        h.onWall = onWall;
        if (!onWall) {
            // The right works as a ban: the bit set means the microphone is closed. Without it the
            // raise off the wall would be refused, as the next test shows.
            h.room.context->GetRoomMembers()->AddUserClassRight(kStudent, CLASS_USER_RIGHT_MIC);
        }
        h.box->click();
        EXPECT_EQ(Writes(), QStringList({key + QLatin1Char('=') + QString::number(kStudent)})) << onWall;
        EXPECT_EQ(ClassIdOfWrites(), h.room.course.GetCourseKey());
        EXPECT_EQ(h.raised, QList<bool>({true}));
        // While the hand is up the box stays checked but can't be clicked, so a second click can't
        // send the entry twice. Lowering enables it again.
        EXPECT_FALSE(h.box->isEnabled());
        EXPECT_TRUE(h.box->isChecked());
        // On the wall the raise is stored just the same, but the popup is left out.
        EXPECT_EQ(h.view->Popup() != nullptr && h.view->Popup()->isVisible(), !onWall);
        if (!onWall) {
            EXPECT_EQ(h.view->Popup()->pos(), h.box->mapToGlobal(QPoint(0, 0)) + QPoint(36, -48));
        }
        // The timer runs for both kinds of raise, so it must not depend on the popup being there.
        EXPECT_TRUE(h.view->HandUpTimer()->isActive());
        EXPECT_EQ(h.view->HandUpTimer()->interval(), ViewHandUp::kHandUpMs);

        // Lowers the hand through the slot directly instead of waiting for kHandUpMs to run out.
        h.view->SlotHandUpWidgetClose();
        EXPECT_EQ(Removals(), QStringList({key}));
        EXPECT_FALSE(h.box->isChecked());
        EXPECT_TRUE(h.box->isEnabled());
        EXPECT_FALSE(h.view->Popup() != nullptr && h.view->Popup()->isVisible());
        EXPECT_FALSE(h.view->HandUpTimer()->isActive());

        // Leaving while raised removes the entry; once lowered, nothing more.
        ClearRecorder();
        // A second raise in the same room also shows that lowering put everything back: the box
        // can be clicked and the entry is written again, or there would be nothing for the leave
        // to remove.
        h.box->click();
        h.view->UnInitView();
        EXPECT_EQ(Removals(), QStringList({key}));
        EXPECT_FALSE(h.view->HandUpTimer()->isActive());
        ClearRecorder();
        h.view->UnInitView();
        EXPECT_TRUE(Removals().isEmpty());
    }
}

TEST(Room1VMvHandUp, AnOpenMicrophoneOffTheWallIsRefused)
{
    HandUpRoom h;
    ASSERT_NE(h.box, nullptr);
    // No class right is added and onWall stays false, so the microphone counts as open and the
    // student can simply speak.
    h.box->click();
    EXPECT_TRUE(Writes().isEmpty());
    EXPECT_TRUE(h.raised.isEmpty());
    // Differs from an accepted raise, where the box is disabled. Here it stays enabled but
    // checked, and the running timer is what later brings it back.
    EXPECT_TRUE(h.box->isEnabled());
    EXPECT_TRUE(h.box->isChecked());
    EXPECT_EQ(h.view->Popup(), nullptr) << "no raised hand's window for a refused raise";
    EXPECT_TRUE(h.view->HandUpTimer()->isActive());
    // The close slot sends the removal without asking whether a raise was stored, while UnInitView
    // sends it only for a raise that was.
    h.view->SlotHandUpWidgetClose();
    EXPECT_FALSE(h.box->isChecked());
    // The removal still goes out.
    EXPECT_EQ(Removals(), QStringList({QStringLiteral("handup_%1").arg(kStudent)}));
    // A refused hand wrote nothing for the leave to remove.
    ClearRecorder();
    h.box->click();
    h.view->UnInitView();
    EXPECT_TRUE(Removals().isEmpty());
}

namespace {

// An opened room with the student microphone pair, listening for microphone signals. The default
// is a student's client; with role 1 the same pair is tried on the teacher's.
struct MicRoom
{
    Room room;
    ViewMicStudentMe1VMv* view = nullptr;
    ModelMicStudentMe1VMv* model = nullptr;
    QList<QPair<quint64, bool>> micSignals;
    QMetaObject::Connection micState;

    explicit MicRoom(int role = 0, quint64 uid = kStudent) : room(role, uid)
    {
        room.Open();
        room.dialog->show();
        view = room.View<ViewMicStudentMe1VMv>();
        model = room.Model<ModelMicStudentMe1VMv>();
        micState = QObject::connect(RoomBridge::GetInstance(), &RoomBridge::signalUpdateUserMicState,
                                    [this](quint64 uid, bool open) {
                                        micSignals.append({uid, open});
                                    });
        // Opening the room may already have touched the media service and the storage, so both
        // records start empty from here.
        room.service->calls.clear();
        ClearRecorder();
    }
    ~MicRoom() { QObject::disconnect(micState); }

    // Plays a lock entry arriving from the server: uid is whose microphone it names, writer is who
    // stored it, and "1" locks while "0" releases. It goes through a routing area, so the rule
    // about who may write the key applies as well.
    void Lock(const QString& value, quint64 uid = kStudent, quint64 writer = kTeacher)
    {
        RoutingArea route(room.context.get(), model);
        route.StorageKey(QStringLiteral("micDisabledByTeaFlag_"))
            .Storage(writer, QStringLiteral("micDisabledByTeaFlag_%1").arg(uid), value);
    }
    int Notices() const
    {
        // Notices are counted as children of the button and add up over a test: one after the
        // first refused click, two after the second. Without a button the count is 0.
        return view->Button() ? view->Button()->findChildren<NoticeTipWidget*>().size() : 0;
    }
    // Always asks for kStudent, whatever user the room was built with.
    unsigned long Rights() const { return room.context->GetRoomMembers()->GetUserClassRight(kStudent); }
};

// Opening the microphone gives kOn then kUnmute, closing gives kOff then kMute, and the tests
// check that order. arg writes the numbers in decimal, so a failing comparison prints them that
// way and not in hex.
const QString kOn = QStringLiteral("SetVolume(0,%1)").arg(0x7EFFFFFF);
const QString kUnmute = QStringLiteral("SetVolume(0,%1)").arg(0x7FFFFFFE);
const QString kOff = QStringLiteral("SetVolume(0,%1)").arg(0x7EFFFFFE);
const QString kMute = QStringLiteral("SetVolume(0,%1)").arg(0x7FFFFFFF);

} // namespace

TEST(Room1VMvMicrophone, TheTeachersLockAndTheStudentsClicks)
{
    MicRoom m;
    ASSERT_NE(m.view, nullptr);
    ASSERT_NE(m.view->Button(), nullptr);
    EXPECT_TRUE(m.view->Button()->isVisible());
    // Fresh: closed and locked; a click shows the notice, stores nothing.
    m.view->Button()->click();
    EXPECT_EQ(m.Notices(), 1);
    EXPECT_TRUE(Writes().isEmpty());

    // Entries that do not count: another member's uid, a student's write,
    // an empty value, a key whose number is none, another key.
    m.Lock(QStringLiteral("0"), 20002);
    m.Lock(QStringLiteral("0"), kStudent, 20002);
    m.Lock(QString());
    for (const char* key :
         {"micDisabledByTeaFlag_x20001", "micDisabledByTeaFlag_", "micDisabledByMeFlag_20001"}) {
        // Calls the model directly with the right class, the teacher as writer and a valid value,
        // so the key alone can be the reason for ignoring the entry.
        m.model->OnConsistentStorageNotify(m.room.course.GetCourseKey(), 0, kTeacher,
                                           QString::fromLatin1(key), QStringLiteral("0"));
    }
    EXPECT_FALSE(m.view->IsMicrophoneOpen());
    EXPECT_TRUE(m.view->IsLockedByTeacher());
    // Filtered by name because the service also records other calls, which are of no interest
    // here.
    EXPECT_TRUE(m.room.service->calls.filter(QStringLiteral("SetVolume")).isEmpty());

    // The teacher's release opens the microphone.
    m.Lock(QStringLiteral("0"));
    EXPECT_TRUE(m.view->IsMicrophoneOpen());
    EXPECT_FALSE(m.view->IsLockedByTeacher());
    EXPECT_EQ(m.room.service->calls.filter(QStringLiteral("SetVolume")), QStringList({kOn, kUnmute}));
    EXPECT_EQ(m.view->Button()->toolTip(), QStringLiteral("#CLOSE_MIC"));
    // The release also clears the bit in the class rights, matching its meaning of a closed
    // microphone.
    EXPECT_EQ(m.Rights() & CLASS_USER_RIGHT_MIC, 0u);

    // Open and free: a click closes it and stores "1", the next opens it
    // and stores "0".
    m.room.service->calls.clear();
    m.view->Button()->click();
    m.view->Button()->click();
    // The student's own choice has a key of its own, apart from the teacher's lock, so a click
    // never overwrites what the teacher stored.
    const QString own = QStringLiteral("micDisabledByMeFlag_%1").arg(kStudent);
    EXPECT_EQ(Writes(), QStringList({own + "=1", own + "=0"}));
    EXPECT_EQ(ClassIdOfWrites(), m.room.course.GetCourseKey());
    // The list has not been cleared since MicRoom connected, so it also shows that the teacher's
    // release above sent no such signal: only the student's own clicks do.
    EXPECT_EQ(m.micSignals, (QList<QPair<quint64, bool>>{{kStudent, false}, {kStudent, true}}));
    EXPECT_EQ(m.room.service->calls.filter(QStringLiteral("SetVolume")),
              QStringList({kOff, kMute, kOn, kUnmute}));

    // The own tile's microphone button toggles the same way, whatever it
    // passes.
    emit RoomBridge::GetInstance()->signalOperateUserMic(kStudent, true);
    EXPECT_FALSE(m.view->IsMicrophoneOpen());
    // Another user's request must leave the state alone. The microphone is closed at this point,
    // so a wrongly accepted toggle would show up as open.
    emit RoomBridge::GetInstance()->signalOperateUserMic(20002, true);
    EXPECT_FALSE(m.view->IsMicrophoneOpen());
    emit RoomBridge::GetInstance()->signalOperateUserMic(kStudent, false);
    EXPECT_TRUE(m.view->IsMicrophoneOpen());

    // The teacher's lock closes it: picture, input, class right; clicks
    // show the notice again. A second lock only logs.
    m.room.service->calls.clear();
    m.Lock(QStringLiteral("1"));
    EXPECT_FALSE(m.view->IsMicrophoneOpen());
    EXPECT_TRUE(m.view->IsLockedByTeacher());
    EXPECT_EQ(m.room.service->calls.filter(QStringLiteral("SetVolume")), QStringList({kOff, kMute}));
    EXPECT_EQ(m.view->Button()->toolTip(), QStringLiteral("#OPEN_MIC"));
    EXPECT_NE(m.Rights() & CLASS_USER_RIGHT_MIC, 0u);
    LogLines log;
    m.Lock(QStringLiteral("1"));
    EXPECT_EQ(log.Count(QStringLiteral("Mute all is opened!")), 1);
    ClearRecorder();
    m.view->Button()->click();
    // The second notice proves the click was refused again, and the empty writes that a refused
    // click stores nothing under the student's own key.
    EXPECT_EQ(m.Notices(), 2);
    EXPECT_TRUE(Writes().isEmpty());

    // A value that is no number releases.
    m.Lock(QStringLiteral("on"));
    EXPECT_TRUE(m.view->IsMicrophoneOpen());
}

TEST(Room1VMvMicrophone, ATeachersOwnTileRequestIsNotTheStudentViews)
{
    MicRoom m(1, kTeacher);
    ASSERT_NE(m.view, nullptr);
    // The teacher sees no student's microphone button.
    EXPECT_TRUE(m.view->Button() == nullptr || !m.view->Button()->isVisible());
    // The uid is the room's own user, so the check on the uid alone would let this through. What
    // must stop it is that the user is not a student.
    emit RoomBridge::GetInstance()->signalOperateUserMic(kTeacher, true);
    EXPECT_EQ(m.Notices(), 0);
    EXPECT_TRUE(Writes().isEmpty());
}

TEST(Room1VMvMuteAll, EveryGroupThenEveryStudentOnceInOrder)
{
    Room room(1, kTeacher);
    // Student 3 is in both groups, 9 is in a group and in the room, 12 is only in the room and 5
    // only in a group. Together they cover each way of being listed, once and twice.
    room.course.AddGroup(1, QStringLiteral("A"), {5, 3});
    room.course.AddGroup(2, QStringLiteral("B"), {3, 9});
    room.Open();
    room.dialog->show();
    RoomMembers* members = room.context->GetRoomMembers();
    for (quint64 uid : {9, 12}) {
        members->AddMember(Member(uid, 0));
    }
    QList<QPair<quint64, bool>> micSignals;
    const auto connection = QObject::connect(RoomBridge::GetInstance(), &RoomBridge::signalUpdateUserMicState,
                                             [&](quint64 uid, bool open) {
                                                 micSignals.append({uid, open});
                                             });
    ClearRecorder();
    auto* button = room.dialog->findChild<ImageColorButton*>(QStringLiteral("ControlButtonMuteMicAll"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    button->click();
    QObject::disconnect(connection);
    // Groups come first, then the union of group students and members in the room, sorted by uid:
    // {5, 3}, {3, 9} and {9, 12} become 3, 5, 9, 12. The sort is numeric, as 12 after 9 shows, and
    // the class flag closes the list.
    EXPECT_EQ(Writes(), QStringList({"groupMuteFlag_1=1", "groupMuteFlag_2=1", "micDisabledByTeaFlag_3=1",
                                     "micDisabledByTeaFlag_5=1", "micDisabledByTeaFlag_9=1",
                                     "micDisabledByTeaFlag_12=1", "classMuteFlag=0"}));
    EXPECT_EQ(ClassIdOfWrites(), room.course.GetCourseKey());
    EXPECT_EQ(micSignals, (QList<QPair<quint64, bool>>{{3, false}, {5, false}, {9, false}, {12, false}}));
    // The right is set for 3 and 5 as well, although they were never added as members of the room.
    for (quint64 uid : {3, 5, 9, 12}) {
        EXPECT_NE(members->GetUserClassRight(uid) & CLASS_USER_RIGHT_MIC, 0u) << uid;
    }
    EXPECT_FALSE(room.dialog->findChildren<Toast*>().isEmpty());
}

TEST(Room1VMvMuteAll, ACourseWithoutGroupsMutesItsVirtualGroup)
{
    Room room(1, kTeacher);
    // There are no groups and no students here, so the virtual group takes the groups' place and
    // no per-student lock is written between it and the class flag.
    room.course.SetVirtualGroup(77);
    room.Open();
    ClearRecorder();
    // click() also works on a button that isn't visible, so the dialog need not be shown.
    room.dialog->findChild<ImageColorButton*>(QStringLiteral("ControlButtonMuteMicAll"))->click();
    EXPECT_EQ(Writes(), QStringList({"groupMuteFlag_77=1", "classMuteFlag=0"}));
}

TEST(Room1VMvWall, TheTeachersWallGivesAndTakesTheMicrophoneAndLocksNobodyForTheOwnButton)
{
    Room room(1, kTeacher);
    room.Open();
    auto* wall = room.Model<ModelVideoWallTeacher1VMv>();
    ASSERT_NE(wall, nullptr);
    ClearRecorder();
    // The stored flag says disabled, so the value is the reverse of the argument: enabling writes
    // 0 and disabling writes 1.
    wall->EnableUserMic(kStudent, true);
    wall->EnableUserMic(kStudent, false);
    EXPECT_EQ(Writes(), QStringList({QStringLiteral("micDisabledByTeaFlag_%1=0").arg(kStudent),
                                     QStringLiteral("micDisabledByTeaFlag_%1=1").arg(kStudent)}));
    ClearRecorder();
    wall->slotOperateUserMic(kTeacher, false);
    EXPECT_TRUE(Writes().isEmpty());
    // The teacher's own tile on and off the wall locks nobody: every
    // client would take a lock of the teacher's uid for the teacher's
    // microphone.
    wall->EnableUserMic(kTeacher, true);
    wall->EnableUserMic(kTeacher, false);
    EXPECT_TRUE(Writes().isEmpty());
    // A group nobody has places nothing.
    wall->OnGroupVideoWall(9999, true);
    EXPECT_EQ(wall->GetCurrentWallVideoCount(), 0);
}

TEST(Room1VMvWall, LocksAndCamerasOnTheWallCountOnlyFromATeacher)
{
    Room room(0, kStudent);
    room.Open();
    auto* wall = room.Model<ModelVideoWall1VMv>();
    ASSERT_NE(wall, nullptr);
    LogLines log;
    RoutingArea route(room.context.get(), wall);
    // The routing area passes on only the prefixes it was told of, so all four are named before
    // the first entry is sent.
    for (const char* prefix : {"videoDisabledFlag_", "micDisabledByTeaFlag_", "handup_", "penColor_"}) {
        route.StorageKey(QString::fromLatin1(prefix));
    }
    // An ordinary student, neither the teacher nor the one the locks are about.
    const quint64 classmate = kStudent + 1;
    route.Storage(classmate, QStringLiteral("videoDisabledFlag_%1").arg(kStudent), QStringLiteral("1"));
    route.Storage(classmate, QStringLiteral("micDisabledByTeaFlag_%1").arg(kStudent), QStringLiteral("1"));
    // The log is kept for the whole test, so the counts add up: 2 after the locks, 4 after the
    // hand and the pen colour, and still 4 when an entry gets past the writer rule.
    EXPECT_EQ(log.Count(QStringLiteral("refused: not a writer the key's rule names")), 2);
    // A member's hand and pen colour only from that member.
    const quint64 other = kStudent + 5;
    for (const QString& key :
         {QStringLiteral("handup_%1").arg(other), QStringLiteral("penColor_%1").arg(other)}) {
        route.Storage(classmate, key, QStringLiteral("ff0000"));
    }
    EXPECT_EQ(log.Count(QStringLiteral("refused: not a writer the key's rule names")), 4);
    // The same key and value as just refused, now from the member it names. The unchanged count
    // shows that only the writer made the difference.
    route.Storage(other, QStringLiteral("penColor_%1").arg(other), QStringLiteral("ff0000"));
    EXPECT_EQ(log.Count(QStringLiteral("refused: not a writer the key's rule names")), 4);
    // A flag that is no number, a colour that is none, are refused from
    // their writers too, not read as 0.
    route.Storage(kTeacher, QStringLiteral("videoDisabledFlag_%1").arg(kStudent), QStringLiteral("off"));
    route.Storage(kTeacher, QStringLiteral("micDisabledByTeaFlag_%1").arg(kStudent), QStringLiteral("1x"));
    route.Storage(other, QStringLiteral("penColor_%1").arg(other), QStringLiteral("green"));
    EXPECT_EQ(log.Count(QStringLiteral("refused: not a writer the key's rule names")), 4);
    // "off" and "1x" are the two: a leading digit is not enough, the whole text has to be a
    // number.
    EXPECT_EQ(log.Count(QStringLiteral("is no number, ignored")), 2);
    EXPECT_EQ(log.Count(QStringLiteral("is no colour, ignored")), 1);
}

// The teacher's client runs the student microphone pair too: the wall's
// lock entries of the teacher's own uid, handed back, switch nothing.
TEST(Room1VMvMicrophone, TheTeachersOwnLocksHandedBackLeaveTheTeachersMicrophone)
{
    MicRoom m(1, kTeacher);
    ASSERT_NE(m.view, nullptr);
    // Taken as found, because the test is about nothing changing and not about which state the
    // teacher starts in.
    const bool open = m.view->IsMicrophoneOpen();
    // Both values are sent, and 0 again after 1, so whichever state the microphone starts in, at
    // least one entry would switch it if it were taken.
    for (const char* value : {"0", "1", "0"}) {
        m.Lock(QString::fromLatin1(value), kTeacher, kTeacher);
        // The same teacher uid with bit 56 set in the writer's id. It must be treated just like
        // the plain id.
        m.Lock(QString::fromLatin1(value), kTeacher, (quint64(1) << 56) | kTeacher);
    }
    EXPECT_EQ(m.view->IsMicrophoneOpen(), open);
    EXPECT_TRUE(m.room.service->calls.filter(QStringLiteral("SetVolume")).isEmpty())
        << m.room.service->calls.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(m.micSignals.isEmpty());
}

namespace {

// The character service's reply of the stand-in's shape: user ids as
// numbers or strings, the avatar as a decimal text.
const QByteArray kCharacters = R"({"msg":"ok","data":[
    {"userId":20001,"avatar":"201","character":"Brave Fox"},
    {"userId":"10001","avatar":"","character":"Wise <b>Owl</b>"},
    7,
    {"userId":30001,"character":"Nobody here"}]})";

// Builds the storage message that carries the teacher's switch. The key has no user id, as the
// switch holds for the whole class; ownerId is the writer, and the room's rule about who may
// switch is decided by it.
ConsistentStorageNotify_S2C BeautifyEntry(quint64 classId, quint64 writer, const QString& value)
{
    ConsistentStorageNotify_S2C record;
    record.classId = int64_t(classId);
    record.operate = 2;
    KeyValueEx item;
    item.key = L"auto_add_video_beautiful_";
    item.value = value.toStdWString();
    item.ownerId = int64_t(writer);
    record.items.push_back(item);
    return record;
}

} // namespace

// A student's client: the teacher's switch puts the character names on the
// tiles and the avatar on the own video; only exactly "1" switches on, off
// restores the names first replaced, and nobody but a teacher switches.
TEST(Room1VMvBeautify, TheTeachersSwitchShowsCharacterNamesAndTheAvatar)
{
    Room room(0, kStudent);
    room.Open();
    auto* wall = room.Model<ModelVideoWall1VMv>();
    ASSERT_NE(wall, nullptr);
    IMediaManager* own =
        room.dialog->findChild<MediaWindow*>(QStringLiteral("blow_mediawindow"))->GetMediaManager();
    IMediaManager* teacher =
        room.dialog->findChild<MediaWindow*>(QStringLiteral("above_mediawindow"))->GetMediaManager();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(teacher, nullptr);
    // The names have to be there before the first switch on, because they are what switching off
    // gives back.
    own->ToolBarControl().SetNickName(QStringLiteral("student1"));
    teacher->ToolBarControl().SetNickName(QStringLiteral("teacher1"));

    // The reply only stores the characters; the tiles keep their names until the switch arrives.
    wall->OnNetworkResponse(ModelVideoWall1VMv::kCharacterRequest, 200, kCharacters, QVariant());
    EXPECT_EQ(wall->OwnAvatar(), 201);
    // The markup in the name is kept as plain text, neither stripped nor escaped, both here and
    // later on the tile.
    EXPECT_EQ(wall->Characters().value(10001), QStringLiteral("Wise <b>Owl</b>"));
    // Four array elements give three characters: the bare 7 is skipped without spoiling the rest,
    // and 30001 counts although it has no avatar and no tile.
    EXPECT_EQ(wall->Characters().size(), 3);

    QSignalSpy avatar(BroadcastSignalManager::GetInstance(),
                      &BroadcastSignalManager::signal_IServiceQZRoomCallback_OnAutoDecorateItemUp);
    const auto context = dynamic_cast<const Room1VMvContext*>(room.context.get());
    // The entries go in through the media area and not straight into the wall's model, so the
    // writer rule is part of what is tested.
    RoomWidgetDelegate* media = room.AreaOf<RoomMediaWidget1VMv>();
    const quint64 classId = room.course.GetCourseKey();
    {
        LogLines log;
        auto fromClassmate = BeautifyEntry(classId, kStudent + 1, QStringLiteral("1"));
        media->OnConsistentStorageNotify(room::Read(fromClassmate));
        EXPECT_EQ(log.Count(QStringLiteral("refused: not a writer the key's rule names")), 1);
        EXPECT_FALSE(context->IsAutoAddVideoBeautify());
        EXPECT_EQ(own->ToolBarControl().GetNickName(), QStringLiteral("student1"));
    }
    const struct
    {
        // The repeated "1" matters most: if the second one saved the current name as the original,
        // the following "0" would restore "Brave Fox" instead of "student1". The last value has a
        // trailing space and so switches off.
        const char* value;
        bool on;
    } steps[] = {{"1", true}, {"1", true}, {"0", false}, {"0", false},
                 {"1", true}, {"", false}, {"1", true},  {"1 ", false}};
    for (const auto& step : steps) {
        auto entry = BeautifyEntry(classId, kTeacher, QString::fromLatin1(step.value));
        media->OnConsistentStorageNotify(room::Read(entry));
        EXPECT_EQ(context->IsAutoAddVideoBeautify(), step.on) << step.value;
        EXPECT_EQ(own->ToolBarControl().GetNickName(), step.on ? "Brave Fox" : "student1") << step.value;
        EXPECT_EQ(teacher->ToolBarControl().GetNickName(), step.on ? "Wise <b>Owl</b>" : "teacher1")
            << step.value;
    }
    // One avatar request per switch on, at the own tile's middle, line 1.
    ASSERT_EQ(avatar.size(), 4);
    EXPECT_EQ(avatar[0][1].value<USERID>(), USERID(kStudent));
    EXPECT_EQ(avatar[0][2].value<qint64>(), 201);
    EXPECT_EQ(avatar[0][0].toPoint().y(), 1);
    EXPECT_EQ(avatar[0][0].toPoint().x(), std::max(own->VideoControl().GetVideoWindow()->width(), 0) / 2);
}

// Replies that give no avatar or nothing at all: names still change when
// there are characters, no decoration is asked for.
TEST(Room1VMvBeautify, RepliesWithoutAnAvatarOrUnreadable)
{
    Room room(0, kStudent);
    room.Open();
    auto* wall = room.Model<ModelVideoWall1VMv>();
    const struct
    {
        QByteArray body;
        const char* logged;
        qint64 avatar;
        // One room takes all four replies, so the characters carry over between them. The last
        // reply replaces "Fox" with "Owl" rather than adding to it, which is why the size stays 1.
        int characters;
    } replies[] = {
        {QByteArray(), "data empty, res_code = 7", 0, 0},
        {"[1,2]", "read data fail", 0, 0},
        {R"({"msg":"","data":[{"userId":"20001","avatar":"crown","character":"Fox"}]})", "msg is = nullptr",
         0, 1},
        {R"({"msg":"ok","data":[{"userId":20002,"avatar":"9","character":"Owl"}]})", "msg is = ok", 0, 1},
    };
    for (const auto& r : replies) {
        // A new log for each reply. The call by name succeeds only while the slot's name and
        // argument types match, so changing either fails here. The result code is 7 each time, yet
        // readable bodies are still used.
        LogLines log;
        // By the slot's name, as the HTTP client delivers.
        ASSERT_TRUE(QMetaObject::invokeMethod(
            wall, "OnNetworkResponse", Q_ARG(unsigned long, ModelVideoWall1VMv::kCharacterRequest),
            Q_ARG(int, 7), Q_ARG(QByteArray, r.body), Q_ARG(QVariant, QVariant())));
        EXPECT_EQ(log.Count(QString::fromLatin1(r.logged)), 1) << r.logged;
        // Always 0 for two different reasons: "crown" is no number, and the avatar 9 belongs to
        // 20002, not to this student.
        EXPECT_EQ(wall->OwnAvatar(), r.avatar) << r.logged;
        EXPECT_EQ(wall->Characters().size(), r.characters) << r.logged;
    }
    QSignalSpy avatar(BroadcastSignalManager::GetInstance(),
                      &BroadcastSignalManager::signal_IServiceQZRoomCallback_OnAutoDecorateItemUp);
    // Called directly, without the teacher's switch, so the avatar of 0 alone is what holds back
    // the request.
    wall->ApplyCharacterBeautify();
    EXPECT_EQ(avatar.size(), 0);
    // Another request's reply leaves the characters alone.
    wall->OnNetworkResponse(214, 0, QByteArray("{}"), QVariant());
    EXPECT_EQ(wall->Characters().size(), 1);
}

// The teacher's two control-bar buttons swap, switch the class and store
// the entry; the teacher's leaving removes it.
TEST(Room1VMvBeautify, TheTeachersButtonsSwitchTheClass)
{
    Room room(1, kTeacher);
    room.Open();
    auto* on = room.dialog->findChild<QPushButton*>(QStringLiteral("button_auto_add_video_beautiful"));
    auto* off = room.dialog->findChild<QPushButton*>(QStringLiteral("button_not_auto_add_video_beautiful"));
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    const auto context = dynamic_cast<const Room1VMvContext*>(room.context.get());
    ClearRecorder();
    on->click();
    // isHidden tells whether the button itself was hidden. The dialog is never shown here, so
    // isVisible would be false for both buttons and prove nothing.
    EXPECT_TRUE(on->isHidden());
    EXPECT_FALSE(off->isHidden());
    EXPECT_TRUE(context->IsAutoAddVideoBeautify());
    off->click();
    EXPECT_FALSE(on->isHidden());
    EXPECT_TRUE(off->isHidden());
    EXPECT_FALSE(context->IsAutoAddVideoBeautify());
    EXPECT_EQ(Writes(), QStringList({"auto_add_video_beautiful_=1", "auto_add_video_beautiful_=0"}));
    EXPECT_EQ(ClassIdOfWrites(), room.course.GetCourseKey());
    ClearRecorder();
    // The removal comes from the teacher's wall model, not from the buttons, and it goes out even
    // though the last value stored was already 0.
    room.Model<ModelVideoWallTeacher1VMv>()->OnTeacherLeaveRoom({});
    EXPECT_EQ(Removals(), QStringList({"auto_add_video_beautiful_"}));
}
