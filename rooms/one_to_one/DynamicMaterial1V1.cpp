/*
 * Carries a one-to-one class from its H5 material to PDF by a three-step exchange of user data.
 * The teacher's view shows the tip and runs the confirmation box; its model then sends 126 and
 * starts a timer. The student's model answers 127, on which the teacher's model restarts its own
 * room, sends 128 and reports the change. Clients that receive 128 restart from their course's
 * edited enter-class JSON. View and model reach each other through GetRoomModel and GetRoomView
 * with a dynamic_cast, so a missing partner makes the step do nothing.
 */
#include "DynamicMaterial1V1.h"

#include "BookNetTasks.h"
#include "CoursewareLists1V1.h"
#include "SwitchPageCom.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IServiceCourseMgr.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Course data log of the switch.
constexpr int kLogEvent = 32;
// Action 1 is logged before the confirmation box runs, 2 or 3 by its answer, and 5 by a client
// that acts on the teacher's 128.
constexpr int kActionOpened = 1;
constexpr int kActionConfirmed = 2;
constexpr int kActionCancelled = 3;
constexpr int kActionFollowed = 5;
constexpr int kLogModuleClass = 1;
// Upper bound for the configured wait, 600000 ms; the bound itself is still accepted.
constexpr int kMaxWaitMs = 10 * 60 * 1000;

const QString kContainer = QStringLiteral("room_right_widget_container_dynamic_material");
const QString kButtonStyle = QStringLiteral(
    "QPushButton{ border-image: url(:/images/resources/%1); border: none; background: transparent; }");

// The teacher's model connects and disconnects these same rows, so a row added here is covered by
// both.
const BusSubscription kMemberRows[] = {
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
};

// Takes the translation context as an argument, because the tip's texts are filed under "QObject"
// and the boxes' texts under the name of their model or view class.
QString Tr(const char* context, const char* key)
{
    return QCoreApplication::translate(context, key);
}

} // namespace

// ---------------------------------------------------------------- tip

