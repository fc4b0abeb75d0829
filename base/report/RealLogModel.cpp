/*
 * Collects facts about the user, room, device and application and sends each log record wrapped in
 * a JSON envelope that carries them. Init gathers the machine's facts and starts a worker;
 * SendTextLog stamps a record and queues it there, and the worker builds the envelope and hands it
 * to the sender set from outside. m_sendLock guards the on/off state, the worker and the
 * callbacks, m_dataLock the facts. Where both are held, m_sendLock is taken first, and the sender
 * and the listener are called with neither held. UnInit gives the worker away, after which records
 * are refused until the next Init.
 */
#include "report/RealLogModel.h"

#include "common/AppPaths.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "thread/ThreadEnds.h"
#include "thread/ThreadTask.h"
#include "utils/DiskQueue.h"
#include "utils/MachineInfo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <mutex>

namespace {

// Also part of the hashed text in MakeDeviceOnlyId: another value here gives every machine a new
// device id.
const char* const kProduct = "Tavlo";
const char* const kDefaultAppId = "1";
const char* const kDefaultAppVersion = TAVLO_PRODUCT_VERSION;
constexpr int kEndMs = 30000;

// Without a machine id the device still needs a stable id: a random seed
// kept in the user's product folder stands in for it.
QByteArray FallbackMachineSeed()
{
    const QString path = AppPaths::UserDataDir() + "/device_seed";
    QByteArray kept;
    if (diskqueue::Read(path, &kept)) {
        // Cut to 128 bytes and trimmed, so an oversized file or a trailing newline does no harm;
        // the 36-character UUID written below comes back unchanged. A file with nothing but blanks
        // counts as missing and gets a new seed.
        const QByteArray seed = kept.left(128).trimmed();
        if (!seed.isEmpty()) {
            return seed;
        }
    }
    const QByteArray seed = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    AppPaths::EnsureDir(AppPaths::UserDataDir());
    // Through the disk writer; a read after it finds it already.
    diskqueue::Replace(path, seed);
    return seed;
}

} // namespace

RealLogModel* RealLogModel::GetInstance()
{
    // Never destroyed: the main program stops it with UnInit, and a static
    // destructor would run after Qt is gone.
    static RealLogModel* instance = new RealLogModel;
    return instance;
}

RealLogModel::RealLogModel() : m_appId(QString::fromLatin1(kDefaultAppId))
{
    // Read once, when the instance is made: the application's version must be set before the first
    // GetInstance, or the built-in one stays until SetAppInfo.
    const QString version = QCoreApplication::applicationVersion();
    m_appVersion = version.isEmpty() ? QString::fromLatin1(kDefaultAppVersion) : version;
}

RealLogModel::~RealLogModel()
{
    // UnInit comes first because it hands the worker to the thread ends, which Finish then brings
    // to an end. The queued tasks hold a plain pointer to this object.
    UnInit();
    // Only tests destroy one (the program's is never destroyed): the
    // records its worker still sends use it.
    threadends::Finish(kEndMs);
}

// First 32 of the 64 hex digits of a SHA-256 over product name, ':' and machine id. The same
// machine id gives the same device id on every start, and the raw machine id itself is not sent.
QString RealLogModel::MakeDeviceOnlyId(const QByteArray& machineId)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(kProduct) + ':' + machineId, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32));
}

// Time at UTC+8, whatever zone the machine is set to, with milliseconds dropped: 1999 gives
// "1970-01-01 08:00:01".
QString RealLogModel::LogTimeText(quint64 timeMs)
{
    const QDateTime utc8 =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(timeMs / 1000), Qt::OffsetFromUTC, 8 * 3600);
    return utc8.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Every fact is read into a local first and stored under one short lock, so readers do not wait
