/*
 * Takes a classroom session from entry to leave: it builds the enter request, times the wait,
 * checks the class manager's reply, announces the result on the bus and sends the leave. Entry,
 * leave and engine switching run as tasks of one worker thread, while the enter timer stays on the
 * thread that owns the object and is reached by queued calls. InitQZRoom must come first, since it
 * makes the worker and links the manager; UninitQZRoom ends the session. b_entering ties request,
 * reply and timeout together, and b_leaving holds back a second leave until the next entry.
 */
#include "SinkManager.h"

#include "SinkLinks.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room/IQZRoom.h"
#include "strategy/STRUNAManager.h"
#include "thread/ThreadTask.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// The enter request's failure codes, as the bus carries them.
constexpr quint32 kEnterFailed = 0xFFFFFFFFu;
constexpr quint32 kEnterTimedOut = 0xFFFFFFFBu;
// Or'ed into the server's own result code, so a refusal with result 3 reaches the bus as
// 0x80000003.
constexpr quint32 kServerRefusal = 0x80000000u;

// What the jobs queued before the owner let go read of the room afterwards.
class EmptyRoom final : public IQZRoom
{
public:
    // False makes BuildUserData go on with an empty feature list.
    bool GetFeatures(QString&) override { return false; }
};

// Made once and never deleted, so a job that still reads the room late finds a live object.
const IQZRoom* GoneRoom()
{
    static const IQZRoom* room = new EmptyRoom;
    return room;
}

} // namespace

