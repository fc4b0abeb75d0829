#pragma once

#include "strell.pb.h"

#include <Poco/AutoPtr.h>
#include <Poco/Mutex.h>
#include <Poco/RefCountedObject.h>
#include <atomic>
#include <map>
#include <string>

namespace strell {

// A counted holder of one signalling envelope. It owns the envelope and the
// body decoded from it, and caches header look-ups, so that the connection,
// the transactions, the user agent and the sessions share one envelope
// without copying it.
//
// Threads: the reference count is atomic; getBody may be called from any
// thread (the decoding is locked). The envelope itself and getHeader belong
// to one thread at a time: the one that builds the request or dispatches the
// received envelope.
class StrellRefMessage : public Poco::RefCountedObject
{
public:
    StrellRefMessage();
    explicit StrellRefMessage(StrellMessage* message);
    StrellRefMessage(const StrellRefMessage&) = delete;
    StrellRefMessage& operator=(const StrellRefMessage&) = delete;

    StrellMessage* message() const { return m_message; }
    int type() const { return m_message->type(); }
    int method() const { return m_message->method(); }
    int code() const { return m_message->code(); }
    bool isOk() const { return m_message->code() == StrellMessage_Code_OK; }
    std::string cid() const { return m_message->cid(); }
    std::string sid() const { return m_message->sid(); }
    std::string event() const { return m_message->event(); }

    // The body decoded as T, owned by the holder; null when the bytes do not
    // decode as a complete T (tried again on the next call) or when the body
    // was already decoded as another class.
    template <class T> T* getBody()
    {
        google::protobuf::Message* cached = m_body.load(std::memory_order_acquire);
        if (!cached) {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            cached = m_body.load(std::memory_order_relaxed);
            if (!cached) {
                T* decoded = new T();
                if (!decoded->ParseFromString(m_message->body())) {
                    delete decoded;
                    return nullptr;
                }
                m_body.store(decoded, std::memory_order_release);
                return decoded;
            }
        }
        return dynamic_cast<T*>(cached);
    }

    // The value of the first complete header entry named `name`, or the
    // default (which is not cached).
    std::string getHeader(const std::string& name, const std::string& defaultValue);

protected:
    ~StrellRefMessage() override;

    // Set by the kinds' default constructors.
    void adopt(StrellMessage* message) { m_message = message; }

private:
    // Written once under m_mutex and read unlocked afterwards.
    std::atomic<google::protobuf::Message*> m_body{nullptr};
    Poco::FastMutex m_mutex;
    StrellMessage* m_message = nullptr;
    std::map<std::string, std::string> m_headerCache;
};

class StrellResponse;

// A holder of an envelope of type REQUEST.
class StrellRequest : public StrellRefMessage
{
public:
    // A new, empty envelope of type REQUEST.
    StrellRequest();
    // Takes the envelope over; an envelope of another type throws
    // Poco::AssertionViolationException and is deleted.
    explicit StrellRequest(StrellMessage* message);

    // The response that answers this request: a copy of the envelope with
    // type RESPONSE, without body and without bt.
    Poco::AutoPtr<StrellResponse> createResponse() const;

protected:
    ~StrellRequest() override = default;
};

// A holder of an envelope of type RESPONSE.
class StrellResponse : public StrellRefMessage
{
public:
    StrellResponse();
    explicit StrellResponse(StrellMessage* message);

protected:
    ~StrellResponse() override = default;
};

// A new request with the next sequence number of the process: method,
// event and, in the first form, the serialized body (present even when
// empty); `to` present and empty, `from` and `cid` left to the caller.
Poco::AutoPtr<StrellRequest> CreateStrellRequest(int method, const google::protobuf::Message& body,
                                                 const std::string& event);
Poco::AutoPtr<StrellRequest> CreateStrellRequest(int method, const std::string& event);

// Wraps a received envelope in the holder of its kind: REQUEST in a
// StrellRequest, anything else in a StrellResponse. Takes the envelope over.
Poco::AutoPtr<StrellRefMessage> WrapReceivedMessage(StrellMessage* message);

} // namespace strell
