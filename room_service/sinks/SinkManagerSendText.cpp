/*
 * Carries chat between the local user and a group room, and holds back texts with image markers
 * until their images are announced. Outgoing text enters at SendPermittedText; without markers it
 * goes straight to SendTextMessageToSvc, otherwise it may wait in m_pendingImageMsgs.
 * SendTextMessage2_Sync strikes announced hashes from that list, or stores them in
 * m_readyImageMd5s when no text waits for them yet. Incoming lines are filtered by class and by
 * their m_chatLines keys, then shown as text if they have a font option and parsed as commands if
 * not. Until InitQZRoom supplies the class manager, nothing is sent.
 */
#include "SinkManagerSendText.h"

#include "QZRemoteUser.h"
#include "SinkLinks.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "imora/IClassMgrLC.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "thread/ThreadTask.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"
#include <QDateTime>
#include <algorithm>
#include <chrono>

namespace {

const QString kImageMarker = QStringLiteral("[Image:{");
// Equals the length of kImageMarker, so the hash starts 8 characters after the marker: a marker at
// 5 has its hash at 13 to 44.
constexpr int kMarkerLength = 8;
constexpr int kMd5Length = 32;
constexpr int kLatestShown = 10;
constexpr int8_t kScopeSubClass = 0;
constexpr int8_t kScopeLecture = 1;
constexpr quint32 kHistoryContext = 0xFFFFFFFFu;

bool IsImageCommand(const QString& cmd)
{
    return cmd.compare(QLatin1String("send_chat_img_cmd"), Qt::CaseInsensitive) == 0 ||
           cmd.compare(QLatin1String("$Tavlo_Chat_IMG_$_1v1msg$:"), Qt::CaseInsensitive) == 0;
}

// The sender writes "true"; older senders "1" or a JSON true.
bool ResultFlag(const QJsonObject& command)
{
    const QJsonValue v = command.value(QStringLiteral("result"));
    if (v.isString()) {
        // A string is tried as a number first: "1" gives true and "0" false. "true" fails the
        // conversion and is then compared as a word; other text such as "yes" gives false.
        const QString text = v.toString().trimmed();
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return ok ? number != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    if (v.isBool()) {
        return v.toBool();
    }
    return v.isDouble() && v.toDouble() != 0;
}

// The extension of a marker's inner text: from its last dot, when no
// backslash or space follows it.
QString MarkerExtension(const QString& inner)
{
    const int dot = inner.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return QString();
    }
    // The dot is kept: "ab12.tar.png" gives ".png", while "ab12.x y" gives an empty string because
    // of the space.
    const QString ext = inner.mid(dot);
    return ext.contains(QLatin1Char('\\')) || ext.contains(QLatin1Char(' ')) ? QString() : ext;
}

bool HasSeparator(const QString& text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
}

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int SettingInt(const char* key, int fallback)
{
    QString text;
    IniManager::GetCommonConfigIniValue(QLatin1String(key), QString::number(fallback), text);
    bool ok = false;
    const int value = text.toInt(&ok);
    // A setting that is zero, negative or not a number yields the fallback, so a limit cannot be
    // switched off by writing 0.
    return ok && value > 0 ? value : fallback;
}

} // namespace

