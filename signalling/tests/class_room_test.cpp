// The enter road end to end: two library clients (this process and a second
// one started from this test program) sign in to the back-end stand-in and
// meet in one class: the engine request, entering, members, enter notices,
// the engine list, user-defined data with the sender's uid, leaving; then
// kick-off and class close on command, a refused enter, and the bot member.
#include "imora/BusinessManagers.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassManagers.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/IClassMgr.h"
#include "imora/TransactSvc.h"
#include "str/ImoraStr.h"
#include "task/ServiceTasks.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The uids and class ids repeat the literals in the seed that SetUp writes, and signIn builds its
// token from the uid, so a change here needs the same change there.
constexpr uint64_t kTeacher = 10001;
constexpr uint64_t kStudent = 20001;
constexpr uint64_t kOutsider = 20002;
constexpr uint64_t kBot = 30001;
constexpr int64_t kClass = 900001;
// The seed gives this class the teacher and a bot; the student is a member of kClass alone, and
// the outsider of neither.
constexpr int64_t kBotClass = 900002;

std::string Utf8(const std::wstring& text)
{
    std::string out;
    ImoraStr::WideToUtf8(text, out);
    return out;
}

// The first line at or after from that starts with prefix.
bool Find(const std::vector<std::string>& lines, size_t from, const std::string& prefix, size_t& found)
{
    // With from at or past the end the loop doesn't run and found stays untouched. A trailing
    // space in the prefix matters: "enter " matches "enter 0 900001" but not "enter-notify
    // 900001", while "data 4" would match a key of 42 as well.
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].compare(0, prefix.size(), prefix) == 0) {
            found = i;
            return true;
        }
    }
    return false;
}

// A library client: signs in, drives the class manager and keeps every
// class event as one text line. With echo set, each line also goes to
// stdout for the process that started this one.
class RoomClient : public IClassSink, public IConnectSink
{
public:
    // Both managers come from static calls and the destructor uninitialises the service behind
    // them, so a process holds one client at a time. That is why the second participant in the
    // tests is a separate process.
    explicit RoomClient(uint16_t signallingPort, bool echo = false) : echo_(echo)
    {
        // These settings belong to the whole process, so they are made before the managers are
        // registered and fetched, and the destructor takes them away again.
        setenv("TAVLO_SVC_LBS_FALLBACKS", "", 1);
        setenv("TAVLO_SVC_LBS_PORTS", std::to_string(signallingPort).c_str(), 1);
        imora::RegisterBusinessManagers();
        imora::RegisterClassManagers();
        connect_ = CTransactSvc::GetConnectMgr();
        cls_ = CTransactSvc::GetClassMgr();
        // If either manager is null no sink is added and signIn returns false. The other methods
        // don't check, so a test must assert signIn before it calls them.
        if (connect_ != nullptr && cls_ != nullptr) {
            connect_->AddSink(this);
            cls_->AddSink(this);
            connect_->SetLbsHostName(nullptr, L"127.0.0.1");
            connect_->SetClientVersion(L"1.0.0");
        }
    }
    ~RoomClient() override
    {
        // The back end, and with it the port, is new for every fixture test, so the client's
        // process-wide set-up is undone here before another test builds its own client.
        CTransactSvc::Uninit();
        unsetenv("TAVLO_SVC_LBS_FALLBACKS");
        unsetenv("TAVLO_SVC_LBS_PORTS");
    }

    IClassMgr* cls() const { return cls_; }

    // Succeeds only when Login returned 0 and the reply then arrived as "login 0". A refusal is
    // noted with another number, which doesn't match, so the wait runs to its end and gives false.
    bool signIn(uint64_t uid)
    {
        if (connect_ == nullptr || cls_ == nullptr) {
            return false;
        }
        CLoginInfo info;
        info.account = std::to_wstring(uid);
        info.text1 = L"token-" + std::to_wstring(uid); // as the test's seed gives it
        info.onlineState = 255;
        int result = -1;
        // Login is called again for as long as it answers kNoReactor. Any other value, a failure
        // included, ends the wait and is judged on the next line.
        testsupport::WaitFor([&]() { return (result = connect_->Login(&info)) != TReactorTask::kNoReactor; });
        return result == 0 && waitLine("login 0", 10000);
    }

