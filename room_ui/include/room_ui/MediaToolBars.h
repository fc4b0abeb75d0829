#pragma once

#include "room_ui/MediaToolBarBase.h"
#include "room_ui/QZUIRoomExport.h"

class BackgroundImageFrame;
class MicVolumeBtn;

// The tool bars of the room kinds. Each keeps every setter and refresh rule
// of MediaToolBarBase it does not override.
//
// Threads: GUI thread.

// The one-to-one room's bar: gradient rows, the microphone level inside the
// microphone button, and the beautify, virtual-background and AI
// noise-reduction buttons. Its microphone clicks and the noise switch are
// also recorded as AI-training actions.
class QZUIROOM_API MediaToolBar1V1 : public MediaToolBarBase
{
    Q_OBJECT
public:
    MediaToolBar1V1(IMediaManager* owner, quint64 uid, const QString& nickName, QWidget* parent = nullptr);

    void InitToolBar() override;
    void SetVolume(int level) override;
    void HideVirtualBkButton() override;
    void SetAiDenoiseButtonVisible(const bool& visible) override;
    void SetBeautifyButtonsVisible(const bool& visible) override;
    bool IsAiDenoiseOpen() const { return m_aiDenoiseOpen; }

public slots:
    void slotCloseMicphone() override;
    void slotOpenMicphone() override;
    void OnAiNoiseButtonClicked();

protected:
    QPushButton* MicOpenButton() const override;

private:
    void ApplyAiDenoiseStyle();

    QPushButton* m_beautifyButton = nullptr;
    QPushButton* m_virtualBkButton = nullptr;
    MicVolumeBtn* m_micLevelButton = nullptr;
    QPushButton* m_aiDenoiseButton = nullptr;
    bool m_aiDenoiseOpen = false;
};

// The small-group room's bar: the microphone, camera, clear-beautify and
// add-star buttons sit in a middle row shown only while the pointer is over
// the video or the bar; the bottom row carries name, level and star count.
// Taking the video off the wall is announced to the room.
class QZUIROOM_API MediaToolBar1V4 : public MediaToolBarBase
{
    Q_OBJECT
public:
    MediaToolBar1V4(IMediaManager* owner, quint64 uid, const QString& nickName, QWidget* parent = nullptr);

    void InitToolBar() override;
    void OnVideoEnter() override;
    void OnVideoLeave() override;
    void SetAddStarVisible(bool on) override;
    void SetStarCountVisible(bool on) override;
    void GetStarButtonRect(QRect& rect) override;
    const QWidget* HoverRow() const { return m_hoverRow; }

public slots:
    void slotVideoOffWall() override;

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* m_hoverRow = nullptr;
    BackgroundImageFrame* m_starIcon = nullptr;
};

// The many-students video room's bar: it looks like the base bar but never
// switches microphones itself. Microphone clicks become requests the room
// bridge carries to the room, and an open click is refused with a tip while
// the teacher controls the microphones.
class QZUIROOM_API MediaToolBar1VMv : public MediaToolBarBase
{
    Q_OBJECT
public:
    MediaToolBar1VMv(IMediaManager* owner, quint64 uid, const QString& nickName, QWidget* parent = nullptr);

    void ApplyMicEnabled(bool enabled) override;
    bool IsMicSwitchAllowed() const { return m_micSwitchAllowed; }

signals:
    void signalOperateUserMic(quint64 uid, bool b_open);
    void signalBackVideo(quint64 uid);

public slots:
    void slotCloseMicphone() override;
    void slotOpenMicphone() override;
    void slotVideoOffWall() override;

private:
    quint64 m_memberUid = 0;
    bool m_micSwitchAllowed = false;
};
