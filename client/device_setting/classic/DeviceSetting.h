#pragma once

// The classic device setting dialog: a frameless modal window that walks
// the user through a guided check of speaker, microphone, camera and the
// animation against a device test room of the room service, shows the
// verdict and records it in the configuration, the detection log and the
// device report. One dialog lives for one opening (see
// ClassicDeviceCheckOpener).
//
// The dialog keeps the window, its pages and the close road; the test
// room's building, entering and leaving (DeviceTestRoom), the network tool's
// process and socket (DeviceSettingNetTool), the HTTP reports
// (DeviceSettingReports) and the configuration keys (DeviceSettingIni) are
// classes of their own beside it.
//
// Threads: GUI thread only. The room's callbacks come through the broadcast
// bus, queued onto this thread; a callback that arrives after the room was
// released finds no room and changes nothing.

#include "bus/BroadcastSignalManager.h"
#include "bus/ServiceTypes.h"
#include "device_setting/classic/DeviceDetectionLog.h"
#include "device_setting/classic/DeviceList.h"
#include "device_setting/classic/DeviceSettingDetectionPages.h"
#include "device_setting/classic/DeviceTestRoom.h"
#include "room/RoomTypes.h"

#include <QColor>
#include <QDialog>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>
#include <functional>

class IServiceQZRoom;
class IQZDevice;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class DeviceSettingMainPage;
class DeviceSettingReportPage;
class DeviceSettingQuickDetectPage;
class DeviceSettingBandWidthDetectStartPage;
class DeviceSettingBandWidthDetectingPage;
class DeviceSettingBandWidthResultPage;
class DeviceSettingNetTool;
class DeviceSettingReports;

class DeviceSetting : public QDialog
{
    Q_OBJECT
public:
    struct Options
    {
        // Builds each test room; empty: the room service's own.
        std::function<QSharedPointer<IServiceQZRoom>()> roomFactory;
        bool webPage = true;
        int leaveTimeoutMs = 20000;
        // Answers the close box instead of showing it (tests); empty: shown.
        std::function<int()> closeBoxAnswer;
        // The network tool; empty: QZNetToolDetect beside the program.
        QString netToolProgram;
        // The uid a tool answer must come from; -1: this process's own.
        qint64 netToolPeerUid = -1;
    };

    explicit DeviceSetting(QWidget* parent = nullptr);
    DeviceSetting(QWidget* parent, Options options);
    ~DeviceSetting() override;

    void ShowPage(int index);
    bool IsDeviceNormal() const;
    void SetOpenedForInspection();
    void SetDetectionLogType(int type);
    void SetDetectionLogPosition(int position) { m_log.position = position; }
    bool RestartRequested() const { return m_restartRequested; }
    void RestartDetection();

    void SaveDeviceStatus();
    void LoadDeviceStatus();
    void SaveDeviceChoice();
    void LoadDeviceChoice();
    void LoadBandWidthValue();
    void SaveBandWidthValue();
    void StartNetToolDetect();
    void StopBandWidthDetect();
    void FinishBandWidthDetect();
    // The network tool's answer: wParam 0 for a result, then the 24-byte
    // record (unused, kbit/s, upload loss, download loss, upload RTT,
    // download RTT; 32-bit each, machine order). True when handled as a
    // result (a good one or one out of range).
    bool OnNetToolAnswer(quint32 wParam, const QByteArray& record);

