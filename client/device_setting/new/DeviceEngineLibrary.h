#pragma once

#include "avrtstrell/AVRTStrell.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QLibrary;

// The out-of-class media engine of a device page (the new device dialog,
// the device check): its library, the engine made with the page's
// callback, and the one order that takes them down safely. The engine is
// destroyed by its own library's DestroyMediaEngine before the library is
// unloaded; an engine the library cannot destroy stays, with its callback,
// for the rest of the process (unloading would leave it running code that
// is gone) and serves the next load instead of a second engine.
//
// Threads: the page's thread (the GUI thread); the end TakeEnd gives runs
// on any thread, once.
class DeviceEngineLibrary
{
public:
    using MakeCallback = std::function<std::unique_ptr<IMediaEngineCallback>()>;

    explicit DeviceEngineLibrary(QString path);
    ~DeviceEngineLibrary();
    DeviceEngineLibrary(const DeviceEngineLibrary&) = delete;
    DeviceEngineLibrary& operator=(const DeviceEngineLibrary&) = delete;

    void SetPath(const QString& path) { m_path = path; }
    // Asked before each load: true while a class holds the media engine.
    void SetBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }

    bool IsLoaded() const;
    bool HasLibrary() const { return m_library != nullptr; }
    // Logged under where; true when a class holds the engine.
    bool IsBusy(const char* where) const;
    // Loads the library and makes its engine, or takes the one the last
    // release left. False (logged) when the library does not load; true
    // otherwise, engine null when the library makes none.
    bool Load(const char* where, const MakeCallback& make, IMediaEngine*& engine);
    // What is left of an engine's end once the engine has logged out and
    // uninitialised: destroy (or keep, see above), then unload.
    struct End
    {
        std::function<void()> destroy;
        std::function<void()> unload;
        bool engineKept = false;
    };
    // The caller has stopped the engine (or has none): the page's callback
    // hears nothing more from it, and this object lets go of the engine and
    // the library at once, for End to finish on any thread, once.
    End TakeEnd(const char* where, IMediaEngine* engine);

private:
    class PageCallback;

    QString m_path;
    std::function<bool()> m_busy;
    QLibrary* m_library = nullptr;
    std::shared_ptr<PageCallback> m_callback;
    IMediaEngine* m_lingering = nullptr;
    std::shared_ptr<PageCallback> m_lingeringCallback;
    QString m_lingeringPath;
};

// One manager of a kind for the process: made at the first ask, deleted
// at exit, null once deleted (a late engine callback then finds none). T
// befriends ProcessInstance<T> when its constructor is private.
template <class T> class ProcessInstance
{
public:
    static T* Get()
    {
        static std::once_flag once;
        Holder& holder = TheHolder();
        if (holder.destroyed) {
            return nullptr;
        }
        std::call_once(once, [&holder] { holder.object = new T; });
        return holder.object;
    }

private:
    struct Holder
    {
        T* object = nullptr;
        bool destroyed = false;
        ~Holder()
        {
            destroyed = true;
            delete object;
            object = nullptr;
        }
    };
    static Holder& TheHolder()
    {
        static Holder holder;
        return holder;
    }
};
