// The room's feature pairs in the real dialog on the offscreen platform:
// the chat's mark and small window, the hand-up entry and its mark on the
// tiles, the teacher's microphone and camera flags, the student's own
// microphone and camera, and the tiles after an engine switch. Class
// messages are read from the signalling library's recording managers.
#include "Chat1V4.h"
#include "HandUp1V4.h"
#include "Media1V4.h"
#include "Member1V4.h"
#include "Room1V4Fixture.h"
#include "Star1V4.h"
#include "UserControlWidget.h"
#include "VideoWall1V4.h"
#include "helpers/FakeMediaManager.h"
#include "helpers/LogLines.h"
#include "helpers/RoutingArea.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/SmallChatWindow.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

using namespace room1v4test;

namespace {

// A global environment's SetUp runs before the first test's body, so the recording managers are in
// place before any Room can send a class message.
class RecordersFirst final : public ::testing::Environment
{
public:
    void SetUp() override { svcfacadetest::InstallRecordingClassManagers(); }
};
// The initialiser registers the environment during static initialisation, ahead of RUN_ALL_TESTS.
// GoogleTest owns the object afterwards, so it must not be deleted here; the pointer itself is not
// read.
[[maybe_unused]] const ::testing::Environment* const kRecordersFirst =
    ::testing::AddGlobalTestEnvironment(new RecordersFirst);

svcfacadetest::RecordingClassMgr* Recorder()
{
    return svcfacadetest::RecordingClass();
}

// The recorder is shared by all the tests in the process, so a test clears it before the step it
// measures. Star notices are not touched here: the star tests clear GeneralNoticeSeen themselves.
void ClearRecorder()
{
    Recorder()->AddConsistentStorageSeen.clear();
    Recorder()->DelConsistentStorageSeen.clear();
}

// Flattens the messages into "key=value" lines in sending order. One message with three items and
// three messages with one item each give the same list, so a size counts entries, not messages.
QStringList Writes()
{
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
    QStringList keys;
    for (const DelConsistentStorage_C2S& sent : Recorder()->DelConsistentStorageSeen) {
        for (const std::wstring& key : sent.keys) {
            keys << QString::fromStdWString(key);
        }
    }
    return keys;
}

// Looks at the latest write only; 0 means that nothing was written, which no course key used here
// equals.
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
    // Set once from the constructor and returned by GetUID, which is how the models match a tile
    // to a member.
    quint64 uid = 0;
    explicit RecordingTile(quint64 member) : uid(member) {}
    quint64 GetUID() override { return uid; }
    // A bool passed to arg prints as 1 or 0, so the expected strings read "OpenVideo(1)" and not
    // "OpenVideo(true)". Calls are kept in order, and comparing whole lists checks the order too.
    void OpenVideo(bool publish) override { calls << QStringLiteral("OpenVideo(%1)").arg(publish); }
    void CloseVideo(bool log) override { calls << QStringLiteral("CloseVideo(%1)").arg(log); }
    void SubscribeVideo(bool on) override { calls << QStringLiteral("SubscribeVideo(%1)").arg(on); }
    void ShowHandUp() override { calls << QStringLiteral("ShowHandUp"); }
    void SetStarCountVisible(bool on) override { calls << QStringLiteral("SetStarCountVisible(%1)").arg(on); }
    void SetClearBeautifyVisible(bool on) override
    {
        calls << QStringLiteral("SetClearBeautifyVisible(%1)").arg(on);
    }
    void UpdateDecorateClearButton() override { calls << QStringLiteral("UpdateDecorateClearButton"); }
    void SetCameraButtonVisible(bool on) override
    {
        calls << QStringLiteral("SetCameraButtonVisible(%1)").arg(on);
    }
    void SetCameraButtonEnabled(bool on) override
    {
        calls << QStringLiteral("SetCameraButtonEnabled(%1)").arg(on);
    }
    void SetMicButtonVisible(bool on) override { calls << QStringLiteral("SetMicButtonVisible(%1)").arg(on); }
    void SetAddStarVisible(bool on) override { calls << QStringLiteral("SetAddStarVisible(%1)").arg(on); }
    void SetRecordVisible(bool on) override { calls << QStringLiteral("SetRecordVisible(%1)").arg(on); }
    void SetStarNum(int count) override { calls << QStringLiteral("SetStarNum(%1)").arg(count); }
    void AddStarNum(int count) override { calls << QStringLiteral("AddStarNum(%1)").arg(count); }
};

// The member model over recording tiles in place of the strip's.
class MembersUnderTest final : public ModelMemberTeacher1V4
{
public:
    MembersUnderTest(const RoomContext* context, const QList<RecordingTile*>& tiles)
        : ModelMemberTeacher1V4(context)
    {
        // Fills the base's tile list directly, so the model can be tested without opening a
        // dialog. The tiles belong to the test and must outlive the model's use of them.
        for (RecordingTile* tile : tiles) {
            m_tiles.append(tile);
        }
    }
};

