/*
 * Builds a settings dialog in code and turns its controls into signals; it applies no effect
 * itself. AddRow creates the labelled sliders, and the slots of the four visible ones emit
 * sigChangeBeatyValue with an effect number and a strength. The checkbox emits sigBackgroundEnable
 * together with a fixed picture path. Two further rows are created but hidden, and their slots do
 * nothing.
 */
#include "room_ui/BDEffectConfigWidget.h"

#include "utils/Tools.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// These numbers leave the dialog as the first argument of sigChangeBeatyValue, so renumbering them
// changes what receivers are told.
enum EffectType : int
{
    kSmooth = 0,
    kWhite = 1,
    kResharpe = 2,
    kFaceClear = 3,
};

} // namespace

BDEffectConfigWidget::BDEffectConfigWidget(QWidget* parent) : TemplateQZDialog(true, parent, true)
{
    setObjectName(QStringLiteral("VirtualBkSetting"));
    QString style;
    Tools::ReadFile(QStringLiteral(":/qss/res/qss/theme.qss"), style);
    setStyleSheet(style);
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    // Must exist before the first AddRow call, which fetches it through layout().
    auto* layout = new QVBoxLayout(this);
    QSlider* smooth =
        AddRow(QStringLiteral("pushButton"), QStringLiteral("磨皮"), QStringLiteral("m_pSliderSmooth"));
    QSlider* white =
        AddRow(QStringLiteral("pushButton_2"), QStringLiteral("美白"), QStringLiteral("m_pSliderWhite"));
    QSlider* resharpe =
        AddRow(QStringLiteral("pushButton_3"), QStringLiteral("锐化"), QStringLiteral("m_pSliderResharpe"));
    QSlider* faceClear =
        AddRow(QStringLiteral("pushButton_4"), QStringLiteral("清晰"), QStringLiteral("m_pSliderFaceClear"));
    QSlider* faceSmall =
        AddRow(QStringLiteral("pushButton_5"), QStringLiteral("瘦脸"), QStringLiteral("m_pSliderFaceSmall"));
    QSlider* mouth =
        AddRow(QStringLiteral("pushButton_6"), QStringLiteral("口红"), QStringLiteral("m_pSliderMouse"));
    auto* background = new QCheckBox(QStringLiteral("虚拟背景"), this);
    background->setObjectName(QStringLiteral("m_pCBVirtualBk"));
    layout->addWidget(background);
    // A layout cannot be hidden as a whole, so the slider and the label button of both rows are
    // hidden one by one. The buttons are found by the object names passed to AddRow above, and the
    // two places must agree.
    for (QSlider* hidden : {faceSmall, mouth}) {
        hidden->hide();
    }
    findChild<QPushButton*>(QStringLiteral("pushButton_5"))->hide();
    findChild<QPushButton*>(QStringLiteral("pushButton_6"))->hide();
    connect(smooth, &QSlider::valueChanged, this, &BDEffectConfigWidget::OnSmoothChanged);
    connect(white, &QSlider::valueChanged, this, &BDEffectConfigWidget::OnWhiteChanged);
    connect(resharpe, &QSlider::valueChanged, this, &BDEffectConfigWidget::OnResharpeChanged);
    connect(faceClear, &QSlider::valueChanged, this, &BDEffectConfigWidget::OnFaceClearChanged);
    connect(faceSmall, &QSlider::valueChanged, this, &BDEffectConfigWidget::OnFaceSmallChanged);
    connect(mouth, &QSlider::valueChanged, this, &BDEffectConfigWidget::OnMouseChanged);
    // clicked reports user action only; a setChecked() from code changes the box without emitting
    // the signal.
    connect(background, &QCheckBox::clicked, this,
            [this](bool checked) { emit sigBackgroundEnable(checked, BackgroundPicture()); });
}

BDEffectConfigWidget::~BDEffectConfigWidget() = default;

QString BDEffectConfigWidget::BackgroundPicture()
{
    return Tools::GetCurrentPath() + QStringLiteral("/BKImg/HK02.jpg");
}

QSlider* BDEffectConfigWidget::AddRow(const QString& buttonName, const QString& text,
                                      const QString& sliderName)
{
    auto* row = new QHBoxLayout();
    auto* label = new QPushButton(text, this);
    label->setObjectName(buttonName);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(sliderName);
    // The range 0 to 99 belongs with the + 1 in the slots: the strengths sent run from 1 to 100.
    slider->setRange(0, 99);
    slider->setValue(0);
    row->addWidget(label);
    row->addWidget(slider);
    // The cast is unchecked and relies on the constructor having installed a QVBoxLayout. The
    // dialog's layout takes over the row, while the widgets are children of the dialog.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return slider;
}

void BDEffectConfigWidget::OnSmoothChanged(int value)
{
    // A slider at 0 would send 1.0 and one at 99 sends 100.0, so a strength of zero is not sent
    // from here.
    emit sigChangeBeatyValue(kSmooth, static_cast<float>(value + 1));
}

void BDEffectConfigWidget::OnWhiteChanged(int value)
{
    emit sigChangeBeatyValue(kWhite, static_cast<float>(value + 1));
}

void BDEffectConfigWidget::OnResharpeChanged(int value)
{
    emit sigChangeBeatyValue(kResharpe, static_cast<float>(value + 1));
}

void BDEffectConfigWidget::OnFaceClearChanged(int value)
{
    emit sigChangeBeatyValue(kFaceClear, static_cast<float>(value + 1));
}

// Still connected in the constructor, so the slot has to exist although its row is hidden.
void BDEffectConfigWidget::OnFaceSmallChanged(int /*value*/) {}

void BDEffectConfigWidget::OnMouseChanged(int /*value*/) {}
