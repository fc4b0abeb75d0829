#include "room_ui/WebClickerWidget.h"

#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZCourse.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "utils/TimeUtils.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"

#include "json/JsonHelper.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kCourseStyleSubClasses = 26;
// The requester tag of the clicker's own online-count requests.
constexpr quint32 kClickerRequester = 2;

QJsonObject ParseObject(const QString& content, bool* ok)
{
    QJsonObject object;
    *ok = JsonHelper::ParseJson(content.toUtf8(), object) && jsontext::Parse(content.toUtf8()).isObject();
    return object;
}

QString Text(const QJsonValue& value)
{
    QString out;
    if (!value.isString() || !JsonHelper::ValueTo(value, out)) {
        return QString();
    }
    return out;
}

// A number, or decimal text holding one; anything else does not convert.
bool ToNumber(const QJsonValue& value, qint64& out)
{
    if (value.isDouble()) {
        out = static_cast<qint64>(value.toDouble());
        return true;
    }
    bool ok = false;
    out = value.toString().trimmed().toLongLong(&ok);
    return value.isString() && ok;
}

} // namespace

WebClickerWidget::WebClickerWidget(const RoomContext* context, int currentPage, QWidget* parent)
    : ChildWindowWidgetBase(parent), m_context(context), m_currentPage(currentPage)
{
    setWindowTitle(QStringLiteral("WebClickerWidget"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(400, 300);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 8, 10, 8);

    auto* caption = new MoveWindowCaption(this);
    caption->setFixedHeight(24);
    auto* row = new QHBoxLayout(caption);
    row->setSpacing(5);
    row->setContentsMargins(16, 0, 16, 0);
    auto* icon = new BackgroundImageFrame(
        IniManager::GetImageResFolderPath() + QStringLiteral("/room/clicker/ioc.png"), caption);
    icon->setFixedSize(24, 24);
    row->addWidget(icon);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    m_titleLabel = new QLabel(caption);
    m_titleLabel->setFont(font);
    row->addWidget(m_titleLabel);
    m_timerLabel = new QLabel(caption);
    m_timerLabel->setFont(font);
    m_timerLabel->hide();
    row->addWidget(m_timerLabel);
    row->addSpacerItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (m_context != nullptr && m_context->IsTeacher()) {
        auto* close = new ImageColorButton(caption);
        close->setObjectName(QStringLiteral("clicker_close"));
        close->setFixedSize(24, 24);
        close->SetButtomImage(IniManager::GetImageResFolderPath() +
                                  QStringLiteral("/room/clicker/clicker_close.png"),
                              QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24),
                              true, QRectF(72, 0, 24, 24));
        connect(close, &QPushButton::clicked, this, &WebClickerWidget::OnCloseWidget);
        row->addWidget(close);
    }
    layout->addWidget(caption);
    layout->addWidget(new BackgroundColorFrame(QColor(238, 238, 238), this));
    layout->itemAt(1)->widget()->setFixedHeight(1);

    m_browser = new QZCefQt(this);
    m_browser->setObjectName(QStringLiteral("clicker_page"));
    layout->addWidget(m_browser);
    connect(m_browser, &QZCefQt::OnBrowserCreated, this, &WebClickerWidget::OnBrowserCreated);
    connect(m_browser, &QZCefQt::OnLoadEnd, this, &WebClickerWidget::OnBrowserLoadEnd);
    connect(m_browser, &QZCefQt::OnLoadError, this, &WebClickerWidget::OnBrowserLoadError);
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &WebClickerWidget::OnJsCallCPlus);
    connect(m_browser, &QZCefQt::OnBrowserCloseComplete, this, &WebClickerWidget::signCloseClickerWidget);
    m_browser->CreateBrowser(PageAddress(TimeUtils::GetInstance()->GetCurrentCRTMSecond()),
                             QStringLiteral("WebClickerWidget"), false);
    hide();
}

WebClickerWidget::~WebClickerWidget()
{
    ReleaseBrowser();
}

QString WebClickerWidget::PageAddress(quint64 nowMs)
{
    return QStringLiteral("%1?t=%2")
        .arg(HostTable::Read(HostKey::ClickerPageHost) + QStringLiteral("/index.html#/"))
        .arg(nowMs);
}

QString WebClickerWidget::ClockText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void WebClickerWidget::CallStringJs(QString jsonText, QString type)
{
    QString quoted;
    JsonHelper::QuoteString(jsonText, quoted);
    const QString script = QStringLiteral("comm_type_get('%1',%2)").arg(type, quoted);
    if (m_pageReady) {
        RunScript(script);
    } else {
        m_pendingScripts << script;
    }
}

