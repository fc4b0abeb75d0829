#pragma once

#include "core/StrellLogger.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/RefCountedObject.h>
#include <string>
#include <vector>

namespace strelltest {

// Catches what the library writes to its logger while it lives, at the given
// level; what it does not take goes on to the logger's own channel as before.
//
// Poco's logger swaps its channel without a lock, and library threads of an
// earlier test (an agent kept until its transactions time out) may log at
// any moment, into a channel just made: the logger gets one channel once,
// before main, and each capture only plugs into that channel.
class LogCapture
{
public:
    explicit LogCapture(int level = Poco::Message::PRIO_DEBUG) : m_sink(new Sink())
    {
        Poco::Logger& logger = strell::logger();
        m_oldLevel = logger.getLevel();
        Hub::instance().attach(m_sink, level);
        logger.setLevel(level);
    }

    ~LogCapture()
    {
        Hub::instance().detach(m_sink);
        strell::logger().setLevel(m_oldLevel);
    }

    std::vector<std::string> lines() const { return m_sink->lines(); }

    bool has(const std::string& text) const
    {
        for (const std::string& line : lines()) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

    // Before main, while no library thread logs.
    static bool Install()
    {
        Hub::instance();
        return true;
    }

private:
    class Sink : public Poco::RefCountedObject
    {
    public:
        void add(const std::string& line)
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            m_lines.push_back(line);
        }
        std::vector<std::string> lines() const
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            return m_lines;
        }

    private:
        mutable Poco::FastMutex m_mutex;
        std::vector<std::string> m_lines;
    };

    class Hub : public Poco::Channel
    {
    public:
        // Never freed: library threads may log until the process is gone.
        static Hub& instance()
        {
            static Hub* hub = [] {
                auto* made = new Hub();
                made->duplicate();
                Poco::Logger& logger = strell::logger();
                made->m_next = logger.getChannel();
                logger.setChannel(made);
                return made;
            }();
            return *hub;
        }

        void attach(const Poco::AutoPtr<Sink>& sink, int level)
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            m_sink = sink;
            m_level = level;
        }

        void detach(const Poco::AutoPtr<Sink>& sink)
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            if (m_sink == sink) {
                m_sink = nullptr;
            }
        }

        void log(const Poco::Message& message) override
        {
            Poco::AutoPtr<Sink> sink;
            int level = 0;
            {
                Poco::FastMutex::ScopedLock lock(m_mutex);
                sink = m_sink;
                level = m_level;
            }
            if (sink) {
                if (message.getPriority() <= level) {
                    sink->add(message.getText());
                }
                return;
            }
            if (m_next) {
                m_next->log(message);
            }
        }

    private:
        Poco::FastMutex m_mutex;
        Poco::AutoPtr<Sink> m_sink;
        int m_level = 0;
        Poco::AutoPtr<Poco::Channel> m_next; // set before main
    };

    Poco::AutoPtr<Sink> m_sink;
    int m_oldLevel = 0;
};

inline const bool kLogCaptureInstalled = LogCapture::Install();

} // namespace strelltest
