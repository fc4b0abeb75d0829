/*
 * Handles requests from class members whose effect is small in-memory state per class: status and
 * quality reports, names, stars, experience-course requests, SDK rooms and engine choices. Start
 * binds each table row to an instantiation of Run, which finds the sender's class, decodes, takes
 * the lock, admits the request and calls the row's handler with a Call. Handlers change the
 * class's Extras and queue what they send; Run performs the queue once the lock is released. The
 * HTTP routes, AddStars and Stars reach the same Extras under the same lock.
 */
#include "ClassExtras.h"

#include "BackendLog.h"
#include "ClassCommand.h"
#include "ClassRooms.h"
#include "Router.h"
#include "SeedData.h"
#include "SignallingServer.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/SessionRecords.h"
#include "roles/ClassRoles.h"
#include "str/ImoraStr.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/StreamCopier.h>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <type_traits>

namespace backend {
namespace {

using Access = SignallingServer::Access;

// Longest name a member may take, in characters.
constexpr size_t kMaxNameChars = 64;
// Longest device status text, in characters.
constexpr size_t kMaxDeviceStatusChars = 65536;
// Loss is counted in thousandths, so 1000 means everything was lost and 25 means 2.5 percent.
constexpr int32_t kMaxLossPerMille = 1000;
// Where generated SDK room ids start.
constexpr int64_t kFirstSdkRoomId = 700001;

std::string Utf8(const std::wstring& text)
{
    std::string out;
    ImoraStr::WideToUtf8(text, out);
    return out;
}

// A student's request for an experience course. The three ids together identify it when a teacher
// answers or the student hangs up. It stays listed after an answer, until the student hangs up or
// asks again.
struct ExpRequest
{
    uint64_t student = 0;
    uint64_t teacher = 0; // who answered; 0 until then
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
};

// The last accepted figures of one member; a new report replaces them whole, so no history or
// average is kept.
struct Quality
{
    int32_t p2pRtt = 0;
    int32_t rtt = 0;
    int32_t loss = 0;
    int32_t engine = 0;
};

// What one class's members reported and set.
struct Extras
{
    // Uids last reported with flag 1; a report with flag 0 takes the uid out again.
    std::set<uint64_t> wall;
    std::map<uint64_t, std::wstring> devices;
    std::map<uint64_t, Quality> quality;
    // Each member's engines in the order it sent them. The first one matters most: GetRatio counts
    // members by it.
    std::map<uint64_t, std::vector<int8_t>> confirmedEngines;
    uint32_t dots = 0;
    uint32_t agreements = 0;
    std::map<uint64_t, int8_t> expStatus;
    // At most one entry per student, because ExpRequestCourse drops the student's older one before
    // adding.
    std::vector<ExpRequest> expRequests;
    // Keyed by kind and id. Values here are summed over reports, while those in assigned are
    // overwritten by the latest one.
    std::map<std::pair<int16_t, int64_t>, uint64_t> accumulated;
    std::map<std::pair<int16_t, int64_t>, uint32_t> assigned;
    uint32_t points = 0;
    std::map<uint64_t, uint32_t> stars;
    // The room id handed out per engine kind. Once an entry exists it is kept, so all askers of a
    // class get the same id; the pools below hold the ids not yet handed out.
    std::map<int8_t, int64_t> sdkRooms;
    std::map<int8_t, std::deque<int64_t>> sdkRoomPools;
    std::vector<GetAVSDKRatio_S2C::SDKRatio> ratios;
    // Kept as the reply record itself, so that GetQualityConf can send it as it stands. Until
    // someone sets it, members get a default-constructed record.
    GetClassAVQuaDataConf_S2C qualityConf;
};

} // namespace

struct ClassExtras::State
{
    State(SignallingServer& s, ClassRooms& r) : server(s), rooms(r) {}
    SignallingServer& server;
    ClassRooms& rooms;
    // Guards classes and nextSdkRoomId. Run holds it for a whole handler, and handlers call into
    // ClassRooms meanwhile. It is not recursive, so nothing reached from a handler may take it
    // again, AddStars and Stars included.
    std::mutex lock;
    // Entries appear on first use through operator[] and are not erased here, so a class keeps its
    // state when its members leave.
    std::map<uint64_t, Extras> classes;
    // One counter for all classes, so two classes never get the same generated id.
    int64_t nextSdkRoomId = kFirstSdkRoomId;
};

namespace {

using State = ClassExtras::State;

// One request of a member of a class, with that class's state held under
// the lock; what it sends goes out after the lock is released.
struct Call
{
    State& st;
    SignallingSession& session;
    const SPacketHead& head;
    uint64_t classId;
    const std::vector<uint64_t>& members; // present when the request came
    Extras& x;
    Outbox& out;

