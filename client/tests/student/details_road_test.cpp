// The student's class details page in the client, set up as the demo sets
// it up: the stand-in over TLS with a lesson two hours ahead and one that
// is over, the seeded student's sign-in typed into the sign-in page, the
// "Prepare" card of the later lesson opening its details, the preview card
// opening the stand-in's question page, and closing it fetching the detail
// again; the finished lesson's treasure box; within the hour the class card
// enters the classroom.
#include "ClientTestSupport.h"
#include "IOutClassWidget.h"
#include "app/ClientMain.h"
#include "bus/BroadcastSignalManager.h"
#include "classes/ClassManager.h"
#include "config/IniManager.h"
#include "content/StackedContentWidget.h"
#include "data/DataProvider.h"
#include "instance/SingleInstance.h"
#include "mainframe/MainFrame.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "urls/StudentClassInfo.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Runs a whole student session against a back-end process that the fixture starts, acting through
// synthesized mouse and key events and reading the results from Qt properties. The fixture
// prepares certificates, seed and settings before the session exists. The test body then walks one
// continuous chain of pages, so a step relies on the page the step before it left open. Pages are
// deleted and rebuilt between visits, so the waits look widgets up afresh by object name or class
// name instead of keeping old pointers.
constexpr int kWaitMs = 30000;

