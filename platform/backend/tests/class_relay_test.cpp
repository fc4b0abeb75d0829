// The stand-in's class relay tried as a hostile member would: headers on
// what reaches the others are the server's whatever the sender put there,
// each relayed kind is refused past its bound (to its sender, relayed to no
// one, the class running on), a record larger than a write queue is refused
// at its sender, a slow reader gets large records whole while a member that
// does not read is closed after the grace, teacher-only commands are refused
// to other roles, and the class's stores stop at their caps.
#include "../../../signalling/tests/helpers/RawSignallingClient.h"
#include "Backend.h"
#include "SignallingServer.h"
#include "imora/ChatRecords.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/SubClassRecords.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using svctest::EncodePacket;
using svctest::RawPacket;
using svctest::RawSignallingClient;

constexpr int64_t kClass = 900001;     // one-to-one style
constexpr int64_t kOpenClass = 900002; // open-class style
constexpr uint64_t kTeacher = 10001;
constexpr uint64_t kStudentA = 20001;
constexpr uint64_t kStudentB = 20002;
constexpr uint64_t kStaff = 30001; // course role 64
constexpr uint32_t kRefusalCmd = 0x120011;
constexpr uint32_t kUserDataCmd = 0x13002f;

class ClassRelay : public ::testing::Test
{
protected:
    void Start(backend::BackendOptions options = backend::BackendOptions())
    {
        const QString dir =
            QDir(testsupport::TempHome()).filePath("relay-" + QUuid::createUuid().toString(QUuid::Id128));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile seed(QDir(dir).filePath("seed.json"));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write(QString("{\"accounts\": ["
                           "{\"name\": \"teacher\", \"password\": \"t\", \"uid\": %1, \"role\": 1,"
                           " \"token\": \"token-%1\"},"
                           "{\"name\": \"a\", \"password\": \"a\", \"uid\": %2, \"role\": 0,"
                           " \"token\": \"token-%2\"},"
                           "{\"name\": \"b\", \"password\": \"b\", \"uid\": %3, \"role\": 0,"
                           " \"token\": \"token-%3\"},"
                           "{\"name\": \"staff\", \"password\": \"s\", \"uid\": %4, \"role\": 64,"
                           " \"token\": \"token-%4\"}],"
                           " \"courses\": [{\"classId\": %5, \"members\": [%1, %2, %3, %4],"
                           "               \"avsdkList\": [8, 12]},"
                           "              {\"classId\": %6, \"style\": 3, \"members\": [%1, %2, %3]}]}")
                       .arg(kTeacher)
                       .arg(kStudentA)
                       .arg(kStudentB)
                       .arg(kStaff)
                       .arg(kClass)
                       .arg(kOpenClass)
                       .toUtf8());
        seed.close();
        options.dataDir = dir.toStdString();
        options.keysFile = (testsupport::SourceDir() + "/signalling/keys/default_keys.txt").toStdString();
        m_server = std::make_unique<backend::Backend>(options);
        std::string error;
        ASSERT_TRUE(m_server->Start(&error)) << error;
    }
    void TearDown() override
    {
        if (m_server) {
            m_server->Stop();
        }
    }

    // The sign-in token this test's seed gives the account of uid (its
    // role style in the top byte left out).
    static std::string Token(uint64_t uid) { return "token-" + std::to_string(uid & 0x00FFFFFFFFFFFFFFull); }

    // Signs the uid in on a fresh connection and enters the class.
    std::unique_ptr<RawSignallingClient> Member(uint64_t uid, int64_t classId = kClass, int receiveBuffer = 0)
    {
        auto client = std::make_unique<RawSignallingClient>(m_server->SignallingPort(), receiveBuffer);
        EXPECT_EQ(client->signIn(uid, Token(uid)), 0);
        ClassEnter2_C2S enter;
        enter.firstId = classId;
        enter.classId = classId;
        EXPECT_TRUE(client->send(enter, 3));
        CClassEnter2_S2C entered;
        EXPECT_TRUE(client->expect(0x130110, entered));
        EXPECT_EQ(entered.result, 0);
        return client;
    }

    static ClassUserDefineData_C2S Data(const std::wstring& value, int64_t classId = kClass)
    {
        ClassUserDefineData_C2S data;
        data.classId = classId;
        data.key = 7;
        data.value = value;
        return data;
    }

    // Sends a marker from the sender and reads the receiver up to it: the
    // command ids that came before it.
    static std::vector<uint32_t> UpToMarker(RawSignallingClient& sender, RawSignallingClient& receiver,
                                            const std::wstring& marker, int64_t classId = kClass)
    {
        std::vector<uint32_t> seen;
        EXPECT_TRUE(sender.send(Data(marker, classId)));
        RawPacket packet;
        while (receiver.read(packet)) {
            ClassUserDefineData_S2C data;
            if (packet.head.cmd_id == kUserDataCmd && svctest::DecodePacket(packet, data) &&
                data.value == marker) {
                return seen;
            }
            seen.push_back(packet.head.cmd_id);
        }
        ADD_FAILURE() << "the marker never came";
        return seen;
    }

    // The refusal notice the sender gets: the refused command and the code.
    static void ExpectRefusal(RawSignallingClient& sender, uint32_t cmdId, int16_t code)
    {
        CChatMsgAck refusal;
        SPacketHead head{};
        ASSERT_TRUE(sender.expect(kRefusalCmd, refusal, &head)) << std::hex << cmdId;
        EXPECT_EQ(refusal.msgId, static_cast<int64_t>(cmdId));
        EXPECT_EQ(refusal.status, code);
    }

    // A request a member may or may not send: refused to its sender and
    // heard by no one, or served and heard once by the listener (b, or a
    // when b sent it).
    struct RelayRow
    {
        const char* what;
        RawSignallingClient* sender;
        std::vector<uint8_t> packet;
        uint32_t cmdId;
        uint32_t noticeCmd; // what the others would hear
        bool served;
    };
    static void ExpectRows(const std::vector<RelayRow>& rows, RawSignallingClient& a, RawSignallingClient& b,
                           int64_t classId = kClass)
    {
        int marker = 0;
        for (const RelayRow& row : rows) {
            SCOPED_TRACE(row.what);
            ASSERT_TRUE(row.sender->sendBytes(row.packet));
            if (!row.served) {
                ExpectRefusal(*row.sender, row.cmdId, backend::kResultRefused);
            }
            RawSignallingClient* listener = row.sender == &b ? &a : &b;
            const auto seen =
                UpToMarker(*row.sender, *listener, L"marker " + std::to_wstring(++marker), classId);
            // The marker itself is user data: count only what came before it.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), row.noticeCmd), row.served ? 1 : 0);
        }
    }

