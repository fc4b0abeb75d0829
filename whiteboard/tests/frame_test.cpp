// The frame's status column: what each operation shows and hides, drops on
// the PDF board, the manual-download link and its copy tip.
#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "WBBookChange.h"
#include "WBStatusFrames.h"
#include "WBTestRecords.h"
#include "testsupport/TestEnv.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/PlayWhileShown.h"
#include "widgets/RoomSheet.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Frame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        course.style = 0;
        board = new QZWhiteBoardPdf(&frame);
        frame.SetWhiteBoardInfo(true, &course, &user, board);
        frame.AddWhiteBoard(board);
        board->hide();
    }
    // Visible-by-state of the five frames: loading, failed, h5 loading,
    // manual, crash.
    std::vector<bool> Shown() const
    {
        // The failure, web-book loading and crash frames are made when first
        // shown.
        const auto shown = [](const QWidget* frame) { return frame != nullptr && !frame->isHidden(); };
        return {shown(frame.Status().frame_loading), shown(frame.Status().frame_load_failed),
                shown(frame.Status().frame_h5_loading), shown(frame.Status().frame_manual),
                shown(frame.Status().crash_frame_loading)};
    }
    void Call(const char* slot, QGenericArgument arg = QGenericArgument())
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(&frame, slot, Qt::DirectConnection, arg)) << slot;
    }

    wbtest::User user;
    wbtest::Course course;
    QtWBWidget frame;
    QZWhiteBoardPdf* board = nullptr;
};

TEST_F(Frame, StatusTable)
{
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(frame.Status().frame_load_failed, nullptr);
    EXPECT_EQ(frame.Status().frame_h5_loading, nullptr);
    EXPECT_EQ(frame.Status().crash_frame_loading, nullptr);
    EXPECT_EQ(frame.Status().label_copy_tip, nullptr) << "no copy tip until a link is copied";
    // The interface language is Cn unless set.
    EXPECT_EQ(frame.Status().button_cancel_download_pdf->text(), QString::fromUtf8("取消"));

    struct Step
    {
        const char* slot;
        int arg; // -1: none
        std::vector<bool> shown;
        bool boardShown;
        bool statusShown;
    };
    const Step steps[] = {
        {"slotShowH5Loading", -1, {false, false, true, false, false}, false, true},
        {"slotHideH5Loading", -1, {false, false, false, false, false}, true, false},
        {"slotShowErrPage", -1, {false, true, false, false, false}, false, true},
        {"slotShowCrashPage", 1, {false, false, false, false, true}, false, true},
        {"slotCompressRes", 0, {false, false, false, false, true}, false, true},
        {"slotCompressRes", 1, {false, false, false, false, false}, true, false},
        {"slotPdfDownloadCancel", -1, {false, true, false, false, false}, true, false},
        {"slotHideDownloadWin", -1, {false, false, false, false, false}, true, false},
    };
    for (const Step& s : steps) {
        if (s.arg < 0) {
            Call(s.slot);
        } else {
            Call(s.slot, Q_ARG(int, s.arg));
        }
        EXPECT_EQ(Shown(), s.shown) << s.slot << " " << s.arg;
        EXPECT_EQ(!board->isHidden(), s.boardShown) << s.slot;
        EXPECT_EQ(!frame.Status().frame_status->isHidden(), s.statusShown) << s.slot;
    }
    EXPECT_EQ(frame.Status().crash_btn_loading->text(), "refresh");
    EXPECT_TRUE(frame.Status().crash_btn_loading->isEnabled());
    // Made in another order than they stand (web-book loading, failed,
    // crash), each in its place in the column.
    QLayout* column = frame.Status().frame_status->layout()->itemAt(1)->layout();
    ASSERT_NE(column, nullptr);
    const QWidget* order[] = {frame.Status().frame_loading, frame.Status().frame_load_failed,
                              frame.Status().frame_h5_loading, frame.Status().frame_manual,
                              frame.Status().crash_frame_loading};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(column->indexOf(const_cast<QWidget*>(order[i])), i) << i;
    }
}

