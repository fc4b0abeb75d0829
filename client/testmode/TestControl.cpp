#include "testmode/TestControl.h"

#include "config/IniManager.h"
#include "log/LogManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWidget>
#include <QWidget>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kMaxLineBytes = 4096;

QString TextOf(QObject* object)
{
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(object)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        return edit->text();
    }
    const QVariant text = object->property("text");
    return text.canConvert<QString>() ? text.toString() : QString();
}

QJsonObject Found(QObject* object, const QRect& global)
{
    QJsonObject found{
        {"ok", true},          {"visible", true},      {"x", global.x()},       {"y", global.y()},
        {"w", global.width()}, {"h", global.height()}, {"text", TextOf(object)}};
    for (const char* name : {"checked", "enabled"}) {
        const QVariant value = object->property(name);
        if (value.isValid()) {
            found.insert(QLatin1String(name), value.toBool());
        }
    }
    return found;
}

bool ShownOnScreen(const QWidget* widget)
{
    return widget->isVisible() && widget->window()->isVisible() && !widget->window()->isMinimized();
}

// An item that is drawn: itself and every ancestor visible and not fully
// transparent.
bool ItemShown(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0) {
            return false;
        }
    }
    return item->width() > 0 && item->height() > 0;
}

QJsonObject Find(const QString& name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == name && ShownOnScreen(widget)) {
            return Found(widget, QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
        }
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* view = qobject_cast<QQuickWidget*>(widget);
        if (view == nullptr || !ShownOnScreen(view) || view->rootObject() == nullptr) {
            continue;
        }
        QList<QQuickItem*> items = view->rootObject()->findChildren<QQuickItem*>(name);
        if (view->rootObject()->objectName() == name) {
            items.prepend(view->rootObject());
        }
        for (QQuickItem* item : items) {
            if (!ItemShown(item)) {
                continue;
            }
            const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QPoint topLeft = view->mapToGlobal(scene.topLeft().toPoint());
            return Found(item, QRect(topLeft, scene.size().toSize()));
        }
    }
    return QJsonObject{{"ok", true}, {"visible", false}};
}

QJsonObject Windows()
{
    QJsonArray list;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            list.append(QJsonObject{{"name", window->objectName()},
                                    {"class", QString::fromLatin1(window->metaObject()->className())},
                                    {"title", window->windowTitle()}});
        }
    }
    return QJsonObject{{"ok", true}, {"windows", list}};
}

bool PeerIsThisUser(QLocalSocket* socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
        0) {
        return false;
    }
    return peer.uid == ::getuid();
}

} // namespace

TestControl* TestControl::StartIfEnabled(QObject* parent)
{
    QString path;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ControlSocket"), QString(), path);
    path = path.trimmed();
    if (path.isEmpty()) {
        return nullptr;
    }
    auto* control = new TestControl(parent);
    if (!control->Listen(path)) {
        delete control;
        return nullptr;
    }
    return control;
}

TestControl::TestControl(QObject* parent) : QObject(parent) {}

TestControl::~TestControl()
{
    if (m_server) {
        m_server->close();
    }
}

bool TestControl::Listen(const QString& path)
{
    if (!QFileInfo(path).isAbsolute()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("control socket path is not absolute: %1").arg(path));
        return false;
    }
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("control socket %1 not opened: %2").arg(path, m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TestControl::OnConnection);
    QZ_LOG(LogLevel::Info, QStringLiteral("control socket listening at %1").arg(path));
    return true;
}

void TestControl::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("control socket refused a peer of another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { OnReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestControl::OnReadable(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLineBytes);
        socket->write(QJsonDocument(Handle(line.trimmed())).toJson(QJsonDocument::Compact) + '\n');
    }
    if (socket->bytesAvailable() > kMaxLineBytes) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("control socket request over %1 bytes, closed").arg(kMaxLineBytes));
        socket->abort();
    }
}

QJsonObject TestControl::Handle(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument request = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !request.isObject()) {
        return QJsonObject{{"ok", false}, {"error", QStringLiteral("not a JSON object")}};
    }
    const QString command = request.object().value("cmd").toString();
    if (command == QLatin1String("find")) {
        const QString name = request.object().value("name").toString();
        if (name.isEmpty()) {
            return QJsonObject{{"ok", false}, {"error", QStringLiteral("find needs a name")}};
        }
        return Find(name);
    }
    if (command == QLatin1String("windows")) {
        return Windows();
    }
    return QJsonObject{{"ok", false}, {"error", QStringLiteral("unknown command: %1").arg(command)}};
}
