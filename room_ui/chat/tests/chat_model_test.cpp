// The chat model on a recording room service and answering seams: what the
// page is told, in which order, what reaches the room service, and the
// rights, receive, kick and tip paths.
#include "ChatFixture.h"
#include "room_ui/RoomBridge.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using chattest::ChatModelTest;
using chattest::PageCall;

// VerifyContent is static, so this runs without the model fixture. The pieces are judged together:
// one piece with something other than white space, or one picture, is enough. The list " " and " a
// " passes on its second piece, while " " and "" fails because neither carries anything.
TEST(ChatVerifyContent, EmptyWhiteSpaceAndPictures)
{
    struct Case
    {
        ChatEditValues values;
        bool ok;
    };
    const Case cases[] = {
        {ChatEditValues(), false},
        {chattest::List(chattest::Text(" \t\n ")), false},
        {chattest::List(chattest::Text(" "), chattest::Text("")), false},
        {chattest::List(chattest::Picture("/x/a.jpg")), true},
        {chattest::List(chattest::Text(" "), chattest::Text(" a ")), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelChatBase::VerifyContent(c.values), c.ok);
    }
}

// The text enters through the RoomBridge signal, not by a call on the model, so this also covers
// that connection. With checking off all of it happens inside the emit: the show record, the
// confirmation and the send are there when it returns, with no answer slot called.
TEST_F(ChatModelTest, WithoutCheckATextIsShownConfirmedAndSentAtOnce)
{
    Make(chattest::kStudent, false);
    RoomBridge::GetInstance()->signalSendChatText(QStringLiteral("hi \"there\"\\"));
    ASSERT_EQ(model->calls.size(), 2);
    EXPECT_EQ(model->calls[0].name, "data");
    // The quotes and the backslash are escaped in the page's JSON only. The room service gets the
    // same text unescaped, as the check on sent below shows.
    EXPECT_EQ(
        model->calls[0].json,
        QStringLiteral(R"({"handle":"show","type":"text","userInfo":{"courserole":0,"headImg":"","id":"%1",)"
                       R"("name":"me"},"value":{"data":"hi \"there\"\\","id":"","isMe":"True","sid":"1",)"
                       R"("time":""}})")
            .arg(chattest::kSelfUid));
    EXPECT_EQ(model->calls[1].name, "chatVerified");
    EXPECT_EQ(model->calls[1].json, R"({"bCheck":1,"sid":"1"})");
    ASSERT_EQ(text.sent.size(), 1);
    EXPECT_EQ(text.sent[0].first, "hi \"there\"\\");
    EXPECT_EQ(text.sent[0].second, ModelChatBase::FontOption());
}

// Lines and pieces are numbered apart: the whole message is sid 1, its pieces are 1, 2 and 3, and
// the answer slots take the piece number. A picture needs two answers under its one number, first
// for the upload and then for the check that the upload sets off.
TEST_F(ChatModelTest, AMessageIsSentOnlyAfterEveryPieceAnswered)
{
    Make(chattest::kStudent, true);
    const QString picture = PictureFile();
    model->SendMyChatFirst(
        chattest::List(chattest::Text("a "), chattest::Text("b"), chattest::Picture(picture)));
    // The page gets one show record for the whole message before any answer is in, and one picture
    // among the pieces makes its type "img".
    ASSERT_EQ(model->calls.size(), 1);
    EXPECT_TRUE(model->calls[0].json.contains(R"("type":"img")"));
    EXPECT_EQ(model->requests, (QStringList{"text 1 a ", "text 2 b", "upload 3 " + picture}));

    model->OnCheckoutRequestSlot(1, true);
    model->OnUploadRequestSlot(3, true, picture);
    EXPECT_EQ(model->requests.last(), "picture 3 " + picture);
    // Pieces 1 and 3 are now through, but 2 is still open, so the page must not be told and
    // nothing may be sent. The answer for 2 then releases everything at once.
    model->OnCheckoutRequestSlot(3, true);
    EXPECT_EQ(model->calls.size(), 1);
    EXPECT_TRUE(text.sent.isEmpty());
    model->OnCheckoutRequestSlot(2, true);

    ASSERT_EQ(model->calls.size(), 2);
    EXPECT_EQ(model->calls[1].json, R"({"bCheck":1,"sid":"1"})");
    const QString name = QFileInfo(picture).fileName();
    // Two sends come from one message: the joined text, where the picture stands as an
    // [Image:{name}] marker in its place, and then a notice for the picture. The notice goes with
    // an empty second argument where a text line carries FontOption.
    ASSERT_EQ(text.sent.size(), 2);
    EXPECT_EQ(text.sent[0].first, "a b[Image:{" + name + "}]");
    EXPECT_EQ(
        text.sent[1].first,
        QStringLiteral(R"({"cmd":"send_chat_img_cmd","content":{"emoteId":0,"emoteMD5":"%1","emoteTxt":"%2",)"
                       R"("emoteType":4},"course_id":"0","result":true})")
            .arg(QFileInfo(picture).completeBaseName(), name));
    EXPECT_EQ(text.sent[1].second, QString());
}

