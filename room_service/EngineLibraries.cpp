#include "room/EngineLibraries.h"

#include "SDKManager.h"
#include "log/LogManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <sys/auxv.h>
#include <thread>

namespace room {

namespace {

void ThisLibraryAnchor() {}

constexpr int kListMs = 10000;
// Between two loads: a thread start waiting for the loader's lock gets it
// before the next load takes it again.
constexpr int kPauseMs = 2;

bool Under(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

// The dynamic loader this program runs under.
QString Loader()
{
    Dl_info info{};
    const auto base = reinterpret_cast<void*>(getauxval(AT_BASE));
    if (base == nullptr || dladdr(base, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(info.dli_fname);
}

// What the loader would map for a library, in its order (the library's
// needs first, then theirs), without loading it here: its own constructors
// run only when a class loads it.
QStringList NeededBy(const QString& loader, const QString& library)
{
    QProcess list;
    list.start(loader, {QStringLiteral("--list"), library});
    if (!list.waitForFinished(kListMs) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0) {
        list.kill();
        list.waitForFinished(kListMs);
        QZ_LOG(LogLevel::Warning, QStringLiteral("the needs of %1 not listed").arg(library));
        return {};
    }
    QStringList paths;
    static const QRegularExpression line(QStringLiteral("=> (/\\S+) \\(0x"));
    for (const QString& text :
         QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch()) {
            paths << match.captured(1);
        }
    }
    return paths;
}

} // namespace

int KeepSystemLibrariesOf(const QStringList& libraries, const QStringList& ownFolders)
{
    const QString loader = Loader();
    if (loader.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no dynamic loader found"));
        return 0;
    }
    QStringList system;
    for (const QString& library : libraries) {
        for (const QString& path : NeededBy(loader, library)) {
            if (!Under(path, ownFolders) && !system.contains(path)) {
                system << path;
            }
        }
    }
    int kept = 0;
    // The deepest needs first, so that each load maps one library and holds
    // the loader's lock briefly.
    for (auto it = system.crbegin(); it != system.crend(); ++it) {
        const QByteArray path = QFile::encodeName(*it);
        if (dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD) != nullptr) {
            continue;
        }
        // Never unloaded from now on: the class's load finds it mapped.
        if (dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) {
            const char* error = dlerror();
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1 not opened: %2")
                                          .arg(*it, QString::fromLocal8Bit(error != nullptr ? error : "")));
            continue;
        }
        ++kept;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    }
    return kept;
}

void MapEngineLibraries()
{
    static std::once_flag once;
    std::call_once(once, []() {
        QElapsedTimer clock;
        clock.start();
        QStringList folders;
        QString folder;
        if (SDKManager::GetUpdatedSDKPath(folder) && QFileInfo(folder).isDir()) {
            folders << folder;
        }
        if (SDKManager::GetDefaultSDKPath(folder)) {
            folders << folder;
        }
        QStringList own = folders;
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&ThisLibraryAnchor), &self) != 0 && self.dli_fname != nullptr) {
            own << QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath();
        }
        QStringList libraries;
        for (const QString& each : folders) {
            for (const QFileInfo& file : QDir(each).entryInfoList({QStringLiteral("lib*.so")}, QDir::Files)) {
                libraries << file.absoluteFilePath();
            }
        }
        const int kept = KeepSystemLibrariesOf(libraries, own);
        QZ_LOG(LogLevel::Info, QStringLiteral("%1 system libraries of %2 engine libraries mapped in %3 ms")
                                   .arg(kept)
                                   .arg(libraries.size())
                                   .arg(clock.elapsed()));
    });
}

} // namespace room
