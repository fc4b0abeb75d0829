/*
 * Serves the sign-in pictures to QML through an image provider that Install() registers once per
 * engine. Each request is checked, mapped to the resource folder and decoded with the one format
 * its suffix names.
 */
#include "content/LoginPictures.h"

#include "log/LogManager.h"

#include <QFileInfo>
#include <QImageReader>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace loginpictures {

namespace {

const QString kFolder = QStringLiteral(":/login/res/image/login/");

class Provider : public QQuickImageProvider
{
public:
    Provider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        // A bare name from the page's folder: nothing else is served.
        if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\'))) {
            QZ_LOG(LogLevel::Error, QStringLiteral("sign-in picture refused: %1").arg(id.left(128)));
            return QImage();
        }
        const QString suffix = QFileInfo(id).suffix().toLower();
        // "Logo.JPG" is read as "jpeg", "logo.png" as "png".
        const QByteArray format = suffix == QLatin1String("jpg") ? QByteArray("jpeg") : suffix.toLatin1();
        QImageReader reader(kFolder + id, format);
        // With detection on, the reader would try other plugins too.
        reader.setAutoDetectImageFormat(false);
        // Unless both sides are positive, the picture keeps its own size.
        if (requestedSize.width() > 0 && requestedSize.height() > 0) {
            reader.setScaledSize(requestedSize);
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            QZ_LOG(LogLevel::Error, QStringLiteral("sign-in picture %1: %2").arg(id, reader.errorString()));
        }
        if (size != nullptr) {
            *size = image.size();
        }
        return image;
    }
};

} // namespace

void Install(QQmlEngine* engine)
{
    // A second call finds the provider and changes nothing.
    if (engine != nullptr && engine->imageProvider(QString::fromLatin1(kProviderId)) == nullptr) {
        engine->addImageProvider(QString::fromLatin1(kProviderId), new Provider);
    }
}

} // namespace loginpictures
