// The tool box between two members in two processes (tools-probe) through
// the back-end stand-in over TLS: the teacher's chess tool opens the
// student's page, the pages' moves travel both ways as class data 152, a
// student's own write of the tool key changes nothing, and closing the
// teacher's window closes the student's.
#include "helpers/MemberProcess.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The longest wait of one StateUntil call, not of the whole test.
constexpr int kWaitMs = 60000;
// Bit 56 set over the account number 10001, which gives 72057594037937937. Kept as text, since a
// double holds every whole number only up to 2^53. The shift needs the 64-bit operand: an int is
// too narrow for it.
const QString kTeacherUid = QString::number((quint64(1) << 56) | 10001);

// One set for the whole process, created empty at the first call. The test fills it before any
// member starts, because ToolMember::Start reads the authority's path from it.
testsupport::TestCertFiles& Certs()
{
    static testsupport::TestCertFiles certs;
    return certs;
}

class ToolMember : public MemberProcess
{
public:
    // False when the certificate database cannot be prepared, otherwise the result of the launch.
    // A certutil that is not installed counts as a failure too, since QProcess::execute then
    // returns -2.
    bool Start(const testsupport::BackendProcess& backend, quint64 uid, int roleStyle, const QString& token)
    {
        // The engine trusts the stand-in's authority through the profile's
        // NSS database.
        const QString db = "sql:" + Home() + "/.pki/nssdb";
        // certutil does not create the directory, so it has to be there before the database is.
        QDir().mkpath(Home() + "/.pki/nssdb");
        // The first call creates the database and the second adds the authority to it, so their
        // order matters. "C,," trusts it for TLS servers only; the mail and code signing fields
        // stay empty.
        if (QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}) != 0 ||
            QProcess::execute("certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i",
                                           Certs().caCert}) != 0) {
            return false;
        }
        return Launch("tools-probe",
                      {"--signalling", QString::number(backend.SignallingPort()), "--http",
                       QString::number(backend.HttpPort()), "--uid", QString::number(uid), "--nick",
                       QString::number(uid), "--class", "900001", "--role-style", QString::number(roleStyle),
                       "--token", token, "--teacher", kTeacherUid, "--ca", Certs().caCert});
    }

    // Asks the process for a fresh state at each try, and returns false if the check never holds
    // within the limit.
    bool StateUntil(const std::function<bool(const QJsonObject&)>& check)
    {
        return testsupport::WaitFor([&] { return check(State()); }, kWaitMs);
    }
};

} // namespace

TEST(ToolsProbe, TeachersBoardGameOpensOnTheStudentAndMovesTravelBothWays)
{
    ASSERT_TRUE(
        testsupport::MakeTestCertificates(testsupport::TempHome() + "/tls", "IP:127.0.0.1", &Certs()));
    QTemporaryDir data;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = data.path();
    options.tlsCert = Certs().serverCert;
    options.tlsKey = Certs().serverKey;
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    ToolMember student;
    ToolMember teacher;
    ASSERT_TRUE(student.Start(backend, 20001, 0, backend.Token(QStringLiteral("student1"))));
    ASSERT_TRUE(teacher.Start(backend, 10001, 1, backend.Token(QStringLiteral("teacher1"))));
    for (ToolMember* member : {&student, &teacher}) {
        member->Do({{"op", "enter"}});
    }
    // Each side has seen the other before the tool opens, so both are in the class when the key is
    // written. The teacher is awaited under the full uid, the student under the plain number.
    ASSERT_TRUE(student.WaitMember(kTeacherUid)) << student.Dump();
    ASSERT_TRUE(teacher.WaitMember("20001")) << teacher.Dump();

    teacher.Do({{"op", "open"}});
    const QString host = QStringLiteral("https://127.0.0.1:%1").arg(backend.HttpPort());
    // The scripts below run inside the page, so an open window is not enough: the page must have
    // loaded. Only the start of the address is compared, as the number after t= changes.
    ASSERT_TRUE(teacher.StateUntil([&](const QJsonObject& s) {
        return s["loaded"].toBool() && s["url"].toString().startsWith(host + "/cn_chess2/index.html?t=");
    })) << teacher.Dump();
    ASSERT_TRUE(student.StateUntil([&](const QJsonObject& s) {
        return s["loaded"].toBool() && s["url"].toString().startsWith(host + "/cn_chess/stu.html?t=");
    })) << student.Dump();
    EXPECT_TRUE(student.EvalUntil("toolPage.state.side", "student"));

    teacher.Eval("toolPage.move(4, 0)");
    // Stops the test on failure, because the next check reads the first entry of this list.
    ASSERT_TRUE(student.EvalUntil("toolPage.state.received.length", 1));
    EXPECT_EQ(student.Eval("toolPage.state.received[0].by + ':' + toolPage.state.received[0].x"),
              QJsonValue("teacher:4"));
    student.Eval("toolPage.move(4, 9)");
    // Counted by sender, so other entries in the teacher's list do not matter.
    EXPECT_TRUE(teacher.EvalUntil(
        "toolPage.state.received.filter(function (m) { return m.by === 'student'; }).length", 1));

    // The student's own write of the key is not the teacher's: its window stays.
    student.Do({{"op", "store"}, {"value", "0"}});
    // This move shows that the student's page still receives, and gives the notice of the key time
    // to arrive before the window's state is read.
    teacher.Eval("toolPage.move(3, 0)");
    ASSERT_TRUE(student.EvalUntil(
        "toolPage.state.received.filter(function (m) { return m.by === 'teacher'; }).length", 2));
    EXPECT_TRUE(student.State()["open"].toBool());

    // Closing the teacher's window closes the student's.
    teacher.Do({{"op", "close"}});
    // A state without "open" reads as still open, so only an explicit false ends the wait.
    EXPECT_TRUE(teacher.StateUntil([](const QJsonObject& s) { return !s["open"].toBool(true); }));
    EXPECT_TRUE(student.StateUntil([](const QJsonObject& s) { return !s["open"].toBool(true); }))
        << student.Dump();
}
