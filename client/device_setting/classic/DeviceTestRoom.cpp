/*
 * Holds the one room in which the dialog tests devices, and forwards the dialog's requests to it.
 * Init creates and enters the room, the test and message calls pass through it, and Leave asks to
 * go out. The room's answers come over the broadcast bus to the receiver given to ConnectBus, and
 * TakeLeave tells that receiver whether a leave notice is its own. EndTests, RequestDeviceLists
 * and StopWizards use the room directly, so Init must have made one before.
 */
#include "device_setting/classic/DeviceTestRoom.h"

#include "bus/BroadcastSignalManager.h"
#include "classes/QZRoomDefault.h"
#include "config/ConfigManager.h"
#include "device_setting/classic/CQZCourseTestRoom.h"
#include "device_setting/classic/DeviceSettingUser.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"

#include <QList>
#include <QPair>

DeviceTestRoom::DeviceTestRoom(Factory factory) : m_factory(std::move(factory)) {}

// A factory given to the constructor replaces the real service; both ways are counted. The shared
// pointer takes ownership of the room from CreateServiceQZRoom.
QSharedPointer<IServiceQZRoom> DeviceTestRoom::Make()
{
    ++m_roomsMade;
    if (m_factory) {
        return m_factory();
    }
    return QSharedPointer<IServiceQZRoom>(CreateServiceQZRoom());
}

// Clears both leave flags first, so that the new room starts its own round of Leave and TakeLeave.
// Without a signed-in user the room is still kept in m_room, but it is neither initialised nor
// entered.
void DeviceTestRoom::Init(bool guided)
{
    m_roomLeft.store(false);
    m_leaveRequested = false;
    QZ_LOG(LogLevel::Info, QStringLiteral("初始化教室"));
    const QSharedPointer<IServiceQZRoom> room = Make();
    QZ_LOG(LogLevel::Info, QStringLiteral("InitQZRoom1"));
    m_room = room;
    QZ_LOG(LogLevel::Info, QStringLiteral("InitQZRoom2"));
    const IQZUser* user = devicesetting::SignedInUser();
    if (user == nullptr || !m_room) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no signed-in user: the test room is not entered"));
        return;
    }
    // Neither holds state; they outlive every room that reads them.
    static CQZCourseTestRoom s_course;
    static CQZRoomDefault s_handler;
    QZ_LOG(LogLevel::Info, QStringLiteral("使用用户名和课程初始化测试教室"));
    m_room->InitQZRoom(user, &s_course, &s_handler);
    // These switches are set between InitQZRoom and EnterQZRoom, so the guided test mode is
    // already requested when the room is entered.
    if (guided) {
        const int lang = ConfigManager::GetInstance()->GetLangType();
        const RoomPart<IRoomMediaDeviceTest> test = m_room->DeviceTest();
        test->SetAutoTest(true);
        // The whole chain of comparisons is the condition: types 1, 3 and 4 give "Cn", any other,
        // such as 2, gives "En".
        test->SetAutoTestLang(lang == 1 || lang == 3 || lang == 4 ? QStringLiteral("Cn")
                                                                  : QStringLiteral("En"));
        test->SwitchToTestMode(true);
        QZ_LOG(LogLevel::Info, QStringLiteral("向导式检测教室设置"));
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("进入教室"));
    m_room->EnterQZRoom();
}

void DeviceTestRoom::Leave()
{
    if (m_room) {
        // Set before the call, so that a leave notice arriving while LeaveQZRoom still runs is
        // recognised as requested.
        m_leaveRequested = true;
        m_room->LeaveQZRoom();
    }
}

bool DeviceTestRoom::TakeLeave()
{
    // The bus carries every room's callbacks: a leave this dialog did not
    // ask for (a classroom's) must not end the detection.
    if (!m_leaveRequested) {
        QZ_LOG(LogLevel::Info, QStringLiteral("a leave not asked for: ignored"));
        return false;
    }
    // The exchange returns the old value and sets the flag in one step, so just one notice per
    // Init gets true. If two arrive after one Leave, the first finds false and is accepted, the
    // second finds true and is dropped.
    if (m_roomLeft.exchange(true)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("b_leave_qz"));
        return false;
    }
    return true;
}

