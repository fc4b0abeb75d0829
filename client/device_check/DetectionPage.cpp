/*
 * Runs the sound steps of the device check: one class serves as the speaker page in mode 0 and as
 * the microphone page otherwise. Picking a device holds it in the manager, switches the engine to
 * it and reads its volume back into the slider, while a slider move goes the other way. Starting a
 * test turns the hint red, and the first level other than zero reported to OnAudioLeavel turns it
 * into grey advice. A speaker test ends by a timer set from the length of the sound file; a
 * microphone test runs until it is switched off. Each method that needs the engine asks for it
 * anew and gives up quietly when there is none.
 */
#include "device_check/DetectionPage.h"

#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "log/LogManager.h"
#include "room/DeviceIds.h"
#include "widgets/WholeTextTip.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>
#include <cmath>

namespace {

MergeDeviceSettingManager* Manager()
{
    return MergeDeviceSettingManager::GetInstance();
}

IMediaEngine* Engine()
{
    return Manager() != nullptr ? Manager()->Devices().GetEngine() : nullptr;
}

// Keeps speaker and microphone numbers apart: engine index 3 becomes 30000003 for a speaker and
// 10000003 for a microphone. The base taken off must be that of the mode it was added for.
quint64 ModeBase(int mode)
{
    return mode == 0 ? 30000000 : 10000000;
}

} // namespace

// ------------------------------------------------------------------ level bar

MergeDeviceSettingLevelBar::MergeDeviceSettingLevelBar(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(24);
}

// Takes levels from 0 to 10 and keeps them as a share from 0 to 1: 4 becomes 0.4, while 12 is cut
// to 10 and becomes 1.
void MergeDeviceSettingLevelBar::setLevel(double level)
{
    // NaN would pass through min and max unchanged, and rounding it to a segment count gives no
    // defined number.
    if (std::isnan(level)) {
        level = 0;
    }
    m_level = std::min(std::max(level, 0.0), 10.0) / 10.0;
    update();
}

// At least one segment is kept, so 0 or a negative count cannot give a negative width in sizeHint.
void MergeDeviceSettingLevelBar::setSegmentCount(int count)
{
    m_segments = count > 1 ? count : 1;
    update();
}

// Rounds to the nearest segment: with 26 segments level 4 gives 10.4 and lights 10, and level 5
// lights 13.
int MergeDeviceSettingLevelBar::litSegments() const
{
    return static_cast<int>(std::lround(m_level * m_segments));
}

// Each segment is 6 wide with a gap of 6, and the last has no gap after it: 26 segments need 26 *
// 12 - 6 = 306.
QSize MergeDeviceSettingLevelBar::sizeHint() const
{
    return QSize(m_segments * 12 - 6, 24);
}

void MergeDeviceSettingLevelBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const int lit = litSegments();
    for (int i = 0; i < m_segments; ++i) {
        p.setBrush(QColor(i < lit ? "#FFE83C" : "#E3E3E3"));
        // Drawn from the bottom edge up, so a bar taller than 24 leaves its free space above the
        // segments.
        p.drawRoundedRect(QRectF(12 * i, height() - 24, 6, 24), 3, 3);
    }
}

// Works out the playing time from the file size and the header's byte rate, without reading the
// sound. It assumes the plain 44 byte header with nothing but samples after it; further chunks
// would count as sound. A result of 0 means that the length is unknown.
int wavDurationMs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray header = file.read(44);
    if (header.size() < 44 || !header.startsWith("RIFF")) {
        return 0;
    }
    // Bytes 28 to 31 of the header, stored little-endian whatever the machine's own order. A rate
    // of 0 is turned away below because it is the divisor.
    const quint32 byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
    if (byteRate == 0) {
        return 0;
    }
    const quint64 data = static_cast<quint64>(static_cast<quint32>(file.size() - 44));
    // For a file of 176444 bytes at 88200 bytes a second this is 176400 * 1000 / 88200 = 2000 ms.
    // The product needs the 64 bits: in 32 it would overflow from about 4.3 million bytes on.
    return static_cast<int>(data * 1000 / byteRate);
}

// ------------------------------------------------------------------ page