TEST_F(Frame, CrashButtonWaitsForTheBoard)
{
    Call("slotShowCrashPage", Q_ARG(int, 0));
    bool asked = false;
    QObject::connect(&frame, &QtWBWidget::emitLoadCrashBeforePage, [&] { asked = true; });
    frame.Status().crash_btn_loading->click();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(frame.Status().crash_btn_loading->isEnabled());
    Call("slotCompressRes", Q_ARG(int, 0));
    EXPECT_EQ(frame.Status().crash_btn_loading->text(), "load fail");
    EXPECT_FALSE(frame.Status().crash_btn_loading->isEnabled());
}

TEST_F(Frame, ManualLinkTakesTheFirstHostOnlyInTheHostPart)
{
    course.SetBook("https://cdn.example/cdn.example/book.pdf", "0123456789abcdef0123456789abcdef");
    QString url;
    frame.GetPDFDownloadUrl(url);
    EXPECT_EQ(url, "https://cdn.example/cdn.example/book.pdf");
    course.AddHost("mirror.example");
    frame.GetPDFDownloadUrl(url);
    EXPECT_EQ(url, "https://mirror.example/cdn.example/book.pdf");
    course.hosts.clear();
    course.AddHost("CDN.example"); // the same host in other letters: kept
    frame.GetPDFDownloadUrl(url);
    EXPECT_EQ(url, "https://cdn.example/cdn.example/book.pdf");

    QList<QUrl> opened;
    QtWBWidget::SetDesktopOpener([&](const QUrl& link) {
        opened.append(link);
        return true;
    });
    frame.Status().button_download->click();
    course.SetBook("file:///etc/passwd", "0123456789abcdef0123456789abcdef");
    frame.Status().button_download->click(); // not http(s): never opened
    QtWBWidget::SetDesktopOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), "cdn.example");

    course.SetBook("https://cdn.example/b.pdf", "0123456789abcdef0123456789abcdef");
    frame.Status().button_copylink->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "https://cdn.example/b.pdf");
    ASSERT_NE(frame.Status().label_copy_tip, nullptr);
    EXPECT_FALSE(frame.Status().label_copy_tip->isHidden());
    EXPECT_EQ(frame.Status().label_copy_tip->text(), QString::fromUtf8("已复制"));
    // After the buttons, on their row.
    EXPECT_EQ(frame.Status().label_copy_tip->parentWidget(), frame.Status().frame_manual);
    frame.Status().frame_manual->resize(533, 116);
    frame.Status().frame_manual->layout()->activate();
    EXPECT_GT(frame.Status().label_copy_tip->geometry().left(),
              frame.Status().button_copylink->geometry().right());
    EXPECT_EQ(frame.Status().label_copy_tip->geometry().center().y(),
              frame.Status().button_copylink->geometry().center().y());
    const QList<QTimer*> timers = frame.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(timers.isEmpty());
    EXPECT_EQ(timers.last()->interval(), 5000);
}

TEST_F(Frame, DropsOnThePdfBoardOnly)
{
    QMimeData pdf;
    pdf.setUrls({QUrl::fromLocalFile("/tmp/Lesson.PDF")});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &pdf, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    EXPECT_TRUE(enter.isAccepted());

    frame.SetBoardType(WBBoard1V1H5);
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &pdf, Qt::LeftButton, Qt::NoModifier);
    refused.ignore();
    QApplication::sendEvent(&frame, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// A window of the program that counts the language changes it is sent.
class LanguageWatch : public QWidget
{
public:
    int changes = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
        }
        QWidget::changeEvent(event);
    }
};

