/*
 * Shows the devices of one kind as rows, each of which can test its device and keep the outcome.
 * Pressing a row's check link emits DeviceDetecting, and the list passes it on and reduces the
 * other rows to their names. A YES or NO press, or the last microphone tick, emits StopDetecting,
 * and the list brings the controls back. Results and the default mark live in the shared
 * sList_Item record, which the widgets mirror. Signals run as direct calls, so the list has
 * already changed the rows when an emit returns.
 */
#include "device_setting/classic/DeviceList.h"

#include "config/CameraFile.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/classic/DeviceSettingPageBase.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "log/LogManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

int S(int n)
{
    return ScaleDeviceSettingSize(n);
}

QString T(const char* key)
{
    return devicetexts::Text("DeviceListItem", key);
}

QLabel* PlainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---------------------------------------------------------------- row

DeviceListItem::DeviceListItem(QSharedPointer<sList_Item> record, QWidget* parent)
    : QWidget(parent), m_record(std::move(record))
{
    const int lang = ConfigManager::GetInstance()->GetLangType();
    m_rowHeight = S(30);
    m_nameWidth = S(230);
    m_statusWidth = S(116);
    m_checkWidth = S(114);
    m_defaultWidth = lang == 9 ? S(170) : S(176);
    setAutoFillBackground(true);

    m_name = PlainLabel(this);
    m_name->setGeometry(0, 0, m_nameWidth, m_rowHeight);
    m_name->setText(m_record->device_name);

    m_status = PlainLabel(this);
    m_status->setGeometry(m_nameWidth, 0, m_statusWidth, m_rowHeight);

    QFont checkFont = devicesetting::Font(10, true);
    m_check = new QPushButton(this);
    m_check->setGeometry(m_nameWidth + m_statusWidth, 0, m_checkWidth, m_rowHeight);
    // What the link does for its device, not the dialog's title.
    m_check->setText(T("#DEVICESETTING_DEVICE_CHECK_LINK"));
    m_check->setStyleSheet(QStringLiteral("border:none"));
    m_check->setFont(checkFont);
    m_check->setCursor(Qt::PointingHandCursor);
    connect(m_check, &QPushButton::pressed, this, &DeviceListItem::StartTest);

    const int defaultX = m_nameWidth + m_statusWidth + m_checkWidth;
    m_defaultLabel = PlainLabel(this);
    m_defaultLabel->setGeometry(defaultX, 0, m_defaultWidth, m_rowHeight);
    m_defaultLabel->setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
    // Only the text tells a default device from another one. SetControlsVisible shows this label
    // on every camera row, so a device that is not the default must keep it empty.
    m_defaultLabel->setText(m_record->is_default ? T("#QUICKDETECTTEXT_ISDEFAULT") : QString());
    m_defaultLabel->hide();

    m_setDefault = new QPushButton(this);
    m_setDefault->setGeometry(defaultX, 0, m_defaultWidth, m_rowHeight);
    m_setDefault->setText(T("#QUICKDETECTTEXT_SETDEFAULT"));
    QFont defaultFont = checkFont;
    if (lang == 6 || lang == 9) {
        defaultFont.setPointSize(S(8));
    }
    m_setDefault->setFont(defaultFont);
    m_setDefault->setCursor(Qt::PointingHandCursor);
    m_setDefault->setStyleSheet(QStringLiteral("border:none"));
    m_setDefault->hide();
    connect(m_setDefault, &QPushButton::clicked, this, &DeviceListItem::MakeDefault);

    // The kind decides which widgets exist. A microphone row has the countdown label and timer and
    // leaves m_yes and m_no null; other rows have the two buttons and no timer. Code that touches
    // either group has to check first.
    if (IsMicrophone()) {
        m_countdownLabel = PlainLabel(this);
        m_countdownLabel->setGeometry(S(240), 0, S(126), m_rowHeight);
        m_countdownLabel->setStyleSheet(QStringLiteral("border:none"));
        m_countdownLabel->setFont(devicesetting::Font(lang == 6 ? 8 : 10));
        m_countdownLabel->hide();
        m_timer = new QTimer(this);
        m_timer->setInterval(1000);
        connect(m_timer, &QTimer::timeout, this, &DeviceListItem::OnCountdownTick);
    } else {
        QFont verdictFont = checkFont;
        verdictFont.setPointSize(S(10));
        // The loop takes the addresses of the two members, so that each new button is stored in
        // m_yes or m_no itself and not in a copy of the pointer.
        for (QPushButton** button : {&m_yes, &m_no}) {
            *button = new QPushButton(this);
            (*button)->resize(S(30), S(20));
            (*button)->setStyleSheet(QStringLiteral("border:none"));
            (*button)->setFont(verdictFont);
            (*button)->setCursor(Qt::PointingHandCursor);
            (*button)->hide();
        }
        m_yes->setText(QStringLiteral("YES"));
        m_no->setText(QStringLiteral("NO"));
        connect(m_yes, &QPushButton::pressed, this, [this] { Verdict(true); });
        connect(m_no, &QPushButton::pressed, this, [this] { Verdict(false); });
    }
    resize(m_nameWidth + m_statusWidth + m_checkWidth + m_defaultWidth + 60, m_rowHeight);
    // Comes last because it touches the default label and button. The row is not visible yet, so a
    // default device gets its label shown later, through SetControlsVisible.
    SetDefaultState(m_record->is_default);
}

