#pragma once

// One member program (chat-probe, tools-probe, chat-bench-member; see
// ProbeMember.h) run by a two-process test or a bench: started in a profile
// of its own, given one JSON command a line, its JSON lines read back.
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

class MemberProcess
{
public:
    explicit MemberProcess(int waitMs = 60000) : m_waitMs(waitMs) {}
    MemberProcess(const MemberProcess&) = delete;
    MemberProcess& operator=(const MemberProcess&) = delete;

    virtual ~MemberProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            Do({{"op", "quit"}});
            m_process.closeWriteChannel();
            if (!testsupport::Ended(m_process, 10000)) {
                m_process.kill();
                testsupport::Ended(m_process, 3000);
            }
        }
    }

    // Starts the program of the build's bin folder with its own home, XDG
    // folders, common data folder and the signalling keys of the tree, and
    // waits for its "ready" line.
    bool Launch(const QString& program, const QStringList& arguments)
    {
        m_process.setProgram(QDir(testsupport::BinDir()).filePath(program));
        m_process.setArguments(arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVLO_SVC_KEYS",
                   QDir(testsupport::SourceDir()).filePath("signalling/keys/default_keys.txt"));
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", m_home.path() + "/run");
        env.insert("TAVLO_COMMON_DATA_DIR", m_home.path() + "/common");
        QDir(m_home.path()).mkpath("run");
        testsupport::SetFolderMode(m_home.path() + "/run", 0700);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
        m_process.start();
        return m_process.waitForStarted(testsupport::Patience(m_waitMs)) && Wait("ready");
    }

    void Do(const QJsonObject& command)
    {
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }

    // Takes the first line of that signal out of the lines kept, waiting
    // for it up to the wait.
    bool Wait(const QString& signal, QJsonObject* out = nullptr)
    {
        long at = -1;
        testsupport::WaitFor(
            [&] {
                at = Find(signal);
                return at >= 0;
            },
            m_waitMs);
        if (at < 0) {
            return false;
        }
        if (out != nullptr) {
            *out = m_lines[size_t(at)];
        }
        m_lines.erase(m_lines.begin() + at);
        return true;
    }

    bool WaitMember(const QString& uid)
    {
        return testsupport::WaitFor(
            [&] {
                for (const QJsonObject& line : m_lines) {
                    if (line["signal"].toString() == "member" && line["uid"].toString() == uid) {
                        return true;
                    }
                }
                return false;
            },
            m_waitMs);
    }

    // For the members that answer "eval" (a page's value of a script
    // expression) and "state".
    QJsonValue Eval(const QString& expression)
    {
        Do({{"op", "eval"}, {"expr", expression}});
        QJsonObject line;
        return Wait("eval", &line) ? line.value("value") : QJsonValue();
    }

    // Waits until the page's value of the expression is the expected one.
    bool EvalUntil(const QString& expression, const QJsonValue& expected)
    {
        return testsupport::WaitFor([&] { return Eval(expression) == expected; }, m_waitMs);
    }

    QJsonObject State()
    {
        Do({{"op", "state"}});
        QJsonObject line;
        Wait("state", &line);
        return line;
    }

    long Find(const QString& signal) const
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i]["signal"].toString() == signal) {
                return long(i);
            }
        }
        return -1;
    }

    QString Home() const { return m_home.path(); }
    // The folder stays after the run (for a look at the member's logs).
    void KeepHome() { m_home.setAutoRemove(false); }

    std::string Dump() const
    {
        QStringList out;
        for (const QJsonObject& l : m_lines) {
            out << QString::fromUtf8(QJsonDocument(l).toJson(QJsonDocument::Compact));
        }
        return out.join('\n').toStdString();
    }

protected:
    // Each line the member prints; kept for Wait unless a runner that reads
    // them as they come says otherwise ("ready" is always kept).
    virtual bool OnLine(const QJsonObject& line)
    {
        Q_UNUSED(line)
        return true;
    }

private:
    void Read()
    {
        m_buffer += m_process.readAllStandardOutput();
        int end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            if (OnLine(line) || line["signal"].toString() == "ready") {
                m_lines.push_back(line);
            }
        }
    }

    int m_waitMs;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_lines;
};
