#include "ClassRooms.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "ClassCommand.h"
#include "ClassRouting.h"
#include "Router.h"
#include "SeedData.h"
#include "SignallingServer.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "str/ImoraStr.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/StreamCopier.h>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

namespace backend {
namespace {

using Access = SignallingServer::Access;
using Clock = std::chrono::steady_clock;

// Enter results other than 0 refuse the enter.
constexpr int32_t kEnterNotMember = 1;
constexpr int32_t kEnterUnknownClass = 2;
// The course id below the style byte.
constexpr uint64_t kCourseIdMask = 0x00FFFFFFFFFFFFFFull;
constexpr int kMaxBotIntervalMs = 3600000;

std::wstring Wide(const std::string& utf8)
{
    std::wstring out;
    ImoraStr::Utf8ToWide(utf8, out);
    return out;
}

std::string Utf8(const std::wstring& text)
{
    std::string out;
    ImoraStr::WideToUtf8(text, out);
    return out;
}

std::string JsonText(const std::wstring& text)
{
    std::string out;
    for (char c : Utf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof(buf), "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool ReadUid(const Poco::Dynamic::Var& v, uint64_t* out)
{
    try {
        if (v.isEmpty() || !(v.isInteger() || v.isString())) {
            return false;
        }
        *out = v.convert<uint64_t>();
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool ReadInt(const Poco::JSON::Object::Ptr& obj, const char* key, int64_t low, int64_t high, int64_t* out,
             std::string* error)
{
    if (!obj->has(key)) {
        return true;
    }
    try {
        const Poco::Dynamic::Var v = obj->get(key);
        if (!v.isInteger()) {
            throw Poco::DataFormatException("not an integer");
        }
        const auto value = v.convert<int64_t>();
        if (value < low || value > high) {
            throw Poco::RangeException("out of range");
        }
        *out = value;
        return true;
    } catch (const Poco::Exception&) {
        *error = std::string("\"") + key + "\" must be an integer from " + std::to_string(low) + " to " +
                 std::to_string(high);
        return false;
    }
}

// The member's details as the room's clients read them ("user2").
std::wstring MemberInfo(uint64_t uid, const std::wstring& name, int role)
{
    return Wide("{\"user2\":{\"uid\":" + std::to_string(uid) + ",\"nickName\":\"" + JsonText(name) +
                "\",\"role\":" + std::to_string(role) + "}}");
}

// What the others read of a member: the user data its client sent, with
// the stand-in's member details as "user2" unless the client sent its own.
std::wstring MemberData(uint64_t uid, const std::wstring& name, int role, const std::wstring& data)
{
    const std::wstring details = MemberInfo(uid, name, role);
    if (data.empty()) {
        return details;
    }
    if (data.size() < 2 || data.front() != L'{' || data.back() != L'}' ||
        data.find(L"\"user2\"") != std::wstring::npos) {
        return data;
    }
    const std::wstring inner = data.substr(1, data.size() - 2);
    const std::wstring user2 = details.substr(1, details.size() - 2);
    const bool empty = inner.find_first_not_of(L" \t\r\n") == std::wstring::npos;
    return L"{" + user2 + (empty ? std::wstring() : L"," + inner) + L"}";
}

} // namespace

template <class T> void ClassRooms::QueueTo(Outbox& out, uint64_t uid, const T& record, uint64_t src)
{
    QueueToMember(out, m_server, uid, record, 0, src);
}

template <class T>
void ClassRooms::QueueToOthers(Outbox& out, const Room& room, uint64_t except, const T& record, uint64_t src)
{
    for (const Member& m : room.present) {
        if (m.uid != except && !m.bot) {
            QueueTo(out, m.uid, record, src);
        }
    }
}

ClassRooms::ClassRooms(SignallingServer& server) : m_server(server) {}

ClassRooms::~ClassRooms()
{
    Stop();
}

bool ClassRooms::ParseSettings(const std::string& seedText, std::map<uint64_t, RoomSettings>* out,
                               std::string* error)
{
    out->clear();
    try {
        Poco::JSON::Parser parser;
        const auto root = parser.parse(seedText).extract<Poco::JSON::Object::Ptr>();
        const auto courses = root ? root->getArray("courses") : nullptr;
        if (!courses) {
            *error = "seed has no \"courses\" array";
            return false;
        }
        for (size_t i = 0; i < courses->size(); ++i) {
            const auto c = courses->getObject(static_cast<unsigned>(i));
            uint64_t classId = 0;
            if (!c || !ReadUid(c->get("classId"), &classId)) {
                *error = "course " + std::to_string(i) + " needs a classId";
                return false;
            }
            RoomSettings settings;
            const std::string where = "course " + std::to_string(classId) + ": ";
            if (c->has("avsdkList")) {
                const auto list = c->getArray("avsdkList");
                if (!list || list->size() == 0 || list->size() > 255) {
                    *error = where + "\"avsdkList\" is a list of 1 to 255 engine types";
                    return false;
                }
                settings.avsdkList.clear();
                for (size_t k = 0; k < list->size(); ++k) {
                    const Poco::Dynamic::Var v = list->get(static_cast<unsigned>(k));
                    if (!v.isInteger() || v.convert<int64_t>() < 0 || v.convert<int64_t>() > 127) {
                        *error = where + "engine types are integers from 0 to 127";
                        return false;
                    }
                    settings.avsdkList.push_back(static_cast<int8_t>(v.convert<int64_t>()));
                }
            }
            if (c->has("bot")) {
                const auto bot = c->getObject("bot");
                if (!bot || !ReadUid(bot->get("uid"), &settings.bot.uid) || settings.bot.uid == 0) {
                    *error = where + "\"bot\" needs a uid";
                    return false;
                }
                int64_t joinMs = settings.bot.joinAfterMs;
                int64_t dataMs = settings.bot.dataIntervalMs;
                int64_t key = settings.bot.key;
                std::string why;
                if (!ReadInt(bot, "joinAfterMs", 0, kMaxBotIntervalMs, &joinMs, &why) ||
                    !ReadInt(bot, "dataIntervalMs", 10, kMaxBotIntervalMs, &dataMs, &why) ||
                    !ReadInt(bot, "key", 0, 255, &key, &why)) {
                    *error = where + "bot: " + why;
                    return false;
                }
                settings.bot.joinAfterMs = static_cast<int>(joinMs);
                settings.bot.dataIntervalMs = static_cast<int>(dataMs);
                settings.bot.key = static_cast<uint8_t>(key);
                settings.bot.name = bot->optValue<std::string>("name", settings.bot.name);
                settings.bot.value = bot->optValue<std::string>("value", settings.bot.value);
            }
            (*out)[classId] = settings;
        }
    } catch (const Poco::Exception& e) {
        *error = "seed: " + e.displayText();
        return false;
    }
    return true;
}

bool ClassRooms::Start(const std::string& dataDir, std::string* error)
{
    std::ifstream in(dataDir + "/seed.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::map<uint64_t, RoomSettings> settings;
    if (!in || !ParseSettings(text.str(), &settings, error)) {
        if (!in) {
            *error = "cannot read " + dataDir + "/seed.json";
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_rooms.clear();
        for (const Course& course : m_server.Seed().courses) {
            Room room;
            room.classId = course.classId;
            room.allowed = course.members;
            auto it = settings.find(course.classId);
            if (it != settings.end()) {
                room.settings = it->second;
            }
            room.engines = room.settings.avsdkList;
            m_rooms[course.classId] = room;
        }
        m_stopping = false;
    }
    AddHandlers();
    const ClassRoutingHooks routing = AddClassRouting(m_server, RosterOf(*this));
    AddEntrySnapshot(routing.entry);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_leaveListeners.push_back(routing.left);
    }
    // A member whose last connection ends leaves its classes at once, with
    // the notices a leave request would give.
    m_server.AddSessionEndListener([this](uint64_t uid) { ConnectionGone(uid); });
    m_bot = std::thread([this]() { BotLoop(); });
    return true;
}

void ClassRooms::ConnectionGone(uint64_t uid)
{
    if (!m_server.SessionsOf(uid).empty()) {
        return;
    }
    Outbox out;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping) {
            return;
        }
        for (auto& entry : m_rooms) {
            if (FindMember(entry.second, uid) != nullptr) {
                Prune(entry.second, out);
            }
        }
    }
    for (auto& send : out) {
        send();
    }
}

void ClassRooms::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_bot.joinable()) {
        m_bot.join();
    }
}

ClassRooms::Room* ClassRooms::FindRoom(uint64_t classId)
{
    auto it = m_rooms.find(classId);
    return it != m_rooms.end() ? &it->second : nullptr;
}

ClassRooms::Member* ClassRooms::FindMember(Room& room, uint64_t uid)
{
    for (Member& m : room.present) {
        if (m.uid == uid) {
            return &m;
        }
    }
    return nullptr;
}

bool ClassRooms::Allowed(const Room& room, uint64_t uid) const
{
    if (std::find(room.allowed.begin(), room.allowed.end(), uid) != room.allowed.end()) {
        return true;
    }
    // A course lists its members by plain uid; a member signed in by HTTP
    // names itself with its role style in the top byte.
    const Account* account = m_server.Seed().FindBySignallingUid(uid);
    return account != nullptr &&
           std::find(room.allowed.begin(), room.allowed.end(), account->uid) != room.allowed.end();
}

void ClassRooms::Prune(Room& room, Outbox& out)
{
    std::vector<uint64_t> gone;
    for (const Member& m : room.present) {
        if (!m.bot && m_server.SessionsOf(m.uid).empty()) {
            gone.push_back(m.uid);
        }
    }
    for (uint64_t uid : gone) {
        Log("Rooms", "class " + Hex(room.classId) + ": " + std::to_string(uid) + " has no connection, left");
        Leave(room, uid, out);
    }
}

void ClassRooms::Leave(Room& room, uint64_t uid, Outbox& out)
{
    auto it = std::find_if(room.present.begin(), room.present.end(),
                           [uid](const Member& m) { return m.uid == uid; });
    if (it == room.present.end()) {
        return;
    }
    ClassLeaveNotify notice;
    notice.firstId = room.classId;
    notice.classId = room.classId;
    notice.thirdId = room.classId & kCourseIdMask;
    notice.uid = uid;
    notice.text = it->name;
    room.visits.push_back(Visit{uid, it->name, true, static_cast<int64_t>(std::time(nullptr))});
    room.present.erase(it);
    QueueToOthers(out, room, uid, notice, uid);
    TellLeft(out, room.classId, uid);
    // The bot stays only while someone real is there to see it.
    const bool anyoneReal =
        std::any_of(room.present.begin(), room.present.end(), [](const Member& m) { return !m.bot; });
    if (!anyoneReal) {
        room.present.clear();
        room.botScheduled = false;
    }
}

// Run from the outbox, once the rooms' lock is let go: the listeners ask
// the rooms who is left.
void ClassRooms::TellLeft(Outbox& out, uint64_t classId, uint64_t uid)
{
    for (const auto& listener : m_leaveListeners) {
        out.push_back([listener, classId, uid] { listener(static_cast<int64_t>(classId), uid); });
    }
}

void ClassRooms::AddHandlers()
{
    // One row per class command; every body is checked by its declaration
    // before a handler runs.
    m_server.HandleRecord<RequestAVSDK_C2S>(
        Access::SignedIn, [this](SignallingSession& session, const SPacketHead& head, RequestAVSDK_C2S& req) {
            if (!AdmitOrRefuse(session, head, static_cast<uint64_t>(req.classId), req)) {
                return;
            }
            RequestAVSDK_S2C reply;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                Room* room = FindRoom(static_cast<uint64_t>(req.classId));
                if (room == nullptr || !Allowed(*room, session.Uid())) {
                    SignallingServer::Refuse(session, head.cmd_id,
                                             "not a member of class " + Hex(req.classId));
                    return;
                }
                reply.classId = req.classId;
                reply.avsdkType = room->engines.front();
            }
            session.Reply(head, reply);
        });