SinkManagerSendText::SinkManagerSendText(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
    : SinkManager(user, course, room), m_clockMs(&SteadyMs)
{
    m_hands.KeepQueue({"SinkManagerSendText", "[QZRoomLC]", true});
}

SinkManagerSendText::~SinkManagerSendText()
{
    // The worker must be gone before the waiting messages go.
    if (m_pThreadTask != nullptr) {
        m_pThreadTask->StopAndJoin();
    }
    qDeleteAll(m_pendingImageMsgs);
    m_pendingImageMsgs.clear();
}

void SinkManagerSendText::SetImageWaitLimits(qint64 timeoutMs, int maxWaiting, int maxReady)
{
    m_imageWaitTimeoutMs = timeoutMs;
    // At least one, because the trimming loops run after an append: a limit of 0 would throw away
    // the entry just added.
    m_maxWaitingImageMsgs = std::max(1, maxWaiting);
    m_maxReadyImageMd5s = std::max(1, maxReady);
}

void SinkManagerSendText::InitQZRoom(IRoomMediaManager* media)
{
    QZ_LOG(LogLevel::Info, QString());
    // All set before the base registers with the class manager: from then
    // on its callbacks run handlers that read them on the sink thread.
    m_selfUid = m_pUser != nullptr ? m_pUser->GetUID() : 0;
    m_selfNickName = m_pUser != nullptr ? m_pUser->GetNickName() : QString();
    m_teacherUid = m_pCourse != nullptr ? m_pCourse->GetInt64Value(COURSE_KEY_TEACHER_UID) : 0;
    m_selfRole = EffectiveRole();
    m_pChatClassMgrLC = SinkLinks::ClassMgrLC();
    m_spQueueUsers = QSharedPointer<QZRemoteUserList>::create();
    // The wait is configured in seconds and kept in milliseconds: the default 300 becomes 300000.
    // The widening to qint64 comes before the multiplication, so a large setting does not overflow
    // an int.
    SetImageWaitLimits(qint64(SettingInt("/QZRoom/ChatImageWaitSec", 300)) * 1000,
                       SettingInt("/QZRoom/ChatImageWaitMax", 50),
                       SettingInt("/QZRoom/ChatImageReadyMax", 200));
    SinkManager::InitQZRoom(media);
}

void SinkManagerSendText::UninitQZRoom()
{
    // Cleared first, so that a send which reads the pointer from now on finds null and gives up.
    m_pChatClassMgrLC = nullptr;
    m_hands.Clear();
    if (m_spQueueUsers) {
        m_spQueueUsers->Clear();
    }
    SinkManager::UninitQZRoom();
}

int SinkManagerSendText::OnHandUp(const ClassMemHandUp_S2C* data)
{
    RepostTo("OnHandUp_Sync", data, m_hands, &SinkHands::HandUpReply);
    return 0;
}

int SinkManagerSendText::OnHandDown(const ClassMemHandDown_S2C* data)
{
    RepostTo("OnHandDown_Sync", data, m_hands, &SinkHands::HandDownReply);
    return 0;
}

int SinkManagerSendText::OnChangeMicQueue(const ChangeMicQueue_S2C* data)
{
    RepostTo("OnChangeMicQueue_Sync", data, m_hands, &SinkHands::MicQueueChange);
    return 0;
}

int SinkManagerSendText::OnMicQueueChangeNotify3(const MicQueueChangeNotify3* data)
{
    Repost("OnMicQueueChangeNotify3_Sync", data, &SinkManagerSendText::OnMicQueueChangeNotify3_Sync);
    return 0;
}

void SinkManagerSendText::OnMicQueueChangeNotify3_Sync(MicQueueChangeNotify3 data)
{
    std::vector<SinkHands::QueueEntry> queue;
    queue.reserve(data.members.size());
    for (const MicQueueChangeNotify3::QueueUserInfo& m : data.members) {
        queue.push_back({static_cast<USERID>(m.userId), QString::fromStdWString(m.name)});
    }
    // Copied into the callback, so the list object lives as long as the callback does. Before
    // InitQZRoom it is null, and the callback then returns a null member for any entry.
    const QSharedPointer<IQZRemoteUserList> known = m_spQueueUsers;
    m_hands.MicQueueNotice(data.classId, data.speakerCount, queue,
                           [known](const SinkHands::QueueEntry& entry) {
                               QSharedPointer<IQZRemoteUser> member;
                               if (!known) {
                                   return member;
                               }
                               if (known->FindUser(entry.uid, member) && member) {
                                   return member;
                               }
                               // Someone the room has no member for: its first name stays.
                               ClassEnterMember seed;
                               seed.uid = static_cast<int64_t>(entry.uid);
                               seed.name = entry.name.toStdWString();
                               QZRemoteUser record(&seed);
                               auto made = QSharedPointer<QZRemoteUserObject>::create();
                               made->SetUserInfo(&record);
                               // Listed at once, so the next notice naming this uid can find the
                               // same object instead of making another. UninitQZRoom empties the
                               // list.
                               known->AddUser(made);
                               return QSharedPointer<IQZRemoteUser>(made);
                           });
}

// ---------------------------------------------------------------- sending

void SinkManagerSendText::DropExpiredImageWaits()
{
    // No timer runs this: an expired message stays until the next send or image announcement calls
    // in. With the default limit a message aged 299999 ms is kept and one aged 300000 ms is
    // dropped.
    const qint64 now = m_clockMs();
    for (auto it = m_pendingImageMsgs.begin(); it != m_pendingImageMsgs.end();) {
        PendingImageMsg* msg = *it;
        if (now - msg->sinceMs < m_imageWaitTimeoutMs) {
            ++it;
            continue;
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Error] image chat dropped after %1 ms, still waiting for %2")
                                    .arg(now - msg->sinceMs)
                                    .arg(msg->md5s_.join(QLatin1Char(','))));
        delete msg;
        it = m_pendingImageMsgs.erase(it);
    }
}

