#pragma once

#include "ipc/QZIPCExport.h"

#include <QString>
#include <memory>

// One message between the room process and the recording tool: a type and a
// text. The cache type says how the sending engine keeps the message for a
// resend; it never leaves the sending process.
//
// Types: 1 load an address (data: the address), 2 call the page (data: a
// JSON object {"action_type", "content"}), 3 close, 4 a new frame stands in
// the shared memory (empty data).
//
// Threads: a message is not changed once handed to an engine; several
// threads may then hold it.
class QZIPC_API IIPCMessage
{
public:
    IIPCMessage();
    IIPCMessage(const IIPCMessage& other);
    virtual ~IIPCMessage();
    // Copies nothing.
    IIPCMessage& operator=(const IIPCMessage& other);

    virtual void setType(int type) = 0;
    virtual void setData(const QString& data) = 0;
    virtual int getType() const = 0;
    virtual QString getData() const = 0;
    virtual void setCacheType(int cacheType) = 0;
    virtual int getCacheType() const = 0;

    // Type -1, cache type 0, empty data.
    static std::shared_ptr<IIPCMessage> create();
};

// The message types.
namespace ipcmsg {
constexpr int kLoadUrl = 1;
constexpr int kCallJs = 2;
constexpr int kClose = 3;
constexpr int kNewFrame = 4;
} // namespace ipcmsg
