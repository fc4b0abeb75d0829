#pragma once

// Two wb-probe processes in one class of the back-end stand-in: the probe
// process wrapper (commands in, JSON lines out) and the fixture that starts
// the stand-in over TLS with a teacher and a student in class 900001.
#include "WBStandIn.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

namespace wbprobe {

inline constexpr int kPageMs = 90000; // two cold engine starts on a loaded machine
inline constexpr int kWaitMs = 20000;

// Lines are only added, never removed, so an index into the list stays valid for the probe's whole
// life.
class WBProbe
{
public:
    // True means only that the process runs; its page may still be loading, so a test waits for a
    // signal next. The class, member and page options are fixed to the ids StartBackend seeds, and
    // args follow them.
    bool Start(const testsupport::BackendProcess& backend, const QString& caCert, const QStringList& args)
    {
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("wb-probe"));
        const QString page = QStringLiteral("/h5course/900001/");
        m_process.setArguments(
            QStringList{"--port", QString::number(backend.SignallingPort()), "--class", "900001", "--teacher",
                        "10001", "--student", "20001", "--page", backend.HttpUrl(page + "index.html"),
                        "--source", backend.HttpUrl(page + "course.js"), "--pages", "4", "--ca", caCert} +
            args);
        m_process.setProcessEnvironment(wbtest::MemberEnvironment(m_home.path()));
        backend.GiveProbeToken(m_process, wbtest::UidOf(args));
        // Connected before the start so that no early line is missed. One notice can bring several
        // lines or part of one: the loop takes the whole lines and leaves a partial one buffered.
        // Text that is no JSON object is kept as an empty object, which has no signal name.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                m_lines.append(QJsonDocument::fromJson(m_process.readLine()).object());
            }
        });
        m_process.start();
        return m_process.waitForStarted(testsupport::Patience(kWaitMs));
    }
    ~WBProbe()
    {
        // The process is asked to quit, then killed if it has not ended in five seconds, so that
        // it is gone before m_home removes its directory.
        if (m_process.state() != QProcess::NotRunning) {
            Do({{"op", "quit"}});
            if (!testsupport::Ended(m_process, 5000)) {
                m_process.kill();
                testsupport::Ended(m_process, 3000);
            }
        }
    }
    qint64 Pid() const { return m_process.processId(); }
    void Do(const QJsonObject& command)
    {
        // Compact JSON escapes line breaks inside texts, so the newline added here is the only one
        // and ends the command.
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    // The next line of the signal after the last one taken.
    bool Wait(const QString& signal, int timeoutMs = kWaitMs)
    {
        int at = -1;
        // The predicate runs more than once: it only looks.
        const bool found = testsupport::WaitFor(
            [&] {
                at = -1;
                // The search stops at the first match, so a signal that came twice is taken by two
                // calls, one each.
                for (int i = m_taken; i < m_lines.size() && at < 0; ++i) {
                    at = m_lines[i].value("signal").toString() == signal ? i : -1;
                }
                return at >= 0;
            },
            timeoutMs);
        if (found) {
            // Everything before the match is passed over too. With m_taken 2, "loaded" at 2 and
            // "drawn" at 3, Wait("drawn") sets m_taken to 4, and a later Wait("loaded") no longer
            // finds the line at 2. A timeout leaves m_taken alone.
            m_taken = at + 1;
        }
        return found;
    }
    // Asks the page until its state passes check.
    bool State(const std::function<bool(const QJsonObject&)>& check, QJsonObject* out,
               int timeoutMs = kWaitMs)
    {
        return testsupport::WaitFor(
            [&] {
                // Unlike the predicate in Wait, this one acts: each round sends a fresh state
                // command.
                Do({{"op", "state"}});
                const int from = m_lines.size();
                // Any new line ends this wait, not just a state. If no state is among the new
                // lines, the round fails and the next one asks again.
                testsupport::WaitFor([&] { return m_lines.size() > from; }, 1000);
                for (int i = m_lines.size() - 1; i >= from; --i) {
                    if (m_lines[i].value("signal").toString() == "state") {
                        *out = m_lines[i];
                        // The state is stored before it is checked, so after a timeout out still
                        // holds the last one seen, which helps a failure message. If none came,
                        // out is unchanged.
                        return check(*out);
                    }
                }
                return false;
            },
            timeoutMs);
    }
    // The latest line of the signal.
    QJsonObject Last(const QString& signal) const
    {
        for (int i = m_lines.size() - 1; i >= 0; --i) {
            if (m_lines[i].value("signal").toString() == signal) {
                return m_lines[i];
            }
        }
        // An empty object stands for "no such line yet"; reading a key from it gives an undefined
        // value.
        return QJsonObject();
    }
    // How many lines so far match.
    int Count(const std::function<bool(const QJsonObject&)>& match) const
    {
        int n = 0;
        for (const QJsonObject& line : m_lines) {
            n += match(line) ? 1 : 0;
        }
        return n;
    }
    // Until a line matches (any line so far, taken or not).
    bool Seen(const std::function<bool(const QJsonObject&)>& match, int timeoutMs = kWaitMs)
    {
        // An earlier line satisfies this at once, so to wait for a repeat, compare Count before
        // and after. match runs again over the whole list at each look and must have no side
        // effects.
        return testsupport::WaitFor([&] { return Count(match) > 0; }, timeoutMs);
    }
    std::string Dump()
    {
        QByteArray text;
        for (const QJsonObject& line : m_lines) {
            text += QJsonDocument(line).toJson(QJsonDocument::Compact).left(300) + '\n';
        }
        // Reading takes the text out of the process's buffer, so a second Dump shows only what was
        // written to standard error since.
        text += m_process.readAllStandardError().right(2000);
        // The board's own account of its page.
        QDir logs(m_home.path() + "/data/Tavlo/logs");
        for (const QString& name : logs.entryList({"QZClient_2*.log", "QZCefBrowser_*.log"}, QDir::Files)) {
            QFile f(logs.filePath(name));
            if (f.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : f.readAll().split('\n')) {
                    // Dropped ahead of the word filter, so such a line stays out even when it
                    // contains one of the words below.
                    if (line.contains("wbprobe_state")) {
                        continue;
                    }
                    // The match is case-sensitive, hence both "Load" and "load"; "rror" covers
                    // "Error" and "error" alike.
                    if (line.contains("Load") || line.contains("load") || line.contains("Console") ||
                        line.contains("H52C") || line.contains("rror") || line.contains("crash") ||
                        line.contains("render")) {
                        text += line.left(300) + '\n';
                    }
                }
            }
        }
        // When the text is too long its end is kept, so the oldest probe lines are lost first and
        // the log lines last.
        return text.right(12000).toStdString();
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QList<QJsonObject> m_lines;
    // Index of the first line Wait has not passed, from 0 up to the size of m_lines.
    int m_taken = 0;
};

