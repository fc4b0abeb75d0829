#include "room_ui/Translate.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "strategy/STRUNAManager.h"
#include "urls/QZUrlManager.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kStudentUserKind = 2;

QJsonObject ObjectOf(const QByteArray& text, bool* isObject)
{
    QJsonParseError error{};
    const QJsonDocument doc = jsontext::Parse(text, &error);
    *isObject = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// "errorCode" as the translation page writes it: a number or its decimal
// text; -1 when missing.
int ErrorCode(const QJsonObject& reply)
{
    const QJsonValue value = reply.value(QStringLiteral("errorCode"));
    if (value.isString()) {
        bool ok = false;
        const int code = value.toString().toInt(&ok);
        return ok ? code : -1;
    }
    if (value.isDouble()) {
        return value.toInt();
    }
    return -1;
}

} // namespace

// ------------------------------------------------------------ model

ModelTranslateBase::ModelTranslateBase(const RoomContext* context) : RoomModelDelegate(context)
{
    m_youdao = true;
    m_lang = QStringLiteral("Cn");
    if (auto hub = IRoomStateNotifyInstance::instance()) {
        hub->addNotifyObserver(this);
        m_observing = true;
    }
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalTranCut, this, &ModelTranslateBase::slotTranCut);
    connect(bridge, &RoomBridge::signalTranCopy, this, &ModelTranslateBase::slotTranCopy);
    connect(bridge, &RoomBridge::signalTranContent, this, &ModelTranslateBase::slotTranContent);
    m_lang = ConfigManager::GetInstance()->GetLang();
}

ModelTranslateBase::~ModelTranslateBase()
{
    if (m_observing) {
        if (auto hub = IRoomStateNotifyInstance::instance()) {
            hub->removeNotifyObserver(this);
        }
    }
    delete m_task;
}

void ModelTranslateBase::InitModel()
{
    QJsonValue node;
    STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("TRANSLATECONFIG"), node);
    if (!node.isNull() && !node.isUndefined()) {
        const QJsonObject object = node.toObject();
        const int youdao =
            STRUNAManager::GetInstance()->GetSTRUNANodeValue(object, QStringLiteral("youdao"), 0);
        const int sougou =
            STRUNAManager::GetInstance()->GetSTRUNANodeValue(object, QStringLiteral("sougou"), 0);
        m_youdao = !(youdao < sougou);
    }
    onGetStuInfoBeforeTrans();
}

QString ModelTranslateBase::TranslateUrl(const QString& text, bool typed) const
{
    const IQZUser* user = GetUser();
    if (user == nullptr) {
        return QString();
    }
    QString lang;
    if (user->GetUserType() == kStudentUserKind) {
        lang = typed ? QStringLiteral("En") : m_lang;
    } else if (typed) {
        lang = m_lang;
    }
    // The address builder percent-encodes the text and the token.
    QString url;
    QZUrlManager::GetInstance()->GetTanslateUrl(m_youdao, text, user, url, lang);
    return url;
}

TranslateNetTask* ModelTranslateBase::Task()
{
    if (m_task == nullptr) {
        m_task = new TranslateNetTask(this);
        connect(m_task, &RoomNetTask::signalNetTaskComplete, this, &ModelTranslateBase::slotNetTaskComplete);
    }
    return m_task;
}

void ModelTranslateBase::RequestTranslate(QString text, bool typed, RequestDefine kind, QString tag)
{
    if (GetUser() == nullptr) {
        return;
    }
    const QString url = TranslateUrl(text, typed);
    const QString requestTag = Task()->RequestTranslate(kind, url);
    if (kind == REQUEST_TRANSLATE_INLINE) {
        m_pending.append({requestTag, tag});
    }
}

void ModelTranslateBase::slotTranContent(const QString& text)
{
    RequestTranslate(text, true, REQUEST_TRANSLATE, QString());
}

void ModelTranslateBase::slotTranCopy(QString text)
{
    TranslateParticiples(text);
}

void ModelTranslateBase::TranslateParticiples(QString text)
{
    ViewTranslateBase* view = View();
    if (view != nullptr && view->IsTranslateParticiples()) {
        RequestTranslate(text, false, REQUEST_TRANSLATE, QString());
    }
}

void ModelTranslateBase::slotTranCut(QString id, QString text)
{
    TranslateSwitchEn(id, text);
}

void ModelTranslateBase::TranslateSwitchEn(QString id, QString text)
{
    if (text.isEmpty() || id.isEmpty()) {
        return;
    }
    RequestTranslate(text, false, REQUEST_TRANSLATE_INLINE, id);
}

