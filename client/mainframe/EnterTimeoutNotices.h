#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>

// Tells the user that entering a class timed out, and logs it as a class event.
//
// Threads: GUI thread only.
class EnterTimeoutNotices : public QObject
{
    Q_OBJECT
public:
    // Every hook may be empty.
    struct Effects
    {
        // A toast with a close button at the top of the screen.
        std::function<void(const QString& text)> showTopCloseToast;
        std::function<void(int event, int action, quint64 operatorUid, quint64 courseId, int courseStyle)>
            eventLog;
    };

    // Listens on the bus for as long as it lives.
    explicit EnterTimeoutNotices(Effects effects, QObject* parent = nullptr);
    // The program's toast; the event log is the window's (MainFrameParts).
    static std::function<void(const QString& text)> TopCloseToast();
    ~EnterTimeoutNotices() override;

public slots:
    void OnEnterRoomTimeout(unsigned long dwErr);
    void OnSvcEnterClassTimeout(unsigned long dwErr);

private:
    void ConnectBus(bool connectSignals);
    void Notice(const QString& text, int event);

    Effects m_effects;
};
