#include "room_ui/ModelChatBase.h"

#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomNetTasks.h"
#include "room_ui/ViewChatBase.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/Tools.h"
#include "widgets/Toast.h"

#include <QDir>
#include <QThread>

namespace {

const BusSubscription kChatBus[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitching),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomNetworkCallback, OnReconnecting),
    BUS_ROW(IServiceQZRoomTextCallback, OnRecvTextMessage),
    BUS_ROW(IServiceQZRoomTextCallback, OnRecvBinaryMessage),
    BUS_ROW(IServiceQZSubClassRoomTextCallback, OnRecvSubClassTextMessage),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserRightChanged),
    BUS_ROW(IServiceQZRoomUserCallback2, OnRoomRightChanged),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZSubClassRoomTextCallback, OnUserForbidTextChanged),
    BUS_ROW(IServiceQZSubClassRoomTextCallback, OnAllForbidTextChanged),
};

constexpr quint32 kRoomNoText = 0x10000000u;
constexpr quint32 kUserNoText = 0x1u;
constexpr quint32 kUserNoImage = 0x10u;

QSharedPointer<CHAT_EDIT_VALUE> Piece(bool image, const QString& value)
{
    auto piece = QSharedPointer<CHAT_EDIT_VALUE>::create();
    piece->bImage = image ? 1 : 0;
    piece->strValue = value;
    return piece;
}

QString Call(const QString& name, const QString& payload)
{
    return ChatRecords::CommChatSet(name, payload, ChatRecords::CallForm::WithBlank);
}

} // namespace

ModelChatBase::ModelChatBase(const RoomContext* context, QString pagePath, QString roomKind,
                             bool checkEnabled)
    : RoomModelDelegate(context), m_checkEnabled(checkEnabled)
{
    Q_UNUSED(pagePath)
    Q_UNUSED(roomKind)
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalSendChatText, this, &ModelChatBase::slotSendChatText,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalSendChatTextImage, this, &ModelChatBase::slotSendChatTextImage,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalSendTrancutText, this, &ModelChatBase::slotSendTrancutText,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalSendTipText, this, &ModelChatBase::slotInsertTipInfo,
            Qt::DirectConnection);
    AddClassMgrSink(this);
}

ModelChatBase::~ModelChatBase()
{
    delete m_kickTask;
    m_kickTask = nullptr;
    RemoveClassMgrSink(this);
    m_teacher.reset();
    m_pending.clear();
    m_downloads.clear();
}

void ModelChatBase::InitModel()
{
    if (m_checkEnabled) {
        m_checker = new CheckChatTask(GetRoomContext(), this);
        connect(m_checker, &CheckChatTask::CheckoutRequestSignal, this,
                &ModelChatBase::OnCheckoutRequestSlot);
    }
    m_uploader = new UploadPictureTask(GetRoomContext(), this);
    connect(m_uploader, &UploadPictureTask::UploadRequestSignal, this, &ModelChatBase::OnUploadRequestSlot);
}

void ModelChatBase::UnInitModel()
{
    delete m_uploader;
    m_uploader = nullptr;
    delete m_checker;
    m_checker = nullptr;
}

void ModelChatBase::RegisterObserver()
{
    RegisterBusSubscriptions(this, kChatBus, BusConnection::Connect);
}

void ModelChatBase::UnRegisterObserver()
{
    RegisterBusSubscriptions(this, kChatBus, BusConnection::Disconnect);
}

QString ModelChatBase::FontOption()
{
    return QStringLiteral("ft=宋体|cr=0|hi=10|bd=0|it=0|ul=0");
}

// ------------------------------------------------------------ the page

ViewChatBase* ModelChatBase::ChatView() const
{
    return dynamic_cast<ViewChatBase*>(GetRoomView().get());
}

void ModelChatBase::CallPage(const QString& script)
{
    if (ViewChatBase* view = ChatView()) {
        view->CallJavaScript(script);
    }
}

