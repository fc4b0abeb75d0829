#include "room_ui/ViewChatBase.h"

#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/ModelChatBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "utils/Tools.h"
#include "widgets/RoomBox.h"
#include "widgets/Toast.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QStringList kPictureSuffixes{QStringLiteral("png"),  QStringLiteral("xpm"), QStringLiteral("jpg"),
                                   QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp")};

QJsonObject ParseObject(const QString& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = jsontext::Parse(json.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

QString DataValue(const QJsonObject& root, const QString& key)
{
    return root.value(QStringLiteral("data")).toObject().value(key).toVariant().toString();
}

} // namespace

ViewChatBase::ViewChatBase(const RoomContext* context, const QString& pageFile, QString roomKind,
                           bool checkEnabled)
    : RoomViewDelegate(context), m_pageFile(pageFile), m_roomKind(std::move(roomKind))
{
    Q_UNUSED(checkEnabled)
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &ViewChatBase::signalTranCopy, bridge, &RoomBridge::signalTranCopy);
    connect(this, &ViewChatBase::signalTranCut, bridge, &RoomBridge::signalTranCut);
    connect(this, &ViewChatBase::signalTransContent, bridge, &RoomBridge::signalTranContent);
}

ViewChatBase::~ViewChatBase() = default;

QString ViewChatBase::PageAddress(const QString& pageFile)
{
    if (pageFile.isEmpty()) {
        return QString();
    }
    return QUrl::fromLocalFile(Tools::GetCurrentPath() + QStringLiteral("/html/") + pageFile).toString();
}

QString ViewChatBase::PageAddress() const
{
    if (m_pageAddress.isNull() && !m_pageFile.isEmpty()) {
        m_pageAddress = PageAddress(m_pageFile);
    }
    return m_pageAddress;
}

void ViewChatBase::InitView()
{
    FindChatParts();
}

const QWidget* ViewChatBase::ChatPartsScope() const
{
    return GetRoomWidget();
}

QWidget* ViewChatBase::FindChatPart(const QString& name) const
{
    const QWidget* scope = ChatPartsScope();
    return scope ? scope->findChild<QWidget*>(name) : nullptr;
}

void ViewChatBase::FindChatParts()
{
    if (m_browser == nullptr) {
        m_browser = qobject_cast<QZCefQt*>(FindChatPart(QStringLiteral("room_chat_web")));
        if (m_browser != nullptr) {
            connect(m_browser, &QZCefQt::OnLoadEnd, this,
                    [this](QString url, bool mainFrame, int) { OnLoadEndSlot(url, mainFrame); });
            connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &ViewChatBase::OnJsCallCPlusSlot);
            m_browser->CreateBrowser(PageAddress(), QStringLiteral("RUDIDADO"), false);
        }
    }
    if (auto* send = qobject_cast<QPushButton*>(FindChatPart(QStringLiteral("button_send_chat")))) {
        connect(send, &QPushButton::clicked, this, &ViewChatBase::OnSendMessageSlot, Qt::UniqueConnection);
    }
    if (auto* trans = qobject_cast<QPushButton*>(FindChatPart(QStringLiteral("button_trans_chat")))) {
        connect(trans, &QPushButton::clicked, this, &ViewChatBase::OnTransClickSlot, Qt::UniqueConnection);
    }
    if (m_chatEnabled >= 0) {
        SetChatEnable(m_chatEnabled != 0);
    }
}

void ViewChatBase::DestroyAllWnd()
{
    if (m_browser != nullptr) {
        m_browser->CloseBrowser();
    }
    m_browser = nullptr;
}

void ViewChatBase::CallJavaScript(const QString& script)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("content=%1").arg(script));
    if (!m_pageLoaded) {
        m_pendingScripts.append(script);
        return;
    }
    if (m_browser != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("web_qzcef "));
        m_browser->CallJs(script);
    }
}

void ViewChatBase::CallCommChatSet(QString name, QString type)
{
    CallJavaScript(
        ChatRecords::CommChatSet(name, ChatRecords::TypeRecord(type), ChatRecords::CallForm::NoBlank));
}

void ViewChatBase::CallJavaScriptTypeContext(QString name, QString context)
{
    CallJavaScript(ChatRecords::CommChatSet(name, context, ChatRecords::CallForm::NoBlank));
}

