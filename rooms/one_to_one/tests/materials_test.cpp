// The teacher's courseware switches and the dynamic material's switch to
// PDF in the one-to-one room: who gets a switch button and when it shows,
// the keys of the switch and whom they are taken from, the enter-class text
// the room restarts with, cancelling, and the failure box after the wait.
#include "CoursewareLists1V1.h"
#include "CustomChatTabButton.h"
#include "DynamicMaterial1V1.h"
#include "Room1V1Fixture.h"
#include "SwitchPageCom.h"
#include "config/IniManager.h"
#include "room_ui/IServiceCourseMgr.h"
#include "testsupport/TestEnv.h"
#include "widgets/RoomBox.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

// Takes the course manager's place and keeps the text of each restart, so a test can count
// restarts and compare their content. The other calls do nothing.
class RecordingCourseMgr final : public IServiceCourseMgr
{
public:
    QStringList restarts;
    void RequestCourseConfig() override {}
    bool IsToolSetLoaded() override { return false; }
    void GetToolSet(bool, bool, ToolSet&) override {}
    void ReStartRoom(const QString& courseJson) override { restarts << courseJson; }
    void EnterClassRoomFromResponse(const QString&, int) override {}
    void RequestEnterClass(qint64, long, qint64) override {}
};

// A room whose context has the recording course manager.
struct MaterialRoom
{
    // The context holds pointers to the course, the user and the manager, so these are declared
    // first and destroyed last. The dialog is declared after the context it uses and goes before
    // it.
    Course course;
    TestUser user;
    RecordingCourseMgr manager;
    std::unique_ptr<Context> context;
    std::unique_ptr<Dialog> dialog;
    std::vector<std::shared_ptr<RoomWidgetDelegate>> areas;

    MaterialRoom(int role, quint64 uid, int style = 0)
    {
        course.style = style;
        course.ints[10003] = role;
        course.int64s[30001] = kStudent;
        course.int64s[30002] = kTeacher;
        user.uid = uid;
        user.roleStyle = role;
        context = std::make_unique<Context>(&course, &user, new RecordingMediaRoomService(), &manager);
        // Runs last because the privileges are worked out from the role and ids set above; a role
        // changed later would not be reflected in them.
        context->InitContextPrivilege();
    }
    // Kept out of the constructor so that a test can set the book type or the H5 flag in between.
    // Tests that only deliver keys to a model do without a dialog.
    void MakeDialog()
    {
        areas = {std::make_shared<RoomCaptionWidget1V1>(context.get())};
        dialog = std::make_unique<Dialog>(context.get(), areas, nullptr);
    }
};

// Puts a list in place of the real sending for whichever role's model it is built on. SendKey
// reports success, so the model goes on as it would after a key that went out.
template <typename M> class Recording : public M
{
public:
    using M::M;
    QList<long> sent;
    int failures = 0;

protected:
    bool SendKey(long key) override
    {
        sent << key;
        return true;
    }
};

// Counts the failure box instead of opening it, so that no test hangs on a box nobody closes.
class RecordingTeacher : public Recording<ModelDynamicMaterialTeacher1V1>
{
public:
    using Recording::Recording;

protected:
    void ShowWaitFailed() override { ++failures; }
};

class AnsweringView : public ViewDynamicMaterialTeacher1V1
{
public:
    using ViewDynamicMaterialTeacher1V1::ViewDynamicMaterialTeacher1V1;
    // The result the box closes with: 1 confirms the switch, 2 cancels it.
    int answer = 1;
    // What arrives while the box is up (a class end, say).
    std::function<void()> whileAsked;

protected:
    // A box that, once up, runs whileAsked and answers; it reads nothing
    // of the view after whileAsked, which may delete it.
    QDialog* AskConfirmation() override
    {
        // The box has no parent, so it outlives a view that is deleted while the box is up.
        auto* box = new QDialog();
        // The answer and the callback are copied into the timer's function, which therefore never
        // reaches back through the view. The timer fires once the event loop runs, that is, when
        // the box is already up.
        QTimer::singleShot(0, box, [box, given = answer, during = whileAsked] {
            if (during) {
                during();
            }
            box->done(given);
        });
        return box;
    }
};

