#include "config/ConfigManager.h"

#include "common/AppPaths.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "device_files/CameraRecord.h"
#include "log/LogManager.h"
#include "utils/DiskQueue.h"

#include "json/JsonHelper.h"
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonObject>
#include <QScreen>
#include <cmath>

namespace {

QString Host(HostKey key)
{
    return HostTable::Read(key);
}

// A setting of the "HTTPHOST" section that is not a host (ports, lists):
// the test-mode file first, then the machine-wide file; "" when neither.
QString HttpHostSetting(const QString& name)
{
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/") + name, QString(), value);
    if (!value.trimmed().isEmpty()) {
        return value.trimmed();
    }
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/") + name, QString(), value);
    return value.trimmed();
}

const char* const kDefaultLoginSalt = "Tv#8kQ2!pZ4m@xL7";
// Shared by the web logs and the back-end request signature.
const char* const kDefaultWebLogSalt = "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzdocJ2isAjIhKtJ0RlgLKOmxgJ";

QString SecretSetting(const QString& key, const char* builtIn)
{
    QString value;
    IniManager::GetCommonConfigIniValue(key, QString(), value);
    return value.isEmpty() ? QString::fromLatin1(builtIn) : value;
}

template <typename T>
T ParseSetting(const QString& key, const QString& text, T (QString::*parse)(bool*, int) const)
{
    bool ok = false;
    const T value = (text.*parse)(&ok, 10);
    if (!ok) {
        if (!text.isEmpty()) {
            QZ_LOG_FN("ConfigManager::ParseSetting", LogLevel::Warning,
                      QStringLiteral("%1 is not a number: \"%2\", reading 0").arg(key, text));
        }
        return 0;
    }
    return value;
}

unsigned long long ReadULongLong(const QString& key, const QString& defaultText)
{
    QString text;
    IniManager::GetSubConfigIniValue(key, defaultText, text);
    return ParseSetting<qulonglong>(key, text, &QString::toULongLong);
}

long ReadLong(const QString& key, const QString& defaultText)
{
    QString text;
    IniManager::GetSubConfigIniValue(key, defaultText, text);
    return static_cast<long>(ParseSetting<qlonglong>(key, text, &QString::toLongLong));
}

bool IsLoopbackHost(const QString& hostAndPort)
{
    QString host = hostAndPort;
    if (host.startsWith('[')) {
        host = host.mid(1, host.indexOf(']') - 1);
    } else if (host.count(':') == 1) {
        host = host.left(host.indexOf(':'));
    }
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

ConfigManager* ConfigManager::GetInstance()
{
    static ConfigManager instance;
    return &instance;
}

ConfigManager::ConfigManager() : m_langTable(LangTable()), m_mainHostName(Host(HostKey::MainWebHost))
{
    InitConfig();
}

const QMap<QString, ELangType>& ConfigManager::LangTable()
{
    // Codes compare exactly, letter case included.
    static const QMap<QString, ELangType> table{
        {"Cn", LANG_CN}, {"En", LANG_EN},       {"zh-HK", LANG_ZH_HK}, {"zh-TW", LANG_ZH_TW}, {"ms", LANG_MS},
        {"th", LANG_TH}, {"ar-SA", LANG_AR_SA}, {"ja", LANG_JA},       {"tr", LANG_TR},       {"vi", LANG_VI},
        {"ko", LANG_KO}, {"es", LANG_ES},       {"pl", LANG_PL},       {"pt-BR", LANG_PT_BR}};
    return table;
}

ELangType ConfigManager::LangTypeOf(const QString& code)
{
    return LangTable().value(code, LANG_EN);
}

void ConfigManager::InitConfig()
{
    m_productClientType = PRODUCT_CLIENT_TYPE_QZ;
    m_productVersion = QStringLiteral("2019.05.15.001");
    m_buildVersion = QStringLiteral(TAVLO_PRODUCT_VERSION);

    IniManager::GetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QStringLiteral("Cn"), m_lang);
    m_isEnglish = m_lang == QLatin1String("En");
    m_langType = m_langTable.value(m_lang, LANG_EN);
    m_isReverse = m_langType == LANG_AR_SA;

    QString packType = QStringLiteral("0");
    IniManager::GetPackConfigIniValue(QStringLiteral("/pack/pack_type"), QStringLiteral("0"), packType);
    m_isPackaged = packType != QLatin1String("0");

    SetUserRole(IniManager::GetSubConfigIniIntValue(QStringLiteral("/User/LoginRole"), 0) == 1);

    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/QZHostName"), QString(), m_lbsHost);
    m_lbsHost = m_lbsHost.trimmed();
    if (m_lbsHost.isEmpty()) {
        m_lbsHost = Host(HostKey::LbsHost);
    }
    m_lbsPorts = HttpHostSetting(QStringLiteral("LbsPorts"));
    m_lbsFallbacks = HttpHostSetting(QStringLiteral("LbsFallbacks"));

    m_lbsPort = 6000;
    m_svcPort = 4900;
    m_expireTime = 0;

    QString audioPlay;
    IniManager::GetSubConfigIniValue(QStringLiteral("/SubscribeCourse/audioPlay"), QStringLiteral("1"),
                                     audioPlay);
    m_playSubscribeCourseAudio =
        ParseSetting<int>(QStringLiteral("/SubscribeCourse/audioPlay"), audioPlay, &QString::toInt) == 1;

    QZ_LOG(LogLevel::Info, QStringLiteral("lang=%1 type=%2 packaged=%3 teacher=%4 lbs=%5")
                               .arg(m_lang)
                               .arg(m_langType)
                               .arg(m_isPackaged)
                               .arg(IsTeacherRole())
                               .arg(m_lbsHost));
}

QString ConfigManager::GetUrlScheme(const QString& host)
{
    QString plain;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("0"), plain);
    if (plain.trimmed() != QLatin1String("1")) {
        return QStringLiteral("https://");
    }
    if (IsLoopbackHost(host)) {
        return QStringLiteral("http://");
    }
    QZ_LOG(LogLevel::Warning, QStringLiteral("plain http refused for %1: not a loopback host").arg(host));
    return QStringLiteral("https://");
}

