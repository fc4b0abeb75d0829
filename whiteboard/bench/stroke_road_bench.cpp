// The stroke road: from the stroke's send in member A's page to the stroke
// drawn in member B's page, through the board, the drawing adapter and the
// stand-in's signalling, for the PDF board and the one-to-one H5 board;
// beside each a bare road in the same run (the same page to native to
// signalling to native to page, a trivial page, no board or adapter). The
// four pairs of wb-road-member sit in four classes of one stand-in and take
// their strokes in turn, so that the machine's load falls on all alike.
// Prints p50/p95 of each road and the ratios of the p50s; exits 1 when a
// ratio misses its target (at most 1.3), 2 when the run could not be made.
#include "WBStandIn.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kStrokes = 200;
constexpr int kLoadMs = 240000; // eight cold engine starts on a shared machine
constexpr int kStrokeMs = 10000;
constexpr double kTarget = 1.3;
constexpr quint32 kBeatMs = 300;

class Member
{
public:
    bool Start(const testsupport::BackendProcess& backend, const QString& caCert, const QStringList& args)
    {
        if (!wbtest::TrustTestCa(m_home.path(), caCert)) {
            return false;
        }
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("wb-road-member"));
        m_process.setArguments(QStringList{"--port", QString::number(backend.SignallingPort())} + args);
        QProcessEnvironment env = wbtest::MemberEnvironment(m_home.path());
        env.insert("TAVLO_COMMON_DATA_DIR", m_home.path() + "/common");
        m_process.setProcessEnvironment(env);
        backend.GiveProbeToken(m_process, wbtest::UidOf(args));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
                const QString signal = line.value("signal").toString();
                if (signal == QLatin1String("loaded")) {
                    m_loaded = true;
                } else if (signal == QLatin1String("sent")) {
                    m_sent[line.value("k").toInt()] = line.value("t").toDouble();
                } else if (signal == QLatin1String("drawn")) {
                    m_drawn[line.value("k").toInt()] = line.value("t").toDouble();
                } else {
                    std::fprintf(stderr, "member: %s\n",
                                 QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
                }
            }
        });
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    ~Member()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("{\"op\":\"quit\"}\n");
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    void Stroke(int k)
    {
        m_process.write(QStringLiteral("{\"op\":\"stroke\",\"k\":%1}\n").arg(k).toLatin1());
    }
    bool Loaded() const { return m_loaded; }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    const std::map<int, double>& Sent() const { return m_sent; }
    const std::map<int, double>& Drawn() const { return m_drawn; }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    bool m_loaded = false;
    std::map<int, double> m_sent;
    std::map<int, double> m_drawn;
};

