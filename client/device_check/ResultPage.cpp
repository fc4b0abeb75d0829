/*
 * Shows the outcome of the device check on one of three stacked faces: result cards, an error or a
 * spinner. The constructor builds one card per row of a table and files its labels under the
 * item's name, which is how callers later fill in values and verdicts. The overall verdict and the
 * single verdicts arrive through separate calls in either order. Each can rewrite the explanation,
 * which is put together from the verdicts stored on the badges. Showing an outcome also sends
 * numbered events through the manager.
 */
#include "device_check/ResultPage.h"

#include "device_check/DeviceCheckManager.h"
#include "device_check/StartPage.h"
#include "widgets/RoomBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Unscaled, like the other sizes here; it goes through DcScaled() where it is used. It is the
// starting height of a card and the floor it returns to when a long value is replaced by a short
// one.
constexpr int kCardMinHeight = 110;

// Name and icon of each card, in grid order. The name is the caption, the key in m_items and the
// end of the labels' object names, so callers must pass it exactly. ExplainFailure() also looks
// for "CPU Usage" and "RAM Usage" literally, so a renamed row has to be changed there too.
const char* const kItems[][2] = {
    {"System", "icon-system.png"},         {"CPU", "icon-CPU.png"},
    {"CPU Usage", "icon-CPU_Usage.png"},   {"RAM", "icon-RAM.png"},
    {"RAM Usage", "icon-RAM_Usage.png"},   {"GPU", "icon-GPU.png"},
    {"Download Speed", "icon-ping.png"},   {"Network latency", "icon-Bandwidth.png"},
    {"Microphone", "icon-Microphone.png"}, {"Loudspeaker", "icon-Loudspeaker.png"},
    {"Camera", "icon-Camera.png"},
};

// Holds the full style, not just the colour, because setItemStatus() replaces a label's whole
// sheet when the verdict changes.
QString ValueStyle(const char* colour)
{
    return QStringLiteral("color:%1; font-size:%2px; font-weight:500; border:none;")
        .arg(colour)
        .arg(DcScaled(14));
}

// Without a manager the event is dropped and the page goes on working.
void SendEvent(int code)
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        manager->InsertCheckEvent(code, MergeDeviceSettingManager::EventText());
    }
}

} // namespace

// ------------------------------------------------------------------ spinner