void ModelChatBase::CallPageTypeContext(const QString& type, const QString& context)
{
    if (ViewChatBase* view = ChatView()) {
        view->CallJavaScriptTypeContext(type, context);
    }
}

void ModelChatBase::NotifyView(bool fromOther, const QString& preview)
{
    if (ViewChatBase* view = ChatView()) {
        view->OnRecOtherChatMsg(fromOther, preview);
    }
}

// ------------------------------------------------------------ sending

bool ModelChatBase::VerifyContent(const ChatEditValues& values)
{
    for (const auto& value : values) {
        if (value.isNull()) {
            continue;
        }
        if (value->bImage != 0 || !value->strValue.trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}

void ModelChatBase::slotSendChatText(QString text)
{
    SendMyChatFirst({Piece(false, text)});
}

void ModelChatBase::slotSendChatTextImage(QString text, QString img)
{
    SendMyChatFirst({Piece(false, text), Piece(true, img)});
}

void ModelChatBase::SendMyChatFirst(const ChatEditValues& values)
{
    auto group = QSharedPointer<CHAT_VALUE_GROUP>::create();
    group->values = values;
    group->sid = ++m_messageCounter;
    const bool hasImage = ChatRecords::HasImage(values);

    if (IsCC() && !hasImage && !values.isEmpty() && !values.first().isNull()) {
        bool handled = false;
        emit RoomBridge::GetInstance()->signalCCSendMsg(values.first()->strValue, handled);
        if (handled) {
            return;
        }
    }
    if (hasImage && IsForbidCurUserSendImage()) {
        const ViewChatBase* view = ChatView();
        NoticeTipWidget::ShowNoticeTip(view != nullptr ? view->GetSendBtnRect().topLeft() : QPoint(),
                                       tr("#TIP_SENDIMAGE_DISABLE_TOAST"), 3000);
        return;
    }

    const IQZUser* user = GetUser();
    ChatRecords::Sender me;
    me.uid = GetCurrentUserUID();
    me.courseRole = GetCourseRole();
    me.name = user != nullptr ? user->GetNickName() : QString();
    me.headImg = user != nullptr ? user->GetHeadImg() : QString();
    CallPage(Call(QStringLiteral("data"), ChatRecords::ShowRecord(group->sid, values, me, me.uid, false)));

    // The room service would drop a message the user may not send; say so
    // in the page rather than confirm a message nobody receives.
    IServiceQZRoomTextCtrl* text = TextCtrl();
    if ((text != nullptr && text->CheckSentTextRight() != 0) ||
        (!IsTeacher() && (IsForbidAllUserSendText() || IsForbidCurUserSendText()))) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("user no power send text, sid=%1").arg(group->sid));
        SendChatSecond(false, group);
        Toast::showTip(tr("#TIP_CHAT_FORBIDDEN_TOAST"), 2000);
        NotifyView(false, QString());
        return;
    }
    m_outgoing.append(group);
    SetLineState(group->sid, ChatRecords::LineState::Pending);
    SendRequestSrandard(group);
    NotifyView(false, QString());
}

void ModelChatBase::SendRequestSrandard(QSharedPointer<CHAT_VALUE_GROUP> group)
{
    group->requests.clear();
    QList<int> ids;
    for (int i = 0; i < group->values.size(); ++i) {
        const int id = ++m_requestCounter;
        group->requests.insert(id);
        m_pending.insert(id, group);
        ids.append(id);
    }
    // Every piece is registered before any is handed on, so an answer given
    // at once cannot complete the message early.
    for (int i = 0; i < group->values.size(); ++i) {
        const auto& value = group->values.at(i);
        const int id = ids.at(i);
        if (!value.isNull() && value->bImage != 0) {
            RequestUpload(value->strValue, id);
        } else if (m_checkEnabled) {
            RequestCheckText(value.isNull() ? QString() : value->strValue, id);
        } else {
            OnCheckoutRequestSlot(id, true);
        }
    }
}

void ModelChatBase::RequestCheckText(const QString& text, int requestId)
{
    if (m_checker != nullptr) {
        m_checker->CheckText(text, requestId);
    } else {
        OnCheckoutRequestSlot(requestId, true);
    }
}