    // The road of a room's sink: engine request, enter, enter complete.
    bool enter(int64_t classId, const std::wstring& nick)
    {
        RequestAVSDK_C2S avsdk;
        avsdk.classId = classId;
        cls_->RequestAVSDK(&avsdk);
        if (!waitLine("avsdk " + std::to_string(classId))) {
            return false;
        }
        ClassEnter3_C2S request;
        request.classId = classId;
        request.roleGroup = 1;
        request.nickName = nick;
        request.avsdkTypes = {12, 8};
        request.userData = L"{\"version\":\"1.0.0\"}";
        // A return of 1 means just that the request was taken on; whether the class let the client
        // in comes later, as the result in the "enter" line.
        if (cls_->EnterClass3(&request) != 1 || !waitLine("enter 0 " + std::to_string(classId))) {
            return false;
        }
        ClassEnterComplete complete;
        // The ids come from the reply, not the request. They are filled in by now because
        // OnEnterClass stores the reply before it notes the line awaited above.
        complete.firstId = static_cast<uint64_t>(entered.firstId);
        complete.classId = static_cast<uint64_t>(entered.classId);
        complete.thirdId = static_cast<uint64_t>(entered.thirdId);
        cls_->EnterClassComplete(&complete);
        return waitLine("engines " + std::to_string(classId));
    }

    void sendData(int64_t classId, uint8_t key, const std::wstring& value)
    {
        // No uid is set here; the receivers find the sender's uid in the notice.
        ClassUserDefineData_C2S data;
        data.classId = classId;
        data.key = key;
        data.value = value;
        cls_->SendUserDefineData(&data);
    }

    void leave(int64_t classId)
    {
        // All three ids are the plain class id, not the ones from entered, so this also works for
        // a client that was never let in, as the outsider test needs.
        ClassLeave_C2S request;
        request.firstId = static_cast<uint64_t>(classId);
        request.classId = static_cast<uint64_t>(classId);
        request.thirdId = static_cast<uint64_t>(classId);
        cls_->LeaveClass(&request);
    }

    // Waits for a line starting with prefix among those not yet taken, and
    // takes it (and every line before it).
    bool waitLine(const std::string& prefix, int timeoutMs = 5000, std::string* line = nullptr)
    {
        size_t found = 0;
        // The check may run more than once: it only looks.
        const bool ok = testsupport::WaitFor(
            [&]() {
                std::lock_guard<std::mutex> guard(lock_);
                return Find(lines_, next_, prefix, found);
            },
            timeoutMs);
        if (ok) {
            // The lock was released since the check, but lines_ only ever grows at its end, so
            // found still names the same line.
            std::lock_guard<std::mutex> guard(lock_);
            if (line != nullptr) {
                *line = lines_[found];
            }
            next_ = found + 1;
        }
        return ok;
    }
    std::vector<std::string> untaken()
    {
        // Returns a copy made under the lock, so the caller can look at it while new events are
        // being noted.
        std::lock_guard<std::mutex> guard(lock_);
        return std::vector<std::string>(lines_.begin() + static_cast<long>(next_), lines_.end());
    }

    // The last enter reply, a refusal included. It is read without the lock, so read it only after
    // waitLine has returned the matching "enter" line.
    ClassEnter_S2C entered;

    // IConnectSink
    void OnLogin(const CLoginInfoEx* info) override
    {
        note("login " + std::to_string(info->loginReply.result));
    }

