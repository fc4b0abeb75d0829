/*
 * Sends statistics on the calling thread and error records from a worker thread through libcurl.
 * g_report holds at most one worker, and a new report first waits for the one before. Worker and
 * owner share the ReportThread by shared_ptr, so a detached worker still has its lock and flag. A
 * cancel travels through g_cancelSlot to the flag that curl's progress callback polls. A program
 * that reported an error has to call FinishReportInstallError or CancelReportInstallError before
 * it exits, because destroying a std::thread that is still joinable ends the process.
 */
#include "common/InstallTelemetry.h"

#include "common/BuildInfo.h"
#include "common/Crt.h"
#include "common/DeviceInfo.h"
#include "common/SetupLog.h"
#include "mq_socket/MqSocket.h"
#include "registry/Registry.h"

#include <QDateTime>
#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace setup {
namespace {

constexpr long kTimeoutMs = 5000;

// libcurl's global setup has to come before the first easy handle, and reports may start from
// several threads, hence the once_flag.
void CurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// The answer is dropped. Returning the full byte count tells curl it was consumed, as a smaller
// number would fail the transfer; with no write function set, curl would print the answer to
// standard output.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void ApplyTls(CURL* curl, const QString& caBundle)
{
    // Peer checks the certificate chain, and host at 2 checks that the certificate carries the
    // server's name. With an empty bundle curl keeps its default CA store.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(caBundle).constData());
    }
}

// ---- the report thread's slots
struct ReportThread
{
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock. Waiters test this flag, not the notification, so a worker that ended before
    // the wait began is seen at once.
    bool done = false;
};

// Guards the g_report pointer and is held just to copy, move or test it. The long waits come after
// it is released, so one slow report does not block the other calls here.
std::mutex g_slotLock;
std::shared_ptr<ReportThread> g_report;
// The running report's cancel flag; taken out by whichever side comes first.
std::atomic<std::shared_ptr<std::atomic<bool>>*> g_cancelSlot{nullptr};

int Progress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero result makes curl_easy_perform give up. curl calls this about once a second even
    // when no data moves, so a cancel may take that long to act.
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Waits until the thread said it is done, then joins; false (detached) on time-out.
bool JoinWithin(const std::shared_ptr<ReportThread>& report, int timeoutMs)
{
    bool finished = false;
    {
        std::unique_lock<std::mutex> guard(report->lock);
        finished = report->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                            [&] { return report->done; });
    }
    if (report->thread.joinable()) {
        if (finished) {
            report->thread.join();
        } else {
            // The worker holds its own reference to the ReportThread, so dropping ours while it
            // still runs leaves its lock and condition alive.
            report->thread.detach();
        }
    }
    return finished;
}

// Body, settings and flag are taken by value because the thread may outlive the call that started
// it. Each way through ends by setting done, also when curl gives no handle; without that a waiter
// would sit out its whole time-out.
void RunReport(const std::shared_ptr<ReportThread>& self, QByteArray body, SetupSettings settings,
               std::shared_ptr<std::atomic<bool>> cancel)
{
    SetupLog("[ReportInstallError] thread start body=%s", body.constData());
    CurlInit();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        SetupLog("[ReportInstallError] InternetOpenA failed GLE=%d", 0);
    } else {
        QString base = settings.errorUrl;
        if (!base.endsWith(QLatin1Char('/'))) {
            base += QLatin1Char('/');
        }
        const QByteArray url = (base + QStringLiteral("?uid=999&topic=install")).toUtf8();
        struct curl_slist* headers =
            curl_slist_append(nullptr, "Content-Type: application/json;charset=utf-8");
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "QZSetup");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // curl keeps this pointer and does not copy the bytes, so body must stay unchanged until
        // the transfer has ended.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
        // The limit for the whole transfer, connecting included: 3 * 5000 = 15000 ms, of which
        // connecting may take 5000.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 3 * kTimeoutMs);
        // Keeps curl from using signals for its time-outs, which a program with several threads
        // cannot have.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        // A raw pointer: the cancel parameter keeps the flag alive for the transfer, even after
        // the slot's own reference is deleted.
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel.get());
        ApplyTls(curl, settings.caBundle);
        const CURLcode code = curl_easy_perform(curl);
        // CURLE_OK means an answer arrived, not that the server took the record: a status of 500
        // is logged here too.
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            SetupLog("[ReportInstallError] send ok, HTTP status=%ld", status);
        } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
            SetupLog("[ReportInstallError] InternetConnectA failed GLE=%d", static_cast<int>(code));
        } else {
            SetupLog("[ReportInstallError] HttpSendRequestA failed GLE=%d", static_cast<int>(code));
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    {
        // Set under the lock, so the change cannot fall between a waiter's test of done and its
        // going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> guard(self->lock);
        self->done = true;
    }
    self->changed.notify_all();
}

} // namespace

