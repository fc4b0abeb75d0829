// The page bridge's operations driven from a real page: speech grading on
// the stand-in speech engine, picture-book audio through the media player
// (a private PulseAudio), uploads through the stand-in's credentials to its
// object store, and the children-song video from download to upload.
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/HttpSettings.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "standin/SettingsWriter.h"
#include "student/AudioCommutationBridge.h"
#include "student/StudentWebPages.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/PulseServer.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Readable failures.
inline void PrintTo(const QJsonObject& object, std::ostream* os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

constexpr int kWaitMs = 60000; // a cold engine start on a loaded machine is slow

// State shared by the whole test program: BridgeEnvironment::SetUp fills it once and the tests
// read it. The backend is held by pointer so that SetUp can create it and TearDown can destroy it
// at a chosen moment, not whenever statics go.
struct Shared
{
    testsupport::TestCertFiles certs;
    std::unique_ptr<testsupport::BackendProcess> backend;
    testsupport::PulseServer pulse;
    // Path of the engine's settings file, empty until SetUp assigns it. WriteEngineSettings writes
    // to this path, so it must not be called earlier.
    QString engineConfig;
};

Shared& S()
{
    // Built on the first call, so its construction does not depend on the order in which
    // namespace-scope objects are initialised.
    static Shared s;
    return s;
}

// Replaces the engine's settings file as a whole, since WriteOnly truncates, so a later amplitude
// takes the place of the earlier one. ASSERT_TRUE returns from this helper alone: a failed open
// marks the test as failed, but the caller goes on.
void WriteEngineSettings(double toneAmplitude)
{
    QFile file(S().engineConfig);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("{\"asrMicrophone\": true, \"toneAmplitude\": %1}").arg(toneAmplitude).toUtf8());
}

// Builds the world the tests run in, once for the program. The order matters: certificates exist
// before the backend that serves them, the backend runs before its ports and token are read, and
// the environment variables are set before the browser is initialised.
class BridgeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
        const QString home = testsupport::TempHome();
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/ca", "IP:127.0.0.1", &S().certs));
        // Chromium on Linux looks for locally added authorities in the NSS database under the home
        // folder. The folder has to exist before certutil -N creates the database in it, and the
        // database before -A adds the CA. The trust flags "C,," accept the CA as an issuer of
        // server certificates and for nothing else.
        const QString db = "sql:" + home + "/.pki/nssdb";
        QDir().mkpath(home + "/.pki/nssdb");
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        ASSERT_EQ(QProcess::execute("certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i",
                                                 S().certs.caCert}),
                  0);
        ASSERT_TRUE(S().pulse.Start(home + "/pulse", {{"bridge_sink", "BridgeSink"}}))
            << S().pulse.Error().toStdString();
        S().backend = std::make_unique<testsupport::BackendProcess>();
        testsupport::BackendProcess::Options options;
        options.tlsCert = S().certs.serverCert;
        options.tlsKey = S().certs.serverKey;
        ASSERT_TRUE(S().backend->Start(options)) << S().backend->Error().toStdString();
        // The profile as the demo writes it: every host at the stand-in,
        // HTTPS trusting the test CA, the student client.
        standin::Settings settings;
        // Filled by position: signalling, HTTP, media. The ports are known only once the backend
        // has started, so this block has to stay after Start.
        settings.ports = {S().backend->SignallingPort(), S().backend->HttpPort(), S().backend->MediaPort()};
        settings.dataDir = S().backend->DataDir();
        settings.caFile = S().certs.caCert;
        settings.studyCenter = true;
        QString error;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        // As the client's start does with the setting.
        QString caBundle;
        // Read back from the profile rather than taken from S().certs, so the setting's way
        // through the ini file is used too. It therefore has to follow standin::Write.
        IniManager::GetCommonConfigIniValue("/HTTPHOST/CaBundle", QString(), caBundle);
        HttpSettings::SetCaBundlePath(caBundle);
        S().engineConfig = home + "/bridge_engine.json";
        // The variable and the file belong together: the path is stored first, then published to
        // the engine, then filled with a voiced tone of amplitude 0.3, the level the tests expect
        // unless they set another.
        qputenv("TAVLO_MEDIA_ENGINE_CONFIG", S().engineConfig.toUtf8());
        WriteEngineSettings(0.3);
        // student1 signed in, as the sign-in leaves the façade's record.
        DataProvider::GetInstance()->SetStudyCenter(true);
        DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
        // The token comes from the running backend, so that signed requests are made for an
        // account it knows. The number 20001 returns in the upload test, where the object's URL
        // must end in "/20001/answer1.wav". ASSERT_TRUE stops the set-up if the record cannot be
        // parsed.
        ASSERT_TRUE(SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(
            {{"userId", 20001.0},
             {"nickName", "student1"},
             {"chatToken", S().backend->Token(QStringLiteral("student1"))},
             {"roleStyle", 0}}));
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
    void TearDown() override
    {
        // The record is cleared while it is still the user source, and the source is detached
        // next. The backend goes afterwards, so the account's state is gone before the server it
        // belongs to.
        SVCManager::GetInstance()->GetEditableQZUser()->Reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
        S().backend.reset();
        S().pulse.Stop();
    }
};

