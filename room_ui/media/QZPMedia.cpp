/*
 * Plays a lesson page's video in step for teacher and student. The model receives page events and
 * class messages, the view owns the player window, and player actions travel back from view to
 * model, which sends them on if this side is the teacher. With a student in the room, a teacher's
 * play starts with a question whether the student has the file; the play message and the teacher's
 * own player follow only after a positive answer. The model's file_md5, video_area and
 * is_can_play_pending carry the state between these steps, so message handlers depend on what came
 * before.
 */
#include "room_ui/QZPMedia.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "widgets/MediaPlay.h"
#include "widgets/MediaPlayerEngine.h"
#include "widgets/Toast.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

// Keeps the lower 56 bits, so two ids that differ only in the top byte compare as equal:
// 0x0100000000000005 matches 5.
constexpr quint64 kUidMask = 0x00FFFFFFFFFFFFFFULL;
constexpr int kToastMs = 2000;

// A static inside a function is built on first use, so the override can be reached at any point of
// program start. The returned reference is also how the setter writes it.
QString& FolderOverride()
{
    static QString folder;
    return folder;
}

// The same table serves connecting and disconnecting, so a row added here is also taken off again
// in UnRegisterObserver.
const BusSubscription kQzpRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnCourseAreaNotify),
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnWBCallBackNotify),
};

// For text that is no JSON object, ok becomes false and the result is an empty object, so reading
// fields from it yields defaults and not a failure.
QJsonObject ParseObject(const QString& text, bool* ok)
{
    const QJsonDocument doc = jsontext::Parse(text.toUtf8());
    *ok = doc.isObject();
    return doc.object();
}

QString Tr(const char* key)
{
    return QCoreApplication::translate("ViewQZPMediaBase", key);
}

} // namespace

// The hash becomes a file name in QZPVideoPath, and hashes arrive in messages from other members.
// Demanding 32 hex digits keeps slashes and dots out of that path.
bool IsQZPVideoMd5(const QString& md5)
{
    static const QRegularExpression kMd5(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return kMd5.match(md5).hasMatch();
}

// A non-empty override wins over the configured folder; setting an empty one returns to the
// configuration.
QString QZPDownloadFolder()
{
    if (!FolderOverride().isEmpty()) {
        return FolderOverride();
    }
    QString folder;
    IniManager::GetQZPDownloadFilePath(folder);
    return folder;
}

void SetQZPDownloadFolderForTests(const QString& folder)
{
    FolderOverride() = folder;
}

// Uses the text as given, so it has to pass IsQZPVideoMd5 first. Both values go into one arg call,
// which fills the places in a single pass: a folder name containing "%2" is not filled in again.
QString QZPVideoPath(const QString& md5)
{
    return QStringLiteral("%1/%2.mp4").arg(QZPDownloadFolder(), md5);
}

// ------------------------------------------------------------------ model

const QString ModelQZPMediaBase::kRequestKey = classrules::KeyText(classrules::ClassKey::RequestCanPlayVideo);
const QString ModelQZPMediaBase::kResponseKey = classrules::KeyText(classrules::ClassKey::ResponsePlayVideo);
const QString ModelQZPMediaBase::kPlayKey = classrules::KeyText(classrules::ClassKey::PlayVideo);
const QString ModelQZPMediaBase::kPauseKey = classrules::KeyText(classrules::ClassKey::PauseVideo);
const QString ModelQZPMediaBase::kSeekKey = classrules::KeyText(classrules::ClassKey::SeekVideo);
const QString ModelQZPMediaBase::kContinueKey = classrules::KeyText(classrules::ClassKey::ContinueVideo);
const QString ModelQZPMediaBase::kStopKey = classrules::KeyText(classrules::ClassKey::StopVideo);

ModelQZPMediaBase::ModelQZPMediaBase(const RoomContext* context) : RoomModelDelegate(context)
{
    m_recheck = new QTimer(this);
    // One shot per start: StudentCanPlayReply starts it again as long as the file is missing, so
    // checks cannot pile up.
    m_recheck->setSingleShot(true);
    m_recheck->setInterval(kRecheckMs);
    connect(m_recheck, &QTimer::timeout, this, [this] { StudentCanPlayReply(false); });
}

ModelQZPMediaBase::~ModelQZPMediaBase() = default;

// Null when there is no view or it is of another kind; callers test for that each time.
ViewQZPMediaBase* ModelQZPMediaBase::View() const
{
    return dynamic_cast<ViewQZPMediaBase*>(GetRoomView().get());
}

// The unique connection keeps a repeated InitModel from handling each page event twice.
void ModelQZPMediaBase::InitModel()
{
    connect(RoomBridge::GetInstance(), &RoomBridge::signalSetPlayVideoInfo, this,
            &ModelQZPMediaBase::OnAutoVideoSlot, Qt::UniqueConnection);
}

void ModelQZPMediaBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kQzpRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelQZPMediaBase::RegisterObserver()
{
    RegisterBroadcastSignal(true);
}

void ModelQZPMediaBase::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
}

