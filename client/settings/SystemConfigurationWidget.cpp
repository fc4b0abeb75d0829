/*
 * Builds the settings window as a mask over the main window with a panel of rows in its middle,
 * fills the rows from the stored settings, and applies a change as soon as the user makes it. The
 * language table comes first, then the controls, then their initial state, since each step reads
 * what the one before made. Slots write to the configuration or call the functions in m_env, which
 * stand between the window and the program's eye-protection and event-log services. A change that
 * needs a restart opens a pop-up; its exit signal sets m_restart and closes this window, and
 * closeEvent passes the request on.
 */
#include "settings/SystemConfigurationWidget.h"

#include "bus/BroadcastSignalManager.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "content/MirrorCustomButton.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "settings/AutoStartEntry.h"
#include "settings/CacheCleanup.h"
#include "settings/ClearCachePopWidget.h"
#include "signin/ProtectEyePatternManager.h"
#include "svc/SVCManager.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"
#include "widgets/ImageRadioButton.h"
#include "widgets/RoomBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Event numbers for RecordEvent: this one goes with the general settings and the next with eye
// protection. The action number passed beside it tells the changes apart, such as 0 for a language
// and 9 for the cache button.
constexpr int kEventSettings = 9007;
constexpr int kEventEyes = 9002;
constexpr int kPanelWidth = 430;
constexpr int kLabelWidth = 90;
// The check box's stateChanged signal hands over a Qt::CheckState as an int, so slots compare with
// this value and not with true: a checked box sends 2, not 1.
constexpr int kChecked = Qt::Checked;

QString SysconfigPicture(const char* name)
{
    return IniManager::GetImageResFolderPath() + QStringLiteral("/caption/sysconfig/") + QLatin1String(name);
}