QString ConfigManager::GetLoginSignSalt()
{
    return SecretSetting(QStringLiteral("/SIGN/login_salt"), kDefaultLoginSalt);
}

QString ConfigManager::GetWebLogSignSalt()
{
    return SecretSetting(QStringLiteral("/SIGN/weblog_salt"), kDefaultWebLogSalt);
}

QString ConfigManager::GetStudentApiHost()
{
    return Host(HostKey::StudentApiHost);
}

QString ConfigManager::GetStudentCenterHost()
{
    return Host(HostKey::StudentCenterHost);
}

QString ConfigManager::GetInitSettingHost()
{
    return Host(HostKey::InitSettingHost);
}

QString ConfigManager::GetDefaultGatewayHost()
{
    return Host(HostKey::GatewayHost);
}

QString ConfigManager::ChooseHostName(EHostNameType type, const HostFlags& flags)
{
    switch (type) {
    case HOST_MAIN:
        if (flags.teacherRole) {
            return flags.mainHostName;
        }
        return flags.packaged ? Host(HostKey::MainApiHostPack) : Host(HostKey::MainApiHost);
    case HOST_LOGIN:
        if (flags.teacherRole) {
            return Host(HostKey::LoginHostTeacher);
        }
        return flags.packaged ? Host(HostKey::LoginHostPack) : Host(HostKey::LoginHost);
    case HOST_GATEWAY:
        if (flags.teacherRole) {
            return flags.courseAbroad ? Host(HostKey::GatewayHostPack) : Host(HostKey::GatewayHost);
        }
        return flags.packaged ? Host(HostKey::GatewayHostPack) : Host(HostKey::GatewayHost);
    case HOST_CHECKER:
        return Host(HostKey::CheckerHost);
    case HOST_PLAYER_CLIENT:
        return Host(HostKey::PlayerClientHost);
    case HOST_CRM:
        return Host(HostKey::CrmApiHost);
    case HOST_SALE:
        if (!flags.teacherRole && flags.packaged) {
            return Host(HostKey::SaleHostPack);
        }
        return Host(HostKey::SaleHost);
    }
    return QString();
}

QString ConfigManager::GetHostName(EHostNameType type) const
{
    HostFlags flags;
    {
        std::lock_guard<std::mutex> lock(m_hostLock.mutex);
        flags.teacherRole = m_isTeacherRole;
        flags.courseAbroad = m_isCourseAbroad;
        flags.mainHostName = m_mainHostName;
    }
    flags.packaged = m_isPackaged;
    return ChooseHostName(type, flags);
}

