// The one-to-one board's graded-recording upload against the back-end
// stand-in (credentials, then its object store), and the WebGL status check
// on fixture engine logs with its one report to the stand-in.
#include "QZUploadScoreFile.h"
#include "QZWhiteBoard1V1H5.h"
#include "WBTestRecords.h"
#include "config/IniManager.h"
#include "http/CloudUploadManager.h"
#include "http/HttpSettings.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A one-to-one board whose page is a list, with its back-end addresses
// pointed at the stand-in.
class Board : public QZWhiteBoard1V1H5
{
public:
    // Both addresses are captured by value because the board calls these sources later, after the
    // constructor's arguments are gone. Without a second argument the event address stays empty.
    explicit Board(QString ossUrl, QString cocosUrl = QString())
    {
        m_ossKeyUrlSource = [ossUrl](QString& url) { url = ossUrl; };
        m_cocosEventUrlSource = [cocosUrl](QString& url) { url = cocosUrl; };
    }
    // Brings the board to the point where the page counts as ready, so later results go straight
    // to DeliverToPage. A test calls it once per board, before it feeds in grading results or load
    // ends, and sets the user's role first.
    void Ready(IQZUser* user, IQZCourse* course)
    {
        // The room is never called here; the board needs one to take the rest.
        InitWBInfo(user, course, reinterpret_cast<IServiceQZRoom*>(course), nullptr);
        CreateWB();
        PageReadyReplay();
    }
    // The upload results the page got, in order.
    QList<QJsonObject> Uploads() const
    {
        QList<QJsonObject> out;
        for (const auto& m : sent) {
            const QJsonObject o = QJsonDocument::fromJson(m.second.toUtf8()).object();
            if (m.first == "cpp2js_onspeechgraded" && o.value("cbtype") == "speechupload") {
                out.append(o);
            }
        }
        return out;
    }
    void LoadEnd(int status) { OnLoadEnd(QString(), true, status); }
    bool WebGLStarted() const { return m_bWebGLCheckStarted; }

    QList<QPair<QString, QString>> sent;

protected:
    // The end of the line for outgoing messages: they are recorded in sent instead of reaching a
    // browser page. The empty overrides below keep a page from being created or loaded, so the
    // tests decide when a load ends.
    void DeliverToPage(const QString& type, const QString& text) override { sent.append({type, text}); }
    void CreatePage(const QString&, const QString&) override {}
    void LoadPage(const QString&) override {}
    void ReportPing(const QString&) override {}
};

