// The classroom sink's class events: each is handed to its job (the
// members' notices, rights and switch word to SinkMembers), the chat
// messages are dispatched here; the board commands carried in chat are
// BoardChatCommands'.

#include "BoardChatCommands.h"
#include "SinkManager.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "imora/ClassSettingsRecords.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"
#include <chrono>

namespace {

// A message with this context is a replayed line: OnRecvChatMsg leaves it out of the repeat check,
// and OnRecvTextChatMsg passes the fact on to the listeners.
constexpr quint32 kHistoryContext = 0xFFFFFFFFu;

// The name of a sender who is not a member, by the top byte of its id.
QString StaffName(int role)
{
    if (role == roles::kConsultant) {
        return QStringLiteral("课程顾问");
    }
    if (role == roles::kCritic) {
        return QStringLiteral("课中支持");
    }
    // An empty name tells OnRecvTextChatMsg that the byte is none of the three known roles.
    return role == roles::kAnonymous ? QStringLiteral("匿名用户") : QString();
}

// The extension of the last path component, dot included.
QString ExtensionOf(const QString& name)
{
    // The dot counts only when it stands after the last separator of either kind: "a/b.png" gives
    // ".png", while "a.b/c" gives nothing. With neither dot nor slash both positions are -1, and
    // the result is empty too.
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? name.mid(dot) : QString();
}

bool HasSeparator(const QString& text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
}

} // namespace

// Handles a message on the thread that delivers it: the repeat check is done here, the rest in
// OnRecvChatMsg_Sync. Messages with an empty chatText are commands and skip the check, so the same
// page turn arriving twice is obeyed twice.
int SinkManager::OnRecvChatMsg(const ClassChatMsg* data)
{
    // Noted as it arrives, so that a batch of latest lines handled
    // meanwhile does not show it again; a line that came before is one its
    // writer sent again (a replayed one was noted with its batch).
    if (data != nullptr && !data->chatText.empty() && data->context != kHistoryContext &&
        !m_chatLines.NoteLive(SinkChatLines::Key(data->senderId, data->sendTimeSec, data->dataText))) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[Info] a line of %1 that came before, shown once").arg(data->senderId));
        return 0;
    }
    Repost("OnRecvChatMsg_Sync", data, &SinkManager::OnRecvChatMsg_Sync);
    return 0;
}

void SinkManager::OnRecvChatMsg_Sync(ClassChatMsg data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("svcsink = ClassChatMsg"));
    // Every sink of the process receives every class's chat.
    if (static_cast<quint64>(data.classId) != m_cid) {
        return;
    }
    // An exception thrown while a message is decoded or its signal is raised ends here with a log
    // line, so one bad message costs only itself.
    try {
        DispatchChatMsg(data);
    } catch (...) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ClassChatMsg Excepiton"));
    }
}

// An empty or filled chatText decides the kind. Filled, the message is a line to show; empty,
// dataText must be a JSON object whose "cmd" is a string, and anything else is dropped without a
// word.
void SinkManager::DispatchChatMsg(const ClassChatMsg& msg)
{
    if (!msg.chatText.empty()) {
        OnRecvTextChatMsg(msg);
        return;
    }
    QJsonObject message;
    if (!JsonHelper::ParseJson(QString::fromStdWString(msg.dataText).toUtf8(), message)) {
        return;
    }
    const QJsonValue cmdValue = message.value(QStringLiteral("cmd"));
    if (!cmdValue.isString()) {
        return;
    }
    const QString cmd = cmdValue.toString();
    auto is = [&cmd](const char* name) { return cmd.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("send_chat_img_cmd") || is("$Tavlo_Chat_IMG_$_1v1msg$:")) {
        OnRecvBinMsg(static_cast<USERID>(msg.senderId), message);
    } else if (BoardChatCommands::IsBoardCommand(cmd)) {
        // The class id was matched in OnRecvChatMsg_Sync, which is what a page command relies on;
        // a scroll command is also compared with the key given here, 0 when there is no course.
        BoardChatCommands::Obey(cmd, message, m_pCourse != nullptr ? m_cid : 0);
    }
}

// Finds the sender's name and role in three steps: the member list, then the local user, whose
// role stays 0 when it is not in that list, then the top byte of the id. The order matters because
// a listed member's own name and role win over what its id suggests.
void SinkManager::OnRecvTextChatMsg(const ClassChatMsg& msg)
{
    const USERID sender = static_cast<USERID>(msg.senderId);
    QString name;
    int role = 0;
    QSharedPointer<IQZRemoteUser> member;
    if (m_members.FindUser(sender, member)) {
        name = member->GetNickName();
        role = member->GetCourseRole();
    } else if (m_pUser != nullptr && sender == m_pUser->GetUID()) {
        name = m_pUser->GetNickName();
    } else {
        // The role sits in the highest 8 bits of the id: 0x0500000000000001 shifted right by 56
        // gives 5. If StaffName has no name for it, the role goes back to 0 and the line is shown
        // with an empty name.
        const int top = int(sender >> 56);
        name = StaffName(top);
        role = name.isEmpty() ? 0 : top;
    }
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomTextCallback_OnRecvTextMessage(
        sender, name, role, static_cast<unsigned long long>(msg.sendTimeSec),
        QString::fromStdWString(msg.dataText), QString::fromStdWString(msg.chatText),
        msg.context == kHistoryContext);
}

