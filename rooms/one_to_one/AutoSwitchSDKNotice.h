#pragma once

#include <QString>
#include <QWidget>

class ImageColorButton;
class QTimer;

// The small floating notice that offers the teacher to reconnect the media
// engine: a message, "Ignore" and "Reconnect", and a countdown after which
// it answers by itself as ignored. It only reports the answer; its owner
// decides and closes it, which deletes it.
//
// Threads: GUI thread.
class AutoSwitchSDKNotice : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString countdownText READ CountdownText)
    Q_PROPERTY(QString messageText READ MessageText)
public:
    // The answers SignalFinishedNotice carries.
    enum Answer : int
    {
        TimedOut = 0,
        Reconnect = 1,
        Ignore = 2,
    };

    AutoSwitchSDKNotice(int totalSeconds, QString text, bool b_student_need, QWidget* parent);

    QString CountdownText() const { return m_countdown; }
    QString MessageText() const { return m_text; }
    ImageColorButton* IgnoreButton() const { return m_ignore; }
    ImageColorButton* ReconnectButton() const { return m_reconnect; }
    QTimer* Timer() const { return m_timer; }

signals:
    void SignalFinishedNotice(int code, bool b_student_need);

public slots:
    void SlotTimeOut();
    void SlotFinishedNoticeReconnect();
    void SlotFinishedNoticeIgnore();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_totalSeconds = 0;
    int m_elapsedSeconds = 0;
    QString m_text;
    QString m_countdown;
    bool m_studentNeed = false;
    ImageColorButton* m_ignore = nullptr;
    ImageColorButton* m_reconnect = nullptr;
    QTimer* m_timer = nullptr;
};
