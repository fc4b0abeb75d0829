/*
 * Runs performance tests unasked when a teacher's computer has been quiet long enough before
 * class. OnClassList stores the earliest class time and fetches the server's configuration if
 * needed; once both are there, StartSilentDetection starts a repeating timer. Each tick passes
 * CheckDetectionConditions, then ExecuteDetectionProcess samples the CPU and, when the average is
 * low, starts the tester. DataUploadFinish closes a run and, after the last required round, stores
 * the time and stops the cycle. The state has no lock, so it belongs to the object's own thread.
 */
#include "helpers/SilentDetection.h"

#include "config/ConfigManager.h"
#include "helpers/DeviceRules.h"
#include "http/RequestLogRedactor.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "thread/ThreadAffinity.h"
#include "utils/GuiThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <climits>

namespace {

const char* const kConfigPath = "/teacher/teacher_config/get_qz_switch_config";

// {10, 20} gives "10, 20"; an empty list gives an empty text.
QString Joined(const QList<int>& values)
{
    QStringList parts;
    for (int v : values) {
        parts << QString::number(v);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// gatewayBase, now, httpGet and cpuUsage are called without a check and must be set in env; the
// other callbacks may be left empty.
SilentDetection::SilentDetection(Env env, QObject* parent) : QObject(parent), m_env(std::move(env)) {}

SilentDetection::~SilentDetection() = default;

// The request address carries the user's tokens in its query, so log lines take it from here
// rather than the raw url.
QString SilentDetection::LoggedAddress(const QString& url)
{
    return RequestLogRedactor::Redact(url);
}

// --- configuration ---

void SilentDetection::FetchSilentDetectionConfig(bool startAfterFetch)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: FetchSilentDetectionConfig called, current state: %1").arg(m_configState));
    // One request at a time: a second call while one runs changes nothing, and its startAfterFetch
    // is not remembered.
    if (m_configState == kInFlight) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Config request already in progress, skipping"));
        return;
    }
    // The count stays at the limit, so further calls end here too until SelectConfigTimeout resets
    // it.
    if (m_configAttempts >= kMaxAttempts) {
        QZ_LOG(
            LogLevel::Info,
            QStringLiteral("ERROR: Config request failed after %1 retries, giving up").arg(m_configAttempts));
        m_configState = kFailed;
        return;
    }
    // Without a user the state and the attempt count stay as they are, so the call costs no
    // attempt and can be repeated later.
    const IQZUser* user = m_env.user ? m_env.user() : nullptr;
    if (user == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: ACUser is null"));
        return;
    }
    // State and count are set before httpGet, so a callback that ran at once would not have its
    // outcome overwritten by kInFlight.
    m_configState = kInFlight;
    ++m_configAttempts;
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Requesting config, attempt: %1").arg(m_configAttempts));
    const QString url = m_env.gatewayBase() + QLatin1String(kConfigPath) +
                        devicerules::Query(devicerules::SwitchConfigQueryPairs(
                            *user, m_env.now(), ConfigManager::GetInstance()->GetBuildVersion()));
    m_env.httpGet(
        this, url,
        [this, url, startAfterFetch](const QString& body) {
            QZ_LOG_FN(QStringLiteral("SilentDetection::FetchSilentDetectionConfig"), LogLevel::Info,
                      QStringLiteral("INFO: Network callback called, thread: %1")
                          .arg(LogManager::CurrentThreadId()));
            OnConfigReply(body, url, startAfterFetch);
        },
        [this, url](const QString& error) { OnConfigFailure(error, url); }, kRequestTimeoutMs);
}

// An empty, unreadable or unsuccessful reply sets kFailed and keeps its attempt counted, so the
// next class list may ask again. The stored rules and configuration change only after these
// checks.
void SilentDetection::OnConfigReply(const QString& body, const QString& url, bool startAfterFetch)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: config_url[%1] success").arg(LoggedAddress(url)));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: config_url data: %1").arg(body));
    if (body.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: Config response data is empty"));
        m_configState = kFailed;
        return;
    }
    silent_detection::ConfigResponse response;
    if (!response.ParseFromJsonString(body)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: Failed to parse silent detection config"));
        m_configState = kFailed;
        return;
    }
    if (response.message != QLatin1String("success")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WARNING: Config response message: %1").arg(response.message));
        m_configState = kFailed;
        return;
    }
    // An accepted reply ends this round of attempts: only failures in a row
    // count toward giving up.
    m_configAttempts = 0;
    m_accessRule = response.data_conf.access_rule;
    m_cocosRule = response.data_conf.cocos_rule;
    // The new rules are handed on even when silent detection itself is switched off, and before a
    // device score is asked for.
    if (m_env.rules) {
        m_env.rules(m_accessRule, m_cocosRule);
    }
    // A periodic refresh also renews the device score; a fetch made for a class list does not.
    if (!startAfterFetch && m_env.requestDeviceScore) {
        m_env.requestDeviceScore();
    }
    if (response.switch_conf.silent_detection != 1) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Silent detection is disabled by server"));
        // kApplied means here that the server's answer was accepted, not that detection is on. It
        // also keeps OnClassList from asking again before the next refresh.
        m_configState = kApplied;
        return;
    }
    const silent_detection::SilentDetectionDataConf& c = response.data_conf.silent_detection;
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Silent detection is enabled"));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: Detection interval: %1 seconds").arg(c.detection_interval_secs));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Consecutive count: %1").arg(c.consecutive_count));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: CPU usage threshold: %1%").arg(c.avg_cpu_usage_rate));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: Hours since last detection: %1").arg(c.since_last_detection_hours));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: Time until next class (mins): %1").arg(c.time_until_next_class_mins));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Detection times: %1").arg(c.detection_times));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: Detection times interval (mins): %1").arg(c.detection_times_interval));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Download file: %1").arg(c.download_file));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Detection hours: [%1]")
                               .arg(Joined(QList<int>(c.detection_hours.begin(), c.detection_hours.end()))));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: Cocos rule: %1")
               .arg(QString::fromUtf8(QJsonDocument(m_cocosRule).toJson(QJsonDocument::Compact))));
    OnSilentDetectionConfig(c);
    // Must come after the configuration is stored and before TryStartSilentDetection, which
    // refuses any other state.
    m_configState = kApplied;
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Config applied successfully"));
    // A refresh does not start a cycle. One already running reads the new thresholds at its next
    // tick but keeps its timer period, which is read in StartSilentDetection.
    if (startAfterFetch) {
        TryStartSilentDetection();
    } else {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("INFO: Config refresh completed, skip starting silent detection"));
    }
}

