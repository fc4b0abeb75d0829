// The page records and call forms byte for byte, and the wire text's
// picture markers both ways.
#include "ChatFixture.h"
#include "room_ui/ChatRecords.h"

#include <gtest/gtest.h>

using namespace ChatRecords;

// The expected text fixes three things at once: the order of the JSON keys, a flag sent as the
// number 1, and an id sent as the string "7". The payload of a call is that same record in Base64,
// so a changed key order or type also changes the call.
TEST(ChatRecords, CallFormsCarryBase64OfTheRecord)
{
    const QString record = VerifiedRecord(7, true);
    EXPECT_EQ(record, R"({"bCheck":1,"sid":"7"})");
    // The two forms differ by the blank after the comma: WithBlank writes one, NoBlank does not.
    EXPECT_EQ(CommChatSet("chatVerified", record, CallForm::WithBlank),
              R"(comm_chat_set("chatVerified", "eyJiQ2hlY2siOjEsInNpZCI6IjcifQ=="))");
    EXPECT_EQ(CommChatSet("blockRes", BlockRecord(0, "blockAll"), CallForm::NoBlank),
              R"(comm_chat_set("blockRes","eyJpZCI6IjAiLCJ0eXBlIjoiYmxvY2tBbGwifQ=="))");
    // Quotes, backslashes and line breaks stay inside the Base64.
    const QString script = CommChatSet("data", "a\"b\\c\nd", CallForm::WithBlank);
    // Two quotes stand round the name and two round the payload. The raw text has a quote of its
    // own, so a payload put in without encoding would give five.
    EXPECT_EQ(script.count('"'), 4);
    EXPECT_FALSE(script.contains('\n'));
}

TEST(ChatRecords, RecordTable)
{
    // Outer blanks are trimmed while the one before the picture stays. The typed "[SPE_x" gets a
    // U+2060 after its bracket, so it cannot be read as a picture marker like the real
    // "[SPE_Image:" beside it.
    ChatEditValues values =
        chattest::List(chattest::Text("  hi "), chattest::Picture("/p/a.png"), chattest::Text(" [SPE_x "));
    Sender sender{5, 1, "Tom", "h.png"};
    struct Case
    {
        QString record;
        QString expected;
    };
    // The first two rows share sender 5 and the fourth argument 5. With the last flag false the
    // record has isMe "True" and a sid; with true, isMe is "False" and the sid is left out. One
    // picture among the parts is enough to turn the type from text to img. The value's id also
    // differs by record: a number in the tip, a string in the translation.
    const Case cases[] = {
        {ShowRecord(3, values, sender, 5, false),
         QStringLiteral(
             R"({"handle":"show","type":"img","userInfo":{"courserole":1,"headImg":"h.png","id":"5",)"
             R"("name":"Tom"},"value":{"data":"hi [SPE_Image:\"/p/a.png\"] [)"
             "\u2060"
             R"(SPE_x","id":"","isMe":"True","sid":"3","time":""}})")},
        {ShowRecord(3, chattest::List(chattest::Text("old")), sender, 5, true),
         R"({"handle":"show","type":"text","userInfo":{"courserole":1,"headImg":"h.png","id":"5","name":"Tom"},)"
         R"("value":{"data":"old","id":"","isMe":"False","time":""}})"},
        {TipRecord(2, "careful"),
         R"({"handle":"show","type":"tipWarning","userInfo":{"courserole":-1,"headImg":"","id":"0","name":""},)"
         R"("value":{"data":"careful","id":0,"isMe":"True","time":""}})"},
        {TranslationRecord("tran_3", R"({"translation":["x"]})", 0),
         R"({"handle":"show","type":"tranCut","userInfo":{"courserole":0,"headImg":"","id":"0","name":""},)"
         R"("value":{"data":"{\"translation\":[\"x\"]}","id":"tran_3","isMe":"True","time":""}})"},
        {UpdateRecord("img_0", "/p/a.png"), R"({"id":["img_0"],"imgSrc":"/p/a.png"})"},
        {BlockRecord(77, "blockimage"), R"({"id":"77","type":"blockimage"})"},
        {TypeRecord("onlySeeTeacher"), R"({"type":"onlySeeTeacher"})"},
        {PictureNotice("/p/0123.jpg"),
         R"({"cmd":"send_chat_img_cmd","content":{"emoteId":0,"emoteMD5":"0123","emoteTxt":"0123.jpg",)"
         R"("emoteType":4},"course_id":"0","result":true})"},
        {InitRecord({9, "me", "tea", "h", "En", "1vN", false}),
         R"({"allBlock":false,"classType":"1vN","headImg":"h","id":"9","is1vNPDF":"false","lang":"En",)"
         R"("name":"me","type":"tea"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.record, c.expected);
    }
    // 0 lies outside 1 to 5 and gets the same name as 5.
    const QString tipTypes[] = {TipType(1), TipType(2), TipType(3), TipType(4), TipType(5), TipType(0)};
    EXPECT_EQ(
        QStringList(std::begin(tipTypes), std::end(tipTypes)),
        (QStringList{"tipInfo", "tipWarning", "tipError", "tipELRoom", "tipSelfStyle", "tipSelfStyle"}));
}

TEST(ChatRecords, WireTextRoundTripAndPageEscape)
{
    const QString name = QString(32, 'a') + ".jpg";
    const ChatEditValues values =
        chattest::List(chattest::Text("x "), chattest::Picture("/f/" + name), chattest::Text(" y"));
    // The wire form carries the bare file name. Each side has its own folder: "/f/" is dropped
    // here and "/g/" is put in front when the text is split.
    const QString wire = WireText(values);
    EXPECT_EQ(wire, "x [Image:{" + name + "}] y");
    const ChatEditValues back = SplitWireText(wire, "/g/");
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[1]->bImage, 1);
    EXPECT_EQ(back[1]->strValue, "/g/" + name);
    EXPECT_EQ(back[2]->strValue, " y");
    // Empty text gives an empty list, not a list holding one empty part.
    EXPECT_TRUE(SplitWireText(QString(), "/g/").isEmpty());
    // The & of an inserted entity is not escaped again: < ends as &lt; and not as &amp;lt;.
    EXPECT_EQ(PageEscape(R"(a&b\c'd<e>)"), "a&amp;b&quot;c&#039;d&lt;e&gt;");
}
