#include "device_setting/new/DeviceEngineLibrary.h"

#include "log/LogManager.h"

#include <QDebug>
#include <QLibrary>
#include <vector>

namespace {

void Log(const char* function, const QString& text)
{
    LogManager::WriteQZClientLog(QStringLiteral("QZClient"), QString::fromLatin1(function), text);
}

void LogInfo(const char* function, const QString& text)
{
    Log(function, QStringLiteral("[Info] %1").arg(text));
}

// An engine its library cannot destroy, with its callback, kept for the rest
// of the process once no library object serves it again. The list is never
// destroyed: the engine may call its callback until the process ends.
struct KeptEngine
{
    IMediaEngine* engine = nullptr;
    std::unique_ptr<IMediaEngineCallback> callback;
};

void KeepForTheProcess(IMediaEngine* engine, std::unique_ptr<IMediaEngineCallback> callback)
{
    static auto* const kept = new std::vector<KeptEngine>;
    if (engine != nullptr || callback != nullptr) {
        kept->push_back(KeptEngine{engine, std::move(callback)});
    }
}

} // namespace

DeviceEngineLibrary::DeviceEngineLibrary(QString path) : m_path(std::move(path)) {}

DeviceEngineLibrary::~DeviceEngineLibrary()
{
    KeepForTheProcess(m_lingering, std::move(m_lingeringCallback));
    delete m_library;
}

bool DeviceEngineLibrary::IsLoaded() const
{
    return m_library != nullptr && m_library->isLoaded();
}

bool DeviceEngineLibrary::IsBusy(const char* where) const
{
    if (m_busy && m_busy()) {
        LogInfo(where, QStringLiteral("error the media engine is held by a class: not loaded"));
        return true;
    }
    return false;
}

bool DeviceEngineLibrary::Load(const char* where, const MakeCallback& make, IMediaEngine*& engine)
{
    engine = nullptr;
    delete m_library;
    m_library = new QLibrary(m_path);
    if (!QLibrary::isLibrary(m_path)) {
        Log(where, QStringLiteral("error isLibrary res:%1").arg(m_library->errorString()));
        return false;
    }
    const bool loaded = m_library->load();
    if (!loaded) {
        qDebug() << "load res:" << m_path << loaded << m_library->errorString();
        Log(where, QStringLiteral("error load res:%1").arg(m_library->errorString()));
        return false;
    }
    if (!m_library->isLoaded()) {
        qDebug() << "isLoaded res:" << false;
        Log(where, QStringLiteral("error load after res:%1").arg(m_library->errorString()));
        return false;
    }
    auto create = reinterpret_cast<CreateMediaEngineFn>(m_library->resolve("CreateMediaEngine"));
    if (m_lingering != nullptr && m_lingeringPath == m_path) {
        LogInfo(where, QStringLiteral("the engine left from the last release is taken again"));
        engine = m_lingering;
        m_callback = std::move(m_lingeringCallback);
        m_lingering = nullptr;
    } else if (create != nullptr) {
        m_callback = make();
        engine = create(m_callback.get());
        qDebug() << " CreateMediaEngine is create";
    } else {
        LogInfo(where, QStringLiteral("error CreateMediaEngine null"));
    }
    return true;
}

void DeviceEngineLibrary::DestroyEngine(IMediaEngine* engine)
{
    if (engine == nullptr) {
        return;
    }
    DestroyMediaEngineFn destroy = nullptr;
    if (m_library != nullptr) {
        destroy = reinterpret_cast<DestroyMediaEngineFn>(m_library->resolve("DestroyMediaEngine"));
    }
    if (destroy != nullptr) {
        destroy(engine);
        return;
    }
    // Another library's engine left before: it lives on too, and so must the
    // callback it holds.
    KeepForTheProcess(m_lingering, std::move(m_lingeringCallback));
    m_engineLives = true;
    m_lingering = engine;
    m_lingeringPath = m_path;
}

void DeviceEngineLibrary::Unload(const char* where)
{
    if (m_engineLives) {
        m_engineLives = false;
        LogInfo(where, QStringLiteral("error DestroyMediaEngine missing: the library stays loaded"));
        m_lingeringCallback = std::move(m_callback);
        // Deleting the handle does not unload the library.
        delete m_library;
        m_library = nullptr;
        return;
    }
    m_callback.reset();
    if (m_library != nullptr) {
        if (m_library->isLoaded()) {
            m_library->unload();
        }
        delete m_library;
        m_library = nullptr;
    }
}
