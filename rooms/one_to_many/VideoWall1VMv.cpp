#include "VideoWall1VMv.h"

#include "Microphone1VMv.h"
#include "Room1VMvContext.h"
#include "RoomDialog1VMv.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/ClassRules.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "widgets/RoomBox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kHandUp = QStringLiteral("handup_");
const QString kVideoDisabled = QStringLiteral("videoDisabledFlag_");
const QString kPenColor = QStringLiteral("penColor_");
const QString kTeacherLock = QStringLiteral("micDisabledByTeaFlag_");
const QString kOwnMic = QStringLiteral("micDisabledByMeFlag_");
const QString kAutoBeautify = QStringLiteral("auto_add_video_beautiful_");
constexpr int kCharacterTimeoutMs = 30000;
constexpr int kAudioEvent = 0;
constexpr int kMicEvent = 1;
constexpr int kMicModule = 1;

void Log(const char* function, const QString& text)
{
    LogManager::WriteQZClientLog(QStringLiteral("QZUIRoom1VMv"), QString::fromLatin1(function), text);
}

void Info(const char* function, const QString& message)
{
    Log(function, QStringLiteral("[Info] %1").arg(message));
}

quint64 NumberIn(const QString& key, const QString& prefix)
{
    return QString(key).remove(prefix).toULongLong();
}

quint64 ClassIdOf(const RoomContext* context)
{
    const IQZCourse* course = context ? context->GetCourse() : nullptr;
    return course ? course->GetCourseKey() : 0;
}

} // namespace

// ------------------------------------------------------------- every role

ModelVideoWall1VMv::ModelVideoWall1VMv(const RoomContext* context) : ModelVideoWallBase(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &ModelVideoWall1VMv::signalUserVideoOnWall, bridge, &RoomBridge::signalUpdateUserWallState);
    connect(this, &ModelVideoWall1VMv::signalTeacherVideoWall, bridge, &RoomBridge::signalTeacherVideoWall);
    connect(this, &ModelVideoWall1VMv::signalGetUserStarNum, bridge, &RoomBridge::signalGetUserStarNum,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalGetStarPos, this, &ModelVideoWall1VMv::slotGetStarPos,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalIsUserVideoWall, this, &ModelVideoWall1VMv::slotIsUserVideoOnWall,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalUserHandUp, this, &ModelVideoWall1VMv::slotSetHandUpState);
    connect(bridge, &RoomBridge::signalUpdateUserMicState, this,
            &ModelVideoWall1VMv::slotUpdateMicphoneEnableState);
    connect(bridge, &RoomBridge::signalOperateUserMic, this, &ModelVideoWall1VMv::slotOperateUserMic);
    connect(bridge, &RoomBridge::signalAddPersonStar, this, &ModelVideoWall1VMv::slotAddPersonStar);
}

void ModelVideoWall1VMv::InitModel()
{
    ModelVideoWallBase::InitModel();
    if (IsStudent()) {
        if (const QWidget* room = GetRoomWidget()) {
            if (auto* own = room->findChild<MediaWindow*>(QStringLiteral("blow_mediawindow"))) {
                m_ownTile = own->GetMediaManager();
            }
        }
    }
    RequestCharacters();
}

