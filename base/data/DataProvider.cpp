#include "data/DataProvider.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/IQZUserSource.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/RecordContext.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

// The records below read the session through this; always the process-wide
// provider, never a test's own.
class ProviderRecordContext final : public IRecordContext
{
public:
    bool IsStudyCenter() const override { return DataProvider::GetInstance()->IsStudyCenter(); }
    const IQZUser* CurrentUser() const override { return DataProvider::GetInstance()->GetQZUser(); }
    void SetVirBkIniKey(const QString& key) override { DataProvider::GetInstance()->SetVirBkIniKey(key); }
    void SetInstructionVisible(bool visible) override
    {
        DataProvider::GetInstance()->SetInstructionVisible(visible);
    }
};

ProviderRecordContext g_recordContext;
const bool g_recordContextInstalled = (RecordContext::Install(&g_recordContext), true);

} // namespace

DataProvider* DataProvider::GetInstance()
{
    static DataProvider instance;
    return &instance;
}

DataProvider::DataProvider()
    : m_actionKeys{{0, "CK_SXKHD"},
                   {1, "CK_ZNGZ"},
                   {2, "CK_YLTZ"},
                   {3, "CK_SXX"},
                   {4, "CK_SPZB"},
                   {5, "CK_XNBJ"},
                   {6, "CK_QCSPZB_LS"},
                   {7, "CK_AIJZ"},
                   {8, "CK_SXT"},
                   {9, "CK_MKF"},
                   {10, "CK_FDSPQ"},
                   {11, "CK_SXSPQ"},
                   {12, "CK_TZSPCK_LS"},
                   {13, "CK_FY"},
                   {14, "PG_QZ_KSLZTC"},
                   {15, "CK_QZ_KSLZTC_KSLZ"},
                   {16, "CK_QZ_JSLZ"},
                   {17, "PG_QZ_SPYL"},
                   {18, "CK_QZ_SPYL_CXLZ"},
                   {19, "CK_QZ_SPYL_TJ"},
                   {20, "PG_QZ_SPYL_TJ_SCJD"},
                   {21, "PG_QZ_SPYL_TJ_SCJD_SUCESS"},
                   {22, "CK_QZ_SPYL_TJ_SCJD_SUCESS_QR"},
                   {23, "PG_QZ_CPRLBZ"},
                   {24, "PG_QZ_CPRLBZ_QR"},
                   {25, "PG_QZ_TIMEOUT"},
                   {26, "PG_QZ_SCSB"},
                   {27, "CK_QZ_SCSB_TC"},
                   {28, "CK_QZ_SCSB_CXSC"},
                   {29, "PG_QZ_GB"},
                   {30, "CK_QZ_GB_FQ"},
                   {31, "CK_QZ_GB_TJ"}}
{
}

const IQZUser* DataProvider::GetQZUser() const
{
    IQZUserSource* source = m_userSource.load();
    return source == nullptr ? nullptr : source->GetQZUser();
}

quint64 DataProvider::GetCurrentUserID() const
{
    IQZUserSource* source = m_userSource.load();
    return source == nullptr ? 0 : source->GetCurrentUserID();
}

QSharedPointer<IQZCourse> DataProvider::getCurrentCourse() const
{
    QSharedPointer<IQZCourse> course;
    {
        std::lock_guard<std::mutex> guard(m_courseLock);
        course = m_currentCourse.toStrongRef();
    }
    if (course.isNull()) {
        QZ_LOG(LogLevel::Info, "current course is nullptr.");
    }
    return course;
}

void DataProvider::SetCurrentCourse(const QSharedPointer<IQZCourse>& course)
{
    std::lock_guard<std::mutex> guard(m_courseLock);
    m_currentCourse = course;
}

QWidget* DataProvider::GetMessageBoxParent() const
{
    if (m_canShowMainFrame && m_roomWidget == nullptr) {
        return m_mainObject;
    }
    return m_roomWidget;
}

QWidget* DataProvider::GetNoticeMsgBoxParent() const
{
    if (m_canShowMainFrame && m_roomWidget == nullptr) {
        return m_timeLabelWidget;
    }
    return m_roomWidget;
}

QScreen* DataProvider::MainObjectScreen() const
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    if (m_mainObject != nullptr && m_mainObject->screen() != nullptr) {
        return m_mainObject->screen();
    }
    return QGuiApplication::primaryScreen();
}