MergeDeviceSettingDetectionPage::MergeDeviceSettingDetectionPage(int mode, QWidget* parent)
    : QWidget(parent), m_mode(mode)
{
    m_soundPath = QCoreApplication::applicationDirPath() + QStringLiteral("/sound/playout.wav");
    const bool speaker = mode == 0;
    auto* title = new QLabel(speaker ? tr("Can you hear the sound?")
                                     : tr("Please say 'Hello' into the microphone to check if you can hear "
                                          "yourself from the speaker."),
                             this);
    title->setGeometry(DcScaled(24), DcScaled(24), DcScaled(820), DcScaled(56));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("color:%1; font-size:%2px; font-weight:600;").arg("#1E1E1E").arg(DcScaled(18)));
    auto* picture = new QLabel(this);
    picture->setGeometry(DcScaled(217), DcScaled(108), DcScaled(38), DcScaled(38));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(
        QPixmap(DcPicture(speaker ? QStringLiteral("icon-Loudspeaker.png")
                                  : QStringLiteral("icon-Microphone.png")))
            .scaled(DcScaled(24), DcScaled(24), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setStyleSheet(QStringLiteral("border:1px solid %1; border-radius:12px;").arg("#E9E9E9"));

    m_levelBar = new MergeDeviceSettingLevelBar(this);
    m_levelBar->setObjectName(speaker ? QStringLiteral("speaker_level_bar")
                                      : QStringLiteral("microphone_level_bar"));
    m_levelBar->setGeometry(DcScaled(281), DcScaled(115), DcScaled(306), DcScaled(24));
    m_levelBar->setSegmentCount(26);
    m_levelBar->setLevel(0);

    m_replay = new QPushButton(tr("Replay"), this);
    m_replay->setObjectName(QStringLiteral("replayButton"));
    m_replay->setGeometry(DcScaled(603), DcScaled(110), DcScaled(89), DcScaled(34));
    m_replay->setIcon(QIcon(DcPicture(QStringLiteral("refresh.png"))));
    m_replay->setIconSize(QSize(16, 16));
    m_replay->setCursor(Qt::PointingHandCursor);
    m_replay->setStyleSheet(
        QStringLiteral("QPushButton{background-color:transparent; border:none; border-radius:17px; color:%1; "
                       "font-size:%2px; font-weight:500;}QPushButton:hover{background-color:transparent;}"
                       "QPushButton:pressed{background-color:transparent;}")
            .arg("#534440")
            .arg(DcScaled(14)));
    connect(m_replay, &QPushButton::clicked, this, &MergeDeviceSettingDetectionPage::onReplayBtnClicked);

    m_deviceBox = new QComboBox(this);
    m_deviceBox->setGeometry(DcScaled(281), DcScaled(255), DcScaled(306), DcScaled(36));
    KeepWholeTextInToolTip(m_deviceBox);
    m_deviceBox->setStyleSheet(
        QStringLiteral("QComboBox{border:1px solid %1; border-radius:8px; padding-left:16px; "
                       "background:white; color:%2; font-size:%3px;}"
                       "QComboBox::drop-down{border:none; width:28px;}")
            .arg("#DDDDDD", "#1E1E1E")
            .arg(DcScaled(14)));
    connect(m_deviceBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MergeDeviceSettingDetectionPage::onDeviceIndexChanged);

    auto* caption = new QLabel(speaker ? tr("Volume") : tr("Input level"), this);
    caption->setGeometry(DcScaled(176), DcScaled(191), DcScaled(80), DcScaled(20));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;").arg("#666666").arg(DcScaled(14)));

    m_slider = new MergeDeviceSettingSteppedSlider(this);
    m_slider->setGeometry(DcScaled(261), DcScaled(186), DcScaled(354), DcScaled(30));
    m_slider->setSteps(10);
    m_slider->setStyleSheet(
        QStringLiteral(
            "QSlider::groove:horizontal{height:6px; border-radius:3px; background:%1;}"
            "QSlider::sub-page:horizontal{height:6px; border-radius:3px; background:%2;}"
            "QSlider::handle:horizontal{width:16px; height:16px; margin:-5px 0; border-radius:8px; "
            "background:white; border:3px solid %2;}")
            .arg("#E3E3E3", "#FFE83C"));
    connect(m_slider, &MergeDeviceSettingSteppedSlider::volumeChanged, this,
            &MergeDeviceSettingDetectionPage::onVolumeChanged);

    m_value = new QLabel(QStringLiteral("%1%").arg(m_slider->value()), this);
    m_value->setGeometry(DcScaled(631), DcScaled(191), DcScaled(50), DcScaled(20));
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_value->setStyleSheet(
        QStringLiteral("color:%1; font-size:%2px; font-weight:500;").arg("#1E1E1E").arg(DcScaled(14)));

    m_hint = new QLabel(this);
    m_hint->setGeometry(DcScaled(130), DcScaled(370), DcScaled(720), DcScaled(60));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hint->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;").arg("#FF0000").arg(DcScaled(14)));

    // One end-of-playout timer: each start restarts it, so a replay is never
    // cut short by the timer of an earlier start.
    m_playoutTimer = new QTimer(this);
    m_playoutTimer->setSingleShot(true);
    // Never early: the sound must have been played through.
    m_playoutTimer->setTimerType(Qt::PreciseTimer);
    // The sound's end is worked out from its length, not reported by the engine, so this timer is
    // what ends a speaker test left to play through.
    connect(m_playoutTimer, &QTimer::timeout, this, &MergeDeviceSettingDetectionPage::EndOfPlayout);

    if (Manager() != nullptr) {
        // The speaker and the microphone page listen to the same signal, so each gets the levels
        // whichever test is running.
        connect(&Manager()->Devices(), &DeviceEngineManager::SigAudioLeavel, this,
                &MergeDeviceSettingDetectionPage::OnAudioLeavel);
    }
    // Comes after the widgets and the timer are made: filling the box already runs
    // onDeviceIndexChanged, which writes to the slider and the hint.
    refreshDeviceList();
    m_replay->setVisible(speaker);
}

// The key for "devid" contains the direction, so an output and an input with the same engine id
// are still given separate keys. The values are text because onDeviceIndexChanged parses them back
// out of the item data.
QMap<QString, QString> MergeDeviceSettingDetectionPage::ItemMap(const EngineDevice& entry, int mode)
{
    const QString onlyId = QString::fromStdString(entry.id);
    const QString key = QStringLiteral("Audio_%1_Device_%2").arg(mode == 0 ? "Output" : "Input", onlyId);
    QMap<QString, QString> map;
    map.insert(QStringLiteral("devid"), QString::number(MakeDeviceId(8, key)));
    map.insert(QStringLiteral("devhid"), QString::number(quint64(entry.index) + ModeBase(mode)));
    map.insert(QStringLiteral("onlyid"), onlyId);
    map.insert(QStringLiteral("name"), QString::fromStdString(entry.name));
    return map;
}

void MergeDeviceSettingDetectionPage::refreshDeviceList()
{
    m_devices.clear();
    // Raises an index of -1, which onDeviceIndexChanged ignores.
    m_deviceBox->clear();
    if (Manager() == nullptr) {
        return;
    }
    if (m_mode == 0) {
        Manager()->Devices().GetSpeakerDevices(&m_devices);
    } else {
        Manager()->Devices().GetMicDevices(&m_devices);
    }
    // Read before the box is filled, as the first added item already runs the change handler; the
    // match below then does not depend on what that handler holds.
    const DevInfoInterface::AudioDevInfo saved =
        m_mode == 0 ? Manager()->Devices().GetSavedSpeaker() : Manager()->Devices().GetSavedMic();
    int row = 0;
    int index = 0;
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        const QMap<QString, QString> map = ItemMap(m_devices[i], m_mode);
        QVariantMap data;
        for (auto it = map.begin(); it != map.end(); ++it) {
            data.insert(it.key(), it.value());
        }
        const QString name = map.value(QStringLiteral("name"));
        // The prefix is for the eye only. The item data keeps the bare name, so held records and
        // events do not contain "(default)".
        m_deviceBox->addItem(m_devices[i].isDefault ? QStringLiteral("(default) ") + name : name, data);
        // Matched by the engine's id rather than by position, which may differ from the last run.
        // Without a match row and index stay 0.
        if (saved.onlyid == map.value(QStringLiteral("onlyid"))) {
            row = static_cast<int>(i);
            index = m_devices[i].index;
        }
    }
    // For a row other than 0 this raises the change signal, and the handler switches the device.
    // An empty box has no row to select.
    if (!m_devices.empty()) {
        m_deviceBox->setCurrentIndex(row);
    }
    // Row 0 was current since the first item was added, so the call above raised no signal; the
    // device is set here directly. An empty list comes this way too, with index 0.
    if (row == 0) {
        if (m_mode == 0) {
            Manager()->Devices().SetSpeakerDevice(index);
        } else {
            Manager()->Devices().SetMicDevice(index);
        }
    }
}