// Moves the row inside the list; the children are placed relative to the row, so their positions
// do not depend on x and y. Before scaling, the columns start at 0, 230, 346 and 460, which puts
// YES at 520 and NO at 575 inside the default column. StartTest therefore hides that column's
// label and button while the answer is awaited.
void DeviceListItem::SetPos(int x, int y)
{
    m_x = x;
    m_y = y;
    m_name->move(0, 0);
    m_status->move(m_nameWidth, 0);
    m_check->move(m_nameWidth + m_statusWidth, 0);
    m_defaultLabel->move(m_nameWidth + m_statusWidth + m_checkWidth, 0);
    if (m_yes != nullptr) {
        m_yes->move(S(520), S(5));
        m_no->move(S(575), S(5));
    }
    move(x, y);
}

// Swaps the row's normal controls for the test's own: the two answer buttons, or the microphone
// count. The count and m_levelSeen are reset before the timer starts, so a level heard in an
// earlier test cannot pass this one. The signal goes out last, when the row is already in its
// testing state.
void DeviceListItem::StartTest()
{
    if (m_yes != nullptr) {
        m_yes->show();
        m_no->show();
    }
    m_check->hide();
    m_defaultLabel->hide();
    m_status->hide();
    m_setDefault->hide();
    if (IsMicrophone()) {
        m_countdownLabel->setText(T("#DEFAULT_DETECTING_10"));
        m_countdownLabel->show();
        m_countdown = 10;
        m_levelSeen = false;
        m_timer->start();
    }
    emit DeviceDetecting(eQuickDebugType(m_record->quick_type), m_record->device_id);
}

// Ends a speaker or camera test. The emit comes first because the list answers it at once by
// showing the controls of all rows, this one included, still judged by the old record. ShowResult
// then stores the new outcome and corrects the row, for example hiding the set-default button
// after a camera that passed before now fails.
void DeviceListItem::Verdict(bool normal)
{
    emit StopDetecting(eQuickDebugType(m_record->quick_type), normal);
    if (normal && IsCamera() && !m_record->is_default) {
        m_setDefault->show();
    }
    m_yes->hide();
    m_no->hide();
    m_check->show();
    ShowResult(normal);
}

// Counts one second down. StartTest sets 10, so the first tick shows 9 and the tenth reaches 0 and
// ends the test; the device passes when a level report arrived in between. A tick without a
// running timer is ignored, which also holds for direct calls.
void DeviceListItem::OnCountdownTick()
{
    if (m_timer == nullptr || !m_timer->isActive()) {
        return;
    }
    --m_countdown;
    m_countdownLabel->setText(T("#QUICKDETECTTEXT_DETECTING_TIMER").arg(m_countdown));
    if (m_countdown > 0) {
        return;
    }
    m_countdownLabel->hide();
    m_check->show();
    m_timer->stop();
    // The outcome is copied and the count put back to 10 before the signals go out. At 10
    // SetAudioLevel ignores reports, so nothing that arrives from here on can move the meter again
    // after it is set to 0.
    const bool seen = m_levelSeen;
    m_countdown = 10;
    emit StopDetecting(QUICK_DEBUG_MICROPHONE, seen);
    emit SetMicrophoneVolume(0);
    ShowResult(seen);
}

