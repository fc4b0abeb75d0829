#include "QtWBWidget.h"

#include "QZWhiteBoardBase.h"
#include "WBBookFiles.h"
#include "WBHelpers.h"
#include "WBRoles.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "svc/SVCManager.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/PictureCheck.h"
#include "widgets/PlayWhileShown.h"
#include "widgets/ProgramCatalogue.h"
#include "widgets/Toast.h"

#include "json/JsonHelper.h"
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayoutItem>
#include <QMimeData>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <vector>

using wbhelpers::ClassMgr;

namespace {
QtWBWidget::DesktopOpener& Opener()
{
    static QtWBWidget::DesktopOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

constexpr int kCopyTipMs = 5000;
constexpr int kDropTipMs = 2000;
constexpr int kWaitConfirmMs = 15000;

// User-defined data keys of the book change.
constexpr quint8 kKeyStuPdfChanged = 80;
constexpr quint8 kKeyTeaPdfChanged = 81;
constexpr quint8 kKeyH5ChangeRequest = 124;
constexpr quint8 kKeyH5ChangeConfirm = 125;

// What the frame reads at its own sink: the web book's change by user data
// and the PDF book's change request.
const classrules::SinkHandler kH5ChangeRequest(classrules::ClassData::UserData, "124");
const classrules::SinkHandler kH5ChangeConfirm(classrules::ClassData::UserData, "125");
const classrules::SinkHandler kBookChangeRequest(classrules::ClassData::Message,
                                                 classrules::kBookChangeRequestMessage);
const classrules::SinkHandler kBookChangeConfirm(classrules::ClassData::Message,
                                                 classrules::kBookChangeConfirmMessage);

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The frame and its panels are on white, which each widget that shows it
// paints itself: no palette or sheet is set on them (a sheet of the frame's
// own gives each of its widgets a style-sheet cascade to work out at
// construction and at polish; a palette set on each is a change to
// propagate, and the rooms' style gives one back at polish).
const QColor kWhite(255, 255, 255);

// The roles a white background gives what a style draws: a frame's line, a
// button's face when held down.
QPalette OnWhite(QPalette palette)
{
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, kWhite);
    }
    return palette;
}

// Measures of the board's own texts, kept for the program: each room's
// board lays the same texts out in the same fonts at every open, and a
// text's layout is much of what its first show costs. A measure is found
// again only for everything it depends on (the text, the font, the screen's
// resolution and the widget's own figures); the program's fonts changing,
// or another application object, forgets them all. GUI thread only.
class KeptMeasures
{
public:
    struct Key
    {
        QString text;
        QFont font;
        int dpiX = 0;
        int dpiY = 0;
        // The widget's own figures the measure reads (its margins, its
        // text's flags, the width asked for).
        std::vector<int> figures;
        bool operator==(const Key& other) const
        {
            return dpiX == other.dpiX && dpiY == other.dpiY && figures == other.figures &&
                   text == other.text && font == other.font;
        }
    };

    static Key KeyOf(const QWidget* widget, const QString& text, std::vector<int> figures)
    {
        return Key{text, widget->font(), widget->logicalDpiX(), widget->logicalDpiY(), std::move(figures)};
    }

    // The kept measure of key, else measure() kept under it.
    template <typename Measure> static QSize Find(const Key& key, Measure measure)
    {
        KeptMeasures& kept = Instance();
        kept.ForgetIfStale();
        for (const auto& entry : kept.m_entries) {
            if (entry.first == key) {
                return entry.second;
            }
        }
        const QSize size = measure();
        if (kept.m_entries.size() >= kKept) {
            kept.m_entries.erase(kept.m_entries.begin());
        }
        kept.m_entries.emplace_back(key, size);
        return size;
    }

private:
    // A board's few texts at the few widths its layouts try, for the rooms'
    // one or two fonts.
    static constexpr size_t kKept = 32;

    static KeptMeasures& Instance()
    {
        static KeptMeasures kept;
        return kept;
    }

    void ForgetIfStale()
    {
        if (m_application == qGuiApp && m_application != nullptr) {
            return;
        }
        m_entries.clear();
        m_application = qGuiApp;
        if (qGuiApp != nullptr) {
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                             [] { Instance().m_entries.clear(); });
        }
    }

    QPointer<QGuiApplication> m_application;
    std::vector<std::pair<Key, QSize>> m_entries;
};

// A widget of the frame that covers its whole rectangle with white: what
// lies under it is not painted first.
template <class Base> class Covering : public Base
{
public:
    explicit Covering(QWidget* parent) : Base(parent) { this->setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(this->rect(), kWhite);
        painter.end();
        Base::paintEvent(event);
    }
};

// The status panel: white, with its styled line drawn as on white.
class StatusFrame final : public QFrame
{
public:
    explicit StatusFrame(QWidget* parent) : QFrame(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kWhite);
        QStyleOptionFrame option;
        initStyleOption(&option);
        option.palette = OnWhite(option.palette);
        const QRect line = option.rect;
        QColor colour;
        if (line.width() > 2 && line.height() > 2 && devicePixelRatioF() == 1.0 &&
            PlainLine(option, &colour)) {
            painter.fillRect(line.left(), line.top(), line.width(), 1, colour);
            painter.fillRect(line.left(), line.bottom(), line.width(), 1, colour);
            painter.fillRect(line.left(), line.top() + 1, 1, line.height() - 2, colour);
            painter.fillRect(line.right(), line.top() + 1, 1, line.height() - 2, colour);
            return;
        }
        style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
    }

private:
    // Whether the style draws this frame as a ring of one opaque colour, one
    // pixel wide, around an untouched inside (the plain styles' panel line),
    // tried on a small frame: drawn by the style at the panel's size, that
    // line is a rectangle stroked along the whole board, where four filled
    // lines of its colour are the same pixels for little of the work.
    bool PlainLine(const QStyleOptionFrame& option, QColor* colour) const
    {
        QStyleOptionFrame small = option;
        small.rect = QRect(0, 0, 9, 7);
        QImage probe(small.rect.size(), QImage::Format_ARGB32_Premultiplied);
        probe.fill(Qt::transparent);
        QPainter painter(&probe);
        style()->drawControl(QStyle::CE_ShapedFrame, &small, &painter, this);
        painter.end();
        const QRgb ring = probe.pixel(0, 0);
        if (qAlpha(ring) != 255) {
            return false;
        }
        for (int y = 0; y < probe.height(); ++y) {
            for (int x = 0; x < probe.width(); ++x) {
                const bool onRing = x == 0 || y == 0 || x == probe.width() - 1 || y == probe.height() - 1;
                if (probe.pixel(x, y) != (onRing ? ring : 0u)) {
                    return false;
                }
            }
        }
        *colour = QColor::fromRgba(ring);
        return true;
    }
};

