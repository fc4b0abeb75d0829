#pragma once

#include <QString>
#include <QtGlobal>

struct GetNetTestCfg_S2C;
struct ClassGetLbsIpList_S2C;

// What the façade hands to programs outside the client: the network-test
// configuration for the diagnosis program, the LBS list of HTTP servers in
// the common configuration file, and the start of the diagnosis program.
// Also the small conversions of the server-time replies.
namespace svc {

// The time-check interval arrives in minutes; 64-bit so no interval wraps.
inline qint64 MinutesToMs(quint32 minutes)
{
    return static_cast<qint64>(minutes) * 60000;
}

// "UTC+08:00", "UTC+05:30", "UTC-03:30" for an offset from UTC in seconds.
QString UtcZoneText(int offsetSeconds);

// The per-user "config/nettest.ini".
QString NetTestIniPath();

// Limits of what the service may ask to be written.
constexpr int kMaxTestAddresses = 256;
constexpr int kMaxAddressChars = 255;
constexpr int kMaxHttpAddrKeys = 256;

// Section "NET_TEST". Refused (false, nothing written) when an address is
// empty, too long or not a plain host text, or there are too many.
// Keys of an earlier configuration that this one does not write stay.
bool WriteNetTestIni(const QString& path, const GetNetTestCfg_S2C& cfg, quint64 uid, const QString& uname,
                     qint64 nowSeconds);

// Section "UPDATE" of an existing file: "httpaddrnum" and one
// "httpserveraddr<n>" per port. The keys of an earlier list go first, so
// no stale server stays behind a shorter list. False when nothing was
// written (empty list, missing file).
bool WriteLbsHttpList(const QString& path, const ClassGetLbsIpList_S2C& list);

// Starts "QZDoctor" from the folder with "ShowWindow=0", without waiting
// (it is logged whether it started). Where the program is missing it logs
// that it is not available and returns false.
bool StartDiagnosisProgram(const QString& programDir);

} // namespace svc
