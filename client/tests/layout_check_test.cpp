// The look at a window that the screenshot test asks of each client: side
// by side widgets that overlap, texts that do not fit.
#include "testmode/LayoutCheck.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"
#include "widgets/QuickWidget.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One row of the table in the first test. build fills a bare window, after may be null or disturbs
// the window once it is laid out, and the two counts are then compared with what the check
// reports. The counts are exact, so a row that expects 0 also guards against a false finding.
struct Case
{
    // Printed in front of the findings when a count differs; the rows share one loop, so this text
    // alone tells which of them failed.
    const char* what;
    // Builds the window's content; the window is shown after it.
    std::function<void(QWidget*)> build;
    // Runs once the window is shown and laid out.
    std::function<void(QWidget*)> after;
    // Expected number of entries in the findings' lists, not of widgets: two labels lying over
    // each other make one overlap.
    int overlaps;
    int clipped;
};

// The width is fixed so that the layout can't widen the label to fit its text, which would undo
// the clipped cases. The parent owns the label, but the caller still has to place it, by a layout
// or by hand.
QLabel* Label(QWidget* parent, const QString& text, int width)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(width);
    return label;
}

// 39 characters, more than the widths of 50 to 120 pixels given to single-line widgets below can
// hold.
const QString kLong = QStringLiteral("Agree and continue to the classroom now");
const QString kShort = QStringLiteral("Good morning");

// A round button styled with no margins, `more` pixels wider than its text.
void Pill(QWidget* parent, int more)
{
    auto* column = new QVBoxLayout(parent);
    auto* button = new QPushButton(kShort, parent);
    button->setStyleSheet(QStringLiteral("QPushButton{border:0px;border-radius:14px;}"));
    // Measured with the button's own font, so the case doesn't hang on which font the platform
    // picks. If the text takes 90 pixels, a `more` of -3 makes the button 87 wide and a `more` of
    // 0 makes it 90, the narrowest that still fits.
    button->setFixedSize(QFontMetrics(button->font()).horizontalAdvance(kShort) + more, 28);
    column->addWidget(button);
}

// A picture button of the width with a text of its own font.
ImageColorButton* PictureButton(QWidget* parent, const QString& text, int width)
{
    auto* button = new ImageColorButton(parent);
    // Fixed, so the layout can't grow the button until the text fits at its full size.
    button->setFixedSize(width, 28);
    button->setText(text);
    button->SetTextColor(Qt::AlignCenter, Qt::black, false, QColor(), false, QColor(), false, QColor());
    return button;
}

} // namespace

