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
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Takes the student client from its agreement page to the timetable and on from there in two
// tests, one entering a classroom, the other visiting the class history and the personal page. The
// fixture starts a back-end process and points the client's settings at it before a test creates
// its session. The tests act through synthesized mouse and key events, and they shape the back
// end's answers by posting to it or writing into its data directory. Since pages and cards are
// rebuilt along the way, pointers to them are looked up again after a reload or a return.
constexpr int kWaitMs = 20000;

// Needs a view whose QML has loaded, because rootObject() is null until then. An unknown
// objectName is reported without ending the test and gives null.
QQuickItem* Item(QQuickWidget* view, const char* name)
{
    auto* item = view->rootObject()->findChild<QQuickItem*>(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
}

// The scene of a QQuickWidget starts at the widget's corner, so the mapped centre can be used as
// the click position. An item of 80 by 30 at scene position (100, 200) is pressed at (140, 215).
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
    // Before the timetable is built there is no view or scene, and the empty list keeps the waits
    // on the number of cards polling.
    if (view == nullptr || view->scene() == nullptr) {
        return cards;
    }
    for (QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder)) {
        QGraphicsObject* object = item->toGraphicsObject();
        if (object != nullptr && object->inherits("StudentGraphicsCourseItem")) {
            cards.push_back(object);
        }
    }
    // x() is the position within the parent, so this is the row order as long as the cards share
    // one parent.
    std::sort(cards.begin(), cards.end(),
              [](QGraphicsObject* a, QGraphicsObject* b) { return a->x() < b->x(); });
    return cards;
}

class StudentRoad : public ::testing::Test
{
protected:
    // Runs before either test creates a session, so the session starts with settings that already
    // lead to the running back end.
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(clienttest::PointAtStandIn(backend, true));
        IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "En");
        // Each change is appended, so a test can find a state the login passed through even if
        // another followed. The connection ends with the receiver, which belongs to the fixture.
        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                         [this](QZLoginState state, const QString&) { states.push_back(state); });
    }
    // Undoes the student mode in both places that outlast the fixture, the common ini settings and
    // the DataProvider singleton, for the sake of tests that run later in the process.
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
        // Keys go to whatever item has the focus, and the focus may arrive some time after the
        // click, so typing waits for it.
        ASSERT_TRUE(testsupport::WaitFor([&]() { return input->hasActiveFocus(); }, kWaitMs)) << name;
        QTest::keyClicks(view, text);
    }

    // The demo's sign-in of student1 as a user types it; the shell once it shows.
    QWidget* SignInStudent1(client::ClientSession& session)
    {
        session.StartUp();
        MainFrame* frame = session.Frame();
        auto* stack = frame != nullptr ? qobject_cast<StackedContentWidget*>(frame->ContentStack()) : nullptr;
        EXPECT_NE(stack, nullptr);
        // Everything below dereferences the stack, so without one the method leaves early instead
        // of going on after the failed expectation.
        if (stack == nullptr) {
            return nullptr;
        }
        QTest::mouseClick(stack->Agreement()->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));
        QQuickWidget* view = stack->LoginView();
        // Active focus inside the sign-in page depends on the window being active, and Type would
        // otherwise wait for it until the timeout.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return Item(view, "areaList")->property("count").toInt() > 0; }, kWaitMs));
        Type(view, "phoneInputText", "13800000001");
        Type(view, "passwordInputText", backend.Password("student1"));
        QQuickItem* agreement = Item(view, "studentAgreementBox");
        // Only an unchecked box is clicked, because the click toggles it.
        if (!agreement->property("checked").toBool()) {
            Click(view, agreement);
        }
        Click(view, Item(view, "studentLoginButton"));
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kOutClassPage; }, kWaitMs));
        return stack->OutClass() != nullptr ? stack->OutClass()->GetWidget() : nullptr;
    }

    testsupport::BackendProcess backend;
    QObject receiver;
    std::vector<QZLoginState> states;
};

