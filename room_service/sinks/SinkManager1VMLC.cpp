/*
 * Runs a lecture room in which the main class and a possible sub class each have their own text
 * switch. InitQZRoom reads the course facts and registers with the sub-class manager; the class
 * entry reply then queues the sub-class entry, whose reply in turn asks for the sub class's switch
 * word. Callbacks re-post their records to handlers ending in _Sync, and the switch and right
 * handlers drop other classes' records and store the rest in members. The forbid queries combine
 * those stored values, and bus signals announce the changes. Leaving goes in reverse: sub class
 * first, then class.
 */
#include "SinkManager1VMLC.h"

#include "SinkLinks.h"
#include "bus/BroadcastSignalManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {

// Values of the scope field in the switch records. ApplySwitch takes any scope other than
// kScopeLecture as the sub class's.
constexpr int8_t kScopeSubClass = 0;
constexpr int8_t kScopeLecture = 1;
// The bit of a switch word that closes text for everybody: 0x13 is closed, 0x03 is open. The two
// room queries in the header test the same 0x10 as a literal, so both places must change together.
constexpr qint32 kTextClosed = 0x10;
// The bit of one user's right byte that forbids text to that user, independent of the switch
// words.
constexpr quint8 kTextForbidden = 0x01;
constexpr unsigned long kNotOurSubClass = 0xFFFFFFFFul;
// Or-ed into the server's result, so a refusal can never read as the success code 0: result 5 is
// signalled as 0x80000005.
constexpr unsigned long kServerRefusal = 0x80000000ul;

BroadcastSignalManager* Bus()
{
    return BroadcastSignalManager::GetInstance();
}

} // namespace

SinkManager1VMLC::SinkManager1VMLC(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
    : SinkManagerSendText(user, course, room)
{
}

SinkManager1VMLC::~SinkManager1VMLC()
{
    // The exchange makes the removal happen once: if LeaveOwnerThread has already taken the
    // pointer, this finds null and does nothing.
    if (IClassMgrLC* lc = m_pClassMgrLC.exchange(nullptr)) {
        lc->RemoveSink(this);
    }
}

// True for a member who has to enter a sub class: a grouped student, marked by b_inSubClass, or
// anyone in the two kinds without keys. A teaching role in a grouped course gets false and stays
// in the main class only.
bool SinkManager1VMLC::UsesSubClasses() const
{
    return b_inSubClass.load() || m_lcClassType == int(SubClassKind::EveryoneNoKey) ||
           m_lcClassType == int(SubClassKind::EveryoneNoKey2);
}

void SinkManager1VMLC::InitQZRoom(IRoomMediaManager* media)
{
    const char* function = "SinkManager1VMLC::InitQZRoom";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QString());
    // Set before the class manager knows the sink (see SinkManagerSendText).
    int role = -1;
    if (m_pCourse != nullptr) {
        m_teaUid = m_pCourse->GetInt64Value(COURSE_KEY_TEACHER_UID);
        m_assisUid = m_pCourse->GetInt64Value(COURSE_KEY_LECTURER_KEY);
        m_lcClassType = m_pCourse->GetSubClassType();
        role = m_pCourse->GetIntValue(COURSE_KEY_COURSE_ROLE);
    }
    // Only grouped students get a key and the flag. In all other cases m_subCid stays 0 and
    // b_inSubClass false, which makes the queries below disregard the sub class's switch word.
    if (m_lcClassType == int(SubClassKind::Grouped) && !roles::IsTeachingRole(role) && m_pCourse != nullptr) {
        m_subCid = m_pCourse->GetSubClassKey();
        b_inSubClass = true;
    }
    SinkManagerSendText::InitQZRoom(media);
    QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
              QStringLiteral("cid=%1, subcid=%2, teauid=%3, assisuid=%4, curuid=%5,ECourseLCClassType=%6, "
                             "CourseRole=%7")
                  .arg(m_cid)
                  .arg(m_subCid)
                  .arg(m_teaUid)
                  .arg(m_assisUid)
                  .arg(m_pUser != nullptr ? m_pUser->GetUID() : 0)
                  .arg(m_lcClassType)
                  .arg(role));
    IClassMgrLC* lc = SinkLinks::ClassMgrLC();
    // The pointer and the leave link are both set before AddSink, because callbacks may come from
    // the library's thread as soon as the sink is registered, and their handlers use the manager.
    m_pClassMgrLC = lc;
    m_leaveClassMgrLC.Link(lc);
    if (lc != nullptr) {
        lc->AddSink(this);
    }
}

