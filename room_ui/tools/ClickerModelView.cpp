/*
 * Gives teachers and assistants a button for the clicker window and passes room events into that
 * window's page as JSON. The model receives stored state, page data and online counts, checks them
 * and hands them to the view, which it looks up anew for each event. The view keeps at most one
 * window and drops page calls while there is none. A window is opened by the button or by a stored
 * state, and both ways lead through CreateClickerWnd.
 */
#include "room_ui/ClickerModelView.h"

#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "room/ClassNotices.h"
#include "room_ui/RoomContext.h"
#include "room_ui/WebClickerWidget.h"
#include "widgets/ImageColorButton.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr qint16 kClickerSourceType = 501;
constexpr qint32 kClickerRequester = 2;
constexpr int kScopeList = 0;
constexpr int kScopeClass = 1;
// The clicker's page data arrives at the clicker's own sink.
const classrules::SinkHandler kClickerPage(classrules::ClassData::Message, classrules::kClickerPageMessage);
// Any member's answer is stored under the clicker's key; the window follows
// only the teacher's or an assistant's.
const classrules::SinkHandler kClickerWindow(classrules::ClassData::Message,
                                             classrules::kClickerWindowMessage);

// Keeps the lower 32 bits of the class key and writes both numbers as strings. A key of
// 0x100000005 becomes CID "5", so keys that differ only in the upper half look the same to the
// page.
QJsonObject MemberNum(qint64 classKey, qint32 count)
{
    QJsonObject object;
    object.insert(QStringLiteral("CID"), QString::number(static_cast<quint32>(classKey & 0xFFFFFFFF)));
    object.insert(QStringLiteral("CurrentNum"), QString::number(count));
    return object;
}

} // namespace

const QString ModelClickerBase::kStorageKey = classrules::KeyText(classrules::ClassKey::Clicker);

// ---------------------------------------------------------------- model

ModelClickerBase::ModelClickerBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelClickerBase::~ModelClickerBase()
{
    // The sinks were registered with a pointer to this object, so they have to go before it does.
    // If they were removed earlier, the flag makes this call do nothing.
    UnRegisterObserver();
}

// m_sinksAdded keeps adding and removing in pairs: a second call adds no second sink, which would
// deliver each notice twice.
void ModelClickerBase::RegisterObserver()
{
    if (!m_sinksAdded) {
        AddClassMgrSink(this);
        AddClassLCMgrSink(this);
        m_sinksAdded = true;
    }
}

void ModelClickerBase::UnRegisterObserver()
{
    if (m_sinksAdded) {
        RemoveClassMgrSink(this);
        RemoveClassLCMgrSink(this);
        m_sinksAdded = false;
    }
}

void ModelClickerBase::RegisterConsistentStorageHandle()
{
    RegisterConsistentStorageKey(kStorageKey);
}

// Follows the clicker's stored state. The status "update" opens a window and "close" removes it,
// both just for an owner whom kClickerWindow lets through. The data itself goes to the page
// whoever owns it, because members' answers arrive under the same key.
void ModelClickerBase::OnConsistentStorageNotify(quint64 cid, quint8 operate, quint64 ownerUid, QString key,
                                                 QString value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("ViewClickerBase::OnConsistentStorageNotify, key=%1").arg(key));
    if (key != kStorageKey) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("ViewClickerBase::OnConsistentStorageNotify, key=%1, not h5InteractiveTool")
                   .arg(key));
        return;
    }
    QJsonObject item;
    item.insert(QStringLiteral("key"), key);
    item.insert(QStringLiteral("value"), value);
    item.insert(QStringLiteral("ownerUID"), QString::number(ownerUid));
    QJsonObject call;
    call.insert(QStringLiteral("CID"), QString::number(cid));
    call.insert(QStringLiteral("operate"), QString::number(operate));
    call.insert(QStringLiteral("data"), QJsonArray{item});

    auto* view = dynamic_cast<ViewClickerBase*>(GetRoomView().get());
    const QJsonObject state = jsontext::Parse(value.toUtf8()).object();
    // A value without clientData or status gives an empty string here, which neither opens nor
    // closes a window.
    const QString status =
        state.value(QStringLiteral("clientData")).toObject().value(QStringLiteral("status")).toString();
    const bool opens = status == QLatin1String("update");
    // The same state again (the page's own read-back) keeps the open window.
    const bool again = opens && view != nullptr && view->ClickerWindow() != nullptr && value == m_windowState;
    if (view != nullptr && !again && (opens || status == QLatin1String("close")) &&
        kClickerWindow.MayObey(GetRoomContext(), ownerUid)) {
        if (opens) {
            // Replaces a window that is already open, so a changed state starts with a fresh page.
            // The state is remembered to recognise the same value when it comes again.
            view->CreateClickerWnd();
            m_windowState = value;
        } else {
            view->DeleteClickerWnd();
            m_windowState.clear();
        }
    }
    // Comes after the window step, so that a window made just now is handed this state as well.
    if (view != nullptr) {
        view->CallJsonClickertJs(call, QStringLiteral("gSetData"));
    }
}

