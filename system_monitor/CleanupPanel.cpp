/*
 * Builds a frameless panel with four metric cells, a list of rows with check boxes, a second list
 * without them and two buttons, and fills it from what the caller pushes in. Figures go from
 * setMetrics to refreshMetricCells; process lists are filtered by name, kept as members and turned
 * into widgets by fillList and createProcessRow. A toggled box leads to updateCleanupButton, which
 * enables or disables the button, and a click on it makes handleCleanupClicked gather the ticked
 * rows and emit their ids and names. The panel ends no process itself: that is left to the
 * receiver of cleanupRequested.
 */
#include "CleanupPanel.h"

#include "BallWidget.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The # selectors match object names, so a name here must stay equal to the one given through
// setObjectName; a mismatch raises no error and merely loses the style. The large value labels
// have no rule here because their colour changes with the figure, see ValueStyle.
constexpr const char* kStyle = R"(
#windowShell { background:#F5F6F6; border:1px solid #ececf0; border-radius:18px; }
#titleText, #sectionTitle { font-size:16px; font-weight:600; color:#333; font-family:'PingFang SC','Microsoft YaHei'; }
#metricCaption { font-size:12px; font-weight:400; color:#748A93; }
#metricUnit { font-size:12px; font-weight:600; color:#9aa0ab; }
#metricCell { background:#ffffff; border-radius:12px; }
QListWidget, QListWidget::item { background:transparent; border:none; }
QListWidget::item:hover, QListWidget::item:selected { background:transparent; }
#winBtn { background:transparent; color:#9aa0ab; font-size:15px; min-width:26px; min-height:26px; border-radius:6px; border:none; }
#winBtn:hover { background:#f0f1f4; color:#1f2533; }
#refreshButton { border:1px solid #f0a93c; border-radius:20px; padding:11px 22px; color:#f0972c; font-size:14px; font-weight:600; background:#ffffff; }
#refreshButton:hover { background:#fff7ec; }
#cleanupButton { border:none; border-radius:20px; padding:11px 22px; color:#ffffff; font-size:14px; font-weight:700;
  background:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ffa83c, stop:1 #ff8c1a); }
#cleanupButton:hover { background:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ff9d28, stop:1 #ff7d05); }
#cleanupButton:disabled { background:#e7e9ee; color:#b3b8c2; }
)";

// setStyleSheet replaces a label's whole sheet, so size and weight are repeated along with the
// colour; without them the figure would lose its large bold look at the first update.
QString ValueStyle(const QString& color)
{
    return QStringLiteral("font-size:24px;font-weight:700;color:%1;").arg(color);
}

} // namespace

ProcessCheckBox::ProcessCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the box when the mouse enters or leaves, which the halo needs because
    // paintEvent draws it from underMouse().
    setAttribute(Qt::WA_Hover);
}

// Draws the whole box without calling the base class, so the platform's own indicator never
// appears. The order matters: halo, box, tick, each on top of the one before.
void ProcessCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 146, 30, 40));
        painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 8, 8);
    }
    const bool on = isChecked();
    QPen border(QColor(on ? "#ff921e" : "#d4d7dd"), 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(border);
    painter.setBrush(QColor(on ? "#ff921e" : "#ffffff"));
    // The 20-pixel box sits 2 pixels inside the 24-pixel widget, which leaves a rim for the halo
    // and keeps the 1.6-pixel border from being cut off.
    painter.drawRoundedRect(QRectF(2, 2, 20, 20), 6, 6);
    if (on) {
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The two strokes are drawn separately, so they must share the point (10.5, 16); the round
        // caps then cover the joint.
        painter.drawLine(QPointF(7, 12.5), QPointF(10.5, 16));
        painter.drawLine(QPointF(10.5, 16), QPointF(17, 8.5));
    }
}

