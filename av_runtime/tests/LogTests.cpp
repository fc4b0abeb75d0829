// The runtime's log file read back by a record reader of its own: stamps,
// order, the XOR key, long lines, trimming and its marker, the heartbeat.
#include "WaitUntil.h"
#include "base/FCall.h"
#include "base/LogBase.h"
#include "base/LogRecord.h"
#include "base/TextConvert.h"
#include "base/Thread.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace avrt;

namespace {

// Drives the log writer through the shared CLogBase object and checks the file it leaves. ReadFile
// and ReadRecords decode that file with code of their own, so an error shared by writer and reader
// cannot hide. Most tests call Stop before reading, which puts the queued lines into the file
// first. The trim tests prepare files with WriteRecords instead, and the size and heartbeat tests
// move a ManualClock and wake the writer.
struct Record
{
    std::uint32_t mark = 0;
    std::uint32_t type = 0;
    std::uint32_t key = 0;
    std::u16string text;
};

// Reads four bytes, lowest first: 01 02 00 00 gives 0x0201, or 513. The cast to unsigned char
// keeps bytes from 0x80 up from spreading their sign into the higher bits. The caller must make
// sure that four bytes are there.
std::uint32_t Word(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// A file that cannot be opened yields an empty string, which ReadRecords turns into no records, so
// polling may begin before the file exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Reads records independently of the writer: header words, then the payload
// restored word by word while more than 4 bytes remain.
std::vector<Record> ReadRecords(const std::string& bytes)
{
    std::vector<Record> out;
    std::size_t at = 0;
    // A header takes 32 bytes: the mark at 0, the type at 8, the key at 12 and the payload length
    // in bytes at 28.
    while (at + 32 <= bytes.size()) {
        Record record;
        record.mark = Word(bytes, at);
        record.type = Word(bytes, at + 8);
        record.key = Word(bytes, at + 12);
        const std::uint32_t length = Word(bytes, at + 28);
        // OR-ing the four remaining header words lets one comparison prove that all of them are
        // zero.
        EXPECT_EQ(0u,
                  Word(bytes, at + 4) | Word(bytes, at + 16) | Word(bytes, at + 20) | Word(bytes, at + 24));
        // Records before the broken one are still returned, so a test can go on to show what did
        // arrive.
        if (at + 32 + length > bytes.size()) {
            ADD_FAILURE() << "record cut short at " << at;
            break;
        }
        std::string payload = bytes.substr(at + 32, length);
        // The last one to four bytes are never scrambled. With 10 bytes the loop restores the
        // words at 0 and 4 and leaves bytes 8 and 9 alone; with 4 bytes it does not run.
        for (std::size_t w = 0; w + 4 < payload.size(); w += 4) {
            for (int i = 0; i < 4; ++i) {
                // The key is applied lowest byte first: 0x01020304 meets the payload as 04, 03,
                // 02, 01.
                payload[w + static_cast<std::size_t>(i)] ^= static_cast<char>(record.key >> (8 * i));
            }
        }
        // Joins byte pairs into UTF-16 units, low byte first.
        for (std::size_t c = 0; c + 1 < payload.size(); c += 2) {
            record.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(payload[c]) |
                                                        (static_cast<unsigned char>(payload[c + 1]) << 8)));
        }
        out.push_back(record);
        at += 32 + length;
    }
    // Fewer than 32 leftover bytes end the loop without a record and are reported here.
    EXPECT_EQ(at, bytes.size()) << "trailing bytes";
    return out;
}

std::string Utf8(const std::u16string& text)
{
    return Utf16ToUtf8(text.data(), text.size());
}

