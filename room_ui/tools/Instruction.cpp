/*
 * Carries a teacher's instructions from the whiteboard's page to the students and shows the
 * instruction panel. The model takes incoming user data, passes the teacher's messages to
 * InstructionManager and plays the audio which the manager asks for. The view requests the
 * instruction data and, for a teacher, hands it to the board together with two callbacks, one for
 * messages and one that toggles the panel. Both sides meet in the one shared manager, so its
 * signals have to be connected and released with care.
 */
#include "room_ui/Instruction.h"

#include "bus/BroadcastSignalManager.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/InstructionManager.h"
#include "room_ui/RoomContext.h"
#include "whiteboard/IWBControl.h"
#include "widgets/PictureCheck.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

namespace {

// The same rows serve to connect and to disconnect, so a row added here is covered by both.
const BusSubscription kInstructionRows[] = {
    BUS_ROW(IServiceQZRoomSpeechGradingCallback, OnSpeechGradingResult),
    BUS_ROW(IServiceQZRoomSpeechGradingCallback, OnPlayAudioFileResult),
};

} // namespace

// ---------------------------------------------------------------- model

ModelInstruction::ModelInstruction(const RoomContext* context) : RoomModelDelegate(context) {}

ModelInstruction::~ModelInstruction()
{
    // The manager is a shared instance that does not go away with this model, so it is wound down
    // explicitly here.
    InstructionManager::GetInstance()->UnInit();
}

void ModelInstruction::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kInstructionRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelInstruction::RegisterObserver()
{
    RegisterBroadcastSignal(true);
    // UniqueConnection keeps a repeated registration from playing each audio file twice.
    // UnRegisterObserver has to name the same signal and slot to undo it.
    connect(InstructionManager::GetInstance(), &InstructionManager::emitPlayAudio, this,
            &ModelInstruction::OnPlayAudio, Qt::UniqueConnection);
}

void ModelInstruction::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
    disconnect(InstructionManager::GetInstance(), &InstructionManager::emitPlayAudio, this,
               &ModelInstruction::OnPlayAudio);
}

void ModelInstruction::RegisterUserDataHandle()
{
    RegisterUserDataKey(InstructionManager::kInstructionDataType);
}

void ModelInstruction::OnUserDefineDataNotify(quint64 /*classId*/, quint64 senderUid, long dataType,
                                              QString text)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnUserDefineDataNotify key:%1,value:%2").arg(dataType).arg(text));
    if (dataType != InstructionManager::kInstructionDataType) {
        return;
    }
    // Only the class's teacher gives instructions; the sender's own copy was
    // shown when it was sent.
    if (senderUid != GetTeacherUID() || senderUid == GetCurrentUserUID()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("instruction from %1 ignored").arg(senderUid));
        return;
    }
    InstructionManager::GetInstance()->OnStudentRecMsg(text);
}

// Does nothing with the result, but has to exist because kInstructionRows names it.
void ModelInstruction::OnSpeechGradingResult(int /*type*/, QString /*message*/) {}

// Type and message go to the log alone: the toast is hidden whatever the outcome, so a failed
// playback does not leave it standing.
void ModelInstruction::OnPlayAudioFileResult(int type, QString message)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("OnPlayAudioFileResult nType:%1,strMessage:%2").arg(type).arg(message));
    InstructionManager::GetInstance()->HideElfToast();
}

// Playback goes through the room service; without a context or a service the request is logged and
// dropped.
void ModelInstruction::OnPlayAudio(const QString& address)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("audio_file:%1").arg(address));
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || context->GetServiceQZRoom() == nullptr) {
        return;
    }
    context->GetServiceQZRoom()->Audio()->StarPlayAudioUrl(address);
}

// ---------------------------------------------------------------- view

ViewInstruction::ViewInstruction(const RoomContext* context) : RoomViewDelegate(context) {}

ViewInstruction::~ViewInstruction() = default;

