// The host list dialog, the class notice dialog and the speech-grading page
// (its debounce, load results, file names and a recording graded by the
// out-of-class engine on the stand-in media engine).
#include "CourseTableHostListWidget.h"
#include "MainFrameSpeechGrading.h"
#include "NoticeWidget.h"
#include "TeacherTestSupport.h"
#include "qzcef/QZCefQt.h"

#include <QComboBox>
#include <QImage>
#include <QJsonDocument>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace teachertest;

namespace {

// Gives each test the same three hosts and no remembered choice. The host list sits in the
// DataProvider singleton and the remembered index outlives a dialog, so either would otherwise
// leak from one test into the next.
class HostList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CourseTableHostListWidget::ResetLastIndexForTests();
        main = CourseTableHostListWidget::DefaultMainHost();
        ASSERT_FALSE(main.isEmpty());
        SetHosts({main, "second.test", "third.test"});
    }
    void TearDown() override { SetHosts({}); }
    // Replaces the whole list: SetCourseTableHostList takes one host per call, so the old entries
    // are cleared first, and an empty argument just empties it. Delays start at 10 and rise by one
    // per host, which is why row 1 reads "SECOND.TEST  11ms".
    static void SetHosts(const QStringList& hosts)
    {
        DataProvider* data = DataProvider::GetInstance();
        data->ClearCourseTableHostList();
        int delay = 10;
        for (const QString& host : hosts) {
            MainHostInfo info;
            info.host = host;
            info.name = host.toUpper();
            info.delay = delay++;
            data->SetCourseTableHostList(info);
        }
    }
    QString main;
};

// Opens dialogs one after another, each gone before the next is made, so the only thing that can
// carry a selection over is the index remembered when OK was clicked.
TEST_F(HostList, ChoicesAndTheRememberedIndex)
{
    {
        CourseTableHostListWidget dialog;
        dialog.init(false);
        ASSERT_EQ(dialog.HostList()->count(), 3);
        EXPECT_EQ(dialog.HostList()->currentIndex(), 0);
        EXPECT_EQ(dialog.HostList()->itemText(1), "SECOND.TEST  11ms");
        QSignalSpy chosen(&dialog, &CourseTableHostListWidget::emitChangeCourseTableHost);
        dialog.OkButton()->click();
        ASSERT_EQ(chosen.size(), 1);
        // The signal carries a flag and the host: false with the main host here, true with
        // "second.test" below.
        EXPECT_FALSE(chosen.at(0).at(0).toBool());
        EXPECT_EQ(chosen.at(0).at(1).toString(), main);
    }
    // Round 0 picks row 1 and confirms it. Round 1 is a new dialog that selects nothing itself, so
    // finding row 1 there, and the same signal from OK, proves the choice was remembered.
    for (int round = 0; round < 2; ++round) {
        CourseTableHostListWidget dialog;
        dialog.init(false);
        QSignalSpy chosen(&dialog, &CourseTableHostListWidget::emitChangeCourseTableHost);
        if (round == 0) {
            dialog.HostList()->setCurrentIndex(1);
        } else {
            EXPECT_EQ(dialog.HostList()->currentIndex(), 1);
        }
        dialog.OkButton()->click();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_TRUE(chosen.at(0).at(0).toBool()) << round;
        EXPECT_EQ(chosen.at(0).at(1).toString(), "second.test");
    }
    // The list shrank below the remembered index: nothing selected, OK does nothing.
    SetHosts({main});
    CourseTableHostListWidget dialog;
    dialog.init(false);
    EXPECT_EQ(dialog.HostList()->currentIndex(), -1);
    QSignalSpy chosen(&dialog, &CourseTableHostListWidget::emitChangeCourseTableHost);
    dialog.OkButton()->click();
    // Closing must not report a host either; the one count below covers both clicks.
    dialog.CloseButton()->click();
    EXPECT_EQ(chosen.size(), 0);
}

TEST(Notice, FirstTexts)
{
    struct Case
    {
        bool wrongRoom;
        int countdown;
        QString start;
    };
    // Only the start of each text is compared. The rows cover a lesson starting now, one already
    // begun (-3), the wrong room, which still shows its countdown at 0s, and a lesson 5 seconds
    // away.
    for (const Case& c :
         {Case{false, 0, "Your lesson time already started"}, Case{false, -3, "Your lesson time"},
          Case{true, 0,
               "You are in the wrong QZ room! Your lesson begins in <font color=#FF8200>0s"
               "</font>. Please enter"},
          Case{false, 5, "Your lesson begins in <font color=#FF8200>5s</font>.Please enter"}}) {
        NoticeWidget notice;
        notice.init(false);
        notice.setNoticeInfo(c.wrongRoom, c.countdown, 60, true);
        EXPECT_TRUE(notice.NoticeText().startsWith(c.start)) << notice.NoticeText().toStdString();
        // The dialog is never shown here, so isVisible() would be false whatever the notice did.
        // isHidden() on a child widget tells whether it was hidden explicitly.
        EXPECT_FALSE(notice.EnterButton()->isHidden());
    }
}