void SinkManager1VMLC::LeaveOwnerThread()
{
    // Deregisters before the base lets go of the thread. A handler still running sees either the
    // manager or null, which is why handlers copy the pointer to a local and test that copy.
    if (IClassMgrLC* lc = m_pClassMgrLC.exchange(nullptr)) {
        lc->RemoveSink(this);
    }
    SinkManagerSendText::LeaveOwnerThread();
}

void SinkManager1VMLC::UninitQZRoom()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("start"));
    SinkManagerSendText::UninitQZRoom();
    // Unlinked only after the base has finished, since leaves that are still pending send the
    // sub-class leave through this link.
    m_leaveClassMgrLC.Unlink();
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

// ---------------------------------------------------------------- entry

int SinkManager1VMLC::OnEnterClass(const ClassEnter_S2C* data)
{
    Repost("OnEnterClass_Sync", data, &SinkManager1VMLC::OnEnterClass_Sync);
    return 0;
}

void SinkManager1VMLC::OnEnterClass_Sync(ClassEnter_S2C data)
{
    const char* function = "SinkManager1VMLC::OnEnterClass_Sync";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QStringLiteral("start"));
    // Another class's reply is ignored by the base and enters no sub class.
    const bool ours = m_pCourse == nullptr || static_cast<quint64>(data.classId) == m_cid;
    // The record is moved away here, so its class id had to be compared beforehand.
    SinkManager::OnEnterClass_Sync(std::move(data));
    if (!ours) {
        return;
    }
    // Read after the base has handled the reply; without b_entered no sub-class entry is
    // requested.
    if (UsesSubClasses() && b_entered.load()) {
        // After the class entry's own requests, which the base queued.
        RunNext("EnterSubClass", [this, function] {
            EnterSubClass();
            QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QStringLiteral("enter sub class end"));
        });
    } else {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QStringLiteral("not enter sub classend"));
    }
}

void SinkManager1VMLC::EnterSubClass()
{
    IClassMgrLC* lc = m_pClassMgrLC;
    // Returning here leaves b_subClassEntered false, so the later leave sends no sub-class leave
    // either.
    if (lc == nullptr || m_pCourse == nullptr) {
        return;
    }
    SubClassEnter_C2S data;
    data.classKey = static_cast<int64_t>(m_cid);
    data.classKey2 = data.classKey;
    data.subClassCount = 1;
    // The list holds one key, matching subClassCount. For the kinds without keys it is 0.
    data.subClassKeys = {static_cast<int64_t>(m_subCid)};
    data.classId = static_cast<int64_t>(m_pCourse->GetId());
    data.nickName = m_pUser != nullptr ? m_pUser->GetNickName().toStdWString() : std::wstring();
    lc->EnterSubClass(data);
    // Set once the request is made, not when the reply arrives, so a leave that overtakes the
    // reply still leaves the sub class.
    b_subClassEntered = true;
}

int SinkManager1VMLC::OnSubClassEnterClass(const SubClassEnter_S2C& data)
{
    // Members who entered with key 0 stop here: their reply raises no signal and asks for no
    // switch word.
    if (!b_inSubClass.load()) {
        return 0;
    }
    Repost("OnSubClassEnterClass_Sync", &data, &SinkManager1VMLC::OnSubClassEnterClass_Sync);
    return 0;
}

