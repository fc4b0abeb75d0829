// The chat's road and drawing, two chat-bench-member processes in one class
// of the back-end stand-in (Xvfb), in one run:
//   road: A's send (Return in the input box) to the record drawn in B's
//   chat page, beside the bare road (the room service's SendTextMessage at
//   A to OnRecvTextMessage at B), the two in turn, 200 messages each
//   (target: ratio of the p50s at most 1.5);
//   burst: 200 received records through B's chat model and view to the
//   last one drawn, beside the same records written straight into a bare
//   browser widget with the same page, in turn (target at most 1.3).
// Prints p50/p95 and the ratios; exits 1 when a ratio misses its target, 2
// when the run could not be made.
#include "helpers/MemberProcess.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 200;
constexpr int kLegMs = 10000;
constexpr int kBursts = 20;
constexpr int kBurstSize = 200;
constexpr int kWaitMs = 60000;
const QString kTeacherUid = QString::number((quint64(1) << 56) | 10001);

class Member : public MemberProcess
{
public:
    bool Start(const testsupport::BackendProcess& backend, quint64 uid, const QString& nick, int roleStyle,
               const QString& token)
    {
        // TAVLO_BENCH_KEEP keeps the members' folders (logs) for a look
        // at where the time went.
        if (qEnvironmentVariableIsSet("TAVLO_BENCH_KEEP")) {
            KeepHome();
        }
        return Launch("chat-bench-member",
                      {"--signalling", QString::number(backend.SignallingPort()), "--http",
                       QString::number(backend.HttpPort()), "--uid", QString::number(uid), "--nick", nick,
                       "--class", "900001", "--role-style", QString::number(roleStyle), "--token", token,
                       "--teacher", kTeacherUid});
    }

