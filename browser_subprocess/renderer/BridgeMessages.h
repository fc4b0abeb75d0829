#pragma once

#include <QLatin1String>

// The names of the page bridge's process messages, shared by both ends.
// R2B: page side to browser library; B2R: the other way.
namespace bridge {

inline const QLatin1String kR2BNotify("QZ_IPC_R2B_NOTIFY");
inline const QLatin1String kR2BCallCPlus("QZ_IPC_R2B_CALL_CPLUS");
inline const QLatin1String kR2BCallCPlusEncode("QZ_IPC_R2B_CALL_CPLUS_ENCODE");
inline const QLatin1String kR2BCallback("QZ_IPC_R2B_CALLBACK");
inline const QLatin1String kB2RCallJs("QZ_IPC_B2R_CALL_JS");
inline const QLatin1String kB2RCallJsEncode("QZ_IPC_B2R_CALL_JS_ENCODE");
inline const QLatin1String kB2RCallJsCallback("QZ_IPC_B2R_CALL_JS_CALLBACK");
inline const QLatin1String kB2RMsg("QZ_IPC_B2R_MSG");

// QZ_IPC_R2B_NOTIFY states.
enum class NotifyState
{
    Ready = 0,
    Released = 1,
};

// The page's flush beat of encoded calls and the browser's of typed pairs.
constexpr int kFlushPeriodMs = 300;

// Biggest text one page call may carry (UTF-16 units, all arguments); the
// engine's own limit on one message is far above anything a page needs.
constexpr int kMaxCallUnits = 16 * 1024 * 1024;

} // namespace bridge