// Links a model and its view both ways, as the room does; InitView is left to the test, because
// the room's settings must be complete by then.
template <typename M, typename V> struct Pair
{
    std::shared_ptr<M> model;
    std::shared_ptr<V> view;
    explicit Pair(const RoomContext* context)
        : model(std::make_shared<M>(context)), view(std::make_shared<V>(context))
    {
        model->SetRoomView(view);
        view->SetRoomModel(model);
    }
};

const QString kEnterClass = QStringLiteral("{\"id\": 900001, \"isH5ClassRoom\": 1, \"teaName\": \"T\"}");

} // namespace

TEST(CoursewareLists, TheTeachersSwitchShowsWhileAStudentIsIn)
{
    struct Case
    {
        const char* what;
        const char* bookType;
        int typeEx;
        int style;
        int memberRole;
        QStringList features;
        bool button;
        bool shownOnEnter;
    };
    const QStringList cocos{QStringLiteral("cocoschangebook")};
    // Each entry differs from the first in one condition. Style and book type decide whether a
    // button exists at all; the feature, the typeEx value and the member's role decide whether it
    // shows when that member enters.
    const QList<Case> cases = {
        {"Cocos student with the feature", "2", 1, 0, 0, cocos, true, true},
        {"Cocos student without it", "2", 1, 0, 0, {}, true, false},
        {"Cocos, no trial class", "2", 0, 0, 0, cocos, true, false},
        {"Cocos, a consultant", "2", 1, 0, 64, cocos, true, false},
        {"Cocos, a class of style 1", "2", 1, 1, 0, cocos, false, false},
        {"PDF book type", "0", 1, 0, 0, cocos, false, false},
    };
    for (const Case& c : cases) {
        MaterialRoom room(1, kTeacher, c.style);
        room.course.typeEx = c.typeEx;
        // Set before InitView, which makes the button or leaves it out according to the book type.
        room.course.SetBookType(QString::fromLatin1(c.bookType), false);
        room.MakeDialog();
        Pair<ModelSwitchCocosLIstTeacher1V1, ViewSwitchCocosLIstTeacher1V1> pair(room.context.get());
        pair.view->InitView();
        ASSERT_EQ(pair.view->Button() != nullptr, c.button) << c.what;
        const auto member = Member(kStudent, c.memberRole, QStringLiteral("s"), c.features);
        pair.model->OnUserEnterRoom(member);
        if (pair.view->Button() != nullptr) {
            // The dialog is never shown, so isVisible would be false for each case; isHidden gives
            // the button's own state.
            EXPECT_EQ(!pair.view->Button()->isHidden(), c.shownOnEnter) << c.what;
        }
        pair.model->OnUserLeaveRoom(member);
        EXPECT_TRUE(pair.view->Button() == nullptr || pair.view->Button()->isHidden()) << c.what;
        EXPECT_EQ(pair.model->StudentPresent(), false) << c.what;
    }

    // H5: the whiteboard's own list, for an H5 classroom with its H5 books.
    struct H5Case
    {
        const char* what;
        bool h5Room;
        bool h5List;
        int memberRole;
        bool button;
        bool shownOnEnter;
    };
    // The button needs both the H5 classroom and H5 books. Role 125 counts as a student just like
    // 0, while 65 enters without bringing the button up.
    const H5Case h5Cases[] = {
        {"H5 student", true, true, 0, true, true},
        {"H5 student role 125", true, true, 125, true, true},
        {"H5 consultant", true, true, 65, true, false},
        {"no H5 books", true, false, 0, false, false},
        {"no H5 classroom", false, true, 0, false, false},
    };
    for (const H5Case& c : h5Cases) {
        MaterialRoom room(1, kTeacher);
        room.course.SetH5ClassRoom(c.h5Room);
        room.course.SetBookType(QStringLiteral("1"), c.h5List);
        room.MakeDialog();
        Pair<ModelSwitchH5ListTeacher1V1, ViewSwitchH5ListTeacher1V1> pair(room.context.get());
        pair.view->InitView();
        ASSERT_EQ(pair.view->Button() != nullptr, c.button) << c.what;
        if (pair.view->Button() == nullptr) {
            continue;
        }
        EXPECT_TRUE(pair.view->Button()->isHidden()) << c.what;
        const auto member = Member(kStudent, c.memberRole);
        pair.model->OnUserEnterRoom(member);
        EXPECT_EQ(!pair.view->Button()->isHidden(), c.shownOnEnter) << c.what;
        pair.model->OnUserLeaveRoom(member);
        EXPECT_TRUE(pair.view->Button()->isHidden()) << c.what;
    }

    // Only the teacher gets a button, though every role has the Cocos pair.
    MaterialRoom student(0, kStudent);
    student.course.typeEx = 1;
    student.course.SetBookType(QStringLiteral("2"), false);
    student.MakeDialog();
    Pair<ModelSwitchCocosLIstTeacher1V1, ViewSwitchCocosLIstTeacher1V1> pair(student.context.get());
    pair.view->InitView();
    EXPECT_EQ(pair.view->Button(), nullptr);
}