// A board comes with every room: making and closing one again sends the
// program's windows no language change (each would repaint every window),
// and its texts are still translated.
TEST(FrameAgain, MadeAgainChangesNoLanguageOfTheProgram)
{
    wbtest::User user;
    wbtest::Course course;
    LanguageWatch window;
    window.show();
    auto make = [&] {
        auto frame = std::make_unique<QtWBWidget>(&window);
        auto* board = new QZWhiteBoardPdf(frame.get());
        frame->SetWhiteBoardInfo(true, &course, &user, board);
        frame->AddWhiteBoard(board);
        return frame;
    };
    make().reset();
    QApplication::processEvents();
    window.changes = 0;
    for (int i = 0; i < 2; ++i) {
        auto frame = make();
        EXPECT_EQ(frame->Status().button_cancel_download_pdf->text(), QString::fromUtf8("取消"));
        frame.reset();
        QApplication::processEvents();
    }
    EXPECT_EQ(window.changes, 0);
}

// The manual's panel is as wide as its picture where the board has room
// for it and narrower where it has not: the board does not widen a room's
// window that a small screen sized.
TEST(FrameAgain, FitsANarrowRoom)
{
    QWidget room;
    auto* row = new QHBoxLayout(&room);
    auto* frame = new QtWBWidget(&room);
    row->addWidget(frame);
    // Narrower than the picture and its margins: the board of a one-to-many
    // room on an 800 pixels wide screen has about 494.
    room.resize(500, 400);
    room.show();
    QApplication::processEvents();
    EXPECT_FALSE(frame->Status().frame_manual->isHidden());
    EXPECT_LE(room.minimumSizeHint().width(), 500);
    EXPECT_EQ(room.width(), 500);
    EXPECT_LT(frame->Status().frame_manual->width(), 533);

    room.resize(1200, 700);
    QApplication::processEvents();
    EXPECT_EQ(frame->Status().frame_manual->width(), 533);

    // The manual's text is wrapped to its label's width and shown whole:
    // where the panel has its full width, in a panel of its own height; in a
    // narrow board it takes more lines, and the panel grows for them; wide
    // again, it is back to its own height.
    for (const int width : {800, 1200, 500, 420, 1200}) {
        room.resize(width, 700);
        QApplication::processEvents();
        const QLabel* text = frame->Status().label_3;
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        EXPECT_LE(text->geometry().bottom(), frame->Status().frame_manual->height()) << width;
        if (width >= 800) {
            EXPECT_EQ(frame->Status().frame_manual->height(), 116) << width;
        }
    }
}

// A board shown at once at a narrow width in a room window whose sheet sets
// the texts' font (the rooms' once did) shows the manual's lines whole too: the
// text is measured in the font it is drawn in, also when a larger font
// comes after the board is shown. Its lines are counted by a label of its
// own.
TEST(FrameAgain, ShowsTheManualWholeInTheRoomsFont)
{
    const struct
    {
        QString sheet;
        int laterPixels;
    } sheets[] = {{QString(), 0}, {RoomDialogSheet(), 0}, {QString(), 22}};
    for (const auto& c : sheets) {
        for (const int width : {494, 420}) {
            const std::string label =
                c.sheet.toStdString() + " " + std::to_string(c.laterPixels) + " " + std::to_string(width);
            QDialog room;
            room.setStyleSheet(c.sheet);
            auto* row = new QHBoxLayout(&room);
            row->setContentsMargins(0, 0, 0, 0);
            auto* frame = new QtWBWidget(&room);
            row->addWidget(frame);
            room.resize(width, 600);
            room.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
            QApplication::processEvents();
            if (c.laterPixels > 0) {
                QFont larger = room.font();
                larger.setPixelSize(c.laterPixels);
                room.setFont(larger);
                QApplication::processEvents();
            }
            const QLabel* text = frame->Status().label_3;
            QLabel lines(text->text());
            lines.setWordWrap(true);
            lines.setFont(text->font());
            EXPECT_GE(text->height(), lines.heightForWidth(text->width())) << label;
            EXPECT_LE(text->geometry().bottom(), frame->Status().frame_manual->height()) << label;
        }
    }
}