    auto enter = [this](SignallingSession& session, const SPacketHead& head, int64_t firstId, int64_t classId,
                        const std::wstring& nickName, const ClassEnter3_C2S* entry) {
        CClassEnter2_S2C reply;
        reply.context = head.context;
        reply.firstId = firstId;
        reply.classId = classId;
        reply.thirdId = static_cast<int64_t>(static_cast<uint64_t>(classId) & kCourseIdMask);
        Outbox out;
        std::vector<std::function<void(SignallingSession&, int64_t)>> snapshots;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const uint64_t uid = session.Uid();
            Room* room = FindRoom(static_cast<uint64_t>(classId));
            if (room == nullptr) {
                reply.result = kEnterUnknownClass;
            } else if (!Allowed(*room, uid)) {
                reply.result = kEnterNotMember;
            } else {
                Prune(*room, out);
                const Account* account = nullptr;
                for (const Account& a : m_server.Seed().accounts) {
                    account = a.uid == uid ? &a : account;
                }
                Member* me = FindMember(*room, uid);
                if (me == nullptr) {
                    Member m;
                    m.uid = uid;
                    m.orderNo = room->nextOrderNo++;
                    room->present.push_back(m);
                    me = &room->present.back();
                }
                me->name = !nickName.empty() ? nickName : Wide(account != nullptr ? account->name : "");
                me->role = account != nullptr ? account->role : 0;
                if (entry != nullptr) {
                    me->userData = entry->userData;
                    me->entryRole = static_cast<int8_t>(entry->roleGroup);
                }
                room->visits.push_back(Visit{uid, me->name, false, static_cast<int64_t>(std::time(nullptr))});
                me->completed = false;

                for (const Member& m : room->present) {
                    CClassEnter2_S2C::MemInfo info;
                    info.uid = static_cast<int64_t>(m.uid);
                    info.name = m.name;
                    info.attr1 = static_cast<int8_t>(m.role);
                    info.attr3 = m.entryRole;
                    info.attr4 = m.device;
                    reply.memberList2.push_back(info);
                    reply.orderNos.push_back(m.orderNo);
                    reply.infos.push_back(MemberData(m.uid, m.name, m.role, m.userData));
                }
                ClassEnterNotify notice;
                notice.firstId = static_cast<uint64_t>(firstId);
                notice.classId = static_cast<uint64_t>(classId);
                notice.thirdId = static_cast<uint64_t>(reply.thirdId);
                notice.uid = uid;
                notice.name = me->name;
                notice.attr1 = static_cast<int8_t>(me->role);
                notice.attr3 = static_cast<uint8_t>(me->entryRole);
                notice.attr4 = me->device;
                notice.orderNo = me->orderNo;
                notice.info = MemberData(uid, me->name, me->role, me->userData);
                QueueToOthers(out, *room, uid, notice, uid);
                snapshots = m_entrySnapshots;
            }
        }
        if (reply.result != 0) {
            Log("Rooms", "enter of " + std::to_string(session.Uid()) + " into " + Hex(classId) +
                             " refused (" + std::to_string(reply.result) + ")");
        }
        session.Reply(head, reply);
        // The stored entries go before the others hear of the entrant, so
        // what they store on hearing it reaches the entrant once, live.
        for (const auto& snapshot : snapshots) {
            snapshot(session, classId);
        }
        for (auto& send : out) {
            send();
        }
    };
    m_server.HandleRecord<ClassEnter3_C2S>(
        Access::SignedIn, [enter](SignallingSession& session, const SPacketHead& head, ClassEnter3_C2S& req) {
            if (!AdmitOrRefuse(session, head, static_cast<uint64_t>(req.classId), req)) {
                return;
            }
            enter(session, head, req.firstId, req.classId, req.nickName, &req);
        });
    m_server.HandleRecord<ClassEnter2_C2S>(
        Access::SignedIn, [enter](SignallingSession& session, const SPacketHead& head, ClassEnter2_C2S& req) {
            if (!AdmitOrRefuse(session, head, static_cast<uint64_t>(req.classId), req)) {
                return;
            }
            enter(session, head, req.firstId, req.classId, std::wstring(), nullptr);
        });

