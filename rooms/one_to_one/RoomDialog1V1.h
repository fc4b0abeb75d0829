#pragma once

#include "SwitchPageCom.h"
#include "room_ui/RoomDialogBase.h"

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>

class ImageColorWidget;
class QQuickView;
class QStackedWidget;
class VideoPreviewWidget;

// The one-to-one classroom window. The right frame holds a column of three
// media tiles ("above_mediawindow", "middle_mediawindow",
// "blow_mediawindow") over a zone with the consultant's container and the
// chat; a teacher's zone switches between an information page and the chat
// page, and on the information page another member's message pops a
// floating bubble for three seconds. A teacher closing the room during the
// class is warned about leaving early. After a recorded demo class the
// recording's preview (a window of its own, owned and deleted by the dialog)
// shows it for re-recording or upload; a finished upload closes the room.
//
// Threads: GUI thread.
class RoomDialog1V1 : public RoomDialogBase
{
    Q_OBJECT
public:
    // Seconds on the course times' scale.
    using Clock = std::function<qint64()>;
    static constexpr int kBubbleMs = 3000;
    static constexpr qint64 kLastMinutesSec = 300;

    RoomDialog1V1(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent);
    ~RoomDialog1V1() override;

    void OnRecOtherChatMsg(const bool& show, const QString& text) override;
    bool CheckLeaveClass() override;
    void ShowPreviewWidget() override;
    int GetRightFrameWidth() override;
    QRect GetRightFrameRect() const;

    // The bubble's text of a message: a translated one loses its original
    // (span elements) and the blank lines left behind.
    static QString BubbleText(const QString& text);

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    SwitchPageCom* PageSwitch() const { return m_pageSwitch; }
    QStackedWidget* PageStack() const { return m_pageStack; }
    QQuickView* Bubble() const { return m_bubble; }
    VideoPreviewWidget* Preview() const { return m_preview; }
    // "<recording folder>/<class id>/<class id>.mp4".
    QString RecordingPath() const;
    void SetBubbleMs(int ms) { m_bubbleMs = ms; }

public slots:
    void onMessageClicked(QString str);
    void onDeleteVideoClicked();
    void onReRecordClicked();
    void onUploadCompleted(bool success, QString message);
    void onExistRoom();
    void onStartUpload();

protected:
    // 1 leave, 2 stay, 0 closed (tests answer for the user).
    virtual int ShowLeaveClassBox();
    void showEvent(QShowEvent* event) override;

private:
    void InitControl();
    void InitRightFrame();
    // The row under the chat; with a chat, the student's switch that folds
    // it.
    QWidget* MakeChatTools(QWidget* parent, QWidget* foldableChat);
    void InitBubble();
    void InitPreview();
    void OnSwitchPage(PAGE_INDEX page);
    void SwitchToChatPage();
    bool ShowLeaveClassDialog();
    void WriteClassEvent(int event, int action);
    qint64 Now() const;

    ImageColorWidget* m_mediaColumn = nullptr;
    ImageColorWidget* m_otherZone = nullptr;
    SwitchPageCom* m_pageSwitch = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QQuickView* m_bubble = nullptr;
    VideoPreviewWidget* m_preview = nullptr;
    QPointer<QWidget> m_quickToSay;
    Clock m_clock;
    int m_bubbleMs = kBubbleMs;
};