// The manual's text is laid out once for the program where nothing its
// height depends on differs: a frame whose text has another font, other
// margins or another width to fill is measured for its own, as a label of
// the same text and settings is (the cases come in turn in one program, the
// first again at the end).
TEST(FrameAgain, TheManualTextsHeightIsMeasuredForItsFontMarginsAndWidth)
{
    const struct
    {
        int pixels;
        int margin;
        int indent;
        QMargins contents;
    } cases[] = {
        {0, 0, -1, {}}, {19, 0, -1, {}}, {0, 12, -1, {}}, {0, 0, 40, {}}, {0, 0, -1, {30, 5, 30, 5}},
        {0, 0, -1, {}},
    };
    for (const auto& c : cases) {
        for (const int width : {433, 300, 180}) {
            const std::string label = std::to_string(c.pixels) + " " + std::to_string(c.margin) + " " +
                                      std::to_string(c.indent) + " " + std::to_string(c.contents.left()) +
                                      " " + std::to_string(width);
            QtWBWidget frame;
            QLabel* text = frame.Status().label_3;
            if (c.pixels > 0) {
                QFont font = text->font();
                font.setPixelSize(c.pixels);
                text->setFont(font);
            }
            text->setMargin(c.margin);
            text->setIndent(c.indent);
            text->setContentsMargins(c.contents);
            QLabel same(text->text());
            same.setWordWrap(true);
            same.setAlignment(text->alignment());
            same.setFont(text->font());
            same.setMargin(c.margin);
            same.setIndent(c.indent);
            same.setContentsMargins(c.contents);
            EXPECT_EQ(text->heightForWidth(width), same.heightForWidth(width)) << label;
        }
    }
}

// The manual's panel draws its picture centred and not repeated on the
// frame's white, and its title (a small picture and a line of text) as
// labels at those places drew them, each on its own white: in the rooms'
// font and without it, at full and narrow widths, enabled and disabled.
TEST(FrameAgain, TheManualPanelShowsItsPicturesAndTitle)
{
    const QPixmap background(QStringLiteral(":/images/Resources/wb_manual_bg.png"));
    const QPixmap tip(QStringLiteral(":/images/Resources/tip_skill.png"));
    ASSERT_FALSE(background.isNull());
    ASSERT_FALSE(tip.isNull());
    const struct
    {
        bool roomSheet;
        int width;
        bool enabled;
    } cases[] = {
        {false, 1200, true}, {true, 1200, true}, {true, 494, true},
        {true, 420, true},   {false, 420, true}, {true, 1200, false},
    };
    for (const auto& c : cases) {
        const std::string label =
            std::to_string(c.roomSheet) + " " + std::to_string(c.width) + " " + std::to_string(c.enabled);
        QDialog room;
        if (c.roomSheet) {
            room.setStyleSheet(RoomDialogSheet());
        }
        auto* row = new QHBoxLayout(&room);
        row->setContentsMargins(0, 0, 0, 0);
        auto* frame = new QtWBWidget(&room);
        row->addWidget(frame);
        frame->setEnabled(c.enabled);
        room.resize(c.width, 700);
        room.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
        QApplication::processEvents();
        QWidget* panel = frame->Status().frame_manual;
        const QSize size = panel->size();

        // The labels the title is drawn as, at its places (not shown).
        const QRect pictureRect = frame->Status().ManualTitlePictureRect();
        const QRect textRect = frame->Status().ManualTitleTextRect();
        QLabel pictureLabel(panel);
        pictureLabel.setPixmap(tip);
        pictureLabel.setGeometry(pictureRect);
        QLabel textLabel(QtWBWidget::tr("#TIP_WB_SKILL"), panel);
        textLabel.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        textLabel.setGeometry(textRect);
        EXPECT_EQ(pictureRect.size(), tip.size()) << label;
        EXPECT_GE(textRect.width(), textLabel.sizeHint().width()) << label;
        EXPECT_GE(textRect.height(), textLabel.sizeHint().height()) << label;
        EXPECT_TRUE(panel->rect().contains(textRect)) << label;
        EXPECT_FALSE(textRect.intersects(frame->Status().label_3->geometry())) << label;
        // Beside the text, centred on its line.
        EXPECT_LE(pictureRect.right(), textRect.left()) << label;
        EXPECT_LE(std::abs(pictureRect.center().y() - textRect.center().y()), 1) << label;

        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // The panel alone, without the labels and buttons over it.
        panel->render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.drawPixmap((size.width() - background.width()) / 2, (size.height() - background.height()) / 2,
                           background);
        painter.fillRect(pictureRect, Qt::white);
        painter.fillRect(textRect, Qt::white);
        painter.end();
        pictureLabel.render(&expected, pictureRect.topLeft(), QRegion(), QWidget::RenderFlags());
        textLabel.render(&expected, textRect.topLeft(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(drawn, expected) << label;
    }
}

// The frame covers its whole rectangle itself (the room under it is not
// painted first): with the status column hidden, as under a shown board, it
// is white everywhere, and the room's colour shows nowhere with the column.
TEST(FrameAgain, CoversTheRoomUnderItWithWhite)
{
    QWidget room;
    room.setAutoFillBackground(true);
    QPalette palette = room.palette();
    palette.setColor(QPalette::Window, Qt::red);
    room.setPalette(palette);
    auto* frame = new QtWBWidget(&room);
    frame->setGeometry(10, 10, 600, 400);
    room.resize(620, 420);
    room.show();
    QApplication::processEvents();
    for (const bool column : {true, false}) {
        frame->Status().frame_status->setVisible(column);
        const QImage picture = room.grab().toImage().copy(frame->geometry());
        int white = 0;
        int red = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                white += pixel == qRgb(255, 255, 255) ? 1 : 0;
                red += pixel == qRgb(255, 0, 0) ? 1 : 0;
            }
        }
        EXPECT_EQ(red, 0) << column;
        if (!column) {
            EXPECT_EQ(white, picture.width() * picture.height());
        }
    }
}

