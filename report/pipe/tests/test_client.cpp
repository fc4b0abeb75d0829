// Test peer: a pipe client that prints its events and, on "sendall",
// sends every application message with known field values.
//   qzpipe_test_client --own N --server N [--heart ms] [--floor ms] [--retry ms]
#include "PeerIo.h"
#include "pipe/AppMessages.h"
#include "pipe/PipeMsgClient.h"

#include <QCoreApplication>
#include <memory>

using namespace qzpipe;
using peerio::Emit;

namespace {

class Client : public CPipeMsgClient
{
public:
    using CPipeMsgClient::CPipeMsgClient;
    void OnPipeMessage(CPipeMessageBase* m) override
    {
        if (m != nullptr && m->GetMessageId() > kLastFrameworkId) {
            const auto* c = dynamic_cast<CPipeMessage*>(m);
            Emit("msg " + std::to_string(m->GetMessageId()) +
                 " w=" + (c ? ToUtf8(c->WideText) : std::string()));
        }
        CPipeMsgClient::OnPipeMessage(m);
    }
    void OnServerDead(const std::u16string& name) override { Emit("dead " + ToUtf8(name)); }
    void OnForceQuit() override { Emit("forcequit"); }
};

// Common fields from the id, so the receiving side can check each one.
template <typename T> std::unique_ptr<T> Make(uint32_t id)
{
    auto m = std::make_unique<T>();
    m->Number = id;
    m->Result = id + 1;
    m->WideText = u"w" + FromUtf8(std::to_string(id)) + u"\u00e9";
    m->NarrowText = "a" + std::to_string(id);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PipeClientTiming timing;
    timing.heartFloorMs = peerio::ArgMs(argc, argv, "--floor", "400");
    timing.retryMs = peerio::ArgMs(argc, argv, "--retry", "3000");
    Client client(peerio::PipeName(peerio::Arg(argc, argv, "--own", "PipeClientQZClient")), 255, timing);
    if (!client.StartClient(peerio::PipeName(peerio::Arg(argc, argv, "--server", "PipeServerQZReport")),
                            peerio::ArgMs(argc, argv, "--heart", "5000"))) {
        Emit("start failed");
        return 1;
    }
    Emit("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "sendall") {
            std::vector<std::unique_ptr<CPipeMessage>> all;
            auto running = Make<CMessageQZRunning>(kMsgQZRunning);
            running->ProcessId = 1001001;
            all.push_back(std::move(running));
            auto stoping = Make<CMessageQZStoping>(kMsgQZStoping);
            stoping->ProcessId = 1002002;
            all.push_back(std::move(stoping));
            auto enter = Make<CMessageEnterQZRoom>(kMsgEnterQZRoom);
            enter->CID = -3;
            enter->EndTime = 16000000000000003;
            enter->ServerTime = 15000000000000003;
            all.push_back(std::move(enter));
            auto leave = Make<CMessageLeaveQZRoom>(kMsgLeaveQZRoom);
            leave->CID = 4;
            leave->EndTime = 16000000000000004;
            leave->ServerTime = 15000000000000004;
            all.push_back(std::move(leave));
            all.push_back(Make<CMessageCommandLine>(kMsgReportCommandLine));
            auto login = Make<CMessageUserLogin>(kMsgUserLogin);
            login->Role = -7;
            login->UserId = UINT64_MAX;
            all.push_back(std::move(login));
            all.push_back(Make<CMessageUserLogout>(kMsgUserLogout));
            all.push_back(Make<CMessageTalkCommandLine>(kMsgClientCommandLine));
            all.push_back(Make<CMessageSendOnlineLog>(kMsgSendLog));
            all.push_back(Make<CMessageRecordPath>(kMsgRecordPath));
            all.push_back(Make<CMessageTalkCrash>(kMsgClientCrash));
            for (auto& m : all) {
                Emit("sent " + std::to_string(m->GetMessageId()) + " " +
                     std::to_string(client.SendToServer(m.get(), 500)));
            }
        } else if (line == "quit") {
            break;
        }
    }
    client.StopClient();
    return 0;
}
