#include "device_setting/new/NewDeviceSettingAudioPage.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/new/NewDeviceSettingLooks.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "device_setting/new/NewDeviceSettingWidgets.h"
#include "log/LogManager.h"
#include "room/DeviceIds.h"
#include "widgets/WholeTextTip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char* const kContext = "NewDeviceSettingAudioPage";
// The engine's device index plus this is the record's hardware id.
constexpr quint64 kMicBase = 10000000;
constexpr quint64 kSpeakerBase = 30000000;

using newdevicesetting::S;

QString T(const char* key)
{
    return devicetexts::Text(kContext, key);
}

bool Reverse()
{
    return ConfigManager::GetInstance()->IsReverse();
}

QHBoxLayout* Row(QVBoxLayout* page, int spacing)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    if (Reverse()) {
        row->setDirection(QBoxLayout::RightToLeft);
    }
    page->addLayout(row);
    return row;
}

QLabel* RowLabel(QWidget* parent, const char* key)
{
    auto* label = new QLabel(T(key), parent);
    label->setFixedSize(S(150), S(32));
    label->setAlignment((Reverse() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setStyleSheet(
        QStringLiteral("font-family:'Microsoft YaHei'; font-size:%1px; color:#333333;").arg(S(12)));
    return label;
}

QComboBox* DeviceBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setFixedHeight(S(32));
    box->setCursor(Qt::PointingHandCursor);
    box->setView(new QListView(box));
    box->setStyleSheet(newdevicesetting::ComboStyle());
    KeepWholeTextInToolTip(box);
    return box;
}

QSlider* VolumeSlider(QWidget* parent, const QString& style)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QStringLiteral("AudioSliders"));
    slider->setFixedHeight(S(22));
    slider->setRange(0, 255);
    slider->setCursor(Qt::PointingHandCursor);
    slider->setStyleSheet(style);
    return slider;
}

QPushButton* TestButton(QWidget* parent, const char* key)
{
    auto* button = new QPushButton(T(key), parent);
    button->setFixedSize(S(100), S(30));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:#F3F2EE; border:none; font-size:%1px; font-weight:400;"
                       " color:#333333; border-radius:%2px;}"
                       "QPushButton:hover{background:#F3F2EE;}"
                       "QPushButton:!checked{background:#FFFFFF; font-weight:400; color:#333333;}"
                       "QPushButton:checked{background:#FFB401; font-weight:500; color:#FFFFFF;}")
            .arg(S(12))
            .arg(S(15)));
    return button;
}

void Separator(QWidget* parent, QVBoxLayout* page, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(
        QStringLiteral("QFrame#%1{ height:%2px; border:none; border-bottom:%2px solid rgb(226, 226, 226);}")
            .arg(name)
            .arg(S(1)));
    page->addWidget(line);
}

} // namespace