std::string TempFolder()
{
    const char* home = std::getenv("TAVLO_TEST_HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/avrt-log";
}

// Time stands still until a test moves it. The value is atomic because the test changes it while
// the writer thread may be reading it.
class ManualClock : public IClock
{
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    std::atomic<std::uint64_t> m_now{500};
};

// The writer is one object shared by the whole process, so each test has to leave it stopped and
// without the test's clock.
class LogWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name gives each test a folder of its own, and the unlink below drops the log
        // of an earlier run, whose records would upset the counts.
        m_path = TempFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                 "/sub/AVRTStrell8_P1_2.log";
        ::unlink(m_path.c_str());
    }
    void TearDown() override
    {
        // The stop comes first, so that the writer thread is done with the clock before it is
        // taken away.
        CLogBase::GetInstance().Stop();
        CLogBase::GetInstance().SetClock(nullptr);
    }
    // The temporary CTextConvert lives until the whole call has returned, so the converted path
    // stays valid throughout Start.
    HRESULT Start() { return CLogBase::GetInstance().Start(CTextConvert(m_path.c_str()).GetWide()); }

    std::string m_path;
    // The writer thread may read the clock until TearDown stops it.
    ManualClock m_clock;
};

TEST_F(LogWriterTest, LinesArriveStampedInOrderAsScrambledUtf16Records)
{
    ASSERT_EQ(com::S_OK, Start()) << "made the missing folders";
    EXPECT_EQ(com::S_FALSE, Start()) << "the running file stays";
    WriteAVRTLogW(u"%s %s[%d] %s", u"[INFO]", u"CAVRuntimeObject::InitRuntime", 42, u"Invoke Start");
    WriteAVRTLogA("%s narrow \xF0\x9F\x98\x80 %d", "caf\xC3\xA9", 7);
    // In a wide format %S takes narrow UTF-8 text and %s takes UTF-16.
    WriteAVRTLogW(u"wide %S and %s %c%%", "utf8 \xE4\xB8\xAD", u"\U0001F600", u'x');
    AVRT_LOG_ERROR("hr=%d", -1);
    CLogBase::GetInstance().Stop();
    WriteAVRTLogW(u"after the stop"); // dropped at the caller

    const std::vector<Record> records = ReadRecords(ReadFile(m_path));
    std::vector<std::string> lines;
    for (const Record& record : records) {
        EXPECT_EQ(kRecordMark, record.mark);
        EXPECT_EQ(kRecordLine, record.type);
        lines.push_back(Utf8(record.text));
    }
    ASSERT_EQ(4u, lines.size());
    // The stamp is 25 characters long, brackets included, which is why the checks below compare
    // from substr(25).
    const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])");
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        EXPECT_EQ("\r\n", line.substr(line.size() - 2));
    }
    EXPECT_EQ("[INFO] CAVRuntimeObject::InitRuntime[42] Invoke Start\r\n", lines[0].substr(25));
    EXPECT_EQ("caf\xC3\xA9 narrow \xF0\x9F\x98\x80 7\r\n", lines[1].substr(25));
    EXPECT_EQ("wide utf8 \xE4\xB8\xAD and \xF0\x9F\x98\x80 x%\r\n", lines[2].substr(25));
    // The source line number after the bracket changes with every edit, so the text before it and
    // the text after it are looked up separately.
    EXPECT_NE(std::string::npos,
              lines[3].find(
                  "[ERROR] LogWriterTest_LinesArriveStampedInOrderAsScrambledUtf16Records_Test::TestBody["));
    EXPECT_NE(std::string::npos, lines[3].find("] hr=-1\r\n"));

    // A worker's full thread name reaches the log when it starts, and a stop
    // that gives up on its thread says so.
    ASSERT_EQ(com::S_OK, Start());
    {
        CFCallWorker worker;
        ASSERT_EQ(0, worker.Start("AVRTFrameWorkThread-1", nullptr));
        ManualEvent release;
        // Keeps the worker thread busy until the event is set, which forces the stop below to run
        // into its time limit.
        struct Hold : FCall
        {
            explicit Hold(ManualEvent& event) : m_event(event) {}
            long Invoke() override
            {
                m_event.Wait();
                return 0;
            }
            ManualEvent& m_event;
        };
        ASSERT_NE(0, worker.PostFCall(new Hold(release), nullptr));
        worker.SetStopTimeoutMs(500);
        EXPECT_EQ(com::WAIT_TIMEOUT_RESULT, worker.Stop());
        // Set only after Stop has given up; any earlier and the thread could end in time, leaving
        // no timeout to log.
        release.Set();
    }
    CLogBase::GetInstance().Stop();
    // Starting again appends to the same file: four lines from the first run plus two from this
    // one.
    const std::vector<Record> more = ReadRecords(ReadFile(m_path));
    ASSERT_EQ(6u, more.size());
    // Linux keeps only 15 characters of a thread's name, so the log is where the long form can be
    // found.
    EXPECT_NE(std::string::npos,
              Utf8(more[4].text).find("thread avrt_base_tests_CFCallWorker_AVRTFrameWorkThread-1 started"));
    EXPECT_NE(std::string::npos, Utf8(more[5].text).find("[ERROR] CBaseThread::Stop["));
    EXPECT_NE(std::string::npos, Utf8(more[5].text).find("AVRTFrameWorkThread-1 did not stop within 500 ms"));
}

