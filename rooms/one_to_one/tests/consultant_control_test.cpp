// The consultant's side of class control: the state drop-down, the states
// the course's named controller moves through, what reaches the student
// and the reports of each period and book.
#include "ConsultantCard1V1.h"
#include "ControlRoomCC1V1.h"
#include "ControlStatusCombo1V1.h"
#include "Room1V1Fixture.h"
#include "room_ui/RoomMembers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

constexpr quint64 kCourseBook = 5001;
// The feature a student's client has to report before Class Control is offered;
// StudentEnters(false) leaves it out.
const QString kFeature = QStringLiteral("cc_control_room_change_book");

// Replaces the model's outputs with lists and its clocks with plain fields, so a test sets how
// long a period lasted instead of waiting for it.
class RecordingCC : public ModelControlRoomCC1V1
{
public:
    using ModelControlRoomCC1V1::ModelControlRoomCC1V1;
    QList<QPair<long, QString>> sent;
    QStringList tips;
    // Event, action and text of each report, in writing order.
    QList<std::tuple<int, int, QString>> logs;
    QStringList stored;
    // Counted in seconds: adding 3725 makes a period of 1 hour, 2 minutes and 5 seconds. A test
    // that leaves it alone gets periods of length 0.
    qint64 now = 100000;
    qint64 tick = 1;

    // Keeps order and repeats, so comparing the whole list also catches a message sent twice or
    // too early.
    QList<long> Keys() const
    {
        QList<long> keys;
        for (const auto& item : sent) {
            keys << item.first;
        }
        return keys;
    }
    QList<int> LoggedEvents() const
    {
        QList<int> events;
        for (const auto& log : logs) {
            events << std::get<0>(log);
        }
        return events;
    }

protected:
    void Send(long key, const QString& text) override { sent << qMakePair(key, text); }
    qint64 Now() const override { return now; }
    qint64 Tick() const override { return tick; }
    void ShowTip(const QString& text) override { tips << text; }
    void WriteLog(int event, int action, const QString& text) override
    {
        logs << std::make_tuple(event, action, text);
    }
    void StoreCloseCamera(const QString& key) override { stored << key; }
};

class CCArea : public RoomAreaDelegate
{
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    void RegisterModelViews() override { MakePair<RecordingCC, ViewControlRoomCC1V1>(); }
    // Valid after Init() only, and right only while the area registers this one pair.
    RecordingCC* Model() const { return static_cast<RecordingCC*>(Models().front().get()); }
    ViewControlRoomCC1V1* View() const { return static_cast<ViewControlRoomCC1V1*>(Views().front().get()); }
};

// The consultant's own client in the real dialog: controller by default.
struct Consultant : Room
{
    std::shared_ptr<CCArea> area;

    // The client's own uid is kConsultant whatever is passed; another controller uid therefore
    // makes it a consultant who is not the controller. Its member is put in the list before the
    // area starts, but no entry event is raised for it.
    explicit Consultant(quint64 controller = kConsultant, int role = 64) : Room(role, kConsultant)
    {
        course.int64s[31001] = controller;
        course.texts[31004] = QStringLiteral("cc1");
        course.SetAllowControl(true);
        course.SetOwnBook(kCourseBook, QStringLiteral("Course book"));
        context->GetRoomMembers()->AddMember(Member(kConsultant, 64, QStringLiteral("cc1")));
        MakeDialog();
        area = std::make_shared<CCArea>(context.get());
        area->Init();
    }
    // The area goes first, while the dialog and context it works with still exist.
    ~Consultant() { area->UnInit(); }
    RecordingCC& model() { return *area->Model(); }
    ControlStatusComboBox* combo() { return area->View()->Card()->Combo(); }
    // Takes a state, not a row number: Class Control is state 3 but sits in row 2.
    void Choose(int state) { combo()->SetCurrentIndex(state); }
    // Raises only the entry event and leaves the room's member list alone, so calling it twice
    // stands for a student who comes back.
    void StudentEnters(bool canSwitch = true)
    {
        model().OnUserEnterRoom(
            Member(kStudent, 0, QStringLiteral("stu"), canSwitch ? QStringList{kFeature} : QStringList{}));
    }
};

} // namespace

