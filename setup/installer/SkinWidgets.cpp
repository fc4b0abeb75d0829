/*
 * Draws the skin's SVG pictures and the bands that show them. A band keeps its picture name and
 * color as dynamic properties; the setters store them and ask for a repaint, and paintEvent reads
 * them back and has SkinPixmap render the picture at the band's current size. No rendered picture
 * is cached.
 */
#include "SkinWidgets.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The pictures live in a static library: their resource is registered by
// hand, once (outside any namespace, as the resource's symbols are).
static void InitSkinResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(setup_skin);
        return true;
    }();
    (void)done;
}

namespace setup {

QPixmap SkinPixmap(const QString& name, const QSize& size)
{
    if (name.isEmpty()) {
        return QPixmap();
    }
    InitSkinResources();
    // Folder and last suffix are dropped, so "bkimage0.png" finds ":/setup/skin/bkimage0.svg".
    const QString path = QStringLiteral(":/setup/skin/%1.svg").arg(QFileInfo(name).completeBaseName());
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size.isEmpty()) {
        return QPixmap();
    }
    QPixmap pixmap(size);
    // A new pixmap's content is undefined; without the fill, transparent parts of the picture
    // would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

SkinBand::SkinBand(const QString& name, int height, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setFixedHeight(height);
}

void SkinBand::SetBkImage(const QString& name)
{
    setProperty("bkimage", name);
    update();
}

void SkinBand::SetBkColor(const QString& argb)
{
    setProperty("bkcolor", argb);
    update();
}

void SkinBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // "#AARRGGBB" as the skin writes it.
    const QString color = BkColor();
    if (color.size() == 9 && color.startsWith('#')) {
        bool ok = false;
        // The alpha comes first, as in QRgb: "#80FF0000" is a half transparent red. Text that is
        // not hexadecimal paints no color.
        const uint argb = color.mid(1).toUInt(&ok, 16);
        if (ok) {
            painter.fillRect(rect(), QColor::fromRgba(argb));
        }
    }
    const QPixmap picture = SkinPixmap(BkImage(), size());
    if (!picture.isNull()) {
        painter.drawPixmap(0, 0, picture);
    }
}

} // namespace setup
