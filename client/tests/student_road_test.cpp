// The student client's road, set up as the demo sets it up: start-up
// against the back-end stand-in, the seeded student's sign-in typed into the
// sign-in page, the student library's timetable with the seed lessons, a
// course push reloading it and the "enter the classroom" card opening the
// room.
#include "ClientTestSupport.h"
#include "IOutClassWidget.h"
#include "StandInSettings.h"
#include "app/ClientMain.h"
#include "bus/BroadcastSignalManager.h"
#include "classes/ClassManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "content/StackedContentWidget.h"
#include "data/DataProvider.h"
#include "instance/SingleInstance.h"
#include "mainframe/MainFrame.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "widgets/AnimatedButtons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;

QQuickItem* Item(QQuickWidget* view, const char* name)
{
    auto* item = view->rootObject()->findChild<QQuickItem*>(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
}

void Click(QQuickWidget* view, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The lesson cards the student library's carousel shows, in row order.
std::vector<QGraphicsObject*> Cards(QWidget* page)
{
    std::vector<QGraphicsObject*> cards;
    auto* view = page->findChild<QGraphicsView*>("StudentTimeTableView");
    if (view == nullptr || view->scene() == nullptr) {
        return cards;
    }
    for (QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder)) {
        QGraphicsObject* object = item->toGraphicsObject();
        if (object != nullptr && object->inherits("StudentGraphicsCourseItem")) {
            cards.push_back(object);
        }
    }
    std::sort(cards.begin(), cards.end(),
              [](QGraphicsObject* a, QGraphicsObject* b) { return a->x() < b->x(); });
    return cards;
}

class StudentRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(clienttest::PointAtStandIn(backend, true));
        IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "En");
        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                         [this](QZLoginState state, const QString&) { states.push_back(state); });
    }
    void TearDown() override
    {
        IniManager::SetCommonConfigIniValue("/CLIENT/StudyCenter", "0");
        DataProvider::GetInstance()->SetStudyCenter(false);
    }

    void Type(QQuickWidget* view, const char* name, const QString& text)
    {
        QQuickItem* input = Item(view, name);
        view->setFocus(Qt::MouseFocusReason);
        Click(view, input);
        ASSERT_TRUE(testsupport::WaitFor([&]() { return input->hasActiveFocus(); }, kWaitMs)) << name;
        QTest::keyClicks(view, text);
    }

    testsupport::BackendProcess backend;
    QObject receiver;
    std::vector<QZLoginState> states;
};

