/*
 * Runs the quick check of speaker, microphone, camera and animation on one page whose shared
 * widgets are dressed anew for each kind. InitUI must come first; OnShowPage then reveals the
 * tabs, and a device tab stays disabled until its device list arrives. A pressed tab goes through
 * Choose, which lays out the hints, icon and lists and stops running tests. A row of the visible
 * list then starts or stops a test in the room, and the outcome is stored, drawn on the tab and
 * signalled upward. The kind number, 1 to 4, is the key of the maps.
 */
#include "device_setting/classic/DeviceSettingQuickDetectPage.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "render/RenderTargets.h"
#include "room/IServiceQZRoom.h"
#include "room_settings/RenderTargetView.h"
#include "svc/SVCManager.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using devicesetting::Font;
using devicesetting::Res;

namespace {

int S(int n)
{
    return ScaleDeviceSettingSize(n);
}

QString T(const char* key)
{
    return devicetexts::Text("DeviceSettingQuickDetectPage", key);
}

QString ImageStyle(const char* image)
{
    return QStringLiteral("QLabel{border-image:url(%1)}").arg(Res(image));
}

QLabel* PlainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DeviceSettingQuickDetectPage::DeviceSettingQuickDetectPage(QObject* parent) : DeviceSettingPageBase(parent) {}

DeviceSettingQuickDetectPage::~DeviceSettingQuickDetectPage()
{
    // The view goes before its target is unregistered, so no widget is left pointing at a dead id.
    // Both are unset if the camera tab was never chosen.
    delete m_cameraPreview;
    // The engine may still hold the id; a lookup of an unregistered id is null.
    if (m_cameraTarget != 0) {
        render::UnregisterTarget(m_cameraTarget);
    }
}

// Builds the widgets hidden, with places worked out once from the container's present size, so the
// container must have its final size before this call. Without a container nothing is built, and
// the other methods rely on null checks.
void DeviceSettingQuickDetectPage::InitUI()
{
    QWidget* p = Container();
    if (p == nullptr) {
        return;
    }
    const int w = p->width();
    const int h = p->height();
    const int tx = S(160);
    const int ty = S(70);
    const int lang = ConfigManager::GetInstance()->GetLangType();
    // The frame is created before its siblings because later children are stacked above earlier
    // ones; it is the white ground under them.
    if (m_frame == nullptr) {
        m_frame = new QFrame(p);
        m_frame->setGeometry(S(70), S(60), w - 2 * S(70), h - S(60) - S(50));
        m_frame->setStyleSheet(QStringLiteral("QFrame{background-color:rgb(255,255,255);}"));
        m_frame->hide();
    }
    const char* names[] = {"Speaker", "Microphone", "Camera", "Animation"};
    for (int i = 0; i < m_kinds.size(); ++i) {
        const int kind = m_kinds.at(i);
        auto* tab = new QRadioButton(p);
        tab->setObjectName(QStringLiteral("quick_tab_%1").arg(kind));
        // Multiplying the already scaled width makes each tab start exactly where the one before
        // it ends, with no rounding gap: tab 2 starts at S(160) + 2 * S(161).
        tab->setGeometry(S(160) + i * S(161), S(70), S(161), S(60));
        tab->setCursor(Qt::PointingHandCursor);
        tab->setCheckable(true);
        const QString image = Res("tab_device%1.png").arg(kind);
        const QString border = QStringLiteral("border:none;");
        // The 161 in the slices is not scaled, since border-image slices count pixels of the image
        // and not of the widget. Unchecked cuts them from the right, checked from the left. The
        // indicator is shrunk to nothing so that only the image shows.
        tab->setStyleSheet(
            QStringLiteral("QRadioButton{border-image:url(%1) 0 161 0 0 0;%2}").arg(image, border) +
            QStringLiteral("QRadioButton::checked{border-image:url(%1) 0 0 0 161 0;%2}").arg(image, border) +
            QStringLiteral("QRadioButton::indicator{width: 0px;height: 0px;}"));
        // The animation check needs no device list, so its tab is usable at once; the other three
        // wait for UpdateAudioDeviceList or UpdateVideoDeviceList.
        tab->setEnabled(kind == QUICK_DEBUG_GRAPHICS);
        tab->hide();
        // The tabs act on pressed, which a setChecked call does not emit; code that selects a tab
        // itself must also call the matching Detect method.
        switch (kind) {
        case QUICK_DEBUG_SPEAKER:
            connect(tab, &QRadioButton::pressed, this, &DeviceSettingQuickDetectPage::DetectSpeaker);
            break;
        case QUICK_DEBUG_MICROPHONE:
            connect(tab, &QRadioButton::pressed, this, &DeviceSettingQuickDetectPage::DetectMicrophone);
            break;
        case QUICK_DEBUG_CAMERA:
            connect(tab, &QRadioButton::pressed, this, &DeviceSettingQuickDetectPage::DetectCamera);
            break;
        default:
            connect(tab, &QRadioButton::pressed, this, &DeviceSettingQuickDetectPage::DetectAnim);
            break;
        }
        m_tabs.insert(kind, tab);

        QLabel* name = PlainLabel(tab);
        // (Wide enough for "Microphone" in the tab's font.)
        name->setGeometry(S(30), 0, S(110), S(30));
        name->setText(QLatin1String(names[i]));
        name->setStyleSheet(QStringLiteral("QLabel{border:none;}"));
        // The labels lie on top of the tab; without this they would swallow the presses meant for
        // it.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->hide();
        m_names.insert(kind, name);
        QLabel* tip = PlainLabel(tab);
        tip->setGeometry(S(30), S(30), lang == 8 ? S(90) : S(120), S(30));
        if (lang == 8) {
            tip->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        tip->setText(T("#QUICKDETECTTEXT_TIP_NODETECT"));
        tip->setStyleSheet(QStringLiteral("QLabel{border:1px;border-color:red}"));
        tip->setAttribute(Qt::WA_TransparentForMouseEvents);
        tip->hide();
        m_tips.insert(kind, tip);
        auto* dot = new QLabel(tab);
        // The dot's place is scaled but its size is not, because a background image is drawn at
        // its own size and is not stretched.
        dot->setGeometry(S(8), S(25), 10, 10);
        dot->setStyleSheet(
            QStringLiteral("QLabel{background-image:url(%1);border:none;}").arg(Res("green.png")));
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        dot->hide();
        m_dots.insert(kind, dot);
    }
    m_hint1 = PlainLabel(p);
    m_hint1->setGeometry(tx + S(65), ty + S(90), S(500), S(20));
    m_hint1->setStyleSheet(QStringLiteral("QLabel{border:none;}"));
    m_hint1->hide();
    m_hint2 = PlainLabel(p);
    m_hint2->setGeometry(tx + S(65), ty + S(120), S(500), S(20));
    m_hint2->setStyleSheet(QStringLiteral("QLabel{border:none;}"));
    m_hint2->hide();
    m_icon = new QLabel(p);
    m_icon->move(tx + S(65), ty + S(175));
    m_icon->setStyleSheet(QStringLiteral("QLabel{border:none;}"));
    m_icon->hide();
    m_activity = PlainLabel(p);
    m_activity->move(tx + S(110), ty + S(166));
    m_activity->setStyleSheet(QStringLiteral("QLabel{border:1px;}"));
    m_activity->hide();

    m_prompt = PlainLabel(p);
    // The frame is w - 2 * S(70) wide, so this centring puts the prompt on the frame's own left
    // edge and centres its text across the frame.
    m_prompt->setGeometry((w - m_frame->width()) / 2, S(360), m_frame->width(), lang == 9 ? S(90) : S(50));
    m_prompt->setAlignment(Qt::AlignHCenter);
    m_prompt->setText(T("#DEVICESETTING_PLEASE_WATCH_ANIMATION_SHOW"));
    m_prompt->hide();
    m_okButton = new QPushButton(p);
    m_okButton->setObjectName(QStringLiteral("quick_anim_ok"));
    m_failedButton = new QPushButton(p);
    m_failedButton->setObjectName(QStringLiteral("quick_anim_failed"));
    // The buttons stand S(40) apart around the middle. At scale 1 with w = 900, OK starts at 470
    // and the failed button covers 290 to 430.
    m_okButton->setGeometry((w + S(40)) / 2, S(415), S(140), S(40));
    m_failedButton->setGeometry((w - S(40)) / 2 - S(140), S(415), S(140), S(40));
    m_okButton->setStyleSheet(devicesetting::StripButtonStyle(
        Res("btn1.png"), 140, QStringLiteral("border:none; color:rgb(255, 255, 255);")));
    m_failedButton->setStyleSheet(devicesetting::StripButtonStyle(
        Res("btn2.png"), 140, QStringLiteral("border:none; color:rgb(255, 77, 77);")));
    m_okButton->setText(T("#DEVICESETTING_ANIMATION_SHOW_OK"));
    m_failedButton->setText(T("#DEVICESETTING_ANIMATION_SHOW_FAILED"));
    for (QPushButton* button : {m_okButton, m_failedButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->hide();
    }
    connect(m_okButton, &QPushButton::clicked, this, [this] { AnimVerdict(true); });
    connect(m_failedButton, &QPushButton::clicked, this, [this] { AnimVerdict(false); });
    m_mark = new QLabel(p);
    m_mark->setGeometry((w - S(102)) / 2, S(210), S(102), S(102));
    m_mark->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("correct.png")));
    m_mark->hide();

    for (int kind : m_kinds) {
        auto* list = new ::DeviceList(p);
        list->setObjectName(QStringLiteral("quick_list_%1").arg(kind));
        // The camera list sits lower to clear the preview. At scale 1 the preview is at y 190
        // inside a frame that starts at 60, so it covers 250 to 350 of the container, and the list
        // begins at 370.
        list->move(S(175), kind == QUICK_DEBUG_CAMERA ? S(370) : S(320));
        list->resize(S(620), S(170));
        list->SetListVisible(false);
        connect(list, &::DeviceList::DeviceDetecting, this, &DeviceSettingQuickDetectPage::StartTestDevice);
        connect(list, &::DeviceList::StopDetecting, this, &DeviceSettingQuickDetectPage::StopTestDevice);
        // The signal carries only the id, so the kind is captured. The id is also kept here
        // because a microphone test is started with the default device's id beside the tested one.
        connect(list, &::DeviceList::SetDefault, this, [this, kind](quint64 id) {
            m_defaultIds.insert(kind, id);
            emit SetDefaultDevice(eQuickDebugType(kind), id);
        });
        if (kind == QUICK_DEBUG_MICROPHONE) {
            connect(list, &::DeviceList::SetMicrophoneVolume, this, &DeviceSettingQuickDetectPage::ShowLevel);
        }
        m_lists.insert(kind, list);
    }
}

// Shows one frame of the pulse strip by cutting away the rest. The two cuts always add up to 1188,
// nine frames of 132: level 3 cuts 792 on the right and 396 on the left, and level 9 cuts 0 and
// 1188. The clamp keeps both cuts from going negative.
void DeviceSettingQuickDetectPage::ShowLevel(int level)
{
    if (m_activity == nullptr) {
        return;
    }
    level = qBound(0, level, 9);
    m_activity->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 %2 0 %3 0;}")
                                  .arg(Res("volumepulse.png"))
                                  .arg(1188 - 132 * level)
                                  .arg(132 * level));
}