// A line the room service refuses (the member's chat right closed on the
// way) takes its pictures' notices with it: they would announce a line the
// class never gets.
TEST_F(ChatModelTest, ARefusedLineSendsNoPictureNotice)
{
    // Both rounds expect the sent list to start empty and the piece numbers to start at 1, which
    // rests on Make giving a fresh start. The refusal is set after Make and before the message is
    // sent.
    for (const bool refused : {false, true}) {
        Make(chattest::kStudent, false);
        text.refuse = refused;
        const QString picture = PictureFile();
        model->SendMyChatFirst(chattest::List(chattest::Text("a"), chattest::Picture(picture)));
        // The text takes number 1 even with checking off, so the picture is piece 2. The upload
        // still has to be answered, but no check follows it: this one answer sends the line.
        model->OnUploadRequestSlot(2, true, picture);
        QStringList sent;
        for (const auto& line : text.sent) {
            sent << (line.first.contains("send_chat_img_cmd") ? "notice" : line.first);
        }
        const QString name = QFileInfo(picture).fileName();
        // The refused line itself is recorded too, since the service was asked to take it. What
        // must be absent is the notice after it.
        EXPECT_EQ(sent, refused ? QStringList{"a[Image:{" + name + "}]"}
                                : QStringList({"a[Image:{" + name + "}]", "notice"}))
            << refused;
    }
}

// The message is x, picture, y as pieces 1, 2 and 3. Piece 1 passes, piece 2 is turned down in one
// of two ways, and the answer for 3 comes late. Exactly two page calls, the show and a single
// bCheck 0, prove that the late answer neither revives the message nor reports it again.
TEST_F(ChatModelTest, ARejectionDropsTheMessageAndItsLaterAnswers)
{
    struct Case
    {
        const char* what;
        std::function<void(chattest::RecordingModel*, const QString&)> reject;
    };
    const Case cases[] = {
        {"sensitive text",
         [](chattest::RecordingModel* m, const QString&) { m->OnCheckoutRequestSlot(2, false); }},
        {"failed upload",
         [](chattest::RecordingModel* m, const QString& p) { m->OnUploadRequestSlot(2, false, p); }},
    };
    for (const Case& c : cases) {
        Make(chattest::kStudent, true);
        const QString picture = PictureFile();
        model->SendMyChatFirst(
            chattest::List(chattest::Text("x"), chattest::Picture(picture), chattest::Text("y")));
        model->OnCheckoutRequestSlot(1, true);
        c.reject(model.get(), picture);
        model->OnCheckoutRequestSlot(3, true);
        ASSERT_EQ(model->calls.size(), 2) << c.what;
        EXPECT_EQ(model->calls[1].json, R"({"bCheck":0,"sid":"1"})") << c.what;
        EXPECT_TRUE(text.sent.isEmpty()) << c.what;
    }
}