TEST(ControlStatusCombo, ModesAndStates)
{
    ControlStatusComboBox combo;
    QSignalSpy changed(&combo, &ControlStatusComboBox::signalChangeControlState);
    // The mode decides the rows: 2 gives two, 3 gives three with the last greyed out, 4 gives
    // three usable ones, and 1 hides the whole combo.
    combo.SetMode(2);
    ASSERT_EQ(combo.RowCount(), 2);
    // Class Control without its row: the header follows, nothing else.
    combo.SetCurrentIndex(3);
    EXPECT_EQ(combo.Header()->Text(), QStringLiteral("Class Control"));
    EXPECT_EQ(combo.CurrentState(), 0);
    EXPECT_EQ(changed.count(), 0);
    combo.SetCurrentIndex(1);
    combo.SetCurrentIndex(1);
    // Choosing the same state again is silent: two calls, one signal.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    // Rows count from 0 and states from 1, so state 1 marks row 0.
    EXPECT_TRUE(combo.Row(0)->IsSelected());

    // Rebuilt rows carry no mark; the header keeps the last state.
    combo.SetMode(3);
    ASSERT_EQ(combo.RowCount(), 3);
    EXPECT_FALSE(combo.Row(0)->IsSelected());
    EXPECT_EQ(combo.Header()->Text(), QStringLiteral("Invisible"));
    // A greyed-out row only closes the list.
    combo.slotSelectItem(combo.DropList()->item(2));
    EXPECT_EQ(combo.CurrentState(), 1);
    EXPECT_EQ(changed.count(), 1);

    combo.SetMode(4);
    // The same item that did nothing in mode 3 now selects state 3, as mode 4 has enabled its row.
    combo.slotSelectItem(combo.DropList()->item(2));
    EXPECT_EQ(combo.CurrentState(), 3);
    EXPECT_TRUE(combo.Row(2)->IsSelected());
    // Back to 3: the same rows, the third greyed out and unmarked.
    combo.SetMode(3);
    EXPECT_EQ(combo.RowCount(), 3);
    EXPECT_FALSE(combo.Row(2)->IsRowEnabled());
    EXPECT_FALSE(combo.Row(2)->IsSelected());
    combo.SetMode(1);
    EXPECT_TRUE(combo.isHidden());
}

TEST(ControlStatusCombo, CloseFromOutsideThenOneClickOpensAgain)
{
    ControlStatusComboBox combo;
    combo.SetMode(4);
    combo.show();
    combo.Header()->slotClick();
    EXPECT_TRUE(combo.DropList()->isVisible());
    // Closing from outside has to reset the header's open flag too. If it stayed set, the next
    // click would be taken as a close and the list would need a second one.
    combo.CloseDropList();
    EXPECT_FALSE(combo.DropList()->isVisible());
    combo.Header()->slotClick();
    EXPECT_TRUE(combo.Header()->IsOpen());
    EXPECT_TRUE(combo.DropList()->isVisible());
}

TEST(ConsultantControl, DurationsAndCloseRoomTexts)
{
    // 3725 is 1 x 3600 + 2 x 60 + 5. Each part is padded to two places with a space, not a zero,
    // and the reports further down contain exactly this form.
    EXPECT_EQ(ModelControlRoomCC1V1::FormatDuration(3725), QStringLiteral(" 1: 2: 5"));
    EXPECT_EQ(ModelControlRoomCC1V1::FormatDuration(9), QStringLiteral(" 0: 0: 9"));
    // Hours do not roll over into days: 90000 / 3600 is 25.
    EXPECT_EQ(ModelControlRoomCC1V1::FormatDuration(90000), QStringLiteral("25: 0: 0"));
    // Below 60 the text counts seconds. From 60 on it gives whole minutes rounded down, so 119
    // still reads as one minute.
    EXPECT_EQ(ModelControlRoomCC1V1::CloseRoomText(59), QStringLiteral("59秒后，教室将自动关闭，请注意。"));
    EXPECT_EQ(ModelControlRoomCC1V1::CloseRoomText(60), QStringLiteral("1分钟后，教室将自动关闭，请注意。"));
    EXPECT_EQ(ModelControlRoomCC1V1::CloseRoomText(119), QStringLiteral("1分钟后，教室将自动关闭，请注意。"));
}