TEST(LayoutCheck, FindsOverlapsAndClippedTextsOfShownWidgets)
{
    // Each build must give the window a layout, because the loop below calls window->layout()
    // without a test for null. Where the third value is nullptr, the window is checked just as its
    // layout left it.
    const Case cases[] = {
        {"side by side, each fitting",
         [](QWidget* w) {
             auto* row = new QHBoxLayout(w);
             row->addWidget(Label(w, QStringLiteral("One"), 80));
             row->addWidget(Label(w, QStringLiteral("Two"), 80));
         },
         nullptr, 0, 0},
        {"a placed widget moved over its neighbour",
         [](QWidget* w) {
             auto* row = new QHBoxLayout(w);
             auto* one = Label(w, QStringLiteral("One"), 80);
             // The names are the only link between build and after: the second function gets just
             // the window and finds the labels in it again.
             one->setObjectName(QStringLiteral("one"));
             row->addWidget(one);
             auto* two = Label(w, QStringLiteral("Two"), 80);
             two->setObjectName(QStringLiteral("two"));
             row->addWidget(two);
         },
         [](QWidget* w) {
             auto* one = w->findChild<QLabel*>(QStringLiteral("one"));
             auto* two = w->findChild<QLabel*>(QStringLiteral("two"));
             // Both labels are 80 wide, so with the first at x the second now covers x + 40 to x +
             // 120 and they share 40 pixels. This has to wait until the layout has run, which
             // would otherwise put the label back beside its neighbour.
             two->move(one->x() + 40, one->y());
         },
         1, 0},
        {"a line wider than its label",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             column->addWidget(Label(w, kLong, 60));
         },
         nullptr, 0, 1},
        {"the same line elided to the label",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* label = Label(w, QString(), 60);
             // The text is cut to the label's 60 pixels before it is set, so what the label holds
             // does fit. Without a tooltip nothing in the label tells of the longer text, and no
             // finding is expected.
             label->setText(QFontMetrics(label->font()).elidedText(kLong, Qt::ElideRight, 60));
             column->addWidget(label);
         },
         nullptr, 0, 0},
        {"a short text cut against a width its label had before the layout, whole in its tooltip",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* label = new QLabel(w);
             // The cut is made for 40 pixels, but the label has no fixed width and the layout
             // later gives it most of the window's 400. The whole text would have had room, so the
             // needless "..." counts as a clipped text.
             label->setText(QFontMetrics(label->font()).elidedText(kShort, Qt::ElideRight, 40));
             // Here the tooltip is what gives the cut away: it holds the whole text, to be
             // compared with the shorter one shown.
             label->setToolTip(kShort);
             column->addWidget(label);
         },
         nullptr, 0, 1},
        {"an eliding label narrower than its text",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* label = new ElideColorLabel(w);
             label->setText(kLong);
             // A label that elides by itself is still counted when it has to do so: the user sees
             // a cut text, however neatly it ends.
             label->setFixedWidth(60);
             column->addWidget(label);
         },
         nullptr, 0, 1},
        {"an eliding label with room",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* label = new ElideColorLabel(w);
             // No fixed width, so the layout gives the label the window's width and it has nothing
             // to elide.
             label->setText(kShort);
             column->addWidget(label);
         },
         nullptr, 0, 0},
        {"a picture button that draws its text smaller to hold it",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             column->addWidget(PictureButton(w, QStringLiteral("Share screen"), 60));
         },
         nullptr, 0, 1},
        {"a picture button with room for its text",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             column->addWidget(PictureButton(w, QStringLiteral("Share"), 120));
         },
         nullptr, 0, 0},
        {"a wrapped text taller than its label",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* label = Label(w, kLong + QLatin1Char(' ') + kLong, 80);
             label->setWordWrap(true);
             // One line high, while two copies of the long text wrapped at 80 pixels need many.
             // Width and height are both fixed, so the layout can't make room.
             label->setFixedHeight(QFontMetrics(label->font()).height());
             column->addWidget(label);
         },
         nullptr, 0, 1},
        {"a wrapped text with room",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* label = Label(w, kLong, 80);
             label->setWordWrap(true);
             // heightForWidth gives the height the wrapped text needs at a width, so its argument
             // must stay equal to the 80 passed to Label above. The 4 pixels are slack.
             label->setFixedHeight(label->heightForWidth(80) + 4);
             column->addWidget(label);
         },
         nullptr, 0, 0},
        {"a plain button narrower than its text",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* button = new QPushButton(kLong, w);
             button->setFixedWidth(50);
             column->addWidget(button);
         },
         nullptr, 0, 1},
        // A sheet with no margins: the text has only the button's width.
        {"a pill button a few pixels narrower than its text", [](QWidget* w) { Pill(w, -3); }, nullptr, 0, 1},
        {"the same pill as wide as its text", [](QWidget* w) { Pill(w, 0); }, nullptr, 0, 0},
        {"a long sentence across the layout's width, centred by the label",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* label = new QLabel(kLong + QLatin1Char(' ') + kLong + QLatin1Char(' ') + kLong, w);
             // With wrapping, the 119 characters may break over several lines. Measured as one
             // line they would be far wider than the window, so this row fails if the check
             // ignores the wrapping.
             label->setWordWrap(true);
             label->setAlignment(Qt::AlignHCenter);
             column->addWidget(label);
             // Takes the spare height, so the label stays near the height its wrapped text asks
             // for instead of filling the window.
             column->addStretch();
         },
         nullptr, 0, 0},
        {"a widget past the window's edge",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             column->addWidget(Label(w, QStringLiteral("One"), 80));
             // Left out of the layout on purpose, so that no layout pass overrides the geometry
             // set by hand later.
             auto* button = new QPushButton(QStringLiteral("Start"), w);
             button->setObjectName(QStringLiteral("start"));
         },
         [](QWidget* w) {
             auto* button = w->findChild<QPushButton*>(QStringLiteral("start"));
             // At the window's 400 by 300 the button starts at 360, 280 and ends at 460, 320, so
             // 60 of its 100 columns and 20 of its 40 rows lie outside. Such a widget is counted
             // under clipped, not under overlaps.
             button->setGeometry(w->width() - 40, w->height() - 20, 100, 40);
             button->show();
         },
         0, 1},
        {"a zooming picture button's label too long for its room, wrapped or not",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* button = new ImageAutoZoomButton(QString(), 300, w);
             button->SetTextInfo(QFont(), Qt::white, QRectF(0, 0.6, 1, 0.4));
             button->setText(kLong);
             button->setFixedSize(60, 60);
             column->addWidget(button);
         },
         nullptr, 0, 1},
        {"a zooming picture button's two-word label on two lines",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* button = new ImageAutoZoomButton(QString(), 300, w);
             // The text gets the lower half of the button, full width.
             button->SetTextInfo(QFont(), Qt::white, QRectF(0, 0.5, 1, 0.5));
             button->setText(kShort);
             // Equal to the text shown, so a tooltip alone must not be taken as a sign that the
             // text was cut.
             button->setToolTip(kShort);
             const QFontMetrics metrics(button->font());
             // Three quarters of the text's width is too little for one line but enough for each
             // of the two words. The height leaves two lines in the lower half: with a line of 16
             // pixels the button is 72 high, and its half of 36 holds 32.
             button->setFixedSize(metrics.horizontalAdvance(kShort) * 3 / 4, 4 * metrics.height() + 8);
             column->addWidget(button);
         },
         nullptr, 0, 0},
        {"a tall page inside a scroll area",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* area = new QScrollArea(w);
             // Made without a parent because setWidget below hands it to the scroll area, which
             // then owns it.
             auto* page = new QWidget;
             page->setFixedSize(300, 2000);
             // Far below the visible part of the area, yet within the page: a text that can be
             // scrolled to doesn't count as clipped.
             Label(page, QStringLiteral("Far down"), 80)->move(0, 1900);
             area->setWidget(page);
             column->addWidget(area);
         },
         nullptr, 0, 0},
        {"a device list's name wider than its box",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* box = new QComboBox(w);
             box->addItem(kLong);
             // Stops the box from growing to its longest entry; the arrow takes a share of the 120
             // pixels as well.
             box->setFixedWidth(120);
             column->addWidget(box);
         },
         nullptr, 0, 1},
        {"the same name with the whole of it in the box's tooltip",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* box = new QComboBox(w);
             box->addItem(kLong);
             // In a combo box a tooltip with the whole name excuses the cut, whereas for the label
             // further up it revealed one.
             box->setToolTip(kLong);
             box->setFixedWidth(120);
             column->addWidget(box);
         },
         nullptr, 0, 0},
        {"a short name in its box",
         [](QWidget* w) {
             auto* column = new QVBoxLayout(w);
             auto* box = new QComboBox(w);
             box->addItem(kShort);
             box->setFixedWidth(200);
             column->addWidget(box);
         },
         nullptr, 0, 0},
        {"hidden widgets are not looked at",
         [](QWidget* w) {
             auto* row = new QHBoxLayout(w);
             auto* hidden = Label(w, kLong, 20);
             row->addWidget(hidden);
             // A child hidden explicitly stays hidden when its window is shown. Were it visible,
             // the long text in 20 pixels would be a finding.
             hidden->hide();
         },
         nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        // A new window for each row, destroyed with its widgets at the end of the pass, so nothing
        // carries over to the next row.
        auto window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        c.build(window.get());
        window->resize(400, 300);
        window->show();
        // Does any pending layout work now instead of on a later event, so that the sizes are
        // final before `after` moves a widget and the check reads them.
        window->layout()->activate();
        if (c.after) {
            c.after(window.get());
        }
        const layoutcheck::Findings found = layoutcheck::Check(window.get());
        // EXPECT rather than ASSERT, so that one wrong row doesn't keep the later ones from
        // running.
        EXPECT_EQ(found.overlaps.size(), c.overlaps)
            << c.what << ": " << found.overlaps.join("; ").toStdString();
        EXPECT_EQ(found.clipped.size(), c.clipped)
            << c.what << ": " << found.clipped.join("; ").toStdString();
    }
}

