#pragma once

#include "common/QZExport.h"
#include "config/MachineFacts.h"

#include <QMap>
#include <QString>
#include <QtGlobal>
#include <mutex>

// Host kinds of the back-end; the host of each kind is a setting.
enum EHostNameType : int
{
    HOST_MAIN = 0,
    HOST_LOGIN = 1,
    HOST_GATEWAY = 2,
    HOST_CHECKER = 3,
    HOST_PLAYER_CLIENT = 4,
    HOST_CRM = 5,
    HOST_SALE = 6,
};

// Interface language number; 8 lays the interface out right to left.
enum ELangType : int
{
    LANG_CN = 1,
    LANG_EN = 2,
    LANG_ZH_HK = 3,
    LANG_ZH_TW = 4,
    LANG_MS = 5,
    LANG_TH = 7,
    LANG_AR_SA = 8,
    LANG_JA = 9,
    LANG_TR = 10,
    LANG_VI = 11,
    LANG_KO = 12,
    LANG_ES = 13,
    LANG_PL = 14,
    LANG_PT_BR = 15,
};

enum ENUM_PRODUCT_CLIENT_TYPE : int
{
    PRODUCT_CLIENT_TYPE_QZ = 2,
};

enum EMediaDevType : int
{
    MEDIA_DEV_MIC = 1,
    MEDIA_DEV_SPEAKER = 2,
    MEDIA_DEV_CAMERA = 3,
};

// The process-wide facts every library asks for: versions, language and
// layout direction, the back-end host of each kind, the signalling LBS host
// and ports, device volumes and ids kept in the settings file, kick-out
// records, the saved-device files, and this machine's OS and hardware.
//
// Host settings: each host is a row of the host table (config/HostTable.h),
// read from the test-mode file ("/TestMode/<name>"), else the machine-wide
// file ("/HTTPHOST/<name>"); none is built in. A test-mode "PlainHttp" of 1
// lets loopback hosts be reached over "http://".
//
// Threads: created once under static initialisation; the run-time setters
// come from the GUI thread (and the kick-out writers, which only touch the
// settings file, from the room service's threads). No lock.
class QZ_API ConfigManager
{
public:
    static ConfigManager* GetInstance();

    // Reads the settings as GetInstance does; public so that a fresh copy can
    // be made after the settings files change (tests, the settings page).
    ConfigManager();

    ENUM_PRODUCT_CLIENT_TYPE GetProductClientType() const { return m_productClientType; }
    QString GetProductVersion() const { return m_productVersion; }
    QString GetBuildVersion() const { return m_buildVersion; }
    QString GetWihteBoardVersion() const { return QStringLiteral("1.1"); }

    QString GetLang() const { return m_lang; }
    ELangType GetLangType() const { return m_langType; }
    bool IsEnglishLang() const { return m_isEnglish; }
    bool IsReverse() const { return m_isReverse; }

    QString GetQZHostName() const { return m_lbsHost; }
    // Comma lists of the ports every LBS host is tried on (empty: the
    // signalling library's own) and of the fallback LBS hosts (empty: none);
    // host settings "LbsPorts" and "LbsFallbacks".
    QString GetLbsPorts() const { return m_lbsPorts; }
    QString GetLbsFallbacks() const { return m_lbsFallbacks; }
    quint32 GetLBSPort() const { return m_lbsPort; }
    quint32 GetSVCPort() const { return m_svcPort; }
    // The packaged (abroad) edition.
    bool IsAbroad() const { return m_isPackaged; }

    QString GetHostName(EHostNameType type) const;
    // The host choice is read on any thread (a request's callback on its
    // pool thread) while sign-in and class entry change it on the window's.
    void SetMainHostName(const QString& host);
    void SetUserRole(const bool& teacher);
    bool IsTeacherRole() const;
    void SetCourseIsAbroad(const bool& abroad);
    bool IsCourseAbroad() const;

    void SetExpireTime(int time) { m_expireTime = time; }
    int GetExpireTime() const { return m_expireTime; }

    bool getIs_play_subscribe_course_audio() const { return m_playSubscribeCourseAudio; }
    void setIs_play_subscribe_course_audio(bool play);

    void SetKickoutTickCount(unsigned long long id, unsigned long long ticks);
    void SetKickoutUTCTime(unsigned long long id, unsigned long long seconds);
    unsigned long long GetKickoutTickCount(unsigned long long id) const;
    unsigned long long GetKickoutUTCTime(unsigned long long id) const;

