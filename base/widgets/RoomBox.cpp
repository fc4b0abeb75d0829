#include "widgets/RoomBox.h"

#include "log/LogManager.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {

bool g_closing = false;
// Counts the closings, so a box knows one began while it was up even when
// it ended before the box's loop returned.
quint64 g_closings = 0;
std::vector<QPointer<QWidget>> g_open;

void Prune()
{
    std::vector<QPointer<QWidget>> kept;
    for (const QPointer<QWidget>& box : g_open) {
        if (box) {
            kept.push_back(box);
        }
    }
    g_open.swap(kept);
}

void EndBox(QWidget* box)
{
    if (auto* dialog = qobject_cast<QDialog*>(box)) {
        dialog->reject();
    } else {
        box->close();
    }
}

RoomBoxAnswer Run(const QObject* owner, QDialog* dialog)
{
    RoomBoxAnswer answer;
    answer.gone = true;
    if (!IsOnGuiThread("RunRoomBox")) {
        return answer;
    }
    if (g_closing) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the room is closing: box not shown"));
        return answer;
    }
    const QPointer<const QObject> guard(owner);
    const quint64 closings = g_closings;
    const QPointer<QDialog> shown(dialog);
    g_open.push_back(QPointer<QWidget>(dialog));
    // A box outliving its owner would run on in a torn-down room.
    const QMetaObject::Connection ownerGone =
        owner ? QObject::connect(owner, &QObject::destroyed, dialog, &QDialog::reject)
              : QMetaObject::Connection();
    MakeWindowModal(dialog);
    answer.button = dialog->exec();
    QObject::disconnect(ownerGone);
    Prune();
    g_open.erase(std::remove(g_open.begin(), g_open.end(), QPointer<QWidget>(shown)), g_open.end());
    answer.gone = (owner && !guard) || !shown || closings != g_closings || g_closing;
    if (answer.gone) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the room or the box's owner went while the box was up"));
        answer.button = 0;
    }
    return answer;
}

// A window a box may stand over: shown, and neither the box itself nor a
// passing one (a menu, a tip, a notice) that goes on its own.
bool CanHoldBox(const QWidget* window, const QWidget* box)
{
    if (window == nullptr || window == box || !window->isVisible() || window->isMinimized()) {
        return false;
    }
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Tool &&
           !window->testAttribute(Qt::WA_DontShowOnScreen);
}

// The window a parentless box blocks when none is named: the active one;
// with none active (a box opened before the window manager gave the
// program the focus, or while another program has it) the last box still
// up, else the program's largest shown window (its main window). Without
// one Qt names its unmapped group leader, and the window manager may then
// stack the box under the very window it blocks.
QWidget* BlockedWindow(QWidget* box)
{
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && CanHoldBox(active->window(), box)) {
        return active->window();
    }
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it) {
        QWidget* open = it->data();
        if (open != nullptr && CanHoldBox(open->window(), box)) {
            return open->window();
        }
    }
    QWidget* largest = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const qint64 area = qint64(window->width()) * window->height();
        if (CanHoldBox(window, box) && window->windowHandle() != nullptr &&
            (largest == nullptr || area > qint64(largest->width()) * largest->height())) {
            largest = window;
        }
    }
    return largest;
}

// Names a parentless box's transient parent when it is shown, once its
// window exists: making the window earlier would fix its visual before the
// box asks for a translucent one.
class TransientAtShow : public QObject
{
public:
    TransientAtShow(QWidget* box, QWidget* over) : QObject(box), m_over(over), m_named(over != nullptr) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || watched != parent()) {
            return false;
        }
        auto* box = static_cast<QWidget*>(watched);
        QWidget* from =
            m_named && m_over && CanHoldBox(m_over->window(), box) ? m_over->window() : BlockedWindow(box);
        if (from == nullptr || box->parentWidget() != nullptr || from->window() == box) {
            return false;
        }
        QWindow* window = box->windowHandle();
        QWindow* parent = from->window()->windowHandle();
        if (window != nullptr && parent != nullptr && window->transientParent() == nullptr) {
            window->setTransientParent(parent);
        }
        return false;
    }

private:
    const QPointer<QWidget> m_over;
    const bool m_named;
};

} // namespace

