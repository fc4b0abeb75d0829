/*
 * Runs the connecting, disconnected and detecting pages of the device check. The first two only
 * show a spinner or a notice; the third is driven by the session messages of the test room.
 * HandleSessionMessage reads a message, sets m_step and the progress icons, and lets ShowStep and
 * ApplyControls arrange the right panel. Button presses go back to the service during the device
 * steps, but in step 4, entered by a passed result list, they give the user's verdict on the
 * animation. The room is held weakly, so it is looked up again at each use and may be gone.
 */
#include "device_setting/classic/DeviceSettingDetectionPages.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "render/RenderTargets.h"
#include "room/IServiceQZRoom.h"
#include "room_settings/RenderTargetView.h"
#include "speed_sample/SpeedFields.h"
#include "svc/SVCManager.h"
#include "widgets/StudentMessageBox.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

using devicesetting::Font;
using devicesetting::Res;

namespace {

int S(int n)
{
    return ScaleDeviceSettingSize(n);
}

QLabel* MakeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Service lines are outside text: never guessed as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The name forms part of the progress image's file name. Step 4 takes the default branch, as does
// any number outside 1 to 3.
const char* StepName(int step)
{
    switch (step) {
    case 1:
        return "speaker";
    case 2:
        return "mic";
    case 3:
        return "video";
    default:
        return "gpu";
    }
}

int LangType()
{
    return ConfigManager::GetInstance()->GetLangType();
}

} // namespace

// ---------------------------------------------------------------- connecting page

DeviceSettingConnectingPage::DeviceSettingConnectingPage(QObject* parent) : DeviceSettingPageBase(parent)
{
    QWidget* container = Container();
    if (container == nullptr) {
        return;
    }
    const int w = container->geometry().width();
    const int h = container->geometry().height();
    m_spinner = new QLabel(container);
    m_spinner->resize(113, 113);
    m_spinner->move((w - 113) / 2, (h - 113) / 2);
    m_timer = new QTimer(container);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, &DeviceSettingConnectingPage::Tick);
    m_tip = MakeLabel(container);
    m_tip->resize(w, 70);
    m_tip->move(0, (h - 70) / 2 + 113);
    m_tip->setText(devicetexts::Text("DeviceSettingConnectingPage", "DEVICESETTING_DETECT_CONNECTING_TIP"));
    m_tip->setStyleSheet(QStringLiteral("border:none;color:rgb(102, 102, 102);"));
    m_tip->setFont(Font(14));
    // Gives the label its first picture before the timer has ever run. OnShowPage sets the frame
    // back to 0 afterwards.
    Tick();
}

bool DeviceSettingConnectingPage::Spinning() const
{
    return m_timer != nullptr && m_timer->isActive();
}

// Shows one of 30 frames, each 113 pixels wide, from a single strip by cutting away what lies
// right and left of it. Frame 0 cuts 3277 from the right and nothing from the left; frame 29 does
// the reverse. At 30 ms a frame one round takes 0.9 seconds.
void DeviceSettingConnectingPage::Tick()
{
    if (m_spinner == nullptr) {
        return;
    }
    m_spinner->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 %2 0 %3 0 stretch stretch;}")
                                 .arg(Res("loading.png"))
                                 .arg((29 - m_frame) * 113)
                                 .arg(m_frame * 113));
    m_frame = m_frame >= 29 ? 0 : m_frame + 1;
}

// The background colour is asked for even when the page has no container; only the widget work
// depends on the spinner.
void DeviceSettingConnectingPage::OnShowPage()
{
    emit ChangeParentBkColor(QColor(Qt::white));
    if (m_spinner == nullptr) {
        return;
    }
    m_spinner->show();
    m_tip->show();
    m_frame = 0;
    m_timer->start();
}

// Without this the timer would go on setting a new style sheet every 30 ms behind another page.
void DeviceSettingConnectingPage::OnHidePage()
{
    if (m_timer != nullptr) {
        m_timer->stop();
    }
}

// ---------------------------------------------------------------- disconnected page

