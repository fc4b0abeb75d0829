#include "device_setting/new/DeviceEngineLibrary.h"

#include "common/Unshared.h"
#include "log/LogManager.h"

#include <QDebug>
#include <QLibrary>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

// What the engine calls: the page's callback until the release cuts it. The
// engine's last calls (its logout's, a report still queued) come after
// the release, where the engine's end runs: the page must hear none of them.
class DeviceEngineLibrary::PageCallback : public IMediaEngineCallback
{
public:
    explicit PageCallback(std::unique_ptr<IMediaEngineCallback> page) : m_page(std::move(page)) {}
    void Cut() { m_heard.store(false); }
    void Resume() { m_heard.store(true); }

    void OnLogin(unsigned int result) override { Pass(&IMediaEngineCallback::OnLogin, result); }
    void OnLogout(unsigned int result) override { Pass(&IMediaEngineCallback::OnLogout, result); }
    void OnRoomIDChanged(QString room) override { Pass(&IMediaEngineCallback::OnRoomIDChanged, room); }
    void OnAudioPublishedStatus(bool on) override { Pass(&IMediaEngineCallback::OnAudioPublishedStatus, on); }
    void OnVideoPublishedStatus(bool on) override { Pass(&IMediaEngineCallback::OnVideoPublishedStatus, on); }
    void OnAvInputData(unsigned char* frame, int width, int height, int stride) override
    {
        Pass(&IMediaEngineCallback::OnAvInputData, frame, width, height, stride);
    }
    void OnAudioData(uint64_t endpoint, uint64_t stream, QSharedPointer<AV_Data> data) override
    {
        Pass(&IMediaEngineCallback::OnAudioData, endpoint, stream, data);
    }
    void OnVideoData(uint64_t endpoint, uint64_t stream, QSharedPointer<AV_Data> data) override
    {
        Pass(&IMediaEngineCallback::OnVideoData, endpoint, stream, data);
    }
    void OnAudioStreamSubscribed(uint64_t endpoint, uint64_t stream, bool cancel) override
    {
        Pass(&IMediaEngineCallback::OnAudioStreamSubscribed, endpoint, stream, cancel);
    }
    void OnVideoStreamSubscribed(uint64_t endpoint, uint64_t stream, bool cancel) override
    {
        Pass(&IMediaEngineCallback::OnVideoStreamSubscribed, endpoint, stream, cancel);
    }
    void OnAudioOnStreamPublished(uint64_t endpoint, uint64_t stream) override
    {
        Pass(&IMediaEngineCallback::OnAudioOnStreamPublished, endpoint, stream);
    }
    void OnVideoOnStreamPublished(uint64_t endpoint, uint64_t stream) override
    {
        Pass(&IMediaEngineCallback::OnVideoOnStreamPublished, endpoint, stream);
    }
    void OnRuntimeReconnecting() override { Pass(&IMediaEngineCallback::OnRuntimeReconnecting); }
    void OnEnterRoom(uint64_t room, unsigned int error) override
    {
        Pass(&IMediaEngineCallback::OnEnterRoom, room, error);
    }
    void OnAudioLeavel(int state, int level, int speaking) override
    {
        Pass(&IMediaEngineCallback::OnAudioLeavel, state, level, speaking);
    }
    void OnDeviceChanged(int status, const wchar_t* device) override
    {
        Pass(&IMediaEngineCallback::OnDeviceChanged, status, device);
    }
    void OnEnterRoomSetEnableEcho() override { Pass(&IMediaEngineCallback::OnEnterRoomSetEnableEcho); }
    void OnSpeedMonitor(SpeedMonitorInfo info) override { Pass(&IMediaEngineCallback::OnSpeedMonitor, info); }

private:
    template <class Method, class... Args> void Pass(Method method, Args&&... args)
    {
        if (m_page && m_heard.load()) {
            (m_page.get()->*method)(std::forward<Args>(args)...);
        }
    }

