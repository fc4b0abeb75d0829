/*
 * Turns JSON requests for graded recordings, file playback and audio and video merges into calls
 * on the one AsrEngine of the process, and its events into JSON reports sent as signals. Engine
 * events arrive through observers, are copied and then handled on the manager's own thread.
 * m_request carries the current request from Init to the report, and events for another user or
 * course are dropped. Work that must wait for the engine is noted in m_pending and begun when
 * state 1 is reported. Merges bypass this and run in order on a single worker thread.
 */
#include "AsrEngineManager.h"

#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "thread/ThreadAffinity.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaObject>
#include <QtCore/QThreadPool>
#include <functional>

using namespace QZ::Media;

namespace {

// Merges are stopped and started on a thread of their own, one step after
// another, so a start still meets the merge before it ended: a stop waits
// for the merge's program to end, which takes seconds when it is slow to
// let go. The merge's end comes as before, through the engine's event, on
// the manager's thread.
void OnMergeThread(std::function<void()> step)
{
    // The pool is never deleted, so no destructor waits for a running merge at process exit. The
    // single thread keeps the steps in the order they were queued, and the expiry of -1 keeps that
    // thread alive between merges.
    static QThreadPool* const pool = [] {
        auto* one = new QThreadPool();
        one->setMaxThreadCount(1);
        one->setExpiryTimeout(-1);
        return one;
    }();
    pool->start(std::move(step));
}

// One outside speech engine per process: initialised by the first live
// manager, terminated by the last.
int g_liveManagers = 0;
// Shared by the managers and not reset: the first StartPlayWav in the process selects the system's
// default devices, and later ones leave the selection alone.
bool g_defaultDevicesSet = false;

// Broken text, an array and "{}" all come back as an empty object, so callers need only test
// isEmpty().
QJsonObject ParseObject(const QString& text)
{
    const QJsonDocument doc = jsontext::Parse(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A number written as a number or as a numeric string.
bool ReadNumber(const QJsonObject& object, const QString& key, qint64* out)
{
    // The number 7, the number 7.9 and the string "7" all give 7; "7a" and a missing key give
    // false. On false *out is untouched, so a caller's default survives. A JSON number passes
    // through a double, so integers above 2^53 are exact only when written as strings.
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        *out = static_cast<qint64>(value.toDouble());
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok) {
            *out = number;
        }
        return ok;
    }
    return false;
}

QString Decimal(uint64_t value)
{
    return QString::number(value);
}

} // namespace

// Note that 2 stays 2 while 3 becomes 1. Types outside the cases share kind 4, so 4 and 9 count as
// the same engine when identities are compared. Result reports use the same mapping.
int32_t AsrEngineManager::MapEngineKind(int32_t type)
{
    switch (type) {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return 1;
    case 5:
        return 3;
    default:
        return 4;
    }
}

int32_t AsrEngineManager::MapMode(int32_t mode)
{
    // Modes 0 to 4 pass; -1 or 7 become 3, which is also what Parse assumes when a request has no
    // mode.
    return mode >= 0 && mode <= 4 ? mode : 3;
}

// Gives the path without creating the folder; _Start creates it before a recording, and
// StartPlayWav merely looks in it.
QString AsrEngineManager::RecordFolder()
{
    QString product;
    IniManager::GetCommonConfigPath(product);
    return QDir(product).filePath(QStringLiteral("Cache/asr"));
}