void WebClickerWidget::CallJsonJs(QJsonObject json, QString type)
{
    QString text;
    JsonHelper::ToJsonString(json, text);
    CallStringJs(text, type);
}

void WebClickerWidget::RunScript(const QString& script)
{
    if (m_browser) {
        m_browser->CallJs(script);
    }
}

void WebClickerWidget::ReportPageError(const QString& id, const QString& content, const QString& error)
{
    if (m_browser) {
        m_browser->LogError(id, content, error);
    }
}

void WebClickerWidget::CloseBrowser()
{
    if (m_browser) {
        m_browser->CloseBrowser();
    }
}

void WebClickerWidget::OnCloseWidget()
{
    // A page that never loaded cannot decide: the window closes itself.
    if (!m_pageReady) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("clicker page not loaded: the window closes"));
        CloseBrowser();
        return;
    }
    CallStringJs(QStringLiteral("{}"), QStringLiteral("closeTool"));
}

void WebClickerWidget::OnBrowserLoadEnd(QString url, bool /*main*/, int /*httpStatusCode*/)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("url=%1").arg(url));
    m_pageReady = true;
    const QStringList pending = m_pendingScripts;
    m_pendingScripts.clear();
    for (const QString& script : pending) {
        RunScript(script);
    }
    SendInit();
    const IQZCourse* course = m_context != nullptr ? m_context->GetCourse() : nullptr;
    const int style = CourseStyle();
    const int stage = style == kCourseStyleSubClasses && course != nullptr ? course->GetSubClassType() : 1;
    m_pageContext = QStringLiteral("{\"cid\":%1,\"cstage\":%2,\"ctype\":%3,\"cur_page\":%4,\"cware\":%5,"
                                   "\"scid\":%6,\"uid\":%7}")
                        .arg(m_context != nullptr ? m_context->GetCID() : 0)
                        .arg(stage)
                        .arg(style)
                        .arg(m_currentPage)
                        .arg(course != nullptr ? course->GetCourseId() : 0)
                        .arg(course != nullptr ? course->GetSubClassKey() : 0)
                        .arg(m_context != nullptr ? m_context->GetCurrentUserUID() : 0);
}

void WebClickerWidget::OnBrowserCreated(QString lpwsFlag)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("lpwsFlag=%1").arg(lpwsFlag));
}

void WebClickerWidget::OnBrowserLoadError(QString, bool, int) {}

int WebClickerWidget::CourseStyle() const
{
    return m_context != nullptr ? static_cast<int>(m_context->GetCourseStyle()) : 0;
}

void WebClickerWidget::SendInit()
{
    const IQZCourse* course = m_context != nullptr ? m_context->GetCourse() : nullptr;
    const bool teacher = m_context != nullptr && m_context->IsTeacher();
    const bool subClasses = course != nullptr && course->GetSubClassType() != 0;
    QJsonObject init;
    init.insert(QStringLiteral("clientType"), QStringLiteral("win"));
    init.insert(QStringLiteral("roleType"),
                QString::number(m_context != nullptr ? static_cast<int>(m_context->GetCourseRole()) : -1));
    init.insert(QStringLiteral("room_status"),
                teacher && subClasses ? QStringLiteral("1") : QStringLiteral("0"));
    init.insert(QStringLiteral("subCId"), QString::number(course != nullptr ? course->GetSubClassKey() : 0));
    init.insert(QStringLiteral("language"), ConfigManager::GetInstance()->GetLangType() == LANG_CN
                                                ? QStringLiteral("zh")
                                                : QStringLiteral("en"));
    CallJsonJs(init, QStringLiteral("init"));
}

void WebClickerWidget::AnswerGetInfo()
{
    QJsonObject info;
    info.insert(QStringLiteral("courseId"), QString::number(m_context != nullptr ? m_context->GetCID() : 0));
    info.insert(QStringLiteral("appointId"),
                QString::number(m_context != nullptr ? m_context->GetCourseID() : 0));
    info.insert(QStringLiteral("type"), CourseStyle());
    info.insert(QStringLiteral("userId"),
                QString::number(m_context != nullptr ? m_context->GetCurrentUserID() : 0));
    info.insert(QStringLiteral("uid"),
                QString::number(m_context != nullptr ? m_context->GetCurrentUserUID() : 0));
    CallJsonJs(info, QStringLiteral("getInfo"));
}

