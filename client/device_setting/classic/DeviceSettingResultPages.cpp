/*
 * Builds the widgets of both pages on the container from the page base, then switches their
 * visibility and contents each time a page is shown. The main page is filled by a separate InitUI
 * call that must come before its first OnShowPage; the report page builds itself in its
 * constructor. A detection result reaches the report page through SetGuideFlowResult, is reduced
 * to a verdict by Judge, and is drawn and stored only at the next OnShowPage. Clicks on the
 * band-width entry and on the report page's buttons leave as signals, so the pages never change
 * the dialog themselves.
 */
#include "device_setting/classic/DeviceSettingResultPages.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"

#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

using devicesetting::Font;
using devicesetting::Res;

namespace {

// The result is cut to a whole number, so a sum of scaled parts can be smaller than the scaled
// sum: at ratio 0.75, S(2) + S(2) is 2 while S(4) is 3. Keep the same form on both sides where two
// edges have to meet.
int S(int n)
{
    return ScaleDeviceSettingSize(n);
}

// Plain text keeps a translation with "<" or "&" in it from being read as rich text. The parent
// owns the label, so callers need not delete it.
QLabel* MakeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The kinds run 1 speaker, 2 microphone, 3 video; any other number gets the gpu strip, which the
// report page uses for its kind 4.
const char* SpriteName(int kind)
{
    switch (kind) {
    case 1:
        return "progress_speaker.png";
    case 2:
        return "progress_mic.png";
    case 3:
        return "progress_video.png";
    default:
        return "progress_gpu.png";
    }
}

} // namespace

// ---------------------------------------------------------------- main page

DeviceSettingMainPage::DeviceSettingMainPage(QObject* parent) : DeviceSettingPageBase(parent) {}