NewDeviceSettingAudioPage::NewDeviceSettingAudioPage(QWidget* parent) : QWidget(parent)
{
    m_sliderStyle =
        QStringLiteral(
            "QSlider::handle:horizontal{border:%1px solid #ffb401; width:%2px; height:%2px;"
            " background:white; margin:-%3px 0; border-radius:%4px;}"
            "QSlider::handle:horizontal:hover{border-color:#ffb300;}"
            "QSlider::groove:horizontal{height:%3px; border-radius:%5px; background:white; border:none;}"
            "QSlider::add-page:horizontal{background:#E0DEDC; height:%3px; margin-right:%6px;"
            " border-radius:%5px;}"
            "QSlider::sub-page:horizontal{background:#FFB401; height:%3px; margin-left:%6px;"
            " border-radius:%5px;}")
            .arg(S(2))
            .arg(S(8))
            .arg(S(4))
            .arg(S(5))
            .arg(S(1))
            .arg(S(3));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(S(20), S(40), S(20), S(20));
    page->setSpacing(S(20));

    QHBoxLayout* row = Row(page, S(20));
    row->addWidget(RowLabel(this, "#MIC_SELECT"));
    m_micBox = DeviceBox(this);
    m_micBox->setObjectName(QStringLiteral("nds_mic_box"));
    row->addWidget(m_micBox);
    row = Row(page, S(20));
    row->addWidget(RowLabel(this, "#MIC_VOLUME_SELECT"));
    m_micSlider = VolumeSlider(this, m_sliderStyle);
    row->addWidget(m_micSlider);
    row = Row(page, S(20));
    row->addWidget(RowLabel(this, "#MIC_TEST_TITLE"));
    m_micMeter = new NewAudioLevelWidget(this);
    m_micMeter->setFixedHeight(S(20));
    row->addWidget(m_micMeter);
    m_micTest = TestButton(this, "#MIC_TEST_START");
    m_micTest->setObjectName(QStringLiteral("nds_mic_test"));
    row->addWidget(m_micTest);
    Separator(this, page, QStringLiteral("line"));

    row = Row(page, S(20));
    row->addWidget(RowLabel(this, "#SPEAKER_SELECT"));
    m_speakerBox = DeviceBox(this);
    m_speakerBox->setObjectName(QStringLiteral("nds_speaker_box"));
    row->addWidget(m_speakerBox);
    row = Row(page, S(20));
    row->addWidget(RowLabel(this, "#SPEAKER_VOLUME_SELECT"));
    m_speakerSlider = VolumeSlider(this, m_sliderStyle);
    row->addWidget(m_speakerSlider);
    row = Row(page, S(20));
    row->addWidget(RowLabel(this, "#SPEAKER_TEST_TITLE"));
    m_speakerMeter = new NewAudioLevelWidget(this);
    m_speakerMeter->setFixedHeight(S(20));
    row->addWidget(m_speakerMeter);
    m_speakerTest = TestButton(this, "#SPEAKER_TEST_START");
    m_speakerTest->setObjectName(QStringLiteral("nds_speaker_test"));
    row->addWidget(m_speakerTest);
    Separator(this, page, QStringLiteral("line2"));

    row = Row(page, 0);
    m_aiNoise = new QCheckBox(T("#ai_denoise"), this);
    m_aiNoise->setObjectName(QStringLiteral("checkBox_ai_noise"));
    m_aiNoise->setCheckable(true);
    m_aiNoise->setCursor(Qt::PointingHandCursor);
    m_aiNoise->setStyleSheet(
        QStringLiteral(
            "QCheckBox{color:#333333; font-size:%1px;}"
            "QCheckBox::indicator{width:%1px; height:%1px;}"
            "QCheckBox::indicator:unchecked{image:url(:/login/res/image/login/login_nochecked.png);}"
            "QCheckBox::indicator:checked{image:url(:/login/res/image/login/login_checked.png);}")
            .arg(S(12)));
    row->addWidget(m_aiNoise);
    page->addItem(new QSpacerItem(40, 40, QSizePolicy::Expanding, QSizePolicy::Expanding));

    auto* manager = NewDeviceSettingManager::GetInstance();
    m_aiNoise->setChecked(manager != nullptr && manager->IsAiNoiseEnabled());
    m_aiNoise->hide();

    connect(m_micSlider, &QSlider::valueChanged, this, &NewDeviceSettingAudioPage::OnMicVolumeChange);
    connect(m_speakerSlider, &QSlider::valueChanged, this, &NewDeviceSettingAudioPage::OnSpeakerVolumeChange);
    connect(m_micTest, &QPushButton::clicked, this, &NewDeviceSettingAudioPage::OnMicTest);
    connect(m_speakerTest, &QPushButton::clicked, this, &NewDeviceSettingAudioPage::OnSpeakerTest);
    connect(m_micBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewDeviceSettingAudioPage::OnMicComBoxChanged);
    connect(m_speakerBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewDeviceSettingAudioPage::OnSpeakerComBoxChanged);
    if (manager != nullptr) {
        connect(&manager->Devices(), &DeviceEngineManager::SigAudioLeavel, this,
                &NewDeviceSettingAudioPage::OnAudioLeavel);
    }
    connect(m_aiNoise, &QCheckBox::clicked, this, &NewDeviceSettingAudioPage::emitSetAiNoiseEnable);
}

