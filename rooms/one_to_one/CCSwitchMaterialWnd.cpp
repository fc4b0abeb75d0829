/*
 * Shows a consultant the materials a class can switch to and passes the choice on. The constructor
 * requests the list, slotRequestMaterialList stores an accepted reply in m_materials, and the
 * first ShowMaterialList turns the course's book and that array into rows. Three maps keyed by
 * book id hold each row's list item, type and JSON, and AddRow fills them together. A click sends
 * a row's id to the window, which looks up type and JSON, emits them and hides. SetCurrentMaterial
 * moves the mark between rows separately from that click.
 */
#include "CCSwitchMaterialWnd.h"

#include "BookNetTasks.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "room_ui/RoomContext.h"
#include "urls/QZUrlManager.h"
#include "widgets/ImageColorButton.h"

#include "json/JsonHelper.h"
#include "json/JsonIds.h"
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSpacerItem>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const QString kFont = QStringLiteral("font-family:\"微软雅黑\";");
const QString kSwitchPicture = QStringLiteral(":/switch_material/resources/cc_switch_material/updata.svg");
// The pointer's base runs from x 36 to 76 with its tip at 56. The height is used twice, by the
// layout's top margin and by paintEvent, so both follow a change here.
constexpr int kPointerX = 36;
constexpr int kPointerWidth = 40;
constexpr int kPointerHeight = 12;

// The result divides the layout margins, so it is never below 1, even without a screen. The cast
// drops the fraction: 144 dpi gives 1.5 and so 1, 192 dpi gives 2.
int ScreenRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ratio = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInch() / 96.0) : 1;
    return qMax(1, ratio);
}

} // namespace

// ---------------------------------------------------------------- row

CCSwitchMaterialItem::CCSwitchMaterialItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CCSwitchMaterialItem"));
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(6);
    outer->setContentsMargins(10, 0, 10, 0);
    auto* inner = new QHBoxLayout();
    inner->setObjectName(QStringLiteral("horizontalLayout"));
    inner->setSpacing(8);
    m_typeLabel = new QLabel(this);
    m_typeLabel->setObjectName(QStringLiteral("label_type"));
    m_typeLabel->setFixedWidth(60);
    m_typeLabel->setAlignment(Qt::AlignCenter);
    m_typeLabel->setStyleSheet(QStringLiteral("color:rgb(51,51,51);font-size:12px;"));
    inner->addWidget(m_typeLabel);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("label_material_name"));
    // Material names from the back-end are shown as plain text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_name->setStyleSheet(kFont + QStringLiteral("color:rgb(51,51,51);font-size:12px;"));
    inner->addWidget(m_name);
    outer->addLayout(inner);
    outer->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("label_state"));
    m_state->setFixedSize(60, 28);
    m_state->setStyleSheet(QStringLiteral("color:rgb(51,51,51);font-size:12px;"));
    // A new row starts with the switch button showing and the state label hidden, which is how a
    // lecture material's row stays until SetCurrentMaterial picks it.
    m_state->hide();
    outer->addWidget(m_state);
    m_switch = new ImageColorButton(this);
    m_switch->setObjectName(QStringLiteral("button_switch"));
    m_switch->setFixedSize(80, 28);
    // The three source rectangles are cells of one picture, each 80 by 28 like the button,
    // starting at x 0, 80 and 160. A change of the button's size needs a picture with matching
    // cells.
    m_switch->SetButtomImage(kSwitchPicture, QRectF(0, 0, 80, 28), true, QRectF(80, 0, 80, 28), true,
                             QRectF(160, 0, 80, 28), false, QRectF());
    m_switch->SetTextColor(Qt::AlignCenter, Qt::white, true, Qt::white, true, Qt::white, false, Qt::white);
    m_switch->setText(tr("#SwitchMaterialBtn"));
    m_switch->setCursor(Qt::PointingHandCursor);
    outer->addWidget(m_switch);
    connect(m_switch, &QPushButton::clicked, this, &CCSwitchMaterialItem::slotSwitchMaterial);
}

