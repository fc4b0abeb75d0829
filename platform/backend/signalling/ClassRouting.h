#pragma once

// The stand-in's routing of the class messages beyond entry and membership:
// chat, strokes, pages, quizzes, books and board items, class storage,
// transfer data, hand-up and the microphone queue, rights, the settings word,
// the book change and the engine list. One table row per command: a relay
// to the other members with the sender stamped, a request answered to the
// sender with a notice to the members, or a query answered from the class's
// state. Handlers run on the signalling reactor thread; the state of one
// class is changed under that class's lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace backend {

class SignallingServer;
class SignallingSession;

// What the routing needs of the rooms: which class a member is in, who else
// is, the names they entered with and when they came and went.
class ClassRoster
{
public:
    struct Visit
    {
        uint64_t uid = 0;
        std::wstring name;
        int8_t kind = 0; // 0 entered, 1 left
        int64_t timeSec = 0;
    };

    virtual ~ClassRoster() = default;
    // False when the member is in no class.
    virtual bool ClassOf(uint64_t uid, int64_t* classId) const = 0;
    virtual std::vector<uint64_t> MembersOf(int64_t classId) const = 0;
    virtual std::wstring NameOf(int64_t classId, uint64_t uid) const = 0;
    virtual std::vector<Visit> HistoryOf(int64_t classId) const = 0;
    // The class's engine list in force, the first one first: what entrants
    // are handed. The rooms keep it, so there is one list per class.
    virtual std::vector<int8_t> EnginesOf(int64_t) const { return {}; }
    virtual void SetEnginesOf(int64_t, const std::vector<int8_t>&) const {}
};

enum class ClassRouteKind : uint8_t
{
    Relay = 1, // to the other members, the sender stamped
    Request,   // answered to the sender, with a notice to the members
    Query,     // answered from the class's state
};

struct ClassRouteInfo
{
    uint32_t cmdId = 0;
    ClassRouteKind kind = ClassRouteKind::Relay;
};

class ClassRooms;
// The rooms as the routing sees them.
std::shared_ptr<const ClassRoster> RosterOf(ClassRooms& rooms);

// The rows of the table, for tests and logs.
std::vector<ClassRouteInfo> ClassRoutes();

// Sends a member that has just entered a class the class's consistent-storage
// entries as one notice (nothing when there are none), then the class's last
// page turn (none before the first).
using EntrySnapshot = std::function<void(SignallingSession& session, int64_t classId)>;

// A member has left a class (its leave, its dropped connection, a kick-off
// or the class's close): it is taken out of the class's hand-up and
// microphone queue, and the members left are sent the queue when it was in
// it. Called with no lock of the rooms held.
using MemberLeft = std::function<void(int64_t classId, uint64_t uid)>;

struct ClassRoutingHooks
{
    EntrySnapshot entry; // the snapshot for the entry road
    MemberLeft left;
};

// Adds one handler per row to the server's command table.
ClassRoutingHooks AddClassRouting(SignallingServer& server, std::shared_ptr<const ClassRoster> roster);

} // namespace backend
