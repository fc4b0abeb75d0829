// The one table of the device pages' texts: each page's keys give its text in
// English and Chinese, the catalogue wins, and a key without a text shows as
// written.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_setting/DeviceTexts.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

class DeviceTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("TAVLO_COMMON_DATA_DIR", (home.path() + "/common").toUtf8());
    }
    void TearDown() override { SetLanguage("En"); }
    static void SetLanguage(const char* code)
    {
        IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QLatin1String(code));
        *ConfigManager::GetInstance() = ConfigManager();
    }

    QTemporaryDir home;
};

// A catalogue that knows one text of one context.
class OneText : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return qstrcmp(context, "DeviceSetting") == 0 && qstrcmp(source, "#TIP_CANCEL") == 0
                   ? QStringLiteral("Abbrechen")
                   : QString();
    }
    bool isEmpty() const override { return false; }
};

TEST_F(DeviceTexts, EachPagesKeysGiveItsTextInEnglishAndChinese)
{
    struct Case
    {
        const char* context;
        const char* key;
        const char* en;
        const char* cn;
    };
    const Case cases[] = {
        // The classic dialog, a key the new dialog shows too, the new dialog,
        // the performance page.
        {"DeviceSetting", "#TIP_CANCEL", "Cancel", "取消"},
        {"DeviceSettingConnectingPage", "DEVICESETTING_DETECT_CONNECTING_TIP",
         "Connecting detection service...", "正在连接检测服务..."},
        {"NewDeviceSetting", "#TIP_BTN_CLOSE", "Close", "关闭"},
        {"NewDeviceSettingAudioPage", "#MIC_SELECT", "Select microphone", "选择麦克风"},
        {"NewDeviceSetting", "#DEVICESETTING_SURE_BTN", "OK", "确定"},
        {"OmniPerfWidget", "#OMNIPERF_CPU_SSCORE", "Cpu Score\xEF\xBC\x9A", "CPU得分\xEF\xBC\x9A"},
    };
    for (const char* lang : {"En", "Cn"}) {
        SetLanguage(lang);
        const bool chinese = qstrcmp(lang, "Cn") == 0;
        for (const Case& c : cases) {
            EXPECT_EQ(devicetexts::Text(c.context, c.key), QString::fromUtf8(chinese ? c.cn : c.en))
                << lang << " " << c.key;
        }
    }
    EXPECT_EQ(devicetexts::Text("DeviceSetting", "#NO_SUCH_TEXT"), QStringLiteral("#NO_SUCH_TEXT"));
}

TEST_F(DeviceTexts, TheCatalogueWinsInItsOwnContextOnly)
{
    SetLanguage("En");
    OneText catalogue;
    ASSERT_TRUE(QCoreApplication::installTranslator(&catalogue));
    EXPECT_EQ(devicetexts::Text("DeviceSetting", "#TIP_CANCEL"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(devicetexts::Text("DeviceSettingReportPage", "#TIP_CANCEL"), QStringLiteral("Cancel"));
    QCoreApplication::removeTranslator(&catalogue);
}

} // namespace