AsrEngineManager::AsrEngineManager(uint8_t sdkType, uint64_t userId, uint64_t courseId, int32_t engineOption,
                                   int32_t engineType, bool flag, QObject* parent)
    : QObject(parent), m_sdkType(sdkType), m_userId(userId), m_courseId(courseId), m_engineType(engineType)
{
    m_observers.push_back(std::make_unique<AsrTypeObserver<AsrEngineManager, AsrEngineResultEvent>>(
        this, &AsrEngineManager::onEngineResult));
    m_observers.push_back(std::make_unique<AsrTypeObserver<AsrEngineManager, AsrEngineFilePlayEndedEvent>>(
        this, &AsrEngineManager::onEngineFilePlayEnded));
    m_observers.push_back(std::make_unique<AsrTypeObserver<AsrEngineManager, AsrEngineSoundIntensityEvent>>(
        this, &AsrEngineManager::onEngineSoundIntensity));
    m_observers.push_back(std::make_unique<AsrTypeObserver<AsrEngineManager, AsrEngineStateEvent>>(
        this, &AsrEngineManager::onEngineState));
    m_observers.push_back(std::make_unique<AsrTypeObserver<AsrEngineManager, AsrEngineMergeAvToMp4Event>>(
        this, &AsrEngineManager::onEngineMergeEnd));
    // The centre gets plain pointers while m_observers owns the objects. Attaching comes before
    // InitializeSDK so that events raised during initialisation are not missed.
    for (const auto& observer : m_observers) {
        AsrNotifyCenter::Instance()->Attach(observer.get());
    }
    InitializeSDK(userId, courseId, engineOption, engineType, flag);
}

AsrEngineManager::~AsrEngineManager()
{
    // Detach waits for a notification in progress: no handler runs after it,
    // and what was posted to this object dies with it.
    for (const auto& observer : m_observers) {
        AsrNotifyCenter::Instance()->Detach(observer.get());
    }
    // Only now may the observers be freed, since the centre held their addresses until Detach. The
    // engine is shut down after that, so its last events reach no handler of this object.
    m_observers.clear();
    UnInitializeSDK();
}

void AsrEngineManager::InitializeSDK(uint64_t userId, uint64_t courseId, int32_t engineOption,
                                     int32_t engineType, bool flag)
{
    AsrEngineConfig config;
    config.gradingType = engineType;
    config.configValue = engineOption;
    config.userId = Decimal(userId).toStdString();
    config.logPath = IniManager::GetlogFolderPath().toStdString();
    // Course 0 means no course and is written as empty text, not "0". onAsrEngineStateEvent
    // compares class ids in the same form, so the two places must change together.
    config.classId = courseId == 0 ? std::string() : Decimal(courseId).toStdString();
    QString version;
    IniManager::GetSubConfigIniValue(QStringLiteral("/CEFCACHE/qzversion"), QString(), version);
    config.acVersion = version.toStdString();
    config.withClassId = flag;
    config.flag11 = true;
    // Filling in the identity now makes the first grading request count as unchanged, so Init
    // starts the recording directly rather than waiting for a state event.
    m_request.userId = userId;
    m_request.courseId = courseId;
    m_request.engineKind = MapEngineKind(engineType);
    // Counted even if Initialize fails below, because the destructor takes one off in any case.
    ++g_liveManagers;
    if (g_liveManagers > 1) {
        // The engine is already up for an earlier object: take its state
        // rather than wait for a readiness that came before this object.
        m_state = AsrEngine::GetInstance()->State();
        QZ_LOG(LogLevel::Plain, QStringLiteral("Play wav Init Success"));
        return;
    }
    if (AsrEngine::GetInstance()->Initialize(config, nullptr) == 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Play wav Init Success"));
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Init Fail : Initialize"));
    }
}

void AsrEngineManager::UnInitializeSDK()
{
    // With two managers alive, destroying the first takes the count from 2 to 1 and leaves the
    // engine running; destroying the second reaches 0 and terminates it.
    --g_liveManagers;
    if (g_liveManagers > 0) {
        return; // another object still uses the engine
    }
    g_liveManagers = 0;
    // Terminate is skipped when both the engine and this object's last known state are 0, that is,
    // when nothing is up.
    if (AsrEngine::GetInstance()->State() != 0 || m_state != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("start AsrEngineManager::UnInitializeSDK"));
        AsrEngine::GetInstance()->Terminate();
        QZ_LOG(LogLevel::Plain, QStringLiteral("end AsrEngineManager::UnInitializeSDK"));
    }
}

