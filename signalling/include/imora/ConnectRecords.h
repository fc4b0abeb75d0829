#pragma once

// Records of the sign-in: LBS lookup, connect request, login, forced logout
// and the online state. The caller's records (CLoginInfo, CLoginInfoEx and
// the event records) derive from CSvcDataBase; the wire records that have no
// caller-side twin are declared here too, because the back-end stand-in
// speaks the same protocol with them.

#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- caller side

// The caller's login record, passed to IConnectMgr::Login.
struct IMORA_API CLoginInfo : CSvcDataBase
{
    uint32_t loginType = 0;    // logged only
    uint32_t onlineState = 0;  // requested state; 255 becomes 0 when Login starts
    int32_t value = 0;         // not read by the library
    std::wstring account;      // the user's numeric id as decimal text
    std::wstring text1;        // the member's sign-in token: the login's text, never logged
    std::wstring text2;        // not read by the library
    std::wstring proxyAddress; // dotted IPv4 or host name; empty: no proxy
    uint16_t proxyPort = 0;
    std::wstring proxyUser;
    std::wstring proxyPassword; // handed only to the connection, never logged
};

// The login reply as the sinks see it.
struct IMORA_API Login_S2C : CSvcDataBase
{
    int32_t result = 0; // 0: accepted
    uint8_t onlineState = 0;
    int64_t userId = 0;
    std::wstring text;
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
};
IMORA_RECORD(Login_S2C, "CLogin_S2C", imora::kCmdLogin, &Login_S2C::result, &Login_S2C::userId,
             &Login_S2C::text, &Login_S2C::value1, &Login_S2C::value2, &Login_S2C::value3,
             &Login_S2C::onlineState);

// What OnLogin receives: the states at delivery, the last login record and
// the last login reply.
struct IMORA_API CLoginInfoEx : CSvcDataBase
{
    uint32_t onlineState = 255; // 255: the login failed
    uint32_t loginState = 0;
    CLoginInfo loginInfo;
    Login_S2C loginReply;
};

// Parsed from the upgrade text of a connect reply.
struct IMORA_API ClientUpgradeInfo_C2S : CSvcDataBase
{
    uint32_t upgradeType = 0;    // "uT="
    std::wstring clientVersion;  // "cV="
    std::wstring appVersion;     // "aV="
    std::wstring upgradeAddress; // "uA="
    std::wstring upgradeMessage; // "uM="
};

// One HTTP server of an LBS reply; also the item of ClassGetLbsIpList_S2C.
struct IMORA_API HttpServerAddr
{
    uint8_t scheme = 0;    // 0 plain HTTP, 1 HTTPS
    uint32_t address = 0;  // IPv4, host byte order
    uint8_t portCount = 0; // as sent
    std::vector<uint16_t> ports;
};
IMORA_RECORD(HttpServerAddr, "HttpServerAddr", 0, &HttpServerAddr::scheme, &HttpServerAddr::address,
             &HttpServerAddr::portCount, &HttpServerAddr::ports);

struct IMORA_API ClassGetLbsIpList_S2C : CSvcDataBase
{
    uint16_t httpCount = 0; // as sent
    std::vector<HttpServerAddr> servers;
};

struct IMORA_API ForceLogout_S2C : CSvcDataBase
{
    int32_t reason = 0;
};
IMORA_RECORD(ForceLogout_S2C, "CForceLogout_S2C", imora::kCmdForceLogout, &ForceLogout_S2C::reason,
             imora::Header(&ForceLogout_S2C::context, imora::HeaderField::Context, imora::HeaderFlow::In));

// ------------------------------------------------------------ wire only

// The LBS request; always all zero.
struct IMORA_API CLbsConnect_C2S_V2
{
    std::vector<int32_t> list;
    int8_t value1 = 0;
    int8_t value2 = 0;
    int64_t value3 = 0;
};
IMORA_RECORD(CLbsConnect_C2S_V2, "CLbsConnect_C2S_V2", imora::kCmdLbsConnectV2, imora::Count<uint32_t>(),
             &CLbsConnect_C2S_V2::list, &CLbsConnect_C2S_V2::value1, &CLbsConnect_C2S_V2::value2,
             &CLbsConnect_C2S_V2::value3);