RoomBoxAnswer RunRoomBox(const QObject* owner, QDialog* box)
{
    if (!box) {
        RoomBoxAnswer answer;
        answer.gone = true;
        return answer;
    }
    const QPointer<QDialog> own(box);
    const RoomBoxAnswer answer = Run(owner, box);
    delete own.data();
    return answer;
}

RoomBoxAnswer RunRoomDialog(const QObject* owner, QDialog* dialog)
{
    if (!dialog) {
        RoomBoxAnswer answer;
        answer.gone = true;
        return answer;
    }
    return Run(owner, dialog);
}

RoomBoxAnswer RunRoomWidget(const QObject* owner, QWidget* box, const std::vector<const QObject*>& endsWith,
                            const std::function<void(std::function<void()>)>& setQuit)
{
    RoomBoxAnswer answer;
    answer.gone = true;
    if (box == nullptr || !IsOnGuiThread("RunRoomWidget")) {
        return answer;
    }
    if (g_closing) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the room is closing: box not shown"));
        return answer;
    }
    const QPointer<const QObject> guard(owner);
    const QPointer<QWidget> shown(box);
    const quint64 closings = g_closings;
    g_open.push_back(shown);
    QEventLoop loop;
    QList<QMetaObject::Connection> ends;
    std::vector<const QObject*> watched = endsWith;
    watched.push_back(owner);
    watched.push_back(box);
    for (const QObject* object : watched) {
        if (object != nullptr) {
            ends << QObject::connect(object, &QObject::destroyed, &loop, &QEventLoop::quit);
        }
    }
    ends << QObject::connect(RoomClosing::Instance(), &RoomClosing::began, &loop, &QEventLoop::quit);
    setQuit([&loop] { loop.quit(); });
    loop.exec();
    for (const auto& end : ends) {
        QObject::disconnect(end);
    }
    setQuit({});
    Prune();
    g_open.erase(std::remove(g_open.begin(), g_open.end(), shown), g_open.end());
    answer.gone = (owner && !guard) || !shown || closings != g_closings || g_closing;
    if (answer.gone) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the room or the box's owner went while the box was up"));
    }
    return answer;
}

void MakeWindowModal(QWidget* box, QWidget* over)
{
    if (box == nullptr) {
        return;
    }
    const QString marker = QStringLiteral("transient_at_show");
    if (box->parentWidget() == nullptr &&
        box->findChild<QObject*>(marker, Qt::FindDirectChildrenOnly) == nullptr) {
        auto* filter = new TransientAtShow(box, over);
        filter->setObjectName(marker);
        box->installEventFilter(filter);
    }
    // A plain window is no transient on X11 whatever its transient parent
    // (Qt names it for dialogs only), and the window manager raises the
    // window it blocks over it at a click: a box is a dialog to the window
    // system, its other flags kept.
    if (box->isWindow() && box->windowType() == Qt::Window && !box->isVisible()) {
        box->setWindowFlags((box->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    }
    // Takes effect at the next show: a box is made modal before it is up.
    box->setWindowModality(Qt::WindowModal);
}

RoomClosing* RoomClosing::Instance()
{
    static RoomClosing* const notifier = new RoomClosing();
    return notifier;
}

void BeginRoomClosing()
{
    if (!IsOnGuiThread("BeginRoomClosing")) {
        return;
    }
    g_closing = true;
    ++g_closings;
    Prune();
    // Ending a box may run code that opens or ends others: walk a copy.
    const std::vector<QPointer<QWidget>> open = g_open;
    for (const QPointer<QWidget>& box : open) {
        if (box) {
            EndBox(box);
        }
    }
    emit RoomClosing::Instance()->began();
}

void EndRoomClosing()
{
    if (IsOnGuiThread("EndRoomClosing")) {
        g_closing = false;
    }
}

bool IsRoomClosing()
{
    return g_closing;
}

int OpenRoomBoxCount()
{
    Prune();
    return static_cast<int>(g_open.size());
}

bool IsOnGuiThread(const char* where)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        return true;
    }
    QZ_LOG(LogLevel::Error,
           QStringLiteral("%1 called off the GUI thread: refused").arg(QLatin1String(where)));
    return false;
}

void ReleaseRoomWidget(QWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    widget->hide();
    widget->deleteLater();
}