// Nothing is scheduled here: the next attempt comes with the next OnClassList or
// SelectConfigTimeout.
void SilentDetection::OnConfigFailure(const QString& error, const QString& url)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: config_url[%1] failed").arg(LoggedAddress(url)));
    QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: %1").arg(error));
    m_configState = kFailed;
    if (m_configAttempts < kMaxAttempts) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Will retry config request, attempt %1 of %2")
                                   .arg(m_configAttempts + 1)
                                   .arg(kMaxAttempts));
    }
}

void SilentDetection::OnSilentDetectionConfig(silent_detection::SilentDetectionDataConf config)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Applying silent detection configuration begin"));
    if (!m_silentConfig) {
        m_silentConfig = std::make_unique<silent_detection::SilentDetectionDataConf>();
    }
    *m_silentConfig = std::move(config);
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Applying silent detection configuration"));
}

void SilentDetection::SelectConfigTimeout()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: SelectConfigTimeout called - periodic config refresh"));
    // A finished state is reset with a fresh set of attempts, which also revives a fetch that had
    // given up. A request under way keeps its state, so the call below skips it.
    if (m_configState == kApplied || m_configState == kFailed) {
        m_configState = kNotRequested;
        m_configAttempts = 0;
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Reset config state for periodic refresh"));
    }
    FetchSilentDetectionConfig(false);
}

// --- cycle ---

