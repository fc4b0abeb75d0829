#include "room/EngineLibraries.h"

#include "SDKManager.h"
#include "log/LogManager.h"
#include "room/ElfDynamic.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dlfcn.h>
#include <iconv.h>
#include <link.h>
#include <mutex>
#include <thread>

namespace room {

namespace {

void ThisLibraryAnchor() {}

// Between two loads: a thread start waiting for the loader's lock takes it
// before the next load does (the lock is not fair).
constexpr auto kPause = std::chrono::milliseconds(2);

// Every load here, and every look at the loader, runs while the interface
// thread changes no variable (the browser engine's start sets its own).
bool IsMapped(const QByteArray& name)
{
    bool mapped = false;
    ProgramRun::WhileTheEnvironmentHolds([&name, &mapped] {
        void* handle = dlopen(name.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle != nullptr) {
            dlclose(handle);
            mapped = true;
        }
    });
    return mapped;
}

// Where the system's libraries lie, for the order of the loads only: the
// loads themselves go through the loader's own search.
QStringList SystemFolders()
{
    QStringList folders;
    for (const QString& each : QString::fromLocal8Bit(qgetenv("LD_LIBRARY_PATH")).split(QLatin1Char(':'))) {
        if (!each.isEmpty()) {
            folders << each;
        }
    }
    // The folders of what is loaded already (the C library's among them).
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                auto* list = static_cast<QStringList*>(data);
                const QString folder = QFileInfo(QFile::decodeName(info->dlpi_name)).absolutePath();
                if (!list->contains(folder)) {
                    list->append(folder);
                }
            }
            return 0;
        },
        &folders);
    for (const char* each : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) {
        folders << QString::fromLatin1(each);
    }
    return folders;
}

struct Need
{
    QByteArray name;
    // Set when only its needer's own search path finds it.
    QString path;
};

bool Under(const QString& path, const QStringList& folders)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& folder : folders) {
        if (clean.startsWith(folder + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

class Walk
{
public:
    explicit Walk(const QStringList& ownFolders) : m_system(SystemFolders())
    {
        for (const QString& folder : ownFolders) {
            if (!folder.isEmpty()) {
                m_own << QDir::cleanPath(folder);
            }
        }
    }

    // One of the product's libraries that the caller names: a damaged one
    // is passed over with a line.
    void VisitOwn(const QString& path)
    {
        elfdynamic::Dynamic dynamic;
        QString error;
        if (m_read.contains(path)) {
            return;
        }
        m_read.insert(path);
        if (!elfdynamic::Read(path, dynamic, error)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1 not read: %2").arg(path, error));
            return;
        }
        Visit(path, dynamic, true);
    }

    const QVector<Need>& Order() const { return m_order; }

private:
    void Visit(const QString& path, const elfdynamic::Dynamic& dynamic, bool ours)
    {
        const QStringList own = elfdynamic::SearchFolders(dynamic, path);
        for (const QByteArray& name : dynamic.needed) {
            if (m_names.contains(name)) {
                continue;
            }
            m_names.insert(name);
            // Loaded, and with it all it needs.
            if (IsMapped(name)) {
                continue;
            }
            QString found;
            elfdynamic::Dynamic needs;
            if (name.contains('/')) {
                // A path, which the loader takes as it is.
                found = QFile::decodeName(name);
                if (Under(found, m_own)) {
                    VisitOwn(found);
                    continue;
                }
                if (Read(found, needs)) {
                    Visit(found, needs, false);
                }
                m_order << Need{name, QString()};
                continue;
            }
            // In its product needer's own search path, or in a product folder.
            if ((ours && Find(name, own, found, needs)) || Find(name, m_own, found, needs)) {
                Visit(found, needs, true);
                continue;
            }
            Need need{name, QString()};
            if (!ours && Find(name, own, found, needs)) {
                need.path = found;
                Visit(found, needs, false);
            } else if (Find(name, m_system, found, needs)) {
                Visit(found, needs, false);
            }
            // Its own needs first: each load then maps this one alone.
            m_order << need;
        }
    }

    static bool Read(const QString& path, elfdynamic::Dynamic& dynamic)
    {
        QString error;
        return elfdynamic::Read(path, dynamic, error);
    }

    // The first file of that name that is a library of this machine, as the
    // loader passes over the others.
    static bool Find(const QByteArray& name, const QStringList& folders, QString& found,
                     elfdynamic::Dynamic& dynamic)
    {
        const QString file = QFile::decodeName(name);
        for (const QString& folder : folders) {
            const QString candidate = folder + QLatin1Char('/') + file;
            if (QFileInfo(candidate).isFile() && Read(candidate, dynamic)) {
                found = candidate;
                return true;
            }
        }
        return false;
    }

    QStringList m_own;
    const QStringList m_system;
    QSet<QString> m_read;
    QSet<QByteArray> m_names;
    QVector<Need> m_order;
};

// One thread for every later mapping, the jobs in the order asked: two
// threads' loads would only wait on each other's hold of the loader's lock.
class Mapping
{
public:
    using Job = std::function<void(const std::function<bool()>& between)>;

    static Mapping& Instance()
    {
        // Never destroyed: its thread may outlive the statics.
        static auto* mapping = new Mapping;
        return *mapping;
    }

    void Add(Job job)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_stop) {
            return;
        }
        m_jobs.push_back(std::move(job));
        if (!m_running) {
            m_running = true;
            std::thread([this] { Run(); }).detach();
        }
    }

    bool Stop(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_running; });
    }

    bool Stopped()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_stop;
    }