    m_server.HandleRecord<ClassEnterComplete>(Access::SignedIn, [this](SignallingSession& session,
                                                                       const SPacketHead& head,
                                                                       ClassEnterComplete& req) {
        if (!AdmitOrRefuse(session, head, static_cast<uint64_t>(req.classId), req)) {
            return;
        }
        QZSDKListChangeNotify_New engines;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            Room* room = FindRoom(req.classId);
            Member* me = room != nullptr ? FindMember(*room, session.Uid()) : nullptr;
            if (me == nullptr) {
                SignallingServer::Refuse(session, head.cmd_id, "not in class " + Hex(req.classId));
                return;
            }
            me->completed = true;
            engines.cid_ = static_cast<int64_t>(req.classId);
            engines.vec_sdk_ = room->engines;
            engines.sdk_num_ = static_cast<uint8_t>(engines.vec_sdk_.size());
            if (room->settings.bot.uid != 0 && !room->botScheduled &&
                FindMember(*room, room->settings.bot.uid) == nullptr) {
                room->botScheduled = true;
                room->botJoinAt = Clock::now() + std::chrono::milliseconds(room->settings.bot.joinAfterMs);
                m_wake.notify_all();
            }
        }
        session.Send(engines, 0, 0, session.Uid());
    });

    m_server.HandleRecord<ClassLeave_C2S>(
        Access::SignedIn, [this](SignallingSession& session, const SPacketHead& head, ClassLeave_C2S& req) {
            if (!AdmitOrRefuse(session, head, static_cast<uint64_t>(req.classId), req)) {
                return;
            }
            ClassLeave_S2C reply;
            reply.firstId = req.firstId;
            reply.classId = req.classId;
            reply.thirdId = req.thirdId;
            Outbox out;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                Room* room = FindRoom(req.classId);
                if (room == nullptr || FindMember(*room, session.Uid()) == nullptr) {
                    // Leaving twice is harmless: answered, nobody told.
                    Log("Rooms",
                        std::to_string(session.Uid()) + " left " + Hex(req.classId) + " without being in it");
                } else {
                    Leave(*room, session.Uid(), out);
                }
            }
            session.Reply(head, reply);
            for (auto& send : out) {
                send();
            }
        });

    m_server.HandleRecord<ClassUserDefineData_C2S>(
        Access::SignedIn,
        [this](SignallingSession& session, const SPacketHead& head, ClassUserDefineData_C2S& req) {
            if (!AdmitOrRefuse(session, head, static_cast<uint64_t>(req.classId), req)) {
                return;
            }
            Outbox out;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                Room* room = FindRoom(static_cast<uint64_t>(req.classId));
                if (room == nullptr || FindMember(*room, session.Uid()) == nullptr) {
                    SignallingServer::Refuse(session, head.cmd_id, "not in class " + Hex(req.classId));
                    return;
                }
                ClassUserDefineData_S2C data;
                data.classId = req.classId;
                data.uid = static_cast<int64_t>(session.Uid());
                data.key = req.key;
                data.value = req.value;
                QueueToOthers(out, *room, session.Uid(), data, session.Uid());
            }
            for (auto& send : out) {
                send();
            }
        });
}