TEST(Notice, CountsDownAndClosesItself)
{
    QPointer<NoticeWidget> notice = new NoticeWidget(nullptr);
    notice->init(false);
    notice->showQZDialog();
    notice->setNoticeInfo(false, 1, 1, false);
    EXPECT_TRUE(notice->EnterButton()->isHidden());
    // Matches the number between the font tags, so the check doesn't depend on the colour or the
    // sentence around it.
    EXPECT_TRUE(notice->NoticeText().contains(">1s<"));
    // The countdown needs a turning event loop, which WaitFor provides. With a countdown of 1 and
    // a delay of 1 the dialog should go after about two seconds, well inside the 5000 ms allowed
    // below.
    ASSERT_TRUE(
        WaitFor([&]() { return notice->NoticeText().startsWith("Your lesson time already started"); }));
    // Closed by itself once countdown and delay have passed.
    ASSERT_TRUE(WaitFor([&]() { return !notice->dialogPtr() || !notice->dialogPtr()->isVisible(); }, 5000));
    // The QPointer becomes null if the widget is destroyed earlier, and deleting null does
    // nothing.
    delete notice;
}

// Nothing turns the event loop between the click and the checks, so both the signal and the
// closing have to happen inside click() itself. The countdown of 30 keeps the notice from closing
// on its own first.
TEST(Notice, EnterClickSignalsOnceAndCloses)
{
    NoticeWidget notice;
    notice.init(false);
    notice.showQZDialog();
    notice.setNoticeInfo(false, 30, 10, true);
    QSignalSpy enter(&notice, &NoticeWidget::sigEnterRoom);
    notice.EnterButton()->click();
    EXPECT_EQ(enter.size(), 1);
    EXPECT_TRUE(!notice.dialogPtr() || !notice.dialogPtr()->isVisible());
}

// The name is what follows the last slash or backslash: "a\..\evil.mp3" gives "evil.mp3", so the
// file stays directly in the folder. An empty name, "." or "..", or a URL with no separator falls
// back to "asr.mp3".
TEST(SpeechGrading, AudioFileNames)
{
    const QString folder = "/tmp/x";
    struct Case
    {
        QString url;
        QString path;
    };
    for (const Case& c :
         {Case{"https://h/a/voice.mp3", "/tmp/x/voice.mp3"}, Case{"https://h/a/", "/tmp/x/asr.mp3"},
          Case{"https://h/a/..", "/tmp/x/asr.mp3"}, Case{"https://h/a/.", "/tmp/x/asr.mp3"},
          Case{"no-slash", "/tmp/x/asr.mp3"}, Case{"https://h/a\\..\\evil.mp3", "/tmp/x/evil.mp3"}}) {
        EXPECT_EQ(MainFrameSpeechGrading::AudioFilePath(folder, c.url), c.path) << c.url.toStdString();
    }
}

// Calls the page's slots directly, with an empty URL, so the results and call ids come in a fixed
// order without depending on a real load.
TEST(SpeechGrading, LoadResultsAndDebounce)
{
    SignedIn signedIn;
    MainFrameSpeechGrading page(QString(), nullptr);
    QSignalSpy loaded(&page, &MainFrameSpeechGrading::UrlLoadComplete);
    // A failed load of the page itself always tells the shell (its loading
    // cover waits for it); a failed part of the page only for -400..-200.
    struct Case
    {
        bool main;
        int code;
        bool told;
    };
    // For a failed part of the page, -300 lies in the reported range, while -105 is above it and
    // -401 below it. The main-frame rows are told in every case.
    const Case cases[] = {{true, -105, true},   {true, -102, true},  {true, -300, true},
                          {false, -105, false}, {false, -300, true}, {false, -401, false}};
    for (const Case& c : cases) {
        loaded.clear();
        // Set again for each case, so that finding it false afterwards shows this very call ended
        // the loading state, even where the shell is told nothing.
        page.is_loading_ = true;
        page.OnLoadErrorSlot("u", c.main, c.code);
        EXPECT_FALSE(page.is_loading_) << c.code;
        ASSERT_EQ(loaded.size(), c.told ? 1 : 0) << c.main << " " << c.code;
        if (c.told) {
            EXPECT_EQ(loaded.at(0).at(0).toInt(), 2);
        }
    }
    loaded.clear();
    // A load end reports 1, where a failure reports 2, even for a part of the page and with HTTP
    // status 500.
    page.OnLoadEndSlot("u", false, 500);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toInt(), 1);

    // The same id twice within a second: the second is dropped (no telemetry).
    EventLogs logs;
    page.OnJSCallCPlusPlusSlot("u", "h5_native_stop_audio", "{}");
    page.OnJSCallCPlusPlusSlot("u", "h5_native_stop_audio", "{}");
    EXPECT_EQ(logs.Of(9028).size(), 1);
    // The debounce compares with the last call only: a different id in between lets
    // "h5_native_stop_audio" through again at once. Each accepted call logs one 9028, so the count
    // goes 1, then 2 for this call and 3 for the next.
    page.OnJSCallCPlusPlusSlot("u", "h5_native_play_recording", R"({"id":"never"})");
    page.OnJSCallCPlusPlusSlot("u", "h5_native_stop_audio", "{}");
    EXPECT_EQ(logs.Of(9028).size(), 3);
    // The close call tells the shell first.
    QSignalSpy closing(&page, &MainFrameSpeechGrading::emitSetOutclassSpeechgrading);
    page.OnJSCallCPlusPlusSlot("u", "h5_native_close_answer_page", "");
    ASSERT_EQ(closing.size(), 1);
    EXPECT_FALSE(closing.at(0).at(0).toBool());
}

} // namespace

