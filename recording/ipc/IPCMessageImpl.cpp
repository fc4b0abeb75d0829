/*
 * Hides the concrete message class behind a factory, so callers get a shared_ptr to the interface
 * while the fields live in the derived object.
 */
#include "ipc/IIPCMessage.h"

#include <atomic>

namespace {

class IPCMessageImpl : public IIPCMessage
{
public:
    void setType(int type) override { m_type = type; }
    void setData(const QString& data) override { m_data = data; }
    int getType() const override { return m_type; }
    QString getData() const override { return m_data; }
    void setCacheType(int cacheType) override { m_cache_type = cacheType; }
    int getCacheType() const override { return m_cache_type; }

private:
    int m_type = -1;
    // With 0, IPCMessageQueue::cache does not keep the message for a restarted tool.
    int m_cache_type = 0;
    QString m_data;
};

} // namespace

IIPCMessage::IIPCMessage() = default;
IIPCMessage::IIPCMessage(const IIPCMessage&) {}
IIPCMessage::~IIPCMessage() = default;

IIPCMessage& IIPCMessage::operator=(const IIPCMessage&)
{
    return *this;
}

std::shared_ptr<IIPCMessage> IIPCMessage::create()
{
    return std::make_shared<IPCMessageImpl>();
}
