#include "WBStatusFrames.h"

#include "WBTexts.h"
#include "widgets/PictureCheck.h"
#include "widgets/PlayWhileShown.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <vector>

namespace {

constexpr int kCopyTipMs = 5000;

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

WBStatusFrames::WBStatusFrames(QWidget* frame) : QObject(frame), m_frame(frame)
{
    BuildLayout();
    auto* loading = new LoopWhileShown(QStringLiteral(":/images/Resources/loading.gif"), frame_loading);
    loading->setObjectName(QStringLiteral("loading_movie"));
    static_cast<LoadingFrame*>(frame_loading)->SetMovie(loading);
}

void WBStatusFrames::BuildLayout()
{
    auto* top = new QVBoxLayout(m_frame);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);

    // The status column's panel stands in the frame itself, where a
    // container of its size held it: one widget and layout fewer.
    frame_status = new StatusFrame(m_frame);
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
        MakeButton("button_cancel_download_pdf", WBTexts::tr("#TIP_CANCEL"), {102, 30}, frame_loading);
    loadingRows->addItem(loadingFrame->Place());
    loadingRows->addWidget(label_load_process, 0, Qt::AlignCenter);
    loadingRows->addWidget(button_cancel_download_pdf, 0, Qt::AlignCenter);
    connect(button_cancel_download_pdf, &QPushButton::clicked, this, &WBStatusFrames::cancelDownloadClicked);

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
    manual->SetTitle(QStringLiteral(":/images/Resources/tip_skill.png"), {20, 18},
                     WBTexts::tr("#TIP_WB_SKILL"));
    titleRow->addItem(manual->TitlePicturePlace());
    titleRow->addItem(manual->TitleTextPlace());
    manualColumn->addLayout(titleRow);
    label_3 = new ManualText(WBTexts::tr("#TIP_WB_MANUAL"), frame_manual);
    label_3->setObjectName(QStringLiteral("label_3"));
    manualColumn->addWidget(label_3);
    manual->FitText(label_3);
    auto* buttonsRow = new QHBoxLayout();
    buttonsRow->setSpacing(15);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    button_download =
        MakeButton("button_download", WBTexts::tr("#TIP_WB_MANUAL_DOWNLOAD"), {148, 30}, frame_manual);
    button_copylink =
        MakeButton("button_copylink", WBTexts::tr("#TIP_WB_MANUAL_COPY"), {148, 30}, frame_manual);
    buttons->addWidget(button_download);
    buttons->addWidget(button_copylink);
    buttonsRow->addLayout(buttons);
    // The copy tip goes after the buttons when first shown.
    buttonsRow->addStretch();
    m_copyRow = buttonsRow;
    manualColumn->addLayout(buttonsRow);
    connect(button_download, &QPushButton::clicked, this, &WBStatusFrames::manualDownloadClicked);
    connect(button_copylink, &QPushButton::clicked, this, &WBStatusFrames::copyLinkClicked);

    column->addWidget(frame_loading);
    column->addWidget(frame_manual);
    m_statusColumn = column;
}

QRect WBStatusFrames::ManualTitlePictureRect() const
{
    return static_cast<const ManualFrame*>(frame_manual)->TitlePictureRect();
}

QRect WBStatusFrames::ManualTitleTextRect() const
{
    return static_cast<const ManualFrame*>(frame_manual)->TitleTextRect();
}

// Shown only for a while after the link is copied: made then, after the
// buttons, so that no room polishes it hidden.
QLabel* WBStatusFrames::CopyTip()
{
    if (label_copy_tip == nullptr) {
        label_copy_tip = MakeLabelOnPicture("label_copy_tip", WBTexts::tr("#TIP_COPIED"), frame_manual);
        label_copy_tip->setAlignment(Qt::AlignCenter);
        label_copy_tip->hide();
        m_copyRow->insertWidget(1, label_copy_tip);
    }
    return label_copy_tip;
}

// The failure, web-book loading and crash frames are seldom shown: each is
// made when first shown (or its button first asked for), in its place in
// the column (loading, failed, web-book loading, manual, crash).
void WBStatusFrames::PlaceStatusFrame(QFrame* frame)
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