// for the machine queries and never see half of a new set. Init calls it on each start, so
// processor, memory, graphic chip and system values given earlier through SetDeviceInfo are
// overwritten, while display, language, graphic memory and disk space stay.
void RealLogModel::GatherMachineFacts()
{
    QByteArray machineId = MachineInfo::MachineId();
    if (machineId.isEmpty()) {
        QZ_LOG_FN("RealLogModel::Init", LogLevel::Warning, "no machine id, using a stored seed");
        machineId = FallbackMachineSeed();
    }
    const QString deviceId = MakeDeviceOnlyId(machineId);
    const QString processName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qint64 processId = QCoreApplication::applicationPid();
    const QString cpuModel = MachineInfo::CpuModel();
    const int cpuCores = MachineInfo::CpuCores();
    const int cpuFreq = MachineInfo::CpuFreqMHz();
    const int memory = MachineInfo::MemoryMiB();
    const QString host = MachineInfo::HostName();
    const QString chip = MachineInfo::GraphicChip();
    const QString arch = MachineInfo::OsArch();
    const QString os = MachineInfo::OsName();
    const QString osVersion = MachineInfo::OsVersion();

    std::lock_guard<std::mutex> lock(m_dataLock);
    m_deviceId = deviceId;
    m_processName = processName;
    m_processId = processId;
    m_cpuModel = cpuModel;
    m_cpuCores = cpuCores;
    m_cpuFreq = cpuFreq;
    m_memory = memory;
    m_deviceName = host;
    m_graphicChip = chip;
    m_osArch = arch;
    m_os = os;
    m_osVersion = osVersion;
}

void RealLogModel::Init()
{
    std::lock_guard lock(m_sendLock);
    // A second Init without an UnInit between does nothing; after UnInit it gathers the facts
    // again and makes a new worker.
    if (m_enabled) {
        return;
    }
    GatherMachineFacts();
    m_worker = std::make_shared<ThreadTask>(QStringLiteral("sendElkLog"));
    m_enabled = true;
    // GetNewDeviceOnlyId takes m_dataLock, which GatherMachineFacts has released by now.
    QZ_LOG(LogLevel::Info, QStringLiteral("device id %1").arg(GetNewDeviceOnlyId()));
}

void RealLogModel::UnInit()
{
    std::shared_ptr<ThreadTask> worker;
    {
        std::lock_guard lock(m_sendLock);
        if (!m_enabled) {
            return;
        }
        m_enabled = false;
        // Moved out under the lock, so only one of two concurrent calls gets the worker and later
        // sends find none.
        worker = std::move(m_worker);
    }
    // The main window's end runs on the interface thread: the records
    // queued before are still sent, and the worker ends, on the thread ends'
    // thread (outside the lock: a record being sent may call back into us).
    threadends::Retire(std::move(worker), true);
}

bool RealLogModel::IsInit() const
{
    std::lock_guard lock(m_sendLock);
    return m_enabled;
}

// AsyncSend fetches the sender anew for each record, so a change also applies to records already
// queued. With an empty sender, records are counted as dropped.
void RealLogModel::SetTextLogSender(TextLogSender sender)
{
    std::lock_guard lock(m_sendLock);
    m_sender = std::move(sender);
}

// Called by later SetUser calls, on the caller's thread; a user set before is not reported to a
// new listener.
void RealLogModel::SetUserListener(UserListener listener)
{
    std::lock_guard lock(m_sendLock);
    m_userListener = std::move(listener);
}

// Before Init nothing is stored and the listener is not called. It is called on every successful
// SetUser, also when the uid is the same as before.
bool RealLogModel::SetUser(quint64 uid, int teaGroup, int userGroup, const QString& userName)
{
    UserListener listener;
    {
        std::lock_guard lock(m_sendLock);
        if (!m_enabled || !m_worker) {
            QZ_LOG(LogLevel::Plain, "b_init false");
            return false;
        }
        m_uid = uid;
        m_teaGroup = teaGroup;
        m_userGroup = userGroup;
        {
            // The name is text and needs the data lock, since MakeLogJson reads it on the worker;
            // the ids beside it are read there with load() and no lock.
            std::lock_guard<std::mutex> data(m_dataLock);
            m_userName = userName;
        }
        listener = m_userListener;
    }
    // Called on a copy after the lock is released, so the listener may call back into this object,
    // for example SetRoom.
    if (listener) {
        listener(uid);
    }
    return true;
}

bool RealLogModel::SetRoom(quint64 roomId)
{
    std::lock_guard lock(m_sendLock);
    if (!m_enabled) {
        return false;
    }
    m_roomId = roomId;
    return true;
}

// Like the other setters of plain facts below, it does not ask whether Init has run; the value
// shows in each envelope built from now on, records already queued included.
void RealLogModel::SetLogId(const QString& logId)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_logId = logId;
}

