/*
 * Builds the microphone, speaker and camera pages in code and turns what the user does on them
 * into signals. A page's constructor lays out its controls, hands them to the base through the
 * shared pointers, then calls InitCommonUi, which sets the scaled font and makes the common
 * connections. Calls from outside go the other way: they set the box, slider or meter, and the
 * base skips a control the page doesn't have. Captions are looked up once, in the constructors, so
 * the translator must be installed before a page is made.
 */
#include "DevicePages.h"

#include "DeviceWidgets.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>

using DevInfoInterface::AudioDevInfo;
using DevInfoInterface::MediaDevInfo;
using DevInfoInterface::VideoDevInfo;

namespace {

// Marks the default entry SetDefaultDevice puts in front of the list, and
// keeps its name.
constexpr int kDefaultEntryRole = Qt::UserRole + 1;
// A dynamic property of the combo box rather than item data: clear() drops the items with their
// roles, but the property outlasts it.
constexpr char kDefaultEntryName[] = "defaultEntryName";

// The selectors name the object m_pSlidersVESelf, so a slider must carry this object name for the
// sheet to touch it. InitCommonUi applies the sheet for reversed layouts, with its pixel sizes
// scaled first.
const char kSliderStyle[] =
    "QSlider#m_pSlidersVESelf::handle:horizontal {border: 2px solid #ffb401;width:8px;height:8px;"
    "background-color:rgb(255,255,255);margin:-4px 0px -4px 0px;border-radius:5px;}"
    "QSlider#m_pSlidersVESelf::add-page:horizontal {background: #FFB401;border: 0px solid #777; height: "
    "4px;border-radius: 1px;margin:0px 0px 0px 3px;}"
    "QSlider#m_pSlidersVESelf::sub-page:horizontal {background: #E0DEDC;border: 0px solid;height: "
    "4px;margin:0px 3px 0px 0px;border-radius: 1px;}";

// A setting of 0 or below would shrink sizes to nothing or flip their sign, so it counts as 1.
double Ratio()
{
    const double ratio = DataProvider::GetInstance()->GetDeviceSettingScaleRatio();
    return ratio > 0 ? ratio : 1.0;
}

// Halves upward: 2.5 gives 3, -2.5 gives -2.
int RoundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

// translate() gives back the source text itself when no installed catalogue knows it, so a missing
// translation shows the key on the page.
QString Tr(const char* context, const char* source)
{
    return QCoreApplication::translate(context, source);
}

// The width a caption needs on one line (with the label's own margins).
int CaptionWidth(const QLabel* label)
{
    // The margin counts twice, once for either side, and the last 2 pixels are slack: a text of 90
    // pixels with a margin of 0 gives 92. The label's current font is measured, so the font must
    // be set first.
    return label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() + 2;
}

QLabel* MakeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// ---------------------------------------------------------------- base

DeviceParentWidget::DeviceParentWidget(QWidget* parent) : QWidget(parent)
{
    slider_style_ = QLatin1String(kSliderStyle);
    // The titles serve as page names too: a derived constructor copies one into page_name_, and
    // OnPageSelected compares that with camera_title_.
    mic_title_ = Tr("DeviceParentWidget", "#MIC_TITLE_NAME");
    speaker_title_ = Tr("DeviceParentWidget", "#SPEAKER_TITLE_NAME");
    camera_title_ = Tr("DeviceParentWidget", "#CAMERA_TITLE_NAME");
    // Registered under its name so that MediaDevInfo can travel through queued signals.
    qRegisterMetaType<MediaDevInfo>("MediaDevInfo");
}

DeviceParentWidget::~DeviceParentWidget() = default;

int DeviceParentWidget::ScaleSizeBy(int px, double ratio)
{
    // Written as a negation so that a NaN ratio, for which ratio > 0 is false, falls back to 1 as
    // well.
    if (!(ratio > 0)) {
        ratio = 1.0;
    }
    // At least 1, so that a small size doesn't vanish: 1 pixel at 0.4 rounds to 0 and comes back
    // as 1. A px of 0 or below gives 1 too, so this doesn't suit margins that may be 0.
    return qMax(1, RoundHalfUp(px * ratio));
}

int DeviceParentWidget::ScaleSize(int px)
{
    return ScaleSizeBy(px, Ratio());
}

// Works in two passes over a copy of the sheet: first numbers followed by px, then margin and
// padding boxes of four bare numbers. The second pattern needs blanks straight after the digits,
// so a box already scaled through its px isn't scaled twice. At a ratio of 1.5, 8px becomes 12px,
// -4px becomes -6px and "margin: 0 3 0 5;" becomes "margin: 0 5 0 8;".
QString DeviceParentWidget::ScaleStyleSheetBy(const QString& sheet, double ratio)
{
    if (!(ratio > 0)) {
        ratio = 1.0;
    }
    QString text = sheet;
    static const QRegularExpression pixels(QStringLiteral("(-?\\d+)px"));
    int offset = 0;
    for (;;) {
        const QRegularExpressionMatch m = pixels.match(text, offset);
        if (!m.hasMatch()) {
            break;
        }
        const QString scaled = QString::number(RoundHalfUp(m.captured(1).toDouble() * ratio));
        text.replace(m.capturedStart(1), m.capturedLength(1), scaled);
        // Resumes behind the new number and its px. The length of the scaled text counts, since
        // 8px growing to 12px moves the rest of the sheet by one place.
        offset = m.capturedStart(1) + scaled.size() + 2;
    }
    // The semicolon is part of the match, so the box must end with it directly; a box of two
    // numbers stays as it is.
    static const QRegularExpression boxes(
        QStringLiteral("((?:margin|padding):\\s*)(-?\\d+)\\s+(-?\\d+)\\s+(-?\\d+)\\s+(-?\\d+)(;)"));
    offset = 0;
    for (;;) {
        const QRegularExpressionMatch m = boxes.match(text, offset);
        if (!m.hasMatch()) {
            break;
        }
        QStringList numbers;
        // Captures 2 to 5 are the four numbers; capture 1 keeps the property name, colon and
        // blanks as written.
        for (int i = 2; i <= 5; ++i) {
            numbers << QString::number(RoundHalfUp(m.captured(i).toDouble() * ratio));
        }
        const QString replacement = m.captured(1) + numbers.join(QLatin1Char(' ')) + QLatin1Char(';');
        text.replace(m.capturedStart(0), m.capturedLength(0), replacement);
        offset = m.capturedStart(0) + replacement.size();
    }
    return text;
}

QString DeviceParentWidget::ScaleStyleSheet(const QString& sheet)
{
    return ScaleStyleSheetBy(sheet, Ratio());
}

// Call this once the page has set combo_ and volume_slider_: it connects what it finds at that
// moment. A page without a slider gets just the font and has to connect its combo box itself.
void DeviceParentWidget::InitCommonUi()
{
    QFont f = font();
    f.setPixelSize(ScaleSize(14));
    // The font passes down to the child labels, which is why the pages measure their captions
    // after this call.
    setFont(f);
    if (volume_slider_ == nullptr) {
        return;
    }
    volume_slider_->setRange(0, 100);
    volume_slider_->setEnabled(true);
    if (ConfigManager::GetInstance()->IsReverse()) {
        // The direction passes down to the children as well, so the slider and the level meter,
        // which read their own layoutDirection(), follow.
        setLayoutDirection(Qt::RightToLeft);
        volume_slider_->setStyleSheet(ScaleStyleSheet(slider_style_));
    }
    // Signal tied straight to signal: a setValue from code is passed on just like a drag, unless
    // the slider's signals are blocked, as in SetVolume.
    connect(volume_slider_, &QAbstractSlider::valueChanged, this, &DeviceParentWidget::emitMediaDevVolume);
    if (combo_ != nullptr) {
        // textActivated fires for a pick by the user and not for setCurrentIndex from code, so
        // showing a device doesn't come back as a change request.
        connect(combo_, &QComboBox::textActivated, this, &DeviceParentWidget::emitChangeDev);
    }
}

// Puts the entry at index 0 in place of the one from an earlier call and selects it. With A and B
// listed, a call for "(default)B" gives (default)B, A, B; a later one for "(default)A" removes the
// old entry and gives (default)A, A, B.
void DeviceParentWidget::SetDefaultDevice(const MediaDevInfo& info)
{
    if (combo_ == nullptr) {
        return;
    }
    // Only the entry an earlier call put in (or, once the list was filled
    // again, the one of its name): a real device whose own name holds the
    // marker stays listed, and can be picked.
    const QString earlier = combo_->property(kDefaultEntryName).toString();
    for (int i = 0; i < combo_->count(); ++i) {
        if (combo_->itemData(i, kDefaultEntryRole).toBool() ||
            (!earlier.isEmpty() && combo_->itemText(i) == earlier)) {
            combo_->removeItem(i);
            break;
        }
    }
    combo_->insertItem(0, info.name, QVariant());
    combo_->setItemData(0, true, kDefaultEntryRole);
    combo_->setProperty(kDefaultEntryName, info.name);
    combo_->update();
    combo_->setCurrentIndex(0);
}

void DeviceParentWidget::SelectDevice(const MediaDevInfo& info)
{
    if (combo_ == nullptr) {
        return;
    }
    // An unknown name leaves the current selection; of two devices with the same name the first is
    // selected.
    const int index = combo_->findText(info.name, Qt::MatchExactly);
    if (index >= 0) {
        combo_->setCurrentIndex(index);
    }
}

// This and the two methods below are empty so that they can be called without knowing the page
// kind; pages with the matching control override them.
void DeviceParentWidget::ShowLoadedDevice(const MediaDevInfo&) {}

void DeviceParentWidget::ResetAutoAdjust(const bool&) {}

void DeviceParentWidget::ShowCameraOpenRes(const bool&) {}

void DeviceParentWidget::SetVolume(const int& volume)
{
    if (volume_slider_ == nullptr) {
        return;
    }
    // Signals are blocked while the value is set, or a volume reported from outside would go out
    // again as emitMediaDevVolume. The former state is put back rather than false, in case a
    // caller had blocked them already.
    const bool blocked = volume_slider_->blockSignals(true);
    volume_slider_->setValue(qBound(0, volume, 100));
    volume_slider_->blockSignals(blocked);
}

void DeviceParentWidget::SetLevel(const int& bars)
{
    if (level_widget_ != nullptr) {
        level_widget_->SetLevel(bars);
    }
}

// Refills the box with plain names and sets no default role, so the caller has to select a device
// afterwards. An empty list leaves the former entries standing.
void DeviceParentWidget::UpdateAllDevInfo(QList<MediaDevInfo> devices)
{
    if (combo_ == nullptr) {
        return;
    }
    if (!devices.isEmpty()) {
        combo_->clear();
    }
    for (const MediaDevInfo& d : devices) {
        QZ_LOG(LogLevel::Info, QStringLiteral("dev_type:%1,name:%2,devhid:%3,only_id:%4")
                                   .arg(int(d.type))
                                   .arg(d.name)
                                   .arg(d.devhid)
                                   .arg(d.onlyid));
        combo_->addItem(d.name, QVariant());
    }
}

void DeviceParentWidget::onSaveConfig()
{
    QZ_LOG(LogLevel::Info, QString());
    emit emitSaveConfig();
}

void DeviceParentWidget::onLoadLocalConfig(std::shared_ptr<void> config)
{
    // The config is let go unread: the signal alone asks the receiver to load what it has stored.
    config.reset();
    QZ_LOG(LogLevel::Info, QString());
    emit emitLoadLocalConfig();
}

void DeviceParentWidget::OnPageSelected()
{
    // The title comparison stands in for a check of the page kind, so selecting the microphone or
    // speaker page emits nothing.
    if (page_name_ == camera_title_) {
        emit emitClickTabCamera();
    }
}

// ---------------------------------------------------------------- slider

CustomSlider::CustomSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

// Takes x as a share of width and counts it up from minimum, or down from maximum when right to
// left. For 0 to 100 and a width of 200, x = 50 gives 25, or 75 right to left. The fraction is cut
// off and a position outside is held to the range; a width of 0 or below gives minimum instead of
// a division by zero.
int CustomSlider::ValueAt(int minimum, int maximum, int x, int width, bool rightToLeft)
{
    if (width <= 0) {
        return minimum;
    }
    const double span = double(maximum - minimum) * double(x) / double(width);
    const double value = rightToLeft ? double(maximum) - span : double(minimum) + span;
    return qBound(minimum, int(value), maximum);
}

void CustomSlider::mousePressEvent(QMouseEvent* event)
{
    const int x = orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y();
    const int length = orientation() == Qt::Horizontal ? width() : height();
    // The value moves first, which brings the handle under the mouse; the base class then sees a
    // press on the handle and starts a drag, where it would otherwise step a page.
    setValue(ValueAt(minimum(), maximum(), x, length, layoutDirection() == Qt::RightToLeft));
    QSlider::mousePressEvent(event);
}

// ---------------------------------------------------------------- microphone

MicDeviceWidget::MicDeviceWidget(QWidget* parent) : DeviceParentWidget(parent)
{
    setObjectName(QStringLiteral("MicDeviceWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(4, m.top(), 4, m.bottom());

    auto* row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout"));
    QLabel* label = MakeLabel(this, "label");
    label->setMinimumWidth(112);
    label->setMaximumWidth(112);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("mic_comboBox"));
    row1->addWidget(label);
    row1->addWidget(combo);
    layout->addLayout(row1);
    layout->addItem(new QSpacerItem(5, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto* row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout_2"));
    row2->setContentsMargins(0, 10, 10, 10);
    QLabel* label2 = MakeLabel(this, "label_2");
    label2->setMaximumWidth(112);
    auto* level = new AudioLevelWidget(this);
    level->setObjectName(QStringLiteral("level_widget"));
    level->setMinimumHeight(16);
    row2->addWidget(label2);
    row2->addWidget(level);
    layout->addLayout(row2);
    layout->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto* row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    const QMargins m3 = row3->contentsMargins();
    row3->setContentsMargins(m3.left(), 6, m3.right(), 6);
    QLabel* label4 = MakeLabel(this, "label_4");
    label4->setFixedWidth(112);
    auto* slider = new CustomSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("m_pSlidersVESelf"));
    row3->addWidget(label4);
    row3->addWidget(slider);
    layout->addLayout(row3);
    layout->addItem(new QSpacerItem(5, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto* row4 = new QHBoxLayout;
    row4->setObjectName(QStringLiteral("horizontalLayout_4"));
    auto_box_ = new QCheckBox(this);
    auto_box_->setObjectName(QStringLiteral("auto_adjust_volume_checkBox"));
    row4->addWidget(auto_box_);
    layout->addLayout(row4);
    // The expanding spacer takes up spare height, so the rows above stay together at the top.
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("widget"));
    layout->addWidget(empty);

    // The whole literal, tr( and quotes included, is the lookup key and must match the catalogue's
    // entry letter for letter.
    label->setText(Tr("MicDeviceWidget", "tr(\"#MIC_SELECT\")"));
    label2->setText(Tr("MicDeviceWidget", "tr(\"#INPUT_LEVEL\")"));
    label4->setText(Tr("MicDeviceWidget", "tr(\"#INPUT_VOLUME\")"));
    auto_box_->setText(Tr("MicDeviceWidget", "tr(\"#AUTO_ADJUST_VOLUME\")"));

    // The base reaches the controls through these pointers, so they must be set before
    // InitCommonUi connects them.
    combo_ = combo;
    volume_slider_ = slider;
    level_widget_ = level;
    page_name_ = mic_title_;
    InitCommonUi();

    // The column is as wide as its longest caption: translations run longer.
    const int w = qMax(ScaleSize(112), qMax(CaptionWidth(label), CaptionWidth(label4)));
    label->setFixedWidth(w);
    label4->setFixedWidth(w);
    label2->setMaximumWidth(w);
    auto_box_->setChecked(false);
    connect(auto_box_, &QCheckBox::stateChanged, this, &MicDeviceWidget::OnAutoAdjustState);
}

MicDeviceWidget::~MicDeviceWidget() = default;

// Automatic adjustment holds the slider at 100 and locks it. setValue passes through valueChanged,
// so emitMediaDevVolume(100) goes out before emitAutoAdjustVolume(true), unless the slider stood
// at 100 already. Unchecking unlocks the slider but doesn't bring back its earlier value.
void MicDeviceWidget::OnAutoAdjustState(int state)
{
    if (state == Qt::Checked) {
        volume_slider_->setValue(100);
        volume_slider_->setEnabled(false);
        emit emitAutoAdjustVolume(true);
    } else if (state == Qt::Unchecked) {
        volume_slider_->setEnabled(true);
        emit emitAutoAdjustVolume(false);
    }
}

void MicDeviceWidget::ShowLoadedDevice(const MediaDevInfo& info)
{
    // A plain MediaDevInfo yields null here, and the page stays as it was.
    const auto* audio = dynamic_cast<const AudioDevInfo*>(&info);
    if (combo_ == nullptr || audio == nullptr) {
        return;
    }
    SelectDevice(info);
    auto_box_->setChecked(audio->autoUpdateVolume != 0);
    // setChecked emits nothing when the box was checked already, so OnAutoAdjustState may not have
    // run; the slider is set and locked here in either case.
    if (audio->autoUpdateVolume != 0) {
        volume_slider_->setValue(100);
        volume_slider_->setEnabled(false);
    }
}

void MicDeviceWidget::ResetAutoAdjust(const bool& on)
{
    if (on) {
        return;
    }
    // The box's handler runs too: the manager's record follows the box.
    auto_box_->setChecked(false);
    // Needed when the box was unchecked before, as its handler doesn't run then.
    volume_slider_->setEnabled(true);
}

// ---------------------------------------------------------------- speaker

SpeakerDeviceWidget::SpeakerDeviceWidget(QWidget* parent) : DeviceParentWidget(parent)
{
    setObjectName(QStringLiteral("SpeakerDeviceWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto* row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout_2"));
    QLabel* label = MakeLabel(this, "label");
    label->setMaximumWidth(112);
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("speaker_comboBox"));
    row1->addWidget(label);
    row1->addWidget(combo);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins m2 = row2->contentsMargins();
    row2->setContentsMargins(m2.left(), 5, m2.right(), 5);
    QLabel* label2 = MakeLabel(this, "label_2");
    label2->setMaximumWidth(112);
    auto* level = new AudioLevelWidget(this);
    level->setObjectName(QStringLiteral("widget"));
    level->setMinimumHeight(16);
    row2->addWidget(label2);
    row2->addWidget(level);
    layout->addLayout(row2);

    auto* row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    const QMargins m3 = row3->contentsMargins();
    row3->setContentsMargins(m3.left(), 6, m3.right(), 6);
    QLabel* label3 = MakeLabel(this, "label_3");
    label3->setFixedWidth(112);
    auto* slider = new CustomSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("m_pSlidersVESelf"));
    row3->addWidget(label3);
    row3->addWidget(slider);
    layout->addLayout(row3);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto* row4 = new QHBoxLayout;
    row4->setObjectName(QStringLiteral("horizontalLayout_4"));
    play_ = new QPushButton(this);
    play_->setObjectName(QStringLiteral("play_pushButton"));
    row4->addWidget(play_);
    row4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row4);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    label->setText(Tr("SpeakerDeviceWidget", "tr(\"#SPEAKER_SELECT\")"));
    label2->setText(Tr("SpeakerDeviceWidget", "tr(\"#OTHER_OUTPUT_LEVEL\")"));
    label3->setText(Tr("SpeakerDeviceWidget", "tr(\"#OUTPUT_VOLUME\")"));
    play_->setText(Tr("SpeakerDeviceWidget", "tr(\"#PLAY_AUDIO\")"));

    combo_ = combo;
    volume_slider_ = slider;
    level_widget_ = level;
    page_name_ = speaker_title_;
    InitCommonUi();

    // The three captions count here, so the longest sets one width for the column and the controls
    // beside it line up. At a ratio of 1.5 the least width is 168; a caption needing 180 widens
    // the three labels to 180.
    const int w =
        qMax(ScaleSize(112), qMax(CaptionWidth(label), qMax(CaptionWidth(label2), CaptionWidth(label3))));
    label->setFixedWidth(w);
    label2->setFixedWidth(w);
    label3->setFixedWidth(w);
    // clicked carries a bool that emitPlayTestSpeaker doesn't take; Qt drops the extra argument.
    connect(play_, &QPushButton::clicked, this, &DeviceParentWidget::emitPlayTestSpeaker);
}

SpeakerDeviceWidget::~SpeakerDeviceWidget() = default;

void SpeakerDeviceWidget::ShowLoadedDevice(const MediaDevInfo& info)
{
    SelectDevice(info);
}

// ---------------------------------------------------------------- camera

CameraDeviceWidget::CameraDeviceWidget(QWidget* parent) : DeviceParentWidget(parent)
{
    setObjectName(QStringLiteral("CameraDeviceWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(433, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto* row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout_3"));
    QLabel* label2 = MakeLabel(this, "label_2");
    row1->addWidget(label2);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout_5"));
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("camera_comboBox"));
    row2->addWidget(combo);
    layout->addLayout(row2);