TEST(CoursewareLists, ACocosChoiceOutsideTheCurrentListIsRefused)
{
    MaterialRoom room(1, kTeacher);
    ModelSwitchCocosLIstTeacher1V1 model(room.context.get());
    // The ids come once as a number and once as text, with a 5 between them that is no book and is
    // skipped.
    const QJsonObject reply{
        {"code", 1},
        {"res", QJsonObject{{"bookH5List", QJsonArray{QJsonObject{{"id", 801}, {"name", "C1"}}, 5,
                                                      QJsonObject{{"id", "802"}, {"name", "C2"}}}}}}};
    model.slotNetTaskComplete(913, 0, QJsonDocument(reply).toJson());
    EXPECT_EQ(model.GetBookNames(), QStringList({"C1", "C2"}));
    // Neither reply may touch the list: the first has code 0 instead of 1, the second belongs to
    // another task, 203 instead of 913.
    model.slotNetTaskComplete(913, 0, "{\"code\":0,\"res\":{\"bookH5List\":[]}}");
    model.slotNetTaskComplete(203, 0, "{\"code\":1}");
    EXPECT_EQ(model.GetBookNames(), QStringList({"C1", "C2"}));
    LISTITMDATA item;
    // Positions count the books kept, not the elements received, so 1 is the book with id 802
    // although it stood third in the reply. Position 2 is already past the end.
    ASSERT_TRUE(model.GetBookItem(1, item));
    EXPECT_EQ(item.nId, 802u);
    EXPECT_EQ(item.strId, QStringLiteral("802"));
    EXPECT_EQ(item.strName, QStringLiteral("C2"));
    EXPECT_FALSE(model.GetBookItem(2, item));
    EXPECT_FALSE(model.GetBookItem(-1, item));
}

TEST(DynamicMaterial, KeysActOnlyFromTheirSenders)
{
    struct Case
    {
        const char* what;
        int role;
        long key;
        quint64 sender;
        QList<long> sent;
        int restarts;
    };
    // The exchange these rows cover: the teacher sends 126 to ask, the student agrees with 127,
    // and the teacher then sends 128 and restarts; on 128 student and consultant restart as well.
    // A key from anyone but its proper sender leaves both counts at zero.
    const QList<Case> cases = {
        {"student asked by the teacher", 0, 126, kTeacher, {127}, 0},
        {"student asked by another", 0, 126, kConsultant, {}, 0},
        {"student told by the teacher", 0, 128, kTeacher, {}, 1},
        {"student told by the student", 0, 128, kStudent, {}, 0},
        {"consultant told by the teacher", 64, 128, kTeacher, {}, 1},
        {"consultant asked", 64, 126, kTeacher, {}, 0},
        {"teacher's own switch", 1, 128, kTeacher, {}, 0},
        {"teacher, the student agrees", 1, 127, kStudent, {128}, 1},
        {"teacher, another agrees", 1, 127, kConsultant, {}, 0},
    };
    for (const Case& c : cases) {
        MaterialRoom room(c.role, c.role == 0 ? kStudent : c.role == 1 ? kTeacher : kConsultant);
        // A restart is built from this text, and without a valid one the rows that expect a
        // restart would fail.
        room.course.texts[10004] = kEnterClass;
        std::unique_ptr<ModelDynamicMaterial1V1> model;
        // The recording models have no common base that holds the list, so its address is taken
        // while the exact type is still known; after that the base pointer is enough.
        QList<long>* sent = nullptr;
        if (c.role == 0) {
            auto* m = new Recording<ModelDynamicMaterialStudent1V1>(room.context.get());
            sent = &m->sent;
            model.reset(m);
        } else if (c.role == 1) {
            auto* m = new RecordingTeacher(room.context.get());
            sent = &m->sent;
            model.reset(m);
        } else {
            auto* m = new Recording<ModelDynamicMaterial1V1>(room.context.get());
            sent = &m->sent;
            model.reset(m);
        }
        model->OnUserDefineDataNotify(room.context->GetCID(), c.sender, c.key, QString());
        EXPECT_EQ(*sent, c.sent) << c.what;
        EXPECT_EQ(room.manager.restarts.size(), c.restarts) << c.what;
    }
}

