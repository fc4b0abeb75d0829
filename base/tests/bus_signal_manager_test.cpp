/*
 * Tests a Qt signal bus whose connections are made from signal and slot texts supplied by getters.
 * A table of 100 signals drives the generic tests: RaiseWithDefaults looks a signal up by its text
 * and raises it with default arguments, and a receiver counts which slots ran. Raising on the
 * receiver's own thread runs the slots at once, while raising from a QThread queues them until the
 * main event loop turns. Other tests use small receivers of their own to check the delivered
 * values, argument spellings, repeated connections, logged failures and receiver lifetime. The bus
 * is shared by all tests, so connections are either removed or end with their receiver.
 */
#include "bus/BroadcastSignalManager.h"
#include "bus/BusRecords.h"
#include "tests/helpers/BusAllSlotsReceiver.h"
#include "tests/helpers/BusSignalTable.h"
#include "tests/helpers/HttpTestSupport.h"
#include "testsupport/TestEnv.h"

#include <QMetaMethod>
#include <QMetaType>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

BroadcastSignalManager* Bus()
{
    return BroadcastSignalManager::GetInstance();
}

// Raises the bus signal named by a getter's text with default-constructed
// arguments, the way a raiser on any thread would. False when the signal is
// unknown or one of its argument types is not known to the meta-type system.
bool RaiseWithDefaults(const QByteArray& signalText, QString* error)
{
    // The first character is the digit Qt's SIGNAL macro puts in front of a signature, which the
    // meta-object does not store. For example "2signal_X(unsigned long)" loses the 2 and
    // normalises to "signal_X(ulong)", the form indexOfSignal needs.
    const QByteArray signature = QMetaObject::normalizedSignature(signalText.mid(1).constData());
    const QMetaObject* meta = Bus()->metaObject();
    const int index = meta->indexOfSignal(signature.constData());
    if (index < 0) {
        *error = QStringLiteral("no signal %1").arg(QString::fromLatin1(signature));
        return false;
    }
    const QMetaMethod method = meta->method(index);
    // Ten is the most arguments QMetaMethod::invoke takes. Entries that stay null mark parameters
    // that were not built, and an untouched QGenericArgument tells invoke that there is no such
    // argument.
    std::vector<void*> values(10, nullptr);
    QGenericArgument args[10];
    bool ok = true;
    for (int i = 0; i < method.parameterCount(); ++i) {
        const int type = method.parameterType(i);
        // Without a registered type there is no size or constructor to work with. The loop stops
        // here, and the cleanup below still releases the arguments built before this one.
        if (type == QMetaType::UnknownType) {
            *error = QStringLiteral("unregistered argument %1")
                         .arg(QString::fromLatin1(method.parameterTypes().at(i)));
            ok = false;
            break;
        }
        // Built on zeroed storage: a default-constructed bool or int is
        // otherwise left uninitialised.
        void* storage = std::calloc(1, size_t(std::max(QMetaType::sizeOf(type), 1)));
        // Constructs in place and returns the storage pointer, so the same address later serves
        // for both the destructor call and the free.
        values[i] = QMetaType::construct(type, storage, nullptr);
        // QGenericArgument holds just pointers to the name and the value, so the value must stay
        // alive until invoke has returned.
        args[i] = QGenericArgument(QMetaType::typeName(type), values[i]);
    }
    if (ok) {
        // Direct invocation emits the signal on the calling thread. Whether a slot then runs at
        // once or is queued depends on its own connection, which is what lets this helper serve
        // both kinds of test.
        ok = method.invoke(Bus(), Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4], args[5],
                           args[6], args[7], args[8], args[9]);
        if (!ok) {
            *error = QStringLiteral("invoke failed for %1").arg(QString::fromLatin1(signature));
        }
    }
    for (int i = 0; i < method.parameterCount(); ++i) {
        if (values[i]) {
            // destruct runs the destructor without releasing memory, so the calloc block is freed
            // separately. This is fine even after a queued delivery, since Qt copies the arguments
            // when the signal is emitted.
            QMetaType::destruct(method.parameterType(i), values[i]);
            std::free(values[i]);
        }
    }
    return ok;
}

