// Every command table is made from the record declarations: the client's
// managers and the stand-in's signalling table are walked here, and a
// duplicate id, a registration that names no declared record, a class
// command the client sends that the stand-in does not serve, and a class
// command served without its rule of who may send it each fail.
#include "Backend.h"
#include "ClassAuthority.h"
#include "SeedData.h"
#include "SignallingServer.h"
#include "dispatch/TransactMgr.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassKeyRules.h"
#include "imora/ClassManagers.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/Dispatcher.h"
#include "imora/SessionRecords.h"
#include "imora/SubClassRecords.h"
#include "imora/TransactBase.h"
#include "testsupport/TestEnv.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace {

// Class commands the client sends that the stand-in deliberately leaves
// unserved, each with its reason. Remove a line once the stand-in serves it.
struct NotServed
{
    // The checks match this by command id alone; the record is read just to name the command in a
    // failure message.
    imora::CommandShape command;
    // Must not be null: it is copied into a std::string when the exceptions are gathered.
    const char* reason;
};
// An entry holds only while it is true: ServesEveryClassCommandTheClientSends fails if a listed
// command is served after all, or if the client does not send it. While the list is empty, each
// command sent must have a handler.
std::vector<NotServed> NotServedYet()
{
    // One line per command, e.g.
    // {imora::ShapeOf<SubClassEnter_C2S>(), "no sub-classes in the stand-in yet"},
    return {};
}

// Only the tables are read: nothing is ever posted to run.
class IdleDispatcher final : public imora::IDispatcher
{
public:
    // The task is dropped unrun, so work that setting up the managers might post has no effect on
    // the tables.
    void Post(imora::PostedTask) override {}
    void PostDelayed(int, imora::PostedTask) override {}
    // Code that asks is told it is already on the right thread, whichever thread the test runs on.
    bool IsOwnerThread() const override { return true; }
};

// Lower-case hex without padding, so 0x13FFFF reads "0x13ffff" and 5 reads "0x5".
std::string Hex(uint32_t id)
{
    std::ostringstream out;
    out << "0x" << std::hex << id;
    return out.str();
}

// Accepts a shape without a record, since it also words the failures about such shapes: id 5 with
// a null record gives "0x5 (no record)".
std::string Describe(const imora::CommandShape& c)
{
    return Hex(c.cmdId) + " (" + (c.record != nullptr ? c.record->typeName : std::string("no record")) + ")";
}

class CommandTablesTest : public ::testing::Test
{
protected:
    // The service's state is static and would leak into the next test. The managers go first,
    // while their dispatcher is still set. This also runs after a test that never called
    // ClientTables(), so Uninit() has to bear a call without a matching Init().
    void TearDown() override
    {
        CTransactSvc::Uninit();
        CTransactSvc::SetDispatcher(nullptr);
    }

    // Every registration of every client manager, by slot.
    static std::map<int, std::vector<CmdEntry>> ClientTables()
    {
        // Set before Init(), so that a dispatcher is already in place when the managers come up.
        CTransactSvc::SetDispatcher(std::make_shared<IdleDispatcher>());
        CTransactSvc::Init();
        // The cast yields null if there is no manager or it is of another type. The loop is then
        // skipped and the caller gets an empty map, which its size check reports instead of a
        // crash here.
        auto* mgr = dynamic_cast<CTransactMgr*>(CTransactSvc::m_pTransactMgr);
        std::map<int, std::vector<CmdEntry>> tables;
        // Slots count from 1 and kManagerSlots is itself a slot, hence the <=.
        for (int slot = 1; mgr != nullptr && slot <= kManagerSlots; ++slot) {
            // A slot without a manager gets no key, while a manager with no registrations gets an
            // empty vector. The map's size therefore counts managers, not commands.
            if (CTransacBase* m = mgr->manager(static_cast<ManagerSlot>(slot))) {
                tables[slot] = m->cmd_entries();
            }
        }
        return tables;
    }
};

TEST_F(CommandTablesTest, ClientManagersRegisterDeclaredRecordsOnce)
{
    const auto tables = ClientTables();
    // Fails if any slot had no manager; without this the loop would pass over the gap silently.
    ASSERT_EQ(tables.size(), static_cast<size_t>(kManagerSlots));
    std::map<uint32_t, int> owner; // id -> slot
    size_t count = 0;
    for (const auto& [slot, entries] : tables) {
        for (const CmdEntry& e : entries) {
            ++count;
            const std::string where = "slot " + std::to_string(slot) + ", " + Hex(e.cmdId);
            // Fatal, because the duplicate message below reads the record's type name.
            ASSERT_NE(e.record, nullptr) << where << " is registered without a declared record";
            EXPECT_TRUE(e.accepted) << where << " lies outside the manager's command ranges";
            // emplace keeps the existing entry on a duplicate, so "it" still points at the slot
            // that had the id first. Slots are walked in ascending order, and an id repeated
            // within one slot fails too.
            const auto [it, fresh] = owner.emplace(e.cmdId, slot);
            EXPECT_TRUE(fresh) << where << " (" << e.record->typeName
                               << ") is registered twice, first by slot " << it->second;
        }
    }
    // A floor against tables that come back nearly empty, which the checks in the loop would pass.
    // Exactly 150 still fails.
    EXPECT_GT(count, 150u);
}

