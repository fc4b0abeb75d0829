#pragma once

#include "common/QZExport.h"

#include <QDialog>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class QHBoxLayout;
class QPushButton;

// Title-text-buttons boxes over a dimmed parent. Answers are button
// numbers: 1 for the first button, 2 for the second, 0 when a modal box is
// closed without a button. GUI thread only; the modal forms run their box
// through the one guard of boxes (widgets/RoomBox.h). Room code makes the
// box with a Make function and runs it itself with RunRoomBox(owner, box).
class QZ_API IMaskMessageBox
{
public:
    // Non-modal: returns at once; a click arrives as a call of the slot
    // OnClickMaskMessageBoxButtonSlot(int id, int button) on the receiver.
    static void CreateMaskMessageBox(QWidget* receiver, int id, QString title, QString text, QString button1,
                                     QString button2, bool highlightFirst, QWidget* parent);
    static int CreateModalMaskMessageBox(QString title, QString text, QString button1, QString button2,
                                         bool highlightFirst, QWidget* parent);
    // Answers 1 by itself when the countdown runs out. The countdown line is
    // the text with %1 replaced by the seconds left when the text holds a
    // %1, else "<seconds>s <text>".
    static int CreateTimerModalMaskMessageBox(QString title, QString text, QString button1, QString button2,
                                              bool highlightFirst, int seconds, QWidget* parent);
    // The text is text1 followed by text2; `pattern` says whether it holds the %1.
    static int CreateTimerModalMaskMessageBox(QString title, QString text1, QString text2, QString button1,
                                              QString button2, bool highlightFirst, int seconds, bool pattern,
                                              QWidget* parent);

    // The modal boxes above, made but not run: for RunRoomBox, which owns
    // them (exec() answers the button).
    static QDialog* MakeModalMaskMessageBox(QString title, QString text, QString button1, QString button2,
                                            bool highlightFirst, QWidget* parent);
    static QDialog* MakeTimerModalMaskMessageBox(QString title, QString text1, QString text2, QString button1,
                                                 QString button2, bool highlightFirst, int seconds,
                                                 bool pattern, QWidget* parent);

private:
    IMaskMessageBox() {}
    ~IMaskMessageBox() {}
    IMaskMessageBox(const IMaskMessageBox&) = delete;
    IMaskMessageBox& operator=(const IMaskMessageBox&) = delete;
};

namespace maskbox_detail {
// Style sheet of a mask box button (primary: orange, secondary: white).
enum class ButtonStyle
{
    Primary = 1,
    Secondary = 2
};
QZ_API QString ButtonStyleSheet(const QString& objectName, ButtonStyle style);
// The countdown line.
QZ_API QString CountdownLine(const QString& text, int seconds, bool pattern);
} // namespace maskbox_detail

class QZ_API MaskMessageBox : public QWidget
{
    Q_OBJECT
    friend class IMaskMessageBox;

public:
    ~MaskMessageBox() override;
    int Id() const { return m_id; }

signals:
    void OnClickMaskMessageBoxButtonSignal(int id, int button);

protected:
    MaskMessageBox(int id, QWidget* parent);
    void InitMessageBox(QWidget* receiver, QString title, QString text, QString button1, QString button2,
                        bool highlightFirst);
    void UnInitMessageBox();
    void UpdateMessageBoxPos();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void OnClickButtonSlot1();
    void OnClickButtonSlot2();

private:
    void Answer(int button);

    int m_id = 0;
    QWidget* m_messageWidget = nullptr;
};

class QZ_API ModalMaskMessageBox : public QDialog
{
    Q_OBJECT
    friend class IMaskMessageBox;

public:
    ~ModalMaskMessageBox() override;
    int GetResult() const { return m_result; }

protected:
    explicit ModalMaskMessageBox(QWidget* parent);
    virtual void InitMessageBox(QString title, QString text, QString button1, QString button2,
                                bool highlightFirst);
    virtual void UpdateMessageBoxPos();
    void UnInitMessageBox();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QWidget* m_messageWidget = nullptr;
    int m_result = 0;

private slots:
    void OnClickButtonSlot1();
    void OnClickButtonSlot2();
};

class QZ_API TimerModalMaskMessageBox : public ModalMaskMessageBox
{
    Q_OBJECT
    friend class IMaskMessageBox;

public:
    int SecondsLeft() const { return m_secondsLeft; }

protected:
    TimerModalMaskMessageBox(int seconds, bool pattern, QWidget* parent);
    void InitMessageBox(QString title, QString text, QString button1, QString button2,
                        bool highlightFirst) override;
    void UpdateMessageBoxPos() override;
    void StartCountdown();

protected slots:
    void slotTimeOut();

private:
    void ShowCountdown();

    int m_secondsLeft = 0;
    QTimer* m_timer = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QString m_countdownText;
    bool m_pattern = false;
};