// Starts a visit with the device tabs disabled and their rows gone, so that a device from an
// earlier visit can't be tested. The recorded statuses stay and are drawn again when the new lists
// arrive.
void DeviceSettingQuickDetectPage::OnShowPage()
{
    for (int kind : {1, 2, 3}) {
        if (QRadioButton* tab = m_tabs.value(kind)) {
            tab->setEnabled(false);
        }
    }
    // The rows of an earlier visit go now; the next device list builds new ones.
    for (::DeviceList* list : m_lists) {
        list->ClearItems();
    }
    emit ChangeParentBkColor(QColor(246, 246, 246));
    if (m_frame != nullptr) {
        m_frame->show();
    }
    for (int kind : m_kinds) {
        // The list type is spelled out because the four pointers have different classes, from
        // which no common type would be deduced.
        for (QWidget* widget : std::initializer_list<QWidget*>{m_tabs.value(kind), m_names.value(kind),
                                                               m_tips.value(kind), m_dots.value(kind)}) {
            if (widget != nullptr) {
                widget->show();
            }
        }
    }
}

void DeviceSettingQuickDetectPage::OnHidePage()
{
    // Without this reset, Choose would take the tab of the last visit for the current one and
    // return before laying it out.
    m_currentKind = 0;
}

// Calls DetectSpeaker directly, since checking the tab in code emits no pressed signal; setChecked
// only brings the tab's look into line.
void DeviceSettingQuickDetectPage::StartQuickDetect()
{
    DetectSpeaker();
    if (QRadioButton* tab = m_tabs.value(QUICK_DEBUG_SPEAKER)) {
        tab->setChecked(true);
    }
}