class TeacherTileUnderTest final : public ModelMediaTeacher1V4
{
public:
    // The base takes the tile's uid as the member it stands for. It is built before m_tile is set,
    // so TileManager can be relied on only once construction is over.
    TeacherTileUnderTest(const RoomContext* context, RecordingTile* tile)
        : ModelMediaTeacher1V4(context, tile->uid, QStringLiteral("above_mediawindow")), m_tile(tile)
    {
    }

protected:
    // Replaces the base's way of finding the tile, so every request the model makes through it
    // lands in the recorder.
    IMediaManager* TileManager() const override { return m_tile; }

private:
    RecordingTile* m_tile;
};

} // namespace

TEST(Room1V4Chat, LinesMarkTheButtonAndTheTeachersPopAboveTheBar)
{
    // Each row gives a line's sender and whether it comes as history, then whether the marked
    // button and the small window should show. A live line from 20002 marks the button but opens
    // no window; the same line from the teacher does both.
    const struct
    {
        quint64 sender;
        bool history;
        bool mark;
        bool window;
    } cases[] = {
        {kTeacher, false, true, true},
        {20002, false, true, false},
        // A line held while its writer was away comes as history: not seen
        // here, so new; the member's own is not.
        {kTeacher, true, true, true},
        {kStudent, true, false, false},
    };
    for (const auto& c : cases) {
        Room room(0, kStudent);
        room.Open();
        // Moves the dialog off the screen's origin, so that a position worked out in the dialog's
        // own coordinates would differ from the global one checked below.
        room.dialog->move(300, 40);
        // Qt reports a child as not visible while its top-level window is hidden, so the
        // visibility checks below mean something only after show.
        room.dialog->show();
        auto* model = room.Model<ModelChat1V4>();
        auto* view = room.View<ViewChat1V4>();
        ASSERT_NE(model, nullptr);
        ASSERT_NE(view, nullptr);
        model->OnTeacherEnterRoom(Member(kTeacher, 1, QStringLiteral("Tea Cher")));
        model->OnRecvTextMessage(c.sender, QStringLiteral("someone"), c.sender == kTeacher ? 1 : 0, 0,
                                 QStringLiteral("hello"), QString(), c.history);
        auto* plain = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog"));
        auto* marked = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_open_chat_dialog1"));
        // The plain and the marked button are two widgets of which just one shows at a time; new
        // text swaps them.
        EXPECT_EQ(marked->isVisible(), c.mark) << c.sender << " " << c.history;
        EXPECT_EQ(plain->isVisible(), !c.mark);
        SmallChatWindow* tip = view->GetSmallChatWindow();
        // The window may not exist at all when nothing has popped, so a null pointer and a hidden
        // window both count as "no window".
        EXPECT_EQ(tip != nullptr && tip->isVisible(), c.window) << c.sender << " " << c.history;
        if (c.window) {
            EXPECT_EQ(tip->size(), QSize(room.dialog->GetMiddleFrameRect().width(), 56));
            // The window is 56 high and its top sits 56 above the control bar's top in global
            // coordinates, so its lower edge meets the bar without covering it.
            EXPECT_EQ(tip->pos(), room.dialog->ControlBar()->mapToGlobal(QPoint(0, 0)) - QPoint(0, 56));
            // A second line reuses the window.
            model->OnRecvTextMessage(kTeacher, QStringLiteral("someone"), 1, 0, QStringLiteral("again"),
                                     QString(), false);
            EXPECT_EQ(view->GetSmallChatWindow(), tip);
            // Counting the dialog's children catches a second window that was created but not
            // returned by GetSmallChatWindow.
            EXPECT_EQ(room.dialog->findChildren<SmallChatWindow*>().size(), 1);
        }
    }
}

// Follows one hand through raise, timeout and a second raise cut short by leaving. The key must be
// the same in the write and in the removal, or the raised hand would stay in the class storage.
TEST(Room1V4HandUp, RaisedUnderTheUidAndRemovedUnderTheSameKey)
{
    Room room(0, kStudent);
    room.Open();
    room.dialog->show();
    auto* view = room.View<ViewHandUp1V4>();
    ASSERT_NE(view, nullptr);
    auto* box = room.dialog->findChild<ImageCheckBox*>(QStringLiteral("button_1v4_student_handup"));
    ASSERT_NE(box, nullptr);
    ClearRecorder();
    const QString key = QStringLiteral("handup_%1").arg(kStudent);
    EXPECT_EQ(view->Animation(), nullptr) << "no raised hand's window before the first raise";
    box->click();
    // With uid 20001 the entry is "handup_20001=20001": the uid stands in both the key and the
    // value.
    EXPECT_EQ(Writes(), QStringList({key + QLatin1Char('=') + QString::number(kStudent)}));
    EXPECT_EQ(ClassIdOfWrites(), room.course.GetCourseKey());
    // While the hand is up the box is checked and disabled, so a second click cannot raise it
    // again before the five seconds end.
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(view->Animation()->isVisible());
    EXPECT_EQ(view->HandUpTimer()->interval(), 5000);
    EXPECT_TRUE(view->HandUpTimer()->isActive());
    // The five seconds are over.
    view->SlotHandUpWidgetClose();
    // The slot is called directly, which spares the test a real wait. Closing takes the entry
    // back, frees the box and empties the stored key, which leaves nothing for a later leave to
    // remove.
    EXPECT_EQ(Removals(), QStringList({key}));
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(view->Animation()->isVisible());
    EXPECT_TRUE(view->StoredKey().isEmpty());

    // Leaving while raised removes the entry.
    ClearRecorder();
    box->click();
    // Here the timer has not fired, so leaving must remove the entry itself. The recorder was
    // cleared before the second raise, so the one key found comes from UnInitView.
    view->UnInitView();
    EXPECT_EQ(Removals(), QStringList({key}));
}