void SinkManagerSendText::SendPermittedText(const QString& text, const QString& fontOption, quint32 line)
{
    QZ_LOG(LogLevel::Info, QString());
    DropExpiredImageWaits();
    if (!text.contains(kImageMarker)) {
        SendTextMessageToSvc(text, fontOption, line);
        return;
    }
    QJsonObject command;
    command.insert(QStringLiteral("cmd"), QStringLiteral("send_chat_img_cmd"));
    command.insert(QStringLiteral("lastText"), text);
    command.insert(QStringLiteral("lastOption"), fontOption);
    command.insert(QStringLiteral("result"), QStringLiteral("true"));
    command.insert(QStringLiteral("course_id"), QStringLiteral("0"));
    // Owned by this method until it is either sent and deleted or appended to m_pendingImageMsgs,
    // which owns it from then on.
    auto* msg = new PendingImageMsg;
    JsonHelper::ToJsonString(command, msg->json_);
    msg->sinceMs = m_clockMs();
    msg->line = line;

    int p = text.indexOf(kImageMarker);
    int c = p >= 0 ? text.indexOf(QLatin1Char('}'), p + kMarkerLength) : -1;
    while (p >= 0 && c >= 0) {
        const QString md5 = text.mid(p + kMarkerLength, kMd5Length);
        // An announced hash is used up by one marker. A text naming the same image twice, with one
        // announcement stored, still waits for a second.
        const int ready = m_readyImageMd5s.indexOf(md5);
        if (ready >= 0) {
            m_readyImageMd5s.removeAt(ready);
        } else {
            msg->md5s_ << md5;
        }
        // Goes on from the closing brace, so no marker is counted twice. A marker with no closing
        // brace ends the loop and adds nothing to wait for.
        p = text.indexOf(kImageMarker, c);
        c = p >= 0 ? text.indexOf(QLatin1Char('}'), p + kMarkerLength) : -1;
    }
    // Nothing to wait for: the images were all announced before, or the first marker had no
    // closing brace. The empty font option matters, since the receiving handlers parse a line as a
    // command only when it has none.
    if (msg->md5s_.isEmpty()) {
        SendTextMessageToSvc(msg->json_, QString(), msg->line);
        delete msg;
        return;
    }
    m_pendingImageMsgs.append(msg);
    // The new message is last in the list, so the longest waiting go first: at a limit of 50, the
    // 51st pushes out the first.
    while (m_pendingImageMsgs.size() > m_maxWaitingImageMsgs) {
        PendingImageMsg* oldest = m_pendingImageMsgs.takeFirst();
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[Error] too many image chats waiting, the oldest dropped (waiting for %1)")
                   .arg(oldest->md5s_.join(QLatin1Char(','))));
        delete oldest;
    }
}