void ModelChatBase::RequestCheckPicture(const QString& path, int requestId)
{
    if (m_checker != nullptr) {
        m_checker->CheckPicture(path, requestId);
    } else {
        OnCheckoutRequestSlot(requestId, true);
    }
}

void ModelChatBase::RequestUpload(const QString& path, int requestId)
{
    if (m_uploader != nullptr) {
        m_uploader->UploadPicture(path, requestId);
    } else {
        OnUploadRequestSlot(requestId, false, path);
    }
}

void ModelChatBase::OnUploadRequestSlot(int requestId, bool ok, QString path)
{
    if (!ok) {
        // A picture the server does not hold would never reach the others.
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("upload failed, request=%1, path=%2").arg(requestId).arg(path));
        OnCheckoutRequestSlot(requestId, false);
        return;
    }
    if (m_checkEnabled) {
        RequestCheckPicture(path, requestId);
    } else {
        OnCheckoutRequestSlot(requestId, true);
    }
}

void ModelChatBase::OnCheckoutRequestSlot(int requestId, bool pass)
{
    const auto it = m_pending.find(requestId);
    if (it == m_pending.end()) {
        return;
    }
    const QSharedPointer<CHAT_VALUE_GROUP> group = it.value();
    if (!pass) {
        RejectGroup(requestId, group);
        return;
    }
    m_pending.erase(it);
    group->requests.remove(requestId);
    if (group->requests.isEmpty()) {
        SendChatSecond(true, group);
        m_checked.insert(group->sid);
        SendReadyLines();
    }
}

void ModelChatBase::SendReadyLines()
{
    while (!m_outgoing.isEmpty() && m_checked.contains(m_outgoing.first()->sid)) {
        const QSharedPointer<CHAT_VALUE_GROUP> group = m_outgoing.takeFirst();
        m_checked.remove(group->sid);
        SendTextMessage(group);
    }
}

void ModelChatBase::RejectGroup(int requestId, const QSharedPointer<CHAT_VALUE_GROUP>& group)
{
    SendChatSecond(false, group);
    SetLineState(group->sid, ChatRecords::LineState::Refused);
    m_outgoing.removeAll(group);
    m_checked.remove(group->sid);
    m_pending.remove(requestId);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it.value()->sid == group->sid) {
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    Toast::showTip(tr("#TIP_SENSITIVE_TOAST"), 2000);
    // The lines typed after it no longer wait for it.
    SendReadyLines();
}

void ModelChatBase::SetLineState(int sid, ChatRecords::LineState state)
{
    CallPage(Call(QStringLiteral("chatSent"), ChatRecords::LineStateRecord(sid, state)));
}

void ModelChatBase::ResendLine(int sid)
{
    const QSharedPointer<CHAT_VALUE_GROUP> group = m_failed.take(sid);
    if (group.isNull()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("sid=%1 is no failed line").arg(sid));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("sid=%1 sent again").arg(sid));
    SetLineState(sid, ChatRecords::LineState::Pending);
    // Behind the lines still waiting for their checks.
    m_outgoing.append(group);
    m_checked.insert(sid);
    SendReadyLines();
}

int ModelChatBase::OnKeptRecordOutcome(const ClassKeptOutcome* outcome)
{
    if (outcome == nullptr || outcome->tag == 0) {
        return 0;
    }
    const quint32 tag = outcome->tag;
    const bool delivered = outcome->outcome == ClassKeptOutcome::kDelivered;
    if (QThread::currentThread() == thread()) {
        LineOutcome(tag, delivered);
    } else {
        QMetaObject::invokeMethod(
            this, [this, tag, delivered] { LineOutcome(tag, delivered); }, Qt::QueuedConnection);
    }
    return 0;
}