// A request with user id 0 stands for no request: Init, Stop and IsIdentityChanged all test for
// that.
void AsrEngineManager::ResetRequest()
{
    m_request = AsrRequestInfo();
}

QString AsrEngineManager::CourseText() const
{
    return m_courseId == 0 ? QString() : Decimal(m_courseId);
}

// Reads the fields in a fixed order and returns at the first unreadable one, leaving the later
// ones at their defaults. Text that yields no fields at all gives a user id of 0, which Init takes
// as a parse failure.
AsrRequestInfo AsrEngineManager::Parse(const QString& request) const
{
    AsrRequestInfo info;
    const QJsonObject object = ParseObject(request);
    if (object.isEmpty()) {
        return info;
    }
    // The identity comes from the constructor's arguments, never from the JSON, so a request
    // cannot name another user or course.
    info.userId = m_userId;
    info.courseId = m_courseId;
    info.engineKind = MapEngineKind(m_engineType);
    qint64 bookId = 0;
    if (!ReadNumber(object, QStringLiteral("book_id"), &bookId)) {
        return info;
    }
    info.bookId = static_cast<uint64_t>(bookId);
    if (!object.value(QStringLiteral("text")).isString()) {
        return info;
    }
    info.text = object.value(QStringLiteral("text")).toString();
    // Defaults for absent keys: {"book_id": "7", "text": "Hi"} gives book 7, mode 3 and a timeout
    // of 60. A key that is present but unreadable ends the parsing.
    qint64 mode = 3;
    qint64 timeout = 60;
    if (object.contains(QStringLiteral("mode")) && !ReadNumber(object, QStringLiteral("mode"), &mode)) {
        return info;
    }
    if (object.contains(QStringLiteral("timeout")) &&
        !ReadNumber(object, QStringLiteral("timeout"), &timeout)) {
        return info;
    }
    info.mode = static_cast<int32_t>(mode);
    info.timeout = timeout;
    const QJsonValue other = object.value(QStringLiteral("otherInfor"));
    if (other.isObject()) {
        info.otherInfo = Compact(other.toObject());
    }
    // Set last, so a non-empty info shows that the request was read to its end. The reports parse
    // it again to hand the request back to the caller.
    info.info = Compact(object);
    return info;
}

bool AsrEngineManager::IsIdentityChanged(const QString& request) const
{
    if (m_request.userId == 0) {
        return true;
    }
    // Requests that differ in text, book or mode count as unchanged; engine kind, course and user
    // are what matter.
    const AsrRequestInfo parsed = Parse(request);
    return parsed.engineKind != m_request.engineKind || parsed.courseId != m_request.courseId ||
           parsed.userId != m_request.userId;
}

bool AsrEngineManager::StartSpeechGrading(const QString& request)
{
    // Playback and an unfinished recording are both ended first, because the new request replaces
    // the m_request that their reports would draw on.
    if (m_playing) {
        AsrEngine::GetInstance()->StopPlayFile();
        m_playing = false;
    }
    if (m_recording) {
        AsrEngine::GetInstance()->Cancel();
        m_recording = false;
    }
    bool ok = Init(request);
    if (!ok) {
        ResetRequest();
        ok = Init(request);
    }
    if (!ok) {
        // There is no engine event behind this report, so it goes out without state_old and
        // state_new.
        NotifyStateChanged(nullptr, 5, QStringLiteral("Init Error"));
    }
    // True means that the request was taken, not that a recording is running; with m_pending set,
    // that begins later.
    return ok;
}