QMap<QString, QVariant> NewDeviceSettingAudioPage::ItemMap(const EngineDevice& device, bool microphone)
{
    const QString id = QString::fromStdString(device.id);
    const QString key = QStringLiteral("Audio_%1_Device_%2").arg(microphone ? "Input" : "Output", id);
    const quint64 devid = MakeDeviceId(8, key);
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("devid"), QString::number(devid));
    map.insert(QStringLiteral("devhid"),
               QString::number(static_cast<qint64>(device.index) + (microphone ? kMicBase : kSpeakerBase)));
    map.insert(QStringLiteral("onlyid"), id);
    map.insert(QStringLiteral("name"), QString::fromStdString(device.name));
    return map;
}

QString NewDeviceSettingAudioPage::ItemText(const EngineDevice& device)
{
    const QString name = QString::fromStdString(device.name);
    return device.isDefault ? QStringLiteral("(default) ") + name : name;
}

void NewDeviceSettingAudioPage::RefreshDevices()
{
    RefreshKind(false);
    RefreshKind(true);
}

void NewDeviceSettingAudioPage::RefreshKind(bool microphone)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    IMediaEngine* engine = manager != nullptr ? manager->Devices().GetEngine() : nullptr;
    std::vector<EngineDevice>& devices = microphone ? m_micDevices : m_speakerDevices;
    QComboBox* box = microphone ? m_micBox : m_speakerBox;
    devices.clear();
    box->clear();
    if (engine != nullptr) {
        if (microphone) {
            engine->GetMicList(&devices);
        } else {
            engine->GetSpeakerList(&devices);
        }
    }
    const QString saved = manager == nullptr ? QString()
                          : microphone       ? manager->Devices().GetSavedMic().onlyid
                                             : manager->Devices().GetSavedSpeaker().onlyid;
    int matchedPosition = 0;
    int matchedIndex = 0;
    for (std::size_t p = 0; p < devices.size(); ++p) {
        const EngineDevice& device = devices[p];
        const QString id = QString::fromStdString(device.id);
        qDebug() << (microphone ? "microphone" : "speaker") << QString::fromStdString(device.name) << id
                 << saved << device.index << device.isDefault;
        box->addItem(ItemText(device), ItemMap(device, microphone));
        if (!saved.isEmpty() && id == saved) {
            matchedPosition = static_cast<int>(p);
            matchedIndex = device.index;
        }
    }
    box->setCurrentIndex(devices.empty() ? -1 : matchedPosition);
    if (matchedPosition == 0 && engine != nullptr) {
        if (microphone) {
            engine->SetRecordDevice(matchedIndex);
        } else {
            engine->SetPlayoutDevice(matchedIndex);
        }
    }
    qDebug() << "matched" << matchedIndex << matchedPosition;
}

void NewDeviceSettingAudioPage::OnMicComBoxChanged(int index)
{
    Select(true, index);
}

void NewDeviceSettingAudioPage::OnSpeakerComBoxChanged(int index)
{
    Select(false, index);
}

void NewDeviceSettingAudioPage::Select(bool microphone, int index)
{
    const char* const name = microphone ? "OnMicComBoxChanged" : "OnSpeakerComBoxChanged";
    qDebug() << QStringLiteral("%1:").arg(QLatin1String(name)) << index;
    // A box being cleared reports -1: there is no device to hold or select.
    if (index < 0) {
        return;
    }
    QComboBox* box = microphone ? m_micBox : m_speakerBox;
    const QMap<QString, QVariant> map = box->itemData(index).toMap();
    QZ_LOG_FN(QStringLiteral("NewDeviceSettingAudioPage::%1").arg(QLatin1String(name)), LogLevel::Plain,
              QStringLiteral("%1_%2_%3_%4_%5_%6_%7")
                  .arg(QLatin1String(name), map.value("devid").toString(), map.value("devhid").toString(),
                       map.value("onlyid").toString(), map.value("name").toString(),
                       map.value("ver_mirror").toString(), map.value("hor_mirror").toString()));
    DevInfoInterface::AudioDevInfo record;
    record.devid = map.value(QStringLiteral("devid")).toString().toULongLong();
    record.devhid = map.value(QStringLiteral("devhid")).toString().toULongLong();
    record.onlyid = map.value(QStringLiteral("onlyid")).toString();
    record.name = map.value(QStringLiteral("name")).toString();
    record.type = microphone ? DevInfoInterface::MDT_Mic : DevInfoInterface::MDT_Speaker;
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    if (microphone) {
        manager->Devices().SetHeldMic(record);
    } else {
        manager->Devices().SetHeldSpeaker(record);
    }
    IMediaEngine* engine = manager->Devices().GetEngine();
    if (engine == nullptr) {
        return;
    }
    if (microphone) {
        engine->SetRecordDevice(static_cast<int>(record.devhid - kMicBase));
        m_micSlider->setValue(engine->GetMicVolume());
    } else {
        engine->SetPlayoutDevice(static_cast<int>(record.devhid - kSpeakerBase));
        m_speakerSlider->setValue(engine->GetSpeakerVolume());
    }
}

