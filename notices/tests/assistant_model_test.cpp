// Decoding of relay texts into notices and events, and the usage reports
// built from what the model kept.
#include "panel/AssistantModel.h"
#include "panel/MetricMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Stands in for the model's controller and keeps a copy of each event in order of arrival, so
// tests can check both the content and the number of calls.
class Recorder : public AssistantController
{
public:
    void notify(const AssistantEvent& event) override { events.push_back(event); }
    std::vector<AssistantEvent> events;
};

// Wraps data in the envelope the relay sends, as compact JSON text. The default comm type 0 is the
// kind whose data is decoded into a notice.
QString Notice(const QJsonObject& data, int commType = 0)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"comm_type", commType}, {"data", data}}).toJson(QJsonDocument::Compact));
}

class AssistantModelTest : public ::testing::Test
{
protected:
    void SetUp() override { model.setController(&recorder); }
    // Feeds one notice through the model and returns what the controller received, expecting
    // exactly one event for it. EXPECT_EQ does not end the test, so the empty check keeps back()
    // from being called on an empty vector.
    AssistantNotice Decode(const QJsonObject& data)
    {
        const size_t before = recorder.events.size();
        model.SetIpcMsg(Notice(data));
        EXPECT_EQ(recorder.events.size(), before + 1);
        return recorder.events.empty() ? AssistantNotice() : recorder.events.back().notice;
    }
    AssistantModel model;
    Recorder recorder;
};

