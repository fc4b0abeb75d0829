/*
 * Offers a two-column panel of assist options, groups on the left and their entries on the right,
 * and asks for a video when one is chosen. Option groups arrive through a RoomBridge signal, are
 * gathered by the model and passed through the view to the window; the caption button stays hidden
 * and disabled until a group with options arrives. A click on an entry goes from the window to the
 * view, which logs it and hands a JSON request to the model, and the model sends it back out
 * through RoomBridge. The two columns follow each other by comparing group names. Time filters,
 * all reading the same clock, drop events that come too close together.
 */
#include "room_ui/TokoAssist.h"

#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/RoomBridge.h"
#include "utils/FileNames.h"
#include "widgets/ImageColorButton.h"
#include "widgets/ScaledImageWidget.h"

#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Head and body split the height: 23 pixels for the head leave 322 for the body.
constexpr int kWidth = 462;
constexpr int kHeight = 345;
constexpr int kHeadHeight = 23;
// Both filters drop an event when the elapsed time is equal to or below the limit. The first is
// kept per window, the second is shared by all views.
constexpr qint64 kClickFilterMs = 50;
constexpr qint64 kChoiceFilterMs = 200;
constexpr int kChoiceEvent = 50;
constexpr int kVideoPresent = 2;
constexpr int kVideoAbsent = 3;
constexpr int kChoiceModule = 1;
constexpr int kPlayOpen = 5;

const char kPictures[] = ":/tokoassist/res/image/tokoassist/";

QString Picture(const char* name)
{
    return QString::fromLatin1(kPictures) + QLatin1String(name);
}

// An empty function means the real time is used; NowMs checks this on each call. The static lives
// inside the function, so it is built on first use, whatever the order of static initialization.
std::function<qint64()>& Clock()
{
    static std::function<qint64()> clock;
    return clock;
}

// One stamp for every view of the process.
qint64& ChoiceStamp()
{
    static qint64 stamp = 0;
    return stamp;
}

const char kScrollBars[] =
    "QScrollBar:vertical{width:8px;background:transparent;margin:0px;border:none;}"
    "QScrollBar::handle:vertical{background:rgba(0,0,0,64);border-radius:4px;min-height:20px;}"
    "QScrollBar::handle:vertical:hover{background:rgba(0,0,0,128);}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";

} // namespace

namespace tokoassist {

// Gives the lower-case md5 plus ".mp4", so "ABC..." and "abc..." lead to the same file. A value
// that IsQZPVideoMd5 rejects gives an empty name, which callers must treat as no file.
QString LocalVideoName(const toko_assist_command_s& option)
{
    return IsQZPVideoMd5(option.video_md5) ? option.video_md5.toLower() + QStringLiteral(".mp4") : QString();
}

qint64 NowMs()
{
    return Clock() ? Clock()() : QDateTime::currentMSecsSinceEpoch();
}

// Passing an empty function brings the real clock back.
void SetClockForTests(std::function<qint64()> clock)
{
    Clock() = std::move(clock);
}

} // namespace tokoassist

// ---------------------------------------------------------------- window