DynamicMaterialTipWnd::DynamicMaterialTipWnd(QWidget* parent)
    : ScaledImageWidget(QStringLiteral(":/images/resources/dynamicmaterial_bg.svg"), 10, 10, 10, 10, parent)
{
    setObjectName(QStringLiteral("DynamicMaterialTipWnd"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(224, 94);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameOuter"));
    frame->setStyleSheet(QStringLiteral("#frameOuter{ background: white; border-radius: 10px; }"));
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setSpacing(20);
    inner->setContentsMargins(9, 20, 9, 20);
    const QString font = QStringLiteral("font-family: \"微软雅黑\"; font-size: 14px;");
    m_materialTip = new QLabel(frame);
    m_materialTip->setObjectName(QStringLiteral("labelMaterialTip"));
    m_materialTip->setFixedWidth(200);
    m_materialTip->setAlignment(Qt::AlignCenter);
    m_materialTip->setWordWrap(true);
    m_materialTip->setTextFormat(Qt::PlainText);
    m_materialTip->setStyleSheet(font);
    inner->addWidget(m_materialTip);
    m_change = new QFrame(frame);
    m_change->setObjectName(QStringLiteral("frameChange"));
    auto* change = new QVBoxLayout(m_change);
    m_changeTip = new QLabel(m_change);
    m_changeTip->setObjectName(QStringLiteral("labelChangeTip"));
    m_changeTip->setMinimumHeight(35);
    m_changeTip->setAlignment(Qt::AlignCenter);
    m_changeTip->setWordWrap(true);
    m_changeTip->setTextFormat(Qt::PlainText);
    m_changeTip->setStyleSheet(font);
    change->addWidget(m_changeTip);
    auto* row = new QHBoxLayout();
    row->addStretch();
    m_switch = new SwitchPageCom();
    m_switch->setObjectName(QStringLiteral("materialSwitch"));
    m_switch->setFixedSize(160, 30);
    m_switch->SetButtonText(QStringLiteral("H5"), QStringLiteral("pdf"));
    m_switch->SetButtonDisabled(1);
    m_switch->SetCurrentPage(1);
    row->addWidget(m_switch);
    row->addStretch();
    change->addLayout(row);
    inner->addWidget(m_change);
    m_change->hide();
    // A press on "pdf" is only a request here. The switch goes back to page 1, "H5", and moves to
    // page 2 when SelectPdf(true) is called after the confirmation.
    connect(m_switch, &SwitchPageCom::emitSwitchPage, this, [this](PAGE_INDEX page) {
        if (page != PAGE_CHAT) {
            return;
        }
        m_switch->SetCurrentPage(1);
        // The view's slot runs the confirmation box inside this emit, so the tip has to be hidden
        // first or it would stay up until the box is answered.
        hide();
        emit signalChangeMaterial();
    });
}

// Shows either the plain text or the frame with the switch. Dynamic material with a student
// present shows the switch; dynamic material without one shows only the "in use" text; PDF shows
// the PDF text whatever canForceChange says. The switch frame is hidden first, so a state left
// from an earlier call does not remain.
void DynamicMaterialTipWnd::SetMaterialState(bool dynamicInUse, bool canForceChange)
{
    m_materialTip->setStyleSheet(QStringLiteral("font-family: \"微软雅黑\"; font-size: 14px;"));
    m_change->hide();
    if (dynamicInUse && canForceChange) {
        m_materialTip->hide();
        m_change->show();
    } else {
        m_materialTip->show();
    }
    if (dynamicInUse) {
        m_materialTip->setText(Tr("QObject", "#DYNAMICMATERIALUSING_TEXT"));
        m_changeTip->setText(Tr("QObject", "#FORCECHANGEPDF_TIP"));
    } else {
        m_materialTip->setText(Tr("QObject", "#USEPDF_TIP"));
    }
    // The visible parts and texts may have changed the size. ShowTip centres the tip by its width
    // right after this call, so the size has to be settled here.
    adjustSize();
}

void DynamicMaterialTipWnd::SelectPdf(bool select)
{
    // Back on H5 when a switch failed, so that "pdf" can be pressed again.
    if (m_switch != nullptr) {
        m_switch->SetCurrentPage(select ? 2 : 1);
    }
}

void DynamicMaterialTipWnd::leaveEvent(QEvent* event)
{
    ScaledImageWidget::leaveEvent(event);
}

// ---------------------------------------------------------------- models

void ModelDynamicMaterial1V1::RegisterUserDataHandle()
{
    RoomModelDelegate::RegisterUserDataHandle();
    // The keys are registered in layers: this class takes 128, the student's model adds 126 and
    // the teacher's model adds 127. An override that left out the base call would lose the keys
    // below it.
    RegisterUserDataKey(kSwitchNow);
}

bool ModelDynamicMaterial1V1::FromTeacher(quint64 senderUid) const
{
    // Zero is refused before the comparison, since an unset sender would otherwise match a teacher
    // uid that is 0 as well. FromStudent does the same.
    return senderUid != 0 && senderUid == GetTeacherUID();
}

bool ModelDynamicMaterial1V1::FromStudent(quint64 senderUid) const
{
    return senderUid != 0 && senderUid == Get1V1StudentUID();
}

bool ModelDynamicMaterial1V1::SendKey(long key)
{
    SVCManager::GetInstance()->SendUserDefineData(GetCID(), quint16(key), QString());
    return true;
}

void ModelDynamicMaterial1V1::OnUserDefineDataNotify(quint64, quint64 senderUid, long dataType, QString)
{
    // The teacher's room has already restarted by the time 128 is sent, so the teacher's client
    // must not restart again if the message reaches it too.
    if (dataType != kSwitchNow || IsTeacher()) {
        return;
    }
    if (!FromTeacher(senderUid)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("switch to PDF from %1, not the teacher: ignored").arg(senderUid));
        return;
    }
    ForceChangeToPdf();
    InsertLog(CourseDataLogEvent(kLogEvent), CourseDataLogAction(kActionFollowed), GetCurrentUserUID(),
              CourseDataLogModule(kLogModuleClass), CourseDataLogStatus(0), QString());
}

// Keeps the other fields of the enter-class object and sets two. An object with "is_h5" as "1" and
// a "name" comes back with the same "name", "is_h5" as "0" and "isH5ClassRoom" as "0". An array, a
// bare value or broken JSON gives an empty string, which ForceChangeToPdf takes as a refusal.
QString ModelDynamicMaterial1V1::PdfEnterClassJson(const QString& enterClassJson)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(enterClassJson.toUtf8(), object)) {
        return QString();
    }
    // QJsonObject::insert replaces a key that exists and adds one that does not, so the result
    // carries both marks either way. They are strings, not numbers or booleans.
    object.insert(QStringLiteral("isH5ClassRoom"), QStringLiteral("0"));
    object.insert(QStringLiteral("is_h5"), QStringLiteral("0"));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

