/*
 * Builds the fonts, style sheets and resource paths that the setting pages share, and keeps the
 * grass frames in one process-wide cache that is filled on demand.
 */
#include "device_setting/classic/DeviceSettingPageBase.h"

#include "config/IniManager.h"
#include "device_setting/classic/DeviceSettingScale.h"

namespace devicesetting {

QFont Font(int designPointSize, bool underline)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(qMax(1, ScaleDeviceSettingSize(designPointSize)));
    font.setUnderline(underline);
    return font;
}

QString StripButtonStyle(const QString& image, int slice, const QString& extra)
{
    // The normal rule cuts slice image pixels from the right, the other two cut them from the
    // left: with slice 140 on a 280-pixel strip they show the left and the right half.
    return QStringLiteral("QPushButton{border-image: url(%1) 0 %3 0 0 0;%2}").arg(image, extra).arg(slice) +
           QStringLiteral("QPushButton:hover{border-image: url(%1) 0 0 0 %3 0;%2}")
               .arg(image, extra)
               .arg(slice) +
           QStringLiteral("QPushButton:pressed{border-image: url(%1) 0 0 0 %3 0;%2}")
               .arg(image, extra)
               .arg(slice);
}

QString Res(const char* name)
{
    return QStringLiteral(":/DeviceSetting/res/DeviceSetting/") + QLatin1String(name);
}

} // namespace devicesetting

GrassFrameCache& GetGrassFrameCache()
{
    static GrassFrameCache cache;
    return cache;
}

QPixmap GetGrassFrame(GrassFrameCache& cache, int frame)
{
    if (frame < 0) {
        return QPixmap();
    }
    QPixmap& slot = cache[static_cast<size_t>(frame % 39)];
    // A failed load leaves the slot null, so the next call tries the file again.
    if (slot.isNull()) {
        slot.load(IniManager::GetImageResFolderPath() + QStringLiteral("/login/grass/%1.png").arg(frame));
    }
    return slot;
}