QString ModelVideoWall1VMv::CharacterUrl(const QString& host, const QString& appKey, const QString& token)
{
    if (host.isEmpty() || appKey.isEmpty() || token.isEmpty()) {
        return QString();
    }
    QUrl url(host.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        Info("ModelVideoWall1VMv::RequestCharacters",
             QStringLiteral("character service %1 is not https, not asked")
                 .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        return QString();
    }
    url.setPath(QStringLiteral("/service/okg/v1/simulation/character"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("appkey"), QString::fromLatin1(QUrl::toPercentEncoding(appKey)));
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// The address carries the token: it is never logged.
void ModelVideoWall1VMv::RequestCharacters()
{
    QString host;
    QString appKey;
    QString token;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/CharacterService/Host"), QString(), host);
    IniManager::GetCommonConfigIniValue(QStringLiteral("/CharacterService/AppKey"), QString(), appKey);
    token = SecretSettings::Read(QStringLiteral("/CharacterService/Token"));
    const QString url = CharacterUrl(host, appKey, token);
    if (!url.isEmpty()) {
        NetworkManager::GetInstance()->Get(url, kCharacterRequest, this, nullptr, kCharacterTimeoutMs,
                                           QVariant());
    }
}

void ModelVideoWall1VMv::OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body, QVariant)
{
    if (requestId != kCharacterRequest) {
        return;
    }
    const char* where = "ModelVideoWall1VMv::OnNetworkResponse";
    m_ownAvatar = 0;
    m_characters.clear();
    if (body.isEmpty()) {
        Log(where,
            QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL data empty, res_code = %1").arg(resultCode));
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        Info(where, QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL read data fail, res_code"));
        return;
    }
    const QJsonObject reply = doc.object();
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    Log(where, QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL msg is = %1")
                   .arg(msg.isEmpty() ? QStringLiteral("nullptr") : msg.left(200)));
    // Ids come as strings or numbers; anything else reads as empty.
    const auto text = [](const QJsonValue& value) {
        if (value.isString()) {
            return value.toString();
        }
        if (value.isDouble()) {
            return QString::number(qint64(value.toDouble()));
        }
        return QString();
    };
    const QString me = QString::number(GetCurrentUserID());
    for (const QJsonValue& entry : reply.value(QStringLiteral("data")).toArray()) {
        if (!entry.isObject()) {
            continue;
        }
        const QJsonObject row = entry.toObject();
        const QString userId = text(row.value(QStringLiteral("userId")));
        if (userId == me) {
            m_ownAvatar = text(row.value(QStringLiteral("avatar"))).toLongLong();
        }
        m_characters[userId.toULongLong()] = row.value(QStringLiteral("character")).toString();
    }
}

bool ModelVideoWall1VMv::IsAutoBeautify() const
{
    const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext());
    return context != nullptr && context->IsAutoAddVideoBeautify();
}

void ModelVideoWall1VMv::SetAutoBeautify(bool on) const
{
    if (const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext())) {
        context->SetAutoAddVideoBeautify(on);
    }
}

void ModelVideoWall1VMv::ApplyCharacterBeautify()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    const QList<IMediaManager*> tiles = context->GetMediaManagerList();
    if (m_ownAvatar != 0) {
        int x = 0;
        for (IMediaManager* tile : tiles) {
            if (tile != nullptr && tile->GetUID() == GetCurrentUserUID()) {
                const QWidget* video = tile->GetVideoWindow();
                x = video ? std::max(video->width(), 0) / 2 : 0;
                break;
            }
        }
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnAutoDecorateItemUp(
            QPoint(x, 1), GetCurrentUserUID(), m_ownAvatar);
    }
    for (IMediaManager* tile : tiles) {
        if (tile == nullptr) {
            continue;
        }
        const quint64 userId = ConfigManager::GetUserIDByUID(tile->GetUID());
        const auto character = m_characters.constFind(userId);
        if (character == m_characters.constEnd()) {
            continue;
        }
        if (!m_savedNames.contains(userId)) {
            m_savedNames.insert(userId, tile->GetNickName());
        }
        tile->SetNickName(*character);
    }
}

void ModelVideoWall1VMv::RemoveCharacterBeautify()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    for (IMediaManager* tile : context->GetMediaManagerList()) {
        if (tile == nullptr) {
            continue;
        }
        if (tile->GetUID() == GetCurrentUserUID()) {
            tile->ClearVideoBeautify();
        }
        const auto saved = m_savedNames.constFind(ConfigManager::GetUserIDByUID(tile->GetUID()));
        if (saved != m_savedNames.constEnd()) {
            tile->SetNickName(*saved);
        }
    }
}

void ModelVideoWall1VMv::OnCSAutoBeautify(quint64 writer, const QString& value)
{
    if (!Obeyed(kAutoBeautify, kAutoBeautify, writer)) {
        return;
    }
    const bool on = value == QLatin1String("1");
    SetAutoBeautify(on);
    if (on) {
        ApplyCharacterBeautify();
    } else {
        RemoveCharacterBeautify();
    }
}

void ModelVideoWall1VMv::OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType,
                                                QString text)
{
    ModelVideoWallBase::OnUserDefineDataNotify(classId, senderUid, dataType, text);
    if (dataType == kOnWallKey && IsAutoBeautify()) {
        ApplyCharacterBeautify();
    }
}