CleanupPanel::CleanupPanel(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Without this the area outside the shell's rounded corners, and the margin its shadow falls
    // on, would be filled with a solid background.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(578, 686);
    setMaximumHeight(686);
    setStyleSheet(QString::fromUtf8(kStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* shell = new QFrame(this);
    shell->setObjectName(QStringLiteral("windowShell"));
    auto* shadow = new QGraphicsDropShadowEffect(shell);
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 12);
    shadow->setColor(QColor(15, 23, 42, 60));
    shell->setGraphicsEffect(shadow);
    outer->addWidget(shell);
    auto* column = new QVBoxLayout(shell);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);

    auto* title = new QHBoxLayout();
    title->setSpacing(4);
    auto* titleText = new QLabel(QStringLiteral("Device Status"));
    titleText->setObjectName(QStringLiteral("titleText"));
    title->addWidget(titleText);
    title->addStretch();
    // Each call appends to the title row, so the order of the calls is the order on screen. The
    // buttons get their parent later, when the row becomes the layout of titleBar.
    auto winButton = [&](const QString& text) {
        auto* button = new QPushButton(text);
        button->setObjectName(QStringLiteral("winBtn"));
        button->setCursor(Qt::PointingHandCursor);
        title->addWidget(button);
        return button;
    };
    // This button and the close button both just hide the panel. It stays alive with its figures
    // and lists, and hideEvent reports both in the same way.
    connect(winButton(QStringLiteral("\u2014")), &QPushButton::clicked, this, &QWidget::hide);
    winButton(QStringLiteral("\u2610"))->setEnabled(false);
    QPushButton* close = winButton(QStringLiteral("\u2715"));
    close->setProperty("class", "closeBtn");
    close->setStyleSheet(QStringLiteral("QPushButton:hover { background:#fde8e8; color:#e2576b; }"));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto* titleBar = new QWidget();
    titleBar->setFixedHeight(26);
    titleBar->setLayout(title);
    title->setContentsMargins(0, 0, 0, 0);
    column->addWidget(titleBar);
    column->addSpacing(6);

    auto* card = new QHBoxLayout();
    card->setSpacing(6);
    // The index ties a caption to its unit and to the label that refreshMetricCells writes and
    // valueLabel returns, so the cells can only be reordered in all of these places together.
    const QString captions[4] = {QStringLiteral("CPU Usage"), QStringLiteral("Memory Usage"),
                                 QStringLiteral("Free Memory"), QStringLiteral("Network Delay")};
    const QString units[4] = {QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("G"),
                              QStringLiteral("ms")};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new QFrame();
        cell->setObjectName(QStringLiteral("metricCell"));
        // Four cells of 132 and three gaps of 6 take 528 + 18 = 546 pixels, the same width that
        // createProcessRow gives a row.
        cell->setFixedSize(132, 114);
        auto* layout = new QVBoxLayout(cell);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(10);
        auto* caption = new QLabel(captions[i]);
        caption->setObjectName(QStringLiteral("metricCaption"));
        layout->addWidget(caption);
        layout->addStretch();
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        m_values[i] = new QLabel(QStringLiteral("--"));
        m_values[i]->setStyleSheet(QStringLiteral("font-size:24px;font-weight:700;"));
        m_units[i] = new QLabel(units[i]);
        m_units[i]->setObjectName(QStringLiteral("metricUnit"));
        row->addWidget(m_values[i], 0, Qt::AlignBottom);
        row->addWidget(m_units[i], 0, Qt::AlignBottom);
        row->addStretch();
        layout->addLayout(row);
        card->addWidget(cell);
    }
    card->addStretch();
    column->addLayout(card);
    column->addSpacing(16);

    auto* removable = new QVBoxLayout();
    removable->setSpacing(2);
    auto* removableTitle = new QLabel(QStringLiteral("Select processes to terminate"));
    removableTitle->setObjectName(QStringLiteral("sectionTitle"));
    removable->addWidget(removableTitle);
    auto* warning =
        new QLabel(QStringLiteral("Please confirm that you\u2019ve selected the correct application. "
                                  "Closing it may end the session or cause unsaved changes to be lost."));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color:#E02020; font-weight:bold;"));
    removable->addWidget(warning);
    auto makeList = [](QListWidget* list) {
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        list->setSpacing(4);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    };
    m_removableList = new QListWidget();
    makeList(m_removableList);
    m_removableList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Three rows of 72 and four gaps of 4 make 216 + 16 = 232. Further rows are reached by
    // scrolling.
    m_removableList->setMaximumHeight(232);
    removable->addWidget(m_removableList, 1);
    column->addLayout(removable, 1);
    column->addSpacing(16);

    auto* product = new QVBoxLayout();
    product->setSpacing(2);
    auto* productTitle = new QLabel(QStringLiteral("QZ process list"));
    productTitle->setObjectName(QStringLiteral("sectionTitle"));
    product->addWidget(productTitle);
    m_productList = new QListWidget();
    makeList(m_productList);
    m_productList->setFixedHeight(88);
    product->addWidget(m_productList);
    column->addLayout(product);
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(14);
    buttons->addStretch();
    m_refresh = new QPushButton(QIcon(BallWidget::loadPng(QStringLiteral(":/refresh.png"))),
                                QStringLiteral("Refresh"));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_cleanup = new QPushButton(QIcon(BallWidget::loadPng(QStringLiteral(":/cleanIcon.png"))),
                                QStringLiteral("Clean Selected"));
    m_cleanup->setObjectName(QStringLiteral("cleanupButton"));
    for (QPushButton* button : {m_refresh, m_cleanup}) {
        button->setIconSize(QSize(18, 18));
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_refresh, &QPushButton::clicked, this, &CleanupPanel::refreshRequested);
    connect(m_cleanup, &QPushButton::clicked, this, &CleanupPanel::handleCleanupClicked);
    // Has to follow the creation of both the list and the button, since it reads the one and sets
    // the other. With the list still empty it leaves the button disabled.
    updateCleanupButton();
    // Replaces the placeholders with the members' starting values: 0 for both loads, 0.0 for free
    // memory, and -- for the delay because m_rtt starts at -1.
    refreshMetricCells();
}