// Runs for the user's pick as well as during refreshDeviceList. Without an engine nothing is held
// or recorded, since the switch and the volume both need it.
void MergeDeviceSettingDetectionPage::onDeviceIndexChanged(int index)
{
    IMediaEngine* engine = Engine();
    if (index < 0 || engine == nullptr) {
        return;
    }
    const QVariantMap data = m_deviceBox->itemData(index).toMap();
    DevInfoInterface::AudioDevInfo info;
    info.devid = data.value(QStringLiteral("devid")).toString().toULongLong();
    info.devhid = data.value(QStringLiteral("devhid")).toString().toULongLong();
    info.onlyid = data.value(QStringLiteral("onlyid")).toString();
    info.name = data.value(QStringLiteral("name")).toString();
    QJsonObject fields;
    fields.insert(QStringLiteral("devid"), QString::number(info.devid));
    fields.insert(QStringLiteral("device_name"), info.name);
    int volume = 0;
    if (m_mode == 0) {
        info.type = DevInfoInterface::MDT_Speaker;
        Manager()->Devices().SetHeldSpeaker(info);
        // Taking the base off gives the engine's index again: 30000003 becomes 3.
        engine->SetPlayoutDevice(static_cast<int>(info.devhid - ModeBase(0)));
        ShowRedHint();
        Manager()->InsertCheckEvent(10, MergeDeviceSettingManager::EventText(fields));
        volume = engine->GetSpeakerVolume();
    } else {
        info.type = DevInfoInterface::MDT_Mic;
        Manager()->Devices().SetHeldMic(info);
        engine->SetRecordDevice(static_cast<int>(info.devhid - ModeBase(1)));
        ShowRedHint();
        Manager()->InsertCheckEvent(15, MergeDeviceSettingManager::EventText(fields));
        volume = engine->GetMicVolume();
    }
    // The engine counts volume from 0 to 255 and the slider in percent. The division rounds down:
    // 128 gives 12800 / 255 = 50.
    m_slider->setValue(volume * 100 / 255);
    emit disableEnableBtn();
}