TEST(DynamicMaterial, TheRoomRestartsFromItsEnterClassTextMarkedAsNoH5)
{
    const QString json = ModelDynamicMaterial1V1::PdfEnterClassJson(kEnterClass);
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // The number 1 in the source becomes the text "0", and "is_h5", which the source lacks, is
    // added; the other fields stay as they were.
    EXPECT_EQ(object.value("isH5ClassRoom"), QJsonValue("0"));
    EXPECT_EQ(object.value("is_h5"), QJsonValue("0"));
    EXPECT_EQ(object.value("id").toInt(), 900001);
    EXPECT_EQ(object.value("teaName").toString(), QStringLiteral("T"));
    // An empty object comes back with 2 fields: both flags are written even where the text had
    // neither.
    EXPECT_EQ(
        QJsonDocument::fromJson(ModelDynamicMaterial1V1::PdfEnterClassJson("{}").toUtf8()).object().size(),
        2);

    // A text that does not parse restarts nothing.
    MaterialRoom room(64, kConsultant);
    room.course.texts[10004] = QStringLiteral("not json");
    Recording<ModelDynamicMaterial1V1> model(room.context.get());
    EXPECT_FALSE(model.ForceChangeToPdf());
    EXPECT_TRUE(room.manager.restarts.isEmpty());
    // The same model succeeds after the text is replaced, so the text is read at each call and not
    // kept from construction.
    room.course.texts[10004] = kEnterClass;
    EXPECT_TRUE(model.ForceChangeToPdf());
    ASSERT_EQ(room.manager.restarts.size(), 1);
    EXPECT_EQ(room.manager.restarts.first(), ModelDynamicMaterial1V1::PdfEnterClassJson(kEnterClass));
}

