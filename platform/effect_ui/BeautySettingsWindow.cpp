/*
 * Builds the settings dialog from a static table of store keys and keeps no values of its own. The
 * constructor reads the store once per control, so the store must not be null, and a control
 * writes back when it changes. Controls get their starting value before their change signal is
 * connected, so opening the window writes nothing, and closing it leaves nothing to save. The
 * preview beside the settings starts hidden and is switched by SetPreviewShown.
 */
#include "BeautySettingsWindow.h"

#include "VEDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace effectui {

namespace {

struct Row
{
    const char* key;
    // Screen text only; the key identifies the value in the store, as with "/ShapingConfig/smile",
    // shown as "Bigger eyes".
    const char* label;
    // What the beauty processor takes while the key is absent.
    const char* fallback;
};

struct Group
{
    const char* title;
    std::vector<Row> rows;
};

const std::vector<Group>& Groups()
{
    // Built on the first call and kept until the program ends, so the reference stays valid. The
    // order here is the order on screen and in SliderKeys.
    static const std::vector<Group> groups = {
        {"Beauty",
         {{"/BeautyConfig/smooth", "Smoothing", "35"},
          {"/BeautyConfig/white", "Whitening", "20"},
          {"/BeautyConfig/shaping", "Sharpening", "10"},
          {"/BeautyConfig/clear", "Clarity", "10"}}},
        {"Reshaping",
         {{"/ShapingConfig/dark_circle_removal", "Dark circles", "0"},
          {"/ShapingConfig/eye_brightening", "Bright eyes", "0"},
          {"/ShapingConfig/nasolabial_fold", "Smile folds", "0"},
          {"/ShapingConfig/smile", "Bigger eyes", "0"},
          {"/ShapingConfig/hair", "Forehead", "0"},
          {"/ShapingConfig/jaw", "Jaw", "0"},
          {"/ShapingConfig/mouth", "Slim face", "0"},
          {"/ShapingConfig/teeth", "White teeth", "0"}}},
        {"Picture",
         {{"/QualityConfig/temperature", "Warmth", "0"},
          {"/QualityConfig/hue", "Hue", "0"},
          {"/QualityConfig/saturation", "Saturation", "0"},
          {"/QualityConfig/brightness", "Brightness", "0"},
          {"/QualityConfig/contrast", "Contrast", "0"}}},
    };
    return groups;
}

// "/Group/key" as an object name: "slider_Group_key".
QString SliderName(const QString& key)
{
    // Drops the leading slash, which would otherwise become a second underscore after "slider".
    QString name = key.mid(1);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("slider_") + name;
}

} // namespace

BeautySettingsWindow::BeautySettingsWindow(QWidget* parent, const QString& title,
                                           std::shared_ptr<IVESettingsStore> store)
    : QDialog(parent), m_store(std::move(store))
{
    setObjectName(QStringLiteral("BeautySettingsWindow"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Beauty") : title);
    auto* layout = new QHBoxLayout(this);
    auto* settings = new QVBoxLayout();
    layout->addLayout(settings);
    for (const Group& group : Groups()) {
        auto* box = new QGroupBox(QString::fromLatin1(group.title), this);
        auto* form = new QFormLayout(box);
        for (const Row& row : group.rows) {
            const QString key = QString::fromLatin1(row.key);
            auto* slider = new QSlider(Qt::Horizontal, box);
            slider->setObjectName(SliderName(key));
            slider->setRange(0, 100);
            bool ok = false;
            // The text is parsed, rounded and held to the slider's range: "70.6" gives 71 and
            // "140" gives 100. Text that is not a number gives 0, not the fallback, which stands
            // in only for an absent key.
            const int value =
                qRound(m_store->Read(key, QString::fromLatin1(row.fallback)).trimmed().toDouble(&ok));
            slider->setValue(ok ? qBound(0, value, 100) : 0);
            // One write when the handle is let go, not one per step of a drag.
            slider->setTracking(false);
            // The key is captured by value because the loop's copy is gone by the time the slider
            // moves.
            connect(slider, &QSlider::valueChanged, this,
                    [this, key](int changed) { m_store->Write(key, QString::number(changed)); });
            form->addRow(QString::fromLatin1(row.label), slider);
        }
        settings->addWidget(box);
    }
    auto* filterRow = new QFormLayout();
    auto* filter = new QComboBox(this);
    filter->setObjectName(QStringLiteral("combo_FilterConfig_filter_id"));
    filter->addItem(QStringLiteral("None"), 0);
    for (int id = 1; id <= 10; ++id) {
        filter->addItem(QStringLiteral("Filter %1").arg(id), id);
    }
    const int current = m_store->Read(FilterKey(), QStringLiteral("0")).trimmed().toInt();
    // "None" sits at index 0 and ids 1 to 10 follow in order, so an id is also its index. A stored
    // 12, or text that is no integer, selects "None"; the store keeps the old text until another
    // entry is picked.
    filter->setCurrentIndex(current >= 1 && current <= 10 ? current : 0);
    connect(filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, filter](int index) { m_store->Write(FilterKey(), filter->itemData(index).toString()); });
    filterRow->addRow(QStringLiteral("Filter"), filter);
    settings->addLayout(filterRow);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("button_close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    settings->addWidget(close, 0, Qt::AlignRight);

    m_preview = new PreviewArea(this);
    // Hidden explicitly, so showing the window does not show it too; PreviewArea starts the render
    // source only from its show event.
    m_preview->hide();
    layout->addWidget(m_preview, 1);
}

BeautySettingsWindow::~BeautySettingsWindow() = default;

int BeautySettingsWindow::Run()
{
    return RunWindowModal(this);
}

void BeautySettingsWindow::SetPreviewShown(bool shown)
{
    m_preview->setVisible(shown);
}

QStringList BeautySettingsWindow::SliderKeys()
{
    QStringList keys;
    for (const Group& group : Groups()) {
        for (const Row& row : group.rows) {
            keys << QString::fromLatin1(row.key);
        }
    }
    return keys;
}

QString BeautySettingsWindow::FilterKey()
{
    return QStringLiteral("/FilterConfig/filter_id");
}

} // namespace effectui
