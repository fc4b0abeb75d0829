/*
 * Runs real sinks against recorded surroundings. SinkFixture redirects the sinks' manager lookups
 * to fakes, and Make builds a Testable sink from the fixture's user and room and a test's course,
 * then initialises it. A test feeds it protocol records from Entry, EnterReply or Chat, waits with
 * Drain or OnSink for the worker thread, and then reads what came out from the BusRecorder, the
 * CallLog or the RoomLog. Waiting comes before reading, since the sink's work may still be queued.
 */
#pragma once

#include "RecordingClassMgr.h"
#include "RecordingConnectMgr.h"
#include "RecordingFaces.h"
#include "RoomLog.h"
#include "bus/BroadcastSignalManager.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "records/QZCourseHost.h"
#include "room/IQZRoom.h"
#include "sinks/SinkLinks.h"
#include "sinks/SinkManager.h"
#include "testsupport/Semaphore.h"
#include "testsupport/TestEnv.h"
#include "thread/ThreadTask.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMap>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

// A signed-in user whose facts a test sets.
class SinkUser final : public IQZUser
{
public:
    quint64 uid = (quint64(0) << 56) | 1001;
    QString nick = QStringLiteral("me");
    int roleStyle = 0;
    int admin = 0;
    int customer = 0;
    QString infoJson;

    bool ParseUserInfo(const QJsonObject&) override { return false; }
    // Keeps the low 56 bits, dropping the number in the top byte: (1 << 56) | 1001 gives 1001.
    quint64 GetRelId() const override { return uid & 0x00FFFFFFFFFFFFFFull; }
    quint64 GetUID() const override { return uid; }
    QString GetLoginName() const override { return {}; }
    QString GetNickName() const override { return nick; }
    void SetNickName(QString) override {}
    QString GetRealName() const override { return {}; }
    int GetSex() const override { return 1; }
    QString GetHeadImg() const override { return {}; }
    int GetRoleStyle() const override { return roleStyle; }
    int GetUserType() const override { return 0; }
    int GetOccup() const override { return 0; }
    void Reset() override {}
    QString GetType() const override { return {}; }
    QString GetChatToken() const override { return {}; }
    QString GetSsoToken() const override { return {}; }
    QString GetUserOccup() const override { return {}; }
    QString GetTeaGroup() const override { return {}; }
    bool IsBuy() const override { return false; }
    QString GetUserInfoJson() const override { return infoJson; }
    void SetIsBuy(bool) override {}
    int GetAccentSwitch() const override { return 0; }
    void ResetAccentSwitch() override {}
    // Kind 4 gives admin and kind 1 gives customer; another kind gives 0.
    int GetIntValue(int kind) const override { return kind == 4 ? admin : kind == 1 ? customer : 0; }
};

// A course whose style, key, values and groups a test sets.
class SinkCourse final : public QZCourse
{
public:
    SinkCourse(int style, quint64 id) : m_style(style), m_id(id) {}

    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    // Style 2 with id 5 gives (2 << 56) | 5. The id must fit in 56 bits, or its high bits would
    // mix into the style.
    quint64 GetCourseKey() const override { return (quint64(m_style) << 56) | m_id; }
    quint64 GetId() const override { return m_id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(m_style); }
    // Key 10003 reads as -1 until a test sets it, while other unset keys read as 0, so "not set"
    // and "set to 0" differ for that key alone.
    int GetIntValue(unsigned key) const override { return ints.value(key, key == 10003 ? -1 : 0); }
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key, 0); }
    QString GetStringValue(unsigned key) const override { return texts.value(key); }
    void SetSubCourseType(int type) { m_subCourseType = type; }
    // Type and key are set together in fields inherited from QZCourse.
    void SetSubClass(int type, quint64 key)
    {
        m_subClassType = type;
        m_subClassKey = key;
    }
    // Adds one group per call, from pairs of full uid and name. The order of the list becomes the
    // members' positions.
    void AddGroup(const QList<QPair<quint64, QString>>& students)
    {
        auto group = QSharedPointer<QZGroup>::create();
        // The group is not in the list yet, so the size is its zero-based index and size + 1 its
        // id: the first group gets id 1 and index 0, the second id 2 and index 1.
        group->Init(quint64(m_groupList.size() + 1), QStringLiteral("g"), m_groupList.size());
        int position = 0;
        for (const auto& s : students) {
            auto member = QSharedPointer<QZGroupMember>::create();
            // The uid is passed whole and also split: (1 << 56) | 7 gives the id 7 and the top
            // byte 1. Positions start at 1 because the increment comes before the use.
            member->Init(s.first, s.first & 0x00FFFFFFFFFFFFFFull, int(s.first >> 56), s.second, ++position);
            group->AddMember(member);
        }
        m_groupList.append(group);
    }

    QMap<unsigned, int> ints;
    QMap<unsigned, quint64> int64s;
    QMap<unsigned, QString> texts;

