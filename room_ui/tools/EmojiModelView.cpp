/*
 * Fetches the emoji list, caches its pictures and packages, and plays emojis sent by others in the
 * class. The view's InitView asks the model for the list; the answer is parsed into the manager,
 * missing files are requested, and for a teacher the list window is filled. The same net task
 * serves the list and the downloads, so the list request comes first. Emojis from others take a
 * separate way, as user data that goes straight to the manager.
 */
#include "room_ui/EmojiModelView.h"

#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomNetTasks.h"
#include "urls/QZUrlManager.h"
#include "utils/FolderHelper.h"
#include "utils/Tools.h"
#include "widgets/PictureCheck.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

namespace {

constexpr int kPictureDownload = 207;
constexpr int kPackageDownload = 208;

} // namespace

ModelEmojiBase::ModelEmojiBase(const RoomContext* context) : RoomModelDelegate(context)
{
    // The room widget parents the popup and the player; the room owns it.
    auto* room = RoomWindowParent();
    // The manager gets its play target, class and user here, before any notice can ask it to play.
    m_manager = std::make_shared<MagicManager>(room);
    m_manager->SetPlayTarget(room);
    m_manager->SetClassId(GetCID());
    m_manager->SetUserUid(GetCurrentUserUID());
}

ModelEmojiBase::~ModelEmojiBase() = default;

void ModelEmojiBase::RegisterUserDataHandle()
{
    RegisterUserDataKey(kUserDataKey);
}

void ModelEmojiBase::OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text)
{
    Q_UNUSED(classId)
    if (dataType == kUserDataKey) {
        OnRecvMagicData(senderUid, text);
    }
}

void ModelEmojiBase::OnRecvMagicData(quint64 userId, const QString& id)
{
    // The own play came back from the class: it was shown when chosen.
    if (!m_manager || userId == GetCurrentUserUID()) {
        return;
    }
    m_manager->PlayReceivedMagic(id);
}

void ModelEmojiBase::UpdateMagicExpressionList()
{
    // Made by the request's worker: the address waits on settings reads.
    QZUrlManager::AddressMaker address =
        QZUrlManager::GetInstance()->EmojiListUrlMaker(GetCourseID(), GetUser());
    // Made once and reused, so the finished signal is connected a single time and one answer is
    // not handled twice.
    if (!m_netTask) {
        m_netTask = new EmojiNetTask(this);
        connect(m_netTask, &EmojiNetTask::signalNetTaskComplete, this,
                &ModelEmojiBase::slotQueryEmojiListFinished);
    }
    m_netTask->QueryExpressionList(std::move(address));
}

// The cache folder has to exist before OnMExpressionListUpdated starts downloads into it, hence
// the order. A failed request or an unusable answer leaves things as they were.
void ModelEmojiBase::slotQueryEmojiListFinished(unsigned long kind, int error, QByteArray body, QVariant tag)
{
    Q_UNUSED(tag)
    if (kind != REQUEST_EMOJI_LIST || error != 0) {
        return;
    }
    if (ParseEmojiListJson(QString::fromUtf8(body))) {
        CreateEmojiPicDir();
        OnMExpressionListUpdated();
    }
}

