// Speech grading on the stand-in engine's speech recognition: request
// parsing, the texts and codes the host receives, a recording scored by
// what the microphone gave, the record file itself, and the service object.

#include "EngineAdapterSupport.h"
#include "base/AppFolders.h"
#include "base/JsonHelper.h"
#include "runtime/ServiceSpeechGrading.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace avrt::test {
namespace {

using namespace QZ::Media;

// Reports a parse failure with EXPECT rather than ASSERT, since a helper that returns a value
// cannot use ASSERT. After a failure the test goes on with whatever doc holds, and the checks on
// its members follow.
Json::Value Parsed(const std::string& text)
{
    Json::Value doc;
    EXPECT_NE(0, ParseJsonA(text.c_str(), doc)) << text;
    return doc;
}

// Asks ffprobe for the container name alone: csv=p=0 drops the section prefix, so an MP3 gives
// plain "mp3". An ffprobe that does not end in time gives "(no answer)", which matches no expected
// name.
std::string ProbeFormat(const std::string& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0",
                            QString::fromStdString(path)});
    if (!testsupport::Ended(probe, 20000)) {
        return "(no answer)";
    }
    return probe.readAllStandardOutput().trimmed().toStdString();
}

// The timeout of 1 lets a recording end without a stop request, and otherInfor is a nested object
// so that a test can see it come back in the result.
const char kRequest[] =
    "{\"book_id\":77,\"text\":\"hello\",\"mode\":2,\"timeout\":1,\"otherInfor\":{\"k\":\"v\"}}";