void SinkManager1VMLC::OnSubClassEnterClass_Sync(SubClassEnter_S2C data)
{
    const char* function = "SinkManager1VMLC::OnSubClassEnterClass_Sync";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QString());
    const quint64 key = m_pCourse != nullptr ? m_cid : 0;
    // The size test must stand before groups[0], as the short circuit keeps an empty list from
    // being indexed. A reply for the right class but another sub class key, or one with two
    // groups, also fails.
    const bool ours = static_cast<quint64>(data.classKey) == key && data.groups.size() == 1 &&
                      data.groupCount == 1 && static_cast<quint64>(data.groups[0].subClassKey) == m_subCid;
    if (!ours) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("[Error] reply of class %1 with %2 sub classes is not for sub class %3")
                      .arg(static_cast<quint64>(data.classKey))
                      .arg(data.groups.size())
                      .arg(m_subCid));
        Bus()->signal_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom(kNotOurSubClass);
        return;
    }
    // Tested after the ownership check, so a refusal is reported only for this sink's own sub
    // class.
    if (data.result != 0) {
        Bus()->signal_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom(static_cast<quint32>(data.result) |
                                                                      kServerRefusal);
        return;
    }
    IClassMgrLC* lc = m_pClassMgrLC;
    if (lc != nullptr) {
        SubClassEnterComplete complete;
        complete.value1 = data.firstValue;
        complete.value2 = data.classKey;
        complete.value3 = data.groups[0].subClassKey;
        complete.value4 = data.secondValue;
        // The entry is completed before the switch word is requested. The answer comes back
        // through OnSubClassGetCommSet and fills m_subCommSet, which holds 0, meaning open, until
        // then.
        lc->EnterSubClassComplete(complete);
        SubClassGetCommSet_C2S ask;
        ask.scope = kScopeSubClass;
        ask.classKey = static_cast<int64_t>(key);
        ask.subClassKey = static_cast<int64_t>(m_subCid);
        lc->SubClassGetCommSet(ask);
    }
    Bus()->signal_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom(0);
}

int SinkManager1VMLC::OnSubClassEnterClassNotify(const SubClassEnterNotify& data)
{
    Repost("OnSubClassEnterClassNotify_Sync", &data, &SinkManager1VMLC::OnSubClassEnterClassNotify_Sync);
    return 0;
}

void SinkManager1VMLC::OnSubClassEnterClassNotify_Sync(SubClassEnterNotify)
{
    QZ_LOG(LogLevel::Info, QString());
}

int SinkManager1VMLC::OnSubClassLeaveClassNotify(const SubClassLeaveNotify& data)
{
    Repost("OnSubClassLeaveClassNotify_Sync", &data, &SinkManager1VMLC::OnSubClassLeaveClassNotify_Sync);
    return 0;
}

void SinkManager1VMLC::OnSubClassLeaveClassNotify_Sync(SubClassLeaveNotify)
{
    QZ_LOG(LogLevel::Info, QString());
}

// ---------------------------------------------------------------- leave

void SinkManager1VMLC::LeaveQZRoom()
{
    // Gathered on the caller's thread, before any hop, and captured by value, so the leave works
    // with the facts as they were when it was asked for.
    const LeaveFacts facts = FactsOfLeave();
    if (!OnSinkThread()) {
        AskLeave([this, facts] { LeaveWithSubClass(facts); });
        return;
    }
    LeaveWithSubClass(facts);
}

void SinkManager1VMLC::LeaveWithSubClass(const LeaveFacts& facts)
{
    QZ_LOG_FN(QStringLiteral("SinkManager1VMLC::LeaveQZRoom"), LogLevel::Info, QStringLiteral("start"));
    // The sub class is left while the main class is still entered; LeaveHere then leaves the class
    // itself.
    if (b_subClassEntered.load()) {
        LeaveSubClass();
    }
    LeaveHere(facts);
    QZ_LOG_FN(QStringLiteral("SinkManager1VMLC::LeaveQZRoom"), LogLevel::Info, QStringLiteral("end"));
}

void SinkManager1VMLC::LeaveSubClass()
{
    if (m_pCourse == nullptr) {
        return;
    }
    SubClassLeave_C2S data;
    data.classKey = static_cast<int64_t>(m_cid);
    data.classKey2 = data.classKey;
    data.subClassCount = 1;
    data.subClassKeys = {static_cast<int64_t>(m_subCid)};
    data.classIdentifier = data.classKey;
    // Goes through the leave link and not m_pClassMgrLC, which LeaveOwnerThread may have cleared
    // by now. The signal follows the call directly and waits for no server reply.
    if (m_leaveClassMgrLC.With([&data](IClassMgrLC& lc) { lc.LeaveSubClass(data); })) {
        Bus()->signal_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom(0);
    }
}

