// The chat page on the real engine: records drawn, escaped and trimmed,
// pictures asked for, and the menu by role.
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "room_ui/ChatRecords.h"
#include "room_ui/Translate.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

// In milliseconds, for a page load and for the answer to a probe. The waits inside the tests use
// 10000, but a probe running inside such a wait can still take up to this long by itself.
constexpr int kPageMs = 60000;

class PageEnvironment : public ::testing::Environment
{
public:
    // Runs once, before the first test. The environment variable comes first because Qt WebEngine
    // reads it as it starts, and the log channels exist before the browser is initialised.
    void SetUp() override
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance(
            {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};
// Registered during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of
// the environment, so nothing here may delete it; the pointer exists just to make the call run.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PageEnvironment());

// A message made of one text piece. Tests with pictures build their pieces by hand, since those
// also need bImage set to 1.
ChatEditValues Pieces(const QString& text)
{
    auto piece = QSharedPointer<CHAT_EDIT_VALUE>::create();
    piece->strValue = text;
    return ChatEditValues{piece};
}

// Drives a page in both directions: Call and Probe send script into it through CallJs, and what
// the page calls back arrives as OnJsCallCPlus signals collected in calls. PageCalls and Probe are
// both readers of that one log, told apart by the name in argument 1.
class ChatPage : public ::testing::Test
{
protected:
    // The page has to be loaded before init is sent, as the init script runs in the loaded
    // document. The own uid is fixed at 1001 here, the same number the tests hand to ShowRecord,
    // so a sender with 1001 is the member at this page and 42 is somebody else.
    void Load(const QString& page, const QString& type, const QString& roomKind)
    {
        LoadPage(page);
        ChatRecords::InitInfo info{1001, "me", type, "", "En", roomKind, false};
        Call("init", ChatRecords::InitRecord(info));
    }
    // Starts from a new browser and an empty call log, so a test may load several times and reuse
    // its record ids.
    void LoadPage(const QString& page)
    {
        browser = std::make_unique<QZCefQt>();
        browser->resize(400, 600);
        browser->show();
        // Attached before CreateBrowser so that calls the page makes while still loading are
        // recorded too.
        calls = std::make_unique<QSignalSpy>(browser.get(), &QZCefQt::OnJsCallCPlus);
        // Connected before the load begins; a spy made after CreateBrowser could miss the signal
        // and wait until the timeout.
        QSignalSpy loaded(browser.get(), &QZCefQt::OnLoadEnd);
        ASSERT_TRUE(browser->CreateBrowser(
            QUrl::fromLocalFile(testsupport::BinDir() + "/html/" + page).toString(), "RUDIDADO", false));
        ASSERT_TRUE(testsupport::WaitFor([&] { return !loaded.isEmpty(); }, kPageMs));
    }
    void Call(const QString& name, const QString& record)
    {
        browser->CallJs(ChatRecords::CommChatSet(name, record, ChatRecords::CallForm::WithBlank));
    }
    // Runs an expression in the page and returns its JSON value.
    QJsonObject Probe(const QString& expression)
    {
        // The answer comes back asynchronously in the same log as earlier answers. Remembering the
        // count makes both loops below look only at calls that came after this question, so an old
        // answer is not taken for the new one.
        const int before = calls->count();
        // btoa accepts only characters up to U+00FF, so the JSON text is first turned into its
        // UTF-8 bytes with unescape(encodeURIComponent(...)). Without that step a label such as
        // "复制" would throw in the page and no answer would come.
        browser->CallJs("QzJs_get('probe', btoa(unescape(encodeURIComponent(JSON.stringify(" + expression +
                        ")))))");
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                for (int i = before; i < calls->count(); ++i) {
                    if (calls->at(i).value(1).toString() == "probe") {
                        return true;
                    }
                }
                return false;
            },
            kPageMs));
        // From the newest call back to the first one after the question, so the latest answer is
        // the one used.
        for (int i = calls->count() - 1; i >= before; --i) {
            if (calls->at(i).value(1).toString() == "probe") {
                const QByteArray json = QByteArray::fromBase64(calls->at(i).value(2).toString().toLatin1());
                // The value is wrapped in an object because a bare number or string is not
                // accepted as a document by every Qt version: 199 becomes {"v":199}. A value that
                // is not JSON, such as undefined, leaves an object without "v", which then reads
                // as 0, an empty string or false.
                return QJsonDocument::fromJson("{\"v\":" + json + "}").object();
            }
        }
        return {};
    }
    // Payloads of one kind of call since the page was loaded, oldest first and decoded from
    // base64. The log is never cleared, so tests compare totals or take first() and last(). It
    // suits only calls whose payload is base64.
    QStringList PageCalls(const QString& type)
    {
        QStringList out;
        for (const auto& call : *calls) {
            if (call.value(1).toString() == type) {
                out << QString::fromUtf8(QByteArray::fromBase64(call.value(2).toString().toLatin1()));
            }
        }
        return out;
    }
    // Any non-empty type turns the text into a tip record of kind 5; the word itself is not passed
    // on, and sid and uid then have no effect.
    void Show(int sid, const QString& text, quint64 uid, const QString& type = QString())
    {
        ChatRecords::Sender sender{uid, 0, "Ann", ""};
        QString record = ChatRecords::ShowRecord(sid, Pieces(text), sender, 1001, false);
        if (!type.isEmpty()) {
            record = ChatRecords::TipRecord(5, text);
        }
        Call("data", record);
    }
    // Records are drawn in batches after a short delay.
    void WaitDrawn(int shown)
    {
        // Polls for exactly this number, so it fails both when records are missing and when too
        // many are drawn. The message runs a new probe only on failure, to print the number
        // reached.
        EXPECT_TRUE(
            testsupport::WaitFor([&] { return Probe("chat_state().shown")["v"].toInt() == shown; }, 10000))
            << Probe("chat_state().shown")["v"].toInt();
    }

    // Declared before calls and therefore destroyed after it, so the spy goes before the browser
    // it listens to.
    std::unique_ptr<QZCefQt> browser;
    std::unique_ptr<QSignalSpy> calls;
};

} // namespace

