/*
 * Shows the user's own picture while a camera, a capture line and two mirrors are chosen, and puts
 * each choice into effect at once. A row picked in the camera box ends in OnCameraChangeIndex,
 * which turns the row back into a device record, selects the device, restarts the preview where
 * one is used and leaves the record with the manager as the held camera. The local preview and the
 * loopback view draw into the same render target. The red hint set when the camera is opened
 * stands until OnHasVideoData replaces it. No engine pointer is kept between calls, because a line
 * change unloads and reloads the SDK under the page.
 */
#include "device_check/CameraPage.h"

#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "render/RenderTargets.h"
#include "room/DeviceIds.h"
#include "room_settings/RenderTargetView.h"
#include "widgets/WholeTextTip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>

namespace {

// Added to an engine index to form "devhid" and taken off again before the engine is asked: index
// 2 is kept as 50000002. ItemMap and OnCameraChangeIndex must use the same base.
constexpr quint64 kCameraBase = 50000000;

MergeDeviceSettingManager* Manager()
{
    return MergeDeviceSettingManager::GetInstance();
}

// Gives null without a manager as well as without an engine, so callers need to test one pointer
// only.
IMediaEngine* Engine()
{
    return Manager() != nullptr ? Manager()->Devices().GetEngine() : nullptr;
}

const QString kRedHint = QStringLiteral(
    "No valid camera input detected, please switch to another camera device or switch to a different line. ");

} // namespace