bool DeviceSettingQuickDetectPage::Choose(int kind)
{
    // The first hint stands for all the widgets that InitUI builds: while it is null there is
    // nothing to lay out. Returning for the current kind also keeps a second press from stopping a
    // running test.
    if (m_currentKind == kind || m_hint1 == nullptr) {
        return false;
    }
    m_currentKind = kind;
    const bool speaker = kind == QUICK_DEBUG_SPEAKER;
    const bool mic = kind == QUICK_DEBUG_MICROPHONE;
    const bool camera = kind == QUICK_DEBUG_CAMERA;
    const bool anim = kind == QUICK_DEBUG_GRAPHICS;
    if (anim) {
        m_hint1->clear();
        m_hint2->clear();
        m_hint1->hide();
        m_hint2->hide();
    } else {
        m_hint1->setText(T(speaker ? "#DEVICESETTING_QUICK_S1"
                           : mic   ? "#DEVICESETTING_QUICK_P1"
                                   : "#DEVICESETTING_QUICK_V1"));
        m_hint2->setText(T(speaker ? "#DEVICESETTING_QUICK_S2"
                           : mic   ? "#DEVICESETTING_QUICK_P2"
                                   : "#DEVICESETTING_QUICK_V2"));
        m_hint1->show();
        m_hint2->show();
    }
    if (speaker) {
        m_icon->resize(S(31), S(24));
        m_icon->setStyleSheet(ImageStyle("sound1.png"));
        m_icon->show();
        m_activity->resize(S(500), S(40));
        m_activity->setFont(Font(12));
        m_activity->setStyleSheet(
            QStringLiteral("QLabel{border-image:url(%1) 0 1188 0 0 0;}").arg(Res("BWUnDetectTip.gif")));
        m_activity->setText(T("#TIP_AUDIO_PLAYING"));
        // The playing notice stays hidden until StartTestDevice shows it, whereas the microphone's
        // pulse is visible from the start, at the same slice that ShowLevel gives for level 0.
        m_activity->hide();
    } else if (mic) {
        m_icon->resize(S(20), S(29));
        m_icon->setStyleSheet(ImageStyle("phone1.png"));
        m_icon->show();
        m_activity->resize(S(132), S(40));
        m_activity->setStyleSheet(
            QStringLiteral("QLabel{border-image:url(%1) 0 1188 0 0 0;}").arg(Res("volumepulse.png")));
        m_activity->clear();
        m_activity->show();
    } else {
        m_icon->hide();
        m_activity->hide();
    }
    // The animation kind matches none of these, so choosing it hides the three device lists.
    for (int k : {1, 2, 3}) {
        if (::DeviceList* list = m_lists.value(k)) {
            list->SetListVisible(k == kind);
        }
    }
    if (camera) {
        // The preview and its render target are made on the first camera visit and then kept. This
        // must happen before a camera row can start a test, because StartTestDevice passes the
        // target's id on as the window handle.
        if (m_cameraPreview == nullptr) {
            m_cameraTarget = render::NextWindowId();
            render::RegisterTarget(m_cameraTarget);
            m_cameraPreview = new RenderTargetView(m_frame);
            m_cameraPreview->setObjectName(QStringLiteral("quick_camera_preview"));
            m_cameraPreview->SetTarget(m_cameraTarget);
            m_cameraPreview->setGeometry(S(160), S(190), S(150), S(100));
        }
        m_cameraPreview->setStyleSheet(QStringLiteral("background-color: rgb(0,0,0)"));
        m_cameraPreview->show();
    } else if (m_cameraPreview != nullptr) {
        m_cameraPreview->hide();
    }
    m_okButton->setVisible(anim);
    m_failedButton->setVisible(anim);
    m_mark->hide();
    if (anim) {
        m_prompt->setText(T("#DEVICESETTING_PLEASE_WATCH_ANIMATION_SHOW"));
        m_prompt->show();
    } else {
        m_prompt->hide();
    }
    // A switch ends whatever test the previous tab had running, as its list is now hidden and can
    // no longer be used to stop it.
    StopAllTestWizard();
    // The widget belongs to others and is held by a QPointer, so it may have been destroyed in the
    // meantime.
    if (m_animWidget) {
        if (anim) {
            QWidget* p = Container();
            // setParent hides the widget, so show must follow it, and raise lifts it above the
            // frame and the other children. At scale 1 in a container 900 wide it covers x 330 to
            // 570.
            m_animWidget->setParent(p);
            m_animWidget->setGeometry(p->width() / 2 - S(120), S(177), S(240), S(180));
            m_animWidget->setStyleSheet(QStringLiteral("background-color:black;"));
            m_animWidget->show();
            m_animWidget->raise();
        } else {
            m_animWidget->hide();
        }
    }
    return true;
}