// Each widget or group of widgets is made only while its member is still empty, so a second call
// adds no duplicates. Without a container nothing is made and the pointers stay null.
void DeviceSettingMainPage::InitUI(bool bandwidthEnabled)
{
    QWidget* p = Container();
    if (p == nullptr) {
        return;
    }
    const char ctx[] = "DeviceSettingMainPage";
    const QRect r = p->geometry();
    if (m_background == nullptr) {
        m_background = new QFrame(p);
        // Twice S(20), not S(40), so that the margin on the right and at the bottom equals the
        // scaled one on the left and at the top after rounding.
        m_background->resize(r.width() - 2 * S(20), r.height() - 2 * S(20));
        m_background->setStyleSheet(QStringLiteral("QFrame{background-color:rgb(248,248,248);}"));
        m_background->move(S(20), S(20));
        m_background->hide();
    }
    if (m_captions.isEmpty()) {
        const char* keys[] = {"#DEVICESETTING_SPEAKER_TEXT", "#DEVICESETTING_MICROPHONE_TEXT",
                              "#DEVICESETTING_VIDEO_TEXT", "#DEVICESETTING_ANIMATION_TEXT"};
        const QString lang = ConfigManager::GetInstance()->GetLang();
        for (int i = 0; i < 4; ++i) {
            QLabel* caption = MakeLabel(p);
            caption->setText(devicetexts::Text(ctx, keys[i]));
            int width = S(100);
            // The columns are 160 apart and a caption is normally 100 wide. The fourth text gets
            // more room in three languages; it starts at 670 and is the last column, so even 204
            // pixels cover no neighbour.
            if (i == 3) {
                if (lang == QLatin1String("ms")) {
                    width = S(200);
                } else if (lang == QLatin1String("th")) {
                    width = S(204);
                } else if (lang == QLatin1String("ar-SA")) {
                    width = S(120);
                }
            }
            caption->resize(width, S(20));
            caption->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
            // At ratio 1 the captions start at 190, 350, 510 and 670, the same x values as the
            // pictures below them.
            caption->move(S(190) + i * S(160), S(120));
            m_captions.append(caption);
        }
    }
    if (m_deviceIcons.isEmpty()) {
        const char* pictures[] = {"speaker_huge.png", "micro_huge.png", "video_huge.png", "gpu_huge.png"};
        for (int i = 0; i < 4; ++i) {
            const QPixmap picture(Res(pictures[i]));
            auto* icon = new QLabel(p);
            // The label takes the picture's own pixel size; only its position is scaled. A picture
            // that does not load leaves a label of size 0, so the list keeps its four entries in
            // caption order.
            icon->resize(picture.isNull() ? QSize(0, 0) : picture.size());
            icon->setPixmap(picture);
            icon->move(S(190 + 160 * i), S(150));
            m_deviceIcons.append(icon);
        }
    }
    if (m_tip == nullptr) {
        m_tip = MakeLabel(p);
        m_tip->move(0, S(290));
        m_tip->resize(r.width(), S(30));
        m_tip->setText(devicetexts::Text(ctx, "#DEVICESETTING_START_DETECT_TIP"));
        m_tip->setFont(Font(14));
        m_tip->setStyleSheet(QStringLiteral("color:rgb(51,51,51);"));
    }
    if (m_startButton == nullptr) {
        // No click is connected here; the button is handed out through StartButton(). It stays
        // hidden until OnShowPage.
        m_startButton = new QPushButton(p);
        m_startButton->setObjectName(QStringLiteral("main_start"));
        m_startButton->setStyleSheet(devicesetting::StripButtonStyle(
            Res("btn1.png"), 140, QStringLiteral("border:none; color:rgb(255, 255, 255);")));
        m_startButton->resize(S(140), S(40));
        m_startButton->move(S(410), S(380));
        m_startButton->setText(devicetexts::Text(ctx, "#TIP_START_DETERCT"));
        m_startButton->setFont(Font(11));
        m_startButton->setCursor(Qt::PointingHandCursor);
        m_startButton->hide();
    }
    if (m_advancedButton == nullptr) {
        m_advancedButton = new QPushButton(p);
        m_advancedButton->setObjectName(QStringLiteral("main_advanced"));
        m_advancedButton->resize(S(160), S(20));
        m_advancedButton->setText(devicetexts::Text(ctx, "#TIP_CheckFast"));
        m_advancedButton->setFont(Font(11, true));
        m_advancedButton->move(S(400), S(440));
        m_advancedButton->setStyleSheet(QStringLiteral("border:none;color:rgb(102, 102, 102);"));
        m_advancedButton->setCursor(Qt::PointingHandCursor);
    }
    // Taken over on every call, unlike the widgets, and applied at the next OnShowPage.
    m_bandwidthEnabled = bandwidthEnabled;
    if (m_bandwidthTipButton == nullptr) {
        // The container owns the movie as well as the button, so both go away with it.
        m_bandwidthMovie = new QMovie(Res("BWUnDetectTip.gif"), QByteArray(), p);
        m_bandwidthTipButton = new QPushButton(p);
        m_bandwidthTipButton->resize(m_bandwidthMovie->frameRect().size());
        m_bandwidthTipButton->move(S(720), S(60));
        m_bandwidthTipButton->setStyleSheet(QStringLiteral("border : none"));
        m_bandwidthTipButton->setCursor(Qt::PointingHandCursor);
        m_bandwidthTipButton->setObjectName(QStringLiteral("main_bandwidth_tip"));
        QPushButton* tip = m_bandwidthTipButton;
        QMovie* movie = m_bandwidthMovie;
        // Each frame is copied to the button as its icon, and the button takes the frame's size.
        // The tip is placed by its own width and height, so it has to be moved again after every
        // resize. With tip as the context object the connection ends when the button is deleted.
        connect(movie, &QMovie::frameChanged, tip, [this, tip, movie](int) {
            const QPixmap frame = movie->currentPixmap();
            tip->setIcon(QIcon(frame));
            tip->resize(frame.size());
            tip->setIconSize(frame.size());
            PlaceBandwidthTip();
        });
        tip->setToolTip(QStringLiteral("Detect Bandwidth"));
        // Starting can deliver the first frame at once, before the labelled button further down
        // exists; PlaceBandwidthTip returns early in that case.
        movie->start();
        connect(tip, &QPushButton::clicked, this, [this] {
            m_bandwidthMovie->start();
            emit BandWidthDetect();
        });
    }
    if (m_bandwidthButton == nullptr) {
        m_bandwidthButton = new QPushButton(p);
        m_bandwidthButton->setStyleSheet(devicesetting::StripButtonStyle(
            Res("btnBandwidth.png"), 200, QStringLiteral("border:none;color:rgb(255, 255, 255);")));
        m_bandwidthButton->resize(S(200), S(40));
        m_bandwidthButton->move(S(720), S(60));
        m_bandwidthButton->setText(QStringLiteral("Detect Bandwidth"));
        m_bandwidthButton->setFont(Font(12));
        m_bandwidthButton->setCursor(Qt::PointingHandCursor);
        m_bandwidthButton->setObjectName(QStringLiteral("main_bandwidth"));
        // The labelled button and the animated tip emit the same signal, so a receiver handles one
        // request whichever was clicked.
        connect(m_bandwidthButton, &QPushButton::clicked, this, [this] {
            QZ_LOG(LogLevel::Info, QStringLiteral("band_width_btn1_ pressed"));
            emit BandWidthDetect();
        });
        m_bandwidthButton->hide();
    }
    if (m_bandwidthLabel == nullptr) {
        m_bandwidthLabel = MakeLabel(p);
        m_bandwidthLabel->resize(S(200), S(30));
        // The label starts 5 unscaled pixels below the button: at ratio 1 that is 60 + 40 + 5 =
        // 105.
        m_bandwidthLabel->move(S(720), S(60) + S(40) + 5);
        m_bandwidthLabel->setText(QStringLiteral("Detect Bandwidth..."));
        QString stored;
        IniManager::GetSubConfigIniValue(QStringLiteral("/BandWidth/BandWidthValue"), QStringLiteral("-1"),
                                         stored);
        // Must follow the creation of the label, because SetLastBandWidth does nothing without
        // one. The default "-1" makes it return early too, which keeps m_hasBandwidthValue false
        // and the waiting text in place.
        SetLastBandWidth(stored.toInt());
        m_bandwidthLabel->setFont(Font(12));
        m_bandwidthLabel->setAlignment(Qt::AlignHCenter);
        m_bandwidthLabel->setStyleSheet(QStringLiteral("border:none;color:rgb(107, 116, 129);"));
        m_bandwidthLabel->hide();
    }
}