// A limit belongs to the higher level: 49 is green, 50 to 74 orange, 75 and above red.
// FloatingBall passes the same 50 and 75 to the ball, so changing them here alone would make ball
// and panel disagree.
QString CleanupPanel::LoadColor(int load)
{
    return load >= 75   ? QStringLiteral("#e2576b")
           : load >= 50 ? QStringLiteral("#f0a93c")
                        : QStringLiteral("#3fb27f");
}

// A negative delay means there is no measurement and gets a neutral black. Otherwise 0 to 79 is
// green, 80 to 199 orange, and 200 or more red.
QString CleanupPanel::DelayColor(int rtt)
{
    if (rtt < 0) {
        return QStringLiteral("#000000");
    }
    return rtt < 80    ? QStringLiteral("#3fb27f")
           : rtt < 200 ? QStringLiteral("#f0a93c")
                       : QStringLiteral("#e2576b");
}

// Divides by 1024 and keeps one decimal below 10: 1536 gives "1.5" and 16384 gives "16". The
// number of decimals is chosen before rounding, so 10239 (9.999) gives "10.0" while 10240 gives
// "10".
QString CleanupPanel::FreeMemoryText(quint64 mb)
{
    const double gib = static_cast<double>(mb) / 1024.0;
    return QString::number(gib, 'f', gib < 10 ? 1 : 0);
}

// Works on a hidden panel as well: the labels exist from the constructor on, so the figures are
// already in place when it is shown.
void CleanupPanel::setMetrics(double cpu, int memoryLoad, quint64 availableMb, int rtt)
{
    m_cpu = cpu;
    m_memoryLoad = memoryLoad;
    m_availableMb = availableMb;
    m_rtt = rtt;
    refreshMetricCells();
}

void CleanupPanel::refreshMetricCells()
{
    // Rounded once, so that text and colour come from the same number: 74.6 shows as 75 and is
    // red, where the raw value would still be orange.
    const int cpu = static_cast<int>(std::lround(m_cpu));
    m_values[0]->setText(QString::number(cpu));
    m_values[0]->setStyleSheet(ValueStyle(LoadColor(cpu)));
    m_values[1]->setText(QString::number(m_memoryLoad));
    m_values[1]->setStyleSheet(ValueStyle(LoadColor(m_memoryLoad)));
    m_values[2]->setText(FreeMemoryText(m_availableMb));
    m_values[2]->setStyleSheet(ValueStyle(QStringLiteral("#000000")));
    m_values[3]->setText(m_rtt < 0 ? QStringLiteral("--") : QString::number(m_rtt));
    m_values[3]->setStyleSheet(ValueStyle(DelayColor(m_rtt)));
}