// The runtime and the helper programs that write through it mask secret
// values at the writer, wide and narrow lines alike, a value cut off with
// its line too; the lines stay.
TEST_F(LogWriterTest, SecretValuesAreMaskedInTheFile)
{
    ASSERT_EQ(com::S_OK, Start());
    WriteAVRTLogW(u"join %s", u"https://m/join?uid=3&token=wide-secret&room=9");
    AVRT_LOG_INFO("engine reply {\"chatToken\":\"narrow-secret\",\"code\":0}");
    // The quote is never closed and the value is longer than a record may be. Masking first
    // shrinks the line to a few characters, so its CR LF survives; cutting first would have
    // removed it.
    const std::string cut = "{\"ssoToken\":\"" + std::string(6000, 'c');
    WriteAVRTLogA("%s", cut.c_str());
    CLogBase::GetInstance().Stop();
    const std::vector<Record> records = ReadRecords(ReadFile(m_path));
    ASSERT_EQ(3u, records.size());
    // Only the token's value is replaced. The mask ends at the ampersand, so the parameters on
    // both sides stay readable.
    EXPECT_EQ("join https://m/join?uid=3&token=***&room=9\r\n", Utf8(records[0].text).substr(25));
    EXPECT_NE(std::string::npos,
              Utf8(records[1].text).find("] engine reply {\"chatToken\":\"***\",\"code\":0}\r\n"));
    EXPECT_EQ("{\"ssoToken\":\"***\r\n", Utf8(records[2].text).substr(25)) << "masked before the cut";
}

TEST(LogLine, StampUsesAllYearDigitsAndLongTextsAreCut)
{
    // 2026-03-05 07:08:09.004 UTC, on a local clock 3 hours ahead (this
    // test's own zone).
    const auto time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1772694489004));
    const char* zone = std::getenv("TZ");
    // A copy is needed, since the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = zone != nullptr ? zone : "";
    ::setenv("TZ", "UTC-3", 1);
    ::tzset();
    // POSIX zone strings count hours west of UTC, so "UTC-3" is three hours ahead. The line is
    // formed while that zone is set, and the old zone is back before the first check can fail.
    std::string line = logline::FormLine(kRecordLineForm, logline::LineFields({}, "text", {}, time));
    // A variable that was unset is unset again, because an empty TZ is not the same as none.
    if (zone != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    logline::MakeReady(line);
    EXPECT_EQ(u"[2026-03-05 10:08:09.004]text\r\n", RecordText(line));
    // The cut: the line end goes with the tail, and a character is never halved.
    const std::u16string cut = RecordText(std::string(6000, 'a') + "\n");
    // A record's text holds at most 4999 UTF-16 units.
    EXPECT_EQ(4999u, cut.size());
    EXPECT_EQ(u'a', cut.back()) << "the closing CR LF went with the tail";
    // The emoji needs two units. After 4998 letters only one is left, so the whole character goes
    // and the text ends at 4998.
    const std::u16string notHalved = RecordText(std::string(4998, 'a') + "\xF0\x9F\x98\x80\n");
    EXPECT_EQ(4998u, notHalved.size());
    EXPECT_EQ(u'a', notHalved.back());
    // Return type, namespace, parameters and const are stripped, leaving the class and the method.
    EXPECT_EQ("Class::Method", detail::MethodName("long ns::Class::Method(int) const"));
}

