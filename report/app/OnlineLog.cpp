/*
 * Builds statistics records as text and hands them to the message-queue sender. Callers first fill
 * a shared set of values (client, user, class, start times) through SetValue; each Log method then
 * takes a copy of that set, formats it with its own arguments into one record, and passes the
 * record to Send, which encodes and posts it. The order of calls matters, because a record carries
 * just what was stored before it: login stores the account, entering a class stores the class id
 * and time, and later records reuse them. One mutex guards the process-wide instance and its
 * settings, another the values and the sender of an instance.
 */
#include "OnlineLog.h"

#include "http/HttpSettings.h"
#include "log/LogManager.h"

#include <QByteArray>
#include <QDateTime>
#include <cstdarg>
#include <cstdio>

namespace qzreport {

namespace {

// Formats in two passes: the first measures the text, the second writes it into a string of
// exactly that size. A formatting error or an empty result gives an empty string. The attribute
// lets the compiler check the arguments against the format, which matters with the long field
// lists below.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves args fresh
    // for the writing pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) {
        // The size passed is one more than the string's length because vsnprintf counts the
        // terminating zero; with the bare length the last character would be cut off.
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

// Epoch seconds narrowed to 32 bits, the type of the stored times and of the %d fields that print
// them.
int32_t NowSeconds()
{
    return int32_t(QDateTime::currentSecsSinceEpoch());
}

// Guards both g_instance and g_settings, so an instance is never built from half-assigned
// settings.
std::mutex g_instanceLock;
CALiYunLog* g_instance = nullptr;
ReportSettings g_settings;

} // namespace

// The CA bundle path is read at the time of the call. Sender calls this once per instance, so the
// path has to be set before the first record goes out.
mq::MqSettings MqSettingsOf(const ReportSettings& settings)
{
    mq::MqSettings out;
    out.url = settings.mqUrl;
    out.accessKey = settings.mqAccessKey;
    out.secretKey = settings.mqSecretKey;
    out.caBundle = HttpSettings::CaBundlePath();
    out.log = [](const QString& line) { QZ_LOG(LogLevel::Plain, line); };
    return out;
}

// Has no effect on an instance that already exists, since the constructor took its own copy. New
// settings apply after ReleaseInstance and the next GetInstance(true).
void CALiYunLog::SetSettings(const ReportSettings& settings)
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    g_settings = settings;
}

// Returns null when nothing has been created and create is false. The lock covers the lookup and
// creation, not the caller's later use of the pointer.
CALiYunLog* CALiYunLog::GetInstance(bool create)
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance == nullptr && create) {
        g_instance = new CALiYunLog(g_settings);
    }
    return g_instance;
}

// Pointers obtained earlier from GetInstance dangle after this, so their users must have finished.
// Calling it without an instance is harmless, as deleting null does nothing.
void CALiYunLog::ReleaseInstance()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

CALiYunLog::CALiYunLog(ReportSettings settings) : m_settings(std::move(settings)) {}

CALiYunLog::~CALiYunLog() = default;

// Creates the sender on first use and keeps it for the life of the instance, which owns it. This
// takes m_lock, which is not recursive, so it must not be called with that lock held; the same
// holds for Snapshot.
CAliyunLogSocket* CALiYunLog::Sender()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_sender) {
        m_sender = std::make_unique<CAliyunLogSocket>(MqSettingsOf(m_settings));
    }
    return m_sender.get();
}

// The copy lets a record be formatted without the lock and with values that belong together, and
// it keeps the c_str() pointers valid while Fmt runs.
CALiYunLog::Values CALiYunLog::Snapshot()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_values;
}

// The lock is taken anew for each entry, not once for the whole map; holding it here would
// deadlock in SetValue.
void CALiYunLog::SetValues(const std::map<int, std::string>& values)
{
    for (const auto& [type, text] : values) {
        SetValue(type, text);
    }
}

void CALiYunLog::SetValue(int type, const std::string& text)
{
    // Keeps the text up to its first zero byte. Without one, find returns npos and substr keeps
    // everything.
    const std::string value = text.substr(0, text.find('\0'));
    std::lock_guard<std::mutex> g(m_lock);
    Values& v = m_values;
    switch (type) {
    case 0:
        v.clientId = value;
        break;
    case 2:
        v.os = value;
        break;
    case 3:
        v.mac = value;
        break;
    case 4:
        v.cpu = value;
        break;
    case 5:
        v.userLanguage = value;
        break;
    case 6:
        v.graphics = value;
        break;
    case 7:
        v.memory = value;
        break;
    case 8:
        v.clientType = value;
        break;
    case 9:
        v.clientLanguage = value;
        break;
    case 10:
        v.version = value;
        break;
    case 11:
        v.uid = value;
        break;
    case 12:
        v.role = value;
        break;
    case 13:
        v.area = value;
        break;
    // Types 15 and 16 ignore the text and stamp the current time instead.
    case 15:
        v.targetTime = NowSeconds();
        break;
    case 16:
        v.classTime = NowSeconds();
        break;
    // Other numbers, 1 and 14 among them, change nothing. The account and the class id are not set
    // here but by LogLogin, LogEnterClass and LogLeaveClass.
    default:
        break;
    }
}