bool AsrEngineManager::Init(const QString& request)
{
    // Must be worked out before m_request is overwritten below, since it compares the new request
    // with the stored one.
    const bool changed = IsIdentityChanged(request);
    if (!changed) {
        // Drops a start or playback still waiting for the engine; otherwise the next state 1 would
        // begin it on top of the recording started below.
        m_pending = 0;
    }
    m_request = Parse(request);
    if (m_request.userId == 0) {
        ResetRequest();
        QZ_LOG(LogLevel::Plain, QStringLiteral("Init Fail : Parse Info"));
        return false;
    }
    if (changed) {
        // The recording is left to onAsrEngineStateEvent, which calls _Start when the engine
        // reports state 1.
        m_pending = 1;
        QZ_LOG(LogLevel::Plain, QStringLiteral("Init Success"));
    } else {
        _Start();
    }
    return true;
}

bool AsrEngineManager::_Start()
{
    QDateTime now;
    TimeUtils::GetInstance()->GetCurrentDataTime(now);
    // User 42, course 7 and book 3 give a name of the form <time>_U42_C7_3.wav, or .aac for sdk
    // type 12. The milliseconds in the time keep quick successive recordings apart.
    const QString name = QStringLiteral("%1_U%2_C%3_%4%5")
                             .arg(now.toString(QStringLiteral("yyyyMMddThhmmss.zzz")))
                             .arg(m_request.userId)
                             .arg(m_request.courseId)
                             .arg(m_request.bookId)
                             .arg(m_sdkType == 12 ? QStringLiteral(".aac") : QStringLiteral(".wav"));
    // The bare name is kept, not the path. Reports return it as "wavfile", and StartPlayWav finds
    // it again in the record folder.
    m_request.wavFile = name;
    const QString folder = RecordFolder();
    if (!Tools::IsExist(folder)) {
        Tools::CreateDir(folder);
    }
    AsrRecordConfig config;
    config.timeoutSec = static_cast<int32_t>(m_request.timeout);
    config.mode = MapMode(m_request.mode);
    config.classId = Decimal(m_request.courseId).toStdString();
    config.text = m_request.text.toStdString();
    config.path = QDir(folder).filePath(name).toStdString();
    // Needed here as well as in StartSpeechGrading, because _Start also runs later from a state
    // event, when a playback may have begun in between.
    AsrEngine::GetInstance()->StopPlayFile();
    const int r = AsrEngine::GetInstance()->Start(config);
    if (r == 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("_Start Success"));
        m_recording = true;
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("_Start Fail : %1").arg(r));
    }
    return r == 0;
}

// On success nothing is reported here: m_recording stays set until a report from an engine event
// clears it. On failure the report with code 7 goes out before the call returns.
bool AsrEngineManager::StopSpeechGrading(const QString& request)
{
    if (!Stop(request)) {
        NotifyStateChanged(nullptr, 7, QStringLiteral("Stop Error"));
        m_recording = false;
        return false;
    }
    return true;
}

bool AsrEngineManager::Stop(const QString& request)
{
    if (m_request.userId == 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Stop Fail : NO Info"));
        return false;
    }
    const QJsonObject object = ParseObject(request);
    qint64 reason = 0;
    // A request without a usable reason is still carried out, as reason 0. So empty text and
    // {"reason": 0} call Stop, {"reason": 1} calls Cancel, and {"reason": 5} is logged and then
    // cancels too.
    if (object.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Stop Fail : Parse Reason"));
    } else if (!ReadNumber(object, QStringLiteral("reason"), &reason)) {
        reason = 0;
    }
    int r = 0;
    if (reason == 0) {
        r = AsrEngine::GetInstance()->Stop();
    } else {
        if (reason != 1) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("Invalid Arguments : %1").arg(reason));
        }
        r = AsrEngine::GetInstance()->Cancel();
    }
    if (r != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Stop Fail : Operate[%1]").arg(r));
        return false;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("Stop Success"));
    return true;
}