// The class key and course id are copied out here, 0 for a null course, so a leave can still name
// the class after the course record is released. The timer is a child of this object and so
// belongs to the thread that constructs the sink.
SinkManager::SinkManager(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
    : QObject(nullptr), m_pUser(user, borrowed::GoneUser()), m_pCourse(course, borrowed::GoneCourse()),
      m_pRoom(room, GoneRoom()), m_cid(course != nullptr ? course->GetCourseKey() : 0),
      m_courseId(course != nullptr ? course->GetId() : 0)
{
    m_pEnterClassTimer = new QTimer(this);
    m_pEnterClassTimer->setSingleShot(true);
    connect(m_pEnterClassTimer, &QTimer::timeout, this, &SinkManager::OnEnterClassTimeout);
    // Every job's state that names members, so that a leave reaches it.
    m_members.KeepWithMembers(m_hands);
}

SinkManager::~SinkManager()
{
    // A room released without UninitQZRoom still must not leave a thread
    // running handlers on this object.
    if (m_pThreadTask != nullptr) {
        m_pThreadTask->StopAndJoin();
        delete m_pThreadTask;
        m_pThreadTask = nullptr;
    }
    // Null once LeaveOwnerThread has run, which already removed the sink; RemoveSink is then not
    // called a second time.
    if (IClassMgr* classMgr = m_pClassMgr.Unlink()) {
        classMgr->RemoveSink(this);
    }
}

// ---------------------------------------------------------------- thread

bool SinkManager::OnSinkThread() const
{
    return m_pThreadTask != nullptr && m_pThreadTask->IsCurrentThread();
}

void SinkManager::Run(const char* taskName, std::function<void()> fn)
{
    if (m_pThreadTask == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no sink thread, %1 dropped").arg(QLatin1String(taskName)));
        return;
    }
    if (m_pThreadTask->IsCurrentThread()) {
        fn();
        return;
    }
    m_pThreadTask->AddTask(QLatin1String(taskName), std::move(fn), {}, {});
}

// Unlike Run, this leaves it to the worker object whether the task runs in place on the caller's
// thread or is queued. The caller must therefore not hold a lock that the task takes.
void SinkManager::RunHere(const char* taskName, std::function<void()> fn)
{
    if (m_pThreadTask == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no sink thread, %1 dropped").arg(QLatin1String(taskName)));
        return;
    }
    m_pThreadTask->RunHereOrAdd(QLatin1String(taskName), std::move(fn));
}

// Queues without the check for the current thread that Run makes, so a task can put follow-up work
// behind itself instead of nesting it.
void SinkManager::RunNext(const char* taskName, std::function<void()> fn)
{
    if (m_pThreadTask == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no sink thread, %1 dropped").arg(QLatin1String(taskName)));
        return;
    }
    m_pThreadTask->QueueTask(QLatin1String(taskName), std::move(fn));
}

void SinkManager::Announce(std::function<void()> emission) const
{
    // IsCurrentThread also holds on a caller's thread that is running a task in place through
    // RunHere; the comparison with QThread::currentThread tells that case from the worker itself.
    // Only there is the emission queued to the bus object's thread, so that bus slots don't run
    // inside the caller's call. As it may run after Announce returns, an emission must own what it
    // captures.
    const bool onCallersThread = m_pThreadTask != nullptr && m_pThreadTask->IsCurrentThread() &&
                                 QThread::currentThread() != m_pThreadTask;
    if (!onCallersThread) {
        emission();
        return;
    }
    QMetaObject::invokeMethod(BroadcastSignalManager::GetInstance(), std::move(emission),
                              Qt::QueuedConnection);
}

// The slot is looked up by its name at run time, so a renamed slot still compiles here but is no
// longer called.
void SinkManager::InvokeOnOwner(const char* slot)
{
    // Queued, so the timer is only touched on the thread that owns it; a
    // call still queued when the sink goes is removed with it.
    QMetaObject::invokeMethod(this, slot, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- lifecycle

void SinkManager::InitQZRoom(IRoomMediaManager* media)
{
    // The flags and the record start afresh, and m_ownerLeft goes back to false so that the next
    // LeaveOwnerThread does its work again.
    b_entered = false;
    b_leaving = false;
    m_ownerLeft = false;
    m_record.Reset();
    m_pMediaManager = media;
    if (m_pThreadTask == nullptr) {
        m_pThreadTask = new ThreadTask(QStringLiteral("SinkManagerThread"));
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("InitQZRoom cid=%1, curuid=%2, CourseRole=%3, ECourseStyle=%4")
               .arg(m_cid)
               .arg(m_pUser != nullptr ? m_pUser->GetUID() : 0)
               .arg(m_pCourse != nullptr ? m_pCourse->GetIntValue(COURSE_KEY_COURSE_ROLE) : -1)
               .arg(m_pCourse != nullptr ? int(m_pCourse->GetCourseStyle()) : -1));
    {
        std::lock_guard<std::mutex> g(m_leavesLock);
        m_leavesAsked.clear();
    }
    IClassMgr* classMgr = SinkLinks::ClassMgr();
    // The same manager is linked twice because the links end at different times: m_pClassMgr when
    // the owner lets go, m_leaveClassMgr only at the end of UninitQZRoom, so that a leave can
    // still be sent in between.
    m_pClassMgr.Link(classMgr);
    m_leaveClassMgr.Link(classMgr);
    // Without a manager there is neither a sink to add nor a reconnect to follow; a later
    // EnterClass reports kEnterFailed.
    if (classMgr == nullptr) {
        return;
    }
    classMgr->AddSink(this);
    SubscribeOnlineState(true);
}

// Cuts the sink off from what the owner may free, without waiting for the worker. The exchange
// lets the body run once per InitQZRoom, so UninitQZRoom can call it again after the owner already
// has.
void SinkManager::LeaveOwnerThread()
{
    if (m_ownerLeft.exchange(true)) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("leave"));
    // Cleared before the timer is stopped: a StartEnterClassTimeout still queued then finds false
    // and doesn't arm the timer again.
    b_entering.exchange(false);
    if (QThread::currentThread() == thread()) {
        m_pEnterClassTimer->stop();
    } else {
        InvokeOnOwner("StopEnterClassTimeout");
    }
    SubscribeOnlineState(false);
    // Nothing of the class reaches the sink from here on, and its jobs send
    // nothing more, but the leave (m_leaveClassMgr).
    if (IClassMgr* classMgr = m_pClassMgr.Unlink()) {
        classMgr->RemoveSink(this);
    }
    // Written now, before the client clears it as the room goes; a write
    // still on its way lands first or not at all.
    m_record.WritePending();
    m_record.WriteAtLeave();
    // The owner may free these once this returns.
    m_pUser.Release();
    m_pCourse.Release();
    m_pRoom.Release();
}

// The order matters: the owner's side lets go, the worker is joined, the leaves still waiting are
// run, and only then is the leave's link cut. Unlinking before the loop would make those leaves
// skip their LeaveClass call.
void SinkManager::UninitQZRoom()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("UninitQZRoom start"));
    LeaveOwnerThread();
    if (m_pThreadTask != nullptr) {
        m_pThreadTask->StopAndJoin();
    }
    // The stop dropped the leaves whose turn had not come: they run here,
    // in the order asked, now that no task runs.
    std::vector<std::shared_ptr<std::function<void()>>> left;
    {
        std::lock_guard<std::mutex> g(m_leavesLock);
        // Swapped out so that the leaves run without the lock. When several were asked for, the
        // first sets b_leaving and LeaveHere turns the others away.
        left.swap(m_leavesAsked);
    }
    for (const auto& leave : left) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the leave asked for runs at the release"));
        (*leave)();
    }
    m_leaveClassMgr.Unlink();
    m_members.Clear();
    QZ_LOG(LogLevel::Info, QStringLiteral("UninitQZRoom end"));
}