QFont PixelFont(int pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The panel: its picture, or a plain white card without the product's
// pictures (the window would otherwise show nothing but its controls).
class SettingsPanel : public ScaledImageWidget
{
public:
    explicit SettingsPanel(QWidget* parent)
        : ScaledImageWidget(SysconfigPicture("system_configuration_bg.png"), 60, 250, 60, 60, parent)
    {
    }

protected:
    // The fallback card is drawn without a pen, so its rounded edge is the white fill itself and
    // needs no half-pixel shift.
    void paintEvent(QPaintEvent* event) override
    {
        if (!Picture().isNull()) {
            ScaledImageWidget::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

} // namespace

// ---------------------------------------------------------------- environment

SystemConfigurationWidget::Environment SystemConfigurationWidget::Environment::FromProcess()
{
    // The language, study-centre flag and user id are read once, so a window keeps the values it
    // was opened with. Without a user, userId keeps its default.
    Environment env;
    const ConfigManager* config = ConfigManager::GetInstance();
    env.lang = config->GetLang();
    env.langType = config->GetLangType();
    env.studyCenter = DataProvider::GetInstance()->IsStudyCenter();
    if (const IQZUser* user = SVCManager::GetInstance()->GetQZUser()) {
        env.userId = user->GetRelId();
    }
    // The functions capture nothing and look up their service at each call, so the environment can
    // be copied and kept without holding a pointer to a service.
    env.eyeMode = [] { return proeye::ProtectEyePatternManager::GetInstance()->UpdatePEyesMode(); };
    env.switchEyes = [](bool on) { proeye::ProtectEyePatternManager::GetInstance()->SwitchPEyes(on); };
    env.checkEyes = [] { proeye::ProtectEyePatternManager::GetInstance()->CheckPEyesMode(); };
    env.insertLog = [](int event, int action, quint64 operatorId, const QString& text) {
        SVCManager::GetInstance()->InsertLog(event, action, operatorId, 0, 0, 0, 0, 0, text);
    };
    return env;
}

// ---------------------------------------------------------------- window

SystemConfigurationWidget::SystemConfigurationWidget(QWidget* parent)
    : SystemConfigurationWidget(parent, Environment::FromProcess())
{
}

// Works only from the environment it is given for language, user, eye protection and event log, so
// another caller can supply its own functions. The configuration files are still read and written
// through IniManager and ConfigManager.
SystemConfigurationWidget::SystemConfigurationWidget(QWidget* parent, Environment environment)
    : ScaledImageWidget(IniManager::GetImageResFolderPath() +
                            QStringLiteral("/caption/sysconfig/maskimage.png"),
                        1, 1, 1, 1, parent),
      m_env(std::move(environment))
{
    setObjectName(QStringLiteral("SystemConfigurationWindow"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The window deletes itself after closing, so it has to be created with new, and a pointer to
    // it is good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("#SYSTEM_SETTING"));
    setWindowIcon(QIcon(QStringLiteral(":/ico/res/image/ico/QZClientQt.ico")));
    // The order of these three calls matters: BuildLanguageRow reads m_languages, and
    // SetInitialState uses the controls without creating them.
    FillLanguages();
    BuildControls();
    SetInitialState();
    connect(this, &SystemConfigurationWidget::SysConfigRestartVCSignal, MainCommonBridge::GetInstance(),
            &MainCommonBridge::SetNeedRestartSignal);
    connect(this, &SystemConfigurationWidget::ChangeMirrorModeSignals, MainCommonBridge::GetInstance(),
            &MainCommonBridge::ChangeMirrorModeSignal);
}

// Runs however the window was closed, with or without a restart, and gives the eye-protection
// service a last call after the user's changes.
SystemConfigurationWidget::~SystemConfigurationWidget()
{
    if (m_env.checkEyes) {
        m_env.checkEyes();
    }
}

SystemConfigurationWidget* SystemConfigurationWidget::OpenOverMainWindow()
{
    return OpenOver(DataProvider::GetInstance()->GetMainObject());
}

// Returns null when there is no main window. Otherwise the caller gets a window that owns itself
// and should hold it in a QPointer if it keeps it.
SystemConfigurationWidget* SystemConfigurationWidget::OpenOver(QWidget* main)
{
    if (main == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no main window to open the settings over"));
        return nullptr;
    }
    auto* window = new SystemConfigurationWidget(nullptr);
    MakeWindowModal(window, main);
    // Size and position are taken once, from the main window's inner area without its frame:
    // size() leaves the frame out, and mapToGlobal turns the inner top left corner into screen
    // coordinates.
    window->resize(main->size());
    window->move(main->mapToGlobal(QPoint(0, 0)));
    window->show();
    return window;
}

// The codes are what gets stored and compared, and the keys are only looked up for display.
// QT_TR_NOOP marks the keys for the translation tools, while tr() below fetches the text at run
// time.
void SystemConfigurationWidget::FillLanguages()
{
    const struct
    {
        const char* code;
        const char* key;
    } table[] = {
        {"Cn", QT_TR_NOOP("#LANGUAGE_CN_RADIO")},    {"zh-HK", QT_TR_NOOP("#LANGUAGE_HK_RADIO")},
        {"zh-TW", QT_TR_NOOP("#LANGUAGE_TW_RADIO")}, {"En", QT_TR_NOOP("#LANGUAGE_EN_RADIO")},
        {"ms", QT_TR_NOOP("#LANGUAGE_MS_RADIO")},    {"th", QT_TR_NOOP("#LANGUAGE_TH_RADIO")},
        {"ar-SA", QT_TR_NOOP("#LANGUAGE_AR_RADIO")}, {"ja", QT_TR_NOOP("#LANGUAGE_JA_RADIO")},
        {"tr", QT_TR_NOOP("#LANGUAGE_TR_RADIO")},    {"vi", QT_TR_NOOP("#LANGUAGE_VI_RADIO")},
        {"ko", QT_TR_NOOP("#LANGUAGE_KO_RADIO")},    {"es", QT_TR_NOOP("#LANGUAGE_ES_RADIO")},
        {"pl", QT_TR_NOOP("#LANGUAGE_PL_RADIO")},    {"pt-BR", QT_TR_NOOP("#LANGUAGE_PT_BR_RADIO")},
    };
    m_languages.clear();
    for (const auto& entry : table) {
        // The size before the push becomes the index, so an entry's index equals its place: Cn is
        // 0, En is 3, pt-BR is 13. The combo box is filled in the same order and its row numbers
        // are compared with these. They are not langType values: Turkish is 8 here and 10 there.
        m_languages.push_back({m_languages.size(), QLatin1String(entry.code), tr(entry.key)});
    }
}

// The match is exact and case counts: "En" gives 3, while "en" gives -1, as does a language
// missing from the table.
int SystemConfigurationWidget::LanguageIndexOf(const QString& code) const
{
    for (const Language& language : m_languages) {
        if (language.code == code) {
            return language.index;
        }
    }
    return -1;
}

// Adds the row to the end of the list, so the order of calls is the order on screen. The list must
// already have its layout. The row's own layout has to stay a QHBoxLayout, because callers cast it
// to that type to add their controls.
QWidget* SystemConfigurationWidget::AddRow(QWidget* list, const char* name, const char* labelKey,
                                           int labelPixelSize)
{
    auto* row = new QWidget(list);
    row->setObjectName(QLatin1String(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    auto* label = new QLabel(tr(labelKey), row);
    label->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
    label->setFont(PixelFont(labelPixelSize, true));
    label->setFixedWidth(kLabelWidth);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label);
    list->layout()->addWidget(row);
    return row;
}

void SystemConfigurationWidget::AddSeparator(QWidget* list, const char* name)
{
    auto* line = new BackgroundColorFrame(QColor(226, 226, 226), list);
    line->setObjectName(QLatin1String(name));
    line->setFixedHeight(1);
    list->layout()->addWidget(line);
}

// Puts the window together from the outside in: two expanding spacers centre the panel, the panel
// holds the title line and a scroll area, and the scroll area holds the list of rows. Object names
// set here are more than labels, since SetInitialState and OpenPopUp find widgets by them.
void SystemConfigurationWidget::BuildControls()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 40, 0, 40);
    outer->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* panel = new SettingsPanel(this);
    panel->setObjectName(QStringLiteral("SystemConfigurationWidget"));
    panel->setFixedWidth(kPanelWidth);
    outer->addWidget(panel);
    outer->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Inside the picture's white card: its ring is 20 px wide and its inner
    // corners round by 36 px, so the list and its scroll bar stop short of
    // the corners.
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(28, 24, 26, 40);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(tr("#SYS_CONFIG_TITLE"), panel);
    title->setObjectName(QStringLiteral("TitleLabel"));
    title->setFont(PixelFont(16, true));
    title->setStyleSheet(QStringLiteral("color:#1E1E1E;"));
    top->addWidget(title);
    top->addStretch();
    auto* close = new ImageColorButton(panel);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setFixedSize(32, 32);
    close->SetButtomImage(SysconfigPicture("clsoe_btn.png"), QRectF(0, 0, 32, 32), true,
                          QRectF(32, 0, 32, 32), true, QRectF(64, 0, 32, 32), false, QRectF());
    // Without its picture the button would be invisible, so a multiplication sign is drawn as the
    // cross.
    if (!close->IsImageLoaded()) {
        close->setText(QStringLiteral("\u00D7"));
        const QColor grey(0x99, 0x99, 0x99);
        close->SetTextColor(Qt::AlignCenter, grey, true, QColor(0x1E, 0x1E, 0x1E), false, grey, false, grey);
        close->SetTextFont(PixelFont(20, false));
    }
    connect(close, &QPushButton::clicked, this, &SystemConfigurationWidget::OnCloseBtn);
    top->addWidget(close);
    panelLayout->addLayout(top);

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("SysScrollArea"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical{width:5px;}"));
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("SysScrollContents"));
    // A palette, not a style sheet: the rows' fonts must reach the controls.
    QPalette white = list->palette();
    white.setColor(QPalette::Window, Qt::white);
    list->setPalette(white);
    list->setAutoFillBackground(true);
    list->setFont(PixelFont(12, false));
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 6, 0);
    listLayout->setSpacing(0);

    // Start at log-in.
    QWidget* login = AddRow(list, "LoginWidget", QT_TR_NOOP("#SYS_CONFIG_LOGIN"));
    m_autoStartCheck = new QCheckBox(tr("#AUTO_START_CHECK"), login);
    m_autoStartCheck->setObjectName(QStringLiteral("AutoStartCheck"));
    login->layout()->addWidget(m_autoStartCheck);
    // stateChanged also fires when code changes the box. The tone and eye buttons below use
    // clicked, which only a user's click or click() raises, so setting their initial state writes
    // nothing back.
    connect(m_autoStartCheck, &QCheckBox::stateChanged, this,
            &SystemConfigurationWidget::OnAutoStartCheckSlot);
    AddSeparator(list, "line");

    // Reminder tone. A lone radio button that stays exclusive could never be
    // switched off again, so it toggles like a check box.
    const bool narrowTips = m_env.langType == LANG_MS || m_env.langType == LANG_JA;
    QWidget* tone = AddRow(list, "CloseWidget", QT_TR_NOOP("#SYS_CONFIG_TIPS"), narrowTips ? 12 : 14);
    tone->setMinimumHeight(30);
    m_toneButton = new QRadioButton(tr("#Subscribe_Course_Play_Audio"), tone);
    m_toneButton->setObjectName(QStringLiteral("ExitRadio"));
    m_toneButton->setAutoExclusive(false);
    tone->layout()->addWidget(m_toneButton);
    connect(m_toneButton, &QRadioButton::clicked, this, &SystemConfigurationWidget::OnSubCourseBtnSlot);
    AddSeparator(list, "line_2");

    // Eye protection.
    QWidget* eyes = AddRow(list, "ProtectEyeWidget", QT_TR_NOOP("#SYS_CONFIG_PROTECT_EYE"));
    eyes->setMinimumHeight(50);
    // The lambda adds each button to the eye row as it is made, so the calls below also set their
    // order from left to right.
    auto makeEye = [&](const char* name, const char* text, const char* off, const char* on) {
        auto* button = new ImageRadioButton(eyes);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(85, 48);
        button->setText(tr(text));
        button->SetNormalImage(SysconfigPicture(off), false, false, false);
        button->SetCheckedImage(SysconfigPicture(on), false, false, false);
        button->SetTextPosition(QRect(0, 0, 85, 48));
        eyes->layout()->addWidget(button);
        return button;
    };
    m_eyeOnButton = makeEye("ProtectEyeOpenW", QT_TR_NOOP("#SysConfig_FBEnable"), "unselect_eyeon.png",
                            "select_eyeon.png");
    m_eyeOffButton = makeEye("ProtectEyeCloseW", QT_TR_NOOP("#SysConfig_FBDisable"), "unselect_eyeoff.png",
                             "select_eyeoff.png");
    static_cast<QHBoxLayout*>(eyes->layout())->addStretch();
    connect(m_eyeOnButton, &QAbstractButton::clicked, this,
            &SystemConfigurationWidget::OnProtectEyeOnBtnSlot);
    connect(m_eyeOffButton, &QAbstractButton::clicked, this,
            &SystemConfigurationWidget::OnProtectEyeOffBtnSlot);
    AddSeparator(list, "line_4");

    // A study centre gets no language row, and m_languageCombo is then never created;
    // SetInitialState tests it for null for this reason.
    if (!m_env.studyCenter) {
        BuildLanguageRow(list);
    }
    BuildGpuRow(list);
    BuildMirrorRow(list);
    BuildCacheRow(list);
    listLayout->addStretch();
    scroll->setWidget(list);
    panelLayout->addWidget(scroll, 1);
    // Its rows do not wrap their check boxes' texts: the panel is as wide as
    // its widest row needs, in every language, so the list is never cut.
    const QMargins margins = panelLayout->contentsMargins();
    // Measured after the rows are in, and kPanelWidth is only the lower limit. With a list hint of
    // 400, a bar hint of 5 and no frame, the sum is 400 + 28 + 26 + 5 = 459, so the panel becomes
    // 459 px wide; with a list hint of 300 it stays at 430. Rows hidden by now do not count, but
    // the eye row does, since it is hidden only later.
    panel->setFixedWidth(std::max(kPanelWidth, list->sizeHint().width() + margins.left() + margins.right() +
                                                   scroll->verticalScrollBar()->sizeHint().width() +
                                                   2 * scroll->frameWidth()));
}

void SystemConfigurationWidget::BuildLanguageRow(QWidget* list)
{
    QWidget* row = AddRow(list, "language_widget", QT_TR_NOOP("#SYS_CONFIG_LANGUAGE"));
    row->setMinimumHeight(70);
    auto* controls = new QVBoxLayout;
    m_languageCombo = new QComboBox(row);
    m_languageCombo->setObjectName(QStringLiteral("language_combo_box"));
    m_languageCombo->setFixedSize(160, 25);
    for (const Language& language : m_languages) {
        // The code travels with the row as item data, but OnCurrentIndexChangedSlot goes by the
        // row number, so rows must not be sorted or left out.
        m_languageCombo->addItem(language.label, language.code);
    }
    auto* tip = new QLabel(tr("#LANGUAGE_TIP_LABEL"), row);
    tip->setObjectName(QStringLiteral("language_tip_label"));
    tip->setWordWrap(true);
    controls->addWidget(m_languageCombo);
    controls->addWidget(tip);
    static_cast<QHBoxLayout*>(row->layout())->addLayout(controls, 1);
    // Only now: filling the box moved its current row.
    connect(m_languageCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SystemConfigurationWidget::OnCurrentIndexChangedSlot);
    AddSeparator(list, "line_8");
}

void SystemConfigurationWidget::BuildGpuRow(QWidget* list)
{
    QWidget* row = AddRow(list, "GpuWidget", QT_TR_NOOP("#SYS_CONFIG_GPU"));
    // Both tips wrap, so the row's height is fixed by langType to make room for them: 10 (Turkish)
    // gets 190 px, 8 gets 160 and a type not listed gets 148.
    switch (m_env.langType) {
    case 2:
    case 6:
    case 7:
    case 9:
    case 10:
        row->setFixedHeight(190);
        break;
    case 8:
        row->setFixedHeight(160);
        break;
    default:
        row->setFixedHeight(148);
        break;
    }
    auto* controls = new QVBoxLayout;
    // Two plain radio buttons with the same parent exclude each other in Qt without a button
    // group, so both have to stay children of this row.
    m_gpuOpenButton = new QRadioButton(tr("#GPU_OPEN_RADIO"), row);
    m_gpuOpenButton->setObjectName(QStringLiteral("GpuOpenRadio"));
    m_gpuCloseButton = new QRadioButton(tr("#GPU_CLOSE_RADIO"), row);
    m_gpuCloseButton->setObjectName(QStringLiteral("GpuCloseRadio"));
    auto* one = new QLabel(tr("#GPU_TIP_ONE_LABEL"), row);
    one->setObjectName(QStringLiteral("GpuTipOneLabel"));
    one->setWordWrap(true);
    auto* two = new QLabel(tr("#GPU_TIP_TWO_LABEL"), row);
    two->setObjectName(QStringLiteral("GpuTipTwoLabel"));
    two->setWordWrap(true);
    controls->addWidget(m_gpuOpenButton);
    controls->addWidget(m_gpuCloseButton);
    controls->addWidget(one);
    controls->addWidget(two);
    static_cast<QHBoxLayout*>(row->layout())->addLayout(controls, 1);
    connect(m_gpuOpenButton, &QRadioButton::clicked, this, &SystemConfigurationWidget::OnGpuOpenRadioBtnSlot);
    connect(m_gpuCloseButton, &QRadioButton::clicked, this,
            &SystemConfigurationWidget::OnGpuCloseRadioBtnSlot);
    // An explicitly hidden row takes no room in the list and is left out of the width worked out
    // at the end of BuildControls.
    row->hide();
}

void SystemConfigurationWidget::BuildMirrorRow(QWidget* list)
{
    QWidget* row = AddRow(list, "ShowVedioWidget", QT_TR_NOOP("#SYS_CONFIG_VIDEO_SHOW"));
    row->setMinimumHeight(70);
    auto* controls = new QVBoxLayout;
    // The name given to a toggle decides which setting it writes, because OnMirrorStatus tells the
    // two apart by object name. A renamed toggle would slide without storing anything.
    auto makeToggle = [&](const char* labelKey, const char* name) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(tr(labelKey), row));
        auto* toggle = new MirrorCustomButton(row, 55, 30);
        toggle->setObjectName(QLatin1String(name));
        line->addWidget(toggle);
        controls->addLayout(line);
        // Raised only by a finished slide: the initial state is set without a write.
        connect(toggle, &MirrorCustomButton::emitStatus, this, &SystemConfigurationWidget::OnMirrorStatus);
        return toggle;
    };
    m_horMirror = makeToggle(QT_TR_NOOP("#HOR_MIRROR"), "hor_btn_obj");
    m_verMirror = makeToggle(QT_TR_NOOP("#VER_MIRROR"), "ver_btn_obj");
    static_cast<QHBoxLayout*>(row->layout())->addLayout(controls, 1);
    row->hide();
}

void SystemConfigurationWidget::BuildCacheRow(QWidget* list)
{
    QWidget* row = AddRow(list, "CacheWidget", QT_TR_NOOP("#SYS_CONFIG_CACHE"));
    auto* controls = new QVBoxLayout;
    auto* line = new QHBoxLayout;
    auto* button = new QPushButton(tr("#CLEAR_CACHE_BTN"), row);
    button->setObjectName(QStringLiteral("CacheBtn"));
    // As wide as its text needs in each language, at least 60.
    button->setFixedHeight(24);
    button->setMinimumWidth(60);
    // Stays empty until the folder walk started in SetInitialState delivers its text.
    m_cacheSizeLabel = new QLabel(row);
    m_cacheSizeLabel->setObjectName(QStringLiteral("CacheSizeLabel"));
    line->addWidget(button);
    line->addWidget(m_cacheSizeLabel, 1);
    auto* tip = new QLabel(tr("#CLEAR_CACHE_TIP"), row);
    tip->setObjectName(QStringLiteral("CacheTipLabel"));
    tip->setWordWrap(true);
    controls->addLayout(line);
    controls->addWidget(tip);
    static_cast<QHBoxLayout*>(row->layout())->addLayout(controls, 1);
    connect(button, &QPushButton::clicked, this, &SystemConfigurationWidget::OnCacheClearBtn);
}

void SystemConfigurationWidget::SetInitialState()
{
    // Read by OnCurrentIndexChangedSlot, which must not store a language merely because the box is
    // being set to the one in use.
    m_settingUp = true;
    // Checking the box runs its handler: the entry is written again with
    // this installation's launcher.
    m_autoStartCheck->setChecked(autostart::IsOn());
    m_toneButton->setChecked(ConfigManager::GetInstance()->getIs_play_subscribe_course_audio());
    if (m_languageCombo != nullptr) {
        // The filled box stands on row 0. With "En" in use it moves to row 3 and the slot runs
        // under m_settingUp; with "Cn" nothing moves and no signal comes. A language missing from
        // the table leaves the box on row 0.
        const int index = LanguageIndexOf(m_env.lang);
        if (index >= 0) {
            m_languageCombo->setCurrentIndex(index);
        }
    }
    // Values that are not numbers read as 0 (off).
    m_verMirror->SetStatus(IniManager::GetSubConfigIniIntValue(QStringLiteral("/MirrorSetting/vermode"), 0) !=
                           0);
    m_horMirror->SetStatus(IniManager::GetSubConfigIniIntValue(QStringLiteral("/MirrorSetting/hormode"), 0) !=
                           0);
    QPointer<QLabel> label = m_cacheSizeLabel;
    // The walk runs on a pool thread, so the window can open before the size is known. The text is
    // dropped if this window is gone by then, and the QPointer covers the label itself.
    cache::SizeTextLater(
        this, tr("#TIP_BYTE"),
        [label](const QString& text) {
            if (label) {
                label->setText(text);
            }
        },
        m_env.cacheSizeText);

    // Without the function the mode counts as not supported. Only the plain on and off modes show
    // the row and its separator; with another mode both are hidden and neither button is checked.
    const int eyeMode = m_env.eyeMode ? m_env.eyeMode() : proeye::ProtectEyePatternManager::kNotSupported;
    const bool eyesShown =
        eyeMode == proeye::ProtectEyePatternManager::kOff || eyeMode == proeye::ProtectEyePatternManager::kOn;
    // Found by the names BuildControls gave them, so a change of name has to be made in both
    // places.
    QWidget* eyeRow = findChild<QWidget*>(QStringLiteral("ProtectEyeWidget"));
    QWidget* eyeLine = findChild<QWidget*>(QStringLiteral("line_4"));
    eyeRow->setVisible(eyesShown);
    eyeLine->setVisible(eyesShown);
    if (eyeMode == proeye::ProtectEyePatternManager::kOff) {
        m_eyeOffButton->setChecked(true);
    } else if (eyeMode == proeye::ProtectEyePatternManager::kOn) {
        m_eyeOnButton->setChecked(true);
    }
    m_settingUp = false;
}

// Adds the user id taken when the window was opened. Without an insertLog function the event is
// dropped silently, so callers need no test of their own.
void SystemConfigurationWidget::RecordEvent(int event, int action, const QString& text)
{
    if (m_env.insertLog) {
        m_env.insertLog(event, action, m_env.userId, text);
    }
}

// Returns as soon as the pop-up is on screen and does not wait for the answer, which comes through
// OnPopUpWidgetExitSlot, and only if it is a restart.
void SystemConfigurationWidget::OpenPopUp(int kind, const QString& text)
{
    auto* title = findChild<QLabel*>(QStringLiteral("TitleLabel"));
    auto* panel = findChild<QWidget*>(QStringLiteral("SystemConfigurationWidget"));
    if (title == nullptr || panel == nullptr) {
        return;
    }
    auto* popUp = new ClearCachePopWidget(this, kind, text, m_env.langType);
    connect(popUp, &ClearCachePopWidget::ClearCachePopWidgetExit, this,
            &SystemConfigurationWidget::OnPopUpWidgetExitSlot);
    MakeWindowModal(popUp);
    // The pop-up's constructor has already fixed its width, so it can be read before show(). The
    // offset counts from the title's left edge: a 430 px panel and a 314 px pop-up give 116 / 2 -
    // 20 = 38.
    const int x = (panel->width() - popUp->width()) / 2 - 20;
    popUp->move(title->mapToGlobal(QPoint(x, title->geometry().bottom())));
    popUp->show();
}

// ---------------------------------------------------------------- slots

void SystemConfigurationWidget::OnCloseBtn()
{
    close();
}

void SystemConfigurationWidget::OnCacheClearBtn()
{
    // The label's present text goes along as the first size on the cleaning page; it is empty if
    // the walk has not answered yet. The event is recorded once the box is open, whatever the user
    // then answers.
    OpenPopUp(ClearCachePopWidget::kCache, m_cacheSizeLabel->text());
    RecordEvent(kEventSettings, 9);
}

// Each change takes a new number, and only a failure of the newest one may touch the box. If
// switching on is number 5 and switching off number 6, a late failure of 5 finds the counter at 6
// and is ignored. The QPointer guards against an answer that arrives after the window has gone.
void SystemConfigurationWidget::OnAutoStartCheckSlot(int status)
{
    // The disk writer answers later; a change that did not land puts the
    // box back to what the entry says, unless another change followed.
    const int ask = ++m_autoStartAsks;
    QPointer<SystemConfigurationWidget> self(this);
    const auto landed = [self, ask](bool ok, const QString&) {
        if (self && !ok && ask == self->m_autoStartAsks) {
            self->ShowAutoStartAsOnDisk();
        }
    };
    if (status == kChecked) {
        // A false result means the change failed at once: the box goes back and no event is
        // recorded. True only means the request is on its way, and landed brings the outcome.
        if (!autostart::Write(autostart::LauncherPath(), this, landed)) {
            ShowAutoStartAsOnDisk();
            return;
        }
        RecordEvent(kEventSettings, 2);
    } else {
        autostart::Remove(this, landed);
    }
}

void SystemConfigurationWidget::ShowAutoStartAsOnDisk()
{
    // With signals on, setChecked would run OnAutoStartCheckSlot again and start another write or
    // removal out of what is only a correction of the display.
    const QSignalBlocker quiet(m_autoStartCheck);
    m_autoStartCheck->setChecked(autostart::IsOn());
}

void SystemConfigurationWidget::OnAutoLoginCheckSlot(int status)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/User/AutoLogin"),
                                     status == kChecked ? QStringLiteral("1") : QStringLiteral("0"));
}

