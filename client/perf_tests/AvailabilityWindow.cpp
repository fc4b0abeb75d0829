/*
 * Builds a fixed panel of labelled rows once and refills it from a stored summary. The constructor
 * creates the widgets and keeps them in parallel lists; a fill through UpdateAvailability stores
 * m_summary, has Apply copy it into the widgets, then starts a process scan on a pool thread. When
 * the scan's watcher reports back, OnAppsProbed rebuilds the app rows in m_summary and ApplyApps
 * redraws those alone. Rows are matched to data by index, so the order of the lists, of kApps and
 * of the item kinds must stay in step. Size and position are worked out afresh at each show.
 */
#include "perf_tests/AvailabilityWindow.h"

#include "data/DataProvider.h"
#include "utils/Tools.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <climits>
#include <iterator>

namespace {

// The process counter is one function-local static shared by all windows of the class. It is
// returned by reference so that SetProcessCounter can assign to it; UpdateAvailability takes a
// copy before going to the pool thread.
std::function<int(const QString&)>& Counter()
{
    static std::function<int(const QString&)> counter = [](const QString& name) {
        return Tools::GetProcessCount(name);
    };
    return counter;
}

// Scales a design length with an extra ratio of 686 / 620, about 1.106. The constructor's side
// length is asked for without that ratio, so the two calls are not interchangeable.
int S(int value)
{
    return DataProvider::GetInstance()->GetDeviceSettingScaledValue(value, 686.0 / 620.0);
}

// Wraps declarations in an id selector, so that they hit the named widget and do not cascade to
// its children: "availabilityDivider" with "background: #E8E9EC;" gives "#availabilityDivider {
// background: #E8E9EC; }". The name must equal the widget's object name or the rule matches
// nothing. Both arguments go in by one arg() call, so a percent sign in the body is not taken for
// a placeholder.
QString Styled(const QString& name, const QString& body)
{
    return QStringLiteral("#%1 { %2 }").arg(name, body);
}

void Name(QWidget* widget, const QString& name)
{
    widget->setObjectName(name);
}

// The weight is on Qt 5's 0 to 99 scale, where 57 is Medium, 63 is DemiBold and QFont::Bold is 75.
QFont Font(int pixels, int weight)
{
    QFont font;
    font.setPixelSize(S(pixels));
    font.setWeight(weight);
    return font;
}

QFrame* Divider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    Name(divider, QStringLiteral("availabilityDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(Styled(divider->objectName(), QStringLiteral("background: #E8E9EC;")));
    return divider;
}

// Fits the picture inside the label's current size, so the label needs its fixed size before this
// call. The aspect ratio is kept: a 160x80 picture in an 80x80 label becomes 80x40. An empty path
// or a picture that does not load clears the label, so no earlier picture lingers.
void SetPicture(QLabel* label, const QString& path)
{
    const QPixmap picture(path);
    if (path.isEmpty() || picture.isNull()) {
        label->clear();
        return;
    }
    label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The placeholders are, in order, bar width, handle radius, handle right margin and least handle
// height. With the design values 8, 2, 4 and 24 the handle is 8 - 4 = 4 wide, and a radius of 2
// rounds its ends fully. The zero-sized line controls remove the arrow buttons.
const QString kScrollBar =
    QStringLiteral("QScrollBar:vertical { width: %1px; background: #F5F6F6; border: none; margin: 0px; }"
                   "QScrollBar::handle:vertical { background: #C9CDD4; border-radius: %2px; margin-right: "
                   "%3px; min-height: %4px; }"
                   "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; width: 0px; }"
                   "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: #F5F6F6; }");

// The programs whose running the panel reports, by the start of their
// process names.
struct AppProbe
{
    // An AvailabilityItemKind, which picks the icon through IconPath.
    int kind;
    // Untranslated source text; AppRows passes it through tr() at each fill, so it follows the
    // language in force then.
    const char* title;
    // Handed to the process counter as the beginning of the name to look for.
    const char* process;
};
// The position here is the index of the probe result and of the card on screen. The constructor
// builds two cards with icons in this same order, so a new entry also needs a card there. The
// context given to QT_TRANSLATE_NOOP must be the class name, because tr() looks the text up under
// it.
const AppProbe kApps[] = {{ManyCamApp, QT_TRANSLATE_NOOP("AvailabilityWindow", "ManyCam APP"), "ManyCam"},
                          {KrispApp, QT_TRANSLATE_NOOP("AvailabilityWindow", "Krisp APP"), "Krisp"}};

} // namespace

// An empty function puts the default counter back. A replacement is called on a pool thread, so it
// must not touch widgets. A probe already started keeps the copy it was given; the next fill uses
// the new one.
void AvailabilityWindow::SetProcessCounter(std::function<int(const QString&)> counter)
{
    Counter() =
        counter ? std::move(counter) : [](const QString& name) { return Tools::GetProcessCount(name); };
}

// Returns the resource path for a kind from 0 to 6 and an empty string for anything else, which
// SetPicture turns into a blank label. Kind 5, for instance, gives
// ":/DeviceSetting/res/DeviceSetting/availability_manycam_app.png".
QString AvailabilityWindow::IconPath(int kind)
{
    // Indexed by AvailabilityItemKind, so the order must follow the enum's values, and the bound
    // checked below must follow the length.
    static const char* const names[] = {
        "availability_beauty.png",           "availability_virtual_background.png",
        "availability_sticker.png",          "availability_noise_reduction.png",
        "availability_voice_conversion.png", "availability_manycam_app.png",
        "availability_app_icon.png"};
    if (kind < 0 || kind > 6) {
        return QString();
    }
    return QStringLiteral(":/DeviceSetting/res/DeviceSetting/") + QLatin1String(names[kind]);
}

// Lays out the whole panel but leaves the verdict, feature and app texts empty; they arrive with
// the first UpdateAvailability. The widgets are owned through their Qt parents, and the member
// lists merely refer to them.
AvailabilityWindow::AvailabilityWindow(QWidget* parent) : QWidget(parent)
{
    // Connected before any future is set, so that a scan that ends at once is not missed. The
    // watcher lives on the GUI thread and signals there, which lets OnAppsProbed touch widgets.
    connect(&m_probe, &QFutureWatcher<QVector<bool>>::finished, this, &AvailabilityWindow::OnAppsProbed);
    // A frameless window of its own over the main window, so that centring on
    // the main window's frame and dragging work in screen coordinates.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The style sheet set below selects on this name.
    Name(this, QStringLiteral("rootWindow"));
    const int side = DataProvider::GetInstance()->GetDeviceSettingScaledValue(686);
    // Kept because showEvent may fix a smaller height, and a later show must be able to return to
    // the full one.
    m_side = side;
    setFixedSize(side, side);
    // These are defaults for all labels, buttons and scroll areas below the window; a widget's own
    // sheet, set further down, takes precedence over them.
    setStyleSheet(
        QStringLiteral("#rootWindow QLabel { color: %1; background: transparent; }#rootWindow QPushButton "
                       "{  border: none;  background: transparent;}#rootWindow QScrollArea { border: none; "
                       "background: transparent; }")
            .arg(QStringLiteral("#202124")));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_titleBar = new QWidget(this);
    Name(m_titleBar, QStringLiteral("availabilityTitleBar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    m_titleBar->setFixedHeight(S(48));
    m_titleBar->setStyleSheet(
        Styled(m_titleBar->objectName(),
               QStringLiteral("background: #F5F6F6;border-top-left-radius: %1px;border-top-right-"
                              "radius: %1px;border-bottom-left-radius: %2px;border-bottom-right-"
                              "radius: %2px;")
                   .arg(S(0))
                   .arg(S(0))));
    // The frameless window has no system caption to drag, so eventFilter does the dragging from
    // the mouse events of this bar. The title label ignores presses and they pass on to the bar,
    // while the close button keeps its own.
    m_titleBar->installEventFilter(this);
    auto* titleRow = new QHBoxLayout(m_titleBar);
    titleRow->setContentsMargins(S(16), 0, S(16), 0);
    titleRow->setSpacing(S(12));
    auto* titleLabel = new QLabel(tr("Function availability check"), m_titleBar);
    Name(titleLabel, QStringLiteral("availabilityTitleLabel"));
    titleLabel->setFont(Font(13, QFont::Bold));
    titleLabel->setStyleSheet(Styled(titleLabel->objectName(), QStringLiteral("color: #333;")));
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    auto* close = new QPushButton(m_titleBar);
    Name(close, QStringLiteral("availabilityTitleButton"));
    close->setToolTip(tr("Close"));
    close->setFixedSize(S(32), S(24));
    close->setIcon(QIcon(QStringLiteral(":/DeviceSetting/res/DeviceSetting/availability_close.png")));
    close->setIconSize(QSize(S(12), S(12)));
    close->setStyleSheet(
        QStringLiteral("#%1 { %2 }#%1:hover { %3 }#%1:pressed { %4 }")
            .arg(close->objectName(),
                 QStringLiteral("color: #6B6D72;border-radius: %1px;font-size: %2px;").arg(S(8)).arg(S(16)),
                 QStringLiteral("background: #F1F2F4;"), QStringLiteral("background: #E6E8EB;")));
    // Closing just hides the window, since it is not set to delete itself on close, so the same
    // object can be filled and shown again.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    titleRow->addWidget(close);
    root->addWidget(m_titleBar);

    auto* scroll = new QScrollArea(this);
    Name(scroll, QStringLiteral("availabilityContentScrollArea"));
    // The content follows the viewport's width but is not squeezed below its minimum height, so it
    // scrolls when showEvent shortens the window.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setLineWidth(0);
    scroll->setMidLineWidth(0);
    scroll->setAttribute(Qt::WA_StyledBackground);
    scroll->viewport()->setObjectName(QStringLiteral("availabilityContentViewport"));
    scroll->viewport()->setAttribute(Qt::WA_StyledBackground);
    scroll->viewport()->setStyleSheet(
        Styled(scroll->viewport()->objectName(), QStringLiteral("background: #F5F6F6; border: none;")));
    scroll->verticalScrollBar()->setObjectName(QStringLiteral("availabilityVerticalScrollBar"));
    scroll->verticalScrollBar()->setAttribute(Qt::WA_StyledBackground);
    const QString bar = kScrollBar.arg(S(8)).arg(S(2)).arg(S(4)).arg(S(24));
    scroll->setStyleSheet(bar);
    scroll->verticalScrollBar()->setStyleSheet(bar);
    root->addWidget(scroll);

    auto* content = new QWidget(scroll);
    Name(content, QStringLiteral("availabilityContentWidget"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(
        Styled(content->objectName(), QStringLiteral("background: #F5F6F6; border: none;")));
    // A scroll area normally shifts the pixels it has and repaints the uncovered strip; this asks
    // for a full repaint of viewport, content and window at each scroll step.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, scroll, content] {
        scroll->viewport()->update();
        content->update();
        update();
    });
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(S(16), S(12), S(12), S(12));
    column->setSpacing(0);

    // The corner radius stays a placeholder, to be filled for each card before the text goes to
    // Styled.
    const QString cardBody =
        QStringLiteral("background: #FFFFFF;border: 0px solid #E8E9EC;border-radius: %1px;");
    auto* overview = new QWidget(content);
    Name(overview, QStringLiteral("availabilityOverviewSection"));
    overview->setAttribute(Qt::WA_StyledBackground);
    overview->setFixedHeight(S(114));
    overview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    overview->setStyleSheet(Styled(overview->objectName(), cardBody.arg(S(12))));
    m_statusImage = new QLabel(overview);
    Name(m_statusImage, QStringLiteral("availabilityOverallStatusImage"));
    m_statusImage->setFixedSize(S(80), S(80));
    m_statusImage->setAlignment(Qt::AlignCenter);
    m_statusImage->setStyleSheet(
        Styled(m_statusImage->objectName(), QStringLiteral("background: transparent;")));
    // The image is placed by hand, outside the layout. In design units (114 - 80) / 2 = 17 centres
    // it vertically in the section, so the three numbers change together.
    m_statusImage->move(S(28), S(17));
    m_overallTitle = new QLabel(overview);
    Name(m_overallTitle, QStringLiteral("availabilityOverallTitleLabel"));
    m_overallTitle->setWordWrap(true);
    m_overallTitle->setFont(Font(16, 63));
    m_overallTitle->setStyleSheet(
        Styled(m_overallTitle->objectName(),
               QStringLiteral("background: transparent; border: none; color: #333333;")));
    m_overallDescription = new QLabel(overview);
    Name(m_overallDescription, QStringLiteral("availabilityOverallDescriptionLabel"));
    m_overallDescription->setWordWrap(true);
    m_overallDescription->setFont(Font(12, QFont::Normal));
    m_overallDescription->setStyleSheet(
        Styled(m_overallDescription->objectName(),
               QStringLiteral("background: transparent; border: none; color: #748A93;")));
    auto* overviewLayout = new QVBoxLayout(overview);
    // The left margin keeps the text off the hand-placed image, which ends at 28 + 80 = 108; 122
    // leaves a gap of 14.
    overviewLayout->setContentsMargins(S(122), 0, S(20), 0);
    overviewLayout->setSpacing(S(1));
    // This stretch and the one after the description share the spare height, which keeps the text
    // centred whether it wraps or not.
    overviewLayout->addStretch();
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(S(12));
    titleLine->addWidget(m_overallTitle, 1, Qt::AlignVCenter);
    overviewLayout->addLayout(titleLine);
    overviewLayout->addSpacing(4);
    overviewLayout->addWidget(m_overallDescription);
    overviewLayout->addStretch();
    column->addWidget(overview);
    column->addSpacing(S(17));

    // Makes a titled, transparent section and returns the widget with its layout. The caller adds
    // a card to the layout and the widget to the column; without the second step the section has
    // no place in the panel.
    auto section = [&](const QString& name, const QString& titleName, const QString& title) {
        auto* widget = new QWidget(content);
        Name(widget, name);
        widget->setStyleSheet(Styled(name, QStringLiteral("background: transparent;")));
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* label = new QLabel(title, widget);
        Name(label, titleName);
        label->setFixedHeight(S(22));
        label->setFont(Font(16, 57));
        label->setStyleSheet(
            Styled(titleName, QStringLiteral("background: transparent; font-weight: 500;border: none; "
                                             "color: #333333;")));
        layout->addWidget(label);
        layout->addSpacing(S(10));
        return std::make_pair(widget, layout);
    };

    auto features = section(QStringLiteral("availabilityFeatureSection"),
                            QStringLiteral("availabilityFeatureSectionTitle"), tr("Classroom Functions"));
    m_featureCard = new QWidget(features.first);
    Name(m_featureCard, QStringLiteral("availabilityFeatureSectionCard"));
    m_featureCard->setAttribute(Qt::WA_StyledBackground);
    m_featureCard->setStyleSheet(Styled(m_featureCard->objectName(), cardBody.arg(S(12))));
    // Five rows of 64 and four dividers of 1 make 324. UpdateAvailability sets the height again by
    // the same sum for the rows it shows.
    m_featureCard->setFixedHeight(S(324));
    m_featureCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* featureLayout = new QVBoxLayout(m_featureCard);
    featureLayout->setContentsMargins(S(16), 0, S(16), 0);
    featureLayout->setSpacing(0);
    // Row i stands for item kind i, from Beauty to AccentConversion, and divider i - 1 lies above
    // row i. UpdateAvailability depends on both when it hides the last row with its divider.
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            QFrame* divider = Divider(m_featureCard);
            m_featureDividers << divider;
            featureLayout->addWidget(divider);
        }
        auto* row = new QWidget(m_featureCard);
        // The index makes the name unique, so that an id rule reaches this one row.
        Name(row, QStringLiteral("availabilityFeatureRow_%1").arg(i));
        row->setStyleSheet(Styled(row->objectName(), QStringLiteral("background: transparent;")));
        row->setFixedHeight(S(64));
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* icon = new QLabel(row);
        Name(icon, QStringLiteral("availabilityFeatureIconLabel_%1").arg(i));
        icon->setFixedSize(S(32), S(32));
        icon->setScaledContents(true);
        icon->setAlignment(Qt::AlignCenter);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetPicture(icon, IconPath(i));
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        layout->addSpacing(S(16));
        auto* title = new QLabel(row);
        Name(title, QStringLiteral("availabilityFeatureTitleLabel_%1").arg(i));
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        title->setFont(Font(14, QFont::Bold));
        // The title takes no more than its text needs; the description, with the stretch, gets the
        // rest and pushes the pill to the right edge.
        title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        layout->addWidget(title, 0, Qt::AlignVCenter);
        layout->addSpacing(S(12));
        auto* description = new QLabel(row);
        Name(description, QStringLiteral("availabilityFeatureDescriptionLabel_%1").arg(i));
        description->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        description->setFont(Font(12, QFont::Normal));
        description->setStyleSheet(
            Styled(description->objectName(),
                   QStringLiteral("background: transparent; border: none; color: #748A93; "
                                  "font-size: %1px;")
                       .arg(S(12))));
        description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        description->setMinimumWidth(0);
        layout->addWidget(description, 1, Qt::AlignVCenter);
        auto* pill = new QLabel(row);
        Name(pill, QStringLiteral("availabilityFeatureStatusPill_%1").arg(i));
        pill->setAlignment(Qt::AlignCenter);
        pill->setFixedSize(S(62), S(18));
        pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(pill, 0, Qt::AlignRight | Qt::AlignVCenter);
        featureLayout->addWidget(row);
        // These lists grow together, so that one index reaches all the parts of a row. Apply
        // relies on their having equal lengths.
        m_featureRows << row;
        m_featureIcons << icon;
        m_featureTitles << title;
        m_featureDescriptions << description;
        m_featurePills << pill;
    }
    features.second->addWidget(m_featureCard);
    column->addWidget(features.first);
    column->addSpacing(S(16));

    auto external = section(QStringLiteral("availabilityExternalSection"),
                            QStringLiteral("availabilityExternalSectionTitle"), tr("External App Detection"));
    auto* appCard = new QWidget(external.first);
    Name(appCard, QStringLiteral("availabilityExternalSectionCard"));
    appCard->setAttribute(Qt::WA_StyledBackground);
    // Two cards of 64 and one divider of 1 make 129; the cards have equal stretch and split what
    // the divider leaves.
    appCard->setFixedHeight(S(129));
    appCard->setStyleSheet(Styled(appCard->objectName(), cardBody.arg(S(12))));
    auto* appLayout = new QVBoxLayout(appCard);
    appLayout->setContentsMargins(S(0), S(0), S(0), S(0));
    appLayout->setSpacing(0);
    // One card for each entry of kApps, in the same order.
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            auto* holder = new QWidget(appCard);
            Name(holder, QStringLiteral("availabilityExternalDividerContainer_%1").arg(0));
            holder->setStyleSheet(Styled(holder->objectName(), QStringLiteral("background: transparent;")));
            auto* holderLayout = new QHBoxLayout(holder);
            holderLayout->setContentsMargins(S(18), 0, S(18), 0);
            holderLayout->addWidget(Divider(holder));
            appLayout->addWidget(holder);
        }
        auto* card = new QWidget(appCard);
        Name(card, QStringLiteral("availabilityExternalCard_%1").arg(i));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        auto* layout = new QHBoxLayout(card);
        layout->setContentsMargins(S(18), 0, S(18), 0);
        layout->setSpacing(0);
        auto* icon = new QLabel(card);
        Name(icon, QStringLiteral("availabilityExternalIconLabel_%1").arg(i));
        icon->setFixedSize(S(32), S(32));
        icon->setScaledContents(true);
        icon->setAlignment(Qt::AlignCenter);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetPicture(icon, IconPath(i == 0 ? ManyCamApp : KrispApp));
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        layout->addSpacing(S(16));
        auto* title = new QLabel(card);
        Name(title, QStringLiteral("availabilityExternalTitleLabel_%1").arg(i));
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        title->setFont(Font(14, QFont::Bold));
        title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        layout->addWidget(title, 0, Qt::AlignVCenter);
        layout->addStretch();
        auto* warning = new QLabel(QStringLiteral("!"), card);
        Name(warning, QStringLiteral("availabilityExternalWarningIcon_%1").arg(i));
        warning->setFixedSize(S(12), S(12));
        warning->setAlignment(Qt::AlignCenter);
        warning->setFont(Font(9, QFont::Bold));
        // A radius of half the side turns the square label into a disc.
        warning->setStyleSheet(
            Styled(warning->objectName(),
                   QStringLiteral("background: #FB4F4F;color: #FFFFFF;border-radius: %1px;").arg(S(12) / 2)));
        // Hidden until ApplyApps finds the row flagged; while hidden it takes no room in the
        // layout.
        warning->hide();
        layout->addWidget(warning, 0, Qt::AlignRight | Qt::AlignVCenter);
        layout->addSpacing(S(8));
        auto* description = new QLabel(card);
        Name(description, QStringLiteral("availabilityExternalDescriptionLabel_%1").arg(i));
        description->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        description->setFont(Font(12, QFont::Normal));
        description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        layout->addWidget(description, 0, Qt::AlignRight | Qt::AlignVCenter);
        appLayout->addWidget(card, 1);
        m_appCards << card;
        m_appIcons << icon;
        m_appTitles << title;
        m_appWarnings << warning;
        m_appDescriptions << description;
    }
    external.second->addWidget(appCard);
    column->addWidget(external.first);
    column->addStretch();
    // Set once the content has its layout, as QScrollArea requires for the widget to show. The
    // scroll area takes ownership of it.
    scroll->setWidget(content);
    ApplyMask();
    hide();
}

