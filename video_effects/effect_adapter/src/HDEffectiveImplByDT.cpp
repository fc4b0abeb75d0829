/*
 * Makes the one effect object and connects it to the kit: init loads the kit's handle, builds the
 * beauty controller and publishes both in a state shared by the process, where the frame and
 * parameter code find them. Until that happens parameters are dropped and queued frames wait. The
 * init lock lets one caller at a time set up, the queue mutex covers the publishing of the handle,
 * and the frame mutex covers the work buffers. The destructor undoes the object's own part, while
 * the handle and controller stay with the process state.
 */
#include "HDEffectiveImplByDT.h"

#include "ProcessState.h"
#include "common/AppPaths.h"
#include "effect_samples/BEBeautyEffectVC.h"
#include "effect_samples/BEGLEntries.h"
#include "effect_samples/BEKit.h"
#include "effect_samples/BEProfileVC.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HDEffect {

namespace detail {

ProcessState& processState()
{
    // Never destroyed: a worker still running at exit may look at it.
    static ProcessState* state = new ProcessState;
    return *state;
}

} // namespace detail

using detail::processState;
using detail::ProcessState;

namespace {

// Given to the kit as a plain function pointer, so it can use no object state. A null text is
// skipped, and the kit gets 0 either way.
int effectLogCallback(int level, const char* text)
{
    if (text) {
        qDebug().noquote() << QStringLiteral("EFFECT_OUTPUT [%1] %2").arg(level).arg(QString::fromUtf8(text));
    }
    return 0;
}

// A folder set by ResetProcessState wins. Qt can name the application's folder only once a
// QCoreApplication exists, so a host without one gets the answer from AppPaths.
QString applicationFolder()
{
    const ProcessState& state = processState();
    if (!state.programFolder.isEmpty()) {
        return state.programFolder;
    }
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return AppPaths::ProgramDir();
}

} // namespace

IHDEffective::IHDEffective() = default;
// The interface has no data to copy, and the implementation cannot be copied at all, being a
// QObject.
IHDEffective::IHDEffective(const IHDEffective&) {}
IHDEffective& IHDEffective::operator=(const IHDEffective&)
{
    return *this;
}

std::shared_ptr<IHDEffective> IHDEffective::instance()
{
    // The kit's holder is made first so that it outlives the object at exit
    // (statics end in reverse order): the worker is stopped before the kit
    // goes.
    effect_samples::BEEffectManagerHolder::instance();
    static std::once_flag once;
    // Kept as the implementation's type: the pointer then carries the right deleter, and the
    // protected destructor of the interface is not needed by the callers' copies.
    static std::shared_ptr<HDEffectiveImplByDT> kept;
    std::call_once(once, [] { kept = std::make_shared<HDEffectiveImplByDT>(); });
    return kept;
}

// Fills the shared type tables, so hosts can ask for the types before init. The thread that first
// calls instance() becomes the QObject's thread; a profile signal raised on the worker is
// delivered there through that thread's event loop.
HDEffectiveImplByDT::HDEffectiveImplByDT()
{
    ProcessState& state = processState();
    if (state.faceTypes.empty()) {
        state.faceTypes = {0, 1, 2, 3};
    }
    state.stickers[0] = "heimaoyanjing";
    m_profiler = std::make_unique<effect_samples::BEProfileVC>();
    connect(m_profiler.get(), &effect_samples::BEProfileVC::profileChanged, this,
            &HDEffectiveImplByDT::OnProfileChanged);
}

HDEffectiveImplByDT::~HDEffectiveImplByDT()
{
    writeEffectLog("will callback ~HDEffectiveImplByDT");
    // Must come first: the worker uses the buffers, the log file and the profiler released below,
    // and stopping it writes log lines of its own.
    stop();
    std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
    m_i420Buffer.reset();
    m_rgbaBuffer.reset();
    m_logFile.Close();
    if (m_profiler) {
        disconnect(m_profiler.get(), nullptr, this, nullptr);
        // The registry was given the bare pointer, so it has to forget the profiler before the
        // profiler is destroyed.
        effect_samples::BEControllerRegistry::instance().removeController(m_profiler.get());
        m_profiler.reset();
    }
}