// The frame and all it shows are on the white its sheet once gave every
// widget in it. In a room styled as the rooms are, each state of its status
// column is the same picture as under that sheet: open, narrow, failed, a
// web book loading, crashed with its button at work, the copy tip shown, a
// button held down, a button with the keyboard's focus.
TEST(FrameAgain, LooksAsUnderItsOldSheet)
{
    const std::function<void(QtWBWidget*, QDialog*)> states[] = {
        [](QtWBWidget*, QDialog*) {},
        [](QtWBWidget*, QDialog* room) { room->resize(500, 400); },
        [](QtWBWidget* frame, QDialog* room) {
            room->resize(1200, 700);
            frame->Status().ShowLoadFailed();
        },
        [](QtWBWidget* frame, QDialog*) { QMetaObject::invokeMethod(frame, "slotShowH5Loading"); },
        [](QtWBWidget* frame, QDialog*) {
            QMetaObject::invokeMethod(frame, "slotShowCrashPage", Q_ARG(int, 1));
            frame->Status().CrashButton()->setEnabled(false);
            frame->Status().CrashButton()->setText(
                QStringLiteral("Please don't close the classroom,\r\nloading ..."));
        },
        [](QtWBWidget* frame, QDialog*) {
            frame->Status().ShowLoading();
            frame->Status().frame_manual->show();
            frame->Status().CopyTip()->show();
            frame->Status().button_download->setDown(true);
        },
        [](QtWBWidget* frame, QDialog*) {
            frame->Status().button_download->setDown(false);
            frame->Status().button_copylink->setFocus(Qt::TabFocusReason);
        },
    };
    // One room at a time: each is the active window, as a room is.
    const auto pictures = [&states](bool oldSheet) {
        wbtest::User user;
        wbtest::Course course;
        QDialog room;
        room.setStyleSheet(RoomDialogSheet());
        auto* row = new QHBoxLayout(&room);
        row->setContentsMargins(0, 0, 0, 0);
        auto* frame = new QtWBWidget(&room);
        if (oldSheet) {
            frame->setStyleSheet(QStringLiteral("* {background-color: rgb(255, 255, 255);}"));
        }
        row->addWidget(frame);
        auto* board = new QZWhiteBoardPdf(frame);
        frame->SetWhiteBoardInfo(true, &course, &user, board);
        frame->AddWhiteBoard(board);
        board->hide();
        room.resize(1200, 700);
        room.show();
        room.activateWindow();
        std::vector<QImage> taken;
        for (const auto& apply : states) {
            apply(frame, &room);
            QApplication::processEvents();
            // The movies at their first pictures, whenever their timers ran.
            for (QLabel* label : frame->findChildren<QLabel*>()) {
                if (QMovie* movie = label->movie()) {
                    movie->stop();
                    movie->jumpToFrame(0);
                }
            }
            taken.push_back(room.grab().toImage());
        }
        return taken;
    };
    const std::vector<QImage> now = pictures(false);
    const std::vector<QImage> old = pictures(true);
    ASSERT_EQ(now.size(), old.size());
    for (size_t state = 0; state < now.size(); ++state) {
        EXPECT_FALSE(now[state].isNull()) << state;
        EXPECT_EQ(now[state], old[state]) << state;
    }
}