void SinkManagerSendText::SendTextMessage2_Sync(const QString& text, const QString&)
{
    const char* function = "SinkManagerSendText::SendTextMessage2_Sync";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QString());
    DropExpiredImageWaits();
    bool matched = false;
    for (int i = 0; i < m_pendingImageMsgs.size(); ++i) {
        PendingImageMsg* msg = m_pendingImageMsgs[i];
        // The announcement is compared as raw text, before any parsing: a waiting hash found
        // anywhere in it counts. One occurrence at most is struck from a message, so a repeated
        // hash needs a further announcement.
        const auto hit = std::find_if(msg->md5s_.begin(), msg->md5s_.end(),
                                      [&text](const QString& md5) { return text.contains(md5); });
        if (hit == msg->md5s_.end()) {
            continue;
        }
        msg->md5s_.erase(hit);
        matched = true;
        // Incomplete messages let the scan go on, so one announcement can serve several of them;
        // the first one completed is sent and ends the scan. Leaving the loop here also matters
        // for the index, as removeAt moves the later messages down by one.
        if (msg->md5s_.isEmpty()) {
            SendTextMessageToSvc(msg->json_, QString(), msg->line);
            m_pendingImageMsgs.removeAt(i);
            delete msg;
            break;
        }
    }
    // An announcement that served a waiting message is not stored as ready too; otherwise it would
    // also release a marker in a later text.
    if (matched) {
        return;
    }
    auto fail = [function, &text](const char* check) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("%1 faile, json=%2").arg(QLatin1String(check), text));
    };
    // No text waits for this image yet, so the announcement is parsed. It needs the cmd
    // send_chat_img_cmd and a content object whose emoteMD5 is a string of 32 characters; anything
    // else is logged and ignored.
    QJsonObject root;
    if (!JsonHelper::ParseJson(text.toUtf8(), root)) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("reader faile, json=%1").arg(text));
        return;
    }
    QString cmd;
    if (!root.value(QStringLiteral("cmd")).isString() ||
        !JsonHelper::GetValue(root, QStringLiteral("cmd"), cmd)) {
        fail("(GetJsonStringUTF8(root, cmd, strCMD))");
        return;
    }
    if (cmd.compare(QLatin1String("send_chat_img_cmd"), Qt::CaseInsensitive) != 0) {
        fail("(strCMD.CompareNoCase(SEND_CHATIMG_CMD) == 0)");
        return;
    }
    const QJsonValue content = root.value(QStringLiteral("content"));
    if (!content.isObject()) {
        fail("(content.isObject())");
        return;
    }
    const QJsonValue md5Value = content.toObject().value(QStringLiteral("emoteMD5"));
    if (md5Value.isNull() || md5Value.isUndefined()) {
        fail(" (!nodemd5.isNull())");
        return;
    }
    const QString md5 = md5Value.toString();
    if (md5.size() != kMd5Length) {
        fail("(utf.LengthUTF16() == 32)");
        return;
    }
    // Stored even if already listed: two announcements of one image let two later markers pass.
    // Beyond the limit the oldest is forgotten, so at 200 the 201st drops the first.
    m_readyImageMd5s << md5;
    while (m_readyImageMd5s.size() > m_maxReadyImageMd5s) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("[Error] too many announced images unused, %1 forgotten")
                      .arg(m_readyImageMd5s.first()));
        m_readyImageMd5s.removeFirst();
    }
}

void SinkManagerSendText::SendTextMessageToSvc(const QString& text, const QString& fontOption, quint32 line)
{
    QZ_LOG(LogLevel::Info, QString());
    // Read once into a local, because UninitQZRoom may clear the member between the test and the
    // call at the end.
    IClassMgrLC* lc = m_pChatClassMgrLC;
    if (lc == nullptr) {
        return;
    }
    SubClassChatMsg data;
    data.context = line;
    data.byte2 = 0;
    data.classKey = m_pCourse != nullptr ? static_cast<int64_t>(m_cid) : 0;
    data.courseRole = 0;
    data.nickName = m_selfNickName.toStdWString();
    data.fontOption = fontOption.toStdWString();
    data.text = text.toStdWString();
    // This time goes into the message and into the key noted below. Both must use the same value,
    // or the line would not be recognised when a batch brings it back.
    data.sendTimeSec = OwnLineTime(data.text);
    if (IsInSubClass()) {
        data.scope = kScopeSubClass;
        data.subClassKey = static_cast<int64_t>(GetCurSubClassKey());
        data.targets = {static_cast<int64_t>(m_teacherUid)};
        data.targetCount = 1;
    } else {
        data.scope = kScopeLecture;
        data.subClassKey = 0;
        data.targetCount = 0;
    }
    // The class keeps the line as sent: a later batch of latest lines holds it.
    m_chatLines.Note(SinkChatLines::Key(static_cast<int64_t>(m_selfUid), data.sendTimeSec, data.text));
    lc->SendSubClassChatMsg(data);
}

// ---------------------------------------------------------------- receiving