TEST_F(ChatPage, TheTwoHundredthRecordDropsTheFirst)
{
    Load("chat-1vN-multi.html", "tea", "1vN");
    for (int i = 1; i <= 199; ++i) {
        Show(i, QString("m%1").arg(i), 42);
    }
    // Makes sure the list stands at 199 before the next record is sent, so the trimming seen below
    // can only come from record 200.
    WaitDrawn(199);
    Show(200, "m200", 42);
    // WaitDrawn cannot tell when the last record is in: the count is 199 before it and, with one
    // added and one dropped, 199 after it. The text of the last line is watched instead.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return Probe("(function(){var t=document.querySelectorAll('#records li .text');return "
                         "t.length?t[t.length-1].textContent:'';})()")["v"]
                       .toString() == "m200";
        },
        10000));
    EXPECT_EQ(Probe("chat_state().shown")["v"].toInt(), 199);
    // With m1 gone the list runs from m2 to m200, which is 199 records.
    EXPECT_EQ(Probe("document.querySelector('#records li .text').textContent")["v"].toString(), "m2");
}

TEST_F(ChatPage, MemberTextIsShownLiterallyTipsMayHoldHtml)
{
    Load("chat-1v1-normal.html", "stu", "1vN");
    Show(1, "<b>bold</b>", 42);
    // A member types the notation for a picture as plain text. It must stay readable as words and
    // become neither an img element nor a request for a file.
    Show(2, ChatRecords::PageText(Pieces(R"([SPE_Image:"/etc/passwd"])")), 42);
    Show(3, "<b>tip</b>", 0, "tip");
    WaitDrawn(3);
    // innerHTML writes the content back as markup, which separates the two cases: escaped text
    // reads "&lt;b&gt;", while a real element reads "<b>".
    const QJsonObject texts = Probe("Array.prototype.map.call(document.querySelectorAll('#records li'),"
                                    "function(li){return li.innerHTML;})");
    const QStringList html = texts["v"].toVariant().toStringList();
    ASSERT_EQ(html.size(), 3);
    EXPECT_TRUE(html[0].contains("&lt;b&gt;bold&lt;/b&gt;")) << html[0].toStdString();
    EXPECT_FALSE(html[1].contains("<img")) << html[1].toStdString();
    EXPECT_TRUE(html[1].contains("SPE_Image"));
    EXPECT_TRUE(html[2].contains("<b>tip</b>")) << html[2].toStdString();
    EXPECT_TRUE(PageCalls("cbImg").isEmpty());
    // A student sees no moderation items.
    EXPECT_EQ(
        Probe("document.querySelectorAll('#menu .moderation:not([style*=\"none\"])').length")["v"].toInt(),
        0);
}

