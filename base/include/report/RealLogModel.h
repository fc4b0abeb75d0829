#pragma once

#include "common/QZExport.h"
#include "utils/KVDict.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class ThreadTask;

// The real-time log channel: a record (name, key, JSON text) is wrapped in
// an envelope with the application, user, room and device attributes and
// handed to the signalling layer as a text log. Building and sending run on
// the channel's worker thread "sendElkLog"; senders only queue.
//
// The channel does not know the signalling layer: whoever owns it installs
// a TextLogSender at start-up. Records built while no sender is installed
// are dropped (and counted).
//
// Threads: every public operation may be called from any thread; the
// sender and the user listener are called on the worker thread.
class QZ_API RealLogModel
{
public:
    // logType: 1 important, 2 otherwise; envelope: compact JSON text.
    using TextLogSender = std::function<void(int logType, const QString& envelope)>;
    using UserListener = std::function<void(quint64 uid)>;

    static RealLogModel* GetInstance();

    RealLogModel();
    ~RealLogModel();
    RealLogModel(const RealLogModel&) = delete;
    RealLogModel& operator=(const RealLogModel&) = delete;

    // Gathers the device id, process name and id and the machine facts,
    // starts the worker. A second call does nothing.
    void Init();
    // Stops the worker and returns at once: the records queued before are
    // still sent, then the worker ends, on the thread ends' thread.
    void UnInit();
    bool IsInit() const;

    void SetTextLogSender(TextLogSender sender);
    // Told the uid on every accepted SetUser (the general log record).
    void SetUserListener(UserListener listener);

    // False and nothing stored before Init.
    bool SetUser(quint64 uid, int teaGroup, int userGroup, const QString& userName);
    bool SetRoom(quint64 roomId);
    void SetLogId(const QString& logId);
    void SetClientIp(const QString& ip);
    void SetAppInfo(const QString& appId, const QString& appVersion);
    void SetDeviceInfo(int cpuCores, int cpuFreq, const char* cpuModel, int displayWidth, int displayHeight,
                       const char* language, const char* graphicChip, int graphicMemory, int memory,
                       const char* os, const char* osArch, const char* osVersion, quint64 diskFreeSpace);
    // Program load, machine load, program memory, machine memory.
    void SetDeviceDynamicInfo(double appCpu, double sysCpu, double appMemory, double sysMemory);

    // Queues one record; false (logged "b_init false") before Init, false
    // for a null name or key.
    bool SendTextLog(const char* name, const char* key, const QString& text, bool important);
    // The dictionary goes as a JSON object of strings.
    bool SendRTLog(const char* name, const char* key, const KVDict& dict, bool important);

    // Facts recorded at Init (empty / 0 before).
    QString GetNewDeviceOnlyId() const;
    QString GetGetCpuName() const;
    // Physical memory in MiB, as decimal text.
    QString GetMemory() const;
    int GetCpuCores() const;
    int GetCpuFreq() const;
    QString GetDeviceName() const;
    QString GetGraphicChip() const;
    QString GetDeviceOsArch() const;

    // The envelope of one record, as the worker builds it (public for tests
    // and for the record dump).
    QString MakeLogJson(quint64 timeMs, const QString& name, const QString& key, const QString& text) const;

    // Records dropped because no sender was installed.
    quint64 DroppedCount() const { return m_dropped.load(); }

    // Stable id of this machine: a hash of the machine id with the product
    // name, so the raw machine id never leaves the machine.
    static QString MakeDeviceOnlyId(const QByteArray& machineId);
    // "yyyy-MM-dd hh:mm:ss" of timeMs in UTC+8.
    static QString LogTimeText(quint64 timeMs);

private:
    void GatherMachineFacts();
    void AsyncSend(int logType, quint64 timeMs, const QString& name, const QString& key, const QString& text);

    mutable std::mutex m_sendLock; // enabled flag, worker, sender, listener
    bool m_enabled = false;
    std::shared_ptr<ThreadTask> m_worker;
    TextLogSender m_sender;
    UserListener m_userListener;

    // A standard lock, which thread checkers see also when it is contended.
    mutable std::mutex m_dataLock; // every text and number below
    std::atomic<quint64> m_uid{0};
    std::atomic<quint64> m_roomId{0};
    std::atomic<int> m_teaGroup{0};
    std::atomic<int> m_userGroup{0};
    QString m_userName;
    QString m_logId;
    QString m_clientIp;
    QString m_appId;
    QString m_appVersion;
    QString m_deviceId;
    QString m_processName;
    qint64 m_processId = 0;
    QString m_deviceName;
    int m_cpuCores = 0;
    int m_cpuFreq = 0;
    QString m_cpuModel;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
    QString m_language;
    QString m_graphicChip;
    int m_graphicMemory = 0;
    int m_memory = 0;
    QString m_os;
    QString m_osArch;
    QString m_osVersion;
    quint64 m_diskFreeSpace = 0;
    double m_appCpu = 0;
    double m_sysCpu = 0;
    double m_appMemory = 0;
    double m_sysMemory = 0;

    std::atomic<quint64> m_dropped{0};
};
