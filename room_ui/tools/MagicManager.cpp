/*
 * Shows a paged popup of animated emoji and plays a chosen one as a sequence of PNG frames in its
 * own window. A click travels from an item's button through the popup's signal to the manager,
 * which unpacks the package on a worker thread if its config.json is missing, then starts the
 * player and, for the user's own pick, sends the id out. A received id takes the same path without
 * the sending. One player runs at a time: m_player holds it until it signals its end, and a
 * request made meanwhile is dropped. The popup has to be created before a list is set or shown,
 * since those calls have no effect without it.
 */
#include "room_ui/MagicManager.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room_ui/RoomBridge.h"
#include "svc/SVCManager.h"
#include "utils/BaseUtils.h"
#include "utils/Tools.h"
#include "widgets/Passive.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <thread>

namespace {

// The page number is appended to this text to name a page button, and slotSwitchPage cuts it off
// again to get the number back, so both sides must use the same prefix.
const char* const kPageButtonPrefix = "button_page";
const QString kLineColour = QStringLiteral("rgb(255,232,232)");

} // namespace

// ------------------------------------------------------------ item

MagicItemWidget::MagicItemWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(66, 66);
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setStyleSheet(QStringLiteral("QFrame#frame{background:white;}"));
    outer->addWidget(frame);

    auto* column = new QVBoxLayout(frame);
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* inner = new QHBoxLayout;
    inner->setSpacing(0);
    // The loading label and the play button share one 60 by 60 cell; SetItem shows one and hides
    // the other.
    m_loading = new QLabel(frame);
    m_loading->setObjectName(QStringLiteral("label_loading"));
    m_loading->setFixedSize(60, 60);
    // QLabel does not take ownership of a movie, so the label is made its parent and the two are
    // destroyed together.
    auto* movie =
        new QMovie(QStringLiteral(":/emoji/res/image/emoji/magic_loading.gif"), QByteArray(), m_loading);
    m_loading->setMovie(movie);
    movie->start();
    m_playButton = new QPushButton(frame);
    m_playButton->setObjectName(QStringLiteral("button_play_emoji"));
    m_playButton->setFixedSize(60, 60);
    m_playButton->setFlat(true);
    m_playButton->hide();
    inner->addWidget(m_loading);
    inner->addWidget(m_playButton);
    row->addLayout(inner);
    m_lineRight = new QFrame(frame);
    m_lineRight->setObjectName(QStringLiteral("line_right"));
    m_lineRight->setFrameShape(QFrame::VLine);
    m_lineRight->setMaximumWidth(1);
    m_lineRight->setStyleSheet(QStringLiteral("border-right:1px solid %1;").arg(kLineColour));
    row->addWidget(m_lineRight);
    column->addLayout(row);
    m_lineBottom = new QFrame(frame);
    m_lineBottom->setObjectName(QStringLiteral("line_bottom"));
    m_lineBottom->setFrameShape(QFrame::HLine);
    m_lineBottom->setMaximumHeight(1);
    m_lineBottom->setStyleSheet(QStringLiteral("border-bottom:1px solid %1;").arg(kLineColour));
    column->addWidget(m_lineBottom);
    connect(m_playButton, &QPushButton::clicked, this, &MagicItemWidget::slotPlayEmoji);
}

// Can be called again on the same widget: both branches set the visibility of label and button, so
// an item can change from loading to playable and back.
void MagicItemWidget::SetItem(bool available, bool showBottom, bool showRight, const QString& id,
                              const QString& name, const QString& picturePath)
{
    m_lineRight->setVisible(showRight);
    m_lineBottom->setVisible(showBottom);
    m_id = id;
    // The path ends up inside a style sheet url, where a backslash would start an escape.
    // C:\a\b.png becomes C:/a/b.png.
    m_picturePath = QString(picturePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (available) {
        m_loading->hide();
        m_playButton->setToolTip(name);
        m_playButton->setStyleSheet(
            QStringLiteral("QPushButton\n{\n\tborder-image: url(\"%1\");\n}").arg(m_picturePath));
        m_playButton->show();
    } else {
        m_playButton->hide();
        m_loading->show();
    }
}

void MagicItemWidget::slotPlayEmoji()
{
    emit signalPlayEmoji(m_id);
}

// ------------------------------------------------------------ popup

MagicListWindow::MagicListWindow(QWidget* parent)
    : ScaledImageWidget(QStringLiteral(":/emoji/res/image/emoji/dlg_bg.png"), 17, 17, 17, 17, parent)
{
    // As a top-level window the popup gets activation changes, which changeEvent uses to close it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(282);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(9, 9, 9, 17);
    m_grid = new QGridLayout;
    m_grid->setObjectName(QStringLiteral("gridLayout"));
    m_grid->setSpacing(0);
    layout->addLayout(m_grid);
    m_buttonFrame = new QFrame(this);
    m_buttonFrame->setObjectName(QStringLiteral("frame_button"));
    m_buttonFrame->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_buttonFrame);
}

