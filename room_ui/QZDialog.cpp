/*
 * Builds two frameless, window-modal dialog shells around a content widget that the caller
 * supplies and keeps owning. Each constructor lays out a title row and a centre frame;
 * SetCenterWidget puts the content into that frame, and the destructor takes it out again before
 * Qt deletes the child widgets. A click on the close button does not close anything by itself: it
 * runs the stored callback, which decides what happens. QZDialog can also fall back to a callback
 * that ends a waiting loop, while QZDialogCef has a bottom row with two more buttons.
 */
#include "QZDialog.h"

#include "utils/Tools.h"
#include "widgets/RoomBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QString ThemeSheet()
{
    QString sheet;
    Tools::ReadFile(QStringLiteral(":/qss/res/qss/theme.qss"), sheet);
    return sheet;
}

// Hands the content back to its creator: it must outlive the frame.
void Detach(QVBoxLayout* layout, QPointer<QWidget>& center)
{
    // The pointer is null if the creator has already deleted the content. Otherwise removeWidget
    // only ends the layout's hold on it; clearing the parent is what keeps the frame from deleting
    // it as a child.
    if (center) {
        layout->removeWidget(center);
        center->setParent(nullptr);
    }
}

} // namespace

QZDialog::QZDialog(bool translucent, QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    MakeWindowModal(this);
    if (translucent) {
        setMouseTracking(true);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(tr("QZDialog"));
    setStyleSheet(ThemeSheet());

    setWindowTitle(QStringLiteral("Form"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("m_pQZDialogFrame1"));
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(0);
    inner->setContentsMargins(2, 2, 2, 2);
    inner->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    m_titleFrame = new QFrame(frame);
    m_titleFrame->setObjectName(QStringLiteral("m_pFrameTitle"));
    m_titleFrame->setMaximumHeight(40);
    auto* titleRow = new QHBoxLayout(m_titleFrame);
    titleRow->setObjectName(QStringLiteral("horizontalLayout"));
    // Equal expanding spacers on both sides of the label keep the title centred at any width.
    titleRow->addItem(new QSpacerItem(126, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_title = new QLabel(m_titleFrame);
    m_title->setObjectName(QStringLiteral("m_pLabelQZDialogTitle"));
    titleRow->addWidget(m_title);
    titleRow->addItem(new QSpacerItem(126, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inner->addWidget(m_titleFrame);
    auto* center = new QFrame(frame);
    center->setObjectName(QStringLiteral("m_pFrameCenter"));
    center->setFrameShape(QFrame::StyledPanel);
    center->setFrameShadow(QFrame::Raised);
    m_centerLayout = new QVBoxLayout(center);
    m_centerLayout->setObjectName(QStringLiteral("m_pCenterLayout"));
    inner->addWidget(center);
    setMinimumSize(400, 270);

    // The button belongs to no layout, so resizeEvent has to place it. Being created after the
    // frame, it is stacked above it and stays clickable where the two overlap.
    m_close = new QPushButton(this);
    m_close->setFixedSize(33, 33);
    m_close->setObjectName(tr("m_pBtnQZDialogClose"));
    connect(m_close, &QPushButton::clicked, this, &QZDialog::OnCloseClicked);
}

QZDialog::~QZDialog()
{
    // This must happen here: the base destructor, which runs next, deletes the whole child tree.
    Detach(m_centerLayout, m_center);
}

void QZDialog::OnCloseClicked()
{
    // A close request takes precedence; the loop callback is used only when no request is set.
    if (m_closeRequest) {
        // The request may close and delete the content's template; keep
        // the callable alive on the stack while it runs.
        const std::function<bool()> request = m_closeRequest;
        // The request may delete this dialog, so the member is touched afterwards only if the
        // guard still holds. A request that returns false stays set, and the next click asks
        // again.
        const QPointer<QZDialog> self(this);
        if (request() && self) {
            m_closeRequest = nullptr;
        }
    } else if (m_loopQuit) {
        // Taken out of the member first, so it runs at most once, and nothing of the dialog is
        // used after the call.
        const std::function<void()> quit = m_loopQuit;
        m_loopQuit = nullptr;
        quit();
    }
}

void QZDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 22 pixels from the top and right edges: at a width of 400 its x is 400 - 33
    // - 22 = 345.
    m_close->move(width() - m_close->width() - 22, 22);
}

void QZDialog::SetDialogTitle(QString title)
{
    if (title.isEmpty()) {
        m_titleFrame->hide();
    } else {
        m_title->setText(title);
    }
}

void QZDialog::SetCenterWidget(QWidget* widget)
{
    // Adding to the layout makes the centre frame the widget's parent, which is why the destructor
    // has to detach it. Call this once per dialog, as only the latest widget is remembered for
    // that.
    m_centerLayout->addWidget(widget);
    m_center = widget;
    adjustSize();
}

void QZDialog::HideCloseButton()
{
    m_close->hide();
}

QZDialogCef::QZDialogCef(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    MakeWindowModal(this);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(tr("QZDialogCef"));
    setStyleSheet(ThemeSheet());

    setWindowTitle(QStringLiteral("Form"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    // The top margin stays as the style gives it; the other three are fixed at 9.
    const QMargins margins = outer->contentsMargins();
    outer->setContentsMargins(9, margins.top(), 9, 9);
    m_titleFrame = new QFrame(this);
    m_titleFrame->setObjectName(QStringLiteral("frame"));
    m_titleFrame->setMaximumHeight(40);
    m_titleFrame->setFrameShape(QFrame::StyledPanel);
    m_titleFrame->setFrameShadow(QFrame::Raised);
    auto* titleRow = new QHBoxLayout(m_titleFrame);
    titleRow->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins rowMargins = titleRow->contentsMargins();
    titleRow->setContentsMargins(0, rowMargins.top(), 0, rowMargins.bottom());
    // The single expanding spacer pushes the close button to the right end of the row.
    titleRow->addItem(new QSpacerItem(287, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new QPushButton(m_titleFrame);
    close->setObjectName(QStringLiteral("m_pBtnCloseQZDialogCef"));
    close->setFixedSize(24, 24);
    titleRow->addWidget(close);
    outer->addWidget(m_titleFrame);

    auto* center = new QFrame(this);
    center->setObjectName(QStringLiteral("frame_2"));
    center->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    center->setFrameShape(QFrame::StyledPanel);
    center->setFrameShadow(QFrame::Raised);
    m_centerLayout = new QVBoxLayout(center);
    m_centerLayout->setObjectName(QStringLiteral("m_pCenterLayout"));
    const QMargins centerMargins = m_centerLayout->contentsMargins();
    m_centerLayout->setContentsMargins(20, centerMargins.top(), 20, centerMargins.bottom());
    outer->addWidget(center);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("frame_3"));
    bottom->setMaximumHeight(40);
    bottom->setFrameShape(QFrame::StyledPanel);
    bottom->setFrameShadow(QFrame::Raised);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addItem(new QSpacerItem(116, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* left = new QPushButton(bottom);
    left->setObjectName(QStringLiteral("m_pBtnLeftQZDialogCef"));
    left->setFlat(true);
    buttons->addWidget(left);
    auto* right = new QPushButton(bottom);
    right->setObjectName(QStringLiteral("m_pBtnRightQZDialogCef"));
    right->setFlat(true);
    buttons->addWidget(right);
    // Together with the spacer before the left button, this keeps the pair centred.
    buttons->addItem(new QSpacerItem(116, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addWidget(bottom);

    connect(close, &QPushButton::clicked, this, &QZDialogCef::OnCloseClicked);
    connect(right, &QPushButton::clicked, this, &QZDialogCef::OnRightClicked);
    connect(left, &QPushButton::clicked, this, &QZDialogCef::OnLeftClicked);
}

QZDialogCef::~QZDialogCef()
{
    Detach(m_centerLayout, m_center);
}

void QZDialogCef::SetDialogTitle(QString title)
{
    m_titleText = title;
    if (!m_title) {
        // The label is a child of the title frame but not in its row layout, so its position comes
        // from resizeEvent.
        m_title = new QLabel(m_titleText, m_titleFrame);
    }
}

void QZDialogCef::SetCenterWidget(QWidget* widget)
{
    m_centerLayout->addWidget(widget);
    m_center = widget;
}

void QZDialogCef::resizeEvent(QResizeEvent*)
{
    // No label exists until a title has been set. Half the leftover space goes on each side: a 100
    // pixel label in a 382 pixel frame starts at x = 141.
    if (m_title) {
        m_title->move(static_cast<int>((m_titleFrame->width() - m_title->width()) * 0.5),
                      static_cast<int>((m_titleFrame->height() - m_title->height()) * 0.5));
    }
}

void QZDialogCef::OnCloseClicked()
{
    if (m_closeRequest) {
        // The local copy keeps the callable alive if the call deletes the dialog. The returned
        // value is not used, and the request stays set for later clicks.
        const std::function<bool()> request = m_closeRequest;
        request();
    }
}

void QZDialogCef::OnRightClicked() {}

void QZDialogCef::OnLeftClicked() {}