// A picture path is text from another member (or another client of the
// same member): it never adds an attribute or fetches an address, and its
// "&" is escaped once.
TEST_F(ChatPage, HostilePicturePathsStayText)
{
    Load("chat-1v1-normal.html", "stu", "1vN");
    const auto picture = [](const QString& path) {
        auto value = QSharedPointer<CHAT_EDIT_VALUE>::create();
        value->bImage = 1;
        value->strValue = path;
        return ChatEditValues{value};
    };
    // If the quote after x ended the src attribute, the rest would become an onerror handler that
    // sets window.hit. The two checks below look for the attribute and for the effect of running
    // it.
    const QString hostile = QStringLiteral("http://x\" onerror=\"window.hit=1");
    int sid = 0;
    // Sent once as the member's own picture and once as another member's, since both kinds of
    // sender must give the same result.
    for (const quint64 uid : {quint64(1001), quint64(42)}) {
        ChatRecords::Sender sender{uid, 0, "Ann", ""};
        Call("data", ChatRecords::ShowRecord(++sid, picture(hostile), sender, 1001, false));
    }
    ChatRecords::Sender own{1001, 0, "Me", ""};
    Call("data",
         ChatRecords::ShowRecord(++sid, picture(QStringLiteral("/p/a&b\" x=\"1.jpg")), own, 1001, false));
    WaitDrawn(sid);
    EXPECT_EQ(Probe("document.querySelectorAll('[onerror], [x]').length")["v"].toInt(), 0);
    EXPECT_EQ(Probe("typeof window.hit")["v"].toString(), "undefined");
    const QStringList sources = Probe("Array.prototype.map.call(document.querySelectorAll('img.pic'),"
                                      "function(i){return i.getAttribute('src');})")["v"]
                                    .toVariant()
                                    .toStringList();
    // Only the own local path becomes a picture, so the list has one entry and neither http path
    // produced one. In the address the quote turns into %22 and the space into %20. getAttribute
    // returns the unescaped value, so a single "&" shows that it was escaped once; escaped twice
    // it would read "&amp;".
    EXPECT_EQ(sources, QStringList{"file:///p/a&b%22%20x=%221.jpg"});
    EXPECT_TRUE(PageCalls("cbImg").isEmpty());
}

