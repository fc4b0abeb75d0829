#include "strell_message.h"

#include <Poco/Bugcheck.h>
#include <atomic>
#include <cstdint>
#include <google/protobuf/message.h>

namespace strell {

namespace {

// One counter for every request of the process; the first gets 0.
std::atomic<int32_t> requestSequence{0};

} // namespace

StrellRefMessage::StrellRefMessage() = default;

StrellRefMessage::StrellRefMessage(StrellMessage* message) : m_message(message) {}

StrellRefMessage::~StrellRefMessage()
{
    // A destructor may not throw (the process would end), so a holder that
    // never got an envelope just has nothing to delete.
    delete m_message;
    delete m_body.load();
    m_headerCache.clear();
}

std::string StrellRefMessage::getHeader(const std::string& name, const std::string& defaultValue)
{
    const auto cached = m_headerCache.find(name);
    if (cached != m_headerCache.end()) {
        return cached->second;
    }
    for (const StrellHeader& header : m_message->others()) {
        if (header.has_name() && header.has_value() && header.name() == name) {
            m_headerCache.emplace(name, header.value());
            return header.value();
        }
    }
    return defaultValue;
}

StrellRequest::StrellRequest()
{
    adopt(new StrellMessage());
    message()->set_type(StrellMessage_Type_REQUEST);
}

StrellRequest::StrellRequest(StrellMessage* message) : StrellRefMessage(message)
{
    poco_assert(message->type() == StrellMessage_Type_REQUEST);
}

Poco::AutoPtr<StrellResponse> StrellRequest::createResponse() const
{
    Poco::AutoPtr<StrellResponse> response(new StrellResponse());
    response->message()->CopyFrom(*message());
    response->message()->set_type(StrellMessage_Type_RESPONSE);
    response->message()->clear_body();
    response->message()->clear_bt();
    return response;
}

StrellResponse::StrellResponse()
{
    adopt(new StrellMessage());
    message()->set_type(StrellMessage_Type_RESPONSE);
}

StrellResponse::StrellResponse(StrellMessage* message) : StrellRefMessage(message)
{
    poco_assert(message->type() == StrellMessage_Type_RESPONSE);
}

namespace {

Poco::AutoPtr<StrellRequest> NewRequest(int method, const std::string& event, const std::string* body)
{
    Poco::AutoPtr<StrellRequest> request(new StrellRequest());
    StrellMessage* envelope = request->message();
    envelope->set_method(static_cast<StrellMessage_Method>(method));
    if (body) {
        envelope->set_body(*body);
    }
    envelope->set_event(event);
    envelope->set_seq(static_cast<int64_t>(requestSequence.fetch_add(1)));
    envelope->mutable_to()->set_id(0);
    envelope->mutable_to()->set_key(std::string());
    return request;
}

} // namespace

Poco::AutoPtr<StrellRequest> CreateStrellRequest(int method, const google::protobuf::Message& body,
                                                 const std::string& event)
{
    // Written without the required-field check: the bodies the library
    // builds are complete, and a missing field must not abort a debug build.
    std::string bytes;
    body.SerializePartialToString(&bytes);
    return NewRequest(method, event, &bytes);
}

Poco::AutoPtr<StrellRequest> CreateStrellRequest(int method, const std::string& event)
{
    return NewRequest(method, event, nullptr);
}

Poco::AutoPtr<StrellRefMessage> WrapReceivedMessage(StrellMessage* message)
{
    if (message->type() == StrellMessage_Type_REQUEST) {
        return Poco::AutoPtr<StrellRefMessage>(new StrellRequest(message));
    }
    return Poco::AutoPtr<StrellRefMessage>(new StrellResponse(message));
}

} // namespace strell