MergeDeviceSettingCameraPage::MergeDeviceSettingCameraPage(QWidget* parent) : QWidget(parent)
{
    auto* title = new QLabel(tr("Can you see yourself?"), this);
    title->setGeometry(DcScaled(24), DcScaled(24), DcScaled(820), DcScaled(40));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("color:%1; font-size:%2px; font-weight:600;").arg("#1E1E1E").arg(DcScaled(18)));

    // The id is registered before the view gets it, so the view is never pointed at a target that
    // is not there yet. Preview and loopback both render into this id.
    m_target = render::NextWindowId();
    render::RegisterTarget(m_target);
    m_video = new RenderTargetView(this);
    m_video->setObjectName(QStringLiteral("cameraVideoArea"));
    m_video->SetTarget(m_target);
    // Gives the video area a platform window of its own instead of a share of its parent's.
    m_video->setAttribute(Qt::WA_NativeWindow);
    // The view paints every pixel of itself (black, then the picture) and
    // the placeholder covers it until video comes: no background fill first.
    m_video->setAttribute(Qt::WA_OpaquePaintEvent);
    m_video->setGeometry(DcScaled(24), DcScaled(89), DcScaled(320), DcScaled(240));
    // A child of the video area, so showing it covers the picture and hiding it uncovers the
    // picture; the rendering itself goes on either way.
    m_placeholder = new QLabel(m_video);
    m_placeholder->setGeometry(0, 0, DcScaled(320), DcScaled(240));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setScaledContents(true);
    m_placeholder->setPixmap(QPixmap(DcPicture(QStringLiteral("class_video_bk.png"))));
    m_placeholder->show();

    m_hint = new QLabel(this);
    m_hint->setGeometry(DcScaled(446), DcScaled(93), DcScaled(398), DcScaled(72));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hint->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;").arg("#FFF4F4").arg(DcScaled(14)));

    const QString boxStyle =
        QStringLiteral("QComboBox{border:1px solid %1; border-radius:8px; padding-left:10px; "
                       "background:white; color:%2; font-size:%3px;}"
                       "QComboBox::drop-down{border:none; width:28px;}")
            .arg("#DDDDDD", "#1E1E1E")
            .arg(DcScaled(14));
    m_cameraBox = new QComboBox(this);
    m_cameraBox->setGeometry(DcScaled(446), DcScaled(163), DcScaled(306), DcScaled(36));
    KeepWholeTextInToolTip(m_cameraBox);
    m_cameraBox->setStyleSheet(boxStyle);
    m_lineBox = new QComboBox(this);
    m_lineBox->setGeometry(DcScaled(446), DcScaled(215), DcScaled(306), DcScaled(36));
    m_lineBox->setStyleSheet(boxStyle);
    const QIcon lineIcon(DcPicture(QStringLiteral("line.png")));
    m_lineBox->addItem(lineIcon, tr("Line 1"));
    m_lineBox->addItem(lineIcon, tr("Line 2"));
    m_lineBox->addItem(lineIcon, tr("Line 3"));
    m_lineBox->setToolTip(tr("When the camera is not working, switch the line to reload camera SDK."));
    // A capture way outside the three rows, such as -1 or 3, falls back to the first line, so the
    // box always shows a valid choice.
    int line = Manager() != nullptr ? Manager()->GetCaptureWay() : 0;
    if (line < 0 || line >= m_lineBox->count()) {
        line = 0;
    }
    // Set before the signal is connected: showing the line in use must not run
    // OnCaptureWayChanged, which would reload the SDK.
    m_lineBox->setCurrentIndex(line);
    connect(m_lineBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MergeDeviceSettingCameraPage::OnCaptureWayChanged);

    const QString checkStyle =
        QStringLiteral("QCheckBox{font-size:%1px; color:%2; spacing:8px;}QCheckBox::indicator{width:18px; "
                       "height:18px; border-radius:4px; border:1px solid %3;}QCheckBox::indicator:checked{"
                       "background:%4; border-color:%4; image:url(%5);}")
            .arg(DcScaled(14))
            .arg("#1E1E1E", "#CCCCCC", "#FFE83C", DcPicture(QStringLiteral("check_box.png")));
    m_flipH = new QCheckBox(tr("Horizontal flip"), this);
    m_flipH->setStyleSheet(checkStyle);
    m_flipH->move(DcScaled(446), DcScaled(289));
    m_flipV = new QCheckBox(tr("Vertical flip"), this);
    m_flipV->setStyleSheet(checkStyle);
    m_flipV->move(DcScaled(590), DcScaled(289));
    connect(m_flipH, &QCheckBox::toggled, this, &MergeDeviceSettingCameraPage::flipHChanged);
    connect(m_flipV, &QCheckBox::toggled, this, &MergeDeviceSettingCameraPage::flipVChanged);
    // The engine and the held record follow clicked, which only the user's action raises. A
    // setChecked from setMirrorChecks raises toggled at most, so filling in saved values does not
    // write them back or record an event.
    connect(m_flipH, &QCheckBox::clicked, this, &MergeDeviceSettingCameraPage::OnFlipHChecked);
    connect(m_flipV, &QCheckBox::clicked, this, &MergeDeviceSettingCameraPage::OnFlipVChecked);
    connect(m_cameraBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MergeDeviceSettingCameraPage::OnCameraChangeIndex);
    // Made once, here: a page built while there is no manager gets neither signal later on.
    // Passing this as the context drops the lambda's connection when the page is destroyed.
    if (Manager() != nullptr) {
        connect(
            Manager(), &MergeDeviceSettingManager::SigVideoStreamPublished, this,
            [this](qlonglong eid, qlonglong sid) { OnVideoStreamReady(qulonglong(eid), qulonglong(sid)); });
        connect(Manager(), &MergeDeviceSettingManager::SigHasVideoData, this,
                &MergeDeviceSettingCameraPage::OnHasVideoData);
    }
}

MergeDeviceSettingCameraPage::~MergeDeviceSettingCameraPage()
{
    // The view is a child widget and is deleted only after this body, by the QWidget destructor.
    // It must let go of the target first, or it would hold an unregistered id in between.
    m_video->SetTarget(0);
    render::UnregisterTarget(m_target);
}

// All values are text, since they travel in the box's item data and RecordOf parses the numbers
// back. "onlyid" is the engine's own id and is what a saved camera is matched by; "devhid" depends
// on the entry's index, so it can differ after devices are plugged or removed.
QMap<QString, QString> MergeDeviceSettingCameraPage::ItemMap(const EngineDevice& entry)
{
    const QString onlyId = QString::fromStdString(entry.id);
    QMap<QString, QString> map;
    map.insert(QStringLiteral("devid"),
               QString::number(MakeDeviceId(8, QStringLiteral("Video_Input_%1").arg(onlyId))));
    map.insert(QStringLiteral("devhid"), QString::number(quint64(entry.index) + kCameraBase));
    map.insert(QStringLiteral("onlyid"), onlyId);
    map.insert(QStringLiteral("name"), QString::fromStdString(entry.name));
    return map;
}