void ModelVideoWall1VMv::UnInitModel()
{
    for (const QPointer<MediaWindow>& tile : m_wallTiles) {
        if (tile) {
            tile->close();
            ReleaseRoomWidget(tile);
        }
    }
    m_wallTiles.clear();
    ModelVideoWallBase::UnInitModel();
}

void ModelVideoWall1VMv::RegisterObserver()
{
    ModelVideoWallBase::RegisterObserver();
    AddClassMgrSink(this);
}

void ModelVideoWall1VMv::UnRegisterObserver()
{
    RemoveClassMgrSink(this);
    ModelVideoWallBase::UnRegisterObserver();
}

void ModelVideoWall1VMv::RegisterConsistentStorageHandle()
{
    ModelVideoWallBase::RegisterConsistentStorageHandle();
    for (const QString& key : {kHandUp, kVideoDisabled, kPenColor}) {
        RegisterConsistentStorageKey(key);
    }
    if (IsStudent()) {
        RegisterConsistentStorageKey(kTeacherLock);
    }
    if (!IsTeacher()) {
        RegisterConsistentStorageKey(kAutoBeautify);
    }
}

void ModelVideoWall1VMv::OnConsistentStorageNotify(quint64, quint8, quint64 writer, QString key,
                                                   QString value)
{
    if (key.contains(kHandUp)) {
        if (Obeyed(kHandUp, key, writer)) {
            OnCSHandUp(key, value);
        }
    } else if (key.contains(kVideoDisabled)) {
        OnCSVideoDisabled(writer, key, value);
    } else if (key.contains(kPenColor)) {
        if (Obeyed(kPenColor, key, writer)) {
            OnCSPenColor(key, value);
        }
    } else if (key.contains(kTeacherLock)) {
        OnCSDisableMicByTea(writer, key, value);
    } else if (key == kAutoBeautify) {
        OnCSAutoBeautify(writer, value);
    }
}

bool ModelVideoWall1VMv::Obeyed(const QString& prefix, const QString& key, quint64 writer) const
{
    return classrules::MayObeyClassWrite(GetRoomContext(), classrules::ClassData::Storage, prefix, key,
                                         writer);
}

void ModelVideoWall1VMv::OnCSHandUp(const QString& key, const QString& value)
{
    if (key.isEmpty()) {
        Info("ModelVideoWall1VMv::OnCSHandUp", QStringLiteral("hand up svc value is empty"));
        return;
    }
    ShowWallHandUp(NumberIn(key, kHandUp), !value.isEmpty());
}

void ModelVideoWall1VMv::OnCSVideoDisabled(quint64 writer, const QString& key, const QString& value)
{
    if (!Obeyed(kVideoDisabled, key, writer)) {
        return;
    }
    const quint64 uid = NumberIn(key, kVideoDisabled);
    const bool disabled = value.toInt() != 0;
    if (uid == GetCurrentUserUID()) {
        if (m_ownTile != nullptr && m_ownTile->IsVideoOnWall()) {
            if (disabled) {
                m_ownTile->CloseVideo(true);
            } else {
                m_ownTile->OpenVideo(true);
            }
        }
        return;
    }
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->SubscribeVideo(!disabled);
    }
}

void ModelVideoWall1VMv::OnCSPenColor(const QString& key, const QString& value)
{
    if (key.isEmpty() || value.isEmpty()) {
        Info("ModelVideoWall1VMv::OnCSPenColor", QStringLiteral("key or value is empty"));
        return;
    }
    bool ok = false;
    const quint32 colour = value.toUInt(&ok, 16);
    m_penColors[NumberIn(key, kPenColor)] = ok ? colour : 0;
}

void ModelVideoWall1VMv::OnCSDisableMicByTea(quint64 writer, const QString& key, const QString& value)
{
    if (key.isEmpty() || value.isEmpty()) {
        Info("ModelVideoWall1VMv::OnCSDisableMicByTea", QStringLiteral("key or value is empty"));
        return;
    }
    if (!Obeyed(kTeacherLock, key, writer)) {
        return;
    }
    if (IMediaManager* tile = FindWallMediaManager(NumberIn(key, kTeacherLock))) {
        tile->SetMicDisabled(value.toInt() != 0);
    }
}

QRect ModelVideoWall1VMv::GetOffWallAreaRect()
{
    const auto* dialog = qobject_cast<const RoomDialog1VMv*>(GetRoomWidget());
    return dialog ? dialog->GetMiddleFrameRect() : QRect();
}

