/*
 * Finds the text for a key and supplies the sizes and combo box style the pages share. Text tries
 * the translation catalogue, then the table below, and finally hands back the key itself. The
 * language setting matters only for the table, and it is read on each lookup, while texts already
 * shown stay as they are.
 */
#include "device_setting/new/NewDeviceSettingTexts.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"

#include <QCoreApplication>
#include <cstring>

namespace {

// One key with its two fallback texts. They are read as UTF-8, so the Chinese literals must be
// compiled as UTF-8.
struct Entry
{
    const char* key;
    const char* en;
    const char* cn;
};

// clang-format off
const Entry kTexts[] = {
    {"#MIC_SELECT", "Select microphone", "选择麦克风"},
    {"#MIC_VOLUME_SELECT", "Adjust volume", "调整音量"},
    {"#MIC_TEST_TITLE", "Microphone test", "麦克风测试"},
    {"#MIC_TEST_START", "Test", "测试"},
    {"#MIC_TEST_STOP", "Stop", "停止"},
    {"#SPEAKER_SELECT", "Select speakers", "选择扬声器"},
    {"#SPEAKER_VOLUME_SELECT", "Adjust volume", "调整音量"},
    {"#SPEAKER_TEST_TITLE", "Speaker test", "扬声器测试"},
    {"#SPEAKER_TEST_START", "Test", "测试"},
    {"#SPEAKER_TEST_STOP", "Stop", "停止"},
    {"#ai_denoise", "AI noise reduction", "AI降噪"},
    {"#CAMERA_SELECT", "Select camera", "摄像头选择"},
    {"#LR_MIRROR", "Flip left and right", "左右翻转"},
    {"#TB_MIRROR", "Flip upside down", "上下反转"},
    {"#capture_camera_way", "Camera collection method", "摄像头采集方式"},
    {"#cam_capture_channel1", "Channel One", "通道一"},
    {"#cam_capture_channel2", "Channel Two", "通道二"},
    {"#DEVICE_SETTING", "Device Detection", "设备检测"},
    {"#DEVICESETTING_DEVICE_CHECKING_TEXT", "Device Checking", "设备检测"},
    {"#TIP_BTN_CLOSE", "Close", "关闭"},
    {"#DEVICESETTING_DEVICE_AUDIO_TEXT", "Voice", "语音"},
    {"#DEVICESETTING_DEVICE_CAMERA_TEXT", "Camera", "摄像头"},
    {"#DEVICESETTING_DEVICE_PERFORMANCE_TEXT", "Performance", "性能"},
    {"#DEVICESETTING_CANCLE_BTN", "Cancel", "取消"},
    {"#DEVICESETTING_SURE_BTN", "OK", "确定"},
};
// clang-format on

} // namespace

namespace newdevicesetting {

// Both arguments must be non-null C strings, and keys should stay plain ASCII, since they are
// compared as Latin-1. For "#LR_MIRROR" without a translation, LANG_ZH_TW gives "左右翻转" and a
// language outside the three Chinese ones gives "Flip left and right".
QString Text(const char* context, const char* key)
{
    const QString translated = QCoreApplication::translate(context, key);
    // translate returns its source text when it finds nothing, so getting the key back means there
    // is no translation.
    if (translated != QLatin1String(key)) {
        return translated;
    }
    for (const Entry& entry : kTexts) {
        if (std::strcmp(entry.key, key) == 0) {
            const int lang = ConfigManager::GetInstance()->GetLangType();
            // Mainland, Hong Kong and Taiwan settings share the one Chinese column; every other
            // language gets English.
            const bool chinese = lang == LANG_CN || lang == LANG_ZH_HK || lang == LANG_ZH_TW;
            return QString::fromUtf8(chinese ? entry.cn : entry.en);
        }
    }
    // Here translated still equals the key, so a key missing from the table shows up as itself on
    // screen.
    return translated;
}

int S(int n)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(n);
}

QString ComboStyle()
{
    // Each arg call replaces every occurrence of the lowest marker left, so one value can serve
    // several rules: the second call sets both font sizes (%2), and the seventh sets the arrow's
    // offset and the list's top margin (%7). Adding or removing a marker shifts all later values
    // unless the calls are changed to match.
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