// Shows the new verdict at once with the app rows marked as being checked, then starts the scan
// that completes them. It does not show the window, and it may be called again while an earlier
// scan is still running.
void AvailabilityWindow::UpdateAvailability(bool qualified, bool denoise, bool beauty, bool krisp,
                                            bool sticker, bool vb, bool accentSwitch)
{
    AvailabilitySummary summary;
    // The verdict comes from the five feature flags together: one that is false makes it false.
    // The qualified argument and the accent switch have no part in it.
    summary.qualified = denoise && beauty && krisp && sticker && vb;
    (void)qualified;
    // The order must match the rows built in the constructor, because Apply pairs them by index
    // and the fifth is the one the accent switch hides. The krisp argument sets the state of that
    // fifth row.
    summary.features = {
        {Beauty, tr("Beauty"), tr("Image enhancement"), beauty},
        {VirtualBackground, tr("Virtual Background"), tr("Real-time background replacement"), vb},
        {Sticker, tr("Stickers"), tr("Interactive stickers in class"), sticker},
        {NoiseReduction, tr("AI Noise Reduction"), tr("Background noise cancellation"), denoise},
        {AccentConversion, tr("Accent Conversion"), tr("Real-time accent optimization"), krisp},
    };
    if (summary.qualified) {
        summary.title = tr("Device meets the requirements");
        summary.description =
            tr("Both the processor and the memory meet the recommended configuration, and all "
               "classroom features can run smoothly.");
    } else {
        summary.title = tr("Tavlo is ready for teaching");
        summary.description =
            tr("You can continue teaching normally. Some advanced features have been disabled to "
               "ensure a stable teaching experience on your current device.");
    }
    // With no probe results yet, both apps read as being checked.
    summary.apps = AppRows(summary.qualified, {});
    // Stored before the scan starts, because OnAppsProbed reads the verdict back from here.
    m_summary = summary;
    Apply();
    // The accent row follows the user's switch, not the summary.
    const bool accent = accentSwitch;
    int visible = 0;
    for (int j = 0; j < m_featureRows.size(); ++j) {
        const bool show = j < m_summary.features.size() && (accent || j != 4);
        m_featureRows[j]->setVisible(show);
        visible += show ? 1 : 0;
    }
    for (int k = 0; k < m_featureDividers.size(); ++k) {
        // Divider k separates rows k and k + 1, so divider 3 goes when row 4 is hidden; otherwise
        // a line would be left under the last visible row.
        m_featureDividers[k]->setVisible(k < m_summary.features.size() - 1 && (accent || k != 3));
    }
    // Row heights plus one unit for each gap between visible rows: with the accent row 64 * 5 + 4
    // = 324, without it 64 * 4 + 3 = 259. No visible row gives zero.
    m_featureCard->setFixedHeight(visible == 0 ? 0 : S(64 * visible + std::max(visible - 1, 0)));
    // A scan of every process of the user: on a busy machine, and beside a
    // starting browser, it held the interface for hundreds of milliseconds.
    // A later fill's probe replaces an earlier one's, whose answer is
    // dropped.
    const std::function<int(const QString&)> counter = Counter();
    // The task owns its copy of the counter and does not capture the window, so it can finish
    // after the window is gone. Its results are in the order of kApps, which is how AppRows reads
    // them.
    m_probe.setFuture(QtConcurrent::run([counter]() {
        QVector<bool> running;
        for (const AppProbe& app : kApps) {
            running << (counter(QLatin1String(app.process)) > 0);
        }
        return running;
    }));
}

