/*
 * Builds a frameless dialog whose panel offers two picture check boxes as one exclusive choice,
 * plus a confirm and a close button. SetCurSex presets the choice, and the two click slots write
 * both boxes so that one is checked and the other is not. Confirming emits the text of the choice
 * and then closes; the close button closes without an answer. Layouts place the title and the
 * boxes, while both buttons get their geometry in showEvent, from the fixed panel size.
 */
#include "SexSelection.h"

#include "config/IniManager.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QString Image(const QString& path)
{
    return IniManager::GetImageResFolderPath() + path;
}

QSpacerItem* Spacer()
{
    return new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

SexSelection::SexSelection(QWidget* parent)
    : ScaledImageWidget(Image(QStringLiteral("/mycenter/maskimage.png")), 1, 1, 1, 1, parent)
{
    setObjectName(QStringLiteral("SexSelection"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing deletes the dialog, so owners must take the answer from the signal and keep no plain
    // pointer past close().
    setAttribute(Qt::WA_DeleteOnClose);
    m_panel = new ScaledImageWidget(Image(QStringLiteral("/caption/sysconfig/system_configuration_bg.png")),
                                    60, 150, 60, 150, this);
    m_panel->setFixedSize(590, 320);
    auto* frame = new QHBoxLayout(this);
    frame->addItem(Spacer());
    frame->addWidget(m_panel);
    frame->addItem(Spacer());

    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setBold(false);
    font.setPixelSize(16);
    auto* title = new QLabel(tr("#SEX_SELECTION"), m_panel);
    title->setStyleSheet(QStringLiteral("color:#1E1E1E;font-size:22px;font-family:Microsoft YaHei;"));
    title->adjustSize();
    auto makeBox = [this, &font](const QString& unchecked, const QString& checked, const QString& text) {
        auto* box = new ImageCheckBox(m_panel);
        box->setFixedSize(230, 73);
        box->setFont(font);
        const QColor grey(0x66, 0x66, 0x66);
        box->SetTextColor(Qt::AlignCenter, grey, true, grey, true, grey, true, grey);
        box->SetNormalImage(Image(unchecked), false, false, false);
        box->SetCheckedImage(Image(checked), false, false, false);
        box->setText(text);
        return box;
    };
    m_boy = makeBox(QStringLiteral("/mycenter/boy_unselect_on.png"),
                    QStringLiteral("/mycenter/boy_select_on.png"), tr("#BOY_TEXT"));
    m_girl = makeBox(QStringLiteral("/mycenter/girl_unselect_on.png"),
                     QStringLiteral("/mycenter/girl_select_on.png"), tr("#GIRL_TEXT"));
    connect(m_boy, &QCheckBox::clicked, this, &SexSelection::SlotBoyBtnClicked);
    connect(m_girl, &QCheckBox::clicked, this, &SexSelection::SlotGirlBtnClicked);

    m_close = new ImageColorButton(m_panel);
    m_close->SetButtomImage(Image(QStringLiteral("/mycenter/close_btn.png")), false, false, false);
    connect(m_close, &QPushButton::clicked, this, &SexSelection::SlotCloseBtnClicked);
    m_certain = new ImageAutoZoomButton(Image(QStringLiteral("/mycenter/certain_btn.png")), 300, m_panel);
    m_certain->SetTextInfo(font, QColor(136, 85, 40), QRectF(0, 0, 1, 1));
    m_certain->setText(tr("#CERTAIN_TEXT"));
    connect(m_certain, &QPushButton::clicked, this, &SexSelection::SlotCertainBtnClicked);

    auto* content = new QVBoxLayout(m_panel);
    auto* titleRow = new QHBoxLayout;
    titleRow->addItem(Spacer());
    titleRow->addWidget(title);
    titleRow->addItem(Spacer());
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_boy);
    boxes->addWidget(m_girl);
    content->addLayout(titleRow);
    content->addLayout(boxes);
    // Keeps the boxes out of the bottom strip, where showEvent puts the certain button that
    // belongs to no layout.
    content->addSpacing(90);
}

// Only the exact text 女孩 selects the girl; an empty or other text falls back to the boy.
// setChecked() does not emit clicked, so the click slots do not run.
void SexSelection::SetCurSex(const QString& sex)
{
    const bool girl = sex == QStringLiteral("女孩");
    m_girl->setChecked(girl);
    m_boy->setChecked(!girl);
}

// The click has already toggled the box, so a click on the checked box would leave neither chosen;
// setting both states restores it.
void SexSelection::SlotBoyBtnClicked()
{
    m_boy->setChecked(true);
    m_girl->setChecked(false);
}

void SexSelection::SlotGirlBtnClicked()
{
    m_girl->setChecked(true);
    m_boy->setChecked(false);
}

void SexSelection::SlotCertainBtnClicked()
{
    emit SignalCurSexText(m_boy->isChecked() ? QStringLiteral("男孩") : QStringLiteral("女孩"));
    close();
}

void SexSelection::SlotCloseBtnClicked()
{
    close();
}

void SexSelection::showEvent(QShowEvent* event)
{
    const int w = m_panel->width();
    m_close->setGeometry(w - 62, 0, 42, 42);
    // At the panel's 590 x 320 the button measures about 389 x 53, or a tenth more as its second
    // size, centred at (295, 243.7).
    const QSizeF normal(w * 0.6593, w * 0.0906);
    m_certain->SetCenterPointSize(normal, normal * 1.1, QPointF(w / 2, m_panel->height() * 0.7615));
    ScaledImageWidget::showEvent(event);
}