// Each row gives the win and auto_close objects and the values expected from them. A pos_type of 1
// or 2 becomes position 0 or 1, 0 and 5 stay as they are, and a missing one gives 1. Seconds
// become milliseconds, and the status may be text: status "1" with close_time 5 gives 1 and 5000.
// Values in win go before those in auto_close, so 7 beats 5 and an explicit 0 beats 1. The
// fractional 1.5 counts as no time at all.
TEST_F(AssistantModelTest, WebNoticePositionsAndTimes)
{
    struct Case
    {
        QJsonObject win;
        QJsonObject autoClose;
        int position;
        int autoCloseValue;
        int closeTimeMs;
    };
    const std::vector<Case> cases = {
        {{{"pos_type", 1}}, {}, 0, 0, 0},
        {{{"pos_type", 2}}, {}, 1, 0, 0},
        {{{"pos_type", 0}}, {}, 0, 0, 0},
        {{{"pos_type", 5}}, {}, 5, 0, 0},
        {{}, {}, 1, 0, 0},
        {{}, {{"status", "1"}, {"close_time", 5}}, 1, 1, 5000},
        {{{"close_time", 7}, {"auto_close", 0}}, {{"status", 1}, {"close_time", 5}}, 1, 0, 7000},
        {{{"close_time", 1.5}}, {}, 1, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const AssistantNotice n = Decode(
            {{"id", "w"}, {"message_type", 2}, {"win", cases[i].win}, {"auto_close", cases[i].autoClose}});
        EXPECT_EQ(n.position, cases[i].position) << i;
        EXPECT_EQ(n.autoClose, cases[i].autoCloseValue) << i;
        EXPECT_EQ(n.closeTimeMs, cases[i].closeTimeMs) << i;
        // No row sets a size, so these are the defaults.
        EXPECT_EQ(n.winWidth, 400) << i;
        EXPECT_EQ(n.winHeight, 240) << i;
    }
}

// The id and the request type arrive as numbers and are kept as text, 42 as "42". Plain text in
// win.content is taken as a URL, while an object names its own type.
TEST_F(AssistantModelTest, WebNoticeContentAndContext)
{
    AssistantNotice n = Decode(
        {{"id", 42},
         {"message_type", 1},
         {"title", "T"},
         {"business_scene", "scene"},
         {"payload", QJsonObject{{"k", 1}}},
         {"assistant_request_context", QJsonObject{{"relId", "20001"}, {"type", 120}}},
         {"win",
          QJsonObject{
              {"content", "https://x/page"}, {"win_width", 500}, {"win_height", 300}, {"pos_type", 1}}}});
    EXPECT_EQ(n.messageId, "42");
    EXPECT_EQ(n.title, "T");
    EXPECT_EQ(n.contentType, "url");
    EXPECT_EQ(n.content, "https://x/page");
    EXPECT_EQ(n.relId, "20001");
    EXPECT_EQ(n.requestType, "120");
    EXPECT_EQ(n.businessScene, "scene");
    EXPECT_EQ(n.winWidth, 500);
    EXPECT_EQ(n.winHeight, 300);
    EXPECT_EQ(n.position, 0);
    n = Decode(
        {{"id", "h"}, {"win", QJsonObject{{"content", QJsonObject{{"type", "html"}, {"content", "<b>"}}}}}});
    EXPECT_EQ(n.contentType, "html");
    EXPECT_EQ(n.content, "<b>");
    // A number is neither text nor an object: the type falls back to "url" and the content is
    // empty but not null, which the last two checks tell apart.
    n = Decode({{"id", "n"}, {"win", QJsonObject{{"content", 5}}}});
    EXPECT_EQ(n.contentType, "url");
    EXPECT_TRUE(n.content.isEmpty());
    EXPECT_FALSE(n.content.isNull());
}

// A content object without a type is read as a toast, whose title and detail fill the notice. Of
// the four button entries, the one with an empty label and the one that is no object are dropped,
// so "1" and "3" remain, in order.
TEST_F(AssistantModelTest, ToastButtonsInputAndAudio)
{
    const QJsonObject content{
        {"title", "Hello"},
        {"detail", "Body"},
        {"image", QJsonObject{{"src", "s.png"}, {"url", "https://i"}}},
        {"buttons", QJsonArray{QJsonObject{{"id", "1"}, {"label", "Open"}, {"url", "u1"}, {"action", "a"}},
                               QJsonObject{{"id", "2"}, {"label", ""}}, QJsonValue("not an object"),
                               QJsonObject{{"id", "3"}, {"label", "Later"}}}},
        {"input", QJsonObject{{"id", "in"}, {"button", QJsonObject{{"id", "b"}, {"label", "Send"}}}}},
        {"audio", QJsonObject{{"status", "1"}, {"audio_url", "a.wav"}, {"loop", 2}}}};
    AssistantNotice n = Decode(
        {{"id", "t"}, {"message_type", 1}, {"win", QJsonObject{{"content", content}, {"pos_type", 1}}}});
    EXPECT_EQ(n.title, "Hello");
    EXPECT_EQ(n.content, "Body");
    EXPECT_EQ(n.imageSrc, "s.png");
    EXPECT_EQ(n.imageUrl, "https://i");
    // ASSERT ends the test here on a wrong size, before the indexing below could go out of range.
    ASSERT_EQ(n.buttons.size(), 2);
    EXPECT_EQ(n.buttons[0].id, "1");
    EXPECT_EQ(n.buttons[0].url, "u1");
    EXPECT_EQ(n.buttons[1].id, "3");
    EXPECT_TRUE(n.hasInput);
    EXPECT_EQ(n.inputId, "in");
    EXPECT_EQ(n.inputButton.label, "Send");
    EXPECT_EQ(n.audioStatus, 1);
    EXPECT_EQ(n.audioLoop, 2);
    EXPECT_EQ(n.position, 1); // toasts never read pos_type

    // A default QJsonValue is null, not undefined, so both rounds insert a button: first an empty
    // object, then null. With neither is there an input, and its id is not kept either.
    for (const QJsonValue& button : {QJsonValue(QJsonObject{}), QJsonValue()}) {
        QJsonObject input{{"id", "in"}};
        if (!button.isUndefined()) {
            input.insert("button", button);
        }
        n = Decode({{"id", "t2"},
                    {"message_type", 1},
                    {"win", QJsonObject{{"content", QJsonObject{{"title", "x"}, {"input", input}}}}}});
        EXPECT_FALSE(n.hasInput);
        EXPECT_TRUE(n.inputId.isEmpty());
    }
}

// Text that is no JSON, missing data, empty data and data that is an array must neither reach the
// controller nor leave an entry in the contents.
TEST_F(AssistantModelTest, MessagesThatCallNobody)
{
    const QStringList texts = {"not json", "{\"comm_type\":0}", "{\"comm_type\":0,\"data\":{}}",
                               "{\"comm_type\":0,\"data\":[1]}"};
    for (const QString& text : texts) {
        model.SetIpcMsg(text);
    }
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(model.contents().isEmpty());
}

// Follows one model through a series of messages. Notices a and b, the close control, notice c,
// comm type 2 and comm type 7 make six events, numbered 0 to 5; the bare array adds none.
TEST_F(AssistantModelTest, CloseControlEmptiesContentsAndOtherKindsPassThrough)
{
    Decode({{"id", "a"}, {"win", QJsonObject{{"content", "u1"}}}});
    Decode({{"id", "b"}, {"win", QJsonObject{{"content", "u2"}}}});
    EXPECT_EQ(recorder.events.back().contents.size(), 2);
    // The event for the close already carries the emptied contents, not the two notices held
    // before it.
    model.SetIpcMsg("{\"comm_type\":1,\"action\":9}");
    EXPECT_EQ(recorder.events.back().commType, 1);
    EXPECT_EQ(recorder.events.back().action, 9);
    EXPECT_TRUE(recorder.events.back().contents.isEmpty());
    Decode({{"id", "c"}, {"win", QJsonObject{{"content", "u3"}}}});
    // After the close, the next notice is stored under key 0 again.
    EXPECT_EQ(model.contents().keys(), QList<int>{0});
    model.SetIpcMsg("{\"comm_type\":2}");
    model.SetIpcMsg("[1,2]"); // valid, not an object: comm type 0 without data
    model.SetIpcMsg("{\"comm_type\":7,\"data\":{\"id\":\"z\"}}");
    ASSERT_EQ(recorder.events.size(), 6u);
    EXPECT_EQ(recorder.events[4].commType, 2);
    EXPECT_EQ(recorder.events[5].commType, 7);
    // An unfamiliar comm type still reaches the controller, but its data is not decoded, so the id
    // "z" does not appear.
    EXPECT_TRUE(recorder.events[5].notice.messageId.isEmpty());
}

// The caller of reportMetric passes no message type or payload: the model looks them up by message
// id and adds them as signal arguments 8 and 9. The payload goes out as JSON text with its quotes
// escaped. An id it never saw is still reported, with type 0 and "{}".
TEST_F(AssistantModelTest, MetricsCarryTheStoredTypeAndPayload)
{
    Decode({{"id", "m1"}, {"message_type", 3}, {"payload", QJsonObject{{"q", "a\"b"}}}});
    // A spy records from its construction on, so it has to exist before the first report.
    QSignalSpy spy(&model, &AssistantModel::emitAssistantMetric);
    model.reportMetric(2, "m1", "scene", "b1", "Open", "u", "act", "");
    model.reportMetric(1, "never", "scene", "", "", "", "", "");
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][8].toInt(), 3);
    EXPECT_EQ(spy[0][9].toString(), "{\"q\":\"a\\\"b\"}");
    EXPECT_EQ(spy[1][8].toInt(), 0);
    EXPECT_EQ(spy[1][9].toString(), "{}");
}