void ModelQZPMediaBase::RegisterClassTransferDataHandle()
{
    // Keep this list in step with the branches in OnClassTransferDataKeyValueNotify.
    for (const QString& key :
         {kRequestKey, kResponseKey, kPlayKey, kPauseKey, kSeekKey, kContinueKey, kStopKey}) {
        RegisterClassTransferDataKey(key);
    }
}

// Takes a number or decimal text, because both forms are sent: "progress" goes out as a number,
// "pos" as text. 12.9 is cut to 12, and " 1500 " is read as 1500. On failure out is left
// untouched, so the caller's preset value stands; OnPlayVedio builds on this.
bool ModelQZPMediaBase::ReadInt64(const QJsonObject& object, const QString& key, qint64* out)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        *out = qint64(value.toDouble());
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok) {
            *out = number;
        }
        return ok;
    }
    return false;
}

// Takes a bool or a number, since "already" is sent as a bool and "failtip" as 1 or 0. Text such
// as "true" is refused and leaves out as it was.
bool ModelQZPMediaBase::ReadBool(const QJsonObject& object, const QString& key, bool* out)
{
    const QJsonValue value = object.value(key);
    if (value.isBool()) {
        *out = value.toBool();
        return true;
    }
    if (value.isDouble()) {
        *out = value.toDouble() != 0.0;
        return true;
    }
    return false;
}

// Holds the fields common to the question, answer, play and seek messages. Callers that speak of
// another file than file_md5 overwrite "fileMD5" afterwards.
QJsonObject ModelQZPMediaBase::Payload() const
{
    QJsonObject payload;
    payload.insert(QStringLiteral("fileMD5"), file_md5);
    payload.insert(QStringLiteral("fileType"), QStringLiteral("mp4"));
    payload.insert(QStringLiteral("bookId"), QString::number(GetCourse() ? GetCourse()->GetCourseId() : 0));
    return payload;
}

// An empty payload is sent as empty text, not as "{}". If m_sender is set it takes the message
// instead of the service.
void ModelQZPMediaBase::Send(quint64 target, const QString& key, const QJsonObject& payload)
{
    const QString text = payload.isEmpty()
                             ? QString()
                             : QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    if (m_sender) {
        m_sender(target, key, text);
        return;
    }
    // Without a course the room's own id is used. The wide strings below are temporaries, so their
    // pointers are valid only during the call.
    const quint64 classId = GetCourse() ? GetCourse()->GetCourseKey() : GetCID();
    SVCManager::GetInstance()->ClassTransferDataPlayBackToQZ(classId, target, key.toStdWString().c_str(),
                                                             text.toStdWString().c_str());
}

void ModelQZPMediaBase::SendEmpty(const QString& key)
{
    Send(0, key, QJsonObject());
}

// A missing view counts as stopped, so callers need no check of their own.
int ModelQZPMediaBase::PlayerStatus() const
{
    const ViewQZPMediaBase* view = View();
    return view ? view->GetMediaStatus() : MediaStopped;
}