// Adds the usable items to the manager and returns true if there was at least one. An item that
// does not parse is skipped without stopping the rest, and nothing is removed from the manager
// beforehand.
bool ModelEmojiBase::ParseEmojiListJson(const QString& text)
{
    if (text.isEmpty() || !m_manager) {
        return false;
    }
    const QJsonDocument doc = jsontext::Parse(text.toUtf8());
    if (!doc.isObject()) {
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonValue code = root.value(QStringLiteral("code"));
    // The code may come as text or as a number, so "10000" and 10000 both pass. Text that is no
    // number becomes 0, and a value of another type becomes -1; both are refused.
    const int codeNumber = code.isString() ? code.toString().toInt() : code.toInt(-1);
    if (code.isUndefined() || (codeNumber != 1 && codeNumber != 10000)) {
        return false;
    }
    const QJsonValue res = root.value(QStringLiteral("res"));
    if (!res.isObject() || !res.toObject().contains(QStringLiteral("expression"))) {
        return false;
    }
    const QJsonValue list = res.toObject().value(QStringLiteral("expression"));
    int added = 0;
    // If expression is not an array, toArray() is empty, nothing is added and the result is false.
    for (const QJsonValue& element : list.toArray()) {
        MagicExpressionItem item;
        if (element.isObject() && item.Parse(element.toObject())) {
            m_manager->AddMagicInfo(item);
            ++added;
        }
    }
    return added > 0;
}

void ModelEmojiBase::CreateEmojiPicDir()
{
    FolderHelper::MakeDirExist(MagicExpressionItem::CacheFolder(), false);
}

// GetPicture and GetPackage give the download address for true and the local path for false. Files
// that already exist are not fetched again. The entries are built without waiting for the
// downloads, so a path in the list may name a file that has yet to arrive.
void ModelEmojiBase::OnMExpressionListUpdated()
{
    QList<MagicListItem> entries;
    for (int i = 0; i < m_manager->GetMagicCount(); ++i) {
        MagicInfo info;
        m_manager->GetMagicInfo(i, info);
        if (!Tools::IsExist(info.GetPicture(false))) {
            DownloadFile(info.GetPicture(true), info.GetPicture(false), kPictureDownload);
        }
        if (!Tools::IsExist(info.GetPackage(false))) {
            DownloadFile(info.GetPackage(true), info.GetPackage(false), kPackageDownload);
        }
        // An item without a local package path is left out of the list window.
        if (!info.GetPackage(false).isEmpty()) {
            entries << MagicListItem{info.GetId(),           info.GetZhName(), info.GetEnName(),
                                     info.GetPicture(false), QString(),        info.GetPackage(false)};
        }
    }
    // Other roles stop here, with the files requested but no list window. The window is created
    // before its items are set.
    if (!entries.isEmpty() && IsTeacher() && GetCourse() != nullptr) {
        m_manager->CreateListWindow();
        m_manager->SetListItems(entries);
    }
}

// An empty address or path is logged and skipped, so one incomplete item does not hold up the
// others.
void ModelEmojiBase::DownloadFile(const QString& address, const QString& path, int kind)
{
    if (address.isEmpty() || path.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("download url or save path is empty"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("emoji url is (%1)").arg(address));
    if (m_netTask) {
        m_netTask->DownloadFile(address, path, kind);
    }
}

// Gives -1 without a manager and 0 while there is no list window; otherwise the manager looks up
// the page.
int ModelEmojiBase::GetEmojiPage(const QString& id) const
{
    if (!m_manager) {
        return -1;
    }
    if (m_manager->ListWindow() == nullptr) {
        return 0;
    }
    return m_manager->GetMagicPage(id);
}

void ModelEmojiBase::HideEmojiWindow()
{
    if (m_manager) {
        m_manager->HideListWindow();
    }
}

void ModelEmojiBase::ShowWnd(const QPoint& anchor, int page)
{
    if (m_manager) {
        m_manager->ShowListWindow(anchor, page);
    }
}

// ------------------------------------------------------------ view

ViewEmojiBase::ViewEmojiBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewEmojiBase::~ViewEmojiBase() = default;

// Null when the room has no model or one of another type, which is why the callers test the
// result.
ModelEmojiBase* ViewEmojiBase::Model() const
{
    return qobject_cast<ModelEmojiBase*>(GetRoomModel());
}

void ViewEmojiBase::InitView()
{
    // The role is tested first, so for others no button is made. The connection relies on a true
    // result, which means that m_button is set.
    if (IsTeacher() && CreateCationButton()) {
        connect(m_button, &QPushButton::clicked, this, &ViewEmojiBase::slotClickEmoji);
    }
    // Asked for in every role, not just for the teacher, since the packages are downloaded for
    // those who receive emojis as well.
    if (ModelEmojiBase* model = Model()) {
        model->UpdateMagicExpressionList();
    }
}

bool ViewEmojiBase::CreateCationButton()
{
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_mid_widget_container_emoji_"));
    if (container == nullptr) {
        return false;
    }
    container->setFixedSize(80, 28);
    auto* layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(container);
    m_button->setFlat(true);
    m_button->setFixedSize(80, 28);
    m_button->setObjectName(QStringLiteral("room__instruction_btn"));
    m_button->setIcon(picturecheck::Icon(QStringLiteral(":/emoji/res/image/emoji/beanbuttonEmoji.svg")));
    m_button->setIconSize(QSize(24, 24));
    m_button->setText(QStringLiteral("Emoji"));
    m_button->setStyleSheet(
        tr("QPushButton{border:0px solid rgb(214,154,133);border-radius:14px;background:rgb(255,251,239); "
           "color:rgb(136,84,17); }QPushButton:hover{background:rgb(255,243,188); }"));
    layout->addWidget(m_button);
    return true;
}

void ViewEmojiBase::slotClickEmoji()
{
    ShowEmojiWnd(0);
}

// Takes the same way as a click, so the anchor is worked out again from the button's present
// place, but passes -1 as the page where a click passes 0.
void ViewEmojiBase::OnMove()
{
    ShowEmojiWnd(-1);
}

void ViewEmojiBase::OnHide()
{
    if (ModelEmojiBase* model = Model()) {
        model->HideEmojiWindow();
    }
}

void ViewEmojiBase::ShowEmojiWnd(int page)
{
    ModelEmojiBase* model = Model();
    if (model == nullptr || !m_button) {
        return;
    }
    // The middle of the button's lower edge plus a gap of 6 pixels: for the 80 by 28 button that
    // is the point (40, 34), turned into screen coordinates.
    const QPoint anchor = m_button->mapToGlobal(QPoint(m_button->width() / 2, m_button->height() + 6));
    model->ShowWnd(anchor, page);
}