class Stand : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        certs = new testsupport::TestCertFiles;
        ASSERT_TRUE(
            testsupport::MakeTestCertificates(testsupport::TempHome() + "/wbtls", "IP:127.0.0.1", certs));
        HttpSettings::SetCaBundlePath(certs->caCert);
        LogManager::InitInstance({LogManager::LOG_MAIN});
        backend = new testsupport::BackendProcess;
        testsupport::BackendProcess::Options options;
        options.tlsCert = certs->serverCert;
        options.tlsKey = certs->serverKey;
        ASSERT_TRUE(backend->Start(options)) << backend->Error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete backend;
        backend = nullptr;
        HttpSettings::SetCaBundlePath(QString());
        delete certs;
        certs = nullptr;
    }
    void SetUp() override
    {
        // The pointer is still null when making the certificates failed and ended the suite's
        // set-up early; stopping here keeps a test from dereferencing it.
        ASSERT_NE(backend, nullptr);
        user.relId = 20001;
        user.roleStyle = 0;
        course.id = 900001;
        course.courseId = 77;
        course.h5 = true;
        // The same string keys that wbmember::Course::GetStringValue answers with its page, source
        // and pages members.
        course.texts = {{23, "https://h5.test/h5course/900001/index.html"},
                        {24, "https://h5.test/h5course/900001/course.js"},
                        {25, "4"}};
        QDir().mkpath(QZUploadScoreFile::RecordingsFolder());
    }
    static QString Credentials(const QString& token)
    {
        // The relId in the address has to agree with user.relId from SetUp. The token is the one
        // part a test varies, to get credentials granted or refused.
        return backend->HttpUrl(
            QStringLiteral("/user/image/get_temp_token?business_type=pd-classrecord&client_type=1&relId=20001"
                           "&type=1&appkey=qz&token=%1&ssoToken=sso-secret")
                .arg(token));
    }
    static QString Recording(const QString& name, const QByteArray& bytes)
    {
        // Joined without a separator, so RecordingsFolder() must end in a slash. The file is
        // closed on return, which means the bytes are on disk before a result naming it is handed
        // to a board.
        const QString path = QZUploadScoreFile::RecordingsFolder() + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QString Stored(const QString& wav)
    {
        // Mirrors QZUploadScoreFile::ObjectName below the store's folder: for first.wav the path
        // ends in pc_win/classrecord/, today's date, /20001/first.wav.
        return backend->DataDir() + "/oss/tavlo-class/pc_win/classrecord/" +
               QDate::currentDate().toString("yyyy-MM-dd") + "/20001/" + wav;
    }
    // Lets every credentials request and queued upload end.
    static void Settle()
    {
        // The waits follow the order in which work is handed on: a queue looked at first could be
        // empty just because the credentials had not arrived yet. The last step delivers events
        // posted to this thread meanwhile. A wait that runs out fails nothing by itself; the
        // checks after the call decide.
        QThreadPool::globalInstance()->waitForDone(15000);
        NetworkManager::GetInstance()->waitForDone(15000);
        testsupport::WaitFor([] { return CloudUploadManager::GetInstance()->PendingCount() == 0; }, 15000);
        QCoreApplication::processEvents();
    }
    static QString Result(const QString& wav, int score)
    {
        // The name is inserted as it is, without JSON escaping, so it must hold no quotes or
        // backslashes. Result("first.wav", 61) gives score 61 and wavfile first.wav.
        return QStringLiteral("{\"cbtype\":\"speechresult\",\"code\":0,\"score\":%1,\"wavfile\":\"%2\"}")
            .arg(score)
            .arg(wav);
    }

    static testsupport::TestCertFiles* certs;
    static testsupport::BackendProcess* backend;
    wbtest::User user;
    wbtest::Course course;
};
testsupport::TestCertFiles* Stand::certs = nullptr;
testsupport::BackendProcess* Stand::backend = nullptr;

TEST(ScoreUpload, ObjectNamesAndRecordingNames)
{
    wbtest::User user;
    user.relId = 1001;
    // Month and day are padded to two digits, so 5 March becomes 2024-03-05. Without a user the
    // folder is UnKnown instead of the id.
    EXPECT_EQ(QZUploadScoreFile::ObjectName(&user, QDate(2024, 3, 5), "r.wav"),
              "pc_win/classrecord/2024-03-05/1001/r.wav");
    EXPECT_EQ(QZUploadScoreFile::ObjectName(nullptr, QDate(2024, 11, 25), "r.wav"),
              "pc_win/classrecord/2024-11-25/UnKnown/r.wav");
}

