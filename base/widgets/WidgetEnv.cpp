/*
 * Lets widgets ask for the image folder, the reverse flag and the room widget through replaceable
 * functions, with a default wherever none is set. Providers are called anew on each query, so
 * answers may change between calls.
 */
#include "widgets/WidgetEnv.h"

#include <QWidget>

namespace {

const QString kBuiltInImages = QStringLiteral(":/skin");

struct Providers
{
    std::function<QString()> imageFolder;
    std::function<bool()> reverse;
    std::function<QWidget*()> roomWidget;
};

Providers& Env()
{
    static Providers providers;
    return providers;
}

} // namespace

namespace WidgetEnv {

void SetImageFolderProvider(std::function<QString()> provider)
{
    Env().imageFolder = std::move(provider);
}

QString ImageFolder()
{
    return Env().imageFolder ? Env().imageFolder() : kBuiltInImages;
}

QString ImagePath(const QString& relative)
{
    QString folder = ImageFolder();
    // A lone "/" is kept as it is. ":/skin/" with "a.png" gives ":/skin/a.png".
    while (folder.endsWith('/') && folder.size() > 1) {
        folder.chop(1);
    }
    return relative.startsWith('/') ? folder + relative : folder + '/' + relative;
}

void SetReverseProvider(std::function<bool()> provider)
{
    Env().reverse = std::move(provider);
}

bool IsReverse()
{
    return Env().reverse ? Env().reverse() : false;
}

void SetRoomWidgetProvider(std::function<QWidget*()> provider)
{
    Env().roomWidget = std::move(provider);
}

QWidget* RoomWidget()
{
    return Env().roomWidget ? Env().roomWidget() : nullptr;
}

void Reset()
{
    // Drops all three providers at once, which brings the defaults back.
    Env() = Providers();
}

} // namespace WidgetEnv