// The loading panel draws its movie itself, at the place its layout keeps
// for it, where a label of the movie's size stood: one widget fewer to make,
// polish and lay out in every room's open.
class LoadingFrame final : public QFrame
{
public:
    explicit LoadingFrame(QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("frame_loading"));
    }

    // The movie's place, for the panel's layout (which owns it): its size,
    // centred in the row it is given, spaced as a widget is.
    QLayoutItem* Place() { return m_place; }
    void SetMovie(LoopWhileShown* movie)
    {
        m_movie = movie;
        connect(movie, &LoopWhileShown::FrameChanged, this, [this]() { update(MovieRect()); });
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        const QPixmap frame = m_movie != nullptr ? m_movie->Frame() : QPixmap();
        if (frame.isNull()) {
            return;
        }
        const QRect place = MovieRect();
        QPainter painter(this);
        painter.setClipRect(place);
        style()->drawItemPixmap(&painter, place, Qt::AlignLeft | Qt::AlignVCenter, frame);
    }

private:
    static constexpr int kMovieWidth = 55;
    static constexpr int kMovieHeight = 13;

    class MoviePlace final : public QSpacerItem
    {
    public:
        MoviePlace() : QSpacerItem(kMovieWidth, kMovieHeight, QSizePolicy::Minimum, QSizePolicy::Minimum) {}
        bool isEmpty() const override { return false; }
    };

    // Centred in its place as a layout centres a widget of that size.
    QRect MovieRect() const
    {
        const QRect place = m_place->geometry();
        return QRect(place.x() + (place.width() - kMovieWidth) / 2,
                     place.y() + (place.height() - kMovieHeight) / 2, kMovieWidth, kMovieHeight);
    }

    MoviePlace* m_place = new MoviePlace();
    LoopWhileShown* m_movie = nullptr;
};

QFrame* MakeFrame(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

// A button on the frame's white (drawn as on white when held down). Where
// it is of one size, its layouts bind it to that size, so its text is not
// measured for a hint they would not use.
class BoardButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override
    {
        return minimumSize() == maximumSize() ? minimumSize() : QPushButton::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        return minimumSize() == maximumSize() ? minimumSize() : QPushButton::minimumSizeHint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.palette = OnWhite(option.palette);
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

// A place a layout keeps for what its panel draws there: spaced and sized
// as a label of that size would be, and the panel repainted when it moves.
class DrawnPlace : public QLayoutItem
{
public:
    explicit DrawnPlace(QWidget* owner) : m_owner(owner) {}
    QSize minimumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    void setGeometry(const QRect& rect) override
    {
        if (rect != m_rect) {
            m_owner->update(m_rect);
            m_rect = rect;
            m_owner->update(m_rect);
        }
    }
    QRect geometry() const override { return m_rect; }

protected:
    QWidget* m_owner;

private:
    QRect m_rect;
};

// A picture of a fixed size, centred in its place as a layout centres a
// label of that size.
class PicturePlace final : public DrawnPlace
{
public:
    PicturePlace(QWidget* owner, QSize size) : DrawnPlace(owner), m_size(size) {}
    QSize sizeHint() const override { return m_size; }
    QSize maximumSize() const override { return m_size; }
    QRect Drawn() const
    {
        const QRect place = geometry();
        const QSize size = place.size().boundedTo(m_size);
        return QRect(place.x() + (place.width() - size.width()) / 2,
                     place.y() + (place.height() - size.height()) / 2, size.width(), size.height());
    }

private:
    QSize m_size;
};

// One line of text in its owner's font, measured as a label measures it: no
// narrower than the text, wider where its row gives it more.
class TextPlace final : public DrawnPlace
{
public:
    TextPlace(QWidget* owner, QString text) : DrawnPlace(owner), m_text(std::move(text)) {}
    QSize sizeHint() const override
    {
        if (!m_hint.isValid()) {
            m_hint = KeptMeasures::Find(KeptMeasures::KeyOf(m_owner, m_text, {}), [this] {
                return m_owner->fontMetrics().boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, m_text).size();
            });
        }
        return m_hint;
    }
    QSize maximumSize() const override { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }
    void invalidate() override { m_hint = QSize(); }
    const QString& Text() const { return m_text; }

private:
    QString m_text;
    mutable QSize m_hint;
};

// The manual's panel: as wide as its picture where the board has room for
// it, narrower (down to what its texts need) where it has not. A fixed
// width would widen the room's window past a small screen when the board
// comes. Its title (a small picture and a line of text, each on a white of
// its own) is drawn by the panel at the places its layout keeps for them:
// two widgets fewer to make, polish and lay out in every room's open.
class ManualFrame : public QFrame
{
public:
    static constexpr int kWidth = 533;
    static constexpr int kHeight = 116;

    explicit ManualFrame(QWidget* parent)
        : QFrame(parent), m_picture(picturecheck::Load(QStringLiteral(":/images/Resources/wb_manual_bg.png")))
    {
        setObjectName(QStringLiteral("frame_manual"));
        setFixedHeight(kHeight);
        setMaximumWidth(kWidth);
    }
    // The title's places, for the panel's layout (which owns them).
    void SetTitle(const QString& picture, QSize size, const QString& text)
    {
        m_titlePicture = picturecheck::Load(picture);
        m_titlePicturePlace = new PicturePlace(this, size);
        m_titleTextPlace = new TextPlace(this, text);
    }
    QLayoutItem* TitlePicturePlace() const { return m_titlePicturePlace; }
    QLayoutItem* TitleTextPlace() const { return m_titleTextPlace; }
    QRect TitlePictureRect() const { return m_titlePicturePlace->Drawn(); }
    QRect TitleTextRect() const { return m_titleTextPlace->geometry(); }
    // Its height is fixed whatever its width, though its wrapped text's is
    // not: the layouts above it need not measure that text at each width
    // they try (every layout up to the room's would become one of height
    // for width). Its own layout still wraps the text at its final width.
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }
    // The wrapped text whose lines must all show: where the panel is too
    // narrow for them in its own height, it grows by what they lack.
    void FitText(QLabel* text)
    {
        m_text = text;
        // The text gets its width from this panel's layout, which places it
        // at a resize of the panel once laid out, and at its first show
        // only after the panel was given its size.
        m_text->installEventFilter(this);
    }

protected:
    // Its layout has placed the text by now (the layout sees the resize
    // first): grown, or back to its own height, only when that changes.
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        Fit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_text && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
            Fit();
        }
        return QFrame::eventFilter(watched, event);
    }
    // The title's text is measured again in the new font.
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange && m_titleTextPlace != nullptr && layout() != nullptr) {
            m_titleTextPlace->invalidate();
            layout()->invalidate();
        }
        QFrame::changeEvent(event);
    }
    void Fit()
    {
        if (m_text == nullptr) {
            return;
        }
        const int needed = height() - m_text->height() + m_text->heightForWidth(m_text->width());
        const int wanted = qMax(kHeight, needed);
        if (wanted != height()) {
            setFixedHeight(wanted);
        }
    }
    // Its picture centred, not repeated, over its white, as a sheet's
    // background image drew it; painted from the picture read once, not
    // loaded through a sheet at every board's polish. Its title over it, as
    // the labels that held it drew it.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter white(this);
        white.fillRect(rect(), kWhite);
        white.end();
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.drawPixmap(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_picture.size(), rect()).topLeft(),
            m_picture);
        if (m_titleTextPlace == nullptr) {
            return;
        }
        const QRect pictureRect = TitlePictureRect();
        const QRect textRect = TitleTextRect();
        painter.fillRect(pictureRect, kWhite);
        painter.fillRect(textRect, kWhite);
        QStyleOption option;
        option.initFrom(this);
        const QPixmap picture = isEnabled()
                                    ? m_titlePicture
                                    : style()->generatedIconPixmap(QIcon::Disabled, m_titlePicture, &option);
        style()->drawItemPixmap(&painter, pictureRect, Qt::AlignLeft | Qt::AlignVCenter, picture);
        style()->drawItemText(&painter, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight,
                              option.palette, isEnabled(), m_titleTextPlace->Text(), QPalette::WindowText);
    }