// Stores the outcome as a pair, state 2 with result 1 for a working device and 3 with 2 for a
// failed one. TestedNormal looks for exactly the first pair, so both values must be changed
// together. Only a working camera that is not yet the default is offered as one.
void DeviceListItem::ShowResult(bool normal)
{
    if (normal) {
        m_record->detect_state = 2;
        m_record->detect_result = 1;
        m_status->setText(T("#QUICKDETECTTEXT_DEVICENAMAL"));
        m_status->setStyleSheet(QStringLiteral("color:rgb(115,215,48);"));
        m_status->show();
        if (!m_record->is_default) {
            m_setDefault->setVisible(IsCamera());
        }
    } else {
        m_record->detect_state = 3;
        m_record->detect_result = 2;
        m_status->setText(T("#QUICKDETECTTEXT_DEVICEERROR"));
        m_status->setStyleSheet(QStringLiteral("color:rgb(239,48,48);"));
        m_status->show();
        m_setDefault->hide();
    }
}

void DeviceListItem::SetAudioLevel(quint64 uid, int volume)
{
    Q_UNUSED(uid)
    // Only from the first tick of a count to its end.
    if (!IsMicrophone() || m_countdown == 10) {
        return;
    }
    // The arrival of a report is what counts, not its loudness: volume 0 also marks the microphone
    // as heard.
    m_levelSeen = true;
    // The step is 11 by integer division, and the level is the first i with volume <= 11 * i.
    // Volume 0 gives 0, 11 gives 1, 12 gives 2 and 99 gives 9. 100 matches no step and keeps the
    // preset 9.
    const int step = 100 / 9;
    int level = 9;
    for (int i = 0; i <= 9; ++i) {
        if (volume <= step * i) {
            level = i;
            break;
        }
    }
    emit SetMicrophoneVolume(level);
}

// Shows or hides a row's controls. With keepRow the row and its name stay as they are, which is
// how the other rows look during a test; without it the whole row follows visible. Hiding also
// drops a running microphone count without a verdict, so no StopDetecting is sent for it.
void DeviceListItem::SetControlsVisible(bool visible, bool keepRow)
{
    m_status->setVisible(visible);
    m_check->setVisible(visible);
    m_defaultLabel->setVisible(visible && IsCamera());
    // Hiding applies to every row, but showing needs a passed test and a device that is not the
    // default. In the remaining case the button is left as it was.
    if ((TestedNormal() && !m_record->is_default) || !visible) {
        m_setDefault->setVisible(visible && IsCamera());
    }
    if (!visible) {
        if (m_yes != nullptr) {
            m_yes->hide();
            m_no->hide();
        }
        if (IsMicrophone()) {
            m_timer->stop();
            m_countdownLabel->hide();
            m_countdownLabel->clear();
        }
    }
    if (!keepRow) {
        m_name->setVisible(visible);
        setVisible(visible);
    }
}

// Taking the mark away empties the label instead of hiding it, since SetControlsVisible may show
// it again. A camera that has passed its test then gets its set-default button back.
void DeviceListItem::SetDefaultState(bool isDefault)
{
    m_record->is_default = isDefault;
    if (!isDefault) {
        m_defaultLabel->clear();
        if (TestedNormal()) {
            m_setDefault->setVisible(IsCamera());
        }
    } else if (isVisible()) {
        m_defaultLabel->setVisible(IsCamera());
    }
}

// Marks this row first and then emits, and the list takes the mark from the other rows. The text
// is set again here because it is empty on a row that was not the default before. Only a camera is
// written to the default file.
void DeviceListItem::MakeDefault()
{
    m_setDefault->hide();
    m_defaultLabel->setText(T("#QUICKDETECTTEXT_ISDEFAULT"));
    m_defaultLabel->show();
    m_record->is_default = true;
    if (IsCamera()) {
        SaveCameraDefault(m_record->device_id, m_record->device_name, m_record->unique_id);
    }
    emit SetDefault(m_record->device_id);
}