void ViewChatBase::SetChatEnable(bool enable)
{
    m_chatEnabled = enable ? 1 : 0;
    // A box not made yet is empty and enabled: only muting it makes it.
    if (ChatEdit* edit = ChatFrame::FindEdit(ChatPartsScope(), !enable)) {
        edit->SetChatEnable(enable);
    }
    if (QWidget* send = FindChatPart(QStringLiteral("button_send_chat"))) {
        send->setEnabled(enable);
    }
}

QRect ViewChatBase::GetSendBtnRect() const
{
    const QWidget* send = FindChatPart(QStringLiteral("button_send_chat"));
    if (send == nullptr) {
        return QRect();
    }
    return QRect(send->mapToGlobal(QPoint(send->width() / 2, 0)), send->size());
}

QString ViewChatBase::GetRoleType(int role, const IQZUser* user)
{
    if (user == nullptr) {
        return QString();
    }
    if (user->GetIntValue(4) != 0) {
        return QStringLiteral("admin");
    }
    if (roles::IsStudentRole(role)) {
        return QStringLiteral("stu");
    }
    return roles::IsChatTeacherRole(role) ? QStringLiteral("tea") : QString();
}

bool ViewChatBase::IsProductPicture(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        return false;
    }
    const QString file = info.canonicalFilePath();
    const QString users = QFileInfo(AppPaths::UserDataDir() + QStringLiteral("/users")).canonicalFilePath();
    if (users.isEmpty() || !file.startsWith(users + QLatin1Char('/'))) {
        return false;
    }
    static const QRegularExpression inImageFolder(QStringLiteral("^\\d+/Image/[^/]+$"));
    return inImageFolder.match(file.mid(users.size() + 1)).hasMatch();
}

void ViewChatBase::OnLoadEndSlot(QString url, bool mainFrame)
{
    Q_UNUSED(url)
    Q_UNUSED(mainFrame)
    InitChat(false);
    if (m_browser != nullptr) {
        for (const QString& script : qAsConst(m_pendingScripts)) {
            m_browser->CallJs(script);
        }
    }
    m_pendingScripts.clear();
    m_pageLoaded = true;
}

void ViewChatBase::InitChat(bool allBlock)
{
    if (m_browser == nullptr) {
        return;
    }
    const IQZUser* user = GetUser();
    ChatRecords::InitInfo info;
    info.uid = GetCurrentUserUID();
    info.name = user != nullptr ? user->GetNickName() : QString();
    info.headImg = user != nullptr ? user->GetHeadImg() : QString();
    info.type = GetRoleType(GetCourseRole(), user);
    info.lang = ConfigManager::GetInstance()->GetLang();
    info.classType = m_roomKind;
    info.allBlock = allBlock;
    m_browser->CallJs(ChatRecords::CommChatSet(QStringLiteral("init"), ChatRecords::InitRecord(info),
                                               ChatRecords::CallForm::WithBlank));
}

void ViewChatBase::OnJsCallCPlusSlot(QString url, QString type, QString param)
{
    Q_UNUSED(url)
    const QByteArray bytes =
        QByteArray::fromBase64(param.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (bytes.isEmpty() && !param.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("page call %1 with a bad payload ignored").arg(type));
        return;
    }
    const QString json = QString::fromUtf8(bytes);
    if (type == QLatin1String("tranCopy") || type == QLatin1String("tranCut")) {
        TranslateText(type, json);
    } else if (type == QLatin1String("cbImg")) {
        CbImage(type, json);
    } else if (type == QLatin1String("linkClick")) {
        LinkClick(type, json);
    } else if (type == QLatin1String("DBClickImg")) {
        DbClickImage(type, json);
    } else if (type == QLatin1String("menu")) {
        MenuItemClick(type, json);
    } else if (type == QLatin1String("sensitive")) {
        SensitiveClick(type, json);
    } else if (type == QLatin1String("resend")) {
        ResendClick(json);
    }
}

void ViewChatBase::ResendClick(const QString& json)
{
    bool ok = false;
    const int sid = ParseObject(json).value(QStringLiteral("sid")).toVariant().toString().toInt(&ok);
    auto* model = dynamic_cast<ModelChatBase*>(GetRoomModel());
    if (!ok || model == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("resend of no line: %1").arg(json));
        return;
    }
    model->ResendLine(sid);
}

