// Text with its shaping kept draws the same pixels as Qt's own drawing.
#include "widgets/KeptText.h"

#include <QApplication>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Draws the same text once through Qt and once through the classes that keep their work, and
// compares the two images pixel for pixel. The table of cases goes through whole labels by way of
// Shown, and through single lines painted straight onto an image. Drawing is repeated on purpose:
// the first draw fills what is kept, the next one uses it, and a change in between must show at
// once. The last two tests follow such changes step by step, for shortened labels and for copied
// pixels.
struct Case
{
    const char* what;
    QString text;
    Qt::Alignment align;
    int pixels;
    QSize size;
};

const Case kCases[] = {
    {"name, left and centred",
     QStringLiteral("Teacher Lin"),
     Qt::AlignLeft | Qt::AlignVCenter,
     14,
     {100, 24}},
    {"count, centred", QStringLiteral("12"), Qt::AlignCenter, 16, {30, 24}},
    {"right, bottom", QStringLiteral("recording"), Qt::AlignRight | Qt::AlignBottom, 10, {60, 22}},
    {"cut by its box",
     QStringLiteral("A rather long member name"),
     Qt::AlignLeft | Qt::AlignVCenter,
     14,
     {60, 24}},
    {"taller than its box", QStringLiteral("Lin"), Qt::AlignLeft | Qt::AlignVCenter, 30, {60, 20}},
    {"right to left",
     QString::fromUtf8("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 Lin"),
     Qt::AlignLeft | Qt::AlignVCenter,
     14,
     {100, 24}},
    {"ideographs",
     QString::fromUtf8("\xe8\x80\x81\xe5\xb8\x88 Lin"),
     Qt::AlignHCenter | Qt::AlignTop,
     14,
     {100, 24}},
    // Handed to Qt's own drawing.
    {"mnemonic", QStringLiteral("R&D"), Qt::AlignLeft | Qt::AlignVCenter, 14, {100, 24}},
    {"trailing space", QStringLiteral("Lin "), Qt::AlignRight | Qt::AlignVCenter, 14, {100, 24}},
};

QImage Shown(QLabel& label, const Case& c)
{
    QWidget back;
    back.setAutoFillBackground(true);
    QPalette palette = back.palette();
    palette.setColor(QPalette::Window, QColor(30, 120, 70));
    back.setPalette(palette);
    // Eight pixels more than the label each way, which leaves a margin of four on every side.
    back.resize(c.size + QSize(8, 8));
    label.setParent(&back);
    label.setGeometry(QRect(QPoint(4, 4), c.size));
    label.setAlignment(c.align);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(c.pixels);
    label.setFont(font);
    QPalette text = label.palette();
    text.setColor(QPalette::WindowText, QColor(255, 198, 0));
    label.setPalette(text);
    label.setText(c.text);
    // grab() renders the widget and its child without their being shown on a screen.
    const QImage image = back.grab().toImage();
    // Taken back before `back` is destroyed, which would otherwise delete a label that lives on
    // the caller's stack.
    label.setParent(nullptr);
    return image;
}

} // namespace

TEST(KeptText, LabelsDrawWhatQLabelDrawsAndAgainAfterAChange)
{
    for (const Case& c : kCases) {
        QLabel plain;
        KeptTextLabel kept;
        const QImage expected = Shown(plain, c);
        EXPECT_EQ(Shown(kept, c), expected) << c.what;
        // Drawn again from what it kept, then after the text changed.
        EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << c.what;
        // For the case with a trailing space this also changes the kind of text: "Lin " becomes
        // "Lin x", which no longer ends in a space.
        plain.setText(c.text + QStringLiteral("x"));
        kept.setText(c.text + QStringLiteral("x"));
        EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << c.what;
    }
}