// Percent-encodes every byte except ASCII letters, digits and * - . _ so a space becomes %20, not
// a plus sign. For example "a=1&b" becomes "a%3D1%26b".
std::string CALiYunLog::UrlEncode(const std::string& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    // The bytes must be unsigned: a signed char above 127 would be negative and c >> 4 would index
    // outside kHex. Byte 0xC3 gives 12 and 3, hence "%C3".
    for (const unsigned char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
            c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Encoding covers the whole record, its separators included, so callers pass plain text and must
// not encode it beforehand.
void CALiYunLog::Send(const std::string& record, bool queued)
{
    Sender()->Post(UrlEncode(record), queued);
}

void CALiYunLog::LogOperate(int operateType, int)
{
    // Operation 1 starts a new target time before the snapshot is taken, so its own record and the
    // later ones that carry Target_key share the new value.
    if (operateType == 1) {
        std::lock_guard<std::mutex> g(m_lock);
        m_values.targetTime = NowSeconds();
    }
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&OS=%s&Version=%s&Ul=%s&C_ul=%s&Client_type=%s&Operate_type=%d&Target_"
             "key=%d",
             0, v.clientId.c_str(), v.os.c_str(), v.version.c_str(), "", v.clientLanguage.c_str(),
             v.clientType.c_str(), operateType, v.targetTime),
         operateType != 1000);
}

// Stores the account for later records before sending its own.
void CALiYunLog::LogLogin(int result, int resultCode, const std::string& account, int flag)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_values.account = account;
    }
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&Account=%s&Server=%d&Login_type=%d&Target_key=%d&Result=%d&Rlt_code=%"
             "d&"
             "Client_type=%s",
             1, v.clientId.c_str(), v.account.c_str(), 0, flag != 0 ? 3 : 0, v.targetTime, result, resultCode,
             v.clientType.c_str()),
         true);
}

// Shares table 1 with LogLogin but sends Server=1 and adds the uid. The account is the one the
// last LogLogin stored.
void CALiYunLog::LogServerLogin(int result, int resultCode, char flag)
{
    const Values v = Snapshot();
    Send(
        Fmt("&Table_id=%d&Client_id=%s&Account=%s&Uid=%s&Server=%d\t\t&Login_type=%d&Target_key=%d&Result=%d&"
            "Rlt_code=%d&Client_type=%s",
            1, v.clientId.c_str(), v.account.c_str(), v.uid.c_str(), 1, flag != 0 ? 1 : 0, v.targetTime,
            result, resultCode, v.clientType.c_str()),
        true);
}

// The class id is cast because %lld needs a long long, while int64_t is plain long on 64-bit
// Linux.
void CALiYunLog::LogNetStatus(int netStatus)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&Account=%s&Uid=%s&Server=%d&Net_Status=%d&Target_key=%d&Cid=%lld&"
             "Client_type=%s",
             3, v.clientId.c_str(), v.account.c_str(), v.uid.c_str(), 1, netStatus, v.targetTime,
             (long long)v.classId, v.clientType.c_str()),
         true);
}

void CALiYunLog::LogRequest(int interfaceNumber, int cost, const std::string& url, int resultCode,
                            int64_t dataSize)
{
    if (url.empty()) {
        return;
    }
    // Interfaces 1 and 9 report server 0, and 10 and 11 report server 1. Others report the URL's
    // text from its eleventh character up to the next slash, or to the end without one; a URL of
    // ten characters or fewer leaves the field empty.
    std::string server;
    if (interfaceNumber == 1 || interfaceNumber == 9) {
        server = "0";
    } else if (interfaceNumber == 10 || interfaceNumber == 11) {
        server = "1";
    } else if (url.size() > 10) {
        const std::string rest = url.substr(10);
        server = rest.substr(0, rest.find('/'));
    }
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Uid=%s&Url='%s'&Cost=%d&Server=%s&Interface=%d&Target_key=%d&Rlt_code=%d&Data_"
             "size=%lld&"
             "Area=%s&Role=%s&version=%s&Client_type=%s",
             2, v.uid.c_str(), url.c_str(), cost, server.c_str(), interfaceNumber, v.targetTime, resultCode,
             (long long)dataSize, v.area.c_str(), v.role.c_str(), v.version.c_str(), v.clientType.c_str()),
         true);
}