    void SetAudioInputDeviceVolume(long volume);
    void SetAudioOutputDeviceVolume(long volume);
    long GetAudioInputDeviceVolume(long defaultValue) const;
    long GetAudioOutputDeviceVolume(long defaultValue) const;
    long GetAudioMicEnhanceLevel(unsigned long long defaultValue) const;
    unsigned long long GetVideoDevice(long slot, unsigned long long defaultValue) const;
    unsigned long long GetAudioInputDevice(long slot, unsigned long long defaultValue) const;
    unsigned long long GetAudioOutputDevice(long slot, unsigned long long defaultValue) const;

    // The uid without the role byte.
    static quint64 GetUserIDByUID(unsigned long long uid) { return uid & 0x00FFFFFFFFFFFFFFULL; }

    // The saved-device file of a kind ("config/mic.json", ...); the config
    // folder itself for any other kind.
    QString GetLocalDevicePath(const EMediaDevType& type) const;
    // Replaces the file with the JSON text; an empty path does nothing.
    bool SaveDeviceInfoToLocal(const QString& path, const QString& json) const;
    // The whole file text, with the map filled; "" (map untouched) for a
    // missing, malformed or empty file or one without a saved device id.
    QString ReadDeviceInfoFromLocal(const EMediaDevType& type, QMap<QString, QString>& info) const;

    // --- this machine ---
    // The distribution's version; both untouched when it cannot be told.
    void GetOSVersion(long& major, long& minor) const;
    void GetOSVersion(QString& text) const;
    // The OS family requests carry in their "os" fields ("linux").
    QString GetOSFamily() const { return MachineFacts::OsFamily(); }
    // Distribution, version and bit suffix, e.g. "debian12-64".
    void GetOSInfo(QString& name) const;
    // The primary screen in device pixels; 0 x 0 without a screen.
    void GetComputeResolution(int& width, int& height) const;
    QString GetComputeResolution() const;
    // Maker and model, and the maker alone, percent-encoded.
    QString GetDeviceMod() const;
    QString GetDeviceFirm() const;
    void SetMachineFacts(const MachineFacts& facts) { m_machine = facts; }

    // --- settings behind the addresses ---
    // "http://" for a loopback host when the test-mode file allows it, else
    // "https://".
    static QString GetUrlScheme(const QString& host);
    // Salts of the request signatures (settings; never logged or sent).
    static QString GetLoginSignSalt();
    static QString GetWebLogSignSalt();
    // Hosts that are not one of the host kinds.
    static QString GetStudentApiHost();
    static QString GetStudentCenterHost();
    static QString GetInitSettingHost();
    static QString GetDefaultGatewayHost();

    // The host choice of GetHostName from the flags alone.
    struct HostFlags
    {
        bool teacherRole = false;
        bool packaged = false;
        bool courseAbroad = false;
        QString mainHostName;
    };
    static QString ChooseHostName(EHostNameType type, const HostFlags& flags);

    // The language type of a code; 2 for a code outside the table.
    static ELangType LangTypeOf(const QString& code);
    static const QMap<QString, ELangType>& LangTable();

private:
    void InitConfig();

    QString m_productVersion;
    QString m_buildVersion;
    bool m_isEnglish = false;
    QString m_lang;
    QString m_lbsHost;
    QString m_lbsPorts;
    QString m_lbsFallbacks;
    quint32 m_lbsPort = 0;
    quint32 m_svcPort = 0;
    int m_expireTime = 0;
    ENUM_PRODUCT_CLIENT_TYPE m_productClientType = PRODUCT_CLIENT_TYPE_QZ;
    ELangType m_langType = LANG_EN;
    bool m_isPackaged = false;
    bool m_isTeacherRole = false; // m_hostLock
    QMap<QString, ELangType> m_langTable;
    bool m_isReverse = false;
    // A lock of its own for each settings object, also one assigned anew.
    struct HostLock
    {
        HostLock() = default;
        HostLock(const HostLock&) {}
        HostLock& operator=(const HostLock&) { return *this; }
        mutable std::mutex mutex;
    };
    HostLock m_hostLock;
    QString m_mainHostName;        // m_hostLock
    bool m_isCourseAbroad = false; // m_hostLock
    bool m_playSubscribeCourseAudio = true;
    MachineFacts m_machine;
};