// The graphics objects of a class shown in the page's views, in row order.
std::vector<QGraphicsObject*> SceneObjects(QWidget* page, const char* view, const char* kind)
{
    std::vector<QGraphicsObject*> objects;
    // Several views of the same name can exist while an old page awaits deletion, so all of them
    // are visited and the hidden ones skipped. Unlike Cards, this counts only what is on show.
    for (auto* graphics : page->findChildren<QGraphicsView*>(view)) {
        if (!graphics->isVisible() || graphics->scene() == nullptr) {
            continue;
        }
        for (QGraphicsItem* item : graphics->scene()->items(Qt::AscendingOrder)) {
            QGraphicsObject* object = item->toGraphicsObject();
            if (object != nullptr && object->inherits(kind) && object->isVisible()) {
                objects.push_back(object);
            }
        }
    }
    // Buttons can sit inside different cards, where their own x() would not compare, so the order
    // is taken from the scene position.
    std::sort(objects.begin(), objects.end(),
              [](QGraphicsObject* a, QGraphicsObject* b) { return a->scenePos().x() < b->scenePos().x(); });
    return objects;
}

// Gives the first visible top-level widget of that class, or null. The cast is unchecked and rests
// on the class name alone, so W must be the named class or a base of it; QWidget fits for a
// widget.
template <typename W> W* Shown(const char* kind)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(kind) && widget->isVisible()) {
            return static_cast<W*>(widget);
        }
    }
    return nullptr;
}