// A type other than the two known ones leaves the tag's text and colour as they were. The name is
// cut to the label's width at the time of the call, and a later resize does not cut it anew.
void CCSwitchMaterialItem::SetMaterialInfo(quint64 id, int type, const QString& name)
{
    m_id = id;
    m_type = type;
    if (type == CCSwitchMaterialWnd::kLectureMaterial) {
        m_typeLabel->setStyleSheet(QStringLiteral("color:rgb(38,183,155);font-size:12px;"));
        m_typeLabel->setText(tr("#PreachMaterial"));
    } else if (type == CCSwitchMaterialWnd::kCourseBook) {
        m_typeLabel->setStyleSheet(QStringLiteral("color:rgb(255,113,113);font-size:12px;"));
        m_typeLabel->setText(tr("#TeachMaterial"));
    }
    // Up to three lines of the label, then an ellipsis.
    const QFontMetrics metrics(m_name->font());
    // With a label 100 pixels wide the limit is 300: a name measuring 280 is kept whole, one
    // measuring 350 is elided to fit 300.
    const int room = 3 * m_name->width();
    m_name->setText(metrics.horizontalAdvance(name) > room ? metrics.elidedText(name, Qt::ElideRight, room)
                                                           : name);
    // A tool tip renders what looks like markup; a name is shown as written.
    m_name->setToolTip(Qt::mightBeRichText(name) ? QStringLiteral("<span>%1</span>").arg(name.toHtmlEscaped())
                                                 : name);
}

void CCSwitchMaterialItem::SetCurrentState()
{
    m_state->setText(tr("#cur_material"));
    m_state->show();
    m_switch->hide();
}

void CCSwitchMaterialItem::SetNormalState()
{
    m_state->hide();
    m_switch->show();
}

// Returns the text on the label, which for a long name is the elided form; the full name is kept
// in the tool tip.
QString CCSwitchMaterialItem::MaterialName() const
{
    return m_name->text();
}

QString CCSwitchMaterialItem::TypeText() const
{
    return m_typeLabel->text();
}

// isHidden reads each widget's own hide flag, so the answer is right even while the window itself
// is not on screen, where isVisible would be false for both.
bool CCSwitchMaterialItem::IsCurrent() const
{
    return !m_state->isHidden() && m_switch->isHidden();
}

void CCSwitchMaterialItem::slotSwitchMaterial()
{
    emit signalSwitchMaterial(m_id);
}

// ---------------------------------------------------------------- window

CCSwitchMaterialWnd::CCSwitchMaterialWnd(const RoomContext* context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_context(context)
{
    setObjectName(QStringLiteral("CCSwitchMaterialWnd"));
    // paintEvent fills just the bubble, so the area around the pointer and the rounded corners has
    // to stay transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    const int r = ScreenRatio();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The top margin makes room for the pointer.
    layout->setContentsMargins(15 / r, (20 + kPointerHeight) / r, 15 / r, 15 / r);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list_materials"));
    // Neither scroll bar is needed because AdjustListSize makes the list as tall as all its rows.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget{border:none;border-radius:10px;background:white;outline:none;}"
        "QListWidget::item{border-bottom:1px solid rgb(255,247,229);padding-top:5px;padding-bottom:5px;}"
        "QListWidget::item:hover{background:rgb(255,247,229);}"
        "QListWidget::item:selected{background:transparent;}"));
    layout->addWidget(m_list);
    // With no rows yet this hides the list and gives it zero height.
    AdjustListSize();
    slotUpdateMaterialList();
}