TEST(Room1V4HandUp, AnEntryMarksTheTileOfItsUidWhenItsOwnerWroteIt)
{
    // first and second are the calls expected on the tiles of 20001 and 20002. The number after
    // "handup_" picks the tile, and it must equal the writer: "handup_20002" written by 20001
    // marks neither tile.
    const struct
    {
        const char* key;
        const char* value;
        quint64 writer;
        QStringList first;
        QStringList second;
    } cases[] = {
        {"handup_20001", "20001", 20001, {"ShowHandUp"}, {}},
        {"handup_20002", "20002", 20002, {}, {"ShowHandUp"}},
        // A lowered hand (empty value) marks too.
        {"handup_20002", "", 20002, {}, {"ShowHandUp"}},
        // Another member's hand, a key without a number, no tile.
        {"handup_20002", "20002", 20001, {}, {}},
        {"handup_x", "1", 20001, {}, {}},
        {"handup_20009", "20009", 20009, {}, {}},
    };
    for (const auto& c : cases) {
        Room room(1, kTeacher);
        RecordingTile first(20001);
        RecordingTile second(20002);
        room.context->AddMediaManager(&first);
        room.context->AddMediaManager(&second);
        ModelHandUp1V4 model(room.context.get());
        RoutingArea route(room.context.get(), &model);
        // Registers the prefix for the model and then delivers one storage entry through it, so
        // the test covers prefix routing as well as the model's own parsing of the rest of the
        // key.
        route.StorageKey(QStringLiteral("handup_"))
            .Storage(c.writer, QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        EXPECT_EQ(first.calls, c.first) << c.key << " " << c.writer;
        EXPECT_EQ(second.calls, c.second) << c.key << " " << c.writer;
        // The tiles are locals destroyed before room, so they are taken out first; otherwise the
        // context would be left holding pointers to dead objects.
        room.context->RemoveMediaManager(&first);
        room.context->RemoveMediaManager(&second);
    }
}

// The dialog is not opened here, so no second member model listens to the bridge and every
// recorded write comes from the model under test.
TEST(Room1V4Members, MuteAllCameraFlagsAndTheTeachersLeave)
{
    Room room(1, kTeacher);
    RecordingTile a(20001);
    RecordingTile b(20002);
    RecordingTile c(20003);
    MembersUnderTest model(room.context.get(), {&a, &b, &c});
    ClearRecorder();
    // Both calls work before InitModel: they write straight through the tile list, one entry per
    // tile in tile order. Value 1 takes the microphone away and 0 gives it back.
    model.CloseAllMicrophone();
    model.OpenAllMicrophone();
    EXPECT_EQ(Writes(), QStringList({"micDisabledByTeaFlag_20001=1", "micDisabledByTeaFlag_20002=1",
                                     "micDisabledByTeaFlag_20003=1", "micDisabledByTeaFlag_20001=0",
                                     "micDisabledByTeaFlag_20002=0", "micDisabledByTeaFlag_20003=0"}));
    EXPECT_EQ(ClassIdOfWrites(), room.course.GetCourseKey());
    ClearRecorder();
    // Connects the model to the bridge's signals; without it the emits below would reach nobody.
    // The bridge is a singleton, so the connection has to end with UnInitModel or it would carry
    // over into later steps.
    model.InitModel();
    emit RoomBridge::GetInstance()->signalCloseUserVideo(20002);
    emit RoomBridge::GetInstance()->signalOpenUserVideo(20002);
    emit RoomBridge::GetInstance()->signalCloseUserMicrophone(20003);
    EXPECT_EQ(Writes(), QStringList({"videoDisabledFlag_20002=1", "videoDisabledFlag_20002=0",
                                     "micDisabledByTeaFlag_20003=1"}));
    model.UnInitModel();
    // The order of the removals is no part of the rule, hence the sort. Each key appears once
    // however often it was written: micDisabledByTeaFlag_20003 was written three times, twice of
    // them before InitModel, and is removed once. Flags last set to 0 are removed as well.
    QStringList removed = Removals();
    removed.sort();
    EXPECT_EQ(removed, QStringList({"micDisabledByTeaFlag_20001", "micDisabledByTeaFlag_20002",
                                    "micDisabledByTeaFlag_20003", "videoDisabledFlag_20002"}));
    // Disconnected with the leave.
    ClearRecorder();
    emit RoomBridge::GetInstance()->signalCloseUserVideo(20002);
    EXPECT_TRUE(Writes().isEmpty());
}

TEST(Room1V4Members, TheMuteAllButtonTogglesAndTheTeacherSeesIt)
{
    Room room(1, kTeacher, {20001, 20002, 20003});
    room.Open();
    room.dialog->show();
    auto* button =
        room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_1v4_mute_all_student_microphone"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    ClearRecorder();
    button->click();
    // Three students give three writes per click. The recorder is not cleared between the clicks,
    // so entries 0 to 2 belong to the mute and 3 to 5 to the unmute.
    EXPECT_EQ(Writes().size(), 3);
    EXPECT_TRUE(Writes().at(0).endsWith(QStringLiteral("=1")));
    EXPECT_TRUE(room.View<ViewMemberTeacher1V4>()->IsAllMuted());
    button->click();
    EXPECT_EQ(Writes().size(), 6);
    EXPECT_TRUE(Writes().at(5).endsWith(QStringLiteral("=0")));
    EXPECT_FALSE(room.View<ViewMemberTeacher1V4>()->IsAllMuted());
}

TEST(Room1V4Members, AnEngineSwitchReArmsTheStudentTiles)
{
    // What a teacher's side asks of a student's tile, in this order: the picture first, then the
    // star count and the controls. A student's side gets only the first two kinds of call.
    const QStringList teacherOther = {"SubscribeVideo(1)",          "SetStarCountVisible(1)",
                                      "SetClearBeautifyVisible(1)", "UpdateDecorateClearButton",
                                      "SetCameraButtonVisible(1)",  "SetCameraButtonEnabled(1)",
                                      "SetMicButtonVisible(1)",     "SetAddStarVisible(1)"};
    // A result other than 0 means that the switch failed, and the tile must then be left alone. On
    // success the own tile publishes with OpenVideo, while another member's is subscribed to:
    // student 20001 opens tile 20001 but subscribes to tile 20002.
    const struct
    {
        int role;
        quint64 user;
        quint64 tile;
        unsigned long result;
        QStringList calls;
    } cases[] = {
        {1, kTeacher, 20001, 0, teacherOther},
        {0, kStudent, kStudent, 0, {"OpenVideo(1)", "SetStarCountVisible(1)"}},
        {0, kStudent, 20002, 0, {"SubscribeVideo(1)", "SetStarCountVisible(1)"}},
        {1, kTeacher, 20001, 3, {}},
        {0, kStudent, kStudent, 3, {}},
    };
    for (const auto& c : cases) {
        Room room(c.role, c.user);
        RecordingTile tile(c.tile);
        MembersUnderTest model(room.context.get(), {&tile});
        model.OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(0), c.result);
        EXPECT_EQ(tile.calls, c.calls) << c.role << " " << c.tile << " " << c.result;
    }
}

