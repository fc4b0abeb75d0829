#include "utils/OpenSslThreadEnd.h"

#include <QThreadStorage>
#include <openssl/crypto.h>

namespace {

struct StateFree
{
    ~StateFree() { OPENSSL_thread_stop(); }
};

// Never destroyed: a thread ending during exit still finds its entry.
QThreadStorage<StateFree*>& Entries()
{
    static auto* entries = new QThreadStorage<StateFree*>;
    return *entries;
}

} // namespace

namespace openssl_threads {

void FreeStateWhenThreadEnds()
{
    // Qt deletes a thread's storage as the thread finishes, before it wakes
    // the thread's waiters.
    QThreadStorage<StateFree*>& entries = Entries();
    if (!entries.hasLocalData()) {
        entries.setLocalData(new StateFree);
    }
}

void FreeStateNow()
{
    OPENSSL_thread_stop();
}

} // namespace openssl_threads
