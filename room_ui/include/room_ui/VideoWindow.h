#pragma once

#include "render/RenderTargets.h"
#include "room/CaptureTypes.h"
#include "room/IRoomStateNotify.h"
#include "room/RoomTypes.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/MediaToolBarSlot.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/TemplateQZDialog.h"
#include "widgets/KeptText.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVector>
#include <atomic>
#include <mutex>

class IMediaManager;
class QLabel;
class RoomContext;

// The screen-sharing tile's member: its window paints captured frames.
constexpr quint64 kSharedWindowUid = 51110120119ull;

// What a video window shows while no video frame covers it.
enum class VideoDisplayState : int
{
    Unset = 0,       // before the first state update
    WaitStudent = 1, // the student's tile before the student's stream
    WaitTeacher = 2, // the teacher's tile before the teacher's stream
    Video = 3,       // the stream runs with video
    AudioOnly = 4,   // the stream runs without video, or nobody to wait for
};

// The window of one member's video inside a media tile. It registers a
// render target under an opaque window id of its own, which the tile's
// manager hands to the media engine; while the member's stream runs it
// takes the engine's newest frame as the target reports it and paints it. Without
// frames it paints a mode icon and a waiting or audio-only text. The
// screen-sharing tile's window (kSharedWindowUid) paints the captured
// screen frames it gets through ICaptureRender instead. The window also
// carries the drag of a video over and off the video wall, reported as
// signals.
//
// The window stays a non-native widget: the engine never draws into it,
// so showing frames never turns Qt's painting off.
//
// Threads: GUI thread, except OnCaptureFrame (the capture thread),
// onEmotionType (the notifying thread) and the render target's frame
// listener (the engine's decode thread): they keep their data under a lock
// or hand it over queued, and never call into a widget themselves.
class QZUIROOM_API VideoWindow : public ChildWindowWidgetBase,
                                 public ICaptureRender,
                                 public IRoomNotifyObserver
{
    Q_OBJECT
public:
    VideoWindow(quint64 uid, RoomContext* context, IMediaManager* owner, QWidget* parent = nullptr);
    ~VideoWindow() override;

    // A bar made by the caller, over this window from now on.
    void SetToolBar(MediaToolBarBase* toolBar);
    // The tile's bar: made over this window when first shown, told
    // meanwhile through the slot.
    MediaToolBarSlot& ToolBar() { return m_toolBar; }
    void UnInit();
    void SetUserUID(quint64 uid);
    void SetVideoMode(bool video);
    void SetStreamStarted(bool started);
    void SetSelfWindow(bool self);
    // False: the member's frames are shown; true: the mode picture is.
    void SetVideoWindowEnable(bool enable);
    void SetMoveStatus(bool floating);
    void SetWallMoveRect(const QRect& rect) { m_wallMoveRect = rect; }
    void SetWallAreas(const QRect& wall, const QRect& offWall);
    QRect GetVideoGeometry() const;
    void FloatAt(const QRect& rect);
    void DockAt(const QRect& rect);
    void AdjustSize(const QRect& rect);

    // The id the media engine draws this window's video under; never 0,
    // valid until the window is destroyed.
    QZWindowHandle GetVideoHWND() const { return m_windowId; }
    quint64 GetUID() const { return m_uid; }
    bool IsTeacherWindow() const { return m_teacherWindow; }
    MemberKind GetMemberKind() const { return m_memberKind; }
    VideoDisplayState GetDisplayState() const { return m_displayState; }
    bool IsVideoMode() const { return m_videoMode; }
    bool IsStreamStarted() const { return m_streamStarted; }
    bool IsSelfWindow() const { return m_selfWindow; }
    bool IsFloating() const { return m_floating; }
    bool IsScreenSharing() const { return m_screenSharing; }
    // True while the mode picture is shown instead of the member's frames.
    bool IsPaintingEnabled() const { return m_paintingEnabled; }
    quint64 FramesShown() const { return m_framesShown; }
    // Capture to paint, in microseconds, of the last frames painted (up to
    // 512, oldest first; frames without a capture time are left out).
    QVector<qint64> PaintDelaysUs() const;
    const QLabel* EmotionLabel() const { return m_emotionLabel; }
    // What the window says over the member's video: that its picture has
    // not come and the video is being re-synced, or, on the member's own
    // window, that no media engine works here; empty otherwise.
    QString Notice() const { return m_notice; }
    // For the member's own window: the last engine switch left it without
    // an engine (true, said over the window) or ended on one (false).
    void SetNoEngine(bool none);
    // The member's picture as the window shows it; null while it shows the
    // mode picture.
    QImage ShownPicture() const;
    // How many empty tiles' pictures are kept now: one for each size, look,
    // state and text some tile shows at the moment.
    static int KeptPlaceholderCount();

    void OnCaptureFrame(const QSharedPointer<SVideoFrame>& frame) override;
    void onEmotionType(int type) override;
    void onRemoteStreamMissing(quint64 uid) override;

signals:
    void signalLeftButtonDown(QPoint pt);
    void signalMouseMove(QPoint pt);
    void signalLeftButtonUp(QPoint pt);
    void signalVideoMoveOver(quint64 uid, QPoint globalPoint);
    void signalShowOffWallArea(bool bShow);
    void signalVideoOffWall(quint64 uid);
    // A new picture of the member came (ShownPicture).
    void signalPictureChanged();

public slots:
    void slotAdjust();
    void slotScreenSharingStatus(const bool& status);

protected:
    struct Look
    {
        QColor background;
        QColor text;
        int iconSize = 0;
        int textHeight = 0;
        QString videoIcon;
        QString audioIcon;
    };
    virtual Look GetLook() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateState();
    void UpdateFrameListener();
    void ListenForFrames(bool listen);
    // Now: the frame's wake-up, outside any paint; Later: a take that may
    // come inside another widget's work.
    enum class Paint : int
    {
        Later = 0,
        Now = 1,
    };
    void TakeFrame(Paint paint = Paint::Later);
    void PaintNotice(QPainter& painter);
    void RecordPaintDelay();
    void PaintPlaceholder(QPainter& painter);
    void LetGoOfPlaceholder();
    void AdjustOverlays();
    void ApplyToolBarRights(bool self);
    void PlaceToolBar(MediaToolBarBase* bar);
    void ShowEmotion(int type);
    QString GeometryText() const;
    bool FreeDragAllowed() const;

    VideoDisplayState m_displayState = VideoDisplayState::Unset;
    quint64 m_uid = 0;
    bool m_videoMode = false;
    bool m_streamStarted = false;
    bool m_teacherWindow = false;
    bool m_selfWindow = false;
    RoomContext* m_context = nullptr;
    MediaToolBarSlot m_toolBar;
    QPoint m_lastPressPoint;
    bool m_pressed = false;
    bool m_floating = false;
    QPointer<QWidget> m_topWindow;
    QPoint m_topWindowPos;
    QRect m_dragBounds;
    bool m_offWallShown = false;
    QRect m_wallMoveRect;
    QRect m_wallArea;
    QRect m_offWallArea;
    bool m_paintingEnabled = true;
    bool m_toolBarHiddenByMinimise = false;
    bool m_windowHiddenByMinimise = false;
    bool m_screenSharing = false;
    QPointer<IMediaManager> m_owner;
    MemberKind m_memberKind = MemberKind::Other;
    QLabel* m_emotionLabel = nullptr;
    QString m_notice;

    QZWindowHandle m_windowId = 0;
    // The target's frame listener is set.
    bool m_listening = false;
    // The newest frame taken; m_picture paints straight from its buffer.
    render::Frame m_frame;
    QImage m_picture;
    // The pictures wrapped around the target's buffers (it swaps between
    // a few): a buffer's picture is wrapped again only when it changed.
    QImage m_wrapped[2];
    int m_wrappedNext = 0;
    bool m_pictureUnpainted = false;
    // The kept empty-tile picture this tile shows; null while it shows
    // anything else, so that pictures no tile shows are not kept.
    QPixmap m_placeholder;
    // A wake-up from the target's producer is queued and not yet run.
    std::atomic<bool> m_takePosted{false};
    quint64 m_framesShown = 0;
    // A ring once full: the oldest delay is overwritten at m_oldestDelay.
    QVector<qint64> m_paintDelaysUs;
    int m_oldestDelay = 0;

    // The newest captured frame of the shared window, handed over from the
    // capture thread.
    std::mutex m_captureLock;
    QImage m_captured;
    bool m_captureRepaintPosted = false;
};

// The one-to-one room's video window: its colours and pictures.
class QZUIROOM_API VideoWindow1V1 : public VideoWindow
{
    Q_OBJECT
public:
    VideoWindow1V1(quint64 uid, RoomContext* context, IMediaManager* owner, QWidget* parent = nullptr);

protected:
    Look GetLook() const override;
};

// The blinking "recording" badge of a tile's tool bar.
class QZUIROOM_API RecordControl : public QWidget
{
    Q_OBJECT
public:
    explicit RecordControl(QWidget* parent = nullptr);
    bool IsLit() const { return m_lit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Draw(QPainter& painter);

    QPixmap m_dot;
    QPixmap m_background;
    QFont m_font;
    KeptTextLine m_text;
    // The badge as last drawn, for its size, state and pixel ratio: it is
    // composed again over every video frame under it.
    QPixmap m_drawn;
    bool m_drawnLit = false;
    bool m_lit = false;
    QTimer m_blink;
};