bool ClassRooms::ClassOf(uint64_t uid, uint64_t* classId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& entry : m_rooms) {
        if (FindMember(entry.second, uid) != nullptr) {
            *classId = entry.first;
            return true;
        }
    }
    return false;
}

std::wstring ClassRooms::NameOf(uint64_t classId, uint64_t uid)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Room* room = FindRoom(classId);
    const Member* member = room != nullptr ? FindMember(*room, uid) : nullptr;
    return member != nullptr ? member->name : std::wstring();
}

bool ClassRooms::Rename(uint64_t classId, uint64_t uid, const std::wstring& name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Room* room = FindRoom(classId);
    Member* member = room != nullptr ? FindMember(*room, uid) : nullptr;
    if (member == nullptr) {
        return false;
    }
    member->name = name;
    return true;
}

std::vector<int8_t> ClassRooms::Engines(uint64_t classId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Room* room = FindRoom(classId);
    return room != nullptr ? room->engines : std::vector<int8_t>();
}

bool ClassRooms::SetEngines(uint64_t classId, const std::vector<int8_t>& engines)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Room* room = FindRoom(classId);
    if (room == nullptr || engines.empty()) {
        return false;
    }
    room->engines = engines;
    return true;
}

std::vector<ClassRooms::Visit> ClassRooms::Visits(uint64_t classId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Room* room = FindRoom(classId);
    return room != nullptr ? room->visits : std::vector<Visit>();
}

