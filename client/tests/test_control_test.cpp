// The test-mode control socket's answers: refusals of bad requests, and the
// screen place of a named widget.
#include "testmode/TestControl.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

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
    QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, 5000);
}