void SilentDetection::OnClassList(const QString& classList)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: OnClassList called, thread: %1").arg(LogManager::CurrentThreadId()));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: class_list: %1").arg(classList));
    if (QThread::currentThread() != thread()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("WARNING: OnClassList not in main thread, switching to main thread"));
        // The call is repeated on the GUI thread and ends here. The QPointer turns null if the
        // object is destroyed in the meantime, where a plain pointer would dangle.
        QPointer<SilentDetection> self(this);
        PostToGuiThread(self, [self, classList]() { self->OnClassList(classList); });
        return;
    }
    // For anyone but a teacher the list is dropped before parsing, so the stored class time stays
    // unchanged and nothing is fetched.
    const IQZUser* user = m_env.user ? m_env.user() : nullptr;
    if (user == nullptr || user->GetRoleStyle() != roles::kTeacher) {
        return;
    }
    ParseClassList(classList);
    // With kApplied the stored configuration is used again, and with kInFlight the running request
    // is left alone.
    if (m_configState == kNotRequested || m_configState == kFailed) {
        FetchSilentDetectionConfig(true);
    }
    // Serves the case where the configuration is already applied. Right after a request was sent
    // the state is kInFlight, so this just logs and the reply starts the cycle instead.
    TryStartSilentDetection();
}

// Sets m_firstClassTime to the earliest start in the list. Each failure sets it to 0, which stands
// for no class, so a time from an earlier list never survives a bad one.
void SilentDetection::ParseClassList(const QString& classList)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: ParseClassList called"));
    if (classList.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WARNING: class_list is empty"));
        m_firstClassTime = 0;
        return;
    }
    const QJsonDocument document = jsontext::Parse(classList.toUtf8());
    if (!document.isArray()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: class_list is not a valid JSON array"));
        m_firstClassTime = 0;
        return;
    }
    QList<qint64> times;
    for (const QJsonValue& value : document.array()) {
        // The start must be a text such as "1700000000"; a JSON number, or an entry that is not an
        // object, is skipped without spoiling the others.
        const QJsonValue start = value.toObject().value(QStringLiteral("startTimeStamp"));
        if (!start.isString()) {
            continue;
        }
        bool ok = false;
        const qint64 seconds = start.toString().toLongLong(&ok, 10);
        if (ok && seconds > 0) {
            times.append(seconds);
        }
    }
    if (times.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WARNING: No valid timestamps found in class list"));
        m_firstClassTime = 0;
        return;
    }
    // The list need not arrive in order: "1700003600" and "1700000000" give 1700000000.
    std::sort(times.begin(), times.end());
    m_firstClassTime = times.first();
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: First class time: %1, Total classes: %2")
                               .arg(m_firstClassTime)
                               .arg(times.size()));
}

void SilentDetection::TryStartSilentDetection()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: TryStartSilentDetection called"));
    // Safe to call at any moment: it goes on only with an accepted reply, a stored configuration
    // and a known class time, and otherwise logs which one is missing.
    if (m_configState != kApplied) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Config not ready, state: %1").arg(m_configState));
        return;
    }
    if (!m_silentConfig) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WARNING: silent_config_ is null, cannot start detection"));
        return;
    }
    if (m_firstClassTime == 0) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("INFO: No class scheduled (first_class_time_ is 0), skipping detection"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: All conditions met, starting silent detection"));
    StartSilentDetection();
}