    // IClassSink
    int OnRequestAVSDKResponse(const RequestAVSDK_S2C* r) override
    {
        note("avsdk " + std::to_string(r->classId) + " " + std::to_string(r->avsdkType));
        return 0;
    }
    int OnEnterClass(const ClassEnter_S2C* r) override
    {
        // Stored before the note below: once the line can be seen, the reply must already be
        // there.
        entered = *r;
        std::string members;
        // Gives uid:order:details joined by commas, as in "10001:1:info,20001:2:info". The last
        // part is "info" if the member's info text contains "user2" and "-" if not. An empty list
        // leaves the line ending in a space.
        for (const ClassEnterMember& m : r->memberList2) {
            members += (members.empty() ? "" : ",") + std::to_string(m.uid) + ":" +
                       std::to_string(m.orderNo) + ":" +
                       (m.info.find(L"user2") != std::wstring::npos ? "info" : "-");
        }
        note("enter " + std::to_string(r->result) + " " + std::to_string(r->classId) + " " + members);
        return 0;
    }
    int OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New* r) override
    {
        std::string list;
        // to_string turns the int8_t into an int and writes digits, "12,8"; streaming the value
        // itself would write it as a character.
        for (int8_t t : r->vec_sdk_) {
            list += (list.empty() ? "" : ",") + std::to_string(t);
        }
        note("engines " + std::to_string(r->cid_) + " " + list);
        return 0;
    }
    int OnEnterClassNotify(const ClassEnterNotify* r) override
    {
        note("enter-notify " + std::to_string(r->classId) + " " + std::to_string(r->uid) + " " +
             Utf8(r->name) + " " + std::to_string(r->orderNo));
        return 0;
    }
    int OnLeaveClassRsp(const ClassLeave_S2C* r) override
    {
        note("leave-reply " + std::to_string(r->classId));
        return 0;
    }
    int OnLeaveClassNotify(const ClassLeaveNotify* r) override
    {
        note("leave-notify " + std::to_string(r->classId) + " " + std::to_string(r->uid));
        return 0;
    }
    int OnCloseClassNotify(const ClassClose* r) override
    {
        note("closed " + std::to_string(r->classId) + " " + std::to_string(r->value));
        return 0;
    }
    int OnKickOffNotify(const ClassKickOffNotify_S2C* r) override
    {
        note("kicked " + std::to_string(r->classId) + " " + std::to_string(r->m_uReason) + " " +
             Utf8(r->message));
        return 0;
    }
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* r) override
    {
        note("data " + std::to_string(r->classId) + " " + std::to_string(r->uid) + " " +
             std::to_string(r->key) + " " + Utf8(r->value));
        return 0;
    }

private:
    void note(const std::string& line)
    {
        // The mark lets Peer tell these lines from the test framework's own output on the same
        // stdout. endl flushes, because output to a pipe would otherwise sit in the buffer while
        // the other process waits for it.
        if (echo_) {
            std::cout << "peer: " << line << std::endl;
        }
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
    }

    bool echo_ = false;
    IConnectMgr* connect_ = nullptr;
    IClassMgr* cls_ = nullptr;
    // Guards lines_ and next_.
    std::mutex lock_;
    std::vector<std::string> lines_;
    // Index of the first line not yet taken; equal to the size of lines_ when there is none.
    size_t next_ = 0;
};