bool SinkManagerSendText::ChatIsOurs(const char* handler, int64_t classKey, int8_t scope, int64_t subClassKey)
{
    if (static_cast<quint64>(classKey) != m_cid) {
        QZ_LOG_FN(QLatin1String(handler), LogLevel::Plain,
                  QStringLiteral("[Info] chat of class %1 ignored").arg(static_cast<quint64>(classKey)));
        return false;
    }
    // Lecture chat of this class passes in any case. Sub-class chat is filtered only while the
    // local user is in a sub class; with the default IsInSubClass, which answers false, chat of
    // every sub class of this class passes.
    if (scope == kScopeSubClass && IsInSubClass() &&
        static_cast<quint64>(subClassKey) != GetCurSubClassKey()) {
        QZ_LOG_FN(
            QLatin1String(handler), LogLevel::Plain,
            QStringLiteral("[Info] chat of sub class %1 ignored").arg(static_cast<quint64>(subClassKey)));
        return false;
    }
    return true;
}

void SinkManagerSendText::OnSubClassRecvChatMsg_Sync(SubClassChatMsg data)
{
    const char* function = "SinkManagerSendText::OnSubClassRecvChatMsg_Sync";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QString());
    if (!ChatIsOurs(function, data.classKey, data.scope, data.subClassKey)) {
        return;
    }
    const QString key = SinkChatLines::Key(data.senderId, data.sendTimeSec, data.text);
    // History lines are noted and go on to be shown without a test; a live line stops here when
    // its key is already known. Noting history means that the same line arriving live later counts
    // as a repeat.
    if (data.context == kHistoryContext) {
        m_chatLines.Note(key);
    } else if (!m_chatLines.NoteLive(key)) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("[Info] a line of %1 that came before, shown once").arg(data.senderId));
        return;
    }
    const USERID sender = static_cast<USERID>(data.senderId);
    const QString name = QString::fromStdWString(data.nickName);
    const QString text = QString::fromStdWString(data.text);
    const quint64 time = static_cast<quint64>(data.sendTimeSec);
    if (!data.fontOption.empty()) {
        OnRecvTextMessage(sender, name, data.courseRole, time, text, QString::fromStdWString(data.fontOption),
                          data.context == kHistoryContext);
    } else {
        DispatchChatCommand(sender, name, data.courseRole, time, text, false);
    }
}

void SinkManagerSendText::OnSubClassRecvLatestChatMsg_Sync(SubClassLatestChatMsg data)
{
    if (!ChatIsOurs("SinkManagerSendText::OnSubClassRecvLatestChatMsg_Sync", data.classKey, data.scope,
                    data.subClassKey)) {
        return;
    }
    std::vector<SubClassLatestChatMsg::MsgItem> items = data.messages;
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.sendTimeSec < b.sendTimeSec; });
    const size_t first = items.size() > size_t(kLatestShown) ? items.size() - kLatestShown : 0;
    std::vector<QString> keys;
    for (size_t i = first; i < items.size(); ++i) {
        keys.push_back(SinkChatLines::Key(items[i].senderId, items[i].sendTimeSec, items[i].text));
    }
    const std::vector<bool> fresh = m_chatLines.NewLines(keys);
    for (size_t i = first; i < items.size(); ++i) {
        const SubClassLatestChatMsg::MsgItem& item = items[i];
        if (!fresh[i - first]) {
            continue;
        }
        const USERID sender = static_cast<USERID>(item.senderId);
        const QString name = QString::fromStdWString(item.nickName);
        const QString text = QString::fromStdWString(item.text);
        const quint64 time = static_cast<quint64>(item.sendTimeSec);
        if (!item.fontOption.empty()) {
            OnRecvTextMessage(sender, name, item.courseRole, time, text,
                              QString::fromStdWString(item.fontOption), true);
        } else {
            DispatchChatCommand(sender, name, item.courseRole, time, text, true);
        }
    }
}

