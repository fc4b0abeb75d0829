// Two wb-probe processes in one one-to-one H5 class of the back-end
// stand-in, each showing the stand-in's courseware page in its board under
// the virtual X server: a stroke and a page turn in one page reach the
// other through the stand-in's signalling, and the teacher's reload brings
// the page's state back.
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kPageMs = 90000; // two cold engine starts on a loaded machine
constexpr int kWaitMs = 20000;

class WBProbe
{
public:
    bool Start(const testsupport::BackendProcess& backend, const QString& caCert, const QStringList& args)
    {
        const QString db = "sql:" + m_home.path() + "/.pki/nssdb";
        QDir().mkpath(m_home.path() + "/.pki/nssdb");
        if (QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}) != 0 ||
            QProcess::execute("certutil",
                              {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", caCert}) != 0) {
            return false;
        }
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("wb-probe"));
        const QString page = QStringLiteral("/h5course/900001/");
        m_process.setArguments(QStringList{"--port", QString::number(backend.SignallingPort()), "--class",
                                           "900001", "--teacher", "10001", "--student", "20001", "--page",
                                           backend.HttpUrl(page + "index.html"), "--source",
                                           backend.HttpUrl(page + "course.js"), "--pages", "4"} +
                               args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVLO_SVC_KEYS",
                   QDir(testsupport::SourceDir()).filePath("signalling/keys/default_keys.txt"));
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", m_home.path() + "/run");
        QDir(m_home.path()).mkpath("run");
        QFile::setPermissions(m_home.path() + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                m_lines.append(QJsonDocument::fromJson(m_process.readLine()).object());
            }
        });
        m_process.start();
        return m_process.waitForStarted(kWaitMs);
    }
    ~WBProbe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            Do({{"op", "quit"}});
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    void Do(const QJsonObject& command)
    {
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
                for (int i = m_taken; i < m_lines.size() && at < 0; ++i) {
                    at = m_lines[i].value("signal").toString() == signal ? i : -1;
                }
                return at >= 0;
            },
            timeoutMs);
        if (found) {
            m_taken = at + 1;
        }
        return found;
    }
    // Asks the page until its state passes check.
    bool State(const std::function<bool(const QJsonObject&)>& check, QJsonObject* out)
    {
        return testsupport::WaitFor(
            [&] {
                Do({{"op", "state"}});
                const int from = m_lines.size();
                testsupport::WaitFor([&] { return m_lines.size() > from; }, 1000);
                for (int i = m_lines.size() - 1; i >= from; --i) {
                    if (m_lines[i].value("signal").toString() == "state") {
                        *out = m_lines[i];
                        return check(*out);
                    }
                }
                return false;
            },
            kWaitMs);
    }
    std::string Dump()
    {
        QByteArray text;
        for (const QJsonObject& line : m_lines) {
            text += QJsonDocument(line).toJson(QJsonDocument::Compact).left(300) + '\n';
        }
        text += m_process.readAllStandardError().right(2000);
        // The board's own account of its page.
        QDir logs(m_home.path() + "/data/Tavlo/logs");
        for (const QString& name : logs.entryList({"QZClient_2*.log", "QZCefBrowser_*.log"}, QDir::Files)) {
            QFile f(logs.filePath(name));
            if (f.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : f.readAll().split('\n')) {
                    if (line.contains("Load") || line.contains("load") || line.contains("Console") ||
                        line.contains("H52C") || line.contains("rror")) {
                        text += line.left(300) + '\n';
                    }
                }
            }
        }
        return text.right(12000).toStdString();
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QList<QJsonObject> m_lines;
    int m_taken = 0;
};

QJsonArray Strokes(const QJsonObject& state)
{
    return state.value("strokes").toArray();
}

