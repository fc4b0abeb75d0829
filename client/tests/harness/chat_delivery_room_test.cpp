// Chat through a stand-in frozen (SIGSTOP) for a minute and more while the
// one-to-one class's teacher and student each send a line every 3 s: once
// the stand-in runs again, every line a sender's page shows as sent is on
// the other member's page once and in the order typed, every other line
// shows as not sent, and sending those again from the page brings them
// there.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <utility>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
constexpr int kLineEveryMs = 3000;
// The connections' retry periods and the class's entry after the freeze.
constexpr int kBackMs = 120000;
const QString kRoom = QStringLiteral("RoomDialog1V1");
const QString kPage = QStringLiteral("room_chat_web");
const QString kEdit = QStringLiteral("text_chat_edit");

// One own line as the sender's page shows it: its words and its mark
// ("" sent, "pending", "failed", "refused").
struct OwnLine
{
    QString text;
    QString mark;
};

std::vector<OwnLine> OwnLines(roomharness::RoomClient& sender)
{
    const QJsonValue value = sender.PageValue(
        kPage, QStringLiteral(
                   "JSON.stringify(Array.prototype.map.call(document.querySelectorAll('li.record.mine'),"
                   " function (li) { var t = li.querySelector('.text'), m = li.querySelector('.send-state');"
                   " return [t ? t.textContent : '', m ? m.className.replace('send-state', '').trim() : ''];"
                   " }))"));
    std::vector<OwnLine> lines;
    for (const QJsonValue& row : QJsonDocument::fromJson(value.toString().toUtf8()).array()) {
        const QJsonArray pair = row.toArray();
        QString mark = pair.at(1).toString();
        lines.push_back({pair.at(0).toString(), mark == QLatin1String("delivered") ? QString() : mark});
    }
    return lines;
}

// The other member's lines as the receiver's page shows them, in its order.
QStringList HeardLines(roomharness::RoomClient& receiver)
{
    const QJsonValue value = receiver.PageValue(
        kPage, QStringLiteral("JSON.stringify(Array.prototype.map.call(document.querySelectorAll("
                              "'li.record.other .text'), function (t) { return t.textContent; }))"));
    QStringList words;
    for (const QJsonValue& line : QJsonDocument::fromJson(value.toString().toUtf8()).array()) {
        words << line.toString();
    }
    return words;
}

// The other member's lines as the receiver's room heard them, in their
// order: it keeps more than the page draws (199 records).
QStringList RoomHeardLines(roomharness::RoomClient& receiver)
{
    QStringList words;
    const QJsonArray lines =
        receiver.Get(kRoom, {QStringLiteral("otherChatLines")}).value("otherChatLines").toArray();
    for (const QJsonValue& line : lines) {
        words << line.toString().section(QLatin1Char(':'), -1);
    }
    return words;
}

void OpenChat(roomharness::RoomClient& sender)
{
    if (!sender.Find(kEdit).value("visible").toBool()) {
        ASSERT_TRUE(sender.Press(QStringLiteral("chat_pushButton")).value("ok").toBool());
        ASSERT_TRUE(sender.WaitShown(kEdit, kStepMs)) << sender.Logs().right(4000).toStdString();
    }
}

void Send(roomharness::RoomClient& sender, const QString& line)
{
    ASSERT_TRUE(sender.Type(kEdit, line).value("ok").toBool()) << line.toStdString();
    ASSERT_TRUE(sender.Press(QStringLiteral("button_send_chat")).value("ok").toBool()) << line.toStdString();
}

std::string Dump(const std::vector<OwnLine>& own, const QStringList& heard)
{
    QStringList out;
    for (const OwnLine& line : own) {
        out << line.text +
                   (line.mark.isEmpty() ? QString() : QLatin1Char('(') + line.mark + QLatin1Char(')'));
    }
    return ("sent: " + out.join(' ') + "\nheard: " + heard.join(' ')).toStdString();
}