bool ModelDynamicMaterial1V1::ForceChangeToPdf()
{
    const IQZCourse* course = GetCourse();
    const RoomContext* context = GetRoomContext();
    auto* manager = context != nullptr ? context->CourseManager() : nullptr;
    if (course == nullptr || manager == nullptr) {
        return false;
    }
    // A text that is no JSON object would rebuild the room from nothing.
    const QString json = PdfEnterClassJson(course->GetStringValue(COURSE_KEY_COURSE_JSON));
    if (json.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("enter-class JSON is no object: the room is not restarted"));
        return false;
    }
    // True means that the JSON was handed to the course manager. It says nothing about how the
    // restart itself ends.
    manager->ReStartRoom(json);
    return true;
}

void ModelDynamicMaterialStudent1V1::RegisterUserDataHandle()
{
    ModelDynamicMaterial1V1::RegisterUserDataHandle();
    RegisterUserDataKey(kAskStudent);
}

void ModelDynamicMaterialStudent1V1::OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType,
                                                            QString text)
{
    // Other keys go to the base class, which is how 128 reaches a student's client. Handling 126
    // alone would leave the student on H5 after agreeing.
    if (dataType != kAskStudent) {
        ModelDynamicMaterial1V1::OnUserDefineDataNotify(classId, senderUid, dataType, text);
        return;
    }
    if (!IsStudent()) {
        return;
    }
    if (!FromTeacher(senderUid)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("PDF request from %1, not the teacher: ignored").arg(senderUid));
        return;
    }
    // Only the answer is sent, without asking the student. The student's room stays as it is until
    // the teacher's 128 arrives, so a teacher whose own restart is refused leaves the student's
    // room untouched.
    SendKey(kStudentAgrees);
}

ModelDynamicMaterialTeacher1V1::ModelDynamicMaterialTeacher1V1(const RoomContext* context)
    : ModelDynamicMaterial1V1(context)
{
}

ModelDynamicMaterialTeacher1V1::~ModelDynamicMaterialTeacher1V1()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("~ModelDynamicMaterialTeacher1V1"));
    if (m_wait != nullptr && m_wait->isActive()) {
        m_wait->stop();
    }
    // Deleting null does nothing, which covers a teacher who never reported a change. The timer
    // needs no delete, as it is a child of this model.
    delete m_task;
}

// Turns the setting's text into a wait of 1 to 600000 ms. " 2500 " gives 2500; "0", "600001" and
// "abc" each log a warning and give 10000. An empty or blank text also gives 10000, but without a
// warning, because an absent setting is normal.
int ModelDynamicMaterialTeacher1V1::WaitMs()
{
    QString text;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/OneToOne/ForcePdfWaitMs"), QString(), text);
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    if (!text.trimmed().isEmpty() && (!ok || ms < 1 || ms > kMaxWaitMs)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("ForcePdfWaitMs \"%1\" is not 1 to %2: %3 ms")
                                      .arg(text)
                                      .arg(kMaxWaitMs)
                                      .arg(kDefaultWaitMs));
    }
    return ok && ms >= 1 && ms <= kMaxWaitMs ? ms : kDefaultWaitMs;
}

void ModelDynamicMaterialTeacher1V1::RegisterUserDataHandle()
{
    ModelDynamicMaterial1V1::RegisterUserDataHandle();
    RegisterUserDataKey(kStudentAgrees);
}

void ModelDynamicMaterialTeacher1V1::RegisterObserver()
{
    ModelDynamicMaterial1V1::RegisterObserver();
    if (IsTeacher()) {
        RegisterBusSubscriptions(this, kMemberRows, BusConnection::Connect);
    }
}

void ModelDynamicMaterialTeacher1V1::UnRegisterObserver()
{
    // Has to give the same answer as in RegisterObserver, or the member rows would stay connected.
    // The rows go before the base class undoes its part, the reverse of the order in which they
    // were set up.
    if (IsTeacher()) {
        RegisterBusSubscriptions(this, kMemberRows, BusConnection::Disconnect);
    }
    ModelDynamicMaterial1V1::UnRegisterObserver();
}

bool ModelDynamicMaterialTeacher1V1::Waiting() const
{
    return m_wait != nullptr && m_wait->isActive();
}