// This slot and OnOnlyMinRadioBtnSlot each set a stored option and the matching application flag.
// The flag acts on the running program at once, so the two have to change together.
void SystemConfigurationWidget::OnExitRadioBtnSlot()
{
    RecordEvent(kEventSettings, 4);
    IniManager::SetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/QuitOption"), QStringLiteral("1"));
    QApplication::setQuitOnLastWindowClosed(true);
}

// Goes through ConfigManager, where SetInitialState also reads the value, and takes the button's
// new state from the click.
void SystemConfigurationWidget::OnSubCourseBtnSlot(bool bchecked)
{
    ConfigManager::GetInstance()->setIs_play_subscribe_course_audio(bchecked);
}

void SystemConfigurationWidget::OnOnlyMinRadioBtnSlot()
{
    RecordEvent(kEventSettings, 5);
    IniManager::SetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/QuitOption"), QStringLiteral("2"));
    QApplication::setQuitOnLastWindowClosed(false);
}

// Stores the code as the table in FillLanguages spells it, which is what LanguageIndexOf can
// match, while the event text is in capitals.
void SystemConfigurationWidget::OnCnLanguageRadioBtnSlot()
{
    IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QStringLiteral("Cn"));
    OpenPopUp(ClearCachePopWidget::kLanguage, QString());
    RecordEvent(kEventSettings, 0, QStringLiteral("CN"));
}