    auto* row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout_7"));
    QLabel* label3 = MakeLabel(this, "label_3");
    row3->addWidget(label3);
    layout->addLayout(row3);

    auto* row4 = new QHBoxLayout;
    row4->setObjectName(QStringLiteral("horizontalLayout_8"));
    auto* boxes = new QVBoxLayout;
    boxes->setObjectName(QStringLiteral("verticalLayout_2"));
    lr_box_ = new QCheckBox(this);
    lr_box_->setObjectName(QStringLiteral("LR_checkBox"));
    tb_box_ = new QCheckBox(this);
    tb_box_->setObjectName(QStringLiteral("tb_checkBox"));
    boxes->addWidget(lr_box_);
    boxes->addWidget(tb_box_);
    row4->addLayout(boxes);
    layout->addLayout(row4);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    label2->setText(Tr("CameraDeviceWidget", "tr(\"#CAMERA_SELECT\")"));
    label3->setText(Tr("CameraDeviceWidget", "tr(\"#CAMERA_SET\")"));
    lr_box_->setText(Tr("CameraDeviceWidget", "tr(\"#LR_MIRROR\")"));
    tb_box_->setText(Tr("CameraDeviceWidget", "tr(\"#TB_MIRROR\")"));

    // volume_slider_ and level_widget_ stay null on this page, so SetVolume and SetLevel do
    // nothing here.
    combo_ = combo;
    page_name_ = camera_title_;
    InitCommonUi();
    // InitCommonUi returns before it reaches the combo box when there is no slider, so the pick is
    // connected here. If this page were given a slider, both connections would exist and one pick
    // would be emitted twice.
    connect(combo_, &QComboBox::textActivated, this, &DeviceParentWidget::emitChangeDev);
    connect(lr_box_, &QCheckBox::stateChanged, this, &CameraDeviceWidget::OnLRState);
    connect(tb_box_, &QCheckBox::stateChanged, this, &CameraDeviceWidget::OnTBState);
}

