// Text with its shaping kept draws the same pixels as Qt's own drawing.
#include "widgets/KeptText.h"

#include <QApplication>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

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
    const QImage image = back.grab().toImage();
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
        plain.setText(c.text + QStringLiteral("x"));
        kept.setText(c.text + QStringLiteral("x"));
        EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << c.what;
    }
}

TEST(KeptText, ALineDrawsWhatDrawTextDraws)
{
    for (const Case& c : kCases) {
        for (const int flags : {int(c.align), int(c.align) | Qt::TextDontClip}) {
            QImage expected(c.size + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
            expected.fill(QColor(200, 40, 60, 120));
            QImage drawn = expected;
            QFont font(QStringLiteral("Microsoft YaHei"));
            font.setPixelSize(c.pixels);
            const QRect box(QPoint(4, 4), c.size);
            KeptTextLine line;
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
    const auto expected = [&label] {
        return label.fontMetrics().elidedText(label.text(), Qt::ElideRight, label.contentsRect().width());
    };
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
    for (const auto& [what, change] : changes) {
        (void)label.grab();
        const QString before = label.ShownText();
        change();
        EXPECT_EQ(label.ShownText(), expected()) << what;
        EXPECT_NE(label.ShownText(), before) << what;
    }
}