// The action decides which keys the content gets. Action 6 turns the result into toast_enabled, 1
// for "1" and 0 for "yes"; action 2 carries button_action and res; actions 3 and 4 carry neither,
// even when a button action is set. An empty payload becomes "{}", and the payload stays text
// rather than a nested object.
TEST(MetricMessage, KeysByAction)
{
    struct Case
    {
        int action;
        QString buttonAction;
        QString result;
        QString payload;
        QJsonObject expectedContent; // beside message_id, business_scene, message_type
    };
    const std::vector<Case> cases = {
        {6, "", "1", "", {{"toast_enabled", 1}, {"payload", "{}"}}},
        {6, "", "yes", "", {{"toast_enabled", 0}, {"payload", "{}"}}},
        {3, "act", "", "{\"a\":1}", {{"payload", "{\"a\":1}"}}},
        {2, "act", "r", "", {{"button_action", "act"}, {"res", "r"}, {"payload", "{}"}}},
        {4, "", "", "", {{"payload", "{}"}}},
    };
    for (const Case& c : cases) {
        assistant_metric::Metric m;
        m.action = c.action;
        m.messageId = "id";
        m.businessScene = "s";
        m.buttonAction = c.buttonAction;
        m.result = c.result;
        m.messageType = 1;
        m.payload = c.payload;
        const QJsonObject message =
            QJsonDocument::fromJson(assistant_metric::BuildMetricMessage(m).toUtf8()).object();
        EXPECT_EQ(message.value("command").toString(), "assistant_metric");
        EXPECT_EQ(message.value("action").toInt(), c.action);
        EXPECT_EQ(message.value("message_id").toString(), "id");
        QJsonObject expected = c.expectedContent;
        expected.insert("message_id", "id");
        expected.insert("business_scene", "s");
        expected.insert("message_type", 1);
        // Compares the whole object, so a key too many fails as surely as a missing one.
        EXPECT_EQ(message.value("content").toObject(), expected) << c.action;
    }
}

} // namespace