// Takes the answer of the view's box. A refusal is logged and nothing is sent. A confirmation puts
// the tip on "pdf", logs, asks the student and starts the wait, which ends in the student's 127 or
// in slotWaitTimeout.
void ModelDynamicMaterialTeacher1V1::ConfirmForceChange(bool confirmed)
{
    if (!confirmed) {
        InsertLog(CourseDataLogEvent(kLogEvent), CourseDataLogAction(kActionCancelled), GetCurrentUserUID(),
                  CourseDataLogModule(kLogModuleClass), CourseDataLogStatus(0), QString());
        return;
    }
    SelectPdfOnTip(true);
    InsertLog(CourseDataLogEvent(kLogEvent), CourseDataLogAction(kActionConfirmed), GetCurrentUserUID(),
              CourseDataLogModule(kLogModuleClass), CourseDataLogStatus(0), QString());
    SendKey(kAskStudent);
    // The timer is made once and kept, so its timeout is connected once. Starting it while it runs
    // begins the wait anew: a second confirmation 4 s into a 10 s wait gives the student another
    // full 10 s.
    if (m_wait == nullptr) {
        m_wait = new QTimer(this);
        m_wait->setSingleShot(true);
        connect(m_wait, &QTimer::timeout, this, &ModelDynamicMaterialTeacher1V1::slotWaitTimeout);
    }
    m_wait->start(WaitMs());
}

void ModelDynamicMaterialTeacher1V1::slotWaitTimeout()
{
    if (m_wait != nullptr) {
        // A single-shot timer has already stopped when it fires; this matters when the public slot
        // is called directly during a wait.
        m_wait->stop();
    }
    QZ_LOG(LogLevel::Warning, QStringLiteral("no acknowledgement of the PDF switch: the class stays"));
    SwitchFailed();
}

void ModelDynamicMaterialTeacher1V1::SwitchFailed()
{
    // The class stays on H5, and the tip says so: the switch may be tried again.
    SelectPdfOnTip(false);
    // The box comes last because it runs until it is answered, and the tip should already be back
    // on "H5" meanwhile.
    ShowWaitFailed();
}

void ModelDynamicMaterialTeacher1V1::SelectPdfOnTip(bool select)
{
    // With no view, or a view of another type, there is no tip to change and the call does
    // nothing.
    if (auto* view = dynamic_cast<ViewDynamicMaterialTeacher1V1*>(GetRoomView().get())) {
        view->SetTipSwitchToPdf(select);
    }
}

void ModelDynamicMaterialTeacher1V1::ShowWaitFailed()
{
    const char* context = "ModelDynamicMaterialTeacher1V1";
    QWidget* room = RoomWindowParent();
    const QString title = Tr(context, "#TIP_TITLE");
    const QString text = Tr(context, "#TIP_ForceChangePdfFailed");
    const QString confirm = Tr(context, "#TIP_COMFIRM");
    // Nothing follows the box: its answer is not read.
    RunRoomBox(this, IMaskMessageBox::MakeModalMaskMessageBox(title, text, confirm, QString(), true, room));
}

// Handles the student's 127; other keys go to the base class. The sender is checked before the
// timer is touched, so a 127 from anybody else neither ends the wait nor restarts the room.
void ModelDynamicMaterialTeacher1V1::OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType,
                                                            QString text)
{
    if (dataType != kStudentAgrees) {
        ModelDynamicMaterial1V1::OnUserDefineDataNotify(classId, senderUid, dataType, text);
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelDynamicMaterialTeacher1V1::OnUserDefineDataNotify change pdf"));
    if (!IsTeacher()) {
        return;
    }
    if (!FromStudent(senderUid)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("PDF acknowledgement from %1, not the student: ignored").arg(senderUid));
        return;
    }
    // Stopped before the restart, as a timeout during or after it would put the tip back on "H5"
    // and show the failure box for a switch that went through.
    if (Waiting()) {
        m_wait->stop();
    }
    // The class and the back end hear of the switch only once the teacher's
    // own room has taken it.
    if (!ForceChangeToPdf()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("the teacher's room refused the PDF restart: nothing announced"));
        SwitchFailed();
        return;
    }
    SendKey(kSwitchNow);
    ReportForceChangePdf();
}