TEST_F(StudentRoad, SeededStudentSeesTheTimetableAndEntersTheLessonStartingNow)
{
    client::ClientSession session(nullptr, QString());
    session.StartUp();
    // Confirms that the mode written by the fixture's SetUp has reached DataProvider, on which the
    // choice of the student pages below depends.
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
    // Type's own assertions leave only Type, so this wrapper ends the test when the field does not
    // take the focus.
    ASSERT_NO_FATAL_FAILURE(Type(view, "phoneInputText", "13800000001"));
    ASSERT_NO_FATAL_FAILURE(Type(view, "passwordInputText", backend.Password("student1")));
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
    // The cards are sorted left to right, so the front one is the leftmost. Status 3 is the state
    // in which a card offers the classroom.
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
    // The content field is JSON text carried inside a JSON string, hence the escaped quotes. The
    // two raw literals are joined into one, and their split falls between two fields of the inner
    // text.
    const QByteArray push =
        R"({"uid":20001,"items":[{"id":7701,"type":2,"content":"{\"type\":1,\"course_tool\":0,\"uid\":20001,)"
        R"(\"cid\":900001,\"tid\":10001,\"beg_tm\":0,\"course_name\":\"Lesson\",\"other\":\"\"}"}]})";
    ASSERT_EQ(backend.Post("/_backend/signalling/push", push), 200);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return old.isNull() && Cards(shell).size() >= 2; }, kWaitMs));

    // The lesson's teacher was substituted: the room asks the stand-in on
    // the student program's signed route, checked with the program's own
    // salt, and shows the new teacher.
    QDir().mkpath(backend.DataDir() + "/substitute");
    // The file carries the id of the lesson, the same 900001 that the push names. It is written
    // before the card is pressed, so the answer is in place when the room asks.
    QFile state(backend.DataDir() + "/substitute/900001.json");
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(R"({"status": 1, "substituteData": {"originalTeaInfo": {"teaNickName": "Old Teacher",)"
                R"( "teaId": 10001}, "nowTeaInfo": {"teaNickName": "New Teacher", "teaId": 10002}}})");
    // Closing flushes the buffered text to disk, where the other process can read it.
    state.close();
    QFile salt(backend.DataDir() + "/student_sign_salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    // Takes the value from the client's own ConfigManager, so both sides work with the same salt
    // and the test holds no copy that could drift apart.
    salt.write(ConfigManager::GetLoginSignSalt().toUtf8());
    salt.close();

    // Enter on the status-3 card, pressed as a user would.
    cards = Cards(shell);
    QGraphicsObject* card = cards.front();
    QGraphicsObject* button = nullptr;
    for (QGraphicsItem* child : card->childItems()) {
        // Child items without a meta-object give null and are passed over before inherits() is
        // asked.
        if (child->toGraphicsObject() != nullptr &&
            child->toGraphicsObject()->inherits("StudentButtonItem")) {
            button = child->toGraphicsObject();
        }
    }
    ASSERT_NE(button, nullptr);
    auto* carousel = shell->findChild<QGraphicsView*>("StudentTimeTableView");
    ASSERT_NE(carousel, nullptr);
    // Two mappings are needed: from the button's own coordinates to the scene, and from there to
    // the viewport that receives the click.
    const QPoint at = carousel->mapFromScene(button->mapToScene(button->boundingRect().center()));
    QTest::mouseClick(carousel->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(
        testsupport::WaitFor([]() { return ClassManager::GetInstance()->HasRoomController(); }, kWaitMs));
    // Expected rather than asserted, so that the room is still closed and the session shut down
    // when the window does not appear.
    EXPECT_TRUE(testsupport::WaitFor(
        []() {
            const QWidgetList widgets = QApplication::topLevelWidgets();
            return std::any_of(widgets.begin(), widgets.end(), [](QWidget* w) {
                return w->objectName() == QLatin1String("TeacherSubstituteWnd") && w->isVisible();
            });
        },
        kWaitMs));

    // The room is left first, while the login and the session it was opened under still exist; the
    // login and the session follow.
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
    // Carries out deletions that are still pending, so these objects do not outlive the session's
    // shutdown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A suite of its own: one client session a test process.
class StudentRoadPages : public StudentRoad
{
};

TEST_F(StudentRoadPages, MyClassesAndPersonalCentreFromTheTimetable)
{
    // Student1's ended lessons of two course types, as the demo seeds them.
    ASSERT_TRUE(backend.Stop());
    QFile seedFile(QDir(backend.DataDir()).filePath("seed.json"));
    ASSERT_TRUE(seedFile.open(QIODevice::ReadOnly));
    QByteArray seed = seedFile.readAll();
    seedFile.close();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Each call to arg() fills the lowest marker left, so the four calls supply %1 to %4 in order.
    // The first lesson began 172800 seconds before now and ended 171000 before it, the second a
    // day earlier. Both objects end in a comma because they go in front of the existing ones.
    const QByteArray history =
        QStringLiteral(R"({"classId":900043,"members":[10001,20001],"name":"Open lesson","style":0,)"
                       R"("startTime":%1,"endTime":%2,"courseType":7,"courseTypeName":"公开课"},)"
                       R"({"classId":900044,"members":[10001,20001],"name":"Live lesson","style":0,)"
                       R"("startTime":%3,"endTime":%4,"courseType":3,"courseTypeName":"精品直播课"},)")
            .arg(now - 2 * 86400)
            .arg(now - 2 * 86400 + 1800)
            .arg(now - 3 * 86400)
            .arg(now - 3 * 86400 + 1800)
            .toUtf8();
    // The added 1 puts the text just behind the opening bracket. The trailing comma then needs at
    // least one lesson already in the array, or the JSON would not be valid.
    seed.insert(seed.indexOf('[', seed.indexOf("\"courses\"")) + 1, history);
    ASSERT_TRUE(seedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    seedFile.write(seed);
    seedFile.close();
    testsupport::BackendProcess::Options options;
    // The same directory is handed over again, so that this start serves the edited seed.
    options.dataDir = backend.DataDir();
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    // The settings are written a second time because the restarted process need not listen on the
    // ports of the first one.
    ASSERT_TRUE(clienttest::PointAtStandIn(backend, true));

    client::ClientSession session(nullptr, QString());
    QWidget* shell = SignInStudent1(session);
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Cards(shell).size() >= 2; }, kWaitMs));

    // "My classes" on the timetable: the history with its labels.
    auto* entry = shell->findChild<ImageAutoZoomButton*>("myClassEntry");
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    // Exactly the two lessons inserted above must be shown; the cards of the timetable have
    // another class and are not counted.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return SceneObjects(shell, "MyClassGraphicsView", "MyClassCourseItem").size() == 2; },
        kWaitMs));
    std::vector<QGraphicsObject*> lessons = SceneObjects(shell, "MyClassGraphicsView", "MyClassCourseItem");
    EXPECT_EQ(lessons.front()->property("labelPicture").toString(), "/myclass/blue.png");

    // "课程回放" of the latest one opens its details; back gives a fresh history.
    auto* view = shell->findChild<QGraphicsView*>("MyClassGraphicsView");
    // Only visible buttons are returned, sorted by scene position, so the last element is the
    // rightmost button on show.
    std::vector<QGraphicsObject*> buttons = SceneObjects(shell, "MyClassGraphicsView", "ButtonItem");
    ASSERT_FALSE(buttons.empty());
    QGraphicsObject* playback = buttons.back(); // the latest, "精品直播课", shows its button
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->mapFromScene(playback->mapToScene(playback->boundingRect().center())));
    QWidget* details = nullptr;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            details = shell->findChild<QWidget*>("ClassDetailsWidget");
            return details != nullptr && details->isVisible();
        },
        kWaitMs));
    // Remembers the view being left. The wait below needs it destroyed as well as two lessons
    // shown, so a history that merely reappeared would not pass.
    QPointer<QGraphicsView> oldView(view);
    auto* back = details->findChild<QPushButton*>("ClassDetailsBackButton");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            // Deferred deletions may otherwise stay queued while the test waits, and the old view
            // would keep the condition from being met.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return oldView.isNull() &&
                   SceneObjects(shell, "MyClassGraphicsView", "MyClassCourseItem").size() == 2;
        },
        kWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(shell->findChild<QPushButton*>("MyClassBackButton"), Qt::LeftButton);
    // The second page back is the timetable, whose cards have to be there before its entries are
    // used again.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Cards(shell).size() >= 2; }, kWaitMs));

    // The personal centre: an English name typed into its dialog is saved
    // by the back button and shown on the next visit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* pell = shell->findChild<ImageAutoZoomButton*>("myPellEntry");
    ASSERT_NE(pell, nullptr);
    QTest::mouseClick(pell, Qt::LeftButton);
    QWidget* centre = nullptr;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            centre = shell->findChild<QWidget*>("MyPellWidget");
            // The page exists before its data does, so the name button is pressed only once the
            // page reports itself loaded.
            return centre != nullptr && centre->property("loaded").toBool();
        },
        kWaitMs));
    QTest::mouseClick(centre->findChild<QPushButton*>("MyPellNameButton"), Qt::LeftButton);
    // Shown is asked once, without a wait, so the dialog must be visible by the time the click
    // returns.
    QWidget* input = Shown<QWidget>("InputEnglishName");
    ASSERT_NE(input, nullptr);
    // The text is set directly, without key events, so neither the focus nor the window's
    // activation matters here.
    input->findChild<QLineEdit*>("EnglishNameEdit")->setText("Zoe");
    // With no name given, findChild takes the first such button it meets in the dialog, so another
    // button placed ahead of it would be pressed instead.
    QTest::mouseClick(input->findChild<ImageAutoZoomButton*>(), Qt::LeftButton);
    // At this point the name is only on the open page; the press on the back button below is what
    // saves it.
    EXPECT_EQ(centre->property("englishName").toString(), "Zoe");
    QTest::mouseClick(centre->findChild<QPushButton*>("MyPellBackButton"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Cards(shell).size() >= 2; }, kWaitMs));
    // Each attempt presses the entry again, waits for a loaded page and compares the name. A page
    // that still shows another name makes the attempt false, and the outer wait goes on while time
    // is left.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::mouseClick(shell->findChild<ImageAutoZoomButton*>("myPellEntry"), Qt::LeftButton);
            return testsupport::WaitFor(
                       [&]() {
                           centre = shell->findChild<QWidget*>("MyPellWidget");
                           return centre != nullptr && centre->isVisible() &&
                                  centre->property("loaded").toBool();
                       },
                       kWaitMs) &&
                   centre->property("englishName").toString() == "Zoe";
        },
        kWaitMs));

    // No room was opened in this test, so leaving begins with the login.
    SVCManager::GetInstance()->LogoutQZServer();
    session.ShutDown(0);
    // Waits at most five seconds for web views to go and ignores the outcome, so it delays the end
    // of the test but cannot fail it.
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