void CALiYunLog::LogDeviceInfo()
{
    const Values v = Snapshot();
    Send(
        Fmt("&Table_id=%d&Client_id=%s&uid=%s&OS=%s&MAC=%s&CPU=%s&Graphics=%s&Memory=%s&Ul=%s&Client_type=%s",
            9, v.clientId.c_str(), v.uid.c_str(), v.os.c_str(), v.mac.c_str(), v.cpu.c_str(),
            v.graphics.c_str(), v.memory.c_str(), v.userLanguage.c_str(), v.clientType.c_str()),
        true);
}

void CALiYunLog::LogModule(const std::string& module, int pull)
{
    const Values v = Snapshot();
    Send(
        Fmt("&Table_id=%d&Client_id=%s&OS=%s&Version=%s&Client_type=%s&Account=%s\t\t&Uid=%s&Role=%s&Pull=%d&"
            "Class_key=%d&Module=%s&Target_key=%d&Cid=%lld",
            11, v.clientId.c_str(), v.os.c_str(), v.version.c_str(), v.clientType.c_str(), v.account.c_str(),
            v.uid.c_str(), v.role.c_str(), pull, v.classTime, module.c_str(), v.targetTime,
            (long long)v.classId),
        false);
}

// Class_key is sent as 0 outside a class. The test on classId is needed because LogLeaveClass
// clears the id but leaves classTime standing.
void CALiYunLog::LogUserParam(int param, const std::string& paramText, const std::string& extra)
{
    const Values v = Snapshot();
    Send(
        Fmt("&Table_id=%d&Cid=%lld&Uid=%s&User_param=%d&Param_str=%s&Target_key=%d&Class_key=%d&Ext_Param=%s&"
            "Client_type=%s",
            18, (long long)v.classId, v.uid.c_str(), param, paramText.c_str(), v.targetTime,
            v.classId != 0 ? v.classTime : 0, extra.c_str(), v.clientType.c_str()),
        true);
}

void CALiYunLog::LogUserData(int data, const std::string& dataText, const std::string& extra)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Cid=%lld&Uid=%s&User_data=%d&Data_str=%s&Target_key=%d&Class_key=%d&Ext_Data=%s&"
             "Client_type=%s",
             17, (long long)v.classId, v.uid.c_str(), data, dataText.c_str(), v.targetTime,
             v.classId != 0 ? v.classTime : 0, extra.c_str(), v.clientType.c_str()),
         true);
}

void CALiYunLog::LogUserOperate(int operation, int status, int resultCode)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Cid=%lld&Uid=%s&User_oper=%d&Status=%d&Target_key=%d&Class_key=%d&Rlt_code=%d&"
             "Client_type=%s",
             15, (long long)v.classId, v.uid.c_str(), operation, status, v.targetTime,
             v.classId != 0 ? v.classTime : 0, resultCode, v.clientType.c_str()),
         true);
}

// Time and id change under one lock, so no snapshot pairs the new class with the old time. Both
// are stored before step 0 is sent, so that record already carries them.
void CALiYunLog::LogEnterClass(int64_t classId, int result, int resultCode)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_values.classTime = NowSeconds();
        m_values.classId = classId;
    }
    LogClassStep(0, result, resultCode);
}

void CALiYunLog::LogSdkSwitch(int from, int to, int switchType, int switchStatus)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Cid=%lld&Uid=%s&From_sdk=%d&To_sdk=%d&Target_key=%d&Class_key=%d&Switch_type=%d&"
             "Switch_status=%d&Client_type=%s",
             6, (long long)v.classId, v.uid.c_str(), from, to, v.targetTime, v.classId != 0 ? v.classTime : 0,
             switchType, switchStatus, v.clientType.c_str()),
         true);
}

// Sends classTime without testing classId, unlike LogUserParam. LogEnterClass uses step 0 and
// LogLeaveClass step 100.
void CALiYunLog::LogClassStep(int stepId, int result, int resultCode)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Cid=%lld&Uid=%s&StepID=%d&Target_key=%d&Result=%d&Rlt_code=%d&Class_key=%d&"
             "Client_type=%s",
             4, (long long)v.classId, v.uid.c_str(), stepId, v.targetTime, result, resultCode, v.classTime,
             v.clientType.c_str()),
         true);
}

