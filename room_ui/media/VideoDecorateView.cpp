/*
 * Gives the teacher a sticker button in the room's middle bar and opens the window of stickers
 * from it. InitView must run first: it finds the bar's container, makes the button where it is
 * shown and sets m_made, without which ItemsWindow answers null. The groups of stickers stay in
 * the model, and the window is filled from there both when it is made and when ItemsLayout signals
 * a change. Releases of the mouse on an item go from the window through this view to the model.
 */
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/DecorateItemsWindow.h"
#include "room_ui/RoomContext.h"
#include "room_ui/VideoDecorate.h"
#include "widgets/PictureCheck.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr int kButtonWidth = 85;
constexpr int kButtonHeight = 28;
constexpr int kIconSize = 24;
// The room type's bit of rooms that offer stickers.
constexpr int kStickerRoomBit = 2;
// The engine kind that hands out the video data the decorations draw on.
constexpr int kVideoDataEngine = 8;

} // namespace

ViewVideoDecorate::ViewVideoDecorate(const RoomContext* context) : RoomViewDelegate(context) {}

ViewVideoDecorate::~ViewVideoDecorate()
{
    // deleteLater leaves the window alive until the event loop runs again, so its signals are
    // blocked first and no item release can arrive from it in between.
    if (m_window) {
        m_window->blockSignals(true);
        m_window->deleteLater();
    }
}

DecorateItemsWindow* ViewVideoDecorate::ItemsWindow()
{
    // Made on its first showing: most rooms never open it.
    if (!m_window && m_made) {
        m_window = new DecorateItemsWindow(RoomWindowParent(), m_button);
        m_window->SetViewDelegate(this);
        connect(m_window.data(), &DecorateItemsWindow::sigDecorateItemMouseRelease, this,
                &ViewVideoDecorate::slotDecorateItemMouseRelease);
        // slotItemsLayout drops its notice while there is no window, so groups the model received
        // earlier have to be laid out here, or the window would open empty.
        ModelVideoDecorate* model = Model();
        if (model != nullptr && !model->GetDecorateDataGroupVec().empty()) {
            m_window->LayoutGroups(model->GetDecorateDataGroupVec());
        }
    }
    return m_window.data();
}

ModelVideoDecorate* ViewVideoDecorate::Model() const
{
    return qobject_cast<ModelVideoDecorate*>(GetRoomModel());
}

void ViewVideoDecorate::InitView()
{
    m_container = FindRoomChildWidget(QStringLiteral("room_mid_widget_container_decorate"));
    const IQZCourse* course = GetCourse();
    // With a course, the bit decides: type 6 has it (6 & 2 = 2), type 5 does not (5 & 2 = 0).
    // Without a course the room counts as allowed and the teacher check alone decides.
    const bool allowed = course == nullptr || (course->GetRoomType() & kStickerRoomBit) != 0;
    const bool shown = allowed && IsTeacher();
    if (m_container != nullptr) {
        m_container->setFixedSize(kButtonWidth, kButtonHeight);
    }
    // The button is made only where the room shows its place: elsewhere it
    // was built, styled by a sheet of its own and polished hidden.
    if (m_container != nullptr && shown) {
        auto* layout = new QHBoxLayout(m_container);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        m_button = new QPushButton(m_container);
        m_button->setFixedSize(kButtonWidth, kButtonHeight);
        m_button->setObjectName(QStringLiteral("btnDecorate"));
        m_button->setIcon(picturecheck::Icon(
            QStringLiteral(":/videoDecorate/res/image/videoDecorate/beautify_button.svg")));
        m_button->setIconSize(QSize(kIconSize, kIconSize));
        m_button->setText(tr("#TIP_STICKER"));
        m_button->setFlat(true);
        m_button->setStyleSheet(tr(
            "QPushButton{border:0px solid rgb(214,154,133);border-radius:14px;background:rgb(255,251,239); "
            "color:rgb(136,84,17); }QPushButton:hover{background:rgb(255,243,188); }"));
        layout->addWidget(m_button);
        m_container->hide();
        // Hidden explicitly, the button stays hidden when its container is shown below. It still
        // exists, so code that tests m_button for null treats it as present.
        if (GetRoomContext() != nullptr && GetCourseStyle() == COURSE_STYLE_1V1) {
            m_button->hide();
        }
        connect(m_button, &QPushButton::clicked, this, &ViewVideoDecorate::slotShowDecorateItems);
    }
    if (m_container != nullptr) {
        connect(this, &ViewVideoDecorate::signalItemsLayout, this, &ViewVideoDecorate::slotItemsLayout,
                Qt::UniqueConnection);
    }
    // Set even where no button was made, because a tile can ask for the window in those rooms too.
    m_made = true;
    if (m_container != nullptr) {
        m_container->setVisible(shown);
    }
}

// The groups passed in are not used: the slot reads them afresh from the model, so the model must
// hold the new groups before this is called.
bool ViewVideoDecorate::ItemsLayout(std::vector<BeautifyDataGroup>&)
{
    emit signalItemsLayout();
    return true;
}

void ViewVideoDecorate::slotItemsLayout()
{
    ModelVideoDecorate* model = Model();
    if (model != nullptr && m_window) {
        m_window->LayoutGroups(model->GetDecorateDataGroupVec());
    }
}

// Lines up the right edges and puts the window directly under the button. A button 85 by 28 at
// (900, 40) and a window 300 wide give x = 900 + 85 - 300 = 685 and y = 68.
QPoint ViewVideoDecorate::BelowButton(const QPoint& buttonGlobal, const QSize& button, const QSize& window)
{
    return QPoint(buttonGlobal.x() + button.width() - window.width(), buttonGlobal.y() + button.height());
}

void ViewVideoDecorate::slotShowDecorateItems()
{
    if (ItemsWindow() == nullptr) {
        return;
    }
    // A tile's sticker button opens it too, also where the room's own
    // button has no place (and so was never made): the room's middle then.
    QPoint position = m_window->pos();
    if (m_button != nullptr) {
        position = BelowButton(m_button->mapToGlobal(m_button->geometry().topLeft()), m_button->size(),
                               m_window->size());
    }
    const QWidget* room = GetRoomWidget();
    // Centring replaces the place under the button: a room at (100, 50) of 1200 by 800 and a
    // window of 400 by 300 give (500, 300).
    if ((GetCourseStyle() == COURSE_STYLE_1V1 || m_button == nullptr) && room != nullptr) {
        const QRect area = room->geometry();
        position = QPoint(static_cast<int>(area.x() + (area.width() - m_window->width()) * 0.5),
                          static_cast<int>(area.y() + (area.height() - m_window->height()) * 0.5));
    }
    m_window->move(position);
    m_window->raise();
    m_window->show();
}

void ViewVideoDecorate::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    if (m_button != nullptr) {
        m_button->setEnabled(false);
    }
}

void ViewVideoDecorate::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType type, unsigned long)
{
    if (m_button != nullptr) {
        // This undoes the disabling in OnAVSDKSwitching, but only for the one engine kind; after a
        // switch to another kind the button stays grey.
        m_button->setEnabled(static_cast<int>(type) == kVideoDataEngine);
    }
    if (ModelVideoDecorate* model = Model()) {
        model->ClearAllUserVideoDecorate();
    }
}

void ViewVideoDecorate::slotDecorateItemMouseRelease(QMouseEvent* event, qint64 itemId, QString picture)
{
    if (ModelVideoDecorate* model = Model()) {
        model->DecorateItemMouseReleaseNotify(event, itemId, picture);
    }
}
