#pragma once

#include "logrecords/LogTypes.h"

#include <functional>
#include <string>

class RealLogModel;

// The abnormal-event record: five small event records (crash, restart after
// a crash, uploaded dump, network disconnection, completed update), the
// per-user abnormal-status file in which they survive a restart, and the
// watcher thread that checks reachability and reports each disconnection
// once the user is signed in and the network is back.
//
// Threads: the watcher runs on its own thread; SetQZLoginStatus and the
// watcher share one lock; the other setters are for one thread at a time.
namespace ns_qz_assistant {

// A small event record: its name, "log_version" "1.01" and its members.
class QZ_API EventLogType : public ILogType
{
public:
    bool AddSubNode(const char*, ILogType*) override { return false; }
    IBaseReadWrite* GetRW() override { return nullptr; }
    const std::string& GetName() const { return m_name; }

protected:
    explicit EventLogType(const char* name) : m_name(name) {}

private:
    std::string m_name;
};

class QZ_API CrashLogType : public EventLogType
{
public:
    CrashLogType() : EventLogType("qz_crash") {}
    std::string GetText() override;
    emLogType GetType() override { return emCrashLog; }
    quint64 crashTimeMs = 0;
};

class QZ_API CrashRestartLogType : public EventLogType
{
public:
    CrashRestartLogType() : EventLogType("crash_restart_success") {}
    std::string GetText() override;
    emLogType GetType() override { return emCrashRestartLog; }
    quint64 restartTimeMs = 0;
};

class QZ_API UpdateLogType : public EventLogType
{
public:
    UpdateLogType() : EventLogType("update_success") {}
    std::string GetText() override;
    emLogType GetType() override { return emUpdateLog; }
    std::string oldVersion;
    quint64 startTimeMs = 0; // kept, never written
    quint64 finishTimeMs = 0;
};

class QZ_API SysNetLogType : public EventLogType
{
public:
    SysNetLogType() : EventLogType("network_disconnect") {}
    std::string GetText() override;
    emLogType GetType() override { return emSysNetLog; }
    quint64 startTimeMs = 0;
    quint64 endTimeMs = 0;
    quint64 durationMs = 0;
    quint64 courseId = 0;
};

class QZ_API DumpUploadLogType : public EventLogType
{
public:
    DumpUploadLogType() : EventLogType("upload_dump_success") {}
    std::string GetText() override;
    emLogType GetType() override { return emDumpUploadLog; }
    quint64 finishTimeMs = 0;
};

// What the watcher asks of the world; tests replace each part.
struct QZ_API AbnormalWatcherHooks
{
    // True when one of the two hosts answers; default: one ICMP echo each,
    // with a time-out.
    std::function<bool()> reachable;
    // Milliseconds since 1970 (record times); default GetTimestampMs.
    std::function<quint64()> nowMs;
    // How long a requested wait really lasts (ms); default: as requested.
    // Tests shorten waits and see what was asked.
    std::function<int(int requestedMs)> waitMs;
    // The course id stored with a disconnection; default: none (0).
    std::function<quint64()> courseId;
    // Where records go; default RealLogModel::GetInstance().
    RealLogModel* channel = nullptr;
};

class SysAbnormalLogTypeImpl;

class QZ_API SysAbnormalLogType : public ILogType
{
public:
    enum class Watcher
    {
        Start,
        None,
    };
    explicit SysAbnormalLogType(Watcher watcher, AbnormalWatcherHooks hooks = {});
    ~SysAbnormalLogType() override;
    SysAbnormalLogType(const SysAbnormalLogType&) = delete;
    SysAbnormalLogType& operator=(const SysAbnormalLogType&) = delete;

    std::string GetText() override;
    emLogType GetType() override { return emSysAbnormalLog; }
    bool AddSubNode(const char*, ILogType*) override { return false; }
    IBaseReadWrite* GetRW() override;

    void SetQZCrashTime(quint64 timeMs);
    void SetQZStartUpdateTime(quint64 timeMs);
    void SetQZUpdateCompleteTime(quint64 timeMs);
    // Reports a pending disconnection, then stores the flag.
    void SetQZLoginStatus(bool signedIn);
    void SetRestartStatusWhenCrash(bool restarted);
    bool IsRestartByCrash() const;
    // Starts a check at once (when the watcher runs).
    void PingTriggeImmediately();

    ILogType* GetCashLogType();
    ILogType* GetCrashRestartLog();
    ILogType* GetUpdateLogType();
    ILogType* GetDumpUploadLog();

    // The key the records are sent under; empty: nothing is sent (a record
    // outside the collector has no key).
    void SetSendKey(const std::string& key);

private:
    std::unique_ptr<SysAbnormalLogTypeImpl> m_impl;
};

} // namespace ns_qz_assistant