void ModelQZPMediaBase::OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64,
                                                          QString key, QString value)
{
    // Keys are compared without regard to case. The pause, continue and stop branches ignore the
    // value, which SendEmpty leaves empty.
    const auto is = [&key](const QString& name) { return key.compare(name, Qt::CaseInsensitive) == 0; };
    ViewQZPMediaBase* view = View();
    if (is(kRequestKey)) {
        OnCanPlayVedio(value);
    } else if (is(kResponseKey)) {
        OnReponsePlayVedio(value);
    } else if (is(kPlayKey)) {
        OnPlayVedio(value);
    } else if (is(kPauseKey)) {
        if (view) {
            view->PuaseMedia();
        }
    } else if (is(kSeekKey)) {
        OnSeekMedia(value);
    } else if (is(kContinueKey)) {
        if (view) {
            view->ContinueMedia();
        }
    } else if (is(kStopKey)) {
        if (view) {
            view->StopMedia();
        }
    }
}

// A question that parses but names no valid hash is ignored and the former file_md5 kept. A value
// that does not parse as an object still gets an answer, about the file already known.
void ModelQZPMediaBase::OnCanPlayVedio(const QString& value)
{
    if (!IsStudent()) {
        return;
    }
    bool parsed = false;
    const QJsonObject question = ParseObject(value, &parsed);
    bool failtip = false;
    if (parsed) {
        const QString md5 = question.value(QStringLiteral("fileMD5")).toString();
        if (!IsQZPVideoMd5(md5)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("can-play question without a valid MD5, ignored"));
            return;
        }
        file_md5 = md5;
        ReadBool(question, QStringLiteral("failtip"), &failtip);
    }
    StudentCanPlayReply(failtip);
}

// Answers the teacher's question about file_md5. With failtip set, a missing file is reported at
// once with "already" false, and the teacher sees a toast. Without it a missing file brings no
// answer: the timer looks again until the file exists, and only then "already" true is sent.
void ModelQZPMediaBase::StudentCanPlayReply(bool failtip)
{
    // Too early to answer: the question is remembered, and OnAVSDKSwitched takes it up after a
    // switch without error.
    if (!is_av_ready || !IsStudent()) {
        is_can_play_pending = true;
        return;
    }
    if (file_md5.isEmpty()) {
        return;
    }
    const bool present = QFileInfo::exists(QZPVideoPath(file_md5));
    if (present || failtip) {
        if (present) {
            m_recheck->stop();
        }
        QJsonObject answer = Payload();
        answer.insert(QStringLiteral("already"), present);
        Send(GetTeacherUID(), kResponseKey, answer);
        return;
    }
    // Checked again until the file is there; one check outstanding.
    if (!m_recheck->isActive()) {
        m_recheck->start();
    }
}

void ModelQZPMediaBase::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long error)
{
    if (error != 0) {
        return;
    }
    is_av_ready = true;
    if (IsStudent() && is_can_play_pending) {
        StudentCanPlayReply(false);
    }
}