void WebClickerWidget::OnJsCallCPlus(QString lpwsUrl, QString lpwsId, QString lpwsContent)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("lpwsUrl=%1,lpwsId=%2,lpwsContent=%3").arg(lpwsUrl, lpwsId, lpwsContent));
    if (lpwsId == QLatin1String("getInfo")) {
        AnswerGetInfo();
    } else if (lpwsId == QLatin1String("gSetData")) {
        GSetData(lpwsContent);
    } else if (lpwsId == QLatin1String("transferData")) {
        TransferData(lpwsContent);
    } else if (lpwsId == QLatin1String("resetWebView")) {
        ResetWebView(lpwsContent);
    } else if (lpwsId == QLatin1String("addStar")) {
        AddStar(lpwsId, lpwsContent);
    } else if (lpwsId == QLatin1String("closeTool")) {
        CloseBrowser();
    } else if (lpwsId == QLatin1String("memberNum")) {
        MemberNum(lpwsContent);
    } else if (lpwsId == QLatin1String("timerSet")) {
        TimerSet(lpwsContent);
    } else {
        ReportPageError(lpwsId, lpwsContent, QStringLiteral("WebClickerWidget::OnJSCallCPlus Undefine ID"));
    }
}

void WebClickerWidget::GSetData(const QString& content)
{
    bool ok = false;
    const QJsonObject root = ParseObject(content, &ok);
    if (!ok) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WebClickerWidget::H5GSetData json prase fail"));
        return;
    }
    qint32 operate = -1;
    if (!root.contains(QStringLiteral("operate")) ||
        !JsonHelper::ValueTo(root.value(QStringLiteral("operate")), operate)) {
        return;
    }
    if (operate < 0 || operate > 2) {
        return;
    }
    if (!root.contains(QStringLiteral("data"))) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WebClickerWidget::H5GSetData data member missing"));
    }
    const QJsonArray data = root.value(QStringLiteral("data")).toArray();
    const quint64 cid = m_context != nullptr ? m_context->GetCID() : 0;
    SVCManager* svc = SVCManager::GetInstance();
    if (operate == 1) {
        QList<QPair<QString, QString>> entries;
        for (const QJsonValue& element : data) {
            const QJsonObject item = element.toObject();
            entries.append(
                {Text(item.value(QStringLiteral("key"))), Text(item.value(QStringLiteral("value")))});
        }
        svc->AddConsistentStorage(cid, entries);
        return;
    }
    QStringList keys;
    for (const QJsonValue& element : data) {
        keys.append(Text(element.toObject().value(QStringLiteral("key"))));
    }
    if (operate == 0) {
        svc->GetConsistentStorage(cid, keys);
    } else {
        svc->RemoveConsistentStorage(cid, keys);
    }
}

void WebClickerWidget::TransferData(const QString& content)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("TransferData lpwsContent = %1").arg(content));
    bool ok = false;
    const QJsonObject root = ParseObject(content, &ok);
    if (!ok) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WebClickerWidget::TransferData json prase fail"));
        return;
    }
    for (const char* key : {"BroadcastType", "TargetUidVec", "TargetUidNum", "TransferTypeNum",
                            "TransferTypeVec", "StringData"}) {
        if (!root.contains(QLatin1String(key))) {
            QZ_LOG(LogLevel::Info, QStringLiteral("TransferData json not full"));
            return;
        }
    }
    const IQZCourse* course = m_context != nullptr ? m_context->GetCourse() : nullptr;
    ClassTransferRequest request;
    request.classId = course != nullptr ? course->GetCourseKey() : 0;
    request.sourceSubClassId = course != nullptr ? course->GetSubClassKey() : 0;
    qint32 broadcast = 0;
    JsonHelper::ValueTo(root.value(QStringLiteral("BroadcastType")), broadcast);
    request.broadcastType = static_cast<quint8>(broadcast);
    request.targetSubClassCount = 1;
    request.targetSubClassIds = {request.sourceSubClassId};
    qint32 targets = 0;
    JsonHelper::ValueTo(root.value(QStringLiteral("TargetUidNum")), targets);
    request.targetUserCount = targets & 0xFF;
    for (const QJsonValue& value : root.value(QStringLiteral("TargetUidVec")).toArray()) {
        qint64 uid = 0;
        if (ToNumber(value, uid)) {
            request.targetUserIds.append(static_cast<quint64>(uid));
        }
    }
    qint32 types = 0;
    JsonHelper::ValueTo(root.value(QStringLiteral("TransferTypeNum")), types);
    request.transferTypeCount = types & 0xFF;
    for (const QJsonValue& value : root.value(QStringLiteral("TransferTypeVec")).toArray()) {
        qint64 type = 0;
        if (ToNumber(value, type)) {
            request.transferTypes.append(static_cast<qint16>(type));
        }
    }
    JsonHelper::ValueTo(root.value(QStringLiteral("StringData")), request.key);
    request.value = m_pageContext;
    QZ_LOG(LogLevel::Info, QStringLiteral("TransferData c2s GeneralNotice"));
    SVCManager::GetInstance()->ClassTransferDataToQZ(request);
}

