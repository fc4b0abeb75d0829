#pragma once

// What the class command tables share: the outbox of sends made under a
// class lock and sent after it, the send to every session of a member, and
// the decoding of a request that must name the sender's own class.

#include "SignallingServer.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace backend {

// Sends queued while a lock is held, run once it is released, so that no
// socket write happens under a class lock.
using Outbox = std::vector<std::function<void()>>;

// Queues the record to every session of the uid; src is whose packet it is.
template <class T>
void QueueToMember(Outbox& out, SignallingServer& server, uint64_t uid, T record, uint32_t context,
                   uint64_t src, imora::CmdId<T> cmdId = imora::IdOf<T>())
{
    record.context = context;
    SignallingServer* to = &server;
    out.push_back([to, uid, record, context, src, cmdId]() {
        for (auto& target : to->SessionsOf(uid)) {
            imora::RecordRef<T> body(record, cmdId);
            target->SendBody(body, context, src, uid);
        }
    });
}

template <class T, class = void> struct HasClassId : std::false_type
{
};
template <class T> struct HasClassId<T, std::void_t<decltype(&T::classId)>> : std::true_type
{
};

// Decodes the request; one that does not decode, or names a class other
// than classId, is refused with a log line.
template <class Req>
bool DecodeClassRequest(SignallingSession& session, SPacket& packet, uint64_t classId, Req& request)
{
    if (!DecodeRecord(packet, request)) {
        SignallingServer::Refuse(session, packet.head.cmd_id, "body does not decode");
        return false;
    }
    if constexpr (HasClassId<Req>::value) {
        if (static_cast<uint64_t>(request.classId) != classId) {
            SignallingServer::Refuse(session, packet.head.cmd_id,
                                     "class " + std::to_string(request.classId) +
                                         " is not the sender's class " + std::to_string(classId));
            return false;
        }
    }
    return true;
}

} // namespace backend