double DataProvider::DisplayScale(QScreen* screen) const
{
    if (screen == nullptr) {
        return 1.0;
    }
    // The effective scale is the logical DPI over 96 times the pixel ratio
    // Qt applies on top of it.
    const double ratio = screen->devicePixelRatio();
    const double dpi = screen->logicalDotsPerInchX();
    if (dpi > 0 && ratio > 0) {
        return dpi / 96.0 * ratio;
    }
    return ratio > 0 ? ratio : 1.0;
}

QSize DataProvider::GetDeviceSettingScreenResolution() const
{
    const QScreen* screen = MainObjectScreen();
    if (screen == nullptr) {
        return QSize();
    }
    const double ratio = screen->devicePixelRatio();
    return QSize(static_cast<int>(std::lround(screen->geometry().width() * ratio)),
                 static_cast<int>(std::lround(screen->geometry().height() * ratio)));
}

double DataProvider::ScaleForDisplay(double x, int width)
{
    if (x <= 0) {
        return 1.0;
    }
    if (width > 3000) {
        return 1.25;
    }
    if (width > 2000) {
        if (x <= 1.25) {
            return 1.0;
        }
        if (x < 2.125) {
            return 1.25;
        }
        return x;
    }
    if (x <= 1.25) {
        return 1.0;
    }
    if (x < 1.375) {
        return 1.25;
    }
    if (x < 2.125) {
        return 1.5;
    }
    return x;
}

int DataProvider::ScaleValue(int value, double ratio)
{
    const long scaled = std::lround(static_cast<double>(value) * ratio);
    return scaled < 1 ? 1 : static_cast<int>(scaled);
}

double DataProvider::GetDeviceSettingScaleRatio()
{
    QScreen* screen = MainObjectScreen();
    const double x = DisplayScale(screen);
    const int width = GetDeviceSettingScreenResolution().width();
    m_deviceSettingScaleRatio = 1.0 / ScaleForDisplay(x, width);
    if (!(m_deviceSettingScaleRatio > 0)) {
        m_deviceSettingScaleRatio = 1.0;
    }
    return m_deviceSettingScaleRatio;
}

double DataProvider::GetDeviceSettingScaleRatio(double factor)
{
    const double product = GetDeviceSettingScaleRatio() * factor;
    return product > 0 ? product : 1.0;
}

int DataProvider::GetDeviceSettingScaledValue(int value)
{
    return ScaleValue(value, GetDeviceSettingScaleRatio());
}

int DataProvider::GetDeviceSettingScaledValue(int value, double factor)
{
    return ScaleValue(value, GetDeviceSettingScaleRatio(factor));
}

int DataProvider::GetUserRoleFromUid(qint64 uid)
{
    // The whole byte: roles 224 and 240 would come out negative with the sign kept.
    return static_cast<int>((static_cast<quint64>(uid) >> 56) & 0xFFu);
}

void DataProvider::SetCourseTableHostList(const MainHostInfo& info)
{
    for (const MainHostInfo& entry : m_courseTableHosts) {
        if (entry.host == info.host) {
            return;
        }
    }
    m_courseTableHosts.append(info);
}

void DataProvider::ModifyCourseTableHostList(const MainHostInfo& info)
{
    for (MainHostInfo& entry : m_courseTableHosts) {
        if (entry.host == info.host) {
            entry.delay = info.delay;
            return;
        }
    }
}

void DataProvider::addUpdateCallback(void* owner, std::function<void()> callback)
{
    if (m_updateCallbacks.contains(owner)) {
        return;
    }
    m_updateCallbacks.insert(owner, std::move(callback));
}

QString DataProvider::GetIgatewayHost() const
{
    QString host;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/igateway_host"), QString(), host);
    host = host.trimmed();
    if (host.isEmpty()) {
        host = ConfigManager::GetDefaultGatewayHost();
    }
    return ConfigManager::GetUrlScheme(host) + host + "/";
}

void DataProvider::ResetAccessRulePermissions()
{
    m_accessRuleEnable = false;
    m_denoiseAllowed = false;
    m_beautyAllowed = false;
    m_krispAllowed = false;
    m_stickerAllowed = true;
    m_virtualBackgroundAllowed = false;
}
