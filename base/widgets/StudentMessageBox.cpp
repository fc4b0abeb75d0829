/*
 * Builds the student message boxes: a translucent mask over the parent, a picture-framed box
 * centred on it, and optional buttons and header picture. The IStudentMessageBox factories put the
 * parts together in a fixed order, because the buttons depend on the reverse flag and the header
 * on the box position. A click ends in closing the mask, which is the box's parent. The plain
 * message box reports through a callback and deletes itself, while the modal factories wait in
 * RunRoomDialog and delete the mask afterwards. Notices use a small window of their own without a
 * mask.
 */
#include "widgets/StudentMessageBox.h"

#include "widgets/ImageColorButton.h"
#include "widgets/RoomBox.h"
#include "widgets/WidgetEnv.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Alpha 100 of 255: what lies below shows through, which also needs the translucent background set
// in SetUpMask.
const QColor kMaskColor(0, 0, 0, 100);
// Left, top, right and bottom margins of the box picture, in the order ScaledImageWidget takes
// them.
const int kBoxMargins[4] = {55, 38, 55, 38};

QString StudentPicture(const char* name)
{
    return WidgetEnv::ImagePath(QStringLiteral("/messagebox/student/") + QLatin1String(name));
}

// Sized in pixels rather than points, so the text keeps its proportion to the box, which is laid
// out in fixed pixels.
QFont YaHeiPixels(int pixels)
{
    QFont font("Microsoft YaHei");
    font.setPixelSize(pixels);
    return font;
}

// The mask is a window of its own even when it has a parent, so the parent's corner must be turned
// into screen coordinates. Without a parent the mask takes the size of the primary screen's
// available area.
void SetUpMask(QWidget* mask, QWidget* parent)
{
    mask->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    mask->setAttribute(Qt::WA_TranslucentBackground);
    if (parent != nullptr) {
        mask->setGeometry(QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size()));
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
        mask->setGeometry(0, 0, area.width(), area.height());
    }
}

// Reads the mask's size, so SetUpMask has to run first. A box 500 wide on a mask 1920 wide starts
// at (1920 - 500) / 2 = 710.
void PlaceBox(QWidget* box, QWidget* mask, int width, int height)
{
    box->setGeometry((mask->width() - width) / 2, (mask->height() - height) / 2, width, height);
}

ImageColorButton* MakePictureButton(QWidget* parent, const QString& picture, const QColor& textColor,
                                    const QString& caption)
{
    auto* button = new ImageColorButton(parent);
    button->setFixedSize(180, 53);
    button->setText(caption);
    button->SetButtomImage(picture, false, false, false);
    button->SetTextColor(Qt::AlignCenter, textColor, false, Qt::black, false, Qt::black, false, Qt::black);
    button->SetTextFont(YaHeiPixels(19));
    return button;
}

// Sits in the top right corner, or top left when reversed: in a box 500 wide it starts at x 456 or
// 0.
ImageColorButton* MakeCloseButton(QWidget* box, int boxWidth, bool reverse)
{
    auto* button = new ImageColorButton(box);
    button->setObjectName("studentCloseButton");
    button->setFixedSize(44, 44);
    button->SetButtomImage(StudentPicture("close.png"), false, false, false);
    button->move(reverse ? 0 : boxWidth - 44, 0);
    return button;
}

void AddHeaderPicture(QWidget* mask, QWidget* box, int headerType)
{
    const char* name = headerType == 1 ? "toko1.png" : headerType == 2 ? "toko2.png" : nullptr;
    if (name == nullptr) {
        return;
    }
    // A child of the mask, not of the box, because it lies wholly above the box and a child is
    // clipped to its parent. Its bottom edge meets the box's top edge, so the box must be placed
    // before this is called.
    auto* header = new BackgroundImageFrame(StudentPicture(name), mask);
    header->setObjectName("studentHeaderPicture");
    header->setGeometry((mask->width() - 320) / 2, box->y() - 105, 320, 105);
}

} // namespace

// --- factories ---

void IStudentMessageBox::CreateStudentMessageBox(bool showClose, QString leftCaption, QString rightCaption,
                                                 QString title, QString text, int id,
                                                 FinishedCallback callback, int headerType, QWidget* parent,
                                                 int textAlignment, int width, int height)
{
    auto* mask = new BackgroundColorFrame(kMaskColor, parent);
    mask->setObjectName("StudentMessageMask");
    SetUpMask(mask, parent);
    // Closing the mask deletes it together with the box and the header, so nothing here has to
    // keep a pointer to them.
    mask->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new StudentMessageBox(id, title, text, textAlignment, width, height, mask);
    PlaceBox(box, mask, width, height);
    // Must come before BuildButtons and BuildCloseButton, which read the flag once while placing
    // the buttons.
    box->SetReverse(WidgetEnv::IsReverse());
    if (callback) {
        // The box is the context object, so the connection ends with it. Being direct, the
        // callback runs before Finish closes the mask.
        QObject::connect(box, &StudentMessageBox::FinishedMessageSignal, box, callback, Qt::DirectConnection);
    }
    box->BuildButtons(leftCaption, rightCaption);
    if (showClose) {
        box->BuildCloseButton();
    }
    AddHeaderPicture(mask, box, headerType);
    mask->show();
}