bool AsrEngineManager::StartPlayWav(const QString& file)
{
    if (!g_defaultDevicesSet) {
        g_defaultDevicesSet = true;
        AsrEngine::GetInstance()->SetSystemDefaultDev();
    }
    if (m_playing) {
        AsrEngine::GetInstance()->StopPlayFile();
    }
    if (file.isEmpty()) {
        return false;
    }
    QString path = file;
    // A path to an existing file is used as it stands, even outside the record folder. Anything
    // else is treated as a name within that folder, such as the "wavfile" of a report.
    if (!QFileInfo(file).isFile()) {
        path = QDir(RecordFolder()).filePath(file);
        // Only a name below the record folder: no way out of it.
        if (QFileInfo(file).isAbsolute() || file.contains(QStringLiteral("..")) ||
            !QFileInfo(path).isFile()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("no exist:%1").arg(path));
            return false;
        }
    }
    m_playing = true;
    // State 2 is the one reported as "Start Success" for a recording, so playback is refused while
    // it lasts.
    if (m_state == 2) {
        return false;
    }
    if (m_state != 0) {
        AsrEngine::GetInstance()->StopPlayFile();
        QZ_LOG(LogLevel::Plain, QStringLiteral("StartPlayFile:%1").arg(path));
        return AsrEngine::GetInstance()->StartPlayFile(path.toUtf8().constData()) == 0;
    }
    // In state 0 the engine cannot play yet. The path is kept and the state 1 event starts it, so
    // true here means noted, not playing; a later failure is reported with code 10.
    m_playPath = path;
    m_pending = 2;
    InitByPlayWav();
    return true;
}

bool AsrEngineManager::InitByPlayWav()
{
    if (m_request.userId != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Play wav Init Success"));
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Play wav Init Fail : Exist Info"));
    }
    return false;
}

bool AsrEngineManager::StopPlayWav()
{
    m_playing = false;
    const int r = AsrEngine::GetInstance()->StopPlayFile();
    // Sent whatever the engine answered, so a caller waiting for the end of playback is released
    // even if nothing was playing.
    emit FinishPlayWavSignal();
    return r == 0;
}

void AsrEngineManager::StartMergeAVToMp4(const std::string& output, const std::vector<std::string>& audio,
                                         const std::vector<int32_t>& slices,
                                         const std::vector<std::string>& videos)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("StartMergeAVToMp4"));
    // The step runs after this call has returned, so it takes copies of the arguments. It does not
    // capture this, so a queued step may outlive the manager.
    OnMergeThread([output, audio, slices, videos] {
        // Stop and start are one step, so no other queued step can come between them.
        AsrEngine::GetInstance()->StopMergeAVToMp4();
        AsrEngine::GetInstance()->StartMergeAVToMp4(output, audio, slices, videos);
        QZ_LOG(LogLevel::Plain, QStringLiteral("End StartMergeAVToMp4"));
    });
}

void AsrEngineManager::StopMergeAVToMp4()
{
    // Returns before the merge has stopped. A start queued earlier runs first and is then stopped;
    // one queued later is not affected.
    OnMergeThread([] {
        AsrEngine::GetInstance()->StopMergeAVToMp4();
        QZ_LOG(LogLevel::Plain, QStringLiteral("StopMergeAVToMp4"));
    });
}

// ---------------------------------------------------------------- engine events

void AsrEngineManager::onEngineResult(AsrEngineResultEvent* event)
{
    if (event == nullptr) {
        return;
    }
    // The fields are copied by value because the posted call runs after this notification is over,
    // when the event may be gone.
    const ResultEvent copy{event->type, event->code, event->overall, event->result};
    PostToObjectThread(this, [this, copy] { onAsrEngineResultEvent(copy); });
}

void AsrEngineManager::onEngineFilePlayEnded(AsrEngineFilePlayEndedEvent* event)
{
    if (event == nullptr) {
        return;
    }
    PostToObjectThread(this, [this] { onAsrEngineFilePlayEndedEvent(); });
}

void AsrEngineManager::onEngineSoundIntensity(AsrEngineSoundIntensityEvent* /*event*/) {}