// Searches the QML tree by objectName, so the view's root object must already be loaded. An
// unknown name records a non-fatal failure and gives null, and the callers use the result without
// a check of their own.
QQuickItem* Item(QQuickWidget* view, const char* name)
{
    auto* item = view->rootObject()->findChild<QQuickItem*>(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
}

// The item's own centre is mapped to the scene, whose origin is the top left corner of the
// QQuickWidget, so the point also serves as a widget position. An item 100 wide and 40 high placed
// at (20, 10) is pressed at (70, 30).
void Click(QQuickWidget* view, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The graphics objects of a class in a named view, left to right.
std::vector<QGraphicsObject*> Objects(QWidget* page, const char* view, const char* className)
{
    std::vector<QGraphicsObject*> found;
    auto* graphics = page->findChild<QGraphicsView*>(view);
    // A missing view or one that has no scene yet gives an empty list, so a caller that polls
    // simply tries again.
    if (graphics == nullptr || graphics->scene() == nullptr) {
        return found;
    }
    for (QGraphicsItem* item : graphics->scene()->items(Qt::AscendingOrder)) {
        // Plain items give null here; only graphics objects have the meta-object that inherits()
        // and property() need. inherits() also accepts subclasses, so the name of a base class
        // gathers its different cards.
        QGraphicsObject* object = item->toGraphicsObject();
        if (object != nullptr && object->inherits(className)) {
            found.push_back(object);
        }
    }
    // items() returns stacking order, which says nothing about left and right. Scene positions can
    // be compared even when the objects have different parents.
    std::sort(found.begin(), found.end(),
              [](QGraphicsObject* a, QGraphicsObject* b) { return a->scenePos().x() < b->scenePos().x(); });
    return found;
}

// A press on a graphics object as the pointer gives it.
void Press(QWidget* page, const char* view, QGraphicsObject* object)
{
    auto* graphics = page->findChild<QGraphicsView*>(view);
    // A fatal assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_NE(graphics, nullptr);
    // Scrolling changes how the scene maps to the viewport, so the object is brought into view
    // before its position is worked out.
    graphics->ensureVisible(object, 0, 0);
    const QPoint at = graphics->mapFromScene(object->mapToScene(object->boundingRect().center()));
    // mapFromScene gives viewport coordinates, and the viewport is the widget of a graphics view
    // that receives the mouse.
    QTest::mouseClick(graphics->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Gives the leftmost card whose nodeType matches, or null. A card without that property reads as
// type 0, since an invalid variant converts to 0.
QGraphicsObject* CardOfType(QWidget* details, int type)
{
    for (QGraphicsObject* card :
         Objects(details, "ClassDetailsGraphicsView", "ClassDetailsGraphicsCardBase")) {
        if (card->property("nodeType").toInt() == type) {
            return card;
        }
    }
    return nullptr;
}

// The index of the ']' that closes the array opening at `open`; -1 when none.
int ClosingBracket(const QByteArray& text, int open)
{
    // A search that found nothing passes -1 on as the start, and it comes back as -1 instead of
    // being used as an index.
    if (open < 0) {
        return -1;
    }
    // Both kinds of bracket share one counter, which is enough for well-formed JSON. In
    // [{"a":"]"}] the depth goes to 1 and 2, the quoted bracket is passed over, and the depth
    // falls to 1 and then 0 at index 10, which is returned.
    int depth = 0;
    bool inString = false;
    for (int i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is stepped over, or an escaped quote would end the
            // string too early and brackets in the rest of it would be counted.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // The opening bracket itself raised the depth to 1, so the first return to 0 is at its
            // own partner.
            if (--depth == 0) {
                return i;
            }
        }
    }
    return -1;
}

class StudentDetailsRoad : public ::testing::Test
{
protected:
    // The order matters: a first start makes the back end write its seed, the seed is edited while
    // the process is down, and a second start serves the result over TLS. The client settings come
    // after that because they carry the ports of the running process.
    void SetUp() override
    {
        const QString dir = QDir(testsupport::TempHome()).filePath("details-road");
        testsupport::TestCertFiles certs;
        ASSERT_TRUE(testsupport::MakeTestCertificates(dir + "/tls", "IP:127.0.0.1", &certs));
        // The browser trusts the stand-in's test CA through the HOME's NSS database.
        const QString db = "sql:" + testsupport::TempHome() + "/.pki/nssdb";
        QDir().mkpath(testsupport::TempHome() + "/.pki/nssdb");
        // The database gets an empty password so that nothing prompts for one. execute() returns
        // the program's exit code, or a negative number when it cannot be started, so comparing
        // with 0 covers both.
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        // The trust flags "C,," make the CA trusted as an issuer of TLS server certificates and
        // give it no trust for mail or code signing.
        ASSERT_EQ(QProcess::execute("certutil",
                                    {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", certs.caCert}),
                  0);
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        options.dataDir = dir + "/backend";
        QDir().mkpath(options.dataDir);
        // The stand-in writes its seed; the lessons are added as the demo adds them.
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(backend.Stop());
        QFile seedFile(options.dataDir + "/seed.json");
        ASSERT_TRUE(seedFile.open(QIODevice::ReadOnly));
        QByteArray seed = seedFile.readAll();
        seedFile.close();
        // Edited as text: the styled class ids are wider than a double holds.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QByteArray lessons;
        // With now at 100000, the later lesson runs from 107200 to 109000 and the finished one
        // from 94600 to 96400, an hour past its end. Both stay clear of the moment of the test by
        // a wide margin, so a slow run does not change their state.
        for (const auto& [id, name, start] :
             {std::tuple<int, const char*, qint64>{900041, "Later lesson", now + 7200},
              std::tuple<int, const char*, qint64>{900042, "Finished lesson", now - 5400}}) {
            // The leading comma joins the lesson to the element before it, so the array must
            // already hold at least one lesson. Seconds since the epoch are small enough for a
            // double to hold exactly.
            lessons += "," + QJsonDocument(QJsonObject{{"classId", id},
                                                       {"members", QJsonArray{10001, 20001}},
                                                       {"name", name},
                                                       {"style", 0},
                                                       {"startTime", double(start)},
                                                       {"endTime", double(start + 1800)}})
                                 .toJson(QJsonDocument::Compact);
        }
        // The inner search finds the key, the outer one the first '[' after it, and ClosingBracket
        // its partner. Text inserted at that index pushes the bracket back and so lands at the end
        // of the array.
        const int end = ClosingBracket(seed, seed.indexOf('[', seed.indexOf("\"courses\"")));
        ASSERT_GT(end, 0);
        seed.insert(end, lessons);
        ASSERT_TRUE(seedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        seedFile.write(seed);
        seedFile.close();
        // The first start ran without TLS because it served only to produce the seed; the
        // certificate is added for the start the client talks to.
        options.tlsCert = certs.serverCert;
        options.tlsKey = certs.serverKey;
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        standin::Settings settings;
        settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
        settings.dataDir = backend.DataDir();
        settings.caFile = certs.caCert;
        settings.studyCenter = true;
        ASSERT_TRUE(standin::Write(settings, nullptr));
        // The test compares visible texts such as "Prepare", so the language is fixed before a
        // session is created.
        IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "En");
        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                         [this](QZLoginState state, const QString&) { states.push_back(state); });
    }
    // The student mode is kept in the common ini settings and in a singleton, and both outlive the
    // fixture. Both are put back so that a later test in the same process does not inherit the
    // mode.
    void TearDown() override
    {
        IniManager::SetCommonConfigIniValue("/CLIENT/StudyCenter", "0");
        DataProvider::GetInstance()->SetStudyCenter(false);
    }

    // Key events sent to the view reach the item that has focus, so the widget is focused, the
    // item clicked, and its active focus awaited before the first key. A timeout leaves only this
    // method.
    void Type(QQuickWidget* view, const char* name, const QString& text)
    {
        QQuickItem* input = Item(view, name);
        view->setFocus(Qt::MouseFocusReason);
        Click(view, input);
        ASSERT_TRUE(testsupport::WaitFor([&]() { return input->hasActiveFocus(); }, kWaitMs)) << name;
        QTest::keyClicks(view, text);
    }

    // Expects a session that has been started up. Fatal assertions need a void function, so
    // failures here are non-fatal and the caller checks the returned shell for null.
    QWidget* SignIn(client::ClientSession& session)
    {
        MainFrame* frame = session.Frame();
        EXPECT_NE(frame, nullptr);
        auto* stack = qobject_cast<StackedContentWidget*>(frame->ContentStack());
        EXPECT_NE(stack, nullptr);
        QTest::mouseClick(stack->Agreement()->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));
        QQuickWidget* view = stack->LoginView();
        // A QML item gets active focus only in an active window, and Type waits for exactly that,
        // so the frame has to be exposed and activated first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return Item(view, "areaList")->property("count").toInt() > 0; }, kWaitMs));
        Type(view, "phoneInputText", "13800000001");
        Type(view, "passwordInputText", backend.Password("student1"));
        QQuickItem* agreement = Item(view, "studentAgreementBox");
        // A click toggles the box, so one that is already checked is left alone.
        if (!agreement->property("checked").toBool()) {
            Click(view, agreement);
        }
        Click(view, Item(view, "studentLoginButton"));
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kOutClassPage; }, kWaitMs));
        return stack->OutClass() != nullptr ? stack->OutClass()->GetWidget() : nullptr;
    }

    // The shell's class details page once its detail arrived (null before).
    static QWidget* Details(QWidget* shell, int replies = 1)
    {
        // A page left is deleted late: not the one to look at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* details = shell->findChild<QWidget*>("ClassDetailsWidget");
        // The reply count tells a first load from a refetch on the same page: 1 is met by the
        // opening fetch, 2 only after another reply has been applied. A page with a request still
        // running is held back, since its content may be about to change.
        return details != nullptr && details->property("appliedReplies").toInt() >= replies &&
                       !details->property("requestInFlight").toBool()
                   ? details
                   : nullptr;
    }

    // The lesson card of a status (1 before the class, 3 enter, 5 over).
    QGraphicsObject* TimetableCard(QWidget* shell, int status)
    {
        for (QGraphicsObject* card : Objects(shell, "StudentTimeTableView", "StudentGraphicsCourseItem")) {
            if (card->property("status").toInt() == status) {
                return card;
            }
        }
        return nullptr;
    }

    testsupport::BackendProcess backend;
    // Serves as the context object of the connection made in SetUp; when it is destroyed the
    // connection goes too, so the broadcast singleton does not call into a fixture that has ended.
    QObject receiver;
    std::vector<QZLoginState> states;
};