void SilentDetection::StartSilentDetection()
{
    // The timer made below becomes a child of this object, and Qt wants parent and child in the
    // same thread.
    const bool sameThread = QThread::currentThread() == thread();
    QZ_LOG(LogLevel::Info, QStringLiteral("========== StartSilentDetection CALLED =========="));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Current thread ID: %1").arg(LogManager::CurrentThreadId()));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Is same thread: %1").arg(sameThread ? 1 : 0));
    if (!sameThread) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WARNING: Not in main thread, switching to main thread"));
        // Called by name, so the method must stay a slot or invokable; after a rename this text
        // would still compile but find nothing at run time.
        QMetaObject::invokeMethod(this, "StartSilentDetection", Qt::QueuedConnection);
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Running in correct thread, proceeding..."));
    if (!m_silentConfig) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: Silent detection config is null, cannot start"));
        return;
    }
    // Each new class list can lead here, so a running cycle is left alone with its samples and
    // rounds; restarting it would lose them.
    if (m_detectionTimer && m_detectionTimer->isActive()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Timer started, isActive: %1, interval: %2ms")
                                   .arg(1)
                                   .arg(m_detectionTimer->interval()));
        return;
    }
    // A timer halted by StopSilentDetection still exists and is replaced, so that a single one is
    // connected to the timeout.
    if (m_detectionTimer) {
        m_detectionTimer->stop();
        delete m_detectionTimer.data();
        m_detectionTimer = nullptr;
    }
    m_isEnabled = true;
    // A cycle starts from nothing: no samples, no rounds, and a last silent time of 0, which
    // switches off the wait between rounds for the first one.
    m_cpuUsageQueue.clear();
    m_silentRounds = 0;
    m_lastSilentTime = 0;
    const QString stored = m_env.readLastDetection ? m_env.readLastDetection() : QString();
    // An empty store keeps the time known in memory; a text that is not a number gives 0, and the
    // hours check is then skipped.
    if (!stored.isEmpty()) {
        m_lastDetectionTime = devicerules::ReadStoredSeconds(stored);
    }
    // A period below a second (0 or negative from the server) would spin.
    const qint64 requestedMs = qint64(m_silentConfig->detection_interval_secs) * 1000;
    // Computed in 64 bits and then held between kMinIntervalMs and INT_MAX: 30 seconds give 30000
    // ms, while 3000000 seconds would give 3000000000 ms and are cut to 2147483647.
    const int intervalMs = int(std::min<qint64>(std::max<qint64>(requestedMs, kMinIntervalMs), INT_MAX));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Creating timer with interval: %1ms").arg(intervalMs));
    m_detectionTimer = new QTimer(this);
    connect(m_detectionTimer, &QTimer::timeout, this, &SilentDetection::SilentDetectionTimeout);
    m_detectionTimer->setInterval(intervalMs);
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Timer interval set to: %1ms").arg(intervalMs));
    m_detectionTimer->start();
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Timer started, isActive: %1, interval: %2ms")
                               .arg(m_detectionTimer->isActive() ? 1 : 0)
                               .arg(m_detectionTimer->interval()));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: Silent detection started successfully with interval: %1ms").arg(intervalMs));
}

void SilentDetection::StopSilentDetection()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Stopping silent detection"));
    // Cleared along with the timer, because SilentDetectionTimeout checks this flag by itself. The
    // configuration and the time of the last detection stay for a later start.
    m_isEnabled = false;
    if (m_detectionTimer && m_detectionTimer->isActive()) {
        m_detectionTimer->stop();
    }
    m_cpuUsageQueue.clear();
    m_silentRounds = 0;
    m_lastSilentTime = 0;
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Silent detection stopped"));
}

void SilentDetection::SilentDetectionTimeout()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("========== TIMER TIMEOUT TRIGGERED =========="));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: SilentDetectionTimeout called, is_enabled: %1").arg(m_isEnabled ? 1 : 0));
    if (!m_isEnabled) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WARNING: Silent detection timeout but detection is disabled"));
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("INFO: Silent detection timeout triggered, checking conditions..."));
    // A refused tick does no sampling, and the timer keeps running for the next one.
    if (CheckDetectionConditions()) {
        ExecuteDetectionProcess();
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Detection conditions not met, skipping detection"));
    }
}

