#include "report/ReportRealLogManager.h"

#include "log/LogManager.h"
#include "thread/ThreadEnds.h"
#include "thread/ThreadTask.h"
#include "utils/TimeUtils.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <mutex>
#include <utility>
#include <vector>

ReportRealLogManager* ReportRealLogManager::GetInstance()
{
    // Never destroyed: its thread is stopped by StopReportInfo, and a static
    // destructor would run after Qt is gone.
    static ReportRealLogManager* instance = [] {
        auto* report = new ReportRealLogManager;
        if (QCoreApplication::instance() != nullptr) {
            report->moveToThread(QCoreApplication::instance()->thread());
        }
        return report;
    }();
    return instance;
}

ReportRealLogManager::ReportRealLogManager(QObject* parent) : QObject(parent) {}

ReportRealLogManager::~ReportRealLogManager()
{
    StopReportInfo();
    // Only tests destroy one (the program's is never destroyed): its stopped
    // runs end first.
    std::unique_lock<std::mutex> lock(m_endsLock);
    m_endsDone.wait(lock, [this] { return m_ends == 0; });
}

void ReportRealLogManager::SetReportSender(ReportSender sender)
{
    std::lock_guard lock(m_dataLock);
    m_sender = std::move(sender);
}

void ReportRealLogManager::SetAddressProvider(AddressProvider provider)
{
    std::lock_guard lock(m_dataLock);
    m_addressProvider = std::move(provider);
}

void ReportRealLogManager::SetIntervalMs(int intervalMs)
{
    std::lock_guard lock(m_dataLock);
    m_intervalMs = intervalMs > 0 ? intervalMs : kDefaultIntervalMs;
}

void ReportRealLogManager::Init()
{
    AddressProvider provider;
    {
        std::lock_guard lock(m_dataLock);
        provider = m_addressProvider;
    }
    const QString address = provider ? provider() : QString();
    {
        std::lock_guard lock(m_dataLock);
        m_address = address;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("report address %1").arg(address.isEmpty() ? "none" : address));
}

QString ReportRealLogManager::ReportAddress() const
{
    std::lock_guard lock(m_dataLock);
    return m_address;
}

void ReportRealLogManager::SetText(QString& field, const char* text)
{
    std::lock_guard lock(m_dataLock);
    field = text == nullptr ? QString() : QString::fromUtf8(text);
}

void ReportRealLogManager::SetTokenInfo(const char* chatToken, const char* ssoToken, quint64 userId,
                                        const char* typeText)
{
    std::lock_guard lock(m_dataLock);
    m_chatToken = chatToken == nullptr ? QString() : QString::fromUtf8(chatToken);
    m_ssoToken = ssoToken == nullptr ? QString() : QString::fromUtf8(ssoToken);
    m_userId = QString::number(userId);
    m_userType = typeText == nullptr ? QString() : QString::fromUtf8(typeText);
}