void ViewChatBase::LogPageError(const QString& type, const QString& json, const QString& message)
{
    if (m_browser != nullptr) {
        m_browser->LogError(type, json, message);
    }
}

void ViewChatBase::TranslateText(const QString& type, const QString& json)
{
    if (static_cast<int>(ConfigManager::GetInstance()->GetLangType()) == 8) {
        return;
    }
    const QJsonObject root = ParseObject(json);
    if (root.isEmpty() || !root.value(QStringLiteral("data")).isObject()) {
        return;
    }
    const QString text = DataValue(root, QStringLiteral("value"));
    if (text.isEmpty()) {
        return;
    }
    if (type == QLatin1String("tranCopy")) {
        emit signalTranCopy(text);
    } else {
        emit signalTranCut(DataValue(root, QStringLiteral("id")), text);
    }
}

bool ViewChatBase::OpenWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void ViewChatBase::LinkClick(const QString& type, const QString& json)
{
    QJsonParseError error{};
    jsontext::Parse(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        LogPageError(type, json, QStringLiteral("linkClick ReadJson fail"));
        return;
    }
    const QJsonObject root = ParseObject(json);
    if (root.isEmpty()) {
        LogPageError(type, json, QStringLiteral("linkClick root = NULL"));
        return;
    }
    const QString link = DataValue(root, QStringLiteral("value"));
    if (link.isEmpty()) {
        LogPageError(type, json, QStringLiteral("strLink.IsEmpty()"));
        return;
    }
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        OpenWithDesktop(url);
    }
}

void ViewChatBase::DbClickImage(const QString& type, const QString& json)
{
    QJsonParseError error{};
    jsontext::Parse(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        LogPageError(type, json, QStringLiteral("DbClickImage ReadJson fail"));
        return;
    }
    const QJsonObject root = ParseObject(json);
    if (root.isEmpty()) {
        LogPageError(type, json, QStringLiteral("DbClickImage root = NULL"));
        return;
    }
    const QString path = DataValue(root, QStringLiteral("value"));
    if (path.isEmpty()) {
        LogPageError(type, json, QStringLiteral("DbClickImage.IsEmpty()"));
        return;
    }
    if (IsProductPicture(path) && kPictureSuffixes.contains(QFileInfo(path).suffix().toLower())) {
        OpenWithDesktop(QUrl::fromLocalFile(path));
    }
}

void ViewChatBase::CbImage(const QString& type, const QString& json)
{
    Q_UNUSED(type)
    const QJsonObject root = ParseObject(json);
    if (root.isEmpty()) {
        return;
    }
    const QString id = DataValue(root, QStringLiteral("id"));
    const QString picture = DataValue(root, QStringLiteral("value"));
    if (id.isEmpty() || picture.isEmpty()) {
        LogPageError(id, json, QStringLiteral("strId.IsEmpty() || strImg.IsEmpty()"));
        return;
    }
    // The file is looked up under its own path; the page gets the escaped
    // form it draws with.
    if (IsProductPicture(picture)) {
        CallJavaScript(ChatRecords::CommChatSet(
            QStringLiteral("update"), ChatRecords::UpdateRecord(id, ChatRecords::PageEscape(picture)),
            ChatRecords::CallForm::WithBlank));
    }
}

void ViewChatBase::SensitiveClick(const QString& type, const QString& json)
{
    Q_UNUSED(type)
    if (!ParseObject(json).value(QStringLiteral("sid")).toVariant().toString().isEmpty()) {
        Toast::showTip(tr("#TIP_SENSITIVE_TOAST"), 2000);
    }
}

