#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomWidgets.h"
#include "widgets/ScaledImageWidget.h"

#include <QMap>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QWidget>

class ImageColorButton;
class QLabel;
class QListWidget;
class QPushButton;
class QFrame;
class QTimer;

// The widgets of the room's intellisense hints: a value ring with its
// caption, one line of the monitor's tip list, the status button of the
// caption bar and the monitor window that opens under it. The intellisense
// view creates, feeds and places them; they answer only through their
// signals.
//
// Threads: GUI thread only.

// One measurement as a ring with a caption: a percentage (green up to 40,
// orange up to 80, red above) or a delay in milliseconds (green up to 100,
// orange up to 400, red above).
class QZUIROOM_API IntellisenseRingWidget : public QWidget
{
    Q_OBJECT
public:
    enum class Kind : int
    {
        Percent = 1,
        DelayMs = 2,
    };

    IntellisenseRingWidget(QWidget* parent, Kind kind);
    void SetValue(double value);
    void SetCaption(const QString& text);
    void SetFormat(const QString& format);
    void SetFontPixelSize(int pixels);

    RingWidget* Ring() const { return m_pRing; }
    QLabel* Caption() const { return m_pCaption; }
    double Value() const { return m_dValue; }

private:
    RingWidget* m_pRing = nullptr;
    QLabel* m_pCaption = nullptr;
    double m_dValue = 0.0;
    QMap<int, QColor> m_mapColorStops;
};

// One line of the monitor's tip list: a sentence about one device problem
// and, for an unstable network, a reconnect action.
class QZUIROOM_API IntellisenseTipItem : public QWidget
{
    Q_OBJECT
public:
    explicit IntellisenseTipItem(QWidget* parent = nullptr);
    // Kinds 0 camera, 1 microphone, 2 speaker, 3 CPU, 4 memory, 5 network.
    void SetTip(int kind, int level);
    void SetContent(const QString& text, bool showOperate, const QString& operateText);
    void SetSpliterVisible(bool visible);

    QString TipText() const;
    bool OperateShown() const;
    bool SpliterShown() const;

signals:
    void signalOperate();

private:
    QLabel* m_pTip = nullptr;
    QPushButton* m_pOperate = nullptr;
    QFrame* m_pSpliter = nullptr;
};

// The 24 x 24 status button of the caption bar: loading (0), normal (1), a
// warning (2) that falls back to the error face (3) after 3 s.
class QZUIROOM_API IntellisenseWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int state READ GetState)
    Q_PROPERTY(int warnings READ WarningCount)
public:
    enum State : int
    {
        Loading = 0,
        Normal = 1,
        Warning = 2,
        Error = 3,
    };

    explicit IntellisenseWidget(QWidget* parent = nullptr);
    void SetState(int state);
    int GetState() const { return m_nState; }
    // How many times the warning face was set (tests read it; the face
    // itself lasts only 3 s).
    int WarningCount() const { return m_warnings; }
    QTimer* WarningTimer() const { return m_pWarningTimer; }
    QWidget* ShownFace() const;

signals:
    void signalClicked();
    void signalHoverLeave();

public slots:
    void slotTimeOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowOnly(QWidget* face);

    QLabel* m_pLoading = nullptr;
    ImageColorButton* m_pNormal = nullptr;
    ImageColorButton* m_pError = nullptr;
    QLabel* m_pWarning = nullptr;
    bool m_bWarningPressed = false;
    QTimer* m_pWarningTimer = nullptr;
    int m_nState = Loading;
    int m_warnings = 0;
};

// The floating panel under the status button: four rings (CPU, memory,
// delay, loss) and a list of what is wrong with the user's devices.
class QZUIROOM_API AVMonitorMultiVideoWnd : public ScaledImageWidget
{
    Q_OBJECT
    Q_PROPERTY(int cpu READ Cpu)
    Q_PROPERTY(int memory READ Memory)
    Q_PROPERTY(int delay READ Delay)
    Q_PROPERTY(int loss READ Loss)
    Q_PROPERTY(QStringList tips READ TipTexts)
public:
    AVMonitorMultiVideoWnd(bool showCameraClosedTip, const QString& background, QWidget* parent);

    void SetCpuValue(int percent);
    void SetMemValue(int percent);
    void SetDelayValue(int ms);
    void SetLossValue(int percent);
    void SetDeviceState(int type, int state, int subState);
    void ResetDeviceStates();
    void MoveAnchoredAt(const QPoint& globalPoint);
    void UpdateTips();

    int Cpu() const { return m_nCpu; }
    int Memory() const { return m_nMem; }
    int Delay() const { return m_nDelay; }
    int Loss() const { return m_nLoss; }
    QStringList TipTexts() const;
    QListWidget* TipList() const { return m_pTipList; }
    IntellisenseRingWidget* CpuRing() const { return m_pCpuRing; }
    IntellisenseRingWidget* MemRing() const { return m_pMemRing; }
    IntellisenseRingWidget* DelayRing() const { return m_pDelayRing; }
    IntellisenseRingWidget* LossRing() const { return m_pLossRing; }
    // The height UpdateTips computed before the layout adjusted it.
    int ComputedHeight() const { return m_computedHeight; }

signals:
    void signalNetworReconnect();

private:
    void SetupUi();
    void AddTip(int kind, int level);

    IntellisenseRingWidget* m_pCpuRing = nullptr;
    IntellisenseRingWidget* m_pMemRing = nullptr;
    IntellisenseRingWidget* m_pDelayRing = nullptr;
    IntellisenseRingWidget* m_pLossRing = nullptr;
    QListWidget* m_pTipList = nullptr;
    QMap<int, QPair<int, int>> m_mapDeviceState;
    bool m_bShowCameraClosedTip = false;
    int m_nCpu = 0;
    int m_nMem = 0;
    int m_nDelay = 0;
    int m_nLoss = 0;
    int m_computedHeight = 0;
};