// The teacher's tile depends on who is looking: the teacher publishes and gets the controls back,
// a student only subscribes. No star calls are expected, unlike on a student's tile.
TEST(Room1V4Media, TheTeachersTileAfterAnEngineSwitch)
{
    const QStringList own = {"OpenVideo(1)", "SetClearBeautifyVisible(1)", "SetRecordVisible(1)",
                             "SetCameraButtonVisible(1)", "SetCameraButtonEnabled(1)"};
    for (const int role : {1, 0}) {
        Room room(role, role == 1 ? kTeacher : kStudent);
        RecordingTile tile(kTeacher);
        TeacherTileUnderTest model(room.context.get(), &tile);
        model.OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(0), 0);
        EXPECT_EQ(tile.calls, role == 1 ? own : QStringList({"SubscribeVideo(1)"})) << role;
        tile.calls.clear();
        // The calls were cleared just before, so an empty list shows that result 5 led to no
        // request at all.
        model.OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(0), 5);
        EXPECT_TRUE(tile.calls.isEmpty());
    }
}

namespace {

// A student's opened room with shortcuts to the own microphone's model, view and button. The three
// pointers are borrowed from room and are valid as long as it lives; any of them may be null if
// the lookup fails.
struct StudentRoom
{
    Room room{0, kStudent};
    ModelMediaStudentMe1V4* model = nullptr;
    ViewMediaStudentMe1V4* view = nullptr;
    ImageColorButton* button = nullptr;