void SystemConfigurationWidget::OnEnLanguageRadioBtnSlot()
{
    IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QStringLiteral("En"));
    OpenPopUp(ClearCachePopWidget::kLanguage, QString());
    RecordEvent(kEventSettings, 0, QStringLiteral("EN"));
}

// The value is stored before the question is asked, so answering no only puts off the restart and
// does not take the choice back. OnGpuCloseRadioBtnSlot works the same way.
void SystemConfigurationWidget::OnGpuOpenRadioBtnSlot()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/CefGpu/enabel"), QStringLiteral("1"));
    OpenPopUp(ClearCachePopWidget::kGpu, QString());
}

void SystemConfigurationWidget::OnGpuCloseRadioBtnSlot()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/CefGpu/enabel"), QStringLiteral("0"));
    OpenPopUp(ClearCachePopWidget::kGpu, QString());
}

// Stores the mode and also emits the signal, which the constructor has tied to MainCommonBridge,
// so the change is passed on without a restart.
void SystemConfigurationWidget::OnMirrorRadioBtnSlot()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/MirrorSetting/mode"), QStringLiteral("1"));
    emit ChangeMirrorModeSignals(true);
}

void SystemConfigurationWidget::OnNoMirrorRadioBtnSlot()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/MirrorSetting/mode"), QStringLiteral("0"));
    emit ChangeMirrorModeSignals(false);
}

