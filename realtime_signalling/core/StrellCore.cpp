#include "StrellCore.h"

#include "StrellLogger.h"

#include <Poco/Exception.h>
#include <cctype>
#include <limits>

namespace strell {

StrellCoreOptions::StrellCoreOptions(const StrellCoreOptions& other)
{
    *this = other;
}

StrellCoreOptions& StrellCoreOptions::operator=(const StrellCoreOptions& other)
{
    connectTimeoutMs = other.connectTimeoutMs.load();
    transactionTimeoutMs = other.transactionTimeoutMs.load();
    userAgentIntervalMs = other.userAgentIntervalMs.load();
    sessionKeepAliveMs = other.sessionKeepAliveMs.load();
    mediaKeepAliveMs = other.mediaKeepAliveMs.load();
    mediaAccessIntervalMs = other.mediaAccessIntervalMs.load();
    videoAccessCount = other.videoAccessCount.load();
    audioAccessCount = other.audioAccessCount.load();
    videoReadyCount = other.videoReadyCount.load();
    audioReadyCount = other.audioReadyCount.load();
    mainAccessTimes = other.mainAccessTimes.load();
    backupAccessTimes = other.backupAccessTimes.load();
    logLevel = other.logLevel.load();
    mediaLossMaxTimes = other.mediaLossMaxTimes.load();
    tracerouteIntervalMs = other.tracerouteIntervalMs.load();
    logPath = other.logPath;
    return *this;
}

void AddSocketHandlers(Poco::Net::SocketReactor& reactor, const Poco::Net::Socket& socket,
                       std::initializer_list<const Poco::AbstractObserver*> observers)
{
    for (const Poco::AbstractObserver* observer : observers) {
        reactor.addEventHandler(socket, *observer);
    }
    reactor.wakeUp();
}

void StrellCore::addHandlers(const Poco::Net::Socket& socket,
                             std::initializer_list<const Poco::AbstractObserver*> observers)
{
    AddSocketHandlers(reactor(), socket, observers);
}

void StrellCore::removeHandlerKeeping(const Poco::Net::Socket& socket, const Poco::AbstractObserver& gone,
                                      std::initializer_list<const Poco::AbstractObserver*> kept)
{
    Poco::Net::SocketReactor& current = reactor();
    for (const Poco::AbstractObserver* observer : kept) {
        current.removeEventHandler(socket, *observer);
    }
    // The last handler out takes the socket out of the poll set.
    current.removeEventHandler(socket, gone);
    addHandlers(socket, kept);
}

void StrellCore::StrellSocketRunable::run()
{
    m_core->reactor().run();
}

StrellCore::StrellCore(const StrellCoreOptions& options) : m_runnable(this), m_options(options)
{
    m_reactors.emplace_back(new Poco::Net::SocketReactor());
    m_reactor.store(m_reactors.back().get());
    setupLogger();
    setLogLevel(m_options.logLevel.load());
    setLogPath(m_options.logPath);
    m_thread.setName("strellCore");
    m_thread.setPriority(Poco::Thread::PRIO_HIGHEST);
}

StrellCore::~StrellCore()
{
    deleteUserAgentTimer();
    m_timer.cancel(true);
    reactor().stop();
    if (m_running.load()) {
        joinSocketThread(false);
        m_running = false;
    }
    shutdownLogger();
}

void StrellCore::start()
{
    if (m_running.load()) {
        return;
    }
    if (m_stopped) {
        m_reactors.emplace_back(new Poco::Net::SocketReactor());
        m_reactor.store(m_reactors.back().get());
        m_stopped = false;
    }
    m_thread.start(m_runnable);
    m_running = true;
}

void StrellCore::joinSocketThread(bool logged)
{
    m_thread.wakeUp();
    if (!m_thread.tryJoin(1000)) {
        if (logged) {
            logger().error("can not stop socket thread");
        }
        // The reactor is destroyed with the core: never under a loop that
        // still runs on it.
        m_thread.join();
    }
}

void StrellCore::stop()
{
    if (!m_running.load()) {
        return;
    }
    deleteUserAgentTimer();
    reactor().stop();
    m_timer.cancel(true);
    try {
        joinSocketThread(true);
    } catch (const Poco::Exception&) {
        logger().error("stop thread exception");
    }
    m_stopped = true;
    m_running = false;
}

void StrellCore::resetUserAgentTimer()
{
    std::unique_ptr<Poco::Util::Timer> fresh(new Poco::Util::Timer());
    std::unique_ptr<Poco::Util::Timer> old;
    {
        Poco::FastMutex::ScopedLock lock(m_userAgentTimerMutex);
        old.swap(m_userAgentTimer);
        m_userAgentTimer.swap(fresh);
    }
    if (old) {
        old->cancel(true);
    }
}

void StrellCore::deleteUserAgentTimer()
{
    std::unique_ptr<Poco::Util::Timer> old;
    {
        Poco::FastMutex::ScopedLock lock(m_userAgentTimerMutex);
        old.swap(m_userAgentTimer);
    }
    if (!old) {
        return;
    }
    old->cancel(true);
    old.reset();
    logger().information("strell ua timer deleted.");
}

namespace {

// The leading decimal number of a text the way atoi reads it (white space,
// sign, digits, anything else ends it, no digits is 0), but saturating
// instead of overflowing, so that a long run of digits stays out of range.
int64_t LeadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const int64_t most = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Checked before the step: a signed overflow is undefined, so its
        // result cannot be tested afterwards.
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return negative ? -value : value;
}

struct ConfigKey
{
    const char* key;
    int32_t minimum;
    int32_t maximum;
    std::atomic<int32_t> StrellCoreOptions::*field;
};

const ConfigKey kConfigKeys[] = {
    {"media_ka_interval_ms", 1000, 15000, &StrellCoreOptions::mediaKeepAliveMs},
    {"main.transport.access.times", 20, 500, &StrellCoreOptions::mainAccessTimes},
    {"backup.transport.access.times", 20, 500, &StrellCoreOptions::backupAccessTimes},
    {"media.transport.loss.max.times", 3, 20, &StrellCoreOptions::mediaLossMaxTimes},
    {"transaction.timeout.ms", 5000, 30000, &StrellCoreOptions::transactionTimeoutMs},
    {"session.ka.interval.ms", 10000, 600000, &StrellCoreOptions::sessionKeepAliveMs},
    {"media.traceroute.interval.ms", 0, 60000000, &StrellCoreOptions::tracerouteIntervalMs},
};

} // namespace

