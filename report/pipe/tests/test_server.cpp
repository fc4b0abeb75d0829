// Test peer: a pipe server that prints its events and the fields of every
// application message, and takes commands on stdin.
//   qzpipe_test_server --name N [--timeout ms] [--floor ms]
#include "PeerIo.h"
#include "pipe/AppMessages.h"
#include "pipe/PipeMsgServer.h"

#include <QCoreApplication>

using namespace qzpipe;
using peerio::Emit;

namespace {

std::string Fields(CPipeMessageBase* m)
{
    std::string out = "msg " + std::to_string(m->GetMessageId()) + " " + m->ClassName();
    if (const auto* c = dynamic_cast<CPipeMessage*>(m)) {
        out += " n=" + std::to_string(c->Number) + " r=" + std::to_string(c->Result) +
               " w=" + ToUtf8(c->WideText) + " a=" + c->NarrowText;
    }
    if (const auto* p = dynamic_cast<CMessageProcessId*>(m)) {
        out += " pid=" + std::to_string(p->ProcessId);
    }
    if (const auto* r = dynamic_cast<CMessageRoomTimes*>(m)) {
        out += " cid=" + std::to_string(r->CID) + " end=" + std::to_string(r->EndTime) +
               " srv=" + std::to_string(r->ServerTime);
    }
    if (const auto* l = dynamic_cast<CMessageUserLogin*>(m)) {
        out += " role=" + std::to_string(l->Role) + " uid=" + std::to_string(l->UserId);
    }
    return out;
}

class Server : public CPipeMsgServer
{
public:
    using CPipeMsgServer::CPipeMsgServer;
    void OnPipeMessage(CPipeMessageBase* m) override
    {
        if (m != nullptr && m->GetMessageId() > kLastFrameworkId) {
            Emit(Fields(m));
        }
        CPipeMsgServer::OnPipeMessage(m);
    }
    void OnAddClient(const std::u16string& n) override { Emit("add " + ToUtf8(n)); }
    void OnRemoveClient(const std::u16string& n, int f) override
    {
        Emit("remove " + ToUtf8(n) + " " + std::to_string(f));
    }
    void OnClientStateChanged(const std::u16string& n, int s) override
    {
        Emit("state " + ToUtf8(n) + " " + std::to_string(s));
    }
    void OnForceQuit() override { Emit("forcequit"); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Server server(peerio::PipeName(peerio::Arg(argc, argv, "--name", "PipeServerQZReport")), 255,
                  peerio::ArgMs(argc, argv, "--floor", "500"));
    if (!server.StartServer(peerio::ArgMs(argc, argv, "--timeout", "10000"))) {
        Emit("start failed");
        return 1;
    }
    Emit("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (command == "push") { // push CLIENT TEXT: a command line to one client
            const size_t at = rest.find(' ');
            CStackPipeMessage<CMessageCommandLine> msg;
            msg.WideText = FromUtf8(rest.substr(at + 1));
            Emit("push-result " +
                 std::to_string(server.SendToClient(peerio::PipeName(rest.substr(0, at)), &msg, 500)));
        } else if (command == "forcequit") {
            CStackPipeMessage<CPipeMessageOperator> op;
            op.Result = kOpForceQuit;
            Emit("forcequit-result " + std::to_string(server.SendToClient(peerio::PipeName(rest), &op, 500)));
        } else if (command == "broadcast") {
            CStackPipeMessage<CMessageCommandLine> msg;
            msg.WideText = u"to all";
            Emit("broadcast-result " +
                 std::to_string(server.SendToClient(CPipeMsgServer::kBroadcast, &msg, 200)));
        } else if (command == "quit") {
            break;
        }
    }
    server.StopServer();
    return 0;
}