int IStudentMessageBox::CreateModleStudentMessageBox(bool showClose, QString leftCaption,
                                                     QString rightCaption, QString title, QString text,
                                                     int headerType, QWidget* parent, int textAlignment,
                                                     int width, int height)
{
    // Both may go with the parent while the loop runs.
    QPointer<MarkMessageDialog> mask(new MarkMessageDialog(kMaskColor, parent));
    mask->setObjectName("StudentMessageMask");
    SetUpMask(mask, parent);
    QPointer<StudentMessageBox> box(
        new StudentMessageBox(0, title, text, textAlignment, width, height, mask));
    PlaceBox(box, mask, width, height);
    box->SetReverse(WidgetEnv::IsReverse());
    box->BuildButtons(leftCaption, rightCaption);
    if (showClose) {
        box->BuildCloseButton();
    }
    AddHeaderPicture(mask, box, headerType);
    RunRoomDialog(nullptr, mask);
    // Gives 1 for the left button, 2 for the right and 0 for the close button. A box that went
    // away with its parent also gives 0.
    const int result = box.isNull() ? 0 : box->GetResult();
    // The guarded pointer is null if the parent has already deleted the mask, which prevents a
    // second delete.
    if (!mask.isNull()) {
        delete mask.data();
    }
    return result;
}

void IStudentMessageBox::CreateUpdateTipMessageBox(bool showClose, bool abroad, bool showUpgrade,
                                                   QString text, QString secondText, QWidget* parent,
                                                   int width, int height)
{
    QPointer<MarkMessageDialog> mask(new MarkMessageDialog(kMaskColor, parent));
    mask->setObjectName("StudentMessageMask");
    SetUpMask(mask, parent);
    auto* box = new UpdateTipMessageBox(text, secondText, width, height, mask);
    PlaceBox(box, mask, width, height);
    box->SetReverse(WidgetEnv::IsReverse());
    if (showClose) {
        box->BuildCloseButton();
    }
    box->SetLogo(QPixmap(StudentPicture(abroad ? "abroad_logo.png" : "home_logo.png")));
    if (showUpgrade) {
        box->BuildUpgradeButton(QStringLiteral("去升级"));
    }
    RunRoomDialog(nullptr, mask);
    if (!mask.isNull()) {
        delete mask.data();
    }
}

void IStudentMessageBox::CreateNoticeMessageBox(const QString& title, const QString& text, QWidget* parent,
                                                int centred)
{
    auto* holder = new QWidget(parent);
    holder->setObjectName("NoticeMessageHolder");
    holder->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    holder->setAttribute(Qt::WA_DeleteOnClose);
    holder->resize(320, 240);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const int W = area.width();
    const int H = area.height();
    if (centred != 0) {
        // With an available area of 1920 by 1040 a centred notice goes to (800, 400), any other to
        // (1600, 800).
        holder->move(static_cast<int>((W - 320) * 0.5), static_cast<int>((H - 240) * 0.5));
    } else {
        holder->move(W - 320, H - 240);
    }
    // Not stored: the holder owns it and deletes it, along with the widgets it builds, when the
    // window closes.
    new NoticeMessageBox(title, text, 320, 240, holder);
    holder->show();
}

// --- mask dialog ---

MarkMessageDialog::MarkMessageDialog(const QColor& color, QWidget* parent)
    : BackgroundColorDialog(color, parent), m_parent(parent)
{
    if (parent != nullptr) {
        // A window does not follow its parent by itself, so the mask watches the parent's events
        // to stay on top of it.
        parent->installEventFilter(this);
    }
}

bool MarkMessageDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The guarded pointer keeps a deleted parent from being used. The event still goes to the base
    // class and is not consumed here.
    if (!m_parent.isNull() && watched == m_parent.data() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        setGeometry(QRect(m_parent->mapToGlobal(QPoint(0, 0)), m_parent->size()));
    }
    return BackgroundColorDialog::eventFilter(watched, event);
}

// --- student box ---

