/*
 * Names the signals of the application's event bus and ties receivers' slots to them. One macro
 * table produces, for each event, two getters whose texts have the form of Qt's SIGNAL() and
 * SLOT(); callers hand such texts to ConnectSignalSlot and DisconnectSignalSlot. Both first try a
 * process-wide table of methods already looked up, guarded by a mutex, and fall back to Qt's
 * connection by text when that does not succeed. The single instance registers the argument types
 * when it is built, because a signal that crosses threads is queued and Qt must be able to copy
 * its arguments by type name.
 */
#include "bus/BroadcastSignalManager.h"

#include "bus/BusRecords.h"
#include "log/LogManager.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <mutex>

namespace {

// Interface, method and argument list of every bus signal, the argument list
// spelled as the callback declares it.
// clang-format off
#define TAVLO_BUS_SIGNALS(X) \
    X(IControllerCallback, OnFinishedQZRoom, "") \
    X(IServiceQZCallback, OnPingTest, "bool") \
    X(IServiceQZCallback, OnOnlineStateChanged, "EOnlineState") \
    X(IServiceQZCallback, OnSubstituteNotify, "unsigned int, QString") \
    X(IServiceLoginCallback, OnSVCStateChanged, "QZSVCState, unsigned long, QString") \
    X(IServiceLoginCallback, OnLoginStateChanged, "QZLoginState, QString") \
    X(IServiceLoginCallback, OnLoginPHPServerFailed, "unsigned long, unsigned long, QString") \
    X(IServiceLoginCallback, OnLoginPHPServerSuccess, "QString, long long") \
    X(IServiceLoginCallback, OnSendHttpTime, "QString, unsigned long, unsigned long") \
    X(IServiceLoginCallback, OnRunUpdate, "") \
    X(IServiceLoginCallback, OnShowUpdataUserinfo, "") \
    X(IServiceQZRoomUserCallback2, OnTeacherEnterRoom, "QSharedPointer<IQZRemoteUser>") \
    X(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom, "QSharedPointer<IQZRemoteUser>") \
    X(IServiceQZRoomUserCallback2, OnUserEnterRoom, "QSharedPointer<IQZRemoteUser>") \
    X(IServiceQZRoomUserCallback2, OnUserLeaveRoom, "QSharedPointer<IQZRemoteUser>") \
    X(IServiceQZRoomUserCallback2, OnUserRightChanged, "QSharedPointer<IQZRemoteUser>, unsigned long") \
    X(IServiceQZRoomUserCallback2, OnRoomRightChanged, "unsigned long, unsigned long") \
    X(IServiceQZRoomCallback, OnEnterQZRoom, "unsigned long") \
    X(IServiceQZRoomCallback, OnEnterRoomTimeout, "unsigned long") \
    X(IServiceQZRoomCallback, OnSvcEnterClassTimeout, "unsigned long") \
    X(IServiceQZRoomCallback, OnLeaveQZRoom, "unsigned long") \
    X(IServiceQZRoomCallback, OnAVSDKSwitching, "ESDKSwitchMode, EAVSDKType, unsigned long") \
    X(IServiceQZRoomCallback, OnAVSDKSwitched, "ESDKSwitchMode, EAVSDKType, unsigned long") \
    X(IServiceQZRoomCallback, OnAVSDKValidList, "QVector<EAVSDKType>") \
    X(IServiceQZRoomCallback, OnSwitchRequest, "EAVSDKType") \
    X(IServiceQZRoomCallback, OnSwitchResponse, "EAVSDKType") \
    X(IServiceQZRoomCallback, OnKicked, "ERoomKickedType, unsigned long, QString") \
    X(IServiceQZRoomCallback, OnAvSdkAutoIntelliSense, "ESDKIntelliSenseType, ESDKAutoResType") \
    X(IServiceQZRoomCallback, OnLocalNoSDKNotify, "EAVSDKType") \
    X(IServiceQZRoomCallback, OnRoomModeChanged, "ERoomType") \
    X(IServiceQZRoomCallback, OnSessionMessage, "int, QString, QString") \
    X(IServiceQZRoomCallback, OnSpeedMonitor, "SpeedMonitorEventArgsRoom") \
    X(IServiceQZRoomCallback, OnDeviceChanged, "EDeviceType, EDeviceDirect, ULONGLONG") \
    X(IServiceQZRoomCallback, OnEndpointEnterRoom, "USERID") \
    X(IServiceQZRoomCallback, OnEndpointLeaveRoom, "USERID") \
    X(IServiceQZRoomCallback, OnLocalEnterRoom, "USERID") \
    X(IServiceQZRoomCallback, OnLocalLeaveRoom, "USERID") \
    X(IServiceQZRoomCallback, OnRoomIDChanged, "QString") \
    X(IServiceQZRoomCallback, OnDeviceOpenStatus, "int, bool") \
    X(IServiceQZRoomCallback, OnDeviceCloseStatus, "int, bool") \
    X(IServiceQZRoomCallback, OnSdkErrorCode, "unsigned long, unsigned long") \
    X(IServiceQZRoomCallback, OnStreamStart, "EndpointID, AVRT::EAVStreamType") \
    X(IServiceQZRoomCallback, OnStreamStop, "EndpointID, AVRT::EAVStreamType") \
    X(IServiceQZRoomCallback, OnStreamPublished, "EndpointID, bool") \
    X(IServiceQZRoomCallback, OnStreamSubscribed, "EndpointID, bool") \
    X(IServiceQZRoomCallback, OnAutoDecorateItemUp, "QPoint, USERID, qint64") \
    X(IServiceQZRoomCallback, OnCurDefaultDevice, "QString , QString") \
    X(IServiceQZRoomTextCallback, OnSendBinaryMessage, "QString, QString, unsigned long") \
    X(IServiceQZRoomTextCallback, OnRecvTextMessage, "USERID, QString, int, unsigned long long, QString, QString, bool") \
    X(IServiceQZRoomTextCallback, OnRecvBinaryMessage, "QString, QString, QString, COURSEID, bool") \
    X(IServiceQZRoomAICMDListen, OnListenClickBtn, "int") \
    X(IServiceQZRoomWBCallback, OnWBChangePage, "unsigned long, unsigned long") \
    X(IServiceQZRoomWBCallback, OnWBScrollPos, "EWBScrollType, unsigned long, unsigned long, unsigned long, unsigned long") \
    X(IServiceQZRoomWBCallback, OnWBSyncMediaData, "unsigned long long, unsigned short, QString") \
    X(IServiceQZRoomUserCallback, OnHandStateChanged, "QSharedPointer<IQZRemoteUserList>, QSharedPointer<IQZRemoteUserList>") \
    X(IServiceQZRoomUserCallback, OnHandupResNotify, "unsigned int") \
    X(IServiceVRNCallback, OnSwitchValueChanged, "QString") \
    X(IServiceQZRoomISCallback, OnISAudioStates, "EISSUBSTATE, EISSTATE") \
    X(IServiceQZRoomISCallback, OnISMicStateCallback, "EISLocationState, EISSTATE") \
    X(IServiceQZRoomISCallback, OnISCameraStateCallback, "EISLocationState, EISSTATE") \
    X(IServiceQZRoomISCallback, OnISVideoStates, "EISSUBSTATE, EISSTATE") \
    X(IServiceQZRoomInputAVDataCallback, OnFaceDetectTip, "EFACEDETECTTYPE") \
    X(IServiceQZRoomInputAVDataCallback, OnFaceDetectReport, "EFACEDETECTREPORT, int") \
    X(IServiceQZRoomSpeechGradingCallback, OnSpeechGradingResult, "int, QString") \
    X(IServiceQZRoomSpeechGradingCallback, OnPlayAudioFileResult, "int, QString") \
    X(IServiceQZWhiteBoardCallBack, OnShowQuizBtn, "") \
    X(IServiceQZWhiteBoardCallBack, OnUpdatePageNum, "quint64, quint64") \
    X(IServiceQZWhiteBoardCallBack, OnShowMagicImage, "QString") \
    X(IServiceQZWhiteBoardCallBack, OnJudgeB2SPageUsed, "quint64, QString") \
    X(IServiceQZWhiteBoardCallBack, OnH5LoadedNotify, "bool, QString") \
    X(IServiceQZWhiteBoardCallBack, OnChangeH5DownloadUrl, "QString") \
    X(IServiceQZWhiteBoardCallBack, OnCourseAreaNotify, "quint32, quint32, quint32, quint32") \
    X(IServiceQZWhiteBoardCallBack, OnWBCallBackNotify, "WBCallbackType, QString") \
    X(IServiceQZWhiteBoardCallBack, OnStarData, "QString") \
    X(IWBWindowCallback, OnReportChangeBook, "QString") \
    X(IWBWindowCallback, OnWBSwitchCdn, "") \
    X(IServiceQZRoomVideoCallback, OnVideoDeviceChanged, "DEVICEID") \
    X(IServiceQZRoomVideoCallback, OnVideoDeviceList, "QList<QSharedPointer<IQZDevice>>") \
    X(IServiceQZRoomAudioCallback, OnAudioDeviceChanged, "EDeviceDirect, DEVICEID") \
    X(IServiceQZRoomAudioCallback, OnAudioData, "USERID, int, int") \
    X(IServiceQZRoomAudioCallback, OnAudioDeviceList, "EDeviceDirect, QList<QSharedPointer<IQZDevice>>") \
    X(IServiceQZRoomAudioCallback, OnAudioDeviceVolumeChanged, "EDeviceDirect, DWORD") \
    X(IServiceQZRoomAudioCallback, OnAudioDetectCallback, "float, int, int, int") \
    X(IServiceQZRoomNetworkCallback, OnAudioRTT, "int, int, double, double, double") \
    X(IServiceQZRoomNetworkCallback, OnReconnecting, "ESDKReconnectState") \
    X(IServiceQZRoomNetworkCallback, OnLossRate, "double, double") \
    X(IServiceQZSubClassRoomTextCallback, OnUserForbidTextChanged, "USERID, bool") \
    X(IServiceQZSubClassRoomTextCallback, OnAllForbidTextChanged, "bool") \
    X(IServiceQZSubClassRoomTextCallback, OnRecvSubClassTextMessage, "USERID, QString, int, unsigned long long, QString, QString, bool") \
    X(IServicePushMsgCallback, OnCoursePushMessage, "unsigned long, QString, QSharedPointer< PushNotifyInfo>") \
    X(IServicePushMsgCallback, OnNormalPushMessage, "unsigned long, QString, QString, QString") \
    X(IServicePushMsgCallback, OnOncePushMessage, "unsigned long, QString, QString, QString") \
    X(IServicePushMsgCallback, OnNoticePushMessage, "unsigned long, QString") \
    X(ISystemConfiguationSettingsCallback, OnRealTimeStatusFlag, "bool") \
    X(IServiceQZSubClassRoomCallback, OnEnterQZSubRoom, "unsigned long") \
    X(IServiceQZSubClassRoomCallback, OnLeaveQZSubRoom, "unsigned long") \
    X(IServiceQZClassSinkCallback, OnGetPenColorNotify, "GetPenColor_S2C") \
    X(IServiceQZScreenSharing, StartScreenSharing, "") \
    X(IServiceQZScreenSharing, StopScreenSharing, "") \
    X(IServiceQZScreenSharing, SwitchScreenSharing, "EAVSDKType")
// clang-format on

} // namespace