// Returns false when there is no course, no user or no URL, and true once the request is handed to
// the task. The caller ignores the result, since both rooms have been told to switch by then.
bool ModelDynamicMaterialTeacher1V1::ReportForceChangePdf()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr || GetUser() == nullptr) {
        return false;
    }
    QString url;
    QZUrlManager::GetInstance()->Get1V1ForceChangePdfUrl(course->GetId(), GetUser(), url);
    if (url.isEmpty()) {
        return false;
    }
    // One task serves all reports, so the answer's slot is connected once and does not run twice
    // for a second report.
    if (m_task == nullptr) {
        m_task = new ChangeBookNetTask(this);
        connect(m_task, &ChangeBookNetTask::signalNetTaskComplete, this,
                &ModelDynamicMaterialTeacher1V1::slot1V1ForceChangePdfResponse);
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("force PDF report %1").arg(url));
    m_task->ReportForceChangePdf(url);
    return true;
}

void ModelDynamicMaterialTeacher1V1::slot1V1ForceChangePdfResponse(unsigned long, int resCode, QByteArray)
{
    // The answer is only logged: an error code from the back end does not undo the switch in the
    // rooms.
    QZ_LOG(LogLevel::Info, QStringLiteral("force PDF report answered, code %1").arg(resCode));
}

void ModelDynamicMaterialTeacher1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    OnStudentState(lpUsers, true);
}

void ModelDynamicMaterialTeacher1V1::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    OnStudentState(lpUsers, false);
}

// Keeps the flag that decides whether the tip offers the switch. A student entering sets it and an
// open tip gains the switch; the student leaving clears it and the tip falls back to plain text.
// Null members, staff and non-student roles leave the flag alone.
void ModelDynamicMaterialTeacher1V1::OnStudentState(const QSharedPointer<IQZRemoteUser>& member, bool entered)
{
    if (member.isNull() || one_to_one::IsStaffMemberRole(member->GetRole()) ||
        !one_to_one::IsStudentMemberRole(member->GetRole()) || !IsTeacher()) {
        return;
    }
    m_studentPresent = entered;
    // In a PDF class the tip's content does not depend on the student's presence, so no refresh is
    // needed.
    if (IsH5InteractCourse()) {
        if (auto* view = dynamic_cast<ViewDynamicMaterialTeacher1V1*>(GetRoomView().get())) {
            view->RefreshTip();
        }
    }
}

// ---------------------------------------------------------------- teacher's view

ViewDynamicMaterialTeacher1V1::~ViewDynamicMaterialTeacher1V1()
{
    // The tip's parent is the room window, which may have destroyed it already. The QPointer is
    // then null and the delete does nothing, and the same holds after DestroyAllWnd.
    delete m_tip.data();
}

void ViewDynamicMaterialTeacher1V1::InitView()
{
    ViewDynamicMaterial1V1::InitView();
    // The null check on the button keeps a second InitView from building another button and layout
    // in the same container.
    if (QWidget* container = FindRoomChildWidget(kContainer); container != nullptr && m_button.isNull()) {
        container->setFixedSize(24, 24);
        auto* layout = new QHBoxLayout(container);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        const RoomContext* context = GetRoomContext();
        QWidget* caption = context != nullptr ? context->GetRoomCaptionFrame() : nullptr;
        m_button = new QPushButton(caption != nullptr ? caption : container);
        m_button->setFixedSize(24, 24);
        m_button->setObjectName(QStringLiteral("btnDynamicMaterial"));
        m_button->setToolTip(tr("#DYNAMIC_MATERIAL_TIP"));
        m_button->setStyleSheet(kButtonStyle.arg(QStringLiteral("dynamicmaterialbtn1.svg")));
        layout->addWidget(m_button);
        connect(m_button.data(), &QPushButton::clicked, this,
                &ViewDynamicMaterialTeacher1V1::slotDynamicMaterialMouseClicked);
    }
    // Stands outside the block above so that a repeated InitView also updates the icon of an
    // existing button to the material now in use.
    if (!m_button.isNull() && IsTeacher()) {
        m_button->setStyleSheet(kButtonStyle.arg(IsH5InteractCourse()
                                                     ? QStringLiteral("dynamicmaterial_h5_btn.svg")
                                                     : QStringLiteral("dynamicmaterial_pdf_btn.svg")));
        m_button->show();
    }
}

void ViewDynamicMaterialTeacher1V1::DestroyAllWnd()
{
    delete m_tip.data();
    ViewDynamicMaterial1V1::DestroyAllWnd();
}

