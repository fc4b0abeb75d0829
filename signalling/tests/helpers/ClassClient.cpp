#include "helpers/ClassClient.h"

#include "dispatch/TransactMgr.h"
#include "imora/ClassManagers.h"
#include "imora/ImoraSvc.h"
#include "task/mbFactory.h"
#include "testsupport/TestEnv.h"

#include <ace/Message_Block.h>
#include <atomic>
#include <netinet/in.h>

namespace svctest {

std::string ZeroBody(const char* format)
{
    std::string body;
    for (const char* p = format; *p != '\0'; ++p) {
        switch (*p) {
        case 'B':
        case 'b':
            body.append(1, '\0');
            break;
        case 'H':
        case 'h':
            body.append(2, '\0');
            break;
        case 'W':
        case 'w':
        case 'f':
            body.append(4, '\0');
            break;
        case 'G':
        case 'g':
        case 'd':
            body.append(8, '\0');
            break;
        case 's':
        case 'S':
            body.append("\0\0\0\1\0", 5);
            break;
        case 'v':
            ++p; // the count before it is 0: no elements
            break;
        default:
            ADD_FAILURE() << "letter " << *p << " in " << format;
            break;
        }
    }
    return body;
}

std::vector<uint8_t> PacketFromBody(uint32_t cmdId, uint32_t context, uint64_t senderId,
                                    const std::string& plainBody)
{
    PacketParser& parser = PacketParser::Instance();
    ACE_Message_Block plain(plainBody.size() + 1);
    plain.copy(plainBody.data(), plainBody.size());
    ACE_Message_Block* cipher = parser.EncryptBody(parser.cipher_mode(), parser.key_index(), &plain);
    if (cipher == nullptr) {
        ADD_FAILURE() << "body does not encrypt";
        return {};
    }
    SPacketHead head{};
    head.magic = PacketParser::kMagic;
    head.context = context;
    head.cmd_id = cmdId;
    head.cipher_mode = parser.cipher_mode();
    head.key_index = parser.key_index();
    head.src_id = senderId;
    head.length = static_cast<uint32_t>(imora::kHeadBytes + cipher->length() + 1);

    ACE_Message_Block out(head.length + 16);
    imora::ByteWriter writer(&out, imora::kMaxPacketBytes);
    PacketParser::PackHead(writer, head);
    writer.putBytes(cipher->rd_ptr(), cipher->length());
    writer.put(PacketParser::kTrailer, 1);
    mbFactory::instance()->free_block(cipher);
    return CopyBlock(&out);
}

void SetSender(std::vector<uint8_t>& packet, uint64_t senderId)
{
    if (packet.size() >= imora::kHeadBytes) {
        imora::StoreBE(packet.data() + 22, senderId, 8);
    }
}

namespace {

// Stands in for the connection manager: notes when the socket is connected.
class SocketWatch : public CTransacBase, public IRoutineTask
{
public:
    int OnRoutineStart() override { return 0; }
    int OnRoutineStop() override { return 0; }
    int OnRoutineTimer() override { return 0; }
    int OnRoutineIdle() override { return 0; }
    int OnOnlineStateChange(uint32_t) override { return 0; }
    static std::atomic<bool> connected;
};
std::atomic<bool> SocketWatch::connected{false};

ManagerParts MakeSocketWatch()
{
    auto* m = new SocketWatch();
    ManagerParts parts;
    parts.manager = m;
    parts.routine = m;
    parts.socketState = [](ImoraSvcApi::IImoraSvc*, uint32_t* state) {
        SocketWatch::connected = *state == ImoraSvcApi::SocketConnected;
        return 0;
    };
    return parts;
}

CTransactMgr* TransactMgr()
{
    return dynamic_cast<CTransactMgr*>(CTransactSvc::m_pTransactMgr);
}

} // namespace

void ClassClientTest::SetUp()
{
    SocketWatch::connected = false;
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Connect, &MakeSocketWatch);
    imora::RegisterClassManagers();
    ASSERT_NE(classMgr(), nullptr);
    ASSERT_NE(classMgrLC(), nullptr);
    TransactMgr()->connection()->Connect(server_.port(), INADDR_LOOPBACK, 1);
    ASSERT_TRUE(testsupport::WaitFor([]() { return SocketWatch::connected.load(); }));
    ASSERT_TRUE(server_.waitForClients(1));
}

void ClassClientTest::dropConnection()
{
    server_.closeClient();
    ASSERT_TRUE(testsupport::WaitFor([]() { return !SocketWatch::connected.load(); }));
}

void ClassClientTest::reconnect()
{
    const int before = server_.accepted();
    TransactMgr()->connection()->Connect(server_.port(), INADDR_LOOPBACK, 1);
    ASSERT_TRUE(testsupport::WaitFor([]() { return SocketWatch::connected.load(); }));
    ASSERT_TRUE(server_.waitForClients(before + 1));
}

void ClassClientTest::TearDown()
{
    CTransactSvc::Uninit();
    CTransactSvc::RegisterManagerFactory(ManagerSlot::Connect, nullptr);
}

IClassMgr* ClassClientTest::classMgr()
{
    return CTransactSvc::GetClassMgr();
}

IClassMgrLC* ClassClientTest::classMgrLC()
{
    return CTransactSvc::GetClassMgrLC();
}

CTransacBase* ClassClientTest::classBase()
{
    return TransactMgr() != nullptr ? TransactMgr()->manager(ManagerSlot::Class) : nullptr;
}

CTransacBase* ClassClientTest::classBaseLC()
{
    return TransactMgr() != nullptr ? TransactMgr()->manager(ManagerSlot::ClassLC) : nullptr;
}

bool ClassClientTest::HasDecoder(CTransacBase* mgr, uint32_t cmdId)
{
    if (mgr == nullptr) {
        return false;
    }
    const auto id = static_cast<int32_t>(cmdId);
    for (const CmdRange& range : mgr->cmd_ranges()) {
        if (range.first <= id && id <= range.last) {
            const auto index = static_cast<size_t>(id - range.first);
            return index < range.handlers.size() && range.handlers[index].convert != nullptr;
        }
    }
    return false;
}

void ClassClientTest::setOwnUserId(uint64_t uid)
{
    TransactMgr()->setOwnUserId(uid);
}

} // namespace svctest