TEST_F(ChatPage, TwoReceivedPicturesAskForTwoFiles)
{
    Load("chat-1vN-multi.html", "tea", "1VNmulti");
    auto a = QSharedPointer<CHAT_EDIT_VALUE>::create();
    a->bImage = 1;
    a->strValue = "/p/a.jpg";
    auto b = QSharedPointer<CHAT_EDIT_VALUE>::create();
    b->bImage = 1;
    b->strValue = "/p/b.jpg";
    ChatRecords::Sender sender{42, 0, "Ann", ""};
    Call("data", ChatRecords::ShowRecord(1, ChatEditValues{a, b}, sender, 1001, false));
    WaitDrawn(1);
    // Both pictures belong to one record, yet each needs an id of its own, or the page could not
    // tell which downloaded file goes to which picture. Numbering starts at img_0 and follows the
    // order of the pieces.
    const QStringList asks = PageCalls("cbImg");
    ASSERT_EQ(asks.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(asks[0].toUtf8()).object()["data"].toObject()["id"].toString(),
              "img_0");
    EXPECT_EQ(QJsonDocument::fromJson(asks[1].toUtf8()).object()["data"].toObject()["id"].toString(),
              "img_1");
    // A teacher outside the one-to-one room sees the moderation items.
    EXPECT_GT(
        Probe("document.querySelectorAll('#menu .moderation:not([style*=\"none\"])').length")["v"].toInt(),
        0);
}

namespace {

// The record the translation window hands its page, in a given language.
QString TranslationCall(const QString& reply, const QString& lang)
{
    QJsonObject record =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(TranslateWidget::MakeTranslationJson("tranCopy", reply).toLatin1()))
            .object();
    QJsonObject value = record["value"].toObject();
    value["lang"] = lang;
    // toObject() gave a copy, so the changed value has to be put back into the record.
    record["value"] = value;
    // Base64 contains no quotes or backslashes, so the text can stand inside the script string
    // without escaping.
    return QStringLiteral("comm_chat_set(\"data\",\"%1\")")
        .arg(QString::fromLatin1(QJsonDocument(record).toJson(QJsonDocument::Compact).toBase64()));
}

} // namespace

TEST_F(ChatPage, TranslationPageShowsRepliesAsTextAndReportsItsHeight)
{
    LoadPage("chat-translate.html");
    struct Case
    {
        QString reply;
        QString lang;
        QString query;
        QString translation;
        QString send;
    };
    // An unreadable reply shows ":-(" and a failure text in the language of the record. A reply
    // with "basic" shows the phonetic in brackets after the query and its explanations one to a
    // line. The last reply has only "translation", and its markup must come out as characters.
    const Case cases[] = {
        {"not json", "Cn", ":-(", QString::fromUtf8("没有找到对应的翻译结果"), QString::fromUtf8("发送")},
        {"not json", "En", ":-(", "Fail to find the corresponding translation", "Send"},
        {QString::fromUtf8(
             R"({"query":"apple","basic":{"uk-phonetic":"ˈæpl","explains":["n. 苹果","n. fruit"]},)"
             R"("source_cn":"有道翻译","source_en":"Youdao","errorCode":"0"})"),
         "En", QString::fromUtf8("apple [ˈæpl]"), QString::fromUtf8("n. 苹果\nn. fruit"), "Send"},
        {R"({"query":"<i>a</i>","translation":["<b>x</b>"],"source_en":"Sogou","errorCode":"0"})", "En",
         "<i>a</i>", "<b>x</b>", "Send"},
    };
    // Expected total of height reports: one for each translation shown. Waiting for the exact
    // total also catches a page that reports twice.
    int reports = 0;
    for (const Case& c : cases) {
        browser->CallJs(TranslationCall(c.reply, c.lang));
        ++reports;
        EXPECT_TRUE(testsupport::WaitFor([&] { return PageCalls("showTransRes").size() == reports; }, 10000));
        EXPECT_EQ(Probe("document.getElementById('query').textContent")["v"].toString(), c.query);
        EXPECT_EQ(Probe("document.getElementById('translation').textContent")["v"].toString(), c.translation);
        EXPECT_EQ(Probe("document.getElementById('send-text').textContent")["v"].toString(), c.send);
        // textContent alone would not show whether <i> became an element, so the elements inside
        // both fields are counted as well.
        EXPECT_EQ(Probe("document.querySelectorAll('#query *, #translation *').length")["v"].toInt(), 0);
    }
    const QJsonObject height = QJsonDocument::fromJson(PageCalls("showTransRes").last().toUtf8()).object();
    EXPECT_EQ(height["type"].toString(), "showTransRes");
    EXPECT_GT(height["data"].toObject()["value"].toString().toInt(), 0);

    // Other kinds and records are ignored.
    browser->CallJs("comm_chat_set('other','e30=')");
    // This text is not base64 at all, while the one above decodes to an empty object but has an
    // unknown kind.
    browser->CallJs("comm_chat_set('data','!!')");

    browser->CallJs("document.querySelector('button.send').click()");
    EXPECT_TRUE(testsupport::WaitFor([&] { return !PageCalls("ButTrans").isEmpty(); }, 10000));
    const QJsonObject sent = QJsonDocument::fromJson(PageCalls("ButTrans").first().toUtf8()).object();
    EXPECT_EQ(sent["type"].toString(), "sent");
    // Query and translation of the last case, joined with a line break. That they are still there
    // also shows that the two ignored records left the page as it was.
    EXPECT_EQ(sent["data"].toObject()["value"].toString(), "<i>a</i>\r\n<b>x</b>");
    // Checked after the click has been answered, so an extra report caused by the ignored records
    // would have had time to arrive.
    EXPECT_EQ(PageCalls("showTransRes").size(), reports);

    // The service link goes out as the address itself.
    browser->CallJs(TranslationCall(cases[2].reply, "En"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return PageCalls("showTransRes").size() == reports + 1; }, 10000));
    browser->CallJs("document.querySelector('a.source').click()");
    // The address is sent as plain text and not as base64, so the log is read directly instead of
    // through PageCalls. The first such call decides the result.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            for (const auto& call : *calls) {
                if (call.value(1).toString() == "cpp_OpenUrl") {
                    return call.value(2).toString() == "https://fanyi.youdao.com/";
                }
            }
            return false;
        },
        10000));
}