DeviceSettingDisconnectedPage::DeviceSettingDisconnectedPage(QObject* parent) : DeviceSettingPageBase(parent)
{
    QWidget* container = Container();
    if (container == nullptr) {
        return;
    }
    const int w = container->geometry().width();
    const QPixmap picture(Res("neterror.png"));
    m_picture = new QLabel(container);
    m_picture->resize(picture.size());
    m_picture->move((w - picture.width()) / 2, 75);
    m_picture->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("neterror.png")));
    int y = 75 + picture.height();
    // The loop walks over the addresses of the members because it has to store each new label as
    // well as place it.
    for (QLabel** line : {&m_first, &m_second}) {
        *line = MakeLabel(container);
        (*line)->resize(w, 40);
        (*line)->move(0, y);
        (*line)->setStyleSheet(QStringLiteral("color:rgb(102,102,102);"));
        (*line)->setFont(Font(14));
        y += 35;
    }
    m_first->setText(devicetexts::Text("DeviceSettingDisconnectedPage", "#TIP_DETECT_NETERROR_1"));
    m_second->setText(devicetexts::Text("DeviceSettingDisconnectedPage", "#TIP_DETECT_NETERROR_2"));
}

void DeviceSettingDisconnectedPage::OnShowPage()
{
    emit ChangeParentBkColor(QColor(Qt::white));
    // Each pointer is tested because the constructor leaves all three null when there is no
    // container.
    for (QLabel* label : {m_picture, m_first, m_second}) {
        if (label != nullptr) {
            label->show();
        }
    }
}

// ---------------------------------------------------------------- detecting page

namespace {
const char kDetecting[] = "DeviceSettingDetectingPage";

QString T(const char* key)
{
    return devicetexts::Text(kDetecting, key);
}
} // namespace