// Turns an image command into the local path where the picture belongs and announces it. Nothing
// here fetches the file or looks whether it exists. Only a content that is no object, or a refused
// name, stops the signal; the results of the single field reads are not checked.
void SinkManager::OnRecvBinMsg(USERID sender, const QJsonObject& message)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OnRecvBinMsg"));
    bool result = false;
    JsonHelper::GetValue(message, QStringLiteral("result"), result);
    const QJsonValue contentValue = message.value(QStringLiteral("content"));
    if (!contentValue.isObject()) {
        return;
    }
    const QJsonObject content = contentValue.toObject();
    quint64 emoteId = 0;
    QString md5;
    QString emoteText;
    JsonHelper::GetValue(content, QStringLiteral("emoteId"), emoteId);
    JsonHelper::GetValue(content, QStringLiteral("emoteMD5"), md5);
    JsonHelper::GetValue(content, QStringLiteral("emoteTxt"), emoteText);
    // Only the extension of emoteTxt is used for the path: "smile.png" contributes ".png", and the
    // file's base name is the md5.
    const QString extension = ExtensionOf(emoteText);
    // Both become parts of a local file name.
    if (HasSeparator(md5) || md5.contains(QStringLiteral("..")) || HasSeparator(extension)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("image name refused"));
        return;
    }
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    // Folder "C:/cfg", sender 42, md5 "ab12" and ".png" give "C:/cfg/users/42/Image/ab12.png". The
    // last two go in through one arg call, which replaces both markers in a single pass, so a "%4"
    // inside md5 stays plain text.
    const QString path = QStringLiteral("%1/users/%2/Image/%3%4").arg(folder).arg(sender).arg(md5, extension);
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomTextCallback_OnRecvBinaryMessage(
        path, extension, md5, emoteId, result);
}

int SinkManager::OnKickOffNotify(const ClassKickOffNotify_S2C* data)
{
    Repost("OnKickOffNotify_Sync", data, &SinkManager::OnKickOffNotify_Sync);
    return 0;
}

// Tells the listeners of the removal whatever its reason, but keeps the time of it for reason 0
// only.
void SinkManager::OnKickOffNotify_Sync(ClassKickOffNotify_S2C data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("svcsink = ClassKickOffNotify_S2C"));
    if (m_pCourse == nullptr || static_cast<quint64>(data.classId) != m_cid) {
        return;
    }
    // The signal goes out before the times below are stored, so a listener called directly still
    // reads the earlier values.
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnKicked(
        static_cast<ERoomKickedType>(2), data.m_uReason, QString::fromStdWString(data.message));
    // Two times are kept for the class. The steady clock does not jump when the system time is
    // set, but its count means nothing after a restart of the machine; the second one is in whole
    // seconds.
    if (data.m_uReason == 0) {
        // The tick count: milliseconds since the machine started.
        const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        ConfigManager::GetInstance()->SetKickoutTickCount(m_cid,
                                                          static_cast<unsigned long long>(ticks.count()));
        ConfigManager::GetInstance()->SetKickoutUTCTime(
            m_cid, static_cast<unsigned long long>(TimeUtils::GetInstance()->GetCurrentCRTSecond()));
    }
}

int SinkManager::OnUserDefineDataNotify(const ClassUserDefineData_S2C* data)
{
    Repost("OnUserDefineDataNotify_Sync", data, &SinkManager::OnUserDefineDataNotify_Sync);
    return 0;
}

// The value is passed on as it came, without a look at its content; the key is narrowed to 16 bits
// on the way, so 65537 would arrive as 1.
void SinkManager::OnUserDefineDataNotify_Sync(ClassUserDefineData_S2C data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("svcsink = ClassUserDefineData_S2C"));
    if (m_pCourse == nullptr || static_cast<quint64>(data.classId) != m_cid) {
        return;
    }
    BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomWBCallback_OnWBSyncMediaData(
        static_cast<unsigned long long>(data.uid), static_cast<unsigned short>(data.key),
        QString::fromStdWString(data.value));
}

// ---------------------------------------------------------------- members

bool SinkManager::IsInClass(USERID uid)
{
    // The flags and the member list are read one after the other, not under a common lock, so the
    // answer holds for the moment of the call only.
    return b_entered.load() && !b_leaving.load() && m_members.Holds(uid);
}

int SinkManager::OnEnterClassNotify(const ClassEnterNotify* data)
{
    // The handler belongs to m_members and not to this class, hence RepostTo with the target
    // object where the other events use Repost.
    RepostTo("OnEnterClassNotify_Sync", data, m_members, &SinkMembers::OnEnterClassNotify);
    return 0;
}

int SinkManager::OnLeaveClassNotify(const ClassLeaveNotify* data)
{
    RepostTo("OnLeaveClassNotify_Sync", data, m_members, &SinkMembers::OnLeaveClassNotify);
    return 0;
}