// The table holds pointers to the getters, not the texts, so each text is fetched from the bus at
// the time of use. Calling this again with connect set to false and the same receiver undoes the
// connections.
void ConnectAll(BroadcastSignalManager* bus, QObject* receiver, bool connect)
{
    for (const auto& s : bustest::AllBusSignals()) {
        if (connect) {
            bus->ConnectSignalSlot((bus->*s.signalName)(), receiver, (bus->*s.slotName)());
        } else {
            bus->DisconnectSignalSlot((bus->*s.signalName)(), receiver, (bus->*s.slotName)());
        }
    }
}

} // namespace

namespace {

// Objects whose identity alone crosses the bus.
class NoMembers final : public IQZRemoteUserList
{
public:
    bool AddUser(QSharedPointer<IQZRemoteUser>) override { return false; }
    bool RemoveUser(USERID) override { return false; }
    void GetCount(qint32*) override {}
    bool GetUserAt(quint32, QSharedPointer<IQZRemoteUser>&) override { return false; }
    bool FindUser(USERID, QSharedPointer<IQZRemoteUser>&) override { return false; }
    void Clear() override {}
    void Reserved(quint32, quint32, quint32) override {}
    bool UpdateUser(USERID, QSharedPointer<IQZRemoteUser>) override { return false; }
};

// The tests compare the shared pointers and never ask the device anything, so constant answers are
// enough to make the class instantiable.
class NoDevice final : public IQZDevice
{
public:
    int GetDirection() override { return 0; }
    int GetKind() override { return 0; }
    DEVICEID GetDeviceId() override { return 0; }
    QString GetName() override { return {}; }
    void GetGuid(void*) override {}
    QString GetOriginDesc() override { return {}; }
    QString GetOnlyId() override { return {}; }
    quint64 GetEngineDeviceId() override { return 0; }
    quint64 GetDevHid() override { return 0; }
    bool GetDefaultFlag2() override { return false; }
    bool IsDefault() override { return false; }
    quint64 GetDefaultMicId() override { return 0; }
    quint64 GetDefaultSpeakerId() override { return 0; }
};

} // namespace

TEST(BusSignals, EveryGetterPairNamesItsSignalAndConnectsDirectly)
{
    auto* bus = Bus();
    BusAllSlotsReceiver receiver;
    // The loops over the table would pass just as well if rows were lost, so the count is fixed
    // first. It has to change together with the table.
    ASSERT_EQ(bustest::AllBusSignals().size(), 100u);
    for (const auto& s : bustest::AllBusSignals()) {
        SCOPED_TRACE(std::string(s.interface) + "::" + s.method);
        const QByteArray signalText = (bus->*s.signalName)();
        const QByteArray slotText = (bus->*s.slotName)();
        // The text is put together from the row: IServiceQZRoomCallback, OnEnterQZRoom and
        // "unsigned long" give "2signal_IServiceQZRoomCallback_OnEnterQZRoom(unsigned long)". The
        // argument list must match byte for byte, spaces included.
        EXPECT_EQ(signalText, QByteArray("2signal_") + s.interface + "_" + s.method + "(" + s.args + ")");
        EXPECT_EQ(slotText, QByteArray("1") + s.method + "(" + s.args + ")");

        // One receiver serves all rows, so its counts start from zero for each signal.
        receiver.Reset();
        bus->ConnectSignalSlot(signalText, &receiver, slotText);
        QString error;
        ASSERT_TRUE(RaiseWithDefaults(signalText, &error)) << error.toStdString();
        EXPECT_EQ(receiver.Hits(QString::fromLatin1(s.method)), 1);
        // With the check above, this shows that the expected slot ran once and that no other slot
        // ran. It is read without a wait because the signal was raised on the receiver's thread.
        EXPECT_EQ(receiver.TotalHits(), 1);

        bus->DisconnectSignalSlot(signalText.constData(), &receiver, slotText.constData());
        ASSERT_TRUE(RaiseWithDefaults(signalText, &error)) << error.toStdString();
        // The second raise succeeds but adds no hit, so the disconnect has removed the connection.
        EXPECT_EQ(receiver.TotalHits(), 1);
    }
}