private:
    QPixmap m_picture;
    QLabel* m_text = nullptr;
    QPixmap m_titlePicture;
    PicturePlace* m_titlePicturePlace = nullptr;
    TextPlace* m_titleTextPlace = nullptr;
};

QPushButton* MakeButton(const char* name, const QString& text, QSize size, QWidget* parent)
{
    auto* button = new BoardButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setMinimumSize(size);
    button->setMaximumSize(size);
    return button;
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A label on the manual panel's picture, on a white of its own.
QLabel* MakeLabelOnPicture(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new Covering<QLabel>(parent);
    label->setText(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The manual's wrapped text, on a white of its own. Its layout places it by
// its height for the width it gets, and the panel's buttons' row, not its
// longest word, bounds how narrow it gets: the text's own size hints, which
// a label works out by laying its text out at several widths, are measured
// once at the full panel's width, and its heights for the widths it is
// given are kept until its font changes.
class ManualText final : public Covering<QLabel>
{
public:
    ManualText(const QString& text, QWidget* parent) : Covering<QLabel>(parent)
    {
        setText(text);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setWordWrap(true);
    }
    QSize sizeHint() const override
    {
        const int width = ManualFrame::kWidth - kTextLeft;
        return QSize(width, heightForWidth(width));
    }
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }
    int heightForWidth(int width) const override
    {
        if (m_heights.text != text() || m_heights.font != font()) {
            m_heights = {text(), font(), {}};
        }
        for (const auto& known : m_heights.known) {
            if (known.first == width) {
                return known.second;
            }
        }
        const QMargins margins = contentsMargins();
        const KeptMeasures::Key key = KeptMeasures::KeyOf(
            this, text(),
            {width, int(textFormat()), int(alignment()), wordWrap() ? 1 : 0, margin(), indent(), frameWidth(),
             margins.left(), margins.top(), margins.right(), margins.bottom()});
        const int height = KeptMeasures::Find(key, [this, width] {
                               return QSize(width, QLabel::heightForWidth(width));
                           }).height();
        if (m_heights.known.size() >= kKept) {
            m_heights.known.erase(m_heights.known.begin());
        }
        m_heights.known.emplace_back(width, height);
        return height;
    }

    // Where the manual's texts start across the panel.
    static constexpr int kTextLeft = 100;

private:
    static constexpr size_t kKept = 4;
    struct Heights
    {
        QString text;
        QFont font;
        std::vector<std::pair<int, int>> known;
    };
    mutable Heights m_heights;
};
} // namespace

QtWBWidget::QtWBWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_whiteboard"));
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->AddSink(this);
    }
    const QString lang = ConfigManager::GetInstance()->GetLang();
    QString code = lang;
    if (lang != QLatin1String("En") && lang != QLatin1String("Cn")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no whiteboard texts for language %1, English used").arg(lang));
        code = QStringLiteral("En");
    }
    // Installed once for the program: a board comes with every room.
    programcatalogue::Use(QStringLiteral("WhiteBoardQt"),
                          QStringLiteral(":/qm/Resources/lang/WhiteBoardQt_%1.qm").arg(code));
    BuildLayout();

    auto* loading = new LoopWhileShown(QStringLiteral(":/images/Resources/loading.gif"), frame_loading);
    loading->setObjectName(QStringLiteral("loading_movie"));
    static_cast<LoadingFrame*>(frame_loading)->SetMovie(loading);

    setAcceptDrops(true);
    // It paints its whole rectangle white: the room under it
    // is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QtWBWidget::~QtWBWidget()
{
    if (IClassMgr* mgr = ClassMgr()) {
        mgr->RemoveSink(this);
    }
    m_spCourse = nullptr;
}

void QtWBWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), kWhite);
}