// Connecting and disconnecting must name the same signal and slot, or the subscription would
// outlive the session.
void SinkManager::SubscribeOnlineState(bool on)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    if (on) {
        bus->ConnectSignalSlot(bus->get_IServiceQZCallback_OnOnlineStateChanged_signal_name(), this,
                               bus->get_IServiceQZCallback_OnOnlineStateChanged_slot_name());
    } else {
        bus->DisconnectSignalSlot(bus->get_IServiceQZCallback_OnOnlineStateChanged_signal_name(), this,
                                  bus->get_IServiceQZCallback_OnOnlineStateChanged_slot_name());
    }
}

// ---------------------------------------------------------------- entry

int SinkManager::EffectiveRole() const
{
    const auto course = m_pCourse.Lock();
    const auto user = m_pUser.Lock();
    return CourseRoleOf(course.get(), user.get());
}

// Teaching roles are tested first, so a role that also counted as staff would still give 1. A role
// that none of the tests accept gives 0.
int SinkManager::EntryRoleCode(int effectiveRole)
{
    if (roles::IsTeachingRole(effectiveRole)) {
        return 1;
    }
    if (roles::IsStaffRole(effectiveRole)) {
        return 2;
    }
    return effectiveRole == roles::kAdministrator ? 15 : 0;
}

MediaVolumeState* SinkManager::MicRecord() const
{
    return m_pMediaManager != nullptr ? m_pMediaManager->GetMicVolumeState() : nullptr;
}

void SinkManager::SetMicVolume(int volume)
{
    if (m_pMediaManager != nullptr) {
        m_pMediaManager->Audio().SetVolume(EDD_Input, volume);
    }
}

void SinkManager::ClearMicEnabled()
{
    if (MediaVolumeState* mic = MicRecord()) {
        mic->enabled.store(false);
    }
}

// Only ever switches the microphone off; a role that may speak keeps the setting it had.
void SinkManager::RestrictMediaByRole()
{
    if (roles::EntersWithMicrophoneOff(EffectiveRole())) {
        ClearMicEnabled();
    }
}