private:
    int m_style;
    quint64 m_id;
};

// The answer and the text are set apart: with has false the caller's string is still overwritten,
// so a test can check that the text is ignored on a false answer.
class SinkRoom final : public IQZRoom
{
public:
    QString features;
    bool has = true;
    bool GetFeatures(QString& out) override
    {
        out = features;
        return has;
    }
};

// The room's bus signals as text lines, in the order raised.
class BusRecorder : public QObject
{
public:
    // Connects before a test acts, so signals raised from then on are recorded. Each handler turns
    // its arguments into one line of text, which lets a test compare whole sequences as string
    // lists.
    BusRecorder()
    {
        auto* bus = BroadcastSignalManager::GetInstance();
        using B = BroadcastSignalManager;
        // A null user is written as "null", so a signal without a user can be expected like
        // another.
        auto member = [](const QSharedPointer<IQZRemoteUser>& m) {
            return m ? QString::number(m->GetUID()) : QStringLiteral("null");
        };
        // Direct connections run the handler on the thread that raised the signal. A queued one
        // would record the recorder's own thread in Threads() and add the line only once that
        // thread's event loop ran.
        const auto direct = Qt::DirectConnection;
        connect(
            bus, &B::signal_IServiceQZRoomCallback_OnEnterQZRoom, this,
            [this](unsigned long r) { Add(QStringLiteral("Enter(%1)").arg(r, 0, 16)); }, direct);
        connect(
            bus, &B::signal_IServiceQZRoomCallback_OnSvcEnterClassTimeout, this,
            [this](unsigned long r) { Add(QStringLiteral("Timeout(%1)").arg(r, 0, 16)); }, direct);
        connect(
            bus, &B::signal_IServiceQZRoomCallback_OnKicked, this,
            [this](ERoomKickedType t, unsigned long k, QString r) {
                Add(QStringLiteral("Kicked(%1,%2,%3)").arg(int(t)).arg(k).arg(r));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomCallback_OnSwitchRequest, this,
            [this](EAVSDKType e) { Add(QStringLiteral("SwitchRequest(%1)").arg(int(e))); }, direct);
        connect(
            bus, &B::signal_IServiceQZRoomCallback_OnSwitchResponse, this,
            [this](EAVSDKType e) { Add(QStringLiteral("SwitchResponse(%1)").arg(int(e))); }, direct);
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, this,
            [this, member](QSharedPointer<IQZRemoteUser> m) { Add("UserEnter(" + member(m) + ")"); }, direct);
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom, this,
            [this, member](QSharedPointer<IQZRemoteUser> m) { Add("UserLeave(" + member(m) + ")"); }, direct);
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom, this,
            [this, member](QSharedPointer<IQZRemoteUser> m) { Add("TeacherEnter(" + member(m) + ")"); },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom, this,
            [this, member](QSharedPointer<IQZRemoteUser> m) { Add("TeacherLeave(" + member(m) + ")"); },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback2_OnUserRightChanged, this,
            [this, member](QSharedPointer<IQZRemoteUser> m, unsigned long old) {
                // Both rights are in base 16, the old one first and then the user's present one,
                // read while the signal is being handled. A null user gives 0 for the latter.
                Add(QStringLiteral("RightChanged(%1,%2,%3)")
                        .arg(member(m))
                        .arg(old, 0, 16)
                        .arg(m ? m->GetRight() : 0, 0, 16));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback2_OnRoomRightChanged, this,
            [this](unsigned long n, unsigned long o) {
                // The new right comes before the old one, the reverse of RightChanged.
                Add(QStringLiteral("RoomRight(%1,%2)").arg(n, 0, 16).arg(o, 0, 16));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomTextCallback_OnRecvTextMessage, this,
            [this](USERID uid, QString name, int role, unsigned long long time, QString text, QString font,
                   bool history) {
                Add(QStringLiteral("Text(%1,%2,%3,%4,%5,%6,%7)")
                        .arg(uid)
                        .arg(name)
                        .arg(role)
                        .arg(time)
                        .arg(text, font)
                        .arg(history ? 1 : 0));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomTextCallback_OnRecvBinaryMessage, this,
            [this](QString path, QString ext, QString md5, COURSEID id, bool ok) {
                Add(QStringLiteral("Bin(%1,%2,%3,%4,%5)").arg(path, ext, md5).arg(id).arg(ok ? 1 : 0));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomWBCallback_OnWBChangePage, this,
            [this](unsigned long p, unsigned long t) { Add(QStringLiteral("Page(%1,%2)").arg(p).arg(t)); },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomWBCallback_OnWBScrollPos, this,
            [this](EWBScrollType t, unsigned long a, unsigned long b, unsigned long c, unsigned long d) {
                Add(QStringLiteral("Scroll(%1,%2,%3,%4,%5)").arg(int(t)).arg(a).arg(b).arg(c).arg(d));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomWBCallback_OnWBSyncMediaData, this,
            [this](unsigned long long id, unsigned short key, QString data) {
                Add(QStringLiteral("Sync(%1,%2,%3)").arg(id).arg(key).arg(data));
            },
            direct);
    }

    QStringList Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        QStringList out;
        // The swap leaves the list empty, so each Take returns just the lines added since the one
        // before. The thread names are not cleared and go on covering the recorder's whole life.
        out.swap(m_lines);
        return out;
    }
    // The thread names the signals were raised on.
    QStringList Threads()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_threads;
    }

private:
    void Add(const QString& line)
    {
        // Handlers can run on several threads at once. Line and thread name are added under one
        // lock, so they stay in step until a Take empties the lines.
        std::lock_guard<std::mutex> g(m_lock);
        m_lines << line;
        // This is the Qt object name, which is empty for a thread that was given none.
        m_threads << QThread::currentThread()->objectName();
    }

    std::mutex m_lock;
    QStringList m_lines;
    QStringList m_threads;
};

// A sink with a way to wait for its worker thread's queue and to run code
// there.
template <class S> class Testable : public S
{
public:
    using S::EffectiveRole;
    using S::S;

    // True once every task queued before it has run and the thread is idle
    // (the next entry runs on this thread), with what the tasks that ran on
    // this thread announced delivered (on its next turn, as the room's
    // windows get it).
    bool Drain()
    {
        // Shared with the task, because the wait can give up after 5000 ms while the task is still
        // queued; a local flag would be gone when the task set it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        this->Run("Drain", [done] { done->store(true); });
        const bool drained = testsupport::WaitFor(
            [this, done] {
                // The flag alone is not enough: it is set inside the task, while the thread is
                // still busy with it. A sink without a thread task counts as idle.
                return done->load() && (this->m_pThreadTask == nullptr || this->m_pThreadTask->IsIdle());
            },
            5000);
        // Delivers the queued calls posted to the bus object, and no other kind of event. Qt
        // requires this on the thread the object lives on, so Drain belongs there. It runs after a
        // timed-out wait too.
        QCoreApplication::sendPostedEvents(BroadcastSignalManager::GetInstance(), QEvent::MetaCall);
        return drained;
    }
    // Returns without waiting for fn; use OnSink when the result is needed.
    void Queue(std::function<void()> fn) { this->Run("Probe", std::move(fn)); }
    // A release has begun stopping the worker: what is queued is dropped.
    bool Stopping() const { return this->m_pThreadTask != nullptr && this->m_pThreadTask->IsStopping(); }
    // Holds the worker in a job of the test's until `gate` is released;
    // true once the job runs. `done`, when given, is set as the job returns.
    bool HoldThread(testsupport::Semaphore& gate, std::atomic<bool>* done = nullptr)
    {
        // Shared for the same reason as in Drain. The job holds gate by reference and done as a
        // plain pointer, so both must live until the job has returned, even when this call gave up
        // waiting.
        auto busy = std::make_shared<std::atomic<bool>>(false);
        Queue([busy, &gate, done] {
            busy->store(true);
            gate.acquire();
            if (done != nullptr) {
                done->store(true);
            }
        });
        return testsupport::WaitFor([busy] { return busy->load(); }, 5000);
    }
    struct HeldEnd
    {
        bool stopping = false;       // the end was stopping the worker
        bool endedWhileHeld = false; // and returned before the job was let go
    };
    // The sink ended as the room ends' thread ends it while a job holds the
    // worker (HoldThread): the end waits for the job, which `gate` lets go.
    HeldEnd EndWhileHeld(testsupport::Semaphore& gate)
    {
        // Call HoldThread with the same gate first. The expected outcome is stopping true and
        // endedWhileHeld false: the end had begun, yet did not return while the job was running.
        HeldEnd end;
        std::atomic<bool> ended{false};
        // The end needs a thread of its own. It waits for the held job, so on this thread the
        // release further down would never be reached.
        std::thread ends([this, &ended] {
            this->UninitQZRoom();
            ended = true;
        });
        end.stopping = testsupport::WaitFor([this] { return Stopping(); }, 5000);
        // Read before the release, since afterwards the end may return at once and the value would
        // prove nothing.
        end.endedWhileHeld = ended.load();
        // Must come before the join, which would otherwise wait for an end that is itself waiting
        // for the job.
        gate.release();
        ends.join();
        return end;
    }
    // Runs fn as a task and waits up to 5000 ms; true means fn has returned, though the thread may
    // not be idle yet. After false fn can still run later, so what it refers to must stay valid.
    bool OnSink(std::function<void()> fn)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        this->Run("Probe", [done, fn] {
            fn();
            done->store(true);
        });
        return testsupport::WaitFor([done] { return done->load(); }, 5000);
    }
};

