#pragma once

#include "MediaThreadRegistry.h"
#include "RecordingFaces.h"
#include "RoomLog.h"
#include "RoomTestRecords.h"
#include "ScriptedAdapters.h"
#include "SwitchSink.h"
#include "bus/BroadcastSignalManager.h"
#include "imora/ClassSettingsRecords.h"
#include "media/MediaManager.h"
#include "media/MediaManager1V1.h"
#include "testsupport/TestEnv.h"

#include <QList>
#include <QMetaObject>
#include <QVariant>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

// The media manager's bus signals as text lines, recorded on the emitting
// thread.
class BusRecorder
{
public:
    BusRecorder()
    {
        auto* bus = BroadcastSignalManager::GetInstance();
        using B = BroadcastSignalManager;
        m_c << QObject::connect(bus, &B::signal_IServiceQZRoomCallback_OnEnterQZRoom,
                                [this](unsigned long r) { Add(QStringLiteral("OnEnterQZRoom %1").arg(r)); });
        m_c << QObject::connect(bus, &B::signal_IServiceQZRoomCallback_OnLeaveQZRoom,
                                [this](unsigned long r) { Add(QStringLiteral("OnLeaveQZRoom %1").arg(r)); });
        m_c << QObject::connect(bus, &B::signal_IControllerCallback_OnFinishedQZRoom,
                                [this] { Add(QStringLiteral("OnFinishedQZRoom")); });
        m_c << QObject::connect(bus, &B::signal_IServiceQZRoomCallback_OnAVSDKSwitching,
                                [this](ESDKSwitchMode m, EAVSDKType e, unsigned long c) {
                                    Add(QStringLiteral("OnAVSDKSwitching %1 %2 %3").arg(m).arg(e).arg(c));
                                });
        m_c << QObject::connect(
            bus, &B::signal_IServiceQZRoomCallback_OnAVSDKSwitched,
            [this](ESDKSwitchMode m, EAVSDKType e, unsigned long c) {
                Add(QStringLiteral("OnAVSDKSwitched %1 %2 %3").arg(m).arg(e).arg(qint32(c)));
            });
        m_c << QObject::connect(bus, &B::signal_IServiceQZRoomCallback_OnAVSDKValidList,
                                [this](QVector<EAVSDKType> l) {
                                    QStringList s;
                                    for (EAVSDKType e : l) {
                                        s << QString::number(e);
                                    }
                                    Add(QStringLiteral("OnAVSDKValidList ") + s.join(','));
                                });
        m_c << QObject::connect(
            bus, &B::signal_IServiceQZRoomCallback_OnLocalNoSDKNotify,
            [this](EAVSDKType e) { Add(QStringLiteral("OnLocalNoSDKNotify %1").arg(e)); });
        m_c << QObject::connect(bus, &B::signal_IServiceQZRoomCallback_OnKicked,
                                [this](ERoomKickedType t, unsigned long c, QString) {
                                    Add(QStringLiteral("OnKicked %1 %2").arg(int(t)).arg(c));
                                });
        m_c << QObject::connect(
            bus, &B::signal_IServiceQZRoomNetworkCallback_OnReconnecting,
            [this](ESDKReconnectState s) { Add(QStringLiteral("OnReconnecting %1").arg(s)); });
        m_c << QObject::connect(bus, &B::signal_IServiceQZRoomCallback_OnSdkErrorCode,
                                [this](unsigned long t, unsigned long c) {
                                    Add(QStringLiteral("OnSdkErrorCode %1 %2").arg(t).arg(c));
                                });
    }
    ~BusRecorder()
    {
        for (const auto& c : m_c) {
            QObject::disconnect(c);
        }
    }

    bool WaitFor(const QString& line, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                                  [&] { return m_lines.contains(line); });
    }
    QStringList Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }

private:
    void Add(const QString& line)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines << line;
        }
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_lines;
    QList<QMetaObject::Connection> m_c;
};

// A signal's calls and their arguments, recorded on the emitting thread
// and read on the test's (a QSignalSpy appends where the signal is emitted,
// unguarded, and the media manager's signals come from its thread).
class LockedSpy
{
public:
    template <typename Sender, typename... Args> LockedSpy(Sender* sender, void (Sender::*signal)(Args...))
    {
        m_c = QObject::connect(sender, signal, [this](Args... args) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.append(QVariantList{QVariant::fromValue(args)...});
        });
    }
    ~LockedSpy() { QObject::disconnect(m_c); }
    LockedSpy(const LockedSpy&) = delete;
    LockedSpy& operator=(const LockedSpy&) = delete;

    int size()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls.size();
    }
    QVariantList operator[](int i)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls.at(i);
    }

private:
    std::mutex m_lock;
    QList<QVariantList> m_calls;
    QMetaObject::Connection m_c;
};