TEST_F(CommandTablesTest, ClientSendsOnlyDeclaredClassCommands)
{
    // Keyed by id and type name together: one id may be listed with two different records, and
    // just a repeat of the same pair fails.
    std::set<std::pair<uint32_t, std::string>> seen;
    for (const imora::CommandShape& c : imora::ClassCommandsSent()) {
        ASSERT_NE(c.record, nullptr) << Hex(c.cmdId);
        EXPECT_TRUE(seen.emplace(c.cmdId, c.record->typeName).second) << Describe(c) << " listed twice";
    }
    // The second ids go with their shape, not with a declaration of their own.
    EXPECT_EQ(seen.count({imora::kRspChangeAVSDK.value, "SwitchAVSDK_C2S"}), 1u);
}

class StandInTableTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown() still runs. The bodies
    // can thus rely on a started backend and a non-null Signalling().
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        backend::BackendOptions options;
        options.dataDir = dir.path().toStdString();
        options.keysFile = (testsupport::SourceDir() + "/signalling/keys/default_keys.txt").toStdString();
        stand = std::make_unique<backend::Backend>(options);
        std::string error;
        ASSERT_TRUE(stand->Start(&error)) << error;
        ASSERT_NE(stand->Signalling(), nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp() gave up before creating the backend. When Start() itself failed the
        // pointer is set, so Stop() is called in that case as well.
        if (stand) {
            stand->Stop();
        }
    }

    // Declared before the backend because members are destroyed in reverse order: the backend goes
    // first, then its data directory is deleted.
    QTemporaryDir dir;
    std::unique_ptr<backend::Backend> stand;
};

TEST_F(StandInTableTest, EveryEntryIsADeclaredRecordAndNoIdTwice)
{
    // Keyed by id alone, unlike the client's list of sent commands: here a second entry for an id
    // fails even if it names another record.
    std::map<uint32_t, std::string> first;
    const auto entries = stand->Signalling()->Entries();
    // With no entries the loop would check nothing and the test would pass.
    ASSERT_FALSE(entries.empty());
    for (const imora::CommandShape& c : entries) {
        ASSERT_NE(c.record, nullptr) << Hex(c.cmdId) << " is served without a declared record";
        const auto [it, fresh] = first.emplace(c.cmdId, c.record->typeName);
        EXPECT_TRUE(fresh) << Describe(c) << " is served twice; first as " << it->second;
    }
}

TEST_F(StandInTableTest, ServesEveryClassCommandTheClientSends)
{
    const backend::SignallingServer& server = *stand->Signalling();
    const std::vector<imora::CommandShape> sent = imora::ClassCommandsSent();
    std::map<uint32_t, std::string> exceptions;
    for (const NotServed& n : NotServedYet()) {
        // Excuses the id, and so every shape the client sends under it.
        exceptions.emplace(n.command.cmdId, n.reason);
        EXPECT_FALSE(server.Handles(n.command.cmdId))
            << Describe(n.command) << " is served now: remove it from NotServedYet()";
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                                [&n](const imora::CommandShape& c) { return c.cmdId == n.command.cmdId; }))
            << Describe(n.command) << " is no command the client sends: remove it from NotServedYet()";
    }
    for (const imora::CommandShape& c : sent) {
        if (exceptions.count(c.cmdId) == 0) {
            EXPECT_TRUE(server.Handles(c.cmdId))
                << "the client sends " << Describe(c) << ", the stand-in does not serve it";
        }
    }
}