void MergeDeviceSettingCameraPage::setHorizontalFlipVisible(bool visible)
{
    m_flipH->setVisible(visible);
}

// Clearing the box raises an index of -1, which OnCameraChangeIndex ignores. Without a manager the
// box simply stays empty.
void MergeDeviceSettingCameraPage::refreshCameraList()
{
    m_cameras.clear();
    m_cameraBox->clear();
    if (Manager() != nullptr) {
        Manager()->Devices().GetCameraDevices(&m_cameras);
    }
    SetCameraData(m_cameras);
}

// Fills the box and selects the saved camera. The first item put into an empty box becomes current
// by itself, so OnCameraChangeIndex(0) already runs during the fill. With the saved camera at row
// 2 the handler runs for row 0 and then, through setCurrentIndex, for row 2.
void MergeDeviceSettingCameraPage::SetCameraData(const std::vector<EngineDevice>& list)
{
    if (Manager() == nullptr) {
        return;
    }
    const DevInfoInterface::VideoDevInfo saved = Manager()->Devices().GetSavedCamera();
    // Both stay 0 when no entry has the saved id, or when the list is empty, which leads to the
    // first row and engine index 0.
    int row = 0;
    int index = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QMap<QString, QString> map = ItemMap(list[i]);
        QVariantMap data;
        for (auto it = map.begin(); it != map.end(); ++it) {
            data.insert(it.key(), it.value());
        }
        m_cameraBox->addItem(QIcon(DcPicture(QStringLiteral("icon-Camera.png"))),
                             map.value(QStringLiteral("name")), data);
        const bool same = saved.onlyid == map.value(QStringLiteral("onlyid"));
        QZ_LOG_FN(QStringLiteral("MergeDeviceSettingCameraPage::SetCameraData"), LogLevel::Plain,
                  QStringLiteral("video_info.only_id %1 %2 %3")
                      .arg(saved.onlyid, map.value(QStringLiteral("onlyid")))
                      .arg(same ? 1 : 0));
        if (same) {
            row = static_cast<int>(i);
            index = list[i].index;
        }
    }
    // Boxes only, without the engine: the mirrors have to be in place before the index changes
    // below, because RecordOf reads them from the boxes and startPreview applies them from there.
    setMirrorChecks(saved.horMirror == 1, saved.verMirror == 1, false);
    m_cameraBox->setCurrentIndex(list.empty() ? -1 : row);
    // For another row setCurrentIndex has raised the change signal and the handler has done the
    // rest. Row 0 was current already, so no signal came and the device is selected below.
    if (row != 0) {
        return;
    }
    const int r = Manager()->Devices().SetCameraDevice(index);
    // An empty list also gets here with index 0; a refusal leaves the red hint and the placeholder
    // instead of an empty picture.
    if (r != 0) {
        ShowRedHint();
        m_placeholder->show();
        return;
    }
    m_placeholder->hide();
    // In the loopback check the camera is opened without a local preview; the picture is rendered
    // later, when the published stream is reported to OnVideoStreamReady.
    if (!Manager()->IsLoopbackRequired()) {
        startPreview();
    } else if (IMediaEngine* engine = Engine()) {
        ShowRedHint();
        engine->OpenCamera();
        engine->EnableVideoDataCallBack(true);
    }
}

// Rebuilds a device record from the item data that SetCameraData stored. The mirrors are not part
// of that data: they come from the boxes as they stand, so a newly picked camera takes over the
// current flips.
DevInfoInterface::VideoDevInfo MergeDeviceSettingCameraPage::RecordOf(int row) const
{
    const QVariantMap data = m_cameraBox->itemData(row).toMap();
    DevInfoInterface::VideoDevInfo info;
    info.devid = data.value(QStringLiteral("devid")).toString().toULongLong();
    info.devhid = data.value(QStringLiteral("devhid")).toString().toULongLong();
    info.onlyid = data.value(QStringLiteral("onlyid")).toString();
    info.name = data.value(QStringLiteral("name")).toString();
    info.type = DevInfoInterface::MDT_Camera;
    info.horMirror = m_flipH->isChecked() ? 1 : 0;
    info.verMirror = m_flipV->isChecked() ? 1 : 0;
    return info;
}