// Starts or stops the test sound together with its end timer. Both are handled here so that no
// timer is left to stop a sound started later.
void MergeDeviceSettingDetectionPage::setSpeakerTestRunning(bool on)
{
    IMediaEngine* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    if (!on) {
        m_playoutTimer->stop();
        engine->StopSpeakerTest();
        return;
    }
    ShowRedHint();
    // The UTF-8 bytes exist only until the end of this statement, so the pointer is good for the
    // length of the call and no longer.
    engine->StartSpeakerTest(m_soundPath.toUtf8().constData());
    const int duration = wavDurationMs(m_soundPath);
    if (duration > 0) {
        // The extra 200 ms leave room for the sound to start and run out: a sound of 2000 ms is
        // stopped after 2200. With an unknown length no timer is set, and the sound is stopped by
        // the next replay or by stopDetection.
        m_playoutTimer->start(duration + 200);
    }
}

void MergeDeviceSettingDetectionPage::EndOfPlayout()
{
    setSpeakerTestRunning(false);
    setLevel(0);
    // A fixed value, not a measured level. In mode 0 setLevel moves only the bar, so listeners
    // hear of the finished sound through this signal.
    emit levelChanged(5.0);
}

void MergeDeviceSettingDetectionPage::onReplayBtnClicked()
{
    if (m_mode != 0) {
        return;
    }
    // Stopped first, so a click during playback starts the sound from its beginning instead of
    // starting a second test over the first.
    setSpeakerTestRunning(false);
    setSpeakerTestRunning(true);
    if (Manager() != nullptr) {
        Manager()->InsertCheckEvent(9, MergeDeviceSettingManager::EventText());
    }
}