    const backend::SignallingServer& Signalling() { return *m_server->Signalling(); }

    std::unique_ptr<backend::Backend> m_server;
};

std::wstring Text(size_t bytes)
{
    return std::wstring(bytes, L'x');
}

// The sender forges the sender, the context (the replayed-history mark) and
// the target in its header; the others see the server's values, and the
// sender fields of the bodies name the real sender.
TEST_F(ClassRelay, RelayedHeadersAreTheServersWhateverTheSenderPutThere)
{
    Start();
    auto teacher = Member(kTeacher);
    auto a = Member(kStudentA);
    auto b = Member(kStudentB);
    constexpr uint32_t kHistory = 0xFFFFFFFF;
    auto forged = [&](const auto& record) {
        return a->sendBytes(EncodePacket(record, kHistory, kTeacher, kTeacher));
    };

    struct Row
    {
        const char* what;
        std::function<bool()> send;
        uint32_t relayedCmd;
        std::function<int64_t(const RawPacket&)> bodySender; // nullptr: none in the body
    };
    ClassChatMsg chat;
    chat.classId = kClass;
    chat.senderId = static_cast<int64_t>(kTeacher);
    chat.chatText = L"I am the teacher";
    ClassAnswer answer;
    answer.senderId = static_cast<int64_t>(kTeacher);
    answer.values = {1, 2};
    GeneralNotice_C2S notice;
    notice.classId = kClass;
    notice.text = L"notice";
    SubClassChatMsg group;
    group.scope = 1;
    group.classKey = kClass;
    group.fontOption = L"f";
    group.text = L"to the class";
    CChatMsg privateChat;
    privateChat.text1 = "private";
    const Row rows[] = {
        {"class chat", [&] { return forged(chat); }, 0x130016,
         [](const RawPacket& p) {
             ClassChatMsg got;
             return svctest::DecodePacket(p, got) ? got.senderId : -1;
         }},
        {"quiz answer", [&] { return forged(answer); }, 0x130022,
         [](const RawPacket& p) {
             ClassAnswer got;
             return svctest::DecodePacket(p, got) ? got.senderId : -1;
         }},
        {"user data", [&] { return forged(Data(L"data")); }, kUserDataCmd,
         [](const RawPacket& p) {
             ClassUserDefineData_S2C got;
             return svctest::DecodePacket(p, got) ? got.uid : -1;
         }},
        {"general notice", [&] { return forged(notice); }, 0x1300f1,
         [](const RawPacket& p) {
             GeneralNoticeNotify_S2C got;
             return svctest::DecodePacket(p, got) ? got.ownerId : -1;
         }},
        {"group chat across the class", [&] { return forged(group); }, 0x132005, nullptr},
        {"private chat",
         [&] { return a->sendBytes(EncodePacket(privateChat, kHistory, kTeacher, kStudentB)); }, 0x120010,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.send());
        RawPacket packet;
        bool found = false;
        while (!found && b->read(packet)) {
            found = packet.head.cmd_id == row.relayedCmd;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(packet.head.src_id, kStudentA);
        EXPECT_EQ(packet.head.dst_id, kStudentB);
        EXPECT_EQ(packet.head.context, backend::kLiveContext);
        if (row.bodySender) {
            EXPECT_EQ(row.bodySender(packet), static_cast<int64_t>(kStudentA));
        }
    }
    // The teacher got the class-wide ones under the same values.
    ClassChatMsg seen;
    SPacketHead head{};
    ASSERT_TRUE(teacher->expect(0x130016, seen, &head));
    EXPECT_EQ(head.src_id, kStudentA);
    EXPECT_EQ(head.dst_id, kTeacher);
    EXPECT_EQ(head.context, backend::kLiveContext);
    EXPECT_EQ(seen.senderId, static_cast<int64_t>(kStudentA));
}

// Each relayed kind at its bound reaches the others; one past it is refused
// to its sender with the size code, relays nothing, and the class goes on.
TEST_F(ClassRelay, EachRelayedKindAtItsBoundAndOnePast)
{
    Start();
    const backend::ClassLimits limits;
    auto teacher = Member(kTeacher);
    auto a = Member(kStudentA);
    auto b = Member(kStudentB);

    struct Row
    {
        const char* what;
        uint32_t requestCmd;
        uint32_t relayedCmd;
        size_t bound;
        std::function<std::vector<uint8_t>(size_t)> packet; // the request of this size
    };
    auto storageEntry = [](size_t bytes) {
        AddConsistentStorage_C2S add;
        add.classId = kClass;
        add.items.push_back(KeyValue{L"k", Text(bytes - 1)});
        return EncodePacket(add, 1);
    };
    auto storageKeys = [](size_t count) {
        AddConsistentStorage_C2S add;
        add.classId = kClass;
        for (size_t i = 0; i < count; ++i) {
            add.items.push_back(KeyValue{L"key" + std::to_wstring(i), L"v"});
        }
        return EncodePacket(add, 1);
    };
    const Row rows[] = {
        {"class chat", 0x130016, 0x130016, limits.chatTextBytes,
         [](size_t n) {
             ClassChatMsg chat;
             chat.classId = kClass;
             chat.chatText = Text(n / 2);
             chat.dataText = Text(n - n / 2);
             return EncodePacket(chat, 1);
         }},
        {"private chat", 0x120010, 0x120010, limits.chatTextBytes,
         [](size_t n) {
             CChatMsg chat;
             chat.text1 = std::string(n, 'x');
             return EncodePacket(chat, 1, 0, kStudentB);
         }},
        {"group chat", 0x132005, 0x132005, limits.chatTextBytes,
         [](size_t n) {
             SubClassChatMsg chat;
             chat.scope = 1;
             chat.classKey = kClass;
             chat.fontOption = L"f";
             chat.text = Text(n - 1);
             return EncodePacket(chat, 1);
         }},
        {"user data", kUserDataCmd, kUserDataCmd, limits.userDataBytes,
         [](size_t n) { return EncodePacket(Data(Text(n)), 1); }},
        {"consistent-storage entry", 0x1300f9, 0x1300f8, limits.storageValueBytes, storageEntry},
        {"consistent-storage keys", 0x1300f9, 0x1300f8, limits.storageKeys, storageKeys},
        {"board items", 0x130157, imora::kCmdWhiteboardDataNotify, limits.boardDataBytes,
         [](size_t n) {
             // An item's data has a 16-bit count: the bytes go in several.
             AddInfoWriteOnBoard_C2S add;
             add.classId = kClass;
             ClientGraphicInfo first;
             first.value = L"v";
             add.items.push_back(first);
             for (size_t left = n - 1; left > 0;) {
                 ClientGraphicInfo item;
                 item.data.assign(std::min<size_t>(left, 60000), 0x5A);
                 left -= item.data.size();
                 add.items.push_back(item);
             }
             return EncodePacket(add, 1);
         }},
        {"board strokes", 0x130017, 0x130017, limits.boardDataBytes,
         [](size_t n) {
             ClassPrelectBoardData strokes;
             strokes.classId = kClass;
             strokes.data.assign(n, 0x11);
             return EncodePacket(strokes, 1);
         }},
    };
    int marker = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(a->sendBytes(row.packet(row.bound)));
        RawPacket packet;
        bool relayed = false;
        while (!relayed && b->read(packet)) {
            relayed = packet.head.cmd_id == row.relayedCmd;
        }
        EXPECT_TRUE(relayed) << "at its bound";

        ASSERT_TRUE(a->sendBytes(row.packet(row.bound + 1)));
        ExpectRefusal(*a, row.requestCmd, backend::kResultTooLarge);
        const auto seen = UpToMarker(*a, *b, L"marker " + std::to_wstring(++marker));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), row.relayedCmd), 0) << "relayed past its bound";
    }
    // The class still runs, both ways.
    const auto seen = UpToMarker(*b, *teacher, L"still here");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kRefusalCmd), 0);
    EXPECT_EQ(Signalling().SessionsOf(kStudentA).size(), 1u);
}