TEST_F(Stand, TwoResultsInARowUploadEachItsOwnRecording)
{
    const QByteArray first("RIFF first recording");
    const QByteArray second("RIFF second recording, longer");
    Recording("first.wav", first);
    Recording("second.wav", second);
    Board board(Credentials(backend->Token(QStringLiteral("student1"))));
    board.Ready(&user, &course);
    ASSERT_NE(board.Uploader(), nullptr);

    // The second result comes in before the first upload has had time to end, so name and score
    // must be kept per result; a single shared slot would give both uploads the values of
    // second.wav.
    board.OnSpeechGradingResult(0, Result("first.wav", 61));
    board.OnSpeechGradingResult(0, Result("second.wav", 92));
    ASSERT_TRUE(testsupport::WaitFor([&] { return board.Uploads().size() == 2; }, 20000));
    for (const QJsonObject& o : board.Uploads()) {
        const QString wav = o.value("wavfile").toString();
        // The uploads may end in either order, so the expected score is picked by the recording's
        // name and not by position.
        EXPECT_EQ(o.value("score").toInt(), wav == "first.wav" ? 61 : 92);
        EXPECT_TRUE(o.value("remoteUrl")
                        .toString()
                        .endsWith(QZUploadScoreFile::ObjectName(&user, QDate::currentDate(), wav)))
            << o.value("remoteUrl").toString().toStdString();
    }
    // The loop above would also pass if one recording were reported twice; this rules that out.
    EXPECT_NE(board.Uploads()[0].value("wavfile"), board.Uploads()[1].value("wavfile"));
    QFile a(Stored("first.wav"));
    QFile b(Stored("second.wav"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), first);
    EXPECT_EQ(b.readAll(), second);
}

TEST_F(Stand, RefusedNamesMissingKeysAndFailedUploads)
{
    Board board(Credentials(backend->Token(QStringLiteral("student1"))));
    board.Ready(&user, &course);
    // Names that would leave the recordings folder: reported at once with
    // no address, nothing asked for.
    for (const char* wav : {"../secret.wav", "sub/x.wav", ".."}) {
        // Clearing per name makes the counts below belong to this name alone.
        board.sent.clear();
        board.OnSpeechGradingResult(0, Result(wav, 1));
        ASSERT_TRUE(testsupport::WaitFor([&] { return board.Uploads().size() == 1; }, 5000)) << wav;
        // The key has to be present with an empty string: a missing key gives an undefined value,
        // which does not equal one.
        EXPECT_EQ(board.Uploads()[0].value("remoteUrl"), QString()) << wav;
        // The grading result went first.
        EXPECT_EQ(board.sent.size(), 2);
    }
    // A recording that is not there: the failed upload reaches the page
    // with an empty address.
    board.sent.clear();
    board.OnSpeechGradingResult(0, Result("missing.wav", 5));
    ASSERT_TRUE(testsupport::WaitFor([&] { return board.Uploads().size() == 1; }, 20000));
    EXPECT_EQ(board.Uploads()[0].value("remoteUrl"), QString());
    EXPECT_EQ(board.Uploads()[0].value("score").toInt(), 5);

    // Credentials refused (no access key in the reply): nothing is uploaded
    // and the page hears nothing.
    Recording("nokey.wav", "RIFF");
    Board refused(Credentials("not-a-token"));
    refused.Ready(&user, &course);
    refused.OnSpeechGradingResult(0, Result("nokey.wav", 3));
    // There is no message to wait for here, so the absence of a result means something only once
    // all requests and uploads have ended.
    Settle();
    EXPECT_TRUE(refused.Uploads().isEmpty());
    EXPECT_FALSE(QFile::exists(Stored("nokey.wav")));
}

TEST_F(Stand, TeachersUploadNothingAndAnEndedBoardHearsNothing)
{
    user.roleStyle = 1;
    Board teacher(Credentials(backend->Token(QStringLiteral("student1"))));
    teacher.Ready(&user, &course);
    EXPECT_EQ(teacher.Uploader(), nullptr);

    user.roleStyle = 0;
    Recording("late.wav", "RIFF late");
    {
        Board board(Credentials(backend->Token(QStringLiteral("student1"))));
        board.Ready(&user, &course);
        // The board is destroyed right after this call, while its upload may still be under way.
        // Settle() then lets the late answer arrive with no board left to take it.
        board.OnSpeechGradingResult(0, Result("late.wav", 7));
    }
    Settle();
    // The shared queue still runs for everyone else.
    std::atomic<bool> called{false};
    UploadInfo other;
    // No such file exists, which is enough: the callback is expected for a failed upload too, and
    // its arguments are not looked at.
    other.file_path = QZUploadScoreFile::RecordingsFolder() + "absent-other.wav";
    other.callback = [&called](bool, QString, QString) { called = true; };
    CloudUploadManager::GetInstance()->UploadFileToCloud(other);
    EXPECT_TRUE(testsupport::WaitFor([&] { return called.load(); }, 10000));
}