// Stores the page and nothing more; a window that is already open is not told from here.
int ModelClickerBase::OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C* record)
{
    if (record != nullptr) {
        m_currentPage = room::Read(*record).page;
    }
    return 0;
}

// Forwards page data in two checks: the source type must be the clicker's, then the sender must be
// one whom kClickerPage lets through. Data failing either check is dropped, and the return value
// is 0 in every case.
int ModelClickerBase::OnClassTransferDataNotify(const ClassTransferDataNotify* record)
{
    if (record == nullptr) {
        return 0;
    }
    const room::TransferData notify = room::Read(*record);
    if (notify.sourceType != kClickerSourceType) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("ModelClickerBase::OnClassTransferDataNotify data.sourcetype_(%1) != 501")
                   .arg(notify.sourceType));
        return 0;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelClickerBase::OnClassTransferDataNotify data.sourcetype_ == 501"));
    if (!kClickerPage.MayObey(GetRoomContext(), notify.sender)) {
        return 0;
    }
    QJsonObject call;
    call.insert(QStringLiteral("BroadcastType"), QString::number(notify.broadcastType));
    call.insert(QStringLiteral("SourceUID"), QString::number(notify.sender));
    call.insert(QStringLiteral("StringData"), notify.key);
    // Goes out as a JSON number, while the type and the sender above are strings; the page sees
    // that difference.
    call.insert(QStringLiteral("SourceType"), kClickerSourceType);
    if (auto* view = dynamic_cast<ViewClickerBase*>(GetRoomView().get())) {
        view->CallJsonClickertJs(call, QStringLiteral("transferData"));
    }
    return 0;
}

int ModelClickerBase::OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& record)
{
    if (auto* view = dynamic_cast<ViewClickerBase*>(GetRoomView().get())) {
        view->SubClassGetOnlineUserCount(room::Read(record));
    }
    return 0;
}

// ---------------------------------------------------------------- view

ViewClickerBase::ViewClickerBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewClickerBase::~ViewClickerBase()
{
    // m_clicker is a guarded pointer: if the window's parent has already destroyed it, data() is
    // null and the delete does nothing.
    delete m_clicker.data();
}

void ViewClickerBase::InitView()
{
    if (!IsTeacher() && !IsAssistant()) {
        return;
    }
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_mid_widget_container_3"));
    if (container == nullptr) {
        return;
    }
    container->setFixedSize(110, 28);
    container->show();
    auto* button = new ImageColorButton(container);
    button->setObjectName(QStringLiteral("room_clicker_btn"));
    button->setGeometry(0, 0, 110, 28);
    // The source rectangles lie side by side in one picture, each 110 pixels wide, starting at x
    // 0, 110 and 220. A picture of another size would be cut in the wrong places.
    button->SetButtomImage(
        IniManager::GetImageResFolderPath() + QStringLiteral("/room/clicker/buttonclicker.png"),
        QRectF(0, 0, 110, 28), true, QRectF(110, 0, 110, 28), true, QRectF(220, 0, 110, 28), false, QRectF());
    button->setText(tr("TIP_CAPTION_CLICKER_TEXT"));
    const QColor colour(144, 81, 0);
    button->SetTextColor(QRectF(39, 0, 60, 28), Qt::AlignCenter, colour, true, colour, true, colour, false,
                         colour);
    connect(button, &QPushButton::clicked, this, &ViewClickerBase::OnClickClicker);
}