// A sender can be stopped by the service's right or by the room bit 0x10000000, and either is
// enough for a student. The teacher's line passes with the room bit set. A refused line is still
// shown first and then marked with bCheck 0, so both outcomes make two page calls.
TEST_F(ChatModelTest, AForbiddenSenderIsRejectedInThePage)
{
    struct Case
    {
        int role;
        quint32 serviceRight;
        quint32 roomBits;
        bool sent;
    };
    const Case cases[] = {
        {chattest::kStudent, 0, 0, true},
        {chattest::kStudent, 1, 0, false},
        {chattest::kStudent, 0, 0x10000000u, false},
        {chattest::kTeacher, 0, 0x10000000u, true},
    };
    for (const Case& c : cases) {
        Make(c.role, false);
        text.right = c.serviceRight;
        model->OnRoomRightChanged(c.roomBits, 0);
        // The room right change can itself tell the page something (a blockAll record, for one),
        // so the calls are emptied to leave only those of the line.
        model->calls.clear();
        model->slotSendChatText(QStringLiteral("hello"));
        ASSERT_EQ(model->calls.size(), 2);
        EXPECT_EQ(model->calls[1].json, c.sent ? R"({"bCheck":1,"sid":"1"})" : R"({"bCheck":0,"sid":"1"})");
        EXPECT_EQ(text.sent.size(), c.sent ? 1 : 0);
    }
}

// Member rights are sent bit by bit: 0x11 gives both "block" and "blockimage" for 77, while 78
// entering with no bits gives only "unblockimage". Records for the whole room use id 0.
TEST_F(ChatModelTest, RightsReachThePageAsBlockRecords)
{
    Make(chattest::kStudent, false);
    model->OnUserRightChanged(chattest::Member(77, 0, 0x11), 0);
    model->OnRoomRightChanged(0x10000000u, 0);
    model->OnAllForbidTextChanged(false);
    model->OnUserEnterRoom(chattest::Member(78, 0, 0));
    const QStringList expected{
        R"(blockRes {"id":"77","type":"block"})",        R"(blockRes {"id":"77","type":"blockimage"})",
        R"(blockRes {"id":"0","type":"blockAll"})",      R"(blockRes {"id":"0","type":"unblockAll"})",
        R"(blockRes {"id":"78","type":"unblockimage"})",
    };
    EXPECT_EQ(model->CallTexts(), expected);
    // Changes to other members and to the room must not leak into the user's own bits, which
    // decide what this user may send.
    EXPECT_EQ(model->OwnBits(), 0u);
    // The user's own bits are kept and a picture is then refused up front.
    model->OnUserRightChanged(chattest::Member(chattest::kSelfUid, 0, 0x10), 0);
    EXPECT_EQ(model->OwnBits(), 0x10u);
    model->calls.clear();
    // Unlike a forbidden text, which is shown and then rejected, a picture forbidden by the user's
    // own 0x10 bit never reaches the page.
    model->SendMyChatFirst(chattest::List(chattest::Picture(PictureFile())));
    EXPECT_TRUE(model->calls.isEmpty());
}

// A picture marker counts only if its name is 32 hex digits, in either case, with an accepted
// suffix. One digit fewer or ".gif" leaves the marker as plain text. A good one becomes a path in
// the folder of the sender, here 42.
TEST_F(ChatModelTest, ReceivedTextIsSplitIntoPiecesAndMarkersFromTheNetworkStayText)
{
    Make(chattest::kStudent, false);
    const QString name = QStringLiteral("0123456789abcdefABCDEF0123456789.png");
    struct Case
    {
        QString wire;
        QString data;
        bool image;
    };
    const QString folder = chattest::ImageFolder(42);
    const Case cases[] = {
        {"one [Image:{" + name + "}] two", "one [SPE_Image:\"" + folder + name + "\"] two", true},
        {"[Image:{" + name.mid(1) + "}]", "[Image:{" + name.mid(1) + "}]", false},
        {"[Image:{" + name.left(32) + ".gif}]", "[Image:{" + name.left(32) + ".gif}]", false},
        {"[SPE_Image:\"/etc/passwd\"]", QStringLiteral("[\u2060SPE_Image:\"/etc/passwd\"]"), false},
        {"<b>bold</b>", "<b>bold</b>", false},
    };
    for (const Case& c : cases) {
        model->calls.clear();
        model->OnRecvTextMessage(42, QStringLiteral("Ann"), 0, 0, c.wire, QString(), false);
        ASSERT_EQ(model->calls.size(), 1);
        const QJsonObject record = model->calls[0].Object();
        EXPECT_EQ(record["value"].toObject()["data"].toString(), c.data) << c.wire.toStdString();
        EXPECT_EQ(record["type"].toString(), c.image ? "img" : "text");
        EXPECT_EQ(record["value"].toObject()["isMe"].toString(), "False");
        // A notice starts with whether the line counts as new, followed by the sender's name and
        // the same converted text that the page gets.
        EXPECT_EQ(model->notices.last(), "true Ann:" + c.data);
    }
}

