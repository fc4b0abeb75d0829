#pragma once

#include <functional>

class IClassMgr;
class IClassMgrLC;
class IConnectMgr;

// Where the classroom sinks find the signalling library's class and
// connection managers and its sub-class manager: the façade's, unless a test hands in its own.
//
// Threads: any; Override belongs to test set-up, before a sink is made.
class SinkLinks
{
public:
    static IClassMgr* ClassMgr();
    static IConnectMgr* ConnectMgr();
    static IClassMgrLC* ClassMgrLC();
    // Empty functions go back to the façade's managers.
    static void Override(std::function<IClassMgr*()> classMgr, std::function<IConnectMgr*()> connectMgr);
    // An empty function goes back to the façade's sub-class manager.
    static void OverrideLC(std::function<IClassMgrLC*()> classMgrLC);
};