TEST_F(ChatPage, MenuAndNoticeFollowTheInterfaceLanguage)
{
    Load("chat-1vN-multi.html", "tea", "1VNmulti");
    struct Case
    {
        QString lang;
        QString copy;
        QString blockImage;
        QString notice;
    };
    // Neighbouring cases need different copy labels, because the loop waits for that label to
    // change. "es" and "pt-BR" both read "Copiar"; side by side, the wait would pass on the labels
    // of the case before.
    const Case cases[] = {
        {"En", "Copy", "Block user's Image", "All chat is blocked"},
        {"Cn", QString::fromUtf8("复制"), QString::fromUtf8("屏蔽该用户图片"),
         QString::fromUtf8("全体禁言中")},
        {"zh-TW", QString::fromUtf8("複製"), QString::fromUtf8("屏蔽該用戶圖片"),
         QString::fromUtf8("全體禁言中")},
        {"es", "Copiar", QString::fromUtf8("Bloquear las imágenes del usuario"),
         QString::fromUtf8("El chat está bloqueado para todos")},
        {"ko", QString::fromUtf8("복사"), QString::fromUtf8("사용자 이미지 차단"),
         QString::fromUtf8("전체 채팅이 차단되었습니다")},
        {"pt-BR", "Copiar", QString::fromUtf8("Bloquear imagens do usuário"),
         QString::fromUtf8("O chat de todos está bloqueado")},
        // A language the page has no labels for reads English.
        {"fr", "Copy", "Block user's Image", "All chat is blocked"},
    };
    // Sends init again to the same page without loading it anew, so labels already set must be
    // replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang.toStdString());
        ChatRecords::InitInfo info{1001, "me", "tea", "", c.lang, "1VNmulti", true};
        Call("init", ChatRecords::InitRecord(info));
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                return Probe("document.querySelector('#menu [data-item=copy]').textContent")["v"]
                           .toString() == c.copy;
            },
            10000));
        EXPECT_EQ(Probe("document.querySelector('#menu [data-item=blockimage]').textContent")["v"].toString(),
                  c.blockImage);
        EXPECT_EQ(Probe("document.getElementById('all-blocked').textContent")["v"].toString(), c.notice);
        // Every item has a label of its own.
        EXPECT_EQ(Probe("Array.prototype.filter.call(document.querySelectorAll('#menu li'),"
                        "function(li){return !li.textContent;}).length")["v"]
                      .toInt(),
                  0);
    }
}