// Without a context the URL stays empty and nothing is requested. The task is made and connected
// once and then reused, since connecting again for each request would deliver every reply several
// times.
void CCSwitchMaterialWnd::slotUpdateMaterialList()
{
    QString url;
    if (m_context != nullptr) {
        QZUrlManager::GetInstance()->GetCCMaterialListUrl(m_context->GetUser(), url);
    }
    if (url.isEmpty()) {
        return;
    }
    if (m_request.isNull()) {
        m_request = new UpdateCCMaterialListNetTask(this);
        connect(m_request.data(), &UpdateCCMaterialListNetTask::signalNetTaskComplete, this,
                &CCSwitchMaterialWnd::slotRequestMaterialList);
    }
    m_request->QueryMaterialList(url);
}

// A reply that fails a check leaves m_materials as it was; an accepted one replaces the whole
// array. Rows that are already built do not change.
void CCSwitchMaterialWnd::slotRequestMaterialList(unsigned long, int resCode, QByteArray data)
{
    if (resCode != 0 || data.isEmpty()) {
        return;
    }
    QJsonObject reply;
    if (!JsonHelper::ParseJson(data, reply)) {
        return;
    }
    const QJsonValue code = reply.value("code");
    // The code may come as a number or as text, so 10000 and "10000" both pass. A missing code
    // reads as -1 and text that is no number as 0, and both are refused.
    const int number = code.isString() ? code.toString().toInt() : code.toInt(-1);
    if (number != 10000 || !reply.value("res").isObject()) {
        return;
    }
    const QJsonValue list = reply.value("res").toObject().value("list");
    if (list.isArray()) {
        m_materials = list.toArray();
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[Info] %1")
                   .arg(QStringLiteral("cc material list of %1 entries").arg(m_materials.size())));
    }
}

// Gives an empty string when the name object or the wanted language is missing. ShowMaterialList
// puts a substitute in its place for lecture materials.
QString CCSwitchMaterialWnd::NameOf(const QJsonObject& book)
{
    const QJsonObject names = book.value("book_name_info").toObject();
    const bool chinese =
        ConfigManager::GetInstance()->GetLang().compare(QLatin1String("cn"), Qt::CaseInsensitive) == 0;
    return names.value(chinese ? "course_name_cn" : "course_name_en").toString();
}

// The caller must make sure the id has no row yet: a second insert would replace the map entries
// while the first item stayed in the list.
void CCSwitchMaterialWnd::AddRow(quint64 id, int type, const QString& name, const QString& bookData)
{
    auto* row = new CCSwitchMaterialItem(m_list);
    row->setObjectName(QStringLiteral("cc_material_%1").arg(id));
    row->resize(380, kRowHeight);
    row->SetMaterialInfo(id, type, name);
    auto* item = new QListWidgetItem(m_list);
    // A list item does not take its height from the widget set on it, so the hint has to state the
    // row's size.
    item->setSizeHint(QSize(380, kRowHeight));
    // The list owns the row widget from here on and deletes it with the item.
    m_list->setItemWidget(item, row);
    connect(row, &CCSwitchMaterialItem::signalSwitchMaterial, this, &CCSwitchMaterialWnd::slotSwitchMaterial);
    m_rows.insert(id, item);
    m_bookData.insert(id, bookData);
    m_types.insert(id, type);
}

void CCSwitchMaterialWnd::ShowMaterialList(const QString& courseBookJson)
{
    if (m_list == nullptr) {
        return;
    }
    if (m_built) {
        m_list->show();
        return;
    }
    QJsonObject course;
    if (JsonHelper::ParseJson(courseBookJson.toUtf8(), course)) {
        const quint64 id = JsonHelper::IdOf(course.value("book_id"));
        AddRow(id, kCourseBook, NameOf(course), courseBookJson);
        CCSwitchMaterialItem* row = Row(id);
        // m_current is 0 until a material has been set, and the course's own book then counts as
        // the current one.
        if (m_current == 0 || m_current == id) {
            row->SetCurrentState();
        } else {
            row->SetNormalState();
        }
        m_current = id;
    }
    for (const QJsonValue& element : m_materials) {
        const QJsonObject book = element.toObject();
        const quint64 id = JsonHelper::IdOf(book.value("book_id"));
        // The course's own book and repeated ids appear once; an element
        // without an id names no book to switch to.
        if (id == 0 || m_rows.contains(id)) {
            continue;
        }
        const QString name = NameOf(book);
        // The element is written back to JSON so that a choice can hand on its full data, as the
        // course's own book does with the text it came in.
        AddRow(id, kLectureMaterial, name.isEmpty() ? QStringLiteral("Material") : name,
               QString::fromUtf8(QJsonDocument(book).toJson(QJsonDocument::Compact)));
    }
    m_built = true;
    AdjustListSize();
}