// Returns a row without a parent; fillList hands it to the list, which takes ownership. Only a
// checkable row gets a box and the event filter, so rows of the product list do not react to
// clicks.
QWidget* CleanupPanel::createProcessRow(const ProcessInspector::ProcessInfo& info, bool checkable)
{
    auto* row = new QWidget();
    row->setFixedSize(546, 72);
    row->setStyleSheet(QStringLiteral("background:#ffffff; border:none; border-radius:0px;"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 28, 10);
    layout->setSpacing(12);
    auto* icon = new QLabel();
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    // The icon theme's icon of the program, else a letter badge in one of
    // six colours.
    const QIcon themed = info.imagePath.isEmpty() ? QIcon() : QIcon::fromTheme(info.name);
    const QPixmap pixmap = themed.isNull() ? QPixmap() : themed.pixmap(28, 28);
    if (!pixmap.isNull()) {
        icon->setPixmap(pixmap.scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setStyleSheet(QStringLiteral("background:transparent;"));
    } else {
        static const char* const colors[] = {"#5b8def", "#f28b3c", "#4caf50",
                                             "#e2576b", "#8e67e0", "#21b5c4"};
        const QChar letter = info.name.isEmpty() ? QChar('?') : info.name.at(0).toUpper();
        icon->setText(letter);
        // The colour follows from the letter's code, so a name keeps its badge colour across
        // refreshes: 'A' is 65, and 65 % 6 = 5 picks the last entry.
        icon->setStyleSheet(QStringLiteral("background:%1; color:#ffffff; border-radius:12px;font-size:16px; "
                                           "font-weight:700;")
                                .arg(QLatin1String(colors[letter.unicode() % 6])));
    }
    layout->addWidget(icon);
    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    auto* name = new QLabel(info.name);
    name->setStyleSheet(
        QStringLiteral("color:#333; font-family:'PingFang SC','Microsoft YaHei';font-size:14px; "
                       "font-weight:500; text-transform:capitalize;"));
    auto* figures = new QLabel(QStringLiteral("CPU %1%   RAM %2MB   PID %3")
                                   .arg(info.cpuPercent, 0, 'f', 1)
                                   .arg(info.memoryMb)
                                   .arg(info.pid));
    figures->setStyleSheet(QStringLiteral("color:#9aa0ab;font-size:11px;font-weight:500;"));
    text->addWidget(name);
    text->addWidget(figures);
    layout->addLayout(text, 1);
    if (checkable) {
        auto* box = new ProcessCheckBox(row);
        // The box carries the id and name of its process, and handleCleanupClicked reads them back
        // under these same two keys. The id is widened to qulonglong here and narrowed to ulong
        // there.
        box->setProperty("pid", QVariant::fromValue<qulonglong>(info.pid));
        box->setProperty("pname", info.name);
        layout->addWidget(box, 0, Qt::AlignRight | Qt::AlignVCenter);
        row->setCursor(Qt::PointingHandCursor);
        row->setProperty("checkBox", QVariant::fromValue<QObject*>(box));
        // Lets a click anywhere on the row toggle its box, see eventFilter.
        row->installEventFilter(this);
        connect(box, &QCheckBox::toggled, this, &CleanupPanel::updateCleanupButton);
    }
    return row;
}

// Rebuilds the list from nothing at each call, so new rows start unticked. An empty input still
// yields one item, a notice that holds no check box.
void CleanupPanel::fillList(QListWidget* list, const QVector<ProcessInspector::ProcessInfo>& entries,
                            bool checkable, const QString& emptyText)
{
    list->clear();
    // The old boxes are gone without having sent toggled, so the button's state is worked out
    // again here. The other list has no boxes and cannot affect it.
    if (list == m_removableList) {
        updateCleanupButton();
    }
    if (entries.isEmpty()) {
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(0, 72));
        auto* notice = new QLabel(emptyText);
        notice->setAlignment(Qt::AlignCenter);
        notice->setStyleSheet(
            QStringLiteral("background:#ffffff; border:1px dashed #d7dae0; border-radius:0px;"
                           "color:#9aa0ab; font-size:13px; font-weight:500;"));
        list->setItemWidget(item, notice);
        return;
    }
    for (const ProcessInspector::ProcessInfo& info : entries) {
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(0, 72));
        list->setItemWidget(item, createProcessRow(info, checkable));
    }
}

