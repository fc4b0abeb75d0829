#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomRegions.h"

#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommonWebWidget;
class ImageColorWidget;
class LagMonitor;
class QLayoutItem;
class RoomContext;
class RoomCaptionFrame;
class RoomFrameBase;
class RoomWidgetDelegate;

// The classroom's main window: a frameless, parentless dialog with a
// caption frame on top and a left, a middle and a right frame below. The
// room kind's dialog derives from it and places its widgets through the
// frame operations. Its show, hide, move and resize events reach every
// area delegate; its first showing enters the room; its close road asks
// the room kind (CheckLeaveClass, unless the close was forced), tells the
// controller (BeginCloseRoomSignal, CloseRoomDialogSignal) and leaves the
// room. Demo classes with recording host the recording flow here.
//
// Threads: GUI thread.
class QZUIROOM_API RoomDialogBase : public QDialog, public RoomRegions
{
    Q_OBJECT
    // Other members' chat lines as the chat handed them on (tests read them
    // through the client's control socket); the newest 200 are kept.
    Q_PROPERTY(QStringList otherChatLines READ OtherChatLines)
public:
    using WidgetDelegates = std::vector<std::shared_ptr<RoomWidgetDelegate>>;

    enum ROOM_FRAME_TYPE : int
    {
        ROOM_FRAME_CAPTION = 0,
        ROOM_FRAME_LEFT = 1,
        ROOM_FRAME_MIDDLE = 2,
        ROOM_FRAME_RIGHT = 3,
    };

    // The delegate list is the controller's and must outlive the dialog.
    RoomDialogBase(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent);
    ~RoomDialogBase() override;

    // While one lives on the GUI thread, a dialog made keeps the parts its
    // kind adds (AddPart) for BuildNextPart instead of making them in its
    // constructor: the room controller makes them one per turn, so that
    // building the window does not hold the interface in one go.
    class QZUIROOM_API PartsOnLaterTurns
    {
    public:
        PartsOnLaterTurns();
        ~PartsOnLaterTurns();
        PartsOnLaterTurns(const PartsOnLaterTurns&) = delete;
        PartsOnLaterTurns& operator=(const PartsOnLaterTurns&) = delete;
    };
    // Makes the first part still kept, in the order they were added; false
    // when none is left.
    bool BuildNextPart();

    // type 0 asks CheckLeaveClass first; any other value closes regardless.
    void CloseRoom(int type);
    qint64 GetCloseTime() const { return m_closeTime; }
    bool IsBeginClose() const { return m_beginClose; }
    // Whether the first showing asked the room service to enter.
    bool HasEntered() const { return m_everEntered; }
    void DeleteMP4File();
    void SetTeacherBigVideoStatus(const bool& status);
    void ShowDiskMsgBox(QString text);

    // Keeps a line another member wrote (fromOther, not empty).
    virtual void OnRecOtherChatMsg(const bool& fromOther, const QString& text);
    QStringList OtherChatLines() const { return m_otherChatLines; }
    // The middle frame's place in the dialog.
    QRect GetMiddleFrameRect() const;
    virtual bool CheckLeaveClass() { return true; }
    virtual void ShowPreviewWidget() {}
    virtual void ReRecord();

    QWidget* GetRoomCaptionFrame() const override;
    virtual QWidget* GetRoomLeftFrame() const;
    virtual QWidget* GetRoomMiddleFrame() const;
    virtual QWidget* GetRoomRightFrame() const;
    QWidget* GetRoomCourseWareWidget() const override;
    QWidget* GetRoomTopCaptionWidget() const override;
    QWidget* GetRoomTopLeftWidget() const override;
    QWidget* GetRoomTopMiddleWidget() const override;
    QWidget* GetRoomTopRightWidget() const override;

    // Frame operations; a frame number outside an operation's set is
    // ignored.
    void AddWidgetToFrame(QWidget* widget, int frame);
    void InsertWidgetToFrame(QWidget* widget, int frame, int index);
    void AddSpacerItemToFrame(int frame, int size);
    void InsertSpacerItemToFrame(int frame, int size, int index);
    void AddLayoutItemToFrame(QLayoutItem* item, int frame);
    void InsertLayoutItemToFrame(QLayoutItem* item, int frame, int index);
    // A media window of that object name in the middle or right frame,
    // sized to the frame's width at 4:3; other frames get none.
    void AddMeidaToFrame(QString name, int frame);
    void InsertMeidaToFrame(QString name, int frame, int index);
    void AllocateWhiteBoardZone(int frame);
    // A column of member tiles (media windows of those object names, each
    // tileWidth wide at 4:3, 10 pixels apart) on the tiles' background,
    // inserted into a frame at index and height pixels high.
    ImageColorWidget* InsertTileColumn(int frame, int index, const QStringList& tiles, int tileWidth,
                                       int height, const QMargins& margins = QMargins());
    void SetFrameLayoutSpcing(int frame, int spacing);

    // The level page of a one-to-one teacher, once opened.
    CommonWebWidget* LevelPage() const { return m_levelPage.get(); }
    // The milliseconds text of the latest accepted close of any room.
    static std::string LastCloseTimeMs();

signals:
    void CloseRoomDialogSignal();
    void ShowRoomDialogSignal();
    void HideRoomDialogSignal();
    void MoveRoomDialogSignal();
    void BeginCloseRoomSignal();

public slots:
    void OnPhysicalDotsPerInchChanged(qreal dpi);
    void initRealLogReportInfo();
    void slotCloseRoom(int nCloseType);
    void slotStopRecord(bool bShowPreviewWidget);
    void slotShowPreviewDialog();
    void slotStopCapture();
    void slotShowRecordTipsDialog();
    void onRecordingStart();

protected:
    const RoomContext* GetRoomContext() const { return m_context; }
    // A part of the room kind's own window (its tile column, its pop-ups):
    // made now, or kept for BuildNextPart in a dialog made while
    // PartsOnLaterTurns lives.
    void AddPart(std::function<void()> part);
    virtual int GetMiddleFrameWidth();
    virtual int GetRightFrameWidth();
    // Free space of the recording folder's volume in GiB (0 when unknown).
    virtual double FreeSpaceGiB() const;
    // Sizes by the screen's device pixel ratio and available size; a ratio
    // of 0.1 or less leaves the outputs as they were.
    static void NormalSizeFor(double ratio, int availableWidth, int availableHeight, int& width, int& height);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void GetNormalSize(int& width, int& height);
    void InitRoomSize(int width, int height);
    void InitControlFrame();
    void OpenLevelPage();
    bool IsDemoRecording() const;
    RoomFrameBase* Frame(int frame, int lowest) const;
    template <typename Fn> void EachDelegate(Fn fn);

    const RoomContext* m_context = nullptr;
    const WidgetDelegates* m_delegates = nullptr;
    bool m_entered = false;
    bool m_everEntered = false;
    QPoint m_lastDragPos;
    bool m_dragging = false;
    RoomCaptionFrame* m_captionFrame = nullptr;
    RoomFrameBase* m_leftFrame = nullptr;
    RoomFrameBase* m_middleFrame = nullptr;
    RoomFrameBase* m_rightFrame = nullptr;
    int m_normalWidth = 0;
    int m_normalHeight = 0;
    bool m_beginClose = false;
    qint64 m_closeTime = 0;
    int m_closeType = 0;
    std::shared_ptr<CommonWebWidget> m_levelPage;
    LagMonitor* m_lagMonitor = nullptr;
    static std::string m_last_close_time_ms;
    QStringList m_otherChatLines;
    bool m_partsOnLaterTurns = false;
    std::deque<std::function<void()>> m_parts;
};