void ModelVideoWall1VMv::GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out)
{
    if (out == nullptr) {
        Info("ModelVideoWall1VMv::GetMediaWindowInfoBeforeOnWall",
             QStringLiteral("p_meida_manager is nullptr"));
        return;
    }
    *out = nullptr;
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager != nullptr && manager->GetUID() == uid) {
            *out = manager;
            return;
        }
    }
    QWidget* room = RoomWindowParent();
    auto* tile = new MediaWindow(room);
    tile->setObjectName(QStringLiteral("wall_mediawindow_%1").arg(uid));
    tile->InitMedia(context, uid, MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    tile->hide();
    m_wallTiles.append(tile);
    IMediaManager* manager = tile->GetMediaManager();
    if (manager == nullptr) {
        Info("ModelVideoWall1VMv::GetMediaWindowInfoBeforeOnWall", QStringLiteral("media_manager is null"));
        return;
    }
    manager->InitOnlineUserInfo(uid);
    manager->SubscribeVideo(true);
    *out = manager;
}

void ModelVideoWall1VMv::FinishedOnWall(IMediaManager* manager)
{
    ModelVideoWallBase::FinishedOnWall(manager);
    if (manager == nullptr) {
        return;
    }
    const quint64 uid = manager->GetUID();
    emit signalUserVideoOnWall(uid, true);
    if (IsTeacher()) {
        if (uid == GetTeacherUID()) {
            emit signalTeacherVideoWall(true);
        }
        return;
    }
    if (uid != GetCurrentUserUID() && m_penColors.contains(uid)) {
        manager->SetNickNameColor(m_penColors.value(uid));
    }
    manager->SetMicButtonVisible(false);
    if (uid != GetTeacherUID()) {
        manager->SetStarCountVisible(true);
        int stars = 0;
        emit signalGetUserStarNum(uid, stars);
        manager->SetStarNum(stars);
    }
}

void ModelVideoWall1VMv::FinishedOffWall(IMediaManager* manager)
{
    if (manager != nullptr) {
        const quint64 uid = manager->GetUID();
        if (uid == GetCurrentUserUID()) {
            manager->SetStarCountVisible(false);
        } else {
            manager->SubscribeVideo(false);
        }
        emit signalUserVideoOnWall(uid, false);
        if (IsTeacher() && uid == GetTeacherUID()) {
            emit signalTeacherVideoWall(false);
        }
    }
    for (int i = 0; i < m_wallTiles.size(); ++i) {
        if (m_wallTiles.at(i) && m_wallTiles.at(i)->GetMediaManager() == manager) {
            const QPointer<MediaWindow> tile = m_wallTiles.takeAt(i);
            tile->close();
            ReleaseRoomWidget(tile);
            break;
        }
    }
}

void ModelVideoWall1VMv::AllUserVideoOffWall()
{
    Info("ModelVideoWall1VMv::AllUserVideoOffWall", QStringLiteral("AllUserVideoOffWall begin "));
    if (IsTeacher()) {
        // Each removal shortens the list: from the end.
        for (int i = m_wallTiles.size() - 1; i >= 0; --i) {
            if (i < m_wallTiles.size() && m_wallTiles.at(i) && m_wallTiles.at(i)->GetMediaManager()) {
                UserVideoOffWall(m_wallTiles.at(i)->GetMediaManager()->GetUID());
            }
        }
    }
    Info("ModelVideoWall1VMv::AllUserVideoOffWall", QStringLiteral("AllUserVideoOffWall end "));
}

void ModelVideoWall1VMv::NotifyOneWallVideoPos(IMediaManager* manager)
{
    if (manager == nullptr) {
        return;
    }
    const QWidget* room = GetRoomWidget();
    if (room == nullptr) {
        Info("ModelVideoWall1VMv::NotifyOneWallVideoPos", QStringLiteral("room widget is null"));
        return;
    }
    const QPoint topLeft = room->mapFromGlobal(manager->GetVideoGlobalRect().topLeft());
    SendWallVideoWndPosition(manager->GetUID(), topLeft.x(), topLeft.y());
}

void ModelVideoWall1VMv::NotifyAllWallVideoPos()
{
    for (const auto& tile : m_wallTiles) {
        if (tile) {
            NotifyOneWallVideoPos(tile->GetMediaManager());
        }
    }
}