void ClassRooms::AddEntrySnapshot(std::function<void(SignallingSession&, int64_t)> snapshot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entrySnapshots.push_back(std::move(snapshot));
}

std::vector<uint64_t> ClassRooms::Present(uint64_t classId)
{
    Outbox out;
    std::vector<uint64_t> uids;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Room* room = FindRoom(classId);
        if (room == nullptr) {
            return uids;
        }
        Prune(*room, out);
        for (const Member& m : room->present) {
            uids.push_back(m.uid);
        }
    }
    for (auto& send : out) {
        send();
    }
    return uids;
}

ClassRooms::Outcome ClassRooms::KickOff(uint64_t classId, uint64_t uid, uint8_t reason,
                                        const std::wstring& message)
{
    Outbox out;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Room* room = FindRoom(classId);
        if (room == nullptr) {
            return Outcome::UnknownClass;
        }
        if (FindMember(*room, uid) == nullptr) {
            return Outcome::NotPresent;
        }
        ClassKickOffNotify_S2C notice;
        notice.classId = static_cast<int64_t>(classId);
        notice.m_uReason = reason;
        notice.message = message;
        QueueTo(out, uid, notice, 0);
        Leave(*room, uid, out);
    }
    for (auto& send : out) {
        send();
    }
    return Outcome::Done;
}