// The data is requested in every role, while the signals, the button and the panel are set up for
// a teacher alone. The signals are connected before the service and the container are looked up,
// so they work even if no button can be made.
void ViewInstruction::InitView()
{
    InstructionManager* manager = InstructionManager::GetInstance();
    manager->RequestInstructionData();
    if (!IsTeacher()) {
        return;
    }
    connect(manager, &InstructionManager::emitReqInstructionData, this, &ViewInstruction::OnInstructionData,
            Qt::UniqueConnection);
    // Keeps m_panelShown in step when the manager hides the panel, so that the next toggle opens
    // it. UniqueConnection cannot match lambdas; a second connection would merely set the flag to
    // false twice.
    connect(manager, &InstructionManager::emitHideInstruction, this, [this]() { m_panelShown = false; });
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || context->GetServiceQZRoom() == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ViewInstruction::InitView qz null"));
        return;
    }
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_mid_widget_container_instruction"));
    if (container == nullptr) {
        return;
    }
    container->setFixedSize(80, 28);
    // A widget can hold just one layout, so an existing one is reused. If it is of another kind
    // the cast gives null, and the button stays a plain child of the container.
    auto* layout = container->layout() != nullptr ? qobject_cast<QHBoxLayout*>(container->layout())
                                                  : new QHBoxLayout(container);
    m_button = new QPushButton(container);
    m_button->setObjectName(QStringLiteral("room__instruction_btn"));
    m_button->setFlat(true);
    m_button->setFixedSize(80, 28);
    m_button->setIcon(picturecheck::Icon(QStringLiteral(":/instruction/res/qml/instruction/help.svg")));
    m_button->setIconSize(QSize(24, 24));
    m_button->setText(QStringLiteral("Assist"));
    m_button->setStyleSheet(
        tr("QPushButton{border:0px solid rgb(214,154,133);border-radius:14px;background:rgb(255,251,"
           "239); color:rgb(136,84,17); }QPushButton:hover{background:rgb(255,243,188); }"));
    if (layout != nullptr) {
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_button);
    }
    // Opens the panel below the caption, centred on the button. The height is the caption's top on
    // the screen plus the height of the container's parent: 100 and 40 give y = 140. A missing
    // caption or parent counts as 0.
    connect(m_button, &QPushButton::clicked, this, [this, container]() {
        const QWidget* caption =
            GetRoomContext() != nullptr ? GetRoomContext()->GetRoomCaptionFrame() : nullptr;
        const int y = (caption != nullptr ? caption->mapToGlobal(QPoint(0, 0)).y() : 0) +
                      (container->parentWidget() != nullptr ? container->parentWidget()->height() : 0);
        const int x = m_button->mapToGlobal(m_button->rect().center()).x();
        InstructionManager::GetInstance()->ShowInstruction(x, y);
    });
    // The button starts out hidden; the board's visibility callback opens the panel without it.
    m_button->hide();
}

void ViewInstruction::OnInstructionData(const QByteArray& data)
{
    const RoomContext* context = GetRoomContext();
    auto* board = context != nullptr ? context->WhiteBoardControl() : nullptr;
    if (board == nullptr) {
        return;
    }
    board->SetInstructionData(data);
    // The board keeps the callbacks and may call them after this view is gone. The guarded pointer
    // is null by then, and the call is ignored.
    QPointer<ViewInstruction> self(this);
    board->RegisterInstructionCallback([self](QString message) {
        if (self) {
            self->OnH5ToClientInstructionMsg(message);
        }
    });
    board->RegisterInstructionVisibleCallback([self]() {
        if (self) {
            self->OnVisibleWin();
        }
    });
}

void ViewInstruction::OnH5ToClientInstructionMsg(QString message)
{
    InstructionManager::GetInstance()->OnH5SendMsgToStu(message);
}

// Toggles the panel at the board's request. It opens at the middle of the main window: x 100 and a
// width of 801 give 500.5, cut to 500. Without a main window the empty rectangle gives the point
// (0, 0).
void ViewInstruction::OnVisibleWin()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnVisibleWin:%1").arg(m_panelShown ? 1 : 0));
    InstructionManager* manager = InstructionManager::GetInstance();
    if (m_panelShown) {
        manager->HideInstruction();
        m_panelShown = false;
        return;
    }
    const QWidget* main = GetMainWidget();
    const QRect geometry = main != nullptr ? main->geometry() : QRect();
    manager->ShowInstruction(static_cast<int>(geometry.x() + geometry.width() / 2.0),
                             static_cast<int>(geometry.y() + geometry.height() / 2.0));
    m_panelShown = true;
}
