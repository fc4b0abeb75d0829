#pragma once

#include "common/QZExport.h"
#include "config/ConfigManager.h"
#include "records/IQZCourse.h"

#include <QMap>
#include <QString>
#include <QtGlobal>
#include <functional>

class IQZUser;

// The back-end URL table and every address builder of the client.
//
// An address is the scheme, the host of a host kind (a setting, see
// ConfigManager) and the path stored under a key. Builders fill fixed query
// forms with values of the signed-in user, the course, the configuration
// and the clock and write the result into their out text; they send
// nothing. Query values are percent-encoded in the address; signatures cover
// the values as they are. A builder whose user or course is missing gives an
// empty address and logs it. Pass addresses through RequestLogRedactor::Redact
// before logging them: sign-in addresses carry the password.
//
// Threads: the table is fixed after construction; builders run on the
// caller's thread and only read.
class QZ_API QZUrlManager
{
public:
    static QZUrlManager* GetInstance();

    QZUrlManager(const QZUrlManager&) = default;
    QZUrlManager(QZUrlManager&&) = default;
    QZUrlManager& operator=(const QZUrlManager&) = default;
    QZUrlManager& operator=(QZUrlManager&&) = default;

    // Scheme + host of type + the path of key; the bare host address for a
    // key the kind does not have; empty for a kind outside the table.
    QString GetConfigUrl(const QString& key, EHostNameType type) const;
    // The keys of one host kind, for checks.
    QMap<QString, QString> GetTable(EHostNameType type) const { return m_table.value(type); }

    // --- sign-in, timetable, class information ---
    void GetLoginQZUrl(const QString& userName, const QString& password, QString& out) const;
    void GetAccessTicketQZUrl(QString& out) const;
    void GetTimeTableURL(const IQZUser* user, int phoneWidth, int phoneHeight, QString& out) const;
    void GetQueryClassInfoJsonURL(quint64 id, ECourseStyle style, ECourseSubType subType, const IQZUser* user,
                                  QString& out) const;
    void GetCourseConfigInfoUrl(const IQZUser* user, QString& out) const;
    void GetTeacherInstructionUrl(QString& out) const;
    void GetUserAgreementProtectionPolicyUrl(QString& out) const;
    void GetUserAgreement(QString& out) const;

    // --- stars ---
    void GetStarCountBaseURL(QString& out) const;
    void GetUploadAddStarCountBaseURL(QString& out) const;
    void GetUploadAddGroupStarBaseURL(QString& out) const;
    void GetAddStarUrl(const IQZUser* user, const IQZCourse* course, quint64 studentId, int starNum,
                       bool fromTeacher, QString& out) const;

    // --- courseware and the one-to-one room ---
    void GetQuery1V1NewPdfListUrl(quint64 appointId, ECourseStyle courseType, quint64 bookId,
                                  const IQZUser* user, QString& out) const;
    void GetQuery1V1NewCocosListUrl(quint64 appointId, ECourseStyle courseType, quint64 bookId,
                                    const IQZUser* user, QString& out) const;
    void Get1V1ChangeBookUrl(quint64 appointId, const IQZUser* user, const QString& courseId,
                             QString& out) const;
    void Get1V1ForceChangePdfUrl(quint64 id, const IQZUser* user, QString& out) const;
    void GetCCMaterialListUrl(const IQZUser* user, QString& out) const;
    void GetTeacherAssistantWeb(const IQZUser* user, QString& out) const;
    void Get1V1SubStituteUrl(const IQZUser* user, const IQZCourse* course, QString& out) const;
    void Get1V1ReportSubStituteUrl(const IQZUser* user, const IQZCourse* course, int isNeedSubstitute,
                                   QString& out) const;
    void Get1V1SubstituteSetAutoUrl(const IQZUser* user, const IQZCourse* course, int status,
                                    QString& out) const;

