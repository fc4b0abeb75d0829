// The consultant's card in the real dialog: whom a student's, a teacher's
// and the consultant's own client show on it, the head's online flag, the
// role text and the voice level; and the material switcher the controller
// gets during Class Control.
#include "CCSwitchMaterialWnd.h"
#include "ConsultantCard1V1.h"
#include "ControlRoomCC1V1.h"
#include "ControlStatusCombo1V1.h"
#include "Room1V1Fixture.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomMembers.h"
#include "widgets/ImageColorButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

// The id of the course's own book. The lecture in the material tests is 6001, so a row or a
// current book shows at once which of the two is in use.
constexpr quint64 kCourseBook = 5001;
constexpr quint64 kOtherConsultant = 30002;
constexpr quint64 kCrit = 30003;

// Sets the hidden right straight on the fixture's member object, so the cast holds only while
// Member() makes a TestMember. No room or model hears of it: the caller decides when the member
// enters.
QSharedPointer<IQZRemoteUser> Consultant(quint64 uid, int role, bool hidden, const QString& nick)
{
    QSharedPointer<IQZRemoteUser> member = Member(uid, role, nick);
    static_cast<TestMember*>(member.data())->right = hidden ? CC1V1Widget::kHiddenRight : 0;
    return member;
}

// Changes only the right and raises no event. The member is shared, so a holder of the same
// pointer sees the new right at once, but the card moves only when the test calls
// OnUserRightChanged afterwards.
void SetHidden(const QSharedPointer<IQZRemoteUser>& member, bool hidden)
{
    static_cast<TestMember*>(member.data())->right = hidden ? CC1V1Widget::kHiddenRight : 0;
}

// An area with a single model and view pair, which is why the accessors can take the front entry
// and cast it to the template's types. They are valid only once the pair has been registered, and
// a second pair registered ahead of it would make the casts wrong.
template <typename Model, typename View> class Area : public RoomAreaDelegate
{
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    void RegisterModelViews() override { MakePair<Model, View>(); }
    Model* model() const { return static_cast<Model*>(Models().front().get()); }
    View* view() const { return static_cast<View*>(Views().front().get()); }
};

// A client of the seed class whose user has the role.
template <typename Model, typename View> struct Client : Room
{
    std::shared_ptr<Area<Model, View>> area;
    Client(int role, quint64 uid) : Room(role, uid)
    {
        // The course is filled before the dialog and the area are made, so models and views that
        // read it while starting find the controller, the permission and the own book in place.
        course.int64s[31001] = kConsultant;
        course.texts[31004] = QStringLiteral("cc1");
        course.SetAllowControl(true);
        course.SetOwnBook(kCourseBook, QStringLiteral("Course book"));
        MakeDialog();
        area = std::make_shared<Area<Model, View>>(context.get());
        area->Init();
    }
    // The destructor's body runs before the members and the Room base are destroyed, so the area
    // is taken down while its context and dialog still exist.
    ~Client() { area->UnInit(); }
    CC1V1Widget* card() const { return area->view()->Card(); }
    // Looked up by object name in the dialog's tree, so renaming the widget there makes this null
    // and the container checks crash.
    QWidget* container() const { return dialog->findChild<QWidget*>("room_middle_container_cc"); }
    // The member list comes first, then the model, so the list already holds the newcomer when the
    // model reacts. Tests that need only one half call it directly.
    void Enters(const QSharedPointer<IQZRemoteUser>& member)
    {
        context->GetRoomMembers()->AddMember(member);
        area->model()->OnUserEnterRoom(member);
    }
};

using StudentClient = Client<ModelControlRoomStudent1V1, ViewControlRoom1V1>;
using TeacherClient = Client<ModelControlRoom1V1, ViewControlRoomTeacher1V1>;

// The controller's own client whose messages are recorded.
class RecordingCC : public ModelControlRoomCC1V1
{
public:
    using ModelControlRoomCC1V1::ModelControlRoomCC1V1;
    // Message key and text in sending order. The other overrides below do nothing, so a state
    // change in these tests leaves no tip, log entry or stored key behind.
    QList<QPair<long, QString>> sent;

protected:
    void Send(long key, const QString& text) override { sent << qMakePair(key, text); }
    void ShowTip(const QString&) override {}
    void WriteLog(int, int, const QString&) override {}
    void StoreCloseCamera(const QString&) override {}
};
using ConsultantClient = Client<RecordingCC, ViewControlRoomCC1V1>;

} // namespace