void ModelVideoWall1VMv::EnableUserAudio(quint64 uid, bool open)
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* room = context ? context->GetServiceQZRoom() : nullptr;
    if (room == nullptr) {
        Info("ModelVideoWall1VMv::EnableUserAudio", QStringLiteral("sp_qz_room is null"));
        return;
    }
    static_cast<IServiceQZRoomAudioCtrl*>(room)->MuteUser(uid, open);
    InsertLog(CourseDataLogEvent(kAudioEvent), CourseDataLogAction(open ? 1 : 0), uid,
              CourseDataLogModule(kMicModule), CourseDataLogStatus(0), QString());
}

IMediaManager* ModelVideoWall1VMv::FindWallMediaManager(quint64 uid) const
{
    if (uid == GetCurrentUserUID()) {
        return m_ownTile;
    }
    for (const auto& tile : m_wallTiles) {
        if (tile && tile->GetMediaManager() && tile->GetMediaManager()->GetUID() == uid) {
            return tile->GetMediaManager();
        }
    }
    return nullptr;
}

void ModelVideoWall1VMv::ShowWallHandUp(quint64 uid, bool raised)
{
    IMediaManager* tile = FindWallMediaManager(uid);
    if (tile != nullptr && raised) {
        tile->ShowHandUp();
    }
}

void ModelVideoWall1VMv::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    if (IsTeacher()) {
        AllUserVideoOffWall();
        SVCManager::GetInstance()->RemoveConsistentStorage(ClassIdOf(GetRoomContext()), kAutoBeautify);
    }
}

void ModelVideoWall1VMv::slotVideoOffWall(quint64 uid)
{
    Log("ModelVideoWall1VMv::slotVideoOffWall",
        QStringLiteral("ModelVideoWall1VMv slotVideoOffWall uid:%1").arg(uid));
    UserVideoOffWall(uid);
}

void ModelVideoWall1VMv::slotGetStarPos(quint64 uid, QRect& rect, bool& b_on_wall)
{
    b_on_wall = IsVideoOnWall(uid);
    if (!b_on_wall) {
        return;
    }
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->GetStarButtonRect(rect);
    }
}

void ModelVideoWall1VMv::slotIsUserVideoOnWall(quint64 uid, bool& b_on_wall)
{
    b_on_wall = IsVideoOnWall(uid);
}

void ModelVideoWall1VMv::slotSetHandUpState(quint64 uid, bool b_hanup)
{
    if (IsVideoOnWall(uid)) {
        ShowWallHandUp(uid, b_hanup);
    }
}

void ModelVideoWall1VMv::slotUpdateMicphoneEnableState(quint64 uid, bool b_open)
{
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->SetMicOpenState(b_open);
    }
}

void ModelVideoWall1VMv::slotOperateUserMic(quint64 uid, bool b_open)
{
    if (uid == GetCurrentUserUID()) {
        return;
    }
    EnableUserAudio(uid, b_open);
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->SetMicOpenState(b_open);
    }
}

void ModelVideoWall1VMv::slotAddPersonStar(quint64 uid, int add_count)
{
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->AddStarNum(add_count);
    }
}

// ------------------------------------------------------------- the teacher

ModelVideoWallTeacher1VMv::ModelVideoWallTeacher1VMv(const RoomContext* context) : ModelVideoWall1VMv(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalBackVideo, this, &ModelVideoWallTeacher1VMv::OnBtnBackVideo);
    connect(bridge, &RoomBridge::signalGroupVideoWall, this, &ModelVideoWallTeacher1VMv::OnGroupVideoWall);
}

void ModelVideoWallTeacher1VMv::InitModel()
{
    ModelVideoWall1VMv::InitModel();
    if (const QWidget* room = GetRoomWidget()) {
        m_allOffButton = room->findChild<ImageColorButton*>(QStringLiteral("button_all_user_off_wall"));
        if (m_allOffButton) {
            connect(m_allOffButton, &QPushButton::clicked, this,
                    &ModelVideoWallTeacher1VMv::OnBtnAllWallVideoOffWall);
        }
        if (auto* above = room->findChild<MediaWindow*>(QStringLiteral("above_mediawindow"))) {
            m_teacherTile = above->GetMediaManager();
        }
    }
}

void ModelVideoWallTeacher1VMv::UnInitModel()
{
    AllUserVideoOffWall();
    ModelVideoWall1VMv::UnInitModel();
}