// Builds the compact JSON text sent with the enter request. The room's features come as one
// semicolon-separated text whose empty parts are dropped: "Emoji;;changebook" gives two features,
// and with them support_emoji and support_changebook as the string "1". Names match whatever their
// case, and a feature that is missing leaves its key out rather than setting it to 0.
QString SinkManager::BuildUserData() const
{
    QStringList features;
    QString text;
    if (m_pRoom != nullptr && const_cast<IQZRoom*>(m_pRoom.Lock().get())->GetFeatures(text)) {
        features = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    auto has = [&features](const char* name) {
        return features.contains(QLatin1String(name), Qt::CaseInsensitive);
    };

    QJsonObject data;
    data.insert(QStringLiteral("qz_version"), ConfigManager::GetInstance()->GetBuildVersion());
    data.insert(QStringLiteral("wb_version"), ConfigManager::GetInstance()->GetWihteBoardVersion());
    data.insert(QStringLiteral("featrues"), QJsonArray::fromStringList(features));
    const QString one = QStringLiteral("1");
    if (has("changebook")) {
        data.insert(QStringLiteral("support_changebook"), one);
    }
    if (has("1v1h5book")) {
        data.insert(QStringLiteral("support_1v1h5book"), one);
    }
    // The room's feature is not enough here: the strategy node must be on as well, and it counts
    // as off when not configured.
    if (has("videodress") &&
        STRUNAManager::GetInstance()->GetSTRUNANodeEnable(QStringLiteral("VDDECORATION"), false)) {
        data.insert(QStringLiteral("support_videodress"), one);
    }
    if (has("emoji")) {
        data.insert(QStringLiteral("support_emoji"), one);
    }
    if (has("video_zoomout")) {
        data.insert(QStringLiteral("support_video_zoomout"), one);
    }
    if (has("1v1_video_wall")) {
        data.insert(QStringLiteral("support_1v1_video_wall"), one);
    }
    // Only JSON objects; an array or a scalar is left out.
    auto object = [](const QString& text) { return jsontext::Parse(text.toUtf8()); };
    const QJsonDocument user = object(m_pUser != nullptr ? m_pUser->GetUserInfoJson() : QString());
    if (user.isObject()) {
        data.insert(QStringLiteral("user"), user.object());
    }
    const QJsonDocument user2 =
        object(m_pCourse != nullptr ? m_pCourse->GetStringValue(COURSE_KEY_ROLE_JSON) : QString());
    if (user2.isObject()) {
        data.insert(QStringLiteral("user2"), user2.object());
    }
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

void SinkManager::EnterQZRoom()
{
    // Calls itself again as a task; on that second pass OnSinkThread holds, also when the task
    // runs in place on the caller's thread.
    if (!OnSinkThread()) {
        RunHere("EnterQZRoom", [this] { EnterQZRoom(); });
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("EnterQZRoom start"));
    b_entered = false;
    b_leaving = false;
    QVector<EAVSDKType> engines;
    if (m_pMediaManager != nullptr) {
        m_pMediaManager->SetSVCSDKList(engines);
    }
    if (m_pUser == nullptr) {
        return;
    }
    const QString courseJson =
        m_pCourse != nullptr ? m_pCourse->GetStringValue(COURSE_KEY_COURSE_JSON) : QString();
    QZ_LOG(LogLevel::Plain, QStringLiteral("进教室 json EnterQZRoom(CourseJson:[%1])").arg(courseJson));
    BeforeEnterRoom();
    b_reentering = false;
    // Saved before the request goes out, since the reply's handler and the timeout both end by
    // writing what is pending.
    m_record.Save(courseJson);
    EnterClass(engines);
    QZ_LOG(LogLevel::Info, QStringLiteral("EnterQZRoom end"));
}

// Shared by the first entry and by the re-entry after a reconnect, so it touches neither b_entered
// nor the saved record. A missing user or course ends it silently; a missing manager or a failed
// send is announced as kEnterFailed.
void SinkManager::EnterClass(const QVector<EAVSDKType>& engines)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("EnterClass"));
    if (m_pUser == nullptr || m_pCourse == nullptr) {
        return;
    }
    if (!m_pClassMgr.IsLinked()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[enter class]no class manager"));
        EmitEnterResult(kEnterFailed);
        return;
    }
    if (m_pMediaManager != nullptr) {
        m_pMediaManager->SetSwitchMode(SDK_SWITCH_ENTRY);
    }

    ClassEnter3_C2S data;
    data.firstId = 0;
    data.classId = static_cast<int64_t>(m_cid);
    data.value = 0;
    data.courseValue = static_cast<int8_t>(m_pCourse->GetIntValue(COURSE_KEY_ACTIVITY_ID));
    // Only this course style fills classRole, and from the course's own role, while roleGroup
    // below uses the effective role. The assistant is tested before the teaching roles so that it
    // gets its own code; 176 cast to int8_t is -80, the same byte 0xB0.
    if (int(m_pCourse->GetCourseStyle()) == 26) {
        const int courseRole = m_pCourse->GetIntValue(COURSE_KEY_COURSE_ROLE);
        data.classRole = static_cast<int8_t>(courseRole == roles::kAssistant     ? 176
                                             : roles::IsTeachingRole(courseRole) ? 1
                                                                                 : 0);
    }
    data.roleGroup = EntryRoleCode(EffectiveRole());
    data.nickName = m_pUser->GetNickName().toStdWString();
    for (EAVSDKType engine : engines) {
        data.avsdkTypes.push_back(static_cast<int8_t>(engine));
    }
    data.userData = BuildUserData().toStdWString();

    RestrictMediaByRole();
    // Set before the send, because the reply may arrive on another thread before EnterClass3
    // returns. Set afterwards, it would overwrite the reply's false, and the timer would report a
    // timeout for a class already entered.
    b_entering.exchange(true);
    int sent = 0;
    // The link can go between the IsLinked check above and this call; With then returns false and
    // nothing was sent. When it was sent, any return value but 1 counts as a failure.
    if (!m_pClassMgr.With([&data, &sent](IClassMgr& classMgr) { sent = classMgr.EnterClass3(&data); })) {
        // The owner let go meanwhile.
        b_entering.exchange(false);
        QZ_LOG(LogLevel::Info, QStringLiteral("[enter class]no class manager"));
        EmitEnterResult(kEnterFailed);
    } else if (sent != 1) {
        b_entering.exchange(false);
        // No box here: the room's window tells the user, from the result.
        QZ_LOG(LogLevel::Info, QStringLiteral("EnterSVCClassRoomFailed\r\nReason:UserDataTooLlong"));
        EmitEnterResult(kEnterFailed);
    } else {
        // Armed once the request is on its way: waking the owner's thread
        // first let it take the core from the request on a busy machine.
        // The stop an answer posts comes after this on the same queue.
        InvokeOnOwner("StartEnterClassTimeout");
    }
    LogEnterClass();
    if (m_pMediaManager != nullptr) {
        m_pMediaManager->Detection().UpdateAudioDetectConfig();
    }
}