    // Inspection (tests, the test control).
    int CurrentPage() const { return m_currentPage; }
    int DetectionMode() const { return m_detectionMode; }
    int Status(int kind) const;
    quint64 CurrentDeviceId(int kind) const;
    DeviceItemList DeviceList(int kind) const { return m_deviceLists.value(kind); }
    const DeviceDetectionLogData& LogRecord() const { return m_log; }
    QSharedPointer<IServiceQZRoom> TestRoom() const { return m_testRoom.Room(); }
    DeviceSettingDetectingPage* DetectingPage() const { return m_detectingPage; }
    DeviceSettingReportPage* ReportPage() const { return m_reportPage; }
    DeviceSettingMainPage* MainPage() const { return m_mainPage; }
    DeviceSettingQuickDetectPage* QuickDetectPage() const { return m_quickPage; }
    DeviceSettingBandWidthDetectStartPage* BandWidthStartPage() const { return m_bandWidthStartPage; }
    DeviceSettingBandWidthDetectingPage* BandWidthDetectingPage() const { return m_bandWidthDetectingPage; }
    DeviceSettingBandWidthResultPage* BandWidthResultPage() const { return m_bandWidthResultPage; }
    bool NetToolAllowed() const { return m_netToolAllowed; }
    int MaxRate() const { return m_maxRate; }
    int BandWidthState() const { return m_bandWidthState; }
    int BandWidthValue() const { return m_bandWidthValue; }
    qint64 NetToolPid() const;
    QString NetToolReplyName() const;
    int RefusedAnswers() const;
    // The band-width permission of a user: maxRate is set from the node
    // (100 without one, 200 with one but without "MaxMbps").
    static bool NetToolPermission(int userType, const QString& teaGroup, bool studyCenter,
                                  const QJsonValue& node, int& maxRate);
    DeviceSettingConnectingPage* ConnectingPage() const { return m_connectingPage; }
    QPushButton* ReturnButton() const { return m_returnButton; }
    QPushButton* CloseButton() const { return m_closeButton; }
    QWidget* WebPage() const { return m_webPage; }
    int RoomsMade() const { return m_testRoom.RoomsMade(); }
    QString LastDetectionLogText() const { return m_lastLogText; }
    int ShowCloseMessageBox();

public slots:
    // Room callbacks (through the bus).
    void OnEnterQZRoom(unsigned long error);
    void OnLeaveQZRoom(unsigned long error);
    void OnAVSDKSwitching(ESDKSwitchMode mode, EAVSDKType type, unsigned long value);
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long result);
    void OnSessionMessage(int nType, QString from, QString content);
    void OnSpeedMonitor(SpeedMonitorEventArgsRoom record);
    void OnDeviceChanged(EDeviceType type, EDeviceDirect direction, ULONGLONG index);
    void OnEndpointEnterRoom(USERID uid);
    void OnRoomIDChanged(QString id);
    void OnAudioData(USERID uid, int level, int second);
    void OnAudioDeviceList(EDeviceDirect direction, QList<QSharedPointer<IQZDevice>> list);
    void OnVideoDeviceList(QList<QSharedPointer<IQZDevice>> list);
    void OnReconnecting(ESDKReconnectState state);

    void SetBackgroundColor(QColor color_bk);
    void InitQZRoom();
    void InitDevice();
    void UninitDevice();
    void GuideFlowResult(QString result_content, int anim_video_result);
    void SetDetectResult(eQuickDebugType type, int status);
    void OnBtnStartDetect();
    void CloseAndRestartQZ();
    void CloseByUserKickout();
    void OnBtnClose();
    void OnBtnReturn();
    void OnBtnQuickDetect();
    void CloseDeviceSettingWnd();
    void SendStringToServer(QString str);
    void OnReportResult(bool b_report_ok);
    void ReportDetectionResultData();

protected slots:
    void ReportBandWidthData(uint upload_lost_rate, uint down_lost_rate, uint upload_rtt, uint down_rtt);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitUI();
    void InitWebPage();
    void InitPages();
    void RegisterBroadcastSignal(bool connectIt);
    void CloseWnd();
    void GotoAdvancedTest();
    void UpdateDeviceList(int kind, const QList<QSharedPointer<IQZDevice>>& list);
    void ClearDeviceList(int kind);
    void StartCpuOccupancySampling();
    void SendDeviceDetectionLog(const DeviceDetectionLogData& data);
    void ReadNetToolPermission();

    Options m_options;
    quint64 m_cpuIdle0 = 0;
    quint64 m_cpuTotal0 = 0;
    qint64 m_cpuLoad = 0;
    QFrame* m_titleBar = nullptr;
    QPushButton* m_returnButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QFrame* m_contentFrame = nullptr;
    QStackedWidget* m_stack = nullptr;
    QMap<int, QWidget*> m_containers;
    QMap<int, DeviceSettingPageBase*> m_pages;
    DeviceSettingMainPage* m_mainPage = nullptr;
    DeviceSettingConnectingPage* m_connectingPage = nullptr;
    DeviceSettingDisconnectedPage* m_disconnectedPage = nullptr;
    DeviceSettingDetectingPage* m_detectingPage = nullptr;
    DeviceSettingReportPage* m_reportPage = nullptr;
    DeviceSettingQuickDetectPage* m_quickPage = nullptr;
    DeviceSettingBandWidthDetectStartPage* m_bandWidthStartPage = nullptr;
    DeviceSettingBandWidthDetectingPage* m_bandWidthDetectingPage = nullptr;
    DeviceSettingBandWidthResultPage* m_bandWidthResultPage = nullptr;
    int m_currentPage = 0;
    bool m_redetectAfterLeaving = false;
    bool m_advancedAfterLeaving = false;
    bool m_backToMainAfterLeaving = false;
    int m_speakerStatus = -1;
    int m_micStatus = -1;
    int m_cameraStatus = -1;
    int m_gpuStatus = -1;
    int m_avSdkType = 0;
    quint64 m_cameraId = 0;
    quint64 m_micId = 0;
    quint64 m_speakerId = 0;
    QString m_micText;
    QString m_speakerText;
    QString m_cameraText;
    int m_detectionMode = 0;
    DeviceTestRoom m_testRoom;
    DeviceSettingReports* m_reports = nullptr;
    QMap<int, DeviceItemList> m_deviceLists;
    bool m_netToolAllowed = false;
    bool m_netToolRead = false;
    int m_bandWidthState = 0;
    int m_maxRate = 100;
    int m_bandWidthValue = 0;
    DeviceSettingNetTool* m_netTool = nullptr;
    QTimer* m_leaveTimer = nullptr;
    QTimer* m_permissionTimer = nullptr; // the band-width entry's late strategy node
    DeviceDetectionLogData m_log;
    bool m_restartRequested = false;
    QPointer<QWidget> m_webPage;
    bool m_kickedOut = false;
    QDialog* m_closeBox = nullptr;
    int m_closeBoxResult = 0;
    bool m_closing = false;
    QString m_lastLogText;
};