// A kind without a bound of its own is still refused when it is larger than
// a write queue holds: no single record can fill another member's queue.
TEST_F(ClassRelay, ARecordLargerThanAWriteQueueIsRefusedAtItsSender)
{
    backend::BackendOptions options;
    options.writeQueueBytes = 256u << 10;
    Start(options);
    auto a = Member(kStudentA);
    auto b = Member(kStudentB);
    ClassTransferData_C2S transfer;
    transfer.classId = kClass;
    transfer.broadcastType = static_cast<int8_t>(imora::BroadcastType::Class);
    transfer.key = L"k";
    transfer.value = Text(options.writeQueueBytes);
    ASSERT_TRUE(a->send(transfer, 1));
    ExpectRefusal(*a, 0x1300e0, backend::kResultTooLarge);
    const auto seen = UpToMarker(*a, *b, L"after");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0x1300e1u), 0);
    EXPECT_EQ(Signalling().SessionsOf(kStudentB).size(), 1u);
}

// Large legal records pile up past the queue cap for a reader that is slow
// to read: it gets every one whole and in order. A member that reads
// nothing is closed once the grace has passed; the others go on.
TEST_F(ClassRelay, ASlowReaderGetsLargeRecordsWholeANonReaderIsClosedAfterTheGrace)
{
    backend::BackendOptions options;
    options.writeQueueBytes = 4u << 20;
    // Longer than the teacher's sends take before the slow reader starts
    // reading, which grows with a checker's slowdown (8 s under the thread
    // checker, where a plain 3 s closed the slow reader too).
    options.writeQueueGraceMs = testsupport::Patience(3000);
    options.limits.userDataBytes = 1u << 20;
    Start(options);
    auto teacher = Member(kTeacher);
    auto slow = Member(kStudentA, kClass, 4096);
    auto sleeper = Member(kStudentB, kClass, 4096);
    auto queued = [this](uint64_t uid) {
        const auto sessions = Signalling().SessionsOf(uid);
        return sessions.empty() ? size_t{0} : sessions.front()->QueuedBytes();
    };

    // Past the kernel's buffers and well past the cap, under the backlog
    // that closes a peer at once.
    constexpr int kRecords = 14;
    const size_t valueChars = (1u << 20) - 64;
    for (int i = 0; i < kRecords; ++i) {
        std::wstring value = std::to_wstring(i) + L":";
        value.resize(valueChars, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(teacher->send(Data(value)));
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return queued(kStudentA) > options.writeQueueBytes; }, 10000))
        << queued(kStudentA);

    // On a loaded machine the sleeper's grace can end while the teacher's
    // records are still relayed, so its leave notice may come between them.
    int records = 0;
    bool sleeperLeft = false;
    RawPacket packet;
    while ((records < kRecords || !sleeperLeft) && slow->read(packet, 10000)) {
        if (packet.head.cmd_id == kUserDataCmd) {
            ClassUserDefineData_S2C got;
            ASSERT_TRUE(svctest::DecodePacket(packet, got)) << records;
            ASSERT_EQ(got.value.size(), valueChars) << records;
            EXPECT_EQ(got.value.substr(0, got.value.find(L':')), std::to_wstring(records));
            EXPECT_EQ(got.value.back(), static_cast<wchar_t>(L'a' + records));
            ++records;
        } else if (packet.head.cmd_id == 0x130014) {
            ClassLeaveNotify left;
            ASSERT_TRUE(svctest::DecodePacket(packet, left));
            EXPECT_EQ(left.uid, kStudentB);
            sleeperLeft = true;
        }
    }
    ASSERT_EQ(records, kRecords);
    ASSERT_TRUE(sleeperLeft);
    EXPECT_EQ(Signalling().SessionsOf(kStudentA).size(), 1u);
    EXPECT_TRUE(Signalling().SessionsOf(kStudentB).empty());
    const auto seen = UpToMarker(*teacher, *slow, L"after the sleeper");
    EXPECT_EQ(Signalling().SessionsOf(kStudentA).size(), 1u);
}

// A client signed in by HTTP names itself with its role style in the top
// byte over the uid the course lists: it is that member, and the others see
// it under that name; an account the course does not list stays out either way.
TEST_F(ClassRelay, AMemberNamedWithItsRoleStyleEntersItsClass)
{
    Start();
    auto a = Member(kStudentA);
    const uint64_t styledTeacher = (uint64_t{1} << 56) | kTeacher;
    auto teacher = Member(styledTeacher);
    ClassEnterNotify entered;
    ASSERT_TRUE(a->expect(0x130011, entered));
    EXPECT_EQ(entered.uid, styledTeacher);

    RawSignallingClient outsider(m_server->SignallingPort());
    ASSERT_EQ(outsider.signIn((uint64_t{64} << 56) | kStaff, Token(kStaff)), 0);
    ClassEnter2_C2S enter;
    enter.firstId = kOpenClass;
    enter.classId = kOpenClass;
    ASSERT_TRUE(outsider.send(enter, 3));
    CClassEnter2_S2C refused;
    ASSERT_TRUE(outsider.expect(0x130110, refused));
    EXPECT_EQ(refused.result, 1);
}