// ---------------------------------------------------------------- chat

void SinkManager1VMLC::SendTextMessage2(QString text, QString fontOption)
{
    Run("SendTextMessage2_Sync", [this, text, fontOption] { SendTextMessage2_Sync(text, fontOption); });
}

int SinkManager1VMLC::OnRecvLatestChatMsg(const ClassLatestChatMsg* data)
{
    // After a reconnection the history would be shown twice.
    if (b_reentering.load()) {
        return 0;
    }
    Repost("OnRecvLatestChatMsg_Sync", data, &SinkManager1VMLC::OnRecvLatestChatMsg_Sync);
    return 0;
}

int SinkManager1VMLC::OnSubClassRecvChatMsg(const SubClassChatMsg& data)
{
    Repost("OnSubClassRecvChatMsg_Sync", &data, &SinkManager1VMLC::OnSubClassRecvChatMsg_Sync);
    return 0;
}

int SinkManager1VMLC::OnSubClassRecvLatestChatMsg(const SubClassLatestChatMsg& data)
{
    // Also after a reconnection: the lines shown already are left out, the
    // ones sent while this member was away are shown.
    Repost("OnSubClassRecvLatestChatMsg_Sync", &data, &SinkManager1VMLC::OnSubClassRecvLatestChatMsg_Sync);
    return 0;
}

// ---------------------------------------------------------------- switches

int SinkManager1VMLC::OnSubClassGetCommSet(const SubClassGetCommSet_S2C& data)
{
    Repost("OnSubClassGetCommSet_Sync", &data, &SinkManager1VMLC::OnSubClassGetCommSet_Sync);
    return 0;
}

int SinkManager1VMLC::OnSubClassSetCommSet(const SubClassSetCommSet_S2C& data)
{
    Repost("OnSubClassSetCommSet_Sync", &data, &SinkManager1VMLC::OnSubClassSetCommSet_Sync);
    return 0;
}

int SinkManager1VMLC::OnSubClassCommSetNotify(const SubClassCommSetNotify& data)
{
    Repost("OnSubClassCommSetNotify_Sync", &data, &SinkManager1VMLC::OnSubClassCommSetNotify_Sync);
    return 0;
}

void SinkManager1VMLC::OnSubClassGetCommSet_Sync(SubClassGetCommSet_S2C data)
{
    ApplySwitch("SinkManager1VMLC::OnSubClassGetCommSet_Sync", data.scope, data.classKey, data.subClassKey,
                data.settingsWord);
}

void SinkManager1VMLC::OnSubClassSetCommSet_Sync(SubClassSetCommSet_S2C data)
{
    ApplySwitch("SinkManager1VMLC::OnSubClassSetCommSet_Sync", data.scope, data.classKey, data.subClassKey,
                data.settingsWord);
}

void SinkManager1VMLC::OnSubClassCommSetNotify_Sync(SubClassCommSetNotify data)
{
    ApplySwitch("SinkManager1VMLC::OnSubClassCommSetNotify_Sync", data.scope, data.classKey, data.subClassKey,
                data.settingsWord);
}

// Common end of the switch reply, set reply and notice. It filters by class, then by sub class,
// and passes the word to the matching update, so all three records have the same effect.
void SinkManager1VMLC::ApplySwitch(const char* handler, int8_t scope, int64_t classKey, int64_t subClassKey,
                                   qint32 set)
{
    QZ_LOG_FN(QLatin1String(handler), LogLevel::Info, QString());
    // Every sink of the process hears every class's switches.
    if (static_cast<quint64>(classKey) != m_cid) {
        QZ_LOG_FN(QLatin1String(handler), LogLevel::Info,
                  QStringLiteral("switch of class %1 ignored").arg(static_cast<quint64>(classKey)));
        return;
    }
    if (scope == kScopeLecture) {
        UpdateCommSet(set);
        return;
    }
    // The key is compared only when this user has a sub class of their own. For others the word is
    // stored, but IsForbidAllUser and IsForbidCurUser do not count it.
    if (b_inSubClass.load() && static_cast<quint64>(subClassKey) != m_subCid) {
        QZ_LOG_FN(QLatin1String(handler), LogLevel::Info,
                  QStringLiteral("switch of sub class %1 ignored").arg(static_cast<quint64>(subClassKey)));
        return;
    }
    UpdateSubCommSet(set);
}