QString HDEffectiveImplByDT::effectLogPath()
{
    return QDir(AppPaths::LogsDir()).filePath(QStringLiteral("effect_log.txt"));
}

void HDEffectiveImplByDT::writeEffectLog(const std::string& text)
{
    // The SDK's lines end with a carriage return and a line feed; the file
    // masks each and writes it whole.
    const std::string line = text + "\r\n";
    m_logFile.Write(text + "\r");
    if (IHDEffectiveObsever* observer = m_observer.load()) {
        // The text lives only for the length of this call; an observer that wants to keep the line
        // has to copy it. The call comes on whichever thread wrote the line.
        observer->onEffectLog(line.c_str());
    }
}

// The user's own logs folder, owner-only; a link or anything but a plain
// file in its place is refused, not followed.
void HDEffectiveImplByDT::openEffectLog()
{
    // The file stays open across a ResetProcessState, so the init that follows goes on writing to
    // the same one.
    if (m_logFile.IsOpen()) {
        return;
    }
    const QString path = effectLogPath();
    if (!AppPaths::EnsureDir(QFileInfo(path).absolutePath())) {
        QZ_LOG_FN(QStringLiteral("HDEffectiveImplByDT::init"), LogLevel::Plain,
                  QStringLiteral("[Info] no logs folder for %1").arg(path));
        return;
    }
    if (!m_logFile.Open(QFile::encodeName(path).toStdString(), 0600, logline::Mirror::None,
                        logline::Folder::Existing, logline::Start::Fresh)) {
        // Fetched before Close, while the file object still stands for the failed attempt. A
        // failure here costs only the log; init carries on.
        const int error = m_logFile.LastError();
        m_logFile.Close();
        QZ_LOG_FN(QStringLiteral("HDEffectiveImplByDT::init"), LogLevel::Plain,
                  error == EPERM || error == ELOOP
                      ? QStringLiteral("[Info] effect log %1 is not a file of ours; not written").arg(path)
                      : QStringLiteral("[Info] effect log %1 not opened: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

// The pointer is not owned, and null switches the calls off. A call that has already read the old
// pointer may still be running when this returns, so the observer has to outlive it.
void HDEffectiveImplByDT::setObserver(IHDEffectiveObsever* observer)
{
    m_observer.store(observer);
}

bool HDEffectiveImplByDT::init(bool loadSavedSettingsToo)
{
    writeEffectLog("HDEffectiveImplByDT::init begin");
    ProcessState& state = processState();
    // A second thread waits here until the first init is through, then finds the flag set and
    // returns, so it never sees a half-built state.
    std::lock_guard<std::mutex> initGuard(state.initLock);
    if (state.initialised.load()) {
        return true;
    }

    const std::string folder = QDir::cleanPath(applicationFolder()).toStdString() + "/";
    auto& folders = effect_samples::BEResourceFolders::instance();
    folders.setApplicationFolder(folder);
    effect_samples::BESetLogSink(
        [](const QString& text) { QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] %1").arg(text)); });
    effect_samples::BEGLEntries::instance().load(folder);
    openEffectLog();

    auto& holder = effect_samples::BEEffectManagerHolder::instance();
    effect_kit::EffectManager* manager = holder.manager();
    effect_kit::EffectHandle* handle = manager ? manager->effectHandle() : nullptr;
    // Each step allows for the one before giving nothing: no manager means no handle, and a kit
    // without the extras function leaves extras null, in which case frames stay unprocessed.
    effect_kit::EffectHandleExtras* extras =
        handle && holder.kit().extras ? holder.kit().extras(handle) : nullptr;
    effect_samples::BEControllerRegistry::instance().setHandle(handle, extras);
    if (handle) {
        const int result = handle->initialise(folders.modelFolder().c_str());
        // A failure is only logged; the handle is still published below, and each frame is then
        // decided by the kit's ready().
        if (result != effect_kit::kEffectOk) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] effect handle initialise: %1").arg(result));
        }
        handle->setting(1); // the GPU road where the kit has one
        if (extras) {
            extras->setLogCallback(&effectLogCallback);
        }
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] the effect kit gave no effect handle"));
    }

    // Owned by the process state, not by this object; ResetProcessState is where it is deleted.
    auto* beauty = new effect_samples::BEBeautyEffectVC;
    state.beauty.store(beauty);
    // Opened for the time of init, or saved settings would be turned away when the host had closed
    // the gate beforehand. The host's choice is put back at the end.
    const bool gate = m_canApplyEffect.exchange(true);
    beauty->setEffectType(1);
    // Defaults come before the saved settings, which are sent later and so have the last word.
    beauty->setDefaultEffects();
    effect_samples::BEControllerRegistry::instance().addController(beauty);
    effect_samples::BEControllerRegistry::instance().addController(m_profiler.get());

    // Frames wait for the handle from here on (the worker's condition).
    {
        std::lock_guard<std::mutex> queueGuard(m_queueMutex);
        // Extras first: a worker let through by the handle then finds them in place. Both are
        // stored under the queue mutex, so the worker cannot test its condition, miss the change
        // and sleep through the notification.
        state.extras.store(extras);
        state.handle.store(handle);
    }
    m_queueCondition.notify_all();

    if (loadSavedSettingsToo) {
        loadSavedSettings();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
        // A synchronous frame that came before init has already sized the buffers; that size is
        // kept.
        if (m_workWidth == 0 && m_workHeight == 0) {
            resizeWork(640, 480);
        }
    }
    m_canApplyEffect.store(gate);
    // Set even when the kit gave no handle, so a later init does not try again and queued frames
    // keep waiting until stop.
    state.initialised.store(true);
    writeEffectLog("HDEffectiveImplByDT::init end");
    return true;
}

void HDEffectiveImplByDT::OnProfileChanged(QString fps, QString renderCost, int width, int height)
{
    // Reports slow rendering only: "100" is not logged, "100.5" is. Text that is not a number
    // converts to 0 and stays silent.
    if (renderCost.toDouble() > 100.0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnProfileChanged fps=%1 renderCost=%2 width=%3  height=%4")
                                    .arg(fps, renderCost)
                                    .arg(width)
                                    .arg(height));
    }
}

void HDEffectiveImplByDT::setReserved(std::int32_t) {}

std::vector<std::int32_t> HDEffectiveImplByDT::getReserved()
{
    return {};
}

namespace adapter_testing {

// Takes the init lock but not the frame mutex, so no frame or parameter call may be under way. The
// type tables are left empty; the constructor fills them, init does not.
void ResetProcessState(const effect_samples::BEEffectKit& kit, const QString& programFolder)
{
    ProcessState& state = processState();
    std::lock_guard<std::mutex> guard(state.initLock);
    auto& holder = effect_samples::BEEffectManagerHolder::instance();
    if (effect_kit::EffectHandle* handle = state.handle.exchange(nullptr)) {
        if (effect_kit::EffectManager* manager = holder.manager()) {
            // The handle goes back to the manager it came from, which has to happen before useKit
            // below puts another kit in its place.
            manager->releaseEffectHandle(handle);
        }
    }
    state.extras.store(nullptr);
    effect_samples::BEControllerRegistry::instance().setHandle(nullptr, nullptr);
    if (auto* beauty = state.beauty.exchange(nullptr)) {
        // Taken off the registry before the delete, so that the registry is not left with a
        // dangling pointer.
        effect_samples::BEControllerRegistry::instance().removeController(beauty);
        delete beauty;
    }
    holder.useKit(kit);
    state.initialised.store(false);
    state.faceTypes.clear();
    state.reshapeTypes.clear();
    state.stickers.clear();
    state.programFolder = programFolder;
}

} // namespace adapter_testing

} // namespace HDEffect
