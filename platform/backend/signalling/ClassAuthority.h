#pragma once

// Who may send which class command: one rule per command the class tables
// serve, kept in one table (ClassAuthority.cpp) and checked by every table's
// row before its handler runs. A command without a rule is refused, so a new
// command cannot be served before its rule is written (the table walk in
// tests/command_tables_test.cpp fails first).
//
// Roles are tested as every layer tests them (roles/ClassRoles.h); a
// member's course role is its account's "role".
//
// Threads: the table is built once and read only; MayAct runs on whichever
// thread serves the request.

#include "imora/Record.h"

#include <cstdint>
#include <string>
#include <vector>

struct AddConsistentStorage_C2S;
struct ChangeAVSDKList_C2S;
struct ChangeMicQueue_C2S;
struct ChangeUserRight_C2S;
struct ClassDocPage;
struct ClassModifyUserName_C2S;
struct ClassPencilPos;
struct ClassPrelectBoardData;
struct ClassUserDefineData_C2S;
struct DelConsistentStorage_C2S;

namespace backend {

struct SeedData;

enum class ClassAuthority : uint8_t
{
    Member = 1,     // any member of the class
    Teaching,       // the teaching roles only
    TeachingOrSelf, // the teaching roles; another member only on itself (ActsOnSelf)
    // The teaching roles; any other member only where the groups say so (a
    // group's assistants on their group, checked by the sub-class rooms).
    TeachingOrGroupAssistant,
    // The teaching roles, and the student of a one-to-one course (style 0,
    // its first student), whose client proposes the engine list after a
    // failed switch.
    TeachingOrPairedStudent,
};

struct ClassRule
{
    imora::CommandShape command;
    ClassAuthority authority = ClassAuthority::Member;
};

// Every rule, one per command id.
const std::vector<ClassRule>& ClassRules();
// The rule of the command; false when it has none.
bool RuleOf(uint32_t cmdId, ClassAuthority* out);

// Whether the sender is a writer the class message's row names
// (imora/ClassKeyRules.h), as the stand-in knows the class: its roles, its
// controller, its one-to-one student. A refusal says why.
bool MaySendMessage(const SeedData& seed, uint64_t sender, uint64_t classId, const char* message,
                    std::string* why);
// The course role of a signed-in uid (plain or styled); 0 for none.
int CourseRoleOf(const SeedData& seed, uint64_t uid);

// Whether the request only touches the sender in a way any member may:
// its own hand (not the microphone), its own rights (the handler keeps the
// bits a teacher set), its own name.
template <class Req> bool ActsOnSelf(const Req&, uint64_t)
{
    return false;
}
bool ActsOnSelf(const ChangeMicQueue_C2S& request, uint64_t sender);
bool ActsOnSelf(const ChangeUserRight_C2S& request, uint64_t sender);
bool ActsOnSelf(const ClassModifyUserName_C2S& request, uint64_t sender);

// Whether the sender may send cmdId in class classId (0 when it is in none
// yet); *why says why not.
bool MayAct(const SeedData& seed, uint64_t sender, uint64_t classId, uint32_t cmdId, bool onSelf,
            std::string* why);

// Whether what the request carries is the sender's to send, once MayAct let
// the command through: the class keys whose row keeps them to the teacher or
// the controller (imora/ClassKeyRules.h) only
// from the teaching roles, staff and the class's controller; the PDF board's
// strokes, pointer and page turns only from a writer their row names; an
// engine list never empty. Other requests carry nothing of the kind.
template <class Req> bool MayCarry(const SeedData&, uint64_t, uint64_t, const Req&, std::string*)
{
    return true;
}
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ChangeAVSDKList_C2S& request,
              std::string* why);
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassUserDefineData_C2S& request,
              std::string* why);
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId,
              const AddConsistentStorage_C2S& request, std::string* why);
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId,
              const DelConsistentStorage_C2S& request, std::string* why);
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassPrelectBoardData& request,
              std::string* why);
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassPencilPos& request,
              std::string* why);
bool MayCarry(const SeedData& seed, uint64_t sender, uint64_t classId, const ClassDocPage& request,
              std::string* why);

} // namespace backend