void QtWBWidget::BuildLayout()
{
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);

    // The status column's panel stands in the frame itself, where a
    // container of its size held it: one widget and layout fewer.
    frame_status = new StatusFrame(this);
    frame_status->setObjectName(QStringLiteral("frame_status"));
    frame_status->setFrameShape(QFrame::StyledPanel);
    frame_status->setFrameShadow(QFrame::Raised);
    top->addWidget(frame_status);
    auto* statusRow = new QHBoxLayout(frame_status);
    statusRow->setSpacing(0);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addStretch();
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout_4"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    statusRow->addLayout(column);
    statusRow->addStretch();

    auto* loadingFrame = new LoadingFrame(frame_status);
    frame_loading = loadingFrame;
    // Shown while still empty, so that showing polishes and lays out nothing
    // before the whole frame is shown at its size.
    frame_loading->show();
    frame_loading->setFixedHeight(150);
    auto* loadingRows = new QVBoxLayout(frame_loading);
    loadingRows->setSpacing(6);
    loadingRows->setContentsMargins(11, 11, 11, 11);
    label_load_process = MakeLabel("label_load_process", QString(), frame_loading);
    label_load_process->setMinimumWidth(100);
    label_load_process->setAlignment(Qt::AlignCenter);
    button_cancel_download_pdf =
        MakeButton("button_cancel_download_pdf", tr("#TIP_CANCEL"), {102, 30}, frame_loading);
    loadingRows->addItem(loadingFrame->Place());
    loadingRows->addWidget(label_load_process, 0, Qt::AlignCenter);
    loadingRows->addWidget(button_cancel_download_pdf, 0, Qt::AlignCenter);
    connect(button_cancel_download_pdf, &QPushButton::clicked, this, &QtWBWidget::slotPdfDownloadCancel);

    auto* manual = new ManualFrame(frame_status);
    frame_manual = manual;
    frame_manual->show();
    auto* manualRow = new QHBoxLayout(frame_manual);
    manualRow->setSpacing(0);
    manualRow->setContentsMargins(ManualText::kTextLeft, 0, 0, 0);
    auto* manualColumn = new QVBoxLayout();
    manualColumn->setSpacing(15);
    manualColumn->setContentsMargins(0, 0, 0, 0);
    manualRow->addLayout(manualColumn);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    manual->SetTitle(QStringLiteral(":/images/Resources/tip_skill.png"), {20, 18}, tr("#TIP_WB_SKILL"));
    titleRow->addItem(manual->TitlePicturePlace());
    titleRow->addItem(manual->TitleTextPlace());
    manualColumn->addLayout(titleRow);
    label_3 = new ManualText(tr("#TIP_WB_MANUAL"), frame_manual);
    label_3->setObjectName(QStringLiteral("label_3"));
    manualColumn->addWidget(label_3);
    manual->FitText(label_3);
    auto* buttonsRow = new QHBoxLayout();
    buttonsRow->setSpacing(15);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    button_download = MakeButton("button_download", tr("#TIP_WB_MANUAL_DOWNLOAD"), {148, 30}, frame_manual);
    button_copylink = MakeButton("button_copylink", tr("#TIP_WB_MANUAL_COPY"), {148, 30}, frame_manual);
    buttons->addWidget(button_download);
    buttons->addWidget(button_copylink);
    buttonsRow->addLayout(buttons);
    // The copy tip goes after the buttons when first shown.
    buttonsRow->addStretch();
    m_copyRow = buttonsRow;
    manualColumn->addLayout(buttonsRow);
    connect(button_download, &QPushButton::clicked, this, &QtWBWidget::slotPdfManualDownload);
    connect(button_copylink, &QPushButton::clicked, this, &QtWBWidget::slotPdfManualCopyLink);

    column->addWidget(frame_loading);
    column->addWidget(frame_manual);
    m_statusColumn = column;
}

QRect QtWBWidget::ManualTitlePictureRect() const
{
    return static_cast<const ManualFrame*>(frame_manual)->TitlePictureRect();
}

QRect QtWBWidget::ManualTitleTextRect() const
{
    return static_cast<const ManualFrame*>(frame_manual)->TitleTextRect();
}

// Shown only for a while after the link is copied: made then, after the
// buttons, so that no room polishes it hidden.
QLabel* QtWBWidget::CopyTip()
{
    if (label_copy_tip == nullptr) {
        label_copy_tip = MakeLabelOnPicture("label_copy_tip", tr("#TIP_COPIED"), frame_manual);
        label_copy_tip->setAlignment(Qt::AlignCenter);
        label_copy_tip->hide();
        m_copyRow->insertWidget(1, label_copy_tip);
    }
    return label_copy_tip;
}

// The failure, web-book loading and crash frames are seldom shown: each is
// made when first shown (or its button first asked for), in its place in
// the column (loading, failed, web-book loading, manual, crash).
void QtWBWidget::PlaceStatusFrame(QFrame* frame)
{
    const QWidget* order[] = {frame_loading, frame_load_failed, frame_h5_loading, frame_manual,
                              crash_frame_loading};
    int index = 0;
    for (const QWidget* placed : order) {
        if (placed == frame) {
            break;
        }
        index += placed != nullptr ? 1 : 0;
    }
    m_statusColumn->insertWidget(index, frame);
    frame->hide();
}

QFrame* QtWBWidget::LoadFailedFrame()
{
    if (frame_load_failed != nullptr) {
        return frame_load_failed;
    }
    frame_load_failed = MakeFrame("frame_load_failed", frame_status);
    frame_load_failed->setFixedHeight(200);
    auto* failedRow = new QHBoxLayout(frame_load_failed);
    failedRow->setSpacing(6);
    failedRow->setContentsMargins(11, 11, 11, 11);
    auto* failedGrid = new QGridLayout();
    failedGrid->setSpacing(6);
    failedRow->addLayout(failedGrid);
    label_img = MakeLabel("label_img", QString(), frame_load_failed);
    label_img->setFixedSize(92, 76);
    label_img->setStyleSheet(QStringLiteral("background-image: url(:/images/Resources/download_error.png);"));
    label_load_failed = MakeLabel("label_load_failed", tr("#TIP_PDF_LOADFAIL"), frame_load_failed);
    label_load_failed->setAlignment(Qt::AlignCenter);
    button_refresh = MakeButton("button_refresh", tr("#TIP_REFRESH"), {102, 30}, frame_load_failed);
    failedGrid->addWidget(label_img, 0, 0, Qt::AlignCenter);
    failedGrid->addWidget(label_load_failed, 1, 0, Qt::AlignCenter);
    failedGrid->addWidget(button_refresh, 2, 0, Qt::AlignCenter);
    connect(button_refresh, &QPushButton::clicked, this, &QtWBWidget::slotWBRefresh);

    PlaceStatusFrame(frame_load_failed);
    return frame_load_failed;
}