CameraDeviceWidget::~CameraDeviceWidget() = default;

// Without a preview host the flag goes nowhere, neither to the preview nor out as a signal, so
// SetPreviewHost has to come before a toggle that should count. The preview is switched before the
// signal, so a receiver finds it mirrored already.
void CameraDeviceWidget::OnLRState(int state)
{
    if (state == Qt::PartiallyChecked || preview_host_ == nullptr) {
        return;
    }
    const bool flag = state == Qt::Checked;
    preview_host_->SetLRMirror(flag);
    emit emitChangeLRMirror(flag);
}

// The preview isn't told here: the top-bottom flag leaves as a signal alone and needs no preview
// host.
void CameraDeviceWidget::OnTBState(int state)
{
    if (state == Qt::PartiallyChecked) {
        return;
    }
    emit emitChangeTBMirror(state == Qt::Checked);
}

// Unlike the base, this inserts nothing: the device is selected if it is listed under exactly this
// name, and otherwise the selection stays. The debug lines print the entries the name is compared
// with.
void CameraDeviceWidget::SetDefaultDevice(const MediaDevInfo& info)
{
    qDebug() << "count:" << combo_->count() << info.name;
    for (int i = 0; i < combo_->count(); ++i) {
        qDebug() << i << "combox name:" << combo_->itemText(i);
    }
    const int index = combo_->findText(info.name, Qt::MatchExactly);
    if (index >= 0) {
        combo_->setCurrentIndex(index);
    }
}

// A record that isn't a VideoDevInfo clears both boxes. A box whose state changes runs OnLRState
// or OnTBState, so loading a device can send mirror signals too.
void CameraDeviceWidget::ShowLoadedDevice(const MediaDevInfo& info)
{
    const auto* video = dynamic_cast<const VideoDevInfo*>(&info);
    lr_box_->setChecked(video != nullptr && video->horMirror != 0);
    tb_box_->setChecked(video != nullptr && video->verMirror != 0);
    // On a box that can't be edited, an unlisted name leaves the selection as it is.
    combo_->setCurrentText(info.name);
}

void CameraDeviceWidget::ShowCameraOpenRes(const bool& ok)
{
    if (preview_host_ != nullptr) {
        preview_host_->SetCameraOpenResult(ok);
    }
}