void SinkManager::LogEnterClass()
{
    if (m_pCourse == nullptr) {
        return;
    }
    QString start;
    TimeUtils::CRTSecondToString(m_pCourse->GetStartTime(), start);
    QZ_LOG(LogLevel::Plain,
           QStringLiteral(
               "EnterClass (CID:[%1],UID:[%2], TeaUID:[%3],CourseStyle:[%4],StartTime:[%5],JsonDump:[%6])")
               .arg(m_cid)
               .arg(m_pUser != nullptr ? m_pUser->GetUID() : 0)
               .arg(m_pCourse->GetInt64Value(COURSE_KEY_TEACHER_UID))
               .arg(int(m_pCourse->GetCourseStyle()))
               .arg(start, m_pCourse->GetStringValue(COURSE_KEY_ROLE_JSON)));
}

void SinkManager::StartEnterClassTimeout()
{
    // The reply may have come before this queued call got its turn; the timer then stays unarmed.
    if (b_entering.load()) {
        m_pEnterClassTimer->start(m_enterTimeoutMs);
    }
}

void SinkManager::StopEnterClassTimeout()
{
    m_pEnterClassTimer->stop();
}

void SinkManager::OnEnterClassTimeout()
{
    // Taking the flag with an exchange makes a timer event that was already due when the answer
    // came end here without a report.
    if (!b_entering.exchange(false)) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("[enter class]SVC EnterClass3 timeout"));
    m_record.WritePending();
    // Emitted directly, not through Announce, since the timer fires on its own thread and not
    // within a task.
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnSvcEnterClassTimeout(
        kEnterTimedOut);
}