QFrame* WBStatusFrames::LoadFailedFrame()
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
    label_load_failed = MakeLabel("label_load_failed", WBTexts::tr("#TIP_PDF_LOADFAIL"), frame_load_failed);
    label_load_failed->setAlignment(Qt::AlignCenter);
    button_refresh = MakeButton("button_refresh", WBTexts::tr("#TIP_REFRESH"), {102, 30}, frame_load_failed);
    failedGrid->addWidget(label_img, 0, 0, Qt::AlignCenter);
    failedGrid->addWidget(label_load_failed, 1, 0, Qt::AlignCenter);
    failedGrid->addWidget(button_refresh, 2, 0, Qt::AlignCenter);
    connect(button_refresh, &QPushButton::clicked, this, &WBStatusFrames::refreshClicked);

    PlaceStatusFrame(frame_load_failed);
    return frame_load_failed;
}

QFrame* WBStatusFrames::H5LoadingFrame()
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

    auto* h5Loading = new QMovie(QStringLiteral(":/images/Resources/h5loading.gif"), QByteArray(), m_frame);
    label_h5_loading->setMovie(h5Loading);
    PlayWhileShown(h5Loading, label_h5_loading);
    PlaceStatusFrame(frame_h5_loading);
    return frame_h5_loading;
}

QFrame* WBStatusFrames::CrashFrame()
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
    connect(crash_btn_loading, &QPushButton::clicked, this, &WBStatusFrames::crashRestartClicked);

    PlaceStatusFrame(crash_frame_loading);
    return crash_frame_loading;
}

QPushButton* WBStatusFrames::CrashButton()
{
    CrashFrame();
    return crash_btn_loading;
}

void WBStatusFrames::HideMade(QWidget* widget)
{
    if (widget != nullptr) {
        widget->hide();
    }
}

void WBStatusFrames::ShowLoading()
{
    frame_loading->show();
    HideMade(crash_frame_loading);
    HideMade(frame_load_failed);
}

void WBStatusFrames::ShowLoadFailed()
{
    LoadFailedFrame()->show();
    frame_loading->hide();
}

void WBStatusFrames::HideLoading()
{
    frame_loading->hide();
    HideMade(frame_load_failed);
    HideMade(crash_frame_loading);
}

void WBStatusFrames::ShowError()
{
    frame_status->show();
    LoadFailedFrame()->show();
    frame_manual->hide();
    frame_loading->hide();
    HideMade(frame_h5_loading);
    HideMade(crash_frame_loading);
}

void WBStatusFrames::ShowH5Loading()
{
    frame_status->show();
    H5LoadingFrame()->show();
    frame_loading->hide();
    HideMade(frame_load_failed);
    frame_manual->hide();
    HideMade(crash_frame_loading);
}

void WBStatusFrames::HideH5Loading()
{
    HideMade(frame_h5_loading);
    frame_status->hide();
}

void WBStatusFrames::HideDownload()
{
    frame_manual->hide();
    frame_loading->hide();
    HideMade(crash_frame_loading);
    HideMade(frame_load_failed);
}

void WBStatusFrames::ShowCrash()
{
    frame_status->show();
    CrashFrame()->show();
    frame_loading->hide();
    HideMade(frame_load_failed);
}

void WBStatusFrames::CrashRestarting()
{
    CrashButton()->setEnabled(false);
    CrashButton()->setText(QStringLiteral("Please don't close the classroom,\r\nloading ..."));
}

void WBStatusFrames::CrashRestartFailed()
{
    CrashButton()->setText(QStringLiteral("load fail"));
}

void WBStatusFrames::CrashRestarted()
{
    CrashButton()->setEnabled(true);
    CrashButton()->setText(QStringLiteral("refresh"));
    HideMade(crash_frame_loading);
    frame_status->hide();
}

void WBStatusFrames::SetDownloadProgress(const QString& percent)
{
    label_load_process->setText(WBTexts::tr("#DOWNLOAD_PROGRESS_PERCENT").arg(percent));
}

void WBStatusFrames::ShowCopyTip()
{
    CopyTip()->show();
    auto* timer = new QTimer(m_frame);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (label_copy_tip != nullptr) {
            label_copy_tip->hide();
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(kCopyTipMs);
}

void WBStatusFrames::HideForPagelessBoard()
{
    frame_loading->hide();
    frame_manual->hide();
    HideMade(frame_h5_loading);
}

bool WBStatusFrames::ManualShown() const
{
    return !frame_manual->isHidden();
}