QFrame* QtWBWidget::H5LoadingFrame()
{
    if (frame_h5_loading != nullptr) {
        return frame_h5_loading;
    }
    frame_h5_loading = MakeFrame("frame_h5_loading", frame_status);
    frame_h5_loading->setFixedHeight(111);
    auto* h5Row = new QHBoxLayout(frame_h5_loading);
    h5Row->setSpacing(6);
    h5Row->setContentsMargins(11, 11, 11, 11);
    label_h5_loading = MakeLabel("label_h5_loading", QString(), frame_h5_loading);
    label_h5_loading->setFixedSize(100, 100);
    h5Row->addWidget(label_h5_loading);

    auto* h5Loading = new QMovie(QStringLiteral(":/images/Resources/h5loading.gif"), QByteArray(), this);
    label_h5_loading->setMovie(h5Loading);
    PlayWhileShown(h5Loading, label_h5_loading);
    PlaceStatusFrame(frame_h5_loading);
    return frame_h5_loading;
}

QFrame* QtWBWidget::CrashFrame()
{
    if (crash_frame_loading != nullptr) {
        return crash_frame_loading;
    }
    crash_frame_loading = MakeFrame("crash_frame_loading", frame_status);
    crash_frame_loading->setFixedHeight(200);
    auto* crashRow = new QHBoxLayout(crash_frame_loading);
    crashRow->setSpacing(6);
    crashRow->setContentsMargins(11, 11, 11, 11);
    crash_btn_loading = new BoardButton(QStringLiteral("refresh"), crash_frame_loading);
    crash_btn_loading->setObjectName(QStringLiteral("crash_btn_loading"));
    crash_btn_loading->setFlat(true);
    crash_btn_loading->setMinimumSize(160, 60);
    crash_btn_loading->setMaximumSize(200, 60);
    crashRow->addWidget(crash_btn_loading);
    connect(crash_btn_loading, &QPushButton::clicked, this, &QtWBWidget::slotClickedLoadCrashBeforePage);

    PlaceStatusFrame(crash_frame_loading);
    return crash_frame_loading;
}

QPushButton* QtWBWidget::CrashButton()
{
    CrashFrame();
    return crash_btn_loading;
}

void QtWBWidget::HideMade(QWidget* widget)
{
    if (widget != nullptr) {
        widget->hide();
    }
}
void QtWBWidget::SetWhiteBoardInfo(bool teacher, IQZCourse* course, IQZUser* user, QZWhiteBoardBase* board)
{
    m_spCourse = course;
    m_pUser = user;
    m_bTeacher = teacher;
    if (!m_spWhiteBoard.isNull()) {
        disconnect(m_spWhiteBoard.data(), &QZWhiteBoardBase::signChangeH5Book, this,
                   &QtWBWidget::slotH5ChangeBook);
    }
    m_spWhiteBoard = board;
    if (board != nullptr) {
        disconnect(board, &QZWhiteBoardBase::signChangeH5Book, this, &QtWBWidget::slotH5ChangeBook);
        connect(board, &QZWhiteBoardBase::signChangeH5Book, this, &QtWBWidget::slotH5ChangeBook);
    }
    if (board != nullptr && board->NeverHasPage()) {
        // Nothing is downloaded or loaded for a board without a page: no
        // spinner or manual-download tip over the board zone.
        frame_loading->hide();
        frame_manual->hide();
        HideMade(frame_h5_loading);
    }
}

void QtWBWidget::AddWhiteBoard(QWidget* board)
{
    if (layout() != nullptr && board != nullptr) {
        layout()->addWidget(board);
    }
}

// ------------------------------------------------------------ book change

int QtWBWidget::OwnCourseRole() const
{
    return CourseRoleOf(m_spCourse, m_pUser);
}

IQZBook* QtWBWidget::CreatePdfBook(quint64 id, const QString& name, const QString& url, const QString& md5)
{
    QSharedPointer<IQZBookCreator> creator;
    if (m_spCourse == nullptr || !m_spCourse->CreateBookCreator(QZ_BOOK_PDF, creator) || creator.isNull()) {
        return nullptr;
    }
    auto* pdfCreator = dynamic_cast<IQZBookPDFCreator*>(creator.data());
    if (pdfCreator == nullptr) {
        return nullptr;
    }
    if (!pdfCreator->Init(id, name, url)) {
        QZ_LOG(
            LogLevel::Error,
            QStringLiteral("book %1 (\"%2\", %3) has no id or address, not switched").arg(id).arg(name, url));
        return nullptr;
    }
    pdfCreator->SetFileKey(md5, QString());
    QSharedPointer<IQZBook> book;
    if (!pdfCreator->CreateBook(book) || book.isNull()) {
        return nullptr;
    }
    // The course keeps the book; the board selects it by id.
    m_spCourse->AddBook(QZ_BOOK_PDF, book, QSharedPointer<IQZBook>());
    return book.data();
}

bool QtWBWidget::ChangePDFCourse(const LISTITMDATA* item)
{
    if (item == nullptr || m_spCourse == nullptr) {
        return false;
    }
    IQZBook* book = CreatePdfBook(item->nId, item->strName, item->strStuUrl, item->strStuMd5);
    if (book == nullptr) {
        return false;
    }
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeBook(book);
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
    return true;
}

bool QtWBWidget::ResetDefaultPDFCourse()
{
    if (m_spCourse == nullptr) {
        return false;
    }
    const CourseExtraData* extra = m_spCourse->GetCourseExtraData();
    if (extra == nullptr) {
        return false;
    }
    IQZBook* book = nullptr;
    if (!m_spCourse->FindBook(QZ_BOOK_PDF, extra->id, &book) || book == nullptr) {
        book = nullptr;
        if (!m_spCourse->GetDefaultBook(QZ_BOOK_PDF, &book) || book == nullptr) {
            return false;
        }
    }
    m_bChangingBook = true;
    m_strBookId = QString::number(book->GetBookId());
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeBook(book);
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
    // A stored book is switched now; one the board fetches first ends the
    // change when it has arrived.
    const QString path = book->GetBookKind() == QZ_BOOK_PDF
                             ? WBBookFiles::LocalPath(static_cast<IQZBookPDF*>(book))
                             : QString();
    if (!path.isEmpty() && QFile::exists(path)) {
        m_bChangingBook = false;
    }
    return true;
}

bool QtWBWidget::TeacherChangePDFCourse(const LISTITMDATA* item)
{
    if (item == nullptr) {
        return false;
    }
    SendChangeBookRequest(*item);
    BeginChangeBookTeacher(*item);
    RestartWaitConfirm();
    return true;
}

