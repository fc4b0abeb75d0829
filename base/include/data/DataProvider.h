#pragma once

#include "common/QZExport.h"
#include "data/RoomStatistics.h"

#include <QJsonObject>
#include <QMap>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWeakPointer>
#include <atomic>
#include <functional>
#include <mutex>

class IQZCourse;
class IQZUser;
class IQZUserSource;
class QScreen;
class QWidget;

// One entry of the timetable's host list.
struct QZ_API MainHostInfo
{
    QString host;
    QString name;
    int delay = 0; // milliseconds, as measured by the caller
};

// The process-wide holder of what the libraries share while the main program
// runs: the way to the signed-in user, the current course, the main and room
// windows that parent message boxes, the device-setting scale, the host list
// and the flags of the current classroom.
//
// Threads: GetInstance is safe from any thread. The plain members are written
// and read on the GUI thread without locks. The user source and the current
// course are also read from the HTTP client's workers and are guarded.
class QZ_API DataProvider
{
    friend class MainFrame;

public:
    static DataProvider* GetInstance();

    // Public so that tests can hold a fresh one; the program uses GetInstance.
    DataProvider();
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;

    // --- the signed-in user ---
    // Not owned; the signalling façade registers itself (null unregisters).
    void SetUserSource(IQZUserSource* source) { m_userSource.store(source); }
    IQZUserSource* GetUserSource() const { return m_userSource.load(); }
    // The signed-in user record, or null.
    const IQZUser* GetQZUser() const;
    // The signed-in user's id without the role byte; 0 before sign-in.
    quint64 GetCurrentUserID() const;

    // --- the current course (made by course creation) ---
    // A strong reference, or null (logged) when the course is gone.
    QSharedPointer<IQZCourse> getCurrentCourse() const;
    // Course creation makes its new record current with this; the provider
    // keeps only a weak reference.
    void SetCurrentCourse(const QSharedPointer<IQZCourse>& course);

    bool IsStudyCenter() const { return m_isStudyCenter; }
    // Set once at start-up by the student client.
    void SetStudyCenter(bool studyCenter) { m_isStudyCenter = studyCenter; }
    bool IsSupportRegionLogin() const { return m_isSupportRegionLogin; }
    // Always true in the program; tests take the other road.
    void SetSupportRegionLogin(bool supported) { m_isSupportRegionLogin = supported; }

    int GetLastClassIndex() const { return m_lastClassIndex; }
    int CreateLastClassIndex() { return ++m_lastClassIndex; }
    bool IsCloseStatus() const { return m_closeStatus; }
    bool IsCanShowMainFrame() const { return m_canShowMainFrame; }
    void SetCanShowMainFrame(bool canShow) { m_canShowMainFrame = canShow; }
    bool GetWindowMaxStatus() const { return m_windowMaximised; }
    void SetWindowMaxStatus(const bool& maximised) { m_windowMaximised = maximised; }

    QWidget* GetMainObject() const { return m_mainObject; }
    QWidget* GetRoomWidget() const { return m_roomWidget; }
    void SetRoomWidget(QWidget* widget) { m_roomWidget = widget; }
    QWidget* GetContentTopWidget() const { return m_contentTopWidget; }
    void SetTimeLabelWidget(QWidget* widget) { m_timeLabelWidget = widget; }
    // The main window while it may be shown and no room is open, else the
    // room widget (which may be null).
    QWidget* GetMessageBoxParent() const;
    // The same test, with the time label widget in place of the main window.
    QWidget* GetNoticeMsgBoxParent() const;

    double GetWindowScale() const { return m_windowScale; }
    // 1 / the scale the device-setting pages use on the main window's screen.
    double GetDeviceSettingScaleRatio();
    double GetDeviceSettingScaleRatio(double factor);
    int GetDeviceSettingScaledValue(int value);
    int GetDeviceSettingScaledValue(int value, double factor);
    // The main window's screen in device pixels; invalid without a screen.
    QSize GetDeviceSettingScreenResolution() const;

    // The device-setting scale for display scale x on a screen W device
    // pixels wide.
    static double ScaleForDisplay(double x, int width);
    // value x ratio rounded half away from zero, at least 1.
    static int ScaleValue(int value, double ratio);

    // The role style in the top byte of a uid (0 to 255).
    static int GetUserRoleFromUid(qint64 uid);

