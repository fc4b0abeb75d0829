#include "DemoClass.h"

#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <set>

namespace democlass {

namespace {

// The cameras' writer options: the drawn face, or the bench's pictures.
void AddCamera(const Setup& s, roomharness::RoomClient& client)
{
    // Without a face no camera option is passed at all, even when frames is set.
    if (s.face.isEmpty()) {
        return;
    }
    QStringList options{QStringLiteral("--camera-size"), QStringLiteral("640x480"),
                        QStringLiteral("--camera-picture"), s.face};
    if (!s.frames.isEmpty()) {
        options << QStringLiteral("--camera-frames") << s.frames;
    }
    client.AddWriterOptions(options);
}

// A bench's client as a user runs it, with the bench's pictures and the
// stand-in's authority: the harness's test mode watches the interface
// thread at the tests' finer threshold, whose beats come more often than
// a user's client's (500 ms, the product's own).
void PrepareClient(const Setup& s, roomharness::RoomClient& client)
{
    client.SetCaFile(s.caFile);
    AddCamera(s, client);
    client.AddTestModeValue(QStringLiteral("StallThresholdMs"), QStringLiteral("500"));
}

// kEnterMs bounds the wait for a room window, kStepMs each later wait on its own.
constexpr int kEnterMs = 120000;
constexpr int kStepMs = 60000;
const QString kRoom = QStringLiteral("RoomDialog1V1");
const QString kUpperTile = QStringLiteral("above_mediawindow");

// The stand-in's catalogue of decorations without its automatic group (the
// room's type "110"), which the stand-in reads again at every request;
// false, with the reason on stderr.
bool DropAutomaticDecoration(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no decoration catalogue at %s\n", qPrintable(path));
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
    // The catalogue is either a bare array of groups or an object with them under "data"; it is
    // written back in the shape it had.
    const bool wrapped = document.isObject();
    const QJsonArray groups =
        wrapped ? document.object().value(QStringLiteral("data")).toArray() : document.array();
    if (groups.isEmpty()) {
        std::fprintf(stderr, "the decoration catalogue %s holds no groups\n", qPrintable(path));
        return false;
    }
    QJsonArray kept;
    for (const QJsonValue& group : groups) {
        // Going through QVariant lets the type match both as the number 110 and as the string
        // "110".
        if (group.toObject().value(QStringLiteral("type")).toVariant().toString() != QLatin1String("110")) {
            kept.append(group);
        }
    }
    // Starts from the whole object, so its other keys survive and only "data" is replaced.
    QJsonObject root = document.object();
    root.insert(QStringLiteral("data"), kept);
    // QSaveFile replaces the catalogue only at commit, so a request that comes meanwhile reads the
    // old one whole, not a half-written file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(wrapped ? QJsonDocument(root).toJson() : QJsonDocument(kept).toJson()) < 0 ||
        !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

// argc is a reference because QCoreApplication keeps referring to it for its whole life. Each
// setup failure returns 2, so rounds should keep 2 free if its own codes are to be told apart.
int RunBench(int& argc, char** argv, Setup& s,
             const std::function<int(const testsupport::BackendProcess&)>& rounds)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data(QDir::tempPath() + QStringLiteral("/tavlo-bench-XXXXXX"));
    if (!data.isValid()) {
        return 2;
    }
    // A non-empty TAVLO_BENCH_KEEP leaves the data folder in place after the run.
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_BENCH_KEEP"));
    s.dataDir = data.path();
    // Declared after data, so it is destroyed before the folder it works in is removed.
    testsupport::BackendProcess backend;
    if (!Prepare(backend, s)) {
        return 2;
    }
    return rounds(backend);
}

bool Prepare(testsupport::BackendProcess& backend, Setup& s)
{
    const QString backendDir = s.dataDir + QStringLiteral("/backend");
    QString error;
    if (!testsupport::BackendProcess::SeedWithEnterClass(
            backendDir, kLesson, QStringLiteral(R"({"courseTypeEx": 5, "isShowFt": 1, "courseId": 7001})"),
            &error)) {
        std::fprintf(stderr, "seed: %s\n", qPrintable(error));
        return false;
    }
    if (!roomharness::StartBackendOverTls(backend, s.dataDir, &s.caFile)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return false;
    }
    if (!s.automaticDecoration &&
        !DropAutomaticDecoration(backend.DataDir() + QStringLiteral("/decorations/catalog.json"))) {
        return false;
    }
    s.book = backend.DataDir() + QStringLiteral("/courseware/book.pdf");
    if (!QFileInfo::exists(s.book)) {
        std::fprintf(stderr, "no book at %s\n", qPrintable(s.book));
        return false;
    }
    // Both cameras show the drawn test face, as in the demo.
    const QString probe = testsupport::BinDir() + QStringLiteral("/faceoverlay-probe");
    // The test face is optional: when the probe is missing or fails, Prepare still succeeds, and
    // with face empty AddCamera leaves the cameras' options alone.
    if (QFileInfo(probe).isExecutable()) {
        s.face = s.dataDir + QStringLiteral("/face.png");
        if (QProcess::execute(probe, {QStringLiteral("--camera-face"), s.face, QStringLiteral("--noise"),
                                      QStringLiteral("0")}) != 0) {
            s.face.clear();
        }
    }
    return true;
}

bool Enter(const testsupport::BackendProcess& backend, const Setup& s, const QString& folder,
           roomharness::RoomClient& teacher, roomharness::RoomClient& student, QString* windowSize)
{
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        PrepareClient(s, *client);
    }
    // The account's name serves as profile folder and sign-in name alike; the class to enter goes
    // in as a link among the start arguments.
    const auto enter = [&](roomharness::RoomClient& client, const char* name, quint64 uid, int role) {
        const QString account = QString::fromLatin1(name);
        return client.Start(
            backend, folder + QLatin1Char('/') + account, account, backend.Password(account),
            {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, uid, role)});
    };
    // The student is not started when the teacher's start fails.
    if (!enter(teacher, "teacher1", kTeacher, 1) || !enter(student, "student1", kStudent, 0)) {
        std::fprintf(stderr, "clients: %s%s\n", qPrintable(teacher.Error()), qPrintable(student.Error()));
        return false;
    }
    const auto onBook = [](const QJsonObject& board) {
        return board.value("ready").toBool() && board.value("count").toInt() >= 3;
    };
    // The waits begin only after both clients have started, since each one's last wait needs the
    // other's video. The limits add up to 120 + 60 + 60 = 240 s a client.
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        QJsonObject board;
        // Names the first step that failed; the else-if chain then skips the waits after it.
        const char* missing = nullptr;
        if (!client->WaitShown(kRoom, kEnterMs)) {
            missing = "no room window";
        } else if (!roomharness::BoardReaches(*client, onBook, &board, kStepMs)) {
            missing = "no book on the board";
        } else if (!roomharness::FramesKeepComing(*client, kUpperTile, kStepMs)) {
            missing = "no video of the other member";
        }
        if (missing != nullptr) {
            std::fprintf(stderr, "the class did not come up in %s: %s\n%s\n",
                         qPrintable(client->ProfileDir()), missing, qPrintable(client->Logs().right(4000)));
            return false;
        }
    }
    const QJsonObject room = teacher.Get(kRoom, {QStringLiteral("width"), QStringLiteral("height")});
    // An unknown or zero size leaves windowSize as the caller set it, and Enter still succeeds.
    if (windowSize != nullptr && room.value("width").toInt() > 0 && room.value("height").toInt() > 0) {
        *windowSize =
            QStringLiteral("%1x%2").arg(room.value("width").toInt()).arg(room.value("height").toInt());
    }
    return true;
}

