#include "room_ui/DecorateItemsWindow.h"

#include "config/ConfigManager.h"
#include "log/LogManager.h"

#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QString kPictures = QStringLiteral(":/videoDecorate/res/image/videoDecorate/");
constexpr int kWindowWidth = 454;
constexpr int kWindowHeight = 345;
constexpr int kCloseSize = 20;
constexpr int kLayoutTop = 10;
constexpr int kTitleStep = 20 + 6;
constexpr int kRowGap = 10;
constexpr int kGroupGap = 30;
constexpr double kDragScale = 1.5;

const char kSelectedStyle[] = "border: 2px solid #FFFFB401;border-radius:8px; background-color: transparent;";
const char kUnselectedStyle[] = "border:  2px solid #00FFFFFF;background-color: transparent;";

} // namespace

// ---------------------------------------------------------------- tile

DecorateItemLabel::DecorateItemLabel(QWidget* parent, QSize size, DecorateItemLabelActionCallback* callback)
    : QLabel(parent), m_callback(callback)
{
    resize(size);
    m_hoverFrame = new QWidget(this);
    m_hoverFrame->setStyleSheet(QStringLiteral("border-image:url(:/videoDecorate/res/image/videoDecorate/"
                                               "item_hover.png);background-color:transparent;"));
    m_hoverFrame->setWindowFlags(m_hoverFrame->windowFlags() | Qt::FramelessWindowHint);
    m_hoverFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hoverFrame->setGeometry(rect());
    m_hoverFrame->setVisible(true);
    // A window of its own, so that it shows wherever the pointer goes.
    m_dragImage = new QLabel(this);
    m_dragImage->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_dragImage->setAttribute(Qt::WA_TranslucentBackground);
    m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragImage->setGeometry(0, 0, static_cast<int>(width() * kDragScale),
                             static_cast<int>(height() * kDragScale));
    m_dragImage->hide();
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QLatin1String(kUnselectedStyle));
}

DecorateItemLabel::~DecorateItemLabel()
{
    // The drag image is a window: it goes with the tile.
    delete m_dragImage;
}

void DecorateItemLabel::SetIconPath(const QString& path)
{
    m_iconPath = path;
    const QPixmap picture(path);
    if (picture.isNull()) {
        clear();
        m_dragImage->clear();
        return;
    }
    setPixmap(picture.scaled(width() - 4, height() - 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_dragImage->setPixmap(
        picture.scaled(m_dragImage->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void DecorateItemLabel::SetSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    setStyleSheet(QLatin1String(selected ? kSelectedStyle : kUnselectedStyle));
}

void DecorateItemLabel::mousePressEvent(QMouseEvent* event)
{
    grabMouse();
    const QPoint global = event->globalPos();
    m_dragImage->move(global - QPoint(m_dragImage->width() / 2, m_dragImage->height() / 2));
    emit emitSelectItem(m_decorateId);
    SetSelected(true);
    QLabel::mousePressEvent(event);
}

void DecorateItemLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragImage->isHidden()) {
        m_dragImage->show();
    }
    m_dragImage->move(event->globalPos() - QPoint(30, 30));
    QLabel::mouseMoveEvent(event);
}

void DecorateItemLabel::mouseReleaseEvent(QMouseEvent* event)
{
    releaseMouse();
    m_dragImage->hide();
    QLabel::mouseReleaseEvent(event);
    if (m_callback != nullptr) {
        m_callback->OnMouseReleaseEvent(event, m_decorateId, m_picPath);
    }
}

void DecorateItemLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    m_hoverFrame->resize(size());
}

// ---------------------------------------------------------------- window

DecorateItemsWindow::DecorateItemsWindow(QWidget* parent, QWidget* anchor)
    : ScaledImageWidget(kPictures + QStringLiteral("bg.png"), 10, 10, 10, 10, parent), m_anchor(anchor)
{
    setObjectName(QStringLiteral("DecorateItemsWindow"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kWindowWidth, kWindowHeight);

    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("pushButton"));
    m_closeButton->setGeometry(width() - 30, (kTitleHeight - kCloseSize) / 2, kCloseSize, kCloseSize);
    m_closeButton->setStyleSheet(
        QStringLiteral(
            "QPushButton{border-image:url(%1close.png);}QPushButton:hover{border-image:url(%1close.png);}"
            "QPushButton:pressed{border-image:url(%1close.png);}")
            .arg(kPictures));
    connect(m_closeButton, &QPushButton::clicked, this, &DecorateItemsWindow::OnHideWnd);

    m_titleLabel = new QLabel(tr("#DecorateWndTitleName"), this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(16);
    font.setWeight(50);
    m_titleLabel->setFont(font);
    m_titleLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_titleLabel->adjustSize();
    m_titleLabel->move(20, (kTitleHeight - m_titleLabel->height()) / 2);

    m_itemsWidget = new QWidget;
    m_itemsWidget->setObjectName(QStringLiteral("items_widget"));
    m_itemsWidget->setGeometry(kSideMargin, kTitleHeight, width() - 2 * kSideMargin,
                               height() - kTitleHeight - kSideMargin);
    m_itemsWidget->setStyleSheet(QStringLiteral("QWidget#items_widget{background-color:white;}"));
    m_itemsWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_itemsWidget->setMinimumSize(m_itemsWidget->size());

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setGeometry(kSideMargin, kTitleHeight, m_itemsWidget->width(), m_itemsWidget->height());
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->horizontalScrollBar()->hide();
    m_scrollArea->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:10px;background:white;margin:0px;border:none;}"
                       "QScrollBar::handle:vertical{background:#dbdbdb;border-radius:5px;min-height:50px;}"
                       "QScrollBar::handle:vertical:hover{background:#d0d0d0;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;border:none;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:white;}"));
    m_scrollArea->setWidget(m_itemsWidget);

    if (m_anchor) {
        QWidget* native = m_anchor->nativeParentWidget();
        m_nativeParent = native != nullptr ? native : m_anchor->window();
        if (m_nativeParent) {
            m_nativeParent->installEventFilter(this);
        }
    }
    raise();
}

