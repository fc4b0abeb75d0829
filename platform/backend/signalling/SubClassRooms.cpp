/*
 * Serves the groups inside a large class: entering and leaving them, their chat, their settings
 * and their online counts. Start reads the groups from seed.json into the shared State and then
 * registers one handler per request record through AddCommand. That wrapper decodes the request,
 * checks the class it names against the sender's current one, takes the state lock, prunes members
 * who are gone and runs the matching function on a Call. The functions change the state and put
 * their messages into an Outbox, which is run once the lock is released. Entering takes two
 * requests: Enter records the member and hands out a serial number, and Complete, which must echo
 * that number, announces the member to the group.
 */
#include "SubClassRooms.h"

#include "BackendLog.h"
#include "ClassCommand.h"
#include "ClassRooms.h"
#include "SeedData.h"
#include "SignallingServer.h"
#include "imora/SubClassRecords.h"
#include "roles/ClassRoles.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace backend {
namespace {

using Access = SignallingServer::Access;

// Enter results other than 0.
constexpr int32_t kEnterRefused = 1;
// Also the result when key 0 is mixed with group keys, since no group can have the key 0.
constexpr int32_t kEnterUnknownGroup = 2;
constexpr int8_t kScopeGroup = 0;
constexpr int8_t kScopeClass = 1;
// Settings word: members may not send text.
constexpr int32_t kTextBanned = 0x10;
// Drops the top byte and keeps the low 56 bits: class key 0x02000000000003E9 becomes 0x3E9, which
// is 1001.
constexpr uint64_t kCourseIdMask = 0x00FFFFFFFFFFFFFFull;
// Chat messages kept per group and per class for those who enter later.
constexpr size_t kChatKept = 20;

// Settings of one group or of the whole class. Only word is interpreted here, for the text ban;
// the other fields are stored as sent and handed back to clients. A new group or class starts with
// zeros, so text is allowed.
struct Settings
{
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t word = 0;
    std::vector<int32_t> values;
};

// One member's entry into one group. It exists from the enter request on, so an entry that is not
// yet confirmed already counts as present.
struct GroupMember
{
    uint64_t uid = 0;
    std::wstring name;
    int8_t role = 0;
    // Taken from the group's assistants at entry; Chat reads this copy, while the settings checks
    // look in the group's set.
    bool assistant = false;
    // False until Complete accepts the confirmation, and false again after each new entry.
    bool completed = false;
    int64_t serial = 0; // the entry's number, echoed in its confirmation
};

struct Group
{
    // The two sets say who may enter and come from the seed; present says who has entered. A
    // teacher may be present without being in either set.
    std::set<uint64_t> assistants;
    std::set<uint64_t> students;
    std::vector<GroupMember> present;
    Settings settings;
    std::deque<SubClassLatestChatMsg::MsgItem> chat;
};

// State of one class. Its own settings and chat stand beside those of the groups and are not
// inherited by them.
struct LargeClass
{
    std::map<int64_t, Group> groups;
    Settings settings;
    std::deque<SubClassLatestChatMsg::MsgItem> chat;
    // One counter for all groups of the class, so the entries of two separate enter requests never
    // share a number here.
    int64_t nextSerial = 1;
};

// Reads a non-zero id written as a JSON number or as a string, so 42 and "42" give the same
// result. A missing value, another type, text that is not a number, or 0 gives false; *out may
// have been set to 0 by then.
bool ReadId(const Poco::Dynamic::Var& v, uint64_t* out)
{
    try {
        if (v.isEmpty() || !(v.isInteger() || v.isString())) {
            return false;
        }
        *out = v.convert<uint64_t>();
        return *out != 0;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

// Shared by the registered handlers, each of which holds a shared_ptr to it, so it can outlive the
// SubClassRooms object. The server and the rooms are held by reference and must live as long as
// the handlers can run.
struct SubClassRooms::State
{
    State(SignallingServer& s, ClassRooms& r) : server(s), rooms(r) {}
    SignallingServer& server;
    ClassRooms& rooms;
    // Guards classes and everything reached through it, including the pointers that FindGroup,
    // FindMember and SettingsOf return.
    std::mutex lock;
    std::map<uint64_t, LargeClass> classes; // by class key
};

namespace {

using State = SubClassRooms::State;

// One request of a member of a large class, under the lock.
struct Call
{
    State& st;
    SignallingSession& session;
    const SPacketHead& head;
    uint64_t classKey;
    const std::vector<uint64_t>& present; // members of the large class
    LargeClass& lc;
    // Messages gather here under the lock and are run by AddCommand after it is released.
    Outbox& out;

    uint64_t Sender() const { return session.Uid(); }
    int8_t Role(uint64_t uid) const { return static_cast<int8_t>(st.server.Seed().RoleOf(uid)); }
    bool Teacher() const { return roles::IsTeachingRole(CourseRoleOf(st.server.Seed(), Sender())); }
    Group* FindGroup(int64_t key)
    {
        auto it = lc.groups.find(key);
        return it != lc.groups.end() ? &it->second : nullptr;
    }
    // The pointer goes into the present vector, so adding or erasing a member there makes it
    // invalid.
    static GroupMember* FindMember(Group& group, uint64_t uid)
    {
        for (GroupMember& m : group.present) {
            if (m.uid == uid) {
                return &m;
            }
        }
        return nullptr;
    }

    // Takes the record by value and moves it into the queue, so the queued message does not depend
    // on group state that may change later.
    template <class T> void Send(uint64_t uid, T record, uint32_t context, uint64_t src)
    {
        QueueToMember(out, st.server, uid, std::move(record), context, src);
    }
    template <class T> void Reply(const T& record) { Send(Sender(), record, head.context, 0); }
    // Leaves out the sender, who gets a reply or already knows. Members who have entered but not
    // yet confirmed are in present and receive the message too.
    template <class T> void ToGroup(Group& group, const T& record, uint32_t context, uint64_t src)
    {
        for (const GroupMember& m : group.present) {
            if (m.uid != Sender()) {
                Send(m.uid, record, context, src);
            }
        }
    }
    template <class T> void ToClass(const T& record, uint32_t context, uint64_t src)
    {
        for (uint64_t uid : present) {
            if (uid != Sender()) {
                Send(uid, record, context, src);
            }
        }
    }
    void Refuse(const std::string& why) const { SignallingServer::Refuse(session, head.cmd_id, why); }

    // Reads the member's uid and serial, so it has to be called before the member is erased from
    // the group.
    SubClassLeaveNotify LeaveNotice(int64_t key, const GroupMember& m) const
    {
        SubClassLeaveNotify notice;
        notice.value1 = static_cast<int64_t>(classKey);
        notice.value2 = key;
        notice.value3 = static_cast<int64_t>(m.uid);
        notice.value4 = static_cast<int64_t>(classKey & kCourseIdMask);
        notice.value5 = m.serial;
        return notice;
    }
};

// Members who left the large class leave its groups too.
void Prune(Call& call)
{
    // Runs before each command acts, so the handlers meet only members who are in the call's
    // present list. Nothing else starts it: a departure is announced to the group when the next
    // command for that class arrives.
    for (auto& entry : call.lc.groups) {
        Group& group = entry.second;
        for (auto it = group.present.begin(); it != group.present.end();) {
            if (std::find(call.present.begin(), call.present.end(), it->uid) != call.present.end()) {
                ++it;
                continue;
            }
            // Built before the erase, which ends the life of the entry that the iterator points
            // to.
            const SubClassLeaveNotify notice = call.LeaveNotice(entry.first, *it);
            it = group.present.erase(it);
            for (const GroupMember& m : group.present) {
                // Sent to each remaining member, the sender of the current request included;
                // ToGroup would skip that one.
                call.Send(m.uid, notice, 0, static_cast<uint64_t>(notice.value3));
            }
        }
    }
}

// The completed flag goes out as value2, so a client can tell confirmed members (1) from those
// still entering (0).
SubClassEnter_S2C::MemberData Describe(const GroupMember& m)
{
    SubClassEnter_S2C::MemberData out;
    out.id = static_cast<int64_t>(m.uid);
    out.text = m.name;
    out.value1 = m.role;
    out.value2 = m.completed ? 1 : 0;
    return out;
}

// Works in two passes: the first checks every key, the second changes the groups. One bad key
// therefore refuses the whole request and leaves all groups as they were.
void Enter(Call& call, SubClassEnter_C2S& request)
{
    SubClassEnter_S2C reply;
    reply.firstValue = static_cast<int64_t>(call.Sender());
    reply.classKey = request.classKey;
    reply.subClassKeys = request.subClassKeys;
    reply.value2 = static_cast<int64_t>(call.classKey & kCourseIdMask);
    reply.value3 = call.Role(call.Sender());
    // Key 0 is the large class itself, which every member is in.
    if (request.subClassKeys == std::vector<int64_t>{0} &&
        static_cast<uint64_t>(request.classKey2) == call.classKey) {
        // Answers with one empty group entry. No serial is handed out and nobody is added to a
        // present list, which is why Leave skips key 0.
        reply.groups.push_back(SubClassEnter_S2C::SubClsData{});
        reply.groupCount = 1;
        call.Reply(reply);
        return;
    }
    // The loop runs on after a failure and the last one sets the result: an unknown key followed
    // by a forbidden one gives 1, the reverse order gives 2.
    for (int64_t key : request.subClassKeys) {
        Group* group = call.FindGroup(key);
        if (group == nullptr) {
            reply.result = kEnterUnknownGroup;
        } else if (!call.Teacher() && group->assistants.count(call.Sender()) == 0 &&
                   group->students.count(call.Sender()) == 0) {
            reply.result = kEnterRefused;
        }
    }
    // Comes after the loop so that an empty list or a mismatched second class key overrides
    // whatever the loop found.
    if (request.subClassKeys.empty() || static_cast<uint64_t>(request.classKey2) != call.classKey) {
        reply.result = kEnterRefused;
    }
    if (reply.result != 0) {
        call.Refuse("enter refused (" + std::to_string(reply.result) + ")");
        call.Reply(reply);
        return;
    }
    // One number covers all groups of the request: with nextSerial at 7, entering groups 3 and 4
    // stores 7 in both, and the next entry gets 8. Refused requests have returned by now and use
    // up no number.
    const int64_t serial = call.lc.nextSerial++;
    reply.secondValue = serial;
    std::wstring name = request.nickName;
    if (name.empty()) {
        name = call.st.rooms.NameOf(call.classKey, call.Sender());
    }
    reply.text = name;
    for (int64_t key : request.subClassKeys) {
        // The first pass found every key, and the lock has been held since, so FindGroup cannot
        // return null here.
        Group& group = *call.FindGroup(key);
        // An entry of the sender that is already there is overwritten in place, so entering again
        // or naming a key twice adds no second member. The new entry is unconfirmed and has a new
        // serial, so a late confirmation of the older one no longer matches.
        GroupMember* me = Call::FindMember(group, call.Sender());
        if (me == nullptr) {
            group.present.push_back(GroupMember{});
            // Looked up after push_back, which may move the vector's elements.
            me = &group.present.back();
        }
        *me = GroupMember{
            call.Sender(), name,  call.Role(call.Sender()), group.assistants.count(call.Sender()) != 0,
            false,         serial};
        // Filled after the sender was stored, so the lists in the reply include the sender, still
        // marked as not completed.
        SubClassEnter_S2C::SubClsData data;
        data.subClassKey = key;
        for (const GroupMember& m : group.present) {
            (m.assistant ? data.assistants : data.students).push_back(Describe(m));
        }
        reply.groups.push_back(std::move(data));
    }
    call.Reply(reply);
}

// Copies the kept messages, oldest first, while the caller holds the lock; the record can then be
// sent after the deque has changed. For the class's own chat the callers pass 0 as subKey.
SubClassLatestChatMsg Latest(const std::deque<SubClassLatestChatMsg::MsgItem>& kept, int8_t scope,
                             uint64_t classKey, int64_t subKey)
{
    SubClassLatestChatMsg latest;
    latest.scope = scope;
    latest.classKey = static_cast<int64_t>(classKey);
    latest.subClassKey = subKey;
    latest.messages.assign(kept.begin(), kept.end());
    latest.count = static_cast<int32_t>(latest.messages.size());
    return latest;
}

// The confirmation names the entry (sender, class key, group, its number):
// only then do the others learn of the member and it gets the latest chat.
void Complete(Call& call, SubClassEnterComplete& request)
{
    Group* group = call.FindGroup(request.value3);
    // Serials make a confirmation fit one entry: after entering as 7 and again as 8, a
    // confirmation with 7 is refused. The class key in value2 was compared in AddCommand.
    GroupMember* me = group != nullptr ? Call::FindMember(*group, call.Sender()) : nullptr;
    if (me == nullptr || static_cast<uint64_t>(request.value1) != call.Sender() ||
        me->serial != request.value4) {
        call.Refuse("no entry of the sender matches the confirmation");
        return;
    }
    me->completed = true;
    SubClassEnterNotify notice;
    notice.value1 = static_cast<int64_t>(call.classKey);
    notice.value2 = request.value3;
    notice.value3 = static_cast<int64_t>(call.Sender());
    notice.value4 = static_cast<int64_t>(call.classKey & kCourseIdMask);
    notice.value5 = me->serial;
    notice.text = me->name;
    notice.byte1 = me->role;
    notice.byte2 = me->assistant ? 1 : 0;
    call.ToGroup(*group, notice, 0, call.Sender());
    if (!group->chat.empty()) {
        call.Send(call.Sender(), Latest(group->chat, kScopeGroup, call.classKey, request.value3), 0, 0);
    }
    if (!call.lc.chat.empty()) {
        call.Send(call.Sender(), Latest(call.lc.chat, kScopeClass, call.classKey, 0), 0, 0);
    }
}

void Leave(Call& call, SubClassLeave_C2S& request)
{
    // Each key stands alone, unlike in Enter: a group the sender is not in is refused, and the
    // remaining keys are still handled.
    for (int64_t key : request.subClassKeys) {
        if (key == 0) {
            continue; // the large class: left with the class itself
        }
        Group* group = call.FindGroup(key);
        GroupMember* me = group != nullptr ? Call::FindMember(*group, call.Sender()) : nullptr;
        if (me == nullptr) {
            call.Refuse("not in group " + std::to_string(key));
            continue;
        }
        // Has to be built before the erase below, after which me no longer points to the sender's
        // entry.
        const SubClassLeaveNotify notice = call.LeaveNotice(key, *me);
        // The pointer's distance from the start of the vector is the index: the third member gives
        // 2. Erasing keeps the order of the others.
        group->present.erase(group->present.begin() + (me - group->present.data()));
        call.ToGroup(*group, notice, 0, call.Sender());
    }
}

// A group's chat reaches its group and the receivers it lists: groups
// (a student's only its own) or members of the large class, such as the
// teacher. A class chat reaches every member of the large class. A ban on
// text holds for students, not for assistants and teachers.
void Chat(Call& call, SubClassChatMsg& request)
{
    // Goes through three stages: find the groups and single receivers, check the ban, then store
    // and send. A banned message is thus neither kept nor relayed.
    bool mayAlwaysSpeak = call.Teacher();
    std::vector<Group*> targets;
    std::vector<uint64_t> receivers;
    const Settings* settings = &call.lc.settings;
    if (request.scope == kScopeGroup) {
        Group* own = call.FindGroup(request.subClassKey);
        GroupMember* me = own != nullptr ? Call::FindMember(*own, call.Sender()) : nullptr;
        if (me == nullptr) {
            call.Refuse("not in group " + std::to_string(request.subClassKey));
            return;
        }
        // For group chat the group's word decides alone; the class's word applies to class chat.
        settings = &own->settings;
        mayAlwaysSpeak = mayAlwaysSpeak || me->assistant;
        targets.push_back(own);
        for (int64_t key : request.targets) {
            Group* group = call.FindGroup(key);
            const auto uid = static_cast<uint64_t>(key);
            // Group keys are tried first, so a number that is both a group's key and a member's
            // uid means the group.
            if (group == nullptr &&
                std::find(call.present.begin(), call.present.end(), uid) != call.present.end()) {
                receivers.push_back(uid);
                continue;
            }
            // Leaves out only this target; the message still goes to the sender's own group and to
            // the other valid targets.
            if (group == nullptr || (group != own && !mayAlwaysSpeak)) {
                call.Refuse("chat to " + std::to_string(key) + " left out");
                continue;
            }
            // Keeps each group once even if it is listed twice or is the sender's own; otherwise
            // the message would be stored in its chat more than once.
            if (std::find(targets.begin(), targets.end(), group) == targets.end()) {
                targets.push_back(group);
            }
        }
    } else if (request.scope != kScopeClass) {
        call.Refuse("unknown scope " + std::to_string(request.scope));
        return;
    }
    // Tests a single bit: a word of 0x11 bans text, a word of 0x01 does not.
    if (!mayAlwaysSpeak && (settings->word & kTextBanned) != 0) {
        call.Refuse("text is banned");
        return;
    }
    SubClassChatMsg relayed = request;
    // Replaces the role the client sent with the one from the seed, so receivers and the kept copy
    // show the server's view. The nickname is passed on as sent.
    relayed.courseRole = call.Role(call.Sender());
    SubClassLatestChatMsg::MsgItem kept;
    kept.senderId = static_cast<int64_t>(call.Sender());
    kept.courseRole = relayed.courseRole;
    kept.nickName = relayed.nickName;
    kept.sendTimeSec = relayed.sendTimeSec;
    kept.fontOption = relayed.fontOption;
    kept.text = relayed.text;
    // Adds one message and drops at most one, so the deque never grows past kChatKept: the 21st
    // message pushes out the first.
    auto keep = [&kept](std::deque<SubClassLatestChatMsg::MsgItem>& chat) {
        chat.push_back(kept);
        if (chat.size() > kChatKept) {
            chat.pop_front();
        }
    };
    if (request.scope == kScopeClass) {
        keep(call.lc.chat);
        call.ToClass(relayed, kLiveContext, call.Sender());
        return;
    }
    // Ensures one copy per person: someone present in two target groups gets the message once,
    // although both groups keep it in their chat.
    std::set<uint64_t> reached;
    for (Group* group : targets) {
        keep(group->chat);
        for (const GroupMember& m : group->present) {
            if (m.uid != call.Sender() && reached.insert(m.uid).second) {
                call.Send(m.uid, relayed, kLiveContext, call.Sender());
            }
        }
    }
    // Single receivers who were already reached through a group are skipped.
    for (uint64_t uid : receivers) {
        if (uid != call.Sender() && reached.insert(uid).second) {
            call.Send(uid, relayed, kLiveContext, call.Sender());
        }
    }
}

// A template because the two replies and the notice are separate types with the same field names.
// The count is taken from the list, so the two cannot disagree.
template <class T>
void FillSettings(T& out, int8_t scope, uint64_t classKey, int64_t subKey, const Settings& s)
{
    out.scope = scope;
    out.classKey = static_cast<int64_t>(classKey);
    out.subClassKey = subKey;
    out.value1 = s.value1;
    out.value2 = s.value2;
    out.settingsWord = s.word;
    out.values = s.values;
    out.count = static_cast<int32_t>(s.values.size());
}

// The settings a scope names: the group's or the whole class's.
Settings* SettingsOf(Call& call, int8_t scope, int64_t subKey)
{
    // Gives null for a group that does not exist and for any other scope value; callers treat both
    // as a refusal.
    if (scope == kScopeClass) {
        return &call.lc.settings;
    }
    Group* group = scope == kScopeGroup ? call.FindGroup(subKey) : nullptr;
    return group != nullptr ? &group->settings : nullptr;
}

void GetSettings(Call& call, SubClassGetCommSet_C2S& request)
{
    SubClassGetCommSet_S2C reply;
    Settings* settings = SettingsOf(call, request.scope, request.subClassKey);
    Group* group = request.scope == kScopeGroup ? call.FindGroup(request.subClassKey) : nullptr;
    // Class settings may be read by any member of the class. For an unknown group this is true as
    // well, and the null settings pointer causes the refusal.
    const bool allowed = group == nullptr || call.Teacher() || group->assistants.count(call.Sender()) != 0 ||
                         group->students.count(call.Sender()) != 0;
    // A refused request gets default settings, all zeros, instead of the stored ones.
    FillSettings(reply, request.scope, call.classKey, request.subClassKey,
                 settings && allowed ? *settings : Settings());
    if (settings == nullptr || !allowed) {
        call.Refuse(settings == nullptr
                        ? "no group " + std::to_string(request.subClassKey)
                        : "the sender is not in group " + std::to_string(request.subClassKey));
        reply.result = kResultRefused;
    }
    call.Reply(reply);
}

// Teachers change any settings, a group's assistants their group's.
void SetSettings(Call& call, SubClassSetCommSet_C2S& request)
{
    // The request replaces the whole set and merges nothing: a client that changes one value has
    // to send the others too, and a word without the ban bit lifts a ban.
    SubClassSetCommSet_S2C reply;
    Settings* settings = SettingsOf(call, request.scope, request.subClassKey);
    Group* group = request.scope == kScopeGroup ? call.FindGroup(request.subClassKey) : nullptr;
    // With class scope the group is null, which leaves the teacher as the only one allowed.
    const bool allowed = call.Teacher() || (group != nullptr && group->assistants.count(call.Sender()) != 0);
    if (settings == nullptr || !allowed) {
        call.Refuse(settings == nullptr ? "no group " + std::to_string(request.subClassKey)
                                        : "only a teacher or the group's assistant changes its settings");
        FillSettings(reply, request.scope, call.classKey, request.subClassKey,
                     settings ? *settings : Settings());
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    *settings = Settings{request.value1, request.value2, request.settingsWord, request.values};
    FillSettings(reply, request.scope, call.classKey, request.subClassKey, *settings);
    call.Reply(reply);
    SubClassCommSetNotify notice;
    FillSettings(notice, request.scope, call.classKey, request.subClassKey, *settings);
    // The notice goes to those the settings apply to; the sender is skipped there and has the
    // reply instead.
    if (group != nullptr) {
        call.ToGroup(*group, notice, 0, call.Sender());
    } else {
        call.ToClass(notice, 0, call.Sender());
    }
}

// Answers with the size of the class or with one figure per group. Prune has just run, so members
// who left the class are not counted; those who have entered a group without confirming are.
void OnlineCount(Call& call, SubClassGetOnlineUserCount_C2S& request)
{
    SubClassGetOnlineUserCount_S2C reply;
    reply.scope = request.scope;
    reply.classKey = static_cast<int64_t>(call.classKey);
    reply.requesterTag = static_cast<int32_t>(request.requesterTag);
    if (request.scope == kScopeClass) {
        reply.classOnlineCount = static_cast<int32_t>(call.present.size());
    } else {
        for (uint64_t key : request.subClassKeys) {
            Group* group = call.FindGroup(static_cast<int64_t>(key));
            if (group == nullptr) {
                call.Refuse("no group " + std::to_string(key));
                // Marks the reply but keeps counting: for groups 3 and 9, where 9 does not exist,
                // it carries the figure for 3, a count of 1 and the refused result.
                reply.result = kResultRefused;
                continue;
            }
            SubClassGetOnlineUserCount_S2C::subclasscountinfo info;
            info.subClassKey = static_cast<int64_t>(key);
            info.onlineCount = static_cast<int32_t>(group->present.size());
            reply.groups.push_back(info);
        }
    }
    reply.count = static_cast<int32_t>(reply.groups.size());
    call.Reply(reply);
}

// The records name their large class in different places.
template <class R> uint64_t ClassKeyOf(const R& r)
{
    return static_cast<uint64_t>(r.classKey);
}
// Overload resolution prefers this plain function over the template for the confirmation, whose
// class key is in value2. Another record without a classKey field needs an overload of its own.
uint64_t ClassKeyOf(const SubClassEnterComplete& r)
{
    return static_cast<uint64_t>(r.value2);
}

// Wraps one handler function in the steps all commands share. Act is a template argument, so the
// lambda has to capture only the state and the command id.
template <class Req, void (*Act)(Call&, Req&)>
void AddCommand(SignallingServer& server, std::shared_ptr<State> st)
{
    const uint32_t cmdId = imora::IdOf<Req>().value;
    server.Handle<Req>(Access::SignedIn, [st, cmdId](SignallingSession& session, SPacket& packet) {
        Req request{};
        if (!DecodeRecord(packet, request)) {
            SignallingServer::Refuse(session, cmdId, "body does not decode");
            return;
        }
        uint64_t classKey = 0;
        // The class comes from the server's own record of where the sender is; the key in the
        // request only has to agree with it.
        if (!st->rooms.ClassOf(session.Uid(), &classKey) || ClassKeyOf(request) != classKey) {
            SignallingServer::Refuse(session, cmdId,
                                     "the sender is not in class " + std::to_string(ClassKeyOf(request)));
            return;
        }
        if (!AdmitOrRefuse(session, packet.head, classKey, request)) {
            return;
        }
        // Fetched once, so that pruning and the handler work from the same list of members.
        const std::vector<uint64_t> present = st->rooms.Present(classKey);
        Outbox out;
        {
            std::lock_guard<std::mutex> guard(st->lock);
            // Only classes from the seed are in the map; a request never creates one.
            auto found = st->classes.find(classKey);
            if (found == st->classes.end()) {
                SignallingServer::Refuse(session, cmdId,
                                         "class " + std::to_string(classKey) + " has no groups");
                return;
            }
            Call call{*st, session, packet.head, classKey, present, found->second, out};
            // Has to come before Act, or an enter reply and the online counts would include
            // members who have left the class.
            Prune(call);
            Act(call, request);
        }
        // Runs the messages in the order they were queued, after the lock is gone, so no socket
        // write happens while the state is locked.
        for (auto& send : out) {
            send();
        }
    });
}

} // namespace

SubClassRooms::SubClassRooms(SignallingServer& server, ClassRooms& rooms)
    : m_state(std::make_shared<State>(server, rooms))
{
}

SubClassRooms::~SubClassRooms() = default;

// Builds a new map and installs it only when the whole seed has been read; after an error the
// earlier classes stay. A successful load replaces everything, including who is present, the chat
// and changed settings.
bool SubClassRooms::Load(const std::string& seedText, std::string* error)
{
    std::map<uint64_t, LargeClass> classes;
    try {
        Poco::JSON::Parser parser;
        const auto root = parser.parse(seedText).extract<Poco::JSON::Object::Ptr>();
        const auto courses = root ? root->getArray("courses") : nullptr;
        // With no "courses" list the loop does not run, and the load succeeds with no classes.
        for (size_t i = 0; courses && i < courses->size(); ++i) {
            const auto c = courses->getObject(static_cast<unsigned>(i));
            uint64_t classId = 0;
            // A course without a usable classId is passed over; errors inside a course's group
            // list, in contrast, end the load.
            if (!c || !ReadId(c->get("classId"), &classId)) {
                continue;
            }
            // Chat across the class needs no groups.
            classes[classId];
            if (!c->has("subClasses")) {
                continue;
            }
            const Course* course = nullptr;
            // The course known to the server supplies the member list against which the uids below
            // are checked.
            for (const Course& known : m_state->server.Seed().courses) {
                course = known.classId == classId ? &known : course;
            }
            const std::string where = "course " + std::to_string(classId) + ": ";
            const auto groups = c->getArray("subClasses");
            if (!groups || course == nullptr) {
                *error = where + "\"subClasses\" is a list of groups";
                return false;
            }
            LargeClass& lc = classes[classId];
            for (size_t g = 0; g < groups->size(); ++g) {
                const auto group = groups->getObject(static_cast<unsigned>(g));
                uint64_t key = 0;
                // Group keys must be unique within a class. Two course entries with the same
                // classId share one LargeClass, so a repeated key is found across both.
                if (!group || !ReadId(group->get("subClassId"), &key) ||
                    lc.groups.count(static_cast<int64_t>(key)) != 0) {
                    *error = where + "each group needs a subClassId of its own";
                    return false;
                }
                Group& out = lc.groups[static_cast<int64_t>(key)];
                // The first letter selects the set: "assistants" fills one, while "students" and
                // "members" both fill the other. A list that is absent is skipped.
                for (const char* list : {"assistants", "students", "members"}) {
                    const auto uids = group->getArray(list);
                    for (size_t k = 0; uids && k < uids->size(); ++k) {
                        uint64_t uid = 0;
                        if (!ReadId(uids->get(static_cast<unsigned>(k)), &uid) ||
                            std::find(course->members.begin(), course->members.end(), uid) ==
                                course->members.end()) {
                            *error = where + "group members are members of the course";
                            return false;
                        }
                        (list[0] == 'a' ? out.assistants : out.students).insert(uid);
                    }
                }
            }
        }
    } catch (const Poco::Exception& e) {
        *error = "seed: " + e.displayText();
        return false;
    }
    // Held only for the exchange, since parsing works on local data.
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->classes = std::move(classes);
    return true;
}

bool SubClassRooms::Start(const std::string& dataDir, std::string* error)
{
    std::ifstream in(dataDir + "/seed.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream in a failed state, so this one check after
    // reading covers that too.
    if (!in) {
        *error = "cannot read " + dataDir + "/seed.json";
        return false;
    }
    // Comes before any registration, so a seed that does not load leaves no handlers behind.
    if (!Load(text.str(), error)) {
        return false;
    }
    SignallingServer& server = m_state->server;
    // A class without groups has no group entry: its class-wide lines go
    // with the class's own entry, beside its other latest chat. A class
    // with groups gives them at the group entry, once.
    m_state->rooms.AddEntrySnapshot([st = m_state](SignallingSession& session, int64_t classId) {
        // Filled under the lock and sent after it, as AddCommand does with its messages; it stays
        // empty when there is nothing to show.
        std::optional<SubClassLatestChatMsg> latest;
        {
            std::lock_guard<std::mutex> guard(st->lock);
            auto found = st->classes.find(static_cast<uint64_t>(classId));
            if (found != st->classes.end() && found->second.groups.empty() && !found->second.chat.empty()) {
                latest = Latest(found->second.chat, kScopeClass, static_cast<uint64_t>(classId), 0);
            }
        }
        if (latest) {
            latest->context = kLiveContext;
            session.Send(*latest, kLiveContext, 0, session.Uid());
        }
    });
    // Each line ties a record type to the function that serves it; the command id follows from the
    // type. All of them require a signed-in session.
    AddCommand<SubClassEnter_C2S, &Enter>(server, m_state);
    AddCommand<SubClassEnterComplete, &Complete>(server, m_state);
    AddCommand<SubClassLeave_C2S, &Leave>(server, m_state);
    AddCommand<SubClassChatMsg, &Chat>(server, m_state);
    AddCommand<SubClassGetCommSet_C2S, &GetSettings>(server, m_state);
    AddCommand<SubClassSetCommSet_C2S, &SetSettings>(server, m_state);
    AddCommand<SubClassGetOnlineUserCount_C2S, &OnlineCount>(server, m_state);
    return true;
}

} // namespace backend
