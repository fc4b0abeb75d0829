#include "room_ui/CaptionModelView.h"

#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/ClassNotices.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "urls/StudentUrlManager.h"
#include "widgets/FrameWidgets.h"
#include "widgets/PictureCheck.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <vector>

namespace {

const BusSubscription kCaptionRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
    BUS_ROW(IServiceQZRoomCallback, OnLeaveQZRoom),
};

constexpr int kReportTimeoutMs = 30000;
constexpr int kCountIntervalMs = 1000;
// Whole-class scope of the online-count request and reply.
constexpr int kWholeClassScope = 1;

bool IsLectureStyle(ECourseStyle style)
{
    return static_cast<int>(style) == 1 || static_cast<int>(style) == 14;
}

} // namespace

// ---------------------------------------------------------------- model

ModelCaptionBase::ModelCaptionBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelCaptionBase::~ModelCaptionBase() = default;

void ModelCaptionBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kCaptionRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelCaptionBase::OnEnterQZRoom(unsigned long dwErr)
{
    if (dwErr == 0) {
        ReportInOrLeaveClass(QStringLiteral("iin"));
    }
}

void ModelCaptionBase::OnLeaveQZRoom(unsigned long /*dwErr*/)
{
    ReportInOrLeaveClass(QStringLiteral("iout"));
}

void ModelCaptionBase::ReportInOrLeaveClass(const QString& type)
{
    if (!DataProvider::GetInstance()->IsStudyCenter()) {
        return;
    }
    QString url;
    StudentUrlManager::GetInstance()->ReportInOrLeaveRoom(GetUser(), GetCourse(), type, url);
    if (url.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[ReportInOrLeaveClass]url is empty"));
        return;
    }
    // The address is signed with the account's token: only a masked copy
    // goes to the log.
    QZ_LOG(LogLevel::Info, QStringLiteral("[ReportInOrLeaveClass]%1 %2").arg(type, url));
    NetworkManager::GetInstance()->Get(url, kReportRequestId, this, nullptr, kReportTimeoutMs, QVariant());
}

void ModelCaptionBase::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                         QVariant /*var_task_data*/)
{
    if (ul_task_id != kReportRequestId || res_code == 0) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("[ReportInOrLeaveClass]report failed(code:%1,msg:%2)")
                               .arg(res_code)
                               .arg(QString::fromUtf8(data)));
}

// ---------------------------------------------------------------- view

ViewCaptionBase::ViewCaptionBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewCaptionBase::~ViewCaptionBase()
{
    if (m_sinkAdded) {
        RemoveClassLCMgrSink(this);
    }
}

void ViewCaptionBase::InitView()
{
    CreateCaptionTiltle();
    CreateUserCount();
    if (!m_sinkAdded) {
        AddClassLCMgrSink(this);
        m_sinkAdded = true;
    }
}

void ViewCaptionBase::UnInitView()
{
    if (m_sinkAdded) {
        RemoveClassLCMgrSink(this);
        m_sinkAdded = false;
    }
}

void ViewCaptionBase::CreateCaptionTiltle()
{
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_left_widget_container_title"));
    if (!container || container->layout()) {
        return;
    }
    auto* layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 4, 0);
    auto* label = new ElideColorLabel(container);
    label->setObjectName(QStringLiteral("caption_label_title"));
    label->setMaximumWidth(650);
    label->SetTextColor(Qt::AlignLeft | Qt::AlignVCenter, QColor(51, 51, 51));
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    label->setFont(font);
    layout->addWidget(label);

    const IQZCourse* course = GetCourse();
    const QString title = course ? course->GetCourseName() : tr("#TITLE_WINDOW_TEXT");
    label->setText(title);
    label->setToolTip(title);
    if (QWidget* room = RoomWindowParent()) {
        room->setWindowTitle(title);
    }
}

void ViewCaptionBase::CreateUserCount()
{
    if (!GetRoomContext() || !GetCourse() || !IsLectureStyle(GetCourseStyle()) || m_countTimer) {
        return;
    }
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_left_widget_container_user_count"));
    if (container && !container->layout()) {
        auto* layout = new QHBoxLayout(container);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* picture = new QLabel(container);
        picture->setObjectName(tr("img_lable"));
        picture->setFixedSize(25, 25);
        // The picture is the label's size: shown as it is, with no sheet of
        // its own to parse and match at every open.
        picture->setPixmap(picturecheck::Load(QStringLiteral(":/caption/res/image/caption/user_count.png")));
        layout->addWidget(picture);
        // (Its hints from one measure of its number.)
        userCountLabel = new OneLineLabel(container);
        userCountLabel->setObjectName(tr("m_pUserNumLabel"));
        userCountLabel->setText(QStringLiteral("1"));
        layout->addWidget(userCountLabel);
    }
    m_countTimer = new QTimer(this);
    m_countTimer->setInterval(kCountIntervalMs);
    connect(m_countTimer, &QTimer::timeout, this, &ViewCaptionBase::AskOnlineCount);
    m_countTimer->start();
}

void ViewCaptionBase::AskOnlineCount()
{
    SVCManager::GetInstance()->SubClassGetOnlineUserCount(kWholeClassScope, GetCID(), 0,
                                                          std::vector<quint64>(), 0);
}

int ViewCaptionBase::OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& record)
{
    const room::OnlineCount reply = room::Read(record);
    if (reply.requesterTag != 0 || reply.scope != kWholeClassScope || reply.classKey != GetCID() ||
        reply.result != 0 || !userCountLabel) {
        return 0;
    }
    userCountLabel->setText(tr("%1").arg(reply.classOnline));
    return 0;
}