// The all-blocked notice stands above the records, not over the first of
// them, at either width of the page; once lifted the records use the top.
TEST_F(ChatPage, TheAllBlockedNoticeLeavesTheFirstLineInSight)
{
    Load("chat-1vN-multi.html", "stu", "1VNmulti");
    for (int sid = 1; sid <= 3; ++sid) {
        Show(sid, QStringLiteral("line %1").arg(sid), 2002);
    }
    WaitDrawn(3);
    // Positions within the view. "shown" means the notice has a height, and "first" is -1 without
    // records, which can never pass as lying below a visible notice.
    const QString gap = QStringLiteral(
        "(function () { var b = document.getElementById('all-blocked').getBoundingClientRect(),"
        " r = document.querySelector('#records li'), a = document.getElementById('chat-area');"
        " return {shown: b.height > 0, notice: b.bottom, first: r ? r.getBoundingClientRect().top : -1,"
        " area: a.getBoundingClientRect().top}; })()");
    Call("blockRes", ChatRecords::BlockRecord(0, QStringLiteral("blockAll")));
    // Compares the notice's lower edge with the first record at both widths instead of using a
    // fixed height, as a narrow page may wrap the notice onto more lines.
    for (const int width : {400, 160}) {
        SCOPED_TRACE(width);
        browser->resize(width, 600);
        // Kept outside the wait so that the last measurements can be printed on failure.
        QJsonObject seen;
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                seen = Probe(gap)["v"].toObject();
                return seen["shown"].toBool() && seen["first"].toDouble() >= seen["notice"].toDouble();
            },
            10000))
            << QJsonDocument(seen).toJson().toStdString();
    }
    Call("blockRes", ChatRecords::BlockRecord(0, QStringLiteral("unblockAll")));
    QJsonObject seen;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            seen = Probe(gap)["v"].toObject();
            // A top of 0 means the records area has taken back the space the notice held.
            return !seen["shown"].toBool() && seen["area"].toDouble() == 0;
        },
        10000))
        << QJsonDocument(seen).toJson().toStdString();
}

