// The automatic engine switch end to end: two avrt-probe processes in one
// room on engine 8 see each other's video; a fully impaired relay makes
// both engines report the switch; each host releases its runtime, unloads
// the shim and loads the other engine's, and the video flows again on
// engine 12, then back on 8.

#include "LogText.h"
#include "base/IniFile.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

namespace avrt::test {
namespace {

class Probe
{
public:
    // token: the member's own sign-in token, which it enters with.
    Probe(const QString& name, std::uint64_t uid, std::uint64_t peer, const QString& enginePath,
          const QByteArray& token)
        : m_name(name)
    {
        const QString data = QDir(testsupport::TempHome()).filePath(name);
        QDir().mkpath(data + "/Tavlo/config");
        const std::string ini = (data + "/Tavlo/config/config.ini").toStdString();
        // Thresholds for the engine (switch after 2 s of loss); every report reaches the host.
        WriteIni(ini, "SdkAutoSwitchThreshold/enable", "1");
        WriteIni(ini, "SdkAutoSwitchThreshold/CallbackTime", "2");
        WriteIni(ini, "AutoSwitchSDK/MaxSDKErrorCodeTimes", "1");
        m_logs = data + "/Tavlo/logs";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data);
        env.insert("TAVLO_MEDIA_ENGINE_CONFIG", enginePath);
        env.insert(testsupport::BackendProcess::kProbeTokenVariable, QString::fromUtf8(token));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(AVRT_PROBE_PATH, {"--shim", SHIM8_PATH, "--uid", QString::number(uid), "--room",
                                          "7001", "--peer", QString::number(peer)});
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!testsupport::Ended(m_process, 10000)) {
                m_process.kill();
                testsupport::Ended(m_process, 3000);
            }
        }
    }
    void Send(const QByteArray& command) { m_process.write(command + "\n"); }
    // Waits for a line (after the ones already seen) for which found is true.
    bool WaitFor(const std::function<bool(const QJsonObject&)>& found, int timeoutMs)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(timeoutMs));
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                m_seen.push_back(line.toStdString());
                const QJsonObject event = QJsonDocument::fromJson(line).object();
                if (event.value("event").toString() == "frames") {
                    m_frames = static_cast<std::uint64_t>(event.value("count").toDouble());
                }
                if (found(event)) {
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > deadline || m_process.state() == QProcess::NotRunning) {
                std::string seen;
                for (const std::string& line : m_seen) {
                    seen += line + "\n";
                }
                ADD_FAILURE() << m_name.toStdString() << ": no awaited line (state " << m_process.state()
                              << ", exit " << m_process.exitCode() << "/" << m_process.exitStatus()
                              << ") after\n"
                              << seen;
                return false;
            }
            m_process.waitForReadyRead(testsupport::Patience(100));
        }
    }
    bool WaitEvent(const char* name, int timeoutMs = 15000)
    {
        return WaitFor([&](const QJsonObject& e) { return e.value("event").toString() == name; }, timeoutMs);
    }
    // Waits until more than count peer frames were rendered.
    bool WaitFrames(std::uint64_t atLeast, int timeoutMs = 15000)
    {
        if (m_frames >= atLeast) {
            return true;
        }
        return WaitFor([&](const QJsonObject&) { return m_frames >= atLeast; }, timeoutMs);
    }
    std::uint64_t Frames() const { return m_frames; }
    // Remembers how much of each runtime log was written: NewLogHas reads
    // only what comes after (the first load's lines stay in the file).
    void MarkLogs()
    {
        m_marks.clear();
        for (const QString& file : LogFiles()) {
            m_marks[file] = LogFileText(QDir(m_logs).filePath(file).toStdString()).size();
        }
    }
    bool NewLogHas(const std::string& text) const
    {
        for (const QString& file : LogFiles()) {
            const std::string all = LogFileText(QDir(m_logs).filePath(file).toStdString());
            const auto mark = m_marks.find(file);
            const std::size_t from = mark != m_marks.end() ? std::min(mark->second, all.size()) : 0;
            if (all.find(text, from) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // The log writer has its own thread: waits for the line to reach the file.
    bool WaitNewLog(const std::string& text, int timeoutMs = 10000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(timeoutMs));
        while (!NewLogHas(text)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            m_process.waitForReadyRead(testsupport::Patience(100));
        }
        return true;
    }

private:
    QStringList LogFiles() const { return QDir(m_logs).entryList({"AVRTStrell8_P*.log"}, QDir::Files); }

    QString m_name;
    QString m_logs;
    std::map<QString, std::size_t> m_marks;
    QProcess m_process;
    std::uint64_t m_frames = 0;
    std::vector<std::string> m_seen;
};

TEST(EngineSwitchTest, TwoProbesSwitchToTheOtherEngineAndBack)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString enginePath = QDir(testsupport::TempHome()).filePath("media_engine.json");
    QFile settings(enginePath);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(
        QString("{\"relay\": \"127.0.0.1:%1\", \"lostAfterMs\": 30000}").arg(backend.MediaPort()).toUtf8());
    settings.close();

    // Two members of the seed course.
    Probe a("a", 10001, 20002, enginePath, backend.MemberToken(10001));
    Probe b("b", 20002, 10001, enginePath, backend.MemberToken(20002));
    ASSERT_TRUE(a.WaitFrames(5));
    ASSERT_TRUE(b.WaitFrames(5));
    for (Probe* probe : {&a, &b}) {
        EXPECT_TRUE(probe->WaitNewLog("InternalSDK:8/8"));
        EXPECT_FALSE(probe->NewLogHas("InternalSDK:12/12"));
    }

    // The relay drops everything: both engines ask for the switch.
    const auto impair = [&](int loss) {
        return backend.Post("/media/impair",
                            QString("{\"session\": \"7001\", \"kind\": 8, \"lossPercent\": %1, "
                                    "\"delayMs\": 0}")
                                .arg(loss)
                                .toUtf8());
    };
    ASSERT_EQ(200, impair(100));
    ASSERT_TRUE(a.WaitEvent("sdkerror"));
    ASSERT_TRUE(b.WaitEvent("sdkerror"));
    // Clean again, so that no report is on its way while the hosts switch.
    ASSERT_EQ(200, impair(0));

    // 8, then 12, then 8 again: each step reads only the log lines written after its switch.
    struct Step
    {
        const char* shim;
        const char* engine;
        const char* other;
    };
    for (const Step& step : {Step{SHIM12_PATH, "InternalSDK:12/12", "InternalSDK:8/8"},
                             Step{SHIM8_PATH, "InternalSDK:8/8", "InternalSDK:12/12"}}) {
        SCOPED_TRACE(step.engine);
        const std::uint64_t before[2] = {a.Frames(), b.Frames()};
        a.MarkLogs();
        b.MarkLogs();
        a.Send(QByteArray("switch ") + step.shim);
        b.Send(QByteArray("switch ") + step.shim);
        ASSERT_TRUE(a.WaitEvent("enter"));
        ASSERT_TRUE(b.WaitEvent("enter"));
        EXPECT_TRUE(a.WaitFrames(before[0] + 5));
        EXPECT_TRUE(b.WaitFrames(before[1] + 5));
        for (Probe* probe : {&a, &b}) {
            EXPECT_TRUE(probe->WaitNewLog(step.engine));
            EXPECT_FALSE(probe->NewLogHas(step.other));
        }
    }
}