void StrellCore::updateConfig(const std::map<std::string, std::string>& config)
{
    for (const ConfigKey& entry : kConfigKeys) {
        const auto found = config.find(entry.key);
        if (found == config.end()) {
            continue;
        }
        const int64_t number = LeadingNumber(found->second);
        if (number < entry.minimum || number > entry.maximum) {
            logger().error("%s config error,value=%s", std::string(entry.key), found->second);
            continue;
        }
        const int32_t value = static_cast<int32_t>(number);
        (m_options.*entry.field).store(value);
        logger().information("config %s update to %?i", std::string(entry.key), value);
    }
}

StrellInterfaceLock& interfaceLock()
{
    static StrellInterfaceLock lock;
    return lock;
}

namespace {
std::atomic<int> g_objectLocksUnderInterface{0};
}

void NoteObjectLockUnderInterface()
{
    ++g_objectLocksUnderInterface;
    logger().error("a library lock is taken under the interface lock");
}

int ObjectLocksTakenUnderInterface()
{
    return g_objectLocksUnderInterface.load();
}

void strell_timer::run()
{
    {
        StrellInterfaceLock::ScopedLock lock(interfaceLock());
        if (isCancelled()) {
            return;
        }
    }
    if (m_function) {
        m_function(m_user, m_value);
    }
}

} // namespace strell
