#pragma once

#include <QDBusConnection>
#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qzreport {

// The small corner window shown when the main program closes with uploads
// pending: it asks the user not to switch off and offers to switch the
// computer off once the uploads are done (after a delay, with a countdown).
//
// Threads: the GUI thread. The worker reports the end of the uploads with
// UploadsFinished; Closed tells it the window has gone.
class CTipWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultDelayMs = 900000;
    // Intervals of the countdown, the switch-off check and the closing of
    // the finished message.
    struct Timing
    {
        int countdownMs = 1000;
        int armedCheckMs = 10000;
        int finishedCloseMs = 10000;
    };
    static void SetTiming(const Timing& timing);
    // The bus of logind's PowerOff (the system bus unless set).
    static void SetShutdownBus(const QDBusConnection& bus);
    // The countdown's start value, once per process.
    static int& CountdownCounter();

    explicit CTipWindow(int pendingCount, QWidget* parent = nullptr);

    void PlaceAtWorkAreaCorner(bool show);
    void UploadsFinished();
    // logind's PowerOff; false when the call fails.
    static bool ShutdownComputer(const QString& message = QString());

    bool IsFinished() const { return m_finished; }
    bool IsArmed() const { return m_armed; }

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnClick(QPushButton* button);
    void ShowUploadFinished();
    void ShowShutdownCountdown();
    void OnCountdownTick();
    void OnArmedCheck();
    void CloseWindow();

    int m_pendingCount = 0;
    QPushButton* m_closeBtn = nullptr;
    QLabel* m_tipInfo = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QCheckBox* m_autoTurnOff = nullptr;
    QLabel* m_logo = nullptr;
    QWidget* m_hInfo = nullptr;
    QWidget* m_hOption = nullptr;
    QTimer m_countdownTimer; // 100
    QTimer m_armedTimer;     // 101
    QTimer m_finishedTimer;  // 102
    qint64 m_deadlineMs = 0;
    bool m_finished = false;
    bool m_armed = false;
    bool m_closing = false;
    bool m_closed = false;
};

} // namespace qzreport
