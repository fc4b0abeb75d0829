#pragma once

#include "room/IRoomStateNotify.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomFrames.h"

#include <QList>
#include <QPointer>
#include <QString>

class ImageColorButton;
class QPushButton;
class RoomContext;

// The room dialog's 40 px title bar: a left, a centred middle and a right
// area of named containers that other parts fill (found by object name;
// a container shows what is put into it unless that was hidden), and the
// window buttons. It owns the virtual background button, a hidden
// beauty button and the textbook refresh button, and observes the room
// state hub for the virtual background rules, the refresh button and the
// record tips. Pressing close starts the road out of the class.
//
// Threads: GUI thread. The hub may call the observer operations on any
// thread; each effect is posted to the bar's thread and dropped once the
// bar is gone.
class QZUIROOM_API RoomCaptionFrame : public RoomFrameBase, public IRoomNotifyObserver
{
    Q_OBJECT
public:
    RoomCaptionFrame(int width, RoomDialogBase* dialog, bool withTopWidget, QWidget* parent);
    ~RoomCaptionFrame() override;

    void SetRoomContext(const RoomContext* context);
    void SetMaximizedState(bool maximized);
    void SetConfirmOnClose(bool confirm) { m_confirmClose = confirm; }
    bool ConfirmOnClose() const { return m_confirmClose; }

    virtual void OnStartRecord() {}
    virtual void SetRecordMaxTime(int) {}
    virtual void SetRecordMinTime(int) {}
    virtual void ResetRecordButton() {}

    // IRoomNotifyObserver
    void onVirtualBkEnableStatus(const std::string& all_enable_status,
                                 const std::string& stu_enable_status) override;
    void onTeachingRefreshVisible(const std::string& tea, const std::string& stu,
                                  const std::string& cc) override;
    void onShowRecordTipsDialog() override;

    // The areas as the last layout placed them, and the middle width used.
    QWidget* LeftArea() const { return m_leftArea; }
    QWidget* MiddleArea() const { return m_middleArea; }
    QWidget* RightArea() const { return m_rightArea; }
    QWidget* ButtonArea() const { return m_buttonArea; }
    QPushButton* VirtualBackgroundButton() const { return m_virtualBackgroundButton; }
    ImageColorButton* RefreshButton() const { return m_refreshButton; }

public slots:
    void OnMaxRoom();
    void OnMinRoom();
    void OnRestoreRoom();
    virtual void OnCloseRoom();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    const RoomContext* Context() const { return m_roomContext; }

private:
    void BuildLeftArea();
    void BuildMiddleArea();
    void BuildRightArea();
    void BuildButtonArea();
    void LayoutAreas();
    void ReportVirtualBackgroundInUse();
    void DisableVirtualBackground(bool forceOpen);
    void RefreshTextbook();
    void OpenVirtualBackgroundSetting();
    void ChangeVirtualBackground(QString path);
    QWidget* Container(QWidget* area, const char* name, bool zeroWidth);
    void ShowAddedChildren();

    const RoomContext* m_roomContext = nullptr;
    RoomDialogBase* m_dialog = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_maxButton = nullptr;
    QWidget* m_leftArea = nullptr;
    QWidget* m_middleArea = nullptr;
    QWidget* m_rightArea = nullptr;
    QWidget* m_buttonArea = nullptr;
    int m_middleWidth = 0;
    QPushButton* m_beautyButton = nullptr;
    QPushButton* m_virtualBackgroundButton = nullptr;
    ImageColorButton* m_refreshButton = nullptr;
    bool m_confirmClose = true;
    // What the views put into the containers, not shown yet.
    QList<QPointer<QWidget>> m_addedChildren;
};