TEST_F(LogWriterTest, AnOverLongLineIsCutBeforeItIsWritten)
{
    ASSERT_EQ(com::S_OK, Start());
    const std::string longText(7000, 'z');
    WriteAVRTLogA("%s", longText.c_str());
    WriteAVRTLogW(u"%S", longText.c_str());
    CLogBase::GetInstance().Stop();
    const std::vector<Record> records = ReadRecords(ReadFile(m_path));
    ASSERT_EQ(2u, records.size());
    // The stamp counts towards the limit: 25 units of stamp leave room for 4974 letters.
    EXPECT_EQ(4999u, records[0].text.size());
    EXPECT_EQ(4999u, records[1].text.size());
}

// Pads with dots to an exact length, so that record sizes can be worked out while the number at
// the front still tells the records apart.
std::u16string Numbered(int index, std::size_t chars)
{
    std::u16string text = CTextConvert(("line " + std::to_string(index) + " ").c_str()).GetWide();
    text.resize(chars, u'.');
    return text;
}

// Writes at the descriptor's current position, so callers move it to the end first when they mean
// to append. Each record gets a different key, and the length is passed in bytes, two per unit.
void WriteRecords(int fd, int from, int count, std::size_t chars)
{
    for (int i = from; i < from + count; ++i) {
        const std::u16string text = Numbered(i, chars);
        const std::vector<unsigned char> record =
            BuildLogRecord(kRecordLine, 0x5A5A0000u + static_cast<std::uint32_t>(i), text.data(),
                           static_cast<std::uint32_t>(text.size() * 2));
        ASSERT_EQ(static_cast<ssize_t>(record.size()), ::write(fd, record.data(), record.size()));
    }
}

TEST_F(LogWriterTest, AFileOfTenMebibytesIsTrimmedToItsTailBeforeTheFirstLine)
{
    ASSERT_EQ(1, EnsureFolder(CTextConvert(m_path.c_str()).GetWide(), true));
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    constexpr std::size_t kChars = 2032; // 4064 bytes + 32 = 4 KiB per record
    constexpr int kRecords = 2600;       // a little over 10 MiB
    WriteRecords(fd, 0, kRecords, kChars);
    ::close(fd);

    ASSERT_EQ(com::S_OK, Start());
    WriteAVRTLogW(u"first after the trim");
    CLogBase::GetInstance().Stop();

    const std::vector<Record> records = ReadRecords(ReadFile(m_path));
    // The checks below index records 40 and 41 directly, so a shorter file has to stop the test
    // here.
    ASSERT_GT(records.size(), 42u);
    // A trim keeps the first 40 records as the head, and its marker follows at index 40.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(Numbered(i, kChars), records[static_cast<std::size_t>(i)].text) << "head record " << i;
    }
    EXPECT_EQ(kRecordMarker, records[40].type);
    EXPECT_EQ(TrimMarkerText(1), records[40].text);
    // The tail: the last whole records that fit 2 MiB, in order, then the new lines.
    const int tailRecords = (2 * 1024 * 1024) / 4096;
    // 2 MiB holds 512 records of 4096 bytes, so the tail begins with number 2600 - 512 = 2088.
    EXPECT_EQ(Numbered(kRecords - tailRecords, kChars), records[41].text);
    // Index 41 + 512 - 1 = 552 holds number 2599, the last record that was there before the start.
    const std::size_t lastOld = 41 + static_cast<std::size_t>(tailRecords) - 1;
    EXPECT_EQ(Numbered(kRecords - 1, kChars), records[lastOld].text);
    EXPECT_NE(std::string::npos, Utf8(records.back().text).find("first after the trim"));
}

