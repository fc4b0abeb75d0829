// The test-mode control socket's answers: refusals of bad requests, and the
// screen place of a named widget.
#include "testmode/TestControl.h"
#include "testsupport/TestEnv.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

TEST(TestControl, RefusesBadRequestsAndFindsShownWidgets)
{
    struct Case
    {
        const char* request;
        const char* error;
    };
    const Case refused[] = {
        {"", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {"{\"cmd\": \"click\"}", "unknown command: click"},
        {"{\"cmd\": \"find\"}", "find needs a name"},
        {"{\"cmd\": \"press\"}", "press needs a name"},
        {"{\"cmd\": \"press\", \"name\": \"nowhere\"}", "nothing shown is named nowhere"},
        {"{\"cmd\": \"type\", \"name\": \"edit\"}", "type needs a name and a text"},
        {"{\"cmd\": \"type\", \"name\": \"edit\", \"text\": 5}", "type needs a name and a text"},
        {"{\"cmd\": \"get\", \"name\": \"edit\", \"props\": \"text\"}",
         "get needs a name and a list of properties"},
        {"{\"cmd\": \"drag\", \"name\": \"board\"}", "drag needs a name and a list of points"},
        {"{\"cmd\": \"drag\", \"name\": \"board\", \"points\": []}",
         "drag needs a name and a list of points"},
        {"{\"cmd\": \"drag\", \"name\": \"nowhere\", \"points\": [[1, 2]]}",
         "no shown widget is named nowhere"},
        {"{\"cmd\": \"dragto\", \"name\": \"tile\", \"x\": 1}",
         "dragto needs a name, a point x, y and 1 to 100 steps"},
        {"{\"cmd\": \"dragto\", \"name\": \"tile\", \"x\": 1, \"y\": 2, \"steps\": 0}",
         "dragto needs a name, a point x, y and 1 to 100 steps"},
        {"{\"cmd\": \"dragto\", \"name\": \"nowhere\", \"x\": 1, \"y\": 2}",
         "no shown widget is named nowhere"},
        {"{\"cmd\": \"raise\"}", "raise needs a name"},
        {"{\"cmd\": \"page\", \"name\": \"board\"}", "page needs a name and a script"},
        {"{\"cmd\": \"page\", \"name\": \"nowhere\", \"script\": \"1\"}", "no web page is shown in nowhere"},
    };
    for (const Case& c : refused) {
        const QJsonObject reply = TestControl::Handle(c.request);
        EXPECT_FALSE(reply.value("ok").toBool()) << c.request;
        EXPECT_EQ(reply.value("error").toString().toStdString(), c.error) << c.request;
    }

    QPushButton button(QStringLiteral("Enter"));
    button.setObjectName(QStringLiteral("enterButton"));
    EXPECT_FALSE(TestControl::Handle(R"({"cmd": "find", "name": "enterButton"})").value("visible").toBool())
        << "a hidden widget is not on the screen";
    button.setGeometry(40, 30, 120, 50);
    button.show();
    const QJsonObject found = TestControl::Handle(R"({"cmd": "find", "name": "enterButton"})");
    EXPECT_TRUE(found.value("visible").toBool());
    EXPECT_EQ(found.value("text").toString(), QStringLiteral("Enter"));
    EXPECT_EQ(found.value("w").toInt(), 120);
    EXPECT_EQ(found.value("h").toInt(), 50);
}

// A title set on a shown window (a page's, as the clicker's) has its layout
// still posted when the check comes; the check judges what the screen will
// show, so the label is not clipped. Before, a check in between found it
// clipped under load.
TEST(TestControl, TheTextCheckJudgesALayoutStillPosted)
{
    QWidget window;
    window.setObjectName(QStringLiteral("titled"));
    auto* row = new QHBoxLayout(&window);
    auto* title = new QLabel(&window);
    row->addWidget(title);
    row->addStretch();
    window.resize(400, 40);
    window.show();
    title->setText(QStringLiteral("A title from the page"));
    const QJsonObject found = TestControl::Handle(R"({"cmd": "check"})");
    ASSERT_TRUE(found.value("ok").toBool());
    EXPECT_TRUE(found.value("clipped").toArray().isEmpty())
        << QJsonDocument(found.value("clipped").toArray()).toJson().toStdString();
    EXPECT_GE(title->width(), title->sizeHint().width());
}

// Presses, typing and property reads as a room test uses them: a button
// clicked only while enabled, text typed into a named edit and Return after
// it, and properties read from a hidden widget too (unknown ones null).
TEST(TestControl, PressesTypesAndReadsNamedWidgets)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* send = new QPushButton(QStringLiteral("Send"), &window);
    send->setObjectName(QStringLiteral("send"));
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("chatInput"));
    layout->addWidget(send);
    layout->addWidget(edit);
    window.show();
    QSignalSpy pressed(send, &QPushButton::clicked);
    QSignalSpy returned(edit, &QLineEdit::returnPressed);

    EXPECT_TRUE(TestControl::Handle(R"({"cmd": "press", "name": "send"})").value("ok").toBool());
    EXPECT_EQ(pressed.count(), 1);
    send->setEnabled(false);
    EXPECT_EQ(TestControl::Handle(R"({"cmd": "press", "name": "send"})").value("error").toString(),
              QStringLiteral("send is not enabled"));
    EXPECT_EQ(pressed.count(), 1);

    EXPECT_TRUE(TestControl::Handle(R"({"cmd": "type", "name": "chatInput", "text": "<b>hi</b> 1"})")
                    .value("ok")
                    .toBool());
    EXPECT_EQ(returned.count(), 0);
    EXPECT_TRUE(TestControl::Handle(R"({"cmd": "type", "name": "chatInput", "text": "!", "enter": true})")
                    .value("ok")
                    .toBool());
    EXPECT_EQ(edit->text(), QStringLiteral("<b>hi</b> 1!"));
    EXPECT_EQ(returned.count(), 1);

    edit->setProperty("member", QVariant::fromValue(quint64(0x0100000000002711ULL)));
    edit->hide();
    const QJsonObject read = TestControl::Handle(
        R"({"cmd": "get", "name": "chatInput", "props": ["text", "maxLength", "member", "noSuch"]})");
    EXPECT_TRUE(read.value("found").toBool());
    EXPECT_FALSE(read.value("visible").toBool());
    EXPECT_EQ(read.value("class").toString(), QStringLiteral("QLineEdit"));
    const QJsonObject props = read.value("props").toObject();
    EXPECT_EQ(props.value("text").toString(), QStringLiteral("<b>hi</b> 1!"));
    EXPECT_EQ(props.value("maxLength").toInt(), 32767);
    EXPECT_EQ(props.value("member").toString(), QStringLiteral("72057594037937937"))
        << "a 64-bit id no double holds comes as text";
    EXPECT_TRUE(props.contains("noSuch") && props.value("noSuch").isNull());
    EXPECT_FALSE(
        TestControl::Handle(R"({"cmd": "get", "name": "gone", "props": []})").value("found").toBool());
}