void ConfigManager::SetMainHostName(const QString& host)
{
    std::lock_guard<std::mutex> lock(m_hostLock.mutex);
    m_mainHostName = host;
}

void ConfigManager::SetUserRole(const bool& teacher)
{
    std::lock_guard<std::mutex> lock(m_hostLock.mutex);
    m_isTeacherRole = teacher;
}

bool ConfigManager::IsTeacherRole() const
{
    std::lock_guard<std::mutex> lock(m_hostLock.mutex);
    return m_isTeacherRole;
}

void ConfigManager::SetCourseIsAbroad(const bool& abroad)
{
    std::lock_guard<std::mutex> lock(m_hostLock.mutex);
    m_isCourseAbroad = abroad;
}

bool ConfigManager::IsCourseAbroad() const
{
    std::lock_guard<std::mutex> lock(m_hostLock.mutex);
    return m_isCourseAbroad;
}

void ConfigManager::setIs_play_subscribe_course_audio(bool play)
{
    m_playSubscribeCourseAudio = play;
    IniManager::SetSubConfigIniValue(QStringLiteral("/SubscribeCourse/audioPlay"),
                                     play ? QStringLiteral("1") : QStringLiteral("0"));
}

void ConfigManager::SetKickoutTickCount(unsigned long long id, unsigned long long ticks)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/Kick_%1/KickTickCount").arg(id),
                                     QString::number(ticks));
}

void ConfigManager::SetKickoutUTCTime(unsigned long long id, unsigned long long seconds)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/Kick_%1/KickUTCTime").arg(id),
                                     QString::number(seconds));
}

unsigned long long ConfigManager::GetKickoutTickCount(unsigned long long id) const
{
    return ReadULongLong(QStringLiteral("/Kick_%1/KickTickCount").arg(id), QString());
}

unsigned long long ConfigManager::GetKickoutUTCTime(unsigned long long id) const
{
    return ReadULongLong(QStringLiteral("/Kick_%1/KickUTCTime").arg(id), QString());
}

void ConfigManager::SetAudioInputDeviceVolume(long volume)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/AudioInputDeviceVolumeNew"),
                                     QString::number(volume));
}

void ConfigManager::SetAudioOutputDeviceVolume(long volume)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/AudioOutputDeviceVolume"),
                                     QString::number(volume));
}

long ConfigManager::GetAudioInputDeviceVolume(long defaultValue) const
{
    return ReadLong(QStringLiteral("/Default/AudioInputDeviceVolumeNew"), QString::number(defaultValue));
}

long ConfigManager::GetAudioOutputDeviceVolume(long defaultValue) const
{
    return ReadLong(QStringLiteral("/Default/AudioOutputDeviceVolume"), QString::number(defaultValue));
}

long ConfigManager::GetAudioMicEnhanceLevel(unsigned long long defaultValue) const
{
    return static_cast<long>(
        ReadULongLong(QStringLiteral("/Default/AudioMicEnhanceLevel"), QString::number(defaultValue)));
}

unsigned long long ConfigManager::GetVideoDevice(long slot, unsigned long long defaultValue) const
{
    return ReadULongLong(QStringLiteral("/Default/VideoDevice_%1").arg(slot), QString::number(defaultValue));
}

unsigned long long ConfigManager::GetAudioInputDevice(long slot, unsigned long long defaultValue) const
{
    return ReadULongLong(QStringLiteral("/Default/AudioInputDevice_%1").arg(slot),
                         QString::number(defaultValue));
}

unsigned long long ConfigManager::GetAudioOutputDevice(long slot, unsigned long long defaultValue) const
{
    return ReadULongLong(QStringLiteral("/Default/AudioOutputDevice_%1").arg(slot),
                         QString::number(defaultValue));
}

QString ConfigManager::GetLocalDevicePath(const EMediaDevType& type) const
{
    const QString folder = AppPaths::ConfigDir() + "/";
    switch (type) {
    case MEDIA_DEV_MIC:
        return folder + "mic.json";
    case MEDIA_DEV_SPEAKER:
        return folder + "speaker.json";
    case MEDIA_DEV_CAMERA:
        return folder + QLatin1String(device_files::kCameraFileName);
    }
    return folder;
}