void SinkManager1VMLC::UpdateCommSet(qint32 set)
{
    // Stored before the signals, because IsForbidAllUser computes their values from this word.
    m_roomCommSet = set;
    const USERID self = m_pUser != nullptr ? m_pUser->GetUID() : 0;
    Bus()->signal_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged(IsForbidAllUser());
    Bus()->signal_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged(self, IsForbidAllUser());
}

void SinkManager1VMLC::UpdateSubCommSet(qint32 set)
{
    m_subCommSet = set;
    Bus()->signal_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged(IsForbidAllUser());
    // Outside a sub class this word cannot alter the local user's state, so no user signal is
    // raised.
    if (b_inSubClass.load()) {
        const USERID self = m_pUser != nullptr ? m_pUser->GetUID() : 0;
        Bus()->signal_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged(self, IsForbidCurUser());
    }
}

// Either switch is enough: with room word 0 and sub-class word 0x10, a grouped student gets true
// while a teacher in the main class gets false.
bool SinkManager1VMLC::IsForbidAllUser()
{
    return IsRoomForbidAllUser() || (b_inSubClass.load() && IsSubClassRoomForbidAllUser());
}

// Decides from the general to the personal: exempt uids, room switch, sub-class switch, then the
// user's own right bit. An open right therefore does not help while a switch is closed.
// CheckSentTextRight answers from this too.
bool SinkManager1VMLC::IsForbidCurUser()
{
    const quint64 self = m_pUser != nullptr ? m_pUser->GetUID() : 0;
    // The teacher and the lecturer named by the course may write even when everything is closed.
    if (self == m_teaUid || self == m_assisUid) {
        return false;
    }
    if (IsRoomForbidAllUser()) {
        return true;
    }
    if (b_inSubClass.load() && IsSubClassRoomForbidAllUser()) {
        return true;
    }
    return (m_selfRight.load() & kTextForbidden) != 0;
}

// ---------------------------------------------------------------- rights

int SinkManager1VMLC::OnChangeUserRight(const ChangeUserRight_S2C* data)
{
    Repost("OnChangeUserRight_Sync", data, &SinkManager1VMLC::OnChangeUserRight_Sync);
    return 0;
}

int SinkManager1VMLC::OnChangeUserRightNotify(const ChangeUserRightNotify* data)
{
    Repost("OnChangeUserRightNotify_Sync", data, &SinkManager1VMLC::OnChangeUserRightNotify_Sync);
    return 0;
}

void SinkManager1VMLC::OnChangeUserRight_Sync(ChangeUserRight_S2C data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("(%1, %2)").arg(static_cast<USERID>(data.uid_)).arg(data.right_));
    if (static_cast<quint64>(data.classId) == m_cid) {
        UpdateRight(static_cast<USERID>(data.uid_), data.right_);
    }
}

void SinkManager1VMLC::OnChangeUserRightNotify_Sync(ChangeUserRightNotify data)
{
    const char* function = "SinkManager1VMLC::OnChangeUserRightNotify_Sync";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info,
              QStringLiteral("(%1, %2)").arg(static_cast<USERID>(data.uid_)).arg(data.right_));
    // A right of another class says nothing about anyone here.
    if (static_cast<quint64>(data.classId) != m_cid) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Info,
                  QStringLiteral("right of class %1 ignored").arg(static_cast<quint64>(data.classId)));
        return;
    }
    UpdateRight(static_cast<USERID>(data.uid_), data.right_);
}