// Builds the rows from the verdict and the probe results. A running app is flagged only when the
// device is not qualified: with results {true, false} and no qualification the first row gets the
// warning and the second reads as not running, while a qualified device gets plain text for both.
QList<AvailabilityItem> AvailabilityWindow::AppRows(bool qualified, const QVector<bool>& running) const
{
    QList<AvailabilityItem> rows;
    for (int i = 0; i < int(std::size(kApps)); ++i) {
        const AppProbe& app = kApps[i];
        AvailabilityItem item{app.kind, tr(app.title), QString(), false};
        // An index past the results means no answer yet. This test must come first, since the
        // branches below read running.at(i).
        if (i >= running.size()) {
            item.description = tr("Checking...");
        } else if (qualified) {
            item.description = running.at(i) ? tr("Detected running") : tr("Not detected running");
        } else if (running.at(i)) {
            item.flag = true;
            item.description = tr("Detected running. Please close it to avoid lag in class.");
        } else {
            item.description = tr("Not detected running");
        }
        rows << item;
    }
    return rows;
}

void AvailabilityWindow::OnAppsProbed()
{
    // result() needs a delivered value. Without one the rows stay as being checked and AppsProbed
    // is not emitted.
    if (m_probe.isCanceled() || m_probe.future().resultCount() == 0) {
        return;
    }
    // The stored verdict belongs to the same fill as this answer, because each fill replaces both
    // the summary and the watched future.
    m_summary.apps = AppRows(m_summary.qualified, m_probe.result());
    ApplyApps();
    emit AppsProbed();
}

