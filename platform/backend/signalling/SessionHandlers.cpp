// The command table of the sign-in, the heartbeat, the session services,
// the person-to-person relays and the pushes.
#include "BackendLog.h"
#include "ClassAuthority.h"
#include "Router.h"
#include "SeedData.h"
#include "SignallingServer.h"
#include "imora/ChatRecords.h"
#include "imora/ConnectRecords.h"
#include "imora/FTransRecords.h"
#include "imora/HeartbeatRecords.h"
#include "imora/SessionRecords.h"
#include "imora/StatisRecords.h"
#include "str/ImoraStr.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>

namespace backend {
namespace {

using Access = SignallingServer::Access;
constexpr uint32_t kLoopback = 0x7F000001;
// Login results other than 0 refuse the login.
constexpr int32_t kLoginUnknownAccount = 1;
constexpr int32_t kLoginBadAccountText = 2;
constexpr int32_t kLoginNotProven = 3;
// Minutes between the client's clock checks.
constexpr uint32_t kTimeCheckIntervalMin = 30;

std::atomic<uint32_t> g_heartbeatEcho{1};
std::atomic<int64_t> g_chatMsgId{1};

// The account text is the uid in decimal and nothing else.
bool ParseUid(const std::wstring& account, uint64_t* uid)
{
    std::string text;
    ImoraStr::WideToUtf8(account, text);
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *uid = std::stoull(text);
    return *uid != 0;
}

std::wstring Wide(const std::string& utf8)
{
    std::wstring out;
    ImoraStr::Utf8ToWide(utf8, out);
    return out;
}

// The plain uid, or the role style in the top byte over it (how a client
// that signed in by HTTP names itself).
const Account* FindUid(const SeedData& seed, uint64_t uid)
{
    for (const Account& a : seed.accounts) {
        if (a.uid == uid) {
            return &a;
        }
    }
    return seed.FindBySignallingUid(uid);
}

// Sends to every session of the uid; the number reached.
template <class T>
int SendToUid(SignallingServer& server, uint64_t uid, const T& record, uint32_t context, uint64_t src)
{
    int reached = 0;
    for (auto& session : server.SessionsOf(uid)) {
        reached += session->Send(record, context, src, uid) ? 1 : 0;
    }
    return reached;
}

uint32_t LocalZoneHours()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<uint32_t>(static_cast<int32_t>(local.tm_gmtoff / 3600));
}

void AddSignIn(SignallingServer& server)
{
    SignallingServer* srv = &server;
    auto lbs = [srv](SignallingSession& session, const SPacketHead& head, CLbsConnect_C2S_V2&) {
        CLbsConnect_S2C_V2 reply;
        ServerAddr access;
        access.address = kLoopback;
        access.ports.push_back(srv->Port());
        reply.servers.push_back(access);
        if (srv->HttpPort() != 0) {
            HttpServerAddr http;
            http.scheme = 0;
            http.address = kLoopback;
            http.ports.push_back(srv->HttpPort());
            reply.httpServers.push_back(http);
        }
        session.Reply(head, reply);
    };
    server.HandleRecord<CLbsConnect_C2S_V2>(Access::Anyone, lbs);
    server.HandleRecord(imora::kLbsConnectOldRequest, Access::Anyone, lbs);

    server.HandleRecord<CConnect_C2S>(Access::Anyone,
                                      [](SignallingSession& session, const SPacketHead& head, CConnect_C2S&) {
                                          CConnect_S2C reply;
                                          reply.externalIp = session.PeerAddress();
                                          session.SetConnected();
                                          session.Reply(head, reply);
                                      });

    server.HandleRecord<CLogin_C2S>(Access::Connected, [srv](SignallingSession& session,
                                                             const SPacketHead& head, CLogin_C2S& request) {
        Login_S2C reply;
        uint64_t uid = 0;
        const Account* account = nullptr;
        if (!ParseUid(request.account, &uid)) {
            reply.result = kLoginBadAccountText;
        } else if ((account = FindUid(srv->Seed(), uid)) == nullptr) {
            reply.result = kLoginUnknownAccount;
        }
        if (reply.result != 0) {
            Log("Signalling", "session " + std::to_string(session.Id()) + ": login refused, result " +
                                  std::to_string(reply.result));
            session.Reply(head, reply);
            return;
        }
        if (request.onlineState != SignallingServer::kServiceOnlineState && srv->HeldOut(uid)) {
            Log("Signalling", "session " + std::to_string(session.Id()) + ": " + std::to_string(uid) +
                                  " is held out; its connection ends");
            session.Close();
            return;
        }
        session.SetOnlineState(request.onlineState);
        if (!srv->SignIn(session, uid, *account, request.text)) {
            Log("Signalling", "session " + std::to_string(session.Id()) + ": login as " +
                                  std::to_string(uid) + " refused: " +
                                  (request.text.empty() ? "it carries no sign-in token"
                                                        : "its sign-in token is not that member's"));
            reply.result = kLoginNotProven;
            session.Reply(head, reply);
            return;
        }
        reply.userId = static_cast<int64_t>(uid);
        reply.onlineState = request.onlineState;
        reply.text = Wide(account->name);
        Log("Signalling", "session " + std::to_string(session.Id()) + " signed in as " + std::to_string(uid));
        session.Reply(head, reply);
    });

    server.Handle<CLoginComplete_C2S>(Access::SignedIn, [](SignallingSession&, SPacket&) {});

    server.HandleRecord<COnlineState_C2S>(
        Access::SignedIn, [](SignallingSession& session, const SPacketHead& head, COnlineState_C2S& request) {
            session.SetOnlineState(request.state);
            COnlineState_S2C reply;
            reply.state = request.state;
            session.Reply(head, reply);
        });

    // A teacher may sign another user out.
    server.HandleRecord<ForceUserLogout_C2S>(
        Access::SignedIn,
        [srv](SignallingSession& session, const SPacketHead& head, ForceUserLogout_C2S& request) {
            std::string why;
            if (!MayAct(srv->Seed(), session.Uid(), 0, head.cmd_id, false, &why)) {
                SignallingServer::Refuse(session, head.cmd_id, why);
                SendRefusal(session, head, kResultRefused);
                return;
            }
            for (auto& target : srv->SessionsOf(static_cast<uint64_t>(request.userId))) {
                srv->ForceOut(*target, SignallingServer::kForceLogoutByTeacher);
            }
        });
}

void AddHeartbeat(SignallingServer& server)
{
    SignallingServer* srv = &server;
    server.HandleRecord<CHBGetConfig_C2S>(
        Access::Anyone, [srv](SignallingSession& session, const SPacketHead& head, CHBGetConfig_C2S&) {
            CHBGetConfig_S2C reply;
            reply.echo = static_cast<uint16_t>(g_heartbeatEcho.fetch_add(1));
            reply.sendIntervalSec = srv->Options().heartbeatSendSec;
            reply.checkIntervalSec = srv->Options().heartbeatCheckSec;
            reply.deadTimeSec = srv->Options().heartbeatDeadSec;
            session.HeartbeatFiguresSent();
            session.Reply(head, reply);
        });
    server.Handle<CHBUploadConfig>(Access::Anyone, [](SignallingSession&, SPacket&) {});
    // A heartbeat only shows the client is alive; the client has no use for
    // an answer (the server's own keep-alive is the watch's, SignallingServer).
    server.Handle<CHeartBeatV2>(Access::Anyone, [](SignallingSession&, SPacket&) {});
}

void AddServices(SignallingServer& server)
{
    SignallingServer* srv = &server;
    auto consume = [](SignallingSession&, SPacket&) {};
    server.Handle<UserDotData_C2S>(Access::SignedIn, consume);
    server.Handle<UserDotData2_C2S>(Access::SignedIn, consume);

    server.Handle<CGetDateTimeInterval_C2S>(Access::SignedIn,
                                            [](SignallingSession& session, SPacket& packet) {
                                                GetDateTimeInterval_S2C reply;
                                                reply.nTimeCheckInterval = kTimeCheckIntervalMin;
                                                session.Reply(packet.head, reply);
                                            });
    server.Handle<CGetDateTime_C2S>(Access::SignedIn, [](SignallingSession& session, SPacket& packet) {
        GetDateTime_S2C reply;
        reply.nServerTime = static_cast<uint64_t>(std::time(nullptr));
        reply.nUTCZone = LocalZoneHours();
        session.Reply(packet.head, reply);
    });
    server.Handle<CGetExpireTime_C2S>(Access::SignedIn, [](SignallingSession& session, SPacket& packet) {
        GetExpireTime_S2C reply;
        session.Reply(packet.head, reply);
    });
    server.HandleRecord<GetOnlineUserNum_C2S>(
        Access::SignedIn, [srv](SignallingSession& session, const SPacketHead& head, GetOnlineUserNum_C2S&) {
            GetOnlineUserNum_S2C reply;
            reply.count = static_cast<int32_t>(srv->SignedInUids().size());
            session.Reply(head, reply);
        });

    // Upload orders reach the users they name as an upload-log-now notice.
    server.HandleRecord<SendUploadLogCmd_C2S>(
        Access::SignedIn,
        [srv](SignallingSession& session, const SPacketHead& head, SendUploadLogCmd_C2S& request) {
            UpLoadLogNow_S2C notice;
            notice.kind = request.kind;
            notice.text = Wide(request.text);
            for (int64_t uid : request.userIds) {
                SendToUid(*srv, static_cast<uint64_t>(uid), notice, 0, session.Uid());
            }
            SendUploadLogCmdRsp reply;
            session.Reply(head, reply);
        });
    server.HandleRecord<RequestWebLogs_C2S>(
        Access::SignedIn,
        [srv](SignallingSession& session, const SPacketHead& head, RequestWebLogs_C2S& request) {
            RequestWebLogs_Notify_S2C notice;
            notice.kind = request.kind;
            notice.userId = static_cast<int64_t>(session.Uid());
            notice.text = request.text;
            notice.value = request.value;
            for (int64_t uid : request.userIds) {
                SendToUid(*srv, static_cast<uint64_t>(uid), notice, 0, session.Uid());
            }
            RequestWebLogs_S2C reply;
            session.Reply(head, reply);
        });
    server.HandleRecord<ResponseWebLogs_C2S>(
        Access::SignedIn,
        [srv](SignallingSession& session, const SPacketHead& head, ResponseWebLogs_C2S& request) {
            ResponseWebLogs_Notify_S2C notice;
            notice.kind = request.kind;
            notice.userId = static_cast<int64_t>(session.Uid());
            notice.text = request.text;
            notice.value = request.value;
            SendToUid(*srv, static_cast<uint64_t>(request.userId), notice, 0, session.Uid());
            ResponseWebLogs_S2C reply;
            session.Reply(head, reply);
        });
    server.HandleRecord<UserTextLog_C2S>(
        Access::SignedIn, [srv](SignallingSession& session, const SPacketHead& head, UserTextLog_C2S& log) {
            // Kept whole for GET /_backend/statistics/logs; the stand-in's own
            // log shows a bounded part, so one large record cannot flood it.
            constexpr size_t kShownBytes = 4096;
            std::string text;
            ImoraStr::WideToUtf8(log.text, text);
            const size_t size = text.size();
            srv->KeepTextLog({session.Uid(), log.logType, text});
            if (size > kShownBytes) {
                text.resize(kShownBytes);
                text += "...";
            }
            Log("Signalling", "uid " + std::to_string(session.Uid()) + " text log " +
                                  std::to_string(log.logType) + " (" + std::to_string(size) +
                                  " bytes): " + text);
            UserTextLog_S2C reply;
            session.Reply(head, reply);
        });
}

// Person-to-person messages go to every session of the header's target,
// with the sender's uid as src and the server's own context.
void AddRelays(SignallingServer& server)
{
    SignallingServer* srv = &server;
    server.HandleRecord<CChatMsg>(
        Access::SignedIn, [srv](SignallingSession& session, const SPacketHead& head, CChatMsg& msg) {
            const std::string over = OverBound(srv->Options().limits, msg);
            if (!over.empty()) {
                SignallingServer::Refuse(session, head.cmd_id, over + "; relayed to no one");
                SendRefusal(session, head, kResultTooLarge);
                return;
            }
            msg.msgId = g_chatMsgId.fetch_add(1);
            if (SendToUid(*srv, head.dst_id, msg, kLiveContext, session.Uid()) == 0) {
                SignallingServer::Refuse(session, head.cmd_id,
                                         "target " + std::to_string(head.dst_id) + " offline");
            }
        });
    server.Handle<CChatMsgAck>(Access::SignedIn, [](SignallingSession&, SPacket&) {});
    server.HandleRecord<TChatMsgMediaConfirm>(
        Access::SignedIn,
        [srv](SignallingSession& session, const SPacketHead& head, TChatMsgMediaConfirm& msg) {
            msg.context = kLiveContext;
            msg.targetId = static_cast<int64_t>(head.dst_id);
            SendToUid(*srv, head.dst_id, msg, kLiveContext, session.Uid());
        });
    server.HandleRecord<RealTimeVoice1V1>(
        Access::SignedIn,
        [srv](SignallingSession& session, const SPacketHead& head, RealTimeVoice1V1& voice) {
            voice.context = kLiveContext;
            SendToUid(*srv, head.dst_id, voice, kLiveContext, session.Uid());
        });
}

void AddPush(SignallingServer& server)
{
    server.Handle<PushCommonUserMsgAck_C2S>(
        Access::SignedIn, [](SignallingSession& session, SPacket& packet) {
            PushCommonUserMsgAck_C2S ack;
            if (!DecodeRecord(packet, ack)) {
                SignallingServer::Refuse(session, packet.head.cmd_id, "body does not decode");
                return;
            }
            Log("Signalling", "uid " + std::to_string(session.Uid()) + " acknowledged " +
                                  std::to_string(ack.msgIds.size()) + " pushed messages");
        });
    // Nothing waits beyond what was pushed on command: an empty notice.
    server.Handle<CReqCommUserPushMsg>(Access::SignedIn, [](SignallingSession& session, SPacket& packet) {
        PushCommonUserMsgNotify_S2C notice;
        session.Reply(packet.head, notice);
    });
}

} // namespace