    StudentRoom()
    {
        room.Open();
        room.dialog->show();
        model = room.Model<ModelMediaStudentMe1V4>();
        view = room.View<ViewMediaStudentMe1V4>();
        button = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_1v4_student_microphone"));
        // Opening the room makes calls and may write entries of its own; both recorders are
        // emptied so that a test sees only what it causes.
        room.service->calls.clear();
        ClearRecorder();
    }
    // Delivers one entry as if writer had stored it, straight to the model and not through the
    // room's areas. All three prefixes are registered, so a key that leads to nothing was turned
    // down by the model, not by the routing.
    void Notify(quint64 writer, const QString& key, const QString& value)
    {
        RoutingArea route(room.context.get(), model);
        route.StorageKey(QStringLiteral("micDisabledByTeaFlag_"))
            .StorageKey(QStringLiteral("micDisabledByMeFlag_"))
            .StorageKey(QStringLiteral("videoDisabledFlag_"))
            .Storage(writer, key, value);
    }
    // Keeps only the SetVolume calls, so other media requests do not disturb the comparison.
    QStringList Volumes() const { return room.service->calls.filter(QStringLiteral("SetVolume")); }
    unsigned long Rights() const { return room.context->GetRoomMembers()->GetUserClassRight(kStudent); }
};

const QString kLock = QStringLiteral("micDisabledByTeaFlag_%1").arg(kStudent);
const QString kOwn = QStringLiteral("micDisabledByMeFlag_%1").arg(kStudent);

} // namespace

// Walks through lock, a click under the lock, and unlock. The lock shows in four places that have
// to change together: the model's flag, the view's state, the volumes and the member's right bit.
TEST(Room1V4Media, TheTeachersLockMutesAndTheButtonOnlyShowsTheNotice)
{
    StudentRoom s;
    ASSERT_NE(s.model, nullptr);
    ASSERT_NE(s.button, nullptr);
    EXPECT_TRUE(s.button->isVisible());
    s.Notify(kTeacher, kLock, QStringLiteral("1"));
    EXPECT_TRUE(s.model->IsMicDisabledByTea());
    EXPECT_FALSE(s.view->IsMicrophoneEnabled());
    EXPECT_EQ(s.Volumes(), QStringList({"SetVolume(0,2130706430)", "SetVolume(0,2147483647)"}));
    // Mind the direction of this bit: it is set while the microphone is locked and clear once it
    // is unlocked, so it does not say that the student may speak.
    EXPECT_EQ(s.Rights() & CLASS_USER_RIGHT_MIC, static_cast<unsigned long>(CLASS_USER_RIGHT_MIC));
    // Under the teacher's lock the click stores nothing and leaves the state as it was; the only
    // effect is a notice, made as a child of the button.
    s.button->click();
    EXPECT_TRUE(Writes().isEmpty());
    EXPECT_NE(s.button->findChild<NoticeTipWidget*>(QStringLiteral("mic_notice_tip")), nullptr);
    EXPECT_FALSE(s.view->IsMicrophoneEnabled());

    s.room.service->calls.clear();
    s.Notify(kTeacher, kLock, QStringLiteral("0"));
    EXPECT_FALSE(s.model->IsMicDisabledByTea());
    EXPECT_TRUE(s.view->IsMicrophoneEnabled());
    // Unlocking repeats the same pair of calls with each second argument moved by one, the first
    // up and the second down, so the two branches cannot be swapped unnoticed.
    EXPECT_EQ(s.Volumes(), QStringList({"SetVolume(0,2130706431)", "SetVolume(0,2147483646)"}));
    EXPECT_EQ(s.Rights() & CLASS_USER_RIGHT_MIC, 0ul);
}

TEST(Room1V4Media, TheOwnButtonStoresTheOwnFlagAndItsEchoOnlyLogs)
{
    StudentRoom s;
    // Made before the click so that it also catches lines logged by the click; the count of 1
    // below shows that the message comes from the echo alone.
    LogLines log;
    s.button->click();
    EXPECT_EQ(Writes(), QStringList({kOwn + QStringLiteral("=1")}));
    EXPECT_FALSE(s.view->IsMicrophoneEnabled());
    // The class storage sends a member's own write back. The view already changed on the click, so
    // the echo must not toggle it again; the next click therefore stores 0 and opens the
    // microphone.
    s.Notify(kStudent, kOwn, QStringLiteral("1"));
    EXPECT_EQ(log.Count(QStringLiteral("Mute all is opened!")), 1);
    s.button->click();
    EXPECT_EQ(Writes().last(), kOwn + QStringLiteral("=0"));
    EXPECT_TRUE(s.view->IsMicrophoneEnabled());
}

