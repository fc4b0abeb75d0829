#pragma once

// The stand-in's sub-class groups of a large class: entering and confirming
// a group, leaving it, chat in a group or across the large class (with the
// latest messages handed to whoever enters), the communication settings of
// a group or of the whole class, and online counts.
//
// Per course, DIR/seed.json may add to {"classId", "members"}:
//   "subClasses": [{"subClassId": key, "assistants": [uid], "students": [uid]}]
// where every uid is a member of the course. A member enters only the groups
// that list it; a teacher of the course enters any. A sender must be in the
// large class (entered through the class commands) and name it.
//
// Threads: handlers run on the signalling reactor thread; one lock guards the
// groups, and nothing is sent while it is held.

#include <cstdint>
#include <memory>
#include <string>

namespace backend {

class ClassRooms;
class SignallingServer;

class SubClassRooms
{
public:
    SubClassRooms(SignallingServer& server, ClassRooms& rooms);
    ~SubClassRooms();
    SubClassRooms(const SubClassRooms&) = delete;
    SubClassRooms& operator=(const SubClassRooms&) = delete;

    // Reads the groups from the seed text; false with *error when they are
    // malformed.
    bool Load(const std::string& seedText, std::string* error);
    // Reads DIR/seed.json and adds the sub-class commands to the server.
    bool Start(const std::string& dataDir, std::string* error);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace backend