// The teacher-only commands on the wire: refused to students and staff with
// nothing announced, served to the teacher; a member's own hand and its own
// pay status stay its own to change, the bits the teacher set stay.
TEST_F(ClassRelay, TeacherOnlyCommandsAreRefusedToOtherRoles)
{
    Start();
    auto teacher = Member(kTeacher);
    auto a = Member(kStudentA);
    auto b = Member(kStudentB);
    auto staff = Member(kStaff);

    auto micQueue = [](imora::MicOperation operation, uint64_t uid) {
        ChangeMicQueue_C2S change;
        change.classId = kClass;
        change.operation = static_cast<int8_t>(operation);
        change.userId = static_cast<int64_t>(uid);
        return change;
    };
    auto right = [](uint64_t uid, uint8_t bits) {
        ChangeUserRight_C2S change;
        change.classId = kClass;
        change.uid_ = static_cast<int64_t>(uid);
        change.right_ = bits;
        return change;
    };
    ClassCommSet settings;
    settings.classId = kClass;
    settings.set_ = 0x10;
    ChangeAVSDKList_C2S engines;
    engines.classId = kClass;
    engines.sdkTypes = {12};
    ChangeAVSDKList_C2S noEngines;
    noEngines.classId = kClass;
    ChangeBookRequest_C2S book;
    book.classId = kClass;

    const std::vector<RelayRow> rows = {
        {"a student gives another the microphone", a.get(),
         EncodePacket(micQueue(imora::MicOperation::GivenMic, kStudentB), 1), 0x130122, 0x130125, false},
        {"a student takes the microphone itself", a.get(),
         EncodePacket(micQueue(imora::MicOperation::GivenMic, kStudentA), 1), 0x130122, 0x130125, false},
        {"a student lowers its own hand", a.get(),
         EncodePacket(micQueue(imora::MicOperation::HandLowered, kStudentA), 1), 0x130122, 0x130125, true},
        {"a student forbids the teacher's chat", a.get(), EncodePacket(right(kTeacher, 0x01), 0), 0x13002a,
         0x13002b, false},
        {"a student turns the class's text off", a.get(), EncodePacket(settings, 1), 0x130002, 0x130003,
         false},
        {"staff change the engine list", staff.get(), EncodePacket(engines, 1), 0x13011c, 0x13011d, false},
        {"a student asks for a book change", a.get(), EncodePacket(book, 0), 0x130145, 0x130146, false},
        {"the teacher gives the microphone", teacher.get(),
         EncodePacket(micQueue(imora::MicOperation::GivenMic, kStudentB), 1), 0x130122, 0x130125, true},
        {"the teacher forbids a student's chat", teacher.get(), EncodePacket(right(kStudentA, 0x01), 0),
         0x13002a, 0x13002b, true},
        {"the teacher turns the class's text off", teacher.get(), EncodePacket(settings, 1), 0x130002,
         0x130003, true},
        // Before any list is heard: the listener reads only this row's notices.
        {"another student of a one-to-one class changes the engine list", b.get(), EncodePacket(engines, 1),
         0x13011c, 0x13011d, false},
        {"the student of a one-to-one class drops an engine", a.get(), EncodePacket(engines, 1), 0x13011c,
         0x13011d, true},
        {"the student of a one-to-one class empties the engine list", a.get(), EncodePacket(noEngines, 1),
         0x13011c, 0x13011d, false},
        {"the teacher empties the engine list", teacher.get(), EncodePacket(noEngines, 1), 0x13011c, 0x13011d,
         false},
    };
    ExpectRows(rows, *a, *b);

    // Student A's own pay status: its bit is set, the teacher's 0x01 stays.
    ASSERT_TRUE(a->send(right(kStudentA, 0x02)));
    ChangeUserRight_S2C reply;
    ASSERT_TRUE(a->expect(0x13002a, reply));
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.right_, 0x03);
    ChangeUserRightNotify notice;
    ASSERT_TRUE(b->expect(0x13002b, notice));
    EXPECT_EQ(notice.uid_, static_cast<int64_t>(kStudentA));
    EXPECT_EQ(notice.right_, 0x03);
}