// The variable exists for its initialiser, which registers the environment before the tests are
// run. GoogleTest takes ownership of the object and deletes it, so nothing here may do so.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new BridgeEnvironment());

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    return testsupport::WaitFor(condition, timeoutMs);
}

// The length of a spoken sentence, not a synchronisation.
void Speak(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The limit lies one second past the wanted time, 1600 ms for a 600 ms sentence, so normally
    // the condition ends the wait and not the limit.
    WaitFor([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

QString Cache()
{
    return AudioCommutationBridge::CacheFolder();
}

// A mono 16-bit WAV of a tone.
void WriteWav(const QString& path, int ms)
{
    // Creates the parent folders as well. Callers rely on this when they later put other files
    // beside the WAV.
    QDir().mkpath(QFileInfo(path).path());
    const int rate = 16000;
    // For 700 ms this gives 16000 * 700 / 1000 = 11200 samples, or 22400 data bytes. The RIFF size
    // field then holds 36 + 22400 = 22436, which is the file's length without its first 8 bytes.
    const int samples = rate * ms / 1000;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // QDataStream writes big-endian by default, while WAV numbers are little-endian. The
    // four-letter tags go through writeRawData because operator<< on a char pointer would put a
    // length before them.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // The format chunk: 16 bytes long, PCM (1), one channel, 16000 samples a second, 32000 bytes a
    // second, 2 bytes per sample frame, 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i) {
        out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    }
}

// Text that is not a JSON object gives an empty object, so a malformed report shows up as a failed
// comparison and not as a crash.
QJsonObject Parsed(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Turns any text into a quoted JavaScript string. QJsonDocument takes only an array or an object
// at the top level, so the text is wrapped in an array and the two brackets are cut off again: a"b
// becomes ["a\"b"] and then "a\"b".
QString JsLiteral(const QString& text)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

// The stand-in's picture-book page in a page widget, and what it reports.
struct BookPage
{
    // Declared before the page that is its child. The destructor deletes the page explicitly,
    // which happens before the members go, so the host never deletes it a second time and reports
    // is still alive while the browser closes.
    QWidget host;
    PictureBookMusicWidget* page = nullptr;
    // What the page has reported since it was made, in order of arrival. Nothing is removed, so
    // the indexes used by nth and waitFor count from the page's creation.
    QList<QJsonObject> reports;

    BookPage()
    {
        host.resize(800, 600);
        host.show();
        page = new PictureBookMusicWidget(S().backend->HttpUrl("/pages/student/picturebook.html"), &host);
        // The browser is both sender and context object, so the connection, with its captured
        // this, ends together with the browser.
        QObject::connect(page->Browser(), &QZCefQt::OnJsCallCPlus, page->Browser(),
                         [this](QString, QString id, QString content) {
                             // The page sends other calls through the same signal. Only those with
                             // this id are its own log of what it received, with the fields kind
                             // ("answer", "notice" or "dispatch"), name and text.
                             if (id == QLatin1String("student_page_report")) {
                                 reports << Parsed(content);
                             }
                         });
        QSignalSpy loadEnd(page->Browser(), &QZCefQt::OnLoadEnd);
        // Returns once the first load has ended, so a test can call into the page straight away.
        // GoogleTest's ASSERT macros cannot be used in a constructor, hence EXPECT: after a
        // timeout the test continues with a recorded failure.
        EXPECT_TRUE(WaitFor([&] { return loadEnd.count() >= 1; }));
    }
    ~BookPage() { delete page; }
    AudioCommutationBridge* bridge() const { return page->Bridge(); }
    int count(const QString& kind, const QString& name) const
    {
        int n = 0;
        for (const QJsonObject& r : reports) {
            n += r.value("kind").toString() == kind && r.value("name").toString() == name ? 1 : 0;
        }
        return n;
    }
    // The n-th (0-based) report of that kind and name, parsed; for a
    // dispatched message its response data.
    QJsonObject nth(const QString& kind, const QString& name, int n) const
    {
        for (const QJsonObject& r : reports) {
            // The countdown stands last in the condition, so n drops only on reports whose kind
            // and name match. With n = 1 the first match sees 1 and is passed over, and the second
            // sees 0 and is returned. Too few matches give an empty object.
            if (r.value("kind").toString() == kind && r.value("name").toString() == name && n-- == 0) {
                // The report's text is itself JSON held in a string, so it needs a second parse.
                // Dispatched messages wrap their content once more, in responseData.
                const QJsonObject got = Parsed(r.value("text").toString());
                return kind == "dispatch" ? got.value("responseData").toObject() : got;
            }
        }
        return {};
    }
    // n is an index over the page's whole life, not over the time since this call. A message that
    // has already arrived satisfies it at once, so a test waiting for a second message of the same
    // name must pass 1.
    QJsonObject waitFor(const QString& kind, const QString& name, int n = 0, int timeoutMs = kWaitMs)
    {
        EXPECT_TRUE(WaitFor([&] { return count(kind, name) > n; }, timeoutMs))
            << kind.toStdString() << " " << name.toStdString();
        return nth(kind, name, n);
    }
    void plain(const QString& id, const QJsonObject& parameter)
    {
        // The parameter is encoded twice, first as JSON and then as a JavaScript string, so quotes
        // in it cannot end the argument. The two-argument form of arg fills both places in one
        // pass, so a "%1" inside the parameter stays as it is. The id is inserted unescaped and
        // must hold no quote.
        page->Browser()->CallJs(QStringLiteral("window.studentPage.plain('%1', %2)")
                                    .arg(id, JsLiteral(QString::fromUtf8(
                                                 QJsonDocument(parameter).toJson(QJsonDocument::Compact)))));
    }
    // Does not wait for the answer. Tests use it where a second call must arrive while the first
    // is still at work, or where no answer is expected.
    void send(const QString& id, const QJsonObject& parameter)
    {
        page->Browser()->CallJs(QStringLiteral("window.studentPage.callback('%1', %2)")
                                    .arg(id, JsLiteral(QString::fromUtf8(
                                                 QJsonDocument(parameter).toJson(QJsonDocument::Compact)))));
    }
    // Calls id and waits for its next answer.
    QJsonObject call(const QString& id, const QJsonObject& parameter, int timeoutMs = kWaitMs)
    {
        // Counted before sending, so an older answer to the same id cannot be taken for this one.
        // If an earlier send of that id is still open, whichever answer comes first is returned;
        // the playAudio refusal test depends on that.
        const int before = count("answer", id);
        send(id, parameter);
        return waitFor("answer", id, before, timeoutMs);
    }
    // One graded sentence in the callback protocol: the answer of stopRecord.
    QJsonObject grade(const QString& text)
    {
        // The engine needs some sound between start and stop, which Speak provides. The returned
        // answer carries the recording's path in "url", and the song tests pass that on as their
        // answers.
        EXPECT_EQ(call("startRecord", {{"text", text}}), (QJsonObject{{"code", 0}, {"msg", "success"}}));
        Speak(600);
        return call("stopRecord", {});
    }
};

// --- speech grading ---

TEST(BridgeSpeech, CallbackFormsOnTheStandInEngine)
{
    BookPage book;
    ASSERT_TRUE(book.bridge()->HasAsrEngine()) << "the engine library loads before the page";
    EXPECT_EQ(book.call("stopRecord", {}), (QJsonObject{{"code", 1}, {"msg", "current no record file!"}}))
        << "a fresh bridge has no recording";

    // stopRecord before the result: the full form, with the text as the
    // page gave it (quotes and backslashes reach the engine unchanged).
    const QString text = QStringLiteral("say \"hi\" \\ </script> now");
    const QJsonObject full = book.grade(text);
    // The default of -1 keeps a missing or non-numeric code from passing as 0, which means
    // success.
    EXPECT_EQ(full.value("code").toInt(-1), 0);
    EXPECT_FALSE(full.value("id").toString().isEmpty());
    EXPECT_EQ(full.value("result").toString(), "false") << "the engine's inner code 0";
    const QJsonObject score = full.value("score").toObject();
    EXPECT_GT(score.value("overall").toInt(), 0) << "the tone is voiced";
    EXPECT_EQ(score.value("refText").toString(), text);
    const QString wav = full.value("url").toString();
    EXPECT_TRUE(wav.startsWith(Cache() + "/asr/")) << wav.toStdString();
    EXPECT_TRUE(QFile::exists(wav));

    // The result before stopRecord (the engine stopped by the plain call):
    // kept, then given to stopRecord in the short form.
    EXPECT_EQ(book.call("startRecord", {{"text", "hello"}}).value("code").toInt(-1), 0);
    Speak(600);
    book.plain("h5_native_stop_record_audio", {});
    // This wait settles the order the case is about: the result must already be with the bridge
    // when stopRecord comes. Without it stopRecord could come first and be answered in the full
    // form.
    ASSERT_TRUE(WaitFor([&] { return book.bridge()->HasKeptRecordResult(); }));
    const QJsonObject kept = book.call("stopRecord", {});
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also shows that "id" and "result" of the full form are absent.
    EXPECT_EQ(kept.keys(), (QStringList{"code", "msg", "score", "url"}));
    EXPECT_EQ(kept.value("msg").toString(), "success");
    // toString() gives an empty text for a JSON number, which reads as 0, so a score sent as a
    // number instead of a string would fail here.
    EXPECT_GT(kept.value("score").toString().toInt(), 0) << "the score as a quoted number";
    EXPECT_TRUE(QFile::exists(kept.value("url").toString()));
}

// The plain protocol: the result as a notice, remembered, and the recording
// played back through the engine with its end notice. A silent microphone
// scores nothing.
TEST(BridgeSpeech, PlainProtocolGradesNoticesAndPlaysTheRecordingBack)
{
    struct Case
    {
        double amplitude;
        bool voiced;
    };
    for (const Case c : {Case{0.3, true}, Case{0.0, false}}) {
        SCOPED_TRACE(c.amplitude);
        // Written before the page is made, so that the page's engine starts with this amplitude.
        // Each case gets a page of its own for the same reason.
        WriteEngineSettings(c.amplitude);
        BookPage book;
        book.plain("h5_native_record_audio", {{"id", "r\"1"}, {"text", "hello"}});
        Speak(600);
        book.plain("h5_native_stop_record_audio", {});
        const QJsonObject result = book.waitFor("notice", "native_h5_record_result");
        EXPECT_EQ(result.value("id").toString(), "r\"1");
        EXPECT_EQ(result.value("score").toObject().value("overall").toInt() > 0, c.voiced);
        EXPECT_EQ(result.value("score").toObject().value("refText").toString(), "hello");
        EXPECT_FALSE(result.contains("url"));

        // An unknown id must produce no notice. The order shows it: the first stop notice to
        // arrive has to be the one for the id recorded above, so a notice for "nobody" would be
        // found in its place.
        book.plain("h5_native_play_recording", {{"id", "nobody"}});
        book.plain("h5_native_play_recording", {{"id", "r\"1"}});
        EXPECT_EQ(book.waitFor("notice", "native_h5_isStop_audio"),
                  (QJsonObject{{"type", 2}, {"id", "r\"1"}, {"code", 0}}));
    }
    // The settings file is shared with the tests that follow. Left at 0.0, the microphone would
    // stay silent and their expectations of a score above zero would fail.
    WriteEngineSettings(0.3);
}

// --- picture-book audio ---

TEST(BridgeAudio, PlaysMeasuresAndRefuses)
{
    // Writing this file first also creates the temp folder, which the link and the broken file
    // below need.
    const QString tone = Cache() + "/temp/tone.wav";
    WriteWav(tone, 700);
    const QString outside = testsupport::TempHome() + "/outside.wav";
    WriteWav(outside, 700);
    // The link lies inside the cache but its target does not, so a check of the path's text alone
    // would let it through.
    QFile::link(outside, Cache() + "/temp/link.wav");
    QFile broken(Cache() + "/temp/broken.mp3");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is no audio at all");
    broken.close();
    const QString remoteFile = S().backend->DataDir() + "/static/audio/remote.wav";
    WriteWav(remoteFile, 500);
    const QString remote = S().backend->HttpUrl("/static/audio/remote.wav");

    BookPage book;
    // A duration learned from the file's metadata.
    const QJsonObject duration = book.call("getDurationOfAudioFile", {{"url", tone}});
    EXPECT_EQ(duration.value("code").toInt(-1), 0);
    // The duration arrives as a string of milliseconds. The tolerance of 60 ms allows for rounding
    // in the media's metadata.
    EXPECT_NEAR(duration.value("duration").toString().toInt(), 700, 60);

    // A local path written with backslashes plays to its end; the answer
    // names it with "/". A second call meanwhile is refused.
    QString backslashed = tone;
    backslashed.replace('/', '\\');
    // Sent without waiting, so the slot is still busy with the 700 ms tone when the next call
    // comes. The refusal is therefore answer 0, and the end of this playback is answer 1.
    book.send("playAudio", {{"url", backslashed}});
    EXPECT_EQ(book.call("playAudio", {{"url", tone}}),
              (QJsonObject{{"code", 1}, {"msg", "please stop current play audio."}}));
    EXPECT_EQ(book.waitFor("answer", "playAudio", 1),
              (QJsonObject{{"url", tone}, {"code", 0}, {"msg", "success"}}));

    // Remote audio comes through the product's downloader; the answer
    // carries the page's URL, and its duration is known afterwards.
    EXPECT_EQ(book.call("playAudio", {{"url", remote}}),
              (QJsonObject{{"url", remote}, {"code", 0}, {"msg", "success"}}));
    const QJsonObject known = book.call("getDurationOfAudioFile", {{"url", remote}});
    EXPECT_NEAR(known.value("duration").toString().toInt(), 500, 60);

    // Refusals free the slot: each is answered "failed" and the next call
    // plays.
    const QString missing = S().backend->HttpUrl("/static/audio/none.wav");
    // The cases in turn: a file outside the cache, a link leading out of it, a path climbing out
    // with "..", a file that is no audio, a URL the server does not have, and a scheme that merely
    // contains "http".
    for (const QString& bad : {outside, Cache() + "/temp/link.wav", Cache() + "/temp/../../outside.wav",
                               Cache() + "/temp/broken.mp3", missing, QStringLiteral("ftp-http://x/y.wav")}) {
        SCOPED_TRACE(bad.toStdString());
        // The text "failed" also tells that the slot was free: had the previous round kept it, the
        // answer would be "please stop current play audio."
        EXPECT_EQ(book.call("playAudio", {{"url", bad}}), (QJsonObject{{"code", 1}, {"msg", "failed"}}));
        EXPECT_EQ(book.call("getDurationOfAudioFile", {{"url", bad}}).value("code").toInt(), 1);
    }

    // stopAudio frees a busy slot and is answered.
    book.send("playAudio", {{"url", tone}});
    EXPECT_EQ(book.call("stopAudio", {}), (QJsonObject{{"code", 0}, {"msg", "success"}}));
    EXPECT_EQ(book.call("playAudio", {{"url", tone}}),
              (QJsonObject{{"url", tone}, {"code", 0}, {"msg", "success"}}));
}

// The plain call plays remote audio through the engine and tells its end.
TEST(BridgeAudio, EnginePlaybackOfRemoteAudioEndsWithItsNotice)
{
    WriteWav(S().backend->DataDir() + "/static/audio/plain.wav", 400);
    const QString url = S().backend->HttpUrl("/static/audio/plain.wav");
    BookPage book;
    book.plain("h5_native_play_audio", {{"url", url}});
    // The notice's type is 1 for playback of a URL, while playing back a recording gives type 2 in
    // the speech test.
    EXPECT_EQ(book.waitFor("notice", "native_h5_isStop_audio"),
              (QJsonObject{{"type", 1}, {"url", url}, {"code", 0}}));
    EXPECT_TRUE(QFile::exists(Cache() + "/temp/plain.wav"));
}

// --- uploads ---

// The stored object of an upload's URL.
QByteArray Stored(const QString& url)
{
    const QString key = QUrl(url).path().mid(1);
    QFile file(S().backend->DataDir() + "/oss/tavlo-class/" + key);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(BridgeUpload, FilesGoToTheObjectStoreThroughTheStudentCredentials)
{
    const QString answer = Cache() + "/asr/answer1.wav";
    WriteWav(answer, 300);
    const QString clip = Cache() + "/temp/clip.mp4";
    // The content is WAV data under an ".mp4" name: the suffix decides how the upload is answered,
    // and the bytes are only compared afterwards.
    WriteWav(clip, 100);
    const QString outside = testsupport::TempHome() + "/private.txt";
    // Creates an empty file, so the refusal below is owed to where the file lies and not to its
    // absence.
    QFile(outside).open(QIODevice::WriteOnly);

    BookPage book;
    const QJsonObject stored = book.call("uploadFile", {{"questionId", "q\"1"}, {"localFilePath", answer}});
    EXPECT_EQ(stored.value("code").toInt(-1), 0) << QJsonDocument(stored).toJson().toStdString();
    EXPECT_EQ(stored.value("questionId").toString(), "q\"1");
    EXPECT_TRUE(stored.value("url").toString().contains("/pc_win/childrenSongs/"))
        << stored.value("url").toString().toStdString();
    EXPECT_TRUE(stored.value("url").toString().endsWith("/20001/answer1.wav"));
    EXPECT_EQ(Stored(stored.value("url").toString()), Bytes(answer));

    // A file outside the cache counts as missing.
    EXPECT_EQ(book.call("uploadFile", {{"questionId", "q2"}, {"localFilePath", outside}}),
              (QJsonObject{
                  {"code", 1}, {"msg", "local file no exist"}, {"tag", "q2"}, {"localFilePath", outside}}));
    // Refused parameters are logged, not answered: the next answer is the
    // one of the call after them.
    book.send("uploadFile", {{"questionId", 7}, {"localFilePath", answer}});
    book.send("uploadVideo", {{"bookId", 7}});
    EXPECT_EQ(book.call("stopAudio", {}).value("code").toInt(-1), 0);
    // The two answers are those for q"1 and q2. The call with the numeric questionId has added
    // none.
    EXPECT_EQ(book.count("answer", "uploadFile"), 2);

    // A ".mp4" file is answered as a video, by a dispatched message.
    book.send("uploadFile", {{"questionId", "q3"}, {"localFilePath", clip}});
    const QJsonObject video = book.waitFor("dispatch", "uploadVideoResults");
    EXPECT_EQ(video.value("code").toInt(-1), 0);
    // The questionId given to uploadFile comes back as bookId, since a video's answer has the same
    // form whichever call started it.
    EXPECT_EQ(video.value("bookId").toString(), "q3");
    EXPECT_EQ(Stored(video.value("url").toString()), Bytes(clip));

    // An unreachable credentials service answers "failed".
    QString gateway;
    IniManager::GetCommonConfigIniValue("/HTTPHOST/GatewayHost", QString(), gateway);
    // Nothing is expected to listen on port 1, so the connection is refused quickly. The setting
    // is shared by the whole program, and the check that follows is an EXPECT so that the
    // restoring line is reached even when it fails.
    IniManager::SetCommonConfigIniValue("/HTTPHOST/GatewayHost", "127.0.0.1:1");
    EXPECT_EQ(book.call("uploadFile", {{"questionId", "q4"}, {"localFilePath", answer}}),
              (QJsonObject{{"code", 1}, {"msg", "failed"}, {"questionId", "q4"}, {"url", ""}}));
    IniManager::SetCommonConfigIniValue("/HTTPHOST/GatewayHost", gateway);
}

// --- children songs ---

double Seconds(const QString& file)
{
    QProcess probe;
    // These options make ffprobe print the bare number of seconds. If it fails, the output is no
    // number and the result is 0, which the caller's range check rejects.
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    testsupport::Ended(probe, 30000);
    return probe.readAllStandardOutput().trimmed().toDouble();
}

// Download, record, merge and upload, as the page does it: two resource
// messages, the count rule, the merged MP4 of the video's length, the
// stored object.
TEST(BridgeSongs, DownloadMergeAndUploadTheSongVideo)
{
    BookPage book;
    EXPECT_EQ(book.call("syntheticVideo", {{"bookId", "5"}, {"answers", QJsonArray{}}}),
              (QJsonObject{{"code", 1}, {"msg", "no call downloadVideo"}}));
    // The bookId is a number here, while the bridge wants text. The same request with "5" succeeds
    // further down.
    EXPECT_EQ(book.call("downloadVideo", {{"unitId", "1"}, {"bookId", 5}}),
              (QJsonObject{{"code", 1}, {"msg", "json unitId or bookId error"}}));
    // Answered in two stages: the call itself is accepted with code 0, and the missing unit is
    // reported later by a dispatched message. That message takes index 0, so the two resources of
    // unit 1 below are awaited at 1 and 2.
    EXPECT_EQ(book.call("downloadVideo", {{"unitId", "99"}, {"bookId", "6"}}).value("code").toInt(-1), 0);
    EXPECT_EQ(
        book.waitFor("dispatch", "downloadVideoResults"),
        (QJsonObject{{"bookId", "6"}, {"unitId", "99"}, {"code", 1}, {"msg", "no download resource."}}));

    EXPECT_EQ(book.call("downloadVideo", {{"unitId", "1"}, {"bookId", "5"}}),
              (QJsonObject{{"code", 0}, {"msg", "success"}}));
    EXPECT_EQ(book.waitFor("dispatch", "downloadVideoResults", 1),
              (QJsonObject{{"bookId", "5"}, {"code", 0}, {"msg", "success"}}));
    EXPECT_EQ(book.waitFor("dispatch", "downloadVideoResults", 2),
              (QJsonObject{{"bookId", "5"}, {"code", 0}, {"msg", "success"}}));

    const QString first = book.grade("twinkle").value("url").toString();
    const QString second = book.grade("little star").value("url").toString();
    auto answers = [](const QStringList& files) {
        QJsonArray list;
        for (const QString& f : files) {
            list.append(QJsonObject{{"devicesURL", f}});
        }
        return list;
    };
    // Unit 1 has two slices: two recordings, no more, no fewer.
    for (const QStringList& wrong : {QStringList{first}, QStringList{first, second, first}}) {
        EXPECT_EQ(book.call("syntheticVideo", {{"bookId", "5"}, {"answers", answers(wrong)}}),
                  (QJsonObject{{"code", 1}, {"msg", "anwsers size not match time slices"}}));
    }
    EXPECT_EQ(book.call("syntheticVideo",
                        {{"bookId", "5"}, {"answers", answers({first, testsupport::TempHome() + "/x.wav"})}}),
              (QJsonObject{{"code", 1}, {"msg", "answer file no exist"}}));
    EXPECT_EQ(book.call("syntheticVideo", {{"bookId", "5"}, {"answers", answers({first, second})}}),
              (QJsonObject{{"code", 0}, {"msg", "success"}}));
    const QJsonObject merged = book.waitFor("dispatch", "syntheticVideoResults");
    EXPECT_EQ(merged.value("code").toInt(-1), 0);
    const QString mp4 = merged.value("outputPath").toString();
    EXPECT_TRUE(mp4.startsWith(Cache() + "/ChildrenSongs/merged_5_")) << mp4.toStdString();
    // The length follows the song's video and not the recordings, each of which was spoken for
    // only about 600 ms.
    EXPECT_NEAR(Seconds(mp4), 4.0, 0.3) << "the song video's length";

    // Only the book is named; the bridge itself finds the merged file made for it. Book 77 below
    // has none, which is why its failure carries an empty localFilePath.
    book.send("uploadVideo", {{"bookId", "5"}});
    const QJsonObject uploaded = book.waitFor("dispatch", "uploadVideoResults");
    EXPECT_EQ(uploaded.value("code").toInt(-1), 0);
    EXPECT_EQ(uploaded.value("bookId").toString(), "5");
    EXPECT_EQ(Stored(uploaded.value("url").toString()), Bytes(mp4));
    book.send("uploadVideo", {{"bookId", "77"}});
    EXPECT_EQ(
        book.waitFor("dispatch", "uploadVideoResults", 1),
        (QJsonObject{{"bookId", "77"}, {"localFilePath", ""}, {"code", 1}, {"msg", "local file no exist."}}));
}

// A book id that is no number names no path: the merge lands in the
// cache under book 0.
TEST(BridgeSongs, BookIdTextNeverReachesThePath)
{
    BookPage book;
    EXPECT_EQ(book.call("downloadVideo", {{"unitId", "1"}, {"bookId", "../x"}}).value("code").toInt(-1), 0);
    // Index 1 is the second message, so both resources have been reported before the merge is
    // asked for.
    book.waitFor("dispatch", "downloadVideoResults", 1);
    const QString first = book.grade("one").value("url").toString();
    // The same recording serves for both slices: the count must be two, but the files need not
    // differ.
    EXPECT_EQ(book.call("syntheticVideo", {{"bookId", "../x"},
                                           {"answers", QJsonArray{QJsonObject{{"devicesURL", first}},
                                                                  QJsonObject{{"devicesURL", first}}}}})
                  .value("code")
                  .toInt(-1),
              0);
    const QString mp4 = book.waitFor("dispatch", "syntheticVideoResults").value("outputPath").toString();
    // Where "5" gave "merged_5_", the text "../x" gives "merged_0_", so neither the dots nor the
    // slash reaches the file name.
    EXPECT_TRUE(mp4.startsWith(Cache() + "/ChildrenSongs/merged_0_")) << mp4.toStdString();
    EXPECT_TRUE(QFile::exists(mp4));
}

// A song service of the test's own over HTTPS (the test CA): its reply to
// the resources request, and the files, each fetch counted.
class SongServer : public QTcpServer
{
public:
    // The reply is sent for the resources request whatever its query. The file map is keyed by
    // path without query, and fetches counts requests for paths found in that map. Tests change
    // these fields between requests, and the next request sees the new values.
    QByteArray reply;
    QMap<QString, QByteArray> files;
    QMap<QString, int> fetches;

    // Without a port number the system picks a free one, so Host() is meaningful only after a
    // successful listen. The test checks isListening() first.
    SongServer() { listen(QHostAddress::LocalHost); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

protected:
    void incomingConnection(qintptr handle) override
    {
        // Overridden to wrap the raw descriptor in a TLS socket; the base class would make a plain
        // QTcpSocket for it.
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setLocalCertificate(S().certs.serverCert);
        QFile key(S().certs.serverKey);
        key.open(QIODevice::ReadOnly);
        // The key type must be stated to QSslKey, so the test certificate's key has to be an
        // elliptic-curve one in PEM form.
        socket->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        // A request may arrive in several pieces. The buffer is shared with the handler below and
        // lives as long as that connection does, and nothing is answered before the blank line
        // that ends the headers.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n")) {
                return;
            }
            const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
            // For "GET /s/a.wav?md5=00 HTTP/1.1" the middle word gives the path "/s/a.wav". The
            // query is dropped, so the md5 does not get in the way of the lookup in files.
            const QString path = line.size() > 1 ? QUrl(QString::fromLatin1(line[1])).path() : QString();
            QByteArray body;
            QByteArray status = "200 OK";
            if (path == QLatin1String("/User/getChildrenSongs")) {
                body = reply;
            } else if (files.contains(path)) {
                ++fetches[path];
                body = files.value(path);
            } else {
                status = "404 Not Found";
            }
            socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending reply has been written. Each connection thus serves
            // one request, as "Connection: close" announces.
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Comes last, once the certificate, the key and the handlers are in place for the
        // handshake and the first data.
        socket->startServerEncryption();
    }
};

// The song service's faults: a file whose MD5 never matches is fetched
// three more times and then reported; replies that cannot start the
// downloads are reported at once.
TEST(BridgeSongs, BadResourcesAreRefetchedABoundedNumberOfTimesThenReported)
{
    SongServer songs;
    ASSERT_TRUE(songs.isListening());
    QString host;
    IniManager::GetCommonConfigIniValue("/HTTPHOST/StudentWebHost", QString(), host);
    // Points the client at this server and is undone at the end of the test. After this line the
    // test uses only EXPECT checks, so a failed one does not skip the restoring.
    IniManager::SetCommonConfigIniValue("/HTTPHOST/StudentWebHost", songs.Host());
    songs.files["/s/a.wav"] = "not the audio it claims";
    songs.files["/s/v.mp4"] = "a silent video";
    // Qt gives the digest in lower case; turning it to capitals checks that the comparison ignores
    // case.
    const QString videoMd5 =
        QCryptographicHash::hash(songs.files["/s/v.mp4"], QCryptographicHash::Md5).toHex().toUpper();
    auto reply = [&](const QString& audio, const QString& video) {
        return QJsonDocument(QJsonObject{{"code", 10000},
                                         {"res", QJsonObject{{"ossDomain", "https://" + songs.Host()},
                                                             {"backgroundAudio", audio},
                                                             {"compoundUrl", video},
                                                             {"contents", QJsonArray{}}}}})
            .toJson();
    };
    // The audio's md5 does not belong to its content, the video's does. One resource therefore
    // fails for good while the other succeeds, and the two outcomes are reported separately.
    songs.reply = reply("/s/a.wav?md5=00112233445566778899aabbccddeeff", "/s/v.mp4?md5=" + videoMd5);

    BookPage book;
    book.send("downloadVideo", {{"unitId", "3"}, {"bookId", "8"}});
    // The video needs one fetch and the audio several, so the success is expected first and the
    // failure second.
    const QJsonObject first = book.waitFor("dispatch", "downloadVideoResults");
    EXPECT_EQ(first, (QJsonObject{{"bookId", "8"}, {"code", 0}, {"msg", "success"}}))
        << "the video, MD5 in capitals";
    EXPECT_EQ(
        book.waitFor("dispatch", "downloadVideoResults", 1),
        (QJsonObject{{"bookId", "8"}, {"unitId", "3"}, {"code", 1}, {"msg", "download resource failed."}}));
    // The first fetch plus the permitted repeats. An exact count catches both a loop without end
    // and giving up too early.
    EXPECT_EQ(songs.fetches.value("/s/a.wav"), 1 + AudioCommutationBridge::kMaxResourceFetches);
    EXPECT_EQ(songs.fetches.value("/s/v.mp4"), 1);

    const QJsonObject none{{"bookId", "9"}, {"unitId", "3"}, {"code", 1}, {"msg", "no download resource."}};
    // The cases in turn: text that is no JSON, an audio address without an md5, one with a second
    // "?" in it, and an array where "res" should be an object.
    for (const QByteArray& bad : {QByteArray("not json"), reply("/s/a.wav", "/s/v.mp4?md5=" + videoMd5),
                                  reply("/s/a.wav?md5=1?x=2", "/s/v.mp4?md5=" + videoMd5),
                                  QByteArray(R"({"code":10000,"res":[]})")}) {
        SCOPED_TRACE(bad.toStdString());
        songs.reply = bad;
        // The same failure is expected in each round, so the index has to move on; otherwise the
        // message of the round before would satisfy the wait.
        const int before = book.count("dispatch", "downloadVideoResults");
        book.send("downloadVideo", {{"unitId", "3"}, {"bookId", "9"}});
        EXPECT_EQ(book.waitFor("dispatch", "downloadVideoResults", before), none);
    }
    IniManager::SetCommonConfigIniValue("/HTTPHOST/StudentWebHost", host);
}

// The page's own buttons, as a person uses them in the probe: Record,
// Stop, Play and Make video end with the video in the object store.
TEST(BridgePage, PictureBookButtonsRecordPlayMergeAndUpload)
{
    BookPage book;
    auto click = [&](const char* id) {
        // Runs the button's own handler in the page, so the page's script makes the bridge calls
        // here and not the test.
        book.page->Browser()->CallJs(QStringLiteral("document.getElementById('%1').click()").arg(id));
    };
    click("record");
    // Waits for the page to be told that recording has begun; only then does the spoken time count
    // and the stop button make sense.
    book.waitFor("answer", "startRecord");
    Speak(600);
    click("stop");
    EXPECT_GT(book.waitFor("answer", "stopRecord").value("score").toObject().value("overall").toInt(), 0);
    click("play");
    EXPECT_EQ(book.waitFor("answer", "playAudio").value("code").toInt(-1), 0);
    click("video");
    const QJsonObject uploaded = book.waitFor("dispatch", "uploadVideoResults");
    EXPECT_EQ(uploaded.value("code").toInt(-1), 0);
    const QByteArray stored = Stored(uploaded.value("url").toString());
    // An MP4 file starts with a 4-byte box size followed by the box type "ftyp", hence the look at
    // bytes 4 to 7. The size check rules out a stub that has only a header.
    EXPECT_TRUE(stored.size() > 1000 && stored.mid(4, 4) == "ftyp") << "an MP4 in the store";
}

} // namespace

namespace {

// The probe a person tries the picture book with signs the account in
// first, so that the page's signed requests carry its token; a wrong
// password ends it at once.
TEST(BridgePage, ProbeSignsInBeforeThePage)
{
    struct Case
    {
        QString password;
        bool opens;
    };
    for (const Case& c :
         {Case{S().backend->Password(QStringLiteral("student1")), true}, Case{"wrong", false}}) {
        SCOPED_TRACE(c.opens ? "the seed's password" : "a wrong one");
        QProcess probe;
        probe.start(testsupport::BinDir() + "/student-page-probe",
                    {"--page", "picturebook", "--account", "student1", "--password", c.password});
        ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(10000)));
        QByteArray out;
        WaitFor([&] {
            // Reading empties the process's buffer, so the pieces are gathered in out and searched
            // as a whole. The wait also ends when the probe exits, which is how the wrong
            // password's round finishes without running to the limit.
            out += probe.readAllStandardOutput();
            return out.contains("\"signal\":\"loadEnd\"") || probe.state() == QProcess::NotRunning;
        });
        // Both signals must be present with the right password and both absent with the wrong one,
        // so a page that loaded without a sign-in would fail too.
        EXPECT_EQ(out.contains("\"signal\":\"signedIn\""), c.opens) << out.toStdString();
        EXPECT_EQ(out.contains("\"signal\":\"loadEnd\""), c.opens) << out.toStdString();
        if (!c.opens) {
            // Meaningful because this round's wait ends with the process no longer running; an
            // exit code is valid only then.
            EXPECT_EQ(probe.exitCode(), 1);
            EXPECT_TRUE(probe.readAllStandardError().contains("sign-in refused"));
        }
        // The probe with the right password keeps running after its page has loaded and is asked
        // to quit. Should it not end within the wait, it is killed, so no probe outlives its
        // round.
        probe.terminate();
        if (!testsupport::Ended(probe, 10000)) {
            probe.kill();
            testsupport::Ended(probe, 5000);
        }
    }
}

} // namespace
