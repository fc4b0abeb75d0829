// Opening the device check wizard until its start page is painted and its
// engine started (it starts the engine after that first paint), beside the
// least a program can do for the same engine: load the engine library,
// create the engine, initialise it and log it in. Both in turns (goal: the
// wizard's median at most 3 times the bare engine start's). Each turn begins
// once the last turn's engine end, which the wizard hands to the ends' line,
// is past: the process has one engine.
//
//   taskset -c 13,14 build/bin/device_check_wizard_bench   (-DTAVLO_BENCH=ON)
#include "avrtstrell/AVRTStrell.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWizard.h"
#include "records/QZUser.h"
#include "room/IServiceQZRoom.h"
#include "svc/SVCManager.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The bare start's engine login alone moves between about 0.6 and 5 ms a
// round (its threads' start, the log folder, the sound server's connect):
// 21 rounds let the bare median flip between those levels from run to run.
constexpr int kRounds = 61;

class BenchUser : public IQZUserSource
{
public:
    BenchUser()
    {
        m_user.ParseUserInfo(QJsonObject{{"nickName", "teacher1"},
                                         {"loginName", "teacher1"},
                                         {"type", "tea"},
                                         {"chatToken", "t"},
                                         {"ssoToken", "t"},
                                         {"relId", 10001},
                                         {"roleStyle", 1}});
    }
    quint64 GetCurrentUserID() const override { return m_user.GetRelId(); }
    const IQZUser* GetQZUser() const override { return &m_user; }

private:
    QZUser m_user;
};

// Hands the engine's callbacks to no one.
class NullCallback : public DeviceEngineCallback
{
protected:
    DeviceEngineManager* Receiver() const override { return nullptr; }
};

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Waits (untimed, at most 10 s) until no engine end is queued or running.
bool LastEndPast()
{
    QElapsedTimer waited;
    waited.start();
    while (!RoomEndsIdle() && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!RoomEndsIdle()) {
        std::fprintf(stderr, "the last engine's end did not finish within 10 s\n");
        return false;
    }
    return true;
}

// Load, create, initialise, log in; the take-down is not timed.
double BareEngine(const QString& path)
{
    if (!LastEndPast()) {
        return -1;
    }
    NullCallback callback;
    const auto t0 = Clock::now();
    QLibrary library(path);
    if (!library.load()) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return -1;
    }
    auto create = reinterpret_cast<CreateMediaEngineFn>(library.resolve("CreateMediaEngine"));
    auto destroy = reinterpret_cast<DestroyMediaEngineFn>(library.resolve("DestroyMediaEngine"));
    IMediaEngine* engine = create != nullptr && destroy != nullptr ? create(&callback) : nullptr;
    if (engine == nullptr) {
        std::fprintf(stderr, "the engine library made no engine\n");
        return -1;
    }
    engine->doInitSDK(8);
    engine->Login(DataProvider::GetInstance()->GetQZUser()->GetUID(), 9999, 9999, 1);
    const double ms = Ms(Clock::now() - t0);
    engine->Logout();
    engine->doUnInitSDK();
    destroy(engine);
    library.unload();
    return ms;
}

// Stamps the end of the pass that first paints the wizard: the event that
// carries the pass (the window's expose, or the wizard's update request) is
// delivered here and the clock read when it returns, after the paints of
// every widget inside and the flush. What the loop runs after that pass is
// not in the figure.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget* wizard) : m_wizard(wizard) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }

    bool painted = false;
    Clock::time_point end;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (painted) {
            return false;
        }
        if (event->type() == QEvent::Paint) {
            m_paints = true;
            return false;
        }
        const bool carrier = (watched == m_wizard && event->type() == QEvent::UpdateRequest) ||
                             (watched == m_wizard->windowHandle() && event->type() == QEvent::Expose);
        if (!carrier || m_inside) {
            return false;
        }
        m_inside = true;
        m_paints = false;
        watched->event(event);
        m_inside = false;
        if (m_paints) {
            end = Clock::now();
            painted = true;
        }
        return true;
    }

private:
    QWidget* m_wizard;
    bool m_inside = false;
    bool m_paints = false;
};

// The wizard made, shown, its first paint done (once, as a user sees it: no
// second forced paint) and its engine started, whichever ends later.
double Wizard()
{
    if (!LastEndPast()) {
        return -1;
    }
    const DeviceEngineManager& devices = MergeDeviceSettingManager::GetInstance()->Devices();
    const auto t0 = Clock::now();
    double ms = -1;
    {
        DeviceCheckWizard wizard;
        FirstPaint first(&wizard);
        wizard.show();
        QElapsedTimer waited;
        waited.start();
        bool started = devices.GetEngine() != nullptr;
        Clock::time_point engineEnd = Clock::now();
        while ((!first.painted || !started) && waited.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!started && devices.GetEngine() != nullptr) {
                started = true;
                engineEnd = Clock::now();
            }
        }
        if (first.painted && started) {
            ms = Ms(std::max(first.end, engineEnd) - t0);
        } else {
            std::fprintf(stderr, "the wizard did not paint and start its engine within 5 s\n");
        }
    }
    QApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QApplication app(argc, argv);
    BenchUser user;
    SVCManager::GetInstance();
    DataProvider::GetInstance()->SetUserSource(&user);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/Strell8/libAVRTStrell.so");
    MergeDeviceSettingManager::GetInstance()->Devices().SetEngineLibraryPath(path);
    // One of each first: caches and lazily made singletons warm.
    benchturns::Measure measure;
    measure.title = "device check wizard to its start page and engine beside a bare engine start";
    measure.a = {"wizard open", [] { return Wizard(); }};
    measure.b = {"bare engine start", [&path] { return BareEngine(path); }};
    measure.goal = benchturns::AtMost(3.0);
    measure.rounds = kRounds;
    const int code = benchturns::Run(measure);
    DataProvider::GetInstance()->SetUserSource(nullptr);
    return code;
}