DeviceSettingDetectingPage::DeviceSettingDetectingPage(QObject* parent) : DeviceSettingPageBase(parent)
{
    // Registration by name lets SetDetectResult carry this type through a queued connection.
    qRegisterMetaType<eQuickDebugType>("eQuickDebugType");
    // Sentences of the service in simplified characters, each with its traditional form.
    // OnDoServerText looks up the whole sentence, so a key must match to the last punctuation
    // mark.
    const std::pair<const char*, const char*> chinese[] = {
        {"欢迎来到Orvane！", "歡迎來到Tavlo!"},
        {"见到你真好", "見到你真好"},
        {"能听到我的声音么？", "能聽到我的聲音麼?"},
        {"听不到么？", "聽不到麼？"},
        {"切换设备中…", "切換裝置中..."},
        {"扬声器无法正常工作", "揚聲器無法正常工作"},
        {"扬声器没有问题", "揚聲器沒有問題"},
        {"跟我一起说 Hello", "跟我一起說 Hello"},
        {"再对我说Hello", "再對我說Hello"},
        {"听不到你的声音", "聽不到你的聲音"},
        {"听不见你说话", "聽不見你說話"},
        {"老师听到你的声音是这样的", "老師聽到你的聲音是這樣的"},
        {"正在播放你的声音", "正在播放你的聲音"},
        {"你对这个效果满意吗?", "你對這個效果滿意嗎？"},
        {"麦克风无法正常工作", "麥克風無法正常工作"},
        {"请开启摄像头", "請開啟攝像頭"},
        {"摄像头没有问题", "攝像頭沒有問題"},
        {"老师听到你说话啦", "老師聽到你說話啦"},
        {"摄像头无法正常工作", "攝像頭無法正常工作"},
    };
    for (const auto& entry : chinese) {
        m_chineseMap.insert(QString::fromUtf8(entry.first), QString::fromUtf8(entry.second));
    }
    // English sentences of the service with the text keys that replace them. The blanks at the
    // start or end of some keys and the unusual spellings are part of the match; tidying them
    // would stop the lookup from finding those sentences.
    const std::pair<const char*, const char*> english[] = {
        {"Welcome", "#WELCOME"},
        {"Can you hear me?", "#CAN_HEAR_ME"},
        {"Switching new devices for you...", "#SWITCH_NEW_DEVICE"},
        {"Can't hear me?", "#CAN_NOT_HEAR"},
        {"Speaker is normal", "#SPEARKER_NORMAL"},
        {"Speaker does't work", "#SPEARKER_DO_NOT_WORK"},
        {"Say hello to me", "#SAY_HELLO_TO_ME"},
        {"Microphone doesn't work", "#MICROPHONE_DO_NOT_WORK"},
        {"I cannot hear you", "#CAN_NOT_HEAR_YOU"},
        {"Your voice is like this", "#VOICE_LIKE_THIS"},
        {" Playing your voice", "#PALYING_VOICE"},
        {"How is the effect ?", "#HOW_EFFECT"},
        {"Wow, I can hear you now!", "#HEAR_YOU_NOW"},
        {"Open your camera", "#OPEN_CAMERA"},
        {"Camera is normal ", "#CAMERA_NORMAL"},
        {"Camera doesn\u2019t work.", "#CAMERA_DO_NOT_NORMAL"},
    };
    // The translations are fetched once, here, so the map keeps the language that was set when the
    // page was built.
    for (const auto& entry : english) {
        m_englishMap.insert(QString::fromUtf8(entry.first), T(entry.second));
    }

    QWidget* container = Container();
    if (container == nullptr) {
        return;
    }
    // Before scaling, the icons start at 185, 370, 555 and 740, and the lines below fill the gaps:
    // icon 1 ends at 219, the first line runs from 260 to 331 and icon 2 follows at 370.
    for (int k = 1; k <= 4; ++k) {
        auto* icon = new QLabel(container);
        icon->resize(S(34), S(34));
        icon->move(S(185 * k), S(20));
        // This first look cuts 120 from the right, a pair that SetStepState does not have, so an
        // icon keeps it until its step is first given a state.
        icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 120 0 0 0;}")
                                .arg(Res(QStringLiteral("progress_%1.png")
                                             .arg(QLatin1String(StepName(k)))
                                             .toLatin1()
                                             .constData())));
        icon->hide();
        m_stepIcons.insert(k, icon);
    }
    for (int j = 0; j < 3; ++j) {
        auto* line = new QLabel(container);
        line->resize(S(71), 2);
        line->move(S(260 + 185 * j), S(34));
        line->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("line_pic.png")));
        line->hide();
        m_lines.append(line);
    }
    // The id names this view to the render registry. It is registered before the view takes it and
    // given up in the destructor.
    m_videoTarget = render::NextWindowId();
    render::RegisterTarget(m_videoTarget);
    m_videoArea = new RenderTargetView(container);
    m_videoArea->setObjectName(QStringLiteral("detecting_video"));
    m_videoArea->SetTarget(m_videoTarget);
    m_videoArea->resize(S(600), S(450));
    m_videoArea->move(S(20), S(70));
    m_videoArea->setStyleSheet(QStringLiteral("QWidget{background-color:rgb(248,248,248);}"));
    m_caption = MakeLabel(container);
    m_caption->resize(S(600), S(25));
    m_caption->move(S(20), S(70 + 450 - 25));
    // White on a dark band over the picture, readable on a light one too.
    m_caption->setStyleSheet(
        QStringLiteral("QLabel{background-color:rgba(0,0,0,150);color:white;padding-left:8px;}"));
    m_caption->setFont(Font(10));

    // Parent of all the step widgets below. A null m_rightPanel also tells OnShowPage,
    // HandleSessionMessage and ShowStep that the page was never built.
    m_rightPanel = new QFrame(container);
    m_rightPanel->resize(S(310), S(468));
    m_rightPanel->move(S(630), S(70));
    m_rightPanel->setStyleSheet(QStringLiteral("QFrame{background-color:rgb(248,248,248);}"));
    m_rightPanel->hide();

    m_icon = new QLabel(m_rightPanel);
    m_icon->resize(S(50), S(54));
    m_icon->move(S(20), S(130));
    m_icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("hi.png")));
    m_bubble = MakeLabel(m_rightPanel);
    m_bubble->setObjectName(QStringLiteral("detecting_bubble"));
    m_bubble->resize(S(230), S(70));
    m_bubble->move(S(80), S(138));
    m_bubble->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_bubble->setFont(Font(18));
    m_bubble->setWordWrap(true);
    m_title = MakeLabel(m_rightPanel);
    m_title->setObjectName(QStringLiteral("detecting_title"));
    m_title->resize(S(310), S(25));
    m_title->move(0, S(260));
    m_title->setFont(Font(16));
    m_secondLine = MakeLabel(m_rightPanel);
    m_secondLine->resize(S(310), S(25));
    m_secondLine->move(0, S(290));
    m_secondLine->setFont(Font(16));

    m_button1 = new QPushButton(m_rightPanel);
    m_button1->setObjectName(QStringLiteral("detecting_button1"));
    m_button1->resize(S(140), S(40));
    m_button1->move(S(85), S(270));
    m_button1->setStyleSheet(devicesetting::StripButtonStyle(
        Res("btn1.png"), 140, QStringLiteral("border:none; color:rgb(255, 255, 255);")));
    m_button1->setCursor(Qt::PointingHandCursor);
    m_button1->setFont(Font(12));
    m_button2 = new QPushButton(m_rightPanel);
    m_button2->setObjectName(QStringLiteral("detecting_button2"));
    m_button2->resize(S(140), S(40));
    m_button2->move(S(85), S(330));
    m_button2->setStyleSheet(devicesetting::StripButtonStyle(
        Res("btn2.png"), 140, QStringLiteral("border:none; color:rgb(255, 77, 77);")));
    m_button2->setCursor(Qt::PointingHandCursor);
    m_button2->setFont(Font(LangType() == LANG_JA ? 10 : 12));
    // Using pressed sends the answer as the mouse goes down. In the device steps the handlers hide
    // both buttons at once, so a second press cannot answer the same question again.
    connect(m_button1, &QPushButton::pressed, this, &DeviceSettingDetectingPage::OnButton1);
    connect(m_button2, &QPushButton::pressed, this, &DeviceSettingDetectingPage::OnButton2);

    m_volumePulse = new QLabel(m_rightPanel);
    // The width stays unscaled at 132, the width of one frame in the strip. The right cut of 1188
    // is nine frames, which leaves the first of ten visible.
    m_volumePulse->resize(132, S(40));
    m_volumePulse->move((S(310) - 132) / 2, S(320));
    m_volumePulse->setStyleSheet(
        QStringLiteral("QLabel{border-image:url(%1) 0 1188 0 0 0;}").arg(Res("volumepulse.png")));
    m_volumePulse->hide();

    // A second target, for the user's own camera: StartCameraPreview hands this id to the room as
    // the window to draw in.
    m_cameraTarget = render::NextWindowId();
    render::RegisterTarget(m_cameraTarget);
    m_cameraView = new RenderTargetView(m_rightPanel);
    m_cameraView->setObjectName(QStringLiteral("detecting_camera"));
    m_cameraView->SetTarget(m_cameraTarget);
    m_cameraView->resize(S(200), S(150));
    m_cameraView->move((S(310) - S(200)) / 2, S(260));
}