TEST_F(ChatPage, RecordLayoutFollowsTheRoomKindAndTheLectureMarksItsTeacher)
{
    struct Case
    {
        const char* page;
        const char* kind;
        bool rows;
        bool marked;
    };
    // chat-1v1-normal.html appears with two kinds and two different results, so the layout must
    // come from the room kind sent with init and not from the page file.
    const Case cases[] = {
        {"chat-1v1-kid.html", "1v1", false, false},
        {"chat-1v1-normal.html", "1vN", false, false},
        {"chat-1vN-multi.html", "1VNmulti", true, false},
        {"chat-1v1-normal.html", "1vMLC", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Load(c.page, "stu", c.kind);
        const ChatRecords::Sender teacher{42, 1, "Tess", ""};
        const ChatRecords::Sender assistant{43, 176, "Al", ""};
        const ChatRecords::Sender student{44, 0, "Sam", ""};
        Call("data", ChatRecords::ShowRecord(1, Pieces("hello"), teacher, 1001, false));
        Call("data", ChatRecords::ShowRecord(2, Pieces("hi"), assistant, 1001, false));
        Call("data", ChatRecords::ShowRecord(3, Pieces("yo"), student, 1001, false));
        Call("data",
             ChatRecords::ShowRecord(4, Pieces("mine"), ChatRecords::Sender{1001, 1, "me", ""}, 1001, false));
        WaitDrawn(4);
        // One string for each record: name on its own row or in line, display of the text, text of
        // the role mark, and T for the teacher style, with "-" where something is absent.
        const QStringList layout =
            Probe("Array.prototype.map.call(document.querySelectorAll('#records li.record'),function(li){"
                  "var row=li.querySelector('.name-row');var mark=li.querySelector('.role-mark');"
                  "return [row&&row.contains(li.querySelector('.name'))?'rows':'line',"
                  "getComputedStyle(li.querySelector('.text')).display,"
                  "mark?mark.textContent:'-',li.classList.contains('teacher')?'T':'-'].join(' ');})")["v"]
                .toVariant()
                .toStringList();
        const QString row = c.rows ? "rows block" : "line inline";
        const QString mark = c.marked ? QString::fromUtf8("老师") : "-";
        const QString style = c.marked ? "T" : "-";
        // For 1vMLC this gives "rows block 老师 T" for the teacher, "rows block - T" for the
        // assistant, who has the style but no mark, and "rows block - -" for the student. The own
        // line was sent with role 1 and is marked like the teacher's. In the other kinds the mark
        // and style are "-" throughout.
        EXPECT_EQ(layout, (QStringList{row + ' ' + mark + ' ' + style, row + " - " + style, row + " - -",
                                       row + ' ' + mark + ' ' + style}))
            << layout.join(" | ").toStdString();
    }
}

// A system line of several entries (the class's comings and goings) shows
// each entry's icon at the start of its own line, beside its own text.
TEST_F(ChatPage, EachEnteredOrLeftEntryHasItsIconBesideItsOwnText)
{
    Load("chat-1v1-normal.html", "stu", "1v1");
    const QString list =
        R"({"list":[{"enter":"03:58 Ann entered the classroom"},)"
        R"({"leave":"04:01 Ann left the classroom"},{"enter":"04:02 Ann entered the classroom"}]})";
    Call("data", ChatRecords::TipRecord(HTML_TIP_EL_ROOM, list));
    // The whole list is one record, so the count is 1 although three entries are drawn.
    WaitDrawn(1);
    // For each icon: its distance from the left edge of the record, whether its middle lies within
    // the first line of the text next to it, then its top and left in the page. Using the first
    // line box keeps the check right when an entry wraps.
    const QStringList places =
        Probe("Array.prototype.map.call(document.querySelectorAll('#records li.tip img'),function(img){"
              "var li=img.closest('li').getBoundingClientRect(),i=img.getBoundingClientRect(),"
              "t=img.nextElementSibling.getClientRects()[0],mid=(i.top+i.bottom)/2;"
              "return [Math.round(i.left-li.left),mid>=t.top&&mid<=t.bottom?'beside':'apart',"
              "Math.round(i.top),Math.round(i.left)].join(' ');})")["v"]
            .toVariant()
            .toStringList();
    ASSERT_EQ(places.size(), 3) << places.join(" | ").toStdString();
    // Kept for a person to look at, once the icons have loaded and painted.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            // complete is also true for an image that failed to load, so a width above 0 is
            // required too.
            return Probe("Array.prototype.every.call(document.querySelectorAll('#records li.tip img'),"
                         "function(img){return img.complete&&img.naturalWidth>0;})")["v"]
                .toBool();
        },
        10000));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area(browser->mapToGlobal(QPoint(0, 0)), QSize(browser->width(), 120));
        QImage seen;
        // (The leaving icon's grey, in the middle of the second entry's icon.)
        const QStringList second = places[1].split(' ');
        // A point 7 pixels into the second icon, from the top and left in its entry. Page
        // positions are used directly as positions in the grabbed image, which starts at the
        // browser's upper left corner.
        const QPoint leaving(second[3].toInt() + 7, second[2].toInt() + 7);
        const auto painted = [&] {
            seen = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            // Loaded icons may not be on the screen yet, so the grab is repeated until this pixel
            // is darker than a light background. The bounds are tested first because pixel() needs
            // a point inside the image.
            return seen.rect().contains(leaving) && qGray(seen.pixel(leaving)) < 200;
        };
        EXPECT_TRUE(testsupport::WaitFor(painted, 10000));
        const QDir shots(QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral("../screenshots")));
        shots.mkpath(QStringLiteral("."));
        seen.save(shots.absoluteFilePath(QStringLiteral("chat-entries.png")));
    }
    for (int i = 0; i < places.size(); ++i) {
        const QStringList place = places[i].split(' ');
        EXPECT_EQ(place[0].toStdString(), "0") << places.join(" | ").toStdString();
        EXPECT_EQ(place[1].toStdString(), "beside") << places.join(" | ").toStdString();
        if (i > 0) {
            // Tops must strictly increase; equal tops would mean two entries share a line.
            EXPECT_GT(place[2].toInt(), places[i - 1].split(' ')[2].toInt())
                << places.join(" | ").toStdString();
        }
    }
}