void ModelChatBase::LineOutcome(quint32 tag, bool delivered)
{
    // Another room's line, or a stroke or page turn.
    const QSharedPointer<CHAT_VALUE_GROUP> group = m_unconfirmed.take(tag);
    if (group.isNull()) {
        return;
    }
    if (delivered) {
        SetLineState(group->sid, ChatRecords::LineState::Delivered);
        return;
    }
    QZ_LOG(LogLevel::Warning,
           QStringLiteral("sid=%1 did not reach the class, shown as not sent").arg(group->sid));
    m_failed.insert(group->sid, group);
    SetLineState(group->sid, ChatRecords::LineState::Failed);
}

void ModelChatBase::SendChatSecond(bool check, QSharedPointer<CHAT_VALUE_GROUP> group)
{
    if (group.isNull()) {
        return;
    }
    CallPage(Call(QStringLiteral("chatVerified"), ChatRecords::VerifiedRecord(group->sid, check)));
}

IServiceQZRoomTextCtrl* ModelChatBase::TextCtrl() const
{
    // The room's chat part as it is now; taken for one call, not kept.
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* room = context != nullptr ? context->GetServiceQZRoom() : nullptr;
    return room != nullptr ? &*room->Text() : nullptr;
}

void ModelChatBase::SendTextMessage(QSharedPointer<CHAT_VALUE_GROUP> group)
{
    IServiceQZRoomTextCtrl* text = TextCtrl();
    if (group.isNull()) {
        return;
    }
    if (text == nullptr) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no room service to send with"));
        m_failed.insert(group->sid, group);
        SetLineState(group->sid, ChatRecords::LineState::Failed);
        return;
    }
    const quint32 line = text->SendTextMessage(ChatRecords::WireText(group->values), FontOption());
    if (line == 0) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("sid=%1 not taken by the room service").arg(group->sid));
        m_failed.insert(group->sid, group);
        SetLineState(group->sid, ChatRecords::LineState::Failed);
        // Its pictures' notices would announce a line nobody receives.
        return;
    }
    m_unconfirmed.insert(line, group);
    for (const auto& value : group->values) {
        if (!value.isNull() && value->bImage != 0) {
            text->SendTextMessage2(ChatRecords::PictureNotice(value->strValue), QString());
        }
    }
}

// ------------------------------------------------------------ receiving

void ModelChatBase::OnRecvTextMessage(USERID uid, const QString& nickName, int courseRole,
                                      unsigned long long sendTime, const QString& text,
                                      const QString& fontOption, bool historyMsg)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("uid=%1, lpwsNickName=%2,courseRole=%3,ullSendTime=%4,lpwsText=%5,"
                                           "lpwsFontOption=%6,bHistoryMsg=%7")
                                .arg(uid)
                                .arg(nickName)
                                .arg(courseRole)
                                .arg(sendTime)
                                .arg(text, fontOption)
                                .arg(historyMsg ? 1 : 0));
    // A line held while its writer was away comes as history, and this
    // member has not seen it (the room service passes only those): another
    // member's line is new either way.
    const bool fromOther = uid != GetCurrentUserUID();
    if (fromOther) {
        if (!m_teacher.isNull() && uid == GetTeacherUID()) {
            ShowMessageTipWindow(text, m_teacher->GetNickName(), m_teacher->GetSex());
        }
        NotifyGetMessageFromOthers();
    }
    QString folder;
    IniManager::GetImageSaveFolder(uid, folder);
    const ChatEditValues values = ChatRecords::SplitWireText(text, folder + QDir::separator());
    QString name = nickName;
    if (name.isEmpty()) {
        GetUserNickNameByUid(uid, name);
    }
    SendMyOtherText(uid, courseRole, name, values, historyMsg, static_cast<qint64>(sendTime));
}

void ModelChatBase::OnRecvSubClassTextMessage(USERID uid, const QString& nickName, int courseRole,
                                              unsigned long long sendTime, const QString& text,
                                              const QString& fontOption, bool historyMsg)
{
    QZ_LOG(LogLevel::Info, QString());
    OnRecvTextMessage(uid, nickName, courseRole, sendTime, text, fontOption, historyMsg);
}