void ModelVideoWallTeacher1VMv::RegisterConsistentStorageHandle()
{
    ModelVideoWall1VMv::RegisterConsistentStorageHandle();
    RegisterConsistentStorageKey(kOwnMic);
}

void ModelVideoWallTeacher1VMv::OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer,
                                                          QString key, QString value)
{
    if (key.contains(kOwnMic)) {
        if (key.isEmpty() || value.isEmpty()) {
            Info("ModelVideoWallTeacher1VMv::OnCSDisableMicByMe", QStringLiteral("key or value is empty"));
        } else if (NumberIn(key, kOwnMic) != GetCurrentUserUID()) {
            Info("ModelVideoWallTeacher1VMv::OnCSDisableMicByMe", QStringLiteral("not me."));
        }
        return;
    }
    ModelVideoWall1VMv::OnConsistentStorageNotify(classId, op, writer, key, value);
}

void ModelVideoWallTeacher1VMv::EnableUserMic(quint64 uid, bool enable)
{
    // The teacher's own tile on or off the wall is no lock of the teacher's
    // microphone: every client would obey it as one.
    if (classrules::SameMember(uid, GetCurrentUserUID())) {
        return;
    }
    SVCManager::GetInstance()->AddConsistentStorage(ClassIdOf(GetRoomContext()),
                                                    kTeacherLock + QString::number(uid),
                                                    enable ? QStringLiteral("0") : QStringLiteral("1"));
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        Info("ModelVideoWallTeacher1VMv::EnableUserMic", QStringLiteral("room context is null"));
    } else if (RoomMembers* members = context->GetRoomMembers()) {
        if (enable) {
            members->RemoveUserClassRight(uid, CLASS_USER_RIGHT_MIC);
        } else {
            members->AddUserClassRight(uid, CLASS_USER_RIGHT_MIC);
        }
    } else {
        Info("ModelVideoWallTeacher1VMv::EnableUserMic", QStringLiteral("room members is null"));
    }
    InsertLog(CourseDataLogEvent(kMicEvent), CourseDataLogAction(enable ? 3 : 2), uid,
              CourseDataLogModule(kMicModule), CourseDataLogStatus(0), QString());
}

bool ModelVideoWallTeacher1VMv::GetMembersByGroup(quint64 gid, std::vector<quint64>& uids) const
{
    uids.clear();
    const auto* course = dynamic_cast<const IQZCourse1VMv*>(GetCourse());
    if (course == nullptr) {
        Info("ModelVideoWallTeacher1VMv::GetMembersByGroup", QStringLiteral("spMv is null"));
        return false;
    }
    QList<QSharedPointer<IQZGroup>> groups;
    course->GetGroupList(groups);
    if (groups.isEmpty()) {
        return false;
    }
    for (const auto& group : groups) {
        if (group.isNull() || group->GetGroupId() != gid) {
            continue;
        }
        QList<QSharedPointer<IQZGroupMember>> members;
        group->GetMembers(members);
        for (const auto& member : members) {
            if (!member.isNull()) {
                uids.push_back(member->GetUid());
            }
        }
        break;
    }
    return true;
}

void ModelVideoWallTeacher1VMv::FilterMembersInRoom(std::vector<quint64>& uids) const
{
    const RoomContext* context = GetRoomContext();
    const RoomMembers* members = context ? context->GetRoomMembers() : nullptr;
    const QVector<quint64> present = members ? members->GetAllUserUID() : QVector<quint64>();
    std::vector<quint64> kept;
    for (quint64 uid : uids) {
        if (present.contains(uid)) {
            kept.push_back(uid);
        }
    }
    uids.swap(kept);
}

void ModelVideoWallTeacher1VMv::OnGroupVideoWall(quint64 gid, bool b_on_wall)
{
    std::vector<quint64> uids;
    if (!GetMembersByGroup(gid, uids)) {
        Info("ModelVideoWallTeacher1VMv::OnGroupVideoWall", QStringLiteral("get members failed"));
        return;
    }
    if (b_on_wall) {
        FilterMembersInRoom(uids);
        AllUserVideoOffWall();
        SendGroupMembersOnWall(uids);
        UpdateOriginalRect();
        return;
    }
    for (quint64 uid : uids) {
        UserVideoOffWall(uid);
    }
}

