#pragma once

#include <functional>

class IClassMgr;
class IConnectMgr;

// Where the classroom sinks find the signalling library's class and
// connection managers: the façade's, unless a test hands in its own.
//
// Threads: any; Override belongs to test set-up, before a sink is made.
class SinkLinks
{
public:
    static IClassMgr* ClassMgr();
    static IConnectMgr* ConnectMgr();
    // Empty functions go back to the façade's managers.
    static void Override(std::function<IClassMgr*()> classMgr, std::function<IConnectMgr*()> connectMgr);
};