void ModelTranslateBase::requestStudentInfo(RequestDefine kind, const QString& url)
{
    Task()->RequestStudentInfo(kind, url);
}

void ModelTranslateBase::slotNetTaskComplete(unsigned long kind, int code, QByteArray body, QVariant tag)
{
    switch (kind) {
    case REQUEST_TRANSLATE:
        OnNetDataTranslate(code, body, tag);
        break;
    case REQUEST_TRANSLATE_INLINE:
        OnNetDataTranslateSwitchEn(code, body, tag);
        break;
    case REQUEST_STUDENT_LANG_INFO:
        onDealStuLangInfo(body);
        break;
    default:
        break;
    }
}

void ModelTranslateBase::OnNetDataTranslate(int code, const QByteArray& body, const QVariant& tag)
{
    Q_UNUSED(tag)
    if (code != 0 || body.isEmpty()) {
        return;
    }
    bool isObject = false;
    const QJsonObject reply = ObjectOf(body, &isObject);
    if (isObject && ErrorCode(reply) != 0) {
        m_youdao = !m_youdao;
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Translate faile]%1").arg(QString::fromUtf8(body)));
        return;
    }
    ViewTranslateBase* view = View();
    if (view == nullptr) {
        return;
    }
    view->ShowTranslateWnd();
    view->LoadTranslateRes(QStringLiteral("tranCopy"), QString::fromUtf8(body));
}

void ModelTranslateBase::OnNetDataTranslateSwitchEn(int code, const QByteArray& body, const QVariant& tag)
{
    Q_UNUSED(code)
    if (body.isEmpty()) {
        return;
    }
    const QString requestTag = tag.toString();
    QString id;
    for (int i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].first == requestTag) {
            id = m_pending[i].second;
            m_pending.remove(i);
            break;
        }
    }
    if (ViewTranslateBase* view = View()) {
        view->ShowTrancutTranslateText(id, QString::fromUtf8(body));
    }
}

void ModelTranslateBase::onDealStuLangInfo(const QByteArray& body)
{
    if (body.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("deal stu lang info error."));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("deal stu lang info : %1").arg(QString::fromUtf8(body)));
    const QJsonDocument doc = jsontext::Parse(body);
    if (doc.isNull()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("lang info doc error."));
        return;
    }
    const QJsonObject root = doc.object();
    const bool good = root.value(QStringLiteral("info")).toString() == QLatin1String("ok") ||
                      (root.value(QStringLiteral("status")).isDouble() &&
                       root.value(QStringLiteral("status")).toInt() == 10000);
    if (!good) {
        return;
    }
    const QString code =
        root.value(QStringLiteral("data")).toObject().value(QStringLiteral("language_code")).toString();
    if (code.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("lang code is empty."));
        return;
    }
    m_lang = code;
    QZ_LOG(LogLevel::Info, QStringLiteral("lang code will be : %1").arg(code));
}

void ModelTranslateBase::onTranslateWhiteListChanged(const QList<std::string>& list)
{
    // The hub calls on its own thread; the list is copied and the rest runs
    // here, where the net task lives.
    std::vector<std::string> copy(list.begin(), list.end());
    QMetaObject::invokeMethod(
        this, [this, copy = std::move(copy)] { StoreWhiteList(copy); }, Qt::QueuedConnection);
}

void ModelTranslateBase::StoreWhiteList(const std::vector<std::string>& list)
{
    if (list != m_whiteList) {
        m_whiteList = list;
    }
    onGetStuInfoBeforeTrans();
}

ViewTranslateBase* ModelTranslateBase::View() const
{
    return dynamic_cast<ViewTranslateBase*>(GetRoomView().get());
}

// ------------------------------------------------------------ view

ViewTranslateBase::ViewTranslateBase(const RoomContext* context) : RoomViewDelegate(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &ViewTranslateBase::signalSendTrancutText, bridge, &RoomBridge::signalSendTrancutText);
    connect(this, &ViewTranslateBase::signalSendChatText, bridge, &RoomBridge::signalSendChatText);
}

ViewTranslateBase::~ViewTranslateBase() = default;

void ViewTranslateBase::InitView()
{
    FindZone();
    // The chat column may come after this view (made after the room's first
    // picture, or with a group room's chat window at its first opening):
    // its box is wired when it comes.
    connect(RoomBridge::GetInstance(), &RoomBridge::signalChatFrameMade, this,
            &ViewTranslateBase::slotChatFrameMade, Qt::UniqueConnection);
}