DeviceSettingDetectingPage::~DeviceSettingDetectingPage()
{
    // The views go with the container; the engine may still hold the ids
    // until the room is left, and a lookup of an unregistered id is null.
    render::UnregisterTarget(m_videoTarget);
    render::UnregisterTarget(m_cameraTarget);
}

// Returns 0 when the page has no container, since no target was registered then.
quint64 DeviceSettingDetectingPage::GetVideoWindowId() const
{
    return m_videoArea != nullptr ? m_videoTarget : 0;
}

void DeviceSettingDetectingPage::OnShowPage()
{
    emit ChangeParentBkColor(QColor(Qt::white));
    if (m_rightPanel == nullptr) {
        return;
    }
    // The fixed frame of the page is shown and the step content hidden. The panel stays empty
    // until the first message lays it out.
    for (QLabel* icon : m_stepIcons) {
        icon->show();
    }
    for (QLabel* line : m_lines) {
        line->show();
    }
    m_videoArea->show();
    m_caption->show();
    m_rightPanel->show();
    for (QWidget* w : std::initializer_list<QWidget*>{m_icon, m_bubble, m_title, m_secondLine, m_button1,
                                                      m_button2, m_volumePulse, m_cameraView}) {
        w->hide();
    }
    if (m_animationView) {
        m_animationView->hide();
    }
}

// Only the camera is remembered, for the next StartCameraPreview; changes of other device types
// are ignored.
void DeviceSettingDetectingPage::UpdateDeviceIndex(int deviceType, int direction, quint64 index)
{
    Q_UNUSED(direction)
    if (deviceType == EDT_Camera) {
        m_cameraIndex = index;
    }
}