// Records of the class protocol, filled as the class service sends them.
inline ClassEnterMember Entry(quint64 uid, const QString& name, quint8 right = 0, quint8 roleCode = 0,
                              qint32 order = 0, const QString& info = QString())
{
    ClassEnterMember m;
    m.uid = static_cast<int64_t>(uid);
    m.name = name.toStdWString();
    // The casts keep the bit pattern, not the value: a right of 200 is stored as -56. Code that
    // reads the bits must go back to an unsigned type to see 200.
    m.stateBits = static_cast<int8_t>(right);
    m.attr3 = static_cast<int8_t>(roleCode);
    m.attr4 = 1;
    m.orderNo = order;
    m.info = info.toStdWString();
    return m;
}

// The ids 11 and 33 are fixed and differ from each other, so a test can tell which of them the
// sink passed on. Members are moved into the reply.
inline ClassEnter_S2C EnterReply(quint64 classKey, std::vector<ClassEnterMember> members, int result = 0)
{
    ClassEnter_S2C r;
    r.result = result;
    r.firstId = 11;
    r.classId = static_cast<int64_t>(classKey);
    r.thirdId = 33;
    r.memberList2 = std::move(members);
    return r;
}

inline ClassChatMsg Chat(quint64 classKey, quint64 sender, const QString& text,
                         const QString& font = QString(), qint64 time = 1700000000)
{
    ClassChatMsg m;
    m.senderId = static_cast<int64_t>(sender);
    m.classId = static_cast<int64_t>(classKey);
    m.sendTimeSec = time;
    // The font goes into chatText and the message itself into dataText, so the two are easily
    // swapped when a record is filled by hand.
    m.chatText = font.toStdWString();
    m.dataText = text.toStdWString();
    return m;
}