// A Qt Quick page's texts: one elided to its width (a placeholder cut to
// "..." is such a text) is found, one with room is not.
TEST(LayoutCheck, FindsQtQuickTextsCutToTheirItems)
{
    // (No GL on the test's platform: the software scene graph.)
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // Declared before the window, so the folder and its page are removed only after the view that
    // loaded the page is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath(QStringLiteral("page.qml")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The first text has 31 characters in 60 pixels and must elide, the second has five letters in
    // 290. The offset of 40 keeps the two apart.
    page.write("import QtQuick 2.12\n"
               "Item { width: 300; height: 80\n"
               "  Text { objectName: \"cut\"; width: 60; elide: Text.ElideRight;"
               " text: \"Please enter your mobile number\" }\n"
               "  Text { objectName: \"room\"; y: 40; width: 290; elide: Text.ElideRight; text: \"Phone\" }\n"
               "}\n");
    // Writes out the buffered bytes; the view opens the file by name and could otherwise read an
    // incomplete page.
    page.close();
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* column = new QVBoxLayout(&window);
    auto* view = new widgets::QuickWidget(&window);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(page.fileName()));
    // A local file is loaded within setSource, so the status is final here. A page that failed to
    // load would have no texts to check.
    ASSERT_EQ(view->status(), QQuickWidget::Ready);
    column->addWidget(view);
    window.resize(320, 100);
    window.show();
    window.layout()->activate();
    const layoutcheck::Findings found = layoutcheck::Check(&window);
    // Has to be an ASSERT, as first() below needs a list that isn't empty.
    ASSERT_EQ(found.clipped.size(), 1) << found.clipped.join("; ").toStdString();
    // A finding starts with the item's object name; the space after it keeps a longer name with
    // the same beginning from matching.
    EXPECT_TRUE(found.clipped.first().startsWith("cut ")) << found.clipped.first().toStdString();
}

