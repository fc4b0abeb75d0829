// Bytes a peer may send on the signalling connection: frames cut, envelopes
// wrapped in their holders, headers looked up, bodies decoded as the
// sessions and the user agent decode them, texts rendered for the log, and
// each envelope written out and read back.
#include "core/StrellMessageText.h"
#include "lbs.pb.h"
#include "mcs.pb.h"
#include "message/StrellFrame.h"
#include "message/strell_message.h"
#include "sap.pb.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    strell::StrellFrameCutter cutter;
    cutter.append(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<StrellMessage> envelope;
    while (cutter.next(envelope) == strell::StrellFrameCutter::Result::Frame) {
        Poco::AutoPtr<strell::StrellRefMessage> holder = strell::WrapReceivedMessage(envelope.release());
        holder->getHeader("from", "");
        holder->getHeader("rtmp", "");
        // No received text may start a log line of its own: every line of
        // the dump is one of its own fields.
        const std::string dump = strell::StrellMessageToString(holder->message());
        std::size_t start = 0;
        while (start < dump.size()) {
            std::size_t end = dump.find('\n', start);
            if (end == std::string::npos) {
                end = dump.size();
            }
            const std::string line = dump.substr(start, end - start);
            if (start != 0 && line.compare(0, 2, "  ") != 0 && line != "}") {
                std::abort();
            }
            start = end + 1;
        }
        std::string text;
        switch (holder->method()) {
        case StrellMessage_Method_REG:
            text += strell::MessageShortText(holder->getBody<RegResponse>());
            break;
        case StrellMessage_Method_SERVICE:
            text += strell::MessageShortText(holder->getBody<LbsResponse>());
            holder->getBody<MediaAccessResponse>();
            break;
        case StrellMessage_Method_INVITE:
            if (JoinXSessionResponse* join = holder->getBody<JoinXSessionResponse>()) {
                text += strell::XSessionMediaConfigToString(&join->mediaconfig());
                strell::CallConfigRecord call;
                strell::CallConfigToRecord(join->mediaconfig().callconfig(), call);
            }
            break;
        case StrellMessage_Method_NOTIFY:
            text += strell::PublisherUpdateToString(holder->getBody<PublisherUpdate>());
            text += strell::XSessionConfigToString(holder->getBody<XSessionConfig>());
            holder->getBody<SessionUpdate>();
            break;
        default:
            text += strell::MessageShortText(holder->getBody<BOT100Notify>());
            break;
        }
        if (text.find_first_of("\r\n") != std::string::npos) {
            std::abort();
        }
        std::string frame;
        if (strell::StrellFrameCutter::encode(*holder->message(), frame)) {
            strell::StrellFrameCutter again;
            again.append(frame.data(), frame.size());
            std::unique_ptr<StrellMessage> back;
            if (again.next(back) != strell::StrellFrameCutter::Result::Frame ||
                back->SerializeAsString() != holder->message()->SerializeAsString()) {
                std::abort();
            }
        }
    }
    return 0;
}