void ReportRealLogManager::SetRoomInfo(const qint64& userId, const qint64& roomId)
{
    {
        std::lock_guard lock(m_dataLock);
        m_userId = QString::number(userId);
        m_roomId = QString::number(roomId);
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ReportRealLogManager::SetRoomInfo user_id:%1,room_id:%2").arg(userId).arg(roomId));
}

void ReportRealLogManager::SetCourseInfo(const char* startTime, const char* endTime, const char* courseType,
                                         const char* bookId, const char* origin)
{
    if (startTime == nullptr || endTime == nullptr || courseType == nullptr || bookId == nullptr) {
        return;
    }
    const qint64 now = TimeUtils::GetInstance()->GetCurrentCRTSecond();
    std::lock_guard lock(m_dataLock);
    m_startTime = QString::fromUtf8(startTime);
    m_endTime = QString::fromUtf8(endTime);
    m_courseType = QString::fromUtf8(courseType);
    m_bookId = QString::fromUtf8(bookId);
    m_origin = origin == nullptr ? QString() : QString::fromUtf8(origin);
    m_enterTime = QString::number(now);
}

void ReportRealLogManager::SetCourseBookTotalPage(const int& pages)
{
    std::lock_guard lock(m_dataLock);
    m_totalPage = QString::number(pages);
}

void ReportRealLogManager::SetCourseBook(const bool& isH5, const int& currentPage, const int& bookType)
{
    SetCourseBook(isH5, static_cast<long>(currentPage), static_cast<long>(bookType));
}

void ReportRealLogManager::SetCourseBook(const bool& isH5, const long& currentPage, const long& bookType)
{
    QString bookId;
    {
        std::lock_guard lock(m_dataLock);
        m_isH5 = isH5 ? QStringLiteral("1") : QStringLiteral("0");
        m_curPage = QString::number(currentPage);
        m_bookType = QString::number(bookType);
        bookId = m_bookId;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ReportRealLogManager::SetCourseInfo is_h5:%1,book_id:%2,book_type:%3,cur_page:%4")
               .arg(isH5 ? 1 : 0)
               .arg(bookId)
               .arg(bookType)
               .arg(currentPage));
}

void ReportRealLogManager::SetCameraStatus(const bool& open)
{
    std::lock_guard lock(m_dataLock);
    m_cameraStatus = open ? QStringLiteral("1") : QStringLiteral("0");
}

void ReportRealLogManager::SetMicStatus(const bool& open)
{
    std::lock_guard lock(m_dataLock);
    m_micStatus = open ? QStringLiteral("1") : QStringLiteral("0");
}

void ReportRealLogManager::SetDetectFaceStatus(const bool& detected)
{
    std::lock_guard lock(m_dataLock);
    if (detected) {
        m_faceStatus = QStringLiteral("1");
        ++m_faceCount;
    } else {
        m_faceStatus = QStringLiteral("0");
        m_faceChangeCount = 0;
    }
}

void ReportRealLogManager::SetFaceChange(const bool& changed)
{
    if (!changed) {
        return;
    }
    std::lock_guard lock(m_dataLock);
    ++m_faceChangeCount;
}

void ReportRealLogManager::SetDetectMicLevelCount()
{
    std::lock_guard lock(m_dataLock);
    ++m_micLevelCount;
}

void ReportRealLogManager::SetMicLevel(const int& level)
{
    Q_UNUSED(level);
}

void ReportRealLogManager::SetComputeCpu(const char* text)
{
    SetText(m_cpu, text);
}
void ReportRealLogManager::SetComputeMem(const char* text)
{
    SetText(m_mem, text);
}
void ReportRealLogManager::SetComputeDelay(const char* text)
{
    SetText(m_delay, text);
}
void ReportRealLogManager::SetComputeLoss(const char* text)
{
    SetText(m_loss, text);
}

void ReportRealLogManager::addRealLogReportInfoCallback(std::string key, InfoCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_callbacks[std::move(key)] = std::move(callback);
}

void ReportRealLogManager::removeRealLogReportKey(std::string key)
{
    std::lock_guard lock(m_callbackLock);
    m_callbacks.erase(key);
}

QString ReportRealLogManager::BuildReportText()
{
    std::vector<std::pair<QString, QString>> items;
    {
        std::lock_guard lock(m_dataLock);
        items = {
            {"user_id", m_userId},
            {"user_type", m_userType},
            {"room_id", m_roomId},
            {"start_time", m_startTime},
            {"end_time", m_endTime},
            {"course_type", m_courseType},
            {"book_id", m_bookId},
            {"origin", m_origin},
            {"enter_time", m_enterTime},
            {"total_page", m_totalPage},
            {"is_h5", m_isH5},
            {"cur_page", m_curPage},
            {"book_type", m_bookType},
            {"is_camera_status", m_cameraStatus},
            {"mic_status", m_micStatus},
            {"face_status", m_faceStatus},
            {"face_count", QString::number(m_faceCount)},
            {"face_change_count", QString::number(m_faceChangeCount)},
            {"mic_level_count", QString::number(m_micLevelCount)},
            {"compute_cpu", m_cpu},
            {"compute_mem", m_mem},
            {"compute_delay", m_delay},
            {"compute_loss", m_loss},
            {"report_time", QString::number(TimeUtils::GetInstance()->GetCurrentCRTSecond())},
        };
    }
    {
        // Held while the callbacks run, so a removed key is never called
        // after removeRealLogReportKey returned; a callback may itself add
        // or remove keys (the copy keeps this walk intact).
        std::lock_guard lock(m_callbackLock);
        const std::map<std::string, InfoCallback> callbacks = m_callbacks;
        for (const auto& entry : callbacks) {
            if (entry.second) {
                items.emplace_back(QString::fromStdString(entry.first),
                                   QString::fromStdString(entry.second()));
            }
        }
    }
    QStringList parts;
    for (const auto& item : items) {
        if (item.second.isEmpty()) {
            continue;
        }
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + '=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    }
    return parts.join('&');
}

void ReportRealLogManager::SendReport()
{
    Report report;
    report.text = BuildReportText();
    ReportSender sender;
    {
        std::lock_guard lock(m_dataLock);
        report.address = m_address;
        report.chatToken = m_chatToken;
        report.ssoToken = m_ssoToken;
        sender = m_sender;
    }
    if (!sender) {
        QZ_LOG(LogLevel::Info, "no sender, report dropped");
        return;
    }
    sender(report);
}

void ReportRealLogManager::StartReportInfo()
{
    std::lock_guard lock(m_runLock);
    if (m_thread) {
        return;
    }
    int intervalMs = kDefaultIntervalMs;
    {
        std::lock_guard data(m_dataLock);
        intervalMs = m_intervalMs;
    }
    // The run's timer lives on its thread; the last report is the thread's
    // last step, so whatever stops the thread (the class's close, the
    // program's end) it still goes, after every report before it.
    auto timer = std::make_shared<QTimer*>(nullptr);
    m_thread =
        std::make_shared<ThreadTask>(QStringLiteral("RealLogReport"), ThreadTask::Func{}, [this, timer] {
            delete *timer;
            *timer = nullptr;
            SendReport();
        });
    m_thread->AddTask("StartTimer", [this, timer, intervalMs]() {
        *timer = new QTimer;
        connect(*timer, &QTimer::timeout, *timer, [this]() { SendReport(); });
        (*timer)->start(intervalMs);
    });
    QZ_LOG(LogLevel::Info, QStringLiteral("every %1 ms").arg(intervalMs));
}

void ReportRealLogManager::StopReportInfo()
{
    std::shared_ptr<ThreadTask> thread;
    {
        std::lock_guard lock(m_runLock);
        thread = std::move(m_thread);
    }
    if (!thread) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_endsLock);
        ++m_ends;
    }
    // The class's close runs on the interface thread: the thread's end,
    // with its last report (the callbacks' answers, then the send), goes to
    // the thread ends' thread.
    threadends::Retire(std::move(thread), false, [this] {
        QZ_LOG_FN("ReportRealLogManager::StopReportInfo", LogLevel::Info, QStringLiteral("stopped"));
        std::lock_guard<std::mutex> lock(m_endsLock);
        --m_ends;
        m_endsDone.notify_all();
    });
}

bool ReportRealLogManager::WaitForStops(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_endsLock);
    return m_endsDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_ends == 0; });
}

bool ReportRealLogManager::IsReporting() const
{
    std::lock_guard lock(m_runLock);
    return m_thread != nullptr;
}