// The setting is written before the broadcast, so a listener called directly by the signal and
// reading the setting finds the new value. The off slot keeps the same order.
void SystemConfigurationWidget::OnRealTimeLightOnBtnSlot()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/FaceBeauty/Enable"), QStringLiteral("1"));
    emit BroadcastSignalManager::GetInstance()
        ->signal_ISystemConfiguationSettingsCallback_OnRealTimeStatusFlag(true);
    RecordEvent(kEventSettings, 6);
}

void SystemConfigurationWidget::OnRealTimeLightOffBtnSlot()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/FaceBeauty/Enable"), QStringLiteral("0"));
    emit BroadcastSignalManager::GetInstance()
        ->signal_ISystemConfiguationSettingsCallback_OnRealTimeStatusFlag(false);
    RecordEvent(kEventSettings, 7);
}

// Eye protection is switched through m_env and nothing is stored here. The event is recorded even
// when no switchEyes function was given.
void SystemConfigurationWidget::OnProtectEyeOnBtnSlot()
{
    if (m_env.switchEyes) {
        m_env.switchEyes(true);
    }
    RecordEvent(kEventEyes, 2);
}

void SystemConfigurationWidget::OnProtectEyeOffBtnSlot()
{
    if (m_env.switchEyes) {
        m_env.switchEyes(false);
    }
    RecordEvent(kEventEyes, 3);
}