// The sinks' managers point at recording fakes for the test's length.
class SinkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The functions are given instead of the managers, so withClassMgr is read at each lookup
        // and a test can take the class manager away midway.
        SinkLinks::Override([this]() -> IClassMgr* { return withClassMgr ? &classMgr : nullptr; },
                            [this]() -> IConnectMgr* { return &connectMgr; });
    }
    // The functions hold this fixture's address and must not outlive it. Sinks held as locals in a
    // test body are already destroyed when this runs.
    void TearDown() override { SinkLinks::Override({}, {}); }

    // The sink gets the addresses of the caller's course and of the fixture's user, room and
    // media. Keep the course alive for as long as the sink; declaring it before the sink does
    // that.
    template <class S> std::unique_ptr<Testable<S>> Make(SinkCourse& c)
    {
        auto sink = std::make_unique<Testable<S>>(&user, &c, &room);
        sink->InitQZRoom(&media);
        return sink;
    }

    bool withClassMgr = true;
    RecordingClassMgr classMgr;
    RecordingConnectMgr connectMgr;
    // Stays above media, which is built from it: members are initialised in the order they are
    // declared.
    CallLog calls;
    RecordingMedia media{calls, 0, false};
    SinkUser user;
    SinkRoom room;
    BusRecorder bus;
    // Declared last, so its starting mark is taken after the other members are built and Since()
    // leaves out lines logged until then.
    RoomLog log;
};