// Holds a thread busy (as a slow engine call holds the media thread) until
// released, at the latest when it goes: a failing test does not hang.
class ThreadHold
{
public:
    explicit ThreadHold(const QSharedPointer<ThreadTask>& thread)
    {
        auto state = m_state;
        thread->AddTask(QStringLiteral("busy"), [state] {
            std::unique_lock<std::mutex> guard(state->lock);
            state->changed.wait(guard, [&] { return state->released; });
        });
    }
    ~ThreadHold() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

enum class ManagerKind : int
{
    Base = 1,
    OneToOne,
};

// The scripted runtime's recorded calls whose text starts with prefix.
inline std::vector<std::string> ScriptedCalls(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& c : scripted::CallNames()) {
        if (c.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(c);
        }
    }
    return out;
}

// The engine-8 room's calls other than device volume and mute changes.
inline std::vector<std::string> RoomCalls()
{
    std::vector<std::string> out;
    for (const std::string& c : ScriptedCalls("8.")) {
        if (c.rfind("8.Mic.", 0) != 0 && c.rfind("8.Speaker.", 0) != 0) {
            out.push_back(c);
        }
    }
    return out;
}

// The runtime answers these on its caller's own thread (frames, screen
// shots, the trial bit rate) or queues them (the stops and withdrawals);
// every other call waits for its call worker, which an engine step (a
// log-in, an entry, a switch) holds for seconds.
inline bool AnsweredOnTheCallersThread(const std::string& call)
{
    static const char* const kCalls[] = {
        "DeliverFrame(",   "DeliverRawFrame(",        "DeliverScreenFrame(",  "StartScreenShot(",
        "StopScreenShot(", "UpdateScreenShotRegion(", "SetTriaClassBitrate(", "StopAudio(",
        "StopVideo(",      "PublishAudio(0)",         "PublishVideo(0)",
    };
    const std::string op = call.substr(call.find('.') + 1);
    return std::any_of(std::begin(kCalls), std::end(kCalls),
                       [&](const char* c) { return op.rfind(c, 0) == 0; });
}

// The calling thread's name. A thread that names none has its maker's, so
// OffTheInterface names its own.
inline std::string ThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// One course's media manager on the scripted runtime, with both engines in
// the updated adapter folder. The test's own thread plays the window's: no
// call it makes may wait for the runtime's call worker.
class MediaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scripted::Reset();
        adapters.UseAsUpdated();
    }
    void TearDown() override
    {
        const std::string self = ThreadName();
        for (const scripted::Call& c : scripted::Calls()) {
            EXPECT_TRUE(c.thread != self || AnsweredOnTheCallersThread(c.name))
                << c.name << ": the window's thread waited for the runtime's call worker";
        }
        media.reset();
        if (course) {
            MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
        }
    }

    void Make(int style, ManagerKind kind = ManagerKind::Base, int stepTimeoutMs = 5000)
    {
        course = std::make_unique<FakeCourse>(style, 5001, demoCourse);
        MediaThreadRegistry::GetInstance().CreateThread(course->GetCourseKey());
        if (kind == ManagerKind::OneToOne) {
            media = std::make_unique<MediaManager1V1>(&user, course.get());
        } else {
            media = std::make_unique<MediaManager>(&user, course.get());
        }
        media->SetStepTimeoutMs(stepTimeoutMs);
        media->InitQZRoom(&sink);
    }

    QZSDKListChangeNotify_New Notice(std::vector<int> engines, quint64 cid = 0) const
    {
        QZSDKListChangeNotify_New n;
        n.cid_ = qint64(cid != 0 ? cid : course->GetCourseKey());
        n.source_uid_ = 7;
        n.sdk_num_ = quint8(engines.size());
        for (int e : engines) {
            n.vec_sdk_.push_back(std::int8_t(e));
        }
        return n;
    }

    // Runs a notice in the given mode and waits for its switch to end.
    bool SwitchTo(std::vector<int> engines, ESDKSwitchMode mode, const QString& expectEnd)
    {
        media->SetSwitchMode(mode);
        media->OnAVSDKListChangeNotify(Notice(std::move(engines)));
        return bus.WaitFor(expectEnd);
    }

    // Runs fn on a thread of its own, as the switch thread reads the lists at
    // entry: only a caller off the interface thread awaits the media thread.
    template <typename F> static void OffTheInterface(F&& fn)
    {
        std::thread reader([&fn] {
            pthread_setname_np(pthread_self(), "OffTheInterface");
            fn();
        });
        reader.join();
    }

    // Waits until every task posted to the media thread so far has run.
    void Drain()
    {
        auto thread = MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey());
        ASSERT_FALSE(thread.isNull());
        ASSERT_TRUE(thread->AddTaskAndWait(
            QStringLiteral("drain"), [] {}, 5000));
    }

    bool demoCourse = false; // the course Make makes is a demo class
    AdapterFolder adapters{"libAVRTStrellEx.so", "libAgoraRtBridge.so"};
    RoomLog log;
    FakeUser user;
    std::unique_ptr<FakeCourse> course;
    CallLog sinkCalls;
    SwitchSink sink{sinkCalls};
    BusRecorder bus;
    std::unique_ptr<MediaManager> media;
};