void DeviceSettingMainPage::OnShowPage()
{
    // The list is filled once, from the pointers as they are at the first show. A widget added to
    // this page later must be put in here as well, or nothing shows it.
    if (m_shown.isEmpty()) {
        m_shown << m_background;
        for (QLabel* caption : m_captions) {
            m_shown << caption;
        }
        // The guided detection's own Start under the tip, so the main page
        // says how to begin.
        m_shown << m_tip << m_startButton << m_advancedButton;
        for (QLabel* icon : m_deviceIcons) {
            m_shown << icon;
        }
    }
    for (QWidget* w : m_shown) {
        if (w != nullptr) {
            w->show();
        }
    }
    emit ChangeParentBkColor(QColor(Qt::white));
    // Has to come after the loop above, which shows the link again on every visit.
    if (m_inspection && m_advancedButton != nullptr) {
        m_advancedButton->hide();
    }
    // InitUI makes the tip, the labelled button and the label in one pass, so this one check
    // covers all three.
    if (m_bandwidthTipButton == nullptr) {
        return;
    }
    if (!m_bandwidthEnabled) {
        m_bandwidthTipButton->hide();
        m_bandwidthButton->hide();
        m_bandwidthLabel->hide();
    } else {
        // The entry is always the labelled button; nothing measured yet, the
        // animated tip beside it invites the first run, else the last value
        // shows under it.
        m_bandwidthButton->show();
        m_bandwidthLabel->setVisible(m_hasBandwidthValue);
        m_bandwidthTipButton->setVisible(!m_hasBandwidthValue);
        PlaceBandwidthTip();
    }
}

// At ratio 1 the button covers x 720 to 919 and y 60 to 99, with its centre at y 79. A tip of 100
// by 30 then goes to x 720 - 100 - 8 = 612 and y 79 - 15 = 64.
void DeviceSettingMainPage::PlaceBandwidthTip()
{
    if (m_bandwidthTipButton == nullptr || m_bandwidthButton == nullptr) {
        return;
    }
    // Left of the button, on its middle line.
    const QRect button = m_bandwidthButton->geometry();
    m_bandwidthTipButton->move(button.left() - m_bandwidthTipButton->width() - S(8),
                               button.center().y() - m_bandwidthTipButton->height() / 2);
}