QString BuildInstallStatBody(const QString& clientId, const QString& osName, const QString& installPath,
                             int setupType, int result)
{
    // The arguments fill the lowest markers left: 10 takes %1, the six strings take %2 to %7 in
    // one call (the last, C_ul, is empty), and the two numbers take %8 and %9.
    return QStringLiteral("&Table_id=%1&Client_id=%2&OS=%3&Version=%4&Version_build=%5&path='%6'&C_ul=%7&"
                          "Setup_type=%8&Rtl_code=%9")
        .arg(10)
        .arg(clientId, osName, QString::fromLatin1(kBuildVersion), QString::fromLatin1(kBuildDate),
             installPath, QString())
        .arg(setupType)
        .arg(result);
}

bool SendInstallStatBody(const QString& body, const SetupSettings& settings)
{
    mq::MqSettings mq;
    mq.url = settings.mqUrl;
    mq.accessKey = settings.mqAccessKey;
    mq.secretKey = settings.mqSecretKey;
    mq.caBundle = settings.caBundle;
    mq.httpsOnly = true;
    mq.log = [](const QString& line) { SetupLog("%s", line.toUtf8().constData()); };
    // Post counts as successful on a result of exactly 1; other results are logged as not sent.
    const bool sent = mq::CAliyunLogSocket(std::move(mq)).Post(body.toUtf8().toStdString(), false) == 1;
    SetupLog(sent ? "install statistics sent" : "install statistics not sent");
    return sent;
}

bool SendInstallStat(int setupType, int result, const QString& installPath)
{
    const CGetDeviceInfo info;
    QString clientId;
    info.ComputeDeviceId(clientId);
    return SendInstallStatBody(
        BuildInstallStatBody(clientId, info.GetOSName(), installPath, setupType, result));
}

// Codes in the gaps between the ranges, such as 36 or 46, come out as "unknown". A new step code
// needs its range added here.
QString InstallStepName(int code)
{
    if (code == 0 || code == 1) {
        return QStringLiteral("begin");
    }
    if (code == 10) {
        return QStringLiteral("kill_process");
    }
    if ((code >= 20 && code <= 35) || (code >= 120 && code <= 125)) {
        return QStringLiteral("extract");
    }
    if ((code >= 40 && code <= 45) || code == 50) {
        return QStringLiteral("copy");
    }
    if (code == 60 || code == 90) {
        return QStringLiteral("write_reg");
    }
    if (code == 70) {
        return QStringLiteral("write_ini");
    }
    if (code == 80) {
        return QStringLiteral("write_shortcut");
    }
    if (code == 100 || code == 101) {
        return QStringLiteral("complete");
    }
    if (code == 130 || code == 131) {
        return QStringLiteral("operator service");
    }
    return QStringLiteral("unknown");
}