void ViewTranslateBase::slotChatFrameMade(QWidget* frame)
{
    const QObject* room = GetRoomWidget();
    for (const QObject* object = frame; object != nullptr; object = object->parent()) {
        if (object == room) {
            // Its boxes are in it: the rest of the room need not be searched.
            WireControls(frame);
            return;
        }
    }
}

void ViewTranslateBase::FindZone()
{
    m_zone = qobject_cast<QFrame*>(FindRoomChildWidget(QStringLiteral("frame_chat_translate")));
    m_input = qobject_cast<QLineEdit*>(FindRoomChildWidget(QStringLiteral("edit_input_text")));
    m_clear = qobject_cast<QPushButton*>(FindRoomChildWidget(QStringLiteral("button_delete_text")));
    m_participles = qobject_cast<ImageCheckBox*>(FindRoomChildWidget(QStringLiteral("checkbox_participles")));
    if (m_participles != nullptr) {
        m_participles->setChecked(true);
    }
}

void ViewTranslateBase::RegisterNotify()
{
    WireControls(nullptr);
}

void ViewTranslateBase::WireControls(const QWidget* scope)
{
    const auto find = [this, scope](const QString& name) {
        return scope != nullptr ? scope->findChild<QWidget*>(name) : FindRoomChildWidget(name);
    };
    if (auto* show = qobject_cast<ImageCheckBox*>(find(QStringLiteral("checkbox_translate")))) {
        connect(show, &QCheckBox::stateChanged, this, &ViewTranslateBase::slotShowTranslateZone,
                Qt::UniqueConnection);
    }
    if (auto* translate = qobject_cast<QPushButton*>(find(QStringLiteral("button_translate")))) {
        connect(translate, &QPushButton::clicked, this, &ViewTranslateBase::slotTranslate,
                Qt::UniqueConnection);
    }
    if (m_clear != nullptr) {
        connect(m_clear, &QPushButton::clicked, this, &ViewTranslateBase::slotDeleteContent,
                Qt::UniqueConnection);
    }
    if (m_input != nullptr) {
        connect(m_input, &QLineEdit::textChanged, this, &ViewTranslateBase::slotTextChanged,
                Qt::UniqueConnection);
        connect(m_input, &QLineEdit::returnPressed, this, &ViewTranslateBase::slotReturnPressed,
                Qt::UniqueConnection);
    }
}

ModelTranslateBase* ViewTranslateBase::Model() const
{
    return dynamic_cast<ModelTranslateBase*>(GetRoomModel());
}

void ViewTranslateBase::slotShowTranslateZone(int state)
{
    if (m_zone == nullptr && state == Qt::Checked) {
        // The zone is made at its first showing, in the tool bar of the box.
        for (QObject* object = sender(); object != nullptr; object = object->parent()) {
            if (auto* tool = qobject_cast<ChatToolFrame*>(object)) {
                tool->TranslateZone();
                FindZone();
                RegisterNotify();
                break;
            }
        }
    }
    if (m_zone == nullptr) {
        return;
    }
    if (state == Qt::Checked) {
        m_zone->show();
        if (m_input != nullptr) {
            m_input->setFocus();
            m_input->setCursorPosition(m_input->text().size());
        }
    } else {
        m_zone->hide();
    }
}

void ViewTranslateBase::slotTranslate()
{
    DataProvider::GetInstance()->UploadAiTrainActionData(13, QJsonObject());
    if (m_input == nullptr || m_input->text().isEmpty()) {
        return;
    }
    if (ModelTranslateBase* model = Model()) {
        model->RequestTranslate(m_input->text(), true, REQUEST_TRANSLATE, QString());
    }
    InsertLog(CourseDataLogEvent(14), CourseDataLogAction(2), GetCurrentUserUID(), CourseDataLogModule(1),
              CourseDataLogStatus(0), QString());
}

void ViewTranslateBase::slotReturnPressed()
{
    if (m_input == nullptr || m_input->text().isEmpty()) {
        return;
    }
    if (ModelTranslateBase* model = Model()) {
        model->RequestTranslate(m_input->text(), true, REQUEST_TRANSLATE, QString());
    }
}

void ViewTranslateBase::slotTextChanged(const QString& text)
{
    if (m_clear != nullptr) {
        m_clear->setVisible(!text.isEmpty());
    }
}

void ViewTranslateBase::slotDeleteContent()
{
    if (m_input != nullptr) {
        m_input->clear();
    }
    if (m_clear != nullptr) {
        m_clear->hide();
    }
}

