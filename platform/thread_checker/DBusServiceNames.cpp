// A service name asked for or given back on a bus, as the thread checker
// sees it. Qt D-Bus asks the bus daemon with a blocking call of its own:
// it makes the call's record on the asking thread and the bus thread frees
// it once the answer came, both inside Qt, ordered by Qt's own locks, which
// the checker does not see. The call is Qt's work alone and is left out;
// what our code hands in before it and reads after it stays checked. Built
// into every program and test of a thread-checker build only, as the other
// hand-overs (QtHandOvers.cpp).
#include <QDBusConnection>
#include <QString>
#include <dlfcn.h>

extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);

namespace {

// Qt D-Bus may be loaded late, by a plugin opened with local symbols, where
// the next-object lookup does not reach: found by its own name then.
template <typename F> F RealServiceCall(const char* name)
{
    void* symbol = ::dlvsym(RTLD_NEXT, name, "Qt_5");
    if (symbol == nullptr) {
        void* library = ::dlopen("libQt5DBus.so.5", RTLD_LAZY | RTLD_NOLOAD);
        symbol = library != nullptr ? ::dlvsym(library, name, "Qt_5") : nullptr;
    }
    return reinterpret_cast<F>(symbol);
}

template <typename Call> __attribute__((noinline)) bool QtDBusAsksTheDaemon(const Call& call)
{
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    const bool done = call();
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    return done;
}

} // namespace

__attribute__((visibility("default"))) bool QDBusConnection::registerService(const QString& serviceName)
{
    using Fn = bool (*)(QDBusConnection*, const QString&);
    static const Fn real = RealServiceCall<Fn>("_ZN15QDBusConnection15registerServiceERK7QString");
    return QtDBusAsksTheDaemon([&] { return real(this, serviceName); });
}

__attribute__((visibility("default"))) bool QDBusConnection::unregisterService(const QString& serviceName)
{
    using Fn = bool (*)(QDBusConnection*, const QString&);
    static const Fn real = RealServiceCall<Fn>("_ZN15QDBusConnection17unregisterServiceERK7QString");
    return QtDBusAsksTheDaemon([&] { return real(this, serviceName); });
}