// One access server of an LBS reply.
struct IMORA_API ServerAddr
{
    uint32_t address = 0; // IPv4, host byte order
    std::vector<uint16_t> ports;
};
IMORA_RECORD(ServerAddr, "ServerAddr", 0, &ServerAddr::address, imora::Count<uint32_t>(), &ServerAddr::ports);

// The LBS reply (also accepted under kCmdLbsConnect).
struct IMORA_API CLbsConnect_S2C_V2
{
    int32_t result = 0;
    int32_t serverCount = 0; // kept: the log line shows it
    std::vector<ServerAddr> servers;
    uint16_t httpCount = 0; // kept: the sinks see it
    std::vector<HttpServerAddr> httpServers;
};
IMORA_RECORD(CLbsConnect_S2C_V2, "CLbsConnect_S2C_V2", imora::kCmdLbsConnectV2, &CLbsConnect_S2C_V2::result,
             &CLbsConnect_S2C_V2::serverCount, &CLbsConnect_S2C_V2::servers, &CLbsConnect_S2C_V2::httpCount,
             &CLbsConnect_S2C_V2::httpServers);
namespace imora {
// The older LBS command, answered in the same shapes.
IMORA_SECOND_ID(CLbsConnect_C2S_V2, kLbsConnectOldRequest, kCmdLbsConnect);
IMORA_SECOND_ID(CLbsConnect_S2C_V2, kLbsConnectOldReply, kCmdLbsConnect);
} // namespace imora

struct IMORA_API CConnect_C2S
{
    int32_t version = 1;
    std::wstring clientVersion;
    std::string hardwareAddress; // "00-1A-2B-3C-4D-5E"
    int8_t osFlag = 0;
};
IMORA_RECORD(CConnect_C2S, "CConnect_C2S", imora::kCmdConnect, &CConnect_C2S::version,
             &CConnect_C2S::clientVersion, &CConnect_C2S::hardwareAddress, &CConnect_C2S::osFlag);

struct IMORA_API CConnect_S2C
{
    int32_t result = 0;
    std::vector<uint8_t> bytes;
    std::wstring upgradeText; // "uT=..|cV=..|aV=..|uA=..|uM=..|"
    uint32_t externalIp = 0;  // the client's address as the server sees it
    std::string text;
    int32_t value = 0;
};
IMORA_RECORD(CConnect_S2C, "CConnect_S2C", imora::kCmdConnect, &CConnect_S2C::result, imora::Count<int32_t>(),
             imora::As<int8_t>(&CConnect_S2C::bytes), &CConnect_S2C::upgradeText, &CConnect_S2C::externalIp,
             &CConnect_S2C::text, &CConnect_S2C::value);

struct IMORA_API CLogin_C2S
{
    int8_t zero = 0;
    std::wstring account;
    std::vector<uint8_t> bytes; // always empty
    uint8_t onlineState = 0;
    // The member's sign-in token (UTF-8), which proves the account; masked
    // in every dump of the record.
    std::string text;
};
IMORA_RECORD(CLogin_C2S, "CLogin_C2S", imora::kCmdLogin, &CLogin_C2S::zero, &CLogin_C2S::account,
             imora::Count<int32_t>(), imora::As<int8_t>(&CLogin_C2S::bytes), &CLogin_C2S::onlineState,
             &CLogin_C2S::text);

struct IMORA_API CLoginComplete_C2S
{
};
IMORA_RECORD(CLoginComplete_C2S, "CLoginComplete_C2S", imora::kCmdLoginComplete);

struct IMORA_API COnlineState_C2S
{
    uint8_t state = 0;
};
IMORA_RECORD(COnlineState_C2S, "COnlineState_C2S", imora::kCmdOnlineState, &COnlineState_C2S::state);

struct IMORA_API COnlineState_S2C
{
    uint8_t state = 0;
};
IMORA_RECORD(COnlineState_S2C, "COnlineState_S2C", imora::kCmdOnlineState, &COnlineState_S2C::state);