bool ViewTranslateBase::IsTranslateParticiples()
{
    if (GetCourseStyle() == 0 || m_participles == nullptr) {
        return true;
    }
    return m_participles->isChecked();
}

void ViewTranslateBase::ShowTrancutTranslateText(QString id, QString text)
{
    emit signalSendTrancutText(id, text);
}

void ViewTranslateBase::ShowTranslateWnd()
{
    if (m_window == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("translate_wnd_ create"));
        m_window = new TranslateWidget(RoomWindowParent());
        connect(m_window, &TranslateWidget::signSendTranslateText, this,
                &ViewTranslateBase::slotSendTranslateText);
        connect(m_window, &TranslateWidget::signCloseWidget, this,
                &ViewTranslateBase::slotCloseTranslateWidget);
        m_window->CreateTranslateWeb(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                                         QStringLiteral("/html/chat-translate.html"))
                                         .toString());
    }
    if (m_window != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("translate_wnd_ show start"));
        m_window->show();
        QZ_LOG(LogLevel::Info, QStringLiteral("translate_wnd_ show end"));
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("translate_wnd_ null"));
    }
}

void ViewTranslateBase::LoadTranslateRes(QString type, QString content)
{
    if (m_window == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("translate_wnd_ null"));
        return;
    }
    if (GetRoomWidget() == nullptr) {
        return;
    }
    QPoint anchor(0, 0);
    QWidget* boundary = FindRoomChildWidget(QStringLiteral("frame_chat_line_boundary"));
    QWidget* editRect = FindRoomChildWidget(QStringLiteral("frame_chat_edit_rect"));
    if (boundary != nullptr) {
        if (editRect != nullptr) {
            m_window->setFixedWidth(editRect->width());
        }
        const QPoint global = boundary->mapToGlobal(QPoint(0, 0));
        anchor = QPoint(global.x() - 200, global.y() - m_window->height() - 2);
        m_window->move(anchor);
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("false"));
    }
    m_window->HandleTranslationRes(type, content, anchor);
    m_window->show();
    m_window->ReloadWeb();
}

void ViewTranslateBase::slotSendTranslateText(QString text)
{
    SetTranslateWidgetStatus(false);
    emit signalSendChatText(text);
}

void ViewTranslateBase::slotCloseTranslateWidget()
{
    CloseTranslateWidget();
}

void ViewTranslateBase::CloseTranslateWidget()
{
    SetTranslateWidgetStatus(false);
}

void ViewTranslateBase::SetTranslateWidgetStatus(const bool& visible)
{
    if (m_window != nullptr) {
        m_window->setVisible(visible);
    }
}

void ViewTranslateBase::DestroyAllWnd()
{
    if (m_window != nullptr) {
        m_window->CloseTranslateWeb();
        m_window->close();
        QZ_LOG(LogLevel::Info, QStringLiteral("close"));
    }
}

// ------------------------------------------------------------ window

TranslateWidget::TranslateWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    InitLayout();
}

TranslateWidget::~TranslateWidget() = default;

void TranslateWidget::InitLayout()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("TranslateWidget"));
    }
    resize(320, 120);
    setMinimumSize(320, 120);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QFrame(this);
    outer->setObjectName(QStringLiteral("frame_outer"));
    outer->setStyleSheet(
        QStringLiteral("QFrame#frame_outer{background-color:rgb(255,255,255); border:1px solid "
                       "rgb(159,159,159); border-radius:2px;}"));
    column->addWidget(outer);
    auto* inner = new QVBoxLayout(outer);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(6);
    inner->setContentsMargins(3, 3, 3, 3);

    auto* caption = new QFrame(outer);
    caption->setObjectName(QStringLiteral("frameCaption"));
    caption->setFixedHeight(20);
    caption->setFrameShape(QFrame::StyledPanel);
    caption->setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(caption);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 5, 0);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new ImageColorButton(caption);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setFixedSize(10, 10);
    close->setFlat(true);
    close->SetButtomImage(QStringLiteral(":/chat/res/image/chat/close.png"), QRectF(0, 0, 10, 10), true,
                          QRectF(10, 0, 10, 10), false, QRectF(), false, QRectF());
    connect(close, &QPushButton::clicked, this, &TranslateWidget::slotClose);
    row->addWidget(close);
    inner->addWidget(caption);

    m_browser = new QZCefQt(outer);
    inner->addWidget(m_browser);
    connect(m_browser, &QZCefQt::OnLoadEnd, this, &TranslateWidget::slotLoadEnd);
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &TranslateWidget::slotJSCallCPlus);
    connect(m_browser, &QZCefQt::OnBrowserCloseComplete, this, &TranslateWidget::slotCloseBrowserComplete);
}