StudentMessageBox::StudentMessageBox(int id, const QString& title, const QString& text, int textAlignment,
                                     int width, int height, QWidget* mask)
    : ScaledImageWidget(StudentPicture("bk.png"), kBoxMargins[0], kBoxMargins[1], kBoxMargins[2],
                        kBoxMargins[3], mask),
      m_id(id), m_title(title), m_text(text), m_width(width), m_height(height), m_textAlignment(textAlignment)
{
    setObjectName("StudentMessageBox");
}

// Uses m_width, m_height and m_reverse as they stand at the call. With both captions empty no row
// is made at all.
void StudentMessageBox::BuildButtons(const QString& leftCaption, const QString& rightCaption)
{
    if (leftCaption.isEmpty() && rightCaption.isEmpty()) {
        return;
    }
    auto* row = new QWidget(this);
    row->setObjectName("studentButtonRow");
    row->setGeometry(0, m_height - 99, m_width, 54);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(58);
    layout->setContentsMargins(0, 0, 0, 0);

    ImageColorButton* left =
        MakePictureButton(row, StudentPicture("button_left.png"), QColor(30, 30, 30), leftCaption);
    left->setObjectName("studentLeftButton");
    connect(left, &QPushButton::clicked, this, &StudentMessageBox::OnClickLeftButton);
    ImageColorButton* right =
        MakePictureButton(row, StudentPicture("button_right.png"), QColor(136, 85, 40), rightCaption);
    right->setObjectName("studentRightButton");
    connect(right, &QPushButton::clicked, this, &StudentMessageBox::OnClickRightButton);
    // A button without a caption is hidden and takes no room in the layout, so the two stretching
    // spacers centre the one that is left.
    left->setVisible(!leftCaption.isEmpty());
    right->setVisible(!rightCaption.isEmpty());

    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Reversing swaps the places only. The left button still reports 1 and the right one 2,
    // wherever they stand.
    layout->addWidget(m_reverse ? right : left);
    layout->addWidget(m_reverse ? left : right);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void StudentMessageBox::BuildCloseButton()
{
    ImageColorButton* close = MakeCloseButton(this, m_width, m_reverse);
    connect(close, &QPushButton::clicked, this, &StudentMessageBox::OnClickClose);
}

void StudentMessageBox::paintEvent(QPaintEvent* event)
{
    ScaledImageWidget::paintEvent(event);
    QPainter painter(this);
    QFont font = YaHeiPixels(18);
    // Leaves 69 pixels free on each side: for a width of 500 the column is 362 wide and x is 69.
    const int column = m_width - 138;
    const int x = (m_width - column) / 2;
    int y = 10;
    if (!m_title.isEmpty()) {
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(QRect(x, y, column, 78), Qt::AlignCenter, m_title);
        y += 78;
    }
    if (!m_text.isEmpty()) {
        font.setBold(false);
        painter.setFont(font);
        painter.setPen(QColor(102, 102, 102));
        // The text always ends at m_height - 105, six pixels above the button row at m_height -
        // 99. In a box 300 high with a title, y is 88 and the text gets 300 - 105 - 88 = 107
        // pixels; without a title it starts at 10 and gets 185.
        painter.drawText(QRect(x, y, column, m_height - 105 - y), m_textAlignment | Qt::TextWordWrap, m_text);
    }
}

void StudentMessageBox::OnClickClose()
{
    Finish(0);
}

void StudentMessageBox::OnClickLeftButton()
{
    Finish(1);
}

void StudentMessageBox::OnClickRightButton()
{
    Finish(2);
}

void StudentMessageBox::Finish(int button)
{
    // Stored before the signal, so a slot that asks GetResult already gets this answer.
    m_result = button;
    // The callback runs inside the emit and may take the parent (and us) away.
    QPointer<StudentMessageBox> self(this);
    emit FinishedMessageSignal(m_id, button);
    // After the callback even parentWidget() may only be called if this box still exists.
    if (self.isNull()) {
        return;
    }
    if (QWidget* mask = parentWidget()) {
        mask->close();
    }
}

// --- update tip ---

UpdateTipMessageBox::UpdateTipMessageBox(const QString& text, const QString& secondText, int width,
                                         int height, QWidget* mask)
    : ScaledImageWidget(StudentPicture("bk.png"), kBoxMargins[0], kBoxMargins[1], kBoxMargins[2],
                        kBoxMargins[3], mask),
      m_text(text), m_secondText(secondText), m_width(width), m_height(height)
{
    setObjectName("UpdateTipMessageBox");
}

void UpdateTipMessageBox::BuildCloseButton()
{
    ImageColorButton* close = MakeCloseButton(this, m_width, m_reverse);
    connect(close, &QPushButton::clicked, this, &UpdateTipMessageBox::OnClickClose);
}

void UpdateTipMessageBox::BuildUpgradeButton(const QString& caption)
{
    if (caption.isEmpty()) {
        return;
    }
    auto* row = new QWidget(this);
    row->setObjectName("updateButtonRow");
    row->setGeometry(0, m_height - 80, m_width, 54);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(58);
    layout->setContentsMargins(0, 0, 0, 0);
    ImageColorButton* upgrade =
        MakePictureButton(row, StudentPicture("button_right.png"), QColor(136, 85, 40), caption);
    upgrade->setObjectName("updateUpgradeButton");
    connect(upgrade, &QPushButton::clicked, this, &UpdateTipMessageBox::OnClickRightButton);
    layout->addWidget(upgrade);
}

void UpdateTipMessageBox::paintEvent(QPaintEvent* event)
{
    ScaledImageWidget::paintEvent(event);
    QPainter painter(this);
    const int column = m_width - 138;
    int y = 10;
    if (!m_logo.isNull()) {
        // The scaled logo replaces the stored one, so later paints find it at its final size. The
        // aspect ratio is kept: 144 by 72 becomes 72 by 36, and the line below centres the actual
        // width.
        m_logo = m_logo.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        y += 60;
        painter.drawPixmap(static_cast<int>((m_width - m_logo.width()) * 0.5), y, m_logo);
        y += 68;
    }
    if (!m_text.isEmpty()) {
        painter.setFont(YaHeiPixels(18));
        painter.setPen(QColor(102, 102, 102));
        // With a logo, y has gone from 10 to 70 for the picture and on to 138 for the text.
        // Without one, the text starts at 10.
        painter.drawText(QRect((m_width - column) / 2, y, column, 78), Qt::AlignCenter, m_text);
    }
}

void UpdateTipMessageBox::OnClickClose()
{
    if (QWidget* mask = parentWidget()) {
        mask->close();
    }
}

void UpdateTipMessageBox::OnClickLeftButton()
{
    OnClickClose();
}

void UpdateTipMessageBox::OnClickRightButton()
{
    OnClickClose();
}

// --- notice window ---

NoticeMessageBox::NoticeMessageBox(const QString& title, const QString& text, int width, int height,
                                   QWidget* holder)
    : QWidget(holder)
{
    setObjectName("NoticeMessageBox");
    // Only a builder: it never shows itself.
    hide();

    auto* caption = new QWidget(holder);
    caption->setObjectName("caption_widget");
    caption->setAttribute(Qt::WA_StyledBackground);
    caption->setGeometry(0, 0, width, 40);
    // The selector names this one widget, so the background and border do not spread to the label
    // and the button inside it.
    caption->setStyleSheet("QWidget#caption_widget{background-color: rgb(251,132,39);border-bottom:1px solid "
                           "rgba(227, 227, 227, 1)}");
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(4, 4, 10, 4);
    if (!title.isEmpty()) {
        auto* titleLabel = new QLabel(caption);
        titleLabel->setObjectName("title_label");
        titleLabel->setStyleSheet("QLabel#title_label{font-size:18px;text-align:center;font-family:Microsoft "
                                  "YaHei;color:rgb(255,255,255);}");
        titleLabel->setText(title);
        titleLabel->setAlignment(Qt::AlignCenter);
        captionLayout->addWidget(titleLabel);
    }
    // Takes up the free width and so keeps the close button at the right end, even when there is
    // no title label.
    captionLayout->addItem(new QSpacerItem(200, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new ImageColorButton(caption);
    close->setObjectName("noticeCloseButton");
    close->setFixedSize(24, 24);
    const QRectF cell(0, 0, 24, 24);
    close->SetButtomImage(WidgetEnv::ImagePath("/room/caption/notice_close.png"), cell, true, cell, true,
                          cell, false, QRectF());
    // Closes the holder, not just the caption; the holder is set to delete itself on close, so the
    // whole notice goes.
    connect(close, &QPushButton::clicked, holder, &QWidget::close);
    captionLayout->addWidget(close);

    m_content = new QWidget(holder);
    m_content->setObjectName("noticeContent");
    // Starts below the caption bar, which is 40 high: a notice 240 high leaves 200 for the text.
    m_content->setGeometry(0, 40, width, height - 40);
    auto* contentLayout = new QVBoxLayout(m_content);
    if (!text.isEmpty()) {
        auto* label = new QLabel(m_content);
        label->setObjectName("noticeText");
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        // Notices carry server and user texts (names, push texts): never markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        contentLayout->addWidget(label);
    }
}