// Handles the student's answer in two situations. Normally the teacher's player has been waiting,
// so the play message goes out and the local player opens too. If is_can_play_pending is set, the
// student came in while a video was already open here, so only the student has to be brought to
// the current position.
void ModelQZPMediaBase::OnReponsePlayVedio(const QString& value)
{
    ViewQZPMediaBase* view = View();
    bool parsed = false;
    const QJsonObject answer = ParseObject(value, &parsed);
    const QString md5 = answer.value(QStringLiteral("fileMD5")).toString();
    // In the pending case the answer is of use only while that same video is still open; if it was
    // stopped or replaced in the meantime, playing it now would start the wrong thing.
    if (is_student_in_room && is_can_play_pending && (PlayerStatus() == MediaStopped || md5 != file_md5)) {
        return;
    }
    if (!IsQZPVideoMd5(md5)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("can-play answer without a valid MD5, ignored"));
        return;
    }
    // An answer that does not say the file is there plays nothing.
    bool already = false;
    ReadBool(answer, QStringLiteral("already"), &already);
    if (!already) {
        if (view) {
            view->ShowToastWnd(Tr("#TIP_QZP_STU_VIDEO_DOWNLOADING_TOAST"), 0);
        }
        return;
    }
    // The play message carries the local position, so with the teacher at 42000 the student's
    // player starts at 42000, not at the beginning.
    const qint64 position = view ? view->GetPlayPos() : 0;
    QJsonObject play = Payload();
    play.insert(QStringLiteral("fileMD5"), md5);
    play.insert(QStringLiteral("progress"), position);
    play.insert(QStringLiteral("left"), video_area[0]);
    play.insert(QStringLiteral("top"), video_area[1]);
    play.insert(QStringLiteral("width"), video_area[2]);
    play.insert(QStringLiteral("height"), video_area[3]);
    Send(0, kPlayKey, play);
    if (is_student_in_room && !is_can_play_pending) {
        H5AutoVideoOpen(md5, video_area[0], video_area[1], video_area[2], video_area[3], position);
    } else if (is_can_play_pending) {
        // These must come after the play message, which creates the student's player: seek and
        // pause do nothing without one. The pause is sent last so that a paused teacher does not
        // leave the student's video running.
        TeaSendSeekMediaToSVC(quint32(position));
        is_can_play_pending = false;
        if (PlayerStatus() == MediaPaused) {
            TeaSendPuaseMediaToSVC();
        }
    }
}

// Area fields missing from the message keep their last values in video_area, because a failed
// ReadInt64 skips the assignment. A missing "progress" means a start from 0.
void ModelQZPMediaBase::OnPlayVedio(const QString& value)
{
    bool parsed = false;
    const QJsonObject play = ParseObject(value, &parsed);
    const QString md5 = play.value(QStringLiteral("fileMD5")).toString();
    if (!parsed || !IsQZPVideoMd5(md5)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("play message without a valid MD5, ignored"));
        return;
    }
    qint64 progress = 0;
    ReadInt64(play, QStringLiteral("progress"), &progress);
    const char* const keys[] = {"left", "top", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        qint64 number = 0;
        if (ReadInt64(play, QLatin1String(keys[i]), &number)) {
            video_area[i] = int(number);
        }
    }
    H5AutoVideoOpen(md5, video_area[0], video_area[1], video_area[2], video_area[3], progress);
}

void ModelQZPMediaBase::OnSeekMedia(const QString& value)
{
    bool parsed = false;
    const QJsonObject seek = ParseObject(value, &parsed);
    if (!parsed) {
        return;
    }
    qint64 position = 0;
    ReadInt64(seek, QStringLiteral("pos"), &position);
    if (ViewQZPMediaBase* view = View()) {
        // Clamped before the conversion to unsigned, as -1 would otherwise become 4294967295. A
        // message without "pos" seeks to 0.
        view->SeekMedia(quint32(std::max<qint64>(position, 0)));
    }
}

// Page videos are announced by this callback and by the RoomBridge signal; both end in
// H5AutoVideo. Other callback types are dropped here.
void ModelQZPMediaBase::OnWBCallBackNotify(WBCallbackType type, QString text)
{
    if (type == WB_CALLBACK_VIDEO_OPEN || type == WB_CALLBACK_VIDEO_CLOSE) {
        H5AutoVideo(int(type), text);
    }
}

void ModelQZPMediaBase::OnAutoVideoSlot(int type, QString text)
{
    H5AutoVideo(type, text);
}

void ModelQZPMediaBase::OnCourseAreaNotify(quint32 x, quint32 y, quint32 width, quint32 height)
{
    if (ViewQZPMediaBase* view = View()) {
        view->SetCourseArea(x, y, width, height);
    }
}

void ModelQZPMediaBase::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (ViewQZPMediaBase* view = View()) {
        view->OnTeacherEnterRoom(user);
    }
}

void ModelQZPMediaBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (ViewQZPMediaBase* view = View()) {
        view->OnTeacherLeaveRoom(user);
    }
}

// Covers two arrivals. When the student enters and the teacher has a video open, the question is
// sent so that the student can join in the middle; the pending flag tells OnReponsePlayVedio about
// it. When the teacher enters, everyone else's own playback stops, because the teacher's commands
// take over from there.
void ModelQZPMediaBase::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (!user) {
        return;
    }
    student_uid = Get1V1StudentUID();
    // The user's related id is matched against the one-to-one student, with the top byte ignored
    // on both sides.
    if ((user->GetRelID() & kUidMask) == (student_uid & kUidMask) && IsTeacher()) {
        is_student_in_room = true;
        if (PlayerStatus() != MediaStopped && IsQZPVideoMd5(file_md5)) {
            TeaSendCanPlayToSVC(false, file_md5);
            is_can_play_pending = true;
        }
    }
    if (user->GetUID() == GetTeacherID() || (user->GetUID() & kUidMask) == (GetTeacherUID() & kUidMask)) {
        if (ViewQZPMediaBase* view = View(); view && !IsTeacher()) {
            view->StopMedia();
        }
    }
}

// Expects an object "video_msg" with an array "md5", of which the first entry counts, and the area
// fields. Empty text is ignored for any type, a close notice included.
void ModelQZPMediaBase::H5AutoVideo(int type, const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    if (type == WB_CALLBACK_VIDEO_CLOSE) {
        H5AutoVideoClose();
        return;
    }
    if (type != WB_CALLBACK_VIDEO_OPEN) {
        return;
    }
    const QJsonDocument doc = jsontext::Parse(text.toLocal8Bit());
    if (!doc.isObject()) {
        return;
    }
    const QJsonObject message = doc.object().value(QStringLiteral("video_msg")).toObject();
    const QJsonArray md5s = message.value(QStringLiteral("md5")).toArray();
    const QString md5 = md5s.isEmpty() ? QString() : md5s.first().toString();
    if (!IsQZPVideoMd5(md5)) {
        // No file named, or a name that is no MD5: nothing to play.
        QZ_LOG(LogLevel::Warning, QStringLiteral("page video without a valid MD5, ignored"));
        return;
    }
    // Stored before the file check, so a replay can use this hash once the download is done. The
    // area is stored only if the file exists.
    file_md5 = md5;
    ViewQZPMediaBase* view = View();
    if (!QFileInfo::exists(QZPVideoPath(md5))) {
        if (view) {
            view->ShowToastWnd(Tr("#TIP_QZP_VIDEO_DOWNLOADING_TOAST"), 0);
        }
        return;
    }
    const char* const keys[] = {"left", "top", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        qint64 number = 0;
        // Unlike in OnPlayVedio, a field missing here becomes 0 and does not keep its old value.
        ReadInt64(message, QLatin1String(keys[i]), &number);
        video_area[i] = int(number);
    }
    // With a student present nothing plays yet; OnReponsePlayVedio opens the player after the
    // answer. Here failtip is true, so a student without the file says so at once and the teacher
    // is told, whereas replay and late entry pass false and wait for the file.
    if (IsTeacher() && is_student_in_room) {
        TeaSendCanPlayToSVC(true, md5);
        return;
    }
    H5AutoVideoOpen(md5, video_area[0], video_area[1], video_area[2], video_area[3], 0);
}

void ModelQZPMediaBase::H5AutoVideoOpen(const QString& md5, int left, int top, int width, int height,
                                        qint64 start)
{
    if (ViewQZPMediaBase* view = View()) {
        // The view wants edges, not a size: left 100 and width 400 become right 500, and PlayMedia
        // subtracts again to get 400.
        view->PlayMedia(md5, left, top, left + width, top + height, false, start);
    }
}

void ModelQZPMediaBase::H5AutoVideoClose()
{
    // While the student is in the room, a close notice from the page does not stop the shared
    // video.
    if (is_student_in_room) {
        return;
    }
    if (ViewQZPMediaBase* view = View()) {
        view->StopMedia();
    }
}