DecorateItemsWindow::~DecorateItemsWindow()
{
    if (m_anchor && m_nativeParent) {
        m_nativeParent->removeEventFilter(this);
    }
}

QString DecorateItemsWindow::GroupName(const BeautifyDataGroup& group)
{
    return GroupName(group, static_cast<int>(ConfigManager::GetInstance()->GetLangType()));
}

QString DecorateItemsWindow::GroupName(const BeautifyDataGroup& group, int langType)
{
    return (langType == 1 || langType == 3 || langType == 4) ? group.zh_name : group.en_name;
}

QLabel* DecorateItemsWindow::MakeTitle()
{
    auto* title = new QLabel(m_itemsWidget);
    title->setStyleSheet(QStringLiteral("QLabel{font-size:13px;font-weight:500px;color:#FFFFAA0A;}"));
    title->show();
    return title;
}

void DecorateItemsWindow::ItemsLayout(const std::vector<BeautifyDataGroup>& groups)
{
    const int spacing = (m_itemsWidget->width() - 2 * kSideMargin - kTilesPerRow * kTileSize - 10) / 4;
    int y = kLayoutTop;
    for (size_t i = 0; i < groups.size(); ++i) {
        const BeautifyDataGroup& group = groups[i];
        if (m_groupSlots.size() <= static_cast<int>(i)) {
            m_groupSlots.append(qMakePair(static_cast<QLabel*>(nullptr), QList<DecorateItemLabel*>()));
        }
        auto& slot = m_groupSlots[static_cast<int>(i)];
        if (slot.first == nullptr) {
            slot.first = MakeTitle();
        }
        QLabel* title = slot.first;
        title->setText(GroupName(group));
        title->adjustSize();
        title->setFixedSize(title->width() + 12, title->height() + 8);
        title->setAlignment(Qt::AlignCenter);
        title->move(kSideMargin, y);
        y += kTitleStep;
        const int count = static_cast<int>(group.items.size());
        for (int j = 0; j < count; ++j) {
            const BeautifyDataItem& item = group.items[static_cast<size_t>(j)];
            if (slot.second.size() <= j) {
                auto* tile = new DecorateItemLabel(m_itemsWidget, QSize(kTileSize, kTileSize), this);
                connect(tile, &DecorateItemLabel::emitSelectItem, this, &DecorateItemsWindow::Deselect);
                tile->show();
                slot.second.append(tile);
            }
            DecorateItemLabel* tile = slot.second[j];
            tile->setObjectName(QStringLiteral("decorateItem_%1").arg(item.id));
            tile->SetDecorateId(item.id);
            tile->SetIconPath(item.cover_path);
            tile->SetPicPath(item.cover_path);
            tile->move((j % kTilesPerRow) * (kTileSize + spacing) + kSideMargin,
                       (j / kTilesPerRow) * (kTileSize + kRowGap) + y);
        }
        y += (count / kTilesPerRow) * (kTileSize + kRowGap);
        y += (count % kTilesPerRow != 0) ? kTileSize + kGroupGap : kGroupGap - kRowGap;
    }
    m_itemsWidget->setGeometry(kSideMargin, m_titleHeight, m_itemsWidget->width(), y);
    m_itemsWidget->setMinimumHeight(y);
}