void AddSessionHandlers(SignallingServer& server)
{
    AddSignIn(server);
    AddHeartbeat(server);
    AddServices(server);
    AddRelays(server);
    AddPush(server);
}

void SignallingServer::KeepTextLog(TextLog log)
{
    // A classroom event log is one JSON object with an "event": kept whole,
    // one line each, for the tests that read what the client decided.
    if (!m_options.eventLogFile.empty() && !log.text.empty() && log.text.front() == '{') {
        try {
            Poco::JSON::Parser parser;
            const auto object = parser.parse(log.text).extract<Poco::JSON::Object::Ptr>();
            if (object && object->has("event")) {
                std::ostringstream line;
                object->stringify(line);
                std::lock_guard<std::mutex> guard(m_eventLogLock);
                std::ofstream file(m_options.eventLogFile, std::ios::app | std::ios::binary);
                file << line.str() << '\n';
            }
        } catch (const Poco::Exception&) {
            // Not an event log: only the text log keeps it.
        }
    }
    std::lock_guard<std::mutex> guard(m_textLogsLock);
    m_textLogs.push_back(std::move(log));
    while (m_textLogs.size() > kMaxTextLogs) {
        m_textLogs.pop_front();
    }
}

std::vector<SignallingServer::TextLog> SignallingServer::TextLogs() const
{
    std::lock_guard<std::mutex> guard(m_textLogsLock);
    return {m_textLogs.begin(), m_textLogs.end()};
}