struct Road
{
    const char* name;
    QString mode;
    quint64 classId;
    Member a; // the teacher, who draws
    Member b; // the student, who sees
    std::vector<double> ms;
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

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    testsupport::TestCertFiles certs;
    if (!testsupport::MakeTestCertificates(home.path() + "/tls", "IP:127.0.0.1", &certs)) {
        std::fprintf(stderr, "no test certificates\n");
        return 2;
    }
    QTemporaryDir data;
    // A teacher and a student of their own for each road's class.
    QJsonArray accounts;
    QJsonArray courses;
    for (int i = 0; i < 4; ++i) {
        const int teacher = 10001 + i;
        const int student = 20001 + i;
        for (const int uid : {teacher, student}) {
            const QString name =
                QStringLiteral("%1%2").arg(uid == teacher ? "teacher" : "student").arg(i + 1);
            accounts.append(QJsonObject{{"name", name},
                                        {"password", name + "-pass"},
                                        {"token", "token-" + name},
                                        {"uid", uid},
                                        {"role", uid == teacher ? 1 : 0}});
        }
        QJsonObject course{{"classId", 900001 + i}, {"members", QJsonArray{teacher, student}}};
        if (i >= 2) {
            course["h5"] = QJsonObject{{"pages", 4}};
        }
        courses.append(course);
    }
    if (!wbtest::WriteSeed(
            data.path(), QJsonDocument(QJsonObject{{"accounts", accounts}, {"courses", courses}}).toJson())) {
        return 2;
    }
    testsupport::BackendProcess backend;
    if (!backend.Start(wbtest::StandInOptions(data.path(), certs))) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 2;
    }
    const QString book = data.filePath("courseware/book.pdf");
    const QString bare = testsupport::SourceDir() + "/whiteboard/bench/bare_road.html";

    std::vector<std::unique_ptr<Road>> roads;
    const auto add = [&](const char* name, const QString& mode, quint64 classId) {
        auto road = std::make_unique<Road>();
        road->name = name;
        road->mode = mode;
        road->classId = classId;
        roads.push_back(std::move(road));
    };
    add("bare (PDF messages)", "bare-pdf", 900001);
    add("PDF board", "pdf", 900002);
    add("bare (H5 messages)", "bare-h5", 900003);
    add("H5 board", "h5", 900004);
    for (auto& road : roads) {
        const QString page = QStringLiteral("/h5course/%1/").arg(road->classId);
        const QString teacher = QString::number(10001 + (road->classId - 900001));
        const QString student = QString::number(20001 + (road->classId - 900001));
        const QStringList common{"--mode",    road->mode,
                                 "--class",   QString::number(road->classId),
                                 "--teacher", teacher,
                                 "--student", student,
                                 "--page",    backend.HttpUrl(page + "index.html"),
                                 "--source",  backend.HttpUrl(page + "course.js"),
                                 "--pages",   "4",
                                 "--book",    book,
                                 "--bare",    bare};
        if (!road->a.Start(backend, certs.caCert,
                           common +
                               QStringList{"--uid", teacher, "--nick", "teacher", "--role-style", "1"}) ||
            !road->b.Start(backend, certs.caCert,
                           common +
                               QStringList{"--uid", student, "--nick", "student", "--role-style", "0"})) {
            std::fprintf(stderr, "%s: member not started\n", road->name);
            return 2;
        }
    }
    for (auto& road : roads) {
        if (!testsupport::WaitFor([&] { return road->a.Loaded() && road->b.Loaded(); }, kLoadMs)) {
            std::fprintf(stderr, "%s: the pages did not load\n", road->name);
            return 2;
        }
    }
    // The strokes in turn: one on each road, then the next. The browser
    // hands messages to a page on a fixed beat; a random pause before each
    // stroke keeps the strokes from falling into step with it.
    const int strokes = benchturns::Length(kStrokes, 3);
    for (int k = 1; k <= strokes; ++k) {
        for (auto& road : roads) {
            testsupport::WaitFor([] { return false; }, int(QRandomGenerator::global()->bounded(kBeatMs)));
            road->a.Stroke(k);
            const bool done = testsupport::WaitFor(
                [&] { return road->a.Sent().count(k) > 0 && road->b.Drawn().count(k) > 0; }, kStrokeMs);
            if (!done) {
                std::fprintf(stderr, "%s: stroke %d not drawn\n", road->name, k);
                return 2;
            }
            road->ms.push_back(road->b.Drawn().at(k) - road->a.Sent().at(k));
        }
    }
    int code = 0;
    for (size_t i = 0; i + 1 < roads.size(); i += 2) {
        const Road& bareRoad = *roads[i];
        const Road& board = *roads[i + 1];
        const double bare50 = Percentile(bareRoad.ms, 0.5);
        const double board50 = Percentile(board.ms, 0.5);
        const double ratio = bare50 > 0 ? board50 / bare50 : 0;
        std::printf("%-20s p50 %8.2f ms  p95 %8.2f ms\n", bareRoad.name, bare50,
                    Percentile(bareRoad.ms, 0.95));
        std::printf("%-20s p50 %8.2f ms  p95 %8.2f ms\n", board.name, board50, Percentile(board.ms, 0.95));
        code = benchturns::Worst(
            code, benchturns::Judge(std::string(board.name) + " against its bare road, ratio of p50",
                                    bare50 > 0 ? ratio : -1, benchturns::AtMost(kTarget)));
    }
    return code;
}