// Follows one card through a hidden consultant, its appearance, a takeover by a second consultant
// and that one's departure. Each step builds on the member list and card left by the step before,
// so the order matters.
TEST(ConsultantCard, AStudentSeesAConsultantOnlyWhileItIsNotHidden)
{
    StudentClient student(0, kStudent);
    // Levels reach a pulse that is shown.
    student.dialog->show();
    ASSERT_NE(student.card(), nullptr);
    EXPECT_TRUE(student.container()->isHidden());
    const auto cc = Consultant(kConsultant, 64, true, QStringLiteral("<b>cc1</b>"));
    student.Enters(cc);
    EXPECT_EQ(student.card()->ShownUid(), 0u);
    EXPECT_TRUE(student.container()->isHidden());

    // Visible later: shown online; the combo is the consultant's own only.
    SetHidden(cc, false);
    // The second argument is the right before the change, and the member itself carries the new
    // one. Here it was hidden and is now 0; the teacher's test passes 0 with a member that has
    // just become hidden.
    student.area->model()->OnUserRightChanged(cc, CC1V1Widget::kHiddenRight);
    EXPECT_EQ(student.card()->ShownUid(), kConsultant);
    EXPECT_FALSE(student.container()->isHidden());
    EXPECT_EQ(student.card()->HeadStatus(), 0);
    // The markup in the nickname has to come back character for character, as plain text.
    EXPECT_EQ(student.card()->NickName(), QStringLiteral("<b>cc1</b>"));
    EXPECT_EQ(student.card()->RoleText(), QStringLiteral("#TIP_CC"));
    EXPECT_TRUE(student.card()->Combo()->isHidden());

    // Its voice, not another member's, moves the pulse.
    student.area->model()->OnAudioData(kTeacher, 90, 1);
    // Both calls pass the same level, 90, so only the speaker's uid can explain why the first
    // leaves 0 and the second gives 4.
    EXPECT_EQ(student.card()->VolumeLevel(), 0);
    student.area->model()->OnAudioData(kConsultant, 90, 1);
    EXPECT_EQ(student.card()->VolumeLevel(), 4);

    // A second consultant entering takes the card over; one that becomes
    // visible while somebody is shown does not.
    student.Enters(Consultant(kCrit, 65, false, QStringLiteral("crit")));
    EXPECT_EQ(student.card()->ShownUid(), kCrit);
    EXPECT_EQ(student.card()->RoleText(), QStringLiteral("#TIP_CRIT"));
    const auto other = Consultant(kOtherConsultant, 64, false, QStringLiteral("cc2"));
    // Only the list learns of this member, with no entry event. An entry would take the card over,
    // as it did for the one before, and hide what the rights change alone does.
    student.context->GetRoomMembers()->AddMember(other);
    student.area->model()->OnUserRightChanged(other, CC1V1Widget::kHiddenRight);
    EXPECT_EQ(student.card()->ShownUid(), kCrit);

    // The shown one leaving hides the container.
    student.area->model()->OnUserLeaveRoom(Member(kCrit, 65));
    // Two visible consultants are still in the member list here, yet the card goes empty: it does
    // not fall back to one of them.
    EXPECT_EQ(student.card()->ShownUid(), 0u);
    EXPECT_TRUE(student.container()->isHidden());
}

TEST(ConsultantCard, ATeacherSeesTheConsultantAndLosesItWhenItHides)
{
    TeacherClient teacher(1, kTeacher);
    const auto cc = Consultant(kConsultant, 64, false, QStringLiteral("cc1"));
    teacher.Enters(cc);
    EXPECT_EQ(teacher.card()->ShownUid(), kConsultant);
    SetHidden(cc, true);
    // The old right was 0 and the member now holds the hidden right, so this is the step from
    // visible to hidden.
    teacher.area->model()->OnUserRightChanged(cc, 0);
    EXPECT_EQ(teacher.card()->ShownUid(), 0u);
    EXPECT_TRUE(teacher.container()->isHidden());
    // Members who are no consultants never show.
    teacher.Enters(Member(kStudent, 0, QStringLiteral("stu")));
    EXPECT_EQ(teacher.card()->ShownUid(), 0u);
}