void ViewDynamicMaterialTeacher1V1::slotDynamicMaterialMouseClicked()
{
    if (!IsH5InteractCourse()) {
        return;
    }
    // Clicks alternate: the first shows the tip and the second hides it. In a PDF class the click
    // has returned above, leaving the flag unchanged.
    m_tipShown = !m_tipShown;
    ShowTip(m_tipShown);
}

// Creates the tip on first use and afterwards only hides or refills it. Each showing sets the
// state anew from the course and the model, so what changed while the tip was hidden is picked up.
void ViewDynamicMaterialTeacher1V1::ShowTip(bool show)
{
    if (!show) {
        if (!m_tip.isNull()) {
            m_tip->hide();
        }
        return;
    }
    if (m_tip.isNull()) {
        m_tip = new DynamicMaterialTipWnd(RoomWindowParent());
        connect(m_tip.data(), &DynamicMaterialTipWnd::signalChangeMaterial, this,
                &ViewDynamicMaterialTeacher1V1::slotChangeDynamicMaterial);
    }
    if (auto* model = dynamic_cast<ModelDynamicMaterialTeacher1V1*>(GetRoomModel())) {
        m_tip->SetMaterialState(IsH5InteractCourse(), model->StudentPresent());
        if (!m_button.isNull()) {
            const QPoint at = m_button->mapToGlobal(QPoint(0, 0));
            // The tip is a window of its own, hence global coordinates. It is centred under the
            // button: for a 24 by 24 button at (500, 40) and a tip 224 wide, x is 500 + 12 - 112 =
            // 400 and y is 40 + 24 = 64.
            m_tip->move(at.x() + m_button->width() / 2 - m_tip->width() / 2, at.y() + m_button->height());
        }
        m_tip->show();
    }
}

void ViewDynamicMaterialTeacher1V1::slotDynamicMaterialMouseHover()
{
    ShowTip(true);
}

void ViewDynamicMaterialTeacher1V1::slotDynamicMaterialMouseLeave()
{
    // With the pointer over the tip itself the tip stays, so that the user can move from the
    // button down to the switch.
    if (!m_tip.isNull() && m_tip->winId() != 0 && m_tip->isVisible() &&
        m_tip->frameGeometry().contains(QCursor::pos())) {
        return;
    }
    ShowTip(false);
}

void ViewDynamicMaterialTeacher1V1::RefreshTip()
{
    // Only a visible tip is refreshed. Without this check a student entering or leaving would pop
    // the tip open.
    if (!m_tip.isNull() && m_tip->isVisible()) {
        ShowTip(true);
    }
}

void ViewDynamicMaterialTeacher1V1::SetTipSwitchToPdf(bool select)
{
    if (!m_tip.isNull()) {
        m_tip->SelectPdf(select);
    }
}

QDialog* ViewDynamicMaterialTeacher1V1::AskConfirmation()
{
    const char* context = "ViewDynamicMaterialTeacher1V1";
    return IMaskMessageBox::MakeModalMaskMessageBox(
        Tr(context, "#TIP_TITLE"), Tr(context, "#TIP_FORCE_CHNAGE_PDF_MB"), Tr(context, "#TIP_COMFIRM"),
        Tr(context, "#TIP_CANCEL"), true, RoomWindowParent());
}

void ViewDynamicMaterialTeacher1V1::slotChangeDynamicMaterial()
{
    // The tip hid itself before its signal, so the flag is cleared to match; otherwise the next
    // click would hide a hidden tip instead of showing it.
    m_tipShown = false;
    InsertLog(CourseDataLogEvent(kLogEvent), CourseDataLogAction(kActionOpened), GetCurrentUserUID(),
              CourseDataLogModule(kLogModuleClass), CourseDataLogStatus(0), QString());
    const RoomBoxAnswer answer = RunRoomBox(this, AskConfirmation());
    // A box that ended as gone counts as neither yes nor no: no cancellation is logged and nothing
    // is sent.
    if (answer.Gone()) {
        return;
    }
    // Looked up after the box has returned, so no model pointer is held while the box runs. Button
    // 1 confirms; another answer is passed on as a refusal.
    if (auto* model = dynamic_cast<ModelDynamicMaterialTeacher1V1*>(GetRoomModel())) {
        model->ConfirmForceChange(answer.button == 1);
    }
}