// The PDF board's strokes and pointer are the teacher's, and both members'
// in a one-to-one class; any member turns the page. A late entrant's board
// gets the kept page and strokes under their writers, which it checks.
TEST_F(ClassRelay, BoardStrokesAndPointerOnlyFromWhoMayDrawPageTurnsFromAnyone)
{
    Start();
    auto teacher = Member(kTeacher, kOpenClass);
    auto a = Member(kStudentA, kOpenClass);
    auto strokes = [](int64_t classId) {
        ClassPrelectBoardData record;
        record.classId = classId;
        record.data = {1, 2, 3};
        return record;
    };
    auto pointer = [](int64_t classId) {
        ClassPencilPos record;
        record.classId = classId;
        record.xWord = 0x03200010;
        return record;
    };
    ClassDocPage turn;
    turn.classId = kOpenClass;
    turn.pageCount = 5;
    turn.curPage = 2;
    ExpectRows(
        {
            {"a student draws in an open class", a.get(), EncodePacket(strokes(kOpenClass), 1), 0x130017,
             0x130017, false},
            {"a student moves the pointer in an open class", a.get(), EncodePacket(pointer(kOpenClass), 1),
             0x130018, 0x130018, false},
            {"a student turns the page in an open class", a.get(), EncodePacket(turn, 1), 0x130019, 0x130019,
             true},
            {"the teacher draws", teacher.get(), EncodePacket(strokes(kOpenClass), 1), 0x130017, 0x130017,
             true},
            {"the teacher moves the pointer", teacher.get(), EncodePacket(pointer(kOpenClass), 1), 0x130018,
             0x130018, true},
        },
        *teacher, *a, kOpenClass);

    auto late = Member(kStudentB, kOpenClass);
    SPacketHead head{};
    ClassDocPage page;
    ASSERT_TRUE(late->expect(0x130019, page, &head));
    EXPECT_EQ(page.curPage, 2);
    EXPECT_EQ(head.src_id, kStudentA);
    ClassPrelectBoardData clear;
    ASSERT_TRUE(late->expect(0x130017, clear, &head));
    EXPECT_EQ(clear.operation, 4);
    EXPECT_EQ(head.src_id, kTeacher);
    ClassPrelectBoardData kept;
    ASSERT_TRUE(late->expect(0x130017, kept, &head));
    EXPECT_EQ(kept.data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(head.src_id, kTeacher);

    // In a one-to-one class its student draws; another student does not.
    late.reset();
    a.reset();
    auto one = Member(kStudentA);
    auto other = Member(kStudentB);
    ExpectRows(
        {
            {"the one-to-one student draws", one.get(), EncodePacket(strokes(kClass), 1), 0x130017, 0x130017,
             true},
            {"another student of a one-to-one class draws", other.get(), EncodePacket(strokes(kClass), 1),
             0x130017, 0x130017, false},
        },
        *one, *other);
}

// A switch answer naming the class's other engine moves the whole class
// there; an answer naming the engine in use or one the class does not have
// changes nothing but is passed on.
TEST_F(ClassRelay, ASwitchAnswerMovesTheClassToTheEngineItNames)
{
    Start();
    auto teacher = Member(kTeacher);
    auto a = Member(kStudentA);
    const auto answer = [](int8_t engine) {
        SwitchAVSDK_C2S data;
        data.classId = kClass;
        data.sdkType = engine;
        data.requestFlag = 0;
        imora::RecordRef<SwitchAVSDK_C2S> body(data, imora::kRspChangeAVSDK);
        SPacket packet;
        packet.body = &body;
        ACE_Message_Block* block = nullptr;
        std::vector<uint8_t> out;
        if (PacketParser::Instance().Pack(packet, block) == 0 && block != nullptr) {
            for (const ACE_Message_Block* b = block; b != nullptr; b = b->cont()) {
                out.insert(out.end(), reinterpret_cast<const uint8_t*>(b->rd_ptr()),
                           reinterpret_cast<const uint8_t*>(b->wr_ptr()));
            }
        }
        packet.body = nullptr;
        mbFactory::instance()->free_block(block);
        return out;
    };
    struct Row
    {
        const char* what;
        int8_t engine;
        std::vector<int8_t> list; // what every member hears; empty: no list
    };
    const Row rows[] = {
        {"the engine in use", 8, {}},
        {"an engine the class does not have", 9, {}},
        {"the other engine", 12, {12, 8}},
        {"back again", 8, {8, 12}},
    };
    int marker = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(teacher->sendBytes(answer(row.engine)));
        RawPacket packet;
        // The student first: its marker follows the answer on the teacher's
        // connection, and the teacher's comes after the student heard it.
        for (RawSignallingClient* member : {a.get(), teacher.get()}) {
            std::vector<int8_t> heard;
            bool relayed = false;
            RawSignallingClient* other = member == a.get() ? teacher.get() : a.get();
            EXPECT_TRUE(other->send(Data(L"marker " + std::to_wstring(++marker))));
            while (member->read(packet)) {
                ClassUserDefineData_S2C data;
                QZSDKListChangeNotify_New list;
                SwitchAVSDKNotify notice;
                if (packet.head.cmd_id == kUserDataCmd && svctest::DecodePacket(packet, data) &&
                    data.value == L"marker " + std::to_wstring(marker)) {
                    break;
                }
                if (packet.head.cmd_id == 0x13011d && svctest::DecodePacket(packet, list)) {
                    heard = list.vec_sdk_;
                }
                if (packet.head.cmd_id == imora::kRspChangeAVSDKNotify.value &&
                    svctest::DecodePacket(packet, notice)) {
                    relayed = notice.sdkType == row.engine;
                }
            }
            EXPECT_EQ(heard, row.list) << (member == a.get() ? "the student" : "the teacher");
            EXPECT_EQ(relayed, member == a.get());
        }
    }
}

// The class has one engine list: an entrant is handed the one in force, the
// seed's until a member proposes another, then the proposed one, and the
// engine query answers its first engine.
TEST_F(ClassRelay, EntrantsAreHandedTheEngineListInForce)
{
    Start();
    const auto enginesOnEntry = [](RawSignallingClient& member) {
        ClassEnterComplete done;
        done.firstId = static_cast<uint64_t>(kClass);
        done.classId = static_cast<uint64_t>(kClass);
        EXPECT_TRUE(member.send(done));
        QZSDKListChangeNotify_New list;
        EXPECT_TRUE(member.expect(0x13011d, list));
        return list.vec_sdk_;
    };
    const auto engineAsked = [](RawSignallingClient& member) {
        RequestAVSDK_C2S ask;
        ask.classId = kClass;
        EXPECT_TRUE(member.send(ask, 2));
        RequestAVSDK_S2C reply;
        EXPECT_TRUE(member.expect(0x13011b, reply));
        return int(reply.avsdkType);
    };
    auto a = Member(kStudentA);
    EXPECT_EQ(enginesOnEntry(*a), (std::vector<int8_t>{8, 12}));
    EXPECT_EQ(engineAsked(*a), 8);
    ChangeAVSDKList_C2S proposed;
    proposed.classId = kClass;
    proposed.sdkTypes = {12, 8};
    ASSERT_TRUE(a->send(proposed, 1));
    QZSDKListChangeNotify_New heard;
    ASSERT_TRUE(a->expect(0x13011d, heard));
    EXPECT_EQ(heard.vec_sdk_, proposed.sdkTypes);
    auto teacher = Member(kTeacher);
    EXPECT_EQ(enginesOnEntry(*teacher), (std::vector<int8_t>{12, 8})) << "not the seed's list";
    EXPECT_EQ(engineAsked(*teacher), 12);
}

// A class's stores stop taking new keys and items at their caps, with the
// sender told; keys already held still change, and cleared room is usable.
TEST_F(ClassRelay, ClassStoresStopAtTheirCaps)
{
    backend::BackendOptions options;
    options.limits.classStorageKeys = 3;
    options.limits.classBoardItems = 2;
    Start(options);
    auto a = Member(kStudentA);
    auto add = [](std::vector<std::wstring> keys) {
        AddConsistentStorage_C2S request;
        request.classId = kClass;
        for (auto& key : keys) {
            request.items.push_back(KeyValue{key, L"v"});
        }
        return request;
    };
    ASSERT_TRUE(a->send(add({L"a", L"b", L"c"})));
    AddConsistentStorage_S2C stored;
    ASSERT_TRUE(a->expect(0x1300f9, stored));
    ASSERT_TRUE(a->send(add({L"d"})));
    ExpectRefusal(*a, 0x1300f9, backend::kResultTooLarge);
    ASSERT_TRUE(a->send(add({L"a"})));
    ASSERT_TRUE(a->expect(0x1300f9, stored));
    EXPECT_EQ(stored.items.size(), 1u);

    auto board = [](int16_t page, size_t items) {
        AddInfoWriteOnBoard_C2S request;
        request.classId = kClass;
        request.page = page;
        request.items.resize(items);
        return request;
    };
    AddInfoWriteOnBoard_S2C added;
    ASSERT_TRUE(a->send(board(1, 2)));
    ASSERT_TRUE(a->expect(0x130157, added));
    ASSERT_TRUE(a->send(board(2, 1)));
    ExpectRefusal(*a, 0x130157, backend::kResultTooLarge);
    ClearInfoWriteOnBoard_C2S clear;
    clear.classId = kClass;
    clear.page = 1;
    ASSERT_TRUE(a->send(clear));
    ClearInfoWriteOnBoard_S2C cleared;
    ASSERT_TRUE(a->expect(0x13015a, cleared));
    ASSERT_TRUE(a->send(board(2, 2)));
    ASSERT_TRUE(a->expect(0x130157, added));
    EXPECT_EQ(added.items.size(), 2u);
}

