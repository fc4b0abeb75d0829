#pragma once

#include "bus/ServiceTypes.h"
#include "widgets/ImageColorButton.h"

#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class ImageCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTimer;
class VolumePulse;

// The student's floating hand-up button in the bottom-right corner of the
// whiteboard zone. A press raises the hand for 10 seconds (a countdown
// bubble over the button), after which the hand goes down by itself; a
// press while on the wall only shows a notice for 3 seconds.
//
// Threads: GUI thread.
class HandupStudentWidget1VN : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 88;
    static constexpr int kWideWidth = 124;
    static constexpr int kHeight = 87;
    static constexpr int kButtonSize = 56;
    static constexpr int kBottomGap = 142;
    static constexpr int kCountdownSeconds = 10;
    static constexpr int kTickMs = 1000;
    static constexpr int kNoticeMs = 3000;

    HandupStudentWidget1VN(QWidget* parent, USERID uid);
    ~HandupStudentWidget1VN() override;

    void SetOnMic(bool onMic);
    bool IsOnMic() const { return m_onMic; }
    int RemainingSeconds() const { return m_remaining; }
    QString CountdownText() const { return m_countdownText; }
    // The bubble's text: the label, then the seconds, apart by a space after
    // a word of letters ("Hands Up 8s"), straight after a script without
    // spaces ("举手中8s").
    static QString CountdownFor(const QString& label, int seconds);
    QString NoticeText() const { return m_noticeText; }
    ImageColorButton* Button() const { return m_button; }
    QTimer* CountdownTimer() const { return m_countdown; }
    QTimer* NoticeTimer() const { return m_notice; }
    // What the widget covers of the board: the button's round picture and
    // the bubble while it shows. The widget is cut to it (its window has no
    // background of its own to show around it without a compositor).
    QRegion Shape() const;

signals:
    void signalStudentHandUp(USERID id, bool bUp);

public slots:
    // Public so a test can tick without waiting.
    void OnClickHandupSlot(bool bUp);
    void OnTimeOutSlot();
    void OnTimeOutNoticeSlot();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();
    void UpdateShape();
    QString Countdown(int seconds) const;

    ImageColorButton* m_button = nullptr;
    QTimer* m_countdown = nullptr;
    QTimer* m_notice = nullptr;
    int m_remaining = 0;
    USERID m_uid = 0;
    QString m_countdownText;
    QString m_noticeText;
    bool m_onMic = false;
    int m_width = kNarrowWidth;
};

// One row of the student's on-wall list: volume bar, name, "me" mark.
class StudentHandUpItemWidget : public QWidget
{
    Q_OBJECT
public:
    StudentHandUpItemWidget(USERID uid, const QString& name, QWidget* parent);

    void ShowMeMark();
    void SetVolume(int volume);
    bool IsMeShown() const;
    QString Name() const { return m_name; }
    VolumePulse* Volume() const { return m_volume; }

private:
    USERID m_uid = 0;
    QString m_name;
    VolumePulse* m_volume = nullptr;
    QLabel* m_me = nullptr;
};

// The strip of members on the wall over the top of the student's chat
// page; a toast and the "me" mark when the own user joins it.
class StudentHandUpListWidget : public QWidget
{
    Q_OBJECT
    // Read by the two-client tests through the client's control socket.
    Q_PROPERTY(QStringList names READ Names)
    Q_PROPERTY(bool meShown READ IsMeShown)
public:
    static constexpr int kWidth = 280;
    static constexpr int kRowHeight = 32;

    StudentHandUpListWidget(USERID ownUid, QWidget* parent);

    void UpdateOnMicList(QSharedPointer<IQZRemoteUserList> talking);
    void UpdateVolume(USERID uid, int volume);
    // Row widgets in list order (tests).
    QList<StudentHandUpItemWidget*> Rows() const;
    QListWidget* List() const { return m_list; }
    int Count() const { return m_count; }
    QStringList Names() const;
    bool IsMeShown() const;

private:
    StudentHandUpItemWidget* RowOf(USERID uid) const;

    QListWidget* m_list = nullptr;
    QMap<USERID, QListWidgetItem*> m_rows;
    USERID m_ownUid = 0;
    QPointer<QWidget> m_parent;
    int m_count = 0;
};

// The teacher's hand button: it blinks (the pressed and the disabled frame
// in turn, once a second) while hands are raised.
class HandupTeacherButton : public ImageColorButton
{
    Q_OBJECT
public:
    HandupTeacherButton(const QString& pathA, const QRect& sourceA, const QString& pathB,
                        const QRect& sourceB, QWidget* parent);

