#pragma once

// The class commands around the lesson: device status, wall statistics,
// RBI reports, stars, name changes, experience courses, SDK room ids, the
// engine ratio table and type, AV quality reports and their configuration,
// class counts, the engine-list confirmation, class dot data, recommendation
// agreements and a teacher's removal of a member. Each request is checked
// against the sender's class (it must be in one; a class id it names must be
// that one), and the state it changes is kept per class.
//
// Control routes (HTTP):
//   GET  /_backend/class/extras?classId=N -> what the class's members reported
//        {"classId", "wall": [uid], "devices": {uid: text}, "quality": {uid:
//         {"rtt", "p2pRtt", "loss", "engine"}}, "engines": {uid: [type]},
//         "dots": N, "agreements": N, "expStatus": {uid: status},
//         "rbi": {"accumulated": {"kind:id": sum}, "assigned": {...}, "points": N}}
//   POST /_backend/class/stars {"classId", "uid", "stars"} -> awards stars
// The star totals are the class's one star state: the HTTP star routes
// (StarRoutes) add to and read the same totals through AddStars and Stars.
//
// Threads: handlers run on the signalling reactor thread and routes on the HTTP
// server's; one lock guards the state, and only the class rooms' own leave
// notices may go out while it is held.

#include <cstdint>
#include <map>
#include <memory>

namespace backend {

class ClassRooms;
class Router;
class SignallingServer;

class ClassExtras
{
public:
    ClassExtras(SignallingServer& server, ClassRooms& rooms);
    ~ClassExtras();
    ClassExtras(const ClassExtras&) = delete;
    ClassExtras& operator=(const ClassExtras&) = delete;

    // Adds the commands to the server's table.
    void Start();
    void Register(Router& router);

    // Adds stars to the uid's total in the class (a group id keeps its own
    // total beside the members'); the new total.
    uint32_t AddStars(uint64_t classId, uint64_t uid, uint32_t stars);
    // The class's totals by uid.
    std::map<uint64_t, uint32_t> Stars(uint64_t classId);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace backend