TEST(SpeechGradingRules, ConversionsAndRequestParsing)
{
    // Pairs of input and expected output. 0 and 99 stand for values without a mapping of their
    // own: they give 4, just as 4 itself does.
    const std::pair<int, int> types[] = {{1, 0}, {2, 2}, {3, 1}, {5, 3}, {4, 4}, {0, 4}, {99, 4}};
    for (const auto& [in, out] : types) {
        EXPECT_EQ(out, ToGradingType(in)) << in;
    }
    // 0 and 4 pass through unchanged; 5 and -1 lie outside that range and become 3.
    const std::pair<int, int> modes[] = {{0, 0}, {4, 4}, {5, 3}, {-1, 3}};
    for (const auto& [in, out] : modes) {
        EXPECT_EQ(out, ToRecordMode(in)) << in;
    }

    // One request and the fields expected after parsing. requestKept tells whether info.request is
    // non-empty, which in the cases below goes with a request that was read to its end.
    struct Case
    {
        const char* request;
        bool present;
        std::uint64_t book;
        const char16_t* text;
        int mode;
        std::int64_t timeout;
        bool requestKept;
    };
    // The cases show how far parsing gets. Without a book the text stays empty; with a mode that
    // is an array, book and text are already set but the timeout stays 0 and the request is not
    // kept. A complete request that names no timeout gets 60, not 0.
    const Case cases[] = {
        {"[1]", false, 0, u"", 3, 0, false},
        {"not json", false, 0, u"", 3, 0, false},
        {"{\"text\":\"hi\"}", true, 0, u"", 3, 0, false}, // no book: the rest stays default
        {"{\"book_id\":\"78\",\"text\":\"hi\"}", true, 78, u"hi", 3, 60, true}, // numbers as text too
        {"{\"book_id\":7,\"text\":\"hi\",\"mode\":[1]}", true, 7, u"hi", 3, 0, false},
        {"{\"book_id\":7,\"text\":\"hi\",\"mode\":1,\"timeout\":9}", true, 7, u"hi", 1, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const SpeechGradingInfo info = ParseGradingRequest(c.request, 5, 6, 3);
        EXPECT_EQ(c.present, info.Present());
        EXPECT_EQ(c.book, info.book_id);
        EXPECT_EQ(std::u16string(c.text), info.text);
        EXPECT_EQ(c.mode, info.mode);
        EXPECT_EQ(c.timeout, info.timeout);
        EXPECT_EQ(c.requestKept, !info.request.empty());
        // A request that is an object gets type 1, which the table above gives for the 3 passed
        // in. One that is not present keeps 4.
        EXPECT_EQ(c.present ? 1 : 4, info.type);
    }
    EXPECT_EQ("{\"k\":\"v\"}", ParseGradingRequest(kRequest, 5, 6, 3).otherInfor);
    // Non-ASCII texts leave as escapes.
    EXPECT_EQ("{\"cbtype\":\"start\",\"code\":\"10\",\"message\":\"\\u00e9\",\"wavfile\":\"\"}",
              MakeStatusJson(10, "\xc3\xa9", "start", u"", "not json"));
}

// The tests see what the host receives as lines of RoomLines(): a prefix such as "grading " or
// "played ", then the code, a space and the JSON text. Texts() and Grading() cut the prefix off,
// so their results start with the code.
class SpeechTest : public EngineAdapterTest
{
protected:
    void SetUp() override
    {
        EngineAdapterTest::SetUp();
        // The settings are on disk before a test calls StartEngine. A test that needs others
        // changes m_engineSettings and writes them again before its own StartEngine.
        WriteEngineSettings(m_engineSettings);
    }
    // Collects the lines that begin with prefix, in the order they arrived and without the prefix.
    std::vector<std::string> Texts(const char* prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : RoomLines()) {
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line.substr(std::string(prefix).size()));
            }
        }
        return found;
    }
    // The first grading text that holds needle, waited for.
    std::string Grading(const std::string& needle)
    {
        // Stays empty when no text matches in time, so callers assert on it before they parse.
        // Each look goes through the whole list again, so a text that came before the call is
        // found too.
        std::string found;
        Eventually([&] {
            for (const std::string& text : Texts("grading ")) {
                if (text.find(needle) != std::string::npos) {
                    found = text;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::string m_engineSettings = "{}";
};

// The microphone's tone, recorded for a second, scores high; the record is
// a real MP3.
TEST_F(SpeechTest, AToneRecordedThroughTheAdapterScoresHigh)
{
    StartEngine(2, 0);
    CreateRoom();
    ASSERT_TRUE(m_adapter.SpeechGradingMade());
    // Kept in a named string because the call receives a bare pointer, which has to stay valid
    // until Call returns.
    const std::u16string request = CTextConvert(kRequest).GetWide();
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.BeginSpeechGrading(request.c_str()); }));
    EXPECT_TRUE(m_adapter.SpeechGradingActive());
    const std::string started = Grading("Start Success");
    ASSERT_FALSE(started.empty());
    // Skips the code and the space after it; the rest is the JSON text.
    const Json::Value start = Parsed(started.substr(started.find(' ') + 1));
    EXPECT_EQ("statechanged", start["cbtype"].asString());
    // State 1 is ready and 2 is recording, as the states read from AsrEngine in the stop test
    // show.
    EXPECT_EQ("1", start["state_old"].asString());
    EXPECT_EQ("2", start["state_new"].asString());
    EXPECT_EQ(77u, start["info"]["book_id"].asUInt64());

    // No EndSpeechGrading is sent here: the result comes because the request's timeout of 1 ends
    // the recording.
    const std::string line = Grading("speechresult");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ('0', line[0]); // delivered with code 0
    const Json::Value result = Parsed(line.substr(line.find(' ') + 1));
    EXPECT_EQ("0", result["code"].asString());
    EXPECT_EQ("success", result["message"].asString());
    EXPECT_GE(std::stoi(result["result"]["overall"].asString()), 80);
    EXPECT_EQ("4", result["result"]["type"].asString()); // the login's grading type 0
    EXPECT_EQ("v", result["otherInfor"]["k"].asString());
    const std::string wavfile = result["wavfile"].asString();
    // The end of the name is made of the user, the C number and the request's book_id 77. What
    // comes before it is not compared.
    EXPECT_NE(std::string::npos, wavfile.find("_U10001_C42_77.mp3")) << wavfile;
    // The result ended the grading; the microphone stop went to the worker.
    Settle();
    EXPECT_FALSE(m_adapter.SpeechGradingActive());
    EXPECT_EQ("mp3", ProbeFormat(SpeechRecordFolder() + wavfile));
}

TEST_F(SpeechTest, FailuresReachTheHostWithTheirCodes)
{
    // Without an engine the microphone cannot start or stop.
    CreateRoom();
    // StartEngine is left out on purpose up to this point. Both calls return E_FAIL, and the host
    // gets a text for each as well, with code 11 for the begin and 12 for the end.
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.BeginSpeechGrading(u"{}"); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.EndSpeechGrading(u"{}"); }));
    Settle();
    const std::vector<std::string> expected = {
        "11 {\"code\":\"11\",\"cbtype\":\"statechanged\",\"message\":\"BeginSpeechGradingFailed\"}",
        "12 {\"code\":\"12\",\"cbtype\":\"statechanged\",\"message\":\"EndSpeechGradingFailed\"}"};
    // Comparing the whole list also checks the order and that no further grading text was sent.
    EXPECT_EQ(expected, Texts("grading "));
    EXPECT_FALSE(m_adapter.SpeechGradingActive());

    StartEngine(2, 0);
    // A request that is not an object: "Init Error", yet the call succeeds.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.BeginSpeechGrading(u"[]"); }));
    const std::string init = Grading("Init Error");
    ASSERT_FALSE(init.empty());
    EXPECT_EQ(0u, init.rfind("5 ", 0));
    // A play request without a usable mode: code 0 with "code" 10.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StarPlayAudioFile(u"{\"wavfile\":\"x.mp3\"}"); }));
    EXPECT_EQ(com::S_OK,
              Call([&] { return m_adapter.StarPlayAudioFile(u"{\"wavfile\":\"x.mp3\",\"playmode\":1}"); }));
    Settle();
    const std::vector<std::string> played = Texts("played ");
    // An ASSERT, because both elements are indexed below.
    ASSERT_EQ(2u, played.size());
    EXPECT_EQ("0 {\"cbtype\":\"start\",\"code\":\"10\",\"message\":\"play mode is 0\",\"wavfile\":\"x.mp3\"}",
              played[0]);
    EXPECT_EQ(
        "10 "
        "{\"cbtype\":\"start\",\"code\":\"10\",\"message\":\"StartPlayAudioFailed\",\"wavfile\":\"x.mp3\"}",
        played[1]); // no such recording
}