// The second client: this test program again, running only the peer case
// below and driven by lines on its stdin.
class Peer
{
public:
    // True means that the process is running, not that it has signed in; wait for its lines to
    // learn that.
    bool start(uint16_t signallingPort, uint64_t uid, int64_t classId)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVLO_ROOM_PEER_PORT", QString::number(signallingPort));
        env.insert("TAVLO_ROOM_PEER_UID", QString::number(uid));
        env.insert("TAVLO_ROOM_PEER_CLASS", QString::number(classId));
        process_.setProcessEnvironment(env);
        // Keeps the child's stderr out of the stdout that waitLine parses, and available for
        // stderrText.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // The filter must stay equal to the suite and test name of the peer case at the end.
        // Without it the child would run the room tests too and start children of its own.
        process_.start(QCoreApplication::applicationFilePath(),
                       {"--gtest_filter=ClassRoomPeer.SecondClient"});
        return process_.waitForStarted(testsupport::Patience(5000));
    }
    ~Peer()
    {
        // Asks first, so that the child can leave its loop and tear its client down, and kills it
        // only if it hasn't ended within the wait.
        if (process_.state() != QProcess::NotRunning) {
            command("quit");
            if (!testsupport::Ended(process_, 5000)) {
                process_.kill();
                testsupport::Ended(process_, 2000);
            }
        }
    }
    // The newline is what the child splits its input on; without it the command would stay in the
    // child's buffer.
    void command(const std::string& line) { process_.write((line + "\n").c_str()); }

    bool waitLine(const std::string& prefix, int timeoutMs = 10000, std::string* line = nullptr)
    {
        size_t found = 0;
        const bool ok = testsupport::WaitFor(
            [&]() {
                // canReadLine is true for a complete line only, so half a line waits for the next
                // check. trimmed removes the newline but also trailing spaces, so a refused "enter
                // 1 900001 " would arrive here without its last space.
                while (process_.canReadLine()) {
                    const std::string text = process_.readLine().trimmed().toStdString();
                    // The mark is 6 characters long, the same 6 cut off below. Lines without it
                    // come from the test framework and are dropped.
                    if (text.compare(0, 6, "peer: ") == 0) {
                        lines_.push_back(text.substr(6));
                    }
                }
                return Find(lines_, next_, prefix, found);
            },
            timeoutMs);
        if (ok) {
            if (line != nullptr) {
                *line = lines_[found];
            }
            next_ = found + 1;
        }
        return ok;
    }
    // Reading empties the channel, so a second call returns only what came after the first.
    std::string stderrText() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

class ClassRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString dir = testsupport::TempHome() + "/backend-rooms";
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile seed(dir + "/seed.json");
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        // Opening for writing alone truncates the file, so every test starts from this same seed.
        // The expectations below rest on it: the engine list gives "avsdk 900001 12" and "engines
        // 900001 12,8", and the bot's fields give its uid, name, key and value.
        seed.write(R"({
  "accounts": [
    {"name": "teacher", "password": "t", "uid": 10001, "role": 1, "token": "token-10001"},
    {"name": "student", "password": "s", "uid": 20001, "role": 0, "token": "token-20001"},
    {"name": "outsider", "password": "o", "uid": 20002, "role": 0, "token": "token-20002"}
  ],
  "courses": [
    {"classId": 900001, "members": [10001, 20001], "avsdkList": [12, 8]},
    {"classId": 900002, "members": [10001],
     "bot": {"uid": 30001, "name": "robot", "joinAfterMs": 50, "dataIntervalMs": 100, "key": 41, "value": "hello"}}
  ]
})");
        // Closing flushes the text to disk, which must happen before the back end starts and reads
        // it.
        seed.close();
        testsupport::BackendProcess::Options options;
        options.dataDir = dir;
        options.keysFile = QStringLiteral(IMORA_DEFAULT_KEYS);
        ASSERT_TRUE(backend_.Start(options)) << backend_.Error().toStdString();
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << backend_.StdErr().toStdString();
        }
    }

    testsupport::BackendProcess backend_;
};