void ModelChatBase::SendMyOtherText(quint64 uid, int courseRole, const QString& nickName,
                                    const ChatEditValues& values, bool history, qint64 sentAt)
{
    const int sid = ++m_messageCounter;
    ChatRecords::Sender sender;
    sender.uid = uid;
    sender.courseRole = courseRole;
    sender.name = nickName;
    sender.headImg = QStringLiteral("images/chat-client/default_chat_user.png");
    CallPage(Call(QStringLiteral("data"),
                  ChatRecords::ShowRecord(sid, values, sender, GetCurrentUserUID(), history, sentAt)));
    if (uid == GetCurrentUserUID()) {
        NotifyView(false, QString());
    } else {
        NotifyView(true, nickName + QLatin1Char(':') + ChatRecords::PageText(values));
    }
}

void ModelChatBase::OnRecvBinaryMessage(const QString& file, const QString& ext, const QString& md5,
                                        COURSEID id, bool uploadOk)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("lpwsFile=%1, lpwsExt=%2,lpwsMD5=%3, id=%4, bUploadOK=%5")
                                .arg(file, ext, md5)
                                .arg(id)
                                .arg(uploadOk ? 1 : 0));
    const int pictureId = ++m_pictureCounter;
    if (Tools::IsExist(file)) {
        SetFinishedDownloadToJs(pictureId, file);
        return;
    }
    m_downloads.insert(pictureId, file);
    QString url;
    QZUrlManager::GetInstance()->GetDownloadPictureUrl(md5, ext, url);
    DownloadManager::GetInstance()->DownloadToFile(url, file, 10000, 1, this, QVariant(pictureId), false);
}

void ModelChatBase::OnDownloadResponse(unsigned long tag, bool ok, QString path, QVariant userData)
{
    const int pictureId = userData.toInt();
    if (tag == 0 || !ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("download code=%1,res=%2, url=%3, pic_id=%4")
                                    .arg(tag)
                                    .arg(ok ? 1 : 0)
                                    .arg(path)
                                    .arg(pictureId));
        return;
    }
    const auto it = m_downloads.find(pictureId);
    if (it == m_downloads.end()) {
        return;
    }
    SetFinishedDownloadToJs(pictureId, it.value());
    m_downloads.erase(it);
}

void ModelChatBase::SetFinishedDownloadToJs(int pictureId, const QString& path)
{
    CallPage(Call(QStringLiteral("update"),
                  ChatRecords::UpdateRecord(QStringLiteral("img_") + QString::number(pictureId), path)));
}

// ------------------------------------------------------------ rights

void ModelChatBase::UpdateStudentRightUI()
{
    if (ViewChatBase* view = ChatView()) {
        view->SetChatEnable(!IsForbidAllUserSendText() && !IsForbidCurUserSendText());
    }
}

void ModelChatBase::CallJsRightChanged(const QString& type, quint64 uid)
{
    CallPageTypeContext(QStringLiteral("blockRes"), ChatRecords::BlockRecord(uid, type));
}

void ModelChatBase::OnRoomRightChanged(unsigned long rights, unsigned long)
{
    m_roomRights = static_cast<quint32>(rights);
    if (!IsTeacher()) {
        UpdateStudentRightUI();
    }
    CallJsRightChanged(
        (m_roomRights & kRoomNoText) != 0 ? QStringLiteral("blockAll") : QStringLiteral("unblockAll"), 0);
}

void ModelChatBase::OnUserRightChanged(QSharedPointer<IQZRemoteUser> user, unsigned long)
{
    if (user.isNull()) {
        return;
    }
    const quint64 uid = user->GetUID();
    const quint32 rights = user->GetRight();
    if (IsStudent() && uid == GetCurrentUserUID()) {
        m_ownRights = rights;
        UpdateStudentRightUI();
    }
    CallJsRightChanged((rights & kUserNoText) != 0 ? QStringLiteral("block") : QStringLiteral("unblock"),
                       uid);
    CallJsRightChanged(
        (rights & kUserNoImage) != 0 ? QStringLiteral("blockimage") : QStringLiteral("unblockimage"), uid);
}