TEST(Room1V4Media, FlagsCountOnlyFromTheirWriters)
{
    // The lock counts only from the teacher and the own flag only from its owner, each under this
    // student's uid. The microphone starts enabled, so true means that the entry changed nothing.
    // The value "yes" comes from the right writer under the right key but reads as 0, which is no
    // lock.
    const struct
    {
        quint64 writer;
        QString key;
        QString value;
        bool enabled;
    } cases[] = {
        // Another student cannot lock this microphone, nor close it as its owner.
        {20002, kLock, QStringLiteral("1"), true},
        {20002, kOwn, QStringLiteral("1"), true},
        {kTeacher, kOwn, QStringLiteral("1"), true},
        // Another member's entry, no number after the prefix.
        {kTeacher, QStringLiteral("micDisabledByTeaFlag_20002"), QStringLiteral("1"), true},
        {kTeacher, QStringLiteral("micDisabledByTeaFlag_abc"), QStringLiteral("1"), true},
        // A value that is no number reads as 0.
        {kTeacher, kLock, QStringLiteral("yes"), true},
        {kTeacher, kLock, QStringLiteral("1"), false},
        {kStudent, kOwn, QStringLiteral("1"), false},
    };
    for (const auto& c : cases) {
        // A fresh room for each row, since a lock from one row would otherwise still hold in the
        // next.
        StudentRoom s;
        s.Notify(c.writer, c.key, c.value);
        EXPECT_EQ(s.view->IsMicrophoneEnabled(), c.enabled) << c.writer << " " << c.key.toStdString();
    }
}

TEST(Room1V4Media, TheTeachersCameraFlagSwitchesTheOwnCamera)
{
    const QString key = QStringLiteral("videoDisabledFlag_%1").arg(kStudent);
    // The value 1 closes the camera; 0 and the empty value both open it, so clearing the flag
    // works like switching it off. An entry from a fellow student or under another uid leads to no
    // call.
    const struct
    {
        quint64 writer;
        QString key;
        QString value;
        QStringList calls;
    } cases[] = {
        {kTeacher, key, QStringLiteral("1"), {"CloseVideo(1)"}},
        {kTeacher, key, QStringLiteral("0"), {"OpenVideo(1)"}},
        {kTeacher, key, QString(), {"OpenVideo(1)"}},
        {20002, key, QStringLiteral("1"), {}},
        {kTeacher, QStringLiteral("videoDisabledFlag_20002"), QStringLiteral("1"), {}},
    };
    for (const auto& c : cases) {
        Room room(0, kStudent);
        RecordingTile own(kStudent);
        // The model finds its own camera's tile through the context's list, so the tile has to be
        // added before the entry is delivered.
        room.context->AddMediaManager(&own);
        ModelMediaStudentMe1V4 model(room.context.get());
        RoutingArea route(room.context.get(), &model);
        route.StorageKey(QStringLiteral("videoDisabledFlag_")).Storage(c.writer, c.key, c.value);
        EXPECT_EQ(own.calls, c.calls) << c.writer << " " << c.value.toStdString();
        room.context->RemoveMediaManager(&own);
    }
}

// Sends the entry through the real areas rather than a RoutingArea, which checks that the room
// itself registers the prefix for a student and that in a teacher's room the same entry closes
// nothing.
TEST(Room1V4Media, VideoFlagsReachOnlyAStudentsModel)
{
    for (const int role : {0, 1}) {
        // The recording tile stands for the own one: no strip tile of that uid.
        Room room(role, role == 1 ? kTeacher : kStudent, {20002, 20003});
        room.Open();
        RecordingTile own(kStudent);
        room.context->AddMediaManager(&own);
        ConsistentStorageNotify_S2C notice;
        KeyValueEx entry;
        entry.key = QStringLiteral("videoDisabledFlag_%1").arg(kStudent).toStdWString();
        entry.value = L"1";
        // The owner is what the model compares with the teacher's uid; left at another value, the
        // flag would be ignored in both rooms and the student's case would fail.
        entry.ownerId = static_cast<int64_t>(kTeacher);
        notice.items.push_back(entry);
        for (auto& area : room.areas) {
            area->OnConsistentStorageNotify(room::Read(notice));
        }
        EXPECT_EQ(own.calls, role == 0 ? QStringList({"CloseVideo(1)"}) : QStringList()) << role;
        room.context->RemoveMediaManager(&own);
    }
}

namespace {

// The receivers of every star notice sent, in order.
QList<QStringList> StarNotices()
{
    // Every notice adds an entry, even one without receivers, which gives an empty list. An empty
    // result therefore means that no general notice was sent at all.
    QList<QStringList> notices;
    for (const auto& sent : Recorder()->GeneralNoticeSeen) {
        const QJsonObject notice =
            QJsonDocument::fromJson(QString::fromStdWString(sent.text).toUtf8()).object();
        QStringList receivers;
        for (const QJsonValue& uid : notice["data"]["value"]["receivers"].toArray()) {
            // Going through a variant gives the same text whether the uid is stored in the JSON as
            // a number or as a string.
            receivers << uid.toVariant().toString();
        }
        notices << receivers;
    }
    return notices;
}

} // namespace