// Replaces a service sentence in place. Users of LANG_CN and LANG_EN see it as it came, the two
// traditional Chinese settings use the Chinese map and every other language the English one. In
// Japanese "Welcome" becomes the text of #WELCOME, while a sentence missing from the map stays
// unchanged.
void DeviceSettingDetectingPage::OnDoServerText(QString& text) const
{
    QZ_LOG(LogLevel::Info, QStringLiteral("str=%1;").arg(text));
    const int lang = LangType();
    if (lang == LANG_CN || lang == LANG_EN) {
        return;
    }
    const QMap<QString, QString>& map =
        (lang == LANG_ZH_HK || lang == LANG_ZH_TW) ? m_chineseMap : m_englishMap;
    const auto it = map.constFind(text);
    if (it != map.constEnd()) {
        text = it.value();
    }
}

void DeviceSettingDetectingPage::HandleSessionMessage(int nType, const QString& from, const QString& content)
{
    // The limit counts UTF-8 bytes, not characters, so a Chinese character usually weighs three.
    // It applies to result lists as well.
    Q_UNUSED(from)
    if (content.toUtf8().size() > kMaxMessageBytes) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("session message of %1 bytes ignored").arg(content.toUtf8().size()));
        return;
    }
    // A result list is no step message: it is handed on as raw text and never reaches the Type
    // switch below.
    if (nType == 22) {
        HandleResultList(content);
        return;
    }
    const QJsonObject message = jsontext::Parse(content.toUtf8()).object();
    if (m_rightPanel == nullptr) {
        return;
    }
    QString description = message.value(QStringLiteral("Description")).toString();
    OnDoServerText(description);
    // The sentence is shown before Type is looked at, so a message with only a Description changes
    // the bubble and leaves the step alone. For Type 1, WelcomeLayout then overrides the placement
    // made here.
    if (!description.isEmpty()) {
        m_bubble->setText(description);
        m_bubble->show();
        m_bubble->move(0, S(190));
        const int lang = LangType();
        m_bubble->setAlignment(Qt::AlignCenter);
        // The font has to be set before the resize below, because heightForWidth measures with the
        // current one.
        m_bubble->setFont(Font(12));
        // At least its lines' height: the service's sentence may wrap.
        m_bubble->resize(S(310), std::max(S(lang == LANG_MS || lang == 6 || lang == LANG_JA ? 60 : 25),
                                          m_bubble->heightForWidth(S(310))));
        m_bubble->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
        m_title->setFont(Font(13));
        m_title->setStyleSheet(QStringLiteral("color:rgb(102,102,102);"));
    }
    const QJsonValue typeValue = message.value(QStringLiteral("Type"));
    // Type must be a JSON number; a string such as "2" counts as missing. An empty object ends
    // here without a log line.
    if (!typeValue.isDouble()) {
        if (!message.isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("message without Type"));
        }
        return;
    }
    // The service moves on only by sending the next message, so its arrival is what marks the step
    // before as passed. Type 3, for example, sets the speaker icon to done, makes the microphone
    // icon current and reports the speaker as 1. The camera has no such successor: its result is
    // reported by HandleResultList.
    switch (typeValue.toInt()) {
    case 1:
        m_step = 0;
        WelcomeLayout();
        // The camera is started during the welcome already, but its view stays hidden until a
        // message with the "video-in" control shows it.
        StartCameraPreview();
        break;
    case 2:
        m_step = 1;
        SetStepState(0, 1);
        ShowStep(1, message);
        break;
    case 3:
        m_step = 2;
        SetStepState(2, 1);
        SetStepState(0, 2);
        ShowStep(2, message);
        emit SetDetectResult(QUICK_DEBUG_SPEAKER, 1);
        break;
    case 4:
        m_step = 3;
        SetStepState(2, 2);
        SetStepState(0, 3);
        ShowStep(3, message);
        emit SetDetectResult(QUICK_DEBUG_MICROPHONE, 1);
        break;
    case 5:
        // Type 5 only marks the camera icon as done. With m_step at 0, a button press would still
        // go to the service and not count as an animation verdict.
        m_step = 0;
        SetStepState(2, 3);
        break;
    default:
        QZ_LOG(LogLevel::Info, QStringLiteral("message of unknown Type %1 ignored").arg(typeValue.toInt()));
        break;
    }
}