// Tells whether this tick may take a sample. The refusals for the round wait, the hours and the
// class time also empty the sample queue, so samples from before a pause are not averaged with
// later ones.
bool SilentDetection::CheckDetectionConditions()
{
    if (!m_silentConfig) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: Silent config is null"));
        return false;
    }
    // While the tester runs, its own load would distort the samples. DataUploadFinish or
    // OnTesterTimeout ends this state.
    if (m_isTesting) {
        return false;
    }
    const qint64 now = m_env.now();
    // Minutes to seconds: an interval of 10 makes rounds wait 600 seconds after the last silent
    // one. A value below 1 means no wait, as does a last silent time of 0.
    const qint64 required = qint64(m_silentConfig->detection_times_interval) * 60;
    if (!(m_lastSilentTime <= 0 || required < 1 || now - m_lastSilentTime >= required)) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("INFO: Waiting for next silent round, elapsed: %1 secs, required: %2 secs")
                   .arg(now - m_lastSilentTime)
                   .arg(required));
        m_cpuUsageQueue.clear();
        return false;
    }
    if (m_lastDetectionTime > 0) {
        // Whole hours, rounded down: 86340 seconds are 23 hours and do not satisfy a required 24.
        const qint64 hours = (now - m_lastDetectionTime) / 3600;
        if (hours < m_silentConfig->since_last_detection_hours) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("INFO: Only %1 hours since last detection, required: %2 hours")
                       .arg(hours)
                       .arg(m_silentConfig->since_last_detection_hours));
            m_cpuUsageQueue.clear();
            return false;
        }
    }
    // Starting a cycle needs a class, but a running one goes on when a later list has none.
    if (m_firstClassTime <= 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: No first_class_time_ set (no classes scheduled)"));
    } else {
        // Division cuts toward zero: 1799 seconds before class count as 29 minutes, and a class
        // that began 30 seconds ago counts as 0.
        const qint64 minutes = (m_firstClassTime - now) / 60;
        QZ_LOG(LogLevel::Info,
               QStringLiteral("INFO: first_class_time_: %1, current_time: %2, mins_until_class: %3")
                   .arg(m_firstClassTime)
                   .arg(now)
                   .arg(minutes));
        // The test for a negative value refuses a class under way for a minute or more even if the
        // configured minimum is itself negative.
        if (minutes < 0 || minutes < m_silentConfig->time_until_next_class_mins) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("INFO: Only %1 minutes until next class, required: %2 minutes")
                       .arg(minutes)
                       .arg(m_silentConfig->time_until_next_class_mins));
            m_cpuUsageQueue.clear();
            return false;
        }
        QZ_LOG(LogLevel::Info,
               QStringLiteral("INFO: Time until next class is acceptable: %1 minutes (required: %2 minutes)")
                   .arg(minutes)
                   .arg(m_silentConfig->time_until_next_class_mins));
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: All detection conditions met"));
    return true;
}

// Takes one CPU sample per tick and decides once enough are queued. A low average counts a silent
// round and may start the tester; a high one sets the rounds back to 0.
void SilentDetection::ExecuteDetectionProcess()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Executing silent detection process"));
    if (!m_silentConfig) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: Silent config is null"));
        return;
    }
    const int sample = m_env.cpuUsage();
    // A failed reading adds nothing but keeps the queue, so the next good sample continues the
    // same series.
    if (sample < 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ERROR: Failed to get CPU usage, skipping this detection"));
        return;
    }
    m_cpuUsageQueue.append(sample);
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: CPU usage added to queue: %1%, Queue size: %2/%3")
                               .arg(sample)
                               .arg(m_cpuUsageQueue.size())
                               .arg(m_silentConfig->consecutive_count));
    // With consecutive_count 5 the first decision falls on the fifth good sample; a count of 1 or
    // less decides on each sample.
    if (m_cpuUsageQueue.size() < m_silentConfig->consecutive_count) {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Waiting for more samples (%1/%2)")
                                   .arg(m_cpuUsageQueue.size())
                                   .arg(m_silentConfig->consecutive_count));
        return;
    }
    // The average is cut to a whole number: 10, 20 and 31 sum to 61 and give 20.
    qint64 sum = 0;
    for (int v : m_cpuUsageQueue) {
        sum += v;
    }
    m_avgCpuUsage = m_cpuUsageQueue.isEmpty() ? 0 : int(sum / m_cpuUsageQueue.size());
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Calculated average CPU usage: %1% (from %2 samples)")
                               .arg(m_avgCpuUsage)
                               .arg(m_cpuUsageQueue.size()));
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: CPU usage samples: [%1]").arg(Joined(m_cpuUsageQueue)));
    // Strictly below: with a threshold of 20, an average of 20 is not silent and 19 is.
    const bool silent = m_avgCpuUsage < m_silentConfig->avg_cpu_usage_rate;
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Average CPU usage: %1%, Threshold: %2%, Is silent: %3")
                               .arg(m_avgCpuUsage)
                               .arg(m_silentConfig->avg_cpu_usage_rate)
                               .arg(silent ? QStringLiteral("Yes") : QStringLiteral("No")));
    if (silent) {
        ++m_silentRounds;
        // Starts the wait between rounds that CheckDetectionConditions enforces with
        // detection_times_interval.
        m_lastSilentTime = m_env.now();
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Average CPU below threshold, current round: %1/%2")
                                   .arg(m_silentRounds)
                                   .arg(m_silentConfig->detection_times));
        // With detection_times 2, the first and second silent rounds each start the tester, and a
        // third would just empty the queue.
        if (m_silentRounds > m_silentConfig->detection_times) {
            m_cpuUsageQueue.clear();
            QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Waiting for next silent round, interval: %1 mins")
                                       .arg(m_silentConfig->detection_times_interval));
        } else {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("INFO: Silent detection rounds satisfied, reporting silent detection"));
            StartOmniPerfTester(true);
            // A refused start has already emptied the queue and the rounds through
            // StopSilentDetection, but m_avgCpuUsage is untouched, so it can still be passed on.
            if (m_env.setAverageCpuUsage) {
                m_env.setAverageCpuUsage(m_avgCpuUsage);
            }
        }
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Average CPU above threshold, not silent"));
        if (m_silentRounds > 0) {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("INFO: Reset silent rounds from %1 due to active CPU").arg(m_silentRounds));
            // Silent rounds must follow one another: one busy average makes the count begin again.
            m_silentRounds = 0;
        }
        // Dropping the oldest sample makes a sliding window: with a count of 3, busy samples 90,
        // 80, 70 leave 80 and 70, and the next tick can decide again.
        m_cpuUsageQueue.removeFirst();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: CPU usage queue updated, continuing detection cycle"));
}