TEST(Room1V4Stars, OneStarWhateverTheSignalAsksAndSendAllToTheStudentsOnly)
{
    Room room(1, kTeacher);
    room.Open();
    room.dialog->show();
    auto* button = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_1v4_send_all_star"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    Recorder()->GeneralNoticeSeen.clear();
    // The signal asks for 3 stars, yet the notice has to say "starAdd":1: the count is fixed by
    // the model and not taken from the caller.
    emit RoomBridge::GetInstance()->signalSendStar(20002, 0, 3);
    // Fatal on failure, because the next check reads element 0, which would not exist if nothing
    // was sent.
    ASSERT_EQ(StarNotices(), QList<QStringList>({{"20002"}}));
    EXPECT_TRUE(QString::fromStdWString(Recorder()->GeneralNoticeSeen[0].text)
                    .contains(QStringLiteral("\"starAdd\":1")))
        << QString::fromStdWString(Recorder()->GeneralNoticeSeen[0].text).toStdString();

    // Nobody in the room: nothing; two students and an assistant: one
    // notice for the two students.
    Recorder()->GeneralNoticeSeen.clear();
    button->click();
    EXPECT_TRUE(StarNotices().isEmpty());
    RoomMembers* members = room.context->GetRoomMembers();
    // Receivers are the students present, not the course's list: 20002 is in the course but never
    // enters, so it gets no star. Of those present, roles 0 and 240 count as students and 176 does
    // not, which leaves 20001 and 20003.
    members->AddMember(Member(20001, 0));
    members->AddMember(Member(30001, 176));
    members->AddMember(Member(20003, 240));
    button->click();
    EXPECT_EQ(StarNotices(), QList<QStringList>({{"20001", "20003"}}));
}

// Covers both ways in: the button is absent or hidden, and the signal, which needs no button,
// sends nothing either.
TEST(Room1V4Stars, AStudentNeverSendsAndSeesTheButtonHidden)
{
    Room room(0, kStudent);
    room.Open();
    room.dialog->show();
    const auto* sendAll = room.dialog->findChild<QWidget*>(QStringLiteral("button_1v4_send_all_star"));
    EXPECT_TRUE(sendAll == nullptr || !sendAll->isVisible());
    Recorder()->GeneralNoticeSeen.clear();
    emit RoomBridge::GetInstance()->signalSendStar(20002, 0, 1);
    EXPECT_TRUE(StarNotices().isEmpty());
}

TEST(Room1V4Stars, WhoPlaysTheAwardAndWhatTheTilesCount)
{
    // The award plays when it comes from the teacher or is meant for this member. Otherwise the
    // tile of the target counts it at once: a star from 20003 to 20002 gives AddStarNum(1), while
    // 20009 has no tile and nothing happens.
    const struct
    {
        quint64 user;
        quint64 sender;
        quint64 target;
        bool plays;
        QStringList tileCalls;
    } cases[] = {
        {kStudent, kTeacher, 20002, true, {}},
        {kStudent, 20003, kStudent, true, {}},
        // Neither from the teacher nor for this member: the tiles count it.
        {kStudent, 20003, 20002, false, {"AddStarNum(1)"}},
        {kStudent, 20003, 20009, false, {}},
    };
    for (const auto& c : cases) {
        Room room(0, c.user);
        RecordingTile tile(20002);
        room.context->AddMediaManager(&tile);
        ModelStar1V4 model(room.context.get());
        auto view = std::make_shared<ViewStar1V4>(room.context.get());
        model.SetRoomView(view);
        PlayStartInfo target;
        target.uid = c.target;
        target.starCount = 1;
        // The question has a side effect: when the answer is no, it also adds the star to the
        // target's tile. Calling it twice for one award would count the star twice.
        EXPECT_EQ(model.CanPlayStarAnimation(c.sender, {target}), c.plays) << c.sender << " " << c.target;
        EXPECT_EQ(tile.calls, c.tileCalls) << c.sender << " " << c.target;
        tile.calls.clear();
        // Totals replace the number on a tile instead of adding to it, hence SetStarNum(7). The
        // entry for 20009 has no tile and is passed over.
        view->SetPersonStarCount({{20002, 7}, {20009, 3}});
        EXPECT_EQ(tile.calls, QStringList({"SetStarNum(7)"}));
        room.context->RemoveMediaManager(&tile);
    }
}

TEST(Room1V4Wall, OnlyTheTeacherPresentGetsTheNotice)
{
    Room room(1, kTeacher);
    room.Open();
    room.dialog->show();
    auto* button = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_all_user_off_wall"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // The teacher is the only member present, so there is nobody to put on the wall. The click
    // shows a notice and must not flip the button, which is why IsSendOn stays true.
    room.context->GetRoomMembers()->AddMember(Member(kTeacher, 1));
    button->click();
    EXPECT_NE(button->findChild<NoticeTipWidget*>(QStringLiteral("wall_notice_tip")), nullptr);
    EXPECT_TRUE(room.View<ViewVideoWallTeacher1V4>()->IsSendOn());
}

