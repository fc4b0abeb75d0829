/*
 * Shows a support button to students and opens a web form window from it. The model hears the
 * room-entered event on the bus and asks the view to show the caption button, which is built at
 * that moment. The view owns at most one CustomServiceWnd at a time: it asks for a fresh URL,
 * opens the window and tears it down when signalClose arrives from the close button or from the
 * page. Closing writes a course log record before the window goes away.
 */
#include "room_ui/TechSupport.h"

#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IServiceCourseMgr.h"
#include "room_ui/RoomContext.h"
#include "urls/QZUrlManager.h"
#include "widgets/ImageColorButton.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// RegisterBroadcastSignal uses this one table both to connect and to disconnect, so a row added
// here is also removed again.
const BusSubscription kTechSupportRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnEnterQZRoom),
};

constexpr int kSupportEvent = 20;
constexpr int kSupportClosedAction = 4;
constexpr int kSupportModule = 1;

} // namespace

// ---------------------------------------------------------------- model

ModelTechSupportBase::ModelTechSupportBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelTechSupportBase::~ModelTechSupportBase() = default;

void ModelTechSupportBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kTechSupportRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

// A nonzero dwErr leaves the button unmade, and so does a user who is not a student. The view cast
// gives null when the room view is absent or of another type, and the event is then dropped.
void ModelTechSupportBase::OnEnterQZRoom(unsigned long dwErr)
{
    if (dwErr != 0 || !IsStudent()) {
        return;
    }
    if (auto* view = dynamic_cast<ViewTechSupportBase*>(GetRoomView().get())) {
        view->ShowTCButton(true);
    }
}

// ---------------------------------------------------------------- view

ViewTechSupportBase::ViewTechSupportBase(const RoomContext* context) : RoomViewDelegate(context) {}

// The member is null if no window was opened or slotCloseServiceWnd has already taken it, and
// deleting null does nothing.
ViewTechSupportBase::~ViewTechSupportBase()
{
    QZ_LOG(LogLevel::Info, QString());
    delete m_serviceWnd.data();
}

void ViewTechSupportBase::InitView()
{
    // The caption keeps the button's place from the start; the button, a
    // picture of a style sheet of its own, is made when first shown: most
    // rooms never show it, and it was styled and polished hidden in each.
    m_place = FindRoomChildWidget(QStringLiteral("room_right_widget_container_techsupport"));
    if (m_place) {
        m_place->setFixedSize(24, 24);
    }
}

void ViewTechSupportBase::CreateCaptionButton()
{
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_right_widget_container_techsupport"));
    if (container == nullptr || m_button) {
        return;
    }
    // A widget can hold only one layout, so an existing one is reused. If it is not a QHBoxLayout
    // the cast gives null, and the button stays a plain child of the container without being laid
    // out.
    auto* layout = container->layout() != nullptr ? qobject_cast<QHBoxLayout*>(container->layout())
                                                  : new QHBoxLayout(container);
    m_button = new QPushButton(container);
    m_button->setObjectName(QStringLiteral("room_techsupport_btn"));
    m_button->setFixedSize(24, 24);
    m_button->setToolTip(tr("#CLASS_HELP_TEXT"));
    m_button->setStyleSheet(
        QStringLiteral("QPushButton{ border-image: "
                       "url(:/techsupport/res/image/techsupport/call_icon.png); border: none; "
                       "background: transparent; }"));
    if (layout != nullptr) {
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_button);
    }
    connect(m_button, &QPushButton::clicked, this, &ViewTechSupportBase::slotShowTechSupportWnd);
}

void ViewTechSupportBase::ShowTCButton(bool show)
{
    // A course style other than 0 ignores both show and hide, and returns before the button would
    // be created.
    if (static_cast<int>(GetCourseStyle()) != 0) {
        return;
    }
    if (show) {
        CreateCaptionButton();
    }
    // Hiding a button that was never made does nothing; only show=true reaches
    // CreateCaptionButton.
    if (m_button) {
        m_button->setVisible(show);
    }
}