// ---------------------------------------------------------------- rights

void SinkManager::UpdateRight(USERID uid, quint8 right)
{
    m_members.ApplyRight(uid, right);
}

// Builds the local user's right byte anew and sends it to the server. Example: a listed consultant
// with right 0x13 keeps 0x11 of it, gets 0x08 for the role, and 0x02 if the user's value 1 equals
// 1, which makes 0x1B.
void SinkManager::SetPayStatus()
{
    quint8 right = 0;
    const USERID self = m_pUser != nullptr ? m_pUser->GetUID() : 0;
    QSharedPointer<IQZRemoteUser> member;
    if (m_pUser != nullptr && m_members.FindUser(self, member)) {
        // Just these two bits survive from the present right. The others have to be earned again
        // below, so a condition that no longer holds takes its bit away.
        right |= static_cast<quint8>(member->GetRight() & (0x01 | 0x10));
        const int role = member->GetCourseRole();
        // Either source is enough: the role in the member's record, or the role value stored with
        // the course.
        if (roles::IsConsultantRole(role) || role == roles::kAnonymous || role == roles::kAssistant ||
            (m_pCourse != nullptr && m_pCourse->GetIntValue(COURSE_KEY_COURSE_ROLE) == 176)) {
            right |= 0x08;
        }
    }
    if (m_pUser != nullptr && m_pUser->GetIntValue(1) == 1) {
        right |= 0x02;
    }
    SendUserRight(self, right);
    QZ_LOG(LogLevel::Plain, QStringLiteral("ChangeUserRight_C2S uid_=%1, right_=%2").arg(self).arg(right));
}

void SinkManager::UpdateCommSet(qint32 set)
{
    m_members.ApplyCommSet(set);
}

// Settings reach the class by three ways, the answers to a get and to a set and the notice of a
// change. Each has its own handler, and all three end in UpdateCommSet.
int SinkManager::OnGetCommSet(const ClassCommSet_S2C* data)
{
    Repost("OnGetCommSet_Sync", data, &SinkManager::OnGetCommSet_Sync);
    return 0;
}

int SinkManager::OnSetCommSet(const ClassCommSet_S2C* data)
{
    Repost("OnSetCommSet_Sync", data, &SinkManager::OnSetCommSet_Sync);
    return 0;
}

int SinkManager::OnCommSetNotify(const ClassCommSet* data)
{
    Repost("OnCommSetNotify_Sync", data, &SinkManager::OnCommSetNotify_Sync);
    return 0;
}

void SinkManager::OnGetCommSet_Sync(ClassCommSet_S2C data)
{
    // Logged before the class is compared, so settings of other classes appear in the log without
    // being applied. The cast to quint32 prints the bit pattern: -1 shows as ffffffff.
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("svcsink = ClassCommSet_S2C.set_=(0x%1)").arg(quint32(data.set_), 0, 16));
    if (static_cast<quint64>(data.classId) == m_cid) {
        UpdateCommSet(data.set_);
    }
}

void SinkManager::OnSetCommSet_Sync(ClassCommSet_S2C data)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("svcsink = ClassCommSet_S2C.set_=(0x%1)").arg(quint32(data.set_), 0, 16));
    if (static_cast<quint64>(data.classId) == m_cid) {
        UpdateCommSet(data.set_);
    }
}

void SinkManager::OnCommSetNotify_Sync(ClassCommSet data)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("svcsink = ClassCommSet.set_=(0x%1)").arg(quint32(data.set_), 0, 16));
    if (static_cast<quint64>(data.classId) == m_cid) {
        UpdateCommSet(data.set_);
    }
}

// The answer to a change and the notice of one take the same way to UpdateRight, so a change
// reported by both is applied twice with the same value.
int SinkManager::OnChangeUserRight(const ChangeUserRight_S2C* data)
{
    Repost("OnChangeUserRight_Sync", data, &SinkManager::OnChangeUserRight_Sync);
    return 0;
}

int SinkManager::OnChangeUserRightNotify(const ChangeUserRightNotify* data)
{
    Repost("OnChangeUserRightNotify_Sync", data, &SinkManager::OnChangeUserRightNotify_Sync);
    return 0;
}

void SinkManager::OnChangeUserRight_Sync(ChangeUserRight_S2C data)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("svcsink = ChangeUserRight_S2C uid=%1, right_=%2")
                                .arg(static_cast<USERID>(data.uid_))
                                .arg(data.right_));
    // The class must match, but the uid may be anyone's: the right is applied to the member named
    // in the record, not just to the local user.
    if (m_pCourse != nullptr && static_cast<quint64>(data.classId) == m_cid) {
        UpdateRight(static_cast<USERID>(data.uid_), data.right_);
    }
}

void SinkManager::OnChangeUserRightNotify_Sync(ChangeUserRightNotify data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("svcsink = ChangeUserRightNotify"));
    if (m_pCourse != nullptr && static_cast<quint64>(data.classId) == m_cid) {
        UpdateRight(static_cast<USERID>(data.uid_), data.right_);
    }
}