// Keeps the names that isListedProcessName rejects, while setProductProcesses keeps those it
// accepts, so a name can appear in just one of the lists. m_removable holds the same entries as
// the rows, which FloatingBall relies on to find the process behind a ticked id.
void CleanupPanel::setRemovableProcesses(const QVector<ProcessInspector::ProcessInfo>& processes)
{
    m_removable.clear();
    for (const ProcessInspector::ProcessInfo& info : processes) {
        if (!ProcessInspector::isListedProcessName(info.name)) {
            m_removable << info;
        }
    }
    fillList(m_removableList, m_removable, true, QStringLiteral("No removable high-CPU apps right now."));
}

void CleanupPanel::setProductProcesses(const QVector<ProcessInspector::ProcessInfo>& processes)
{
    m_product.clear();
    for (const ProcessInspector::ProcessInfo& info : processes) {
        if (ProcessInspector::isListedProcessName(info.name)) {
            m_product << info;
        }
    }
    fillList(m_productList, m_product, false, QStringLiteral("No QZ process running."));
}

void CleanupPanel::updateCleanupButton()
{
    bool any = false;
    for (int i = 0; i < m_removableList->count() && !any; ++i) {
        QWidget* row = m_removableList->itemWidget(m_removableList->item(i));
        // Null for the row that carries the empty notice, so the box is tested before it is read.
        auto* box = row != nullptr ? row->findChild<ProcessCheckBox*>() : nullptr;
        any = box != nullptr && box->isChecked();
    }
    m_cleanup->setEnabled(any);
    m_cleanup->setCursor(any ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

// Collects the ids and names of all ticked rows into locals before the first signal goes out, so a
// receiver that refills the list cannot disturb the loop. The signals are emitted even when
// nothing is ticked; the receiver has to handle an empty list of ids.
void CleanupPanel::handleCleanupClicked()
{
    QVector<ulong> ids;
    QJsonArray names;
    for (int i = 0; i < m_removableList->count(); ++i) {
        QWidget* row = m_removableList->itemWidget(m_removableList->item(i));
        auto* box = row != nullptr ? row->findChild<ProcessCheckBox*>() : nullptr;
        // A hidden row was already handed over by an earlier call. Its box is still ticked, so
        // without this test a second click before the next refill would report the same process
        // again.
        if (box == nullptr || !box->isChecked() || row->isHidden()) {
            continue;
        }
        ids << static_cast<ulong>(box->property("pid").toULongLong());
        names.append(box->property("pname").toString());
        row->hide();
    }
    update();
    // With direct connections the receiver has finished its work on the ids by the time the names
    // are emitted.
    emit cleanupRequested(ids);
    emit sendCheckProcessList(names);
    emit sendrefreshLog();
}

// Sees the events of the rows that createProcessRow registered. Labels inside a row ignore mouse
// events, which then pass up to the row; the box handles its own clicks, so a click on it toggles
// once and not twice.
bool CleanupPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto* row = qobject_cast<QWidget*>(watched)) {
            if (auto* box = row->findChild<ProcessCheckBox*>()) {
                box->toggle();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CleanupPanel::showEvent(QShowEvent* event)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Taken anew at each show, as the screen may have changed, and replaces the limit from the
        // constructor: 1040 available pixels allow a height of 1016.
        setMaximumHeight(screen->availableGeometry().height() - 24);
    }
    QWidget::showEvent(event);
}

void CleanupPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Emitted for each hide, whatever caused it. FloatingBall clears its m_panelOpen on this
    // signal, and without it the next opening would neither place nor refresh the panel.
    emit hideCleanPanel();
}