TEST_F(StudentRoad, SeededStudentSeesTheTimetableAndEntersTheLessonStartingNow)
{
    client::ClientSession session(nullptr, QString());
    session.StartUp();
    ASSERT_TRUE(DataProvider::GetInstance()->IsStudyCenter());
    MainFrame* frame = session.Frame();
    ASSERT_NE(frame, nullptr);
    auto* stack = qobject_cast<StackedContentWidget*>(frame->ContentStack());
    ASSERT_NE(stack, nullptr);

    // The student client's first start: agreement, start-up video step
    // (no video here), sign-in.
    ASSERT_EQ(stack->currentIndex(), StackedContentWidget::kAgreementPage);
    QTest::mouseClick(stack->Agreement()->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));
    QQuickWidget* view = stack->LoginView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Item(view, "areaList")->property("count").toInt() > 0; },
                                     kWaitMs));
    ASSERT_NO_FATAL_FAILURE(Type(view, "phoneInputText", "13800000001"));
    ASSERT_NO_FATAL_FAILURE(Type(view, "passwordInputText", "student1-pass"));
    QQuickItem* agreement = Item(view, "studentAgreementBox");
    if (!agreement->property("checked").toBool()) {
        Click(view, agreement);
    }
    Click(view, Item(view, "studentLoginButton"));
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return std::find(states.begin(), states.end(), QZ_LOGIN_SIGNED_IN) != states.end(); },
        kWaitMs));

    // The student library's shell, not the placeholder list.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return stack->currentIndex() == StackedContentWidget::kOutClassPage; }, kWaitMs));
    ASSERT_NE(stack->OutClass(), nullptr);
    QWidget* shell = stack->OutClass()->GetWidget();
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->inherits("StudentOutclassWidget"));
    EXPECT_FALSE(shell->inherits("OutClassPage"));

    // The seed lessons of student1, the one starting now ready to enter.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Cards(shell).size() >= 2; }, kWaitMs));
    std::vector<QGraphicsObject*> cards = Cards(shell);
    EXPECT_EQ(cards.front()->property("status").toInt(), 3);
    EXPECT_EQ(cards.front()->property("buttonText").toString(), "Enter classroom");
    // The profile entry shows the student's name and level from the stand-in.
    auto* profile = shell->findChild<ImageAutoZoomButton*>("myPellEntry");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->TextLineText(0), "student1");
    EXPECT_EQ(profile->TextLineText(1), "LV.1");
    auto* beans = shell->findChild<ImageAutoZoomButton*>("beansEntry");
    ASSERT_NE(beans, nullptr);
    EXPECT_EQ(beans->text(), "0");

    // A course push reloads the lessons: new cards in place of the old.
    QPointer<QGraphicsObject> old(cards.front());
    const QByteArray push =
        R"({"uid":20001,"items":[{"id":7701,"type":2,"content":"{\"type\":1,\"course_tool\":0,\"uid\":20001,)"
        R"(\"cid\":900001,\"tid\":10001,\"beg_tm\":0,\"course_name\":\"Lesson\",\"other\":\"\"}"}]})";
    ASSERT_EQ(backend.Post("/_backend/signalling/push", push), 200);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return old.isNull() && Cards(shell).size() >= 2; }, kWaitMs));

    // The lesson's teacher was substituted: the room asks the stand-in on
    // the student program's signed route, checked with the program's own
    // salt, and shows the new teacher.
    QDir().mkpath(backend.DataDir() + "/substitute");
    QFile state(backend.DataDir() + "/substitute/900001.json");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(R"({"status": 1, "substituteData": {"originalTeaInfo": {"teaNickName": "Old Teacher",)"
                R"( "teaId": 10001}, "nowTeaInfo": {"teaNickName": "New Teacher", "teaId": 10002}}})");
    state.close();
    QFile salt(backend.DataDir() + "/student_sign_salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    salt.write(ConfigManager::GetLoginSignSalt().toUtf8());
    salt.close();

    // Enter on the status-3 card, pressed as a user would.
    cards = Cards(shell);
    QGraphicsObject* card = cards.front();
    QGraphicsObject* button = nullptr;
    for (QGraphicsItem* child : card->childItems()) {
        if (child->toGraphicsObject() != nullptr &&
            child->toGraphicsObject()->inherits("StudentButtonItem")) {
            button = child->toGraphicsObject();
        }
    }
    ASSERT_NE(button, nullptr);
    auto* carousel = shell->findChild<QGraphicsView*>("StudentTimeTableView");
    ASSERT_NE(carousel, nullptr);
    const QPoint at = carousel->mapFromScene(button->mapToScene(button->boundingRect().center()));
    QTest::mouseClick(carousel->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(
        testsupport::WaitFor([]() { return ClassManager::GetInstance()->HasRoomController(); }, kWaitMs));
    EXPECT_TRUE(testsupport::WaitFor(
        []() {
            const QWidgetList widgets = QApplication::topLevelWidgets();
            return std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) {
                return w->objectName() == QLatin1String("TeacherSubstituteWnd") && w->isVisible();
            });
        },
        kWaitMs));

    ClassManager::GetInstance()->CloseCurrentRoom();
    SVCManager::GetInstance()->LogoutQZServer();
    session.ShutDown(0);
    // The pages closed at shutdown finish closing while the application
    // still runs, as they do in the program's last loop.
    testsupport::WaitFor(
        []() {
            const QWidgetList widgets = QApplication::allWidgets();
            return std::none_of(widgets.begin(), widgets.end(),
                                [](QWidget* w) { return w->inherits("QWebEngineView"); });
        },
        5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