// Copies m_summary into the widgets, going no further than the shorter of rows and items. It
// leaves the feature rows' visibility and the card's height to UpdateAvailability, which sets them
// afterwards.
void AvailabilityWindow::Apply()
{
    setWindowTitle(m_summary.title);
    SetPicture(m_statusImage,
               m_summary.qualified
                   ? QStringLiteral(":/DeviceSetting/res/DeviceSetting/overview_status_qualified.png")
                   : QStringLiteral(":/DeviceSetting/res/DeviceSetting/overview_status_not_qualified.png"));
    m_overallTitle->setText(m_summary.title);
    m_overallDescription->setText(m_summary.description);
    for (int i = 0; i < m_featureRows.size() && i < m_summary.features.size(); ++i) {
        const AvailabilityItem& item = m_summary.features.at(i);
        m_featureIcons[i]->setStyleSheet(
            Styled(m_featureIcons[i]->objectName(),
                   QStringLiteral("background: transparent;border: none;border-radius: "
                                  "%1px;")
                       .arg(S(18))));
        SetPicture(m_featureIcons[i], IconPath(item.kind));
        m_featureTitles[i]->setText(item.title);
        m_featureTitles[i]->setStyleSheet(Styled(
            m_featureTitles[i]->objectName(), QStringLiteral("background: transparent; border: none; color: "
                                                             "#333333; font-size: %1px; font-weight: 700;")
                                                  .arg(S(14))));
        m_featureDescriptions[i]->setText(item.description);
        // For a feature a set flag is the good case and gives a green pill; for an app, in
        // ApplyApps, it is the warning and gives red text.
        m_featurePills[i]->setText(item.flag ? tr("Available") : tr("Disabled"));
        // The two colours fill %1 and %2 in one call, which leaves %3 and %4 for the radius and
        // the font size.
        m_featurePills[i]->setStyleSheet(Styled(
            m_featurePills[i]->objectName(),
            QStringLiteral("background: %1;color: %2;border-radius: %3px;font-size: %4px;font-weight: 700;")
                .arg(item.flag ? QStringLiteral("#E6F9EC") : QStringLiteral("#FFF4F4"),
                     item.flag ? QStringLiteral("#00B548") : QStringLiteral("#FB4F4F"))
                .arg(S(9))
                .arg(S(12))));
    }
    ApplyApps();
}