TEST(Room1V4Wall, AStudentOnTheWallGetsMicrophoneAndCameraUnderTheFullUid)
{
    Room room(1, kTeacher);
    room.Open();
    auto* model = room.Model<ModelVideoWallTeacher1V4>();
    ASSERT_NE(model, nullptr);
    // The low part 0x4E21 is 20001 and the top byte is 5, so the whole uid is 360287970189659681.
    // The keys must carry that number; "micDisabledByTeaFlag_20001" would name another uid.
    const quint64 full = 0x0500000000004E21ULL; // role style 5 over 20001
    RecordingTile tile(full);
    ClearRecorder();
    // Going on the wall clears both of the teacher's flags, microphone first and camera second, by
    // writing 0 rather than by removing the entries.
    model->FinishedOnWall(&tile);
    EXPECT_EQ(Writes(), QStringList({QStringLiteral("micDisabledByTeaFlag_%1=0").arg(full),
                                     QStringLiteral("videoDisabledFlag_%1=0").arg(full)}));
    EXPECT_EQ(ClassIdOfWrites(), room.course.GetCourseKey());
    ClearRecorder();
    model->FinishedOnWall(nullptr);
    EXPECT_TRUE(Writes().isEmpty());
}

TEST(Room1V4Wall, AMemberWithoutATileIsNeverPlaced)
{
    Room room(1, kTeacher, {20001});
    room.Open();
    auto* model = room.Model<ModelVideoWallTeacher1V4>();
    // A pointer that is neither null nor real, and is never followed. It shows that the call
    // itself sets the result to null when the uid has no tile, instead of leaving the caller's old
    // value.
    IMediaManager* found = reinterpret_cast<IMediaManager*>(1);
    model->GetMediaWindowInfoBeforeOnWall(20009, &found);
    EXPECT_EQ(found, nullptr);
    model->GetMediaWindowInfoBeforeOnWall(20001, &found);
    // Fatal on failure, since the next line follows the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Member().GetUID(), 20001u);
    EXPECT_FALSE(model->UserVideoOnWall(20009, QString()));
}

TEST(Room1V4Wall, TheLastTileOffTheWallRestoresSendOn)
{
    Room room(1, kTeacher);
    room.Open();
    auto* model = room.Model<ModelVideoWallTeacher1V4>();
    auto* view = room.View<ViewVideoWallTeacher1V4>();
    view->SetSendOn(false);
    view->UpdateWallButtonUI();
    // Called without a tile while no tile is on the wall, which is the state after the last one
    // has come down. The button then has to offer the wall again, so sendOn returns to true and
    // the widget is updated with it.
    model->FinishedOffWall(nullptr);
    EXPECT_TRUE(view->IsSendOn());
    auto* button = room.dialog->findChild<ImageColorButton*>(QStringLiteral("button_all_user_off_wall"));
    EXPECT_TRUE(button->property("sendOn").toBool());
    // The tip names what the next click does: on the wall while nobody is.
    const QString onTip = QCoreApplication::translate("UserControlWidget", "#TIP_ALL_ONWALL");
    const QString offTip = QCoreApplication::translate("UserControlWidget", "#TIP_ALL_OFFWALL");
    EXPECT_NE(onTip, offTip);
    EXPECT_EQ(button->toolTip(), onTip);
    // SetSendOn changes only the state; the button's property and tip follow with
    // UpdateWallButtonUI, so the two are called together.
    view->SetSendOn(false);
    view->UpdateWallButtonUI();
    EXPECT_EQ(button->toolTip(), offTip);
}

// Dragging starts from signalLeftButtonDown, so a tile is draggable only when that signal is
// connected to the view's slot.
TEST(Room1V4Wall, TheTeachersOwnTileIsNotDraggable)
{
    Room room(1, kTeacher);
    room.Open();
    auto* view = room.View<ViewVideoWallTeacher1V4>();
    ASSERT_NE(view, nullptr);
    int ownConnections = 0;
    int studentConnections = 0;
    for (IMediaManager* manager : room.context->GetMediaManagerList()) {
        // disconnect returns true only if there was a connection, which makes it a probe. It also
        // really cuts the connection, so nothing after this loop can test dragging in this room.
        // Doubled connections are removed together and count as 1.
        const int connected = QObject::disconnect(manager, &IMediaManager::signalLeftButtonDown, view,
                                                  &ViewVideoWallTeacher1V4::slotLeftButtonDown)
                                  ? 1
                                  : 0;
        (manager->Member().GetUID() == kTeacher ? ownConnections : studentConnections) += connected;
    }
    EXPECT_EQ(ownConnections, 0);
    // One for each student of Room's default list, which also proves that the loop met tiles at
    // all and that the 0 above is not from an empty list.
    EXPECT_EQ(studentConnections, 3);
}
