// The page bridge's native end: what the page's window functions become,
// numbering and batching, the ready handshake, kept callbacks and the
// browser's messages to the page.
#include "BridgeDoubles.h"
#include "app/QZCefSubProcessQt/QRendererApp.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace bridgetest;

namespace {

// Text that is not a valid JSON array gives an empty array, so a typo in a test's literal looks
// like a call without arguments.
QJsonArray A(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Both counters run on through the whole test process, so no two rigs share a browser id or a
// context id; the doubles compare by id.
int g_nextBrowserId = 100;
int64_t g_nextContextId = 1;

// One application with one browser and at most one live document. The order is ready(), then
// call() and flush(), then release(); a second ready() after release() plays a reload. Messages
// from the browser may also come before ready(), which is how the holding of early messages is
// tested.
struct Rig
{
    // The default beat of 600000 ms is ten minutes, so in most tests the timer does not fire and
    // queued calls leave only through flush(), a release or a close.
    explicit Rig(int periodMs = 600000)
        : app(new client::QRendererApp(periodMs)), browser(new TestBrowser(g_nextBrowserId++))
    {
        // Called for its side effect: it starts the render log before the bridge is given anything
        // to write about.
        RenderLogLines();
    }
    // Plays the page's release for a test that leaves its document up. A test that ended the
    // document another way clears valid first, so that no second release is sent.
    ~Rig()
    {
        if (context && context->valid) {
            release();
        }
    }
    void ready()
    {
        context = new TestContext(browser, g_nextContextId++);
        app->OnContextCreated(browser.get(), browser->main.get(), context.get());
    }
    void release()
    {
        // The bridge hears of the release while the context is still valid, as it sends the
        // leftover queue then; the flag is cleared afterwards and also keeps the destructor from
        // releasing again.
        app->OnContextReleased(browser.get(), browser->main.get(), context.get());
        context->valid = false;
    }
    void call(const QString& name, const QJsonArray& args)
    {
        app->OnPageCall(browser.get(), browser->main.get(), context.get(), name, args);
    }
    // An int in args becomes an Int argument and anything else a string, so {0, "answer"} arrives
    // as the number 0 and a text. The result is the bridge's own: false for a message that is held
    // or has an unknown name, true otherwise, even when its arguments were refused.
    bool fromBrowser(const QString& name, const QVariantList& args)
    {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
        for (int i = 0; i < args.size(); ++i) {
            if (args[i].type() == QVariant::Int) {
                m->GetArgumentList()->SetInt(size_t(i), args[i].toInt());
            } else {
                m->GetArgumentList()->SetString(size_t(i), args[i].toString());
            }
        }
        return app->OnProcessMessageReceived(browser.get(), browser->main.get(), PID_BROWSER, m);
    }
    // Runs one beat by hand. It needs a ready document, since without one there is no current
    // handler to call.
    void flush() { app->Bridge()->CurrentHandler(browser->GetIdentifier())->DelayedSendMessage(); }
    // The live list, not a copy: take its size before a step to see what the step added.
    std::vector<CefRefPtr<CefProcessMessage>>& sent() { return browser->main->toBrowser; }
    QStringList sentArgs(const QString& name)
    {
        QStringList out;
        for (const auto& m : sent()) {
            if (m->GetName() == name) {
                out << Args(m);
            }
        }
        return out;
    }

    CefRefPtr<client::QRendererApp> app;
    CefRefPtr<TestBrowser> browser;
    CefRefPtr<TestContext> context;
};

} // namespace

TEST(PageBridge, WindowFunctionRefusalsThrowTheirTextsAndChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* args;
        const char* exception;
    };
    // The count is checked before the types. A page function arrives as {"function":N}, and N must
    // not be negative. In acknowledgements a null field counts as missing, and a missing index is
    // reported ahead of the other fields.
    const Case cases[] = {
        {"QzJs_get", R"(["a"])", "arg count!=2"},
        {"QzJs_get", R"([1,"b"])", "arg[0] not string"},
        {"QzJs_get", R"(["a",2])", "arg[1] not string"},
        {"QzJs_get_encode", R"([])", "arg count != 1"},
        {"QzJs_get_encode", R"([5])", "arg[0] not string"},
        {"QzJs_get_encode", R"(["[]"])", "arg invalid json"},
        {"QzJs_get_encode", R"(["[{\"type\":\"\",\"value\":{}}]"])", "arg invalid json"},
        {"QzJs_get_callback", R"(["a",1])", "arg[0] | arg[1]  not string"},
        {"QzJs_get_callback", R"(["a","b",7])", "arg[0] | arg[1] | arg[2] not string"},
        {"QzJs_get_callback", R"(["a","b",{"function":-1}])", "arg[0] | arg[1] | arg[2] not string"},
        {"QzJs_get_callback", R"(["a"])", "arg count invalid"},
        {"QzJs_get_callback", R"(["a","b","c","d"])", "arg count invalid"},
        {"comm_type_get_encode_back", R"(["x"])", "arg count!=2"},
        {"comm_type_get_encode_back", R"([1,"{}"])", "arg[0] not string"},
        {"comm_type_get_encode_back", R"(["other","{}"])", "Invalid type"},
        {"comm_type_get_encode_back", R"(["complete","nope"])", "arg[1] not json string"},
        {"comm_type_get_encode_back", R"(["complete","{}"])", "arg[1] json without index"},
        {"comm_type_get_encode_back", R"(["complete","{\"index\":null}"])", "arg[1] json without index"},
        {"comm_type_get_encode_back", R"(["BaseError","{\"errorInfo\":\"e\"}"])",
         "arg[1] not json without index"},
        {"comm_type_get_encode_back", R"(["DataError","{\"index\":1,\"errorInfo\":\"e\"}"])",
         "arg[1] not json without errorPosition"},
        {"comm_type_get_encode_back", R"(["BaseError","{\"index\":1,\"errorInfo\":null}"])",
         "arg[1] not json without errorInfo"},
        {"QzJs_other", R"([])", "Invalid function call"},
    };
    Rig rig;
    rig.ready();
    // Becoming ready sends a notice of its own, so the baseline is taken after it.
    const size_t afterReady = rig.sent().size();
    for (const Case& c : cases) {
        // A fresh mark for each row, so a row cannot pass on the line an earlier one wrote.
        const int mark = RenderLogLines().size();
        rig.call(c.name, A(c.args));
        const QString expected =
            QStringLiteral("JS->CPP Name:%1, retval:-1, exception:%2").arg(c.name, c.exception);
        EXPECT_EQ(RenderLogSince(mark).filter(expected).size(), 1) << c.name << " " << c.args;
    }
    // A wrongly accepted encoded call would sit in the queue unseen; the flush would bring it out.
    rig.flush();
    EXPECT_EQ(rig.sent().size(), afterReady) << "nothing sent, nothing queued";

    // Accepted acknowledgements and reports send nothing either; the next
    // plain call still carries 1.
    const int accepted = RenderLogLines().size();
    // An index is accepted as text here and as a number in the next call.
    rig.call("comm_type_get_encode_back", A(R"(["BaseError","{\"index\":\"2\",\"errorInfo\":\"bad\"}"])"));
    rig.call("comm_type_get_encode_back",
             A(R"(["DataError","{\"index\":2,\"errorPosition\":4,\"errorInfo\":\"bad\"}"])"));
    rig.call("QzJs_get", A(R"(["t","p"])"));
    // The number is 1 although three QzJs_get calls were refused above: a refused call uses up no
    // number.
    EXPECT_EQ(rig.sentArgs("QZ_IPC_R2B_CALL_CPLUS"), QStringList{"'t','p',1"});
    EXPECT_TRUE(RenderLogSince(accepted).filter("exception:").isEmpty());
}

TEST(PageBridge, ReadyHandshakeAndNumbersPerDocument)
{
    Rig rig;
    rig.ready();
    rig.call("QzJs_get", A(R"(["a","1"])"));
    rig.call("QzJs_get", A(R"(["b","2"])"));
    rig.call("QzJs_get_encode", A(R"(["[{\"type\":\"x\",\"value\":{}}]"])"));
    // The encoded call is still queued at this point and no flush has run, so the release itself
    // has to send it.
    rig.release();
    rig.ready();
    rig.call("QzJs_get", A(R"(["c","3"])"));
    rig.call("QzJs_get_encode", A(R"(["[{\"type\":\"y\",\"value\":{}}]"])"));
    rig.flush();
    // The released document's queue leaves before its release notice.
    QStringList seen;
    for (const auto& m : rig.sent()) {
        seen << m->GetName() + QLatin1Char(':') + Args(m);
    }
    // NOTIFY:0 announces a ready document and NOTIFY:1 a released one. Plain and encoded calls
    // count separately, and both start at 1 again after the second NOTIFY:0.
    EXPECT_EQ(seen,
              QStringList({"QZ_IPC_R2B_NOTIFY:0", "QZ_IPC_R2B_CALL_CPLUS:'a','1',1",
                           "QZ_IPC_R2B_CALL_CPLUS:'b','2',2", "QZ_IPC_R2B_CALL_CPLUS_ENCODE:1,'x','{}'",
                           "QZ_IPC_R2B_NOTIFY:1", "QZ_IPC_R2B_NOTIFY:0", "QZ_IPC_R2B_CALL_CPLUS:'c','3',1",
                           "QZ_IPC_R2B_CALL_CPLUS_ENCODE:1,'y','{}'"}));

    // A sub-frame's document gets nothing.
    const int mark = RenderLogLines().size();
    const size_t before = rig.sent().size();
    CefRefPtr<TestContext> sub(new TestContext(rig.browser, g_nextContextId++));
    // The context is valid, so it is the sub-frame alone that makes the bridge pass it over: no
    // notice is sent, and the log line says why.
    rig.app->OnContextCreated(rig.browser.get(), rig.browser->sub.get(), sub.get());
    EXPECT_EQ(rig.sent().size(), before);
    EXPECT_EQ(RenderLogSince(mark).filter("ContextValid(1) IsMain(0)").size(), 1);
}

TEST(PageBridge, EncodedCallsLeaveTogetherOncePerFlush)
{
    Rig rig;
    rig.ready();
    const int mark = RenderLogLines().size();
    rig.call("QzJs_get_encode",
             A(R"(["[{\"type\":\"a\",\"value\":{\"k\":1}},{\"type\":\"b\",\"value\":5}]"])"));
    rig.call("QzJs_get_encode", A(R"(["[{\"type\":\"c\",\"value\":{}}]"])"));
    rig.flush();
    // The queue is empty by now, so this flush must neither send a message nor use up a number;
    // the later call still gets 2.
    rig.flush();
    rig.call("QzJs_get_encode", A(R"(["[{\"type\":\"d\",\"value\":{}}]"])"));
    rig.flush();
    // The number counts messages, not page calls: two calls with three pairs share number 1. The
    // value 5 is not an object and leaves as {}.
    EXPECT_EQ(rig.sentArgs("QZ_IPC_R2B_CALL_CPLUS_ENCODE"),
              QStringList({R"(1,'a','{"k":1}','b','{}','c','{}')", "2,'d','{}'"}));
    // The index is the message's argument count: the number plus three type and value pairs, 1 + 3
    // * 2 = 7.
    EXPECT_EQ(RenderLogSince(mark).filter("CallImpl 5 : index:[7] seq_num:[1]").size(), 1);
}

// Uses the real timer with a short beat instead of flush(). Were an idle beat to send or count
// anything, the second call would not carry 2.
TEST(PageBridge, FlushBeatSendsNothingWhenIdle)
{
    const int periodMs = 10;
    Rig rig(periodMs);
    rig.ready();
    rig.call("QzJs_get_encode", A(R"(["[{\"type\":\"a\",\"value\":{}}]"])"));
    ASSERT_TRUE(WaitFor([&] { return rig.sentArgs("QZ_IPC_R2B_CALL_CPLUS_ENCODE").size() == 1; }));
    QElapsedTimer idle;
    idle.start();
    // The result is not needed: this only keeps the event loop turning for over 80 ms, about eight
    // beats with nothing queued.
    WaitFor([&] { return idle.elapsed() > 8 * periodMs; });
    rig.call("QzJs_get_encode", A(R"(["[{\"type\":\"b\",\"value\":{}}]"])"));
    ASSERT_TRUE(WaitFor([&] { return rig.sentArgs("QZ_IPC_R2B_CALL_CPLUS_ENCODE").size() == 2; }));
    EXPECT_EQ(rig.sentArgs("QZ_IPC_R2B_CALL_CPLUS_ENCODE"), QStringList({"1,'a','{}'", "2,'b','{}'"}));
}

TEST(PageBridge, CallbacksAreKeptPerDocumentUnderBrowserWideIds)
{
    Rig rig;
    rig.ready();
    rig.call("QzJs_get_callback", A(R"(["t","p"])"));
    rig.call("QzJs_get_callback", A(R"(["t","p",{"function":0}])"));
    rig.call("QzJs_get_callback", A(R"(["u","q",{"function":1}])"));
    // Without a function the id is -1. With one, the browser side gets the next id of this
    // browser, which in a first document happens to equal the page's own.
    EXPECT_EQ(rig.sentArgs("QZ_IPC_R2B_CALLBACK"), QStringList({"-1,'t','p'", "0,'t','p'", "1,'u','q'"}));

    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_CALLBACK", {0, "answer"}));
    // A callback stays kept after an answer, so a second answer to the same id runs it again.
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_CALLBACK", {0, "again"}));
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_CALLBACK", {1}));
    // Counts as handled but runs nothing, which is why four answers make three calls.
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_CALLBACK", {-1, "nobody"}));
    ASSERT_EQ(rig.context->calls.size(), 3u);
    EXPECT_EQ(rig.context->calls[0].functionId, 0);
    EXPECT_EQ(rig.context->calls[0].args, QJsonArray{"answer"});
    EXPECT_EQ(rig.context->calls[1].args, QJsonArray{"again"});
    EXPECT_EQ(rig.context->calls[2].functionId, 1);
    // The id is not passed on to the page's function, so an answer without further arguments calls
    // it with none.
    EXPECT_EQ(rig.context->calls[2].args, QJsonArray());
    EXPECT_EQ(RenderLogLines().filter("render->js callback : code:[1]").size() >= 3, true);

    // A reload: page ids start at 0 again, the browser-side id does not, and
    // a late answer for the old document reaches nobody.
    CefRefPtr<TestContext> old = rig.context;
    rig.release();
    rig.ready();
    const int mark = RenderLogLines().size();
    rig.call("QzJs_get_callback", A(R"(["v","r",{"function":0}])"));
    // The new document's page id is 0 again, but ids 0 and 1 were handed out before the reload, so
    // this one is 2.
    EXPECT_EQ(rig.sentArgs("QZ_IPC_R2B_CALLBACK").last(), "2,'v','r'");
    EXPECT_EQ(RenderLogSince(mark).filter("callback kept : id:[2] page id:[0]").size(), 1);
    // A dropped answer still counts as handled. Id 0 belonged to the released document; matching
    // it to the new document's page id 0 would run the wrong function.
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_CALLBACK", {0, "late"}));
    EXPECT_EQ(old->calls.size(), 3u);
    EXPECT_TRUE(rig.context->calls.empty());
    EXPECT_EQ(RenderLogSince(mark).filter("callback id:[0] not kept, answer dropped").size(), 1);
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_CALLBACK", {2, "new"}));
    ASSERT_EQ(rig.context->calls.size(), 1u);
    // The browser-side id 2 is turned back into the page id 0 before the page is called.
    EXPECT_EQ(rig.context->calls[0].functionId, 0);
}

TEST(PageBridge, CompleteAcknowledgementsLogOnlyRealGaps)
{
    Rig rig;
    rig.ready();
    const int mark = RenderLogLines().size();
    // Only the step from 1 to 3 is a gap. The last index moves on to 3 even so, which makes 4 the
    // next in order and keeps one loss from being logged twice.
    for (const char* index : {"1", "3", "4"}) {
        rig.call("comm_type_get_encode_back",
                 QJsonArray{"complete", QStringLiteral("{\"index\":%1}").arg(index)});
    }
    const QStringList lost = RenderLogSince(mark).filter("ERROR: Lost message");
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].contains("last_seq:[1] current_seq:[3]")) << lost[0].toStdString();
    EXPECT_TRUE(RenderLogSince(mark).filter("exception:").isEmpty());
}

TEST(PageBridge, BrowserMessagesReachThePage)
{
    Rig rig;
    rig.ready();
    auto& scripts = rig.browser->main->scripts;

    // Encoded calls: bad counts, then numbers with a gap and a repeat.
    for (const QVariantList& args : {QVariantList{1}, QVariantList{1, "t"}, QVariantList{1, "t", "v", "w"}}) {
        const int mark = RenderLogLines().size();
        EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_ENCODE", args));
        EXPECT_EQ(RenderLogSince(mark)
                      .filter(QStringLiteral("invalid argument count :  size:%1").arg(args.size()))
                      .size(),
                  1);
    }
    EXPECT_TRUE(scripts.isEmpty());
    int mark = RenderLogLines().size();
    // The first number may be anything: 5 is taken as the start and logs no loss.
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_ENCODE", {5, "t", "v"}));
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_ENCODE", {7, "t", "v"}));
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS_ENCODE", {7, "t", "v"}));
    QStringList lost = RenderLogSince(mark).filter("Lost message");
    ASSERT_EQ(lost.size(), 2);
    EXPECT_TRUE(lost[0].contains("last_seq:[5] current_seq:[7]"));
    // A repeat is reported like a gap, since after 7 only 8 is in order.
    EXPECT_TRUE(lost[1].contains("last_seq:[7] current_seq:[7]"));
    // A number out of order is logged, but its message is delivered all the same.
    EXPECT_EQ(scripts.size(), 3);

    // The delivery: index and Base64 of an indented array of string pairs.
    Rig other;
    other.ready();
    EXPECT_TRUE(other.fromBrowser("QZ_IPC_B2R_CALL_JS_ENCODE",
                                  {3, "t", "{\"a\":1}", "u", QString::fromUtf8("\xe4\xb8\xad")}));
    ASSERT_EQ(other.browser->main->scripts.size(), 1);
    const QString script = other.browser->main->scripts[0];
    const QString prefix = "window.comm_type_get_encode('3','";
    ASSERT_TRUE(script.startsWith(prefix)) << script.toStdString();
    ASSERT_TRUE(script.endsWith("');"));
    const QByteArray json =
        QByteArray::fromBase64(script.mid(prefix.size(), script.size() - prefix.size() - 3).toLatin1());
    EXPECT_TRUE(json.contains("\n    {")) << "indented";
    // Each value stays a string holding JSON text and is not unpacked into an object. The escaped
    // character is the one sent above as UTF-8 bytes.
    EXPECT_EQ(QJsonDocument::fromJson(json).array(),
              A(R"([{"type":"t","value":"{\"a\":1}"},{"type":"u","value":"\u4e2d"}])"));

    // Scripts run in order; a failing one is logged and the next still runs.
    mark = RenderLogLines().size();
    scripts.clear();
    // Each argument is a script of its own. The frame double reports failure for a script
    // containing "throw", which plays a page error.
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS", {"one()", "throw 1", "three()"}));
    EXPECT_EQ(scripts, QStringList({"one()", "throw 1", "three()"}));
    // The failing script gets its ordinary line too; the failure line comes on top of it.
    EXPECT_EQ(RenderLogSince(mark).filter("render->js : code:[").size(), 3);
    EXPECT_EQ(RenderLogSince(mark).filter("(name:QZ_IPC_B2R_CALL_JS) exception:[render->js fail]").size(), 1);

    // Log messages and unknown names.
    mark = RenderLogLines().size();
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_MSG", {}));
    // Only the first argument is logged; the rest are ignored.
    EXPECT_TRUE(rig.fromBrowser("QZ_IPC_B2R_MSG", {"first", "second"}));
    EXPECT_FALSE(rig.fromBrowser("QZ_IPC_B2R_OTHER", {}));
    const QStringList lines = RenderLogSince(mark);
    EXPECT_EQ(lines.filter("exception:[no argument]").size(), 1);
    EXPECT_EQ(lines.filter("QZ_IPC_B2R_LOG : str_msg:[first]").size(), 1);
    EXPECT_TRUE(lines.filter("second").isEmpty());
    EXPECT_EQ(lines.filter("(name:QZ_IPC_B2R_OTHER) exception:[unknown message name]").size(), 1);
}

TEST(PageBridge, MessagesBeforeTheFirstReadyPageWaitForIt)
{
    Rig rig;
    const int mark = RenderLogLines().size();
    // False here means held, not lost: the log notes that no handler exists, and the message runs
    // once a document is ready.
    EXPECT_FALSE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS", {"early()"}));
    EXPECT_FALSE(rig.fromBrowser("QZ_IPC_B2R_CALL_JS", {"second()"}));
    EXPECT_EQ(RenderLogSince(mark).filter("qcefv8handler is nullptr!").size(), 2);
    EXPECT_TRUE(rig.browser->main->scripts.isEmpty());
    rig.ready();
    // Held messages run during ready() itself, in the order they came.
    EXPECT_EQ(rig.browser->main->scripts, QStringList({"early()", "second()"}));

    // Held messages of a browser whose page closed meanwhile are let go.
    Rig closing;
    closing.fromBrowser("QZ_IPC_B2R_CALL_JS", {"stale()"});
    // The stale message goes when the next one is held while its frame is invalid; the new message
    // is kept regardless. The frame is made valid again before ready(), so the missing stale()
    // shows that it was dropped earlier.
    closing.browser->main->valid = false;
    closing.fromBrowser("QZ_IPC_B2R_CALL_JS", {"last()"});
    closing.browser->main->valid = true;
    closing.ready();
    EXPECT_EQ(closing.browser->main->scripts, QStringList({"last()"}));
}

TEST(PageBridge, AClosedBrowserLeavesNothingBehind)
{
    // Messages held for a page that never came are let go with the browser.
    Rig waiting;
    // Built by hand rather than through fromBrowser(), so the test keeps a reference and can tell
    // from the count whether the bridge still holds the message.
    CefRefPtr<CefProcessMessage> early = CefProcessMessage::Create("QZ_IPC_B2R_CALL_JS");
    early->GetArgumentList()->SetString(0, "early()");
    EXPECT_FALSE(waiting.app->OnProcessMessageReceived(waiting.browser.get(), waiting.browser->main.get(),
                                                       PID_BROWSER, early));
    EXPECT_EQ(waiting.app->Bridge()->BrowserCount(), 1u);
    EXPECT_FALSE(early->HasOneRef());
    waiting.app->OnBrowserDestroyed(waiting.browser.get());
    EXPECT_EQ(waiting.app->Bridge()->BrowserCount(), 0u);
    EXPECT_TRUE(early->HasOneRef()) << "the held message still pins the closed browser's frame";
    EXPECT_TRUE(waiting.browser->main->scripts.isEmpty());

    // A browser closed with its page up: the page's queue leaves first, then
    // its handler, kept callbacks and numbering go.
    Rig open;
    open.ready();
    const int id = open.browser->GetIdentifier();
    open.call("QzJs_get_encode", A(R"(["[{\"type\":\"last\",\"value\":{}}]"])"));
    open.call("QzJs_get_callback", A(R"(["t","p",{"function":0}])"));
    CefRefPtr<client::v8handler::QCefV8Handler> handler = open.app->Bridge()->CurrentHandler(id);
    ASSERT_NE(handler.get(), nullptr);
    // Closed without a release or a flush before it, so the queued call below can only have been
    // sent by the close.
    open.app->OnBrowserDestroyed(open.browser.get());
    EXPECT_EQ(open.sentArgs("QZ_IPC_R2B_CALL_CPLUS_ENCODE"), QStringList{"1,'last','{}'"});
    EXPECT_EQ(open.app->Bridge()->BrowserCount(), 0u);
    EXPECT_EQ(open.app->Bridge()->CurrentHandler(id).get(), nullptr);
    // A handler holds its context, so the test's own reference must go before the context's count
    // says anything about the bridge.
    handler = nullptr;
    EXPECT_TRUE(open.context->HasOneRef()) << "the closed page's document is still kept";
    // The browser is already gone from the bridge; this keeps the rig's destructor from releasing
    // the page afterwards.
    open.context->valid = false;

    // Many browsers come and go: none stays behind.
    Rig app;
    for (int i = 0; i < 50; ++i) {
        CefRefPtr<TestBrowser> browser(new TestBrowser(g_nextBrowserId++));
        CefRefPtr<TestContext> context(new TestContext(browser, g_nextContextId++));
        app.app->OnContextCreated(browser.get(), browser->main.get(), context.get());
        app.app->OnContextReleased(browser.get(), browser->main.get(), context.get());
        // A release alone keeps the browser's state, as callback ids must run on over a reload;
        // the close is what removes it.
        app.app->OnBrowserDestroyed(browser.get());
    }
    EXPECT_EQ(app.app->Bridge()->BrowserCount(), 0u);
}

TEST(PageBridge, AnEndWithAPageUpLeavesNothingBehind)
{
    // The renderer ends while its page is up, with no close of the browser:
    // the page's handler and the document it holds go with the bridge.
    CefRefPtr<TestContext> context;
    {
        Rig up;
        up.ready();
        up.call("QzJs_get_callback", A(R"(["t","p",{"function":0}])"));
        // Taken outside the inner block, so the document can be looked at after the rig and its
        // application are gone.
        context = up.context;
        // Not released: the rig's end must not play the page's release.
        up.context->valid = false;
        up.context = nullptr;
    }
    // One reference left means the test's own: the bridge, the page's handler and the kept
    // callback have let go of theirs.
    EXPECT_TRUE(context->HasOneRef()) << "the page's document outlives the renderer's bridge";
}