void ViewChatBase::MenuItemClick(const QString& type, const QString& json)
{
    Q_UNUSED(type)
    const QJsonObject root = ParseObject(json);
    if (!root.value(QStringLiteral("data")).isObject()) {
        return;
    }
    const QString item = root.value(QStringLiteral("type")).toString();
    const QString value = DataValue(root, QStringLiteral("value"));
    const IQZUser* user = GetUser();
    const quint64 self = user != nullptr ? user->GetUID() : 0;
    const auto log = [this, self](int event, int action) {
        InsertLog(static_cast<CourseDataLogEvent>(event), static_cast<CourseDataLogAction>(action), self,
                  static_cast<CourseDataLogModule>(1), static_cast<CourseDataLogStatus>(0), QString());
    };
    const auto is = [&item](const char* name) {
        return item.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("block")) {
        MenuForbidenUser(true, value);
        log(17, 0);
    } else if (is("unblock")) {
        MenuForbidenUser(false, value);
        log(17, 1);
    } else if (is("blockAll")) {
        MenuForbidenUser(true, QString());
        log(17, 2);
    } else if (is("unblockAll")) {
        MenuForbidenUser(false, QString());
        log(17, 3);
    } else if (is("blockimage")) {
        MenuForbidenUserImage(true, value);
    } else if (is("unblockimage")) {
        MenuForbidenUserImage(false, value);
    } else if (is("kickUser")) {
        KickUser(value);
        if (user != nullptr) {
            log(13, 1);
        }
    } else if (is("copy")) {
        CopySelect();
    } else if (is("all")) {
        SelectAll();
    } else if (is("saveAs")) {
        SaveAsImage(value);
    }
}

bool ViewChatBase::MenuForbidenUser(bool block, const QString& uid)
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || !context->IsCanBlockChat()) {
        return false;
    }
    if (IServiceQZRoom* room = context->GetServiceQZRoom()) {
        room->Text()->EnableSendText(uid.toULongLong(), !block);
    }
    return true;
}

bool ViewChatBase::MenuForbidenUserImage(bool block, const QString& uid)
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || !context->IsCanBlockChat()) {
        return false;
    }
    if (IServiceQZRoom* room = context->GetServiceQZRoom()) {
        room->Text()->EnableSendImage(uid.toULongLong(), !block);
    }
    return true;
}

void ViewChatBase::KickUser(const QString& uid)
{
    if (GetRoomContext() == nullptr) {
        return;
    }
    if (auto* model = dynamic_cast<ModelChatBase*>(GetRoomModel())) {
        model->OnKickedUserLeaveRoom(uid, GetCID(), GetCourseStyle());
    }
}

int ViewChatBase::CopySelect()
{
    return m_browser != nullptr ? m_browser->CopySelect() : -1;
}

int ViewChatBase::SelectAll()
{
    return m_browser != nullptr ? m_browser->SelectAll() : -1;
}

int ViewChatBase::SaveAsImage(const QString& path)
{
    if (path.isEmpty()) {
        return -1;
    }
    if (!IsProductPicture(path)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("save refused: %1 is no chat picture").arg(path));
        return 0;
    }
    // A dialog of the heap: the room window may go while it is up, and
    // takes its children with it.
    auto* dialog = new QFileDialog(RoomWindowParent(), tr("#SAVE_FILE"), QString(),
                                   QStringLiteral("Images(*.png *.xpm *.jpg *.jpeg *.gif *.bmp)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QPointer<QFileDialog> guard(dialog);
    const RoomBoxAnswer answer = RunRoomDialog(this, dialog);
    const QStringList chosen = guard && !answer.Gone() && answer.button == QDialog::Accepted
                                   ? guard->selectedFiles()
                                   : QStringList();
    delete guard.data();
    const QString target = chosen.value(0);
    if (target.isEmpty()) {
        return 0;
    }
    const QImage image(path);
    return !image.isNull() && image.save(target) ? 1 : 0;
}

ChatEdit* ViewChatBase::Edit() const
{
    // A box not made yet holds nothing to send or translate.
    return ChatFrame::FindEdit(ChatPartsScope(), false);
}

void ViewChatBase::OnSendMessageSlot()
{
    ChatEdit* edit = Edit();
    if (edit == nullptr) {
        return;
    }
    ChatEditValues values;
    edit->GetEditValues(values);
    auto* model = dynamic_cast<ModelChatBase*>(GetRoomModel());
    if (model != nullptr && ModelChatBase::VerifyContent(values)) {
        model->SendMyChatFirst(values);
        edit->clear();
    }
}

void ViewChatBase::OnTransClickSlot()
{
    if (ChatEdit* edit = Edit()) {
        ChatEditValues values;
        edit->GetEditValues(values);
        for (const auto& value : values) {
            if (!value.isNull()) {
                emit signalTransContent(value->strValue);
            }
        }
        edit->clear();
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(13, QJsonObject());
}