// The buttons are built first because that step also brings m_currentPage into the range of the
// new list, and the refresh computes its indexes from it.
void MagicListWindow::SetMagicList(const QList<MagicListItem>& items)
{
    m_items = items;
    BuildPageButtons();
    RefreshMagicList();
}

void MagicListWindow::BuildPageButtons()
{
    // Old buttons and the old layout go before new ones are made: a widget that already has a
    // layout does not accept a second one.
    qDeleteAll(m_buttonFrame->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly));
    delete m_buttonFrame->layout();
    auto* row = new QHBoxLayout(m_buttonFrame);
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Rounds up so that a partly filled last page counts. With 8 items to a page, 17 items give 2
    // + 1 = 3 pages.
    m_pageCount = m_items.size() / kPerPage + (m_items.size() % kPerPage != 0 ? 1 : 0);
    // The shown page survives a new list if it still exists. An empty list gives a count of 0,
    // which also resets the page to 0 and creates no buttons.
    if (m_currentPage >= m_pageCount) {
        m_currentPage = 0;
    }
    for (int page = 0; page < m_pageCount; ++page) {
        auto* button = new QPushButton(m_buttonFrame);
        button->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(kPageButtonPrefix)).arg(page));
        button->setFlat(true);
        button->setCheckable(true);
        // Buttons with the same parent exclude one another, so checking one page unchecks the one
        // before it without further code.
        button->setAutoExclusive(true);
        button->setFixedSize(21, 3);
        button->setStyleSheet(QStringLiteral(
            "QPushButton{border-image:url(:/emoji/res/image/emoji/magic_page_young_2.png);}"
            "QPushButton:hover{border-image:url(:/emoji/res/image/emoji/magic_page_young_2.png);}"
            "QPushButton:pressed,QPushButton:checked{border-image:url(:/emoji/res/image/emoji/"
            "magic_page_young_1.png);}"));
        button->setChecked(page == m_currentPage);
        connect(button, &QPushButton::clicked, this, &MagicListWindow::slotSwitchPage);
        row->addWidget(button);
    }
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Rebuilds the grid for m_currentPage from m_items and checks the files on disk anew for each item
// shown.
void MagicListWindow::RefreshMagicList()
{
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater leaves the widget alive until the event loop runs, so that it is not
            // destroyed while one of its own signals is being delivered. Hiding it keeps it from
            // being drawn over its replacement until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item over to the caller, and deleting that item does not delete
        // the widget it held.
        delete item;
    }
    const bool chinese =
        ConfigManager::GetInstance()->GetLang().compare(QLatin1String("cn"), Qt::CaseInsensitive) == 0;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            // With 8 items to a page, column 2 of row 1 on page 1 is 2 + 4 + 8 = item 14.
            const int index = column + row * 4 + m_currentPage * kPerPage;
            // Reached when the last page is not full or the list is empty. The remaining cells
            // stay empty, as later indexes would only be larger.
            if (index >= m_items.size()) {
                QZ_LOG(LogLevel::Info, QStringLiteral("exceed the max index"));
                return;
            }
            const MagicListItem& entry = m_items[index];
            auto* widget = new MagicItemWidget(this);
            // An item can be played only when both its picture and its package are on disk;
            // otherwise it shows the loading animation. The line flags draw separators between
            // cells only: below the first row and to the right of columns 0 to 2.
            widget->SetItem(Tools::IsExist(entry.picturePath) && Tools::IsExist(entry.packagePath), row == 0,
                            column < 3, entry.id, chinese ? entry.zhName : entry.enName, entry.picturePath);
            connect(widget, &MagicItemWidget::signalPlayEmoji, this, &MagicListWindow::signalPlayMaigc);
            m_grid->addWidget(widget, row, column);
        }
    }
}