// ------------------------------------------------------------- WebGL

class WebGLLogs : public ::testing::Test
{
protected:
    // Lines count from 1, and markerLine 0 writes no marker at all. The default of 60 lines leaves
    // room for a marker just past the fiftieth. Writing a name again replaces the old content.
    void Write(const QString& name, int markerLine, int lines = 60)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= lines; ++i) {
            f.write(i == markerLine ? QByteArray("[gpu] ") + QZWhiteBoard1V1H5::WebGLMarker() + "\n"
                                    : QByteArray("[info] line\n"));
        }
    }
    QZWhiteBoard1V1H5::WebGLScan Scan(QStringList* opened = nullptr)
    {
        std::atomic<bool> cancelled{false};
        return QZWhiteBoard1V1H5::ScanWebGLLogs(dir.path(), cancelled, opened);
    }
    QTemporaryDir dir;
};

TEST_F(WebGLLogs, MarkerWithinTheFirstFiftyLinesOfAnyFile)
{
    using Scan_ = QZWhiteBoard1V1H5::WebGLScan;
    Write("QZClient_Cef_1.log", 51);
    EXPECT_EQ(Scan(), Scan_::NotFound);
    Write("QZClient_Cef_1.log", 50);
    EXPECT_EQ(Scan(), Scan_::Found);
    // Other names are not the engine's logs.
    QFile::remove(dir.filePath("QZClient_Cef_1.log"));
    // The marker is on the first line, so nothing but the file's name can be the reason it is not
    // found.
    Write("QZClient_Main_1.log", 1);
    EXPECT_EQ(Scan(), Scan_::NotFound);

    // Several files: found once, no file opened after the one holding it.
    Write("QZClient_Cef_a.log", 3);
    // Two files hold the marker because the order of the scan is not fixed here; either may be met
    // first.
    Write("QZClient_Cef_b.log", 3);
    Write("QZClient_Cef_c.log", 0);
    QStringList opened;
    EXPECT_EQ(Scan(&opened), Scan_::Found);
    // With an empty list both sides of the comparison below would be -1 and it would pass without
    // a file having been opened.
    ASSERT_FALSE(opened.isEmpty());
    // indexOf gives the first opened file that holds the marker, and it must be the last one
    // opened. Opening c then a gives 1 and 1; opening a then b would give 0 against 1.
    const int found = opened.indexOf(QRegularExpression("QZClient_Cef_[ab].log"));
    EXPECT_EQ(found, opened.size() - 1) << opened.join(',').toStdString();

    std::atomic<bool> cancelled{true};
    EXPECT_EQ(QZWhiteBoard1V1H5::ScanWebGLLogs(dir.path(), cancelled), Scan_::Cancelled);
    // The flag is still set, yet a folder that does not exist gives NotFound and not Cancelled.
    EXPECT_EQ(QZWhiteBoard1V1H5::ScanWebGLLogs(dir.path() + "/none", cancelled), Scan_::NotFound);
}