void SinkManager::EmitEnterResult(quint32 code)
{
    Announce(
        [code] { BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnEnterQZRoom(code); });
}

// The record is copied because the task may run after this callback has returned and the library's
// data is gone. A null record is ignored; the return value is 0 either way.
int SinkManager::OnEnterClass(const ClassEnter_S2C* data)
{
    if (data != nullptr) {
        RunHere("OnEnterClass_Sync", [this, copy = *data]() mutable { OnEnterClass_Sync(std::move(copy)); });
    }
    return 0;
}

// Handles the enter reply in a fixed order: another class's reply is dropped before any flag
// changes, then failures are reported, then the members are filled in and announced. A reply that
// comes after the timeout is still handled in full.
void SinkManager::OnEnterClass_Sync(ClassEnter_S2C data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("svcsink = ClassEnter_S2C"));
    // Every sink of the process hears every class's reply (the device-test
    // room beside a class): another's says nothing about this entry.
    if (m_pCourse != nullptr && static_cast<quint64>(data.classId) != m_cid) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("enter reply of class %1 ignored").arg(static_cast<quint64>(data.classId)));
        return;
    }
    b_leaving = false;
    // Ends the wait before announcing the result, so that a failed entry isn't followed by a
    // timeout as well.
    auto fail = [this](quint32 code) {
        b_entering.exchange(false);
        InvokeOnOwner("StopEnterClassTimeout");
        EmitEnterResult(code);
        m_record.WritePending();
    };
    if (!m_pClassMgr.IsLinked() || m_pCourse == nullptr) {
        fail(kEnterFailed);
        return;
    }
    if (data.result != 0) {
        fail(static_cast<quint32>(data.result) | kServerRefusal);
        return;
    }

    // The member list is filled before b_entered is set and before the announcements below, which
    // read the teacher and the list from it.
    m_members.Entered(data.memberList2);
    b_entering.exchange(false);
    InvokeOnOwner("StopEnterClassTimeout");
    b_entered = true;
    // The teacher, if present, is announced alone before the whole list.
    if (m_members.Teacher()) {
        m_members.EmitTeacherEnterRoom(m_members.Teacher());
    }
    m_members.EmitUsersEnterRoom(m_members.List());

    // What the class is told next goes out from the worker, next in turn:
    // a reply handled on the class manager's thread returns first, and the
    // members are heard meanwhile.
    ClassEnterComplete complete;
    complete.firstId = static_cast<uint64_t>(data.firstId);
    complete.classId = static_cast<uint64_t>(data.classId);
    complete.thirdId = static_cast<uint64_t>(data.thirdId);
    // Captures the completion record by value, since data is gone when the task runs. The pay
    // status is set before the class manager is told that the entry is complete.
    RunNext("EnterClassComplete", [this, complete] {
        SetPayStatus();
        // Both calls share one read of the link, so the interval is asked for only together with
        // the completion. The write after them happens even when no manager is linked any more.
        m_pClassMgr.With([&complete](IClassMgr& manager) {
            manager.EnterClassComplete(&complete);
            GetClassAVQuaReportInterval_C2S interval;
            manager.GetAVQualityReportInterval(&interval);
        });
        m_record.WritePending();
    });
}

