#include "room_ui/ViewIntellisenseBase.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/IntellisenseWidgets.h"
#include "room_ui/ModelIntellisenseBase.h"
#include "room_ui/RoomContext.h"

#include <QHBoxLayout>
#include <QJsonObject>

namespace {

const char kContainer[] = "room_right_widget_container_intellisense";
// Course role of an observer, who is never warned.
constexpr int kObserverRole = 192;
// Course data log: the ring clicked, the reconnect asked.
constexpr int kRingEvent = 22;
constexpr int kReconnectEvent = 8;

} // namespace

ViewIntellisenseBase::ViewIntellisenseBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewIntellisenseBase::~ViewIntellisenseBase()
{
    delete m_monitor.data();
    delete m_ring.data();
}

ModelIntellisenseBase* ViewIntellisenseBase::Model() const
{
    return qobject_cast<ModelIntellisenseBase*>(GetRoomModel());
}

void ViewIntellisenseBase::InitView()
{
    if (ModelIntellisenseBase* model = Model()) {
        model->SetView(this);
    }
    CreateCaptionWidget();
    if (!m_place) {
        return;
    }
    SetRingState(IntellisenseWidget::Loading);
    if (static_cast<int>(GetCourseRole()) == kObserverRole) {
        SetRingState(IntellisenseWidget::Normal);
    }
    bool shown = true;
    if (ModelIntellisenseBase* model = Model()) {
        model->CheckIntelliSenseEnabled();
        shown = model->GetIntellisenseUIEnable();
    }
    // The ring is made only where it shows (its UI is known at the room's
    // start and never turns on later); its place keeps its size either
    // way. Shown once it is known to be wanted: a ring shown and hidden
    // again started its animation for nothing.
    if (shown) {
        CaptionWidget()->show();
    }
}

void ViewIntellisenseBase::CreateCaptionWidget()
{
    QWidget* container = FindRoomChildWidget(QString::fromLatin1(kContainer));
    if (!container || m_place) {
        return;
    }
    // The ring is of the place's fixed size: placed, not laid out, unless
    // the place came with a layout of its own.
    container->setFixedSize(24, 24);
    if (container->layout() != nullptr) {
        auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
        if (!layout) {
            delete container->layout();
            layout = new QHBoxLayout(container);
        }
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_place = container;
}

IntellisenseWidget* ViewIntellisenseBase::CaptionWidget()
{
    if (!m_ring && m_place) {
        m_ring = new IntellisenseWidget(m_place);
        m_ring->setObjectName(QStringLiteral("intellisense_ring"));
        m_ring->hide();
        m_ring->SetState(m_ringState);
        if (QLayout* layout = m_place->layout()) {
            layout->addWidget(m_ring);
        } else {
            m_ring->move(0, 0);
        }
        ViewIntellisenseBase::RegisterNotify();
    }
    return m_ring;
}

void ViewIntellisenseBase::SetRingState(int state)
{
    m_ringState = state;
    if (m_ring) {
        m_ring->SetState(state);
    }
}

void ViewIntellisenseBase::RegisterNotify()
{
    if (!m_ring) {
        return;
    }
    connect(m_ring, &IntellisenseWidget::signalClicked, this, &ViewIntellisenseBase::slotClickIntellisense,
            Qt::UniqueConnection);
    connect(m_ring, &IntellisenseWidget::signalHoverLeave, this,
            &ViewIntellisenseBase::slotMouseLeaveIntellisense, Qt::UniqueConnection);
}

void ViewIntellisenseBase::CreateAVMonitorMultiVideoWnd()
{
    if (m_monitor) {
        return;
    }
    const QString background =
        ConfigManager::GetInstance()->IsReverse()
            ? QStringLiteral(":/intellisense/res/image/intellisense/intellisense_tip_rotated.png")
            : QStringLiteral(":/videoDecorate/res/image/videoDecorate/bg.png");
    auto* parent = RoomWindowParent();
    m_monitor = new AVMonitorMultiVideoWnd(static_cast<int>(GetCourseStyle()) == 0, background, parent);
    connect(m_monitor, &AVMonitorMultiVideoWnd::signalNetworReconnect, this,
            &ViewIntellisenseBase::slotNetWorkReconnect);
    m_monitor->hide();
}

void ViewIntellisenseBase::ShowAVMonitorMultiVideoWnd(bool show)
{
    CreateAVMonitorMultiVideoWnd();
    if (!m_monitor) {
        return;
    }
    if (!show) {
        m_monitor->hide();
        return;
    }
    ModelIntellisenseBase* model = Model();
    if (model && model->GetIntellisenseUIEnable()) {
        m_monitor->SetCpuValue(static_cast<int>(model->GetCpuPercent()));
        m_monitor->SetMemValue(model->GetMemPercent());
        UpdateAVMonitorMultiVideoWndPos();
    }
}

void ViewIntellisenseBase::UpdateAVMonitorMultiVideoWndPos()
{
    ModelIntellisenseBase* model = Model();
    if (!model || !model->IsFinishedChangeSDK() || !m_monitor || !m_ring) {
        return;
    }
    const int x = m_ring->width() / 2 + (m_ring->layoutDirection() == Qt::RightToLeft ? 298 : 0);
    m_monitor->MoveAnchoredAt(m_ring->mapToGlobal(QPoint(x, m_ring->height())));
    m_monitor->show();
    m_monitor->raise();
}

void ViewIntellisenseBase::slotClickIntellisense()
{
    CreateAVMonitorMultiVideoWnd();
    if (m_monitor) {
        ShowAVMonitorMultiVideoWnd(m_monitor->isHidden());
    }
    InsertLog(static_cast<CourseDataLogEvent>(kRingEvent), static_cast<CourseDataLogAction>(1),
              GetCurrentUserUID(), static_cast<CourseDataLogModule>(1), static_cast<CourseDataLogStatus>(0),
              QString());
    DataProvider::GetInstance()->UploadAiTrainActionData(1, QJsonObject());
}

void ViewIntellisenseBase::slotNetWorkReconnect()
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* service = context ? context->GetServiceQZRoom() : nullptr;
    if (!service) {
        return;
    }
    service->IntelliSense();
    InsertLog(static_cast<CourseDataLogEvent>(kReconnectEvent), static_cast<CourseDataLogAction>(1),
              GetCurrentUserUID(), static_cast<CourseDataLogModule>(1), static_cast<CourseDataLogStatus>(0),
              QString());
}

