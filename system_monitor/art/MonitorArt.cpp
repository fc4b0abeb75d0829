// Draws the system monitor's thirteen pictures (the balls, the detail tabs,
// the rocket, the arrow and the two button icons) into a folder and writes
// the resource list naming them. Run at build time on the offscreen
// platform.
#include "redact/LogLine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// One load level: the prefix of its file names and the two colours its ball and tabs are shaded
// between.
struct Level
{
    const char* name;
    QColor light;
    QColor dark;
};

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn with
    // transparency around it.
    image.fill(Qt::transparent);
    return image;
}

QImage Ball(const Level& level, int size)
{
    QImage image = Canvas(size, size);
    // Declared after the image, so the painter is destroyed before the image it paints on.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The light comes from the upper left: at size 100 the gradient's centre is (38, 32) and its
    // radius 70, which puts the dark colour at the lower right edge.
    QRadialGradient body(size * 0.38, size * 0.32, size * 0.7);
    body.setColorAt(0, level.light.lighter(125));
    body.setColorAt(0.55, level.light);
    body.setColorAt(1, level.dark);
    // The default pen would draw a black outline around the shape.
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    // One pixel is left free on each side, so that the smoothed edge is not cut off.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    // The gloss: a soft white lens over the upper half.
    QRadialGradient gloss(size * 0.5, size * 0.18, size * 0.45);
    gloss.setColorAt(0, QColor(255, 255, 255, 120));
    // Still white with alpha 0, so that the gloss fades without turning grey.
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawEllipse(QRectF(size * 0.18, size * 0.06, size * 0.64, size * 0.42));
    return image;
}

QImage Tab(const Level& level, int w, int h)
{
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs straight down, so tabs of different widths get the same shading.
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, level.light);
    fill.setColorAt(1, level.dark);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 1, w - 1, h - 2), h * 0.35, h * 0.35);
    return image;
}

QImage Arrow(int size)
{
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 10 the stroke is 1.8 wide and its round ends reach 0.9 past the points, so the
    // chevron spans 2.6 to 7.9 across and 1.1 to 8.9 down and stays inside the picture. No brush
    // is set, so the path is not filled.
    p.setPen(QPen(Qt::white, size * 0.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath chevron;
    chevron.moveTo(size * 0.35, size * 0.2);
    chevron.lineTo(size * 0.7, size * 0.5);
    chevron.lineTo(size * 0.35, size * 0.8);
    p.drawPath(chevron);
    return image;
}

QImage Rocket(int w, int h)
{
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Flame, body with its window, fins.
    p.setBrush(QColor(255, 170, 40));
    // Drawn first, so that the body covers its top: at height 32 the flame starts at 23.7 and the
    // body ends at 25.
    p.drawEllipse(QRectF(w * 0.36, h * 0.74, w * 0.28, h * 0.24));
    QPainterPath body;
    body.moveTo(w * 0.5, 0);
    body.cubicTo(w * 0.85, h * 0.2, w * 0.8, h * 0.55, w * 0.7, h * 0.78);
    body.lineTo(w * 0.3, h * 0.78);
    // The left side mirrors the right one, with each x taken from 1 (0.8 becomes 0.2, 0.85 becomes
    // 0.15) and the control points in reverse order. A change to one side needs the same on the
    // other.
    body.cubicTo(w * 0.2, h * 0.55, w * 0.15, h * 0.2, w * 0.5, 0);
    p.setBrush(Qt::white);
    p.drawPath(body);
    p.setBrush(QColor(60, 140, 230));
    // Both sides are taken from the width, which keeps the window round on a canvas that is taller
    // than wide.
    p.drawEllipse(QRectF(w * 0.36, h * 0.25, w * 0.28, w * 0.28));
    p.setBrush(QColor(230, 230, 240));
    p.drawPolygon(
        QPolygonF({QPointF(w * 0.3, h * 0.55), QPointF(w * 0.05, h * 0.8), QPointF(w * 0.3, h * 0.75)}));
    p.drawPolygon(
        QPolygonF({QPointF(w * 0.7, h * 0.55), QPointF(w * 0.95, h * 0.8), QPointF(w * 0.7, h * 0.75)}));
    return image;
}

QImage Refresh(int size)
{
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 100), size * 0.14, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counterclockwise from three o'clock. The arc starts at
    // 60 degrees and runs 280 to 340, which leaves a gap of 80 degrees on the right; the arrow
    // head sits on its start.
    p.drawArc(QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7), 60 * 16, 280 * 16);
    // Without this the head would be outlined with the arc's wide pen and grow out of shape.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 100));
    p.drawPolygon(QPolygonF(
        {QPointF(size * 0.62, 0), QPointF(size * 0.95, size * 0.22), QPointF(size * 0.6, size * 0.42)}));
    return image;
}

