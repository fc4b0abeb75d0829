/*
 * Builds the camera page, fills its camera list and keeps the engine's preview in step with the
 * choice. RefreshCameras takes the devices and the saved record from the manager; adding the items
 * sets off OnCameraChangeIndex, which selects the camera in the engine, starts the preview into
 * m_target and stores the choice as the held record. The mirror and flip boxes act on the engine
 * at once and update that same record, while the channel buttons restyle themselves and emit a
 * signal. The list stays empty until RefreshCameras is called.
 */
#include "device_setting/new/NewDeviceSettingCameraPage.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/new/NewDeviceSettingLooks.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "device_setting/new/NewDeviceSettingWidgets.h"
#include "records/IQZUser.h"
#include "render/RenderTargets.h"
#include "roles/ClassRoles.h"
#include "room/DeviceIds.h"
#include "room_settings/RenderTargetView.h"
#include "widgets/WholeTextTip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char* const kContext = "NewDeviceSettingCameraPage";
// The engine's camera index plus this is the record's hardware id.
constexpr quint64 kCameraBase = 50000000;

using newdevicesetting::S;

QString T(const char* key)
{
    return devicetexts::Text(kContext, key);
}

// Read only while the page is being built: rows already laid out do not turn if the setting
// changes later.
bool Reverse()
{
    return ConfigManager::GetInstance()->IsReverse();
}

QString LabelStyle()
{
    return QStringLiteral("font-family:'Microsoft YaHei'; font-size:%1px; color:#333333;").arg(S(12));
}

