#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;

// The classroom's styled message box: a full-screen dimmer with a white
// card holding an optional title and icon, the text and one or two pill
// buttons; the right button may count down and accept the box when it runs
// out. exec gives 1 for the right button and the finished countdown, 0 for
// the left one.
//
// exec runs a nested event loop; it also ends (0) when the room window goes
// meanwhile, and a caller checks a QPointer to itself before touching its
// members afterwards.
//
// Threads: GUI thread.
class QZUIROOM_API MessageDialog : public QDialog
{
    Q_OBJECT
public:
    MessageDialog(const QString& text, QWidget* parent, const QString& title, const QString& leftText,
                  const QString& rightText, int cardHeight, bool countdown, int seconds);
    ~MessageDialog() override;

    void setIcon(const QString& path);
    void setLeftButtonTextColor(const QString& color);

    QPushButton* leftButton() const { return m_leftButton; }
    QPushButton* rightButton() const { return m_rightButton; }

signals:
    void sigLeftClicked();
    void sigRightClicked();
    void sigTimerout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onCountdownTimeout();

private:
    QWidget* m_card = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QPushButton* m_leftButton = nullptr;
    QPushButton* m_rightButton = nullptr;
    int m_cardHeight = 0;
    QTimer* m_countdownTimer = nullptr;
    int m_countdownSeconds = 0;
    bool m_countdownEnabled = false;
    QString m_rightText;
};
