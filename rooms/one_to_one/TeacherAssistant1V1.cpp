/*
 * Shows the assistant web page inside the room and hands it course and user data once it has
 * loaded. The view creates the widget or reuses the one it has, sets its visibility and starts the
 * load; the widget keeps the address it asked for in m_url. When the main frame has loaded, its
 * address is compared with m_url to decide whether the tokens are sent. A separate small class
 * builds the course type string for the assist download.
 */
#include "TeacherAssistant1V1.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room_ui/RoomContext.h"
#include "strategy/STRUNAManager.h"
#include "urls/QZUrlManager.h"

#include <QCloseEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kNode[] = "TEAASSISTANT";

} // namespace

// ---------------------------------------------------------------- widget

TeacherAssistantWidget::TeacherAssistantWidget(const IQZCourse* course, const IQZUser* user, QWidget* parent)
    : QZCefQt(parent), m_course(course), m_user(user)
{
    setObjectName(QStringLiteral("teacherAssistantWidget"));
    connect(this, &QZCefQt::OnLoadEnd, this, &TeacherAssistantWidget::slotLoadEnd);
    connect(this, &QZCefQt::OnLoadError, this, &TeacherAssistantWidget::slotLoadError);
}

TeacherAssistantWidget::~TeacherAssistantWidget()
{
    // Both objects are borrowed, so the pointers are cleared and nothing is deleted.
    m_course = nullptr;
    m_user = nullptr;
}

void TeacherAssistantWidget::LoadAssistantPage()
{
    // m_url must be set before the browser starts, because slotLoadEnd compares the loaded address
    // with it. An empty address creates no browser.
    QZUrlManager::GetInstance()->GetTeacherAssistantWeb(m_user, m_url);
    if (!m_url.isEmpty()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("assistant page: %1").arg(QUrl(m_url).adjusted(QUrl::RemoveQuery).toString()));
        CreateBrowser(m_url, QStringLiteral("TEAASSISTANT"), false);
    }
}

// Compares host and port, not the path. A missing port counts as 443, so an address without one
// matches the same host with 443 written out, but not with 8443. The empty-host test matters
// because two empty hosts would compare equal.
bool TeacherAssistantWidget::MayHaveTokens(const QString& url, const QString& assistantUrl)
{
    const QUrl page(url);
    const QUrl assistant(assistantUrl);
    return page.isValid() && page.scheme() == QLatin1String("https") && !page.host().isEmpty() &&
           page.host().compare(assistant.host(), Qt::CaseInsensitive) == 0 &&
           page.port(443) == assistant.port(443);
}

void TeacherAssistantWidget::slotLoadEnd(QString lpwsUrl, bool bMain, int)
{
    // Only the main frame's load triggers the calls below, so frames inside the page do not repeat
    // them.
    if (!bMain) {
        return;
    }
    if (m_course != nullptr) {
        CallJs(QStringLiteral("CourseInfo"), m_course->GetStringValue(COURSE_KEY_COURSE_JSON));
    }
    // The tokens go only to the assistant's own page, never to whatever
    // page the frame was led to.
    if (m_user != nullptr && MayHaveTokens(lpwsUrl, m_url)) {
        QJsonObject tokens;
        tokens.insert(QStringLiteral("token"), m_user->GetChatToken());
        tokens.insert(QStringLiteral("ssotoken"), m_user->GetSsoToken());
        CallJs(QStringLiteral("TokenInfo"),
               QString::fromUtf8(QJsonDocument(tokens).toJson(QJsonDocument::Compact)));
    } else if (m_user != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("assistant page off its host, no tokens: %1")
                                   .arg(QUrl(lpwsUrl).adjusted(QUrl::RemoveQuery).toString()));
    }
}

void TeacherAssistantWidget::slotLoadError(QString, bool, int nError)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("TeacherAssistantWidget::OnLoadError nError= %1").arg(nError));
}

void TeacherAssistantWidget::closeEvent(QCloseEvent* event)
{
    CloseBrowser();
    QZCefQt::closeEvent(event);
}

// ---------------------------------------------------------------- view

ViewTeacherAssistant1V1::~ViewTeacherAssistant1V1() = default;

bool ViewTeacherAssistant1V1::AssistantEnabled() const
{
    if (!IsTeacher()) {
        return false;
    }
    QJsonValue node;
    STRUNAManager* strategy = STRUNAManager::GetInstance();
    // A node that is an object settles the matter, even with "enable" at 0 or missing; the test
    // key is read only without such a node. A node with 0 and a key of 1 thus gives disabled.
    if (strategy->GetSTRUNANode(QString::fromLatin1(kNode), node) && node.isObject()) {
        return strategy->GetSTRUNANodeValue(node.toObject(), QStringLiteral("enable"), 0) != 0;
    }
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/teaassistant_enable"), QStringLiteral("0"),
                                    value);
    return value.trimmed().toInt() != 0;
}

void ViewTeacherAssistant1V1::InitView()
{
    RoomViewDelegate::InitView();
    if (!assistant_widget_) {
        if (QWidget* container = FindRoomChildWidget(QStringLiteral("room_middle_container_assistant"))) {
            container->setVisible(true);
            container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            auto* layout = qobject_cast<QVBoxLayout*>(container->layout());
            // A widget can hold only one layout. A vertical one is reused and a missing one is
            // created; with another kind, layout stays null and the page is a plain child of the
            // container.
            if (layout == nullptr && container->layout() == nullptr) {
                layout = new QVBoxLayout(container);
            }
            assistant_widget_ = new TeacherAssistantWidget(GetCourse(), GetUser(), container);
            if (layout != nullptr) {
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                layout->addWidget(assistant_widget_);
            }
        }
    }
    if (assistant_widget_) {
        assistant_widget_->setVisible(AssistantEnabled());
        assistant_widget_->LoadAssistantPage();
    }
}

void ViewTeacherAssistant1V1::DestroyAllWnd()
{
    if (assistant_widget_) {
        // Closing comes first so that closeEvent shuts the browser; the widget itself is deleted
        // later, from the event loop.
        assistant_widget_->close();
        assistant_widget_->deleteLater();
        assistant_widget_ = nullptr;
    }
    RoomViewDelegate::DestroyAllWnd();
}

// ---------------------------------------------------------------- assist download

void ModelTokoAssistFileDownload1V1::GetDetailCourseType(QString& courseType)
{
    // Style 3, use point "p" and no young class give "3,p,false". Without a course the first part
    // is 0 and the second empty, as in "0,,false".
    const IQZCourse* course = GetCourse();
    const bool young = GetRoomContext() != nullptr && GetRoomContext()->IsYoungClass();
    courseType = QStringLiteral("%1,%2,%3")
                     .arg(course ? int(course->GetCourseStyle()) : 0)
                     .arg(course ? course->GetUsePoint() : QString())
                     .arg(young ? QStringLiteral("true") : QStringLiteral("false"));
}
