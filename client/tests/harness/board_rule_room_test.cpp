// Who may draw in a lecture, end to end: the seed one-to-N class's teacher
// and a student (student1) as real QZClients, and two members whose clients
// send whatever they like (room probes): student3, a student, and an
// assistant teacher (a teaching role). The student's stroke, pointer and
// clicker "update" show on neither real client's board or screen, while its
// page turn does; the same three from the assistant teacher show (the
// pointer on the student's board only: a lecture's teacher sees none).
#include "harness/TwoClients.h"
#include "helpers/ProbeProcess.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr quint64 kClass = 900012;
constexpr int kStyle = 1;
constexpr quint64 kClassKey = (quint64(kStyle) << 56) | kClass;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kClassmate = 20001;
constexpr quint64 kStudent = 20003;
constexpr quint64 kAssistantId = 40001;
constexpr int kAssistantRole = 7; // a teaching role
constexpr quint64 kAssistant = (quint64(kAssistantRole) << 56) | kAssistantId;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kDialog = QStringLiteral("RoomDialog1VN");

// A rectangle as the PDF board's stroke item packs it (little-endian):
// kind 1, sequence 1, time 0, an 800 x 600 canvas, size 3, blue, from
// (100, 100) to (400, 300).
const char kRectItem[] = "01"
                         "0100"
                         "0000000000000000"
                         "2003"
                         "5802"
                         "03"
                         "0078ff00"
                         "64006400"
                         "90012c01";