// A grading run from the host's side: the microphone's tone, recorded for
// a second, comes back as a result text with a high score.
TEST(EngineSwitchTest, AGradingRunPrintsItsResultWithAScore)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString enginePath = QDir(testsupport::TempHome()).filePath("media_engine.json");
    QFile settings(enginePath);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QString("{\"relay\": \"127.0.0.1:%1\"}").arg(backend.MediaPort()).toUtf8());
    settings.close();

    Probe a("a", 10001, 20002, enginePath, backend.MemberToken(10001));
    ASSERT_TRUE(a.WaitEvent("enter"));
    a.Send("grade {\"book_id\":9,\"text\":\"hello\",\"timeout\":1}");
    QJsonObject result;
    ASSERT_TRUE(a.WaitFor(
        [&](const QJsonObject& e) {
            if (e.value("event").toString() == "grading" &&
                e.value("text").toObject().value("cbtype").toString() == "speechresult") {
                result = e.value("text").toObject();
                return true;
            }
            return false;
        },
        15000));
    EXPECT_EQ("0", result.value("code").toString());
    EXPECT_GE(result.value("result").toObject().value("overall").toString().toInt(), 80);
    EXPECT_TRUE(result.value("wavfile").toString().endsWith("_U10001_C7001_9.mp3"));
}

} // namespace
} // namespace avrt::test
