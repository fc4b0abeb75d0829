// Painted widgets: which picture part each state shows, nine-part and notch
// geometry, the small frames and the flow layout.
#include "testsupport/TestEnv.h"
#include "widgets/FlowLayout.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"
#include "widgets/NinePatch.h"
#include "widgets/ScaledImageWidget.h"
#include "widgets/WrappedText.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Left half red, right half green: a two-state strip 220 x 28.
QString MakeStrip(const QTemporaryDir& dir)
{
    // The two fills split the strip at column 110, so columns 0 to 109 are red and 110 to 219
    // green. Tests use these numbers as source rectangles.
    QImage image(220, 28, QImage::Format_ARGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 110, 28, Qt::red);
    p.fillRect(110, 0, 110, 28, Qt::green);
    // The painter is ended before the save, so nothing is still painting on the image while it is
    // written out.
    p.end();
    const QString path = dir.filePath("strip.png");
    image.save(path);
    return path;
}

// Renders the widget into a picture, which works without showing it, and reads the pixel at half
// its width and height: (55, 14) for a 110 x 28 button.
QColor CentreColour(QWidget& w)
{
    return w.grab().toImage().pixelColor(w.width() / 2, w.height() / 2);
}

// Hands the event straight to the widget, which handles it before this returns. No real cursor
// takes part, so a test sets the hover state itself with this and Leave.
void Enter(QWidget& w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

// The point is in the widget's own coordinates. A press sent here stays in force until Release is
// sent, so a test can change other state while the button is held.
void Press(QWidget& w, QPoint at = QPoint(2, 2))
{
    QMouseEvent e(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void Release(QWidget& w, QPoint at = QPoint(2, 2))
{
    // The released button is named as the cause but is no longer among the buttons held down, as
    // in a real release. The point may lie outside the widget.
    QMouseEvent e(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

class PaintedWidgets : public ::testing::Test
{
protected:
    // Each test has its own fixture object and so its own directory, which is removed with it.
    // Pictures of the same name in two tests never meet.
    QTemporaryDir dir_;
};

TEST_F(PaintedWidgets, ButtonShowsTheHalfOfItsStateAndPressedWinsOverHover)
{
    ImageColorButton button;
    button.resize(110, 28);
    // Only the hover part is switched on: the normal state takes the red half, the hover state the
    // green one, and the other two flags are off with empty rectangles.
    button.SetButtomImage(MakeStrip(dir_), QRectF(0, 0, 110, 28), true, QRectF(110, 0, 110, 28), false,
                          QRectF(), false, QRectF());
    EXPECT_EQ(CentreColour(button), QColor(Qt::red));
    QSignalSpy entered(&button, &ImageColorButton::signHoverEnter);
    Enter(button);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(CentreColour(button), QColor(Qt::green));
    // Pressed without a pressed rectangle keeps showing the hover part.
    Press(button);
    EXPECT_EQ(CentreColour(button), QColor(Qt::green));
    // No release was sent, so the button is still held here. With the hover gone and no pressed
    // rectangle in use, the choice falls back to the normal half.
    Leave(button);
    EXPECT_EQ(CentreColour(button), QColor(Qt::red));
    // Disabled: hover ignored, no disabled rectangle, so the normal part.
    Enter(button);
    button.setEnabled(false);
    EXPECT_EQ(CentreColour(button), QColor(Qt::red));
}

// Choose looks at the disabled state first, then pressed, then hovered, and a state counts only if
// its use flag is set. Held and hovered with usePressed off gives the hover rectangle. A disabled
// button without its own rectangle gives the normal one, even when it is held and hovered and both
// of those flags are on.
TEST_F(PaintedWidgets, StateRectangleChoiceTable)
{
    // The rectangles differ only in x, so the x in a failure message tells which state was chosen.
    const QRect n(0, 0, 1, 1), h(1, 0, 1, 1), p(2, 0, 1, 1), d(3, 0, 1, 1);
    struct Case
    {
        bool useHover, usePressed, useDisabled, enabled, pressed, hovered;
        QRect expected;
    };
    const Case cases[] = {
        {true, true, true, true, false, false, n}, {true, true, true, true, false, true, h},
        {true, true, true, true, true, true, p},   {true, false, true, true, true, true, h},
        {false, false, true, true, true, true, n}, {true, true, true, false, true, true, d},
        {true, true, false, false, true, true, n},
    };
    for (const Case& c : cases) {
        StatePicture<QRect> set;
        set.normalRect = n;
        set.hoverRect = h;
        set.pressedRect = p;
        set.disabledRect = d;
        set.useHover = c.useHover;
        set.usePressed = c.usePressed;
        set.useDisabled = c.useDisabled;
        // The flags are streamed in the order of the table's columns, so a failure can be matched
        // to its row.
        EXPECT_EQ(set.Choose(c.enabled, c.pressed, c.hovered), c.expected)
            << c.useHover << c.usePressed << c.useDisabled << c.enabled << c.pressed << c.hovered;
    }
}

TEST_F(PaintedWidgets, FlagOnlySetterShowsTheWholePictureAndMissingPictureDrawsNothing)
{
    ImageColorButton button;
    button.resize(44, 10);
    // Flags without rectangles leave the whole 220 x 28 strip to be scaled into 44 x 10, a fifth
    // of its width. Column 5 then comes from about column 25 of the strip, which is red, and
    // column 40 from about column 200, which is green.
    button.SetButtomImage(MakeStrip(dir_), true, true, true);
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(40, 5), QColor(Qt::green));

    ImageColorButton missing;
    missing.resize(20, 20);
    missing.SetButtomImage(dir_.filePath("none.png"), false, false, false);
    EXPECT_FALSE(missing.IsImageLoaded());
    QImage blank(20, 20, QImage::Format_ARGB32);
    blank.fill(Qt::blue);
    // DrawChildren alone leaves out the window background, which would otherwise be painted over
    // the blue. A pixel that is still blue shows that the button itself drew nothing.
    missing.render(&blank, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(blank.pixelColor(10, 10), QColor(Qt::blue));
}

TEST_F(PaintedWidgets, ReleaseAnywhereClicksAndTextNeedsSetTextColor)
{
    ImageColorButton button;
    button.resize(60, 20);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    Press(button);
    // The point is far outside the 60 x 20 button. A plain QPushButton would drop such a click,
    // while this one reports it.
    Release(button, QPoint(500, 500));
    ASSERT_EQ(clicked.count(), 1);
    // The signal carries the checked state, which is false for a button that cannot be checked.
    EXPECT_FALSE(clicked.at(0).at(0).toBool());

    button.setText("WWWW");
    QImage before(60, 20, QImage::Format_ARGB32);
    before.fill(Qt::white);
    button.render(&before, QPoint(), QRegion(), QWidget::DrawChildren);
    // The whole picture is compared with an all-white one, so a single pixel of text would fail
    // it: a text without a colour set through SetTextColor is not drawn.
    EXPECT_EQ(before, [] {
        QImage white(60, 20, QImage::Format_ARGB32);
        white.fill(Qt::white);
        return white;
    }());
    button.SetTextColor(Qt::AlignCenter, Qt::black, false, QColor(), false, QColor(), false, QColor());
    QImage after(60, 20, QImage::Format_ARGB32);
    after.fill(Qt::white);
    button.render(&after, QPoint(), QRegion(), QWidget::DrawChildren);
    // Only a difference is asked for, since the exact pixels of the letters depend on the fonts
    // installed.
    EXPECT_NE(after, before);
}

// A text keeps clear of the button's edges: a short one as it is, a long
// one drawn smaller and then elided, never over the edge columns.
TEST_F(PaintedWidgets, ButtonTextKeepsClearOfItsEdges)
{
    // Returns the first and last column that hold a dark pixel, or -1 for both if nothing was
    // drawn. Pixels of grey 128 or lighter, such as the faint rim of smoothed letters, do not
    // count as ink.
    const auto inkColumns = [](const QString& text) {
        ImageColorButton button;
        button.resize(160, 40);
        QFont font;
        font.setPixelSize(20);
        font.setBold(true);
        button.SetTextFont(font);
        button.setText(text);
        button.SetTextColor(Qt::AlignCenter, Qt::black, false, QColor(), false, QColor(), false, QColor());
        QImage picture(160, 40, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        button.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        int first = -1;
        int last = -1;
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) {
                if (qGray(picture.pixel(x, y)) < 128) {
                    first = first < 0 ? x : first;
                    last = x;
                    // One dark pixel settles the column, so the rest of it is not read.
                    break;
                }
            }
        }
        return std::make_pair(first, last);
    };
    for (const QString& text : {QStringLiteral("Agree"), QStringLiteral("Agree and continue"),
                                QStringLiteral("Agree and continue to the classroom of the lesson")}) {
        const auto [first, last] = inkColumns(text);
        // Without ink both values are -1, and the upper limit below would hold for a button that
        // drew no text. This check rules that out first.
        ASSERT_GE(first, 0) << text.toStdString();
        EXPECT_GE(first, 10) << text.toStdString();
        EXPECT_LE(last, 160 - 10) << text.toStdString();
    }
}

// Titles break between words, never inside one that fits a line; what the
// lines cannot hold ends elided.
TEST(WrappedText, BreaksBetweenWordsAndElidesTheRest)
{
    QFont font;
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    // The width holds the first two words and only a part of the next one. Breaking inside words
    // would leave "Less" on the first line, while breaking between them ends it after "900001".
    const qreal width = metrics.horizontalAdvance(QStringLiteral("Lesson 900001 Less"));
    struct Row
    {
        QString text;
        int most;
        QStringList lines;
    };
    const Row rows[] = {
        {QStringLiteral("Lesson 900001 Lesson 900001"), 3, {"Lesson 900001", "Lesson 900001"}},
        {QStringLiteral("Short"), 3, {"Short"}},
        {QStringLiteral("Lesson 900001 Lesson 900001 Lesson 900001"), 2, {"Lesson 900001", QString()}},
    };
    for (const Row& row : rows) {
        const QStringList lines = WrapLines(font, width, row.most, row.text);
        // The loop below indexes both lists by the same number, so a difference in length has to
        // end the test here.
        ASSERT_EQ(lines.size(), row.lines.size()) << lines.join('|').toStdString();
        for (int i = 0; i < lines.size(); ++i) {
            // An entry without text in the table marks the line that is cut. Its letters depend on
            // the font, so only its ending and its width are checked.
            if (row.lines[i].isEmpty()) {
                // The elided last line: the rest, shortened to the width.
                EXPECT_TRUE(lines[i].endsWith(QChar(0x2026))) << lines[i].toStdString();
                // One pixel more than the width is accepted.
                EXPECT_LE(metrics.horizontalAdvance(lines[i]), width + 1);
            } else {
                EXPECT_EQ(lines[i], row.lines[i]);
            }
        }
    }
}

TEST_F(PaintedWidgets, CheckBoxTogglesOnReleaseAndPlacesItsText)
{
    ImageCheckBox box;
    box.resize(100, 20);
    box.SetNormalImage(MakeStrip(dir_), QRect(0, 0, 110, 28), false, QRect(), false, QRect(), false, QRect());
    QSignalSpy clicked(&box, &QCheckBox::clicked);
    Press(box);
    // The release is far outside the box and still toggles it, as with ImageColorButton.
    Release(box, QPoint(900, 900));
    EXPECT_TRUE(box.isChecked());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
    // The text starts 6 pixels after the picture part: 110 + 6 = 116. The box is only 100 wide, so
    // the width left is -16; the rectangle is plain arithmetic and is not held at zero.
    EXPECT_EQ(box.TextRect(), QRect(116, 0, 100 - 116, 20));

    ImageCheckBox flagOnly;
    flagOnly.resize(100, 20);
    flagOnly.SetNormalImage(MakeStrip(dir_), false, false, false);
    // Without a rectangle for the picture part its width counts as 0, and only the gap of 6
    // remains.
    EXPECT_EQ(flagOnly.TextRect().left(), 6);
}

// A box of fixed size keeps that size in a layout; one that is not fixed
// still asks for room for its text.
TEST_F(PaintedWidgets, CheckBoxHintIsItsFixedSizeOrRoomForItsText)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* fixed = new ImageCheckBox(&row);
    fixed->setFixedSize(16, 16);
    fixed->setText(QStringLiteral("a long text that would not fit"));
    auto* loose = new ImageCheckBox(&row);
    loose->setText(QStringLiteral("short"));
    layout->addWidget(fixed);
    layout->addWidget(loose);
    // The stretch takes the spare width of the 600 pixel row, so the boxes are not widened to fill
    // it.
    layout->addStretch();
    row.resize(600, 40);
    row.show();
    QCoreApplication::processEvents();
    // The long text has no say here: the fixed 16 x 16 is both the hint and the size the layout
    // gives.
    EXPECT_EQ(fixed->sizeHint(), QSize(16, 16));
    EXPECT_EQ(fixed->size(), QSize(16, 16));
    // Kept before the text changes, to show that the hint follows the new text and is not one
    // remembered from the first ask.
    const int shortHint = loose->sizeHint().width();
    loose->setText(QStringLiteral("a much longer text than before"));
    EXPECT_GT(loose->sizeHint().width(), shortHint);
    EXPECT_GE(loose->sizeHint().width(), loose->fontMetrics().horizontalAdvance(loose->text()));
}

TEST(NinePatchGeometry, CornersKeepTheirSizeAndEdgesStretch)
{
    const NinePatch::Margins m{10, 10, 10, 10};
    // Parts are numbered row by row from the top left: 0, 2, 6 and 8 are the corners, 4 is the
    // centre.
    const NinePatch::Parts src = NinePatch::SourceRects(QSize(30, 30), m);
    EXPECT_EQ(src[0], QRect(0, 0, 10, 10));
    EXPECT_EQ(src[4], QRect(10, 10, 10, 10));
    EXPECT_EQ(src[8], QRect(20, 20, 10, 10));
    // With margins of 10, the middle column gets 200 - 20 = 180 and the middle row 100 - 20 = 80.
    // The corners stay 10 x 10 as in the source.
    const NinePatch::Parts dst = NinePatch::TargetRects(QSize(200, 100), m);
    EXPECT_EQ(dst[0], QRect(0, 0, 10, 10));
    EXPECT_EQ(dst[1], QRect(10, 0, 180, 10));
    EXPECT_EQ(dst[2], QRect(190, 0, 10, 10));
    EXPECT_EQ(dst[4], QRect(10, 10, 180, 80));
    EXPECT_EQ(dst[6], QRect(0, 90, 10, 10));
    EXPECT_EQ(dst[7], QRect(10, 90, 180, 10));
    EXPECT_EQ(dst[8], QRect(190, 90, 10, 10));
}

TEST(NinePatchGeometry, NotchKeepsItsWidthAndRelativePosition)
{
    const NinePatch::Margins m{10, 10, 10, 10};
    // The notch starts at column 40 and is 20 wide. In a picture 100 wide that leaves 40 on either
    // side, which is the ratio 0.5. At a width of 300 the same ratio puts it at 140, again with
    // 140 on either side.
    const NinePatch::Notch notch{40, 20};
    const float ratio = NinePatch::NotchRatio(100, notch);
    EXPECT_FLOAT_EQ(ratio, 0.5f);
    const int a = NinePatch::NotchLeft(300, ratio, 20);
    EXPECT_EQ(a, 140);
    // A notched edge has five parts in place of three: corner, stretch, notch, stretch, corner.
    // Across 300 pixels that is 10 + 130 + 20 + 130 + 10, and only the two stretches take up the
    // extra width.
    const NinePatch::NotchParts top =
        NinePatch::NotchTargetRects(NinePatch::Edge::Top, QSize(300, 80), m, a, 20);
    EXPECT_EQ(top[1], QRect(10, 0, 130, 10));
    EXPECT_EQ(top[2], QRect(140, 0, 20, 10));
    EXPECT_EQ(top[3], QRect(160, 0, 130, 10));
    EXPECT_EQ(top[4], QRect(290, 0, 10, 10));
    // For a notch in the bottom edge the parts after the left corner are numbers 7 to 10, where
    // the top edge has 1 to 4. An index therefore means something only together with its edge.
    const NinePatch::NotchParts src =
        NinePatch::NotchSourceRects(NinePatch::Edge::Bottom, QSize(100, 50), m, notch);
    EXPECT_EQ(src[7], QRect(10, 40, 30, 10));
    EXPECT_EQ(src[8], QRect(40, 40, 20, 10));
    EXPECT_EQ(src[9], QRect(60, 40, 30, 10));
    EXPECT_EQ(src[10], QRect(90, 40, 10, 10));
}

TEST_F(PaintedWidgets, NinePartWidgetStretchesOnlyTheMiddle)
{
    // Red 10 px frame round a green centre.
    QImage picture(30, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The unnamed painter ends with this statement, so the picture is complete before it is saved.
    QPainter(&picture).fillRect(10, 10, 10, 10, Qt::green);
    const QString path = dir_.filePath("frame.png");
    picture.save(path);
    ScaledImageWidget widget(path, 10, 10, 10, 10);
    widget.resize(200, 100);
    const QImage shot = widget.grab().toImage();
    // The points lie just inside each region: the green centre runs from column 10 to 189 and from
    // row 10 to 89. Plain scaling of the whole picture would make the frame about 66 pixels wide
    // and turn (11, 11) red.
    EXPECT_EQ(shot.pixelColor(5, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(11, 11), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(188, 88), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(195, 50), QColor(Qt::red));

    // Ex: margins in the order left, right, top, bottom; it fills the whole
    // button even with a smaller draw rectangle.
    ScaledImageButtonEx ex(4, 6, 8, 10);
    // Four different values are used so that two swapped margins would show.
    EXPECT_EQ(ex.Margins().left, 4);
    EXPECT_EQ(ex.Margins().right, 6);
    EXPECT_EQ(ex.Margins().top, 8);
    EXPECT_EQ(ex.Margins().bottom, 10);
    ScaledImageButtonEx framed(10, 10, 10, 10);
    framed.resize(80, 40);
    framed.SetButtomImage(QRectF(0, 0, 20, 20), path, QRectF(0, 0, 30, 30), false, QRectF(), false, QRectF(),
                          false, QRectF());
    const QImage framedShot = framed.grab().toImage();
    // This point is outside the 20 x 20 draw rectangle but inside the stretched centre of the 80 x
    // 40 button, columns 10 to 69 and rows 10 to 29. The next one lies in the bottom right corner
    // part.
    EXPECT_EQ(framedShot.pixelColor(60, 25), QColor(Qt::green));
    EXPECT_EQ(framedShot.pixelColor(75, 35), QColor(Qt::red));
}

TEST_F(PaintedWidgets, ColourLayerCoversThePicturesAndBadScalePictureKeepsMargins)
{
    ImageColorWidget widget;
    widget.resize(40, 40);
    widget.SetBKColor(Qt::blue);
    EXPECT_EQ(CentreColour(widget), QColor(Qt::blue));
    // The picture loads and has red and green only, so a centre that stays blue shows the colour
    // lying above it.
    widget.SetScalePixmap(MakeStrip(dir_), 1, 2, 3, 4);
    EXPECT_EQ(CentreColour(widget), QColor(Qt::blue));
    // A picture that cannot be loaded leaves the widget reporting none, but the margins passed
    // with it are not taken over: 1 and 4 from the call before remain, not 9.
    widget.SetScalePixmap(dir_.filePath("missing.png"), 9, 9, 9, 9);
    EXPECT_FALSE(widget.IsScalePixmapLoaded());
    EXPECT_EQ(widget.ScaleMargins().left, 1);
    EXPECT_EQ(widget.ScaleMargins().bottom, 4);
}

TEST(FrameWidgets, SliderJumpsToThePressAndIgnoresDragging)
{
    PressSliderProgress slider;
    slider.setOrientation(Qt::Horizontal);
    slider.resize(300, 20);
    slider.setRange(0, 1000);
    QSignalSpy pressed(&slider, &PressSliderProgress::OnPressProgressSignal);
    Press(slider, QPoint(150, 10));
    // The value comes from the press position as a share of the width: 150 of 300 pixels in a
    // range of 1000 is 500.
    EXPECT_EQ(slider.value(), 500);
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 500);
    // The left button is held during this move, as in a drag. Following it would give 933.
    QMouseEvent move(QEvent::MouseMove, QPoint(280, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    EXPECT_EQ(slider.value(), 500);
    // Fractions are dropped: 299 * 1000 / 300 is 996.67 and gives 996, so a press on the last
    // column does not reach the maximum.
    EXPECT_EQ(slider.ValueAt(299), 996);
    slider.setRange(10, 20);
    // The share applies to the span of the range and is added to its minimum: 75 of 300 pixels in
    // a span of 10 is 2.5, which gives 10 + 2 = 12.
    EXPECT_EQ(slider.ValueAt(75), 12);
}

// The tile's name label draws what drawText draws of its text cut to its
// width, again after its text or its width changed.
TEST(FrameWidgets, AnElidedLabelPaintsItsTextAsItIsNow)
{
    ElideColorLabel label;
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    label.setFont(font);
    // Rendered without any flags, so no window background covers the fill. Both pictures need the
    // same fill and format, because smoothed letters blend with what lies under them.
    const auto painted = [&label] {
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 90, 160));
        label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    // The reference cuts the text anew on each call from the label's present text, font and width,
    // so it cannot hold anything from an earlier step.
    const auto drawn = [&label](int flags, const QColor& colour) {
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 90, 160));
        QPainter painter(&image);
        painter.setFont(label.font());
        painter.setPen(colour);
        painter.drawText(QRect(QPoint(), label.size()), flags,
                         QFontMetrics(label.font()).elidedText(label.text(), Qt::ElideRight, label.width()));
        return image;
    };
    struct Step
    {
        const char* what;
        QString text;
        QSize size;
        int flags;
    };
    // The same label goes through all steps in this order. "wider" changes nothing but the width
    // and "narrower" does the same the other way, so a cut text kept from the step before would
    // show as a difference.
    const Step steps[] = {
        {"cut", QStringLiteral("Student Zhang Xiaoming"), {80, 24}, Qt::AlignLeft | Qt::AlignVCenter},
        {"wider", QStringLiteral("Student Zhang Xiaoming"), {240, 24}, Qt::AlignLeft | Qt::AlignVCenter},
        {"another text", QStringLiteral("Teacher Lin and a long title"), {240, 24}, Qt::AlignCenter},
        {"narrower", QStringLiteral("Teacher Lin and a long title"), {60, 24}, Qt::AlignCenter},
        {"short", QStringLiteral("Lin"), {60, 24}, Qt::AlignRight | Qt::AlignVCenter},
    };
    for (const Step& step : steps) {
        label.SetTextColor(step.flags, Qt::white);
        label.setText(step.text);
        label.resize(step.size);
        EXPECT_EQ(painted(), drawn(step.flags, Qt::white)) << step.what;
    }
}

TEST(FrameWidgets, ElidedLabelAndCaptionDragging)
{
    ElideColorLabel label;
    label.resize(60, 20);
    label.setText("a rather long caption that cannot fit");
    EXPECT_TRUE(label.ElidedText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(label.ElidedText().startsWith("a"));

    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    auto* caption = new MoveWindowCaption(&window);
    caption->setGeometry(0, 0, 200, 30);
    // Before the first show the caption knows no window.
    QMouseEvent early(QEvent::MouseButtonPress, QPoint(5, 5), QPoint(105, 105), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &early);
    EXPECT_FALSE(caption->IsDragging());
    window.show();
    QMouseEvent right(QEvent::MouseButtonPress, QPoint(5, 5), QPoint(105, 105), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &right);
    EXPECT_FALSE(caption->IsDragging());
    // Read after the show, since the window may not be placed exactly where setGeometry asked.
    const QPoint start = window.pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), QPoint(105, 105), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &press);
    // This move lies 10 to the right of the press. The release below lies 30 right and 20 down of
    // it, at a point no move has reported.
    QMouseEvent move(QEvent::MouseMove, QPoint(15, 5), QPoint(115, 105), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(caption, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(35, 25), QPoint(135, 125), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &release);
    // The window ends at the distance from press to release. The release's own position counts,
    // and the 10 pixels of the move are not added to it again.
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
    EXPECT_FALSE(caption->IsDragging());
}

// The hints of a label of one plain line come from one measure of its text:
// they are Qt's label's hints for the same label, in every case of text,
// font, margins, frame, alignment and format, and after each change.
TEST(FrameWidgets, AOneLineLabelHintsAsQtsLabelDoes)
{
    using Setup = std::function<void(QLabel&)>;
    // Each setup takes a QLabel, so it can be run on Qt's label and on OneLineLabel alike.
    // QLabel's setText, setMargin and setIndent are not virtual: a method of the same name in
    // OneLineLabel would not be called from here, so its hints have to follow such changes by
    // other means.
    const std::pair<const char*, Setup> cases[] = {
        {"digit", [](QLabel& l) { l.setText("1"); }},
        {"title", [](QLabel& l) { l.setText("One-to-N class"); }},
        {"han", [](QLabel& l) { l.setText(QString::fromUtf8("\u4e00\u5bf9\u591a\u8bfe\u5802")); }},
        {"two lines", [](QLabel& l) { l.setText("first\nsecond line"); }},
        {"ampersand", [](QLabel& l) { l.setText("Q&A"); }},
        {"font",
         [](QLabel& l) {
             QFont font(QStringLiteral("Microsoft YaHei"));
             font.setPixelSize(14);
             font.setBold(true);
             l.setFont(font);
             l.setText("Spring reading");
         }},
        {"margin and indent",
         [](QLabel& l) {
             l.setText("Spring reading");
             l.setMargin(3);
             l.setIndent(5);
             l.setAlignment(Qt::AlignLeft | Qt::AlignTop);
         }},
        {"frame",
         [](QLabel& l) {
             l.setText("Spring reading");
             l.setFrameShape(QFrame::Box);
             l.setLineWidth(2);
         }},
        {"contents margins and minimum",
         [](QLabel& l) {
             l.setText("12");
             l.setContentsMargins(2, 1, 4, 3);
             l.setMinimumSize(40, 30);
         }},
        {"right and centre",
         [](QLabel& l) {
             l.setText("Spring reading");
             l.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
         }},
        {"own sheet",
         [](QLabel& l) {
             l.setText("Spring reading");
             l.setStyleSheet(QStringLiteral("QLabel{padding: 3px 6px; font: 18px;}"));
         }},
        {"markup", [](QLabel& l) { l.setText("<b>Spring</b> reading"); }},
        {"wrapped",
         [](QLabel& l) {
             l.setText("a rather long caption that wraps over several lines");
             l.setWordWrap(true);
         }},
        {"selectable",
         [](QLabel& l) {
             l.setText("Spring reading");
             l.setTextInteractionFlags(Qt::TextSelectableByMouse);
         }},
        {"empty", [](QLabel&) {}},
    };
    // The whole table runs twice, because a style sheet on the parent changes both the font its
    // labels use and the style that measures them.
    for (const bool sheet : {false, true}) {
        QWidget room;
        if (sheet) {
            room.setStyleSheet(QStringLiteral("QWidget{font: 14px \"Microsoft YaHei\";}"));
        }
        for (const auto& [name, setup] : cases) {
            const std::string what = std::string(name) + (sheet ? " under a sheet" : "");
            QLabel qt(&room);
            OneLineLabel ours(&room);
            setup(qt);
            setup(ours);
            // This first ask matters for what follows: anything the label remembers about its text
            // is in place before the changes below are made.
            EXPECT_EQ(ours.sizeHint(), qt.sizeHint()) << what;
            EXPECT_EQ(ours.minimumSizeHint(), qt.minimumSizeHint()) << what;
            // Each change after the first ask gives the hints of Qt's label
            // made as the label now is.
            const std::pair<const char*, Setup> changes[] = {
                {"text", [](QLabel& l) { l.setText(l.text() + " and more"); }},
                {"font",
                 [](QLabel& l) {
                     QFont font = l.font();
                     // pixelSize() is -1 for a font sized in points, and 24 is used then.
                     // Otherwise the size grows by 6, from 14 to 20 for example.
                     font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 6 : 24);
                     l.setFont(font);
                 }},
                {"margin", [](QLabel& l) { l.setMargin(l.margin() + 2); }},
                {"indent", [](QLabel& l) { l.setIndent(l.indent() + 7); }},
            };
            // Holds the setup and every change made so far, in order. The changes add up on the
            // label under test, so by the third one it has a new text, font and margin.
            std::vector<Setup> done{setup};
            for (const auto& [change, apply] : changes) {
                apply(ours);
                done.push_back(apply);
                // A new label gets all the steps replayed before it is asked for any hint, so its
                // answer cannot depend on an earlier state.
                QLabel fresh(&room);
                for (const Setup& step : done) {
                    step(fresh);
                }
                EXPECT_EQ(ours.sizeHint(), fresh.sizeHint()) << what << ", then " << change;
                EXPECT_EQ(ours.minimumSizeHint(), fresh.minimumSizeHint()) << what << ", then " << change;
            }
        }
    }
}

// Fixed-size items for the flow layout.
class Box : public QWidget
{
public:
    // Made without a parent; adding it to the layout of a host widget makes it that host's child,
    // and the host then deletes it.
    explicit Box(QSize hint) : hint_(hint) {}
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return hint_; }

private:
    QSize hint_;
};

TEST(FlowLayoutCases, RowsWrapAtTheLastColumn)
{
    struct Case
    {
        int width;
        int expectedHeight;
        QPoint third;
    };
    // Three boxes of 50 with gaps of 10 need 170 pixels, yet 170 still wraps and only 171 holds
    // them in one row: a row needs one pixel more than its items. Two rows are 20 + 10 + 20 = 50
    // high.
    for (const Case& c :
         {Case{150, 50, QPoint(0, 30)}, Case{170, 50, QPoint(0, 30)}, Case{171, 20, QPoint(120, 0)}}) {
        QWidget host;
        auto* layout = new FlowLayout(&host, 0, 10, 10);
        Box* boxes[3];
        for (Box*& b : boxes) {
            b = new Box(QSize(50, 20));
            layout->addWidget(b);
        }
        EXPECT_EQ(layout->heightForWidth(c.width), c.expectedHeight) << c.width;
        // The host is never shown, so the layout is run by hand. The row heights come from the
        // items, not from the 200 given here.
        layout->setGeometry(QRect(0, 0, c.width, 200));
        EXPECT_EQ(boxes[0]->pos(), QPoint(0, 0));
        EXPECT_EQ(boxes[1]->pos(), QPoint(60, 0));
        EXPECT_EQ(boxes[2]->pos(), c.third) << c.width;
    }
}

TEST(FlowLayoutCases, EmptyWideAndOutOfRange)
{
    FlowLayout empty(3, 4, 5);
    // With no items only the margin of 3 above and below is left. The other two arguments are the
    // spacings, horizontal first.
    EXPECT_EQ(empty.heightForWidth(100), 6);
    EXPECT_EQ(empty.minimumSize(), QSize(5, 5));
    EXPECT_EQ(empty.horizontalSpacing(), 4);
    // An index out of range gives null and not a failure. Qt's own loops over a layout rely on
    // this to find its end.
    EXPECT_EQ(empty.takeAt(-1), nullptr);
    EXPECT_EQ(empty.itemAt(0), nullptr);

    QWidget host;
    auto* layout = new FlowLayout(&host, 0, 10, 10);
    auto* wide = new Box(QSize(300, 20));
    auto* next = new Box(QSize(50, 20));
    layout->addWidget(wide);
    layout->addWidget(next);
    layout->setGeometry(QRect(0, 0, 100, 100));
    // An item wider than the layout is neither shrunk nor moved down when it is the first in its
    // row: it keeps its 300 pixels. The next one starts a new row at 20 + 10 = 30.
    EXPECT_EQ(wide->geometry(), QRect(0, 0, 300, 20));
    EXPECT_EQ(next->pos(), QPoint(0, 30));
    EXPECT_EQ(layout->itemAt(layout->count()), nullptr);
    EXPECT_EQ(layout->count(), 2);

    // Smart spacing: the parent's style metric, or each item's style.
    FlowLayout* smart = new FlowLayout(&host);
    EXPECT_EQ(smart->horizontalSpacing(),
              host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
    FlowLayout orphan;
    // Without a parent there is no style to ask, and the answer is -1, which cannot be mistaken
    // for a real spacing of 0.
    EXPECT_EQ(orphan.horizontalSpacing(), -1);
}

} // namespace