QImage Clean(int size)
{
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A broom: handle and bristles.
    p.drawRoundedRect(QRectF(size * 0.45, size * 0.05, size * 0.12, size * 0.5), 2, 2);
    QPainterPath bristles;
    bristles.moveTo(size * 0.25, size * 0.55);
    bristles.lineTo(size * 0.77, size * 0.55);
    bristles.lineTo(size * 0.9, size * 0.95);
    bristles.lineTo(size * 0.12, size * 0.95);
    bristles.closeSubpath();
    p.drawPath(bristles);
    return image;
}

} // namespace

// No application object: drawing into an image needs no platform plugin, and
// the offscreen one never frees the screen it makes (the leak check of a
// sanitizer build stops the build on it).
int main(int argc, char* argv[])
{
    if (argc < 2) {
        logline::Print(logline::Stream::Err, "usage: monitor-art OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The result is not looked at here: if the folder can't be made, saving the first picture
    // fails and ends the run with 1.
    QDir().mkpath(out.path());
    const Level levels[] = {{"green", QColor(60, 220, 120), QColor(20, 140, 70)},
                            {"orange", QColor(250, 180, 50), QColor(200, 110, 10)},
                            {"red", QColor(240, 90, 120), QColor(170, 30, 60)}};
    QList<QPair<QString, QImage>> images;
    for (const Level& level : levels) {
        const QString name = QString::fromLatin1(level.name);
        images.append({name + "BK.png", Ball(level, name == "red" ? 98 : 100)});
        // The names become resource paths: with the prefix "/" this one is
        // ":/green_detailBtn_normal.png" for the first level. Renaming a picture changes the path
        // that a user of the resource must ask for.
        images.append({name + "_detailBtn_normal.png", Tab(level, 24, 40)});
        images.append({name + "_detailBtn_open.png", Tab(level, 75, 40)});
    }
    images.append({"rocket.png", Rocket(22, 32)});
    images.append({"open.png", Arrow(10)});
    images.append({"refresh.png", Refresh(15)});
    images.append({"cleanIcon.png", Clean(22)});
    QByteArray qrc = "<RCC>\n  <qresource prefix=\"/\">\n";
    for (const auto& [name, image] : images) {
        // The first failure ends the run before the list is written, so a new list never names a
        // picture that was not saved.
        if (!image.save(out.filePath(name), "PNG")) {
            logline::Print(logline::Stream::Err, "cannot write %s\n", qPrintable(out.filePath(name)));
            return 1;
        }
        // The names go into the XML unescaped, so they must hold no "&" or "<". They are relative
        // to the list's folder, which is also where the pictures are.
        qrc += "    <file>" + name.toUtf8() + "</file>\n";
    }
    qrc += "  </qresource>\n</RCC>\n";
    QFile list(out.filePath("monitor_art.qrc"));
    // Opening for writing empties an earlier list, and a write shorter than the text counts as a
    // failure.
    if (!list.open(QIODevice::WriteOnly) || list.write(qrc) != qrc.size()) {
        return 1;
    }
    return 0;
}