QLabel* DecorateItemsWindow::GroupTitle(int group) const
{
    return group >= 0 && group < m_groupSlots.size() ? m_groupSlots[group].first : nullptr;
}

QList<DecorateItemLabel*> DecorateItemsWindow::GroupTiles(int group) const
{
    return group >= 0 && group < m_groupSlots.size() ? m_groupSlots[group].second
                                                     : QList<DecorateItemLabel*>();
}

void DecorateItemsWindow::Deselect(int64_t id)
{
    for (const auto& slot : m_groupSlots) {
        for (DecorateItemLabel* tile : slot.second) {
            if (tile->DecorateId() != id) {
                tile->SetSelected(false);
            }
        }
    }
}

void DecorateItemsWindow::OnMouseReleaseEvent(QMouseEvent* event, int64_t decorate_id, QString pic_path)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will DecorateItemsWindow::OnMouseReleaseEvent"));
    emit sigDecorateItemMouseRelease(event, decorate_id, pic_path);
    QZ_LOG(LogLevel::Info, QStringLiteral("already DecorateItemsWindow::OnMouseReleaseEvent"));
}

void DecorateItemsWindow::OnHideWnd()
{
    hide();
}

void DecorateItemsWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->pos();
        if (at.y() >= 0 && at.y() < m_titleHeight && at.x() >= 0 &&
            at.x() < width() - m_closeButton->width()) {
            m_dragging = true;
            m_pressPoint = event->globalPos();
            m_startPosition = frameGeometry().topLeft();
        }
    }
    ScaledImageWidget::mousePressEvent(event);
}

void DecorateItemsWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(m_startPosition + (event->globalPos() - m_pressPoint));
    }
    ScaledImageWidget::mouseMoveEvent(event);
}

void DecorateItemsWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
    ScaledImageWidget::mouseReleaseEvent(event);
}

void DecorateItemsWindow::FollowAnchor()
{
    if (!m_anchor || !isVisible()) {
        return;
    }
    const QPoint corner = m_anchor->mapToGlobal(m_anchor->geometry().topLeft());
    move(corner.x() + m_anchor->width() - width(), corner.y() + m_anchor->height());
}

bool DecorateItemsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_nativeParent && event->type() == QEvent::Move) {
        FollowAnchor();
    }
    return ScaledImageWidget::eventFilter(watched, event);
}

void DecorateItemsWindow::showEvent(QShowEvent* event)
{
    if (m_view) {
        if (const auto* model = qobject_cast<ModelVideoDecorate*>(m_view->GetRoomModel())) {
            const std::vector<BeautifyDataGroup>& groups = model->GetDecorateDataGroupVec();
            for (size_t i = 0; i < groups.size() && static_cast<int>(i) < m_groupSlots.size(); ++i) {
                auto& slot = m_groupSlots[static_cast<int>(i)];
                if (slot.first == nullptr) {
                    slot.first = MakeTitle();
                }
                slot.first->setText(GroupName(groups[i]));
                const std::vector<BeautifyDataItem>& items = groups[i].items;
                for (size_t j = 0; j < items.size() && static_cast<int>(j) < slot.second.size(); ++j) {
                    DecorateItemLabel* tile = slot.second[static_cast<int>(j)];
                    tile->SetDecorateId(items[j].id);
                    tile->SetIconPath(items[j].cover_path);
                    tile->SetPicPath(items[j].cover_path);
                }
            }
        }
    }
    ScaledImageWidget::showEvent(event);
}