void TranslateWidget::CreateTranslateWeb(QString url)
{
    if (m_browser != nullptr) {
        m_browser->CreateBrowser(url, QStringLiteral("TranslateWeb"), false);
    }
}

QString TranslateWidget::MakeTranslationJson(QString type, QString content)
{
    QJsonObject user;
    user.insert(QStringLiteral("id"), QStringLiteral("0"));
    user.insert(QStringLiteral("name"), QString());
    user.insert(QStringLiteral("headImg"), QString());
    user.insert(QStringLiteral("courserole"), -1);
    QJsonObject value;
    value.insert(QStringLiteral("data"), content);
    value.insert(QStringLiteral("time"), QString());
    value.insert(QStringLiteral("id"), 0);
    value.insert(QStringLiteral("isMe"), QStringLiteral("True"));
    if (type.compare(QLatin1String("tranCopy"), Qt::CaseInsensitive) == 0) {
        value.insert(QStringLiteral("lang"), ConfigManager::GetInstance()->GetLang());
    }
    QJsonObject record;
    record.insert(QStringLiteral("userInfo"), user);
    record.insert(QStringLiteral("value"), value);
    record.insert(QStringLiteral("type"), type);
    record.insert(QStringLiteral("handle"), QStringLiteral("show"));
    return QString::fromLatin1(QJsonDocument(record).toJson(QJsonDocument::Compact).toBase64());
}

void TranslateWidget::HandleTranslationRes(QString type, QString content, QPoint anchor)
{
    m_anchor = anchor;
    m_content = content;
    const QString script = QStringLiteral("comm_chat_set(\"%1\",\"%2\")")
                               .arg(QStringLiteral("data"), MakeTranslationJson(type, content));
    if (m_pageState == PAGE_IDLE) {
        m_scripts.append(script);
        QZ_LOG(LogLevel::Info, QStringLiteral("1"));
    }
}

void TranslateWidget::ReloadWeb()
{
    if (m_browser != nullptr && m_pageState == PAGE_IDLE) {
        m_pageState = PAGE_RELOADING;
        m_browser->Reload(true);
    }
}

void TranslateWidget::slotLoadEnd(QString url, bool mainFrame, int status)
{
    Q_UNUSED(url)
    Q_UNUSED(status)
    if (!mainFrame) {
        return;
    }
    m_pageState = PAGE_LOADED;
    if (!m_scripts.isEmpty() && m_browser != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("1"));
        const QVector<QString> scripts = m_scripts;
        m_scripts.clear();
        for (const QString& script : scripts) {
            m_browser->CallJs(script);
        }
    }
}

void TranslateWidget::CloseTranslateWeb()
{
    if (m_browser != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("translate_web close"));
        m_browser->CloseBrowser();
        m_browser = nullptr;
    }
}

void TranslateWidget::slotCloseBrowserComplete()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("translate browser closed"));
}

void TranslateWidget::slotClose()
{
    emit signCloseWidget();
}

void TranslateWidget::LogPageError(const QString& type, const QString& param, const QString& message)
{
    if (m_browser != nullptr) {
        m_browser->LogError(type, param, message);
    }
}

bool TranslateWidget::OpenWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void TranslateWidget::slotJSCallCPlus(QString url, QString type, QString param)
{
    Q_UNUSED(url)
    if (type == QLatin1String("showTransRes")) {
        HeightReport(type, param);
    } else if (type == QLatin1String("ButTrans")) {
        PageButton(type, param);
    } else if (type == QLatin1String("cpp_OpenUrl")) {
        QString address = param.trimmed();
        if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://"))) {
            address.prepend(QStringLiteral("https://"));
        }
        const QUrl link(address, QUrl::StrictMode);
        if (link.isValid() && !link.host().isEmpty()) {
            OpenWithDesktop(link);
        } else {
            QZ_LOG(LogLevel::Warning, QStringLiteral("the page asked to open a bad address"));
        }
        m_pageState = PAGE_IDLE;
    } else {
        LogPageError(type, param, QStringLiteral("TranslateWidget::OnJSCallCPlus Undefine ID"));
        m_pageState = PAGE_IDLE;
    }
}

