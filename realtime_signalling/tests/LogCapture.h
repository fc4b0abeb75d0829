#pragma once

#include "core/StrellLogger.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <string>
#include <vector>

namespace strelltest {

// Catches what the library writes to its logger while it lives, at the given
// level, and puts the logger's channel back afterwards.
class LogCapture
{
public:
    explicit LogCapture(int level = Poco::Message::PRIO_DEBUG) : m_channel(new Sink())
    {
        // The logger swaps its channel without a lock, so a library thread
        // can still be inside the sink's log() when the capture ends: the
        // sink is never freed.
        m_channel->duplicate();
        Poco::Logger& logger = strell::logger();
        m_oldChannel = logger.getChannel();
        m_oldLevel = logger.getLevel();
        logger.setChannel(m_channel);
        logger.setLevel(level);
    }

    ~LogCapture()
    {
        Poco::Logger& logger = strell::logger();
        logger.setChannel(m_oldChannel);
        logger.setLevel(m_oldLevel);
    }

    std::vector<std::string> lines() const { return m_channel->lines(); }

    bool has(const std::string& text) const
    {
        for (const std::string& line : lines()) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

private:
    class Sink : public Poco::Channel
    {
    public:
        void log(const Poco::Message& message) override
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            m_lines.push_back(message.getText());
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

    Poco::AutoPtr<Sink> m_channel;
    Poco::AutoPtr<Poco::Channel> m_oldChannel;
    int m_oldLevel = 0;
};

} // namespace strelltest