// The leading digit is the code that Qt's own macros put before a signature: 2 for a signal, 1 for
// a slot. The row IServiceQZCallback, OnPingTest, "bool" gives
// "2signal_IServiceQZCallback_OnPingTest(bool)" and "1OnPingTest(bool)". A receiver's slot must
// therefore carry the callback's method name, without the interface. The neighbouring literals
// join at compile time, so a getter returns constant data.
#define TAVLO_BUS_GETTERS(Interface, Method, Args)                                                           \
    QByteArray BroadcastSignalManager::get_##Interface##_##Method##_signal_name() const                      \
    {                                                                                                        \
        return QByteArrayLiteral("2signal_" #Interface "_" #Method "(" Args ")");                            \
    }                                                                                                        \
    QByteArray BroadcastSignalManager::get_##Interface##_##Method##_slot_name() const                        \
    {                                                                                                        \
        return QByteArrayLiteral("1" #Method "(" Args ")");                                                  \
    }
// Defines two members for each row, so the class in the header must declare the same getters, or
// this does not compile. A row whose signal is missing or spelled with other argument types does
// compile; it shows only at run time, as a failed connection in the log.
TAVLO_BUS_SIGNALS(TAVLO_BUS_GETTERS)
#undef TAVLO_BUS_GETTERS

BroadcastSignalManager* BroadcastSignalManager::GetInstance()
{
    // Never destroyed: raisers on other threads may still emit while static
    // objects are torn down at exit.
    static BroadcastSignalManager* const instance = new BroadcastSignalManager();
    // The language makes the first call build the object exactly once, even when several threads
    // arrive together. Callers share this pointer and must not delete it.
    return instance;
}

BroadcastSignalManager::BroadcastSignalManager(QObject* parent) : QObject(parent)
{
    // Done in the constructor, so the types are known before anyone can connect to this object or
    // emit from it.
    RegisterMetaTypes();
}

namespace {
// The name is what counts: moc records an argument type as the signal spells it, and a queued
// delivery looks the type up by that text. An alias must therefore be registered under the alias,
// not only under the type it stands for.
template <typename T> void RegisterAs(const char* name)
{
    // qRegisterMetaType normalises the name, so aliases such as
    // "QList<QSharedPointer<IQZDevice>>" are found under Qt's own spelling.
    qRegisterMetaType<T>(name);
}
} // namespace

// A direct call needs none of this. When the receiver lives in another thread, Qt copies each
// argument into an event, and with an unregistered type it prints a warning and drops the
// delivery. A new argument type in the signal table needs a line here unless Qt already knows it.
void BroadcastSignalManager::RegisterMetaTypes()
{
    RegisterAs<EOnlineState>("EOnlineState");
    RegisterAs<ESDKSwitchMode>("ESDKSwitchMode");
    RegisterAs<EAVSDKType>("EAVSDKType");
    RegisterAs<ELoginState>("ELoginState");
    RegisterAs<EServerType>("EServerType");
    RegisterAs<ELoginType>("ELoginType");
    // A queued copy of the shared pointer holds its own reference, so the user object stays alive
    // until the slot has run in the other thread, even if the emitter lets go of it first.
    RegisterAs<QSharedPointer<IQZRemoteUser>>("QSharedPointer<IQZRemoteUser>");
    RegisterAs<QSharedPointer<IQZRemoteUserList>>("QSharedPointer<IQZRemoteUserList>");
    RegisterAs<QVector<EAVSDKType>>("QVector<EAVSDKType>");
    RegisterAs<ERoomKickedType>("ERoomKickedType");
    RegisterAs<ESDKIntelliSenseType>("ESDKIntelliSenseType");
    RegisterAs<ESDKAutoResType>("ESDKAutoResType");
    RegisterAs<ERoomType>("ERoomType");
    // Registered as spelled in OnDeviceChanged; DWORD below serves OnAudioDeviceVolumeChanged in
    // the same way.
    RegisterAs<ULONGLONG>("ULONGLONG");
    RegisterAs<DWORD>("DWORD");
    RegisterAs<USERID>("USERID");
    RegisterAs<EndpointID>("EndpointID");
    // The namespace is part of the name, as OnStreamStart and OnStreamStop write it.
    RegisterAs<AVRT::EAVStreamType>("AVRT::EAVStreamType");
    RegisterAs<QZSVCState>("QZSVCState");
    RegisterAs<QZLoginState>("QZLoginState");
    RegisterAs<COURSEID>("COURSEID");
    RegisterAs<EWBScrollType>("EWBScrollType");
    RegisterAs<EISSUBSTATE>("EISSUBSTATE");
    RegisterAs<EISLocationState>("EISLocationState");
    RegisterAs<EISSTATE>("EISSTATE");
    RegisterAs<EFACEDETECTTYPE>("EFACEDETECTTYPE");
    RegisterAs<EFACEDETECTREPORT>("EFACEDETECTREPORT");
    RegisterAs<WBCallbackType>("WBCallbackType");
    RegisterAs<QList<QSharedPointer<IQZDevice>>>("QList<QSharedPointer<IQZDevice>>");
    RegisterAs<EDeviceDirect>("EDeviceDirect");
    RegisterAs<EDeviceType>("EDeviceType");
    RegisterAs<ESDKReconnectState>("ESDKReconnectState");
    RegisterAs<SpeedMonitorEventArgsRoom>("SpeedMonitorEventArgsRoom");
    // OnCoursePushMessage spells this type with a space after the bracket. Normalising removes the
    // space, so both spellings meet in one name.
    RegisterAs<QSharedPointer<PushNotifyInfo>>("QSharedPointer<PushNotifyInfo>");
    // Two more argument types travel on the bus; without them a receiver on
    // another thread would never get OnVideoDeviceChanged,
    // OnAudioDeviceChanged or OnGetPenColorNotify.
    RegisterAs<DEVICEID>("DEVICEID");
    RegisterAs<GetPenColor_S2C>("GetPenColor_S2C");
}

namespace {

// A SIGNAL() or SLOT() text's method in a class: by the text as given, else
// by its normal form, as a connection by text finds it.
QMetaMethod FindMethod(const QMetaObject* meta, const char* text)
{
    // Missing input gives an invalid method, which the caller tests with isValid().
    if (meta == nullptr || text == nullptr || text[0] == '\0') {
        return QMetaMethod();
    }
    // Turns the leading digit into its number: '2' becomes QSIGNAL_CODE and '1' becomes
    // QSLOT_CODE. For any other character the search below gives -1, so a bare signature without
    // its code is never found.
    const int code = text[0] - '0';
    const auto find = [meta, code](const char* signature) {
        if (code == QSLOT_CODE) {
            // The search covers base classes too, and the index counts from the root class, which
            // is what meta->method() expects.
            return meta->indexOfSlot(signature);
        }
        return code == QSIGNAL_CODE ? meta->indexOfSignal(signature) : -1;
    };
    // Skips the code digit. The text as given is tried first because that saves building a normal
    // form when it already matches.
    int index = find(text + 1);
    if (index < 0) {
        // Needed for texts with extra spaces: "OnCurDefaultDevice(QString , QString)" is found as
        // "OnCurDefaultDevice(QString,QString)". The temporary array lives until the call returns,
        // so its pointer is good for the search.
        index = find(QMetaObject::normalizedSignature(text + 1).constData());
    }
    return index < 0 ? QMetaMethod() : meta->method(index);
}

// A bus signal and a receiver's slot that connect: their methods and their
// indexes in the two classes.
struct KnownPair
{
    // The two methods serve disconnecting and the two indexes serve connecting, since the Qt calls
    // used for each take different forms.
    QMetaMethod signal;
    QMetaMethod slot;
    int signalIndex = -1;
    int slotIndex = -1;
};

// The bus's own class is not part of the key. Both callers pass the metaObject() of the one bus,
// so a second bus class with other signal indexes would need it added here.
struct PairKey
{
    // Compared by address, not by class name: two receivers of one class share an entry, while a
    // derived class has its own.
    const QMetaObject* meta;
    QByteArray signal;
    QByteArray slot;
    bool operator==(const PairKey& other) const
    {
        return meta == other.meta && signal == other.signal && slot == other.slot;
    }
};

// Equal keys hash alike because QByteArray hashes its bytes, whether it owns them or only points
// at them. The factor 31 keeps signal and slot apart: without it, swapping the two texts would
// give the same hash, and two equal texts would cancel to 0.
uint qHash(const PairKey& key, uint seed = 0)
{
    return ::qHash(key.meta, seed) ^ ::qHash(key.signal, seed) ^ (::qHash(key.slot, seed) * 31U);
}

// Looked up once for each receiving class and pair of texts: a room makes
// some hundreds of bus connections, and each by text walks the bus's hundred
// signals and the receiver's methods, then checks that the two argument lists
// agree. The classes are the program's own, whose meta-objects live as long
// as the program. A pair that does not connect is not kept: the connection by
// text refuses it and says why. Any thread.
bool KnownConnection(const QMetaObject* busMeta, const QMetaObject* receiverMeta, const char* signal,
                     const char* slot, KnownPair* found)
{
    // Null input is left to the connection by text, which reports it.
    if (receiverMeta == nullptr || signal == nullptr || slot == nullptr) {
        return false;
    }
    // Guards the table only. Both statics are built on first use, which the language makes
    // once-only across threads.
    static std::mutex lock;
    static QHash<PairKey, KnownPair> known;
    {
        // Looked up over the callers' texts, not copies of them.
        const PairKey probe{receiverMeta, QByteArray::fromRawData(signal, int(qstrlen(signal))),
                            QByteArray::fromRawData(slot, int(qstrlen(slot)))};
        // The probe borrows the callers' characters, so a hit allocates no copies of the texts. It
        // must not be stored, as those characters may be gone after the call.
        const std::lock_guard<std::mutex> locked(lock);
        const auto it = known.constFind(probe);
        // The entry is copied out while the lock is held, because an insert from another thread
        // may move the table's contents.
        if (it != known.cend()) {
            *found = *it;
            return true;
        }
    }
    // The slow search runs without the lock, so other threads can keep connecting meanwhile. Two
    // threads may then look up the same pair at once; both reach the same result, and the later
    // insert replaces an equal entry.
    KnownPair pair;
    pair.signal = FindMethod(busMeta, signal);
    pair.slot = FindMethod(receiverMeta, slot);
    // The type test refuses a slot given in the signal's place, which FindMethod would accept with
    // code 1. checkConnectArgs lets the slot take fewer arguments than the signal sends, as long
    // as those it takes agree in order and type: a slot taking (int) fits OnSessionMessage with
    // (int, QString, QString). On refusal, found is left untouched.
    if (!pair.signal.isValid() || !pair.slot.isValid() || pair.signal.methodType() != QMetaMethod::Signal ||
        !QMetaObject::checkConnectArgs(pair.signal, pair.slot)) {
        return false;
    }
    pair.signalIndex = pair.signal.methodIndex();
    pair.slotIndex = pair.slot.methodIndex();
    const std::lock_guard<std::mutex> locked(lock);
    // Real copies of both texts, unlike the probe, since the entry outlives the callers' strings.
    known.insert(PairKey{receiverMeta, QByteArray(signal), QByteArray(slot)}, pair);
    *found = pair;
    return true;
}

} // namespace

// Tries the remembered pair first and goes on to the text form only if that does not connect.
// Nothing makes a connection unique: calling this twice with the same arguments makes the slot run
// twice for each signal. Failure is logged and not returned, so the caller cannot tell from the
// call.
void BroadcastSignalManager::ConnectSignalSlot(const char* signal, QObject* receiver, const char* slot)
{
    KnownPair pair;
    // The receiver is tested before its metaObject() is called; that call is virtual and gives the
    // object's actual class. AutoConnection decides at each emit: a direct call when the receiver
    // lives in the emitting thread, a queued one otherwise. The last argument is null, so Qt works
    // out the argument types itself when it first has to queue.
    if (receiver != nullptr && KnownConnection(metaObject(), receiver->metaObject(), signal, slot, &pair) &&
        QMetaObject::connect(this, pair.signalIndex, receiver, pair.slotIndex, Qt::AutoConnection, nullptr)) {
        return;
    }
    // Refused by text too, with Qt's own word on why.
    if (!QObject::connect(this, signal, receiver, slot, Qt::AutoConnection)) {
        // The texts may be null here, as nothing has refused them before this point, so each is
        // replaced by an empty one.
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ConnectSignalSlot fail signalvalue=%1, slotvalue=%2")
                   .arg(QString::fromLatin1(signal ? signal : ""), QString::fromLatin1(slot ? slot : "")));
    }
}

// Removes every connection of the pair, including repeated ones, so one call undoes several
// connects. If the two were not connected, both attempts fail and a line is logged, which makes a
// second disconnect harmless but visible.
void BroadcastSignalManager::DisconnectSignalSlot(const char* signal, QObject* receiver, const char* slot)
{
    KnownPair pair;
    if (receiver != nullptr && KnownConnection(metaObject(), receiver->metaObject(), signal, slot, &pair) &&
        QObject::disconnect(this, pair.signal, receiver, pair.slot)) {
        return;
    }
    // Also the way for null texts. Qt's text form reads a null signal as any signal and a null
    // slot as any slot of the receiver, so such a call can drop many connections at once.
    if (!QObject::disconnect(this, signal, receiver, slot)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("DisconnectSignal fail signalvalue=%1, slotvalue=%2")
                   .arg(QString::fromLatin1(signal ? signal : ""), QString::fromLatin1(slot ? slot : "")));
    }
}

void BroadcastSignalManager::ConnectSignalSlot(const QByteArray& signal, QObject* receiver,
                                               const QByteArray& slot)
{
    // The pointers are valid for the length of this call, which is enough: what the table keeps is
    // copied.
    ConnectSignalSlot(signal.constData(), receiver, slot.constData());
}

void BroadcastSignalManager::DisconnectSignalSlot(const QByteArray& signal, QObject* receiver,
                                                  const QByteArray& slot)
{
    // constData() is never null, so an empty array arrives as an empty text and not as the null
    // that stands for any signal or slot.
    DisconnectSignalSlot(signal.constData(), receiver, slot.constData());
}

// Here rather than on its own: the signals' code needs the records complete.
#include "bus/moc_BroadcastSignalManager.cpp"