TEST(WebGLRecord, RolesAndFixedValues)
{
    const struct
    {
        int style;
        const char* role;
    } roles[] = {{0, "student"}, {1, "teacher"}, {64, "cc"}, {65, "crit"}, {2, ""}, {126, ""}};
    for (const auto& r : roles) {
        // The large id is 2^53 + 1, the smallest positive integer a double cannot hold exactly.
        const QJsonObject o = QZWhiteBoard1V1H5::WebGLEventRecord("dev", 5, 6, 9007199254740993LL, r.style);
        EXPECT_EQ(o.value("user_role").toString(), r.role);
        // The default of -1 keeps a missing page_no from passing as 0.
        EXPECT_EQ(o.value("page_no").toInt(-1), 0);
        EXPECT_EQ(o.value("textbook_lesson_id"), o.value("material_id"));
        EXPECT_EQ(o.value("step_info").toString(), "{}");
        // json_data is a string that itself holds JSON, so it is parsed a second time before
        // comparing.
        EXPECT_EQ(QJsonDocument::fromJson(o.value("json_data").toString().toUtf8()).object(),
                  QJsonObject({{"result", QZWhiteBoard1V1H5::WebGLMarker()}}));
    }
}

TEST_F(Stand, WebGLBlockReportedOnceAtTheStandIn)
{
    QString root;
    IniManager::GetCommonConfigPath(root);
    QDir().mkpath(root + "/logs");
    // The name has to fit the engine's log pattern and the folder has to be the client's own,
    // because the board looks for the logs itself and is given no path.
    const QString log = root + "/logs/QZClient_Cef_wbtest.log";
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[gpu] ") + QZWhiteBoard1V1H5::WebGLMarker() + "\n");
    }
    const QString cocos = backend->HttpUrl(backend->Seeded(QStringLiteral(
        "/midplatform_user_learning/user_event_log/add?client_type=pc&relId=20001&type=1&appkey=qz"
        "&token={token:student1}&ssoToken=sso-secret")));
    const QString events = backend->DataDir() + "/cocos_events.jsonl";
    // An earlier run's file would end the wait below at once and spoil the count of lines.
    QFile::remove(events);
    {
        Board board(Credentials(backend->Token(QStringLiteral("student1"))), cocos);
        board.Ready(&user, &course);
        // A failed load must not use up the board's one check, so the 200 that follows still
        // starts it.
        board.LoadEnd(404);
        EXPECT_FALSE(board.WebGLStarted());
        board.LoadEnd(200);
        EXPECT_TRUE(board.WebGLStarted());
        board.LoadEnd(200); // a reload checks nothing again
        ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(events); }, 15000));
        // The file exists as soon as the first report is written; waiting on gives an unwanted
        // second one time to land before the lines are counted.
        Settle();
    }
    QFile f(events);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One JSON object per line. Without trimming, the final newline would add an empty entry and
    // the count would be 2.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject o = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(o.value("user_id").toInt(), 20001);
    EXPECT_EQ(o.value("appoint_id").toInt(), 900001);
    EXPECT_EQ(o.value("material_id").toInt(), 77);
    EXPECT_EQ(o.value("user_role").toString(), "student");
    EXPECT_EQ(o.value("sub_event_type").toString(), "qz_event_webgl_fail");

    // The stand-in refuses reports without a known token.
    QFile::remove(events);
    {
        // A new board is needed, since the first has already made its check. The engine log is
        // still in place, so this one finds the marker too and differs just in its token.
        Board board(Credentials(backend->Token(QStringLiteral("student1"))),
                    QString(cocos).replace(backend->Token(QStringLiteral("student1")), "forged"));
        board.Ready(&user, &course);
        board.LoadEnd(200);
        Settle();
    }
    // Log lines may still be buffered; they have to be in the file before it is read.
    LogManager::Flush();
    QFile mainLog(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(mainLog.open(QIODevice::ReadOnly));
    const QByteArray text = mainLog.readAll();
    EXPECT_FALSE(QFile::exists(events));
    // Shows that the report's address line was logged at all, which gives the token check below
    // something to examine.
    EXPECT_TRUE(text.contains("ReportCocosEvent success url:"));
    EXPECT_FALSE(text.contains(backend->Token(QStringLiteral("student1")).toUtf8()))
        << "tokens must not reach the log";
    // Left behind, the marker would be found by the next scan of the client's log folder.
    QFile::remove(log);
}

} // namespace
