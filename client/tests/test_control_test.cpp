// The test-mode control socket's answers: refusals of bad requests, and the
// screen place of a named widget.
#include "testmode/TestControl.h"

#include <QJsonObject>
#include <QPushButton>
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
        {"{\"cmd\": \"press\"}", "unknown command: press"},
        {"{\"cmd\": \"find\"}", "find needs a name"},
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