void MagicListWindow::ShowAt(const QPoint& point)
{
    move(point);
    // Pictures and packages fetched since the last refresh turn from the
    // loading animation into buttons.
    RefreshMagicList();
    if (auto* first = m_buttonFrame->findChild<QPushButton*>(
            QStringLiteral("%1%2").arg(QLatin1String(kPageButtonPrefix)).arg(0))) {
        first->setChecked(true);
    }
    show();
}

// A page out of range or already shown is ignored, so the -1 that GetPageOfMagic returns for an
// unknown id changes nothing.
void MagicListWindow::SwitchPage(int page)
{
    if (page < 0 || page >= m_pageCount || page == m_currentPage) {
        return;
    }
    m_currentPage = page;
    RefreshMagicList();
}

// Pages count from 0: with 8 items to a page, the item at index 9 is on page 1. With duplicate ids
// the first one counts.
int MagicListWindow::GetPageOfMagic(const QString& id) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id) {
            return i / kPerPage;
        }
    }
    return -1;
}

void MagicListWindow::slotSwitchPage()
{
    // One slot serves all page buttons and finds the clicked one through sender(), so a direct
    // call from outside a signal does nothing.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr) {
        return;
    }
    // A page button cannot be switched off by clicking it: it is checked again and the page stays.
    if (!button->isChecked()) {
        button->setChecked(true);
        return;
    }
    bool ok = false;
    // For "button_page2" the prefix takes 11 characters, leaving "2". A name without a number
    // after the prefix fails the conversion and is ignored.
    const int page = button->objectName().mid(int(qstrlen(kPageButtonPrefix))).toInt(&ok);
    if (ok && page != m_currentPage) {
        m_currentPage = page;
        RefreshMagicList();
    }
}

void MagicListWindow::changeEvent(QEvent* event)
{
    ScaledImageWidget::changeEvent(event);
    // Closes the popup as soon as another window becomes active, for example on a click elsewhere.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        hide();
    }
}

// ------------------------------------------------------------ player

FramePlayerWnd::FramePlayerWnd(QWidget* parent) : ChildWindowWidgetBase(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    passive::TakesNoFocus(this);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picture = new QLabel(this);
    // Frames of another size are stretched to the window, which Play fixes to the size of the
    // first frame.
    m_picture->setScaledContents(true);
    layout->addWidget(m_picture);
}

// Expects an unpacked folder with config.json and an img subfolder. Each call that can play ends
// in one signalClosePlayer from timerEvent; one with nothing to play queues the same signal, so
// the owner has one way to learn of the end.
void FramePlayerWnd::Play(const QString& folder)
{
    QJsonObject config;
    if (JsonHelper::ReadJsonFile(folder + QStringLiteral("/config.json"), config)) {
        // Starting from the present duration keeps it in force when the file or the value is
        // missing or cannot be converted.
        qint32 duration = m_durationMs;
        if (JsonHelper::ValueTo(config.value(QStringLiteral("durationtime")), duration)) {
            m_durationMs = duration;
        }
    }
    m_frames.clear();
    const QString imgFolder = folder + QStringLiteral("/img");
    // The name order is the playing order. Names are compared as text, so 10.png comes before
    // 2.png unless the numbers are padded to equal width.
    const QFileInfoList files =
        QDir(imgFolder).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        // Both parts are filled in by a single arg call, so a percent sign in the folder name is
        // not taken for a placeholder.
        m_frames << QStringLiteral("%1/%2").arg(imgFolder, file.fileName());
    }
    if (m_frames.isEmpty() || m_durationMs <= 0) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("nothing to play in %1 (%2 frames, %3 ms)")
                                      .arg(folder)
                                      .arg(m_frames.size())
                                      .arg(m_durationMs));
        // Raised after the caller has finished starting the player.
        QMetaObject::invokeMethod(this, &FramePlayerWnd::signalClosePlayer, Qt::QueuedConnection);
        return;
    }
    // The duration is spread over the gaps between frames: 5 frames in 1000 ms give 1000 / 4 = 250
    // ms. The last frame then stays for one more interval before the close. A single frame is
    // shown for the whole duration.
    m_intervalMs = m_frames.size() > 1 ? m_durationMs / (m_frames.size() - 1) : m_durationMs;
    const QPixmap first(m_frames.first());
    // The player is a top-level window, so the target's corner is converted to screen coordinates
    // first. A target 800 wide at x 100 and a frame 200 wide give 100 + 300 = 400.
    if (m_target) {
        const QRect area(m_target->mapToGlobal(QPoint(0, 0)), m_target->size());
        move(area.left() + (area.width() - first.width()) / 2,
             area.top() + (area.height() - first.height()) / 2);
    }
    setFixedSize(first.size());
    ShowFrame(0);
    // A coarse timer may be off by about five percent, which would show in the rhythm of the
    // frames.
    m_timerId = startTimer(m_intervalMs, Qt::PreciseTimer);
}

