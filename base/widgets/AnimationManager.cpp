/*
 * Plays a QML page over the room window, in a translucent overlay that lets the mouse through,
 * with the path of an image file handed to the page as a context property. Nothing happens before
 * Init; the overlay itself is made at the first need and then used again for each play.
 * StartPlayAnimation only loads the page: the overlay appears when the Ready status arrives, and
 * it closes when the page sends a message or StopPlayAnimation is called.
 */
#include "widgets/AnimationManager.h"

#include "log/LogManager.h"
#include "widgets/QuickWidget.h"
#include "widgets/WidgetEnv.h"

#include <QFileInfo>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {
const QUrl kPage(QStringLiteral("qrc:/animal_qml/res/animal/animal.qml"));
} // namespace

AnimationManager* AnimationManager::instance()
{
    static AnimationManager manager;
    return &manager;
}

QQuickWidget* AnimationManager::Quick() const
{
    // The cast holds because MakeOverlay is the one place that fills m_overlay, and it puts a
    // QQuickWidget there.
    return static_cast<QQuickWidget*>(m_overlay.data());
}

void AnimationManager::Init()
{
    if (m_initialised) {
        return;
    }
    m_initialised = true;
}

QWidget* AnimationManager::OverlayWidget()
{
    MakeOverlay();
    return m_overlay.data();
}

void AnimationManager::MakeOverlay()
{
    if (!m_initialised || m_overlay) {
        return;
    }
    // Qt takes the backend choice only before the first Quick window exists, so this comes ahead
    // of creating the widget.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    auto* quick = new widgets::QuickWidget(WidgetEnv::RoomWidget());
    m_overlay = quick;
    quick->setObjectName("AnimationWidget");
    quick->setAttribute(Qt::WA_AlwaysStackOnTop);
    quick->setAttribute(Qt::WA_TransparentForMouseEvents);
    quick->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    quick->setAttribute(Qt::WA_TranslucentBackground);
    quick->setClearColor(QColor(0, 0, 0, 128));
    quick->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The widget is re-targeted with each play: connect its status once.
    connect(
        quick, &QQuickWidget::statusChanged, this,
        [this](QQuickWidget::Status status) { OnStatusChanged(static_cast<int>(status)); },
        Qt::DirectConnection);
}

void AnimationManager::UnInit()
{
    if (!m_initialised) {
        return;
    }
    // This must run before the flag is cleared, since StopPlayAnimation returns at once when the
    // manager is not initialised.
    StopPlayAnimation();
    m_initialised = false;
    if (m_overlay) {
        // A child of the room window stays and goes with it; it must not
        // answer to this manager any more. Without a room window nothing
        // else would end it (nor its QML engine).
        disconnect(m_overlay, nullptr, this, nullptr);
        if (!m_overlay->parent()) {
            delete m_overlay.data();
        }
        m_overlay.clear();
    }
}

void AnimationManager::StartPlayAnimation(const QString& path)
{
    // A path that is missing or names a directory leaves a running play untouched.
    if (!m_initialised || !QFileInfo(path).isFile()) {
        return;
    }
    MakeOverlay();
    StopPlayAnimation();
    // A file URL of the absolute path ("file:///" + path on Windows).
    m_imagePath = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    // The property is set before the page loads, so the page finds it when its bindings are first
    // evaluated.
    Quick()->rootContext()->setContextProperty("imagePath", m_imagePath);
    Quick()->setSource(QUrl());
    Quick()->setSource(kPage);
}

void AnimationManager::OnStatusChanged(int status)
{
    QWidget* room = WidgetEnv::RoomWidget();
    if (status != QQuickWidget::Ready || room == nullptr || !m_overlay) {
        return;
    }
    m_playing = true;
    m_overlay->resize(room->geometry().size());
    // Qt::Tool makes the overlay a window of its own even with a parent, so it does not follow the
    // room's layout and is placed over the room at each play.
    m_overlay->move(room->pos());
    m_overlay->show();
    m_overlay->raise();
    if (QQuickItem* root = Quick()->rootObject()) {
        // The signal is declared in QML and has no C++ member to point to, hence the connection by
        // name. Each load creates a new root object, so it is made anew each time.
        connect(root, SIGNAL(sendMessageToCpp(QString)), this, SLOT(OnRecMsg(QString)));
    }
}

void AnimationManager::OnRecMsg(QString msg)
{
    if (!m_overlay || !m_initialised) {
        return;
    }
    // The text of the message is only logged; whatever it says, its arrival ends the play.
    QZ_LOG(LogLevel::Info, msg);
    m_overlay->close();
    m_playing = false;
}

void AnimationManager::StopPlayAnimation()
{
    if (!m_overlay || !m_initialised || !m_playing || !m_overlay->isVisible()) {
        return;
    }
    if (QQuickItem* root = Quick()->rootObject()) {
        // Disconnected first, so that a message the page sends while handling the stop call does
        // not enter OnRecMsg. The call is direct: the page has dealt with it before the overlay
        // closes.
        disconnect(root, SIGNAL(sendMessageToCpp(QString)), this, SLOT(OnRecMsg(QString)));
        QMetaObject::invokeMethod(root, "sendStopPlayMsg", Qt::DirectConnection,
                                  Q_ARG(QVariant, QVariant(QString())));
    }
    m_overlay->close();
    m_playing = false;
}
