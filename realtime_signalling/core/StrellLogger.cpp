#include "StrellLogger.h"

#include "StrellStates.h"
#include "redact/LogLine.h"

#include <Poco/AsyncChannel.h>
#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/SplitterChannel.h>
#include <chrono>
#include <cstring>
#include <string_view>

namespace strell {

const char* const kLoggerName = "strell_ua";

const char* const ConnectionStateNames[5] = {"INIT", "CONNECTING", "CONNECTED", "DISCONNECTED", "ERROR"};
const char* const MediaTransportStateNames[5] = {"MEDIA_INIT", "MEDIA_CONNECTING", "MEDIA_CONNECTED",
                                                 "MEDIA_DISCONNECTED", "MEDIA_ERROR"};
const char* const SessionStateNames[6] = {"SESSION_INIT",   "SESSION_PREPAREING", "SESSION_JOINING",
                                          "SESSION_JOINED", "SESSION_LEAVE",      "SESSION_ERROR"};
const char* const UserAgentStateNames[7] = {
    "UA_STATE_INIT",   "UA_STATE_REQUEST_LBS", "UA_STATE_LOGINING",      "UA_STATE_LOGINED",
    "UA_STATE_LOGOUT", "UA_STATE_ERROR",       "UA_STATE_LBS_ADDR_READY"};

namespace {

template <std::size_t N> const char* NameIn(const char* const (&table)[N], int32_t value)
{
    return value >= 0 && static_cast<std::size_t>(value) < N ? table[value] : "UNKNOWN";
}

// The logger's own channel: passes each message on to the chain of the
// current set-up, or drops it while there is none.
class Gate : public Poco::Channel
{
public:
    void log(const Poco::Message& message) override
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        if (m_target) {
            m_target->log(message);
        }
    }
    void setTarget(const Poco::AutoPtr<Poco::Channel>& target)
    {
        Poco::AutoPtr<Poco::Channel> old;
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            old = m_target;
            m_target = target;
        }
    }

private:
    Poco::FastMutex m_mutex;
    Poco::AutoPtr<Poco::Channel> m_target;
};

// The library's line: "[yyyy-MM-dd hh:mm:ss.zzz/I]: text", the local time
// and the priority's letter, as the stored logs have it.
const logline::LineForm kLineForm{"[%1/%2]: %3"};
// The line that opens each run's part of the file, to the second.
const logline::LineForm kRunHeaderForm{"Local date: %8"};

std::string_view PriorityLetter(int priority)
{
    static const char* const letters[] = {"F", "C", "E", "W", "N", "I", "D", "T"};
    return priority >= Poco::Message::PRIO_FATAL && priority <= Poco::Message::PRIO_TRACE
               ? letters[priority - 1]
               : "?";
}

// The file at the chain's end: each message is made a line in the library's
// form and written by the log line file, which masks it and keeps it one
// line, whole with its newline.
class LineFileChannel : public Poco::Channel
{
public:
    explicit LineFileChannel(std::string path) : m_path(std::move(path)) {}
    void open() override
    {
        if (!m_file.Open(m_path, 0600)) {
            throw Poco::OpenFileException(m_path, std::strerror(m_file.LastError()));
        }
    }
    void close() override { m_file.Close(); }
    void log(const Poco::Message& message) override
    {
        const auto time = std::chrono::system_clock::time_point(
            std::chrono::microseconds(message.getTime().epochMicroseconds()));
        m_file.Write(kLineForm,
                     logline::LineFields{PriorityLetter(message.getPriority()), message.getText(), {}, time});
    }
    // The run's opening line, in its own form.
    void writeRunHeader(std::chrono::system_clock::time_point at)
    {
        m_file.Write(kRunHeaderForm, logline::LineFields({}, {}, {}, at));
    }

private:
    std::string m_path;
    logline::LineFile m_file;
};

struct Chain
{
    Chain() : gate(new Gate())
    {
        // Held here as well: Poco's registry lets go of its loggers at exit.
        Poco::Logger& named = Poco::Logger::get(kLoggerName);
        named.duplicate();
        logger = &named;
        logger->setChannel(gate);
    }

    Poco::FastMutex mutex;
    Poco::Logger* logger;
    Poco::AutoPtr<Gate> gate;
    Poco::AutoPtr<Poco::AsyncChannel> async;
    Poco::AutoPtr<Poco::SplitterChannel> splitter;
};

// Never destroyed: threads may write to it until the process is gone.
Chain& TheChain()
{
    static Chain* chain = new Chain();
    return *chain;
}

} // namespace

const char* StateName(ConnectionState state)
{
    return NameIn(ConnectionStateNames, state);
}
const char* StateName(MediaTransportState state)
{
    return NameIn(MediaTransportStateNames, state);
}
const char* StateName(SessionState state)
{
    return NameIn(SessionStateNames, state);
}
const char* StateName(UserAgentState state)
{
    return NameIn(UserAgentStateNames, state);
}

Poco::Logger& logger()
{
    return *TheChain().logger;
}

void setupLogger()
{
    Chain& chain = TheChain();
    Poco::FastMutex::ScopedLock lock(chain.mutex);
    chain.splitter = new Poco::SplitterChannel();
    chain.async = new Poco::AsyncChannel(chain.splitter);
    chain.gate->setTarget(chain.async);
}

void setLogLevel(int level)
{
    logger().setLevel(level);
}

void setLogPath(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    const auto openedAt = std::chrono::system_clock::now();
    Poco::AutoPtr<LineFileChannel> file(new LineFileChannel(path));
    try {
        file->open();
    } catch (const Poco::Exception& e) {
        logger().error("failed to set log path(%s) exception: %s .", path, e.displayText());
        // No file is attached yet, so the line above reaches none: say it
        // where the host can see it.
        logline::Line(logline::Stream::Err,
                      "strell_ua: failed to set log path(" + path + ") exception: " + e.displayText() + " .");
        return;
    }
    // Written before the file joins the chain, so that it opens this run's
    // part of the file whatever another thread logs meanwhile.
    file->writeRunHeader(openedAt);
    Chain& chain = TheChain();
    Poco::FastMutex::ScopedLock lock(chain.mutex);
    if (chain.splitter) {
        chain.splitter->addChannel(file);
    }
}

void shutdownLogger()
{
    Chain& chain = TheChain();
    Poco::AutoPtr<Poco::AsyncChannel> async;
    Poco::AutoPtr<Poco::SplitterChannel> splitter;
    {
        Poco::FastMutex::ScopedLock lock(chain.mutex);
        async.swap(chain.async);
        splitter.swap(chain.splitter);
    }
    chain.gate->setTarget(Poco::AutoPtr<Poco::Channel>());
    if (async) {
        // Writes out the queue before the file goes.
        async->close();
    }
    if (splitter) {
        splitter->close();
    }
}

bool debugEnabled()
{
    return logger().debug();
}

} // namespace strell