TokoAssistOptionWnd::TokoAssistOptionWnd(bool english, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window | Qt::FramelessWindowHint), m_english(english)
{
    setObjectName(QStringLiteral("TokoAssistOptionWnd"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);
    // The window itself takes the focus while both lists refuse it, so losing focus arrives in
    // focusOutEvent here and not in a list.
    setFocusPolicy(Qt::StrongFocus);
    m_head = new ScaledImageWidget(Picture("bk_head.png"), 25, 25, 25, 25, this);
    m_head->setGeometry(0, 0, kWidth, kHeadHeight);
    m_body = new ScaledImageWidget(Picture("bk_body.png"), 25, 25, 25, 25, this);
    m_body->setGeometry(0, kHeadHeight, kWidth, kHeight - kHeadHeight);
    m_group = new ScaledImageWidget(Picture("cmd_group_bk.png"), 25, 25, 25, 25, m_body);
    m_group->setGeometry(6, 0, 136, 310);

    m_classifyList = new QListWidget(m_group);
    m_classifyList->setObjectName(QStringLiteral("toko_assist_classifies"));
    m_classifyList->setGeometry(0, 36, 136, 260);
    m_classifyList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_classifyList->setFocusPolicy(Qt::NoFocus);
    m_classifyList->setStyleSheet(
        QStringLiteral("QListWidget{border:none;background:transparent;}"
                       "QListWidget::item:hover{background:rgb(248,248,248);color:rgb(255,172,0);}"
                       "QListWidget::item:selected{background:rgb(255,172,0);color:white;}") +
        QLatin1String(kScrollBars));

    m_optionContainer = new QWidget(m_body);
    const int groupWidth = m_group->width();
    // With a group column of 136 the container starts at x 159 and is 280 wide (462 - 136 - 46),
    // which leaves 23 pixels free on each side. Its height is 310 - 40 = 270.
    m_optionContainer->setGeometry(groupWidth + 23, 20, m_body->width() - groupWidth - 46,
                                   m_group->height() - 40);
    auto* layout = new QVBoxLayout(m_optionContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_optionList = new QListWidget(m_optionContainer);
    m_optionList->setObjectName(QStringLiteral("toko_assist_options"));
    m_optionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_optionList->setAlternatingRowColors(false);
    m_optionList->setFocusPolicy(Qt::NoFocus);
    // Scrolling by pixel lets a row be partly visible at the top, which is why OnOptionScrolled
    // probes a point and not a row number.
    m_optionList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_optionList->verticalScrollBar()->setSingleStep(1);
    m_optionList->setStyleSheet(
        QStringLiteral("QListWidget{border:none;}"
                       "QListWidget::item:hover{background:white;}"
                       "QListWidget::item:selected{background:white;color:rgb(255,172,0);}") +
        QLatin1String(kScrollBars));
    layout->addWidget(m_optionList);

    connect(m_optionList, &QListWidget::itemClicked, this, &TokoAssistOptionWnd::OnOptionClicked);
    connect(m_classifyList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { OnClassifyChanged(current); });
    connect(m_optionList->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TokoAssistOptionWnd::OnOptionScrolled);
    hide();
}

// Returns true if at least one group had options, which is what allows the view to enable its
// button.
bool TokoAssistOptionWnd::UpdateWnd(const QList<toko_assist_classify_s>& list)
{
    bool any = false;
    for (const toko_assist_classify_s& classify : list) {
        // Groups without options get no row and no index. Positions refer to m_classifies, not to
        // the incoming list: in a first list of three groups whose second is empty, the third is
        // stored at index 1.
        if (classify.options.isEmpty()) {
            continue;
        }
        any = true;
        m_classifies.append(classify);
        const int classifyPos = m_classifies.size() - 1;
        const QString text = m_english ? classify.name_en : classify.name_cn;
        auto* entry = new QListWidgetItem(text, m_classifyList);
        entry->setSizeHint(QSize(130, 40));
        entry->setForeground(Qt::black);
        entry->setBackground(QColor(248, 248, 248));
        // The heading row carries the group name as its text, and the option rows below carry
        // none. The scroll and group handlers tell the rows apart by this. A heading has no entry
        // in m_positions, so clicking it selects nothing.
        auto* head = new QListWidgetItem(text, m_optionList);
        head->setSizeHint(QSize(282, 44));
        head->setForeground(QColor(255, 172, 0));
        for (int j = 0; j < classify.options.size(); ++j) {
            const toko_assist_command_s& option = classify.options[j];
            auto* item = new QListWidgetItem(m_optionList);
            item->setSizeHint(QSize(282, 48));
            item->setBackground(Qt::white);
            // Made without a parent because setItemWidget below hands it to the list, which then
            // owns it together with its icon and name labels.
            auto* frame = new ScaledImageWidget(Picture("cmd_item_bk.png"), 25, 0, 25, 0);
            frame->setFixedHeight(40);
            frame->setCursor(Qt::PointingHandCursor);
            auto* icon = new QLabel(frame);
            icon->setGeometry(12, 4, 32, 32);
            icon->setScaledContents(true);
            icon->setPixmap(QPixmap(Picture("icon_default.png")));
            icon->setCursor(Qt::PointingHandCursor);
            auto* name = new QLabel(m_english ? option.name_en : option.name_cn, frame);
            name->setObjectName(QStringLiteral("tokoOptionName"));
            // Names come from data, so plain text keeps any markup in them from being rendered.
            name->setTextFormat(Qt::PlainText);
            name->setGeometry(52, 4, 218, 32);
            m_optionList->setItemWidget(item, frame);
            // The default picture stays until UpdateOptionsIcon finds the real file and takes the
            // row out of this map.
            m_pendingIcons.insert(item, icon);
            m_positions.insert(item, qMakePair(classifyPos, j));
        }
    }
    return any;
}

// Icons are looked up again at each opening, so files that reached the download folder since the
// last one appear now.
void TokoAssistOptionWnd::ShowWnd(int x, int y)
{
    SetWndPos(x, y);
    UpdateOptionsIcon();
    show();
}

void TokoAssistOptionWnd::SetWndPos(int x, int y)
{
    // Centers the window on x and leaves a gap of 10 below y. An anchor of (1000, 200) puts the
    // top left corner at (769, 210).
    move(x - kWidth / 2, y + 10);
    setFocus(Qt::ActiveWindowFocusReason);
}

// An unknown id leaves the name empty, and with equal ids the first group wins.
void TokoAssistOptionWnd::GetClassifyEnName(const QString& classifyId, QString& name) const
{
    name.clear();
    for (const toko_assist_classify_s& classify : m_classifies) {
        if (classify.id == classifyId) {
            name = classify.name_en;
            return;
        }
    }
}

// Only rows still in m_pendingIcons are tried, so a loaded icon is not read from disk again. Once
// the map is empty the call costs nothing.
void TokoAssistOptionWnd::UpdateOptionsIcon()
{
    if (m_pendingIcons.isEmpty()) {
        return;
    }
    for (int row = 0; row < m_optionList->count(); ++row) {
        QListWidgetItem* item = m_optionList->item(row);
        if (!m_pendingIcons.contains(item) || !m_positions.contains(item)) {
            continue;
        }
        const QPair<int, int> pos = m_positions.value(item);
        if (pos.first >= m_classifies.size() || pos.second >= m_classifies[pos.first].options.size()) {
            return;
        }
        const QString folder = QZPDownloadFolder();
        // Without a download folder no row can succeed, so the whole pass ends and the rows stay
        // pending for the next opening.
        if (folder.isEmpty()) {
            return;
        }
        const QString name = PlainFileNameOf(m_classifies[pos.first].options[pos.second].icon);
        if (name.isEmpty()) {
            continue;
        }
        const QString path = folder + QLatin1Char('/') + name;
        // A missing file is no error: the row keeps its default picture and remains pending.
        if (QFileInfo::exists(path)) {
            m_pendingIcons.value(item)->setPixmap(QPixmap(path));
            m_pendingIcons.remove(item);
        }
    }
}

QPoint TokoAssistOptionWnd::CursorInWindow() const
{
    // m_cursor, when set, replaces the real pointer and must give window coordinates, as
    // mapFromGlobal does.
    return m_cursor ? m_cursor() : mapFromGlobal(QCursor::pos());
}

// Decides by pointer position whether the panel should stay. Over the group column or the option
// area it takes the focus back; anywhere else, including the head, it hides.
void TokoAssistOptionWnd::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    const QPoint cursor = CursorInWindow();
    const auto inside = [&](const QWidget* widget) {
        // The areas are children of m_body, so they are mapped to window coordinates first. The
        // comparisons are strict, which leaves out the border pixels: the group column at (6, 23),
        // sized 136 by 310, accepts x 7 to 140 and y 24 to 331.
        const QRect area(widget->mapTo(this, QPoint(0, 0)), widget->size());
        return cursor.x() > area.left() && cursor.x() < area.right() && cursor.y() > area.top() &&
               cursor.y() < area.bottom();
    };
    if (inside(m_group) || inside(m_optionContainer)) {
        setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    hide();
}

void TokoAssistOptionWnd::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}

void TokoAssistOptionWnd::OnOptionClicked(QListWidgetItem* item)
{
    const qint64 now = tokoassist::NowMs();
    // The stamp is shared with OnClassifyChanged, so a click right after a group change is dropped
    // too. After an event at 1000, a click at 1050 is ignored and one at 1051 is taken.
    if (now - m_stampMs <= kClickFilterMs) {
        return;
    }
    // Set before the lookup, so a click on a heading also starts a new interval.
    m_stampMs = now;
    if (!m_positions.contains(item)) {
        return;
    }
    const QPair<int, int> pos = m_positions.value(item);
    if (pos.first >= m_classifies.size() || pos.second >= m_classifies[pos.first].options.size()) {
        return;
    }
    const toko_assist_classify_s& classify = m_classifies[pos.first];
    emit signalSelectOption(classify.id, classify.options[pos.second]);
    hide();
}

void TokoAssistOptionWnd::OnClassifyChanged(QListWidgetItem* current)
{
    // currentItemChanged passes null when the list has no current item left.
    if (current == nullptr) {
        return;
    }
    const qint64 now = tokoassist::NowMs();
    if (now - m_stampMs <= kClickFilterMs) {
        return;
    }
    m_stampMs = now;
    for (int row = 0; row < m_optionList->count(); ++row) {
        const QString text = m_optionList->item(row)->text();
        if (!text.isEmpty() && text == current->text()) {
            m_suppressSync = true;
            return;
        }
    }
}

void TokoAssistOptionWnd::OnOptionScrolled(int)
{
    // Takes the row 10 pixels below the top edge, so a row of which only the last few pixels still
    // show does not count as the top one.
    QListWidgetItem* item = m_optionList->itemAt(0, 10);
    if (item == nullptr) {
        return;
    }
    QString name = item->text();
    // An option row has no text, so its group is found through m_positions and named in the
    // language used for the headings.
    if (name.isEmpty() && m_positions.contains(item)) {
        const int pos = m_positions.value(item).first;
        if (pos < m_classifies.size()) {
            name = m_english ? m_classifies[pos].name_en : m_classifies[pos].name_cn;
        }
    }
    if (name.isEmpty()) {
        return;
    }
    for (int row = 0; row < m_classifyList->count(); ++row) {
        QListWidgetItem* entry = m_classifyList->item(row);
        if (entry->text() != name) {
            continue;
        }
        if (m_suppressSync) {
            m_suppressSync = false;
            return;
        }
        // Without the blocker, setCurrentItem would call OnClassifyChanged, which would restart
        // the click filter and could set m_suppressSync, so that a later scroll would be skipped.
        const QSignalBlocker blocker(m_classifyList);
        m_classifyList->setCurrentItem(entry);
        entry->setSelected(true);
        m_classifyList->scrollToItem(entry, QAbstractItemView::PositionAtTop);
        return;
    }
}

// ---------------------------------------------------------------- model

ModelTokoAssist::ModelTokoAssist(const RoomContext* context) : RoomModelDelegate(context) {}

ModelTokoAssist::~ModelTokoAssist() = default;

void ModelTokoAssist::InitModel()
{
    // The signal carries a bare pointer. A direct connection reads the list before the emit
    // returns, while the emitter still holds it; a queued one could read it after it is gone.
    connect(RoomBridge::GetInstance(), &RoomBridge::signalUpdateTokoAssistData, this,
            &ModelTokoAssist::UpdateSourceData, Qt::DirectConnection);
    connect(this, &ModelTokoAssist::signalSetPlayVideoInfo, RoomBridge::GetInstance(),
            &RoomBridge::signalSetPlayVideoInfo);
}

void ModelTokoAssist::UpdateSourceData(const void* list)
{
    if (list != nullptr) {
        // The cast cannot check the type, so the emitter must pass a QList of
        // toko_assist_classify_s. The groups are copied into m_list, and the pointer is not kept.
        m_list.append(*static_cast<const QList<toko_assist_classify_s>*>(list));
    }
    if (auto* view = dynamic_cast<ViewTokoAssist*>(GetRoomView().get())) {
        view->UpdateWnd(m_list);
    }
}

void ModelTokoAssist::OnPlayVideo(int kind, QString json)
{
    emit signalSetPlayVideoInfo(kind, json);
}

// ---------------------------------------------------------------- view

ViewTokoAssist::ViewTokoAssist(const RoomContext* context) : RoomViewDelegate(context) {}

ViewTokoAssist::~ViewTokoAssist()
{
    // The window is created without a parent, so nothing else would free it along with the view.
    delete m_window.data();
}

void ViewTokoAssist::InitView()
{
    CreateCaptionTokoAssist();
    CreateAssistWnd();
}

void ViewTokoAssist::CreateCaptionTokoAssist()
{
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_right_widget_container_toko_assist"));
    if (container == nullptr) {
        return;
    }
    m_container = container;
    // The place starts at 30 by 28, disabled and with a tooltip giving the reason. UpdateWnd
    // widens it to the button's 72 once there is something to offer.
    container->setFixedSize(30, 28);
    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    // A new layout is made only when the container has none. With a layout of another type the
    // pointer stays null, and the button is a child that no layout manages.
    if (layout == nullptr && container->layout() == nullptr) {
        layout = new QHBoxLayout(container);
    }
    m_button = new ImageColorButton(container);
    m_button->setObjectName(QStringLiteral("btnTokoAssist"));
    m_button->setFixedSize(72, 28);
    m_button->setFlat(true);
    // The picture holds four 72-pixel tiles in a row, at x 0, 72, 144 and 216.
    m_button->SetButtomImage(Picture("assist_button.png"), QRectF(0, 0, 72, 28), true, QRectF(72, 0, 72, 28),
                             true, QRectF(144, 0, 72, 28), true, QRectF(216, 0, 72, 28));
    m_button->setText(QStringLiteral("Assist"));
    m_button->SetTextColor(Qt::AlignCenter, QColor(199, 105, 0), false, QColor(), false, QColor(), false,
                           QColor());
    if (layout != nullptr) {
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_button);
    }
    connect(m_button, &QPushButton::clicked, this, &ViewTokoAssist::OnClickedTokoAssistBtn);
    m_button->hide();
    container->setEnabled(false);
    container->setToolTip(QStringLiteral("Current course is not supported."));
}