TEST_F(ClassRoomTest, TwoClientsMeetTalkAndLeave)
{
    RoomClient teacher(backend_.SignallingPort());
    ASSERT_TRUE(teacher.signIn(kTeacher));
    ASSERT_TRUE(teacher.enter(kClass, L"老师"));
    // Nobody else has entered yet, so the teacher is the one member in its own reply.
    EXPECT_EQ(teacher.entered.memberList2.size(), 1u);
    EXPECT_EQ(teacher.entered.classId, kClass);

    // Declared after teacher and so destroyed before it, while the back end in the fixture is
    // still running.
    Peer student;
    ASSERT_TRUE(student.start(backend_.SignallingPort(), kStudent, kClass));
    std::string line;
    ASSERT_TRUE(student.waitLine("avsdk ", 10000, &line)) << student.stderrText();
    EXPECT_EQ(line, "avsdk 900001 12");
    ASSERT_TRUE(student.waitLine("enter ", 10000, &line));
    // Both members, in order of entry, with order numbers and details.
    EXPECT_EQ(line, "enter 0 900001 10001:1:info,20001:2:info");
    ASSERT_TRUE(student.waitLine("engines ", 5000, &line));
    EXPECT_EQ(line, "engines 900001 12,8");
    ASSERT_TRUE(teacher.waitLine("enter-notify ", 5000, &line));
    EXPECT_EQ(line, "enter-notify 900001 20001 学生 2");

    // User data carries the sender's uid; data for a class the sender is not
    // in is refused and reaches nobody.
    teacher.sendData(kBotClass, 41, L"wrong class");
    // Sent after the wrong-class data: had that been passed on first, the student's first data
    // line would be the other text and the comparison below would fail.
    teacher.sendData(kClass, 153, L"指令");
    ASSERT_TRUE(student.waitLine("data ", 5000, &line));
    EXPECT_EQ(line, "data 900001 10001 153 指令");
    // (Of the types a student may send: 41 is the teacher's.)
    student.command("data 42 video");
    ASSERT_TRUE(teacher.waitLine("data ", 5000, &line));
    EXPECT_EQ(line, "data 900001 20001 42 video");

    student.command("leave");
    ASSERT_TRUE(student.waitLine("leave-reply ", 5000, &line));
    EXPECT_EQ(line, "leave-reply 900001");
    ASSERT_TRUE(teacher.waitLine("leave-notify ", 5000, &line));
    EXPECT_EQ(line, "leave-notify 900001 20001");
    // Nothing else reached the teacher (its own data never comes back).
    EXPECT_TRUE(teacher.untaken().empty()) << teacher.untaken().front();
}

TEST_F(ClassRoomTest, KickOffAndCloseOnCommand)
{
    RoomClient teacher(backend_.SignallingPort());
    ASSERT_TRUE(teacher.signIn(kTeacher));
    ASSERT_TRUE(teacher.enter(kClass, L"老师"));

    const QByteArray kick = R"({"classId": 900001, "uid": 10001, "reason": 3, "message": "请离开"})";
    // The back end answers 200 while the teacher is in the class; the same body sent again below
    // gets 404 because the first one took the teacher out.
    EXPECT_EQ(backend_.Post("/_backend/class/kickoff", kick), 200);
    std::string line;
    ASSERT_TRUE(teacher.waitLine("kicked ", 5000, &line));
    EXPECT_EQ(line, "kicked 900001 3 请离开");
    // Kicked out: no longer in the class.
    EXPECT_EQ(backend_.Post("/_backend/class/kickoff", kick), 404);
    // A body without a uid is answered 400, and a class that the seed doesn't have 404.
    EXPECT_EQ(backend_.Post("/_backend/class/kickoff", R"({"classId": 900001})"), 400);
    EXPECT_EQ(backend_.Post("/_backend/class/close", R"({"classId": 12345})"), 404);

    // Entering again on the same client can't be satisfied by the lines of the first time, since
    // those are already taken; all three events must come anew.
    ASSERT_TRUE(teacher.enter(kClass, L"老师"));
    EXPECT_EQ(backend_.Post("/_backend/class/close", R"({"classId": 900001, "value": 7})"), 200);
    ASSERT_TRUE(teacher.waitLine("closed ", 5000, &line));
    EXPECT_EQ(line, "closed 900001 7");
}

TEST_F(ClassRoomTest, AnOutsiderIsRefused)
{
    RoomClient outsider(backend_.SignallingPort());
    ASSERT_TRUE(outsider.signIn(kOutsider));
    ClassEnter3_C2S request;
    request.classId = kClass;
    // Calls the manager directly because enter() demands result 0 and would report the expected
    // refusal as a plain false.
    ASSERT_EQ(outsider.cls()->EnterClass3(&request), 1);
    std::string line;
    ASSERT_TRUE(outsider.waitLine("enter ", 5000, &line));
    // Result 1 and an empty member list, hence the space at the end.
    EXPECT_EQ(line, "enter 1 900001 ");
    // Not in the class: its user data reaches nobody, its leave is answered.
    outsider.sendData(kClass, 41, L"x");
    // The reply to this leave marks the point at which anything caused by the data sent before it
    // should have shown up, so the list of untaken lines is checked after it.
    outsider.leave(kClass);
    ASSERT_TRUE(outsider.waitLine("leave-reply ", 5000, &line));
    EXPECT_TRUE(outsider.untaken().empty());
}