bool TranslateWidget::PageObject(const QString& type, const QString& param, const QString& what,
                                 QJsonObject* root)
{
    const QByteArray decoded =
        QByteArray::fromBase64(param.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    bool isObject = false;
    *root = ObjectOf(decoded, &isObject);
    if (!isObject) {
        LogPageError(type, QString::fromUtf8(decoded),
                     QStringLiteral("TranslateWidget::OnJSCallCPlus %1 ReadJson fail").arg(what));
        return false;
    }
    if (root->isEmpty()) {
        LogPageError(type, QString::fromUtf8(decoded),
                     QStringLiteral("TranslateWidget::OnJSCallCPlus %1 root = NULL").arg(what));
        return false;
    }
    return true;
}

void TranslateWidget::HeightReport(const QString& type, const QString& param)
{
    QJsonObject root;
    if (!PageObject(type, param, QStringLiteral("showTransRes"), &root)) {
        return;
    }
    const QString value =
        root.value(QStringLiteral("data")).toObject().value(QStringLiteral("value")).toString();
    if (!value.isEmpty()) {
        const int height = qMin(value.toInt(), kMaxPageHeight) + kCaptionHeight;
        move(m_anchor);
        setFixedHeight(height);
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Tranlate window height]%1").arg(height));
        if (m_bFirstShow) {
            QZ_LOG(LogLevel::Info, QStringLiteral("m_bFirstShow"));
            m_bFirstShow = false;
            move(m_anchor.x(), m_anchor.y() - height + 120);
            HandleTranslationRes(QStringLiteral("tranCopy"), m_content, m_anchor);
        }
    }
    m_pageState = PAGE_IDLE;
}

void TranslateWidget::PageButton(const QString& type, const QString& param)
{
    QJsonObject root;
    if (!PageObject(type, param, QStringLiteral("ButTrans"), &root)) {
        return;
    }
    const QString action = root.value(QStringLiteral("type")).toString();
    const QString text =
        root.value(QStringLiteral("data")).toObject().value(QStringLiteral("value")).toString();
    if (action.compare(QLatin1String("copy"), Qt::CaseInsensitive) == 0) {
        if (!text.isEmpty()) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        }
    } else if (action.compare(QLatin1String("sent"), Qt::CaseInsensitive) == 0) {
        if (!text.isEmpty()) {
            emit signSendTranslateText(text);
        }
    }
    m_pageState = PAGE_IDLE;
}

void TranslateWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragOrigin = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void TranslateWidget::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) != 0) {
        move(pos() + event->globalPos() - m_dragOrigin);
        m_dragOrigin = event->globalPos();
    }
    QWidget::mouseMoveEvent(event);
}

// ------------------------------------------------------------ input row

TranslateInputWidget::TranslateInputWidget(QWidget* parent)
    : ScaledImageWidget(QStringLiteral(":/chat/res/image/chat/bk_translate.png"), 12, 8, 12, 8, parent)
{
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 1, 1, 1);
    row->setSpacing(2);

    auto* input = new QLineEdit(this);
    input->setObjectName(QStringLiteral("edit_input_text"));
    input->setMinimumSize(0, 30);
    input->setMaximumSize(QWIDGETSIZE_MAX, 30);
    input->setStyleSheet(
        QStringLiteral("QLineEdit\n{\nbackground-color:rgba(255,255,255,100);\nborder:none;\n}"));
    input->setPlaceholderText(tr("#translateEditTip"));
    row->addWidget(input);

    auto* clear = new ImageColorButton(this);
    clear->setObjectName(QStringLiteral("button_delete_text"));
    clear->setFixedSize(24, 24);
    clear->SetButtomImage(QStringLiteral(":/chat/res/image/chat/bk_delete.png"), QRectF(0, 0, 24, 24), true,
                          QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), false, QRectF());
    clear->hide();
    row->addWidget(clear);

    auto* translate = new ImageColorButton(this);
    translate->setObjectName(QStringLiteral("button_translate"));
    translate->setFixedSize(74, 30);
    translate->SetButtomImage(QStringLiteral(":/chat/res/image/chat/bk_translate_btn.png"),
                              QRectF(0, 0, 74, 30), true, QRectF(74, 0, 74, 30), true, QRectF(148, 0, 74, 30),
                              false, QRectF());
    translate->SetTextColor(Qt::AlignCenter, Qt::white, false, QColor(), false, QColor(), false, QColor());
    translate->setText(tr("#Translate"));
    row->addWidget(translate);
}

TranslateInputWidget::~TranslateInputWidget() = default;
