#pragma once

#include <QObject>
#include <QString>

// The process-wide object through which any part of the main program asks
// the main window for its loading state, a toast, a sign-out or a
// main-window message, without holding the window. It only raises signals.
//
// Threads: GUI thread; the main window connects with automatic connections,
// so each slot has run when an operation returns.
class MainUIOperation : public QObject
{
    Q_OBJECT
public:
    static MainUIOperation* GetInstance();

    void ShowLoadingStatus() { emit ShowLoadingStatusSignal(); }
    void HideLoadingStatus(int intervalMs) { emit HideLoadingStatusSignal(intervalMs); }
    void ShowToastMessage(const QString& text, int timeMs) { emit ShowToastMessageSignal(text, timeMs); }
    void SetLoadingTokoEnable(bool enable) { emit SetLoadingTokoEnableSignal(enable); }
    void LogoutUser() { emit LogoutUserSignal(); }
    void NoticeMainMessage(const QString& text) { emit SignalNoticeMainMessage(text); }
    void NoticeMainMessageForceClose(const QString& text) { emit SignalNoticeMainMessageForceClose(text); }

signals:
    void ShowLoadingStatusSignal();
    void HideLoadingStatusSignal(int intervalMs);
    void ShowToastMessageSignal(QString qs_message, int time_ms);
    void SetLoadingTokoEnableSignal(bool enable);
    void LogoutUserSignal();
    void SignalNoticeMainMessage(QString qs_message);
    void SignalNoticeMainMessageForceClose(QString qs_message);

private:
    MainUIOperation() = default;
};