TEST(DynamicMaterial, TheTeachersSwitchWaitsForTheStudentThenFailsOrRestarts)
{
    // Shortens the wait to 200 ms so the failure can be seen quickly; the value is checked next,
    // since the times below rely on it.
    IniManager::SetCommonConfigIniValue(QStringLiteral("/OneToOne/ForcePdfWaitMs"), QStringLiteral("200"));
    EXPECT_EQ(ModelDynamicMaterialTeacher1V1::WaitMs(), 200);
    MaterialRoom room(1, kTeacher);
    room.course.texts[10004] = kEnterClass;
    room.course.SetH5ClassRoom(true);
    room.MakeDialog();
    auto model = std::make_shared<RecordingTeacher>(room.context.get());
    auto view = std::make_shared<AnsweringView>(room.context.get());
    model->SetRoomView(view);
    view->SetRoomModel(model);
    view->InitView();
    ASSERT_NE(view->Button(), nullptr);

    // A click opens the tip; the switch is offered only with a student in.
    view->slotDynamicMaterialMouseClicked();
    ASSERT_NE(view->Tip(), nullptr);
    auto* change = view->Tip()->findChild<QWidget*>("frameChange");
    EXPECT_TRUE(change->isHidden());
    model->OnUserEnterRoom(Member(kStudent, 0));
    // The tip is already open and changes at once when the student enters; it need not be opened
    // again.
    EXPECT_FALSE(change->isHidden());
    model->OnUserEnterRoom(Member(kConsultant, 64));
    // The consultant who came in after the student does not alter the answer: presence follows the
    // student, not the latest member.
    EXPECT_TRUE(model->StudentPresent());

    // Cancelled: nothing sent.
    view->answer = 2;
    // The signal runs the whole question: the view puts the box up, the timer answers it and the
    // slot returns. The checks can therefore follow directly, without waiting.
    emit view->Tip()->signalChangeMaterial();
    EXPECT_TRUE(model->sent.isEmpty());
    EXPECT_FALSE(model->Waiting());

    // Confirmed, no answer: the failure box after the wait, the class stays.
    view->answer = 1;
    view->Tip()->Switch()->SwitchToChat();
    EXPECT_TRUE(view->Tip()->isHidden());
    EXPECT_EQ(view->Tip()->Switch()->CurrentPage(), 2) << "pdf shown once confirmed";
    EXPECT_EQ(model->sent, QList<long>({126}));
    EXPECT_TRUE(model->Waiting());
    // The teacher hears nothing after 126, so the wait runs out and the failure is counted once.
    // The restart list stays empty: without an agreement the teacher's room keeps running as it
    // is.
    QTRY_COMPARE_WITH_TIMEOUT(model->failures, 1, testsupport::Patience(5000));
    EXPECT_TRUE(room.manager.restarts.isEmpty());
    EXPECT_EQ(view->Tip()->Switch()->CurrentPage(), 1) << "back on H5: the switch can be tried again";

    // Again by pressing "pdf", and the student agrees in time: 128, the
    // restart, no failure.
    view->Tip()->Switch()->SecondButton()->click();
    EXPECT_EQ(model->sent, QList<long>({126, 126}));
    EXPECT_EQ(view->Tip()->Switch()->CurrentPage(), 2);
    model->OnUserDefineDataNotify(room.context->GetCID(), kStudent, 127, QString());
    // The agreement ends the wait and brings both steps: 128 for the class and the restart of the
    // teacher's own room.
    EXPECT_EQ(model->sent, QList<long>({126, 126, 128}));
    EXPECT_FALSE(model->Waiting());
    EXPECT_EQ(room.manager.restarts.size(), 1);
    // Longer than the 200 ms wait: a timer still running after the agreement would fire in this
    // time and raise the count to 2.
    QTest::qWait(300);
    EXPECT_EQ(model->failures, 1);
}

// The student agrees but the teacher's own room cannot restart on PDF: the
// class is not told to switch, the failure box shows and "pdf" can be
// pressed again.
TEST(DynamicMaterial, ARefusedRestartOfTheTeacherIsNotAnnounced)
{
    MaterialRoom room(1, kTeacher);
    // A text that does not parse makes the restart fail, which is the one thing that differs from
    // the successful switch.
    room.course.texts[10004] = QStringLiteral("not json");
    room.course.SetH5ClassRoom(true);
    room.MakeDialog();
    auto model = std::make_shared<RecordingTeacher>(room.context.get());
    auto view = std::make_shared<AnsweringView>(room.context.get());
    model->SetRoomView(view);
    view->SetRoomModel(model);
    view->InitView();
    model->OnUserEnterRoom(Member(kStudent, 0));
    view->slotDynamicMaterialMouseClicked();
    ASSERT_NE(view->Tip(), nullptr);

    view->Tip()->Switch()->SecondButton()->click();
    ASSERT_EQ(model->sent, QList<long>({126}));
    model->OnUserDefineDataNotify(room.context->GetCID(), kStudent, 127, QString());
    // The teacher's own restart is tried before 128 is sent. In the other order the class would
    // move to PDF while the teacher stayed behind on H5.
    EXPECT_EQ(model->sent, QList<long>({126})) << "no switch announced";
    EXPECT_TRUE(room.manager.restarts.isEmpty());
    // The failure is counted as soon as the agreement is handled, without waiting for the time to
    // run out.
    EXPECT_EQ(model->failures, 1);
    EXPECT_FALSE(model->Waiting());
    EXPECT_EQ(view->Tip()->Switch()->CurrentPage(), 1);
}