// A tenth of a second of silence as a WAV file (16 kHz mono).
void WriteSilence(const std::string& path)
{
    // 16000 samples a second, 2 bytes each, for 0.1 s: 3200 bytes.
    const std::uint32_t dataBytes = 3200;
    std::string wav = "RIFF";
    // WAV numbers are little-endian. Shifting the bytes out lowest first gives that order on any
    // host.
    const auto u32 = [&wav](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    const auto u16 = [&wav](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xFF));
        wav.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size counts what follows it: 4 bytes "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36, plus 3200 of samples, so 3236.
    u32(36 + dataBytes);
    wav += "WAVEfmt ";
    // The fmt chunk: 16 bytes long, format 1 (PCM), 1 channel, 16000 samples a second, 32000 bytes
    // a second, 2 bytes a sample frame, 16 bits a sample.
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    wav += "data";
    u32(dataBytes);
    wav.append(dataBytes, '\0');
    // The file is closed when this object goes out of scope, so the data is written out before the
    // helper returns.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav.data(), static_cast<qint64>(wav.size()));
}

// Only names of the record folder play: a name with a path or ".." is
// refused before the engine is asked, also when it would reach a file.
TEST_F(SpeechTest, RecordingNamesWithAPathAreRefused)
{
    StartEngine(2, 0);
    CreateRoom();
    const std::string folder = SpeechRecordFolder();
    WriteSilence(folder + "inside.wav");
    QDir().mkpath(QString::fromStdString(folder + "sub"));
    WriteSilence(folder + "sub/nested.wav");
    // The nested and the outside file really exist, so a refusal of their names cannot come from a
    // missing file.
    WriteSilence(folder + "../outside.wav");
    const auto play = [&](const std::string& name) {
        // The name goes into the JSON as it is, so callers escape it themselves:
        // "sub\\\\nested.wav" in C++ is sub\\nested.wav in the JSON and sub\nested.wav once
        // parsed.
        const std::string request = "{\"wavfile\":\"" + name + "\",\"playmode\":1}";
        const std::size_t before = Texts("played ").size();
        EXPECT_EQ(com::S_OK,
                  Call([&] { return m_adapter.StarPlayAudioFile(CTextConvert(request.c_str()).GetWide()); }));
        Settle();
        const std::vector<std::string> played = Texts("played ");
        // Expects exactly one new answer for each request. None, or more than one, gives a text
        // that contains neither the success nor the failure message.
        return played.size() == before + 1 ? played.back() : std::string("(no answer)");
    };
    // The control case: the same kind of file plays under a plain name, so the refusals below are
    // due to the names.
    EXPECT_NE(std::string::npos, play("inside.wav").find("StartPlayAudioSuccess"));
    for (const std::string name :
         {"../outside.wav", "sub/nested.wav", "sub\\\\nested.wav", "..", "", "/etc/hosts"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::string::npos, play(name).find("StartPlayAudioFailed"));
    }
}