TEST_F(StudentDetailsRoad, PrepareOpensTheDetailsAndItsPagesThenTheBoxAndTheClass)
{
    client::ClientSession session(nullptr, QString());
    session.StartUp();
    QWidget* shell = SignIn(session);
    ASSERT_NE(shell, nullptr);

    // The later lesson's "Prepare" card opens its details.
    QGraphicsObject* later = nullptr;
    // The lambda stores what it finds, so after the wait the pointer is the card that the last
    // poll saw.
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return (later = TimetableCard(shell, 1)) != nullptr; }, kWaitMs));
    EXPECT_EQ(later->property("buttonText").toString(), "Prepare");
    // The press is aimed at the button inside the card, not at the card's centre.
    for (QGraphicsItem* child : later->childItems()) {
        if (child->toGraphicsObject() != nullptr &&
            child->toGraphicsObject()->inherits("StudentButtonItem")) {
            ASSERT_NO_FATAL_FAILURE(Press(shell, "StudentTimeTableView", child->toGraphicsObject()));
        }
    }
    QWidget* details = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&]() { return (details = Details(shell)) != nullptr; }, kWaitMs));
    EXPECT_EQ(details->property("courseName").toString(), "Later lesson");
    EXPECT_EQ(details->property("teacherName").toString(), "teacher1");
    EXPECT_EQ(Objects(details, "ClassDetailsGraphicsView", "ClassDetailsGraphicsCardBase").size(), 5u);

    // The preview card opens the stand-in's question page; closing it
    // fetches the detail again.
    QGraphicsObject* preview = CardOfType(details, 3);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->property("nodeStatus").toInt(), 1);
    ASSERT_NO_FATAL_FAILURE(Press(details, "ClassDetailsGraphicsView", preview));
    // Closing may destroy the window. The guarded pointer then turns null, and the wait below
    // takes null as closed just as it takes a hidden window.
    QPointer<QWidget> questions;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return (questions = details->findChild<QWidget*>("BeforeClassQuestionsWidget")) != nullptr; },
        kWaitMs));
    QObject* browser = nullptr;
    for (QObject* child : questions->findChildren<QObject*>()) {
        // Matching on the class name needs no header of the browser class.
        if (child->inherits("QZCefQt")) {
            browser = child;
        }
    }
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(questions->isVisible());
    // The page's own Close button, pressed again until the page has loaded
    // and taken it.
    QPointer<QObject> engine(browser);
    QElapsedTimer clicks;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            // The timer is invalid until its first start, so the first poll sends the click at
            // once and later ones only after more than 500 ms. With polls at 0, 200, 400 and 600
            // ms, the click goes out at 0 and 600.
            if (!engine.isNull() && (!clicks.isValid() || clicks.elapsed() > 500)) {
                clicks.start();
                // The call goes by name through the meta-object, so CallJs has to stay a slot or
                // an invokable method taking a QString.
                QMetaObject::invokeMethod(engine.data(), "CallJs",
                                          Q_ARG(QString, "document.getElementById('close').click()"));
            }
            return questions.isNull() || !questions->isVisible();
        },
        kWaitMs));
    // Two applied replies on the same page are the proof of the refetch: the opening brought the
    // first, the closed question page the second.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Details(shell, 2) != nullptr; }, kWaitMs));

    // The back button returns to a fresh timetable; the finished lesson's
    // box opens with its reward and the stand-in hears of it.
    auto* back = details->findChild<QWidget*>("ClassDetailsBackButton");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    QGraphicsObject* finished = nullptr;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            // Qt holds back deferred deletions until control returns to a suitable event loop.
            // Sending them in each poll removes the old details page at once, so findChild stops
            // finding it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return shell->findChild<QWidget*>("ClassDetailsWidget") == nullptr &&
                   (finished = TimetableCard(shell, 5)) != nullptr;
        },
        kWaitMs));
    for (QGraphicsItem* child : finished->childItems()) {
        if (child->toGraphicsObject() != nullptr &&
            child->toGraphicsObject()->inherits("StudentButtonItem")) {
            ASSERT_NO_FATAL_FAILURE(Press(shell, "StudentTimeTableView", child->toGraphicsObject()));
        }
    }
    // The wait above saw the earlier page gone, so a single applied reply can only belong to the
    // newly opened one.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return (details = Details(shell)) != nullptr; }, kWaitMs));
    EXPECT_EQ(details->property("courseName").toString(), "Finished lesson");
    QGraphicsObject* box = CardOfType(details, 7);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("nodeStatus").toInt(), 1);
    ASSERT_NO_FATAL_FAILURE(Press(details, "ClassDetailsGraphicsView", box));
    // There is no wait here: the card must change from 1 to 2 while the press itself is being
    // handled.
    EXPECT_EQ(box->property("nodeStatus").toInt(), 2);
    // The stand-in heard of it: the next visit shows the box opened.
    auto reopen = [&]() {
        QTest::mouseClick(details->findChild<QWidget*>("ClassDetailsBackButton"), Qt::LeftButton);
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return shell->findChild<QWidget*>("ClassDetailsWidget") == nullptr &&
                       (finished = TimetableCard(shell, 5)) != nullptr;
            },
            kWaitMs));
        for (QGraphicsItem* child : finished->childItems()) {
            if (child->toGraphicsObject() != nullptr &&
                child->toGraphicsObject()->inherits("StudentButtonItem")) {
                ASSERT_NO_FATAL_FAILURE(Press(shell, "StudentTimeTableView", child->toGraphicsObject()));
            }
        }
        ASSERT_TRUE(testsupport::WaitFor([&]() { return (details = Details(shell)) != nullptr; }, kWaitMs));
    };
    ASSERT_NO_FATAL_FAILURE(reopen());
    box = CardOfType(details, 7);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("nodeStatus").toInt(), 2);

    // Within the hour the class card enters the classroom: the lesson
    // starting now, opened as a card of status 1 would open it.
    QTest::mouseClick(details->findChild<QWidget*>("ClassDetailsBackButton"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return TimetableCard(shell, 3) != nullptr; }, kWaitMs));
    auto info = QSharedPointer<StudentClassInfo>::create();
    // This id is not one of the two lessons added in SetUp, so it has to be in the seed the back
    // end wrote itself.
    info->appointId = 900001;
    info->courseType = 1;
    info->startTime = QDateTime::currentSecsSinceEpoch();
    info->endTime = info->startTime + 1800;
    // invokeMethod returns false when the slot's name or argument types do not match, so a changed
    // signature fails here and not in the long wait below.
    ASSERT_TRUE(QMetaObject::invokeMethod(shell, "SlotClickCardItem", Q_ARG(int, 1),
                                          Q_ARG(QSharedPointer<StudentClassInfo>, info)));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return (details = Details(shell)) != nullptr; }, kWaitMs));
    QGraphicsObject* lesson = CardOfType(details, 4);
    ASSERT_NE(lesson, nullptr);
    ASSERT_NO_FATAL_FAILURE(Press(details, "ClassDetailsGraphicsView", lesson));
    ASSERT_TRUE(
        testsupport::WaitFor([]() { return ClassManager::GetInstance()->HasRoomController(); }, kWaitMs));

    // The room is closed while the login and the session still exist, then the login is dropped,
    // and the session goes last.
    ClassManager::GetInstance()->CloseCurrentRoom();
    SVCManager::GetInstance()->LogoutQZServer();
    session.ShutDown(0);
    // Gives web views up to five seconds to finish closing. The result is not checked, so a view
    // that lingers does not fail the test.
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