std::vector<std::string> SignallingServer::EventLogs(int event, uint64_t uid) const
{
    std::vector<std::string> out;
    if (m_options.eventLogFile.empty()) {
        return out;
    }
    std::lock_guard<std::mutex> guard(m_eventLogLock);
    std::ifstream file(m_options.eventLogFile, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        try {
            Poco::JSON::Parser parser;
            const auto object = parser.parse(line).extract<Poco::JSON::Object::Ptr>();
            if (object->optValue<int>("event", -1) != event) {
                continue;
            }
            const uint64_t operatorUid = object->optValue<uint64_t>("operatorUid", 0) & 0x00FFFFFFFFFFFFFFull;
            if (uid != 0 && operatorUid != (uid & 0x00FFFFFFFFFFFFFFull)) {
                continue;
            }
            out.push_back(line);
        } catch (const Poco::Exception&) {
            continue;
        }
    }
    return out;
}

// GET  /_backend/eventlogs?event=N&uid=U -> {"logs": [record, ...]}, oldest first (uid optional)
// POST /_backend/signalling/push {"uid", "more"?, "text"?, "items": [{"id", "type", "content", ...}]}
// GET  /_backend/signalling/sessions -> {"uids": [...]}
// POST /_backend/signalling/hold {"uid", "held"} -> {"uid", "held"}: HoldOut
// GET  /_backend/statistics/logs -> {"logs": [{"uid", "logType", "text"}]}, oldest first
void SignallingServer::Register(Router& router)
{
    router.Add("GET", "/_backend/eventlogs",
               [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   int event = -1;
                   uint64_t uid = 0;
                   try {
                       for (const auto& [key, value] : Poco::URI(request.getURI()).getQueryParameters()) {
                           if (key == "event") {
                               event = std::stoi(value);
                           } else if (key == "uid") {
                               uid = std::stoull(value);
                           }
                       }
                   } catch (const std::exception&) {
                       SendJson(response, 400, R"({"error":"event and uid must be numbers"})");
                       return;
                   }
                   if (event < 0) {
                       SendJson(response, 400, R"({"error":"event is required"})");
                       return;
                   }
                   std::string body = "{\"logs\":[";
                   bool first = true;
                   for (const std::string& line : EventLogs(event, uid)) {
                       body += first ? "" : ",";
                       body += line;
                       first = false;
                   }
                   body += "]}";
                   SendJson(response, 200, body);
               });
    router.Add("GET", "/_backend/statistics/logs",
               [this](Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) {
                   Poco::JSON::Array::Ptr logs = new Poco::JSON::Array;
                   for (const TextLog& log : TextLogs()) {
                       Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
                       entry->set("uid", static_cast<Poco::UInt64>(log.uid));
                       entry->set("logType", log.logType);
                       entry->set("text", log.text);
                       logs->add(entry);
                   }
                   Poco::JSON::Object reply;
                   reply.set("logs", logs);
                   std::ostringstream out;
                   reply.stringify(out);
                   SendJson(response, 200, out.str());
               });
    // GET /_backend/signalling/textlogs?uid=N -> {"logs": [{"logType", "text"}]}: the last 500 of that uid
    router.Add("GET", "/_backend/signalling/textlogs",
               [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   uint64_t uid = 0;
                   for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
                       if (name == "uid" && !ParseUid(Wide(value), &uid)) {
                           uid = 0;
                       }
                   }
                   if (uid == 0) {
                       SendJsonError(response, 400, "uid missing or not a number");
                       return;
                   }
                   std::vector<TextLog> mine;
                   for (TextLog& log : TextLogs()) {
                       if (log.uid == uid) {
                           mine.push_back(std::move(log));
                       }
                   }
                   constexpr size_t kLast = 500;
                   const size_t first = mine.size() > kLast ? mine.size() - kLast : 0;
                   Poco::JSON::Array::Ptr logs = new Poco::JSON::Array;
                   for (size_t i = first; i < mine.size(); ++i) {
                       Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
                       entry->set("logType", mine[i].logType);
                       entry->set("text", mine[i].text);
                       logs->add(entry);
                   }
                   Poco::JSON::Object reply;
                   reply.set("logs", logs);
                   std::ostringstream out;
                   reply.stringify(out);
                   SendJson(response, 200, out.str());
               });
    router.Add("POST", "/_backend/signalling/push",
               [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   std::string body;
                   Poco::StreamCopier::copyToString(request.stream(), body);
                   PushCommonUserMsgNotify_S2C notice;
                   uint64_t uid = 0;
                   try {
                       Poco::JSON::Parser parser;
                       const auto obj = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
                       uid = obj->getValue<uint64_t>("uid");
                       notice.moreMessages = static_cast<uint8_t>(obj->optValue<int>("more", 0) != 0);
                       notice.text = Wide(obj->optValue<std::string>("text", ""));
                       const auto items = obj->getArray("items");
                       for (size_t i = 0; items && i < items->size(); ++i) {
                           const auto item = items->getObject(static_cast<unsigned>(i));
                           if (!item) {
                               throw Poco::DataFormatException("items hold objects");
                           }
                           PushMsgItem m;
                           m.msgId = item->getValue<int64_t>("id");
                           m.msgType = static_cast<int16_t>(item->optValue<int>("type", 1));
                           m.value = item->optValue<int32_t>("value", 0);
                           m.content = Wide(item->optValue<std::string>("content", ""));
                           m.text2 = Wide(item->optValue<std::string>("text", ""));
                           notice.items.push_back(m);
                       }
                   } catch (const Poco::Exception& e) {
                       SendJsonError(response, 400, "bad push request: " + e.displayText());
                       return;
                   }
                   if (notice.items.size() > 255) {
                       SendJsonError(response, 400, "at most 255 items per notice");
                       return;
                   }
                   notice.msgCount = static_cast<uint8_t>(notice.items.size());
                   const int reached = SendToUid(*this, uid, notice, 0, 0);
                   if (reached == 0) {
                       SendJsonError(response, 404, "uid not signed in");
                       return;
                   }
                   SendJson(response, 200, "{\"delivered\": " + std::to_string(reached) + "}");
               });
    router.Add("POST", "/_backend/signalling/hold",
               [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   std::string body;
                   Poco::StreamCopier::copyToString(request.stream(), body);
                   uint64_t uid = 0;
                   bool held = false;
                   try {
                       Poco::JSON::Parser parser;
                       const auto obj = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
                       uid = obj->getValue<uint64_t>("uid");
                       held = obj->getValue<bool>("held");
                   } catch (const Poco::Exception& e) {
                       SendJsonError(response, 400, "bad hold request: " + e.displayText());
                       return;
                   }
                   if (uid == 0) {
                       SendJsonError(response, 400, "bad hold request: uid 0");
                       return;
                   }
                   HoldOut(uid, held);
                   Log("Signalling", std::to_string(uid) + (held ? " held out" : " let go"));
                   SendJson(response, 200,
                            "{\"uid\": " + std::to_string(uid) + ", \"held\": " + (held ? "true" : "false") +
                                "}");
               });
    router.Add("GET", "/_backend/signalling/sessions",
               [this](Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) {
                   std::string json = "{\"uids\": [";
                   bool first = true;
                   for (uint64_t uid : SignedInUids()) {
                       json += (first ? "" : ", ") + std::to_string(uid);
                       first = false;
                   }
                   SendJson(response, 200, json + "]}");
               });
}

} // namespace backend