void FramePlayerWnd::ShowFrame(int index)
{
    m_index = index;
    // Each picture is read from disk when its turn comes, so only one frame is held in memory at a
    // time.
    m_picture->setPixmap(QPixmap(m_frames.value(index)));
}

void FramePlayerWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        ChildWindowWidgetBase::timerEvent(event);
        return;
    }
    const int next = m_index + 1;
    if (next < m_frames.size()) {
        ShowFrame(next);
        return;
    }
    m_index = next;
    // The timer is stopped before the signal is raised, so the end is reported once.
    killTimer(m_timerId);
    m_timerId = 0;
    emit signalClosePlayer();
}

// ------------------------------------------------------------ manager

MagicManager::MagicManager(QWidget* parent) : m_parent(parent) {}

MagicManager::~MagicManager()
{
    m_list.Clear();
    // Both windows have m_parent as their parent, not the manager, so they would outlive it
    // without this. If the parent has already destroyed them, the guarded pointers are null and
    // the deletes do nothing.
    delete m_popup.data();
    delete m_player.data();
}

void MagicManager::CreateListWindow()
{
    if (m_popup) {
        return;
    }
    m_popup = new MagicListWindow(m_parent);
    connect(m_popup, &MagicListWindow::signalPlayMaigc, this, &MagicManager::slotPlayMagic);
}

void MagicManager::SetListItems(const QList<MagicListItem>& items)
{
    if (m_popup) {
        m_popup->SetMagicList(items);
    }
}

// A page of 0 or more opens the popup on that page. A negative page only moves and refreshes a
// popup that is already visible.
void MagicManager::ShowListWindow(const QPoint& anchor, int page)
{
    if (!m_popup || (page < 0 && m_popup->isHidden())) {
        return;
    }
    // The anchor is the middle of the popup's top edge: with a width of 282, an anchor at x 500
    // puts the left edge at 359.
    const QPoint point(anchor.x() - m_popup->width() / 2, anchor.y());
    m_popup->move(point);
    m_popup->ShowAt(point);
    if (page >= 0) {
        m_popup->SwitchPage(page);
    }
}

void MagicManager::HideListWindow()
{
    if (m_popup) {
        m_popup->hide();
    }
}

void MagicManager::SwitchPage(int page)
{
    if (m_popup) {
        m_popup->SwitchPage(page);
    }
}

// Returns 0 while there is no popup, but -1 when the popup exists and does not list the id.
int MagicManager::GetMagicPage(const QString& id) const
{
    return m_popup ? m_popup->GetPageOfMagic(id) : 0;
}

void MagicManager::SendMagicData(const QString& id)
{
    SVCManager::GetInstance()->SendUserDefineData(m_classId, kUserDataKey, id);
}

