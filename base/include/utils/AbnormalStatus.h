#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// The per-user "abnormal_status.ini" in which crashes, updates and network
// disconnections survive a restart, and the reachability check that the
// disconnection watcher uses.
//
// Threads: any thread; each call opens the file on its own.
class QZ_API AbnormalStatus
{
public:
    static constexpr const char* kSectionUpdate = "QZUpdate";
    static constexpr const char* kKeyVersion = "Version";
    static constexpr const char* kSectionCrash = "Crash";
    static constexpr const char* kKeyNew = "New";
    static constexpr const char* kKeyCrashTime = "CrashTime";
    static constexpr const char* kSectionNet = "SysNetStatus";
    static constexpr const char* kKeyDisconnectTime = "DisconnectTime";
    static constexpr const char* kKeyCourseId = "CourseId";

    // The per-user product folder + "/abnormal_status.ini".
    static QString FilePath();

    // Missing values give the default; longer values are cut to maxChars
    // (0: no cut).
    static QString Read(const QString& section, const QString& key, const QString& defaultValue = "0",
                        int maxChars = 0);
    // True when the value was written.
    static bool Write(const QString& section, const QString& key, const QString& value);
    // "1..." set, anything else clear.
    static bool IsFlagSet(const QString& section);
    // Unsigned decimal milliseconds; 0 when missing or not a number.
    static quint64 ReadTime(const QString& section, const QString& key);

    // Records a crash: Crash/New = 1, Crash/CrashTime = the server-corrected
    // time in ms.
    static void LocalCrashInfo();

    // One ping of the host; true when a reply came ("TTL=" on Windows,
    // "ttl=" here). A host that could be read as an option is refused.
    static bool PingHost(const QString& host, int timeoutMs = 4000);
    static bool PingOutputReachable(const QString& output);
};