void ModelVideoWallTeacher1VMv::OnBtnBackVideo(quint64 uid)
{
    if (uid != 0) {
        UserVideoOffWall(uid);
    }
}

void ModelVideoWallTeacher1VMv::OnBtnAllWallVideoOffWall()
{
    AllUserVideoOffWall();
    NotifyWallVideoChanged();
}

void ModelVideoWallTeacher1VMv::NotifyWallVideoChanged()
{
    if (!m_allOffButton) {
        Info("ModelVideoWallTeacher1VMv::NotifyWallVideoChanged",
             QStringLiteral("button_all_user_off_wall is nullptr"));
        return;
    }
    m_allOffButton->setEnabled(GetCurrentWallVideoCount() >= 1);
}

void ModelVideoWallTeacher1VMv::slotOperateUserMic(quint64 uid, bool b_open)
{
    // The teacher's own microphone button locks nobody.
    if (uid == GetCurrentUserUID()) {
        return;
    }
    EnableUserAudio(uid, b_open);
    EnableUserMic(uid, b_open);
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->SetMicOpenState(b_open);
    }
}

void ModelVideoWallTeacher1VMv::FinishedOnWall(IMediaManager* manager)
{
    ModelVideoWall1VMv::FinishedOnWall(manager);
    if (manager != nullptr) {
        const quint64 uid = manager->GetUID();
        QSharedPointer<IQZRemoteUser> user;
        const RoomContext* context = GetRoomContext();
        RoomMembers* members = context ? context->GetRoomMembers() : nullptr;
        if (members != nullptr && members->FindUser(uid, &user) && user &&
            classrules::IsStudentRole(user->GetCourseRole())) {
            if (user->HasFeature(QStringLiteral("videodress"))) {
                manager->SetBeautifyDisableVisible(false);
                manager->SetClearBeautifyVisible(true);
                manager->UpdateDecorateClearButton();
            } else {
                manager->SetBeautifyDisableVisible(true);
            }
        }
        manager->SetMicButtonVisible(true);
        manager->SetMicButtonEnabled(true);
        if (!classrules::SameMember(uid, GetCurrentUserUID())) {
            EnableUserMic(uid, true);
            manager->SetMicOpenState(true);
        }
        if (uid != GetTeacherUID()) {
            manager->SetAddStarVisible(true);
            int stars = 0;
            emit signalGetUserStarNum(uid, stars);
            manager->SetStarNum(stars);
        }
    }
    NotifyWallVideoChanged();
}

void ModelVideoWallTeacher1VMv::FinishedOffWall(IMediaManager* manager)
{
    if (manager != nullptr) {
        EnableUserMic(manager->GetUID(), false);
    }
    ModelVideoWall1VMv::FinishedOffWall(manager);
    NotifyWallVideoChanged();
}

void ModelVideoWallTeacher1VMv::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull()) {
        return;
    }
    const quint64 uid = user->GetUID();
    Log("ModelVideoWallTeacher1VMv::OnUserEnterRoom", QStringLiteral("OnUserEnterRoom %1").arg(uid));
    if (m_teacherTile != nullptr && m_teacherTile->IsVideoOnWall()) {
        NotifyOneWallVideoPos(m_teacherTile);
    }
    if (IsTeacher() && uid != GetCurrentUserUID() && IsVideoOnWall(uid)) {
        emit signalUserVideoOnWall(uid, true);
    }
    NotifyAllWallVideoPos();
}

// ------------------------------------------------------------- the views

ViewVideoWallTeacher1VMv::ViewVideoWallTeacher1VMv(const RoomContext* context) : ViewVideoWall1VMv(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalLeftButtonDownOnMemberPersonItem, this,
            &ViewVideoWallTeacher1VMv::slotLeftButtonDownOnMemberPersonItem);
    connect(bridge, &RoomBridge::signalMouseMove, this, &ViewVideoWallTeacher1VMv::slotMouseMoveMemberPerson);
    connect(bridge, &RoomBridge::signalLeftButtonUp, this,
            &ViewVideoWallTeacher1VMv::slotLeftButtonUpMemberPerson);
    connect(bridge, &RoomBridge::signalShowPersonControlPanel, this,
            &ViewVideoWallTeacher1VMv::slotShowPersonControlPanel);
}

