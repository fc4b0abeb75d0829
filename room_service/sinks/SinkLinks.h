#pragma once

#include <atomic>
#include <functional>
#include <utility>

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

// A manager of the signalling library as a sink holds it: linked at
// InitQZRoom, unlinked on the owner's thread as it lets go, while jobs on
// the sink's thread may still run. Every use reads the link once (With), so
// an unlink in between leaves that use whole or skipped, never half done
// with a null manager; there is no other way to the manager.
template <class Manager> class ManagerLink
{
public:
    ManagerLink() = default;
    ManagerLink(const ManagerLink&) = delete;
    ManagerLink& operator=(const ManagerLink&) = delete;

    void Link(Manager* manager) { m_manager.store(manager); }
    // The manager that was linked, or null.
    Manager* Unlink() { return m_manager.exchange(nullptr); }
    bool IsLinked() const { return m_manager.load() != nullptr; }
    // Calls use with the manager and returns true; false, with nothing
    // called, when none is linked.
    template <class Use> bool With(Use&& use) const
    {
        Manager* manager = m_manager.load();
        if (manager == nullptr) {
            return false;
        }
        std::forward<Use>(use)(*manager);
        return true;
    }

private:
    std::atomic<Manager*> m_manager{nullptr};
};
