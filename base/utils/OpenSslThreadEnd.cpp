#include "utils/OpenSslThreadEnd.h"

#include <QThreadStorage>
#include <dlfcn.h>
#include <openssl/crypto.h>

namespace {

// Only where libcrypto is mapped already: a thread of a program that never
// opened it has no state to free, and the library is not opened for that.
void StopThreadState()
{
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return;
    }
    if (auto* stop =
            reinterpret_cast<decltype(&::OPENSSL_thread_stop)>(dlsym(library, "OPENSSL_thread_stop"))) {
        stop();
    }
    dlclose(library);
}

struct StateFree
{
    ~StateFree() { StopThreadState(); }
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
    StopThreadState();
}

} // namespace openssl_threads
