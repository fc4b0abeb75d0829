/*
 * Drives a probe client as a child process: commands go to its standard input a line at a time,
 * and the JSON lines it prints are parsed into a list. StartWith comes first, directly or through
 * Start, and succeeds once the child has printed its ready signal. Wait then takes matching lines
 * out of the list, while Count and Dump look at what is left. Quit asks the child to end, and the
 * destructor kills one still running.
 */
#pragma once

// One qzroom-probe process: its commands and the signal lines it printed.

#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace probetest {

constexpr int kWaitMs = 15000;

class Probe
{
public:
    // A client of the default seed's one-to-one class.
    bool Start(const testsupport::BackendProcess& backend, quint64 uid, const QString& nick,
               const QString& features, const QStringList& extraArgs = {},
               const QMap<QString, QString>& extraEnv = {})
    {
        // extraArgs go last and StartWith looks for the first --uid, so the token stays that of
        // uid.
        return StartWith(backend,
                         QStringList{"--uid", QString::number(uid), "--nick", nick, "--class", "900001",
                                     "--features", features} +
                             extraArgs,
                         extraEnv);
    }
    // Signs in as the uid after "--uid" in args, with the sign-in token the
    // stand-in's seed gives it (extraEnv may name another).
    bool StartWith(const testsupport::BackendProcess& backend, const QStringList& args,
                   const QMap<QString, QString>& extraEnv = {})
    {
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("qzroom-probe"));
        m_process.setArguments(QStringList{"--port", QString::number(backend.SignallingPort())} + args);
        const int uidAt = args.indexOf(QStringLiteral("--uid"));
        // Args of --uid 42 give 42; a missing --uid, one with nothing after it or one that is not
        // a number gives 0.
        const quint64 uid = uidAt >= 0 && uidAt + 1 < args.size() ? args.at(uidAt + 1).toULongLong() : 0;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(testsupport::BackendProcess::kProbeTokenVariable,
                   QString::fromUtf8(backend.MemberToken(uid)));
        env.insert("TAVLO_SVC_KEYS",
                   QDir(testsupport::SourceDir()).filePath("signalling/keys/default_keys.txt"));
        // Each client its own settings and logs, unless the caller gives a
        // profile of its own (the stand-in settings writer's folders).
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", m_home.path() + "/run");
        QDir(m_home.path()).mkpath("run");
        // These go in last, so the caller can replace a value set above, the token and the folders
        // included.
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it) {
            env.insert(it.key(), it.value());
        }
        m_process.setProcessEnvironment(env);
        // Its errors (a checker's report among them) in the test's log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Connected before the start, so no early output goes unread.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
        m_process.start();
        return m_process.waitForStarted(testsupport::Patience(kWaitMs)) && Wait("ready");
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            testsupport::Ended(m_process, 3000);
        }
    }
    void Do(const QJsonObject& command)
    {
        // The compact form keeps a command on one line, as the newline marks its end.
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    // A command in the word form.
    void Say(const QByteArray& words) { m_process.write(words + '\n'); }

    // Takes the first line of that signal not taken yet that passes check.
    bool Wait(const QString& signal, QJsonObject* out = nullptr,
              const std::function<bool(const QJsonObject&)>& check = nullptr, int timeoutMs = kWaitMs)
    {
        long at = -1;
        testsupport::WaitFor(
            [&] {
                at = Find(signal, check);
                return at >= 0;
            },
            timeoutMs);
        if (at < 0) {
            return false;
        }
        if (out != nullptr) {
            *out = m_lines[size_t(at)];
        }
        // Lines that did not match stay for a later Wait, so signals may be awaited in another
        // order than printed: from A, B, A a wait for B leaves A, A.
        m_lines.erase(m_lines.begin() + at);
        return true;
    }
    int Count(const QString& signal) const
    {
        // Lines already taken by Wait are gone from the list, so this counts what is left over.
        int n = 0;
        for (const QJsonObject& l : m_lines) {
            n += l["signal"].toString() == signal ? 1 : 0;
        }
        return n;
    }
    int Quit()
    {
        Do({{"op", "quit"}});
        m_process.closeWriteChannel();
        if (!testsupport::Ended(m_process, kWaitMs)) {
            return -1;
        }
        // A crash gives -1 as a timeout does, so a caller comparing with 0 catches both.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString Dump() const
    {
        QStringList out;
        for (const QJsonObject& l : m_lines) {
            out << QString::fromUtf8(QJsonDocument(l).toJson(QJsonDocument::Compact));
        }
        return out.join('\n');
    }

private:
    long Find(const QString& signal, const std::function<bool(const QJsonObject&)>& check) const
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i]["signal"].toString() == signal && (!check || check(m_lines[i]))) {
                return long(i);
            }
        }
        return -1;
    }
    void Read()
    {
        m_buffer += m_process.readAllStandardOutput();
        int end = 0;
        // A read may end in the middle of a line; the rest stays in the buffer until its newline
        // comes. Text that is not a JSON object becomes an empty object, whose signal reads as an
        // empty text.
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines.push_back(QJsonDocument::fromJson(m_buffer.left(end)).object());
            m_buffer.remove(0, end + 1);
        }
    }

    // Declared before the process and so destroyed after it: the folder outlives the child that
    // uses it.
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_lines;
};

inline auto Uid(const char* uid)
{
    // The pointer is captured, not the text, so the text must outlive the check, as a literal
    // does. A uid sent as a JSON number reads as an empty text and does not match a written one.
    return [uid](const QJsonObject& l) { return l["uid"].toString() == QLatin1String(uid); };
}

} // namespace probetest