void ViewTokoAssist::CreateAssistWnd()
{
    m_window = new TokoAssistOptionWnd(ConfigManager::GetInstance()->IsEnglishLang());
    connect(m_window, &TokoAssistOptionWnd::signalSelectOption, this, &ViewTokoAssist::OnSelectOption);
}

void ViewTokoAssist::UpdateWnd(const QList<toko_assist_classify_s>& list)
{
    // The order matters: the window is filled even if the container was not found, and a list
    // without usable groups leaves the button as it was.
    if (!m_window || !m_window->UpdateWnd(list) || !m_container) {
        return;
    }
    m_container->setEnabled(true);
    m_container->setToolTip(QString());
    // A button kept hidden could never open the panel it was enabled for.
    m_container->setFixedSize(72, 28);
    if (m_button) {
        m_button->show();
    }
}

void ViewTokoAssist::OnClickedTokoAssistBtn()
{
    if (!m_window || !m_button) {
        return;
    }
    // For a 72 by 28 button the anchor is (35, 27) in its own coordinates; ShowWnd then centers
    // the panel under that point.
    const QRect button = m_button->rect();
    const QPoint anchor = m_button->mapToGlobal(QPoint(button.center().x(), button.bottom()));
    m_window->ShowWnd(anchor.x(), anchor.y());
}