// The box that tells the teacher a book change had no answer stands over
// the board on the board's white, as it did under the frame's old sheet.
TEST(FrameAgain, TheUnansweredChangeBoxLooksAsUnderTheOldSheet)
{
    QImage pictures[2];
    for (const bool oldSheet : {false, true}) {
        QDialog room;
        room.setStyleSheet(RoomDialogSheet());
        auto* row = new QHBoxLayout(&room);
        auto* frame = new QtWBWidget(&room);
        if (oldSheet) {
            frame->setStyleSheet(QStringLiteral("* {background-color: rgb(255, 255, 255);}"));
        }
        row->addWidget(frame);
        room.resize(800, 600);
        room.show();
        QApplication::processEvents();
        ASSERT_TRUE(QMetaObject::invokeMethod(&frame->BookChange(), "OnWaitConfirmTimeout"));
        QApplication::processEvents();
        const auto boxes = frame->findChildren<MaskMessageBox*>();
        ASSERT_EQ(boxes.size(), 1);
        pictures[oldSheet ? 1 : 0] = boxes[0]->grab().toImage();
    }
    EXPECT_FALSE(pictures[0].isNull());
    EXPECT_EQ(pictures[0], pictures[1]);
}

// The status panel as the style draws a raised panel's line on white.
class StyledStatusPanel final : public QFrame
{
public:
    explicit StyledStatusPanel(QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("frame_status"));
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Raised);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QStyleOptionFrame option;
        initStyleOption(&option);
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            option.palette.setColor(role, Qt::white);
        }
        style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
    }
};

// The status panel's own pixels (without what stands on it).
QImage PanelOnly(QWidget* panel)
{
    QImage picture(panel->size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    panel->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return picture;
}

// The status panel's line is the style's raised panel line on white, at
// any size, under the rooms' sheet and under sheets that draw it otherwise.
TEST(FrameAgain, TheStatusPanelsLineIsTheStylesOnWhite)
{
    const struct
    {
        const char* sheet;
        QSize size;
    } cases[] = {
        {"", {801, 600}},
        {"", {3, 3}},
        {"", {1200, 37}},
        {"#frame_status { border: 2px solid rgb(200, 0, 0); }", {500, 300}},
        {"#frame_status { border: 1px solid rgb(0, 0, 200); border-radius: 4px; }", {500, 300}},
        {"#frame_status { border: 1px solid rgb(0, 120, 0); }", {640, 480}},
    };
    for (const auto& with : cases) {
        const QString sheet = RoomDialogSheet() + QString::fromLatin1(with.sheet);
        QDialog room;
        room.setStyleSheet(sheet);
        auto* frame = new QtWBWidget(&room);
        frame->resize(with.size);
        QDialog styledRoom;
        styledRoom.setStyleSheet(sheet);
        auto* styled = new StyledStatusPanel(&styledRoom);
        room.show();
        styledRoom.show();
        QApplication::processEvents();
        frame->Status().frame_status->resize(with.size);
        styled->resize(with.size);
        EXPECT_EQ(PanelOnly(frame->Status().frame_status), PanelOnly(styled))
            << with.sheet << " " << with.size.width();
    }
}

// The loading picture's frames as the file holds them, each on the
// panel's white, with how long each stays.
struct LoadingFrames
{
    std::vector<QImage> pictures;
    std::vector<int> delays;
};

LoadingFrames ReadLoadingFrames()
{
    LoadingFrames frames;
    QImageReader reader(QStringLiteral(":/images/Resources/loading.gif"));
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        QImage onWhite(image.size(), QImage::Format_ARGB32_Premultiplied);
        onWhite.fill(Qt::white);
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, image);
        painter.end();
        frames.pictures.push_back(onWhite.convertToFormat(QImage::Format_RGB32));
        frames.delays.push_back(reader.nextImageDelay());
    }
    return frames;
}