bool DeviceListItem::SaveCameraDefault(quint64 id, const QString& name, const QString& uniqueId)
{
    // The quick check knows the device only: its engine id and mirror flags
    // stay only when the file named this very camera.
    SavedCamera camera;
    camera.id = id;
    camera.onlyid = uniqueId;
    camera.name = name;
    if (!CameraFile::Write(camera, CameraFile::Known::DeviceOnly)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("camera default file not written"));
        return false;
    }
    return true;
}

// The inner block ends the painter before the base class handler runs, as a widget should have one
// active painter at a time. The line lies on the last pixel row, height() - 1, and separates the
// row from the next one.
void DeviceListItem::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setPen(QColor(241, 241, 241));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
    QWidget::paintEvent(event);
}

// The hover colour works through the palette because the constructor turned on autoFillBackground;
// leaveEvent puts white back.
void DeviceListItem::enterEvent(QEvent* event)
{
    QPalette pal = palette();
    pal.setBrush(backgroundRole(), QColor(221, 221, 221));
    setPalette(pal);
    QWidget::enterEvent(event);
}

void DeviceListItem::leaveEvent(QEvent* event)
{
    QPalette pal = palette();
    pal.setBrush(backgroundRole(), QColor(255, 255, 255));
    setPalette(pal);
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------- list

DeviceList::DeviceList(QWidget* parent) : QWidget(parent) {}

DeviceList::~DeviceList()
{
    ClearItems();
}

// Adds a hidden row that shares the record with the caller. Null records are skipped, and so is a
// record whose name is already listed, even if its id differs. SetListVisible has to be called
// afterwards to place and show the row.
void DeviceList::AddItem(const QSharedPointer<sList_Item>& record)
{
    if (record.isNull()) {
        return;
    }
    for (DeviceListItem* item : m_items) {
        if (item->Record()->device_name == record->device_name) {
            QZ_LOG(LogLevel::Info, QStringLiteral("设备项名称已存在%1").arg(record->device_name.left(128)));
            return;
        }
    }
    auto* item = new DeviceListItem(record, this);
    item->hide();
    connect(item, &DeviceListItem::DeviceDetecting, this, [this, item](eQuickDebugType type, quint64 id) {
        emit DeviceDetecting(type, id);
        for (DeviceListItem* other : m_items) {
            // Rows are compared by device id as well as by pointer, so a row for the same device
            // under another name keeps its controls.
            if (other != item && other->Record()->device_id != item->Record()->device_id) {
                other->SetControlsVisible(false, true);
            }
        }
    });
    connect(item, &DeviceListItem::StopDetecting, this, [this](eQuickDebugType type, bool status) {
        emit StopDetecting(type, status);
        for (DeviceListItem* row : m_items) {
            row->SetControlsVisible(true, false);
        }
    });
    connect(item, &DeviceListItem::SetDefault, this, [this, item](quint64 id) {
        for (DeviceListItem* other : m_items) {
            if (other != item && other->Record()->device_id != id) {
                other->SetDefaultState(false);
            }
        }
        emit SetDefault(id);
    });
    connect(item, &DeviceListItem::SetMicrophoneVolume, this, &DeviceList::SetMicrophoneVolume);
    m_items.append(item);
}

// Each row leaves m_items before it is deleted, so the list never holds a pointer to a deleted
// row. The records live on as long as someone else shares them.
void DeviceList::ClearItems()
{
    while (!m_items.isEmpty()) {
        DeviceListItem* item = m_items.takeLast();
        item->setParent(nullptr);
        delete item;
    }
}

// Stacks the rows from the top each time the list is shown, using their real heights: three rows
// of 30 pixels land at 0, 30 and 60. The controls are set before the list itself is shown or
// hidden.
void DeviceList::SetListVisible(bool visible)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("set visible :%1").arg(visible));
    if (visible) {
        if (m_items.isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("items empty"));
        }
        int y = 0;
        for (DeviceListItem* item : m_items) {
            item->SetPos(0, y);
            y += item->height();
        }
    }
    for (DeviceListItem* item : m_items) {
        item->SetControlsVisible(visible, false);
    }
    setVisible(visible);
}

// Hands the level to every row without choosing; a row that is not a microphone, or is not
// counting, drops it.
void DeviceList::SetAudioLevel(quint64 uid, int volume)
{
    for (DeviceListItem* item : m_items) {
        item->SetAudioLevel(uid, volume);
    }
}