// Unlike the student's and teacher's clients, the consultant's own card stays up while it is
// hidden, and only the head's status tells the two apart: 1 while hidden, 0 once visible.
TEST(ConsultantCard, TheConsultantSeesItselfOfflineWhileHidden)
{
    ConsultantClient consultant(64, kConsultant);
    const auto self = Consultant(kConsultant, 64, true, QStringLiteral("cc1"));
    consultant.Enters(self);
    EXPECT_EQ(consultant.card()->ShownUid(), kConsultant);
    EXPECT_EQ(consultant.card()->HeadStatus(), 1);
    EXPECT_FALSE(consultant.card()->Combo()->isHidden());
    SetHidden(self, false);
    consultant.area->model()->OnUserRightChanged(self, CC1V1Widget::kHiddenRight);
    EXPECT_EQ(consultant.card()->HeadStatus(), 0);
    // Another member's rights change is not the consultant's card.
    consultant.area->model()->OnUserRightChanged(Consultant(kCrit, 65, true, QStringLiteral("crit")), 0);
    // The other member's change is one to hidden, which would have emptied the card had the model
    // not compared uids.
    EXPECT_EQ(consultant.card()->ShownUid(), kConsultant);
}

TEST(ConsultantMaterial, TheControllerSwitchesTheStudentsBookDuringClassControl)
{
    ConsultantClient consultant(64, kConsultant);
    // A Qt child widget counts as visible only when its ancestors are shown, so the isVisible()
    // checks below need the dialog on screen. The isHidden() checks would pass without it.
    consultant.dialog->show();
    consultant.Enters(Consultant(kConsultant, 64, true, QStringLiteral("cc1")));
    ViewControlRoomCC1V1* view = consultant.area->view();
    RecordingCC* model = consultant.area->model();
    // Asserted, not expected, because both pointers are dereferenced below.
    ASSERT_NE(view->MaterialWindow(), nullptr);
    ASSERT_NE(view->SwitchButton(), nullptr);
    EXPECT_TRUE(view->SwitchButton()->isHidden());
    // The book id is text here and a number in the next test; both forms must give a row that is
    // found under 6001.
    const QJsonObject lecture{
        {"book_id", "6001"},
        {"book_name_info", QJsonObject{{"course_name_cn", "宣讲"}, {"course_name_en", "Lecture"}}},
        {"pdf_book_info",
         QJsonObject{{"tea_pdf_url", "https://cdn.test/t.pdf"}, {"stu_pdf_url", "https://cdn.test/s.pdf"}}}};
    // The reply is handed straight to the slot, so the list is filled without a network request.
    view->MaterialWindow()->slotRequestMaterialList(
        205, 0,
        QJsonDocument(QJsonObject{{"code", 10000}, {"res", QJsonObject{{"list", QJsonArray{lecture}}}}})
            .toJson());

    // Set through the card, as a user's choice would be, so the check on the model's state also
    // covers the way from the combo through the view.
    consultant.area->view()->Card()->SetControlStatus(ModelControlRoomCC1V1::ClassControl);
    ASSERT_EQ(model->State(), ModelControlRoomCC1V1::ClassControl);
    EXPECT_FALSE(view->SwitchButton()->isHidden());
    EXPECT_TRUE(view->Card()->Pulse()->isHidden());
    // The reply had one entry; the second row is the course's own book, which is current at the
    // start.
    ASSERT_EQ(view->MaterialWindow()->Rows().size(), 2);
    EXPECT_TRUE(view->MaterialWindow()->Row(kCourseBook)->IsCurrent());

    // The button opens the window under it; the lecture's switch sends it.
    view->SwitchButton()->click();
    EXPECT_TRUE(view->MaterialWindow()->isVisible());
    // Drops whatever entering Class Control sent, so the single message counted below comes from
    // the click.
    model->sent.clear();
    view->MaterialWindow()->Row(6001)->SwitchButton()->click();
    EXPECT_FALSE(view->MaterialWindow()->isVisible());
    ASSERT_EQ(model->sent.size(), 1);
    EXPECT_EQ(model->sent[0].first, 147);
    // The whole list entry goes out unchanged, addresses and names included, not just its id.
    EXPECT_EQ(QJsonDocument::fromJson(model->sent[0].second.toUtf8()).object(), lecture);
    EXPECT_EQ(model->CurrentBookId(), 6001u);
    EXPECT_TRUE(view->MaterialWindow()->Row(6001)->IsCurrent());
    EXPECT_FALSE(view->MaterialWindow()->Row(kCourseBook)->IsCurrent());

    // Back to the course's own book: 148, not 147.
    model->sent.clear();
    // The window closed itself after the first switch. QAbstractButton::click() works on a hidden
    // button as long as it is enabled, so it need not be reopened.
    view->MaterialWindow()->Row(kCourseBook)->SwitchButton()->click();
    ASSERT_EQ(model->sent.size(), 1);
    EXPECT_EQ(model->sent[0].first, 148);
    EXPECT_TRUE(view->MaterialWindow()->Row(kCourseBook)->IsCurrent());

    // Leaving Class Control from the lecture book: the course book is in
    // use again and the button goes.
    view->MaterialWindow()->Row(6001)->SwitchButton()->click();
    // The lecture is in use at this point, so leaving the state has to reset both the row mark and
    // the model's current book, from 6001 back to 5001.
    consultant.area->view()->Card()->SetControlStatus(ModelControlRoomCC1V1::VoiceCall);
    EXPECT_TRUE(view->SwitchButton()->isHidden());
    EXPECT_FALSE(view->Card()->Pulse()->isHidden());
    EXPECT_TRUE(view->MaterialWindow()->Row(kCourseBook)->IsCurrent());
    EXPECT_EQ(model->CurrentBookId(), kCourseBook);
}