// Ends the device steps. A failed list is sent on at once; a passed one opens the animation step,
// whose answer decides the final verdict.
void DeviceSettingDetectingPage::HandleResultList(const QString& content)
{
    // The report page shows and stores the same verdict.
    const bool failed = !DeviceSettingReportPage::Judge(content).passed;
    if (failed) {
        // The -1 says that no animation check took place, as opposed to the 1 or 0 of
        // FinishAnimationCheck. m_step is left as it was.
        emit SendDetectResult(content, -1);
        return;
    }
    m_step = 4;
    IniManager::SetConfigIniValue(QStringLiteral("/AUTOTEST/ISGPUTEST"), QStringLiteral("1"));
    // Kept because the list is sent only together with the user's answer about the animation.
    m_savedResult = content;
    SetStepState(2, 3);
    SetStepState(0, 4);
    ShowStep(4, QJsonObject());
    emit SetDetectResult(QUICK_DEBUG_CAMERA, 1);

    QString gpu;
    IniManager::GetSubConfigIniValue(QStringLiteral("/CefGpu/enabel"), QStringLiteral("1"), gpu);
    // Only the exact text "0" leads to the question below; with any other value the page waits for
    // the two buttons.
    if (gpu != QLatin1String("0")) {
        return;
    }
    int action = 0;
    // An answer of 2 switches the setting on and asks for a restart, without sending a result from
    // here. Every other answer, closing the box included, counts as a failed animation. The log
    // gets 0 for the first case and 1 for the second.
    if (AskTurnOnGpu() == 2) {
        IniManager::SetSubConfigIniValue(QStringLiteral("/CefGpu/enabel"), QStringLiteral("1"));
        emit SetNeedRestartSignal();
        action = 0;
    } else {
        FinishAnimationCheck(false);
        action = 1;
    }
    SVCManager::GetInstance()->InsertLog(9019, action, 0, 0, 0, 0, 0, 0, QString());
}

int DeviceSettingDetectingPage::AskTurnOnGpu()
{
    // When set, this hook answers in place of the box, so a test is not held up by it.
    if (gpuPromptForTests) {
        return gpuPromptForTests();
    }
    return IStudentMessageBox::CreateModleStudentMessageBox(
        true, T("#TIP_CANCEL"), T("#DEVICESETTING_OPEN_GPU_TEXT"), T("#TIP_TITLE"),
        T("#DEVICESETTING_TIP_GPU_TURNED_OFF"), 0, DataProvider::GetInstance()->GetMainObject(),
        Qt::AlignCenter, 558, 290);
}

// The same widgets serve the welcome and the steps, so sizes, positions and fonts changed by an
// earlier step are set back here. It tests no pointer itself and relies on the caller's check of
// m_rightPanel.
void DeviceSettingDetectingPage::WelcomeLayout()
{
    m_icon->resize(S(50), S(54));
    m_icon->move(S(20), S(130));
    m_icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("hi.png")));
    m_bubble->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_bubble->setFont(Font(18));
    // One line of the greeting's face, centred beside the waving icon.
    const int bubbleHeight = std::max(S(25), m_bubble->fontMetrics().height());
    m_bubble->resize(S(230), bubbleHeight);
    // Keeps the middle of the line in place when the font is taller than the 25 pixel row. At
    // scale 1 a height of 31 gives 143 - 3 = 140.
    m_bubble->move(S(80), S(143) + (S(25) - bubbleHeight) / 2);
    m_bubble->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
    m_title->setText(T("#TIP_Welcomeebeginclass"));
    m_title->resize(S(310), S(25));
    m_title->move(0, S(260));
    m_secondLine->setText(T("#TIP_WelcomeebeginclassTIp"));
    m_secondLine->resize(S(310), S(80));
    m_secondLine->move(0, S(290));
    for (QLabel* label : {m_title, m_secondLine}) {
        label->setStyleSheet(QStringLiteral("color:rgb(102,102,102);"));
        label->setFont(Font(15));
        label->show();
    }
    m_icon->show();
}

void DeviceSettingDetectingPage::StartCameraPreview()
{
    if (m_cameraView == nullptr) {
        return;
    }
    m_cameraView->hide();
    // The strong reference keeps the room alive through the calls below. If the room has already
    // been released, there is simply no preview.
    const QSharedPointer<IServiceQZRoom> room = m_room.toStrongRef();
    if (!room) {
        return;
    }
    // An index of 0 means no camera change was reported, and the room's current device is used.
    const quint64 camera = m_cameraIndex != 0 ? m_cameraIndex : room->Devices()->GetVideoDevice();
    room->DeviceTest()->StartVideoWizard(camera, static_cast<QZWindowHandle>(m_cameraTarget));
}