// A list holding just the course's own book offers nothing to switch to and is hidden; one lecture
// material alone is shown. Three rows give a height of 138. The count is tested first because
// first() must not be called on an empty map.
void CCSwitchMaterialWnd::AdjustListSize()
{
    const int count = m_rows.size();
    const bool onlyCourseBook = count == 1 && m_types.first() == kCourseBook;
    m_list->setVisible(count > 0 && !onlyCourseBook);
    m_list->setFixedSize(420, count * kRowHeight);
    adjustSize();
}

CCSwitchMaterialItem* CCSwitchMaterialWnd::Row(quint64 id) const
{
    QListWidgetItem* item = m_rows.value(id);
    return item != nullptr ? qobject_cast<CCSwitchMaterialItem*>(m_list->itemWidget(item)) : nullptr;
}

// Walks the list widget, not m_rows, so the rows come in display order; the map would give them
// sorted by id.
QList<CCSwitchMaterialItem*> CCSwitchMaterialWnd::Rows() const
{
    QList<CCSwitchMaterialItem*> rows;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* row = qobject_cast<CCSwitchMaterialItem*>(m_list->itemWidget(m_list->item(i)))) {
            rows << row;
        }
    }
    return rows;
}

// The first value emitted is the material's type, 1 for the course's own book or 0 for a lecture
// material, and the second is its JSON. The window hides even if the id is unknown, and the
// current mark is left alone.
void CCSwitchMaterialWnd::slotSwitchMaterial(qulonglong id)
{
    if (m_types.contains(id) && m_bookData.contains(id)) {
        emit signalSwitchMaterial(static_cast<qulonglong>(m_types.value(id)), m_bookData.value(id));
    }
    hide();
}

// An id without a row is still remembered as current. The early return matters: for the same id
// the steps below would mark the row current and then set it back to normal.
void CCSwitchMaterialWnd::SetCurrentMaterial(quint64 id)
{
    if (id == m_current) {
        return;
    }
    if (m_rows.contains(id)) {
        CCSwitchMaterialItem* row = Row(id);
        if (row == nullptr) {
            return;
        }
        row->SetCurrentState();
    }
    if (m_rows.contains(m_current)) {
        CCSwitchMaterialItem* row = Row(m_current);
        if (row == nullptr) {
            return;
        }
        row->SetNormalState();
    }
    m_current = id;
}

void CCSwitchMaterialWnd::mousePressEvent(QMouseEvent* event)
{
    activateWindow();
    QWidget::mousePressEvent(event);
}

void CCSwitchMaterialWnd::paintEvent(QPaintEvent*)
{
    // A white bubble whose pointer on the top edge points up at the button.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel centres the one-pixel outline on whole pixels and keeps it inside the widget.
    // At a height of 200 the body runs from 12.5 to 199.5.
    const QRectF body(0.5, kPointerHeight + 0.5, width() - 1.0, height() - kPointerHeight - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, 12, 12);
    QPainterPath pointer;
    // The base lies one pixel inside the body so that the two shapes overlap; united then merges
    // them into one outline with no line across the pointer's foot.
    pointer.moveTo(kPointerX, body.top() + 1);
    pointer.lineTo(kPointerX + kPointerWidth / 2.0, 0.5);
    pointer.lineTo(kPointerX + kPointerWidth, body.top() + 1);
    pointer.closeSubpath();
    path = path.united(pointer);
    painter.setPen(QPen(QColor(255, 172, 0), 1));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
}
