#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

// The process-wide signal hub between the room's components: one side
// emits, the other is connected; nobody holds a pointer to the other. Six
// signals carry a non-const reference so that a receiver answers within the
// emission; the asker's defaults stay when nobody answers.
//
// Threads: GetInstance may be called anywhere; the signals are emitted and
// received on the GUI thread, so every receiver runs inside the emission.
class QZUIROOM_API RoomBridge : public QObject
{
    Q_OBJECT
public:
    static RoomBridge* GetInstance();
    ~RoomBridge() override;

signals:
    void signalSendTipText(QString strTipInfo);
    void signalSendChatText(QString strText);
    void signalSendChatTextImage(QString strText, QString img);
    void signalSendTrancutText(QString, QString);
    void signalTranCopy(QString strContent);
    void signalTranCut(QString strId, QString strContent);
    void signalShowOffWallArea(bool bShow);
    void signalVideoOffWall(quint64 uid);
    void signalVideoMoveOver(quint64 uid, QPoint globalPoint);
    void signalRestoreBigVideo();
    void signalOnlineNumbersUpdateMsg(int count);
    void signalNotifyCloseRoomMsg(unsigned long);
    void signalAVSwitchingTipFunc(QString strTip, int tipIcon);
    void signalAdjustFrame();
    // The data is valid only during the emission.
    void signalUpdateTokoAssistData(const void*);
    void signalGetQZPFileUrl(const QString& file_md5, QString& file_url);
    void signalSetPlayVideoInfo(int, QString);
    void signalSendStar(quint64 uid, long star_type, long num);
    void signalCloseRoom(int nCloseType);
    void sigShowRecorsTipsDialog();
    void signalStartCapture();
    void signalStopCapture();
    void signalEnableMic(quint64 uid, bool b_enable);
    void signalOperateUserMic(quint64 uid, bool b_open);
    void signalUpdateUserMicState(quint64 uid, bool b_open);
    void signalBackVideo(quint64 uid);
    void signalGroupVideoWall(quint64 gid, bool b_on_wall);
    void signalGetStarPos(quint64 uid, QRect& rect, bool& b_on_wall);
    void signalGetUserStarNum(quint64 uid, int& i_star_num);
    void signalSendGroupStar(quint64 gid);
    void signalAddPersonStar(quint64 uid, int add_count);
    void signalAddGroupStar(quint64 gid, int add_count);
    void signalIsUserVideoWall(quint64 uid, bool& b_on_wall);
    void signalUserHandUp(quint64 uid, bool b_hanup);
    void signalUpdateUserWallState(quint64 uid, bool b_on_wall);
    void signalIsUserInClass(quint64 uid, bool& b_is_in_class);
    void signalShowPersonControlPanel(int window_height, QPoint topLeft, quint64 uid, bool b_open_mic);
    void signalDestroyPanel();
    void signalClosePanel();
    void signalLeftButtonDownOnMemberPersonItem(quint64 uid, quintptr wid, QRect rc, QPoint globalPoint);
    void signalMouseMove(QPoint mousePos);
    void signalLeftButtonUp(QPoint mousePos);
    void signalOperateGroupMic(quint64 gid, bool b_open);
    void signalOpenUserMicrophone(quint64 uid);
    void signalCloseUserMicrophone(quint64 uid);
    void signalOpenUserVideo(quint64 uid);
    void signalCloseUserVideo(quint64 uid);
    void signalClearUserVideoBeautify(quint64 uid);
    void signalShowVideoBeautify();
    void signalOpenVideo();
    void signalHandupOnWall(quint64 uid, QString name, bool onwall);
    void signalHanup1VN(quint64 uid, QString name, bool onmic);
    void signalTeacherVideoWall(const bool& status);
    void signalOffWall(quint64 uid);
    void signalCCSendMsg(const QString& text, bool& res);
    void signalScreenSharingStatus(const bool& status);
    void signalSetScreenSharingVisible(const bool& visible);
    void signalSetTeacherBigVideoStatus(const bool& status);
    void signalTranContent(const QString& str);
    void sginalCCIsPrivateChat(bool is_private);
    // A chat column was made (its children named as ChatFrame names them).
    void signalChatFrameMade(QWidget* frame);
    void signalStopRecord(bool bShowPreviewWidget);
    void signalShowPrewiew();

private:
    explicit RoomBridge(QObject* parent = nullptr);
};
