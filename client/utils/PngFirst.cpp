// PNG pictures read without waking every image plugin.
//
// Qt 5's image reader, given a PNG file, first asks each image plugin on
// the system whether it reads "png" (loading all of them with their
// libraries: TIFF, WebP, MNG and more) and only then uses its own PNG
// reader. The main window's widgets show PNG pictures before the first
// paint, so that cost fell on it. This plugin, built into the program,
// claims the "png" key: the reader finds it by the file's suffix, and it
// hands the file to Qt's own PNG reader at once. A file named .png that is
// not a PNG is left to the usual search. (Qt Quick asks every plugin for
// its formats on its own; the sign-in page's pictures come through
// content/LoginPictures.)
#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QSize>
#include <QtPlugin>

namespace pngfirst {

namespace {

// Set while the built-in reader runs for us: the plugin then steps aside.
thread_local int t_reading = 0;

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

bool LooksLikePng(QIODevice* device)
{
    return device != nullptr && device->isReadable() && device->peek(8) == kSignature;
}

} // namespace

class PngFirstHandler : public QImageIOHandler
{
public:
    bool canRead() const override
    {
        if (!LooksLikePng(device())) {
            return false;
        }
        setFormat("png");
        return true;
    }

    bool read(QImage* image) override
    {
        ++t_reading;
        QImageReader builtIn(device(), "png");
        builtIn.setAutoDetectImageFormat(false);
        const QImage result = builtIn.read();
        --t_reading;
        if (result.isNull()) {
            return false;
        }
        *image = result;
        return true;
    }

    // The size from the header (the first chunk), without decoding.
    QVariant option(ImageOption option) const override
    {
        if (option != Size || device() == nullptr) {
            return QVariant();
        }
        const QByteArray head = device()->peek(24);
        if (head.size() < 24 || !head.startsWith(kSignature) || head.mid(12, 4) != "IHDR") {
            return QVariant();
        }
        const auto at = [&head](int i) {
            return (static_cast<quint32>(static_cast<uchar>(head.at(i))) << 24) |
                   (static_cast<quint32>(static_cast<uchar>(head.at(i + 1))) << 16) |
                   (static_cast<quint32>(static_cast<uchar>(head.at(i + 2))) << 8) |
                   static_cast<quint32>(static_cast<uchar>(head.at(i + 3)));
        };
        return QSize(static_cast<int>(at(16)), static_cast<int>(at(20)));
    }

    bool supportsOption(ImageOption option) const override { return option == Size; }
};

class PngFirstPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "png_first.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        if (t_reading > 0 || (format != "png" && !format.isEmpty())) {
            return {};
        }
        if (device == nullptr) {
            return format == "png" ? CanRead : Capabilities();
        }
        return LooksLikePng(device) ? CanRead : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        auto* handler = new PngFirstHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("png") : format);
        return handler;
    }
};

} // namespace pngfirst

Q_IMPORT_PLUGIN(PngFirstPlugin)

#include "PngFirst.moc"
