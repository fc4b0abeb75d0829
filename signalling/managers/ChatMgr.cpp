#include "imora/ChatMgr.h"

#include "ManagerBase.h"
#include "Managers.h"
#include "codec/PacketParser.h"

#include <algorithm>
#include <memory>

namespace imora {
namespace {

class CChatMgr : public CManagerBase, public IChatMgr
{
public:
    int InitCommands()
    {
        AddCmdRange(0x120000, 0x12FFFF);
        On<TChatMsg>(&CChatMgr::ConvertChatMsg, &CChatMgr::Notify<TChatMsg, &IChatSink::OnChatMsg>);
        On<CChatMsgAck>(&CChatMgr::ConsumeOnly<CChatMsgAck>, &CChatMgr::NotifyNothing);
        On<TBatchChatMsg>(&CChatMgr::ConvertBatch, &CChatMgr::NotifyBatch);
        Register<TChatMsgMediaConfirm, &IChatSink::OnChatMsgMediaConfirm>();
        Register<QuickOpenCourse_S2C, &IChatSink::OnQuickOpenCourseRsp>();
        return 0;
    }

    int AddSink(IChatSink* sink) override { return CTransacBase::AddSink(sink); }
    int RemoveSink(IChatSink* sink) override { return CTransacBase::RemoveSink(sink); }

    int SendChatMsg(const TChatMsg* msg) override
    {
        if (msg == nullptr) {
            return 0;
        }
        CChatMsg wire;
        wire.value = static_cast<int32_t>(static_cast<uint32_t>(msg->value));
        wire.text1 = msg->text1;
        wire.text2 = msg->text2;
        return SendRecord(wire, msg->context, static_cast<uint64_t>(msg->targetId));
    }

    int SendChatMsgMediaConfirm(const TChatMsgMediaConfirm* msg) override
    {
        return msg != nullptr ? SendRecord(*msg) : 0;
    }

    int QuickOpenCourse(const QuickOpenCourse_C2S* request) override
    {
        return request != nullptr ? SendRecord(*request) : 0;
    }

private:
    // Acknowledged to the sender from here, before any sink sees it.
    void Acknowledge(const SPacket* packet, int64_t msgId)
    {
        CChatMsgAck ack;
        ack.msgId = msgId;
        ack.status = 1;
        SendRecord(ack, packet->head.context, packet->head.src_id);
    }

    int ConvertChatMsg(SPacket* packet, CSvcDataBase** out)
    {
        if (Convert<TChatMsg>(packet, out) != 0) {
            return -1;
        }
        Acknowledge(packet, static_cast<const TChatMsg*>(*out)->msgId);
        return 0;
    }

    int ConvertBatch(SPacket* packet, CSvcDataBase** out)
    {
        if (Convert<TBatchChatMsg>(packet, out) != 0) {
            return -1;
        }
        uint64_t highest = 0;
        for (const ChatBatchItem& item : static_cast<const TBatchChatMsg*>(*out)->items) {
            highest = std::max(highest, static_cast<uint64_t>(item.msgId));
        }
        Acknowledge(packet, static_cast<int64_t>(highest));
        return 0;
    }

    // One OnChatMsg per item, in order; the batch's own values stay here.
    int NotifyBatch(const CSvcDataBase* record)
    {
        const auto* batch = dynamic_cast<const TBatchChatMsg*>(record);
        if (batch == nullptr) {
            return 0;
        }
        // One message for every item: its texts keep their room from item
        // to item. Every field an item sets is set each time.
        TChatMsg msg;
        for (const ChatBatchItem& item : batch->items) {
            msg.senderId = item.senderId;
            msg.value = static_cast<uint32_t>(item.value);
            msg.text1 = item.text1;
            msg.text2 = item.text2;
            for (size_t i = 0; i < sinks().size(); ++i) {
                if (auto* sink = static_cast<IChatSink*>(sinks()[i])) {
                    sink->OnChatMsg(&msg);
                }
            }
        }
        return 0;
    }
};

} // namespace

ManagerParts MakeChatMgr()
{
    return MakeManagerParts<CChatMgr, IChatMgr>();
}

} // namespace imora