// An own line until the class service has it: "Sending", then nothing;
// "Not sent" when it did not get there, and a click on that asks for it
// again. Another member's line that comes after that member's later ones
// (replayed at an entry) is drawn before them.
TEST_F(ChatPage, OwnLinesShowTheirWayAndAWritersLateLineTakesItsPlace)
{
    Load("chat-1v1-kid.html", "stu", "1v1");
    const ChatRecords::Sender me{1001, 0, "Me", ""};
    Call("data", ChatRecords::ShowRecord(1, Pieces("mine"), me, 1001, false));
    Call("chatSent", ChatRecords::LineStateRecord(1, ChatRecords::LineState::Pending));
    WaitDrawn(1);
    const QString mark = "document.querySelector('span.send-state[data-sid=\"1\"]')";
    EXPECT_EQ(Probe(mark + ".className")["v"].toString(), "send-state pending");
    Call("chatSent", ChatRecords::LineStateRecord(1, ChatRecords::LineState::Failed));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return Probe(mark + ".className")["v"].toString() == "send-state failed"; }, 10000));
    EXPECT_EQ(Probe(mark + ".textContent")["v"].toString(), "Not sent, click to send again");
    // click() returns undefined, which has no JSON form; the comma makes the expression yield true
    // so that Probe gets a proper answer.
    Probe(mark + ".click(), true");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !PageCalls("resend").isEmpty(); }, 10000));
    EXPECT_EQ(QJsonDocument::fromJson(PageCalls("resend").first().toUtf8()).object()["sid"].toString(), "1");
    Call("chatSent", ChatRecords::LineStateRecord(1, ChatRecords::LineState::Delivered));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return Probe(mark + ".className")["v"].toString() == "send-state delivered"; }, 10000));
    EXPECT_EQ(Probe(mark + ".textContent")["v"].toString(), "");

    const ChatRecords::Sender other{42, 1, "Tess", ""};
    const ChatRecords::Sender third{43, 0, "Sam", ""};
    Call("data", ChatRecords::ShowRecord(2, Pieces("a"), other, 1001, false, 100));
    Call("data", ChatRecords::ShowRecord(3, Pieces("c"), other, 1001, false, 102));
    Call("data", ChatRecords::ShowRecord(4, Pieces("x"), third, 1001, false, 200));
    // The later lines must already be drawn when the late one arrives; otherwise all could be
    // placed in one batch and the insertion would go untested.
    WaitDrawn(4);
    // Its last argument, 101, falls between the 100 of "a" and the 102 of "c" from the same
    // sender, so "b" goes between them though it arrives last. "x" from another sender stays at
    // the end.
    Call("data", ChatRecords::ShowRecord(5, Pieces("b"), other, 1001, true, 101));
    WaitDrawn(5);
    EXPECT_EQ(Probe("Array.prototype.map.call(document.querySelectorAll('#records li .text'),"
                    "function(t){return t.textContent;})")["v"]
                  .toVariant()
                  .toStringList(),
              (QStringList{"mine", "a", "b", "c", "x"}));
}
