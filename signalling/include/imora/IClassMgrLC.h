#pragma once

// The sub-class manager's faces: the group level of a large class, next to
// the class manager that runs the large class itself. Like the class manager
// it keeps no state and filters nothing; sinks are called on the thread that
// initialised the library, in the order they were added.

#include "imora/ImoraExport.h"

// The records travel by reference; their layout is SubClassRecords.h's,
// which a face's user includes only where it reads or fills one.
struct SubClassEnter_C2S;
struct SubClassEnter_S2C;
struct SubClassEnterNotify;
struct SubClassEnterComplete;
struct SubClassLeave_C2S;
struct SubClassLeaveNotify;
struct SubClassChatMsg;
struct SubClassLatestChatMsg;
struct SubClassGetCommSet_C2S;
struct SubClassGetCommSet_S2C;
struct SubClassSetCommSet_S2C;
struct SubClassSetCommSet_C2S;
struct SubClassCommSetNotify;
struct SubClassGetOnlineUserCount_C2S;
struct SubClassGetOnlineUserCount_S2C;
class IClassSinkLC;

// No destructor slot: callers never delete the manager through this face.
class IMORA_API IClassMgrLC
{
public:
    /* 0 */ virtual int AddSink(IClassSinkLC* sink) = 0;
    /* 1 */ virtual int RemoveSink(IClassSinkLC* sink) = 0;
    // Requests return 1 once the packet is handed on, whatever became of it;
    // EnterSubClass returns 0 without sending when its extra text is longer
    // than 1,024 UTF-8 bytes. SendSubClassChatMsg answers as the class's
    // chat does: 0 sent, 1 held while the member is away from the class or
    // its group (sent once it is entered again), -1 dropped.
    /* 2 */ virtual int EnterSubClass(const SubClassEnter_C2S& data) = 0;
    /* 3 */ virtual int EnterSubClassComplete(const SubClassEnterComplete& data) = 0;
    /* 4 */ virtual int LeaveSubClass(const SubClassLeave_C2S& data) = 0;
    /* 5 */ virtual int SendSubClassChatMsg(const SubClassChatMsg& data) = 0;
    /* 6 */ virtual int SubClassGetCommSet(const SubClassGetCommSet_C2S& data) = 0;
    /* 7 */ virtual int SubClassSetCommSet(const SubClassSetCommSet_C2S& data) = 0;
    /* 8 */ virtual int SubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_C2S& data) = 0;

protected:
    ~IClassMgrLC() = default;
};

// Every callback has an empty default; the return value is ignored.
class IMORA_API IClassSinkLC
{
public:
    virtual ~IClassSinkLC() = default;
    /* 1 */ virtual int OnSubClassEnterClass(const SubClassEnter_S2C&) { return 0; }
    /* 2 */ virtual int OnSubClassEnterClassNotify(const SubClassEnterNotify&) { return 0; }
    /* 3 */ virtual int OnSubClassLeaveClassNotify(const SubClassLeaveNotify&) { return 0; }
    /* 4 */ virtual int OnSubClassRecvChatMsg(const SubClassChatMsg&) { return 0; }
    /* 5 */ virtual int OnSubClassRecvLatestChatMsg(const SubClassLatestChatMsg&) { return 0; }
    /* 6 */ virtual int OnSubClassGetCommSet(const SubClassGetCommSet_S2C&) { return 0; }
    /* 7 */ virtual int OnSubClassSetCommSet(const SubClassSetCommSet_S2C&) { return 0; }
    /* 8 */ virtual int OnSubClassCommSetNotify(const SubClassCommSetNotify&) { return 0; }
    /* 9 */ virtual int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C&) { return 0; }
};