TEST(LogTrim, CountsEarlierMarkersAndStopsDroppingAtARecordWithoutTheMark)
{
    const std::string path = TempFolder() + "/trim.log";
    EnsureFolder(CTextConvert(path.c_str()).GetWide(), true);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    WriteRecords(fd, 0, 60, 100); // 232 bytes each
    logline::InPlace file(fd);
    // Room for five records of 232 bytes: numbers 55 to 59 stay and 40 to 54 are dropped.
    ASSERT_TRUE(TrimLog(file, 232 * 5, 1));
    auto records = ReadRecords(ReadFile(path));
    ASSERT_EQ(46u, records.size()) << "40 head, the marker, 5 tail records";
    EXPECT_EQ(TrimMarkerText(1), records[40].text);
    EXPECT_EQ(Numbered(55, 100), records[41].text);

    // A second trim keeps the first marker and numbers its own 2.
    ::lseek(fd, 0, SEEK_END);
    WriteRecords(fd, 100, 10, 100);
    // The file now holds 56 records. The head and the first marker stay, the new marker follows,
    // and the last three records are 107 to 109, which makes 40 + 2 + 3 = 45.
    ASSERT_TRUE(TrimLog(file, 232 * 3, 2));
    records = ReadRecords(ReadFile(path));
    ASSERT_EQ(45u, records.size());
    EXPECT_EQ(TrimMarkerText(1), records[40].text);
    EXPECT_EQ(TrimMarkerText(2), records[41].text);
    EXPECT_EQ(Numbered(107, 100), records[42].text);

    // A record without the mark ends the dropping: the tail starts there,
    // whatever its size.
    ASSERT_EQ(0, ::ftruncate(fd, 0));
    ::lseek(fd, 0, SEEK_SET);
    WriteRecords(fd, 0, 45, 100);
    // Twelve bytes are the six letters of the text.
    std::vector<unsigned char> broken = BuildLogRecord(kRecordLine, 9, u"broken", 12);
    broken[1] = 0; // the mark's second byte
    ASSERT_EQ(static_cast<ssize_t>(broken.size()), ::write(fd, broken.data(), broken.size()));
    WriteRecords(fd, 45, 20, 100);
    // The limit would leave room for one record only. Dropping starts behind the 40 head records,
    // takes 40 to 44 and halts at the unmarked one, so that record and the 20 after it all stay.
    ASSERT_TRUE(TrimLog(file, 232, 3));
    const std::string bytes = ReadFile(path);
    // The head takes 40 * 232 bytes; the marker adds its 32-byte header and two bytes per unit of
    // text.
    const std::size_t markerEnd = 40 * 232 + 32 + TrimMarkerText(1).size() * 2;
    EXPECT_EQ(0xFFFE0000u, Word(bytes, markerEnd)) << "the unmarked record begins the kept tail";
    EXPECT_EQ(markerEnd + broken.size() + 20 * 232, bytes.size());

    logline::InPlace closed(-1);
    // A descriptor that is not open and a negative tail size are both refused.
    EXPECT_FALSE(TrimLog(closed, 10, 0));
    EXPECT_FALSE(TrimLog(file, -1, 0));
    ::close(fd);
}