void NewDeviceSettingAudioPage::OnMicVolumeChange(int value_)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager != nullptr && manager->Devices().GetEngine() != nullptr) {
        manager->Devices().GetEngine()->SetMicVolume(value_);
    }
}

void NewDeviceSettingAudioPage::OnSpeakerVolumeChange(int value_)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager != nullptr && manager->Devices().GetEngine() != nullptr) {
        manager->Devices().GetEngine()->SetSpeakerVolume(value_);
    }
}

void NewDeviceSettingAudioPage::OnMicTest(bool bChecked)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    IMediaEngine* engine = manager != nullptr ? manager->Devices().GetEngine() : nullptr;
    if (bChecked) {
        if (m_speakerTest->isChecked()) {
            m_speakerTest->setChecked(false);
            m_speakerTest->setText(T("#SPEAKER_TEST_START"));
            if (engine != nullptr) {
                engine->StopSpeakerTest();
            }
            m_speakerMeter->SetLevel(0);
        }
        if (engine != nullptr) {
            engine->StartMicTest();
        }
        m_micTest->setText(T("#MIC_TEST_STOP"));
    } else {
        if (engine != nullptr) {
            engine->StopMicTest();
        }
        m_micMeter->SetLevel(0);
        m_micTest->setText(T("#MIC_TEST_START"));
    }
}

void NewDeviceSettingAudioPage::OnSpeakerTest(bool bChecked)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    IMediaEngine* engine = manager != nullptr ? manager->Devices().GetEngine() : nullptr;
    if (bChecked) {
        if (m_micTest->isChecked()) {
            m_micTest->setChecked(false);
            m_micTest->setText(T("#MIC_TEST_START"));
            if (engine != nullptr) {
                engine->StopMicTest();
            }
            m_micMeter->SetLevel(0);
        }
        if (engine != nullptr) {
            const QByteArray path = (QCoreApplication::applicationDirPath() + "/sound/playout.wav").toUtf8();
            engine->StartSpeakerTest(path.constData());
        }
        m_speakerTest->setText(T("#SPEAKER_TEST_STOP"));
    } else {
        if (engine != nullptr) {
            engine->StopSpeakerTest();
        }
        m_speakerMeter->SetLevel(0);
        m_speakerTest->setText(T("#SPEAKER_TEST_START"));
    }
}

void NewDeviceSettingAudioPage::OnAudioLeavel(int iType, int iLeavel, int iRang)
{
    qDebug() << "OnAudioLeavel" << iType << iLeavel << iRang;
    (m_micTest->isChecked() ? m_micMeter : m_speakerMeter)->SetLevel(iLeavel);
}

void NewDeviceSettingAudioPage::StopTests()
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    IMediaEngine* engine = manager != nullptr ? manager->Devices().GetEngine() : nullptr;
    if (m_speakerTest->isChecked()) {
        m_speakerTest->setChecked(false);
        m_speakerTest->setText(T("#SPEAKER_TEST_START"));
        if (engine != nullptr) {
            engine->StopSpeakerTest();
        }
    }
    m_speakerMeter->SetLevel(0);
    if (m_micTest->isChecked()) {
        m_micTest->setChecked(false);
        m_micTest->setText(T("#MIC_TEST_START"));
        if (engine != nullptr) {
            engine->StopMicTest();
        }
    }
    m_micMeter->SetLevel(0);
}

void NewDeviceSettingAudioPage::SetAiNoiseOptionVisible(const bool& visible)
{
    m_aiNoise->setVisible(visible);
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager != nullptr && manager->Devices().GetEngine() != nullptr) {
        bool on = visible;
        manager->Devices().GetEngine()->SetAiNoiseVisible(&on);
    }
}
