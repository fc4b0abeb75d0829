#pragma once

#include "pipe/PipeMessage.h"
#include "pipe/PipeServer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// Hand-made frames and raw socket peers, so the codec and the transport are
// checked against bytes, not only against themselves.
namespace pipetest {

using Bytes = std::vector<uint8_t>;

inline std::u16string PipeName(const std::string& last)
{
    return u"\\\\.\\pipe\\" + std::u16string(last.begin(), last.end());
}

inline void PutLE(Bytes& out, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

inline Bytes Item(uint16_t tag, uint64_t value, int width)
{
    Bytes out;
    PutLE(out, tag, 2);
    PutLE(out, value, width);
    return out;
}

inline Bytes TextWItem(const std::u16string& text)
{
    Bytes out;
    PutLE(out, 11, 2);
    PutLE(out, 2 * (text.size() + 1), 4);
    for (char16_t c : text) {
        PutLE(out, c, 2);
    }
    PutLE(out, 0, 2);
    return out;
}

inline Bytes TextAItem(const std::string& text)
{
    Bytes out;
    PutLE(out, 12, 2);
    PutLE(out, text.size() + 1, 4);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The common body: Number, Result, WideText, NarrowText.
inline Bytes CommonBody(uint32_t number = 0, uint32_t result = 0, const std::u16string& wide = {},
                        const std::string& narrow = {})
{
    return Cat({Item(5, number, 4), Item(5, result, 4), TextWItem(wide), TextAItem(narrow)});
}

inline Bytes Frame(uint32_t id, const std::u16string& from, const std::u16string& to, const Bytes& body,
                   int64_t bodyLength = -1, uint32_t magic = qzpipe::kMagic)
{
    Bytes out;
    PutLE(out, magic, 4);
    PutLE(out, 1, 4);
    PutLE(out, id, 4);
    for (const std::u16string* name : {&from, &to}) {
        for (uint32_t i = 0; i < qzpipe::kNameUnits; ++i) {
            PutLE(out, i < name->size() ? (*name)[i] : 0, 2);
        }
    }
    PutLE(out, bodyLength < 0 ? body.size() : static_cast<uint64_t>(bodyLength), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline qzpipe::CPipeStream Stream(const Bytes& bytes)
{
    qzpipe::CPipeStream s;
    s.Attach(bytes);
    return s;
}

inline int RawConnectPath(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline int RawConnect(const std::u16string& name)
{
    return RawConnectPath(qzpipe::PipeSocketPath(name));
}

// Sends one frame and reads the reply; false when no reply frame came.
inline bool RawExchange(const std::u16string& name, const Bytes& frame, Bytes& reply, int timeoutMs = 5000)
{
    qzpipe::CPipe pipe(RawConnect(name));
    if (!pipe.IsOpen() || !pipe.WriteData(Stream(frame))) {
        return false;
    }
    qzpipe::CPipeStream in;
    if (!pipe.ReadData(in, timeoutMs)) {
        return false;
    }
    reply.assign(in.GetData(), in.GetData() + in.GetSize());
    return true;
}

// The Result of a reply frame, decoded by the codec under test.
inline bool ReplyResult(const Bytes& reply, int32_t& result)
{
    qzpipe::CPipeStream s = Stream(reply);
    qzpipe::CPipeMessageBase* message = nullptr;
    if (qzpipe::Failed(qzpipe::CreatePipeMessageFromStream(&s, &message))) {
        return false;
    }
    auto* common = dynamic_cast<qzpipe::CPipeMessage*>(message);
    const bool ok = common != nullptr && message->GetMessageId() == qzpipe::kMsgResult;
    result = ok ? static_cast<int32_t>(common->Result) : 0;
    message->Release();
    return ok;
}

} // namespace pipetest

#include <atomic>
#include <thread>

namespace pipetest {

// A raw listener on a pipe name that answers every request with fixed
// bytes, or never answers (hang), or never accepts (backlog only).
class RawReplier
{
public:
    enum class Mode
    {
        Reply = 1,
        Hang,
        NeverAccept,
    };

    RawReplier(const std::u16string& name, Mode mode, Bytes reply = {}, int backlog = 16)
        : m_mode(mode), m_reply(std::move(reply))
    {
        qzpipe::EnsurePipeFolder();
        m_path = qzpipe::PipeSocketPath(name);
        unlink(m_path.c_str());
        m_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        listen(m_fd, backlog);
        if (mode != Mode::NeverAccept) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    ~RawReplier()
    {
        shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (int fd : m_held) {
            close(fd);
        }
        close(m_fd);
        unlink(m_path.c_str());
    }

private:
    void Run()
    {
        for (;;) {
            const int fd = accept(m_fd, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            if (m_mode == Mode::Hang) {
                m_held.push_back(fd);
                continue;
            }
            qzpipe::CPipe pipe(fd);
            qzpipe::CPipeStream request;
            if (pipe.ReadData(request, 5000)) {
                pipe.WriteData(Stream(m_reply));
            }
        }
    }

    Mode m_mode;
    Bytes m_reply;
    std::string m_path;
    int m_fd = -1;
    std::thread m_thread;
    std::vector<int> m_held;
};

} // namespace pipetest