QByteArray BuildInstallErrorRecord(int code, const QString& message, int64_t nowSeconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(nowSeconds);
    // std::map keeps the members in byte order of their names.
    const std::map<QString, QString> members = {
        {QStringLiteral("log_type"), QStringLiteral("install")},
        {QStringLiteral("app_version"), QString::fromLatin1(kBuildVersion)},
        {QStringLiteral("client_type"), QStringLiteral("QZ")},
        {QStringLiteral("client_os"), QStringLiteral("WIN")},
        {QStringLiteral("event"), QStringLiteral("install error")},
        {QStringLiteral("install_error_code"), QString::number(code)},
        {QStringLiteral("intall_step"), InstallStepName(code)},
        {QStringLiteral("userid"), QStringLiteral("999")},
        {QStringLiteral("install_error_msg"), message},
        {QStringLiteral("log_time"), local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("timestamp"), QString::number(nowSeconds * 1000)},
    };
    QString json = QStringLiteral("{");
    bool first = true;
    for (const auto& [name, value] : members) {
        // Values are written as JSON strings, numbers too: code 42 becomes "42". The names are
        // plain literals and need no escaping. With the map's order the record starts at
        // app_version and ends at userid.
        json += (first ? QString() : QStringLiteral(",")) + QLatin1Char('"') + name +
                QStringLiteral("\":\"") + registry::EscapeText(value) + QLatin1Char('"');
        first = false;
    }
    json += QStringLiteral("}\n");
    return json.toUtf8();
}

// May block the caller: up to 6 s go to the previous report before the new one starts. One that
// takes longer is detached and runs on beside the new one.
void ReportInstallError(int code, const QString& message)
{
    const QByteArray body = BuildInstallErrorRecord(code, message, QDateTime::currentSecsSinceEpoch());
    std::shared_ptr<ReportThread> previous;
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        previous = std::move(g_report);
    }
    if (previous) {
        JoinWithin(previous, 6000);
    }
    auto report = std::make_shared<ReportThread>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The previous report is gone (or left on its own): its flag slot too.
    delete g_cancelSlot.exchange(new std::shared_ptr<std::atomic<bool>>(cancel));
    // std::thread throws when the system cannot start a thread. The flag slot is then taken back
    // and g_report stays empty, so a later finish or cancel finds nothing to wait for.
    try {
        report->thread = std::thread(RunReport, report, body, SetupSettings::Load(), cancel);
    } catch (const std::exception&) {
        SetupLog("[ReportInstallError] CreateThread failed GLE=%d", 0);
        delete g_cancelSlot.exchange(nullptr);
        return;
    }
    std::lock_guard<std::mutex> guard(g_slotLock);
    g_report = std::move(report);
}

void CancelReportInstallError()
{
    // The exchange gives the pointer to one caller alone, so the slot is deleted once however many
    // calls meet here. The flag is set before the join below, or the join would wait for a
    // transfer nobody had told to stop.
    if (std::shared_ptr<std::atomic<bool>>* slot = g_cancelSlot.exchange(nullptr)) {
        (*slot)->store(true);
        delete slot;
        SetupLog("[CancelReportInstallError] handle closed");
    }
    std::shared_ptr<ReportThread> report;
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        report = std::move(g_report);
    }
    if (report) {
        if (JoinWithin(report, 3000)) {
            SetupLog("[CancelReportInstallError] thread joined");
        } else {
            SetupLog("[CancelReportInstallError] thread did not end within 3 s");
        }
    }
}

bool FinishReportInstallError(int timeoutMs)
{
    std::shared_ptr<ReportThread> report;
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        // Copied, not moved out: while this waits, a cancel from another thread still finds the
        // report.
        report = g_report;
    }
    if (!report) {
        return true;
    }
    bool ended = false;
    {
        std::unique_lock<std::mutex> guard(report->lock);
        ended = report->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                         [&] { return report->done; });
    }
    if (!ended) {
        // The cancel may wait another 3 s, so the call can last about timeoutMs + 3000: with 2000,
        // some 5 s.
        CancelReportInstallError();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        // Another call may have replaced the report during the wait; its newer entry is left in
        // place.
        if (g_report == report) {
            g_report.reset();
        }
    }
    if (report->thread.joinable()) {
        report->thread.join();
    }
    delete g_cancelSlot.exchange(nullptr);
    return true;
}

bool InstallErrorReportRunning()
{
    std::lock_guard<std::mutex> guard(g_slotLock);
    // Stays true after the worker has ended, until a finish, a cancel or the next report takes the
    // entry out.
    return g_report != nullptr;
}

} // namespace setup