// Uses the English names whatever language the panel shows, so records compare across languages.
// The group name is empty if the window is gone or the id is unknown.
QString ViewTokoAssist::ChoiceRecord(const toko_assist_command_s& option) const
{
    QString groupName;
    if (m_window) {
        m_window->GetClassifyEnName(option.classify_id, groupName);
    }
    QJsonObject record;
    record.insert(QStringLiteral("group_id"), option.classify_id);
    record.insert(QStringLiteral("group_name_en"), groupName);
    record.insert(QStringLiteral("content_id"), option.id);
    record.insert(QStringLiteral("content_name_en"), option.name_en);
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

QString ViewTokoAssist::PlayRequest(const toko_assist_command_s& option)
{
    QJsonObject message;
    // The md5 is sent as an array with one element, not as a plain string, and in the letter case
    // it came in.
    message.insert(QStringLiteral("md5"), QJsonArray{option.video_md5});
    message.insert(QStringLiteral("left"), option.position_x);
    message.insert(QStringLiteral("top"), option.position_y);
    message.insert(QStringLiteral("width"), option.win_width);
    message.insert(QStringLiteral("height"), option.win_height);
    QJsonObject request;
    request.insert(QStringLiteral("video_status"), QStringLiteral("open"));
    request.insert(QStringLiteral("video_msg"), message);
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

void ViewTokoAssist::ResetChoiceStampForTests()
{
    // With the stamp at 0 a choice passes only when the clock reads above 200, which a test clock
    // has to respect.
    ChoiceStamp() = 0;
}

void ViewTokoAssist::OnSelectOption(const QString&, const toko_assist_command_s& option)
{
    const qint64 now = tokoassist::NowMs();
    // The stamp is shared across the process, so two views that report choices within 200 ms
    // produce one record and one request.
    if (now - ChoiceStamp() <= kChoiceFilterMs) {
        return;
    }
    ChoiceStamp() = now;
    const QString record = ChoiceRecord(option);
    // The player finds the video under the name the download gave it.
    const QString folder = QZPDownloadFolder();
    const QString name = tokoassist::LocalVideoName(option);
    // The empty name is tested first; otherwise the path would be the folder itself, which may
    // exist and would count as a present video.
    const bool present = !name.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + name);
    InsertLog(static_cast<CourseDataLogEvent>(kChoiceEvent),
              static_cast<CourseDataLogAction>(present ? kVideoPresent : kVideoAbsent), GetCurrentUserUID(),
              static_cast<CourseDataLogModule>(kChoiceModule), static_cast<CourseDataLogStatus>(0), record);
    QZ_LOG(LogLevel::Info, QStringLiteral("assist choice %1 present:%2").arg(record).arg(present));
    // The request is sent whether or not the file is present; presence changes only the logged
    // action and the log line.
    if (auto* model = dynamic_cast<ModelTokoAssist*>(GetRoomModel())) {
        model->OnPlayVideo(kPlayOpen, PlayRequest(option));
    }
}
