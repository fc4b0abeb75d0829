// The sign-in road of the real program: start-up against the back-end
// stand-in, the agreement, the sign-in page typed into with key events, the
// signed-in state and the student's timetable in place of the sign-in view.
#include "ClientTestSupport.h"
#include "IOutClassWidget.h"
#include "StandInSettings.h"
#include "app/ClientMain.h"
#include "bus/BroadcastSignalManager.h"
#include "classes/ClassManager.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "content/StackedContentWidget.h"
#include "instance/SingleInstance.h"
#include "mainframe/MainFrame.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "ui/BrowserCallClient.h"
#include "ui/LaunchPayloads.h"
#include "utils/Tools.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;

class SignInRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "En");
        // The student signs in to the student client.
        IniManager::SetCommonConfigIniValue("/CLIENT/StudyCenter", "1");
        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                         [this](QZLoginState state, const QString&) { states.push_back(state); });
    }

    QQuickItem* Item(QQuickWidget* view, const char* name) const
    {
        auto* item = view->rootObject()->findChild<QQuickItem*>(name);
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    static void Click(QQuickWidget* view, QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void Type(QQuickWidget* view, const char* name, const QString& text)
    {
        QQuickItem* input = Item(view, name);
        // As a user would: a click into the field gives it the keyboard.
        view->setFocus(Qt::MouseFocusReason);
        Click(view, input);
        ASSERT_TRUE(testsupport::WaitFor([&]() { return input->hasActiveFocus(); }, kWaitMs)) << name;
        QTest::keyClicks(view, text);
        EXPECT_EQ(input->property("text").toString(), text);
    }

    // As a user: the agreement, the student's sign-in typed in, the lesson
    // list, Enter on the seed lesson, which opens the room.
    void SignIn(client::ClientSession& session)
    {
        session.StartUp();
        MainFrame* frame = session.Frame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(session.Launch(), nullptr);
        session.Launch()->Client().SetLinkNotice([this](const QString& text) { linkNotices << text; });
        auto* stack = qobject_cast<StackedContentWidget*>(frame->ContentStack());
        ASSERT_NE(stack, nullptr);

        // A first start: the agreement, then (no start-up video here) sign-in.
        ASSERT_EQ(stack->currentIndex(), StackedContentWidget::kAgreementPage);
        QTest::mouseClick(stack->Agreement()->OkButton(), Qt::LeftButton);
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));
        QQuickWidget* view = stack->LoginView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->errors().isEmpty()) << view->errors().value(0).toString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        // Without a window manager nothing activates the window for us.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

        // The calling codes come from the stand-in.
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() { return Item(view, "areaList")->property("count").toInt() > 0; }, kWaitMs));
        EXPECT_EQ(Item(view, "studentForm")->property("areaCode").toString(), "86");

        Type(view, "phoneInputText", "13800000001");
        Type(view, "passwordInputText", backend.Password("student1"));
        QQuickItem* agreement = Item(view, "studentAgreementBox");
        if (!agreement->property("checked").toBool()) {
            Click(view, agreement);
        }
        ASSERT_TRUE(agreement->property("checked").toBool());
        QQuickItem* signIn = Item(view, "studentLoginButton");
        ASSERT_TRUE(signIn->property("enabled").toBool());
        Click(view, signIn);

        ASSERT_TRUE(testsupport::WaitFor(
            [&]() {
                return std::find(states.begin(), states.end(), QZ_LOGIN_SIGNED_IN) != states.end() ||
                       std::find(states.begin(), states.end(), QZ_LOGIN_WEB_FAILED) != states.end();
            },
            kWaitMs));
        ASSERT_NE(std::find(states.begin(), states.end(), QZ_LOGIN_SIGNED_IN), states.end());

        // The student client's timetable in place of the sign-in view (the
        // student road test goes on from there into the lesson).
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kOutClassPage; }, kWaitMs));
        EXPECT_EQ(stack->LoginView(), nullptr);
        ASSERT_NE(stack->OutClass(), nullptr);
        ASSERT_NE(stack->OutClass()->GetWidget(), nullptr);
        EXPECT_TRUE(stack->OutClass()->GetWidget()->inherits("StudentOutclassWidget"));
    }

    static void LeaveAndQuit(client::ClientSession& session)
    {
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

    testsupport::BackendProcess backend;
    QObject receiver;
    std::vector<QZLoginState> states;
    // What the browser-call client told the user of a class link not opened.
    QStringList linkNotices;
};

TEST_F(SignInRoad, SeededStudentSignsInToTheTimetable)
{
    client::ClientSession session(nullptr, QString());
    ASSERT_NO_FATAL_FAILURE(SignIn(session));
    // Started without a class link: the sign-in replays no request, and
    // nobody is told of a damaged link.
    EXPECT_FALSE(session.Launch()->Client().IsPending());
    EXPECT_TRUE(linkNotices.isEmpty()) << linkNotices.join('|').toStdString();
    LeaveAndQuit(session);
}

// The sign-in page draws in software: with a display reachable (the X
// server of the xvfb run) the OpenGL stack waits for the browser engine
// and is not loaded when the page first paints. The program itself runs,
// with the environment of the test.
TEST_F(SignInRoad, SignInPagePaintsWithoutLoadingTheOpenGlStack)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/User/agreement"), QStringLiteral("1"));
    ASSERT_TRUE(AppPaths::EnsureDir(AppPaths::UserDataDir()));
    Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/PrintReadyLine"),
                    QStringLiteral("2"));
    clienttest::Client client;
    ASSERT_TRUE(client.Start());
    QByteArray out;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            out += client.Process().readAllStandardOutput();
            return out.contains("QZClient libraries end\n");
        },
        kWaitMs))
        << client.StdErr().right(2000).toStdString();
    QByteArray mapped;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("QZClient library at first paint ")) {
            mapped += line + '\n';
        }
    }
    EXPECT_TRUE(mapped.contains("/libQt5Quick.so")) << mapped.toStdString();
    for (const char* library : {"/libGLX_mesa.so", "/libEGL_mesa.so", "_dri.so", "/libgallium", "/libLLVM",
                                "/libglapi.so", "/libxcb-glx.so", "/libqxcb-glx-integration.so"}) {
        EXPECT_FALSE(mapped.contains(library)) << library;
    }
    client.Signal(SIGTERM);
    EXPECT_TRUE(client.WaitForExit());
}

} // namespace