void QtWBWidget::SendChangeBookRequest(const LISTITMDATA& item)
{
    const QJsonObject request{
        {QStringLiteral("id"), item.strId},
        {QStringLiteral("name"), item.strName},
        {QStringLiteral("Controller"), item.strController},
        {QStringLiteral("H5PageCount"), item.strH5PageCount},
        {QStringLiteral("stuCourseH5Source"), item.strStuH5Url},
        {QStringLiteral("stuUrl"), item.strStuUrl},
        {QStringLiteral("stubookmd5"), item.strStuMd5},
    };
    IClassMgr* mgr = ClassMgr();
    if (m_spCourse == nullptr || mgr == nullptr) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("no course or class service: the book change is not announced"));
        return;
    }
    ChangeBookRequest_C2S data;
    data.classId = static_cast<int64_t>(m_spCourse->GetCourseKey());
    data.book = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented)).toStdWString();
    mgr->ChangeBookRequest(&data);
}

void QtWBWidget::BeginChangeBookTeacher(const LISTITMDATA& item)
{
    m_bChangingBook = true;
    m_strBookId = item.strId;
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("***Teaurl=%1, teapdfurlMd5=%2,").arg(item.strTeaUrl, item.strTeaMd5));
    if (m_spCourse == nullptr) {
        return;
    }
    IQZBook* book = CreatePdfBook(item.nId, item.strName, item.strTeaUrl, item.strTeaMd5);
    if (book == nullptr || m_spWhiteBoard.isNull()) {
        return;
    }
    if (!m_spWhiteBoard->ChangeBook(book)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("the board refused book %1").arg(item.strId));
        return;
    }
    // The book's own checked file name, never the md5 text as a path.
    const QString path = WBBookFiles::LocalPath(static_cast<IQZBookPDF*>(book));
    if (path.isEmpty() || !QFile::exists(path)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("*** 老师 PDF 本地不存在， 开始下载***"));
        m_spWhiteBoard->RetryCourseDownload();
    }
}

int QtWBWidget::OnChangeBookRequest(const ChangeBookRequest_S2C* data)
{
    if (data == nullptr || !kBookChangeRequest.MayObey(&m_classMembers, static_cast<quint64>(data->userId))) {
        return 0;
    }
    QJsonObject request;
    if (!JsonHelper::ParseJson(data->book.c_str(), request)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("book change request is no JSON object, not confirmed"));
        return 0;
    }
    const QJsonValue md5 = request.value(QStringLiteral("stubookmd5"));
    if (md5.isString() && !WBBookFiles::IsMd5Name(md5.toString())) {
        // It would name the book's file: only 32 hex digits do.
        QZ_LOG(LogLevel::Error,
               QStringLiteral("book change with md5 name \"%1\", not 32 hex digits: confirmed, not switched")
                   .arg(md5.toString()));
    } else if (md5.isString()) {
        LISTITMDATA item;
        JsonHelper::GetValue(request, QStringLiteral("stuUrl"), item.strStuUrl);
        JsonHelper::GetValue(request, QStringLiteral("id"), item.strId);
        JsonHelper::GetValue(request, QStringLiteral("name"), item.strName);
        JsonHelper::GetValue(request, QStringLiteral("stubookmd5"), item.strStuMd5);
        bool ok = false;
        item.nId = item.strId.toULongLong(&ok);
        if (!ok) {
            item.nId = 0;
        }
        BeginChangeBookStudent(item);
    }
    IClassMgr* mgr = ClassMgr();
    if (m_spCourse != nullptr && mgr != nullptr) {
        ChangeBookComfirm_C2S confirm;
        confirm.result = 0;
        confirm.classId = static_cast<int64_t>(m_spCourse->GetCourseKey());
        confirm.userId = data->userId;
        mgr->ChangeBookConfirm(&confirm);
    }
    return 0;
}

void QtWBWidget::BeginChangeBookStudent(const LISTITMDATA& item)
{
    m_bChangingBook = true;
    m_strBookId = item.strId;
    if (m_spCourse == nullptr) {
        return;
    }
    IQZBook* book = CreatePdfBook(item.nId, item.strName, item.strStuUrl, item.strStuMd5);
    if (book == nullptr || m_spWhiteBoard.isNull() || !m_spWhiteBoard->ChangeBook(book)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("book %1 could not be set, not switched").arg(item.strId));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** 学生 支持切换PDF***"));
    // Where the board keeps and loads the book (a checked md5 name).
    const QString path = WBBookFiles::LocalPath(static_cast<IQZBookPDF*>(book));
    if (path.isEmpty() || !QFile::exists(path)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("*** 学生 PDF 本地不存在， 开始下载***"));
        m_spWhiteBoard->RetryCourseDownload();
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** 学生 PDF 本地存在***"));
    m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    SendBookChanged(QStringLiteral("stu"));
    m_bChangingBook = false;
}

int QtWBWidget::OnChangeBookConfirm(const ChangeBookComfirm_S2C* data)
{
    if (data == nullptr ||
        !kBookChangeConfirm.MayObey(&m_classMembers, static_cast<quint64>(data->senderId))) {
        return 0;
    }
    StopWaitConfirm();
    ChangeBookTea();
    return 0;
}

void QtWBWidget::ChangeBookTea()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** 老师 支持切换PDF***"));
    // The confirm or the teacher's download, whichever comes first, finishes
    // the change: the class and the room hear of it once.
    if (!m_bChangingBook) {
        QZ_LOG(LogLevel::Info, QStringLiteral("book %1 change already finished").arg(m_strBookId));
        return;
    }
    m_bChangingBook = false;
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
    SendBookChanged(QStringLiteral("tea"));
    ReportChangeBook(m_strBookId);
}

void QtWBWidget::BeginChangeH5Book(const LISTITMDATA& item)
{
    m_strH5BookId = item.strId;
    if (m_spCourse == nullptr) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("m_spCourse is null"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("begin change h5 book, send svc message"));
    const QJsonObject request{
        {QStringLiteral("book_type"), item.nBookType},    {QStringLiteral("book_id"), item.strId},
        {QStringLiteral("book_name"), item.strName},      {QStringLiteral("h5_tea_url"), item.strTeaH5Url},
        {QStringLiteral("h5_stu_url"), item.strStuH5Url}, {QStringLiteral("controller"), item.strController},
        {QStringLiteral("pdf_tea_url"), item.strTeaUrl},  {QStringLiteral("pdf_stu_url"), item.strStuUrl},
    };
    SendUserData(kKeyH5ChangeRequest, Compact(request));
}