// Every class command the stand-in serves (and every one the client sends)
// has its rule, so no teacher-only command is served before its rule is
// written; every rule names a served command, once.
TEST_F(StandInTableTest, EveryClassCommandHasItsRuleOfWhoMaySendIt)
{
    const backend::SignallingServer& server = *stand->Signalling();
    // Ids that have a rule. Filled by the first loop, then used by the two below, so the three
    // checks must stay in this order.
    std::set<uint32_t> ruled;
    for (const backend::ClassRule& rule : backend::ClassRules()) {
        ASSERT_NE(rule.command.record, nullptr) << Hex(rule.command.cmdId);
        EXPECT_TRUE(ruled.insert(rule.command.cmdId).second) << Describe(rule.command) << " has two rules";
        EXPECT_TRUE(server.Handles(rule.command.cmdId))
            << Describe(rule.command) << " has a rule, no handler";
    }
    // Compared with the id's bits from 16 up: 0x13FFFF >> 16 is 0x13 and needs a rule, 0x140000 >>
    // 16 is 0x14 and is passed over.
    constexpr uint32_t kClassBand = 0x13;
    for (const imora::CommandShape& c : server.Entries()) {
        if (c.cmdId >> 16 == kClassBand) {
            EXPECT_EQ(ruled.count(c.cmdId), 1u)
                << "the class command " << Describe(c) << " is served without a rule of who may send it";
        }
    }
    // No band filter here: a command the client sends needs its rule whatever its id.
    for (const imora::CommandShape& c : imora::ClassCommandsSent()) {
        EXPECT_EQ(ruled.count(c.cmdId), 1u) << "the client sends " << Describe(c) << ", no rule names it";
    }
}

// The authority table by command and course role: the teacher's and
// controller's commands, and what each role may send.
TEST(ClassAuthorityTable, ByCommandAndRole)
{
    using backend::ClassAuthority;
    // A command absent from this map is expected to be open to any member. A new rule with a
    // narrower authority therefore needs a line here, or the comparison with rule.authority fails.
    const std::map<uint32_t, ClassAuthority> notForAnyMember = {
        {imora::IdOf<ChangeMicQueue_C2S>().value, ClassAuthority::TeachingOrSelf},
        {imora::IdOf<ChangeUserRight_C2S>().value, ClassAuthority::TeachingOrSelf},
        {imora::IdOf<ClassModifyUserName_C2S>().value, ClassAuthority::TeachingOrSelf},
        {imora::IdOf<ClassCommSet>().value, ClassAuthority::Teaching},
        {imora::IdOf<ChangeAVSDKList_C2S>().value, ClassAuthority::TeachingOrPairedStudent},
        {imora::IdOf<ChangeBookRequest_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<ClassKickOff_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<ForceUserLogout_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<TeaRspExpCourse_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<ExpCourseTeaChangeStatus_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<AgreeRecommCourse_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<SetSDKRoomIDs_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<SetAVSDKRatio_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<SetClassAVQuaDataConf_C2S>().value, ClassAuthority::Teaching},
        {imora::IdOf<SubClassSetCommSet_C2S>().value, ClassAuthority::TeachingOrGroupAssistant},
    };
    // Course roles: teaching ones, a student, staff, one the room service
    // does not know.
    struct Role
    {
        int role;
        // What the test expects of the role; it is not passed to the backend, which sees the
        // account's role number alone.
        bool teaching;
    };
    const Role roles[] = {{1, true},   {4, true},  {6, true},   {7, true},
                          {126, true}, {0, false}, {64, false}, {2, false}};
    backend::SeedData seed;
    for (const Role& r : roles) {
        backend::Account account;
        // The uid is derived from the role so the loops below can find the account again: role 0
        // is uid 1000, role 126 is uid 1126. Roles in the list must stay distinct.
        account.uid = 1000 + static_cast<uint64_t>(r.role);
        account.role = r.role;
        seed.accounts.push_back(account);
    }
    constexpr uint64_t kOneToOne = 900001;
    // The top byte repeats the 3 given in the course's record below; the one-to-one id has 0 in
    // both places. The uint64_t is needed, as shifting a plain int by 56 is undefined.
    constexpr uint64_t kOpenClass = (uint64_t{3} << 56) | 900002;
    // The one-to-one course's own student is the role-0 account.
    seed.courses.push_back(
        backend::Course{kOneToOne, {1000}, "", "", 0, "", 0, 0, "", -1, {}, "", "", {}, 0, "", ""});
    // No uid is listed for this course, yet the expectations below still let all the roles send a
    // Member command in it.
    seed.courses.push_back(
        backend::Course{kOpenClass, {}, "", "", 3, "", 0, 0, "", -1, {}, "", "", {}, 0, "", ""});

    for (const backend::ClassRule& rule : backend::ClassRules()) {
        const auto special = notForAnyMember.find(rule.command.cmdId);
        const ClassAuthority expected =
            special != notForAnyMember.end() ? special->second : ClassAuthority::Member;
        EXPECT_EQ(rule.authority, expected) << Describe(rule.command);
        for (const Role& r : roles) {
            for (uint64_t classId : {kOneToOne, kOpenClass}) {
                for (bool onSelf : {false, true}) {
                    // Built up by OR from the authority. For TeachingOrSelf, role 0 gets true with
                    // onSelf and false without.
                    bool may = expected == ClassAuthority::Member || r.teaching;
                    may = may || (expected == ClassAuthority::TeachingOrSelf && onSelf);
                    // True for all roles: MayAct does not turn anyone away under this authority,
                    // so whether the sender is a group's assistant is not settled by this call.
                    may = may || expected == ClassAuthority::TeachingOrGroupAssistant;
                    // Role 0 passes in kOneToOne and fails in kOpenClass; role 64 fails in both.
                    may = may || (expected == ClassAuthority::TeachingOrPairedStudent && r.role == 0 &&
                                  classId == kOneToOne);
                    // Declared inside the innermost loop so a reason left by one call cannot be
                    // taken for the next one's.
                    std::string why;
                    EXPECT_EQ(backend::MayAct(seed, 1000 + static_cast<uint64_t>(r.role), classId,
                                              rule.command.cmdId, onSelf, &why),
                              may)
                        << Describe(rule.command) << " role " << r.role << " class " << classId << " on self "
                        << onSelf;
                    // Pins the contract of the out parameter: a refusal gives a reason, a
                    // permission leaves it empty.
                    EXPECT_EQ(why.empty(), may);
                }
            }
        }
    }
    std::string why;
    // Uid 1001 has teaching role 1, so the sender's role is no ground for the refusal; the text
    // check below confirms that the missing rule is.
    EXPECT_FALSE(backend::MayAct(seed, 1001, kOneToOne, 0x13FFFF, false, &why)) << "a command without a rule";
    EXPECT_NE(why.find("no rule"), std::string::npos);
}

} // namespace