bool EnterFour(const testsupport::BackendProcess& backend, const Setup& s, const QString& folder,
               const std::vector<roomharness::RoomClient*>& clients, std::vector<std::vector<Tile>>* tiles)
{
    struct Member
    {
        const char* account;
        quint64 uid;
        int role;
    };
    const Member members[] = {
        {"teacher1", kTeacher, 1}, {"student1", 20001, 0}, {"student2", 20002, 0}, {"student3", 20003, 0}};
    constexpr int kFourStyle = 9;
    const QString room = QStringLiteral("RoomDialog1V4");
    // members is indexed by the client's place, so exactly four clients are needed, the teacher's
    // first. This is the one failure here that prints nothing.
    if (clients.size() != 4) {
        return false;
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        roomharness::RoomClient& client = *clients[i];
        PrepareClient(s, client);
        const QString account = QString::fromLatin1(members[i].account);
        if (!client.EnterClass(backend, folder + QLatin1Char('/') + account, account, kFourLesson,
                               members[i].uid, members[i].role, kFourStyle)) {
            std::fprintf(stderr, "%s: %s\n", members[i].account, qPrintable(client.Error()));
            return false;
        }
    }
    // Drops the tiles of an earlier call. Client 1 then gets above_mediawindow, student_20002 and
    // student_20003, in this order.
    tiles->assign(clients.size(), {});
    for (size_t i = 0; i < clients.size(); ++i) {
        roomharness::RoomClient& client = *clients[i];
        if (!client.WaitShown(room, kEnterMs)) {
            std::fprintf(stderr, "no room window in %s\n%s\n", qPrintable(client.ProfileDir()),
                         qPrintable(client.Logs().right(4000)));
            return false;
        }
        for (size_t j = 0; j < clients.size(); ++j) {
            if (j == i) {
                continue;
            }
            // The teacher's video has the upper tile in each student's room; a student's tile is
            // named by uid.
            const QString name = j == 0 ? kUpperTile : QStringLiteral("student_%1").arg(members[j].uid);
            if (!roomharness::FramesKeepComing(client, name, kStepMs)) {
                std::fprintf(stderr, "no video of %s in %s\n%s\n", members[j].account,
                             qPrintable(client.ProfileDir()), qPrintable(client.Logs().right(4000)));
                return false;
            }
            (*tiles)[i].push_back(TileOf(client, name));
        }
    }
    return true;
}