    uint64_t Sender() const { return session.Uid(); }
    // Looks in the snapshot Run took before the lock, so a uid found here may have left the class
    // since.
    bool IsMember(uint64_t uid) const
    {
        return std::find(members.begin(), members.end(), uid) != members.end();
    }
    bool IsTeaching(uint64_t uid) const { return roles::IsTeachingRole(CourseRoleOf(st.server.Seed(), uid)); }
    bool SenderIsTeacher() const { return IsTeaching(Sender()); }

    // Goes to every session of the sender, not only the one that asked. The request's context lets
    // the client match the answer, and the source uid is 0 because the packet is the server's own.
    template <class T> void Reply(T record, imora::CmdId<T> cmdId = imora::IdOf<T>())
    {
        QueueToMember(out, st.server, Sender(), std::move(record), head.context, 0, cmdId);
    }
    // A live record to every session of the uid; src is whose packet it is.
    template <class T>
    void Deliver(uint64_t uid, T record, uint64_t src, imora::CmdId<T> cmdId = imora::IdOf<T>())
    {
        QueueToMember(out, st.server, uid, std::move(record), kLiveContext, src, cmdId);
    }
    // Skips by uid, so the sender's other sessions get no notice either; they see the reply
    // instead.
    template <class T> void NotifyOthers(const T& record)
    {
        for (uint64_t uid : members) {
            if (uid != Sender()) {
                Deliver(uid, record, Sender());
            }
        }
    }
    void Refuse(const std::string& why) const { SignallingServer::Refuse(session, head.cmd_id, why); }
};

// ----------------------------------------------------------- device status

void DeviceStatus(Call& call, UserDeviceStatusChange_C2S& request)
{
    UserDeviceStatusChange_S2C reply;
    bool json = false;
    // Length is checked before parsing, so an empty or overlong text costs no conversion or parse
    // and simply leaves json false.
    if (!request.status.empty() && request.status.size() <= kMaxDeviceStatusChars) {
        try {
            Poco::JSON::Parser parser;
            // A text such as [1] is valid JSON but holds no object, so extract throws. The empty
            // catch leaves json false, and the text is refused just like one that does not parse.
            json = !parser.parse(Utf8(request.status)).extract<Poco::JSON::Object::Ptr>().isNull();
        } catch (const Poco::Exception&) {
        }
    }
    if (!json) {
        call.Refuse("device status is not a JSON object");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    // The text is stored as it came, not in parsed form; ExtrasJson writes it out as a JSON
    // string.
    call.x.devices[call.Sender()] = request.status;
    call.Reply(reply);
    UserDeviceStatusNotify notice;
    notice.id = static_cast<int64_t>(call.Sender());
    notice.statusList.push_back(request.status);
    notice.count = 1;
    call.NotifyOthers(notice);
}

// ----------------------------------------------------------------- reports

void WallStats(Call& call, ClassReportWallStat_C2S& request)
{
    ClassReportWallStat_S2C reply;
    reply.classId = request.classId;
    for (const WallStat& item : request.items) {
        const auto uid = static_cast<uint64_t>(item.userId);
        if (!call.IsMember(uid) || (item.onWall != 0 && item.onWall != 1)) {
            call.Refuse("wall item for " + std::to_string(item.userId) + " flag " +
                        std::to_string(item.onWall) + " left out");
            // A bad item spoils the result code but not the rest of the report. With items for a
            // member (1), a stranger (1) and another member (0), the first is put on the wall, the
            // last is taken off, and the reply still carries kResultRefused.
            reply.result = kResultRefused;
            continue;
        }
        if (item.onWall == 1) {
            call.x.wall.insert(uid);
        } else {
            call.x.wall.erase(uid);
        }
    }
    call.Reply(reply);
}

void RbiData(Call& call, ClassReportRBIData_C2S& request)
{
    // Accumulates add up and assignments replace. If the same report with value 5 for kind 1, id 7
    // arrives twice, accumulated holds 10 for that key and assigned holds 5.
    for (const Accumulate& a : request.accumulates) {
        call.x.accumulated[{a.kind, a.id}] += a.value;
    }
    for (const Assignment& a : request.assignments) {
        call.x.assigned[{a.kind, a.id}] = a.value;
    }
    // Only the number of points is kept, not the points themselves.
    call.x.points += static_cast<uint32_t>(request.pointsInTime.size());
    call.Reply(ClassReportRBIData_S2C());
}

// The second id names one member; 0 asks for every member present.
void UserStars(Call& call, ClassGetUserStar_C2S& request)
{
    ClassGetUserStar_S2C reply;
    reply.classId = request.classId;
    std::vector<uint64_t> asked = call.members;
    if (request.secondId != 0) {
        asked = {static_cast<uint64_t>(request.secondId)};
        if (!call.IsMember(asked.front())) {
            call.Refuse("user " + std::to_string(request.secondId) + " is not in the class");
            reply.result = kResultRefused;
            // With nobody left to look up, the refusal goes out with an empty list and count 0.
            asked.clear();
        }
    }
    for (uint64_t uid : asked) {
        UserStar star;
        star.userId = static_cast<int64_t>(uid);
        // The lookup creates a zero entry for a member without stars, so that member shows up in
        // Stars afterwards.
        star.stars = call.x.stars[uid];
        reply.items.push_back(star);
    }
    reply.count = static_cast<uint16_t>(reply.items.size());
    call.Reply(reply);
}

// A member renames itself; a teacher may rename anyone in the class.
void ModifyUserName(Call& call, ClassModifyUserName_C2S& request)
{
    ClassModifyUserName_S2C reply;
    reply.classId = request.classId;
    reply.userId = request.userId;
    reply.name = request.name;
    const auto uid = static_cast<uint64_t>(request.userId);
    std::string why;
    // Who may rename whom was settled by Admit before this runs; here only the target and the name
    // are checked. Rename comes last in the chain because it is the step that takes effect.
    if (!call.IsMember(uid)) {
        why = "user " + std::to_string(request.userId) + " is not in the class";
    } else if (request.name.empty() || request.name.size() > kMaxNameChars) {
        why = "a name has 1 to " + std::to_string(kMaxNameChars) + " characters";
    } else if (!call.st.rooms.Rename(call.classId, uid, request.name)) {
        // The membership check used the earlier snapshot, so the member may have gone in between;
        // Rename then returns false and nobody is told of a new name.
        why = "user " + std::to_string(request.userId) + " left the class";
    }
    if (!why.empty()) {
        call.Refuse(why);
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    call.Reply(reply);
    ClassModifyUserNameNotify notice;
    notice.classId = request.classId;
    notice.userId = request.userId;
    notice.name = request.name;
    call.NotifyOthers(notice);
}

// -------------------------------------------------------- experience course

std::vector<uint64_t> TeachersPresent(const Call& call)
{
    std::vector<uint64_t> out;
    for (uint64_t uid : call.members) {
        if (uid != call.Sender() && call.IsTeaching(uid)) {
            out.push_back(uid);
        }
    }
    return out;
}

// A template because the teacher's answer and the student's hang-up are different records that
// both carry id1, id2 and id3.
template <class R> bool SameRequest(const ExpRequest& pending, const R& r)
{
    return pending.id1 == r.id1 && pending.id2 == r.id2 && pending.id3 == r.id3;
}

void ExpRequestCourse(Call& call, StuReqExpCourse_C2S& request)
{
    StuReqExpCourse_S2C reply;
    reply.id1 = request.id1;
    reply.id2 = request.id2;
    reply.id3 = request.id3;
    const std::vector<uint64_t> teachers = TeachersPresent(call);
    // Refused before anything is stored, so a request is never left pending when there was no
    // teacher to receive it.
    if (call.SenderIsTeacher() || teachers.empty()) {
        call.Refuse(call.SenderIsTeacher() ? "a teacher asks for no experience course"
                                           : "no teacher in the class");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    auto& pending = call.x.expRequests;
    // A new request replaces the student's earlier one. After asking with ids 1, 2, 3 and then 1,
    // 2, 4, an answer to 1, 2, 3 finds nothing and is refused.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&call](const ExpRequest& p) { return p.student == call.Sender(); }),
                  pending.end());
    pending.push_back(ExpRequest{call.Sender(), 0, request.id1, request.id2, request.id3});
    call.Reply(reply);
    ReqExpCourseNotifyTea_S2C notice;
    notice.id1 = request.id1;
    notice.text1 = request.text1;
    notice.id2 = request.id2;
    notice.id3 = request.id3;
    notice.value = request.value;
    notice.text2 = request.text2;
    notice.text3 = request.text3;
    for (uint64_t teacher : teachers) {
        call.Deliver(teacher, notice, call.Sender());
    }
}

void ExpRespond(Call& call, TeaRspExpCourse_C2S& request)
{
    TeaRspExpCourse_S2C reply;
    auto& pending = call.x.expRequests;
    // The answer is matched by its ids alone, and the student to notify is taken from the stored
    // request, not from what the teacher sent.
    const auto found = std::find_if(pending.begin(), pending.end(),
                                    [&request](const ExpRequest& p) { return SameRequest(p, request); });
    // A request whose student is no longer present counts as not waiting, though its entry stays
    // in the list.
    if (found == pending.end() || !call.IsMember(found->student)) {
        call.Refuse("no such request waits");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    // Remembered so that a later hang-up goes to this teacher. The entry is not removed, so
    // another answer to the same ids is accepted and the last teacher to answer is the one kept.
    found->teacher = call.Sender();
    call.Reply(reply);
    RspExpCourseActNotifyStu_S2C notice;
    notice.answer = request.answer;
    notice.id1 = request.id1;
    notice.id2 = request.id2;
    notice.id3 = request.id3;
    notice.value = request.value;
    notice.text = request.text;
    call.Deliver(found->student, notice, call.Sender());
}

void ExpHangup(Call& call, StuHangupExpCourse_C2S& request)
{
    StuHangupExpCourse_S2C reply;
    auto& pending = call.x.expRequests;
    // Unlike an answer, a hang-up must also come from the student who asked, so one student cannot
    // end another's request.
    const auto found = std::find_if(pending.begin(), pending.end(), [&call, &request](const ExpRequest& p) {
        return p.student == call.Sender() && SameRequest(p, request);
    });
    if (found == pending.end()) {
        call.Refuse("no request of the sender to hang up");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    // Once answered, only the teacher who answered is told; before that, every teacher present is,
    // as each of them got the request. This must be worked out before the erase, which invalidates
    // found.
    const std::vector<uint64_t> teachers =
        found->teacher != 0 ? std::vector<uint64_t>{found->teacher} : TeachersPresent(call);
    pending.erase(found);
    call.Reply(reply);
    HangupExpCourseNotifyTea_S2C notice;
    notice.id1 = request.id1;
    notice.id2 = request.id2;
    notice.id3 = request.id3;
    notice.value = request.value;
    notice.text = request.text;
    for (uint64_t teacher : teachers) {
        call.Deliver(teacher, notice, call.Sender());
    }
}

// No reply: the teacher's state is kept for whoever asks the server.
void ExpTeacherStatus(Call& call, ExpCourseTeaChangeStatus_C2S& request)
{
    call.x.expStatus[call.Sender()] = request.status;
}

// ----------------------------------------------------------- SDK room ids

// One room id per class and engine kind: taken from the pool the class set,
// else made up; the other members learn a new one.
void SdkRoomId(Call& call, GetSDKRoomID_C2S& request)
{
    GetSDKRoomID_S2C reply;
    reply.id = request.id1;
    reply.value = request.value1;
    // Only the first request for an engine kind picks an id. With a pool of 11 and 12, the first
    // asker gets 11 and the others are notified; every later asker gets 11 too, and 12 stays in
    // the pool.
    auto found = call.x.sdkRooms.find(request.value1);
    if (found == call.x.sdkRooms.end()) {
        auto& pool = call.x.sdkRoomPools[request.value1];
        int64_t roomId = 0;
        if (!pool.empty()) {
            roomId = pool.front();
            pool.pop_front();
        } else {
            roomId = call.st.nextSdkRoomId++;
        }
        found = call.x.sdkRooms.emplace(request.value1, roomId).first;
        SDKRoomIDChangeNotify notice;
        notice.id = static_cast<int64_t>(call.classId);
        notice.value = request.value1;
        notice.roomId = roomId;
        call.NotifyOthers(notice);
    }
    reply.roomId = found->second;
    call.Reply(reply);
}

void SetSdkRoomIds(Call& call, SetSDKRoomIDs_C2S& request)
{
    SetSDKRoomIDs_S2C reply;
    reply.value = request.value;
    // The set serves both checks. Ids 5, 5 shrink to one element, so the sizes differ; for 0, 7
    // the smallest comes first and is not positive. Both lists are refused and the old pool stays.
    const std::set<int64_t> distinct(request.roomIds.begin(), request.roomIds.end());
    if (distinct.size() != request.roomIds.size() || (!distinct.empty() && *distinct.begin() <= 0)) {
        call.Refuse("room ids are positive and distinct");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    // Replaces what was left of the pool. An empty list is accepted and empties it, so the next
    // new room gets a generated id. A room already handed out for this kind does not change.
    call.x.sdkRoomPools[request.value].assign(request.roomIds.begin(), request.roomIds.end());
    call.Reply(reply);
}

// ------------------------------------------------------ engine ratio, type

void SetRatio(Call& call, SetAVSDKRatio_C2S& request)
{
    SetAVSDKRatio_S2C reply;
    // The new list replaces the old one whole. The third value is left alone here because GetRatio
    // works it out anew for each reply.
    call.x.ratios.clear();
    for (const auto& in : request.ratios) {
        GetAVSDKRatio_S2C::SDKRatio ratio;
        ratio.sdkType = in.sdkType;
        ratio.value1 = in.value1;
        ratio.value2 = in.value2;
        call.x.ratios.push_back(ratio);
    }
    call.Reply(reply);
}

// The last field of an item is how many members use that engine first.
void GetRatio(Call& call, GetAVSDKRatio_C2S&)
{
    GetAVSDKRatio_S2C reply;
    reply.ratios = call.x.ratios;
    // Counts into the reply's copy, leaving the stored ratios untouched. If members confirmed the
    // lists 2, 1 and 1 and 2, the ratio for engine 2 gets 2 and the one for engine 1 gets 1.
    for (auto& ratio : reply.ratios) {
        ratio.value3 = static_cast<int32_t>(std::count_if(
            call.x.confirmedEngines.begin(), call.x.confirmedEngines.end(),
            [&ratio](const auto& e) { return !e.second.empty() && e.second.front() == ratio.sdkType; }));
    }
    call.Reply(reply);
}

// The engine the class uses first, and the asked value back.
void EngineType(Call& call, GetAVSDKType_C2S& request)
{
    GetAVSDKType_S2C reply;
    const std::vector<int8_t> engines = call.st.rooms.Engines(call.classId);
    // 0 stands for a class without engines, since front may not be called on an empty vector.
    reply.value1 = engines.empty() ? 0 : engines.front();
    reply.value2 = request.value;
    call.Reply(reply);
}

// No reply: which engines the member goes with.
void ConfirmEngines(Call& call, ConfirmAVSDKList_C2S& request)
{
    const std::vector<int8_t> course = call.st.rooms.Engines(call.classId);
    // One engine outside the class's list, or an empty list, refuses the whole request, and the
    // member's earlier choice stays. Because of this, stored lists are not empty.
    if (request.sdkTypes.empty() ||
        std::any_of(request.sdkTypes.begin(), request.sdkTypes.end(), [&course](int8_t t) {
            return std::find(course.begin(), course.end(), t) == course.end();
        })) {
        call.Refuse("confirmed engines are not the class's");
        return;
    }
    call.x.confirmedEngines[call.Sender()] = request.sdkTypes;
}

// --------------------------------------------------------------- AV quality

void QualityReport(Call& call, ClassAVQualityData& request)
{
    // Figures out of range are dropped whole and only logged, so the member's previous report
    // stays in place.
    if (request.lossPerMille < 0 || request.lossPerMille > kMaxLossPerMille || request.rtt < 0 ||
        request.p2pRtt < 0) {
        call.Refuse("quality figures out of range");
        return;
    }
    call.x.quality[call.Sender()] =
        Quality{request.p2pRtt, request.rtt, request.lossPerMille, request.avEngineType};
}

void GetQualityConf(Call& call, GetClassAVQuaDataConf_C2S&)
{
    call.Reply(call.x.qualityConf);
}

void SetQualityConf(Call& call, SetClassAVQuaDataConf_C2S& request)
{
    SetClassAVQuaDataConf_S2C reply;
    call.x.qualityConf.value1 = request.value1;
    call.x.qualityConf.value2 = request.value2;
    call.x.qualityConf.value3 = request.value3;
    call.Reply(reply);
}

// ------------------------------------------------------------ class counts

// Members present, members of the course, and the asked value back.
void LiveUsers(Call& call, GetClassMaxLiveUserNum_C2S& request)
{
    GetClassMaxLiveUserNum_S2C reply;
    reply.id = request.id;
    // This request names its class in id, which DecodeClassRequest does not look at, so the
    // comparison with the sender's class is made here.
    if (static_cast<uint64_t>(request.id) != call.classId) {
        call.Refuse("class " + std::to_string(request.id) + " is not the sender's");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    // The number present comes from Run's snapshot, the number enrolled from the seed data; the
    // latter keeps its default when no course has this class id.
    reply.value1 = static_cast<int32_t>(call.members.size());
    for (const Course& course : call.st.server.Seed().courses) {
        if (course.classId == call.classId) {
            reply.value2 = static_cast<int32_t>(course.members.size());
        }
    }
    reply.value3 = request.value;
    call.Reply(reply);
}

void AliveClasses(Call& call, GetAliveClassNum_C2S&)
{
    GetAliveClassNum_S2C reply;
    for (const Course& course : call.st.server.Seed().courses) {
        // The conditional applies to the whole "or": a course adds 1 if it is the sender's own
        // class or has someone present. The sender's class counts without a lookup, because the
        // sender is in it.
        reply.value +=
            course.classId == call.classId || !call.st.rooms.Present(course.classId).empty() ? 1 : 0;
    }
    call.Reply(reply);
}

// ------------------------------------------------- no replies, kick-off

void DotData(Call& call, ClassDotData_C2S&)
{
    ++call.x.dots;
}

// The teacher's agreement is the teacher's alone (ClassAuthority); a
// teacher does not agree as a student.
void Agreement(Call& call, AgreeRecommCourse_C2S&)
{
    // Two command ids share this record and handler, so the id in the packet head is what tells a
    // teacher's agreement from a student's.
    const bool teacherCmd = call.head.cmd_id == imora::IdOf<AgreeRecommCourse_C2S>().value;
    if (!teacherCmd && call.SenderIsTeacher()) {
        call.Refuse("a student's agreement from a teacher");
        return;
    }
    ++call.x.agreements;
}

// A teacher takes a member out of the class; the kick-off notice tells it.
void KickOff(Call& call, ClassKickOff_C2S& request)
{
    const auto uid = static_cast<uint64_t>(request.userId);
    if (!call.IsMember(uid) || uid == call.Sender()) {
        call.Refuse("only another member of the class is removed");
        return;
    }
    // The removal is queued like a send and so runs without the class lock. The lambda takes plain
    // copies, because the Call is gone by the time the outbox runs.
    ClassRooms* rooms = &call.st.rooms;
    const uint64_t classId = call.classId;
    const auto reason = static_cast<uint8_t>(request.value);
    call.out.push_back(
        [rooms, classId, uid, reason]() { rooms->KickOff(classId, uid, reason, std::wstring()); });
}

// ------------------------------------------------------------------- table

using RowHandler = void (*)(State&, SignallingSession&, SPacket&);
// Pairs a command's shape with the Run instantiation that decodes and handles it, so that rows for
// different request types fit in one list.
struct Row
{
    imora::CommandShape command;
    RowHandler handle;
};

// Rep: the reply that carries a refusal's result, void for none.
template <class Req, void (*Act)(Call&, Req&), class Rep>
void Run(State& st, SignallingSession& session, SPacket& packet)
{
    const uint32_t cmdId = packet.head.cmd_id;
    uint64_t classId = 0;
    // Failures up to the decoding are logged and end here; the sender gets no reply from Run for
    // them.
    if (!st.rooms.ClassOf(session.Uid(), &classId)) {
        SignallingServer::Refuse(session, cmdId, "the sender is in no class");
        return;
    }
    Req request{};
    if (!DecodeClassRequest(session, packet, classId, request)) {
        return;
    }
    // Read before the lock is taken, so it is a snapshot: members may come and go while the
    // handler works.
    const std::vector<uint64_t> members = st.rooms.Present(classId);
    Outbox out;
    {
        std::lock_guard<std::mutex> guard(st.lock);
        // The braces fill Call by position, so the arguments must keep the order of its fields.
        // Looking up the class creates its Extras on the first request.
        Call call{st, session, packet.head, classId, members, st.classes[classId], out};
        // Handlers count on this check of size and authority and mostly do not repeat it, so Act
        // must not run before it.
        const Admission admission = Admit(session, packet.head, classId, request);
        if (admission == Admission::Admitted) {
            Act(call, request);
        } else {
            AnswerRefusal<Rep>(call, admission == Admission::TooLarge ? kResultTooLarge : kResultRefused);
        }
    }
    // Runs in the order queued, on this thread, after the inner block has released the lock.
    for (auto& send : out) {
        send();
    }
}

// One row: the request's record (its declared id, or a second id of its
// shape) and what handles it.
template <class Req, void (*Act)(Call&, Req&), class Rep = void>
Row Route(imora::CmdId<Req> cmdId = imora::IdOf<Req>())
{
    return Row{imora::ShapeOf(cmdId), &Run<Req, Act, Rep>};
}

// Rows that name a reply type have an Admit refusal answered by that reply with a result code; the
// others get the general refusal notice. Refusals inside a handler are answered by the handler
// itself.
std::vector<Row> Rows()
{
    return {
        Route<UserDeviceStatusChange_C2S, &DeviceStatus>(),
        Route<ClassReportWallStat_C2S, &WallStats>(),
        Route<ClassReportRBIData_C2S, &RbiData>(),
        Route<ClassGetUserStar_C2S, &UserStars>(),
        Route<ClassModifyUserName_C2S, &ModifyUserName, ClassModifyUserName_S2C>(),
        Route<StuReqExpCourse_C2S, &ExpRequestCourse>(),
        Route<TeaRspExpCourse_C2S, &ExpRespond, TeaRspExpCourse_S2C>(),
        Route<StuHangupExpCourse_C2S, &ExpHangup>(),
        Route<ExpCourseTeaChangeStatus_C2S, &ExpTeacherStatus>(),
        Route<GetSDKRoomID_C2S, &SdkRoomId>(),
        Route<SetSDKRoomIDs_C2S, &SetSdkRoomIds, SetSDKRoomIDs_S2C>(),
        Route<SetAVSDKRatio_C2S, &SetRatio, SetAVSDKRatio_S2C>(),
        Route<GetAVSDKRatio_C2S, &GetRatio>(),
        Route<GetAVSDKType_C2S, &EngineType>(),
        Route<ConfirmAVSDKList_C2S, &ConfirmEngines>(),
        Route<ClassAVQualityData, &QualityReport>(),
        Route<GetClassAVQuaDataConf_C2S, &GetQualityConf>(),
        Route<SetClassAVQuaDataConf_C2S, &SetQualityConf, SetClassAVQuaDataConf_S2C>(),
        Route<GetClassMaxLiveUserNum_C2S, &LiveUsers>(),
        Route<GetAliveClassNum_C2S, &AliveClasses>(),
        Route<ClassDotData_C2S, &DotData>(),
        Route<AgreeRecommCourse_C2S, &Agreement>(),
        Route<AgreeRecommCourse_C2S, &Agreement>(imora::kStuAgreeRecommCourse),
        Route<ClassKickOff_C2S, &KickOff>(),
    };
}

std::string JsonString(const std::wstring& text)
{
    Poco::JSON::Object holder;
    holder.set("v", Utf8(text));
    std::ostringstream out;
    holder.stringify(out);
    const std::string all = out.str(); // {"v":"..."}
    // Poco does the quoting and escaping, and the wrapper is cut off again: 5 characters in front
    // and 1 behind. For {"v":"ab"}, 10 characters long, this takes 4 from position 5, which is
    // "ab" with its quotes. It relies on stringify writing no spaces.
    return all.substr(5, all.size() - 6);
}

// Writes part of a class's state; stars, ratios, SDK rooms and pending requests are not included.
// The caller must hold the lock, since x is read by reference.
std::string ExtrasJson(uint64_t classId, const Extras& x)
{
    std::ostringstream out;
    out << "{\"classId\": " << classId << ", \"wall\": [";
    // Empty before the first element and a comma after it, so empty lists come out as [] or {} and
    // no comma trails. It is reset for each list.
    const char* sep = "";
    for (uint64_t uid : x.wall) {
        out << sep << uid;
        sep = ", ";
    }
    out << "], \"devices\": {";
    sep = "";
    for (const auto& d : x.devices) {
        out << sep << "\"" << d.first << "\": " << JsonString(d.second);
        sep = ", ";
    }
    out << "}, \"quality\": {";
    sep = "";
    for (const auto& q : x.quality) {
        out << sep << "\"" << q.first << "\": {\"p2pRtt\": " << q.second.p2pRtt
            << ", \"rtt\": " << q.second.rtt << ", \"loss\": " << q.second.loss
            << ", \"engine\": " << q.second.engine << "}";
        sep = ", ";
    }
    out << "}, \"engines\": {";
    sep = "";
    for (const auto& e : x.confirmedEngines) {
        out << sep << "\"" << e.first << "\": [";
        const char* inner = "";
        for (int8_t t : e.second) {
            // Widened to int because an int8_t would be streamed as a character: 65 would come out
            // as A.
            out << inner << int{t};
            inner = ", ";
        }
        out << "]";
        sep = ", ";
    }
    out << "}, \"dots\": " << x.dots << ", \"agreements\": " << x.agreements << ", \"expStatus\": {";
    sep = "";
    for (const auto& s : x.expStatus) {
        out << sep << "\"" << s.first << "\": " << int{s.second};
        sep = ", ";
    }
    out << "}, \"rbi\": {\"accumulated\": {";
    sep = "";
    for (const auto& a : x.accumulated) {
        // Kind and id are joined into one key, as JSON keys are strings: kind 1 and id 7 give
        // "1:7".
        out << sep << "\"" << a.first.first << ":" << a.first.second << "\": " << a.second;
        sep = ", ";
    }
    out << "}, \"assigned\": {";
    sep = "";
    for (const auto& a : x.assigned) {
        out << sep << "\"" << a.first.first << ":" << a.first.second << "\": " << a.second;
        sep = ", ";
    }
    out << "}, \"points\": " << x.points << "}}";
    return out.str();
}

} // namespace

ClassExtras::ClassExtras(SignallingServer& server, ClassRooms& rooms)
    : m_state(std::make_shared<State>(server, rooms))
{
}

ClassExtras::~ClassExtras() = default;

void ClassExtras::Start()
{
    // The handlers share ownership of the state, so it outlives this object if the server still
    // holds them. The state only refers to the server and the rooms, so those two must outlive the
    // handlers.
    std::shared_ptr<State> st = m_state;
    std::set<uint32_t> seen;
    for (const Row& row : Rows()) {
        // The first row for a command id wins; a repeated one is logged and not passed to the
        // server.
        if (!seen.insert(row.command.cmdId).second) {
            Log("ClassExtras",
                "command " + std::to_string(row.command.cmdId) + " has two rows; the second is left out");
            continue;
        }
        const RowHandler handle = row.handle;
        st->server.Handle(
            row.command, Access::SignedIn,
            [st, handle](SignallingSession& session, SPacket& packet) { handle(*st, session, packet); });
    }
}

void ClassExtras::Register(Router& router)
{
    std::shared_ptr<State> st = m_state;
    router.Add("GET", "/_backend/class/extras",
               [st](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   uint64_t classId = 0;
                   try {
                       Poco::Net::HTMLForm form(request);
                       // A missing parameter reads as 0, and text that is no number throws; both
                       // end in the 400 below, so 0 cannot be asked for as a class id.
                       classId = std::stoull(form.get("classId", "0"));
                   } catch (const std::exception&) {
                       classId = 0;
                   }
                   if (classId == 0) {
                       SendJsonError(response, 400, "needs classId");
                       return;
                   }
                   std::string json;
                   {
                       std::lock_guard<std::mutex> guard(st->lock);
                       // The text is built under the lock and sent after it. A class not seen
                       // before gets an empty entry here and is answered with empty lists, not an
                       // error.
                       json = ExtrasJson(classId, st->classes[classId]);
                   }
                   SendJson(response, 200, json);
               });
    router.Add("POST", "/_backend/class/stars",
               [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   uint64_t classId = 0;
                   uint64_t uid = 0;
                   uint32_t stars = 0;
                   try {
                       std::string body;
                       Poco::StreamCopier::copyToString(request.stream(), body);
                       Poco::JSON::Parser parser;
                       // Broken JSON, a body that is no object, and a missing or unconvertible
                       // field all throw a Poco exception and give a 400 before any star is added.
                       const auto obj = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
                       classId = obj->getValue<uint64_t>("classId");
                       uid = obj->getValue<uint64_t>("uid");
                       stars = obj->getValue<uint32_t>("stars");
                   } catch (const Poco::Exception& e) {
                       SendJsonError(response, 400, "bad stars request: " + e.displayText());
                       return;
                   }
                   const uint32_t total = AddStars(classId, uid, stars);
                   SendJson(response, 200, "{\"stars\": " + std::to_string(total) + "}");
               });
}

// Adds to the member's count and returns the new total: 3 and then 2 returns 5. Class and member
// entries are created when missing, and whether the uid belongs to the class is not checked.
uint32_t ClassExtras::AddStars(uint64_t classId, uint64_t uid, uint32_t stars)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->classes[classId].stars[uid] += stars;
}

// Returns a copy, so the caller can read it without the lock. It uses find, so asking about an
// unknown class gives an empty map and creates no entry.
std::map<uint64_t, uint32_t> ClassExtras::Stars(uint64_t classId)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    const auto it = m_state->classes.find(classId);
    return it == m_state->classes.end() ? std::map<uint64_t, uint32_t>() : it->second.stars;
}

} // namespace backend