// Destroys the window at once instead of through the event loop. m_clicker is read again after
// close(), so if closing has led to slotCloseClickerWidget, the pointer is null by then and
// nothing is deleted twice.
void ViewClickerBase::DestroyAllWnd()
{
    if (m_clicker) {
        m_clicker->close();
        delete m_clicker.data();
    }
    m_clicker = nullptr;
}

WebClickerWidget* ViewClickerBase::MakeClickerWindow(int currentPage, QWidget* parent)
{
    return new WebClickerWidget(GetRoomContext(), currentPage, parent);
}

// Drops any earlier window first, so two never stand side by side. The new one is left hidden, and
// showing it is up to the caller, as OnClickClicker does.
void ViewClickerBase::CreateClickerWnd()
{
    DeleteClickerWnd();
    auto* model = dynamic_cast<ModelClickerBase*>(GetRoomModel());
    m_clicker = MakeClickerWindow(model != nullptr ? model->GetCourseCurrentPage() : 0, RoomWindowParent());
    connect(m_clicker, &WebClickerWidget::signCloseClickerWidget, this,
            &ViewClickerBase::slotCloseClickerWidget);
    // Over the middle of the room, clear of its caption.
    if (const QWidget* room = GetRoomWidget()) {
        // Takes half the window's size off the room's centre: with the centre at x 960 and a
        // window 800 wide, the left edge lands at 560.
        m_clicker->move(room->mapToGlobal(room->rect().center()) -
                        QPoint(m_clicker->width() / 2, m_clicker->height() / 2));
    }
    m_clicker->hide();
}

// m_clicker is cleared before close(), so a close signal raised on the way comes back to an empty
// pointer and ends there. deleteLater is needed because this can run inside a signal of the window
// itself, which must outlive that call.
void ViewClickerBase::DeleteClickerWnd()
{
    if (m_clicker) {
        WebClickerWidget* window = m_clicker;
        m_clicker = nullptr;
        window->hide();
        window->close();
        window->deleteLater();
    }
}

// The model's m_windowState stays as it was after such a close. The same state can still open a
// window again, because the model also asks whether one exists.
void ViewClickerBase::slotCloseClickerWidget()
{
    DeleteClickerWnd();
}

// An open or hidden window is shown again with its page as it stands; a new one is made just when
// none is left.
void ViewClickerBase::OnClickClicker()
{
    if (!m_clicker) {
        CreateClickerWnd();
    }
    m_clicker->show();
}

void ViewClickerBase::CallStringClickertJs(QString payload, QString type)
{
    if (m_clicker) {
        m_clicker->CallStringJs(payload, type);
    }
}

void ViewClickerBase::CallJsonClickertJs(const QJsonObject& object, QString type)
{
    if (m_clicker) {
        m_clicker->CallJsonJs(object, type);
    }
}

// Replies with another requester tag are dropped. A reply for the class makes one memberNum call,
// a list one call per group, so three groups give three calls.
void ViewClickerBase::SubClassGetOnlineUserCount(const room::OnlineCount& reply)
{
    if (reply.requesterTag != kClickerRequester) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("WebClickerWidget::OnSubClassGetOnlineUserCount"));
    if (reply.scope == kScopeClass) {
        CallJsonClickertJs(MemberNum(reply.classKey, reply.classOnline), QStringLiteral("memberNum"));
    } else if (reply.scope == kScopeList) {
        for (const auto& group : reply.groups) {
            CallJsonClickertJs(MemberNum(group.subClassKey, group.online), QStringLiteral("memberNum"));
        }
    }
}