TEST(KeptText, ALineDrawsWhatDrawTextDraws)
{
    for (const Case& c : kCases) {
        // Each case runs clipped to its box and unclipped; the difference shows where the text is
        // larger than the box.
        for (const int flags : {int(c.align), int(c.align) | Qt::TextDontClip}) {
            QImage expected(c.size + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
            // Translucent, so that the alpha the drawing leaves behind is compared as well as the
            // colour.
            expected.fill(QColor(200, 40, 60, 120));
            QImage drawn = expected;
            QFont font(QStringLiteral("Microsoft YaHei"));
            font.setPixelSize(c.pixels);
            const QRect box(QPoint(4, 4), c.size);
            KeptTextLine line;
            // The second round draws over the first. Smoothed edges grow denser that way, but
            // equally in both images, so they stay comparable.
            for (int round = 0; round < 2; ++round) {
                QPainter direct(&expected);
                direct.setFont(font);
                direct.setPen(Qt::white);
                direct.drawText(box, flags, c.text);
                QPainter kept(&drawn);
                kept.setFont(font);
                kept.setPen(Qt::white);
                line.Draw(kept, box, flags, c.text);
            }
            EXPECT_EQ(drawn, expected) << c.what << " flags " << flags;
        }
    }
}

TEST(KeptText, AShortenedLabelShowsWhatItsTextWidthAndFontHoldNow)
{
    KeptTextLabel label;
    label.SetShortened(true);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    label.setFont(font);
    label.setText(QStringLiteral("A rather long member name"));
    label.resize(60, 24);
    // Worked out anew at each call from the label's text, font and width of that moment, so it
    // follows every change below.
    const auto expected = [&label] {
        return label.fontMetrics().elidedText(label.text(), Qt::ElideRight, label.contentsRect().width());
    };
    // The test starts from a text that really is cut, ending in the ellipsis character.
    ASSERT_TRUE(label.ShownText().endsWith(QChar(0x2026))) << qPrintable(label.ShownText());
    EXPECT_EQ(label.ShownText(), expected());
    // Each of what the shortening is made of, changed in turn after a paint.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"wider", [&] { label.resize(400, 24); }},
        {"narrower", [&] { label.resize(50, 24); }},
        {"another text", [&] { label.setText(QStringLiteral("Another long member name here")); }},
        {"a larger font",
         [&] {
             QFont larger = label.font();
             larger.setPixelSize(22);
             label.setFont(larger);
         }},
        {"a short text", [&] { label.setText(QStringLiteral("Lin")); }},
    };
    // The changes add up: the larger font, for one, meets the width of 50 and the text set before
    // it.
    for (const auto& [what, change] : changes) {
        (void)label.grab();
        // Taken after the paint above, when the label has had cause to keep its shortened text.
        const QString before = label.ShownText();
        change();
        EXPECT_EQ(label.ShownText(), expected()) << what;
        // A step that left the shown text as it was would prove nothing, since a stale text would
        // pass the check above too.
        EXPECT_NE(label.ShownText(), before) << what;
    }
}