// A value of -1 leaves the earlier text and flag untouched. Visibility does not change here: label
// and tip swap places at the next OnShowPage.
void DeviceSettingMainPage::SetLastBandWidth(int kbps)
{
    if (m_bandwidthLabel == nullptr || kbps == -1) {
        return;
    }
    // Divides by 1000, not 1024, and keeps one decimal: 12345 shows as 12.3 Mbps.
    m_bandwidthLabel->setText(QStringLiteral("Last Bandwidth %1 Mbps")
                                  .arg(QString::number(static_cast<float>(kbps) / 1000.0f, 'f', 1)));
    m_hasBandwidthValue = true;
}

// ---------------------------------------------------------------- report page

DeviceSettingReportPage::DeviceSettingReportPage(QObject* parent) : DeviceSettingPageBase(parent)
{
    // The container must already be there when the page is constructed, since nothing calls InitUI
    // again. If it is missing, m_background stays null, and the other methods take that as
    // "nothing was built".
    InitUI();
    HideAllWidgets();
}

// Has no guards against a second run, which would add another set of widgets; the constructor is
// its one caller. The icons and lines sit on the container, the rest on m_background with
// positions relative to it.
void DeviceSettingReportPage::InitUI()
{
    QWidget* p = Container();
    if (p == nullptr) {
        return;
    }
    const int w = S(920);
    m_background = new QFrame(p);
    m_background->resize(w, S(450));
    m_background->setStyleSheet(QStringLiteral("QFrame{background-color:rgb(248,248,248);}"));
    m_background->move(S(20), S(70));
    // Indexed by kind - 1, so kind 4 lands at 745. A new kind in m_kinds needs an entry here too.
    const int xs[] = {185, 370, 555, 745};
    for (int kind : m_kinds) {
        auto* icon = new QLabel(p);
        icon->move(S(xs[kind - 1]), S(20));
        m_icons.insert(kind, icon);
        // Works only after the insert, because SetIconState finds the label through m_icons.
        SetIconState(kind, -1);
    }
    // Each line fills the gap between two icons: the first runs from 260 to 331, between the icon
    // at 185 and the one at 370. The height of 2 is not scaled, since S(2) would drop to 1 at any
    // ratio from 0.5 to just under 1.
    for (int x : {260, 445, 630}) {
        auto* line = new QLabel(p);
        line->resize(S(71), 2);
        line->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("line_pic.png")));
        line->move(S(x), S(34));
        m_lines.append(line);
    }
    m_resultIcon = new QLabel(m_background);
    m_resultIcon->resize(S(102), S(102));
    m_resultIcon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("correct.png")));
    // Centred on the panel: (920 - 102) / 2 = 409 at ratio 1.
    m_resultIcon->move((w - S(102)) / 2, S(70));
    m_resultText = MakeLabel(m_background);
    m_resultText->setObjectName(QStringLiteral("report_text"));
    m_resultText->resize(S(600), S(100));
    m_resultText->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_resultText->setWordWrap(true);
    m_resultText->setFont(Font(12));
    m_resultText->move((w - S(600)) / 2, S(196));
    m_resultButton = new QPushButton(m_background);
    m_resultButton->setObjectName(QStringLiteral("report_button"));
    m_resultButton->setFont(Font(12));
    m_resultButton->setCursor(Qt::PointingHandCursor);
    // Loaded for its size alone; the picture itself is drawn by the style sheet. The button keeps
    // this size for a failed verdict too, where only the style and the text change.
    const QPixmap normal(Res("normal-resolved.png"));
    m_resultButton->resize(S(normal.width()), S(normal.height()));
    m_resultButton->move((w - m_resultButton->width()) / 2, S(330));
    // Reads m_resultOk at the click, so it reports the verdict shown last and not the value at
    // connection time.
    connect(m_resultButton, &QPushButton::clicked, this, [this] { emit ReportResult(m_resultOk); });
    m_moreText = MakeLabel(m_background);
    m_moreText->resize(w, S(20));
    m_moreText->move(0, S(378));
    m_moreText->setFont(Font(10));
    m_moreText->setStyleSheet(QStringLiteral("color:rgb(153,153,153);"));
    m_checkButton = new QPushButton(m_background);
    m_checkButton->resize(S(50), S(20));
    // Only y and height of this button and of the text beside it last; OnShowPage sets x and width
    // by language.
    m_checkButton->move(0, S(378));
    m_checkButton->setCursor(Qt::PointingHandCursor);
    m_checkButton->setFont(Font(10, true));
    m_checkButton->setStyleSheet(
        QStringLiteral("border:none;background-color:rgb(248,248,248);color:rgb(51,51,51);"));
    connect(m_checkButton, &QPushButton::clicked, this, &DeviceSettingReportPage::GotoAdvancedTest);
}