void DeviceSettingQuickDetectPage::DetectSpeaker()
{
    if (m_currentKind != QUICK_DEBUG_SPEAKER) {
        QZ_LOG(LogLevel::Info, QStringLiteral("quick detect switch speaker."));
    }
    Choose(QUICK_DEBUG_SPEAKER);
}

void DeviceSettingQuickDetectPage::DetectMicrophone()
{
    Choose(QUICK_DEBUG_MICROPHONE);
}

void DeviceSettingQuickDetectPage::DetectCamera()
{
    Choose(QUICK_DEBUG_CAMERA);
}

void DeviceSettingQuickDetectPage::DetectAnim()
{
    // Choose would also ignore a repeat, but the check is needed here so that the setting is
    // written only on a real switch, before the animation is shown.
    if (m_currentKind == QUICK_DEBUG_GRAPHICS) {
        return;
    }
    IniManager::SetConfigIniValue(QStringLiteral("/AUTOTEST/ISGPUTEST"), QStringLiteral("1"));
    Choose(QUICK_DEBUG_GRAPHICS);
}

// Replaces the question with the answer: buttons and animation go, the mark and a result text
// come. The buttons return only when Choose lays the tab out again, which takes a switch to
// another kind or a new visit.
void DeviceSettingQuickDetectPage::AnimVerdict(bool ok)
{
    m_okButton->hide();
    m_failedButton->hide();
    m_mark->setStyleSheet(
        QStringLiteral("QLabel{border-image:url(%1);}").arg(Res(ok ? "correct.png" : "problem.png")));
    m_mark->show();
    if (m_animWidget) {
        m_animWidget->hide();
    }
    m_prompt->setText(T(ok ? "#DEVICESETTING_DEVICE_QUICK_TEST_GPU_CORRECT_TIP"
                           : "#DEVICESETTING_DEVICE_QUICK_TEST_GPU_PROBLEM_TIP"));
    SetTypeStatus(QUICK_DEBUG_GRAPHICS, ok ? 1 : 0);
    emit SetDetectResult(QUICK_DEBUG_GRAPHICS, ok ? 1 : 0);
    // The log value runs the other way from the status: a good verdict is status 1 but is logged
    // as 0, a bad one is status 0 and logged as 1.
    SVCManager::GetInstance()->InsertLog(9023, ok ? 0 : 1, 0, 0, 0, 0, 0, 0, QString());
}