// The student id is normally filled in by OnUserEnterRoom; while it is still 0 the id is looked up
// directly.
void ModelQZPMediaBase::TeaSendCanPlayToSVC(bool failtip, const QString& md5)
{
    if (!IsTeacher()) {
        return;
    }
    QJsonObject question = Payload();
    question.insert(QStringLiteral("fileMD5"), md5);
    question.insert(QStringLiteral("failtip"), failtip ? 1 : 0);
    Send(student_uid != 0 ? student_uid : Get1V1StudentUID(), kRequestKey, question);
}

// The role check here and in the three methods below stops echoes: a command applied to a
// student's player makes that player signal too, and the signal must not go out as a new command.
void ModelQZPMediaBase::TeaSendPuaseMediaToSVC()
{
    if (IsTeacher()) {
        SendEmpty(kPauseKey);
    }
}

void ModelQZPMediaBase::TeaSendPlayMediaToSVC()
{
    if (IsTeacher()) {
        SendEmpty(kContinueKey);
    }
}

void ModelQZPMediaBase::TeaSendSeekMediaToSVC(quint32 position)
{
    if (!IsTeacher()) {
        return;
    }
    QJsonObject seek = Payload();
    seek.insert(QStringLiteral("pos"), QString::number(position));
    Send(0, kSeekKey, seek);
}

void ModelQZPMediaBase::TeaSendStopMediaToSVC()
{
    if (IsTeacher()) {
        SendEmpty(kStopKey);
    }
}

int ModelQZPMediaBase::OnCustomMessagePuaseMedia()
{
    TeaSendPuaseMediaToSVC();
    return 0;
}

int ModelQZPMediaBase::OnCustomMessagePlayMedia()
{
    TeaSendPlayMediaToSVC();
    return 0;
}

int ModelQZPMediaBase::OnCustomMessageSeekMedia(int position)
{
    TeaSendSeekMediaToSVC(quint32(std::max(position, 0)));
    return 0;
}

int ModelQZPMediaBase::OnCustomMessageStopMedia()
{
    TeaSendStopMediaToSVC();
    return 0;
}

// Repeats the last video from 0 in the last known area. With a student present the teacher asks
// again first, as for a new page video.
void ModelQZPMediaBase::OnRePlayQZPMedia()
{
    if (!IsQZPVideoMd5(file_md5)) {
        return;
    }
    if (IsTeacher() && is_student_in_room) {
        TeaSendCanPlayToSVC(false, file_md5);
        return;
    }
    H5AutoVideoOpen(file_md5, video_area[0], video_area[1], video_area[2], video_area[3], 0);
}

// ------------------------------------------------------------------- view

ViewQZPMediaBase::ViewQZPMediaBase(const RoomContext* context) : RoomViewDelegate(context) {}

MediaPlay* ViewQZPMediaBase::MakePlayer()
{
    // Made with the first video: a room that plays none keeps no player
    // windows and no player over its board.
    if (player) {
        return player;
    }
    player = new MediaPlay(RoomWindowParent(), true);
    player->setObjectName(QStringLiteral("qzp_media_player"));
    // As a top-level window the player is placed in global coordinates and does not move along
    // with the room, yet the room widget remains its parent and deletes it.
    player->setWindowFlags(player->windowFlags() | Qt::Window);
    player->hide();
    connect(player, &MediaPlay::signalStopPlayMedia, this, &ViewQZPMediaBase::CloseQZPSlot);
    connect(player, &MediaPlay::PuaseMediaSignal, this, &ViewQZPMediaBase::PuaseQZPSlot);
    connect(player, &MediaPlay::SeekMediaSignal, this, &ViewQZPMediaBase::SeekQZPSlot);
    connect(player, &MediaPlay::ReStartMediaSignal, this, &ViewQZPMediaBase::ReStartQZPSlot);
    // If the teacher came in before this player existed, OnTeacherEnterRoom had nothing to change,
    // so the student's tool bar is limited here.
    if (m_teacherPresent && IsStudent()) {
        player->SetToolBarShowPower(false, false);
    }
    return player;
}