// A course whose class information names no book id: its own book's row is
// id 0, and choosing it still goes back to it.
TEST(ConsultantMaterial, ACourseBookWithoutAnIdCanBeChosenAgain)
{
    ConsultantClient consultant(64, kConsultant);
    // The client was built with book 5001. Replacing it here works because the row is made from
    // the course's later value, as the check for row 0 shows.
    consultant.course.SetOwnBook(0, QStringLiteral("Course book"));
    consultant.Enters(Consultant(kConsultant, 64, true, QStringLiteral("cc1")));
    ViewControlRoomCC1V1* view = consultant.area->view();
    RecordingCC* model = consultant.area->model();
    const QJsonObject lecture{{"book_id", 6001},
                              {"book_name_info", QJsonObject{{"course_name_cn", "宣讲"}}},
                              {"pdf_book_info", QJsonObject{{"tea_pdf_url", "https://cdn.test/t.pdf"},
                                                            {"stu_pdf_url", "https://cdn.test/s.pdf"}}}};
    view->MaterialWindow()->slotRequestMaterialList(
        205, 0,
        QJsonDocument(QJsonObject{{"code", 10000}, {"res", QJsonObject{{"list", QJsonArray{lecture}}}}})
            .toJson());
    view->Card()->SetControlStatus(ModelControlRoomCC1V1::ClassControl);
    // Row() answers null for an id it lacks, so this tells a real row with id 0 from no row at
    // all.
    ASSERT_NE(view->MaterialWindow()->Row(0), nullptr);
    view->MaterialWindow()->Row(6001)->SwitchButton()->click();
    EXPECT_EQ(model->CurrentBookId(), 6001u);
    model->sent.clear();
    view->MaterialWindow()->Row(0)->SwitchButton()->click();
    ASSERT_EQ(model->sent.size(), 1);
    // An id of 0 must not be taken for no choice: it still sends 148, the message for going back
    // to the own book, and not 147.
    EXPECT_EQ(model->sent[0].first, 148);
    EXPECT_EQ(model->CurrentBookId(), 0u);
    EXPECT_TRUE(view->MaterialWindow()->Row(0)->IsCurrent());
    EXPECT_FALSE(view->MaterialWindow()->Row(6001)->IsCurrent());
}