namespace {

// Follows one recording through the real page and engine: record, stop, score, playback, close.
// PageNoticeSent shows what the native side sent, while pageNotices holds what the page reports
// having received, so both ends are checked.
TEST(SpeechGrading, RecordGradeAndPlayOnTheStandInEngine)
{
    SignedIn signedIn;
    MainFrameSpeechGrading page(Backend().HttpUrl("/pages/teacher/answer.html"), nullptr);
    page.resize(800, 600);
    page.show();
    page.InitAsrEngine();
    ASSERT_NE(page.Engine(), nullptr);
    QStringList pageNotices;
    QString bodyText;
    // Listens to the same signal the page's own calls arrive on. A report of kind "probe" answers
    // the script this test runs further down; the name of any other report is kept as a received
    // notice.
    QObject::connect(page.Browser(), &QZCefQt::OnJsCallCPlus, &page,
                     [&](QString, QString id, QString content) {
                         if (id == QLatin1String("teacher_page_report")) {
                             const QJsonObject report = QJsonDocument::fromJson(content.toUtf8()).object();
                             if (report.value("kind").toString() == QLatin1String("probe")) {
                                 bodyText = report.value("text").toString();
                             } else {
                                 pageNotices << report.value("name").toString();
                             }
                         }
                     });
    QSignalSpy sent(&page, &MainFrameSpeechGrading::PageNoticeSent);
    // The scripts below look up buttons by id, so the document must have loaded before the first
    // click.
    ASSERT_TRUE(WaitFor([&]() { return !page.is_loading_; }, kPageMs));
    auto click = [&](const char* button) {
        page.Browser()->CallJS2({QStringLiteral("document.getElementById('%1').click()").arg(button)});
    };
    click("record");
    // The stand-in microphone's tone, recorded for about a second.
    WaitFor([]() { return false; }, 1200);
    click("stop");
    ASSERT_TRUE(WaitFor([&]() { return sent.size() >= 1; }, 20000));
    EXPECT_EQ(sent.at(0).at(0).toString(), "native_h5_record_result");
    const QJsonObject result = QJsonDocument::fromJson(sent.at(0).at(1).toString().toUtf8()).object();
    EXPECT_EQ(result.value("id").toString(), "q1");
    EXPECT_TRUE(result.value("score").toObject().contains("overall"));
    // The stand-in engine names no reference text: the key is there, empty.
    EXPECT_TRUE(result.value("score").toObject().value("refText").isString());
    // The verdict is a string, not a JSON boolean. Either value passes, as it depends on the score
    // the engine gives.
    EXPECT_TRUE(result.value("result").toString() == "true" || result.value("result").toString() == "false");
    EXPECT_TRUE(page.RecordResults().contains("q1"));
    // What the teacher reads: the score in words, none of the notice's JSON,
    // and buttons in the page's sans-serif face.
    ASSERT_TRUE(WaitFor([&]() { return pageNotices.contains("native_h5_record_result"); }));
    // The script's answer comes back as a page report. Its text is itself a JSON string holding
    // the body text and font, hence the second parse below.
    page.Browser()->CallJS2({QStringLiteral(
        "window.teacherPage.report('probe', 'body', JSON.stringify({text: document.body.innerText, "
        "font: getComputedStyle(document.getElementById('record')).fontFamily}))")});
    ASSERT_TRUE(WaitFor([&]() { return !bodyText.isEmpty(); }, kPageMs));
    const QJsonObject seen = QJsonDocument::fromJson(bodyText.toUtf8()).object();
    const QString shown = seen.value("text").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Your score: \\d+ of 100")).match(shown).hasMatch())
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1Char('{'))) << shown.toStdString();
    EXPECT_EQ(seen.value("font").toString(), "sans-serif");

    click("play");
    ASSERT_TRUE(WaitFor([&]() { return sent.size() >= 2; }, 20000));
    EXPECT_EQ(sent.at(1).at(0).toString(), "native_h5_isStop_audio");
    // Compared as objects, so key order doesn't matter but an extra or missing key fails. This is
    // the second notice sent, after the record result.
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(1).at(1).toString().toUtf8()).object(),
              (QJsonObject{{"type", 2}, {"id", "q1"}}));
    ASSERT_TRUE(WaitFor([&]() { return pageNotices.contains("native_h5_isStop_audio"); }));
    EXPECT_TRUE(pageNotices.contains("native_h5_record_result"));

    QSignalSpy quit(&page, &MainFrameSpeechGrading::QuitMainFrameSpeechGradingWidget);
    click("close");
    ASSERT_TRUE(WaitFor([&]() { return quit.size() == 1; }, kPageMs));
    page.ReleaseAsrEngine();
    EXPECT_EQ(page.Engine(), nullptr);
}

} // namespace

