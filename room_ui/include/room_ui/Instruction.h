#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QPushButton>
#include <QString>

// The instructions' model: hands the teacher's instruction messages (user
// data 153) to the instruction manager, plays their audio through the room
// service and hides the elf's bubble when the audio ends.
//
// Threads: GUI thread; the bus delivers here queued.
class QZUIROOM_API ModelInstruction : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelInstruction(const RoomContext* context);
    ~ModelInstruction() override;

    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

public slots:
    virtual void OnSpeechGradingResult(int type, QString message);
    virtual void OnPlayAudioFileResult(int type, QString message);
    void OnPlayAudio(const QString& address);

private:
    void RegisterBroadcastSignal(bool connect);
};

// The instructions' view: ties the teacher's courseware page to the
// instruction panel (the page toggles the panel and sends instructions by
// id) and keeps the panel-shown flag.
//
// Threads: GUI thread.
class QZUIROOM_API ViewInstruction : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewInstruction(const RoomContext* context);
    ~ViewInstruction() override;

    void InitView() override;

    void OnH5ToClientInstructionMsg(QString message);
    void OnVisibleWin();

    bool IsPanelShown() const { return m_panelShown; }
    QPushButton* InstructionButton() const { return m_button; }

private:
    void OnInstructionData(const QByteArray& data);

    QPointer<QPushButton> m_button;
    bool m_panelShown = false;
};
