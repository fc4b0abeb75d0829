// The message hooks of a host program that exports them: a real sign-in
// against the back-end stand-in, every packet sent and received offered as
// JSON text when both switch questions are answered yes, none otherwise,
// and each question asked once per process.
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct HostRun
{
    std::vector<int> asked;
    std::vector<QJsonObject> sent;
    std::vector<QJsonObject> received;
    bool done = false;
};

HostRun RunHost(const testsupport::BackendProcess& backend, const char* answer3)
{
    QProcess host;
    host.setProgram(testsupport::BinDir() + "/imora_hook_host");
    host.setArguments(
        {"--port", QString::number(backend.SignallingPort()), "--uid", "20001", "--answer3", answer3});
    backend.GiveProbeToken(host, 20001);
    host.start();
    HostRun run;
    EXPECT_TRUE(host.waitForStarted(testsupport::Patience(5000)));
    EXPECT_TRUE(testsupport::Ended(host, 15000)) << host.readAllStandardError().toStdString();
    while (host.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(host.readLine()).object();
        const QString hook = line.value("hook").toString();
        if (hook == "enable") {
            run.asked.push_back(line.value("what").toInt());
        } else if (hook == "send") {
            run.sent.push_back(line);
        } else if (hook == "recv") {
            run.received.push_back(line);
        } else if (line.value("event").toString() == "done") {
            run.done = true;
        } else {
            ADD_FAILURE() << QJsonDocument(line).toJson().toStdString();
        }
    }
    EXPECT_EQ(host.exitCode(), 0);
    return run;
}

const QJsonObject* Find(const std::vector<QJsonObject>& lines, const char* cmd)
{
    for (const QJsonObject& line : lines) {
        if (line.value("cmd").toString() == cmd) {
            return &line;
        }
    }
    return nullptr;
}

TEST(DumpHooksTest, HostExportsSeeEveryMessageOnlyWhenBothAnswersAreYes)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = QStringLiteral(IMORA_DEFAULT_KEYS);
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    const HostRun on = RunHost(backend, "1");
    ASSERT_TRUE(on.done);
    EXPECT_EQ(on.asked, (std::vector<int>{0, 3}));
    // Sent: the LBS, connect and login requests, the date-time request;
    // each text is the dump of the packet, on the sender's thread. The
    // login's token shows only as there.
    struct Sent
    {
        const char* cmd;
        const char* text;
    };
    const Sent sent[] = {
        {"0X100011", R"({"cmdid":"0X100011","K1":{"K1":"0","K2":[],"K3":"0","K4":"0","K5":"0"}})"},
        {"0X110012",
         R"({"cmdid":"0X110012","K1":{"K1":"0","K2":"20001","K3":"0","K4":[],"K5":"0","K6":"***"}})"},
        {"0X110103", R"({"cmdid":"0X110103","K1":{}})"},
    };
    for (const Sent& s : sent) {
        const QJsonObject* line = Find(on.sent, s.cmd);
        ASSERT_NE(line, nullptr) << s.cmd;
        EXPECT_EQ(line->value("text").toString(), QString::fromUtf8(s.text));
        EXPECT_TRUE(line->value("main").toBool()) << s.cmd;
    }
    ASSERT_NE(Find(on.sent, "0X110011"), nullptr);
    // Received: the replies, on the parse thread.
    for (const char* cmd : {"0X100011", "0X110011", "0X110012", "0X110103"}) {
        const QJsonObject* line = Find(on.received, cmd);
        ASSERT_NE(line, nullptr) << cmd;
        EXPECT_TRUE(line->value("text").toString().startsWith(QStringLiteral(R"({"cmdid":")") + cmd + "\""));
        EXPECT_FALSE(line->value("main").toBool()) << cmd;
    }
    const QByteArray token = backend.MemberToken(20001);
    ASSERT_FALSE(token.isEmpty());
    for (const std::vector<QJsonObject>* lines : {&on.sent, &on.received}) {
        for (const QJsonObject& line : *lines) {
            EXPECT_FALSE(line.value("text").toString().contains(QString::fromUtf8(token)));
        }
    }
    const QJsonObject login =
        QJsonDocument::fromJson(Find(on.received, "0X110012")->value("text").toString().toUtf8()).object();
    EXPECT_EQ(login.value("K1").toObject().value("K1").toString(), "0");     // accepted
    EXPECT_EQ(login.value("K1").toObject().value("K2").toString(), "20001"); // the user id

    // The second answer no: the switch stays off, nothing is dumped.
    const HostRun off = RunHost(backend, "0");
    ASSERT_TRUE(off.done);
    EXPECT_EQ(off.asked, (std::vector<int>{0, 3}));
    EXPECT_TRUE(off.sent.empty());
    EXPECT_TRUE(off.received.empty());
}

} // namespace