namespace {

// The six are "#TIP_DOWNLOAD", compared with its exact text in each language, and the five keys of
// the inner loop, which only have to be present.
TEST(Catalogues, EveryLanguageCarriesTheSixMessages)
{
    struct Case
    {
        const char* code;
        const char* download;
    };
    const Case cases[] = {{"Cn", "下载"},        {"En", "download"}, {"pl", "Pobierz"},   {"vi", "Tải xuống"},
                          {"tr", "İndir"},       {"th", "download"}, {"es", "Descargar"}, {"id", "download"},
                          {"ms", "download"},    {"ja", "download"}, {"ko", "다운로드"},  {"pt-BR", "Baixar"},
                          {"ar-SA", "download"}, {"zh-TW", "下載"},  {"zh-HK", "下載"}};
    for (const Case& c : cases) {
        // A new translator for each language, asked directly and never installed, so neither the
        // previous catalogue nor the application's language can answer for a missing message.
        QTranslator catalogue;
        ASSERT_TRUE(catalogue.load(QStringLiteral(":/qm/res/lang/langTeacher_%1.qm").arg(c.code))) << c.code;
        EXPECT_EQ(catalogue.translate("TeacherOutclassWidget", "#TIP_DOWNLOAD"),
                  QString::fromUtf8(c.download))
            << c.code;
        for (const auto& [context, key] :
             {std::pair<const char*, const char*>{"TeacherOutclassWidget", "#TIP_SHOW_QZP"},
              {"BookALessonWidget", "#button_book_a_lesson_close_tip"},
              {"BookALessonWidget", "#button_book_a_lesson_goback_tip"},
              {"CourseTableHostListWidget", "#SwitchSite_Tip"},
              {"TeacherTimetableWidget", "TeacherTimetableWidget"}}) {
            // QTranslator returns a null string for a message it lacks, which isEmpty() catches.
            EXPECT_FALSE(catalogue.translate(context, key).isEmpty()) << c.code << " " << key;
        }
    }
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/qm/res/lang/langTeacher_En.qm")));
    EXPECT_EQ(english.translate("TeacherOutclassWidget", "#TIP_SHOW_QZP"), "Please install QZ Player");
    EXPECT_EQ(english.translate("BookALessonWidget", "#button_book_a_lesson_goback_tip"), "Click to return");
}

} // namespace

namespace {

TEST(Catalogues, PicturesAreRealPictures)
{
    QMovie loading(QStringLiteral(":/speachgrading/res/image/speachgrading/loading.gif"));
    ASSERT_TRUE(loading.isValid());
    EXPECT_EQ(loading.frameCount(), 8);
    // The movie isn't started, so a frame has to be decoded explicitly before currentImage() has
    // anything to give.
    ASSERT_TRUE(loading.jumpToFrame(0));
    EXPECT_FALSE(loading.currentImage().isNull());
    for (const char* name : {"book_a_lesson_goback.png", "book_a_lesson_close.png"}) {
        const QImage image(QStringLiteral(":/book_a_lesson/res/image/bookalesson/") + name);
        EXPECT_FALSE(image.isNull()) << name;
        // Counts the pixels that aren't fully transparent. A blank picture loads without error and
        // isn't null, yet counts 0 here; a null image has no rows, so the loops don't run and it
        // counts 0 too.
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, 100) << name;
    }
}

} // namespace
