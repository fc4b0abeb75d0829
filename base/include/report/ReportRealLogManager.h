#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ThreadTask;
class QTimer;

// The periodic classroom status report of a teacher's class: every 30 s
// while it runs, and once more when it stops, the report's fields and the
// values of the registered callbacks go out as one "key=value&..." text
// (values percent-encoded, empty values left out).
//
// The report does not know how it is delivered: the owner installs a
// ReportSender (and, for Init, an AddressProvider) at start-up.
//
// Threads: setters may be called from any thread; fields are guarded.
// Callbacks run on the report's own thread "RealLogReport"; they must not
// wait for other threads. removeRealLogReportKey waits for a report that
// is running, so once it returns the removed callback is never called.
class QZ_API ReportRealLogManager : public QObject
{
    Q_OBJECT
public:
    using InfoCallback = std::function<std::string()>;
    struct Report
    {
        QString address;
        QString text;
        QString chatToken;
        QString ssoToken;
    };
    using ReportSender = std::function<void(const Report& report)>;
    using AddressProvider = std::function<QString()>;

    static constexpr int kDefaultIntervalMs = 30000;

    static ReportRealLogManager* GetInstance();
    explicit ReportRealLogManager(QObject* parent = nullptr);
    ~ReportRealLogManager() override;

    void SetReportSender(ReportSender sender);
    void SetAddressProvider(AddressProvider provider);
    void SetIntervalMs(int intervalMs);

    // Reads the report address for the signed-in user.
    void Init();
    QString ReportAddress() const;

    void SetTokenInfo(const char* chatToken, const char* ssoToken, quint64 userId, const char* typeText);
    void SetRoomInfo(const qint64& userId, const qint64& roomId);
    // Nothing when one of the first four is null; records the enter time.
    void SetCourseInfo(const char* startTime, const char* endTime, const char* courseType, const char* bookId,
                       const char* origin);
    void SetCourseBookTotalPage(const int& pages);
    void SetCourseBook(const bool& isH5, const int& currentPage, const int& bookType);
    void SetCourseBook(const bool& isH5, const long& currentPage, const long& bookType);
    void SetCameraStatus(const bool& open);
    void SetMicStatus(const bool& open);
    void SetDetectFaceStatus(const bool& detected);
    void SetFaceChange(const bool& changed);
    void SetDetectMicLevelCount();
    void SetMicLevel(const int& level);
    void SetComputeCpu(const char* text);
    void SetComputeMem(const char* text);
    void SetComputeDelay(const char* text);
    void SetComputeLoss(const char* text);

    // Replaces a callback of the same key.
    void addRealLogReportInfoCallback(std::string key, InfoCallback callback);
    void removeRealLogReportKey(std::string key);

    void StartReportInfo();
    // Sends the last report, then stops. Returns at once: the report and
    // the thread's end follow on the thread ends' thread (WaitForStops waits
    // for them, up to timeoutMs); however long the report takes, it goes.
    void StopReportInfo();
    bool WaitForStops(int timeoutMs);
    bool IsReporting() const;

    // The report text as it would go out now (runs the callbacks).
    QString BuildReportText();

private:
    void SendReport();
    void SetText(QString& field, const char* text);

    mutable std::mutex m_dataLock;
    QString m_address;
    QString m_chatToken;
    QString m_ssoToken;
    QString m_userId;
    QString m_userType;
    QString m_roomId;
    QString m_startTime;
    QString m_endTime;
    QString m_courseType;
    QString m_bookId;
    QString m_origin;
    QString m_enterTime;
    QString m_totalPage;
    QString m_isH5;
    QString m_curPage;
    QString m_bookType;
    QString m_cameraStatus;
    QString m_micStatus;
    QString m_faceStatus;
    quint64 m_faceCount = 0;
    quint64 m_faceChangeCount = 0;
    quint64 m_micLevelCount = 0;
    QString m_cpu;
    QString m_mem;
    QString m_delay;
    QString m_loss;
    ReportSender m_sender;
    AddressProvider m_addressProvider;
    int m_intervalMs = kDefaultIntervalMs;

    std::recursive_mutex m_callbackLock; // held while callbacks run
    std::map<std::string, InfoCallback> m_callbacks;

    mutable std::mutex m_runLock; // the run's thread (its timer is made and deleted there)
    std::shared_ptr<ThreadTask> m_thread;
    // Stopped runs whose last report and end still run on a thread of
    // their own; the object goes only after them.
    std::mutex m_endsLock;
    std::condition_variable m_endsDone;
    int m_ends = 0;
};