inline QJsonArray Strokes(const QJsonObject& state)
{
    return state.value("strokes").toArray();
}

inline QString Text(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Two distinct loopback ports nobody listens on once this returns.
inline bool FreePorts(quint16* first, quint16* second)
{
    // Both servers listen at the same time, which is what makes the two ports differ; their
    // destructors free the ports on return.
    QTcpServer one;
    QTcpServer two;
    if (!one.listen(QHostAddress::LocalHost) || !two.listen(QHostAddress::LocalHost)) {
        return false;
    }
    *first = one.serverPort();
    *second = two.serverPort();
    return true;
}

// The stand-in with two seed accounts in one class, over TLS.
class WBProbes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running.
        ASSERT_TRUE(
            testsupport::MakeTestCertificates(testsupport::TempHome() + "/probetls", "IP:127.0.0.1", &certs));
    }

    // course: the class's seed entry without its id and members.
    bool StartBackend(const QJsonObject& course, const QStringList& extraArgs = {})
    {
        QJsonObject entry = course;
        // Set after the copy, so a course that brings its own classId or members cannot override
        // the ids the probes are started with.
        entry["classId"] = 900001;
        entry["members"] = QJsonArray{10001, 20001};
        const QJsonObject seed{{"accounts", QJsonArray{QJsonObject{{"name", "teacher1"},
                                                                   {"password", "teacher1-pass"},
                                                                   {"token", "token-teacher1"},
                                                                   {"uid", 10001},
                                                                   {"role", 1}},
                                                       QJsonObject{{"name", "student1"},
                                                                   {"password", "student1-pass"},
                                                                   {"token", "token-student1"},
                                                                   {"uid", 20001},
                                                                   {"role", 0}}}},
                               {"courses", QJsonArray{entry}}};
        if (!wbtest::WriteSeed(data.path(), QJsonDocument(seed).toJson())) {
            return false;
        }
        testsupport::BackendProcess::Options options = wbtest::StandInOptions(data.path(), certs);
        options.extraArgs = extraArgs;
        return backend.Start(options);
    }

    // The stand-in with its default seed, over TLS.
    bool StartDefaultBackend() { return backend.Start(wbtest::StandInOptions(data.path(), certs)); }
    // A probe's options for a lesson of the default seed.
    QStringList Lesson(const QString& account, const char* uid, const char* role, const char* lesson,
                       const char* style)
    {
        return {"--uid",          uid,
                "--nick",         account,
                "--role-style",   role,
                "--lesson",       lesson,
                "--lesson-style", style,
                "--token",        backend.Token(account),
                "--http",         backend.HttpUrl(QString())};
    }

    // The account's enter-class JSON of the class, as the stand-in's
    // class-information service gives it, in a file for a probe.
    QString EnterClass(const QString& token, int uid)
    {
        QNetworkRequest request = wbtest::ClassInformationRequest(
            backend.HttpUrl("/MyLesson/getSingleClassInfo"), "900001", "0", quint64(uid), token);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(certs.caCert));
        request.setSslConfiguration(tls);
        QJsonObject data;
        wbtest::ClassInformation(request, kWaitMs, data);
        // The local JSON object hides the fixture's directory of the same name, hence this->. The
        // uid keeps the members' files apart, as in enterclass_10001.json and
        // enterclass_20001.json.
        const QString path = this->data.filePath(QStringLiteral("enterclass_%1.json").arg(uid));
        QFile file(path);
        // The request's failure shows as an empty object, tested first so that no file is created
        // for it.
        if (data.isEmpty() || !file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(data).toJson()) < 0) {
            return QString();
        }
        return path;
    }

    // The class's teacher and student, each with the enter-class JSON the
    // stand-in gives its account.
    ::testing::AssertionResult StartMembers(WBProbe& teacher, WBProbe& student)
    {
        const QString teacherClass = EnterClass(backend.Token("teacher1"), 10001);
        const QString studentClass = EnterClass(backend.Token("student1"), 20001);
        if (teacherClass.isEmpty() || studentClass.isEmpty()) {
            return ::testing::AssertionFailure() << "no enter-class JSON from the stand-in";
        }
        // If the teacher fails to start, the student is not tried.
        if (!teacher.Start(backend, certs.caCert,
                           {"--uid", "10001", "--nick", "teacher1", "--role-style", "1", "--enter-class",
                            teacherClass}) ||
            !student.Start(backend, certs.caCert,
                           {"--uid", "20001", "--nick", "student1", "--role-style", "0", "--enter-class",
                            studentClass})) {
            return ::testing::AssertionFailure() << "a probe did not start";
        }
        return ::testing::AssertionSuccess();
    }

    testsupport::TestCertFiles certs;
    QTemporaryDir data;
    // Declared after data and so destroyed before it, while the directory with its seed still
    // exists.
    testsupport::BackendProcess backend;
};

inline QString BookFile(const QJsonObject& state)
{
    // Empty when the state has no "pdf" or its address is not a local file.
    return QUrl(state.value("pdf").toString()).toLocalFile();
}

inline QByteArray Md5Of(const QString& path)
{
    // Lower-case hex, 32 digits even for an empty file; an empty result therefore means the file
    // could not be opened.
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()
               : QByteArray();
}

} // namespace wbprobe