    void StartBlink();
    void StopBlink();
    int BlinkState() const { return m_blink; }
    QTimer* BlinkTimer() const { return m_timer; }

public slots:
    void OnBlinkTick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_blink = 0;
    // Read when a blink frame is drawn: most rooms never blink.
    QString m_pathA;
    QRect m_sourceA;
    QString m_pathB;
    QRect m_sourceB;
};

// The teacher's bar under the own video: members on the wall, raised
// hands, and the hand button that opens the hand-up window.
class HandupTeacherWidget : public QWidget
{
    Q_OBJECT
    // Read by the two-client tests through the client's control socket.
    Q_PROPERTY(int onMicCount READ OnMicCount)
    Q_PROPERTY(int handUpCount READ HandUpCount)
    Q_PROPERTY(bool blinking READ IsBlinking)
public:
    static constexpr int kHeight = 40;

    explicit HandupTeacherWidget(QWidget* parent);

    HandupTeacherButton* Button() const { return m_button; }
    int OnMicCount() const { return m_onMic; }
    int HandUpCount() const { return m_handUp; }
    bool IsBlinking() const { return m_button && m_button->BlinkState() != 0; }

signals:
    void signalShowHandupWidget();

public slots:
    void OnClickHandupSlot();
    void OnHandupOnMicCountChangeSlot(int i_on_mic_count, int i_handup_count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HandupTeacherButton* m_button = nullptr;
    int m_buttonX = 0;
    int m_onMic = 0;
    int m_handUp = 0;
};

// One row of the teacher's hand-up window: a raised hand (hand icon) or a
// member on the wall (volume bar); the box puts the member on the wall or
// takes the member off.
class TeacherHandUpItemWidget : public QWidget
{
    Q_OBJECT
public:
    TeacherHandUpItemWidget(USERID uid, const QString& name, bool onMic, QWidget* parent);
    ~TeacherHandUpItemWidget() override;

    USERID Uid() const { return m_uid; }
    QString Name() const { return m_name; }
    bool IsOnMicRow() const { return m_onMic; }
    ImageCheckBox* Box() const { return m_box; }
    VolumePulse* Volume() const { return m_volume; }

signals:
    void signalOnMicStateChange(USERID id, QString name, bool bOnMic);

public slots:
    void slotOnMicStateChange(bool bOnMic);
    void OnAudioData(USERID uid, int volume, int nActive);

private:
    USERID m_uid = 0;
    QString m_name;
    bool m_onMic = false;
    VolumePulse* m_volume = nullptr;
    ImageCheckBox* m_box = nullptr;
};

// The teacher's hand-up window: raised hands and members on the wall, in
// order of arrival; dragged by its title strip.
class TeacherHandUpListWidget : public QWidget
{
    Q_OBJECT
    // Read by the two-client tests through the client's control socket.
    Q_PROPERTY(QStringList names READ Names)
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 280;
    static constexpr int kTitleStrip = 40;

    TeacherHandUpListWidget(bool assistant, QWidget* parent);

    void UpdateHandUpList(QSharedPointer<IQZRemoteUserList> handUp);
    void UpdateOnMicList(QSharedPointer<IQZRemoteUserList> talking);
    QList<TeacherHandUpItemWidget*> Rows() const;
    // The rows' names, in list order.
    QStringList Names() const;
    QListWidget* List() const { return m_list; }
    // Shown while no hand is up and nobody is on the wall: why the window is
    // empty (a raised hand goes down by itself after its seconds).
    QLabel* EmptyHint() const { return m_emptyHint; }
    // A hand-up row's name: the name, or "name (times on the wall)".
    static QString RowName(const QString& name, bool beenOnMic, int times);

signals:
    void signalHandUpStateChange(USERID id, QString name, bool bOnMic);
    void signalOffWall(USERID id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QListWidgetItem* AddRow(TeacherHandUpItemWidget* row);
    void RemoveRow(QListWidgetItem* item);
    void UpdateEmptyHint();

    QListWidget* m_list = nullptr;
    QLabel* m_emptyHint = nullptr;
    QMap<USERID, QListWidgetItem*> m_handUpRows;
    QMap<USERID, QListWidgetItem*> m_onMicRows;
    bool m_assistant = false;
    bool m_dragging = false;
    QPoint m_lastPos;
};