TEST(WBProbes, StrokesPagesAndTheTeachersReloadAcrossTwoProcesses)
{
    testsupport::TestCertFiles certs;
    ASSERT_TRUE(
        testsupport::MakeTestCertificates(testsupport::TempHome() + "/probetls", "IP:127.0.0.1", &certs));
    QTemporaryDir data;
    QFile seed(data.filePath("seed.json"));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(R"({"accounts": [{"name": "teacher1", "password": "teacher1-pass", "token": "token-teacher1",
                                  "uid": 10001, "role": 1},
                                 {"name": "student1", "password": "student1-pass", "token": "token-student1",
                                  "uid": 20001, "role": 0}],
                    "courses": [{"classId": 900001, "members": [10001, 20001], "h5": {"pages": 4}}]})");
    seed.close();
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = data.path();
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    WBProbe teacher;
    WBProbe student;
    ASSERT_TRUE(
        teacher.Start(backend, certs.caCert, {"--uid", "10001", "--nick", "teacher1", "--role-style", "1"}));
    ASSERT_TRUE(
        student.Start(backend, certs.caCert, {"--uid", "20001", "--nick", "student1", "--role-style", "0"}));
    ASSERT_TRUE(teacher.Wait("loaded", kPageMs)) << teacher.Dump();
    ASSERT_TRUE(student.Wait("loaded", kPageMs)) << student.Dump();
    QJsonObject a;
    QJsonObject b;
    const auto ready = [](const QJsonObject& s) { return s.value("ready").toBool(); };
    ASSERT_TRUE(teacher.State(ready, &a)) << teacher.Dump();
    ASSERT_TRUE(student.State(ready, &b)) << student.Dump();
    EXPECT_EQ(b.value("pages").toInt(), 4);

    // The teacher turns to page 3; the student's page follows.
    teacher.Do({{"op", "run"}, {"script", "window.h5course.turnTo(3)"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return s.value("page").toInt() == 3; }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();

    // The teacher draws: the student's page shows the stroke with the
    // teacher as its owner, the teacher's own pairs it with its server id.
    teacher.Do({{"op", "run"}, {"script", "window.h5course.addStroke([[10,10],[60,80],[90,40]])"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return Strokes(s).size() == 1; }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
    const QJsonObject seen = Strokes(b)[0].toObject();
    EXPECT_EQ(seen.value("points").toArray().size(), 3);
    const QString owner = seen.value("ownerID").toString();
    EXPECT_TRUE(owner == "10001" || owner == QString::number((quint64(1) << 56) | 10001))
        << owner.toStdString();
    ASSERT_TRUE(teacher.State(
        [](const QJsonObject& s) {
            return Strokes(s).size() == 1 &&
                   Strokes(s)[0].toObject().value("svcID").toVariant().toString() != "0";
        },
        &a))
        << QJsonDocument(a).toJson().toStdString() << teacher.Dump();
    EXPECT_EQ(Strokes(a)[0].toObject().value("svcID").toVariant().toString(),
              seen.value("svcID").toVariant().toString());

    // The teacher's reload: the page and its stroke come back.
    teacher.Do({{"op", "reload"}});
    ASSERT_TRUE(teacher.Wait("loaded", kPageMs)) << teacher.Dump();
    ASSERT_TRUE(teacher.State(
        [](const QJsonObject& s) {
            return s.value("ready").toBool() && s.value("page").toInt() == 3 && Strokes(s).size() == 1;
        },
        &a))
        << QJsonDocument(a).toJson().toStdString() << teacher.Dump();

    // Shared storage set in the teacher's page reaches the student's with
    // its owner; the teacher's erase takes the stroke away there.
    teacher.Do({{"op", "run"}, {"script", "window.h5course.setStorage('mark', 'seen')"}});
    ASSERT_TRUE(student.State(
        [](const QJsonObject& s) {
            return s.value("storage").toObject().value("mark").toObject().value("value").toString() == "seen";
        },
        &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
    EXPECT_FALSE(b.value("storage")
                     .toObject()
                     .value("mark")
                     .toObject()
                     .value("owner")
                     .toVariant()
                     .toString()
                     .isEmpty());
    teacher.Do({{"op", "run"},
                {"script", "window.h5course.erase('" + seen.value("svcID").toVariant().toString() + "')"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return Strokes(s).isEmpty(); }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
}

} // namespace
