/*
 * Answers each request for a signalling manager from a replaceable function when one is set, else
 * from SVCManager, which is asked anew on each call. The functions sit in one process-wide record
 * behind one lock.
 */
#include "SinkLinks.h"

#include "svc/SVCManager.h"

#include <mutex>

namespace {

struct Links
{
    std::mutex lock;
    std::function<IClassMgr*()> classMgr;
    std::function<IConnectMgr*()> connectMgr;
    std::function<IClassMgrLC*()> classMgrLC;
};

Links& TheLinks()
{
    static Links links;
    return links;
}

} // namespace

IClassMgr* SinkLinks::ClassMgr()
{
    // Copied under the lock and called after it is released, so the function may itself use
    // SinkLinks without deadlocking on the non-recursive mutex.
    std::function<IClassMgr*()> f;
    {
        std::lock_guard<std::mutex> g(TheLinks().lock);
        f = TheLinks().classMgr;
    }
    return f ? f() : SVCManager::GetInstance()->GetClassMgr();
}

IConnectMgr* SinkLinks::ConnectMgr()
{
    std::function<IConnectMgr*()> f;
    {
        std::lock_guard<std::mutex> g(TheLinks().lock);
        f = TheLinks().connectMgr;
    }
    return f ? f() : SVCManager::GetInstance()->GetConnectMgr();
}

void SinkLinks::Override(std::function<IClassMgr*()> classMgr, std::function<IConnectMgr*()> connectMgr)
{
    // The sub-class manager's function stays as it was; OverrideLC alone replaces it.
    std::lock_guard<std::mutex> g(TheLinks().lock);
    TheLinks().classMgr = std::move(classMgr);
    TheLinks().connectMgr = std::move(connectMgr);
}

IClassMgrLC* SinkLinks::ClassMgrLC()
{
    std::function<IClassMgrLC*()> f;
    {
        std::lock_guard<std::mutex> g(TheLinks().lock);
        f = TheLinks().classMgrLC;
    }
    return f ? f() : SVCManager::GetInstance()->GetClassMgrLC();
}

void SinkLinks::OverrideLC(std::function<IClassMgrLC*()> classMgrLC)
{
    std::lock_guard<std::mutex> g(TheLinks().lock);
    TheLinks().classMgrLC = std::move(classMgrLC);
}