MergeDeviceSettingResultLoadingWidget::MergeDeviceSettingResultLoadingWidget(QWidget* parent)
    : QWidget(parent)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A step of 12 degrees every 30 ms makes a full turn in 30 steps, about 0.9 s. The modulo
        // keeps the angle within 0 to 348.
        m_angle = (m_angle + 12) % 360;
        update();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch();
    // An empty strip that reserves room above the caption; the arc is drawn by the parent's
    // paintEvent(), not by this widget.
    auto* strip = new QWidget(this);
    strip->setFixedHeight(40);
    layout->addWidget(strip, 0, Qt::AlignHCenter);
    m_caption = new QLabel(tr("Evaluating..."), this);
    m_caption->setStyleSheet(QStringLiteral("color:#1E1E1E; font-size:14px;"));
    layout->addWidget(m_caption, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void MergeDeviceSettingResultLoadingWidget::start()
{
    // Starting an active QTimer would begin its interval anew, so repeated calls leave a running
    // spinner alone.
    if (!m_timer->isActive()) {
        m_timer->start();
    }
}

// The angle is kept, so the next start goes on from where the arc stood.
void MergeDeviceSettingResultLoadingWidget::stop()
{
    m_timer->stop();
}

bool MergeDeviceSettingResultLoadingWidget::isRunning() const
{
    return m_timer->isActive();
}

void MergeDeviceSettingResultLoadingWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Lifted by 24 pixels from the middle so that the arc lies above the caption, roughly over the
    // reserved strip.
    const QPointF centre(width() / 2.0, height() / 2.0 - 24);
    const QRectF square(centre.x() - 20, centre.y() - 20, 40, 40);
    p.setPen(QPen(QColor("#0063F2"), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, from three o'clock and counter-clockwise. At angle
    // 0 the arc starts at the top (90 * 16 = 1440); the negative span runs 280 degrees clockwise
    // and leaves a gap of 80. At angle 12 the start is 78 * 16 = 1248, so a growing angle turns
    // the arc clockwise.
    p.drawArc(square, (90 - m_angle) * 16, -280 * 16);
}

// ------------------------------------------------------------------ page

QStringList MergeDeviceSettingResultPage::ItemNames()
{
    QStringList names;
    for (const auto& row : kItems) {
        names << QLatin1String(row[0]);
    }
    return names;
}

MergeDeviceSettingResultPage::MergeDeviceSettingResultPage(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The result face must be added first, since showResult() selects it by index 0; the other two
    // are selected by pointer.
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces);

    // The minimum set below is 1 and not 0 because Qt's layouts take 0 as no minimum at all and
    // would go back to the one computed from the contents.
    auto* result = new QWidget(m_faces);
    // The wizard keeps one size from page to page: this page lays itself out
    // in it. (The minimum of its layout counts each wrapped text at its
    // narrowest, taller than it is at the width it gets, and would grow the
    // wizard.)
    result->setMinimumHeight(1);
    auto* resultLayout = new QVBoxLayout(result);
    // (Six cards a row, two rows, within the wizard's 908x664.)
    resultLayout->setContentsMargins(DcScaled(20), DcScaled(8), DcScaled(20), DcScaled(8));
    resultLayout->setSpacing(DcScaled(8));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(DcScaled(18));
    m_picture = new QLabel(result);
    m_picture->setFixedSize(DcScaled(139), DcScaled(100));
    m_picture->setAlignment(Qt::AlignTop);
    top->addWidget(m_picture, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, DcScaled(4), 0, 0);
    column->setSpacing(DcScaled(6));
    m_title = new QLabel(result);
    m_title->setObjectName(QStringLiteral("resultTitle"));
    column->addWidget(m_title);
    m_explanation = new QLabel(result);
    m_explanation->setObjectName(QStringLiteral("resultExplanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setStyleSheet(QStringLiteral("color:#666666; font-size:%1px;").arg(DcScaled(14)));
    column->addWidget(m_explanation);
    m_link = new QPushButton(tr("View equipment requirements >"), result);
    m_link->setObjectName(QStringLiteral("requirementsLink"));
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent; border:none; padding:0; color:#0063F2;"
                       " font-size:%1px; text-align:left;}")
            .arg(DcScaled(14)));
    column->addWidget(m_link, 0, Qt::AlignLeft);
    column->addStretch();
    top->addLayout(column, 1);
    resultLayout->addLayout(top);

    auto* gridRow = new QHBoxLayout;
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(DcScaled(8));
    grid->setVerticalSpacing(DcScaled(6));
    int index = 0;
    for (const auto& row : kItems) {
        const QString name = QLatin1String(row[0]);
        auto* card = new QWidget(result);
        card->setObjectName(QStringLiteral("resultCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(
            QStringLiteral("#resultCard{background:white; border:1px solid #E9E9E9; border-radius:%1px;}")
                .arg(DcScaled(12)));
        // A fixed width also sets the minimum width, which setItemValue() reads back to work out
        // how a text wraps.
        card->setFixedWidth(DcScaled(124));
        card->setMinimumHeight(DcScaled(kCardMinHeight));
        auto* cardLayout = new QVBoxLayout(card);
        // (Room for a processor's name of five lines in both rows under the
        // longest explanation.)
        cardLayout->setContentsMargins(DcScaled(10), DcScaled(12), DcScaled(10), DcScaled(8));
        cardLayout->setSpacing(DcScaled(6));
        auto* icon = new QLabel(card);
        icon->setFixedSize(DcScaled(38), DcScaled(38));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(
            QPixmap(DcPicture(QLatin1String(row[1])))
                .scaled(DcScaled(24), DcScaled(24), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setStyleSheet(
            QStringLiteral("border:1px solid #E9E9E9; border-radius:%1px;").arg(DcScaled(12)));
        cardLayout->addWidget(icon, 0, Qt::AlignHCenter);
        auto* caption = new QLabel(name, card);
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        caption->setStyleSheet(ValueStyle("#1E1E1E"));
        cardLayout->addWidget(caption);
        auto* value = new QLabel(card);
        value->setObjectName(QStringLiteral("resultValue_") + name);
        value->setAlignment(Qt::AlignCenter);
        value->setWordWrap(true);
        // The machine's own names (a processor's runs to 40-60 letters).
        value->setTextFormat(Qt::PlainText);
        value->setStyleSheet(ValueStyle("#666666"));
        cardLayout->addWidget(value);
        cardLayout->addStretch();
        auto* badge = new QLabel(card);
        badge->setObjectName(QStringLiteral("resultBadge_") + name);
        badge->setFixedSize(DcScaled(32), DcScaled(27));
        badge->setAlignment(Qt::AlignCenter);
        // The badge is in no layout, so it is placed by hand in the card's top right corner: 124 -
        // 32 = 92 before scaling. The 124 has to agree with the card's fixed width, and raise()
        // keeps the badge above the other labels.
        badge->move(DcScaled(124 - 32), 0);
        badge->raise();
        // Six cards a row: index 5 ends row 0, and index 7 lands in row 1, column 1. The last row
        // holds five.
        grid->addWidget(card, index / 6, index % 6);
        // The labels belong to the card through Qt's parent links; the map holds plain pointers
        // for lookup by name.
        m_items.insert(name, ResultItem{card, value, badge});
        ++index;
    }
    gridRow->addLayout(grid);
    gridRow->addStretch();
    resultLayout->addLayout(gridRow);
    resultLayout->addStretch();
    m_faces->addWidget(result);

    m_error = new MergeDeviceSettingTestingView(m_faces);
    m_error->setPictureSize(QSize(80, 80));
    m_error->setPicture(QPixmap(DcPicture(QStringLiteral("check_err.png"))));
    m_error->setTexts(tr("Device Assessment Incomplete"),
                      tr("An error occurred during the check, so the results are invalid. Please check your "
                         "network connection and run the check again."));
    m_faces->addWidget(m_error);
    m_loading = new MergeDeviceSettingResultLoadingWidget(m_faces);
    m_faces->addWidget(m_loading);
    m_faces->setCurrentIndex(0);

    connect(m_link, &QPushButton::clicked, this, &MergeDeviceSettingResultPage::OpenRequirements);
}

// Sets the verdict and its texts but does not switch the face; showResult() does that. Each call
// sends an event, 39 for passed or 43 for failed, so calling it twice for one check reports it
// twice.
void MergeDeviceSettingResultPage::setPassed(bool passed)
{
    // Stored for setItemStatus(), which rewrites the explanation only while the verdict is not a
    // pass.
    m_passed = passed;
    const QString titleStyle = QStringLiteral("color:%1; font-size:%2px; font-weight:600;");
    if (passed) {
        m_picture->setPixmap(QPixmap(DcPicture(QStringLiteral("succeed.png")))
                                 .scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_title->setText(tr("Device check passed"));
        m_title->setStyleSheet(titleStyle.arg(QStringLiteral("#03D156")).arg(DcScaled(18)));
        m_explanation->setText(
            tr("Your device meets the requirements. If you still experience lag during class, "
               "please close the other programs you are not using."));
        m_link->hide();
        SendEvent(39);
    } else {
        m_picture->setPixmap(QPixmap(DcPicture(QStringLiteral("failed.png")))
                                 .scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_title->setText(tr("Device check failed"));
        m_title->setStyleSheet(titleStyle.arg(QStringLiteral("#1E1E1E")).arg(DcScaled(18)));
        m_explanation->setText(
            tr("Your device does not meet our teaching requirements. If your CPU or RAM usage is "
               "too high, try using the floating assistant at the right edge of the screen to close "
               "unnecessary programs, then run the check again."));
        // Replaces the general text just set if failed items are already known. With none known
        // the general text stays, and a later setItemStatus() can still fill in the names.
        ExplainFailure();
        m_link->show();
        SendEvent(43);
    }
}

// A name without a card is ignored. Otherwise the label's needed height is measured first, then
// the card is sized around it, since the card's minimum depends on the label's.
void MergeDeviceSettingResultPage::setItemValue(const QString& name, const QString& text)
{
    const auto it = m_items.constFind(name);
    if (it != m_items.constEnd()) {
        QLabel* value = it->value;
        value->setText(text);
        // The layouts above the card give it the height of its hint, not
        // the height its wrapped lines take at the card's fixed width: a
        // long name asks for its lines itself.
        value->ensurePolished();
        // (A label's height for a width is never below its minimum: the
        // last name's must go first.)
        value->setMinimumHeight(0);
        // The text gets the card's width less its side margins: 124 - 10 - 10 = 104 before
        // scaling. Measuring at another width would give the wrong number of lines.
        const QMargins margins = it->card->layout()->contentsMargins();
        value->setMinimumHeight(
            value->heightForWidth(it->card->minimumWidth() - margins.left() - margins.right()));
        // (The card's layout keeps the last name's minimum until it is told.)
        it->card->layout()->invalidate();
        it->card->setMinimumHeight(
            std::max(DcScaled(kCardMinHeight), it->card->layout()->totalMinimumSize().height()));
    }
}

// Colours the value and sets the badge's picture. Until this is called an item has no verdict,
// which is different from a failed one.
void MergeDeviceSettingResultPage::setItemStatus(const QString& name, bool ok)
{
    const auto it = m_items.constFind(name);
    if (it == m_items.constEnd()) {
        return;
    }
    it->value->setStyleSheet(ValueStyle(ok ? "#666666" : "#FB4F4F"));
    // Read by the test control: the verdict a card shows.
    it->badge->setProperty("itemOk", ok);
    it->badge->setText(QString());
    it->badge->setStyleSheet(QStringLiteral("background:transparent;"));
    it->badge->setPixmap(
        QPixmap(DcPicture(ok ? QStringLiteral("item_ok.png") : QStringLiteral("item_failed.png")))
            .scaled(it->badge->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Comes after the property is set, because ExplainFailure() reads the verdicts back from the
    // badges. The verdict starts as not passed, so this also runs before the first setPassed(),
    // which then writes its own text.
    if (!m_passed) {
        ExplainFailure();
    }
}

// Builds the explanation from the cards' stored verdicts. If "CPU Usage" and "Camera" failed, it
// says "CPU Usage, Camera did not pass." and adds the advice to close programs, because a load
// item is among them. If only "Camera" failed, it gives the plain advice to check and run again.
void MergeDeviceSettingResultPage::ExplainFailure()
{
    QStringList failed;
    // In the cards' order.
    for (const QString& name : ItemNames()) {
        const auto it = m_items.constFind(name);
        const QVariant ok = it != m_items.constEnd() ? it->badge->property("itemOk") : QVariant();
        // An item not judged yet yields an invalid variant, which toBool() alone would read as a
        // failure.
        if (ok.isValid() && !ok.toBool()) {
            failed << name;
        }
    }
    // With no failed item there is nothing to name, so the current text is left standing.
    if (failed.isEmpty()) {
        return;
    }
    const bool load =
        failed.contains(QStringLiteral("CPU Usage")) || failed.contains(QStringLiteral("RAM Usage"));
    m_explanation->setText(
        tr("Your device does not meet our teaching requirements: %1 did not pass.")
            .arg(failed.join(QStringLiteral(", "))) +
        QLatin1Char(' ') +
        (load
             ? tr("Use the floating assistant at the right edge of the screen to close unnecessary programs, "
                  "then run the check again.")
             : tr("Check them, then run the check again.")));
}

// The spinner runs until showResult() or showError() stops it; leaving this face another way would
// keep its timer ticking.
void MergeDeviceSettingResultPage::showEvaluating()
{
    m_loading->start();
    m_faces->setCurrentWidget(m_loading);
}

void MergeDeviceSettingResultPage::showResult()
{
    m_loading->stop();
    m_faces->setCurrentIndex(0);
}

// Each call sends event 46, even when the error face is already up.
void MergeDeviceSettingResultPage::showError()
{
    m_loading->stop();
    SendEvent(46);
    m_faces->setCurrentWidget(m_error);
}

bool MergeDeviceSettingResultPage::isShowingError() const
{
    return m_faces->currentWidget() == m_error;
}

void MergeDeviceSettingResultPage::OpenRequirements()
{
    SendEvent(40);
    // Of the heap: this page is its parent and may go while it is up.
    const QPointer<MergeDeviceSettingRequirementsDialog> dialog(
        new MergeDeviceSettingRequirementsDialog(this));
    // If the page is destroyed while the dialog is up, the dialog goes with it as its child and
    // the QPointer turns null. The delete below then does nothing instead of freeing it twice. No
    // member may be used after this call, for the same reason.
    RunRoomDialog(this, dialog);
    delete dialog.data();
}