// Only a silent result starts anything; an active one is just logged.
void SilentDetection::StartOmniPerfTester(bool silent)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Reporting detection result: %1")
                               .arg(silent ? QStringLiteral("Silent") : QStringLiteral("Active")));
    if (silent) {
        // Set before startTester, so a tester that finished within the call could clear it through
        // DataUploadFinish; setting it afterwards would block sampling until the guard fires.
        m_isTesting = true;
        if (!m_testerGuard) {
            m_testerGuard = new QTimer(this);
            m_testerGuard->setSingleShot(true);
            connect(m_testerGuard, &QTimer::timeout, this, &SilentDetection::OnTesterTimeout);
        }
        // Running before the tester starts, so DataUploadFinish can stop it however early the run
        // ends. It bounds the pause in sampling if no finish is ever reported.
        m_testerGuard->start(m_env.testerTimeoutMs);
        // A missing callback counts as not started, just like one that returns false.
        const bool started = m_env.startTester &&
                             m_env.startTester(m_silentConfig ? m_silentConfig->download_file : QString());
        if (!started) {
            // A detection that never ran is neither recorded nor reported;
            // sampling on would only come back here.
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("no performance tester: silent detection stops, nothing recorded"));
            // StopSilentDetection does not touch this flag, so it is cleared here; left set, it
            // would make each tick of a later cycle refuse. The next class list can start such a
            // cycle.
            m_isTesting = false;
            m_testerGuard->stop();
            StopSilentDetection();
            return;
        }
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("INFO: Detection result reported successfully"));
}

void SilentDetection::OnTesterTimeout()
{
    if (!m_isTesting) {
        return;
    }
    QZ_LOG(LogLevel::Warning,
           QStringLiteral("performance tester did not report within %1 ms; sampling goes on")
               .arg(m_env.testerTimeoutMs));
    // Just ends the pause: the round stays counted, and no detection time is stored for a run that
    // never reported.
    m_isTesting = false;
}

void SilentDetection::DataUploadFinish()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("========== DataUploadFinish CALLED =========="));
    // Cleared before the check below, so a round that is not the last one also lets sampling go
    // on.
    m_isTesting = false;
    if (m_testerGuard) {
        m_testerGuard->stop();
    }
    // Only the round that equals detection_times completes a detection: with 2, the finish of
    // round 1 returns here and that of round 2 is stored.
    if (!m_silentConfig || m_silentRounds != m_silentConfig->detection_times) {
        return;
    }
    // Stored as decimal seconds, the form ReadStoredSeconds takes back at the next start;
    // since_last_detection_hours is measured from it, even after a restart of the program if the
    // store lasts.
    m_lastDetectionTime = m_env.now();
    if (m_env.writeLastDetection) {
        m_env.writeLastDetection(QString::number(m_lastDetectionTime));
    }
    m_cpuUsageQueue.clear();
    // The cycle ends once the detection is recorded; a later class list may start a new one, which
    // then waits out the required hours.
    StopSilentDetection();
}