QLabel* RowLabel(QWidget* parent, const char* key)
{
    auto* label = new QLabel(T(key), parent);
    label->setAlignment((Reverse() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setStyleSheet(LabelStyle());
    // As wide as its text needs in the style's font, never narrower than
    // the column.
    label->ensurePolished();
    // With S leaving sizes unchanged, a text needing 110 px gets the 150 px column and one needing
    // 190 px gets 190.
    label->setFixedSize(std::max(S(150), label->sizeHint().width()), S(32));
    return label;
}

QCheckBox* MirrorBox(QWidget* parent, const char* key, const char* name)
{
    auto* box = new QCheckBox(T(key), parent);
    box->setObjectName(QLatin1String(name));
    box->setCheckable(true);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(
        QStringLiteral("QCheckBox{font-family:'Microsoft YaHei'; font-size:%1px; color:#333333;}"
                       "QCheckBox::indicator:unchecked"
                       "{image:url(:/login/res/image/login/login_nochecked.png);}"
                       "QCheckBox::indicator:checked"
                       "{image:url(:/login/res/image/login/login_checked.png);}")
            .arg(S(12)));
    return box;
}

// Takes the size as given, so a caller that wants a scaled gap passes S(n). Expanding in both
// directions, a pair of equal spacers around a widget shares the spare width and centres it.
QSpacerItem* Spacer(int size)
{
    return new QSpacerItem(size, size, QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace

NewDeviceSettingCameraPage::NewDeviceSettingCameraPage(QWidget* parent) : QWidget(parent)
{
    // Each arg call fills the lowest marker number left, not the first in the text: the font size
    // goes to %1 and the radius to %2, although %3 stands before them. The last call fills %3 and
    // %4 together with the background and text colours.
    const QString channel =
        QStringLiteral("QPushButton{background-color: %3;border:0px solid;font-size: %1px;"
                       "font-weight: 400;color: %4; border-radius:%2px;}");
    m_selectedStyle = channel.arg(S(14)).arg(S(15)).arg("#FFB401", "#FFFFFF");
    m_otherStyle = channel.arg(S(14)).arg(S(15)).arg("#EEEEEE", "#333333");

    // The engine draws into a render target that the view shows; the still
    // picture covers it while no camera is previewed.
    m_previewHost = new NewBehindCameraWidget;
    // The host has no parent yet; it gets this page as its parent when the row holding it is added
    // to the page's layout.
    m_previewHost->setFixedSize(S(320), S(240));
    m_target = render::NextWindowId();
    // Registered before the view is pointed at it; the destructor undoes the two steps in the
    // opposite order.
    render::RegisterTarget(m_target);
    m_video = new RenderTargetView(m_previewHost);
    m_video->setObjectName(QStringLiteral("nds_camera_preview"));
    m_video->SetTarget(m_target);
    m_video->setGeometry(0, 0, S(320), S(240));
    // Created after m_video, so it stacks above it: showing or hiding this label is enough to
    // cover or reveal the picture.
    m_background = new QLabel(m_previewHost);
    m_background->setGeometry(0, 0, S(320), S(240));
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Any role other than student gets the teacher picture; with no user record the student
    // picture is used.
    const bool teacher = user != nullptr && user->GetRoleStyle() != roles::kStudent;
    const QPixmap picture(teacher ? QStringLiteral(":/DeviceSetting/res/DeviceSetting/teacher_bk.png")
                                  : QStringLiteral(":/DeviceSetting/res/DeviceSetting/student_bk.png"));
    // Expanding keeps the proportions and fills the whole area, and the label cuts off the excess:
    // a 16:9 picture for a 320 by 240 area becomes about 427 by 240.
    m_background->setPixmap(
        picture.scaled(S(320), S(240), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    m_background->show();

    auto* page = new QVBoxLayout(this);
    page->setSpacing(S(20));
    page->setContentsMargins(S(20), S(40), S(20), S(20));

    auto* previewRow = new QHBoxLayout;
    previewRow->addItem(Spacer(40));
    previewRow->addWidget(m_previewHost);
    previewRow->addItem(Spacer(40));
    page->addLayout(previewRow);

    auto* mirrorRow = new QHBoxLayout;
    mirrorRow->setSpacing(S(60));
    m_leftRight = MirrorBox(this, "#LR_MIRROR", "nds_mirror_box");
    m_upDown = MirrorBox(this, "#TB_MIRROR", "nds_flip_box");
    mirrorRow->addItem(Spacer(40));
    mirrorRow->addWidget(m_leftRight);
    mirrorRow->addWidget(m_upDown);
    mirrorRow->addItem(Spacer(40));
    page->addLayout(mirrorRow);

    auto* cameraRow = new QHBoxLayout;
    cameraRow->setSpacing(S(20));
    if (Reverse()) {
        cameraRow->setDirection(QBoxLayout::RightToLeft);
    }
    cameraRow->addWidget(RowLabel(this, "#CAMERA_SELECT"));
    m_cameraBox = new QComboBox(this);
    m_cameraBox->setObjectName(QStringLiteral("nds_camera_box"));
    m_cameraBox->setCursor(Qt::PointingHandCursor);
    m_cameraBox->setFixedHeight(S(32));
    // An explicit QListView makes the item rules of the combo style sheet, such as the row height,
    // take effect in the drop-down list.
    m_cameraBox->setView(new QListView(m_cameraBox));
    m_cameraBox->setStyleSheet(newdevicesetting::ComboStyle());
    KeepWholeTextInToolTip(m_cameraBox);
    cameraRow->addWidget(m_cameraBox);
    page->addLayout(cameraRow);

    auto* captureRow = new QHBoxLayout;
    if (Reverse()) {
        captureRow->setDirection(QBoxLayout::RightToLeft);
    }
    captureRow->addWidget(RowLabel(this, "#capture_camera_way"));
    captureRow->addItem(Spacer(40));
    m_channelOne = new QPushButton(T("#cam_capture_channel1"), this);
    m_channelTwo = new QPushButton(T("#cam_capture_channel2"), this);
    for (QPushButton* button : {m_channelOne, m_channelTwo}) {
        // Wide enough for the text in the style's font (14 px).
        QFont font = button->font();
        // Set on a copy of the font, since the button gets its style sheet only in SelectChannel
        // below. The size must match the S(14) in the channel style, or the width is measured for
        // the wrong text size. With S leaving sizes unchanged, a 40 px text gives 80 (64 is under
        // the minimum) and a 70 px text gives 94.
        font.setPixelSize(S(14));
        const int text = QFontMetrics(font).horizontalAdvance(button->text());
        button->setFixedSize(std::max(S(80), text + S(24)), S(36));
        button->setCursor(Qt::PointingHandCursor);
        captureRow->addWidget(button);
    }
    m_channelTwo->setToolTip(
        tr("When the camera is not working, select and click OK to restart the software"));
    captureRow->addItem(Spacer(40));
    page->addLayout(captureRow);
    page->addItem(Spacer(S(40)));

    // Stays 0, channel one, when there is no manager.
    int way = 0;
    if (auto* manager = NewDeviceSettingManager::GetInstance()) {
        manager->Devices().ReadCaptureWay(way);
    }
    // Only the value 1 means channel two; every other value falls back to channel one. Nothing is
    // emitted here, so showing the saved way does not count as a new choice.
    SelectChannel(way == 1 ? 1 : 0);

    connect(m_cameraBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewDeviceSettingCameraPage::OnCameraChangeIndex);
    // clicked, unlike toggled, is not emitted by setChecked, so RefreshCameras can set both boxes
    // without running these handlers.
    connect(m_leftRight, &QCheckBox::clicked, this, &NewDeviceSettingCameraPage::OnLeftToRightChecked);
    connect(m_upDown, &QCheckBox::clicked, this, &NewDeviceSettingCameraPage::OnUpToDownChecked);
    connect(m_channelOne, &QPushButton::clicked, this, [this] {
        SelectChannel(0);
        emit emitSetCaptureWay(0);
    });
    connect(m_channelTwo, &QPushButton::clicked, this, [this] {
        SelectChannel(1);
        emit emitSetCaptureWay(1);
    });
}

NewDeviceSettingCameraPage::~NewDeviceSettingCameraPage()
{
    // The view is a child widget and is destroyed only after this body, so it must let go of the
    // target before the target is unregistered.
    m_video->SetTarget(0);
    render::UnregisterTarget(m_target);
}

// The buttons are not checkable: the style sheets show which one is selected, and m_channel keeps
// it for IsChannelSelected. Emitting the signal is left to the click handlers.
void NewDeviceSettingCameraPage::SelectChannel(int way)
{
    m_channel = way;
    m_channelOne->setStyleSheet(way == 1 ? m_otherStyle : m_selectedStyle);
    m_channelTwo->setStyleSheet(way == 1 ? m_selectedStyle : m_otherStyle);
}

bool NewDeviceSettingCameraPage::IsChannelSelected(int way) const
{
    return m_channel == way;
}

// Numbers are stored as decimal strings, and OnCameraChangeIndex parses them back, so keys and
// format must stay the same in both places. A camera with id "abc" and index 2 gives a devid made
// from "Video_Input_abc", devhid "50000002" and onlyid "abc".
QMap<QString, QVariant> NewDeviceSettingCameraPage::ItemMap(const EngineDevice& camera)
{
    const QString id = QString::fromStdString(camera.id);
    const QString key = QStringLiteral("Video_Input_%1").arg(id);
    const quint64 devid = MakeDeviceId(8, key);
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("devid"), QString::number(devid));
    map.insert(QStringLiteral("devhid"), QString::number(static_cast<qint64>(camera.index) + kCameraBase));
    map.insert(QStringLiteral("onlyid"), id);
    map.insert(QStringLiteral("name"), QString::fromStdString(camera.name));
    return map;
}

// Rebuilds the list and brings the engine, the boxes and the held record to the saved state. The
// combo box signals stay connected throughout, so parts of the work happen inside
// OnCameraChangeIndex.
void NewDeviceSettingCameraPage::RefreshCameras()
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    m_cameras.clear();
    // Clearing a filled box reports index -1, which the handler ignores. It comes before the null
    // check, so without a manager the list ends up empty rather than stale.
    m_cameraBox->clear();
    if (manager == nullptr) {
        return;
    }
    manager->Devices().GetCameraDevices(&m_cameras);
    const std::vector<EngineDevice> cameras = m_cameras;
    const auto saved = manager->Devices().GetSavedCamera();
    int position = 0;
    int engineIndex = 0;
    for (std::size_t p = 0; p < cameras.size(); ++p) {
        const QString id = QString::fromStdString(cameras[p].id);
        qDebug() << "m_strOriginDesc" << QStringLiteral("Video_Input_%1").arg(id);
        // The first item added to the empty box becomes current by itself, so the handler already
        // selects that camera, previews it and holds it, with the mirror boxes as they stood
        // before this refresh.
        m_cameraBox->addItem(QString::fromStdString(cameras[p].name), ItemMap(cameras[p]));
        // A camera is recognised by its onlyid, not its position or name. With no match both
        // values stay 0; if several match, the last one wins.
        if (!saved.onlyid.isEmpty() && saved.onlyid == id) {
            position = static_cast<int>(p);
            engineIndex = cameras[p].index;
        }
    }
    IMediaEngine* engine = manager->Devices().GetEngine();
    // Applied by hand because setChecked does not run the click handlers. This happens even when
    // no camera is listed.
    m_leftRight->setChecked(saved.horMirror == 1);
    if (engine != nullptr) {
        engine->ChangeMirrorMode(saved.horMirror == 1);
    }
    m_upDown->setChecked(saved.verMirror == 1);
    // Mode 3 is upside down and 1 is upright, the same pair OnUpToDownChecked uses.
    manager->SetCameraFlipMode(saved.verMirror == 1 ? 3 : 1);
    if (cameras.empty()) {
        return;
    }
    // If the saved camera is third, position is 2 and the index changes from 0 to 2, so the
    // handler runs again and selects, previews and holds that camera. If position is 0 the index
    // does not change and no signal comes, hence the explicit selection below.
    m_cameraBox->setCurrentIndex(position);
    if (position == 0) {
        const int result = manager->Devices().SetCameraDevice(engineIndex);
        // A result of 0 means the camera was selected; anything else leaves the still picture
        // covering the view.
        m_background->setVisible(result != 0);
    }
    // The held record follows the boxes as they now stand.
    auto held = manager->Devices().GetHeldCamera();
    // Needed above all for position 0, where the record was stored during addItem, before the
    // boxes were set from the saved values.
    held.horMirror = m_leftRight->isChecked() ? 1 : 0;
    held.verMirror = m_upDown->isChecked() ? 1 : 0;
    manager->Devices().SetHeldCamera(held);
}

// Runs for a choice by the user and also while RefreshCameras fills the list. It builds a whole
// new record, so whatever was held for the previous camera is replaced.
void NewDeviceSettingCameraPage::OnCameraChangeIndex(int index)
{
    qDebug() << "OnCameraChangeIndex" << index;
    // A box being cleared reports -1: there is no camera to hold or select.
    if (index < 0) {
        return;
    }
    const QMap<QString, QVariant> map = m_cameraBox->itemData(index, Qt::UserRole).toMap();
    qDebug() << "OnCameraChangeIndex" << map.value("devid") << map.value("devhid") << map.value("onlyid")
             << map.value("name") << map.value("ver_mirror") << map.value("hor_mirror");
    DevInfoInterface::VideoDevInfo record;
    record.type = DevInfoInterface::MDT_Camera;
    // The item map carries no mirror values: mirror and flip belong to the page's boxes and carry
    // over from one camera to the next.
    record.horMirror = m_leftRight->isChecked() ? 1 : 0;
    record.verMirror = m_upDown->isChecked() ? 1 : 0;
    record.devid = map.value(QStringLiteral("devid")).toString().toULongLong();
    record.devhid = map.value(QStringLiteral("devhid")).toString().toULongLong();
    record.onlyid = map.value(QStringLiteral("onlyid")).toString();
    record.name = map.value(QStringLiteral("name")).toString();
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    // Undoes the offset ItemMap added: 50000002 gives engine index 2.
    const int result = manager->Devices().SetCameraDevice(static_cast<int>(record.devhid - kCameraBase));
    qDebug() << "iRet OnCameraChangeIndex" << result;
    if (result != 0) {
        m_background->show();
    } else {
        m_background->hide();
        StartPreview();
    }
    // The choice is held whether or not the engine accepted the camera.
    manager->Devices().SetHeldCamera(record);
}

void NewDeviceSettingCameraPage::OnLeftToRightChecked(bool checked)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    if (IMediaEngine* engine = manager->Devices().GetEngine()) {
        engine->ChangeMirrorMode(checked);
    }
    // The held record is read, changed in one field and put back, so the camera chosen earlier is
    // kept. This also happens when there is no engine.
    auto held = manager->Devices().GetHeldCamera();
    held.horMirror = m_leftRight->isChecked() ? 1 : 0;
    manager->Devices().SetHeldCamera(held);
}

void NewDeviceSettingCameraPage::OnUpToDownChecked(bool checked)
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    manager->SetCameraFlipMode(checked ? 3 : 1);
    auto held = manager->Devices().GetHeldCamera();
    held.verMirror = checked ? 1 : 0;
    manager->Devices().SetHeldCamera(held);
}

// Opens the camera before directing its picture to m_target; without a manager or engine it does
// nothing. OnCameraChangeIndex calls it after a successful selection.
void NewDeviceSettingCameraPage::StartPreview()
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    IMediaEngine* engine = manager != nullptr ? manager->Devices().GetEngine() : nullptr;
    if (engine == nullptr) {
        return;
    }
    engine->OpenCamera();
    engine->StartPreview(m_target);
}

void NewDeviceSettingCameraPage::StopPreview()
{
    auto* manager = NewDeviceSettingManager::GetInstance();
    IMediaEngine* engine = manager != nullptr ? manager->Devices().GetEngine() : nullptr;
    if (engine == nullptr) {
        return;
    }
    // The reverse of StartPreview: the preview ends before its camera is closed.
    engine->StopPreview();
    engine->CloseCamera();
}