    std::unique_ptr<IMediaEngineCallback> m_page;
    std::atomic<bool> m_heard{true};
};

namespace {

// An engine its library cannot destroy, with its callback, kept for the rest
// of the process once no library object serves it again. The list is never
// destroyed: the engine may call its callback until the process ends.
template <class Callback> void KeepForTheProcess(IMediaEngine* engine, std::shared_ptr<Callback> callback)
{
    static auto* const kept = new std::vector<std::pair<IMediaEngine*, std::shared_ptr<void>>>;
    if (engine != nullptr || callback != nullptr) {
        kept->emplace_back(engine, std::move(callback));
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
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("error the media engine is held by a class: not loaded"));
        return true;
    }
    return false;
}

bool DeviceEngineLibrary::Load(const char* where, const MakeCallback& make, IMediaEngine*& engine)
{
    engine = nullptr;
    delete m_library;
    // Its path its own: the library may be let go of on the room ends'
    // thread (TakeEnd), where Qt frees the path it keeps.
    m_library = new QLibrary(unshared::Copy(m_path));
    if (!QLibrary::isLibrary(m_path)) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                  QStringLiteral("error isLibrary res:%1").arg(m_library->errorString()));
        return false;
    }
    const bool loaded = m_library->load();
    if (!loaded) {
        qDebug() << "load res:" << m_path << loaded << m_library->errorString();
        QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                  QStringLiteral("error load res:%1").arg(m_library->errorString()));
        return false;
    }
    if (!m_library->isLoaded()) {
        qDebug() << "isLoaded res:" << false;
        QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                  QStringLiteral("error load after res:%1").arg(m_library->errorString()));
        return false;
    }
    auto create = reinterpret_cast<CreateMediaEngineFn>(m_library->resolve("CreateMediaEngine"));
    if (m_lingering != nullptr && m_lingeringPath == m_path) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("the engine left from the last release is taken again"));
        engine = m_lingering;
        m_callback = std::move(m_lingeringCallback);
        m_callback->Resume();
        m_lingering = nullptr;
    } else if (create != nullptr) {
        m_callback = std::make_shared<PageCallback>(make());
        engine = create(m_callback.get());
        qDebug() << " CreateMediaEngine is create";
    } else {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info, QStringLiteral("error CreateMediaEngine null"));
    }
    return true;
}

DeviceEngineLibrary::End DeviceEngineLibrary::TakeEnd(const char* where, IMediaEngine* engine)
{
    if (m_callback) {
        m_callback->Cut();
    }
    std::shared_ptr<QLibrary> library(std::exchange(m_library, nullptr));
    std::shared_ptr<PageCallback> callback = std::move(m_callback);
    DestroyMediaEngineFn destroy = nullptr;
    if (engine != nullptr && library) {
        destroy = reinterpret_cast<DestroyMediaEngineFn>(library->resolve("DestroyMediaEngine"));
    }
    End end;
    if (engine != nullptr && destroy == nullptr) {
        // Another library's engine left before: it lives on too, and so must
        // the callback it holds.
        KeepForTheProcess(m_lingering, std::move(m_lingeringCallback));
        m_lingering = engine;
        m_lingeringPath = m_path;
        m_lingeringCallback = std::move(callback);
        end.engineKept = true;
        const std::string place = where;
        end.unload = [library, place]() mutable {
            QZ_LOG_FN(QString::fromStdString(place), LogLevel::Info,
                      QStringLiteral("error DestroyMediaEngine missing: the library stays loaded"));
            // Deleting the handle does not unload the library.
            library.reset();
        };
        return end;
    }
    if (destroy != nullptr) {
        end.destroy = [destroy, engine] { destroy(engine); };
    }
    end.unload = [library, callback]() mutable {
        callback.reset();
        if (library && library->isLoaded()) {
            library->unload();
        }
        library.reset();
    };
    return end;
}