// A kind without a label is ignored. The other callers rely on the call also setting the size that
// belongs to the state.
void DeviceSettingReportPage::SetIconState(int kind, int state)
{
    QLabel* icon = m_icons.value(kind);
    if (icon == nullptr) {
        return;
    }
    // state: -1 neutral, 1 pass, 0 fail.
    const QString sprite = Res(SpriteName(kind));
    if (state == 1) {
        // The four numbers cut the strip from the top, right, bottom and left, which leaves one
        // picture of the row. They agree with a strip 154 pixels wide: 154 - 74 - 40 = 40 for
        // pass, 154 - 34 - 80 = 40 for fail and 154 - 120 = 34 for neutral, the widths set at the
        // end.
        icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 74 0 40 0;}").arg(sprite));
    } else if (state == 0) {
        icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 34 0 80 0;}").arg(sprite));
    } else {
        icon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1) 0 120 0 0 0;}").arg(sprite));
    }
    icon->resize(state == -1 ? S(34) : S(40), S(34));
}

void DeviceSettingReportPage::HideAllWidgets()
{
    if (m_background == nullptr) {
        return;
    }
    m_background->hide();
    for (QLabel* icon : m_icons) {
        icon->hide();
    }
    for (QLabel* line : m_lines) {
        line->hide();
    }
    // The panel's children are hidden one by one although the panel is hidden already. Otherwise
    // showing the panel again would bring all of them back, the "Check" link included.
    for (QWidget* w : std::initializer_list<QWidget*>{m_resultIcon, m_resultText, m_resultButton, m_moreText,
                                                      m_checkButton}) {
        w->hide();
    }
}

// Only stores the values; a page already on screen does not change. The animation result stays
// outside the verdict and affects just the fourth icon and the text.
void DeviceSettingReportPage::SetGuideFlowResult(const QString& resultContent, int animVideoResult)
{
    m_verdict = Judge(resultContent);
    m_animResult = animVideoResult;
}

// Starts from "passed" and can only be turned to failed, so the order of the entries does not
// matter for the outcome. For example, type 1 with status 1 and type 2 without a status give the
// icons 1 to 1 and 2 to 0, and a failed run.
DeviceSettingReportPage::Verdict DeviceSettingReportPage::Judge(const QString& resultContent)
{
    Verdict verdict;
    const QJsonDocument document = jsontext::Parse(resultContent.toUtf8());
    if (!document.isArray()) {
        // Nothing was proved: a list that cannot be read fails.
        QZ_LOG(LogLevel::Warning, QStringLiteral("result list is not a JSON array: counted as failed"));
        verdict.passed = false;
        return verdict;
    }
    for (const QJsonValue& element : document.array()) {
        const QJsonObject item = element.toObject();
        // An entry without a numeric type becomes -1 and is treated like the other unlisted types
        // at the end of the loop.
        const int type = item.value(QStringLiteral("Type")).toInt(-1);
        // These three types count neither for an icon nor for the verdict, whatever their status.
        if (type == 4 || type == 5 || type == 6) {
            continue;
        }
        const QJsonValue statusValue = item.value(QStringLiteral("Status"));
        // toInt falls back to -1 for anything but a number, so a status sent as the text "1" is no
        // pass.
        const int status = statusValue.isUndefined() ? -1 : statusValue.toInt(-1);
        if (type >= 1 && type <= 3) {
            // A device is working only when the service says so: a missing
            // or unknown status is no pass.
            verdict.icons[type] = status == 1 ? 1 : 0;
            if (status != 1) {
                verdict.passed = false;
            }
        } else if (status == 0) {
            // The remaining types fail the run only with an explicit 0; a missing status, read as
            // -1, lets them through.
            verdict.passed = false;
        }
    }
    return verdict;
}