    QString GetPhpLogId() const { return m_phpLogId; }
    void SetPhpLogId(const QString& id) { m_phpLogId = id; }
    QJsonObject GetRulesInfo() const { return m_rulesInfo; }
    void SetRulesInfo(const QJsonObject& info) { m_rulesInfo = info; }
    QJsonObject GetLastScore() const { return m_lastScore; }
    void SetLastScore(const QJsonObject& score) { m_lastScore = score; }

    void SetCourseTableHostList(const MainHostInfo& info);
    void ModifyCourseTableHostList(const MainHostInfo& info);
    QVector<MainHostInfo> GetCourseTableHostList() const { return m_courseTableHosts; }
    void ClearCourseTableHostList() { m_courseTableHosts.clear(); }

    // Keeps the first callback of each owner; nothing calls them.
    void addUpdateCallback(void* owner, std::function<void()> callback);

    // "https://" (or the test scheme), the gateway host and "/".
    QString GetIgatewayHost() const;

    // --- room settings and access rules ---
    void SetBrowserCallClient(const bool& value) { m_browserCallClient = value; }
    bool GetBrowserCallClient() const { return m_browserCallClient; }
    void SetVirBkIniKey(const QString& key) { m_virBkIniKey = key; }
    QString GetVirBkIniKey() const { return m_virBkIniKey; }
    void SetInstructionVisible(const bool& visible) { m_instructionVisible = visible; }
    bool GetInstructionVisible() const { return m_instructionVisible; }
    void SetAiNosieUIVisible(const bool& visible) { m_aiNoiseUiVisible = visible; }
    bool IsVisibleAiNosieUI() const { return m_aiNoiseUiVisible; }
    void SetVirtualBtnVisible(const bool& visible) { m_virtualBtnVisible = visible; }
    bool IsVisibleVirtualBtn() const { return m_virtualBtnVisible; }
    // The action text sent with an AI-training upload; empty for an unknown key.
    QString getValueByKey(int key) const { return m_actionKeys.value(key); }

    void SetAccessRuleEnable(const bool& enable) { m_accessRuleEnable = enable; }
    bool GetAccessRuleEnable() const { return m_accessRuleEnable; }
    void SetAccessRuleDenoiseAllowed(const bool& allowed) { m_denoiseAllowed = allowed; }
    bool GetAccessRuleDenoiseAllowed() const { return m_denoiseAllowed; }
    void SetAccessRuleBeautyAllowed(const bool& allowed) { m_beautyAllowed = allowed; }
    bool GetAccessRuleBeautyAllowed() const { return m_beautyAllowed; }
    void SetAccessRuleKrispAllowed(const bool& allowed) { m_krispAllowed = allowed; }
    bool GetAccessRuleKrispAllowed() const { return m_krispAllowed; }
    void SetAccessRuleStickerAllowed(const bool& allowed) { m_stickerAllowed = allowed; }
    bool GetAccessRuleStickerAllowed() const { return m_stickerAllowed; }
    void SetAccessRuleVirtualBackgroundAllowed(const bool& allowed) { m_virtualBackgroundAllowed = allowed; }
    bool GetAccessRuleVirtualBackgroundAllowed() const { return m_virtualBackgroundAllowed; }
    // Rules off and everything but stickers forbidden.
    void ResetAccessRulePermissions();

    void SetMaxRtt(const long& rtt) { m_maxRtt = static_cast<int>(rtt); }
    int GetMaxRtt() const { return m_maxRtt; }
    void SetIsShowAutoDeviceCheck(bool show) { m_showAutoDeviceCheck = show; }
    bool IsShowAutoDeviceCheck() const { return m_showAutoDeviceCheck; }
    void SetIsRecruit(bool recruit) { m_isRecruit = recruit; }
    bool IsRecruit() const { return m_isRecruit; }
    void SetBeautyBlackListed(bool listed) { m_beautyBlackListed = listed; }
    bool IsBeautyBlackListed() const { return m_beautyBlackListed; }
    void SetAiDenoiseBlackListed(bool listed) { m_aiDenoiseBlackListed = listed; }
    bool IsAiDenoiseBlackListed() const { return m_aiDenoiseBlackListed; }
    void SetTeaGroup(const QString& group) { m_teaGroup = group; }
    QString GetTeaGroup() const { return m_teaGroup; }
    void SetRoleType(const QString& type) { m_roleType = type; }
    QString GetRoleType() const { return m_roleType; }
    void SetCountryCode(long code) { m_countryCode = static_cast<int>(code); }
    int GetCountryCode() const { return m_countryCode; }
    void SetMicOpenStatus(bool open) { m_micOpen = open; }
    bool GetMicOpenStatus() const { return m_micOpen; }
    void SetCameraOpenStatus(bool open) { m_cameraOpen = open; }
    bool GetCameraOpenStatus() const { return m_cameraOpen; }