// Addresses: only http, https and file; a server that never answers holds
// no worker: the engine probes on its own thread within its I/O time-out
// and reports the failure as the end of the playback.
TEST_F(SpeechTest, AudioAddressesAreCheckedAndProbedOffTheCallWorker)
{
    // Has to be written before StartEngine. The short time-out also sets the scale for the 250 ms
    // check below.
    m_engineSettings = "{\"ioTimeoutMs\": 300}";
    WriteEngineSettings(m_engineSettings);
    StartEngine(2, 0);
    CreateRoom();
    for (const char16_t* address : {u"ftp://127.0.0.1/a.mp3", u"concat:/etc/hosts|/etc/hosts", u"/etc/hosts",
                                    u"subfile,,start,0,end,4,,:/etc/hosts", u"http://"}) {
        EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.StarPlayAudioUrl(address); }))
            << CTextConvert(address).GetUtf8();
    }
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.StarPlayAudioUrl(nullptr); }));

    // Listening, never accepting: the connection is made and no byte comes back.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0, so the system picks a free port; getsockname below reads back which
    // one.
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // Listening is enough for the system to complete a connection, even though accept is never
    // called.
    ASSERT_EQ(0, ::listen(silent, 4));
    ASSERT_EQ(0, ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a.mp3";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(com::S_OK,
              Call([&] { return m_adapter.StarPlayAudioUrl(CTextConvert(url.c_str()).GetWide()); }));
    // 250 ms is below the engine's 300 ms I/O time-out, so a call that sat out the time-out itself
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250))
        << "the call worker waited for the network";
    EXPECT_TRUE(Eventually(
        [&] {
            // The newest "played" text must carry code -1, the failed end of the playback. Earlier
            // texts may report the start.
            const std::vector<std::string> played = Texts("played ");
            return !played.empty() && played.back().rfind("-1 ", 0) == 0;
        },
        10000));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopPlayAudioUrl(); }));
    ::close(silent);
}

TEST_F(SpeechTest, AStopForAnotherRequestKeepsRecording)
{
    StartEngine(2, 0);
    CreateRoom();
    const std::u16string request = u"{\"book_id\":5,\"text\":\"abc\",\"timeout\":0}";
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.BeginSpeechGrading(request.c_str()); }));
    ASSERT_FALSE(Grading("Start Success").empty());
    // The text is the same but the book is 6 instead of 5, which is enough for the stop not to
    // match. It answers "Stop Error", and the state stays 2, recording.
    EXPECT_EQ(com::S_OK, Call([&] {
                  return m_adapter.EndSpeechGrading(
                      u"{\"reason\":0,\"info\":{\"book_id\":6,\"text\":\"abc\"}}");
              }));
    ASSERT_FALSE(Grading("Stop Error").empty());
    EXPECT_EQ(2, AsrEngine::GetInstance()->State());
    // Reason 2 cancels like 1: no result, ready again.
    EXPECT_EQ(com::S_OK, Call([&] {
                  // Nests the begin request itself as info, so that book and text match the
                  // running recording.
                  return m_adapter.EndSpeechGrading((u"{\"reason\":2,\"info\":" + request + u"}").c_str());
              }));
    EXPECT_TRUE(Eventually([] { return AsrEngine::GetInstance()->State() == 1; }));
    Settle();
    EXPECT_TRUE(Texts("grading ").size() >= 2u);
    // Looked at after Settle, so that a result still on its way would have arrived and be caught.
    for (const std::string& text : Texts("grading ")) {
        EXPECT_EQ(std::string::npos, text.find("speechresult"));
    }
}