// The class messages' rows as the stand-in reads them, each writer kind a
// row names: the clicker's window (the teacher or an assistant), the
// board's pen (the teacher, or the one-to-one course's own student), its
// page turns (anyone).
TEST(ClassAuthorityTable, EachWriterKindOfTheMessageRowsIsOneTheStandInKnows)
{
    constexpr uint64_t kTeacher = 2001;
    constexpr uint64_t kStudent = 2002;
    constexpr uint64_t kAssistant = 2003;
    constexpr uint64_t kConsultant = 2004;
    backend::SeedData seed;
    // The pairs must all deduce to the same type, a uint64_t uid and an int role, or the braced
    // list does not compile.
    for (const auto& [uid, role] : {std::pair{kTeacher, 1}, std::pair{kStudent, 0},
                                    std::pair{kAssistant, 176}, std::pair{kConsultant, 64}}) {
        backend::Account account;
        account.uid = uid;
        account.role = role;
        seed.accounts.push_back(account);
    }
    constexpr uint64_t kOneToOne = 900011;
    constexpr uint64_t kLecture = (uint64_t{1} << 56) | 900012;
    seed.courses.push_back(backend::Course{
        kOneToOne, {kTeacher, kStudent}, "", "", 0, "", 0, 0, "", -1, {}, "", "", {}, 0, "", ""});
    // The consultant has an account but is listed in neither course.
    seed.courses.push_back(backend::Course{
        kLecture, {kTeacher, kStudent, kAssistant}, "", "", 1, "", 0, 0, "", -1, {}, "", "", {}, 0, "", ""});
    struct Case
    {
        const char* message;
        uint64_t classId;
        uint64_t sender;
        bool may;
    };
    using namespace imora::classkey;
    // Rows are paired to isolate one condition: the same student may draw in kOneToOne but not in
    // kLecture, and in kLecture may turn pages but not draw. The last row sends an unknown message
    // as the teacher, so an unlisted name is refused even for the widest role.
    const Case cases[] = {
        {kClickerWindowMessage, kLecture, kTeacher, true},
        {kClickerWindowMessage, kLecture, kAssistant, true},
        {kClickerWindowMessage, kLecture, kStudent, false},
        {kClickerWindowMessage, kLecture, kConsultant, false},
        {kBoardDrawingMessage, kLecture, kTeacher, true},
        {kBoardDrawingMessage, kLecture, kStudent, false},
        {kBoardDrawingMessage, kLecture, kAssistant, false},
        {kBoardDrawingMessage, kOneToOne, kStudent, true},
        {kBoardPointerMessage, kLecture, kStudent, false},
        {kBoardPageTurnMessage, kLecture, kStudent, true},
        {"no such message", kLecture, kTeacher, false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(backend::MaySendMessage(seed, c.sender, c.classId, c.message, &why), c.may)
            << c.message << " from " << c.sender << " in " << c.classId << ": " << why;
        // As with MayAct, the reason is filled exactly when the answer is no.
        EXPECT_EQ(why.empty(), c.may) << why;
    }
}