// The teacher tip depends on the teacher having entered: the first line gives a tip, and after
// OnTeacherLeaveRoom a line from the same uid gives none, so the count stays at 1.
TEST_F(ChatModelTest, HistoryAndTeacherMessages)
{
    Make(chattest::kStudent, false);
    model->OnTeacherEnterRoom(chattest::Member(chattest::kTeacherUid, 1, 0, "Tom"));
    model->OnRecvTextMessage(chattest::kTeacherUid, QStringLiteral("Tom"), 1, 0, QStringLiteral("hi"),
                             QString(), false);
    model->OnRecvTextMessage(chattest::kSelfUid, QStringLiteral("me"), 0, 0, QStringLiteral("old"), QString(),
                             true);
    EXPECT_EQ(model->teacherTips, QStringList{"hi Tom"});
    // An own line from history carries no sid, as no check result will follow for it, and isMe is
    // "False" although the uid is the user's own. Its notice is not new and has no text.
    const QJsonObject history = model->calls.last().Object()["value"].toObject();
    EXPECT_FALSE(history.contains("sid"));
    EXPECT_EQ(history["isMe"].toString(), "False");
    EXPECT_EQ(model->notices.last(), "false ");
    model->OnTeacherLeaveRoom({});
    model->OnRecvTextMessage(chattest::kTeacherUid, QStringLiteral("Tom"), 1, 0, QStringLiteral("x"),
                             QString(), false);
    EXPECT_EQ(model->teacherTips.size(), 1);
}

// The web request goes out only after the kick itself was sent: with a send result of -1 the
// method returns false and no address is asked for. The first three cases fail even though sending
// would have succeeded.
TEST_F(ChatModelTest, KickCases)
{
    struct Case
    {
        const char* what;
        QString uid;
        bool canKick;
        int sendResult;
        bool result;
        bool webRequest;
    };
    const Case cases[] = {
        {"self", QString::number(chattest::kSelfUid), true, 0, false, false},
        {"no privilege", "77", false, 0, false, false},
        {"not a number", "x7", true, 0, false, false},
        {"send failed", "77", true, -1, false, false},
        {"sent", "77", true, 0, true, true},
    };
    for (const Case& c : cases) {
        Make(chattest::kTeacher, false);
        context->SetCanKick(c.canKick);
        model->kickResult = c.sendResult;
        EXPECT_EQ(model->OnKickedUserLeaveRoom(c.uid, 900001, COURSE_STYLE_UNSET), c.result) << c.what;
        EXPECT_EQ(model->kickUrls.size(), c.webRequest ? 1 : 0) << c.what;
        if (c.webRequest) {
            EXPECT_TRUE(model->kickUrls[0].contains("u_id=77&")) << model->kickUrls[0].toStdString();
            EXPECT_TRUE(model->kickUrls[0].contains("c_id=900001&"));
        }
    }
}