void ViewIntellisenseBase::OnIntellisenseStateChanged(USERID uid, EISDERVICETYPE type, EISSTATE state,
                                                      EISSUBSTATE subState, EISUSERSTATE)
{
    if (uid != GetCurrentUserUID()) {
        return;
    }
    CreateAVMonitorMultiVideoWnd();
    if (m_monitor) {
        m_monitor->SetDeviceState(type, state, subState);
    }
}

void ViewIntellisenseBase::SetCaptionState(EISUSERSTATE state)
{
    SetRingState(state != IS_USER_OK ? IntellisenseWidget::Warning : IntellisenseWidget::Normal);
}

void ViewIntellisenseBase::UpdateCaptionState()
{
    if ((m_ring ? m_ring->GetState() : m_ringState) != IntellisenseWidget::Warning) {
        SetRingState(IntellisenseWidget::Normal);
    }
}

void ViewIntellisenseBase::OnAVSDKSwitchedFailed()
{
    SetRingState(IntellisenseWidget::Error);
}

void ViewIntellisenseBase::SetIntellisenseValue(qint64 cpu, qint64 memory, qint64 delay, qint64 loss)
{
    if (!m_monitor) {
        return;
    }
    m_monitor->SetCpuValue(static_cast<int>(cpu));
    m_monitor->SetMemValue(static_cast<int>(memory));
    m_monitor->SetDelayValue(static_cast<int>(delay));
    m_monitor->SetLossValue(static_cast<int>(loss));
}

void ViewIntellisenseBase::ResetIntellisenseState()
{
    if (m_monitor) {
        m_monitor->ResetDeviceStates();
    }
}

void ViewIntellisenseBase::OnSize()
{
    if (m_monitor && m_monitor->isVisible()) {
        UpdateAVMonitorMultiVideoWndPos();
    }
}

void ViewIntellisenseBase::OnMove()
{
    OnSize();
}

void ViewIntellisenseBase::OnHide()
{
    ShowAVMonitorMultiVideoWnd(false);
}

void ViewIntellisenseBase::DestroyAllWnd()
{
    if (ModelIntellisenseBase* model = Model()) {
        model->StopAllTimers();
    }
    delete m_monitor.data();
    delete m_ring.data();
}