TEST(BusSignals, GetterTextsMatchTheCallbackSpelling)
{
    auto* bus = Bus();
    EXPECT_EQ(bus->get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name(),
              QByteArray("2signal_IServiceQZRoomCallback_OnEnterQZRoom(unsigned long)"));
    EXPECT_EQ(bus->get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name(),
              QByteArray("1OnEnterQZRoom(unsigned long)"));
    // The space before the comma is part of the expected text, as is the one in "QSharedPointer<
    // PushNotifyInfo>" below. Qt would treat the tidy spelling alike after normalising, but this
    // test compares raw bytes.
    EXPECT_EQ(bus->get_IServiceQZRoomCallback_OnCurDefaultDevice_slot_name(),
              QByteArray("1OnCurDefaultDevice(QString , QString)"));
    EXPECT_EQ(bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(),
              QByteArray("2signal_IServicePushMsgCallback_OnCoursePushMessage(unsigned long, QString, "
                         "QSharedPointer< PushNotifyInfo>)"));
    EXPECT_EQ(bus->get_IServiceQZScreenSharing_StartScreenSharing_slot_name(),
              QByteArray("1StartScreenSharing()"));
}

TEST(BusSignals, EverySignalIsDeliveredQueuedFromAnotherThread)
{
    auto* bus = Bus();
    BusAllSlotsReceiver receiver; // lives on the test's main thread
    // Connected before the raising thread starts, because an emission reaches just the connections
    // that exist at that moment.
    ConnectAll(bus, &receiver, true);

    QStringList errors;
    // errors is filled by this thread alone and read after wait has returned, so it needs no lock.
    std::unique_ptr<QThread> raiser(QThread::create([&errors] {
        for (const auto& s : bustest::AllBusSignals()) {
            QString error;
            if (!RaiseWithDefaults((Bus()->*s.signalName)(), &error)) {
                errors << error;
            }
        }
    }));
    raiser->start();
    // QThread::wait blocks the main thread without running its event loop, so the calls queued for
    // the receiver are still pending at the next check.
    ASSERT_TRUE(raiser->wait(testsupport::Patience(5000)));
    ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();

    // Nothing may run before the main loop turns: every call is queued.
    EXPECT_EQ(receiver.TotalHits(), 0);
    // At least 100 rather than exactly 100, so that surplus calls end the wait too and are then
    // caught by the per-method check below.
    EXPECT_TRUE(testsupport::WaitFor([&] { return receiver.TotalHits() >= 100; }, 5000));
    QStringList missing;
    for (const auto& s : bustest::AllBusSignals()) {
        // Hits are counted by method name without the interface, so two rows with the same method
        // name would each show 2 here.
        if (receiver.Hits(QString::fromLatin1(s.method)) != 1) {
            missing << QString::fromLatin1(s.method);
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_TRUE(receiver.WrongThread().isEmpty()) << receiver.WrongThread().join(", ").toStdString();
    ConnectAll(bus, &receiver, false);
}

TEST(BusSignals, RegistersEveryCustomArgumentTypeUnderItsNormalisedName)
{
    // Called for its side effect: the custom types have to be registered with Qt before they can
    // be looked up by name.
    Bus();
    struct Expected
    {
        // Kept in the spelling used by the signal texts and normalised before the lookup.
        const char* name;
        int sizeBytes;
        // Tells an enumeration from a plain integer of the same size: EServerType and DWORD both
        // take 4 bytes, but just the first carries the flag.
        bool enumeration;
    };
    const Expected types[] = {
        {"EOnlineState", 4, true},
        {"ESDKSwitchMode", 4, true},
        {"EAVSDKType", 4, true},
        {"ELoginState", 4, true},
        {"EServerType", 4, true},
        {"ELoginType", 4, true},
        {"QSharedPointer<IQZRemoteUser>", int(sizeof(QSharedPointer<IQZRemoteUser>)), false},
        {"QSharedPointer<IQZRemoteUserList>", int(sizeof(QSharedPointer<IQZRemoteUserList>)), false},
        {"QVector<EAVSDKType>", int(sizeof(QVector<EAVSDKType>)), false},
        {"ERoomKickedType", 4, true},
        {"ESDKIntelliSenseType", 4, true},
        {"ESDKAutoResType", 4, true},
        {"ERoomType", 4, true},
        {"ULONGLONG", 8, false},
        {"DWORD", 4, false},
        {"USERID", 8, false},
        {"EndpointID", 8, false},
        {"AVRT::EAVStreamType", 4, true},
        {"QZSVCState", 4, true},
        {"QZLoginState", 4, true},
        {"COURSEID", 8, false},
        {"EWBScrollType", 4, true},
        {"EISSUBSTATE", 4, true},
        {"EISLocationState", 4, true},
        {"EISSTATE", 4, true},
        {"EFACEDETECTTYPE", 4, true},
        {"EFACEDETECTREPORT", 4, true},
        {"WBCallbackType", 4, true},
        {"QList<QSharedPointer<IQZDevice>>", int(sizeof(QList<QSharedPointer<IQZDevice>>)), false},
        {"EDeviceDirect", 4, true},
        {"EDeviceType", 4, true},
        {"ESDKReconnectState", 4, true},
        {"SpeedMonitorEventArgsRoom", 13 * 4, false},
        {"QSharedPointer< PushNotifyInfo>", int(sizeof(QSharedPointer<PushNotifyInfo>)), false},
        {"DEVICEID", 8, false},
        {"GetPenColor_S2C", int(sizeof(GetPenColor_S2C)), false},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        // Types are stored under normalised names, so "QSharedPointer< PushNotifyInfo>" is looked
        // up without its inner space.
        const int id = QMetaType::type(QMetaObject::normalizedType(t.name).constData());
        // Ends the test at the first missing type, since the size and flags of an unknown type
        // would say nothing.
        ASSERT_NE(id, int(QMetaType::UnknownType));
        EXPECT_EQ(QMetaType::sizeOf(id), t.sizeBytes);
        EXPECT_EQ(bool(QMetaType::typeFlags(id) & QMetaType::IsEnumeration), t.enumeration);
    }
    // Both names must resolve to Qt's built-in ids instead of new custom types, so that slots
    // declared with the built-in types stay compatible.
    EXPECT_EQ(QMetaType::type("ULONGLONG"), int(QMetaType::ULongLong));
    EXPECT_EQ(QMetaType::type("DWORD"), int(QMetaType::UInt));
}

// Receives the custom-typed signals and keeps what arrived.
class ValueReceiver : public QObject
{
    Q_OBJECT
public:
    // Raised by every slot, so a single number tells when all the expected deliveries have
    // arrived.
    int calls = 0;
    // The starting values of loginState, direct and stream differ from what the test raises, so a
    // slot that never ran cannot pass for a correct delivery.
    QZLoginState loginState = QZ_LOGIN_SIGNED_IN;
    QString loginText;
    SpeedMonitorEventArgsRoom speed;
    QVector<EAVSDKType> sdks;
    QList<QSharedPointer<IQZDevice>> devices;
    EDeviceDirect direct = EDD_Input;
    DEVICEID deviceId = 0;
    unsigned long pushType = 0;
    QSharedPointer<PushNotifyInfo> push;
    EndpointID endpoint = 0;
    AVRT::EAVStreamType stream = AVRT::AVST_Audio;
    GetPenColor_S2C pen;
    DWORD volume = 0;
    QSharedPointer<IQZRemoteUserList> hands;

public slots:
    // Names and parameter types must agree with the slot texts from the getters. Connections are
    // made by string, so a renamed slot still compiles and the connect fails at run time.
    void OnLoginStateChanged(QZLoginState state, const QString& text)
    {
        loginState = state;
        loginText = text;
        ++calls;
    }
    void OnSpeedMonitor(SpeedMonitorEventArgsRoom args)
    {
        speed = args;
        ++calls;
    }
    void OnAVSDKValidList(QVector<EAVSDKType> list)
    {
        sdks = list;
        ++calls;
    }
    void OnAudioDeviceList(EDeviceDirect d, QList<QSharedPointer<IQZDevice>> list)
    {
        direct = d;
        devices = list;
        ++calls;
    }
    void OnVideoDeviceChanged(DEVICEID id)
    {
        deviceId = id;
        ++calls;
    }
    void OnCoursePushMessage(unsigned long type, const QString&, QSharedPointer<PushNotifyInfo> info)
    {
        pushType = type;
        push = info;
        ++calls;
    }
    void OnStreamStart(EndpointID id, AVRT::EAVStreamType type)
    {
        endpoint = id;
        stream = type;
        ++calls;
    }
    void OnGetPenColorNotify(GetPenColor_S2C record)
    {
        pen = record;
        ++calls;
    }
    void OnAudioDeviceVolumeChanged(EDeviceDirect, DWORD value)
    {
        volume = value;
        ++calls;
    }
    // Keeps the first list alone; the second is raised as a null pointer by the test and is not
    // examined.
    void OnHandStateChanged(QSharedPointer<IQZRemoteUserList> up, QSharedPointer<IQZRemoteUserList>)
    {
        hands = up;
        ++calls;
    }
};

TEST(BusSignals, QueuedDeliveryKeepsTheValuesAsRaised)
{
    auto* bus = Bus();
    // There is no disconnect at the end, because the QObject destructor drops the connections made
    // to this receiver.
    ValueReceiver receiver;
    const std::pair<QByteArray, QByteArray> pairs[] = {
        {bus->get_IServiceLoginCallback_OnLoginStateChanged_signal_name(),
         bus->get_IServiceLoginCallback_OnLoginStateChanged_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnSpeedMonitor_signal_name(),
         bus->get_IServiceQZRoomCallback_OnSpeedMonitor_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnAVSDKValidList_signal_name(),
         bus->get_IServiceQZRoomCallback_OnAVSDKValidList_slot_name()},
        {bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceList_signal_name(),
         bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceList_slot_name()},
        {bus->get_IServiceQZRoomVideoCallback_OnVideoDeviceChanged_signal_name(),
         bus->get_IServiceQZRoomVideoCallback_OnVideoDeviceChanged_slot_name()},
        {bus->get_IServicePushMsgCallback_OnCoursePushMessage_signal_name(),
         bus->get_IServicePushMsgCallback_OnCoursePushMessage_slot_name()},
        {bus->get_IServiceQZRoomCallback_OnStreamStart_signal_name(),
         bus->get_IServiceQZRoomCallback_OnStreamStart_slot_name()},
        {bus->get_IServiceQZClassSinkCallback_OnGetPenColorNotify_signal_name(),
         bus->get_IServiceQZClassSinkCallback_OnGetPenColorNotify_slot_name()},
        {bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged_signal_name(),
         bus->get_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged_slot_name()},
        {bus->get_IServiceQZRoomUserCallback_OnHandStateChanged_signal_name(),
         bus->get_IServiceQZRoomUserCallback_OnHandStateChanged_slot_name()},
    };
    // Ten pairs with one emission each, which is the number of calls the test waits for below. A
    // new pair needs an emission and a higher count.
    for (const auto& p : pairs) {
        bus->ConnectSignalSlot(p.first, &receiver, p.second);
    }

    auto push = QSharedPointer<PushNotifyInfo>::create();
    push->type = 14;
    // Uses the upper half of the 64-bit value, so a cut to 32 bits on the way would show.
    push->cid = 0xFFFFFFFFFFFFFFF0ull;
    push->course_name = QStringLiteral("Maths 7");
    QSharedPointer<IQZRemoteUserList> hands(new NoMembers);
    QSharedPointer<IQZDevice> device(new NoDevice);

    // The thread uses push, hands and device by reference, and they are declared before it so that
    // they exist for as long as it runs.
    std::unique_ptr<QThread> raiser(QThread::create([&] {
        auto* b = Bus();
        emit b->signal_IServiceLoginCallback_OnLoginStateChanged(QZ_LOGIN_INPUT_REFUSED,
                                                                 QStringLiteral("empty"));
        SpeedMonitorEventArgsRoom speed;
        for (int i = 0; i < 13; ++i) {
            // Gives 100 to 112, a different number in each place, so a shifted or swapped element
            // would be noticed.
            speed.values[i] = 100 + i;
        }
        emit b->signal_IServiceQZRoomCallback_OnSpeedMonitor(speed);
        // Index 9 was raised as 109, and 109 is what the receiver must hold.
        speed.values[9] = -1; // a later change must not reach the queued copy
        QVector<EAVSDKType> sdks{SDK_AGORA, SDK_STRELL8};
        emit b->signal_IServiceQZRoomCallback_OnAVSDKValidList(sdks);
        // The same check for a container: the queued argument is a copy of its own, so the
        // receiver still gets both entries.
        sdks.clear();
        // The same device is sent twice, so the receiver must see two elements, without duplicates
        // being merged.
        emit b->signal_IServiceQZRoomAudioCallback_OnAudioDeviceList(EDD_Output, {device, device});
        // Both the highest and the lowest bit are set, so cutting the id to 32 bits would leave 1.
        emit b->signal_IServiceQZRoomVideoCallback_OnVideoDeviceChanged(0x8000000000000001ull);
        emit b->signal_IServicePushMsgCallback_OnCoursePushMessage(14, QStringLiteral("{}"), push);
        emit b->signal_IServiceQZRoomCallback_OnStreamStart(0xFFFFFFFFFFFFFFFFull, AVRT::AVST_Video);
        GetPenColor_S2C pen;
        pen.result = 1;
        pen.color = 0x12AB34;
        pen.value = -5;
        emit b->signal_IServiceQZClassSinkCallback_OnGetPenColorNotify(pen);
        // The largest 32-bit value, which would come out as -1 if it were handled as a signed int.
        emit b->signal_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged(EDD_Input, 0xFFFFFFFFu);
        emit b->signal_IServiceQZRoomUserCallback_OnHandStateChanged(hands, {});
    }));
    raiser->start();
    ASSERT_TRUE(raiser->wait(testsupport::Patience(5000)));
    // The raising thread has finished, yet nothing has run: the slots wait for the main thread's
    // event loop.
    EXPECT_EQ(receiver.calls, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return receiver.calls == 10; }, 5000)) << receiver.calls;

    EXPECT_EQ(receiver.loginState, QZ_LOGIN_INPUT_REFUSED);
    EXPECT_EQ(receiver.loginText, QStringLiteral("empty"));
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(receiver.speed.values[i], 100 + i) << i;
    }
    EXPECT_EQ(receiver.sdks, (QVector<EAVSDKType>{SDK_AGORA, SDK_STRELL8}));
    EXPECT_EQ(receiver.direct, EDD_Output);
    ASSERT_EQ(receiver.devices.size(), 2);
    // Equality of shared pointers compares addresses, so this asks for the very same device object
    // and not an equal copy.
    EXPECT_EQ(receiver.devices.at(0), device);
    EXPECT_EQ(receiver.deviceId, 0x8000000000000001ull);
    EXPECT_EQ(receiver.pushType, 14ul);
    // The queued copy is one of the pointer and not of the record. Unlike with speed above, a
    // change made to the record after the emission would be visible to the receiver.
    EXPECT_EQ(receiver.push, push);
    EXPECT_EQ(receiver.push->cid, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(receiver.endpoint, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(receiver.stream, AVRT::AVST_Video);
    EXPECT_EQ(receiver.pen.result, 1);
    EXPECT_EQ(receiver.pen.color, 0x12AB34);
    EXPECT_EQ(receiver.pen.value, -5);
    EXPECT_EQ(receiver.volume, 0xFFFFFFFFu);
    EXPECT_EQ(receiver.hands, hands);
}

// Slots spelled differently from the getters' argument lists, as real
// receivers declare them.
class SpellingReceiver : public QObject
{
    Q_OBJECT
public:
    QString input;
    QString output;
    // Zeroed at the start, so the tests on the last two entries cannot pass on leftover memory.
    unsigned int area[4] = {0, 0, 0, 0};
    qint64 decorated = 0;

public slots:
    void OnCurDefaultDevice(QString in, QString out)
    {
        input = in;
        output = out;
    }
    void OnCourseAreaNotify(unsigned int x, unsigned int y, unsigned int w, unsigned int h)
    {
        area[0] = x;
        area[1] = y;
        area[2] = w;
        area[3] = h;
    }
    // The first parameter is a const reference, which Qt normalises to the plain type, so it
    // matches a signal that passes QPoint by value.
    void OnAutoDecorateItemUp(const QPoint&, quint64, long long value) { decorated = value; }
};

TEST(BusSignals, SlotsMayUseAnySpellingThatNormalisesAlike)
{
    auto* bus = Bus();
    // A failed connect shows up in the log, and the last check of this test depends on reading it.
    httptest::EnsureLogs();
    SpellingReceiver receiver;
    bus->ConnectSignalSlot(bus->get_IServiceQZRoomCallback_OnCurDefaultDevice_signal_name(), &receiver,
                           bus->get_IServiceQZRoomCallback_OnCurDefaultDevice_slot_name());
    bus->ConnectSignalSlot(bus->get_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify_signal_name(), &receiver,
                           bus->get_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify_slot_name());
    // "QPoint, USERID, qint64" against (const QPoint&, quint64, long long):
    // USERID is registered as an alias of the built-in 64-bit type.
    bus->ConnectSignalSlot(bus->get_IServiceQZRoomCallback_OnAutoDecorateItemUp_signal_name(), &receiver,
                           bus->get_IServiceQZRoomCallback_OnAutoDecorateItemUp_slot_name());

    emit bus->signal_IServiceQZRoomCallback_OnCurDefaultDevice(QStringLiteral("mic"), QStringLiteral("spk"));
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so it arrives unchanged
    // just if the argument stays unsigned throughout.
    emit bus->signal_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify(1, 2, 3000000000u, 4);
    EXPECT_EQ(receiver.input, QStringLiteral("mic"));
    EXPECT_EQ(receiver.output, QStringLiteral("spk"));
    EXPECT_EQ(receiver.area[2], 3000000000u);
    EXPECT_EQ(receiver.area[3], 4u);
    // Negative and too large for 32 bits, so both the sign and the full width of the third
    // argument are tested.
    emit bus->signal_IServiceQZRoomCallback_OnAutoDecorateItemUp(QPoint(1, 2), 9, -1234567890123ll);
    EXPECT_EQ(receiver.decorated, -1234567890123ll);
    EXPECT_FALSE(httptest::ReadMainLog().contains(QStringLiteral("ConnectSignalSlot fail")));
}

// Two classes with the slot of the same text at different places among
// their methods: each receiver gets its own class's slot.
class EnterReceiver : public QObject
{
    Q_OBJECT
public:
    int entered = 0;
public slots:
    void OnEnterQZRoom(unsigned long) { ++entered; }
};

class LaterEnterReceiver : public QObject
{
    Q_OBJECT
public:
    // Should stay 0. OnLeaveQZRoom stands first here, in the place OnEnterQZRoom has in
    // EnterReceiver, so a slot index found for one class and reused for the other would be counted
    // here.
    int left = 0;
    int entered = 0;
public slots:
    void OnLeaveQZRoom(unsigned long) { ++left; }
    void OnEnterQZRoom(unsigned long) { ++entered; }
};

TEST(BusSignals, TheSameTextsReachEachReceiversOwnSlot)
{
    auto* bus = Bus();
    const QByteArray sig = bus->get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name();
    const QByteArray slot = bus->get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name();
    EnterReceiver first;
    LaterEnterReceiver second;
    // Twice each, in turns, so that a pair found once is found again.
    for (int round = 0; round < 2; ++round) {
        // The receivers alternate, so each lookup of the same two texts follows one made for the
        // other class. The second round repeats the pairs instead of replacing them, which leaves
        // two connections per receiver.
        bus->ConnectSignalSlot(sig, &first, slot);
        bus->ConnectSignalSlot(sig, &second, slot);
    }
    emit bus->signal_IServiceQZRoomCallback_OnEnterQZRoom(3);
    EXPECT_EQ(first.entered, 2);
    EXPECT_EQ(second.entered, 2);
    EXPECT_EQ(second.left, 0);

    // Removes both connections of second and leaves those of first alone: the next emission takes
    // first from 2 to 4, while second stays at 2.
    bus->DisconnectSignalSlot(sig, &second, slot);
    emit bus->signal_IServiceQZRoomCallback_OnEnterQZRoom(3);
    EXPECT_EQ(first.entered, 4);
    EXPECT_EQ(second.entered, 2);
    bus->DisconnectSignalSlot(sig, &first, slot);
}

TEST(BusSignals, TwoConnectsRunTheSlotTwiceAndOneDisconnectRemovesBoth)
{
    auto* bus = Bus();
    BusAllSlotsReceiver receiver;
    const QByteArray sig = bus->get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name();
    const QByteArray slot = bus->get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name();
    bus->ConnectSignalSlot(sig, &receiver, slot);
    // An identical connect is not merged with the earlier one, so code that connects twice gets
    // its slot called twice per signal.
    bus->ConnectSignalSlot(sig, &receiver, slot);
    emit bus->signal_IServiceQZRoomCallback_OnEnterQZRoom(7);
    EXPECT_EQ(receiver.Hits(QStringLiteral("OnEnterQZRoom")), 2);

    // Disconnecting by signal, receiver and slot removes all matching connections, so connects and
    // disconnects need not be balanced. One call takes the count of connections from 2 to 0.
    bus->DisconnectSignalSlot(sig, &receiver, slot);
    emit bus->signal_IServiceQZRoomCallback_OnEnterQZRoom(7);
    EXPECT_EQ(receiver.Hits(QStringLiteral("OnEnterQZRoom")), 2);
}

TEST(BusSignals, FailedConnectsAndDisconnectsAreLoggedAndChangeNothing)
{
    auto* bus = Bus();
    httptest::EnsureLogs();
    BusAllSlotsReceiver receiver;
    // Holds a valid connection to the same signal throughout, so damage done by one of the failing
    // calls would show in its count.
    BusAllSlotsReceiver bystander;
    const QByteArray sig = bus->get_IServiceQZRoomCallback_OnLeaveQZRoom_signal_name();
    const QByteArray slot = bus->get_IServiceQZRoomCallback_OnLeaveQZRoom_slot_name();
    bus->ConnectSignalSlot(sig, &bystander, slot);

    // Disconnecting a pair that was never connected.
    bus->DisconnectSignalSlot(sig, &receiver, slot);
    // The log carries the texts as they were passed, with the leading digit and without
    // normalising.
    EXPECT_TRUE(httptest::WaitForMainLog(QStringLiteral(
        "DisconnectSignal fail signalvalue=2signal_IServiceQZRoomCallback_OnLeaveQZRoom(unsigned "
        "long), slotvalue=1OnLeaveQZRoom(unsigned long)")));

    struct BadConnect
    {
        const char* signal;
        QObject* receiver;
        const char* slot;
    };
    // The cases are a signal that does not exist, a slot that does not exist, a slot that exists
    // with other arguments, and a null receiver with two valid texts.
    const BadConnect bad[] = {
        {"2signal_IServiceQZRoomCallback_OnNoSuchEvent(unsigned long)", &receiver,
         "1OnLeaveQZRoom(unsigned long)"},
        {sig.constData(), &receiver, "1OnNoSuchSlot(unsigned long)"},
        {sig.constData(), &receiver, "1OnLeaveQZRoom(QString)"},
        {sig.constData(), nullptr, slot.constData()},
    };
    for (const auto& b : bad) {
        bus->ConnectSignalSlot(b.signal, b.receiver, b.slot);
        EXPECT_TRUE(
            httptest::WaitForMainLog(QStringLiteral("ConnectSignalSlot fail signalvalue=%1, slotvalue=%2")
                                         .arg(QString::fromLatin1(b.signal), QString::fromLatin1(b.slot))))
            << b.signal << " " << b.slot;
    }
    EXPECT_TRUE(
        httptest::ReadMainLog().contains(QStringLiteral("BroadcastSignalManager::ConnectSignalSlot")));
    EXPECT_TRUE(
        httptest::ReadMainLog().contains(QStringLiteral("BroadcastSignalManager::DisconnectSignalSlot")));

    emit bus->signal_IServiceQZRoomCallback_OnLeaveQZRoom(3);
    // One hit means the valid connection survived all the failures, and receiver at 0 means none
    // of the rejected connects took effect.
    EXPECT_EQ(bystander.TotalHits(), 1);
    EXPECT_EQ(receiver.TotalHits(), 0);
    bus->DisconnectSignalSlot(sig, &bystander, slot);
}

TEST(BusSignals, ADestroyedReceiverIsDroppedAndUnconnectedSignalsDoNothing)
{
    auto* bus = Bus();
    {
        // The inner scope destroys the receiver while all its connections are still in place. The
        // raises after it would touch a dead object if the connections outlived it.
        BusAllSlotsReceiver receiver;
        ConnectAll(bus, &receiver, true);
    }
    for (const auto& s : bustest::AllBusSignals()) {
        QString error;
        // Success here means the signal was emitted; it does not depend on anything listening.
        ASSERT_TRUE(RaiseWithDefaults((bus->*s.signalName)(), &error)) << error.toStdString();
    }
}

TEST(BusSignals, ConcurrentFirstCallsShareOneBus)
{
    // Holds the threads in a loop until all have been created, so that their calls to GetInstance
    // fall close together.
    std::atomic<bool> go{false};
    // Sized before the threads start, and each thread writes its own element, so no lock is
    // needed. The results are read after the joins.
    std::vector<BroadcastSignalManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is copied because the loop variable changes while the threads are running.
        threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            seen[i] = BroadcastSignalManager::GetInstance();
        });
    }
    go = true;
    for (auto& t : threads) {
        t.join();
    }
    for (auto* bus : seen) {
        EXPECT_EQ(bus, seen.front());
    }
    // Whichever thread creates the bus, the custom types must be registered as well, not just the
    // instance shared.
    EXPECT_NE(QMetaType::type("QZLoginState"), int(QMetaType::UnknownType));
}

#include "bus_signal_manager_test.moc"