TEST(ConsultantControl, ControllerAloneMayTakeControlAndTheTipShowsOnce)
{
    Consultant room;
    RecordingCC& model = room.model();
    EXPECT_TRUE(model.IsController());
    // No student has entered yet, and that counts as able to switch books, so all three states are
    // open.
    EXPECT_EQ(room.combo()->Mode(), 4);
    EXPECT_EQ(model.State(), ModelControlRoomCC1V1::Invisible);
    ASSERT_NE(model.CanControlTimer(), nullptr);
    EXPECT_TRUE(model.CanControlTimer()->isActive());
    // Ten seconds in QTimer's milliseconds. The test calls the slot itself instead of waiting, and
    // the slot has to stop the timer.
    EXPECT_EQ(model.CanControlTimer()->interval(), 10000);

    model.slotNoticeCanControlRoom();
    EXPECT_FALSE(model.CanControlTimer()->isActive());
    ASSERT_NE(room.area->View()->Tip(), nullptr);
    EXPECT_EQ(room.area->View()->Tip()->TipText(), QStringLiteral("You may take control of the classroom."));
    // A later chance shows no second bubble in this view.
    model.OnTeacherLeaveRoom({});
    // Null means two things here: the first bubble is gone and no new one has replaced it.
    EXPECT_EQ(room.area->View()->Tip(), nullptr);
}

TEST(ConsultantControl, ClassControlReachesTheStudentAndTheTeacherEndsIt)
{
    Consultant room;
    // Set before control starts, because the stored CloseCamera key expected below belongs to a
    // student whose camera is closed.
    room.course.SetCameraOpen(false);
    RecordingCC& model = room.model();
    room.StudentEnters();
    // Forgets the calls made while starting and entering, so the HideUser call found below belongs
    // to the change of state.
    room.service->calls.clear();
    room.Choose(ModelControlRoomCC1V1::ClassControl);
    ASSERT_EQ(model.State(), ModelControlRoomCC1V1::ClassControl);
    // The start of control goes before the book, and the checks below index the messages in that
    // order. The first names the controller, the second carries the course's own book, since
    // nothing else was chosen.
    ASSERT_EQ(model.Keys(), (QList<long>{144, 147}));
    QJsonObject start = QJsonDocument::fromJson(model.sent[0].second.toUtf8()).object();
    EXPECT_EQ(start.value("controllerId").toString(), QString::number(kConsultant));
    EXPECT_EQ(start.value("controllerName").toString(), QStringLiteral("cc1"));
    EXPECT_EQ(QJsonDocument::fromJson(model.sent[1].second.toUtf8()).object().value("book_id").toString(),
              QString::number(kCourseBook));
    EXPECT_EQ(model.stored, QStringList{QStringLiteral("CloseCamera_%1").arg(kStudent)});
    // Taking control makes the consultant visible with 0; the end of control hides it again with
    // 1.
    EXPECT_TRUE(room.service->calls.contains(QStringLiteral("HideUser(%1,0)").arg(kConsultant)));
    EXPECT_TRUE(room.course.RuntimeFlag());
    auto* middle = room.dialog->findChild<QWidget*>("middle_mediawindow");
    ASSERT_NE(middle, nullptr);
    EXPECT_FALSE(middle->isHidden());

    // The student comes back: control and book again.
    model.sent.clear();
    // The student's client may have lost its state, so both messages go out again although the
    // controller's state has not changed.
    room.StudentEnters();
    EXPECT_EQ(model.Keys(), (QList<long>{144, 147}));

    model.sent.clear();
    model.now += 3725;
    // The teacher's entry alone ends control: the state falls back to Invisible and mode 3 greys
    // the Class Control row out.
    model.OnTeacherEnterRoom(Member(kTeacher, 1));
    EXPECT_EQ(model.State(), ModelControlRoomCC1V1::Invisible);
    EXPECT_EQ(room.combo()->Mode(), 3);
    EXPECT_EQ(model.Keys(), QList<long>{145});
    EXPECT_FALSE(room.course.RuntimeFlag());
    EXPECT_TRUE(middle->isHidden());
    EXPECT_TRUE(room.service->calls.contains(QStringLiteral("HideUser(%1,1)").arg(kConsultant)));
    EXPECT_EQ(model.tips,
              QStringList{QStringLiteral("You have shifted from \"Class Control\" to \"Invisible\".")});
    // The book report (the controller did not choose) and the period's,
    // switched automatically.
    ASSERT_EQ(model.LoggedEvents(), (QList<int>{44, 42}));
    EXPECT_EQ(std::get<1>(model.logs[0]), 2);
    EXPECT_EQ(std::get<1>(model.logs[1]), 3);
    EXPECT_TRUE(std::get<2>(model.logs[1]).contains(QStringLiteral("\"control_duration\":\" 1: 2: 5\"")));
}