void SinkManager::OnOnlineStateChanged(EOnlineState state)
{
    if (!OnSinkThread()) {
        Run("OnOnlineStateChanged", [this, state] { OnOnlineStateChanged(state); });
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("EOnlineState=%1").arg(int(state)));
    // States other than online are only logged; the way back in starts when the connection
    // returns.
    if (state != ONLINE_STATE_ONLINE) {
        return;
    }
    QVector<EAVSDKType> engines;
    if (m_pMediaManager != nullptr) {
        m_pMediaManager->SetSVCSDKList(engines);
    }
    // Tells this entry from the one EnterQZRoom makes, which sets the flag to false. The engine
    // list is fetched anew for each request.
    b_reentering = true;
    EnterClass(engines);
}

// The facts are read on the calling thread, before the task is queued, because the owner may have
// released the course and the user by the time it runs. b_leaving is checked here and again in
// LeaveHere, since two leaves can both be queued before either has set it.
void SinkManager::LeaveQZRoom()
{
    if (!LeaveStarts()) {
        return;
    }
    const LeaveFacts facts = FactsOfLeave();
    if (!OnSinkThread()) {
        AskLeave([this, facts] { LeaveHere(facts); });
        return;
    }
    Leave(facts);
}

SinkManager::LeaveFacts SinkManager::FactsOfLeave() const
{
    LeaveFacts facts;
    facts.endTime = m_pCourse != nullptr ? m_pCourse->GetEndTime() : 0;
    facts.uid = m_pUser != nullptr ? m_pUser->GetUID() : 0;
    return facts;
}

// Keeps the leave in m_leavesAsked besides the worker's queue, so that it isn't lost when the
// worker stops first. Whoever takes it off the list runs it: the task here, or UninitQZRoom for
// what is left.
void SinkManager::AskLeave(std::function<void()> leave)
{
    if (m_pThreadTask == nullptr) {
        QZ_LOG_FN(QStringLiteral("SinkManager::Run"), LogLevel::Info,
                  QStringLiteral("no sink thread, LeaveQZRoom dropped"));
        return;
    }
    // Shared so that the task can find its own entry by pointer; function objects can't be
    // compared with each other.
    auto asked = std::make_shared<std::function<void()>>(std::move(leave));
    {
        std::lock_guard<std::mutex> g(m_leavesLock);
        m_leavesAsked.push_back(asked);
    }
    Run("LeaveQZRoom", [this, asked] {
        {
            std::lock_guard<std::mutex> g(m_leavesLock);
            const auto at = std::find(m_leavesAsked.begin(), m_leavesAsked.end(), asked);
            // Not on the list any more means that it was already taken over or cleared, so running
            // it here would repeat it.
            if (at == m_leavesAsked.end()) {
                return;
            }
            // Taken off under the lock but run after it is released, so other threads can ask for
            // a leave while this one is being sent.
            m_leavesAsked.erase(at);
        }
        (*asked)();
    });
}

void SinkManager::LeaveHere(const LeaveFacts& facts)
{
    if (LeaveStarts()) {
        Leave(facts);
    }
}

// Only looks at the flag and logs; Leave is what sets it.
bool SinkManager::LeaveStarts()
{
    if (b_leaving.load()) {
        QZ_LOG_FN(QStringLiteral("SinkManager::LeaveQZRoom"), LogLevel::Info,
                  QStringLiteral("[leave class]leave qz room, b_leaving is true"));
        return false;
    }
    QZ_LOG_FN(QStringLiteral("SinkManager::LeaveQZRoom"), LogLevel::Info,
              QStringLiteral("LeaveQZRoom start"));
    return true;
}