ClassRooms::Outcome ClassRooms::Close(uint64_t classId, uint16_t value)
{
    Outbox out;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Room* room = FindRoom(classId);
        if (room == nullptr) {
            return Outcome::UnknownClass;
        }
        ClassClose notice;
        notice.firstId = classId;
        notice.classId = classId;
        notice.thirdId = classId & kCourseIdMask;
        notice.value = value;
        QueueToOthers(out, *room, 0, notice, 0);
        for (const Member& m : room->present) {
            TellLeft(out, classId, m.uid);
        }
        room->present.clear();
        room->botScheduled = false;
        room->nextOrderNo = 1;
    }
    for (auto& send : out) {
        send();
    }
    return Outcome::Done;
}

void ClassRooms::BotTick(Room& room, Clock::time_point now, Outbox& out)
{
    const RoomBot& bot = room.settings.bot;
    if (bot.uid == 0 || !room.botScheduled) {
        return;
    }
    Prune(room, out);
    if (!room.botScheduled) {
        return;
    }
    Member* me = FindMember(room, bot.uid);
    if (me == nullptr && now >= room.botJoinAt) {
        Member m;
        m.uid = bot.uid;
        m.name = Wide(bot.name);
        m.orderNo = room.nextOrderNo++;
        m.completed = true;
        m.bot = true;
        room.present.push_back(m);
        ClassEnterNotify notice;
        notice.firstId = room.classId;
        notice.classId = room.classId;
        notice.thirdId = room.classId & kCourseIdMask;
        notice.uid = bot.uid;
        notice.name = m.name;
        notice.orderNo = m.orderNo;
        notice.info = MemberInfo(bot.uid, m.name, 0);
        QueueToOthers(out, room, bot.uid, notice, bot.uid);
        room.botDataAt = now + std::chrono::milliseconds(bot.dataIntervalMs);
        room.botSent = 0;
        Log("Rooms", "class " + Hex(room.classId) + ": bot " + std::to_string(bot.uid) + " joined");
    } else if (me != nullptr && now >= room.botDataAt) {
        ClassUserDefineData_S2C data;
        data.classId = static_cast<int64_t>(room.classId);
        data.uid = static_cast<int64_t>(bot.uid);
        data.key = bot.key;
        data.value = Wide(bot.value);
        QueueToOthers(out, room, bot.uid, data, bot.uid);
        ++room.botSent;
        room.botDataAt = now + std::chrono::milliseconds(bot.dataIntervalMs);
    }
}

