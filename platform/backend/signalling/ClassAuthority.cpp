/*
 * Decides whether a sender may issue a class command, from a fixed table of rules and from the
 * accounts and courses in SeedData. MayAct is the first gate: it finds the rule by command id and
 * weighs it against the sender's course role, whether the request is on the sender itself and, for
 * one rule, the class's course. The MayCarry overloads are the second gate and judge what the
 * request holds: storage keys, user data types, board messages or an engine list. Roles and
 * courses are looked up afresh on each call; the only state kept here is the rule list and its
 * index, both built on first use. A refusal returns false and writes its reason to *why, which is
 * left untouched on success.
 */
#include "ClassAuthority.h"

#include "BackendText.h"
#include "SeedData.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassKeyRules.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/SessionRecords.h"
#include "imora/SubClassRecords.h"
#include "roles/ClassRoles.h"

#include <map>

namespace backend {
namespace {

constexpr int kOneToOneStyle = 0;
// Keeps the low 56 bits of an id and drops the top byte, so ids that differ only in that byte
// compare equal: 0x0200000000000007 and 0x07 both become 7.
constexpr uint64_t kCourseIdMask = 0x00FFFFFFFFFFFFFFull;

using A = ClassAuthority;

// The command id defaults to the one tied to the request type. Passing it explicitly gives a
// second rule to a type that is served under another id as well.
template <class Req> ClassRule Rule(ClassAuthority authority, imora::CmdId<Req> cmdId = imora::IdOf<Req>())
{
    return ClassRule{imora::ShapeOf(cmdId), authority};
}

// The teacher's and controller's actions in a class are Teaching:
// the microphone queue of others, rights, the settings word, the engine list,
// the book change the teacher's whiteboard asks for, removing members, the
// experience-course answers, the room id pool, the engine ratio and the
// quality configuration.
std::vector<ClassRule> MakeRules()
{
    // SwitchAVSDK_C2S and AgreeRecommCourse_C2S each appear twice, the second time under an
    // explicit id. For AgreeRecommCourse_C2S the authority differs too: Teaching under its own id,
    // Member under kStuAgreeRecommCourse. Authority therefore belongs to the command id, not to
    // the request type.
    return {
        // Entry, membership, user data (ClassRooms).
        Rule<RequestAVSDK_C2S>(A::Member),
        Rule<ClassEnter2_C2S>(A::Member),
        Rule<ClassEnter3_C2S>(A::Member),
        Rule<ClassEnterComplete>(A::Member),
        Rule<ClassLeave_C2S>(A::Member),
        Rule<ClassUserDefineData_C2S>(A::Member),
        // Chat, boards, pages, stores, hands and settings (ClassRouting).
        Rule<ClassChatMsg>(A::Member),
        Rule<ClassChatMsgMediaConfirm>(A::Member),
        Rule<ClassPrelectBoardData>(A::Member),
        Rule<ClassPencilPos>(A::Member),
        Rule<ClassDocPage>(A::Member),
        Rule<ClassQuestion>(A::Member),
        Rule<ClassAnswer>(A::Member),
        Rule<ClassInteractMaterialPage_C2S>(A::Member),
        Rule<SetBookCurrentPage_C2S>(A::Member),
        Rule<SetBookScrollbarPos_C2S>(A::Member),
        Rule<GetInfoWriteOnBoard_C2S>(A::Member),
        Rule<AddInfoWriteOnBoard_C2S>(A::Member),
        Rule<DelInfoWriteOnBoard_C2S>(A::Member),
        Rule<EditInfoWriteOnBoard_C2S>(A::Member),
        Rule<ClearInfoWriteOnBoard_C2S>(A::Member),
        Rule<GetClassData_C2S>(A::Member),
        Rule<AddClassData_C2S>(A::Member),
        Rule<DelClassData_C2S>(A::Member),
        Rule<EditClassData_C2S>(A::Member),
        Rule<ClearClassData_C2S>(A::Member),
        Rule<GeneralNotice_C2S>(A::Member),
        Rule<AddGeneralStorage_C2S>(A::Member),
        Rule<DelGeneralStorage_C2S>(A::Member),
        Rule<GetGeneralStorage_C2S>(A::Member),
        Rule<AddConsistentStorage_C2S>(A::Member),
        Rule<DelConsistentStorage_C2S>(A::Member),
        Rule<GetConsistentStorage_C2S>(A::Member),
        Rule<ClassTransferData_C2S>(A::Member),
        Rule<ClassCommPlayBackReq_C2S>(A::Member),
        Rule<ClassMemHandUp_C2S>(A::Member),
        Rule<ClassMemHandDown_C2S>(A::Member),
        Rule<ChangeMicQueue_C2S>(A::TeachingOrSelf),
        Rule<ChangeUserRight_C2S>(A::TeachingOrSelf),
        Rule<ChangeBookRequest_C2S>(A::Teaching),
        Rule<ChangeBookConfirm_C2S>(A::Member),
        Rule<CClassGetCommSet_C2S>(A::Member),
        Rule<ClassCommSet>(A::Teaching),
        Rule<ChangeAVSDKList_C2S>(A::TeachingOrPairedStudent),
        Rule<SwitchAVSDK_C2S>(A::Member),
        Rule<SwitchAVSDK_C2S>(A::Member, imora::kRspChangeAVSDK),
        Rule<GetClassAVQuaReportInterval_C2S>(A::Member),
        Rule<GetMediaConfig_C2S>(A::Member),
        Rule<GetClassOrderList_C2S>(A::Member),
        Rule<EnterClassroomHistoryNotify_C2S>(A::Member),
        Rule<GetPenColor_C2S>(A::Member),
        // Around the lesson (ClassExtras).
        Rule<UserDeviceStatusChange_C2S>(A::Member),
        Rule<ClassReportWallStat_C2S>(A::Member),
        Rule<ClassReportRBIData_C2S>(A::Member),
        Rule<ClassGetUserStar_C2S>(A::Member),
        Rule<ClassModifyUserName_C2S>(A::TeachingOrSelf),
        Rule<StuReqExpCourse_C2S>(A::Member),
        Rule<TeaRspExpCourse_C2S>(A::Teaching),
        Rule<StuHangupExpCourse_C2S>(A::Member),
        Rule<ExpCourseTeaChangeStatus_C2S>(A::Teaching),
        Rule<GetSDKRoomID_C2S>(A::Member),
        Rule<SetSDKRoomIDs_C2S>(A::Teaching),
        Rule<SetAVSDKRatio_C2S>(A::Teaching),
        Rule<GetAVSDKRatio_C2S>(A::Member),
        Rule<GetAVSDKType_C2S>(A::Member),
        Rule<ConfirmAVSDKList_C2S>(A::Member),
        Rule<ClassAVQualityData>(A::Member),
        Rule<GetClassAVQuaDataConf_C2S>(A::Member),
        Rule<SetClassAVQuaDataConf_C2S>(A::Teaching),
        Rule<GetClassMaxLiveUserNum_C2S>(A::Member),
        Rule<GetAliveClassNum_C2S>(A::Member),
        Rule<ClassDotData_C2S>(A::Member),
        Rule<AgreeRecommCourse_C2S>(A::Teaching),
        Rule<AgreeRecommCourse_C2S>(A::Member, imora::kStuAgreeRecommCourse),
        Rule<ClassKickOff_C2S>(A::Teaching),
        // Groups of a large class (SubClassRooms).
        Rule<SubClassEnter_C2S>(A::Member),
        Rule<SubClassEnterComplete>(A::Member),
        Rule<SubClassLeave_C2S>(A::Member),
        Rule<SubClassChatMsg>(A::Member),
        Rule<SubClassGetCommSet_C2S>(A::Member),
        Rule<SubClassSetCommSet_C2S>(A::TeachingOrGroupAssistant),
        Rule<SubClassGetOnlineUserCount_C2S>(A::Member),
        // Signing another user out is the teacher's too.
        Rule<ForceUserLogout_C2S>(A::Teaching),
    };
}

// Indexes the list by command id alone, so MayAct needs no scan. The local static is initialised
// once even when several threads arrive together, and is only read afterwards.
const std::map<uint32_t, ClassAuthority>& RuleMap()
{
    static const std::map<uint32_t, ClassAuthority> map = [] {
        std::map<uint32_t, ClassAuthority> out;
        for (const ClassRule& rule : ClassRules()) {
            // emplace keeps the entry already there, so if two rules shared an id the earlier one
            // in the list would win without any error.
            out.emplace(rule.command.cmdId, rule.authority);
        }
        return out;
    }();
    return map;
}

// Returns the first course in seed order whose id matches in the low 56 bits, or null. The pointer
// refers into seed.courses, so it holds only while that container is unchanged.
const Course* CourseOf(const SeedData& seed, uint64_t classId)
{
    for (const Course& course : seed.courses) {
        if (course.classId == classId || (course.classId & kCourseIdMask) == (classId & kCourseIdMask)) {
            return &course;
        }
    }
    return nullptr;
}

// The course's own student, the one its teacher's room shows: the first
// student member.
uint64_t PairedStudentOf(const SeedData& seed, const Course& course)
{
    // Order matters: with members 10 (a teacher), 21 and 22 (both students) the result is 21, and
    // 22 is never the paired one. Uids without an account are skipped. The uid is returned as the
    // course lists it while both callers mask the sender, so a match needs a listed uid whose top
    // byte is zero.
    for (uint64_t uid : course.members) {
        const Account* member = seed.FindByUid(uid);
        if (member != nullptr && roles::IsStudentRole(member->role)) {
            return uid;
        }
    }
    // Zero stands for "no student". Callers test that the sender has a student role before they
    // compare with this value.
    return 0;
}

// Shared test for data reserved to the teacher. The role is tried first, so a teaching or staff
// sender passes even when no course matches classId; only other roles depend on being the
// controller of that course.
bool MayWriteTeacherKeys(const SeedData& seed, uint64_t sender, uint64_t classId)
{
    const int role = CourseRoleOf(seed, sender);
    if (roles::IsTeachingRole(role) || roles::IsStaffRole(role)) {
        return true;
    }
    const Course* course = CourseOf(seed, classId);
    // A controller of 0 means the course has none. Without the test for it, a sender whose low 56
    // bits are zero would count as the controller.
    return course != nullptr && course->controller != 0 &&
           (course->controller & kCourseIdMask) == (sender & kCourseIdMask);
}

// Makes a client's key fit for a refusal text: at most 64 characters, with anything outside
// printable ASCII turned into '?'. A tab between a and b, for example, gives "a?b". Distinct keys
// can end up looking the same, so the result is for reading, not for comparing.
std::string Narrow(const std::wstring& key)
{
    std::string out;
    for (wchar_t c : key.substr(0, 64)) {
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return out;
}

// Keys can be any range of std::wstring. One refused key refuses the whole request, and *why names
// the first such key. An empty range passes.
template <class Keys>
bool TeacherKeysOnly(const SeedData& seed, uint64_t sender, uint64_t classId, const Keys& keys,
                     std::string* why)
{
    for (const std::wstring& key : keys) {
        // The key is tested first, so the account and course lookups run only for keys reserved to
        // the teacher.
        if (imora::IsTeacherStorageKey(key) && !MayWriteTeacherKeys(seed, sender, classId)) {
            *why = "the class key " + Narrow(key) + " is the teacher's, sent by course role " +
                   std::to_string(CourseRoleOf(seed, sender));
            return false;
        }
    }
    return true;
}

} // namespace

const std::vector<ClassRule>& ClassRules()
{
    static const std::vector<ClassRule> rules = MakeRules();
    return rules;
}

// Leaves *out as it was when the command has no rule, so callers must look at the result before
// using it.
bool RuleOf(uint32_t cmdId, ClassAuthority* out)
{
    const auto& map = RuleMap();
    const auto found = map.find(cmdId);
    if (found == map.end()) {
        return false;
    }
    *out = found->second;
    return true;
}

// Applies the writer row of a class message instead of the command table. The row's writers are a
// set of bits, and satisfying any one of them is enough. message must not be null, because a
// std::string is built from it.
bool MaySendMessage(const SeedData& seed, uint64_t sender, uint64_t classId, const char* message,
                    std::string* why)
{
    using W = imora::classkey::Writer;
    const imora::classkey::Rule* rule =
        imora::classkey::RuleOf(imora::classkey::Data::Message, std::string(message));
    // A message without a row is refused for everyone, teaching roles included.
    if (rule == nullptr) {
        *why = std::string("no row says who may send the ") + message;
        return false;
    }
    const int role = CourseRoleOf(seed, sender);
    const Course* course = CourseOf(seed, classId);
    const bool controller = course != nullptr && course->controller != 0 &&
                            (course->controller & kCourseIdMask) == (sender & kCourseIdMask);
    // True only for the first student of a one-to-one course; a second student in the same course
    // can still pass through the ClassStudent bit below.
    const bool paired = course != nullptr && course->style == kOneToOneStyle && roles::IsStudentRole(role) &&
                        PairedStudentOf(seed, *course) == (sender & kCourseIdMask);
    const uint8_t writers = rule->writers;
    // Each bit counts only together with its own condition. A row with just CourseTeacher and
    // ConsultantInControl admits a controller whatever its role, yet refuses a student who is not
    // the controller.
    if ((writers & W::AnyMember) || ((writers & W::CourseTeacher) && roles::IsTeachingRole(role)) ||
        ((writers & W::ConsultantInControl) && controller) || ((writers & W::PairedStudent) && paired) ||
        ((writers & W::ClassStudent) && roles::IsStudentRole(role)) ||
        ((writers & W::ClassAssistant) && role == roles::kAssistant)) {
        return true;
    }
    *why = std::string("the ") + message + " is not course role " + std::to_string(role) + "'s to send";
    return false;
}

// Tries the uid as an account uid first and as a signalling uid second, so an account found the
// first way takes precedence. An unknown uid yields 0 rather than an error, and callers go on to
// test that 0 like any other role.
int CourseRoleOf(const SeedData& seed, uint64_t uid)
{
    const Account* account = seed.FindByUid(uid);
    if (account == nullptr) {
        account = seed.FindBySignallingUid(uid);
    }
    return account != nullptr ? account->role : 0;
}

// Uids are compared whole here, without the mask used for controllers, so the same low bits under
// another top byte are not "self". GivenMic is excluded even when a member names itself: under
// TeachingOrSelf, handing out the microphone stays with the teaching roles.
bool ActsOnSelf(const ChangeMicQueue_C2S& request, uint64_t sender)
{
    return static_cast<uint64_t>(request.userId) == sender &&
           request.operation != static_cast<int8_t>(imora::MicOperation::GivenMic);
}

// Only the target is compared, not which rights are asked for. Without this overload the header's
// template would be chosen silently and answer false, and members could no longer change their own
// rights.
bool ActsOnSelf(const ChangeUserRight_C2S& request, uint64_t sender)
{
    return static_cast<uint64_t>(request.uid_) == sender;
}

bool ActsOnSelf(const ClassModifyUserName_C2S& request, uint64_t sender)
{
    return static_cast<uint64_t>(request.userId) == sender;
}

bool MayAct(const SeedData& seed, uint64_t sender, uint64_t classId, uint32_t cmdId, bool onSelf,
            std::string* why)
{
    // The starting value never decides anything: RuleOf either overwrites it or the function
    // returns just below.
    ClassAuthority authority = ClassAuthority::Member;
    if (!RuleOf(cmdId, &authority)) {
        *why = "no rule says who may send " + Hex(cmdId);
        return false;
    }
    const int role = CourseRoleOf(seed, sender);
    // Teaching roles pass under every rule, so the switch below sees only other roles. A Member
    // rule passes any role, including the 0 of an unknown uid; membership of classId is not tested
    // in this function.
    if (authority == ClassAuthority::Member || roles::IsTeachingRole(role)) {
        return true;
    }
    switch (authority) {
    case ClassAuthority::TeachingOrSelf:
        if (onSelf) {
            return true;
        }
        *why = "course role " + std::to_string(role) + " acts only on itself";
        return false;
    case ClassAuthority::TeachingOrGroupAssistant:
        return true; // the groups decide
    case ClassAuthority::TeachingOrPairedStudent: {
        const Course* course = CourseOf(seed, classId);
        // All conditions must hold together: a student role, a known course, the one-to-one style,
        // and being that course's first student. The null test has to come before the course is
        // read.
        if (roles::IsStudentRole(role) && course != nullptr && course->style == kOneToOneStyle &&
            PairedStudentOf(seed, *course) == (sender & kCourseIdMask)) {
            return true;
        }
        *why = "course role " + std::to_string(role) +
               ", not the class's teacher or student, may not change the engine list";
        return false;
    }
    // Reached by Teaching, since teaching roles have already returned. An authority added without
    // its own case would also land here and be refused.
    default:
        *why = "a teaching role's command, sent by course role " + std::to_string(role);
        return false;
    }
}

// The sender and class are unnamed because this limit binds everyone, the teacher included.
bool MayCarry(const SeedData&, uint64_t, uint64_t, const ChangeAVSDKList_C2S& request, std::string* why)
{
    if (request.sdkTypes.empty()) {
        // Every member would be left without an engine.
        *why = "an empty engine list";
        return false;
    }
    return true;
}

// Only user data types reserved to the teacher are restricted; any other type passes whatever the
// role.
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassUserDefineData_C2S& request,
              std::string* why)
{
    if (imora::IsTeacherUserDataType(request.key) && !MayWriteTeacherKeys(seed, sender, classId)) {
        *why = "user data " + std::to_string(request.key) + " is the teacher's, sent by course role " +
               std::to_string(CourseRoleOf(seed, sender));
        return false;
    }
    return true;
}

bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId,
              const AddConsistentStorage_C2S& request, std::string* why)
{
    // Gathers the keys because TeacherKeysOnly walks plain strings, while each item here pairs a
    // key with a value. The values play no part in the decision.
    std::vector<std::wstring> keys;
    for (const KeyValue& item : request.items) {
        keys.push_back(item.key);
    }
    return TeacherKeysOnly(seed, sender, classId, keys, why);
}

// Deleting is held to the same rule as adding; otherwise a member could remove an entry it is not
// allowed to write.
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId,
              const DelConsistentStorage_C2S& request, std::string* why)
{
    return TeacherKeysOnly(seed, sender, classId, request.keys, why);
}

// The request itself is unnamed because the strokes are not examined: the answer depends only on
// the message's row, the sender and the class.
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassPrelectBoardData&,
              std::string* why)
{
    return MaySendMessage(seed, sender, classId, imora::classkey::kBoardDrawingMessage, why);
}

bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassPencilPos&,
              std::string* why)
{
    return MaySendMessage(seed, sender, classId, imora::classkey::kBoardPointerMessage, why);
}

// Page turns have a row of their own, so who may turn pages can differ from who may draw or point.
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassDocPage&, std::string* why)
{
    return MaySendMessage(seed, sender, classId, imora::classkey::kBoardPageTurnMessage, why);
}

} // namespace backend