void ViewTechSupportBase::slotShowTechSupportWnd()
{
    ShowTechSupportWindow();
}

void ViewTechSupportBase::ShowCustomeServiceWnd()
{
    // An open window is closed and logged first, so a second request gives a new window with a new
    // URL instead of raising the old one.
    if (m_serviceWnd) {
        slotCloseServiceWnd();
        if (m_serviceWnd) {
            return;
        }
    }
    QString url;
    // The result comes back through the last argument, which starts empty. If it is still empty
    // there is no page to load, so no window is made. The time passed is in seconds, not
    // milliseconds.
    QZUrlManager::GetInstance()->GetTechSupportAddSheet(
        GetCourseID(), GetCourseStyle(), GetUser(), static_cast<quint64>(QDateTime::currentSecsSinceEpoch()),
        url);
    if (url.isEmpty()) {
        return;
    }
    m_serviceWnd = new CustomServiceWnd(url, RoomWindowParent());
    connect(m_serviceWnd, &CustomServiceWnd::signalClose, this, &ViewTechSupportBase::slotCloseServiceWnd);
    m_serviceWnd->show();
}

// Runs on signalClose and when ShowCustomeServiceWnd replaces a window. The null check makes a
// repeated call harmless: one window gives one log record.
void ViewTechSupportBase::slotCloseServiceWnd()
{
    QZ_LOG(LogLevel::Info, QString());
    if (!m_serviceWnd) {
        return;
    }
    QJsonObject text;
    text.insert(QStringLiteral("langCode"), ConfigManager::GetInstance()->GetLang());
    text.insert(QStringLiteral("countryCode"), DataProvider::GetInstance()->GetCountryCode());
    InsertLog(static_cast<CourseDataLogEvent>(kSupportEvent),
              static_cast<CourseDataLogAction>(kSupportClosedAction), GetCurrentUserUID(),
              static_cast<CourseDataLogModule>(kSupportModule), static_cast<CourseDataLogStatus>(0),
              QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact)));
    // The member is cleared before close(), so a call that comes back here while the window is
    // closing finds null and stops.
    CustomServiceWnd* window = m_serviceWnd;
    m_serviceWnd = nullptr;
    window->close();
    QZ_LOG(LogLevel::Info, QStringLiteral("2"));
    window->setParent(nullptr);
    // This slot may be running inside a signal emitted by the window itself, from its close button
    // or its page handler. Deleting it at once would destroy the sender under its own call, so
    // deletion waits for the event loop.
    window->deleteLater();
}

QPoint ViewTechSupportBase::GetTopCenter() const
{
    // Under the button, or under its place before it is made (the button
    // fills its place from the corner).
    if (m_button) {
        const QRect geometry = m_button->geometry();
        return m_button->mapToGlobal(QPoint(geometry.center().x(), geometry.bottom()));
    }
    if (!m_place) {
        return QPoint(0, 0);
    }
    // QRect counts from 0, so a 24 by 24 place gives center x 11 and bottom 23, and the point (11,
    // 23) is mapped to the screen.
    const QRect geometry(QPoint(0, 0), m_place->size());
    return m_place->mapToGlobal(QPoint(geometry.center().x(), geometry.bottom()));
}

// Restarts the room from the JSON text kept in the current course. Without a course or a course
// manager nothing happens.
void ViewTechSupportBase::ReEnterClassRoom()
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr) {
        return;
    }
    const QString text = course->GetStringValue(COURSE_KEY_COURSE_JSON);
    if (IServiceCourseMgr* manager = CourseManager()) {
        manager->ReStartRoom(text);
    }
}

void ViewTechSupportBase::DestroyAllWnd()
{
    if (m_serviceWnd) {
        m_serviceWnd->close();
    }
}

// ---------------------------------------------------------------- window