void ClassRooms::BotLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        Outbox out;
        Clock::time_point next = now + std::chrono::seconds(1);
        for (auto& entry : m_rooms) {
            Room& room = entry.second;
            BotTick(room, now, out);
            if (room.botScheduled) {
                const bool joined = FindMember(room, room.settings.bot.uid) != nullptr;
                next = std::min(next, joined ? room.botDataAt : room.botJoinAt);
            }
        }
        if (!out.empty()) {
            lock.unlock();
            for (auto& send : out) {
                send();
            }
            lock.lock();
            continue;
        }
        m_wake.wait_until(lock, next);
    }
}

void ClassRooms::Register(Router& router)
{
    auto readBody = [](Poco::Net::HTTPServerRequest& request) {
        std::string body;
        Poco::StreamCopier::copyToString(request.stream(), body);
        Poco::JSON::Parser parser;
        return parser.parse(body).extract<Poco::JSON::Object::Ptr>();
    };
    auto answer = [](Poco::Net::HTTPServerResponse& response, Outcome outcome) {
        switch (outcome) {
        case Outcome::Done:
            SendJson(response, 200, "{\"code\": 0}");
            break;
        case Outcome::UnknownClass:
            SendJsonError(response, 404, "no such class");
            break;
        case Outcome::NotPresent:
            SendJsonError(response, 404, "uid not in the class");
            break;
        }
    };

    router.Add("POST", "/_backend/class/kickoff",
               [this, readBody, answer](Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response) {
                   uint64_t classId = 0;
                   uint64_t uid = 0;
                   int64_t reason = 0;
                   std::wstring message;
                   try {
                       const auto obj = readBody(request);
                       std::string why;
                       if (!obj || !ReadUid(obj->get("classId"), &classId) ||
                           !ReadUid(obj->get("uid"), &uid) ||
                           !ReadInt(obj, "reason", 0, 255, &reason, &why)) {
                           throw Poco::DataFormatException(why.empty() ? "needs classId and uid" : why);
                       }
                       message = Wide(obj->optValue<std::string>("message", ""));
                   } catch (const Poco::Exception& e) {
                       SendJsonError(response, 400, "bad kick-off request: " + e.displayText());
                       return;
                   }
                   answer(response, KickOff(classId, uid, static_cast<uint8_t>(reason), message));
               });
    router.Add("POST", "/_backend/class/close",
               [this, readBody, answer](Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response) {
                   uint64_t classId = 0;
                   int64_t value = 0;
                   try {
                       const auto obj = readBody(request);
                       std::string why;
                       if (!obj || !ReadUid(obj->get("classId"), &classId) ||
                           !ReadInt(obj, "value", 0, 0xFFFF, &value, &why)) {
                           throw Poco::DataFormatException(why.empty() ? "needs classId" : why);
                       }
                   } catch (const Poco::Exception& e) {
                       SendJsonError(response, 400, "bad close request: " + e.displayText());
                       return;
                   }
                   answer(response, Close(classId, static_cast<uint16_t>(value)));
               });
    router.Add("GET", "/_backend/class/members",
               [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   uint64_t classId = 0;
                   try {
                       Poco::Net::HTMLForm form(request);
                       if (!ReadUid(Poco::Dynamic::Var(form.get("classId", "")), &classId)) {
                           throw Poco::DataFormatException("needs classId");
                       }
                   } catch (const Poco::Exception& e) {
                       SendJsonError(response, 400, "bad members request: " + e.displayText());
                       return;
                   }
                   std::string json = "{\"classId\": " + std::to_string(classId) + ", \"present\": [";
                   bool first = true;
                   for (uint64_t uid : Present(classId)) {
                       json += (first ? "" : ", ") + std::to_string(uid);
                       first = false;
                   }
                   SendJson(response, 200, json + "]}");
               });
}

} // namespace backend