// Paints one progress icon. The message handling passes 0 for the step now running and 2 for a
// finished one. An unknown step finds no icon and, like a state outside 0 to 3, changes nothing.
void DeviceSettingDetectingPage::SetStepState(int state, int step)
{
    QLabel* icon = m_stepIcons.value(step);
    if (icon == nullptr) {
        return;
    }
    // Right and left cut for each state. State 2 removes 74 from the right and 40 from the left of
    // the strip.
    static const int kSlices[4][2] = {{0, 120}, {114, 0}, {74, 40}, {34, 80}};
    if (state < 0 || state > 3) {
        return;
    }
    const QString image =
        Res(QStringLiteral("progress_%1.png").arg(QLatin1String(StepName(step))).toLatin1().constData());
    icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 %2 0 %3 0;}")
                            .arg(image)
                            .arg(kSlices[state][0])
                            .arg(kSlices[state][1]));
    // States 2 and 3 use a wider icon, 40 instead of 34 before scaling; the height stays.
    icon->resize(S(state <= 1 ? 34 : 40), icon->height());
}

// Steps 1 to 3 take title and icon from the tables by step - 1, and the message decides which
// controls appear. Step 4 is local: it needs no message and has fixed texts and buttons.
void DeviceSettingDetectingPage::ShowStep(int step, const QJsonObject& message)
{
    if (m_rightPanel == nullptr) {
        return;
    }
    if (step >= 1 && step <= 3) {
        static const char* const kTitles[] = {"#TIP_CheckSpeaker", "#TIP_CheckMircphone", "#TIP_CheckCamer"};
        static const char* const kIcons[] = {"speaker_big.png", "micro_big.png", "video_big.png"};
        static const int kSizes[][2] = {{61, 50}, {40, 60}, {52, 60}};
        m_title->setText(T(kTitles[step - 1]));
        m_icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res(kIcons[step - 1])));
        m_icon->resize(S(kSizes[step - 1][0]), S(kSizes[step - 1][1]));
        ApplyControls(message);
        return;
    }
    if (step != 4) {
        return;
    }
    // The camera check is over, so the preview started at the welcome is ended before its view is
    // hidden.
    if (const QSharedPointer<IServiceQZRoom> room = m_room.toStrongRef()) {
        room->DeviceTest()->StopVideoWizard();
    }
    m_title->setText(T("#DEVICESETTING_TEST_ANIMATION"));
    m_icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("gpu_big.png")));
    m_icon->resize(S(52), S(52));
    m_bubble->setText(T("#DEVICESETTING_PLEASE_WATCH_ANIMATION_SHOW"));
    if (m_animationView) {
        // The animation takes the exact place of the video area. Changing the parent hides a
        // widget, so show() has to come last.
        m_animationView->setParent(Container());
        m_animationView->setGeometry(m_videoArea->geometry());
        m_animationView->show();
    }
    m_videoArea->hide();
    m_caption->hide();
    // Step 4 does not go through ApplyControls, so the same placement and hiding is repeated here.
    m_icon->move(S(120), S(20));
    m_title->move(0, S(130));
    m_secondLine->hide();
    m_volumePulse->hide();
    m_cameraView->hide();
    m_button1->setText(T("#DEVICESETTING_ANIMATION_SHOW_OK"));
    m_button2->setText(T("#DEVICESETTING_ANIMATION_SHOW_FAILED"));
    m_button1->show();
    m_button2->show();
}