TEST(LogRecordFormat, ShortPayloadsAndTheLastBytesStayPlain)
{
    struct Case
    {
        std::uint32_t bytes;
        // Equals (bytes - 1) / 4 rounded down: 4 bytes give 0, 6 give 1 and 10 give 2.
        std::uint32_t scrambledWords;
    };
    const Case cases[] = {{2, 0}, {4, 0}, {6, 1}, {8, 1}, {10, 2}};
    const char16_t text[] = u"abcde";
    for (const Case& c : cases) {
        const auto record = BuildLogRecord(kRecordLine, 0x01020304u, text, c.bytes);
        ASSERT_EQ(32u + c.bytes, record.size());
        const auto* raw = reinterpret_cast<const unsigned char*>(text);
        for (std::uint32_t i = 0; i < c.bytes; ++i) {
            // For 10 bytes, bytes 0 to 7 belong to words 0 and 1 and are scrambled, while 8 and 9
            // must match the source.
            const bool scrambled = i / 4 < c.scrambledWords;
            const unsigned char key = static_cast<unsigned char>(0x01020304u >> (8 * (i % 4)));
            EXPECT_EQ(scrambled ? raw[i] ^ key : raw[i], record[32 + i]) << c.bytes << " byte " << i;
        }
    }
}

TEST_F(LogWriterTest, TheSizeCheckTrimsAFileThatGrewPastTenMebibytes)
{
    ManualClock& clock = m_clock;
    // Set before Start, so that the writer runs on the test's clock from the beginning.
    CLogBase::GetInstance().SetClock(&clock);
    ASSERT_EQ(com::S_OK, Start());
    const std::string text(4000, 'g');
    for (int i = 0; i < 2700; ++i) { // about 10.3 MiB of records
        WriteAVRTLogA("%d %s", i, text.c_str());
    }
    // A file that does not exist yet counts as -1, so the wait for it to grow simply goes on.
    const auto size = [&] {
        struct stat info
        {
        };
        return ::stat(m_path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1LL;
    };
    // Lines are written by another thread, so the test waits for the size on disk. The clock
    // stands still meanwhile, which keeps the size check from coming due early.
    ASSERT_TRUE(WaitUntil([&] { return size() >= 10 * 1024 * 1024; }, 20000));
    // Moving the clock makes the size check due, and WakeUp has the writer look at it at once.
    clock.m_now += 2000;
    CLogBase::GetInstance().WakeUp();
    // The 2 MiB tail and the 40 head records together stay below this bound.
    ASSERT_TRUE(WaitUntil([&] { return size() < 3 * 1024 * 1024; }, 20000));
    CLogBase::GetInstance().Stop();
    const std::vector<Record> records = ReadRecords(ReadFile(m_path));
    ASSERT_GT(records.size(), 41u);
    EXPECT_EQ(TrimMarkerText(1), records[40].text);
    EXPECT_NE(std::string::npos, Utf8(records.back().text).find("2699 ggg"));
}

TEST_F(LogWriterTest, HeartbeatAfterNinetySecondsOfSilence)
{
    ManualClock& clock = m_clock;
    CLogBase::GetInstance().SetClock(&clock);
    ASSERT_EQ(com::S_OK, Start());
    WriteAVRTLogW(u"busy");
    auto lines = [&] {
        std::vector<std::string> out;
        for (const Record& record : ReadRecords(ReadFile(m_path))) {
            out.push_back(Utf8(record.text));
        }
        return out;
    };
    // The line has to be in the file before the clock moves, so that the silence is counted from
    // 500.
    ASSERT_TRUE(WaitUntil([&] { return lines().size() == 1; }));
    // 90600 is 100 ms past the 90 seconds that began at 500.
    clock.m_now = 500 + 90000 + 100;
    CLogBase::GetInstance().WakeUp();
    ASSERT_TRUE(WaitUntil([&] { return lines().size() == 2; }));
    // The bracket closes the stamp, so the heartbeat text follows it directly, with no level or
    // method name between.
    EXPECT_NE(std::string::npos, lines()[1].find("]LogBase::Heartbeat\r\n"));
}

} // namespace
