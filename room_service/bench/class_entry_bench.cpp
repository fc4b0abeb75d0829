// Class entry on the back-end stand-in, from the sink's enter request until
// the members are known where the room's windows hear them (the own member
// announced to a receiver on the main thread, the room's, where the bare
// reply is heard too), beside a bare request and its reply (the quality
// report interval) on the same signalling connection, taken in turns (goal:
// the ratio of the medians at most 2).
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/SinkFixture.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassOrderRecords.h"
#include "sinks/SinkLinks.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr quint64 kClassId = 900001;
constexpr quint64 kMe = 20001;
constexpr int kWaitMs = 10000;
constexpr int kRounds = 50;
constexpr int kWarmUp = 2;

using Clock = std::chrono::steady_clock;

// Counts what the bench waits for, with the moment of the last count: the
// bench's own return from its wait is not part of what is measured.
class Counter
{
public:
    void Add()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_at = Clock::now();
        }
        m_count.fetch_add(1);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
    long Count() const { return m_count.load(); }
    // Sleeps in the event loop until a count or the deadline wakes it (a
    // time-limited processEvents would poll without sleeping and take a
    // core from the threads being measured).
    bool WaitBeyond(long seen)
    {
        QDeadlineTimer deadline(kWaitMs);
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(kWaitMs);
        while (m_count.load() <= seen && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return m_count.load() > seen;
    }
    Clock::time_point LastAt() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_at;
    }

private:
    std::atomic<long> m_count{0};
    mutable std::mutex m_lock;
    Clock::time_point m_at;
};

// Replies straight from the signalling library's thread.
class ReplySink final : public IClassSink
{
public:
    int OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C*) override
    {
        interval.Add();
        return 0;
    }
    int OnLeaveClassRsp(const ClassLeave_S2C*) override
    {
        left.Add();
        return 0;
    }
    Counter interval;
    Counter left;
};

struct Run
{
    SinkUser user;
    SinkCourse course{0, kClassId};
    SinkRoom room;
    CallLog calls;
    RecordingMedia media{calls, 0, false};
    ReplySink replies;
    Counter selfEntered;
    // Lives on the main thread, as the room's windows do.
    QObject roomSide;
    IClassMgr* classMgr = nullptr;
    QMetaObject::Connection connection;

    Run()
    {
        user.uid = kMe;
        user.nick = QStringLiteral("student1");
        classMgr = SinkLinks::ClassMgr();
        if (classMgr != nullptr) {
            classMgr->AddSink(&replies);
        }
        connection = QObject::connect(
            BroadcastSignalManager::GetInstance(),
            &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, &roomSide,
            [this](QSharedPointer<IQZRemoteUser> member) {
                if (member && member->GetUID() == kMe) {
                    selfEntered.Add();
                }
            },
            Qt::AutoConnection);
    }
    ~Run()
    {
        QObject::disconnect(connection);
        if (classMgr != nullptr) {
            classMgr->RemoveSink(&replies);
        }
    }

    // One round: a new room's sink enters (the seconds from the request to
    // the own member), asks once while in the class (the server answers
    // members only) and leaves again. False when an answer did not come.
    bool Round(double& entrySeconds, double& askSeconds)
    {
        Testable<SinkManager> sink(&user, &course, &room);
        sink.InitQZRoom(&media);
        // The sink's thread running: its start is the room's set-up, not
        // the entry.
        if (!sink.Drain()) {
            return false;
        }
        const long entered = selfEntered.Count();
        const long intervals = replies.interval.Count();
        const auto started = Clock::now();
        sink.EnterQZRoom();
        bool ok = selfEntered.WaitBeyond(entered);
        entrySeconds = std::chrono::duration<double>(selfEntered.LastAt() - started).count();
        // The entry's own requests answered (its quality report interval
        // among them) before the bare request: it neither waits behind them
        // nor takes their answer for its own.
        ok = ok && sink.Drain() && replies.interval.WaitBeyond(intervals);
        askSeconds = ok ? AskOnce() : -1.0;
        // Out of the class again before the next round enters.
        const long leaves = replies.left.Count();
        sink.LeaveQZRoom();
        const bool leftClass = replies.left.WaitBeyond(leaves);
        sink.UninitQZRoom();
        return ok && leftClass && askSeconds >= 0;
    }

    double AskOnce()
    {
        GetClassAVQuaReportInterval_C2S request;
        const long replied = replies.interval.Count();
        const auto started = Clock::now();
        classMgr->GetAVQualityReportInterval(&request);
        const bool ok = replies.interval.WaitBeyond(replied);
        const double seconds = std::chrono::duration<double>(replies.interval.LastAt() - started).count();
        return ok ? seconds : -1.0;
    }
};

// The two sides alternate within each round: the entry, then the bare
// request of the entered room.
int MeasureInTurns(Run& run)
{
    if (run.classMgr == nullptr) {
        std::fprintf(stderr, "not signed in to the stand-in\n");
        return 2;
    }
    std::vector<double> entry;
    std::vector<double> bare;
    const int rounds = benchturns::Rounds(kRounds);
    for (int i = -kWarmUp; i < rounds; ++i) {
        double entrySeconds = 0;
        double askSeconds = 0;
        if (!run.Round(entrySeconds, askSeconds)) {
            std::fprintf(stderr, "round %d: no answer from the stand-in\n", i + 1);
            return 2;
        }
        if (i >= 0) {
            entry.push_back(entrySeconds * 1000.0);
            bare.push_back(askSeconds * 1000.0);
        }
    }
    return benchturns::Report("class entry beside a bare request and reply on one signalling connection",
                              "ms", "class entry", entry, "bare request and reply", bare,
                              benchturns::AtMost(2.0));
}

bool SignIn(const testsupport::BackendProcess& backend)
{
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", QString::number(backend.SignallingPort()));
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");
    QObject receiver;
    bool signedIn = false;
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                     [&](QZLoginState state, const QString&) { signedIn |= state == QZ_LOGIN_SIGNED_IN; });
    const QJsonObject json{
        {"nickName", "student1"}, {"userImg", ""},
        {"type", "stu"},          {"chatToken", QString::fromUtf8(backend.MemberToken(kMe))},
        {"relId", qint64(kMe)},   {"roleStyle", 0}};
    if (!SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(json) ||
        !SVCManager::GetInstance()->LoginQZServer(false)) {
        return false;
    }
    return testsupport::WaitFor([&] { return signedIn; }, kWaitMs);
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and logs in a folder of this run.
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    if (!backend.Start(options)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 1;
    }
    if (!SignIn(backend)) {
        std::fprintf(stderr, "cannot sign in to the stand-in\n");
        return 1;
    }
    Run run;
    return MeasureInTurns(run);
}