TEST_F(ClassRoomTest, TheBotJoinsLaterAndSendsUserData)
{
    RoomClient teacher(backend_.SignallingPort());
    ASSERT_TRUE(teacher.signIn(kTeacher));
    ASSERT_TRUE(teacher.enter(kBotClass, L"老师"));
    std::string line;
    ASSERT_TRUE(teacher.waitLine("enter-notify ", 5000, &line));
    // The teacher entered first and has order number 1, so the bot gets 2.
    EXPECT_EQ(line, "enter-notify 900002 30001 robot 2");
    ASSERT_TRUE(teacher.waitLine("data ", 5000, &line));
    EXPECT_EQ(line, "data 900002 30001 41 hello");
    // The first data line has been taken, so an equal one now proves that the bot repeats its
    // data.
    ASSERT_TRUE(teacher.waitLine("data ", 5000, &line));
    EXPECT_EQ(line, "data 900002 30001 41 hello");
}

// Runs only as the second client of the tests above (started by Peer).
TEST(ClassRoomPeer, SecondClient)
{
    const char* port = std::getenv("TAVLO_ROOM_PEER_PORT");
    const char* uid = std::getenv("TAVLO_ROOM_PEER_UID");
    const char* classText = std::getenv("TAVLO_ROOM_PEER_CLASS");
    // In an ordinary run of the whole program the variables aren't set, and skipping keeps this
    // case from waiting on stdin for commands.
    if (port == nullptr || uid == nullptr || classText == nullptr) {
        GTEST_SKIP() << "started by the room tests only";
    }
    const int64_t classId = std::strtoll(classText, nullptr, 10);
    // Echo is on: the lines on stdout are how the starting process learns what this client sees.
    RoomClient client(static_cast<uint16_t>(std::atoi(port)), true);
    ASSERT_TRUE(client.signIn(std::strtoull(uid, nullptr, 10)));
    ASSERT_TRUE(client.enter(classId, L"学生"));

    // Commands arrive as lines on stdin; the event loop keeps running
    // between them, so the class events keep coming.
    std::string buffer;
    bool ended = false;
    while (!ended) {
        std::vector<std::string> todo;
        testsupport::WaitFor(
            [&]() {
                pollfd p{STDIN_FILENO, POLLIN, 0};
                // A timeout of 0 makes poll return at once, so the check never blocks the event
                // loop that delivers the class events.
                while (::poll(&p, 1, 0) > 0) {
                    char chunk[256];
                    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
                    // A closed stdin also wakes poll and then reads 0 bytes, which ends this
                    // process when the one that started it has gone.
                    if (n <= 0) {
                        ended = true;
                        break;
                    }
                    // A read may stop in the middle of a line: after "data 42 vid" nothing is cut,
                    // and when "eo\nleave\n" follows, the loop below yields "data 42 video" and
                    // "leave". A rest without a newline stays in buffer, which is why buffer lives
                    // outside the loop.
                    buffer.append(chunk, static_cast<size_t>(n));
                }
                for (size_t end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
                    todo.push_back(buffer.substr(0, end));
                    buffer.erase(0, end + 1);
                }
                return !todo.empty() || ended;
            },
            60000);
        for (const std::string& command : todo) {
            std::istringstream in(command);
            std::string verb;
            in >> verb;
            if (verb == "data") {
                // Read as an int because extracting into a uint8_t would take the single character
                // '4' from "42". The value ends at the first space, so a command can carry one
                // word.
                int key = 0;
                std::string value;
                in >> key >> value;
                std::wstring wide;
                ImoraStr::Utf8ToWide(value, wide);
                client.sendData(classId, static_cast<uint8_t>(key), wide);
            } else if (verb == "leave") {
                client.leave(classId);
            } else if (verb == "quit") {
                ended = true;
            }
        }
    }
}

} // namespace
