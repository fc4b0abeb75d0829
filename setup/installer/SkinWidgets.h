#pragma once

// The pieces the setup windows are built from: a band that paints its
// "bkimage" picture over its "bkcolor", and the picture lookup of the
// skin's names ("bkimage0.png" is the picture bkimage0 of the skin).
//
// Threads: the GUI thread.

#include <QString>
#include <QVariant>
#include <QWidget>

class QPixmap;

namespace setup {

// The skin picture of a layout name, drawn at size; a null pixmap for a
// name the skin does not hold.
QPixmap SkinPixmap(const QString& name, const QSize& size);

class SkinBand : public QWidget
{
    Q_OBJECT
public:
    explicit SkinBand(const QString& name, int height, QWidget* parent);

    void SetBkImage(const QString& name);
    void SetBkColor(const QString& argb);
    QString BkImage() const { return property("bkimage").toString(); }
    QString BkColor() const { return property("bkcolor").toString(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace setup