void MergeDeviceSettingCameraPage::OnCameraChangeIndex(int index)
{
    if (index < 0 || Manager() == nullptr) {
        return;
    }
    const DevInfoInterface::VideoDevInfo info = RecordOf(index);
    QZ_LOG_FN(QStringLiteral("MergeDeviceSettingCameraPage::OnCameraChangeIndex"), LogLevel::Plain,
              QStringLiteral("only_id %1 (%2)").arg(info.onlyid).arg(info.devid));
    // The subtraction gives back the engine's index, for example 50000002 - 50000000 = 2.
    const int r = Manager()->Devices().SetCameraDevice(static_cast<int>(info.devhid - kCameraBase));
    if (r != 0) {
        m_placeholder->show();
    } else {
        m_placeholder->hide();
        if (Manager()->IsLoopbackRequired()) {
            // In the loopback check the camera is opened by the first change after the page was
            // entered or the line switched. Later changes only select the device, so the camera is
            // not opened once more for each pick.
            if (m_freshlyEntered) {
                if (IMediaEngine* engine = Engine()) {
                    ShowRedHint();
                    engine->OpenCamera();
                    engine->EnableVideoDataCallBack(true);
                }
                m_freshlyEntered = false;
            }
        } else {
            // stopPreview puts the placeholder back although it was hidden just above, so the old
            // camera's last picture is covered until OnHasVideoData reports the new one.
            stopPreview();
            startPreview();
        }
    }
    // Held even when the engine refused the device, so the record always matches the row shown in
    // the box.
    Manager()->Devices().SetHeldCamera(info);
    QJsonObject fields;
    fields.insert(QStringLiteral("devid"), QString::number(info.devid));
    fields.insert(QStringLiteral("device_name"), info.name);
    Manager()->InsertCheckEvent(20, MergeDeviceSettingManager::EventText(fields));
}

// The hint turns red first and stays so until video data comes; a camera that opens but delivers
// nothing therefore keeps the warning without a timeout.
void MergeDeviceSettingCameraPage::startPreview()
{
    IMediaEngine* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    ShowRedHint();
    engine->OpenCamera();
    engine->EnableVideoDataCallBack(true);
    engine->StartPreview(m_target);
    // The boxes are given their own values, so they do not change; the call is there to hand the
    // mirrors to the engine for the preview just started.
    setMirrorChecks(m_flipH->isChecked(), m_flipV->isChecked(), true);
}

// Takes things down from the picture to the device: rendering, then the data callback, then the
// camera. The placeholder hides whatever picture is left.
void MergeDeviceSettingCameraPage::stopPreview()
{
    IMediaEngine* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    engine->StopPreview();
    engine->EnableVideoDataCallBack(false);
    engine->CloseCamera();
    m_placeholder->show();
}

// Names the user's own stream for the engine, "0" when no user is there. Start and stop of the
// loopback view both take it from here, so they name the same stream as long as the user stays the
// same.
std::string MergeDeviceSettingCameraPage::UidText() const
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    return std::to_string(user != nullptr ? user->GetUID() : 0);
}

void MergeDeviceSettingCameraPage::OnVideoStreamReady(qulonglong eid, qulonglong sid)
{
    QZ_LOG_FN(QStringLiteral("MergeDeviceSettingCameraPage::OnVideoStreamReady"), LogLevel::Plain,
              QStringLiteral("res : %1 %2").arg(eid).arg(sid));
    startLoopbackView();
}

void MergeDeviceSettingCameraPage::startLoopbackView()
{
    IMediaEngine* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    // The placeholder goes only when rendering has started; on a nonzero result it stays until
    // OnHasVideoData.
    if (engine->StartRender(UidText(), m_target) == 0) {
        m_placeholder->hide();
    }
    setMirrorChecks(m_flipH->isChecked(), m_flipV->isChecked(), true);
}

void MergeDeviceSettingCameraPage::stopLoopbackView()
{
    IMediaEngine* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    engine->StopRender(UidText());
    engine->CloseCamera();
    m_placeholder->show();
}