void QtWBWidget::CheckH5BookChanged()
{
    if (!m_bTeacher || m_spCourse == nullptr) {
        return;
    }
    if (m_strH5BookId.toULongLong() != static_cast<quint64>(m_spCourse->GetCourseId())) {
        ReportChangeBook(m_strH5BookId);
    }
}

void QtWBWidget::SendBookChanged(const QString& side)
{
    quint8 key = 0;
    if (side == QLatin1String("stu")) {
        key = kKeyStuPdfChanged;
    } else if (side == QLatin1String("tea")) {
        key = kKeyTeaPdfChanged;
    } else {
        return;
    }
    SendUserData(key, Compact(QJsonObject{{QStringLiteral("book_id"), m_strBookId}}));
}

bool QtWBWidget::SendUserData(quint8 key, const QString& text)
{
    IClassMgr* mgr = ClassMgr();
    if (m_spCourse == nullptr || mgr == nullptr) {
        return false;
    }
    ClassUserDefineData_C2S data;
    data.classId = static_cast<int64_t>(m_spCourse->GetCourseKey());
    data.key = key;
    data.value = text.toStdWString();
    mgr->SendUserDefineData(&data);
    return true;
}

void QtWBWidget::ReportChangeBook(const QString& id)
{
    emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnReportChangeBook(id);
}

void QtWBWidget::RestartWaitConfirm()
{
    if (m_pWaitConfirmTimer == nullptr) {
        m_pWaitConfirmTimer = new QTimer(this);
        connect(m_pWaitConfirmTimer, &QTimer::timeout, this, &QtWBWidget::slotWaitConfirmTimeOut);
    }
    m_pWaitConfirmTimer->stop();
    m_pWaitConfirmTimer->start(kWaitConfirmMs);
}

void QtWBWidget::StopWaitConfirm()
{
    if (m_pWaitConfirmTimer != nullptr && m_pWaitConfirmTimer->isActive()) {
        m_pWaitConfirmTimer->stop();
    }
}

void QtWBWidget::OnStuPdfDownloadComplete()
{
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_spCourse);
    m_strStuPdfPath = book != nullptr ? book->GetStudentLocalPath() : QString();
    if (m_strStuPdfPath.isEmpty() || !QFile::exists(m_strStuPdfPath)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PDF download err,not exist!!!"));
    }
}

void QtWBWidget::ShowBoard(bool show)
{
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ShowWB(show);
    }
}

void QtWBWidget::ShowLoading()
{
    frame_loading->show();
    HideMade(crash_frame_loading);
    HideMade(frame_load_failed);
}

void QtWBWidget::ShowLoadFailed()
{
    LoadFailedFrame()->show();
    frame_loading->hide();
}

void QtWBWidget::HideLoading()
{
    frame_loading->hide();
    HideMade(frame_load_failed);
    HideMade(crash_frame_loading);
}

void QtWBWidget::slotPdfDownloadCancel()
{
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->CancelPdfDownload();
    }
    ShowLoadFailed();
}

void QtWBWidget::slotWBRefresh()
{
    if (!frame_manual->isHidden()) {
        const QString temp = m_strPdfPath + QStringLiteral(".tmp");
        for (const QString& path : {temp, m_strPdfPath}) {
            if (path.isEmpty() || !QFile::exists(path)) {
                continue;
            }
            if (!WBBookFiles::IsInsideCourseFolders(path)) {
                QZ_LOG(LogLevel::Error,
                       QStringLiteral("refresh keeps %1: not in the course folders").arg(path));
                continue;
            }
            QFile::remove(path);
        }
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->RetryCourseDownload();
        }
        ShowLoading();
        return;
    }
    emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnWBSwitchCdn();
}

void QtWBWidget::GetPDFDownloadUrl(QString& url) const
{
    if (m_spCourse == nullptr) {
        return;
    }
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_spCourse);
    const QString bookUrl = book != nullptr ? book->GetBookUrl() : QString();
    if (bookUrl.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("CWBWindow::OnClickPdfManualDownload Url is empty"));
        url.clear();
        return;
    }
    url = bookUrl;
    QList<QSharedPointer<IQZCourseHost>> hosts;
    m_spCourse->GetHostList(1, hosts);
    if (hosts.isEmpty() || hosts.first().isNull()) {
        return;
    }
    const QString host = hosts.first()->GetHost();
    if (!host.isEmpty() && host.compare(WBBookFiles::HostOf(bookUrl), Qt::CaseInsensitive) != 0) {
        // Only the host part: the same text elsewhere in the address stays.
        url = WBBookFiles::WithHost(bookUrl, host);
    }
}

void QtWBWidget::SetDesktopOpener(DesktopOpener opener)
{
    Opener() = std::move(opener);
}

void QtWBWidget::slotPdfManualDownload()
{
    QString url;
    GetPDFDownloadUrl(url);
    if (url.isEmpty()) {
        return;
    }
    const QUrl link(url);
    if (link.scheme() != QLatin1String("http") && link.scheme() != QLatin1String("https")) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("manual download link is not http(s), not opened: %1").arg(url));
        return;
    }
    if (!Opener()(link)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("the desktop could not open %1").arg(url));
    }
}

void QtWBWidget::slotPdfManualCopyLink()
{
    QString url;
    GetPDFDownloadUrl(url);
    if (url.isEmpty()) {
        return;
    }
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(url);
    CopyTip()->show();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QtWBWidget::slotCopyTipTimeout);
    timer->start(kCopyTipMs);
}

void QtWBWidget::slotCopyTipTimeout()
{
    if (label_copy_tip != nullptr) {
        label_copy_tip->hide();
    }
    if (auto* timer = qobject_cast<QTimer*>(sender())) {
        timer->stop();
        timer->deleteLater();
    }
}

void QtWBWidget::slotShowErrPage()
{
    if (m_spCourse == nullptr) {
        return;
    }
    frame_status->show();
    LoadFailedFrame()->show();
    ShowBoard(false);
    frame_manual->hide();
    frame_loading->hide();
    HideMade(frame_h5_loading);
    HideMade(crash_frame_loading);
}

