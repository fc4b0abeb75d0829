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
    return Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                    QStringLiteral("click"), QStringLiteral("1")});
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
    // The agreement on first start.
    ASSERT_TRUE(Click(control.WaitShown(QStringLiteral("agreementOk"), kStartMs)))
        << demo.Output().toStdString();

    // The sign-in page: phone, password, the agreement box, sign in.
    ASSERT_TRUE(Click(control.WaitShown(QStringLiteral("phoneInput"))));
    ASSERT_TRUE(Type(phone));
    ASSERT_TRUE(Click(control.WaitShown(QStringLiteral("passwordInput"))));
    ASSERT_TRUE(Type(password));
    ASSERT_TRUE(Click(control.WaitShown(QStringLiteral("studentAgreementBox"))));
    ASSERT_TRUE(Click(control.WaitShown(QStringLiteral("studentLoginButton"))));

    // The seeded lesson listed; Enter opens its class window.
    const QJsonObject enter = control.WaitShown(QStringLiteral("enter0"));
    ASSERT_TRUE(enter.value("visible").toBool()) << demo.Output().right(4000).toStdString();
    ASSERT_TRUE(Click(enter));
    const QJsonObject room = control.WaitShown(QStringLiteral("PlaceholderRoomWindow"));
    ASSERT_TRUE(room.value("visible").toBool()) << demo.Output().right(4000).toStdString();
    const QString courseId = control.Find(QStringLiteral("courseId")).value("text").toString();
    EXPECT_FALSE(courseId.isEmpty());

    // Leave; then the printed hand-over command opens the class again.
    ASSERT_TRUE(Click(control.WaitShown(QStringLiteral("leave"))));
    ASSERT_TRUE(control.WaitGone(QStringLiteral("PlaceholderRoomWindow")));
    QProcess handOverRun;
    handOverRun.start(QStringLiteral("bash"), {QStringLiteral("-c"), handOver});
    ASSERT_TRUE(handOverRun.waitForFinished(kStepMs));
    EXPECT_EQ(handOverRun.exitCode(), 0) << handOverRun.readAll().toStdString();
    EXPECT_TRUE(control.WaitShown(QStringLiteral("PlaceholderRoomWindow")).value("visible").toBool())
        << demo.Output().right(4000).toStdString();
}