// The three device statuses are only stored; UpdateDeviceList draws each one when its list
// arrives. The animation has no such later step, so its status is drawn at once.
void DeviceSettingQuickDetectPage::SetLastDetectStatus(int speaker, int microphone, int camera, int anim)
{
    m_statuses.insert(QUICK_DEBUG_SPEAKER, speaker);
    m_statuses.insert(QUICK_DEBUG_MICROPHONE, microphone);
    m_statuses.insert(QUICK_DEBUG_CAMERA, camera);
    SetTypeStatus(QUICK_DEBUG_GRAPHICS, anim);
}

void DeviceSettingQuickDetectPage::SetTypeStatus(int kind, int status)
{
    // Stored before the label check, so a status given before InitUI is not lost. The drawn values
    // are -1 for not tested, 0 for an error and 1 for normal; another value is stored but leaves
    // the text and dot as they were.
    m_statuses.insert(kind, status);
    QLabel* tip = m_tips.value(kind);
    QLabel* dot = m_dots.value(kind);
    if (tip == nullptr || dot == nullptr) {
        return;
    }
    switch (status) {
    case -1:
        tip->setText(T("#QUICKDETECTTEXT_TIP_NODETECT"));
        dot->setStyleSheet(QStringLiteral("QLabel{background-image:url();border:none;}"));
        break;
    case 0:
        tip->setText(T("#QUICKDETECTTEXT_DEVICEERROR"));
        dot->setStyleSheet(
            QStringLiteral("QLabel{background-image:url(%1);border:none;}").arg(Res("red.png")));
        break;
    case 1:
        tip->setText(T("#QUICKDETECTTEXT_DEVICENAMAL"));
        dot->setStyleSheet(
            QStringLiteral("QLabel{background-image:url(%1);border:none;}").arg(Res("green.png")));
        break;
    default:
        break;
    }
    tip->show();
    dot->show();
}

