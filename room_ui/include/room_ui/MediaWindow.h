#pragma once

#include "room_ui/MediaManager.h"
#include "room_ui/QZUIRoomExport.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class ICaptureRender;
class RoomContext;

// The tile of one room member: InitMedia gives it the member's media
// manager, whose video window it hosts in its layout; it paints a teacher
// or student background behind the video, and the member's own picture
// while the own video is on the wall. A closed tile has no manager and
// behaves as an empty one.
//
// Threads: GUI thread.
class QZUIROOM_API MediaWindow : public QWidget
{
    Q_OBJECT
    // The tile's member and video, read by tests through the client's
    // control socket (0 and false without a manager).
    Q_PROPERTY(quint64 member READ Member)
    Q_PROPERTY(quint64 framesShown READ FramesShown)
    Q_PROPERTY(bool streamStarted READ IsStreamStarted)
    Q_PROPERTY(QString notice READ Notice)
    // Capture to paint of the last frames, in microseconds (the benchmark's).
    Q_PROPERTY(QVariantList paintDelaysUs READ PaintDelaysUs)
    // Where the member's video is (global x, y, width, height), wherever it
    // went (the wall, the big video), and whether it is on the wall or zoomed.
    Q_PROPERTY(QVariantList videoRect READ VideoRect)
    Q_PROPERTY(bool videoOnWall READ IsVideoOnWall)
    Q_PROPERTY(bool zoomedIn READ IsZoomedIn)
    // The member's microphone as the tile shows it.
    Q_PROPERTY(bool micOpen READ IsMicOpen)
public:
    explicit MediaWindow(QWidget* parent = nullptr);
    ~MediaWindow() override;

    void InitMedia(const RoomContext* context, quint64 uid, MEDIA_TOOLBAR_STYLE style);
    IMediaManager* GetMediaManager() const { return m_mediaManager; }
    // Puts the member's video back into the tile after the big video or the wall.
    void RestoreVideo();
    void UpdateBigVideoPos(QPoint position);
    void HideWindow();
    void ShowWindow();
    ICaptureRender* getCaptureRender();
    bool IsStudentBackground() const { return m_studentBackground; }
    quint64 Member() const;
    quint64 FramesShown() const;
    QString Notice() const;
    bool IsStreamStarted() const;
    QVariantList PaintDelaysUs() const;
    QVariantList VideoRect() const;
    bool IsVideoOnWall() const;
    bool IsZoomedIn() const;
    bool IsMicOpen() const;

protected slots:
    void slotUpdateBkImg(bool bStudent);
    void slotVideoWndOffWall();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void DropManager();
    // The member's own picture while the own video is on the wall; null
    // otherwise.
    QImage OwnPictureOnWall() const;
    // A background picture at the tile's size, scaled once for each size
    // for every tile of the program, not at each paint of each tile.
    QPixmap Background(const char* path) const;

    QPointer<MediaManager> m_mediaManager;
    bool m_studentBackground = false;
};