    static bool Until(const std::function<bool()>& pred) { return testsupport::WaitFor(pred, kWaitMs); }
    bool Seen(const QString& signal) const { return m_seen.count(signal) > 0; }
    bool SeenMember(const QString& uid) const { return m_members.count(uid) > 0; }
    // The time of the last "sent" or "burst" line since the last Forget.
    bool Stamp(double* t) const
    {
        if (m_stamps.empty()) {
            return false;
        }
        *t = m_stamps.back();
        return true;
    }
    void Forget() { m_stamps.clear(); }
    bool Drawn(const QString& text, double* t) const { return Find(m_drawn, text, t); }
    bool Received(const QString& text, double* t) const { return Find(m_received, text, t); }

private:
    static bool Find(const std::map<QString, double>& in, const QString& text, double* t)
    {
        const auto it = in.find(text);
        if (it == in.end()) {
            return false;
        }
        *t = it->second;
        return true;
    }
    // The lines are read as they come, none kept.
    bool OnLine(const QJsonObject& line) override
    {
        if (qEnvironmentVariableIsSet("TAVLO_BENCH_TRACE")) {
            std::fprintf(stderr, "%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        }
        const QString signal = line.value("signal").toString();
        m_seen[signal] = true;
        if (signal == "member") {
            m_members[line.value("uid").toString()] = true;
        } else if (signal == "sent" || signal == "burst") {
            m_stamps.push_back(line.value("t").toDouble());
        } else if (signal == "drawn") {
            m_drawn.emplace(line.value("text").toString(), line.value("t").toDouble());
        } else if (signal == "recv") {
            m_received.emplace(line.value("text").toString(), line.value("t").toDouble());
        } else if (signal == "error") {
            std::fprintf(stderr, "member: %s\n", qPrintable(line.value("what").toString()));
        }
        return false;
    }

    std::map<QString, bool> m_seen;
    std::map<QString, bool> m_members;
    std::vector<double> m_stamps;
    std::map<QString, double> m_drawn;
    std::map<QString, double> m_received;
};

double Percentile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(std::ceil(q * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// The milliseconds from A's stamp to B's time of text (found by find).
double Leg(Member& a, Member& b, const QJsonObject& command, const QString& text,
           bool (Member::*find)(const QString&, double*) const)
{
    a.Forget();
    a.Do(command);
    double sent = 0;
    double arrived = 0;
    if (!testsupport::WaitFor([&] { return a.Stamp(&sent); }, kLegMs)) {
        std::fprintf(stderr, "%s: no send\n", qPrintable(text));
        return -1;
    }
    if (!testsupport::WaitFor([&] { return (b.*find)(text, &arrived); }, kLegMs)) {
        std::fprintf(stderr, "%s: not at the other side\n", qPrintable(text));
        return -1;
    }
    return arrived - sent;
}

int Report(const char* name, const std::vector<double>& road, const char* bareName,
           const std::vector<double>& bare, double target)
{
    const double roadP50 = Percentile(road, 0.5);
    const double bareP50 = Percentile(bare, 0.5);
    const double ratio = bareP50 > 0 ? roadP50 / bareP50 : 0;
    std::printf("%-30s p50 %8.2f ms  p95 %8.2f ms\n", bareName, bareP50, Percentile(bare, 0.95));
    std::printf("%-30s p50 %8.2f ms  p95 %8.2f ms\n", name, roadP50, Percentile(road, 0.95));
    return benchturns::Judge(std::string(name) + ", ratio of p50", bareP50 > 0 ? ratio : -1,
                             benchturns::AtMost(target));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    testsupport::BackendProcess backend;
    if (!backend.Start()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 2;
    }
    Member a; // the student, who writes
    Member b; // the teacher, who reads
    if (!a.Start(backend, 20001, "student1", 0, backend.Token(QStringLiteral("student1"))) ||
        !b.Start(backend, 10001, "teacher1", 1, backend.Token(QStringLiteral("teacher1")))) {
        std::fprintf(stderr, "members not started\n");
        return 2;
    }
    for (Member* m : {&a, &b}) {
        if (!Member::Until([m] { return m->Seen("pageLoaded") && m->Seen("bareLoaded"); })) {
            std::fprintf(stderr, "the chat pages did not load\n");
            return 2;
        }
        m->Do({{"op", "enter"}});
    }
    if (!Member::Until([&] { return a.SeenMember(kTeacherUid) && b.SeenMember("20001"); })) {
        std::fprintf(stderr, "the class was not entered\n");
        return 2;
    }

    std::vector<double> road;
    std::vector<double> bare;
    const int messages = qEnvironmentVariableIntValue("TAVLO_BENCH_MESSAGES") > 0
                             ? qEnvironmentVariableIntValue("TAVLO_BENCH_MESSAGES")
                             : benchturns::Length(kMessages, 3);
    for (int k = 1; k <= messages; ++k) {
        const QString said = QStringLiteral("bench-say-%1").arg(k);
        const QString wired = QStringLiteral("bench-wire-%1").arg(k);
        const double r = Leg(a, b, {{"op", "say"}, {"text", said}}, said, &Member::Drawn);
        const double w = Leg(a, b, {{"op", "wire"}, {"text", wired}}, wired, &Member::Received);
        if (r < 0 || w < 0) {
            std::fprintf(stderr, "message %d: not arrived (road %.1f, bare %.1f)\n", k, r, w);
            return 2;
        }
        road.push_back(r);
        bare.push_back(w);
    }

    // The last bare message drawn first: a burst must find the page's
    // queue empty (a batch draws at most 200 records).
    double drawn = 0;
    if (!testsupport::WaitFor([&] { return b.Drawn(QStringLiteral("bench-wire-%1").arg(messages), &drawn); },
                              kWaitMs)) {
        std::fprintf(stderr, "the last message was not drawn\n");
        return 2;
    }
    std::vector<double> burst;
    std::vector<double> bareBurst;
    const int bursts = benchturns::Rounds(kBursts);
    for (int round = 1; round <= bursts; ++round) {
        const QString tag = QString::number(round);
        const QString last = QStringLiteral("bench-%1-%2").arg(tag).arg(kBurstSize);
        const QString bareTag = "bare" + tag;
        const QString bareLast = QStringLiteral("bench-%1-%2").arg(bareTag).arg(kBurstSize);
        const double m = Leg(b, b, {{"op", "burst"}, {"tag", tag}, {"n", kBurstSize}}, last, &Member::Drawn);
        const double p =
            Leg(b, b, {{"op", "bareburst"}, {"tag", bareTag}, {"n", kBurstSize}}, bareLast, &Member::Drawn);
        if (m < 0 || p < 0) {
            std::fprintf(stderr, "burst %d: not drawn (model %.1f, bare %.1f)\n", round, m, p);
            return 2;
        }
        burst.push_back(m);
        bareBurst.push_back(p);
    }
    int code = Report("chat road (page to page)", road, "bare road (text control)", bare, 1.5);
    code = benchturns::Worst(
        code, Report("burst of 200 (model and view)", burst, "burst of 200 (bare page)", bareBurst, 1.3));
    return code;
}