void CALiYunLog::LogUrlLoad(int cost, int hit, const std::string& url, int resultCode, int64_t fileSize)
{
    if (url.empty()) {
        return;
    }
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Cid=%lld&Uid=%s&Url='%s'&Hit=%d&Cost=%ld&Target_key=%d&filesize=%lld&version=%s&"
             "Rlt_code=%ld&Client_type=%s",
             5, (long long)v.classId, v.uid.c_str(), url.c_str(), hit, long(cost), v.targetTime,
             (long long)fileSize, v.version.c_str(), long(resultCode), v.clientType.c_str()),
         true);
}

void CALiYunLog::LogDeviceStatus(int deviceType, int status)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Cid=%lld&Uid=%s&Device_type=%d&Status=%d&Class_key=%d&Client_type=%s", 7,
             (long long)v.classId, v.uid.c_str(), deviceType, status, v.classTime, v.clientType.c_str()),
         true);
}

void CALiYunLog::LogDeviceEvent(int deviceType, int deviceStatus, const std::string& ssoToken,
                                const std::string& content)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&Version=%s&C_ul=%s&Cid=%lld&Device_type=%d\t&Device_status=%d&Sso_"
             "token=%s&"
             "Content=%s&Uid=%s&Role=%s&Class_key=%d&Client_type=%s",
             14, v.clientId.c_str(), v.version.c_str(), v.clientLanguage.c_str(), (long long)v.classId,
             deviceType, deviceStatus, ssoToken.c_str(), content.c_str(), v.uid.c_str(), v.role.c_str(),
             v.classTime, v.clientType.c_str()),
         true);
}

void CALiYunLog::LogPacket(int interval, int packetCount)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&Version=%s&C_ul=%s&Cid=%lld&Intervial=%d\t&Packet_Num=%d&Uid=%s&Role="
             "%s&"
             "Class_key=%d&Client_type=%s",
             16, v.clientId.c_str(), v.version.c_str(), v.clientLanguage.c_str(), (long long)v.classId,
             interval, packetCount, v.uid.c_str(), v.role.c_str(), v.classTime, v.clientType.c_str()),
         true);
}

// The id is cleared first, so the step 100 record goes out with Cid=0 while its Class_key still
// holds the time of the class just left.
void CALiYunLog::LogLeaveClass(int result, int resultCode)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_values.classId = 0;
    }
    LogClassStep(100, result, resultCode);
}

// Operation 1000 is the one value for which LogOperate passes queued as false.
void CALiYunLog::LogExit()
{
    LogOperate(1000, 0);
}

// The pairs go out in key order, each followed by "&", and the format has no separator of its own
// before Role. With a=1 and b=2 the text is "&Uid=7&a=1&b=2&Role=...", and an empty map gives
// "&Uid=7&Role=...".
void CALiYunLog::LogCustom(const std::map<std::string, std::string>& values)
{
    std::string extra;
    for (const auto& [key, value] : values) {
        extra += key + "=" + value + "&";
    }
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&OS=%s&Version=%s&Client_type=%s&Account=%s\t\t&Uid=%s&%sRole=%s", 20,
             v.clientId.c_str(), v.os.c_str(), v.version.c_str(), v.clientType.c_str(), v.account.c_str(),
             v.uid.c_str(), extra.c_str(), v.role.c_str()),
         false);
}

void CALiYunLog::LogEvent(const std::string& app, const std::string& module, int eventIndex,
                          const std::string& param, const std::string& param1, const std::string& param2)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&OS=%s&Version=%s&Client_type=%s\t\t&Uid=%s&Role=%s&Class_key=%d&"
             "Target_key=%d&Cid=%lld&app=%s&moudle=%s&event_index=%d&param=%s&param1=%s&param2=%s",
             21, v.clientId.c_str(), v.os.c_str(), v.version.c_str(), v.clientType.c_str(), v.uid.c_str(),
             v.role.c_str(), v.classTime, v.targetTime, (long long)v.classId, app.c_str(), module.c_str(),
             eventIndex, param.c_str(), param1.c_str(), param2.c_str()),
         false);
}

void CALiYunLog::LogClientStatus(int clientStatus)
{
    const Values v = Snapshot();
    Send(Fmt("&Table_id=%d&Client_id=%s&OS=%s&Version=%s&Client_type=%s&Account=%s&Uid=%s&Role=%s&client_"
             "status=%d&"
             "Class_key=%d&Target_key=%d&Cid=%lld",
             19, v.clientId.c_str(), v.os.c_str(), v.version.c_str(), v.clientType.c_str(), v.account.c_str(),
             v.uid.c_str(), v.role.c_str(), clientStatus, v.classTime, v.targetTime, (long long)v.classId),
         false);
}

} // namespace qzreport
