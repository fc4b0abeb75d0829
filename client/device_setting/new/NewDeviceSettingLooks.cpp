/*
 * Provides the scaled sizes and the combo box style sheet for the dialog's pages. ComboStyle
 * passes its pixel sizes through S, so the boxes follow the same scale as the layouts.
 */
#include "device_setting/new/NewDeviceSettingLooks.h"

#include "data/DataProvider.h"

namespace newdevicesetting {

// Asks DataProvider on each call and keeps nothing, so a style sheet holds the scale of the moment
// it was built.
int S(int n)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(n);
}

QString ComboStyle()
{
    // Marker numbers may have two digits, so %1 is not mistaken for the start of %10, %11 or %12.
    // The twelve arg calls must stay in numeric order.
    return QStringLiteral(
               "QComboBox{border:%1px solid #ffb401; font-family:'Microsoft YaHei'; font-size:%2px;"
               " border-radius:%3px; padding:%4px %5px %4px %4px; background:white; min-width:6em;"
               " selection-background-color:#ffb401;}"
               "QComboBox::drop-down{subcontrol-origin:padding; subcontrol-position:top right;"
               " border:none; border-top-right-radius:%11px; border-bottom-right-radius:%11px; width:%6px;}"
               "QComboBox::down-arrow{image:url(:/login/res/image/login/login_downarow.png);"
               " right:%7px; width:%8px; height:%8px;}"
               "QComboBox::down-arrow:on{image:url(:/login/res/image/login/login_uparow.png);}"
               "QComboBox QAbstractItemView{border:%9px solid #f3f3f3; background:white; outline:0px;"
               " border-radius:%12px; padding:0px; margin-top:%7px;}"
               "QComboBox QAbstractItemView::item{border-radius:%12px; height:%10px; background:transparent;}"
               "QComboBox QAbstractItemView::item:hover,QComboBox QAbstractItemView::item:selected"
               "{color:#333333; background:#ffb300;}"
               "QComboBox QAbstractItemView::item:selected{font-size:%2px;}")
        .arg(S(2))
        .arg(S(12))
        .arg(S(10))
        .arg(S(5))
        .arg(S(18))
        .arg(S(15))
        .arg(S(2))
        .arg(S(16))
        .arg(S(1))
        .arg(S(36))
        .arg(S(3))
        .arg(S(4));
}

} // namespace newdevicesetting
