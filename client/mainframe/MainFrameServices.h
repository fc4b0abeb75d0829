#pragma once

#include "feature_switches/QZVaultorConfig.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class IQZUser;
class QObject;

// What the main window's sign-in jobs ask of the rest of the program: the
// feature switches, the back-end, the clock, the crash host, the course
// service, the eye protection, the update check, the device check and the
// machine. The program uses these defaults; tests override single calls
// to record them or to answer from a fixture.
//
// Threads: called on the GUI thread; the callbacks of RequireSwitch, HttpGet
// and HttpPost come on context's thread, and never once context is gone.
class MainFrameServices
{
public:
    using TextCallback = std::function<void(const QString&)>;

    virtual ~MainFrameServices() = default;

    // Folder the helper programs are started from (the program's own).
    virtual QString ProgramFolder() const;
    // Local socket name of the relay service of the assistant notices.
    virtual QString RelayServerName() const;
    // Server time in seconds since 1970.
    virtual qint64 NowSeconds() const;
    // The user the signalling façade holds.
    virtual const IQZUser* FacadeUser() const;

    virtual void RequireSwitch(QObject* context, const QStringList& keys,
                               QZVaultorConfig::MapCallback answer);
    virtual void HttpGet(QObject* context, const QString& url, TextCallback ok, TextCallback fail,
                         int timeoutMs);
    virtual void HttpPost(QObject* context, const QString& url, const QByteArray& body,
                          const QStringList& headers, TextCallback ok, TextCallback fail, int timeoutMs);
    // A class event log with the operator; target, course and style 0.
    virtual void InsertLog(int event, int action, quint64 operatorUid, int module, const QString& reserved);

    // Sign-in steps that belong to other parts of the program.
    virtual void SysResLog(bool start);
    virtual void CrashUserLogin(const IQZUser& user);
    virtual void CrashUserLogout(const IQZUser& user);
    virtual void RequestCourseConfig();
    virtual int UpdateEyeProtectionMode();
    virtual void CheckUpdate();
    virtual void DeviceCheckAtSignIn();
    virtual void DeviceCheckAfterUpdate(bool recruit);

    // The machine.
    virtual int CpuUsage();
    virtual qint64 TotalMemoryBytes();
    virtual QString DeviceId();
    virtual QString CpuName();

    // Gateway hosts ("https://host"): the CDN requests (teacher or abroad
    // client, or any other), and the teacher configuration and device score.
    virtual QString CdnGatewayBase(bool teacherOrAbroad) const;
    virtual QString GatewayBase() const;
};