void SinkManager1VMLC::UpdateRight(USERID uid, quint8 right)
{
    // Remembered for every uid, so that EnableSendText can later change one bit of a right without
    // losing the others.
    m_knownRights[uid] = right;
    const USERID self = m_pUser != nullptr ? m_pUser->GetUID() : 0;
    // For other users the signal reflects their own bit alone, without the switches.
    if (uid != self) {
        Bus()->signal_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged(
            uid, (right & kTextForbidden) != 0);
        return;
    }
    // Must precede IsForbidCurUser, which reads it. The signal carries the combined answer: if the
    // room is closed, a right of 0 still reports the local user as forbidden.
    m_selfRight = right;
    Bus()->signal_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged(uid, IsForbidCurUser());
}

quint8 SinkManager1VMLC::KnownRight(USERID uid)
{
    if (m_pUser != nullptr && uid == m_pUser->GetUID()) {
        return static_cast<quint8>(m_selfRight.load() & 0xFF);
    }
    // A right received in a reply or notice wins over the member list.
    const auto known = m_knownRights.find(uid);
    if (known != m_knownRights.end()) {
        return known->second;
    }
    QSharedPointer<IQZRemoteUser> member;
    // Only the low five bits of the listed right are kept: 0x21 becomes 0x01. A uid found nowhere
    // counts as right 0, with nothing forbidden.
    if (m_members.List()->FindUser(uid, member) && member) {
        return static_cast<quint8>(member->GetRight() & 0x1F);
    }
    return 0;
}

// Asks the server to open or close text for one user, or for everybody when uid is 0. Nothing is
// stored here; the new state arrives as a record and goes through UpdateRight or ApplySwitch. It
// moves to the sink thread first because KnownRight reads a map that belongs to that thread.
void SinkManager1VMLC::EnableSendText(USERID uid, bool enable)
{
    if (!OnSinkThread()) {
        Run("EnableSendText", [this, uid, enable] { EnableSendText(uid, enable); });
        return;
    }
    const char* function = "SinkManager1VMLC::EnableSendText";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info,
              QStringLiteral("(%1, %2)").arg(uid).arg(enable ? 1 : 0));
    IClassMgrLC* lc = m_pClassMgrLC;
    if (lc == nullptr || m_pCourse == nullptr) {
        return;
    }
    const qint64 key = static_cast<qint64>(m_cid);
    if (uid != 0) {
        if (!m_pClassMgr.IsLinked()) {
            return;
        }
        ChangeUserRight_C2S data;
        data.classId = key;
        data.uid_ = static_cast<int64_t>(uid);
        // The request carries the whole right byte, so it starts from the last known one: 0x05
        // becomes 0x04 when enabling, and 0x04 becomes 0x05 when disabling.
        const quint8 from = KnownRight(uid);
        data.right_ =
            enable ? static_cast<quint8>(from & ~kTextForbidden) : static_cast<quint8>(from | kTextForbidden);
        data.value = 0;
        m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.ChangeUserRight(&data); });
        QZ_LOG_FN(QLatin1String(function), LogLevel::Info,
                  QStringLiteral("(%1, %2)::ChangeUserRight(UID:%3, %4)")
                      .arg(uid)
                      .arg(enable ? 1 : 0)
                      .arg(uid)
                      .arg(data.right_));
        return;
    }
    SubClassSetCommSet_C2S data;
    data.classKey = key;
    qint32 set = 0;
    // Uid 0 reaches as far as the caller's place: a member of a sub class switches that sub class,
    // anyone else the lecture.
    if (b_inSubClass.load()) {
        data.scope = kScopeSubClass;
        data.subClassKey = static_cast<int64_t>(m_subCid);
        set = m_subCommSet.load();
    } else {
        data.scope = kScopeLecture;
        data.subClassKey = 0;
        set = m_roomCommSet.load();
    }
    // Changes the text bit and sends the other bits back as last stored: 0x13 becomes 0x03 when
    // enabling, and 0x03 becomes 0x13 when closing.
    data.settingsWord = enable ? (set & ~kTextClosed) : (set | kTextClosed);
    data.value1 = 0;
    data.value2 = 0;
    lc->SubClassSetCommSet(data);
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info,
              QStringLiteral("(%1, %2) SubClassSetCommSet(%3)")
                  .arg(uid)
                  .arg(enable ? 1 : 0)
                  .arg(data.settingsWord));
}