void DeviceSettingQuickDetectPage::UpdateAudioDeviceList(EDeviceDirect dir, DeviceItemList records)
{
    // Every direction other than input counts as the speaker.
    const int kind = dir == EDD_Input ? QUICK_DEBUG_MICROPHONE : QUICK_DEBUG_SPEAKER;
    UpdateDeviceList(eQuickDebugType(kind), records);
    if (QRadioButton* tab = m_tabs.value(kind)) {
        tab->setEnabled(true);
    }
}

void DeviceSettingQuickDetectPage::UpdateVideoDeviceList(DeviceItemList records)
{
    UpdateDeviceList(QUICK_DEBUG_CAMERA, records);
    if (QRadioButton* tab = m_tabs.value(QUICK_DEBUG_CAMERA)) {
        tab->setEnabled(true);
    }
}

// Rebuilds the rows of one kind while its list is hidden, then shows it again only if that kind is
// current: a camera list arriving during the speaker test is filled but stays hidden. Null records
// leave the list empty. The tab is enabled by the two callers above, not here.
void DeviceSettingQuickDetectPage::UpdateDeviceList(eQuickDebugType type, DeviceItemList records)
{
    if (::DeviceList* list = m_lists.value(type)) {
        list->SetListVisible(false);
        list->ClearItems();
        if (records) {
            for (const QSharedPointer<sList_Item>& record : *records) {
                // Cameras with "Rear" in the name get no row; the match is case-sensitive, so
                // "rear" would pass.
                if (record.isNull() ||
                    (type == QUICK_DEBUG_CAMERA && record->device_name.contains(QLatin1String("Rear")))) {
                    continue;
                }
                list->AddItem(record);
            }
        }
        if (m_currentKind == type) {
            list->SetListVisible(true);
        }
    }
    SetTypeStatus(type, m_statuses.value(type, -1));
    if (type == QUICK_DEBUG_MICROPHONE) {
        EnableSelfAudio(true);
    }
}