// Stops the running tests first and then takes back the two switches a guided Init turned on. The
// room itself stays entered; going out is up to Leave.
void DeviceTestRoom::EndTests()
{
    const RoomPart<IRoomMediaDeviceTest> test = m_room->DeviceTest();
    test->StopCameraPreview();
    test->StopSpeakerWizard();
    test->StopMicrophoneWizard();
    test->SwitchToTestMode(false);
    test->SetAutoTest(false);
}

// Nothing is returned here. The bus has one signal for audio lists and one for video lists, both
// wired in ConnectBus, so the receiver must be connected before asking.
void DeviceTestRoom::RequestDeviceLists()
{
    const RoomPart<IRoomMediaDeviceTest> test = m_room->DeviceTest();
    test->AsyncGetAudioDeviceList(EDD_Output);
    test->AsyncGetAudioDeviceList(EDD_Input);
    test->AsyncGetVideoDeviceList();
}

void DeviceTestRoom::StopWizards()
{
    const RoomPart<IRoomMediaDeviceTest> test = m_room->DeviceTest();
    test->StopVideoWizard();
    test->StopAudioWizard();
}

// The text travels as the second argument and the third stays empty; SendDetectionLog does the
// reverse. Without a room the message is dropped silently.
void DeviceTestRoom::SendToService(const QString& text)
{
    if (m_room) {
        m_room->SendMsg(21, text, QString());
    }
}

void DeviceTestRoom::SendDetectionLog(const QString& text)
{
    if (m_room) {
        m_room->SendMsg(200, QString(), text);
    }
}

// Connecting and disconnecting walk the same list, so whatever was connected is also released.
// Call it with false for the same receiver to undo an earlier true.
void DeviceTestRoom::ConnectBus(QObject* receiver, bool connectIt)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    // Each entry pairs a signal with the slot name the bus gives for it, and the receiver needs
    // slots by those names. A further callback is added here once and then holds for both
    // directions.
    const QList<QPair<QByteArray, QByteArray>> pairs = {
        {bus->get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name(),
         bus->get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnLeaveQZRoom_signal_name(),
         bus->get_IServiceQZRoomCallback_OnLeaveQZRoom_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnAVSDKSwitching_signal_name(),
         bus->get_IServiceQZRoomCallback_OnAVSDKSwitching_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnAVSDKSwitched_signal_name(),
         bus->get_IServiceQZRoomCallback_OnAVSDKSwitched_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnSpeedMonitor_signal_name(),
         bus->get_IServiceQZRoomCallback_OnSpeedMonitor_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnSessionMessage_signal_name(),
         bus->get_IServiceQZRoomCallback_OnSessionMessage_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnEndpointEnterRoom_signal_name(),
         bus->get_IServiceQZRoomCallback_OnEndpointEnterRoom_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnDeviceChanged_signal_name(),
         bus->get_IServiceQZRoomCallback_OnDeviceChanged_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnRoomIDChanged_signal_name(),
         bus->get_IServiceQZRoomCallback_OnRoomIDChanged_slot_name()},
        {bus->get_IServiceQZRoomAudioCallback_OnAudioData_signal_name(),
         bus->get_IServiceQZRoomAudioCallback_OnAudioData_slot_name()},
        {bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceList_signal_name(),
         bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceList_slot_name()},
        {bus->get_IServiceQZRoomVideoCallback_OnVideoDeviceList_signal_name(),
         bus->get_IServiceQZRoomVideoCallback_OnVideoDeviceList_slot_name()},
        {bus->get_IServiceQZRoomNetworkCallback_OnReconnecting_signal_name(),
         bus->get_IServiceQZRoomNetworkCallback_OnReconnecting_slot_name()},
    };
    for (const auto& pair : pairs) {
        if (connectIt) {
            bus->ConnectSignalSlot(pair.first, receiver, pair.second);
        } else {
            bus->DisconnectSignalSlot(pair.first, receiver, pair.second);
        }
    }
}