void SinkManagerSendText::OnRecvLatestChatMsg_Sync(ClassLatestChatMsg data)
{
    QZ_LOG(LogLevel::Info, QString());
    if (m_pCourse == nullptr || static_cast<quint64>(data.classId) != m_cid) {
        return;
    }
    std::vector<QString> keys;
    for (const ClassLatestChatMsg::MsgItem& item : data.items) {
        keys.push_back(SinkChatLines::Key(item.senderId, item.sendTimeSec, item.dataText));
    }
    const std::vector<bool> fresh = m_chatLines.NewLines(keys);
    for (size_t i = 0; i < data.items.size(); ++i) {
        const ClassLatestChatMsg::MsgItem& item = data.items[i];
        if (!fresh[i]) {
            continue;
        }
        const USERID sender = static_cast<USERID>(item.senderId);
        const bool self = sender == m_selfUid;
        // Name and role are filled in only for the local user; lines of others go out with an
        // empty name and role 3.
        const QString name = self ? m_selfNickName : QString();
        const int role = self ? m_selfRole : 3;
        const quint64 time = static_cast<quint64>(item.sendTimeSec);
        // In this record dataText holds the line itself, and chatText is passed on as the font
        // option despite its name.
        if (!item.chatText.empty()) {
            OnRecvTextMessage(sender, name, role, time, QString::fromStdWString(item.dataText),
                              QString::fromStdWString(item.chatText), true);
        } else {
            DispatchChatCommand(sender, name, role, time, QString::fromStdWString(item.dataText), true);
        }
    }
}

void SinkManagerSendText::DispatchChatCommand(USERID uid, const QString& name, int role, quint64 time,
                                              const QString& text, bool history)
{
    QJsonObject command;
    if (!JsonHelper::ParseJson(text.toUtf8(), command)) {
        return;
    }
    const QJsonValue cmd = command.value(QStringLiteral("cmd"));
    if (!cmd.isString()) {
        return;
    }
    // The board's page and scroll commands do not travel in group chat.
    if (IsImageCommand(cmd.toString())) {
        OnRecvSingleBinMsg(uid, name, role, time, command, history);
    }
}

void SinkManagerSendText::OnRecvSingleBinMsg(USERID uid, const QString& name, int role, quint64 time,
                                             const QJsonObject& command, bool history)
{
    const char* function = "SinkManagerSendText::OnRecvSingleBinMsg";
    QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QString());
    QString root;
    IniManager::GetCommonConfigPath(root);
    const bool result = ResultFlag(command);
    QString lastText;
    QString lastOption;
    JsonHelper::GetValue(command, QStringLiteral("lastText"), lastText);
    JsonHelper::GetValue(command, QStringLiteral("lastOption"), lastOption);
    // A live message shows when it arrived; a replayed one when it was sent.
    const quint64 shown = history ? time : static_cast<quint64>(QDateTime::currentSecsSinceEpoch());
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    // The text goes out before its images: listeners first get the line with its markers, then one
    // binary-message signal for each marker accepted below.
    bus->signal_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage(uid, name, role, shown, lastText,
                                                                             lastOption, history);
    int p = lastText.indexOf(kImageMarker);
    int c = p >= 0 ? lastText.indexOf(QLatin1Char('}'), p + kMarkerLength) : -1;
    if (p >= 0 && c < 0) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("[Info] image marker without its end"));
    }
    while (p >= 0 && c >= 0) {
        const QString md5 = lastText.mid(p + kMarkerLength, kMd5Length);
        const QString inner = lastText.mid(p + kMarkerLength, c - p - kMarkerLength);
        // An empty marker such as "[Image:{}" is skipped here: with p at 0 and c at 8, inner has
        // length 0.
        if (!md5.isEmpty() && !inner.isEmpty()) {
            const QString ext = MarkerExtension(inner);
            // Both become parts of a local file name.
            if (HasSeparator(md5) || md5.contains(QStringLiteral("..")) || HasSeparator(ext)) {
                QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                          QStringLiteral("[Info] image name refused: %1").arg(inner));
            } else {
                // With uid 42, a hash H and the extension .png this gives
                // root/users/42/Image/H.png.
                const QString path =
                    QStringLiteral("%1/users/%2/Image/%3%4").arg(root).arg(uid).arg(md5, ext);
                bus->signal_IServiceQZRoomTextCallback_OnRecvBinaryMessage(path, ext, md5, 0, result);
            }
        }
        p = lastText.indexOf(kImageMarker, c);
        c = p >= 0 ? lastText.indexOf(QLatin1Char('}'), p + kMarkerLength) : -1;
    }
}

// Passes the time on unchanged, live or not, whereas the image route puts the arrival time on live
// lines.
void SinkManagerSendText::OnRecvTextMessage(USERID uid, const QString& name, int role, quint64 time,
                                            const QString& text, const QString& fontOption, bool history)
{
    QZ_LOG(LogLevel::Info, QString());
    BroadcastSignalManager::GetInstance()
        ->signal_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage(uid, name, role, time, text,
                                                                              fontOption, history);
}