// With apply false only the boxes change, as when saved values are shown; with apply true the
// engine gets both mirrors as well.
void MergeDeviceSettingCameraPage::setMirrorChecks(bool horizontal, bool vertical, bool apply)
{
    m_flipH->setChecked(horizontal);
    m_flipV->setChecked(vertical);
    if (apply) {
        if (IMediaEngine* engine = Engine()) {
            engine->ChangeMirrorMode(horizontal);
            // The same pair of values as in OnFlipVChecked: 3 with the vertical flip, 1 without.
            // Change both places together.
            engine->CheckCamera(vertical ? 3 : 1);
        }
    }
}

void MergeDeviceSettingCameraPage::OnFlipHChecked(bool checked)
{
    if (Manager() == nullptr) {
        return;
    }
    if (IMediaEngine* engine = Engine()) {
        engine->ChangeMirrorMode(checked);
    }
    // The held record is read, changed in one field and written back, so the device and the other
    // mirror are kept. This happens without an engine too, so the choice is not lost.
    DevInfoInterface::VideoDevInfo info = Manager()->Devices().GetHeldCamera();
    info.horMirror = checked ? 1 : 0;
    Manager()->Devices().SetHeldCamera(info);
    QJsonObject fields;
    fields.insert(QStringLiteral("is_hMirror"), checked ? 1 : 0);
    Manager()->InsertCheckEvent(22, MergeDeviceSettingManager::EventText(fields));
}

void MergeDeviceSettingCameraPage::OnFlipVChecked(bool checked)
{
    if (Manager() == nullptr) {
        return;
    }
    if (IMediaEngine* engine = Engine()) {
        engine->CheckCamera(checked ? 3 : 1);
    }
    DevInfoInterface::VideoDevInfo info = Manager()->Devices().GetHeldCamera();
    info.verMirror = checked ? 1 : 0;
    Manager()->Devices().SetHeldCamera(info);
    QJsonObject fields;
    fields.insert(QStringLiteral("is_vMirror"), checked ? 1 : 0);
    Manager()->InsertCheckEvent(23, MergeDeviceSettingManager::EventText(fields));
}

// Moves to another capture line by reloading the SDK. Choosing the line already in use does
// nothing, as a reload would interrupt the picture for no gain.
void MergeDeviceSettingCameraPage::OnCaptureWayChanged(int index)
{
    if (Manager() == nullptr || m_switching || index < 0 || index >= m_lineBox->count() ||
        index == Manager()->GetCaptureWay()) {
        return;
    }
    // Keeps a second line change from starting inside this one, while the SDK is between unload
    // and load.
    m_switching = true;
    // The order matters: the preview ends while its engine is still loaded, the new line is set
    // before the SDK is loaded again, and the camera list is read only from the reloaded SDK.
    stopPreview();
    Manager()->SetCaptureWay(index);
    Manager()->Devices().SaveCaptureWay(index);
    Manager()->UnLoadStrellSdk();
    Manager()->LoadStrellSdk(QString());
    // The reload leaves no camera open, so in the loopback check the next camera change has to
    // open it again.
    m_freshlyEntered = true;
    refreshCameraList();
    m_switching = false;
    QJsonObject fields;
    fields.insert(QStringLiteral("line"), index);
    Manager()->InsertCheckEvent(21, MergeDeviceSettingManager::EventText(fields));
}

void MergeDeviceSettingCameraPage::OnHasVideoData()
{
    // The picture is there: the placeholder must not cover it (a restart of
    // the preview shows the placeholder again).
    m_placeholder->hide();
    setTipText(tr("If you can't see yourself, please switch to another camera device or switch to a "
                  "different line."),
               QStringLiteral("#666666"));
    emit hasVideoData();
}

// The loopback state is asked for now, not remembered from the start, so it must not change
// between starting and stopping the view.
void MergeDeviceSettingCameraPage::stopDetection()
{
    if (Manager() != nullptr && Manager()->IsLoopbackRequired()) {
        stopLoopbackView();
    } else {
        stopPreview();
    }
}

void MergeDeviceSettingCameraPage::setTipText(const QString& text, const QString& colour)
{
    m_hint->setText(text);
    m_hint->setStyleSheet(QStringLiteral("color:%1; font-size:%2px;").arg(colour).arg(DcScaled(14)));
}

void MergeDeviceSettingCameraPage::ShowRedHint()
{
    setTipText(kRedHint, QStringLiteral("#FF0000"));
}