TEST_F(SpeechTest, ARecordingFailureReportsTheStateBeforeIt)
{
    // The fault strikes during recording, after the start succeeded; that is why the old state
    // reported below is 2 and not 1.
    m_engineSettings = "{\"faults\": [{\"fault\": \"asrFail\", \"onCall\": \"AsrRecording\"}]}";
    WriteEngineSettings(m_engineSettings);
    StartEngine(2, 0);
    CreateRoom();
    EXPECT_EQ(com::S_OK,
              Call([&] { return m_adapter.BeginSpeechGrading(u"{\"book_id\":5,\"text\":\"abc\"}"); }));
    const std::string failed = Grading("Stop/Cancel Error");
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(0u, failed.rfind("7 ", 0));
    // Drops the one-digit code and the space after it.
    const Json::Value doc = Parsed(failed.substr(2));
    EXPECT_EQ("2", doc["state_old"].asString());
    EXPECT_EQ("9", doc["state_new"].asString());
}

// The service object records without a runtime: silence scores low, and
// engine 12 records AAC.
TEST(ServiceSpeechGradingTest, SilenceScoresLowInAnAacRecord)
{
    com::ComPtr<com::ComObject<CServiceSpeechGrading>> service = Make<CServiceSpeechGrading>();
    // Without a grader every operation still answers S_OK.
    std::vector<std::string> texts;
    std::mutex lock;
    // Grading texts arrive while the test polls, so the lock guards the list on both sides. texts
    // and lock are captured by reference, and Destroy at the end runs while both still exist.
    const auto collect = [&](int code, const char* text) {
        std::lock_guard<std::mutex> guard(lock);
        texts.push_back(std::to_string(code) + " " + text);
    };
    EXPECT_EQ(com::S_OK, service->Begin(u"{}", collect));
    EXPECT_FALSE(service->Begun());
    EXPECT_EQ(com::S_OK, service->End(u"{}"));
    EXPECT_EQ(com::S_OK, service->PlayWav(u"missing.aac"));
    EXPECT_EQ(com::S_OK, service->StopPlayWav());

    AVRT::IServiceSpeechGrading* face = service.Get();
    // 30003 and 9 come back in the record's name, and the last argument is the grading type.
    EXPECT_EQ(com::S_OK, face->Create(12, 30003, 9, 0, 1));
    CSpeechGrading* first = service->Grader();
    // Answers S_OK but changes nothing: the record checked below still carries user 30003 and is
    // AAC.
    EXPECT_EQ(com::S_OK, face->Create(8, 1, 1, 0, 1));
    EXPECT_EQ(first, service->Grader()); // the first grader stays
    EXPECT_EQ(com::S_OK, service->Begin(u"{\"book_id\":3,\"text\":\"x\",\"timeout\":1}", collect));
    EXPECT_TRUE(service->Begun());
    std::string result;
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& text : texts) {
            if (text.find("speechresult") != std::string::npos) {
                result = text;
            }
        }
        return !result.empty();
    }));
    const Json::Value doc = Parsed(result.substr(2));
    EXPECT_LE(std::stoi(doc["result"]["overall"].asString()), 10);
    // Type 1 goes out as 0, by the pair {1, 0} in the conversion table above.
    EXPECT_EQ("0", doc["result"]["type"].asString()); // grading type 1
    const std::string wavfile = doc["wavfile"].asString();
    EXPECT_NE(std::string::npos, wavfile.find("_U30003_C9_3.aac")) << wavfile;
    EXPECT_EQ("aac", ProbeFormat(SpeechRecordFolder() + wavfile));
    EXPECT_EQ(com::S_OK, face->Destroy());
    EXPECT_EQ(nullptr, service->Grader());
}

} // namespace
} // namespace avrt::test