// Consistent storage: a change reaches every member, its writer too, and a
// member that enters later gets what is stored as one notice once its entry
// is complete; an entrant of an empty store gets none.
TEST_F(ClassRelay, StorageNoticesReachEveryMemberAndEntrantsGetTheStore)
{
    Start();
    auto complete = [](RawSignallingClient& member) {
        ClassEnterComplete done;
        done.firstId = static_cast<uint64_t>(kClass);
        done.classId = static_cast<uint64_t>(kClass);
        return member.send(done);
    };
    auto a = Member(kStudentA);
    auto b = Member(kStudentB);
    // Nothing stored yet: the first notice either reads is the change below.
    ASSERT_TRUE(complete(*a));
    AddConsistentStorage_C2S add;
    add.classId = kClass;
    add.items = {KeyValue{L"handup_20001", L"1"}, KeyValue{L"penColor_20001", L"#FF0000"}};
    ASSERT_TRUE(a->send(add));
    for (RawSignallingClient* member : {a.get(), b.get()}) {
        ConsistentStorageNotify_S2C notice;
        SPacketHead head{};
        ASSERT_TRUE(member->expect(imora::kCmdConsistentStorageNotify, notice, &head));
        EXPECT_EQ(notice.operate, 1);
        ASSERT_EQ(notice.items.size(), 2u);
        EXPECT_EQ(notice.items[0].key, L"handup_20001");
        EXPECT_EQ(notice.items[0].ownerId, static_cast<int64_t>(kStudentA));
    }
    DelConsistentStorage_C2S del;
    del.classId = kClass;
    del.keys = {L"handup_20001"};
    ASSERT_TRUE(a->send(del));
    for (RawSignallingClient* member : {a.get(), b.get()}) {
        ConsistentStorageNotify_S2C notice;
        ASSERT_TRUE(member->expect(imora::kCmdConsistentStorageNotify, notice));
        EXPECT_EQ(notice.operate, 2);
        ASSERT_EQ(notice.items.size(), 1u);
        EXPECT_EQ(notice.items[0].key, L"handup_20001");
    }

    auto teacher = Member(kTeacher);
    ASSERT_TRUE(complete(*teacher));
    ConsistentStorageNotify_S2C stored;
    ASSERT_TRUE(teacher->expect(imora::kCmdConsistentStorageNotify, stored));
    EXPECT_EQ(stored.operate, 1);
    ASSERT_EQ(stored.items.size(), 1u);
    EXPECT_EQ(stored.items[0].key, L"penColor_20001");
    EXPECT_EQ(stored.items[0].value, L"#FF0000");
    EXPECT_EQ(stored.items[0].ownerId, static_cast<int64_t>(kStudentA));
}

// The class keys the teacher and the controller keep: a student's row for
// one is refused to it and heard by no one, whatever uid the key names or
// whatever follows the key's name; the teacher's and staff's rows pass, and
// so do a student's rows for keys of its own.
TEST_F(ClassRelay, TeacherKeysAreRefusedToOtherMembers)
{
    Start();
    auto teacher = Member(kTeacher);
    auto a = Member(kStudentA);
    auto b = Member(kStudentB);
    auto staff = Member(kStaff);

    auto store = [](const std::wstring& key) {
        AddConsistentStorage_C2S add;
        add.classId = kClass;
        add.items = {KeyValue{L"penColor_20001", L"#FF0000"}, KeyValue{key, L"0"}};
        return EncodePacket(add, 1);
    };
    auto remove = [](const std::wstring& key) {
        DelConsistentStorage_C2S del;
        del.classId = kClass;
        del.keys = {key};
        return EncodePacket(del, 1);
    };
    auto userData = [](uint8_t key) {
        ClassUserDefineData_C2S data;
        data.classId = kClass;
        data.key = key;
        data.value = L"{}";
        return EncodePacket(data, 0);
    };
    constexpr uint32_t kAdd = 0x1300f9;
    constexpr uint32_t kDel = 0x1300fa;
    constexpr uint32_t kStored = imora::kCmdConsistentStorageNotify;
    const std::vector<RelayRow> rows = {
        {"a student closes the other's camera", a.get(), store(L"CloseCamera_20002"), kAdd, kStored, false},
        {"a student zooms the teacher's video", a.get(), store(L"teacher_big_video_"), kAdd, kStored, false},
        {"a student shares a screen as the teacher", a.get(), store(L"teacher_screen_sharing_"), kAdd,
         kStored, false},
        {"a student opens the tool box", a.get(), store(L"show_tool_box_key"), kAdd, kStored, false},
        // The mute-all's last entry is the teacher's as its others are.
        {"a student ends a mute-all", a.get(), store(L"classMuteFlag"), kAdd, kStored, false},
        {"a student locks the other's microphone", a.get(), store(L"micDisabledByTeaFlag_20002"), kAdd,
         kStored, false},
        // Rooms read a stored key by the name it contains: so does the server.
        {"a student locks a microphone under a longer key", a.get(), store(L"x_micDisabledByTeaFlag_20002"),
         kAdd, kStored, false},
        // The students' answers come back through the clicker's storage.
        {"a student answers the clicker", a.get(), store(L"h5InteractiveTool"), kAdd, kStored, true},
        // Sent by a client outside this system: the controller only
        // republishes what it has on.
        {"a student asks the controller to republish", a.get(), userData(146), 0x13002f, 0x13002f, true},
        {"a student ends the teacher's screen share", a.get(), remove(L"teacher_screen_sharing_"), kDel,
         kStored, false},
        {"a student puts a member on the wall", a.get(), userData(90), 0x13002f, 0x13002f, false},
        {"a student takes control of the class", a.get(), userData(144), 0x13002f, 0x13002f, false},
        {"a student gives stars", a.get(), userData(4), 0x13002f, 0x13002f, false},
        {"a student sends an instruction", a.get(), userData(153), 0x13002f, 0x13002f, false},
        {"a student closes its own microphone", a.get(), store(L"micDisabledByMeFlag_20001"), kAdd, kStored,
         true},
        {"a student sends its own user data", a.get(), userData(7), 0x13002f, 0x13002f, true},
        {"the teacher zooms its video", teacher.get(), store(L"teacher_big_video_"), kAdd, kStored, true},
        {"the teacher ends a mute-all", teacher.get(), store(L"classMuteFlag"), kAdd, kStored, true},
        {"the teacher puts a member on the wall", teacher.get(), userData(90), 0x13002f, 0x13002f, true},
        {"the teacher ends its screen share", teacher.get(), remove(L"teacher_screen_sharing_"), kDel,
         kStored, true},
        {"staff close a student's camera", staff.get(), store(L"CloseCamera_20001"), kAdd, kStored, true},
        {"staff take control of the class", staff.get(), userData(144), 0x13002f, 0x13002f, true},
    };
    ExpectRows(rows, *a, *b);
}

} // namespace