void DeviceSettingQuickDetectPage::StartTestDevice(eQuickDebugType type, quint64 id)
{
    QZ_LOG(LogLevel::Info, QString());
    if (m_activity != nullptr) {
        m_activity->show();
    }
    // The strong reference keeps the room alive until the method ends, even if its owner releases
    // it meanwhile.
    const QSharedPointer<IServiceQZRoom> room = m_room.toStrongRef();
    if (!room) {
        return;
    }
    const RoomPart<IRoomMediaDeviceTest> test = room->DeviceTest();
    switch (type) {
    case QUICK_DEBUG_SPEAKER:
        // Each case stops its own wizard before starting it, so going from one row straight to
        // another restarts the test on the new device.
        test->StopSpeakerWizard();
        test->StartSpeakerWizard(
            id, QStringLiteral("%1/sound/call.wav").arg(QCoreApplication::applicationDirPath()));
        m_icon->setStyleSheet(ImageStyle("sound2.png"));
        room->Audio()->StartAudio(false, false);
        break;
    case QUICK_DEBUG_MICROPHONE:
        test->StopMicrophoneWizard();
        // The default id is 0 until the microphone list has reported one through SetDefault.
        test->StartMicrophoneWizard(id, m_defaultIds.value(QUICK_DEBUG_MICROPHONE, 0));
        m_icon->setStyleSheet(ImageStyle("phone2.png"));
        break;
    case QUICK_DEBUG_CAMERA:
        // The preview itself shows that the camera works, so the activity label shown above is
        // hidden again.
        m_activity->hide();
        test->StopCameraPreview();
        test->StartCameraPreview(id, static_cast<QZWindowHandle>(m_cameraTarget));
        break;
    default:
        break;
    }
}

void DeviceSettingQuickDetectPage::StopTestDevice(eQuickDebugType type, bool normal)
{
    QZ_LOG(LogLevel::Info, QString());
    if (m_activity != nullptr) {
        m_activity->hide();
    }
    if (const QSharedPointer<IServiceQZRoom> room = m_room.toStrongRef()) {
        switch (type) {
        case QUICK_DEBUG_SPEAKER:
            room->DeviceTest()->StopSpeakerWizard();
            m_icon->setStyleSheet(ImageStyle("sound1.png"));
            break;
        case QUICK_DEBUG_MICROPHONE:
            room->DeviceTest()->StopMicrophoneWizard();
            m_icon->setStyleSheet(ImageStyle("phone1.png"));
            break;
        case QUICK_DEBUG_CAMERA:
            room->DeviceTest()->StopCameraPreview();
            if (m_cameraPreview != nullptr) {
                m_cameraPreview->setStyleSheet(QStringLiteral("background-color: rgb(0,0,0)"));
            }
            break;
        default:
            break;
        }
    }
    // The result is recorded and signalled even if the room is gone. With normal false the status
    // is 0, which gives the error text and the red dot.
    const int status = normal ? 1 : 0;
    SetTypeStatus(type, status);
    emit SetDetectResult(type, status);
}

// Ends the tests without judging them: unlike StopTestDevice, it changes no status and emits no
// result. Finally it unmutes the user's own audio in the test room.
void DeviceSettingQuickDetectPage::StopAllTestWizard()
{
    QZ_LOG(LogLevel::Info, QString());
    const QSharedPointer<IServiceQZRoom> room = m_room.toStrongRef();
    if (!room) {
        return;
    }
    const RoomPart<IRoomMediaDeviceTest> test = room->DeviceTest();
    test->StopMicrophoneWizard();
    test->StopCameraPreview();
    test->StopSpeakerWizard();
    EnableSelfAudio(true);
}

// Does nothing without a room or a user with a non-zero rel id. The flag is inverted for the room,
// where true means mute.
void DeviceSettingQuickDetectPage::EnableSelfAudio(bool enable)
{
    const QSharedPointer<IServiceQZRoom> room = m_room.toStrongRef();
    const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
    if (!room || user == nullptr || user->GetRelId() == 0) {
        return;
    }
    room->Audio()->MuteUser(user->GetUID(), !enable);
}

void DeviceSettingQuickDetectPage::OnMicrophoneLevel(quint64 uid, int level, int second)
{
    Q_UNUSED(second)
    if (uid != 0xFFFFFFFFFFFFFFFFull) {
        return;
    }
    if (::DeviceList* list = m_lists.value(QUICK_DEBUG_MICROPHONE)) {
        list->SetAudioLevel(uid, level);
    }
}