// Reached from the pop-up's closeEvent. The flag is set before close() because closeEvent reads
// it, and deletion on close is deferred by Qt, so the pop-up, a child of this window, outlives its
// own signal.
void SystemConfigurationWidget::OnPopUpWidgetExitSlot()
{
    m_restart = true;
    close();
}

// Compares the chosen row with the language the program runs in, not with the stored one. Running
// in "Cn", a choice of row 3 stores "En" and asks for a restart; going back to row 0 stores "Cn"
// again without asking.
void SystemConfigurationWidget::OnCurrentIndexChangedSlot(int index)
{
    if (LanguageIndexOf(m_env.lang) == index) {
        // Back to the language in use after choosing another one: no restart
        // is needed, but the next start must not take the other one.
        QString stored;
        IniManager::GetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), m_env.lang, stored);
        // Writes only when the file holds something else, and not while SetInitialState moves the
        // box.
        if (!m_settingUp && stored != m_env.lang) {
            IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), m_env.lang);
        }
        return;
    }
    // A row number that is not in the table, such as -1 for no selection, ends the loop without
    // storing or asking anything.
    for (const Language& language : m_languages) {
        if (language.index == index) {
            IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), language.code);
            OpenPopUp(ClearCachePopWidget::kLanguage, QString());
            RecordEvent(kEventSettings, 0, language.code);
            QZ_LOG(LogLevel::Info, QStringLiteral("language for the next start: %1").arg(language.code));
            return;
        }
    }
}