void RealLogModel::SetClientIp(const QString& ip)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_clientIp = ip;
}

void RealLogModel::SetAppInfo(const QString& appId, const QString& appVersion)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_appId = appId;
    m_appVersion = appVersion;
}

// The texts are read in the local 8-bit encoding, unlike the name and key of SendTextLog, which
// are UTF-8. All values change under one lock, so no envelope mixes old and new ones.
void RealLogModel::SetDeviceInfo(int cpuCores, int cpuFreq, const char* cpuModel, int displayWidth,
                                 int displayHeight, const char* language, const char* graphicChip,
                                 int graphicMemory, int memory, const char* os, const char* osArch,
                                 const char* osVersion, quint64 diskFreeSpace)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_cpuCores = cpuCores;
    m_cpuFreq = cpuFreq;
    m_cpuModel = QString::fromLocal8Bit(cpuModel);
    m_displayWidth = displayWidth;
    m_displayHeight = displayHeight;
    m_language = QString::fromLocal8Bit(language);
    m_graphicChip = QString::fromLocal8Bit(graphicChip);
    m_graphicMemory = graphicMemory;
    m_memory = memory;
    m_os = QString::fromLocal8Bit(os);
    m_osArch = QString::fromLocal8Bit(osArch);
    m_osVersion = QString::fromLocal8Bit(osVersion);
    m_diskFreeSpace = diskFreeSpace;
}

// The four readings are one sample and are stored together, so an envelope never pairs values of
// two samples.
void RealLogModel::SetDeviceDynamicInfo(double appCpu, double sysCpu, double appMemory, double sysMemory)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_appCpu = appCpu;
    m_sysCpu = sysCpu;
    m_appMemory = appMemory;
    m_sysMemory = sysMemory;
}

// True means queued, not sent: a record may still be dropped when no sender is set. It is false
// before Init, after UnInit and for a null name or key.
bool RealLogModel::SendTextLog(const char* name, const char* key, const QString& text, bool important)
{
    std::shared_ptr<ThreadTask> worker;
    {
        std::lock_guard lock(m_sendLock);
        if (!m_enabled || !m_worker) {
            QZ_LOG(LogLevel::Plain, "b_init false");
            return false;
        }
        // The shared pointer keeps the worker alive for the AddTask below even when UnInit takes
        // the member away in between.
        worker = m_worker;
    }
    if (name == nullptr || key == nullptr) {
        return false;
    }
    // Taken here and not on the worker, so log_time tells when the record was made however long it
    // waits. User, room and device facts are those of the moment the envelope is built.
    const quint64 timeMs = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
    const int logType = important ? 1 : 2;
    // Copied into strings because the caller's pointers may be gone when the worker runs the task.
    const QString nameText = QString::fromUtf8(name);
    const QString keyText = QString::fromUtf8(key);
    // Queued outside the lock: on the worker itself AddTask runs inline.
    worker->AddTask(QStringLiteral("PostTextAsync"), [this, logType, timeMs, nameText, keyText, text]() {
        AsyncSend(logType, timeMs, nameText, keyText, text);
    });
    return true;
}

bool RealLogModel::SendRTLog(const char* name, const char* key, const KVDict& dict, bool important)
{
    return SendTextLog(name, key, dict.ToJson(), important);
}

void RealLogModel::AsyncSend(int logType, quint64 timeMs, const QString& name, const QString& key,
                             const QString& text)
{
    // Built before m_sendLock is taken: MakeLogJson locks m_dataLock, and so the two are not
    // nested here.
    const QString envelope = MakeLogJson(timeMs, name, key, text);
    TextLogSender sender;
    {
        std::lock_guard lock(m_sendLock);
        sender = m_sender;
    }
    if (!sender) {
        ++m_dropped;
        return;
    }
    // Runs on a copy with no lock held, so a slow sender does not hold up callers of SendTextLog
    // and may itself call back into this object.
    sender(logType, envelope);
}