// Each event gives one tip, and the order of the expected list is the order of the calls. For a
// finished switch the last argument decides: 0 gives the success tip, 5 the error.
TEST_F(ChatModelTest, TipsByEvent)
{
    Make(chattest::kStudent, false);
    model->OnAVSDKSwitching(ESDKSwitchMode(1), EAVSDKType(8), 0);
    model->OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 0);
    model->OnAVSDKSwitched(ESDKSwitchMode(1), EAVSDKType(8), 5);
    model->OnReconnecting(SDK_RECONNECTING);
    model->OnReconnecting(SDK_RECONNECTED);
    model->OnReconnecting(SDK_RECONNECT_FAILED);
    RoomBridge::GetInstance()->signalSendTipText(QStringLiteral("<i>x</i>"));
    model->InsertLinkToChatWeb(HTML_TIP_SELF_STYLE, QStringLiteral("see"), QStringLiteral("https://a.test/"));
    QStringList seen;
    for (const PageCall& call : model->calls) {
        const QJsonObject o = call.Object();
        seen << o["type"].toString() + " " + o["value"].toObject()["data"].toString();
        EXPECT_EQ(o["userInfo"].toObject()["id"].toString(), "0");
        // The user id is the string "0" but the value id is a number. A default of -1 makes a
        // missing id, or one sent as a string, fail here instead of passing as 0.
        EXPECT_EQ(o["value"].toObject()["id"].toInt(-1), 0);
    }
    const QStringList expected{
        "tipInfo #TIP_SDKSWITCH_SWITCHING",
        "tipInfo #TIP_SDKSWITCH_SWITCHED_SUC",
        "tipError #TIP_SDKSWITCH_SWITCHED_FAIL",
        "tipWarning #TipReconnecting",
        "tipWarning #TipReconnectSuccess",
        "tipWarning #TipReconnectFailed",
        "tipInfo <i>x</i>",
        R"(tipSelfStyle [SPE_Link:"https://a.test/", "see"])",
    };
    EXPECT_EQ(seen, expected);
}

// The file's presence decides the path: one already on disk is announced at once as img_0, a
// missing one only when its download succeeds. The failure in between does not drop it, as the
// later success still announces it as img_1.
TEST_F(ChatModelTest, ReceivedPicturesAreAnnouncedWhenTheirFileIsThere)
{
    Make(chattest::kStudent, false);
    const QString present = PictureFile();
    model->OnRecvBinaryMessage(present, "jpg", QFileInfo(present).completeBaseName(), 1, true);
    ASSERT_EQ(model->calls.size(), 1);
    EXPECT_EQ(model->calls[0].name, "update");
    EXPECT_EQ(model->calls[0].json, QStringLiteral(R"({"id":["img_0"],"imgSrc":"%1"})").arg(present));
    // A missing one waits for its download; a failed download tells nothing.
    const QString missing = chattest::ImageFolder(42) + QString(32, 'c') + ".jpg";
    model->OnRecvBinaryMessage(missing, "jpg", QString(32, 'c'), 1, true);
    model->OnDownloadResponse(1, false, missing, 1);
    EXPECT_EQ(model->calls.size(), 1);
    model->OnDownloadResponse(1, true, missing, 1);
    ASSERT_EQ(model->calls.size(), 2);
    EXPECT_EQ(model->calls[1].json, QStringLiteral(R"({"id":["img_1"],"imgSrc":"%1"})").arg(missing));
}

// Each line waits for its own check, which answers when it will: the room
// service still gets the lines in the order typed, a refused one holding
// up none of those after it.
TEST_F(ChatModelTest, LinesGoOutInTheOrderTypedWhateverOrderTheirChecksAnswer)
{
    // Every line is a single text, so the number of its piece equals the number of the line, and
    // an answer for i is the answer for "line i".
    Make(chattest::kStudent, true);
    constexpr int kLines = 100;
    constexpr int kRefused = 50;
    for (int i = 1; i <= kLines; ++i) {
        model->slotSendChatText(QStringLiteral("line %1").arg(i));
    }
    ASSERT_EQ(model->requests.size(), kLines);
    std::vector<int> answers;
    for (int i = 1; i <= kLines; ++i) {
        answers.push_back(i);
    }
    // The fixed seed gives the same order on every run with a given standard library, so a failure
    // can be repeated.
    std::shuffle(answers.begin(), answers.end(), std::mt19937(174));
    QStringList expected;
    for (int i = 1; i <= kLines; ++i) {
        if (i != kRefused) {
            expected << QStringLiteral("line %1").arg(i);
        }
    }
    for (int id : answers) {
        model->OnCheckoutRequestSlot(id, id != kRefused);
        // What went so far is the head of the typed order.
        QStringList sent;
        for (const auto& line : text.sent) {
            sent << line.first;
        }
        ASSERT_EQ(sent, expected.mid(0, sent.size())) << "after the answer for " << id;
    }
    EXPECT_EQ(text.sent.size(), kLines - 1);
    // State 3 marks a line that its check refused, apart from state 2 for one that failed on its
    // way.
    EXPECT_TRUE(model->lineStates.contains(QStringLiteral("%1 3").arg(kRefused)));
}