void WebClickerWidget::MemberNum(const QString& content)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("H52C WebClickerWidget::H5MemberNum lpwsContent = %1").arg(content));
    bool ok = false;
    const QJsonObject root = ParseObject(content, &ok);
    if (!ok) {
        QZ_LOG(LogLevel::Info, QStringLiteral("WebClickerWidget::H5MemberNum json prase fail"));
        return;
    }
    quint64 cid = 0;
    if (!root.contains(QStringLiteral("CID")) ||
        !JsonHelper::ValueTo(root.value(QStringLiteral("CID")), cid)) {
        return;
    }
    const IQZCourse* course = m_context != nullptr ? m_context->GetCourse() : nullptr;
    const quint64 key = (static_cast<quint64>(CourseStyle()) << 56) | cid;
    const quint64 classKey = m_context != nullptr ? m_context->GetCID() : 0;
    if (course != nullptr && key == course->GetSubClassKey()) {
        SVCManager::GetInstance()->SubClassGetOnlineUserCount(0, classKey, 1, {course->GetSubClassKey()},
                                                              kClickerRequester);
    } else if (m_context != nullptr && key == m_context->GetCID()) {
        SVCManager::GetInstance()->SubClassGetOnlineUserCount(1, classKey, 0, {}, kClickerRequester);
    }
}

void WebClickerWidget::AddStar(const QString& id, const QString& content)
{
    bool ok = false;
    const QJsonObject root = ParseObject(content, &ok);
    if (!ok) {
        ReportPageError(id, content,
                        QStringLiteral("WebClickerWidget::OnJSCallCPlus showTransRes ReadJson fail"));
        return;
    }
    qint32 num = 0;
    JsonHelper::ValueTo(root.value(QStringLiteral("num")), num);
    quint64 uid = 0;
    JsonHelper::ValueTo(root.value(QStringLiteral("userId")), uid);
    emit RoomBridge::GetInstance()->signalSendStar(uid, 0, num);
}

void WebClickerWidget::TimerSet(const QString& content)
{
    bool ok = false;
    const QJsonObject root = ParseObject(content, &ok);
    if (!ok) {
        ReportPageError(QStringLiteral("timerSet"), content,
                        QStringLiteral("WebClickerWidget showTransRes ReadJson fail"));
        return;
    }
    if (root.isEmpty()) {
        ReportPageError(QStringLiteral("timerSet"), content,
                        QStringLiteral("WebClickerWidget showTransRes root = NULL"));
        return;
    }
    qint32 status = 0;
    JsonHelper::ValueTo(root.value(QStringLiteral("status")), status);
    const bool teacher = m_context != nullptr && m_context->IsTeacher();
    if (status == 1) {
        m_elapsedSec = 0;
        if (teacher) {
            m_timerLabel->setText(ClockText(0));
            m_timerLabel->show();
            if (m_timer == nullptr) {
                m_timer = new QTimer(this);
                connect(m_timer, &QTimer::timeout, this, &WebClickerWidget::OnTimerTitle);
            }
            m_timer->start(1000);
        }
    } else if (teacher) {
        m_timerLabel->hide();
        if (m_timer != nullptr) {
            m_timer->stop();
        }
    }
}

void WebClickerWidget::OnTimerTitle()
{
    ++m_elapsedSec;
    m_timerLabel->setText(ClockText(m_elapsedSec));
}

void WebClickerWidget::ResetWebView(const QString& content)
{
    bool ok = false;
    const QJsonObject root = ParseObject(content, &ok);
    if (!ok) {
        ReportPageError(QStringLiteral("resetWebView"), content,
                        QStringLiteral("WebClickerWidget::OnJSCallCPlus showTransRes ReadJson fail"));
        return;
    }
    if (root.isEmpty()) {
        ReportPageError(QStringLiteral("resetWebView"), content,
                        QStringLiteral("WebClickerWidget::OnJSCallCPlus showTransRes root = NULL"));
        return;
    }
    m_titleLabel->setText(root.value(QStringLiteral("title")).toString());
    qint32 width = 0;
    qint32 height = 0;
    if (JsonHelper::ValueTo(root.value(QStringLiteral("width")), width) &&
        JsonHelper::ValueTo(root.value(QStringLiteral("height")), height)) {
        resize(width, height);
    }
    show();
}

void WebClickerWidget::ReleaseBrowser()
{
    if (m_browser) {
        QZCefQt* browser = m_browser;
        m_browser = nullptr;
        browser->CloseBrowser();
        browser->deleteLater();
    }
}

void WebClickerWidget::closeEvent(QCloseEvent* event)
{
    if (m_timer != nullptr) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    ReleaseBrowser();
    ChildWindowWidgetBase::closeEvent(event);
}