void SinkManager::Leave(const LeaveFacts& facts)
{
    b_leaving = true;
    QString end;
    if (m_pCourse != nullptr) {
        TimeUtils::CRTSecondToString(facts.endTime, end);
    }
    QZ_LOG_FN(QStringLiteral("SinkManager::LeaveQZRoom"), LogLevel::Plain,
              QStringLiteral("LeaveClass (CID:%1,UID:%2, EndTime:%3)")
                  .arg(m_pCourse != nullptr ? m_cid : 0)
                  .arg(facts.uid)
                  .arg(end));
    // The media side quits before the class manager is told of the leave.
    if (m_pMediaManager != nullptr) {
        m_pMediaManager->QuitQZRoom();
    }
    if (m_pCourse != nullptr) {
        ClassLeave_C2S leave;
        leave.firstId = m_cid;
        leave.classId = m_cid;
        leave.thirdId = m_courseId;
        // Goes through the leave's own link, because m_pClassMgr is already unlinked when the
        // owner let go before this task ran.
        m_leaveClassMgr.With([&leave](IClassMgr& classMgr) { classMgr.LeaveClass(&leave); });
    }
    QZ_LOG_FN(QStringLiteral("SinkManager::LeaveQZRoom"), LogLevel::Info, QStringLiteral("LeaveQZRoom end"));
}

void SinkManager::ResponseSwitchAVSDK(EAVSDKType engine)
{
    if (!OnSinkThread()) {
        Run("ResponseSwitchAVSDK", [this, engine] { ResponseSwitchAVSDK(engine); });
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("ResponseSwitchAVSDK start"));
    if (m_pCourse != nullptr) {
        if (!CanSwitchAVSDK()) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("SwitchAResponseSwitchAVSDK(%1) Not Student/Teacher").arg(int(engine)));
        } else if (m_pClassMgr.IsLinked()) {
            // SDK_NONE is still sent as an answer but leaves the media side's switch mode alone.
            // For a real engine the mode is set before the answer goes out.
            if (engine != SDK_NONE && m_pMediaManager != nullptr) {
                m_pMediaManager->SetSwitchMode(SDK_SWITCH_IN_CLASS);
            }
            SwitchAVSDK_C2S data;
            data.classId = static_cast<int64_t>(m_cid);
            data.sdkType = static_cast<int8_t>(engine);
            data.requestFlag = 0;
            m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.SendSwitchAVSDKResponse(&data); });
        }
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("ResponseSwitchAVSDK end"));
}

void SinkManager::RequestSwitchAVSDK(EAVSDKType engine)
{
    if (!OnSinkThread()) {
        Run("RequestSwitchAVSDK", [this, engine] { RequestSwitchAVSDK(engine); });
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("RequestSwitchAVSDK start"));
    if (m_pCourse != nullptr) {
        if (!CanSwitchAVSDK()) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("RequestSwitchAVSDK(%1) Not Student/Teacher").arg(int(engine)));
        } else {
            SwitchAVSDK_C2S data;
            data.classId = static_cast<int64_t>(m_cid);
            data.sdkType = static_cast<int8_t>(engine);
            // 1 marks a request and 0 the answer in ResponseSwitchAVSDK; both use the same record.
            // Unlike the answer, a request doesn't touch the switch mode.
            data.requestFlag = 1;
            m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.SendSwitchAVSDKRequest(&data); });
        }
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("RequestSwitchAVSDK end"));
}

// The list is ignored and nothing changes, which false tells the caller.
bool SinkManager::ChangeSDKList(const QVector<EAVSDKType>&)
{
    return false;
}

// ------------------------------------------------------ engine list, quality

int SinkManager::OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New* data)
{
    // Handed on at once: the media manager moves the switch to its own
    // thread, and the engine list must not wait behind queued class events.
    if (data != nullptr && m_pMediaManager != nullptr) {
        m_pMediaManager->OnAVSDKListChangeNotify(*data);
    }
    return 0;
}

int SinkManager::OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C* data)
{
    Repost("OnGetAVQualityReportInterval_Sync", data, &SinkManager::OnGetAVQualityReportInterval_Sync);
    return 0;
}

// The answer to the interval asked for by the EnterClassComplete task. It is only passed on to the
// media manager, and dropped when there is none.
void SinkManager::OnGetAVQualityReportInterval_Sync(GetClassAVQuaReportInterval_S2C data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("svcsink = GetClassAVQuaReportInterval_S2C"));
    if (m_pMediaManager != nullptr) {
        m_pMediaManager->OnGetAVQualityReportInterval(data);
    }
}