// The sender's lines that carry the prefix, and what the receiver heard of
// them: each line shown as sent once, in the order typed; every other
// one not sent (none still pending).
void ExpectHonest(roomharness::RoomClient& sender, roomharness::RoomClient& receiver, const QString& prefix,
                  int typed)
{
    std::vector<OwnLine> own;
    const bool settled = testsupport::WaitFor(
        [&]() {
            own = OwnLines(sender);
            int mine = 0;
            for (const OwnLine& line : own) {
                if (!line.text.startsWith(prefix)) {
                    continue;
                }
                ++mine;
                if (line.mark == QLatin1String("pending")) {
                    return false;
                }
            }
            return mine == typed;
        },
        kBackMs);
    const QRegularExpression ours(QLatin1Char('^') + prefix);
    ASSERT_TRUE(settled) << Dump(own, HeardLines(receiver).filter(ours));
    QStringList sent;
    for (const OwnLine& line : own) {
        if (!line.text.startsWith(prefix)) {
            continue;
        }
        EXPECT_TRUE(line.mark.isEmpty() || line.mark == QLatin1String("failed")) << line.text.toStdString();
        if (line.mark.isEmpty()) {
            sent << line.text;
        }
    }
    // The class service has them: they are on their way to the other
    // member, if not there yet.
    QStringList heard;
    testsupport::WaitFor(
        [&]() {
            heard = HeardLines(receiver).filter(ours);
            for (const QString& line : sent) {
                if (!heard.contains(line)) {
                    return false;
                }
            }
            return true;
        },
        kStepMs);
    // Sent lines all heard, once each, in order; a failed one heard too
    // (the class had it, its answer lost twice) would still be in order.
    QStringList heardSent;
    for (const QString& line : heard) {
        if (sent.contains(line)) {
            heardSent << line;
        }
    }
    EXPECT_EQ(heardSent.join(' ').toStdString(), sent.join(' ').toStdString()) << Dump(own, heard);
    QStringList once = heard;
    EXPECT_EQ(once.removeDuplicates(), 0) << Dump(own, heard);
    QStringList typedOrder;
    for (int i = 1; i <= typed; ++i) {
        typedOrder << prefix + QString::number(i);
    }
    QStringList heardInTypedOrder;
    for (const QString& line : typedOrder) {
        if (heard.contains(line)) {
            heardInTypedOrder << line;
        }
    }
    EXPECT_EQ(heard.join(' ').toStdString(), heardInTypedOrder.join(' ').toStdString()) << Dump(own, heard);
}

// The failed lines sent again from the page's marks: each reaches the
// other member and shows as sent.
void ResendFailed(roomharness::RoomClient& sender, roomharness::RoomClient& receiver, const QString& prefix)
{
    QStringList failed;
    for (const OwnLine& line : OwnLines(sender)) {
        if (line.text.startsWith(prefix) && line.mark == QLatin1String("failed")) {
            failed << line.text;
        }
    }
    if (failed.isEmpty()) {
        return;
    }
    sender.PageValue(kPage, QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll("
                                           "'span.send-state.failed'), function (m) { m.click(); }); true"));
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            const QStringList heard = HeardLines(receiver);
            for (const OwnLine& line : OwnLines(sender)) {
                if (failed.contains(line.text) && (!line.mark.isEmpty() || !heard.contains(line.text))) {
                    return false;
                }
            }
            return true;
        },
        kBackMs))
        << Dump(OwnLines(sender), HeardLines(receiver));
}

class ChatThroughAFrozenStandIn : public roomharness::RoomTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartBackend());
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        ASSERT_NO_FATAL_FAILURE(OpenChat(teacher));
        ASSERT_NO_FATAL_FAILURE(OpenChat(student));
    }
};

} // namespace

