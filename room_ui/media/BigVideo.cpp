#include "room_ui/BigVideo.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/IQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"

#include <QJsonObject>

namespace {

const QString kBigVideoStorageKey = classrules::KeyText(classrules::ClassKey::TeacherBigVideo);
constexpr int kBigWidth = 640;
constexpr int kBigHeight = 480;
constexpr int kHeightMargin = 100;
constexpr int kSmallestWidth = 160;
constexpr int kSmallestHeight = 120;
constexpr int kZoomInAction = 10;
constexpr int kRestoreAction = 11;

const BusSubscription kBigVideoRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomCallback, OnLeaveQZRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZScreenSharing, StartScreenSharing),
    BUS_ROW(IServiceQZScreenSharing, StopScreenSharing),
};

} // namespace

ModelBigVideoBase::ModelBigVideoBase(const RoomContext* context, QString teacherWindowName)
    : RoomModelDelegate(context), m_teacherWindowName(std::move(teacherWindowName))
{
}

ModelBigVideoBase::~ModelBigVideoBase() = default;

void ModelBigVideoBase::InitModel()
{
    connect(RoomBridge::GetInstance(), &RoomBridge::signalRestoreBigVideo, this,
            &ModelBigVideoBase::slotZoomOutBigVideo);
    InitTeacherMediaManager();
}

void ModelBigVideoBase::UnInitModel()
{
    disconnect(RoomBridge::GetInstance(), &RoomBridge::signalRestoreBigVideo, this,
               &ModelBigVideoBase::slotZoomOutBigVideo);
}

void ModelBigVideoBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kBigVideoRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelBigVideoBase::RegisterObserver()
{
    RegisterBroadcastSignal(true);
}

void ModelBigVideoBase::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
}

void ModelBigVideoBase::RegisterUserDataHandle()
{
    RegisterUserDataKey(kZoomInKey);
    RegisterUserDataKey(kRestoreKey);
}

void ModelBigVideoBase::RegisterConsistentStorageHandle()
{
    if (!IsTeacher()) {
        RegisterConsistentStorageKey(kBigVideoStorageKey);
    }
}

void ModelBigVideoBase::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    if (key != kBigVideoStorageKey) {
        return;
    }
    if (value == QLatin1String("1")) {
        OnUserDefineZoomInBigVideo();
    } else {
        OnUserDefineRestoreVideo();
    }
}

void ModelBigVideoBase::OnUserDefineDataNotify(quint64, quint64 senderUid, long dataType, QString text)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("uid:%1,key:%2,value:%3").arg(senderUid).arg(dataType).arg(text.left(64)));
    if (dataType != kZoomInKey && dataType != kRestoreKey) {
        return;
    }
    if (dataType == kZoomInKey) {
        OnUserDefineZoomInBigVideo();
    } else {
        OnUserDefineRestoreVideo();
    }
}

void ModelBigVideoBase::InitTeacherMediaManager()
{
    const QWidget* room = GetRoomWidget();
    m_bigVideoWindow = room ? room->findChild<MediaWindow*>(m_teacherWindowName) : nullptr;
    m_teacherManager = m_bigVideoWindow ? m_bigVideoWindow->GetMediaManager() : nullptr;
    if (!m_teacherManager) {
        return;
    }
    connect(m_teacherManager, &IMediaManager::signalZoomInVideo, this, &ModelBigVideoBase::slotZoomInVideo);
    connect(m_teacherManager, &IMediaManager::signalRestoreVideo, this, &ModelBigVideoBase::slotRestoreVideo);
    connect(m_teacherManager, &IMediaManager::signalQzpToZoomInVideo, this,
            &ModelBigVideoBase::slotQzpToZoomInVideo);
    connect(m_teacherManager, &IMediaManager::signalQzpToRestoreVideo, this,
            &ModelBigVideoBase::slotQzpToRestoreVideo);
}

QRect ModelBigVideoBase::GetWbRectInScreen() const
{
    const QWidget* board = FindRoomChildWidget(QStringLiteral("widget_whiteboard"));
    if (!board) {
        return QRect(0, 0, 0, 0);
    }
    QRect rect = board->geometry();
    rect.moveTopLeft(board->mapToGlobal(rect.topLeft()));
    return rect;
}

