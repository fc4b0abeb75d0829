// The demo as a new user walks it: scripts/demo started as the README says
// (without its install and build steps, which the test's build already did),
// on a virtual X server; the agreement, the sign-in page, the lesson list and
// the class window driven with real pointer and key events (xdotool), the
// places to press found through the client's test-mode control socket; then
// the hand-over command the demo prints opens the class too.
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 120000;
constexpr int kStepMs = 30000;

QString BuildDir()
{
    return QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral(".."));
}

// A process in a group of its own, so that a stop reaches what it started.
class GroupProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

// The demo script, its printed lines gathered as they come.
class Demo
{
public:
    ~Demo() { Stop(); }

    bool Start(const QString& dataDir, const QString& controlPath)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BUILD_DIR"), BuildDir());
        env.insert(QStringLiteral("TAVLO_DEMO_DATA"), dataDir);
        env.insert(QStringLiteral("TAVLO_DEMO_SKIP_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TAVLO_DEMO_CONTROL_SOCKET"), controlPath);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("bash"), {testsupport::SourceDir() + QStringLiteral("/scripts/demo")});
        return m_process.waitForStarted(10000);
    }

    // Waits for a printed line matching pattern; its first capture.
    QString WaitForLine(const QString& pattern, int timeoutMs)
    {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        QString captured;
        testsupport::WaitFor(
            [&]() {
                m_output += QString::fromLocal8Bit(m_process.readAll());
                const QRegularExpressionMatch match = re.match(m_output);
                if (match.hasMatch()) {
                    captured = match.captured(1);
                    return true;
                }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return captured;
    }

    QString Output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        ::kill(-static_cast<pid_t>(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(20000)) {
            ::kill(-static_cast<pid_t>(m_process.processId()), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }

private:
    GroupProcess m_process;
    QString m_output;
};

// The client's control socket: where a named thing is on the screen.
class Control
{
public:
    explicit Control(QString path) : m_path(std::move(path)) {}

    QJsonObject Ask(const QJsonObject& request)
    {
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            m_socket.abort();
            m_socket.connectToServer(m_path);
            if (!m_socket.waitForConnected(2000)) {
                return {};
            }
        }
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        if (!m_socket.waitForBytesWritten(2000)) {
            return {};
        }
        while (!m_socket.canReadLine()) {
            if (!m_socket.waitForReadyRead(5000)) {
                return {};
            }
        }
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    QJsonObject Find(const QString& name) { return Ask({{"cmd", "find"}, {"name", name}}); }

    // Waits until the named thing shows on the screen.
    QJsonObject WaitShown(const QString& name, int timeoutMs = kStepMs)
    {
        QJsonObject found;
        testsupport::WaitFor(
            [&]() {
                found = Find(name);
                return found.value("visible").toBool();
            },
            timeoutMs);
        return found;
    }

    bool WaitGone(const QString& name, int timeoutMs = kStepMs)
    {
        return testsupport::WaitFor([&]() { return !Find(name).value("visible").toBool(); }, timeoutMs);
    }

private:
    QString m_path;
    QLocalSocket m_socket;
};

bool Xdotool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A real click in the middle of what the control socket found.
bool Click(const QJsonObject& at)
{
    if (!at.value("visible").toBool()) {
        return false;
    }
    const int x = at.value("x").toInt() + at.value("w").toInt() / 2;
    const int y = at.value("y").toInt() + at.value("h").toInt() / 2;
    // The pause lets the page see the pointer arrive before the press, as a
    // hand would; a press in the same instant as the move can miss a check box.
    return Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                    QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                    QStringLiteral("1")});
}

bool Type(const QString& text)
{
    return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

} // namespace

TEST(DemoRoad, SignInListEnterAndHandOverAsTheDemoPrintsThem)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // TAVLO_TEST_KEEP=1 keeps the demo's folder (the client's logs) for a look.
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    const QString controlPath = data.path() + QStringLiteral("/control.sock");

    Demo demo;
    ASSERT_TRUE(demo.Start(data.path(), controlPath));
    const QString phone = demo.WaitForLine(QStringLiteral("phone \\+86 (\\d+),"), kStartMs);
    const QString password = demo.WaitForLine(QStringLiteral("phone \\+86 \\d+, password (\\S+)"), 1000);
    const QString handOver =
        demo.WaitForLine(QStringLiteral("hand a class over to it with:\\n\\s*(.+)$"), 1000);
    ASSERT_FALSE(phone.isEmpty()) << demo.Output().toStdString();
    ASSERT_FALSE(password.isEmpty()) << demo.Output().toStdString();
    ASSERT_FALSE(handOver.isEmpty()) << demo.Output().toStdString();

    Control control(controlPath);
    // The agreement on first start. A press before the window is up and
    // painted is lost, as a user's would be: press again until it has gone.
    ASSERT_TRUE(control.WaitShown(QStringLiteral("agreementOk"), kStartMs).value("visible").toBool())
        << demo.Output().toStdString();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            Click(control.Find(QStringLiteral("agreementOk")));
            return control.WaitGone(QStringLiteral("agreementOk"), 2000);
        },
        kStepMs));

    // The sign-in page: phone, password, the agreement box, sign in.
    // Each field pressed and typed into until it holds the text (a press or
    // keys before the field has the focus are lost, as a user's would be).
    const auto typeInto = [&](const QString& field, const QString& text) {
        return testsupport::WaitFor(
            [&]() {
                Click(control.WaitShown(field));
                Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
                Type(text);
                return testsupport::WaitFor(
                    [&]() { return control.Find(field).value("text").toString() == text; }, 1000);
            },
            kStepMs);
    };
    ASSERT_TRUE(typeInto(QStringLiteral("phoneInput"), phone));
    ASSERT_TRUE(typeInto(QStringLiteral("passwordInput"), password));
    ASSERT_TRUE(control.WaitShown(QStringLiteral("studentAgreementBox")).value("visible").toBool());
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            Click(control.Find(QStringLiteral("studentAgreementBox")));
            return testsupport::WaitFor(
                [&]() {
                    return control.Find(QStringLiteral("studentAgreementBox")).value("checked").toBool();
                },
                1000);
        },
        kStepMs));
    // The first press after typing can be lost as the box's was: press again
    // while the sign-in page is still there.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            Click(control.Find(QStringLiteral("studentLoginButton")));
            return control.WaitGone(QStringLiteral("studentLoginButton"), 3000);
        },
        kStepMs));

    // The seeded lesson listed; Enter opens its class window.
    const QJsonObject enter = control.WaitShown(QStringLiteral("enter0"));
    ASSERT_TRUE(enter.value("visible").toBool()) << demo.Output().right(4000).toStdString();
    // Pressed again while no class window came (a lost press, as above).
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            Click(control.Find(QStringLiteral("enter0")));
            return control.WaitShown(QStringLiteral("PlaceholderRoomWindow"), 8000).value("visible").toBool();
        },
        kStepMs))
        << demo.Output().right(4000).toStdString();
    const QString courseId = control.Find(QStringLiteral("courseId")).value("text").toString();
    EXPECT_FALSE(courseId.isEmpty());

    // Leave; then the printed hand-over command opens the class again.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            Click(control.Find(QStringLiteral("leave")));
            return control.WaitGone(QStringLiteral("PlaceholderRoomWindow"), 8000);
        },
        kStepMs));
    QProcess handOverRun;
    handOverRun.start(QStringLiteral("bash"), {QStringLiteral("-c"), handOver});
    ASSERT_TRUE(handOverRun.waitForFinished(kStepMs));
    EXPECT_EQ(handOverRun.exitCode(), 0) << handOverRun.readAll().toStdString();
    EXPECT_TRUE(control.WaitShown(QStringLiteral("PlaceholderRoomWindow")).value("visible").toBool())
        << demo.Output().right(4000).toStdString();
}