void SystemConfigurationWidget::OnMirrorStatus(bool status)
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot ends
    // here without storing a value.
    auto* toggle = qobject_cast<MirrorCustomButton*>(sender());
    if (toggle == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("lineEdit->objectName()==%1").arg(toggle->objectName()));
    const QString value = status ? QStringLiteral("1") : QStringLiteral("0");
    // The two directions have separate settings, and SetInitialState reads them back from the same
    // keys. Unlike the mirror mode slots, this one emits no signal.
    if (toggle->objectName() == QLatin1String("hor_btn_obj")) {
        IniManager::SetSubConfigIniValue(QStringLiteral("/MirrorSetting/hormode"), value);
    } else if (toggle->objectName() == QLatin1String("ver_btn_obj")) {
        IniManager::SetSubConfigIniValue(QStringLiteral("/MirrorSetting/vermode"), value);
    }
}

// ---------------------------------------------------------------- events

void SystemConfigurationWidget::closeEvent(QCloseEvent* event)
{
    // Emitted at every close, while the restart signal follows only if the pop-up asked for it.
    // Both go out before the base class handles the event, with the window still complete.
    emit CloseSysConfitMask();
    if (m_restart) {
        QZ_LOG(LogLevel::Info, QStringLiteral("settings closed with a restart request"));
        emit SysConfigRestartVCSignal();
    }
    ScaledImageWidget::closeEvent(event);
}

void SystemConfigurationWidget::paintEvent(QPaintEvent* event)
{
    if (Picture().isNull()) {
        QPainter painter(this);
        // Without the mask picture the window dims what lies behind it with black at 100 of 255,
        // about 39 percent. This relies on the translucent background set in the constructor.
        painter.fillRect(rect(), QColor(0, 0, 0, 100));
        return;
    }
    ScaledImageWidget::paintEvent(event);
}
