#pragma once

// The library's own managers over a transport connected straight to a
// loopback server, without a sign-in: what a slot sends arrives at the
// server, what the server sends reaches the sinks.

#include "dispatch/TransactMgr.h"
#include "helpers/LoopbackServer.h"
#include "imora/BusinessManagers.h"
#include "imora/TransactSvc.h"
#include "testsupport/TestEnv.h"
#include "transport/CImoraSvc.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

namespace svctest {

// A packet as a server sends it: context, sender and target in the header.
template <class T>
std::vector<uint8_t> PackWithHead(const T& record, uint32_t context, uint64_t src, uint64_t dst = 0)
{
    imora::RecordRef<T> body(record);
    SPacket packet;
    packet.body = &body;
    packet.head.context = context;
    packet.head.src_id = src;
    packet.head.dst_id = dst;
    ACE_Message_Block* block = nullptr;
    std::vector<uint8_t> out;
    if (PacketParser::Instance().Pack(packet, block) == 0 && block != nullptr) {
        out = CopyBlock(block);
    }
    packet.body = nullptr;
    FreeBlock(block);
    return out;
}

class ManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        imora::RegisterBusinessManagers();
        ASSERT_EQ(CTransactSvc::Init(), 0);
        ASSERT_NE(mgr(), nullptr);
        ASSERT_NE(mgr()->connection(), nullptr);
        mgr()->connection()->Connect(server.port(), INADDR_LOOPBACK, 1);
        ASSERT_TRUE(testsupport::WaitFor([this]() { return connected(); }));
        ASSERT_TRUE(server.waitForClients(1));
    }
    void TearDown() override { EXPECT_EQ(CTransactSvc::Uninit(), 0); }

    static CTransactMgr* mgr() { return dynamic_cast<CTransactMgr*>(CTransactSvc::m_pTransactMgr); }
    bool connected() const
    {
        auto* svc = dynamic_cast<CImoraSvc*>(mgr()->connection());
        return svc != nullptr && svc->state() == ImoraSvcApi::SocketConnected;
    }

    // The index-th packet of the command that reached the server.
    template <class T> bool Received(uint32_t cmdId, T& out, SPacketHead* head = nullptr, size_t index = 0)
    {
        if (!server.waitForPackets(cmdId, index + 1)) {
            return false;
        }
        const ServerPacket packet = server.packets(cmdId)[index];
        if (head != nullptr) {
            *head = packet.head;
        }
        return Unpack(packet, out);
    }

    template <class T> bool Push(const T& record, uint32_t context, uint64_t src = 0)
    {
        return server.sendRaw(PackWithHead(record, context, src));
    }

    LoopbackServer server;
};

} // namespace svctest