    bool beautySwitchIsOn() const { return true; }
    void updateRoomSetting() {}

    // --- course creation ---
    // An empty course of the client's kind, made current; the caller's
    // pointer keeps it alive, the provider only a weak reference.
    QSharedPointer<IQZCourse> CreateNewCourse();

    // --- room statistics and uploads ---
    void AddTeacherInputVideoFps(int fps, qint64 time);
    int GetTeacherInputVideoFps() const;
    QMap<qint64, int> GetTeacherInputVideoFpsRecords() const;
    void ClearTeacherInputVideoFpsRecords();
    void AddTeacherInputFrameIntervalWarning(qint64 interval, qint64 time);
    QMap<qint64, qint64> GetTeacherInputFrameIntervalWarnings() const;
    void ClearTeacherInputFrameIntervalWarnings();
    void AddGuiLagAverageDelay(qint64 delay, qint64 time);
    void AddGuiLagDelayWarning(qint64 delay, qint64 time);
    QMap<qint64, qint64> GetGuiLagAverageDelays() const;
    QMap<qint64, qint64> GetGuiLagDelayWarnings() const;
    // Fetches the object-storage credentials; the reply fills them.
    void GetOssKey();
    OssConfigInfo GetOssConfigInfo() const;
    void SetScreenShotUrl(QString url);
    QString GetScreenShotUrl() const;
    void SetStartRecordTime();
    void SetEndRecordTime();
    void UploadAiTrainActionData(int actionKey, QJsonObject data);
    void UploadAiTrainVideoUrl(QString videoUrl);

    // --- classroom event reports (through the installed ClassEventLog) ---
    void dealEnterLeaveRoomReport(bool enter, bool closedByUser, EEnterRoomMode mode);
    void RecordClientStartNum(const quint64& uid);
    void RecordStartCloseRoomTime(const quint64& uid, const quint64& courseId, const int& courseStyle);
    void RecordFinishCloseRoomTime();
    void ReportSvcInfo(const int& event, const int& action, const QString& text);

private:
    // For the main window only.
    void SetMainObject(QWidget* widget) { m_mainObject = widget; }
    void SetWindowsScale(double scale) { m_windowScale = scale; }
    void SetContentTopWidget(QWidget* widget) { m_contentTopWidget = widget; }
    void SetCloseStatus(bool closing) { m_closeStatus = closing; }

    QScreen* MainObjectScreen() const;
    double DisplayScale(QScreen* screen) const;

    QWidget* m_mainObject = nullptr;
    QWidget* m_roomWidget = nullptr;
    QWidget* m_contentTopWidget = nullptr;
    QString m_phpLogId;
    bool m_isStudyCenter = false;
    int m_lastClassIndex = 0;
    bool m_closeStatus = false;
    double m_windowScale = 1.0;
    bool m_canShowMainFrame = true;
    bool m_isSupportRegionLogin = true;
    bool m_windowMaximised = false;
    QWidget* m_timeLabelWidget = nullptr;
    QVector<MainHostInfo> m_courseTableHosts;
    QMap<void*, std::function<void()>> m_updateCallbacks;
    QJsonObject m_rulesInfo;
    QJsonObject m_lastScore;
    double m_deviceSettingScaleRatio = 0.0;

    bool m_browserCallClient = false;
    QString m_virBkIniKey;
    bool m_instructionVisible = false;
    bool m_aiNoiseUiVisible = false;
    bool m_virtualBtnVisible = false;
    QMap<int, QString> m_actionKeys;
    bool m_accessRuleEnable = false;
    bool m_denoiseAllowed = true;
    bool m_beautyAllowed = true;
    bool m_krispAllowed = true;
    bool m_stickerAllowed = true;
    bool m_virtualBackgroundAllowed = true;
    int m_maxRtt = 0;
    bool m_showAutoDeviceCheck = false;
    bool m_isRecruit = false;
    bool m_beautyBlackListed = false;
    bool m_aiDenoiseBlackListed = false;
    QString m_teaGroup;
    QString m_roleType;
    int m_countryCode = 0;
    bool m_micOpen = false;
    bool m_cameraOpen = false;

    RoomStatistics m_roomStatistics;
    ClassEventReportState m_eventReports;

    std::atomic<IQZUserSource*> m_userSource{nullptr};
    mutable std::mutex m_courseLock;
    QWeakPointer<IQZCourse> m_currentCourse;
};
