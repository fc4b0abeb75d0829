#pragma once

#include "common/QZExport.h"
#include "records/IQZCourse.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

class IQZUser;

// Signed request addresses of the student web service: the student API
// host's base, a path, the caller's parameters plus the common ones, and a
// "tsign" digest (upper-case MD5 of the raw pairs in key order, empty values
// skipped, followed by the login salt). Values are percent-encoded in the
// address and signed as they are.
//
// Builders that need the user or the course give an empty address (logged)
// when it is missing.
//
// Threads: immutable after construction; any thread.
class QZ_API StudentUrlManager
{
public:
    static StudentUrlManager* GetInstance();

    // Reads the iPad-service test flag; public for tests.
    StudentUrlManager();

    void MakeSignUrl(const QString& url, QMap<QString, QString> params, QString& out) const;
    void MakeSignParamUrl(QMap<QString, QString> params, QString& query, const QString& url,
                          QString& outUrl) const;
    // A local file as a "file://" address: "\" becomes "/", a space "%20".
    static QString MakeNativeUrl(const QString& path);
    // From the first "www." through the end of the first ".com" after it;
    // empty when either is missing.
    static QString FindDomainFromUrl(const QString& url);

    // "https://" (or the loopback test scheme) + the student API host.
    QString GetBaseUrl() const;

    void Get1V1SubStituteUrl(const IQZUser* user, const IQZCourse* course, QString& out) const;
    void Get1V1ReportSubStituteUrl(const IQZUser* user, const IQZCourse* course, int isNeedSubstitute,
                                   QString& out) const;
    void Get1V1SubstituteSetAutoUrl(const IQZUser* user, const IQZCourse* course, int isAllowSubstitute,
                                    QString& out) const;
    void ReportInOrLeaveRoom(const IQZUser* user, const IQZCourse* course, const QString& type,
                             QString& out) const;
    void GetCourseConfigInfoUrl(const IQZUser* user, QString& out) const;
    void GetEmojiListUrl(quint64 appointId, QString& out) const;
    void GetTechSupportUrl(quint64 appointId, ECourseStyle courseType, const IQZUser* user, quint64 unused,
                           QString& out) const;
    void GetStarCountUrl(quint64 uid, quint64 cid, ECourseStyle ctype, quint64 gid, QString& out) const;
    void GetVideoDecorateListUrl(const IQZUser* user, const IQZCourse* course, QString& out) const;
    void GetAddStarUrl(const IQZUser* user, const IQZCourse* course, quint64 studentId, int starNum,
                       bool byTeacher, QString& out) const;
    void GetSendDeviceSettingUrl(quint64 relId, const QString& userRole, const QString& type,
                                 const QString& userGroup, const QString& userAccount,
                                 const QString& userNickname, const QString& hwCpu, quint64 hwMemory,
                                 const QString& hwGraphics, int hwCamera, int hwSpeaker, int hwMicrophone,
                                 int hwAnimVideo, const QString& terminalOs, const QString& terminalMac,
                                 quint64 addTime, const QString& token, const QString& ssoToken,
                                 const QString& buildver, QString& out) const;
    void GetSendBandwidthDetectUrl(quint64 relId, const QString& userRole, const QString& type,
                                   const QString& userGroup, const QString& userAccount,
                                   const QString& userNickname, const QString& hwCpu, quint64 hwMemory,
                                   const QString& hwGraphics, int downlinkBandwidth, int uplinkBandwidth,
                                   int uplinkDelay, int downlinkDelay, const QString& uplinkPacketLoss,
                                   const QString& downlinkPacketLoss, const QString& netIp,
                                   const QString& netConnection, const QString& terminalOs,
                                   const QString& terminalMac, quint64 addTime, const QString& token,
                                   const QString& ssoToken, const QString& buildver, QString& out) const;

    bool IsIPadService() const { return m_isIPadService; }

private:
    bool m_isIPadService = false;
};