// A player with a parent is left to that parent; if the room widget has already gone, the guarded
// pointer is null.
ViewQZPMediaBase::~ViewQZPMediaBase()
{
    // A player without a room widget is ours alone.
    if (player && !player->parent()) {
        delete player.data();
    }
}

MediaPlay* ViewQZPMediaBase::Player() const
{
    return player.data();
}

ModelQZPMediaBase* ViewQZPMediaBase::Model() const
{
    return dynamic_cast<ModelQZPMediaBase*>(GetRoomModel());
}

// This slot and the next three carry the user's actions in the player to the model, which decides
// by role whether they become messages.
void ViewQZPMediaBase::CloseQZPSlot()
{
    if (ModelQZPMediaBase* model = Model()) {
        model->OnCustomMessageStopMedia();
    }
}

void ViewQZPMediaBase::PuaseQZPSlot(bool pause)
{
    if (ModelQZPMediaBase* model = Model()) {
        if (pause) {
            model->OnCustomMessagePuaseMedia();
        } else {
            model->OnCustomMessagePlayMedia();
        }
    }
}

void ViewQZPMediaBase::SeekQZPSlot(int position)
{
    if (ModelQZPMediaBase* model = Model()) {
        model->OnCustomMessageSeekMedia(position);
    }
}

void ViewQZPMediaBase::ReStartQZPSlot()
{
    if (ModelQZPMediaBase* model = Model()) {
        model->OnRePlayQZPMedia();
    }
}

void ViewQZPMediaBase::PlayMedia(const QString& md5, int left, int top, int right, int bottom, bool,
                                 qint64 start)
{
    if (!IsQZPVideoMd5(md5)) {
        return;
    }
    const QString path = QZPVideoPath(md5);
    // Kept in page units, not pixels, so that UpdataPlayMediaRect can work out the place again
    // after each move or resize.
    media_rect = QRect(left, top, right - left, bottom - top);
    if (!QFileInfo::exists(path) || !MakePlayer()) {
        return;
    }
    // A minimized room is restored first, since the player's place is derived from it. The player
    // is then placed before it is shown, so it does not appear at its old position.
    if (QWidget* room = RoomWindowParent(); room && room->isMinimized()) {
        room->showNormal();
    }
    UpdataPlayMediaRect();
    player->show();
    player->PlayMedia(path, false, -1, start);
}

void ViewQZPMediaBase::StopMedia()
{
    if (player) {
        player->StopMedia();
    }
}

void ViewQZPMediaBase::PuaseMedia()
{
    // The tool bar's box is what pauses the player (the window's own
    // message only mirrors a report); a box already paused is left alone,
    // so an echoed command never turns into another one.
    if (player && player->ToolBar() && player->GetMediaStatus() != MediaPaused &&
        !player->ToolBar()->PauseBox()->isChecked()) {
        player->ToolBar()->SetBtnPuaseState(true);
    }
}

// The mirror of PuaseMedia: only a checked box is released, so a continue command for a running
// video changes nothing and causes no further signal.
void ViewQZPMediaBase::ContinueMedia()
{
    if (player && player->ToolBar() && player->ToolBar()->PauseBox()->isChecked()) {
        player->ToolBar()->SetBtnPuaseState(false);
    }
}

void ViewQZPMediaBase::SeekMedia(quint32 position)
{
    if (player) {
        player->OnPlayerMessage(WM_PLAYER_SEEK, position);
    }
}

// The duration argument is ignored; each toast lasts kToastMs.
void ViewQZPMediaBase::ShowToastWnd(const QString& text, unsigned)
{
    Toast::showTip(text, kToastMs, nullptr);
}

int ViewQZPMediaBase::GetMediaStatus() const
{
    return player ? int(player->GetMediaStatus()) : int(MediaStopped);
}

