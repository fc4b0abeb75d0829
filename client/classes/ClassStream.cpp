#include "classes/ClassStream.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace classstream {

Size ClassStreamSize(int aspectWidth, int aspectHeight, int screenHeight)
{
    double limit = 720.0;
    if (screenHeight * 0.95 < limit) {
        limit = screenHeight * 0.95;
    }
    Size size;
    if (aspectHeight <= 0) {
        return size;
    }
    size.height = static_cast<int>(limit);
    size.width = static_cast<int>(limit * aspectWidth / aspectHeight);
    size.width -= size.width % 4;
    size.height -= size.height % 2;
    return size;
}

int PrimaryScreenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().height() : 0;
}

QString SignAddress(const QString& address, const QString& key, qint64 nowSec)
{
    if (key.isEmpty()) {
        return address;
    }
    const QString path = QUrl(address).path(QUrl::FullyDecoded);
    const QString seconds = QString::number(nowSec);
    const QByteArray digest =
        QCryptographicHash::hash((key + path + seconds).toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("%1?wsSecret=%2&wsTime=%3").arg(address, QString::fromLatin1(digest), seconds);
}

} // namespace classstream