void AsrEngineManager::onEngineState(AsrEngineStateEvent* event)
{
    if (event == nullptr) {
        return;
    }
    const StateEvent copy{event->userId, event->classId, event->state_old, event->state_new};
    PostToObjectThread(this, [this, copy] { onAsrEngineStateEvent(copy); });
}

void AsrEngineManager::onEngineMergeEnd(AsrEngineMergeAvToMp4Event* event)
{
    if (event == nullptr) {
        QZ_LOG_FN(QStringLiteral("AsrEngineManager::onASREngineMergeAVToMp4EndEvent"), LogLevel::Plain,
                  QStringLiteral("onASREngineMergeAVToMp4EndEvent args is null "));
        return;
    }
    const MergeEvent copy{event->code, event->outputPath};
    PostToObjectThread(this, [this, copy] { onASREngineMergeAVToMp4EndEvent(copy); });
}

void AsrEngineManager::onAsrEngineStateEvent(const StateEvent& event)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("onAsrEngineStateEvent(%1 -> %2)").arg(event.oldState).arg(event.newState));
    // The engine is shared, so every manager sees every state event and picks out its own here.
    // For user 42 without a course, only an event with user "42" and an empty class id passes.
    if (QString::fromStdString(event.userId) != Decimal(m_request.userId) ||
        QString::fromStdString(event.classId) !=
            (m_request.courseId == 0 ? QString() : Decimal(m_request.courseId))) {
        return;
    }
    // Saved before m_state is replaced; the second switch below needs it to tell which phase
    // failed.
    m_previousState = m_state;
    m_state = event.newState;
    switch (event.newState) {
    case 0:
    case 3:
    case 4:
        return;
    case 1:
        if (m_pending == 1) {
            // Once: the engine is ready again after every grading, and that
            // must not start a recording nobody asked for.
            m_pending = 0;
            if (!_Start()) {
                NotifyStateChanged(&event, 6, QStringLiteral("Start Error"));
            }
        } else if (m_pending == 2) {
            AsrEngine::GetInstance()->StopPlayFile();
            if (AsrEngine::GetInstance()->StartPlayFile(m_playPath.toUtf8().constData()) != 0) {
                NotifyStateChanged(&event, 10, QStringLiteral("PlayWav Error"));
            }
        }
        return;
    case 2:
        NotifyStateChanged(&event, 0, QStringLiteral("Start Success"));
        return;
    // With the request gone and the state at 0, the next grading counts as a changed identity and
    // the next playback waits; both then begin on state 1.
    case 5:
        ResetRequest();
        m_state = 0;
        m_previousState = 0;
        return;
    // A state outside 0 to 5 is taken as a failure, named after the state before it: a 9 after
    // state 1 reports code 6, "Start Error", and a 9 after state 2 reports code 7.
    default:
        break;
    }
    switch (m_previousState) {
    case 0:
        NotifyStateChanged(&event, 5, QStringLiteral("Init Error"));
        break;
    case 1:
        NotifyStateChanged(&event, 6, QStringLiteral("Start Error"));
        break;
    case 2:
        NotifyStateChanged(&event, 7, QStringLiteral("Stop/Cancel Error"));
        break;
    case 3:
    case 4:
        NotifyStateChanged(&event, 8, QStringLiteral("UnInit Error(Stop/Cancel)"));
        break;
    default:
        NotifyStateChanged(&event, 9, QStringLiteral("Unknown Error"));
        break;
    }
}