Tile TileOf(roomharness::RoomClient& client, const QString& name)
{
    const QJsonObject found = client.Find(name);
    // A tile that does not report "visible" counts as shown; a hidden one gets the empty
    // rectangle, so 0 x 0.
    const QRect rect = found.value("visible").toBool(true) ? roomharness::RectOf(found) : QRect();
    return {name, rect.width(), rect.height()};
}

QString OwnTileInFour(size_t client)
{
    const quint64 students[] = {20001, 20002, 20003};
    // Client 2 gives students[1], so student_20002. An index above 3 falls back to the upper tile
    // instead of reading past the array.
    return client == 0 || client > 3 ? kUpperTile : QStringLiteral("student_%1").arg(students[client - 1]);
}

// Processes come and go during the scan, so a file that does not open is skipped. A process whose
// environ cannot be read still has its parent recorded, but no HOME.
Processes Running()
{
    Processes running;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray text = stat.readAll();
        // Searching from the end finds the bracket that closes the name: "42 (my (app)) S 7"
        // leaves "S 7", whose second field is the parent, 7.
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1) {
            running.parents[pid] = fields.at(1).toLongLong();
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly)) {
            // The variables are separated by NUL bytes, and the value starts after the five
            // characters of "HOME=".
            for (const QByteArray& variable : environ.readAll().split('\0')) {
                if (variable.startsWith("HOME=")) {
                    running.homes[pid] = variable.mid(5);
                }
            }
        }
    }
    return running;
}

// The root is listed even when the snapshot does not hold it. With root 100, its child 101 and a
// detached 200, all with the same HOME, the result is 100, 101, 200.
std::vector<qint64> BelongingTo(qint64 root, const QString& home, const Processes& running)
{
    std::vector<qint64> pending{root};
    const QByteArray ownHome = home.toLocal8Bit();
    for (const auto& [pid, itsHome] : running.homes) {
        // An empty home matches nothing; otherwise each process with an empty HOME would count as
        // the client's.
        if (pid != root && !ownHome.isEmpty() && itsHome == ownHome) {
            pending.push_back(pid);
        }
    }
    std::vector<qint64> found;
    std::set<qint64> seen;
    // Depth first from the front, so the root comes first.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const qint64 pid = pending.back();
        pending.pop_back();
        // A child that shares the HOME is pending twice, once by HOME and once by parent, but is
        // listed once.
        if (!seen.insert(pid).second) {
            continue;
        }
        found.push_back(pid);
        // The parents are keyed by child, so finding the children takes a pass over the whole map
        // for each process found.
        for (const auto& [child, parent] : running.parents) {
            if (parent == pid) {
                pending.push_back(child);
            }
        }
    }
    return found;
}

std::vector<qint64> BelongingTo(const roomharness::RoomClient& client, const Processes& running)
{
    // Matches on the HOME the client was given, so clients that shared one would be counted
    // together.
    return BelongingTo(client.Pid(), client.Environment().value(QStringLiteral("HOME")), running);
}

QString NameOf(qint64 pid)
{
    // The kernel cuts this name to 15 characters and ends it with a newline, which trimmed
    // removes. A process already gone gives an empty string.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

bool ShowedDecoration(const roomharness::RoomClient& client)
{
    // Rests on the text of a log line: if the client's wording changes, this turns false without
    // an error.
    return client.Logs().contains(QLatin1String("ResetDecorations_Sync"));
}

void Settle(int ms)
{
    // The condition never holds, so the wait runs its full time, and its result means nothing
    // here.
    testsupport::WaitFor([] { return false; }, ms);
}

} // namespace democlass