void DeviceSettingReportPage::OnShowPage()
{
    // Clears what an earlier verdict left, such as the "Check" link, which the passed branch below
    // never touches.
    HideAllWidgets();
    if (m_background == nullptr) {
        emit ChangeParentBkColor(QColor(Qt::white));
        return;
    }
    const char ctx[] = "DeviceSettingReportPage";
    // All icons go back to neutral first, because the new verdict may name fewer kinds than the
    // one before.
    for (int kind : m_kinds) {
        SetIconState(kind, -1);
        m_icons.value(kind)->show();
    }
    for (QLabel* line : m_lines) {
        line->show();
    }
    emit ChangeParentBkColor(QColor(Qt::white));
    m_background->show();

    const Verdict& verdict = m_verdict;
    for (auto it = verdict.icons.cbegin(); it != verdict.icons.cend(); ++it) {
        SetIconState(it.key(), it.value());
        m_icons.value(it.key())->resize(S(40), S(34));
    }
    // Written on every show, for both outcomes. Until a result has been set the stored verdict is
    // a failed one, so showing the page that early writes "0".
    IniManager::SetConfigIniValue(QStringLiteral("/AUTOTEST/ISTESTOK"),
                                  verdict.passed ? QStringLiteral("1") : QStringLiteral("0"));
    const QString textStyle = QStringLiteral("QLabel{color:rgb(58,72,91);}");
    if (verdict.passed) {
        m_resultIcon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("correct.png")));
        m_resultIcon->show();
        m_resultText->setText(devicetexts::Text(ctx, "#TIP_noProblem"));
        m_resultText->show();
        m_resultOk = true;
        m_resultButton->setStyleSheet(
            QStringLiteral("QPushButton{color:rgb(115,215,48);border-image: url(%1);}"
                           "QPushButton:hover{border-image: url(%2);}"
                           "QPushButton:pressed{border-image: url(%3);}")
                .arg(Res("normal-resolved.png"), Res("hover-resolved.png"), Res("press-resolved.png")));
        m_resultButton->setText(devicetexts::Text(ctx, "#TIP_Btngoback"));
        m_resultButton->show();
        // Only 0 counts as a failed animation; the initial -1 shows as a pass. A failure changes
        // the icon and the text but not m_resultOk or the stored "1". After a failed verdict this
        // code is not reached and the fourth icon stays neutral.
        if (m_animResult != 0) {
            SetIconState(4, 1);
        } else {
            SetIconState(4, 0);
            m_resultText->setText(devicetexts::Text(ctx, "#TIP_GPU_Problem2"));
        }
        m_resultText->setStyleSheet(textStyle);
        m_icons.value(4)->resize(S(40), S(34));
        return;
    }
    m_resultIcon->setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(Res("problem.png")));
    m_resultIcon->show();
    m_resultText->setText(devicetexts::Text(ctx, "#TIP_Problem"));
    m_resultText->setStyleSheet(textStyle);
    m_resultText->show();
    m_resultOk = false;
    m_resultButton->setStyleSheet(devicesetting::StripButtonStyle(
        Res("btn1.png"), 140, QStringLiteral("border:none; color:rgb(255, 255, 255);")));
    m_resultButton->setText(devicetexts::Text(ctx, "#TIP_Btnrecheck"));
    m_resultButton->show();
    // The link to the advanced test is offered only after a failed verdict, and only when other
    // devices exist and the link is allowed.
    if (!m_moreDevices || !m_checkAllowed) {
        return;
    }
    const QString lang = ConfigManager::GetInstance()->GetLang();
    // Text and link sit side by side. In English they run from 300 to 580 and on to 620, in
    // Chinese from 380 to 500 and on to 540; both pairs have their middle at 460, half the panel's
    // 920.
    int textX = S(50), textW = S(494), buttonX = S(500), buttonW = S(100);
    if (lang == QLatin1String("Cn") || lang == QLatin1String("zh-HK") || lang == QLatin1String("zh-TW")) {
        textX = S(380), textW = S(120), buttonX = S(500), buttonW = S(40);
    } else if (lang == QLatin1String("En")) {
        textX = S(300), textW = S(280), buttonX = S(580), buttonW = S(40);
    }
    m_moreText->setGeometry(textX, m_moreText->y(), textW, m_moreText->height());
    m_checkButton->setGeometry(buttonX, m_checkButton->y(), buttonW, m_checkButton->height());
    m_moreText->setText(devicetexts::Text(ctx, "#MORE_DEVICE_CAN_USE"));
    m_checkButton->setText(devicetexts::Text(ctx, "#GO_CHECK"));
    m_moreText->show();
    m_checkButton->show();
}