// The JSON carries the code as a string, "5", while the signal carries it as a number. A null
// event leaves the two state fields out.
void AsrEngineManager::NotifyStateChanged(const StateEvent* event, int code, const QString& message)
{
    QJsonObject report;
    report.insert(QStringLiteral("code"), QString::number(code));
    report.insert(QStringLiteral("message"), message);
    report.insert(QStringLiteral("cbtype"), QStringLiteral("statechanged"));
    if (event != nullptr) {
        report.insert(QStringLiteral("state_old"), QString::number(event->oldState));
        report.insert(QStringLiteral("state_new"), QString::number(event->newState));
    }
    // Without a fully parsed request there is nothing to hand back, so info, wavfile and
    // otherInfor are left out together.
    const QJsonDocument info = jsontext::Parse(m_request.info.toUtf8());
    if (info.isObject()) {
        report.insert(QStringLiteral("info"), info.object());
        report.insert(QStringLiteral("wavfile"), m_request.wavFile);
        const QJsonDocument other = jsontext::Parse(m_request.otherInfo.toUtf8());
        if (other.isObject()) {
            report.insert(QStringLiteral("otherInfor"), other.object());
        }
    }
    m_recording = false;
    emit FinishedSpeechGradingSignal(code, Compact(report));
}

void AsrEngineManager::onAsrEngineResultEvent(const ResultEvent& event)
{
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("(code:%1, overall:%2, type:%3)").arg(event.code).arg(event.overall).arg(event.type));
    QJsonObject report;
    // The outer code is folded to "0" or "4" and the engine's own code goes into the inner result:
    // an engine code of 12 gives "4" outside and "12" inside. The signal's number is 0 either way,
    // so listeners must read the JSON to see a failure.
    report.insert(QStringLiteral("code"), event.code == 0 ? QStringLiteral("0") : QStringLiteral("4"));
    report.insert(QStringLiteral("message"),
                  event.code == 0 ? QStringLiteral("success") : QStringLiteral("ASR Engine Error"));
    report.insert(QStringLiteral("cbtype"), QStringLiteral("speechresult"));
    const QJsonDocument info = jsontext::Parse(m_request.info.toUtf8());
    if (info.isObject()) {
        QJsonObject inner;
        inner.insert(QStringLiteral("code"), QString::number(event.code));
        inner.insert(QStringLiteral("type"), QString::number(MapEngineKind(event.type)));
        inner.insert(QStringLiteral("overall"), QString::number(event.overall));
        const QString text = QString::fromStdString(event.result);
        const QJsonDocument parsed = jsontext::Parse(text.toUtf8());
        // A result that is a JSON object is nested as an object, so {"a":1} can be read directly.
        // Other text, an array such as [1] included, is passed on as a string.
        if (text.isEmpty()) {
            inner.insert(QStringLiteral("result"), QString());
        } else if (parsed.isObject()) {
            inner.insert(QStringLiteral("result"), parsed.object());
        } else {
            inner.insert(QStringLiteral("result"), text);
        }
        report.insert(QStringLiteral("result"), inner);
        report.insert(QStringLiteral("info"), info.object());
        report.insert(QStringLiteral("wavfile"), m_request.wavFile);
        const QJsonDocument other = jsontext::Parse(m_request.otherInfo.toUtf8());
        if (other.isObject()) {
            report.insert(QStringLiteral("otherInfor"), other.object());
        }
    }
    m_recording = false;
    emit FinishedSpeechGradingSignal(0, Compact(report));
}

void AsrEngineManager::onAsrEngineFilePlayEndedEvent()
{
    // Cleared before the signal, so a listener that starts the next file from its handler does not
    // first stop one that has already ended.
    m_playing = false;
    emit FinishPlayWavSignal();
}

void AsrEngineManager::onASREngineMergeAVToMp4EndEvent(const MergeEvent& event)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("(onASREngineMergeAVToMp4EndEvent code:%1, ouputPath:%2)")
                                .arg(event.code)
                                .arg(QString::fromLocal8Bit(event.outputPath.c_str())));
    QJsonObject report;
    // As with grading results, any failure becomes "4" in the JSON while the signal's own number
    // stays 0.
    report.insert(QStringLiteral("code"), event.code == 0 ? QStringLiteral("0") : QStringLiteral("4"));
    report.insert(QStringLiteral("outputPath"), QString::fromLocal8Bit(event.outputPath.c_str()));
    emit FinishedVideoMerge(0, Compact(report));
}