void QtWBWidget::slotShowH5Loading()
{
    frame_status->show();
    H5LoadingFrame()->show();
    ShowBoard(false);
    frame_loading->hide();
    HideMade(frame_load_failed);
    frame_manual->hide();
    HideMade(crash_frame_loading);
}

void QtWBWidget::slotHideH5Loading()
{
    ShowBoard(true);
    HideMade(frame_h5_loading);
    frame_status->hide();
}

void QtWBWidget::slotHideDownloadWin()
{
    frame_manual->hide();
    frame_loading->hide();
    HideMade(crash_frame_loading);
    HideMade(frame_load_failed);
}

void QtWBWidget::slotShowCrashPage(int)
{
    if (m_spWhiteBoard.isNull()) {
        return;
    }
    frame_status->show();
    CrashFrame()->show();
    ShowBoard(false);
    frame_loading->hide();
    HideMade(frame_load_failed);
}

void QtWBWidget::slotClickedLoadCrashBeforePage()
{
    CrashButton()->setEnabled(false);
    CrashButton()->setText(QStringLiteral("Please don't close the classroom,\r\nloading ..."));
    if (m_nBoardType != WBBoardPdf) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("h5 click crash button restart room"));
        emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnWBSwitchCdn();
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("pdf click crash button refresh teach"));
        emit emitLoadCrashBeforePage();
    }
}

void QtWBWidget::slotCompressRes(int res)
{
    if (res == 0) {
        CrashButton()->setText(QStringLiteral("load fail"));
        return;
    }
    CrashButton()->setEnabled(true);
    CrashButton()->setText(QStringLiteral("refresh"));
    HideMade(crash_frame_loading);
    frame_status->hide();
    ShowBoard(true);
}

void QtWBWidget::slotH5DownloadProgress(QString strProgress)
{
    label_load_process->setText(tr("#DOWNLOAD_PROGRESS_PERCENT").arg(strProgress));
}

void QtWBWidget::slotH5DownloadComplete(bool ok)
{
    if (m_bChangingBook && ok) {
        // The teacher's report goes with its key 81 (ChangeBookTea).
        QZ_LOG(LogLevel::Plain, QStringLiteral("*** PDF 下载成功***"));
    }
    OnH5DownloadComplete(ok);
}

void QtWBWidget::OnH5DownloadComplete(bool ok)
{
    if (!ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PDF DownLoad Fail  SDKFileName=%1").arg(m_strPdfPath));
        ShowLoadFailed();
        return;
    }
    if (IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_spCourse)) {
        m_strPdfPath = WBBookFiles::LocalPath(book);
    }
    HideLoading();
    frame_manual->hide();
    if (!m_strPdfPath.isEmpty() && QFile::exists(m_strPdfPath)) {
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->CreateWB();
        }
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("PDF download err,not exist!!!"));
    ShowLoadFailed();
}

void QtWBWidget::slotH5DownloadChangeBook(bool)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** PDF 下载成功 开始切换PDF ***"));
    if (!m_bChangingBook) {
        // The change finished before this download (the teacher's confirm)
        // or long ago: the page takes the fetched book, nobody hears of it.
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
        }
        return;
    }
    if (m_bTeacher) {
        ChangeBookTea();
        return;
    }
    m_bChangingBook = false;
    SendBookChanged(QStringLiteral("stu"));
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ChangeMaterial(QStringLiteral("pdf"));
    }
}

void QtWBWidget::slotStuPdfDownloadComplete(bool ok)
{
    if (!ok) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("*** PDF 下载成功***"));
    if (m_bTeacher) {
        OnStuPdfDownloadComplete();
    }
}

void QtWBWidget::slotWaitConfirmTimeOut()
{
    if (m_pWaitConfirmTimer != nullptr) {
        m_pWaitConfirmTimer->stop();
    }
    const bool demo = m_spCourse != nullptr && m_spCourse->IsDemoClassRoom();
    const QString title = QObject::tr(demo ? "#TIP_ChangeBookFailedOKDemo" : "#TIP_ChangeBookFailed");
    const QString text = QObject::tr(demo ? "#TIP_ChangeBookFailedDemo" : "#TIP_ChangeBookTeaTenSecClose");
    QZ_LOG(LogLevel::Plain, QStringLiteral("no confirm of the book change: %1").arg(title));
    // Over the frame; the frame takes no answer from it.
    IMaskMessageBox::CreateMaskMessageBox(nullptr, 0, title, text, tr("#TIP_IKNOW"), QString(), false, this);
    // The box over the board has always stood on the board's white (its mask
    // not see-through there): it keeps that white itself.
    const QList<MaskMessageBox*> boxes = findChildren<MaskMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!boxes.isEmpty()) {
        MaskMessageBox* box = boxes.last();
        box->setStyleSheet(box->styleSheet() + QStringLiteral("* {background-color: rgb(255, 255, 255);}"));
    }
}

void QtWBWidget::slotRuduDotLoadTime() {}

void QtWBWidget::slotWBSyncMediaData(unsigned long long senderUid, unsigned short type)
{
    if (type == kKeyH5ChangeRequest) {
        if (!kH5ChangeRequest.MayObey(&m_classMembers, senderUid)) {
            return;
        }
        if (m_pUser != nullptr && m_spCourse != nullptr && roles::IsStudentRole(OwnCourseRole())) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("receive change book request, and send confirm"));
            SendUserData(kKeyH5ChangeConfirm, QString());
        }
    } else if (type == kKeyH5ChangeConfirm) {
        if (!kH5ChangeConfirm.MayObey(&m_classMembers, senderUid)) {
            return;
        }
        if (m_pUser != nullptr && m_spCourse != nullptr && roles::IsTeachingRole(OwnCourseRole())) {
            StopWaitConfirm();
            CheckH5BookChanged();
        }
    }
}

void QtWBWidget::slotH5ChangeBook(ListItmData itemData)
{
    BeginChangeH5Book(itemData);
    RestartWaitConfirm();
}

void QtWBWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_nBoardType == WBBoardPdf) {
        event->acceptProposedAction();
    }
}

void QtWBWidget::dropEvent(QDropEvent* event)
{
    if (m_nBoardType != WBBoardPdf || event->mimeData() == nullptr) {
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        return;
    }
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->CancelPdfDownload();
            m_spWhiteBoard->SetLocalPdf(path);
            m_spWhiteBoard->EnsureWebBrowser();
        }
        return;
    }
    Toast::showTip(tr("#TIP_PDFDROP"), kDropTipMs, nullptr);
}