TEST_P(ChatThroughAFrozenStandIn, EveryLineShownAsSentArrivesOnceInOrderAndTheRestSayNotSent)
{
    const int freezeMs = GetParam() * 1000;
    const auto pid = static_cast<pid_t>(backend.ProcessId());
    ASSERT_GT(pid, 0);
    // Two lines each before the freeze, a line every 3 s through it, and
    // three after it.
    const int before = 2;
    const int during = freezeMs / kLineEveryMs;
    const int after = 3;
    const int total = before + during + after;
    QElapsedTimer clock;
    clock.start();
    bool frozen = false;
    for (int n = 1; n <= total; ++n) {
        if (n == before + 1) {
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            frozen = true;
            clock.restart();
        }
        if (frozen && n == before + during + 1) {
            // Nothing sent in the freeze shows as sent.
            for (roomharness::RoomClient* sender : {&teacher, &student}) {
                const std::vector<OwnLine> own = OwnLines(*sender);
                ASSERT_FALSE(own.empty());
                EXPECT_FALSE(own.back().mark.isEmpty()) << Dump(own, QStringList());
            }
            // The freeze lasts its full length from its start.
            if (clock.elapsed() < freezeMs) {
                QThread::msleep(static_cast<unsigned long>(freezeMs - clock.elapsed()));
            }
            ASSERT_EQ(::kill(pid, SIGCONT), 0);
            frozen = false;
        }
        const qint64 due = clock.elapsed() + kLineEveryMs;
        ASSERT_NO_FATAL_FAILURE(Send(teacher, QStringLiteral("t-%1").arg(n)));
        ASSERT_NO_FATAL_FAILURE(Send(student, QStringLiteral("s-%1").arg(n)));
        // The pace of the lines is the case itself.
        if (clock.elapsed() < due) {
            QThread::msleep(static_cast<unsigned long>(due - clock.elapsed()));
        }
    }
    if (frozen) {
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectHonest(teacher, student, QStringLiteral("t-"), total));
    ASSERT_NO_FATAL_FAILURE(ExpectHonest(student, teacher, QStringLiteral("s-"), total));
    ResendFailed(teacher, student, QStringLiteral("t-"));
    ResendFailed(student, teacher, QStringLiteral("s-"));
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString();
    }
}

// 100 quick lines each way while the stand-in answers every text check
// after a random wait of up to 400 ms (the checks then answer out of the
// order asked): each member's room hears the other's lines in the order
// typed, each once, and its page shows its own as sent.
class QuickLines : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        testsupport::BackendProcess::Options options;
        options.dataDir = data.FilePath(QStringLiteral("backend"));
        ASSERT_TRUE(QDir().mkpath(options.dataDir));
        QFile jitter(QDir(options.dataDir).filePath(QStringLiteral("text_check_jitter_ms")));
        ASSERT_TRUE(jitter.open(QIODevice::WriteOnly));
        jitter.write("400\n");
        jitter.close();
        ASSERT_NO_FATAL_FAILURE(StartBackend(options));
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        ASSERT_NO_FATAL_FAILURE(OpenChat(teacher));
        ASSERT_NO_FATAL_FAILURE(OpenChat(student));
    }
};

TEST_F(QuickLines, AHundredLinesEachWayArriveInTheOrderTypedWhileTheirChecksAnswerOutOfOrder)
{
    constexpr int kLines = 100;
    QStringList typedByTeacher;
    QStringList typedByStudent;
    for (int n = 1; n <= kLines; ++n) {
        typedByTeacher << QStringLiteral("tq-%1").arg(n);
        typedByStudent << QStringLiteral("sq-%1").arg(n);
        ASSERT_NO_FATAL_FAILURE(Send(teacher, typedByTeacher.last()));
        ASSERT_NO_FATAL_FAILURE(Send(student, typedByStudent.last()));
    }
    const auto arrived = [](roomharness::RoomClient& receiver, const QStringList& typed, QStringList* heard) {
        return testsupport::WaitFor(
            [&]() {
                *heard = RoomHeardLines(receiver).filter(
                    QRegularExpression(QLatin1Char('^') + typed.first().left(3)));
                return heard->size() >= typed.size();
            },
            kBackMs);
    };
    QStringList heard;
    EXPECT_TRUE(arrived(student, typedByTeacher, &heard)) << heard.join(' ').toStdString();
    EXPECT_EQ(heard.join(' ').toStdString(), typedByTeacher.join(' ').toStdString());
    EXPECT_TRUE(arrived(teacher, typedByStudent, &heard)) << heard.join(' ').toStdString();
    EXPECT_EQ(heard.join(' ').toStdString(), typedByStudent.join(' ').toStdString());
    // The page draws its newest 199 records: the last own line among them,
    // and every own line it draws shown as sent.
    const std::pair<roomharness::RoomClient*, QString> senders[] = {{&teacher, typedByTeacher.last()},
                                                                    {&student, typedByStudent.last()}};
    for (const auto& sender : senders) {
        std::vector<OwnLine> own;
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() {
                own = OwnLines(*sender.first);
                return !own.empty() && own.back().text == sender.second &&
                       std::all_of(own.begin(), own.end(), [](const OwnLine& l) { return l.mark.isEmpty(); });
            },
            kBackMs))
            << Dump(own, QStringList());
    }
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Freeze, ChatThroughAFrozenStandIn, ::testing::Values(60, 90),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "s";
                         });