namespace {

// A late joiner's board opens on the class's page: the last page turn
// reaches the others live and every later entrant once its entry is
// complete, the newest turn only.
TEST_F(ClassRelay, EntrantsGetTheClassesLastPageTurn)
{
    Start();
    auto complete = [](RawSignallingClient& member) {
        ClassEnterComplete done;
        done.firstId = static_cast<uint64_t>(kClass);
        done.classId = static_cast<uint64_t>(kClass);
        return member.send(done);
    };
    auto teacher = Member(kTeacher);
    ASSERT_TRUE(complete(*teacher));
    auto a = Member(kStudentA);
    ASSERT_TRUE(complete(*a));
    for (const int16_t page : {2, 3}) {
        ClassDocPage turn;
        turn.classId = kClass;
        turn.pageCount = 5;
        turn.curPage = page;
        turn.pageText = "book.pdf";
        ASSERT_TRUE(teacher->send(turn));
        ClassDocPage seen;
        ASSERT_TRUE(a->expect(0x130019, seen));
        EXPECT_EQ(seen.curPage, page);
    }

    // The student leaves and comes back (a second connection of the same
    // account counts as well): it hears the page it missed.
    a.reset();
    auto back = Member(kStudentA);
    ASSERT_TRUE(complete(*back));
    ClassDocPage onEntry;
    ASSERT_TRUE(back->expect(0x130019, onEntry));
    EXPECT_EQ(onEntry.classId, kClass);
    EXPECT_EQ(onEntry.curPage, 3);
    EXPECT_EQ(onEntry.pageCount, 5);
    EXPECT_EQ(onEntry.pageText, "book.pdf");
    auto b = Member(kStudentB);
    ASSERT_TRUE(complete(*b));
    ClassDocPage other;
    ASSERT_TRUE(b->expect(0x130019, other));
    EXPECT_EQ(other.curPage, 3);
}

} // namespace