// The loopback check uses the live microphone, the plain check the engine's own microphone test.
// The branch is chosen at each call, so the loopback state must be the same for on and off, or the
// wrong one would be closed.
void MergeDeviceSettingDetectionPage::setMicrophoneTestRunning(bool on)
{
    IMediaEngine* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    ShowRedHint();
    // The manager needs no test here: Engine() gives an engine only when there is a manager.
    if (Manager()->IsLoopbackRequired()) {
        if (on) {
            engine->OpenMic();
            engine->SetMicSwitch(true);
        } else {
            engine->CloseMic();
        }
    } else if (on) {
        engine->StartMicTest();
    } else {
        engine->StopMicTest();
    }
}

void MergeDeviceSettingDetectionPage::onVolumeChanged(int value)
{
    // The label follows the slider even without an engine; only what comes after needs one.
    m_value->setText(QStringLiteral("%1%").arg(value));
    IMediaEngine* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    // From percent to the engine's 0 to 255, rounded down: 50 gives 12750 / 100 = 127, and 100
    // gives exactly 255.
    const int volume = value * 255 / 100;
    QJsonObject fields;
    fields.insert(QStringLiteral("Volume"), QString::number(value));
    if (m_mode == 0) {
        engine->SetSpeakerVolume(volume);
        Manager()->InsertCheckEvent(11, MergeDeviceSettingManager::EventText(fields));
    } else {
        engine->SetMicVolume(volume);
        Manager()->InsertCheckEvent(16, MergeDeviceSettingManager::EventText(fields));
    }
}

void MergeDeviceSettingDetectionPage::OnAudioLeavel(int iType, int iLevel, int iRange)
{
    QZ_LOG_FN(QStringLiteral("MergeDeviceSettingDetectionPage::OnAudioLeavel"), LogLevel::Plain,
              QStringLiteral("[Loopback] OnAudioLeavel iType=%1 level=%2 range=%3")
                  .arg(iType)
                  .arg(iLevel)
                  .arg(iRange));
    // The bar moves for each report, whatever its type; the type matters only for what is recorded
    // below.
    setLevel(iLevel);
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    if (m_mode == 0) {
        data->addSpeakerLevel(iLevel);
        // A level of zero leaves the hint as it is, so a pause in the sound does not bring the red
        // warning back once something was heard.
        if (iLevel != 0) {
            setTipText(
                tr("If you can't hear the sound, please switch to another speaker device or turn up the "
                   "volume."),
                QStringLiteral("#666666"));
        }
    } else {
        // Microphone levels are kept for type 0 only, while the bar and the hint take the others
        // as well.
        if (iType == 0) {
            data->addMicrophoneLevel(iLevel);
        }
        if (iLevel != 0) {
            setTipText(
                tr("If you can't hear yourself, please switch to another microphone device or turn up the "
                   "input level."),
                QStringLiteral("#666666"));
        }
    }
}

void MergeDeviceSettingDetectionPage::setLevel(double level)
{
    m_levelBar->setLevel(level);
    // Only the microphone page passes its levels on. The speaker page reports through EndOfPlayout
    // instead, once its sound has played through.
    if (m_mode == 1) {
        emit levelChanged(level);
    }
}

void MergeDeviceSettingDetectionPage::stopDetection()
{
    if (m_mode == 0) {
        setSpeakerTestRunning(false);
    } else {
        setMicrophoneTestRunning(false);
    }
    // Comes after the test is stopped and empties the bar; on the microphone page listeners get a
    // last level of 0 as well.
    setLevel(0);
}

void MergeDeviceSettingDetectionPage::setTipText(const QString& text, const QString& colour)
{
    m_hint->setText(text);
    m_hint->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;").arg(colour).arg(DcScaled(14)));
}

// Says that nothing has been detected yet, in the words for the page's mode. It is shown at a
// device change and at a test start, so the result of an earlier device does not stand for the new
// one.
void MergeDeviceSettingDetectionPage::ShowRedHint()
{
    if (m_mode == 0) {
        setTipText(
            tr("No valid audio output detected, please switch to another speaker device or turn up the "
               "volume."),
            QStringLiteral("#FF0000"));
    } else {
        setTipText(
            tr("No valid audio input detected, please switch to another microphone device or turn up the "
               "input level."),
            QStringLiteral("#FF0000"));
    }
}
