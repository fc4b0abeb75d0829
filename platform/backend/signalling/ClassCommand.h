#pragma once

// What the class command tables share: the outbox of sends made under a
// class lock and sent after it, the send to every session of a member, the
// decoding of a request that must name the sender's own class, and how a
// refused request is answered.
//
// Headers of what the server sends are its own: a reply carries the
// request's context back to its sender; a record relayed or announced to
// other members carries kLiveContext, its sender's uid from the session and
// the receiver's uid.

#include "ClassAuthority.h"
#include "ClassLimits.h"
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

template <class T, class = void> struct HasResult : std::false_type
{
};
template <class T> struct HasResult<T, std::void_t<decltype(&T::result)>> : std::true_type
{
};

// Answers a refused request: with its reply Rep carrying the code when it
// has one (call.Reply sends to the sender), else with the refusal notice.
template <class Rep, class Call> void AnswerRefusal(Call& call, int32_t code)
{
    if constexpr (std::is_void_v<Rep>) {
        SendRefusal(call.session, call.head, code);
    } else {
        static_assert(HasResult<Rep>::value, "a refusal reply carries a result");
        Rep reply;
        reply.result = code;
        call.Reply(reply);
    }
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

enum class Admission : uint8_t
{
    Admitted = 1,
    TooLarge,   // over its kind's bound
    NotAllowed, // not the sender's to send (ClassAuthority.h)
};

// What every class row checks of a decoded request before acting on it: its
// kind's size bound, then the sender's authority over the command and what
// it carries. A refusal is logged; the
// caller answers it (AnswerRefusal or SendRefusal).
template <class Req>
Admission Admit(SignallingSession& session, const SPacketHead& head, uint64_t classId, const Req& request)
{
    SignallingServer& server = session.Server();
    const std::string over = OverBound(server.Options().limits, request);
    if (!over.empty()) {
        SignallingServer::Refuse(session, head.cmd_id, over + "; relayed to no one");
        return Admission::TooLarge;
    }
    std::string why;
    if (!MayAct(server.Seed(), session.Uid(), classId, head.cmd_id, ActsOnSelf(request, session.Uid()),
                &why) ||
        !MayCarry(server.Seed(), session.Uid(), classId, request, &why)) {
        SignallingServer::Refuse(session, head.cmd_id, why);
        return Admission::NotAllowed;
    }
    return Admission::Admitted;
}

// Admit, with a refused request answered by the refusal notice.
template <class Req>
bool AdmitOrRefuse(SignallingSession& session, const SPacketHead& head, uint64_t classId, const Req& request)
{
    const Admission admission = Admit(session, head, classId, request);
    if (admission != Admission::Admitted) {
        SendRefusal(session, head, admission == Admission::TooLarge ? kResultTooLarge : kResultRefused);
        return false;
    }
    return true;
}

} // namespace backend