void ModelChatBase::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull()) {
        return;
    }
    CallJsRightChanged((user->GetRight() & kUserNoImage) != 0 ? QStringLiteral("blockimage")
                                                              : QStringLiteral("unblockimage"),
                       user->GetUID());
}

void ModelChatBase::OnAllForbidTextChanged(bool forbid)
{
    CallJsRightChanged(forbid ? QStringLiteral("blockAll") : QStringLiteral("unblockAll"), 0);
}

void ModelChatBase::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> teacher)
{
    m_teacher = teacher;
}

void ModelChatBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    m_teacher.reset();
}

// ------------------------------------------------------------ kick

int ModelChatBase::ForceUserLeaveRoom(quint64 uid, quint64 cid)
{
    return SVCManager::GetInstance()->ForceUserLeaveRoom(uid, cid);
}

void ModelChatBase::RequestKickOut(const QString& url)
{
    if (m_kickTask == nullptr) {
        m_kickTask = new KickUserNetTask(this);
    }
    m_kickTask->KickUser(url);
}

bool ModelChatBase::OnKickedUserLeaveRoom(QString uid, quint64 cid, ECourseStyle style)
{
    const IQZUser* user = GetUser();
    if (user == nullptr) {
        return true;
    }
    bool ok = false;
    const quint64 kicked = uid.toULongLong(&ok);
    if (!ok || kicked == 0 || kicked == user->GetUID()) {
        return false;
    }
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || !context->IsCanKick()) {
        return false;
    }
    const int result = ForceUserLeaveRoom(kicked, cid);
    if (result != 0) {
        QZ_LOG(LogLevel::Error, QStringLiteral("kick of %1 not sent: %2").arg(kicked).arg(result));
        return false;
    }
    QString url;
    QZUrlManager::GetInstance()->GetKickUserOutUrl(kicked, user, cid, style, url);
    RequestKickOut(url);
    return true;
}

// ------------------------------------------------------------ tips

void ModelChatBase::InsertTipToChatWeb(eHtmlTipIcon icon, QString text)
{
    const QString record = ChatRecords::TipRecord(icon, text);
    if (record.isEmpty()) {
        return;
    }
    CallPage(Call(QStringLiteral("data"), record));
    NotifyView(false, QString());
}

void ModelChatBase::InsertLinkToChatWeb(eHtmlTipIcon icon, QString text, QString link)
{
    InsertTipToChatWeb(icon, QStringLiteral("[SPE_Link:\"%1\", \"%2\"]").arg(link, text));
}

void ModelChatBase::slotInsertTipInfo(QString text)
{
    InsertTipToChatWeb(HTML_TIP_INFO, text);
}

void ModelChatBase::slotSendTrancutText(QString id, QString text)
{
    ShowTrancutTranslateText(id, text);
}

void ModelChatBase::ShowTrancutTranslateText(const QString& id, const QString& text)
{
    CallPage(Call(QStringLiteral("data"), ChatRecords::TranslationRecord(id, text, GetCourseRole())));
    NotifyView(false, QString());
}

void ModelChatBase::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    InsertTipToChatWeb(HTML_TIP_INFO, tr("#TIP_SDKSWITCH_SWITCHING"));
}

void ModelChatBase::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long error)
{
    if (error == 0) {
        InsertTipToChatWeb(HTML_TIP_INFO, tr("#TIP_SDKSWITCH_SWITCHED_SUC"));
    } else {
        InsertTipToChatWeb(HTML_TIP_ERROR, tr("#TIP_SDKSWITCH_SWITCHED_FAIL"));
    }
}

void ModelChatBase::OnReconnecting(ESDKReconnectState state)
{
    const int value = static_cast<int>(state);
    const QString text = value == 0   ? tr("#TipReconnecting")
                         : value == 1 ? tr("#TipReconnectSuccess")
                                      : tr("#TipReconnectFailed");
    InsertTipToChatWeb(HTML_TIP_WARNING, text);
}