private:
    void Run()
    {
        const auto between = [this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            return !m_changed.wait_for(lock, kPause, [this] { return m_stop; });
        };
        for (;;) {
            Job job;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (m_jobs.empty() || m_stop) {
                    m_jobs.clear();
                    m_running = false;
                    m_changed.notify_all();
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(between);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_running = false;
    bool m_stop = false;
};

void MapTheEngines(const std::function<bool()>& between)
{
    QElapsedTimer clock;
    clock.start();
    QStringList folders;
    QString folder;
    if (SDKManager::GetUpdatedSDKPath(folder)) {
        folders << folder;
    }
    if (SDKManager::GetDefaultSDKPath(folder)) {
        folders << folder;
    }
    const int mapped = MapEngineFolders(folders, between);
    QZ_LOG(LogLevel::Info, QStringLiteral("%1 system libraries of the engines in %2 mapped in %3 ms")
                               .arg(mapped)
                               .arg(folders.join(QStringLiteral(", ")))
                               .arg(clock.elapsed()));
}

} // namespace

int MapSystemLibrariesOf(const QStringList& libraries, const QStringList& ownFolders,
                         const std::function<bool()>& between)
{
    Walk walk(ownFolders);
    for (const QString& library : libraries) {
        walk.VisitOwn(QFileInfo(library).absoluteFilePath());
    }
    int mapped = 0;
    for (const Need& need : walk.Order()) {
        const QByteArray target = need.path.isEmpty() ? need.name : QFile::encodeName(need.path);
        if (IsMapped(need.name) || IsMapped(target)) {
            continue;
        }
        // Bound now, as the engine's own load binds: a library that does not
        // resolve fails here and is left to fail there the same way (a lazy
        // one would be taken as it is by that load, and fail at a call). One
        // that resolves only beside a sibling its needer also needs (a
        // library that does not list all it uses) is mapped with its needer.
        bool loaded = false;
        QString error;
        ProgramRun::WhileTheEnvironmentHolds([&target, &loaded, &error] {
            loaded = dlopen(target.constData(), RTLD_NOW | RTLD_LOCAL) != nullptr;
            if (!loaded) {
                const char* text = dlerror();
                error = QString::fromLocal8Bit(text != nullptr ? text : "");
            }
        });
        if (!loaded) {
            QZ_LOG(LogLevel::Info, QStringLiteral("%1 left to the load of its needer: %2")
                                       .arg(QString::fromLocal8Bit(target), error));
            continue;
        }
        // Its handle is never closed: the engine's load finds it mapped.
        ++mapped;
        if (between && !between()) {
            break;
        }
    }
    return mapped;
}

namespace {

// Held for the program's life in a static the leak check at exit sees.
iconv_t KeptConverter()
{
    static const iconv_t converter = iconv_open("UTF-8", "GBK");
    return converter;
}

} // namespace

int MapEngineFolders(const QStringList& folders, const std::function<bool()>& between)
{
    QStringList own = folders;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&ThisLibraryAnchor), &self) != 0 && self.dli_fname != nullptr) {
        own << QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath();
    }
    QStringList libraries;
    for (const QString& each : folders) {
        for (const QFileInfo& file : QDir(each).entryInfoList({QStringLiteral("lib*.so")}, QDir::Files)) {
            libraries << file.absoluteFilePath();
        }
    }
    int mapped = MapSystemLibrariesOf(libraries, own, between);
    // The engine's settings file is in GBK; the converter is kept open, so
    // that its module stays mapped.
    static std::once_flag once;
    std::call_once(once, [&mapped] {
        if (KeptConverter() != reinterpret_cast<iconv_t>(-1)) {
            ++mapped;
        }
    });
    return mapped;
}

void MapEngineLibrariesLater()
{
    static std::once_flag once;
    std::call_once(once, [] { Mapping::Instance().Add(MapTheEngines); });
}

void LoadLater(std::function<void()> load, std::function<void()> done)
{
    Mapping::Instance().Add([load = std::move(load), done = std::move(done)](const std::function<bool()>&) {
        load();
        QCoreApplication* app = QCoreApplication::instance();
        if (done && app != nullptr && !Mapping::Instance().Stopped()) {
            QMetaObject::invokeMethod(app, done, Qt::QueuedConnection);
        }
    });
}

void MapSystemLibrariesLater(const QStringList& libraries, const QStringList& ownFolders,
                             std::function<void(int mapped)> done)
{
    Mapping::Instance().Add(
        [libraries, ownFolders, done = std::move(done)](const std::function<bool()>& between) {
            QElapsedTimer clock;
            clock.start();
            const int mapped = MapSystemLibrariesOf(libraries, ownFolders, between);
            QZ_LOG(LogLevel::Info, QStringLiteral("%1 system libraries of %2 mapped in %3 ms")
                                       .arg(mapped)
                                       .arg(libraries.join(QStringLiteral(", ")))
                                       .arg(clock.elapsed()));
            // Not once the program's end has begun: it ends what it waits for.
            QCoreApplication* app = QCoreApplication::instance();
            if (done && app != nullptr && !Mapping::Instance().Stopped()) {
                QMetaObject::invokeMethod(
                    app, [done, mapped] { done(mapped); }, Qt::QueuedConnection);
            }
        });
}

bool StopMappingEngineLibraries(int timeoutMs)
{
    return Mapping::Instance().Stop(timeoutMs);
}

} // namespace room