// Clears the panel first and then shows only what Control names, so nothing of the previous step
// remains. With a missing or unknown Control just the texts are left.
void DeviceSettingDetectingPage::ApplyControls(const QJsonObject& message)
{
    // Icon and title are moved but not shown here; they became visible in WelcomeLayout, after
    // OnShowPage had hidden them.
    m_icon->move(S(120), S(20));
    m_title->move(0, S(130));
    m_secondLine->hide();
    m_volumePulse->hide();
    m_cameraView->hide();
    m_button1->hide();
    m_button2->hide();
    const QString control = message.value(QStringLiteral("Control")).toString();
    if (control == QLatin1String("button")) {
        for (const QJsonValue& option : message.value(QStringLiteral("Options")).toArray()) {
            const QJsonObject o = option.toObject();
            // An option without a numeric Index becomes -1 and is skipped, as is any index above
            // 1, because the panel has two buttons.
            const int index = o.value(QStringLiteral("Index")).toInt(-1);
            const QString content = o.value(QStringLiteral("Content")).toString();
            if (index == 0) {
                m_button1->setText(content);
                m_button1->show();
            } else if (index == 1) {
                m_button2->setText(content);
                m_button2->show();
            }
        }
    } else if (control == QLatin1String("audio-in") || control == QLatin1String("audio-out")) {
        m_volumePulse->show();
        // The service listens for the user's voice: the room's capture
        // starts sending it (the engine's own start, not the class's
        // published stream).
        if (control == QLatin1String("audio-in")) {
            if (const QSharedPointer<IServiceQZRoom> room = m_room.toStrongRef()) {
                room->Audio()->StartAudio(true, false);
            }
        }
    } else if (control == QLatin1String("video-in")) {
        // The preview has been drawing into this view's target since the welcome; here it only
        // becomes visible.
        m_cameraView->show();
    }
}

// Sends the stored result list with the verdict, 1 for passed and 0 for failed, and then reports
// the same value as the graphics status.
void DeviceSettingDetectingPage::FinishAnimationCheck(bool passed)
{
    emit SendDetectResult(m_savedResult, passed ? 1 : 0);
    emit SetDetectResult(QUICK_DEBUG_GRAPHICS, passed ? 1 : 0);
}

// m_step decides what a press means: in step 4 it confirms the animation and stays on this side,
// otherwise it goes to the service as {"Index":0}.
void DeviceSettingDetectingPage::OnButton1()
{
    if (m_step == 4) {
        SVCManager::GetInstance()->InsertLog(9020, 0, 0, 0, 0, 0, 0, 0, QString());
        FinishAnimationCheck(true);
        return;
    }
    // Both buttons go before the answer is sent and return only when a later message asks for
    // them.
    m_button1->hide();
    m_button2->hide();
    emit SendStringToServer(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"Index", 0}}).toJson(QJsonDocument::Compact)));
}

void DeviceSettingDetectingPage::OnButton2()
{
    if (m_step == 4) {
        FinishAnimationCheck(false);
        // The second argument tells the two answers apart in the log: 1 here for a failed
        // animation, 0 in OnButton1.
        SVCManager::GetInstance()->InsertLog(9020, 1, 0, 0, 0, 0, 0, 0, QString());
        return;
    }
    m_button1->hide();
    m_button2->hide();
    emit SendStringToServer(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"Index", 2}}).toJson(QJsonDocument::Compact)));
}

void DeviceSettingDetectingPage::ShowNetworkQuality(const SpeedMonitorEventArgsRoom& record)
{
    if (m_caption == nullptr) {
        return;
    }
    using namespace speedfield;
    // The quality value is used as the index, so the words must stay in the order of the engine's
    // values, from unknown to poor.
    static const char* const kWords[] = {"#TIP_UNknow", "#TIP_Good", "#TIP_normal", "#TIP_poor"};
    const int quality = record.values[Quality];
    // A quality the engine has no word for reads "unknown", never an empty gap.
    const QString word =
        T(kWords[quality >= QualityUnknown && quality <= QualityPoor ? quality : QualityUnknown]);
    // The quality alone: the rates now are the check's own traffic, not
    // what the connection can carry.
    m_caption->setText(T("#TIP_CurNetWork").arg(word));
}

// Returns the smallest frame whose elevenfold reaches the level: 0 gives frame 0, 1 to 11 give
// frame 1, and 12 gives frame 2. Negative levels end at 0, and anything above 99 at frame 9.
int DeviceSettingDetectingPage::VolumeFrame(int level)
{
    for (int f = 0; f <= 9; ++f) {
        if (f * 11 >= level) {
            return f;
        }
    }
    return 9;
}

void DeviceSettingDetectingPage::ShowVolumeLevel(int level)
{
    if (m_volumePulse == nullptr) {
        return;
    }
    const int f = VolumeFrame(level);
    // The two cuts always add up to 1188, leaving one frame of 132 visible. Level 50 gives frame
    // 5, which cuts 528 from the right and 660 from the left.
    m_volumePulse->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 %2 0 %3 0;}")
                                     .arg(Res("volumepulse.png"))
                                     .arg(1188 - 132 * f)
                                     .arg(132 * f));
}