ModelVideoWall1VMv* ViewVideoWallTeacher1VMv::WallModel() const
{
    return dynamic_cast<ModelVideoWall1VMv*>(GetRoomModel());
}

// The control bar's two beautify buttons, once the room has made them.
void ViewVideoWallTeacher1VMv::InitView()
{
    ViewVideoWall1VMv::InitView();
    const QWidget* room = GetRoomWidget();
    if (room == nullptr) {
        return;
    }
    m_beautifyOn = room->findChild<QPushButton*>(QStringLiteral("button_auto_add_video_beautiful"));
    m_beautifyOff = room->findChild<QPushButton*>(QStringLiteral("button_not_auto_add_video_beautiful"));
    if (m_beautifyOn && m_beautifyOff) {
        connect(m_beautifyOn, &QPushButton::clicked, this, &ViewVideoWallTeacher1VMv::slotAutoBeautifyOn);
        connect(m_beautifyOff, &QPushButton::clicked, this, &ViewVideoWallTeacher1VMv::slotAutoBeautifyOff);
    }
}

void ViewVideoWallTeacher1VMv::slotAutoBeautifyOn()
{
    m_beautifyOn->hide();
    m_beautifyOff->show();
    if (const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext())) {
        context->SetAutoAddVideoBeautify(true);
    }
    if (ModelVideoWall1VMv* model = WallModel()) {
        model->ApplyCharacterBeautify();
    }
    SVCManager::GetInstance()->AddConsistentStorage(ClassIdOf(GetRoomContext()), kAutoBeautify,
                                                    QStringLiteral("1"));
}

void ViewVideoWallTeacher1VMv::slotAutoBeautifyOff()
{
    m_beautifyOn->show();
    m_beautifyOff->hide();
    if (const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext())) {
        context->SetAutoAddVideoBeautify(false);
    }
    if (ModelVideoWall1VMv* model = WallModel()) {
        model->RemoveCharacterBeautify();
    }
    SVCManager::GetInstance()->AddConsistentStorage(ClassIdOf(GetRoomContext()), kAutoBeautify,
                                                    QStringLiteral("0"));
}

// The teacher's tile, once the room has made it.
void ViewVideoWallTeacher1VMv::RegisterNotify()
{
    const QWidget* room = GetRoomWidget();
    auto* above = room ? room->findChild<MediaWindow*>(QStringLiteral("above_mediawindow")) : nullptr;
    IMediaManager* manager = above ? above->GetMediaManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    connect(manager, &IMediaManager::signalLeftButtonDown, this,
            &ViewVideoWallTeacher1VMv::slotLeftButtonDown);
    connect(manager, &IMediaManager::signalMouseMove, this, &ViewVideoWallTeacher1VMv::slotMouseMove);
    connect(manager, &IMediaManager::signalLeftButtonUp, this, &ViewVideoWallTeacher1VMv::slotLeftButtonUp);
    connect(manager, &IMediaManager::signalVideoMoveOver, this, &ViewVideoWallTeacher1VMv::slotVideoMoveOver);
}

void ViewVideoWallTeacher1VMv::slotLeftButtonDownOnMemberPersonItem(quint64 uid, quintptr, QRect rc,
                                                                    QPoint globalPoint)
{
    SetClickSelectedUID(0);
    PrepareDragToWall(globalPoint, rc, nullptr);
    SetClickSelectedUID(uid);
}

void ViewVideoWallTeacher1VMv::slotMouseMoveMemberPerson(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWallTeacher1VMv::slotLeftButtonUpMemberPerson()
{
    OnLeftButtonUp();
}

void ViewVideoWallTeacher1VMv::slotShowPersonControlPanel(int, QPoint, quint64, bool)
{
    ReleaseDragWindow();
}

void ViewVideoWallTeacher1VMv::slotLeftButtonDown(QPoint globalPoint)
{
    SetClickSelectedUID(0);
    auto* manager = qobject_cast<IMediaManager*>(sender());
    if (manager == nullptr || !manager->IsUserInRoom()) {
        return;
    }
    PrepareDragToWall(globalPoint, manager->GetVideoGlobalRect(), manager->GetVideoWidget());
    SetClickSelectedUID(manager->GetUID());
}

void ViewVideoWallTeacher1VMv::slotMouseMove(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWallTeacher1VMv::slotLeftButtonUp()
{
    OnLeftButtonUp();
}