// Texts drawn in a serif face are found: a label's, a button's, an edit's
// placeholder and a Qt Quick text's; the desktop's sans face is not.
TEST(LayoutCheck, FindsTextsDrawnInASerifFace)
{
    // The setting holds for the whole process and has to precede the first Qt Quick view, so each
    // of these tests makes it and can run alone.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath(QStringLiteral("page.qml")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The second family is the hard one: "sans-serif" contains the word "serif", so a bare search
    // for that word in the family name would report it wrongly.
    page.write("import QtQuick 2.12\n"
               "Item { width: 300; height: 80\n"
               "  Text { objectName: \"serif\"; font.family: \"DejaVu Serif\"; text: \"Phone\" }\n"
               "  Text { objectName: \"sans\"; y: 40; font.family: \"sans-serif\"; text: \"Phone\" }\n"
               "}\n");
    page.close();
    // The family has to be installed where the test runs; Qt otherwise substitutes another face,
    // and the findings expected below may not appear.
    const QFont serif(QStringLiteral("DejaVu Serif"));
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* column = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Good morning"), &window);
    label->setFont(serif);
    column->addWidget(label);
    auto* button = new QPushButton(QStringLiteral("Enter"), &window);
    // Set by style sheet, unlike the label and the edit, and by the generic name: the face has to
    // be judged from the font in effect, not from a setFont call.
    button->setStyleSheet(QStringLiteral("font-family: serif;"));
    column->addWidget(button);
    auto* edit = new QLineEdit(&window);
    // The edit has no text of its own, so the placeholder is what it draws.
    edit->setPlaceholderText(QStringLiteral("Phone number"));
    edit->setFont(serif);
    column->addWidget(edit);
    // Keeps the default font and adds Chinese characters, which may come from a fallback face;
    // neither part may be reported.
    column->addWidget(new QLabel(QStringLiteral("In the desktop's face 上课"), &window));
    auto* view = new widgets::QuickWidget(&window);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(page.fileName()));
    ASSERT_EQ(view->status(), QQuickWidget::Ready);
    column->addWidget(view);
    window.resize(400, 300);
    window.show();
    window.layout()->activate();
    const layoutcheck::Findings found = layoutcheck::Check(&window);
    const QString lines = found.serif.join(QLatin1Char('\n'));
    // Label, button, edit and one Qt Quick text. The exact count also shows that the default label
    // and the sans text were left out.
    EXPECT_EQ(found.serif.size(), 4) << lines.toStdString();
    // The three widgets are recognised by the text they show, the Qt Quick item by its object name
    // and the start of its class name.
    for (const char* text : {"Good morning", "Enter", "Phone number", "serif (QQuickText"}) {
        EXPECT_TRUE(lines.contains(QLatin1String(text))) << text << "\n" << lines.toStdString();
    }
}

// A button that shows only a picture is named by its tooltip.
TEST(LayoutCheck, FindsPictureButtonsWithoutATooltip)
{
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    auto* row = new QHBoxLayout(&window);
    // Makes a button with neither text nor icon, only a coloured background, and returns it so
    // that the caller can change it further.
    const auto picture = [&](const char* name, const QString& tip) {
        auto* button = new QPushButton(&window);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(24, 24);
        button->setStyleSheet(QStringLiteral("background: #4a90d9;"));
        button->setToolTip(tip);
        row->addWidget(button);
        return button;
    };
    picture("bare", QString());
    picture("named", QStringLiteral("Minimise"));
    // Like the first button but disabled, which exempts it from the finding.
    picture("off", QString())->setEnabled(false);
    // Its text already names it, so it needs no tooltip.
    row->addWidget(new QPushButton(QStringLiteral("Enter"), &window));
    window.show();
    window.layout()->activate();
    const layoutcheck::Findings found = layoutcheck::Check(&window);
    // Only the first of the four buttons may be listed.
    ASSERT_EQ(found.unnamed.size(), 1) << found.unnamed.join("; ").toStdString();
    EXPECT_TRUE(found.unnamed.first().startsWith("bare ")) << found.unnamed.first().toStdString();
}