// Kept apart from Apply so that a probe answer refreshes the app cards without restyling the
// feature rows.
void AvailabilityWindow::ApplyApps()
{
    for (int l = 0; l < m_appCards.size() && l < m_summary.apps.size(); ++l) {
        const AvailabilityItem& item = m_summary.apps.at(l);
        m_appCards[l]->setStyleSheet(
            Styled(m_appCards[l]->objectName(),
                   QStringLiteral("background: transparent;border: none;border-radius: %1px;").arg(S(18))));
        SetPicture(m_appIcons[l], IconPath(item.kind));
        m_appTitles[l]->setText(item.title);
        m_appWarnings[l]->setVisible(item.flag);
        m_appDescriptions[l]->setText(item.description);
        m_appDescriptions[l]->setStyleSheet(
            Styled(m_appDescriptions[l]->objectName(),
                   QStringLiteral("background: transparent; border: none; color: %1; font-size: %2px;")
                       .arg(item.flag ? QStringLiteral("#FB4F4F") : QStringLiteral("#748A93"))
                       .arg(S(12))));
    }
    // A card without a matching row is hidden, so it cannot keep the text of an earlier fill.
    for (int m = 0; m < m_appCards.size(); ++m) {
        m_appCards[m]->setVisible(m < m_summary.apps.size());
    }
}

