#pragma once

// The base of every page of the classic device setting dialog: a plain
// object whose parent is the page's container widget; the page builds its
// widgets as children of that container (absolute places, no layouts) and
// the dialog switches pages by OnHidePage on the one it leaves and
// OnShowPage on the one it enters. Also the login window's grass frame
// cache, which lives with these pages.
//
// Threads: GUI thread only.

#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>

class DeviceSettingPageBase : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSettingPageBase(QObject* parent) : QObject(parent) {}

public slots:
    virtual void OnShowPage() = 0;
    virtual void OnHidePage() {}

protected:
    // The container, or null when the parent is not a widget.
    QWidget* Container() const { return qobject_cast<QWidget*>(parent()); }
};

namespace devicesetting {
// "Microsoft YaHei" at the scaled point size.
QFont Font(int designPointSize, bool underline = false);
// The three rules of an image-strip button: normal slice, hover and press.
QString StripButtonStyle(const QString& image, int slice, const QString& extra);
QString Res(const char* name);
} // namespace devicesetting

using GrassFrameCache = std::array<QPixmap, 39>;
GrassFrameCache& GetGrassFrameCache();
QPixmap GetGrassFrame(GrassFrameCache& cache, int frame);