TEST(TestControl, AQueuedPressAnswersBeforeTheClickThatOpensAModalBox)
{
    QPushButton button(QStringLiteral("Close"));
    button.setObjectName(QStringLiteral("closeButton"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks]() { ++clicks; });

    const QJsonObject reply =
        TestControl::Handle(R"({"cmd": "press", "name": "closeButton", "queued": true})");
    EXPECT_TRUE(reply.value("ok").toBool());
    EXPECT_EQ(clicks, 0) << "the click comes after the reply";
    QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, testsupport::Patience(5000));
}

namespace {

// Where the mouse events reached it, as "press x,y", "move x,y held",
// "release x,y".
class MouseLog : public QWidget
{
public:
    using QWidget::QWidget;
    QStringList events;

protected:
    void mousePressEvent(QMouseEvent* e) override { Add(QStringLiteral("press"), e); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        Add(e->buttons() & Qt::LeftButton ? QStringLiteral("drag") : QStringLiteral("move"), e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { Add(QStringLiteral("release"), e); }

private:
    void Add(const QString& what, QMouseEvent* e)
    {
        events << QStringLiteral("%1 %2,%3").arg(what).arg(e->pos().x()).arg(e->pos().y());
    }
};

} // namespace

// A drag over a named widget reaches the child under each point in that
// child's own pixels, with the button held between press and release; a
// single point is a click; a point off the child goes to the named widget.
TEST(TestControl, DragsThroughPointsToTheWidgetUnderThem)
{
    MouseLog board;
    board.setObjectName(QStringLiteral("board"));
    board.setGeometry(10, 10, 300, 200);
    auto* ink = new MouseLog(&board);
    ink->setGeometry(100, 50, 150, 100);
    // A page's input widget sees the pointer arrive too.
    board.setMouseTracking(true);
    ink->setMouseTracking(true);
    board.show();

    EXPECT_TRUE(TestControl::Handle(
                    R"({"cmd": "drag", "name": "board", "points": [[110, 60], [140.4, 89.6], [160, 70]]})")
                    .value("ok")
                    .toBool());
    EXPECT_EQ(ink->events,
              QStringList({"move 10,10", "press 10,10", "drag 40,40", "drag 60,20", "release 60,20"}));
    EXPECT_TRUE(board.events.isEmpty());

    ink->events.clear();
    EXPECT_TRUE(
        TestControl::Handle(R"({"cmd": "drag", "name": "board", "points": [[5, 5]]})").value("ok").toBool());
    EXPECT_EQ(board.events, QStringList({"move 5,5", "press 5,5", "release 5,5"}));
    EXPECT_TRUE(ink->events.isEmpty());
    EXPECT_EQ(
        TestControl::Handle(R"({"cmd": "drag", "name": "board", "points": [[5]]})").value("error").toString(),
        QStringLiteral("drag points are [x, y] pairs"));
}

namespace {

// The mouse events it gets, in global points.
class GlobalMouseLog : public QWidget
{
public:
    using QWidget::QWidget;
    struct Seen
    {
        QEvent::Type type;
        QPoint global;
        Qt::MouseButtons buttons;
    };
    std::vector<Seen> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        seen.push_back({e->type(), e->globalPos(), e->buttons()});
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        seen.push_back({e->type(), e->globalPos(), e->buttons()});
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        seen.push_back({e->type(), e->globalPos(), e->buttons()});
    }
};

} // namespace

// A tile's drag goes to the video inside it until the release, wherever the
// pointer goes, as Qt's grab of the pressed widget gives a user's drag:
// press in the middle, moves with the button held, release at the point.
TEST(TestControl, DragToPressesTheChildInTheMiddleMovesAndReleasesAtThePoint)
{
    QWidget tile;
    tile.setObjectName(QStringLiteral("tile"));
    tile.resize(200, 100);
    auto* video = new GlobalMouseLog(&tile);
    video->setGeometry(0, 0, 200, 100);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    const QPoint start = tile.mapToGlobal(tile.rect().center());
    const QPoint end = start + QPoint(300, -40);
    const QJsonObject reply = TestControl::Handle(
        QStringLiteral(R"({"cmd": "dragto", "name": "tile", "x": %1, "y": %2, "steps": 4})")
            .arg(end.x())
            .arg(end.y())
            .toUtf8());
    EXPECT_TRUE(reply.value("ok").toBool()) << reply.value("error").toString().toStdString();
    ASSERT_EQ(video->seen.size(), 6u);
    EXPECT_EQ(video->seen.front().type, QEvent::MouseButtonPress);
    EXPECT_EQ(video->seen.front().global, start);
    for (size_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(video->seen[i].type, QEvent::MouseMove);
        EXPECT_EQ(video->seen[i].buttons, Qt::LeftButton);
    }
    EXPECT_EQ(video->seen[4].global, end);
    EXPECT_EQ(video->seen.back().type, QEvent::MouseButtonRelease);
    EXPECT_EQ(video->seen.back().global, end);
    EXPECT_EQ(video->seen.back().buttons, Qt::NoButton);
}