namespace {

ClassPrelectBoardData Stroke(int32_t id, int8_t operation = 1)
{
    ClassPrelectBoardData stroke;
    stroke.classId = kClass;
    stroke.operation = operation;
    ClassPrelectBoardData::BoardItem item;
    item.secondWord = id;
    item.data = {uint8_t(id), 1, 2, 3};
    stroke.items.push_back(item);
    return stroke;
}

ClassDocPage Turn(int16_t page, const std::string& book = "book.pdf")
{
    ClassDocPage turn;
    turn.classId = kClass;
    turn.pageCount = 5;
    turn.curPage = page;
    turn.pageText = book;
    return turn;
}

// What an entrant hears of the board before the sender's marker: "p<page>"
// for a page turn, "clear", "<id>" for a stroke (its first item's second
// word), "undo <id>" for an undo.
std::vector<std::string> BoardOnEntry(RawSignallingClient& sender, RawSignallingClient& entrant,
                                      const std::wstring& marker)
{
    std::vector<std::string> seen;
    ClassUserDefineData_C2S data;
    data.classId = kClass;
    data.key = 7;
    data.value = marker;
    EXPECT_TRUE(sender.send(data));
    RawPacket packet;
    while (entrant.read(packet)) {
        if (packet.head.cmd_id == kUserDataCmd) {
            ClassUserDefineData_S2C heard;
            if (svctest::DecodePacket(packet, heard) && heard.value == marker) {
                return seen;
            }
        } else if (packet.head.cmd_id == 0x130019) {
            ClassDocPage page;
            EXPECT_TRUE(svctest::DecodePacket(packet, page));
            seen.push_back("p" + std::to_string(page.curPage));
        } else if (packet.head.cmd_id == 0x130017) {
            ClassPrelectBoardData stroke;
            EXPECT_TRUE(svctest::DecodePacket(packet, stroke));
            if (stroke.operation == 4) {
                seen.push_back("clear");
            } else {
                EXPECT_EQ(stroke.items.size(), 1u);
                const std::string id =
                    stroke.items.empty() ? "?" : std::to_string(stroke.items[0].secondWord);
                seen.push_back(stroke.operation == 2 ? "undo " + id : id);
            }
        }
    }
    ADD_FAILURE() << "the marker never came";
    return seen;
}

// A member coming back (a new connection, as after a crash or a second
// entry) or joining late gets the class's page, then a clear, then that
// page's drawings since its turn or its last clear in the order they were
// drawn, whoever drew them: its board shows what the others' show. A turn
// to another page or book, or a clear, leaves the earlier drawings out.
TEST_F(ClassRelay, EntrantsGetTheClassesPageWithItsDrawings)
{
    Start();
    auto complete = [](RawSignallingClient& member) {
        ClassEnterComplete done;
        done.firstId = static_cast<uint64_t>(kClass);
        done.classId = static_cast<uint64_t>(kClass);
        return member.send(done);
    };
    auto teacher = Member(kTeacher);
    ASSERT_TRUE(complete(*teacher));
    auto a = Member(kStudentA);
    ASSERT_TRUE(complete(*a));
    int marker = 0;
    auto enter = [&](uint64_t uid) {
        auto member = Member(uid);
        EXPECT_TRUE(complete(*member));
        auto seen = BoardOnEntry(*teacher, *member, L"entry " + std::to_wstring(++marker));
        return seen;
    };
    using Seen = std::vector<std::string>;

    // Strokes before any turn belong to the first page.
    ASSERT_TRUE(teacher->send(Stroke(1)));
    EXPECT_EQ(enter(kStudentB), (Seen{"clear", "1"}));

    // Whoever sent last, the server has handled it once a marker of each
    // sender reached a member that stays.
    auto listener = Member(kStudentB);
    ASSERT_TRUE(complete(*listener));
    // Sends of two members reach the server in no fixed order: the
    // teacher's are handled before the student draws.
    auto handled = [&] { UpToMarker(*teacher, *listener, L"turned " + std::to_wstring(++marker)); };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        Seen onEntry;
    };
    const std::vector<Step> steps = {
        {"strokes of both members and an undo on page 3",
         [&] {
             ASSERT_TRUE(teacher->send(Turn(2)));
             ASSERT_TRUE(teacher->send(Stroke(2)));
             ASSERT_TRUE(teacher->send(Turn(3)));
             ASSERT_TRUE(teacher->send(Stroke(3)));
             handled();
             ASSERT_TRUE(a->send(Stroke(4)));
             UpToMarker(*a, *listener, L"drawn " + std::to_wstring(++marker));
             ASSERT_TRUE(teacher->send(Stroke(5)));
             ASSERT_TRUE(teacher->send(Stroke(5, 2)));
         },
         {"p3", "clear", "3", "4", "5", "undo 5"}},
        {"a turn to the same page keeps them",
         [&] { ASSERT_TRUE(teacher->send(Turn(3))); },
         {"p3", "clear", "3", "4", "5", "undo 5"}},
        {"a clear leaves out what came before it",
         [&] {
             ASSERT_TRUE(a->send(Stroke(0, 4)));
             UpToMarker(*a, *listener, L"cleared " + std::to_wstring(++marker));
             ASSERT_TRUE(teacher->send(Stroke(6)));
         },
         {"p3", "clear", "6"}},
        {"another book's page leaves them out",
         [&] { ASSERT_TRUE(teacher->send(Turn(3, "book2.pdf"))); },
         {"p3", "clear"}},
        {"another page leaves them out",
         [&] {
             ASSERT_TRUE(teacher->send(Stroke(7)));
             ASSERT_TRUE(teacher->send(Turn(4, "book2.pdf")));
         },
         {"p4", "clear"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        UpToMarker(*teacher, *listener, L"teacher " + std::to_wstring(++marker));
        UpToMarker(*a, *listener, L"student " + std::to_wstring(++marker));
        // Each way back in: the student's second connection (which puts
        // the first out, as a restarted client does), then a first one
        // again after it left.
        EXPECT_EQ(enter(kStudentA), step.onEntry);
        a.reset();
        a = Member(kStudentA);
        ASSERT_TRUE(complete(*a));
        EXPECT_EQ(BoardOnEntry(*teacher, *a, L"back " + std::to_wstring(++marker)), step.onEntry);
    }

    // A web board's turn reaches entrants too (its page then asks for that
    // page's strokes).
    SetBookCurrentPage_C2S webTurn;
    webTurn.classId = kClass;
    webTurn.textBookId = 1;
    webTurn.textBookType = 1;
    webTurn.page = 2;
    ASSERT_TRUE(teacher->send(webTurn));
    UpToMarker(*teacher, *listener, L"web turn");
    auto entrant = Member(kStudentA);
    ASSERT_TRUE(complete(*entrant));
    SetBookCurrentPageNotify_S2C onEntry;
    ASSERT_TRUE(entrant->expect(0x13014d, onEntry));
    EXPECT_EQ(onEntry.cur_page_, 2);
    EXPECT_EQ(onEntry.text_book_id_, 1);

    // The class's latest chat lines reach an entrant as one batch, with
    // their writers; a command (no chat text) is not among them.
    for (const auto& [chatText, dataText] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"font", L"first line"}, {L"", L"{\"cmd\":\"pdf_page_change\"}"}, {L"font", L"second line"}}) {
        ClassChatMsg line;
        line.classId = kClass;
        line.sendTimeSec = 1700000000;
        line.chatText = chatText;
        line.dataText = dataText;
        ASSERT_TRUE(teacher->send(line));
    }
    UpToMarker(*teacher, *listener, L"chat");
    entrant = Member(kStudentA);
    ASSERT_TRUE(complete(*entrant));
    ClassLatestChatMsg latest;
    ASSERT_TRUE(entrant->expect(0x130023, latest));
    EXPECT_EQ(latest.classId, kClass);
    ASSERT_EQ(latest.items.size(), 2u);
    EXPECT_EQ(latest.items[0].dataText, L"first line");
    EXPECT_EQ(latest.items[1].dataText, L"second line");
    EXPECT_EQ(latest.items[1].senderId, static_cast<int64_t>(kTeacher));
}

// A class without groups: its last 20 lines to the whole class reach an
// entrant at its class entry as one batch, oldest first, with their
// writers; the others' lines before them are gone.
TEST_F(ClassRelay, AnEntrantGetsTheLastClassLinesOfAClassWithoutGroups)
{
    Start();
    auto teacher = Member(kTeacher);
    auto listener = Member(kStudentB);
    constexpr int kSent = 23;
    for (int i = 0; i < kSent; ++i) {
        SubClassChatMsg line;
        line.scope = 1;
        line.classKey = kClass;
        line.nickName = L"teacher";
        line.sendTimeSec = 1700000000 + i;
        line.fontOption = L"f";
        line.text = L"line " + std::to_wstring(i);
        ASSERT_TRUE(teacher->send(line));
    }
    UpToMarker(*teacher, *listener, L"lines");
    auto entrant = Member(kStudentA);
    SubClassLatestChatMsg latest;
    ASSERT_TRUE(entrant->expect(0x13201D, latest));
    EXPECT_EQ(latest.scope, 1);
    EXPECT_EQ(latest.classKey, kClass);
    EXPECT_EQ(latest.subClassKey, 0);
    constexpr int kKept = 20;
    ASSERT_EQ(latest.messages.size(), size_t(kKept));
    EXPECT_EQ(latest.count, kKept);
    for (int i = 0; i < kKept; ++i) {
        const SubClassLatestChatMsg::MsgItem& item = latest.messages[i];
        EXPECT_EQ(item.text, L"line " + std::to_wstring(kSent - kKept + i));
        EXPECT_EQ(item.sendTimeSec, 1700000000 + kSent - kKept + i);
        EXPECT_EQ(item.senderId, static_cast<int64_t>(kTeacher));
        EXPECT_EQ(item.nickName, L"teacher");
    }
    // One batch, not one per thing the entry hands over.
    const auto after = UpToMarker(*teacher, *entrant, L"after the entry");
    EXPECT_EQ(std::count(after.begin(), after.end(), 0x13201Du), 0);
}

} // namespace
