// Qt's type registry as the thread checker sees it. A type registered on one
// thread (Qt QML's loader thread registers each component's types as it
// loads them) is looked up by name on another (a connect by signature, which
// Qt Network makes for each new local socket, reads every registered name),
// both inside Qt under Qt's own lock, unseen: the name's bytes, made on the
// registering thread, read as a race with the look-up. A registration
// releases before and after Qt's call, a connect by signature takes what
// every registration released before it asks Qt. Built into every program
// and test of a thread-checker build only, as the other hand-overs
// (QtHandOvers.cpp).
#include "NextCall.h"
#include "SeenCopies.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <dlfcn.h>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

namespace {

using thread_checker::NextQt;

char g_registry = 0;

template <typename Call> int Registered(const Call& call)
{
    __tsan_release(&g_registry);
    const int id = call();
    __tsan_release(&g_registry);
    return id;
}

using Flags = QMetaType::TypeFlags;

} // namespace

// The three ways Qt 5.15 registers a type by its normalized name (moc's and
// qRegisterMetaType's code, and Qt QML's, call them through the dynamic
// linker).
extern "C" int TavloRegisterType(
    const QByteArray& name, void (*destructor)(void*), void* (*constructor)(void*, const void*), int size,
    Flags flags,
    const QMetaObject*
        meta) __asm__("_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_"
                      "8TypeFlagEEPK11QMetaObject");
extern "C" __attribute__((visibility("default"))) int
TavloRegisterType(const QByteArray& name, void (*destructor)(void*), void* (*constructor)(void*, const void*),
                  int size, Flags flags, const QMetaObject* meta)
{
    using Fn = int (*)(const QByteArray&, void (*)(void*), void* (*)(void*, const void*), int, Flags,
                       const QMetaObject*);
    static const Fn real = NextQt<Fn>("_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_"
                                      "PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject");
    const void* caller = __builtin_return_address(0);
    const auto seen = thread_checker::SeenConstructor(constructor, caller);
    const auto ends = thread_checker::SeenDestructor(destructor, caller);
    return Registered([&] { return real(name, ends, seen, size, flags, meta); });
}

extern "C" int TavloRegisterTypeWithCreator(
    const QByteArray& name, void (*deleter)(void*), void* (*creator)(const void*), void (*destructor)(void*),
    void* (*constructor)(void*, const void*), int size, Flags flags,
    const QMetaObject* meta) __asm__("_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_PKvES5_"
                                     "PFS3_S3_S7_Ei6QFlagsINS_"
                                     "8TypeFlagEEPK11QMetaObject");
extern "C" __attribute__((visibility("default"))) int
TavloRegisterTypeWithCreator(const QByteArray& name, void (*deleter)(void*), void* (*creator)(const void*),
                             void (*destructor)(void*), void* (*constructor)(void*, const void*), int size,
                             Flags flags, const QMetaObject* meta)
{
    using Fn = int (*)(const QByteArray&, void (*)(void*), void* (*)(const void*), void (*)(void*),
                       void* (*)(void*, const void*), int, Flags, const QMetaObject*);
    static const Fn real = NextQt<Fn>("_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_PKvES5_"
                                      "PFS3_S3_S7_Ei6QFlagsINS_8TypeFlagEEPK11QMetaObject");
    const void* caller = __builtin_return_address(0);
    const auto seen = thread_checker::SeenConstructor(constructor, caller);
    const auto ends = thread_checker::SeenDestructor(destructor, caller);
    return Registered([&] { return real(name, deleter, creator, ends, seen, size, flags, meta); });
}

extern "C" int TavloRegisterTypedType(
    const QByteArray& name, void (*destructor)(int, void*), void* (*constructor)(int, void*, const void*),
    int size, Flags flags,
    const QMetaObject*
        meta) __asm__("_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFviPvEPFS3_iS3_PKvEi6QFlagsINS_"
                      "8TypeFlagEEPK11QMetaObject");
extern "C" __attribute__((visibility("default"))) int
TavloRegisterTypedType(const QByteArray& name, void (*destructor)(int, void*),
                       void* (*constructor)(int, void*, const void*), int size, Flags flags,
                       const QMetaObject* meta)
{
    using Fn = int (*)(const QByteArray&, void (*)(int, void*), void* (*)(int, void*, const void*), int,
                       Flags, const QMetaObject*);
    static const Fn real = NextQt<Fn>("_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFviPvEPFS3_iS3_"
                                      "PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject");
    return Registered([&] { return real(name, destructor, constructor, size, flags, meta); });
}

// A connect by signature looks each argument's type up by name.
__attribute__((visibility("default"))) QMetaObject::Connection
QObject::connect(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
                 Qt::ConnectionType type)
{
    using Fn = QMetaObject::Connection (*)(const QObject*, const char*, const QObject*, const char*,
                                           Qt::ConnectionType);
    static const Fn real = NextQt<Fn>("_ZN7QObject7connectEPKS_PKcS1_S3_N2Qt14ConnectionTypeE");
    __tsan_acquire(&g_registry);
    return real(sender, signal, receiver, method, type);
}