QRect ModelBigVideoBase::BigVideoRect(const QRect& whiteboard)
{
    int w = kBigWidth;
    int h = kBigHeight;
    if (whiteboard.height() < h) {
        h = whiteboard.height() - kHeightMargin;
        w = h * 4 / 3;
    }
    if (whiteboard.width() < w) {
        w = whiteboard.width();
        h = w * 3 / 4;
    }
    // A whiteboard too low for the margin still gets a small picture
    // rather than none.
    if (w <= 0 || h <= 0) {
        w = kSmallestWidth;
        h = kSmallestHeight;
    }
    const QPoint centre((whiteboard.left() + whiteboard.right()) / 2,
                        (whiteboard.top() + whiteboard.bottom()) / 2);
    return QRect(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

void ModelBigVideoBase::ZoomInBigVideo(IMediaManager* manager)
{
    if (!manager) {
        return;
    }
    manager->VideoControl().ZoomInVideo(BigVideoRect(GetWbRectInScreen()));
    if (IsStudent()) {
        InsertLog(CourseDataLogEvent(23), CourseDataLogAction(3), 0, CourseDataLogModule(1),
                  CourseDataLogStatus(0), QString());
    }
    m_bigVideo = true;
}

void ModelBigVideoBase::RestoreBigVideo(MediaWindow* window)
{
    if (!window) {
        return;
    }
    window->RestoreVideo();
    m_bigVideo = false;
}

void ModelBigVideoBase::ZoomInVideo(IMediaManager* manager)
{
    ZoomInBigVideo(manager);
    if (IsTeacher() && manager) {
        SendStudentZoomInBigVideo(manager->Member().GetUID());
        InsertLog(CourseDataLogEvent(23), CourseDataLogAction(1), 0, CourseDataLogModule(1),
                  CourseDataLogStatus(0), QString());
    }
}

void ModelBigVideoBase::RestoreVideo(MediaWindow* window)
{
    RestoreBigVideo(window);
    if (IsTeacher() && window) {
        IMediaManager* manager = window->GetMediaManager();
        SendStudentRestoreBigVideo(manager ? manager->Member().GetUID() : 0);
        InsertLog(CourseDataLogEvent(23), CourseDataLogAction(2), 0, CourseDataLogModule(1),
                  CourseDataLogStatus(0), QString());
    }
}

void ModelBigVideoBase::slotZoomInVideo()
{
    if (!m_teacherManager || m_screenSharing) {
        return;
    }
    ZoomInVideo(m_teacherManager);
    const QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse();
    if (course && course->IsRecordEnabled()) {
        DataProvider::GetInstance()->UploadAiTrainActionData(kZoomInAction, QJsonObject());
    }
}

void ModelBigVideoBase::slotRestoreVideo()
{
    if (m_bigVideoWindow) {
        RestoreVideo(m_bigVideoWindow);
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(kRestoreAction, QJsonObject());
}

void ModelBigVideoBase::slotQzpToZoomInVideo()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("start"));
    if (!m_teacherManager) {
        QZ_LOG(LogLevel::Error, QStringLiteral("media_manager_teacher null"));
        return;
    }
    if (m_screenSharing) {
        QZ_LOG(LogLevel::Info, QStringLiteral("is_screen_sharing"));
        return;
    }
    if (m_teacherManager->WallPlacement().IsVideoOnWall()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("start off wall"));
        emit RoomBridge::GetInstance()->signalVideoOffWall(m_teacherManager->Member().GetUID());
    }
    ZoomInVideo(m_teacherManager);
}

void ModelBigVideoBase::slotQzpToRestoreVideo()
{
    if (!m_teacherManager) {
        QZ_LOG(LogLevel::Error, QStringLiteral("media_manager_teacher null"));
        return;
    }
    if (m_teacherManager->WallPlacement().IsVideoOnWall()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("start off wall"));
        emit RoomBridge::GetInstance()->signalVideoOffWall(m_teacherManager->Member().GetUID());
    }
    slotRestoreVideo();
}

void ModelBigVideoBase::OnUserDefineZoomInBigVideo()
{
    m_zoomRequested = true;
    if (m_sdkType != 0 && m_bigVideoWindow) {
        ZoomInBigVideo(m_bigVideoWindow->GetMediaManager());
    }
}

void ModelBigVideoBase::OnUserDefineRestoreVideo()
{
    m_zoomRequested = false;
    if (m_sdkType != 0) {
        RestoreBigVideo(m_bigVideoWindow);
    }
}

void ModelBigVideoBase::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType type, unsigned long)
{
    m_sdkType = type;
    if (type == 0) {
        return;
    }
    if (m_zoomRequested && !m_bigVideo) {
        if (m_bigVideoWindow) {
            ZoomInBigVideo(m_bigVideoWindow->GetMediaManager());
        }
    } else if (!m_zoomRequested && m_bigVideo) {
        RestoreBigVideo(m_bigVideoWindow);
    }
}

void ModelBigVideoBase::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>) {}

void ModelBigVideoBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>) {}

void ModelBigVideoBase::OnLeaveQZRoom(unsigned long) {}

void ModelBigVideoBase::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (!IsTeacher() || !user || user->GetRole() != roles::kStudent || !m_bigVideo || !m_teacherManager) {
        return;
    }
    SendStudentZoomInBigVideo(m_teacherManager->Member().GetUID());
}

void ModelBigVideoBase::StartScreenSharing()
{
    if (IsTeacher()) {
        m_screenSharing = true;
    }
}

void ModelBigVideoBase::StopScreenSharing()
{
    m_screenSharing = false;
}

void ModelBigVideoBase::slotZoomOutBigVideo()
{
    if (m_bigVideo) {
        RestoreBigVideo(m_bigVideoWindow);
    }
}

void ModelBigVideoBase::UpdateBigVideoStatus()
{
    if (!m_bigVideo || !m_bigVideoWindow) {
        return;
    }
    m_bigVideoWindow->UpdateBigVideoPos(BigVideoRect(GetWbRectInScreen()).topLeft());
}

ViewBigVideoBase::ViewBigVideoBase(const RoomContext* context, QString) : RoomViewDelegate(context)
{
    connect(RoomBridge::GetInstance(), &RoomBridge::signalAdjustFrame, this,
            &ViewBigVideoBase::slotAdjustBigVideo);
}

void ViewBigVideoBase::OnMove()
{
    if (auto* model = dynamic_cast<ModelBigVideoBase*>(GetRoomModel())) {
        model->UpdateBigVideoStatus();
    }
}

void ViewBigVideoBase::slotAdjustBigVideo()
{
    OnMove();
}