bool ConfigManager::SaveDeviceInfoToLocal(const QString& path, const QString& json) const
{
    if (path.isEmpty()) {
        return false;
    }
    // The camera's record has rules of its own (other members kept, mirror
    // flags per camera): only CameraFile writes it.
    if (QFileInfo(path).absoluteFilePath() ==
        QFileInfo(GetLocalDevicePath(MEDIA_DEV_CAMERA)).absoluteFilePath()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("%1 is written by CameraFile only; not written").arg(path));
        return false;
    }
    AppPaths::EnsureDir(QFileInfo(path).absolutePath());
    // Through the disk writer (written beside and renamed over, so a failed
    // write keeps the old file, which the writer logs); a read after this
    // one finds it.
    diskqueue::Replace(path, json.toUtf8());
    return true;
}

QString ConfigManager::ReadDeviceInfoFromLocal(const EMediaDevType& type, QMap<QString, QString>& info) const
{
    const QString path = GetLocalDevicePath(type);
    QByteArray data;
    if (!diskqueue::Read(path, &data)) {
        // A removal queued, or a file that cannot be read.
        return QString();
    }
    // A device file is a few hundred bytes; anything far larger is not one.
    data.truncate(1 << 20);
    QJsonObject object;
    if (!JsonHelper::ParseJson(data, object)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1 is not JSON; no saved device").arg(path));
        return QString();
    }
    if (object.isEmpty()) {
        return QString();
    }
    QString idText;
    if (!object.value("id").isString()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1 has no \"id\" text; no saved device").arg(path));
        return QString();
    }
    idText = object.value("id").toString();
    bool ok = false;
    const quint64 id = idText.toULongLong(&ok, 10);
    if (!ok || id == 0) {
        if (!ok) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1: \"id\" is not a number").arg(path));
        }
        return QString();
    }
    info.clear();
    const auto text = [&object](const char* key) {
        QString value;
        JsonHelper::GetValue(object, QString::fromLatin1(key), value);
        return value;
    };
    const auto number = [&object](const char* key) {
        qint32 value = 0;
        JsonHelper::GetValue(object, QString::fromLatin1(key), value);
        return QString::number(value);
    };
    info.insert("devid", idText);
    info.insert("devhid", text("hid"));
    info.insert("onlyid", text("onlyid"));
    info.insert("name", text("name"));
    if (type == MEDIA_DEV_MIC) {
        info.insert("auto_update_volume", number("auto_update_volume"));
    } else if (type == MEDIA_DEV_CAMERA) {
        info.insert("ver_mirror", number(device_files::kCameraVerticalMirror));
        info.insert("hor_mirror", number(device_files::kCameraHorizontalMirror));
    }
    return QString::fromUtf8(data);
}

void ConfigManager::GetOSVersion(long& major, long& minor) const
{
    m_machine.OsVersion(major, minor);
}

void ConfigManager::GetOSVersion(QString& text) const
{
    long major = 0;
    long minor = 0;
    GetOSVersion(major, minor);
    text = QStringLiteral("%1.%2").arg(major).arg(minor);
}

void ConfigManager::GetOSInfo(QString& name) const
{
    name = m_machine.OsName() + MachineFacts::BitSuffix();
}

void ConfigManager::GetComputeResolution(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const qreal ratio = screen->devicePixelRatio();
    width = static_cast<int>(std::lround(screen->geometry().width() * ratio));
    height = static_cast<int>(std::lround(screen->geometry().height() * ratio));
}

QString ConfigManager::GetComputeResolution() const
{
    int width = 0;
    int height = 0;
    GetComputeResolution(width, height);
    return QStringLiteral("%1%2%3").arg(width).arg(QChar(0x00D7)).arg(height);
}

QString ConfigManager::GetDeviceMod() const
{
    return MachineFacts::PercentEncode(m_machine.MakerAndModel());
}

QString ConfigManager::GetDeviceFirm() const
{
    QString text = m_machine.MakerAndModel();
    const int space = text.indexOf(' ');
    if (space >= 0) {
        text = text.left(space).trimmed();
    }
    return MachineFacts::PercentEncode(text);
}