// The loading panel shows its picture whole, centred across the panel and
// above the progress text: its first frame as soon as it is shown, then
// each frame after the one before has stayed its time, in a loop; it plays
// only while the panel is shown, and from the first frame again when shown
// after a hide.
TEST(FrameAgain, TheLoadingPanelPlaysItsPictureWhileShown)
{
    const LoadingFrames frames = ReadLoadingFrames();
    ASSERT_GE(frames.pictures.size(), 3u);
    for (size_t i = 1; i < frames.pictures.size(); ++i) {
        ASSERT_NE(frames.pictures[i], frames.pictures[i - 1]) << i;
        ASSERT_GT(frames.delays[i - 1], 0) << i;
    }
    const QImage& first = frames.pictures[0];

    QDialog room;
    room.setStyleSheet(RoomDialogSheet());
    auto* row = new QHBoxLayout(&room);
    row->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QtWBWidget(&room);
    row->addWidget(frame);
    room.resize(801, 600);
    QElapsedTimer sinceShown;
    sinceShown.start();
    room.show();
    QApplication::processEvents();

    const QRect panelRect(frame->Status().frame_loading->mapTo(&room, QPoint()),
                          frame->Status().frame_loading->size());
    const auto panelNow = [&]() {
        return room.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(panelRect);
    };
    const QImage panel = panelNow();
    QRect drawn;
    for (int y = 0; y < panel.height(); ++y) {
        for (int x = 0; x < panel.width(); ++x) {
            if (panel.pixel(x, y) != qRgb(255, 255, 255) &&
                !frame->Status().button_cancel_download_pdf->geometry().contains(x, y)) {
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(drawn.isEmpty());
    const QRect place(drawn.topLeft() - first.rect().topLeft(), first.size());
    EXPECT_TRUE(place.contains(drawn))
        << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    ASSERT_EQ(panel.copy(place), first);
    EXPECT_LE(std::abs(place.left() - (panel.width() - 1 - place.right())), 1);
    EXPECT_LT(place.bottom(), frame->Status().label_load_process->geometry().top());

    // Which frame the panel shows (-1: none of them).
    const auto shownFrame = [&]() {
        const QImage picture = panelNow().copy(place);
        for (size_t i = 0; i < frames.pictures.size(); ++i) {
            if (picture == frames.pictures[i]) {
                return int(i);
            }
        }
        return -1;
    };
    // Waits for the frame; false if it is not shown within a long time.
    const auto waitFor = [&](int wanted) {
        return testsupport::WaitFor([&]() { return shownFrame() == wanted; }, 10000);
    };
    // Each frame comes once all before it have stayed their time (timers
    // may fire a little early).
    qint64 due = 0;
    const int count = int(frames.pictures.size());
    for (int step = 1; step <= count; ++step) {
        due += frames.delays[step - 1];
        ASSERT_TRUE(waitFor(step % count)) << step;
        EXPECT_GE(sinceShown.elapsed(), due * 9 / 10) << step;
    }

    ASSERT_TRUE(waitFor(1));
    frame->Status().frame_loading->hide();
    auto* movie = frame->findChild<LoopWhileShown*>(QStringLiteral("loading_movie"));
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->Playing());
    frame->Status().frame_loading->show();
    EXPECT_TRUE(movie->Playing());
    EXPECT_EQ(shownFrame(), 0);
    room.hide();
    EXPECT_FALSE(movie->Playing());
}

} // namespace