// Cuts the window to a rounded rectangle of its present size. A mask has whole pixels and no
// partial transparency, and the corners outside it get no mouse input either.
void AvailabilityWindow::ApplyMask()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 24, 24);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Drags the window by its title bar. The press stores the pointer's distance from the frame's
// corner: corner (100, 80) and press (150, 90) give (50, 10), so moving to (200, 100) puts the
// corner at (150, 90). Presses and moves on the bar are consumed, whichever button is down.
bool AvailabilityWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleBar) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragOffset = mouse->globalPos() - frameGeometry().topLeft();
            }
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A move event reports no single button(), so the held ones are read from buttons().
            if (mouse->buttons() & Qt::LeftButton) {
                move(mouse->globalPos() - m_dragOffset);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fills first and outlines second, so that the fill does not cover the border. The area is drawn
// in by 1 on each side because the pen straddles its path and would be cut at the widget's edge.
void AvailabilityWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFFFFF"));
    p.drawRoundedRect(area, 12, 12);
    p.setPen(QPen(QColor("#E8E9EC"), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(area, 12, 12);
}

// The mask does not follow the size by itself; the height that showEvent sets reaches it through
// here.
void AvailabilityWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyMask();
}

// Sets the height and then the position, as the centring uses the new height. It runs at each
// show, so a place the user dragged the window to is not kept.
void AvailabilityWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QRect reference;
    // Means no upper limit; it is replaced only when there is a parent window to stay under.
    int lowestTop = INT_MIN;
    if (parentWidget() != nullptr) {
        const QRect over = parentWidget()->window()->geometry();
        // Centring uses the frame with its borders, while the room below is measured in the area
        // inside them.
        reference = parentWidget()->window()->frameGeometry();
        lowestTop = over.top() + m_clearTop;
        // Inside the window it opens over, under its caption: its content
        // scrolls when that leaves it less than its own height.
        const int room = over.bottom() + 1 - lowestTop;
        // Shrinks to the room unless that is under half the design side. With a side of 686, an
        // inner area from 100 to 599 and a clear strip of 40, the room is 600 - 140 = 460, so the
        // height is 460. A room of 300 is below 343 and the full 686 is kept.
        setFixedHeight(room >= m_side / 2 ? qMin(m_side, room) : m_side);
    } else if (screen() != nullptr) {
        reference = screen()->availableGeometry();
    } else if (QGuiApplication::primaryScreen() != nullptr) {
        reference = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // With neither a parent nor a screen the rectangle stays invalid, and the window is left where
    // it is.
    if (!reference.isValid()) {
        return;
    }
    // Centred, but not above the clear strip. For a frame at y 70 and 530 high, a height of 460
    // centres at 70 + 35 = 105, which a limit of 140 pushes down to 140.
    int top = qMax(reference.y() + (reference.height() - height()) / 2, lowestTop);
    const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (on != nullptr) {
        // The inner qMin keeps the bottom edge on the screen and the outer qMax the top edge,
        // which wins when both cannot hold: a height of 686 on a screen from 0 to 599 gives -86,
        // then 0. This may override the clear strip.
        top = qMax(on->availableGeometry().top(), qMin(top, on->availableGeometry().bottom() + 1 - height()));
    }
    move(reference.x() + (reference.width() - width()) / 2, top);
}