// Over an opaque picture a line is copied from the pixels it kept, and they
// are the ones drawText draws there, also over another background; each
// change of what the line is drawn from shows at the next draw. Where a
// copy would blend otherwise the line is drawn, as drawText draws it.
TEST(KeptText, KeptPixelsAreWhatDrawTextDrawsAndFollowEachChange)
{
    // All that a draw depends on. One Look goes through all the steps, so each step changes only
    // what it names and inherits the rest.
    struct Look
    {
        QString text = QStringLiteral("Student Aylin");
        QFont font = QFont(QStringLiteral("Microsoft YaHei"));
        QColor pen = QColor(255, 198, 0);
        QRect box = QRect(6, 5, 100, 24);
        int flags = Qt::AlignLeft | Qt::AlignVCenter;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qreal opacity = 1;
        QImage::Format format = QImage::Format_RGB32;
    };
    // A picture that changes under the line from one draw to the next, as a
    // video does.
    const auto background = [](QImage::Format format, int seed) {
        QImage image(140, 40, format);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Every pixel depends on the seed, so a copy that carried along some of the old
                // background would show. With seed 1 the pixel at 10, 2 is red 70 + 31 = 101,
                // green 26 + 17 = 43, blue 20 + 5 = 25.
                image.setPixel(x, y,
                               qRgba((x * 7 + seed * 31) % 256, (y * 13 + seed * 17) % 256,
                                     (x * y + seed * 5) % 256, format == QImage::Format_RGB32 ? 255 : 150));
            }
        }
        return image;
    };
    const auto draw = [](QImage& on, const Look& look, KeptTextLine* line) {
        QPainter painter(&on);
        QFont font = look.font;
        // Set on a copy, so each font a step chooses is drawn at 14 pixels.
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(look.pen);
        painter.setOpacity(look.opacity);
        painter.setLayoutDirection(look.direction);
        // Without a line the text goes through drawText, which gives the picture to compare with.
        if (line != nullptr) {
            line->Draw(painter, look.box, look.flags, look.text);
        } else {
            painter.drawText(look.box, look.flags, look.text);
        }
    };
    struct Step
    {
        const char* what;
        std::function<void(Look&)> change;
        // Whether the line is expected to come from kept pixels in this step, or to be drawn
        // directly.
        bool copied;
    };
    const Step steps[] = {
        {"first", [](Look&) {}, true},
        {"again over another picture", [](Look&) {}, true},
        {"another text", [](Look& l) { l.text = QStringLiteral("Berk"); }, true},
        {"another colour", [](Look& l) { l.pen = Qt::white; }, true},
        {"a translucent colour", [](Look& l) { l.pen = QColor(255, 255, 255, 140); }, true},
        {"another font", [](Look& l) { l.font = QFont(QStringLiteral("DejaVu Serif")); }, true},
        {"bold", [](Look& l) { l.font.setBold(true); }, true},
        {"moved", [](Look& l) { l.box.translate(3, 1); }, true},
        {"wider, centred",
         [](Look& l) {
             // The box starts at x 9 after the move before, so it ends inside the picture, which
             // is 140 wide.
             l.box.setWidth(120);
             l.flags = Qt::AlignCenter;
         },
         true},
        {"right to left", [](Look& l) { l.direction = Qt::RightToLeft; }, true},
        {"at the left edge",
         [](Look& l) {
             // At x 0 the line is drawn, not copied; moving to 4 in the next step is enough for
             // copying to return.
             l.box.moveLeft(0);
             l.flags = Qt::AlignLeft | Qt::AlignVCenter;
             l.direction = Qt::LeftToRight;
         },
         false},
        {"back from it", [](Look& l) { l.box.moveLeft(4); }, true},
        {"with an opacity", [](Look& l) { l.opacity = 0.5; }, false},
        {"opaque again", [](Look& l) { l.opacity = 1; }, true},
        {"over translucent pixels", [](Look& l) { l.format = QImage::Format_ARGB32_Premultiplied; }, false},
    };
    Look look;
    KeptTextLine line;
    int seed = 0;
    for (const Step& step : steps) {
        // Nothing is undone between steps: the bold serif font, once set, stays to the end.
        step.change(look);
        // Twice: as it keeps the pixels and as it copies them.
        for (int round = 0; round < 2; ++round) {
            // A new seed for each draw, so both rounds have a different picture beneath them
            // although the line is the same.
            const QImage under = background(look.format, ++seed);
            QImage expected = under;
            draw(expected, look, nullptr);
            QImage drawn = under;
            draw(drawn, look, &line);
            EXPECT_EQ(drawn, expected) << step.what << " round " << round;
            // Expected in both rounds: the draw that first keeps the pixels already counts as
            // copied.
            EXPECT_EQ(line.CopiedPixels(), step.copied) << step.what << " round " << round;
        }
    }
}
