#include "QtScreenFacts.h"

#include "room/CaptureTypes.h"
#include "room/IServiceQZRoom.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace {

class QtScreenFacts final : public IScreenFacts
{
public:
    QZWindowHandle DesktopWindow() override { return 0; }

    bool ClientSize(QZWindowHandle window, int& width, int& height) override
    {
        // Widgets are read on the GUI thread only; blocking on it from a
        // room thread could deadlock against a GUI thread that waits for
        // that room thread, so other threads get no answer.
        if (!qApp || QThread::currentThread() != qApp->thread()) {
            return false;
        }
        if (window == 0) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            if (!screen) {
                return false;
            }
            width = screen->size().width();
            height = screen->size().height();
            return true;
        }
        const QWidget* widget = QWidget::find(static_cast<WId>(window));
        if (!widget) {
            return false;
        }
        width = widget->width();
        height = widget->height();
        return true;
    }

    float DevicePixelRatio() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? static_cast<float>(screen->devicePixelRatio()) : 1.0f;
    }
};

} // namespace

void InstallQtScreenFacts()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    SetRoomScreenFacts(QSharedPointer<IScreenFacts>(new QtScreenFacts()));
}