// An own line shows as pending from the start, as delivered once the class
// service has it, and as failed when it did not get there or the room
// service did not take it; a failed one goes again on a click (once per
// click), a refused one never.
TEST_F(ChatModelTest, AnOwnLineIsPendingUntilTheClassServiceHasIt)
{
    Make(chattest::kStudent, false);
    // The outcome names a record by its tag, counted per send, not by its line. The record lives
    // only for the length of this call.
    auto outcome = [this](quint32 tag, int what) {
        ClassKeptOutcome o;
        o.tag = tag;
        o.outcome = what;
        model->OnKeptRecordOutcome(&o);
    };
    model->slotSendChatText(QStringLiteral("a"));
    model->slotSendChatText(QStringLiteral("b"));
    // The entries read "line state": 0 is pending, 1 delivered and 2 failed.
    EXPECT_EQ(model->lineStates, (QStringList{"1 0", "2 0"}));
    outcome(2, ClassKeptOutcome::kFailed);
    outcome(1, ClassKeptOutcome::kDelivered);
    // Twice, or of a record that is no line of this chat: nothing.
    outcome(1, ClassKeptOutcome::kFailed);
    outcome(77, ClassKeptOutcome::kDelivered);
    EXPECT_EQ(model->lineStates, (QStringList{"1 0", "2 0", "2 2", "1 1"}));

    model->ResendLine(2);
    ASSERT_EQ(text.sent.size(), 3);
    EXPECT_EQ(text.sent[2].first, "b");
    model->ResendLine(2);
    model->ResendLine(1);
    EXPECT_EQ(text.sent.size(), 3);
    outcome(3, ClassKeptOutcome::kDelivered);
    EXPECT_EQ(model->lineStates.mid(4), (QStringList{"2 0", "2 1"}));

    // The room service takes none: failed at once, and sent again once it
    // takes them.
    model->lineStates.clear();
    text.refuse = true;
    model->slotSendChatText(QStringLiteral("c"));
    // No outcome is needed here: the refusal by the room service moves the line from pending to
    // failed within the call.
    EXPECT_EQ(model->lineStates, (QStringList{"3 0", "3 2"}));
    text.refuse = false;
    model->ResendLine(3);
    EXPECT_EQ(model->lineStates.last(), "3 0");
    EXPECT_EQ(text.sent.last().first, "c");
}

// A line of another member held while this one was away arrives as
// history: it counts as new all the same (tip, bubble); one's own does not.
TEST_F(ChatModelTest, AnotherMembersHistoryLineCountsAsNew)
{
    // Both lines arrive with the history flag set, so only the sender's uid can tell them apart.
    // The teacher has to enter first, or there would be no tip to look for.
    Make(chattest::kStudent, false);
    model->OnTeacherEnterRoom(chattest::Member(chattest::kTeacherUid, 1, 0, "Tom"));
    model->OnRecvTextMessage(chattest::kTeacherUid, QStringLiteral("Tom"), 1, 0, QStringLiteral("held"),
                             QString(), true);
    EXPECT_EQ(model->teacherTips, QStringList{"held Tom"});
    EXPECT_EQ(model->notices.last(), "true Tom:held");
    model->OnRecvTextMessage(chattest::kSelfUid, QStringLiteral("me"), 0, 0, QStringLiteral("mine"),
                             QString(), true);
    EXPECT_EQ(model->notices.last(), "false ");
    EXPECT_EQ(model->teacherTips.size(), 1);
}