int ViewQZPMediaBase::GetPlayPos() const
{
    return player ? player->GetPlayPos() : 0;
}

// The board reports its area relative to itself; it is stored in room coordinates. With the board
// at x = 200, a reported x of 10 is stored as 210. The player is then moved to match.
void ViewQZPMediaBase::SetCourseArea(quint32 x, quint32 y, quint32 width, quint32 height)
{
    const QWidget* board = FindRoomChildWidget(QStringLiteral("widget_whiteboard"));
    const QWidget* room = GetRoomWidget();
    if (!board || !room) {
        return;
    }
    const QPoint o = board->mapTo(room, QPoint(0, 0));
    course_area = QRect(o.x() + int(x), o.y() + int(y), int(width), int(height));
    UpdataPlayMediaRect();
}

// Turns page units into room coordinates. Without a board widget the result is an empty rectangle.
QRect ViewQZPMediaBase::GetMediaArea(int x, int y, int w, int h)
{
    const QWidget* board = FindRoomChildWidget(QStringLiteral("widget_whiteboard"));
    if (!board) {
        return QRect(0, 0, 0, 0);
    }
    if (course_area.width() == 0) {
        // Before the board reports its area: as wide as the board, 16:9,
        // centred on it, in room coordinates.
        const QWidget* room = GetRoomWidget();
        const QPoint o = room ? board->mapTo(room, QPoint(0, 0)) : board->pos();
        // A board of 1600 by 1000 gives a height of 900 and a top margin of (1000 - 900) / 2 = 50.
        // The result stays in course_area until SetCourseArea replaces it.
        const int height = board->width() * 9 / 16;
        course_area = QRect(o.x(), o.y() + (board->height() - height) / 2, board->width(), height);
    }
    const int W = course_area.width();
    const int H = course_area.height();
    // Positions and sizes use different scales: positions count in 3840 by 2160, sizes in 1920 by
    // 1080. In an area 1920 wide, x = 384 gives an offset of 192, while a width of 960 stays 960.
    // Multiplying before dividing avoids losing the fraction early.
    return QRect(course_area.left() + x * W / 3840, course_area.top() + y * H / 2160, w * W / 1920,
                 h * H / 1080);
}

void ViewQZPMediaBase::UpdataPlayMediaRect()
{
    if (!player) {
        return;
    }
    const QRect r = GetMediaArea(media_rect.x(), media_rect.y(), media_rect.width(), media_rect.height());
    const QWidget* room = GetRoomWidget();
    player->resize(r.size());
    // The rectangle is in room coordinates but the player is a top-level window, so the corner is
    // mapped to the screen. The tool window is adjusted last, when the player has its final size
    // and place.
    player->move(room ? room->mapToGlobal(r.topLeft()) : r.topLeft());
    player->AdjustToolWnd();
}

// Presence is noted before the early return because MakePlayer reads it later. On the student's
// side the running video is stopped and the controls are taken away, as the teacher now steers
// playback; OnTeacherLeaveRoom gives them back.
void ViewQZPMediaBase::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>)
{
    m_teacherPresent = true;
    if (!player || !IsStudent()) {
        return;
    }
    player->StopMedia();
    player->SetToolBarShowPower(false, false);
    player->ShowToolBar(false);
    player->ShowReStart(false);
}

void ViewQZPMediaBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    m_teacherPresent = false;
    if (!player || !IsStudent()) {
        return;
    }
    player->SetToolBarShowPower(true, true);
    player->ShowToolBar(true);
    player->ShowReStart(true);
}

// Only stops playback; the player object remains and is used again by the next PlayMedia.
void ViewQZPMediaBase::DestroyAllWnd()
{
    StopMedia();
}

// Needed because a top-level player does not follow the room window by itself; OnSize does the
// same for a changed size.
void ViewQZPMediaBase::OnMove()
{
    UpdataPlayMediaRect();
}

void ViewQZPMediaBase::OnSize()
{
    UpdataPlayMediaRect();
}