CustomServiceWnd::CustomServiceWnd(QString url, QWidget* parent) : QWidget(parent), m_url(std::move(url))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(578, 550);
    // The style sheet below selects by this name, so a rename must change both, or the background
    // and rounded corners are lost.
    setObjectName(QStringLiteral("CustomServiceWnd"));
    setStyleSheet(
        QStringLiteral("#CustomServiceWnd {background-color: rgb(244,244,244); border-radius: 6px;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(20, 15, 15, 20);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new ImageColorButton(this);
    m_closeButton->setObjectName(QStringLiteral("button_close"));
    m_closeButton->setFixedSize(24, 24);
    m_closeButton->setToolTip(tr("#CLOSE_HELP_TEXT"));
    // The picture holds three 24-pixel tiles side by side, at x 0, 24 and 48; the fourth rectangle
    // is left empty.
    m_closeButton->SetButtomImage(QStringLiteral(":/techsupport/res/image/techsupport/close2.png"),
                                  QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true,
                                  QRectF(48, 0, 24, 24), false, QRectF());
    // The window never closes itself here: it only emits signalClose, and the view does the
    // logging and cleanup.
    connect(m_closeButton, &QPushButton::clicked, this, &CustomServiceWnd::signalClose);
    row->addWidget(m_closeButton);
    layout->addLayout(row);
    m_browser = new QZCefQt(this);
    m_browser->setObjectName(QStringLiteral("techsupport_web"));
    // The slots are connected before CreateBrowser so that nothing reported during the start of
    // loading is missed.
    connect(m_browser, &QZCefQt::OnLoadEnd, this, &CustomServiceWnd::slotLoadEnd);
    connect(m_browser, &QZCefQt::OnLoadError, this, &CustomServiceWnd::slotLoadError);
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &CustomServiceWnd::slotJsCallCPlus);
    m_browser->CreateBrowser(m_url, QStringLiteral("techsupport"), false);
    // Stretch 1 gives the page all spare room. At 578 by 550 that is 543 wide (578 - 20 - 15) and
    // 485 high (550 - 15 - 20 - 24 for the button row - 6 spacing).
    layout->addWidget(m_browser, 1);
}

CustomServiceWnd::~CustomServiceWnd()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("~CustomServiceWnd"));
}

// The load and script slots pass their URL through here before logging it, so new log lines with a
// URL should do the same.
QString CustomServiceWnd::LoggedUrl(const QString& url)
{
    return RequestLogRedactor::Redact(url);
}

void CustomServiceWnd::slotLoadEnd(QString url, bool is_main_frame, int http_status_code)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("CustomServiceWnd::slotLoadEnd url:%1 main:%2 status:%3")
                               .arg(LoggedUrl(url))
                               .arg(is_main_frame)
                               .arg(http_status_code));
}

void CustomServiceWnd::slotLoadError(QString url, bool is_main_frame, int error_code)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("CustomServiceWnd::slotLoadError url:%1 main:%2 error:%3")
                               .arg(LoggedUrl(url))
                               .arg(is_main_frame)
                               .arg(error_code));
}

void CustomServiceWnd::slotJsCallCPlus(QString url, QString id, QString content)
{
    // One arg call with three strings substitutes in a single pass, so a "%2" inside the URL is
    // not taken for a place marker.
    QZ_LOG(LogLevel::Info, QStringLiteral("CustomServiceWnd::slotJsCallCPlus url:%1 id:%2 content:%3")
                               .arg(LoggedUrl(url), id, content));
    // The page reports a finished form with this id, in any letter case. It then follows the same
    // path as a click on the close button.
    if (id.compare(QLatin1String("submitSuccess"), Qt::CaseInsensitive) == 0) {
        emit signalClose();
    }
}

void CustomServiceWnd::slotSendJsMessage(QString type, QString json)
{
    if (m_browser) {
        m_browser->CallJs(type, json);
    }
}

void CustomServiceWnd::closeEvent(QCloseEvent* event)
{
    // The browser is shut before the base class handles the event, whichever way close() was
    // reached.
    if (m_browser) {
        m_browser->CloseBrowser();
    }
    QWidget::closeEvent(event);
}
