#pragma once

// The first and the last page of the classic device setting dialog: the
// main page (page 0), which names what the detection covers and carries
// the "Advanced" link and the band-width entry, and the report page
// (page 6), which shows the guided detection's verdict and stores it.
//
// Threads: GUI thread only.

#include "device_setting/classic/DeviceSettingPageBase.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QVector>

class QFrame;
class QLabel;
class QMovie;
class QPushButton;
enum eQuickDebugType : int;

class DeviceSettingMainPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingMainPage(QObject* parent);
    void InitUI(bool bandwidthEnabled);
    void OnShowPage() override;
    void SetInspectionMode() { m_inspection = true; }
    // The last measured band width (kbit/s; -1: none) for the entry's label.
    void SetLastBandWidth(int kbps);
    // The animated tip's place beside the band-width button.
    void PlaceBandwidthTip();
    void SetBandwidthEnabled(bool enabled) { m_bandwidthEnabled = enabled; }

    QPushButton* StartButton() const { return m_startButton; }
    QPushButton* AdvancedButton() const { return m_advancedButton; }
    QPushButton* BandwidthTipButton() const { return m_bandwidthTipButton; }
    QPushButton* BandwidthButton() const { return m_bandwidthButton; }
    QLabel* BandwidthLabel() const { return m_bandwidthLabel; }
    QLabel* AnimationCaption() const { return m_captions.value(3); }
    const QVector<QLabel*>& DeviceIcons() const { return m_deviceIcons; }

signals:
    void ChangeParentBkColor(QColor color_bk);
    void BandWidthDetect();

private:
    QVector<QWidget*> m_shown;
    bool m_inspection = false;
    QFrame* m_background = nullptr;
    QList<QLabel*> m_captions;
    QVector<QLabel*> m_deviceIcons;
    QLabel* m_tip = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_advancedButton = nullptr;
    QPushButton* m_bandwidthTipButton = nullptr;
    QMovie* m_bandwidthMovie = nullptr;
    QPushButton* m_bandwidthButton = nullptr;
    bool m_hasBandwidthValue = false;
    QLabel* m_bandwidthLabel = nullptr;
    bool m_bandwidthEnabled = false;
};

class DeviceSettingReportPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingReportPage(QObject* parent);
    void SetGuideFlowResult(const QString& resultContent, int animVideoResult);
    void OnShowPage() override;
    void HideAllWidgets();
    void SetMoreDevicesAvailable(bool more) { m_moreDevices = more; }
    bool MoreDevicesAvailable() const { return m_moreDevices; }
    // Hides the "Check" link for good.
    void SetCheckLinkAllowed(bool allowed) { m_checkAllowed = allowed; }

    bool ResultOk() const { return m_resultOk; }
    QLabel* Icon(int kind) const { return m_icons.value(kind); }
    QLabel* ResultText() const { return m_resultText; }
    QPushButton* ResultButton() const { return m_resultButton; }
    QLabel* MoreDevicesText() const { return m_moreText; }
    QPushButton* CheckButton() const { return m_checkButton; }

    // The one verdict of a guided detection's result list, used by the
    // detecting page, the dialog's stored statuses and this page alike: what
    // each kind's icon shows (1 pass, 0 fail; kinds 1 to 3, only those the
    // list names) and whether the whole run passed. Not a JSON array, or a
    // kind 1 to 3 without status 1: failed.
    struct Verdict
    {
        bool passed = true;
        QMap<int, int> icons;
    };
    static Verdict Judge(const QString& resultContent);

signals:
    void ChangeParentBkColor(QColor color_bk);
    void GotoAdvancedTest();
    void ReportResult(bool result_ok);
    void SetDetectResult(eQuickDebugType type, int status);

private:
    void InitUI();
    void SetIconState(int kind, int state);

    QList<int> m_kinds{1, 2, 3, 4};
    QFrame* m_background = nullptr;
    QMap<int, QLabel*> m_icons;
    QList<QLabel*> m_lines;
    QLabel* m_resultIcon = nullptr;
    QLabel* m_resultText = nullptr;
    QPushButton* m_resultButton = nullptr;
    bool m_resultOk = false;
    QLabel* m_moreText = nullptr;
    QPushButton* m_checkButton = nullptr;
    Verdict m_verdict{false, {}};
    int m_animResult = -1;
    bool m_moreDevices = false;
    bool m_checkAllowed = true;
};