    // --- chat, room tools ---
    void GetPicturlExitsUrl(const QString& name, const QString& ext, QString& out) const;
    void GetUpdatePicturlUrl(QString& out) const;
    void GetDownloadPictureUrl(const QString& name, const QString& ext, QString& out) const;
    void GetKickUserOutUrl(quint64 kickedUserId, const IQZUser* user, quint64 courseId, ECourseStyle style,
                           QString& out) const;
    void GetTanslateUrl(bool youdao, const QString& text, const IQZUser* user, QString& out,
                        const QString& lang = QString()) const;
    void GetEmojiListUrl(quint64 appointId, const IQZUser* user, QString& out) const;
    // An address as a call that makes it, for a request made on another
    // thread: the user's and the course's values are read here (a missing
    // one is logged here and the call gives an empty address), the settings
    // when it is called, on any thread (a study centre's signed address is
    // made here whole). It needs the manager until then (the program's own
    // lives as long as the program).
    using AddressMaker = std::function<QString()>;
    AddressMaker EmojiListUrlMaker(quint64 appointId, const IQZUser* user) const;
    AddressMaker VideoDecorateListUrlMaker(const IQZUser* user, const IQZCourse* course) const;
    void GetTechSupportUrl(quint64 courseId, ECourseStyle style, const IQZUser* user, quint64 time,
                           QString& out) const;
    void GetTechSupportAddSheet(quint64 courseId, ECourseStyle style, const IQZUser* user, quint64 time,
                                QString& out) const;
    void GetH5HostActionUrl(quint64 classId, ECourseStyle classType, const IQZUser* user, quint64 actionTime,
                            QString& out) const;
    void GetLCUserConductUrl(QString& out) const;
    void GetQueryQZPVideoFileInfoActionUrl(QString& out) const;
    void GetQueryTokoAssistClassifyInfoUrl(const QString& courseType, QString& out) const;
    void GetQueryTokoAssistOptionInfoUrl(const QString& classifyId, QString& out) const;
    void GetVideoDecorateListUrl(const IQZUser* user, const IQZCourse* course, QString& out) const;

    // --- signed requests ---
    void GetMobileMessageQZUrl(const QString& at, const QString& mobile, const QString& countryCode,
                               QString& out) const;
    void GetRegAndLoginQZUrl(const QString& at, const QString& mobile, const QString& mobileCode,
                             const QString& countryCode, QString& out) const;
    void GetReportLeaveQZRoomWebUrl(quint64 courseId, ECourseStyle courseType, const IQZUser* user,
                                    quint64 timestamp, QString& out) const;
    void GetReportIntellisenseUrl(const IQZUser* user, const IQZCourse* course, const QString& equipmentMac,
                                  unsigned deviceType, unsigned deviceStatus, const QString& deviceContent,
                                  quint64 timestamp, const QString& sign, QString& out) const;
    // The lower-case web-log digest of a signed text (the salt is a setting).
    static QString WebLogSign(const QString& signedText);

    // --- reports, uploads, local files ---
    void GetQueryVersionUrl(quint64 relId, const QString& role, const QString& type, const QString& ssoToken,
                            const QString& buildver, const QString& lang, const QString& token,
                            QString& out) const;
    void GetSendBandwidthDetectUrl(quint64 relId, const QString& userRole, const QString& type,
                                   const QString& userGroup, const QString& userAccount,
                                   const QString& userNickname, const QString& hwCpu, quint64 hwMemory,
                                   const QString& hwGraphics, int downlinkBandwidth, int uplinkBandwidth,
                                   int uplinkDelay, int downlinkDelay, const QString& uplinkPacketLoss,
                                   const QString& downlinkPacketLoss, const QString& netIp,
                                   const QString& netConnection, const QString& terminalOs,
                                   const QString& terminalMac, quint64 addTime, const QString& token,
                                   const QString& ssoToken, const QString& buildver, QString& out) const;
    void GetSendDeviceSettingUrl(quint64 relId, const QString& userRole, const QString& type,
                                 const QString& userGroup, const QString& userAccount,
                                 const QString& userNickname, const QString& hwCpu, quint64 hwMemory,
                                 const QString& hwGraphics, int hwCamera, int, int, int,
                                 const QString& terminalOs, const QString& terminalMac, quint64 addTime,
                                 const QString& token, const QString& ssoToken, const QString& buildver,
                                 QString& out) const;
    void GetOssKeyUrl(QString& out) const;
    void GetCocosEventUrl(QString& out) const;
    // A form body without address: the uploader appends its own fields.
    void GetUploadVideoUrl(QString& out) const;
    void GetTrackingEventUrl(QString& out) const;
    static QString MakeNativeUrl(const QString& path);
    QString getInitSettingURL() const;

private:
    QZUrlManager();

    QMap<int, QMap<QString, QString>> m_table;
    QMap<QString, QString> m_mainTable;
    QMap<QString, QString> m_loginTable;
    QMap<QString, QString> m_gatewayTable;
    QMap<QString, QString> m_checkerTable;
    QMap<QString, QString> m_playerClientTable;
    QMap<QString, QString> m_crmTable;
    QMap<QString, QString> m_saleTable;
};