QString RealLogModel::MakeLogJson(quint64 timeMs, const QString& name, const QString& key,
                                  const QString& text) const
{
    // Each id is loaded once, so the whole id and its parts in one envelope agree even when
    // SetUser or SetRoom runs meanwhile.
    const quint64 uid = m_uid.load();
    const quint64 room = m_roomId.load();
    // An id carries a one-byte kind above its low 56 bits. Room 144115188075855877 is 2 * 2^56 +
    // 5, so style is "2" and courseid is "5"; the uid splits into role and userid in the same way.
    constexpr quint64 kLow56 = (quint64(1) << 56) - 1;
    // Numbers travel as decimal strings: a JSON reader that uses doubles would round ids above
    // 2^53. A double is written with six significant digits, so 12.3456789 becomes "12.3457".
    const auto num = [](auto value) { return QString::number(value); };

    QJsonObject envelope;
    // A text that is not a JSON object still travels, as a string, so the
    // record's name, user and time are not lost with it.
    const QJsonDocument parsed = jsontext::Parse(text.toUtf8());
    if (parsed.isObject()) {
        // Inserted first, so the fixed fields win: a key named "uid" would be replaced by the
        // envelope's own value.
        envelope.insert(key, parsed.object());
    } else {
        envelope.insert(key, text);
    }

    // Locked only after the text is parsed, so a long text does not hold up the setters.
    std::lock_guard<std::mutex> lock(m_dataLock);
    envelope.insert("application_id", m_appId);
    envelope.insert("app_version", m_appVersion);
    envelope.insert("cid", num(room));
    envelope.insert("courseid", num(room & kLow56));
    envelope.insert("style", num(room >> 56));
    envelope.insert("device_id", m_deviceId);
    envelope.insert("new_device_id", m_deviceId);
    envelope.insert("log_time", LogTimeText(timeMs));
    envelope.insert("log_timestamp", num(timeMs));
    envelope.insert("product_group", "linux");
    envelope.insert("product_shortname", kProduct);
    envelope.insert("uid", num(uid));
    envelope.insert("userid", num(uid & kLow56));
    envelope.insert("role", num(uid >> 56));
    envelope.insert("tea_group", num(m_teaGroup.load()));
    envelope.insert("user_group", num(m_userGroup.load()));
    envelope.insert("user_name", m_userName);
    envelope.insert("logId", m_logId);
    envelope.insert("client_ip", m_clientIp);
    envelope.insert("process_name", m_processName);
    envelope.insert("process_id", num(m_processId));
    envelope.insert("device_name", m_deviceName);
    envelope.insert("device_cpu_cores", num(m_cpuCores));
    envelope.insert("device_cpu_freq", num(m_cpuFreq));
    envelope.insert("device_cpu_model", m_cpuModel);
    envelope.insert("device_display_width", num(m_displayWidth));
    envelope.insert("device_display_height", num(m_displayHeight));
    envelope.insert("device_language", m_language);
    envelope.insert("device_graphic_chip", m_graphicChip);
    envelope.insert("device_memory", num(m_memory));
    envelope.insert("device_graphic_memory", num(m_graphicMemory));
    envelope.insert("device_os", m_os);
    envelope.insert("device_os_arch", m_osArch);
    envelope.insert("device_os_version", m_osVersion);
    envelope.insert("device_system_disk_freespace", num(m_diskFreeSpace));
    envelope.insert("app_cpu_usage", num(m_appCpu));
    envelope.insert("device_cpu_usage", num(m_sysCpu));
    envelope.insert("app_memory_usage", num(m_appMemory));
    envelope.insert("device_memory_usage", num(m_sysMemory));
    // The record's name goes in here; the number 1 or 2 for its importance is not in the envelope
    // but goes to the sender beside it.
    envelope.insert("log_type", name);
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

// Empty until Init has gathered the facts. Like the getters below, it returns a copy, since a
// reference would outlive the lock.
QString RealLogModel::GetNewDeviceOnlyId() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_deviceId;
}

QString RealLogModel::GetGetCpuName() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_cpuModel;
}

QString RealLogModel::GetMemory() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    // A size of 0 or less means it is not known and gives an empty string instead of "0".
    return m_memory > 0 ? QString::number(m_memory) : QString();
}

int RealLogModel::GetCpuCores() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_cpuCores;
}

int RealLogModel::GetCpuFreq() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_cpuFreq;
}

// The host name from GatherMachineFacts; SetDeviceInfo does not change it.
QString RealLogModel::GetDeviceName() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_deviceName;
}

QString RealLogModel::GetGraphicChip() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_graphicChip;
}

QString RealLogModel::GetDeviceOsArch() const
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_osArch;
}