TEST(DynamicMaterialTip, StatesAndTheSwitch)
{
    DynamicMaterialTipWnd tip;
    auto* material = tip.findChild<QLabel*>("labelMaterialTip");
    auto* change = tip.findChild<QWidget*>("frameChange");
    ASSERT_NE(material, nullptr);
    // The change is offered only when both flags are true. With the first one false the tip says
    // PDF is in use, whatever the second is; with only the second false it says the dynamic
    // material is in use.
    tip.SetMaterialState(true, true);
    EXPECT_TRUE(material->isHidden());
    EXPECT_FALSE(change->isHidden());
    tip.SetMaterialState(false, true);
    EXPECT_FALSE(material->isHidden());
    EXPECT_TRUE(change->isHidden());
    EXPECT_EQ(material->text(), QStringLiteral("#USEPDF_TIP"));
    tip.SetMaterialState(true, false);
    EXPECT_EQ(material->text(), QStringLiteral("#DYNAMICMATERIALUSING_TEXT"));
    EXPECT_TRUE(change->isHidden());

    QSignalSpy asked(&tip, &DynamicMaterialTipWnd::signalChangeMaterial);
    // Pressing the switch only asks: the signal goes out once and the page returns to 1, so a
    // cancelled question leaves nothing to undo.
    tip.Switch()->SwitchToChat();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(tip.Switch()->CurrentPage(), 1) << "back on H5 until the owner selects pdf";
    EXPECT_FALSE(tip.Switch()->FirstButton()->isEnabled());
    // Selecting PDF from code moves the page without a signal; otherwise the owner's confirmation
    // would raise the same question again.
    tip.SelectPdf(true);
    EXPECT_EQ(tip.Switch()->CurrentPage(), 2);
    EXPECT_EQ(asked.count(), 1);
}

// The class ends while the teacher's "switch to PDF" box is up: nothing of
// the room is touched once the box returns, and no switch goes out.
TEST(DynamicMaterial, AClassEndDuringTheSwitchBoxEndsTheSwitch)
{
    // Two passes: in the first the room is only marked as closing and the view lives on, in the
    // second the view is destroyed as well while its slot is still running.
    for (const bool viewGoes : {false, true}) {
        MaterialRoom room(1, kTeacher);
        room.course.texts[10004] = kEnterClass;
        room.course.SetH5ClassRoom(true);
        room.MakeDialog();
        auto model = std::make_shared<RecordingTeacher>(room.context.get());
        auto view = std::make_shared<AnsweringView>(room.context.get());
        model->SetRoomView(view);
        view->SetRoomModel(model);
        view->InitView();
        model->OnUserEnterRoom(Member(kStudent, 0));
        view->slotDynamicMaterialMouseClicked();
        ASSERT_NE(view->Tip(), nullptr);
        // Becomes null by itself if the tip is deleted along with the view, where a plain pointer
        // would dangle.
        QPointer<DynamicMaterialTipWnd> tip(view->Tip());
        view->answer = 1;
        // Capturing by reference works because the emit below returns only after the box has
        // closed, while the locals of this pass still exist.
        view->whileAsked = [&] {
            BeginRoomClosing();
            if (viewGoes) {
                // The teardown lets go of the pair: the view dies inside
                // its own slot.
                view.reset();
            }
        };
        emit tip->signalChangeMaterial();
        // The closing mark is not tied to this room object, so it is taken back here; left on, it
        // would also apply to the next pass and to later tests.
        EndRoomClosing();
        // The box was answered with 1, which normally sends 126, so an empty list shows that the
        // closing stopped it. The test's own pointer keeps the model alive for these checks.
        EXPECT_TRUE(model->sent.isEmpty()) << viewGoes;
        EXPECT_FALSE(model->Waiting()) << viewGoes;
    }
}