std::string Text(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A clicker window shows on the client's screen.
bool ClickerShown(roomharness::RoomClient& client)
{
    for (const QJsonValue& window : client.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        if (window.toObject().value("class").toString() == QLatin1String("WebClickerWidget")) {
            return true;
        }
    }
    return false;
}

// The default seed with an assistant teacher among the class's members.
void SeedWithAssistantTeacher(const QString& dataDir)
{
    testsupport::BackendProcess first;
    testsupport::BackendProcess::Options options;
    options.dataDir = dataDir;
    ASSERT_TRUE(first.Start(options) && first.Stop()) << first.Error().toStdString();
    QFile file(dataDir + QStringLiteral("/seed.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 64-bit class keys stay exact only outside Qt's JSON.
    nlohmann::json seed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    file.close();
    ASSERT_TRUE(seed.is_object() && seed["accounts"].is_array() && seed["courses"].is_array());
    seed["accounts"].push_back({{"name", "assist1"},
                                {"password", "assist1-pass"},
                                {"uid", kAssistantId},
                                {"role", kAssistantRole},
                                {"token", "token-assist1"}});
    bool found = false;
    for (nlohmann::json& course : seed["courses"]) {
        if (course.value("classId", nlohmann::json()) == kClassKey) {
            course["members"].push_back(kAssistantId);
            found = true;
        }
    }
    ASSERT_TRUE(found) << "no course " << kClassKey << " in the seed";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(file.write(QByteArray::fromStdString(seed.dump(2))), 0);
}

// A member of the class whose client sends what it is told.
void EnterAsProbe(probetest::Probe& probe, const testsupport::BackendProcess& backend, quint64 uid,
                  const QString& nick, int role)
{
    ASSERT_TRUE(probe.StartWith(backend, {"--uid", QString::number(uid), "--nick", nick, "--class",
                                          QString::number(kClass), "--style", QString::number(kStyle),
                                          "--role", QString::number(role), "--role-style",
                                          QString::number(role), "--features", ""}))
        << probe.Dump().toStdString();
    probe.Do({{"op", "enter"}});
    // Its own entry.
    const quint64 id = uid & 0x00FFFFFFFFFFFFFFULL;
    ASSERT_TRUE(probe.Wait(
        "OnUserEnterRoom", nullptr,
        [id](const QJsonObject& line) {
            return (line["uid"].toString().toULongLong() & 0x00FFFFFFFFFFFFFFULL) == id;
        },
        kEnterMs))
        << probe.Dump().toStdString();
}

// The stroke, the pointer and the clicker's opening, as a client sends them.
void DrawPointAndOpenTheClicker(probetest::Probe& probe)
{
    probe.Do({{"op", "stroke"}, {"item", QString::fromLatin1(kRectItem)}, {"first", 0}, {"second", 1}});
    probe.Do({{"op", "pointer"}, {"x", 200}, {"y", 150}, {"width", 800}, {"height", 600}});
    probe.Do({{"op", "storage"},
              {"key", "h5InteractiveTool"},
              {"value", R"({"clientData":{"status":"update","type":"choice"}})"}});
}

using BoardRuleRoom = roomharness::RoomTest;

} // namespace

TEST_F(BoardRuleRoom, AStudentsStrokesPointerAndClickerShowNowhereItsPageTurnsDo)
{
    const QString backendDir = data.Path() + "/backend";
    QDir().mkpath(backendDir);
    ASSERT_NO_FATAL_FAILURE(SeedWithAssistantTeacher(backendDir));
    // Over TLS, as the demo runs: the clicker's page loads only so.
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kClass, kStyle, {TeacherSeat(kTeacher), StudentSeat(kClassmate)}, kDialog, kEnterMs));

    QJsonObject last;
    int pages = 0;
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(roomharness::BoardReaches(
            *client,
            [](const QJsonObject& s) { return s.value("ready").toBool() && s.value("count").toInt() >= 3; },
            &last))
            << Text(last) << client->Logs().right(6000).toStdString();
        EXPECT_EQ(last.value("page").toInt(), 1) << Text(last);
        EXPECT_EQ(last.value("strokes").toInt(), 0) << Text(last);
        EXPECT_TRUE(last.value("pointer").isNull()) << Text(last);
        pages = last.value("count").toInt();
    }

    probetest::Probe modified;
    ASSERT_NO_FATAL_FAILURE(EnterAsProbe(modified, backend, kStudent, QStringLiteral("student3"), 0));
    DrawPointAndOpenTheClicker(modified);
    // Its page turn comes after them on the same road.
    modified.Do({{"op", "turn"}, {"page", 2}, {"total", pages}});
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(roomharness::BoardReaches(
            *client, [](const QJsonObject& s) { return s.value("page").toInt() == 3; }, &last))
            << Text(last) << client->Logs().right(6000).toStdString();
        EXPECT_EQ(last.value("strokes").toInt(), 0) << Text(last);
        EXPECT_TRUE(last.value("pointer").isNull()) << Text(last);
        // The clicker's entry reached the client, which did not open the
        // window for it.
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() {
                const QString logs = client->Logs();
                return logs.contains(QStringLiteral("clicker window written by %1 refused").arg(kStudent));
            },
            kStepMs))
            << client->Logs().right(6000).toStdString();
        EXPECT_FALSE(ClickerShown(*client));
    }

    // The same from a teaching role draws and opens the clicker on both
    // screens, and points on the student's (a lecture's teacher sees no
    // pointer).
    probetest::Probe assistant;
    ASSERT_NO_FATAL_FAILURE(
        EnterAsProbe(assistant, backend, kAssistant, QStringLiteral("assist1"), kAssistantRole));
    DrawPointAndOpenTheClicker(assistant);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        const bool pointed = client == &student;
        EXPECT_TRUE(roomharness::BoardReaches(
            *client,
            [pointed](const QJsonObject& s) {
                return s.value("page").toInt() == 3 && s.value("strokes").toInt() == 1 &&
                       s.value("pointer").isNull() != pointed;
            },
            &last))
            << Text(last) << client->Logs().right(6000).toStdString();
        EXPECT_TRUE(testsupport::WaitFor([&]() { return ClickerShown(*client); }, kStepMs))
            << client->Logs().right(6000).toStdString();
    }

    modified.Do({{"op", "leave"}});
    assistant.Do({{"op", "leave"}});
    EXPECT_EQ(modified.Quit(), 0);
    EXPECT_EQ(assistant.Quit(), 0);
    EXPECT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
    EXPECT_EQ(teacher.Quit(), 0) << teacher.Logs().right(4000).toStdString();
}