// The flag own tells the user's pick from a received one: only the former is sent on, which keeps
// a received emoji from being sent back out.
void MagicManager::Play(const QString& id, bool own)
{
    MagicInfo info;
    if (!m_list.FindById(id, info)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no expression %1").arg(id));
        return;
    }
    const QString folder = info.GetPackageFolder();
    const QString package = info.GetPackage(false);
    // A package still unpacking plays once, when it is unpacked, even if its
    // files are already out before the end is handed back here.
    if (!folder.isEmpty() && m_unpacking.contains(folder)) {
        return;
    }
    // config.json serves as the mark of an unpacked package; without it the archive is unpacked
    // first and this method runs again afterwards.
    if (!folder.isEmpty() && !Tools::IsExist(folder + QStringLiteral("/config.json")) &&
        Tools::IsExist(package)) {
        // Entered before the thread starts, so that a second request for the same folder returns
        // above and does not unpack it twice.
        m_unpacking.insert(folder);
        QPointer<MagicManager> self(this);
        // The thread is detached and outlives this call, hence the captures by value. It does not
        // touch the manager itself.
        std::thread([self, package, folder, id, own] {
            const bool unpacked = BaseUtils::GetInstance()->UnzipPackage(package, folder);
            // The result is handed to qApp because the manager may be gone by then; self is tested
            // once the call runs on the application's thread.
            QMetaObject::invokeMethod(qApp, [self, unpacked, package, folder, id, own] {
                if (!self) {
                    return;
                }
                // Must happen before Play is called again, or that call would return at the check
                // for folders still unpacking. It also runs after a failure, so a later request
                // can try again.
                self->m_unpacking.remove(folder);
                if (!unpacked) {
                    QZ_LOG(LogLevel::Warning, QStringLiteral("cannot unpack %1").arg(package));
                    return;
                }
                self->Play(id, own);
            });
        }).detach();
        return;
    }
    // If nothing is shown here, because another emoji is playing or the package is missing,
    // nothing is announced or sent either.
    if (!StartPlayer(info)) {
        return;
    }
    emit signalMagicStarted(info.GetId(), own);
    if (!own) {
        return;
    }
    SendMagicData(info.GetId());
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && user->GetRoleStyle() == roles::kTeacher) {
        PostChatLine(info);
    }
}

bool MagicManager::StartPlayer(const MagicInfo& info)
{
    const QString folder = info.GetPackageFolder();
    if (folder.isEmpty() || !Tools::IsExist(folder + QStringLiteral("/config.json")) || m_player) {
        return false;
    }
    m_player = new FramePlayerWnd(m_parent);
    connect(m_player, &FramePlayerWnd::signalClosePlayer, this, &MagicManager::slotPlayOver);
    // The target has to be set before Play, which uses it to centre the window.
    m_player->SetTarget(m_playTarget);
    m_player->show();
    m_player->Play(folder);
    return true;
}

void MagicManager::slotPlayMagic(QString strId)
{
    Play(strId, true);
}

void MagicManager::PlayReceivedMagic(const QString& id)
{
    Play(id, false);
}

// Posts the emoji's picture to the chat through the room bridge, using a copy in the user's image
// folder.
void MagicManager::PostChatLine(const MagicInfo& info)
{
    const QString picture = info.GetPicture(false);
    if (!Tools::IsExist(picture)) {
        return;
    }
    QString folder;
    IniManager::GetImageSaveFolder(m_userUid, folder);
    // Naming the copy by the MD5 of its content lets the same picture be copied once and reused by
    // later messages.
    const QString copy = folder + QStringLiteral("/") + Tools::GetFileMd5Value(picture) +
                         QStringLiteral(".") + QFileInfo(picture).suffix();
    if (!Tools::IsExist(copy)) {
        QFile::copy(picture, copy);
    }
    emit RoomBridge::GetInstance()->signalSendChatTextImage(
        QStringLiteral("Sent a \"%1\" emoji").arg(info.GetEnName()), copy);
}

void MagicManager::slotPlayOver()
{
    if (FramePlayerWnd* player = m_player.data()) {
        // Cleared at once so that StartPlayer can accept the next emoji. The player is deleted
        // later because this slot is called from the signal it raises in its own timerEvent.
        m_player.clear();
        player->hide();
        player->deleteLater();
    }
}