TEST(ConsultantControl, VoiceCallAndClassControlReportEachOther)
{
    Consultant room;
    RecordingCC& model = room.model();
    // The call runs from 100000 to 100009, which gives the 9 seconds in the report. Starting it
    // from Invisible writes no report of its own.
    room.Choose(ModelControlRoomCC1V1::VoiceCall);
    model.now += 9;
    room.Choose(ModelControlRoomCC1V1::ClassControl);
    ASSERT_EQ(model.LoggedEvents(), QList<int>{43});
    // Action 1 marks a change the consultant chose; the automatic one in the test before gave 3.
    EXPECT_EQ(std::get<1>(model.logs[0]), 1);
    EXPECT_TRUE(std::get<2>(model.logs[0]).contains(QStringLiteral("\"voice_duration\":\" 0: 0: 9\"")));

    model.sent.clear();
    model.now += 5;
    room.Choose(ModelControlRoomCC1V1::VoiceCall);
    // The 43 is left over from the first change; this one added 42 and then 44.
    EXPECT_EQ(model.LoggedEvents(), (QList<int>{43, 42, 44}));
    // Only the end of control is sent. The voice call that follows adds no message of its own.
    EXPECT_EQ(model.Keys(), QList<long>{145});
    // A period shorter than a second writes nothing.
    model.logs.clear();
    // The clock has not moved since the call began, so its length is 0.
    room.Choose(ModelControlRoomCC1V1::Invisible);
    EXPECT_TRUE(model.logs.isEmpty());
}

TEST(ConsultantControl, StudentWithoutBookSwitchingDisablesClassControl)
{
    Consultant room;
    RecordingCC& model = room.model();
    // Control is taken while no student is present, so the student's entry below has to undo a
    // state already in use, not merely block a choice.
    room.Choose(ModelControlRoomCC1V1::ClassControl);
    room.StudentEnters(false);
    EXPECT_FALSE(model.StudentCanSwitchBook());
    EXPECT_EQ(room.combo()->Mode(), 3);
    EXPECT_EQ(model.State(), ModelControlRoomCC1V1::Invisible);
    // One entry, one tip, even though both the mode and the state changed.
    EXPECT_EQ(model.tips.size(), 1);
    // Another consultant entering changes nothing; the student leaving does.
    model.OnUserEnterRoom(Member(40009, 64, QStringLiteral("cc2")));
    EXPECT_FALSE(model.StudentCanSwitchBook());
    model.OnUserLeaveRoom(Member(kStudent, 0));
    // With the student gone the answer returns to its default, yes, and the mode goes back to 4.
    EXPECT_TRUE(model.StudentCanSwitchBook());
    EXPECT_EQ(room.combo()->Mode(), 4);
}

TEST(ConsultantControl, OtherConsultantsGetTwoStatesAndNoRepublish)
{
    // The course names 40009 as controller while this client stays kConsultant.
    Consultant room(40009);
    RecordingCC& model = room.model();
    EXPECT_FALSE(model.IsController());
    // The timer is made for the controller only, so code that uses it has to allow for null.
    EXPECT_EQ(model.CanControlTimer(), nullptr);
    // Hidden until its own entry says it holds a consultant's course role.
    EXPECT_TRUE(room.area->View()->Card()->isHidden());
    // The member list has held this consultant since the constructor, yet the card waits for the
    // entry event, which sets the role and brings up the combo with two states.
    model.OnUserEnterRoom(Member(kConsultant, 64, QStringLiteral("cc1")));
    EXPECT_TRUE(model.IsCCRole());
    EXPECT_FALSE(room.area->View()->Card()->isHidden());
    EXPECT_EQ(room.combo()->Mode(), 2);
    EXPECT_EQ(model.State(), ModelControlRoomCC1V1::Invisible);
    room.service->calls.clear();
    // A video notice from the student must cause no service call on a client that is not the
    // controller. The list was cleared just before, so a single call of any kind fails the test.
    model.OnUserDefineDataNotify(room.context->GetCID(), kStudent, ModelControlRoomCC1V1::kPublishVideo, {});
    EXPECT_TRUE(room.service->calls.isEmpty());
}
