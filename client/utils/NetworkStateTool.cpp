/*
 * Reads the links from files under a root folder and, where a reader is set, from NetworkManager,
 * then publishes the type and adapter of one of them. UpdateNetworkType lists the interfaces, has
 * ChooseConnection pick one, stores its adapter id and, when the type changed, starts or stops the
 * polling thread. That thread runs Query between waits, which turns the stored adapter's strength
 * into the atomics behind the getters. Tool and thread share State through a shared_ptr, so the
 * thread may outlive the tool.
 */
#include "utils/NetworkStateTool.h"

#include "log/LogManager.h"
#include "utils/NetworkManagerReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QSet>
#include <QTextStream>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned kRouteUp = 0x1;
// /proc/net/wireless gives the link quality out of this (the common driver
// range); the tool's scale is 0 to 100.
constexpr double kWirelessQualityMax = 70.0;

// Gives the first line, 256 bytes at most. A file that cannot be opened gives an empty string, so
// an interface without a readable operstate counts as not up.
QString ReadLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

} // namespace

// adapterLock guards the adapter id and the reader, monitorLock the monitor and the observer. The
// root is const and needs no lock.
struct CNetworkStateTool::State
{
    explicit State(const QString& folder) : root(folder) {}
    const QString root;
    mutable std::mutex adapterLock;
    QString adapterId;
    std::shared_ptr<const NetworkManagerReader> networkManager; // under adapterLock
    // SignalLevel gives 0 to no valid quality, so the first valid reading always differs from this
    // start value and is stored.
    std::atomic<int> signalLevel{0};
    std::atomic<int> signalQuality{100};

    std::mutex monitorLock;
    // The running monitor's; null when none runs.
    std::shared_ptr<Monitor> monitor;
    std::function<void()> pollObserver;
};

// Made anew for each polling thread. A start right after a stop therefore cannot revive the old
// thread: that one still sees its own stop flag and ends.
struct CNetworkStateTool::Monitor
{
    std::condition_variable wake;
    bool stop = false; // under State::monitorLock
};

// The root is made to end in a slash because the paths are joined by plain concatenation: "/tmp/x"
// becomes "/tmp/x/" and then "/tmp/x/proc/net/route".
CNetworkStateTool::CNetworkStateTool(const QString& root)
    : m_state(std::make_shared<State>(root.isEmpty() ? QStringLiteral("/")
                                                     : (root.endsWith('/') ? root : root + '/')))
{
    if (root.isEmpty()) {
        m_state->networkManager = std::make_shared<NetworkManagerReader>();
    }
}

void CNetworkStateTool::UseNetworkManager(const QString& connectionName)
{
    std::lock_guard<std::mutex> lock(m_state->adapterLock);
    // A query under way holds its own shared_ptr to the former reader and finishes with it.
    m_state->networkManager = std::make_shared<NetworkManagerReader>(connectionName);
}

CNetworkStateTool::~CNetworkStateTool()
{
    StopWirelessSignalMonitor();
}

int CNetworkStateTool::GetSignalLevel() const
{
    return m_state->signalLevel;
}

int CNetworkStateTool::GetSignalQuality() const
{
    return m_state->signalQuality;
}

QString CNetworkStateTool::GetAdapterId() const
{
    std::lock_guard<std::mutex> lock(m_state->adapterLock);
    return m_state->adapterId;
}

int CNetworkStateTool::SignalLevel(int quality)
{
    if (quality < 0 || quality > 100) {
        return 0;
    }
    if (quality <= 64) {
        return 1;
    }
    if (quality <= 74) {
        return 2;
    }
    if (quality <= 84) {
        return 3;
    }
    if (quality <= 94) {
        return 4;
    }
    return 5;
}

// Wireless internet at index 0 and wired internet at index 1 give 1, and a local link after them
// changes nothing. A list that is empty or holds only disconnected links gives -1, as the search
// starts from Disconnected and skips equal types.
int CNetworkStateTool::ChooseConnection(const QList<NetworkConnectionInfo>& connections)
{
    int chosen = -1;
    int chosenType = Disconnected;
    for (int i = 0; i < connections.size(); ++i) {
        const int type = connections[i].type;
        if (type == chosenType) {
            continue;
        }
        const bool take = type == InternetConnected ||
                          (type == WirelessConnected && chosenType != InternetConnected) ||
                          (type != InternetConnected && type != WirelessConnected &&
                           chosenType != InternetConnected && chosenType != WirelessConnected);
        if (take) {
            chosen = i;
            chosenType = type;
        }
    }
    return chosen;
}

bool CNetworkStateTool::UpdateNetworkType(QList<NetworkConnectionInfo>& connections)
{
    QSet<QString> internetLinks; // those with a default route, unless NetworkManager knows better
    QFile routes(m_state->root + QStringLiteral("proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) {
        QTextStream in(&routes);
        in.readLine(); // the column titles
        while (!in.atEnd()) {
            const QStringList fields =
                in.readLine().split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            bool ok = false;
            // The second column is the destination, all zeros for a default route, and the fourth
            // holds the flags in hex: "0003" & 0x1 is 1, so that route is up.
            if (fields.size() >= 4 && fields[1] == QLatin1String("00000000") &&
                (fields[3].toUInt(&ok, 16) & kRouteUp) && ok) {
                internetLinks.insert(fields[0]);
            }
        }
    }
    std::shared_ptr<const NetworkManagerReader> networkManager;
    {
        // Only the pointer is copied under the lock. The D-Bus questions below may take seconds,
        // and the monitor thread needs the same lock for each poll.
        std::lock_guard<std::mutex> lock(m_state->adapterLock);
        networkManager = m_state->networkManager;
    }
    const int connectivity =
        networkManager ? networkManager->ReadConnectivity() : int(NetworkManagerReader::Unknown);
    if (connectivity != NetworkManagerReader::Unknown) {
        // A route alone does not make an internet link: a portal or a
        // limited link is local.
        const QString primary =
            connectivity == NetworkManagerReader::Full ? networkManager->PrimaryInterface() : QString();
        // Full connectivity without a known primary interface takes neither branch and keeps the
        // links found from the routes.
        if (connectivity != NetworkManagerReader::Full) {
            internetLinks.clear();
        } else if (!primary.isEmpty()) {
            internetLinks = {primary};
        }
    }

    const QDir net(m_state->root + QStringLiteral("sys/class/net"));
    // Sorted by name, so that of two links of one kind the same one comes first on each call.
    const QStringList names = net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    // The caller's list may hold entries already; only those added here are chosen from. With 2
    // old entries and a choice of 1, the link is at index 3.
    const int firstNew = connections.size();
    for (const QString& name : names) {
        if (name == QLatin1String("lo")) {
            continue;
        }
        const QString folder = net.filePath(name);
        NetworkConnectionInfo info;
        info.adapterId = name;
        info.name = name;
        const bool wireless = QFileInfo::exists(folder + QStringLiteral("/wireless")) ||
                              QFileInfo::exists(folder + QStringLiteral("/phy80211"));
        info.description = wireless ? QStringLiteral("wireless") : QStringLiteral("wired");
        // An interface that is not up is listed too, with its type left at Disconnected.
        if (ReadLine(folder + QStringLiteral("/operstate")) == QLatin1String("up")) {
            const bool internet = internetLinks.contains(name);
            if (wireless) {
                info.type = internet ? WirelessConnected : WirelessLocalConnected;
            } else {
                info.type = internet ? InternetConnected : LocalConnected;
            }
        }
        connections.append(info);
    }

    const int chosen = ChooseConnection(connections.mid(firstNew));
    int type = Disconnected;
    if (chosen >= 0) {
        const NetworkConnectionInfo& info = connections[firstNew + chosen];
        type = info.type;
        if (type != Disconnected) {
            // Stored before the monitor is started below, since Query gives up on an empty adapter
            // id.
            std::lock_guard<std::mutex> lock(m_state->adapterLock);
            m_state->adapterId = info.adapterId;
        }
    }
    // An unchanged type leaves the monitor alone. If only the wireless adapter changed, the
    // running thread picks up the new id at its next poll.
    if (type != m_type) {
        m_type = type;
        if (type == WirelessConnected && m_intervalMs != 0) {
            StartWirelessSignalMonitor(m_intervalMs);
        } else {
            StopWirelessSignalMonitor();
        }
    }
    return true;
}

void CNetworkStateTool::SetSignalQuality(int quality)
{
    SetQuality(*m_state, quality);
}

// Stores the quality only together with a new level. After 70 (level 2) a 73 changes nothing,
// while 75 is stored with level 3.
void CNetworkStateTool::SetQuality(State& state, int quality)
{
    if (quality < 0 || quality > 100) {
        return;
    }
    const int level = SignalLevel(quality);
    if (level == state.signalLevel) {
        return;
    }
    state.signalLevel = level;
    state.signalQuality = quality;
}

bool CNetworkStateTool::QuerySignalQuality()
{
    return Query(*m_state);
}

// NetworkManager is asked first; -1 from it, or no reader at all, leads on to the wireless file.
// True means a reading was found, even one that SetQuality then ignores.
bool CNetworkStateTool::Query(State& state)
{
    QString adapter;
    std::shared_ptr<const NetworkManagerReader> networkManager;
    {
        std::lock_guard<std::mutex> lock(state.adapterLock);
        adapter = state.adapterId;
        networkManager = state.networkManager;
    }
    if (adapter.isEmpty()) {
        return false;
    }
    const int strength = networkManager ? networkManager->WirelessStrength(adapter) : -1;
    if (strength >= 0) {
        SetQuality(state, strength);
        return true;
    }
    QFile file(state.root + QStringLiteral("proc/net/wireless"));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).trimmed() != adapter) {
            continue;
        }
        const QStringList fields =
            line.mid(colon + 1).split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() < 2) {
            return false;
        }
        // The number may end in a dot: "54." is read as 54, and 54 * 100 / 70 rounds to 77, level
        // 3. A 71 would give 101, which SetQuality ignores.
        QString link = fields[1];
        if (link.endsWith(QLatin1Char('.'))) {
            link.chop(1);
        }
        bool ok = false;
        const double value = link.toDouble(&ok);
        if (!ok || value < 0) {
            return false;
        }
        SetQuality(state, int(std::lround(value * 100.0 / kWirelessQualityMax)));
        return true;
    }
    return false;
}

bool CNetworkStateTool::StartWirelessSignalMonitor(int intervalMs)
{
    // Remembered even when no thread is started, for the next change to a wireless link. A monitor
    // already running keeps the interval it was started with.
    m_intervalMs = intervalMs;
    std::lock_guard<std::mutex> lock(m_state->monitorLock);
    if (m_state->monitor || intervalMs <= 0) {
        return true;
    }
    auto monitor = std::make_shared<Monitor>();
    m_state->monitor = monitor;
    // The thread is detached and holds its own references to the state and the monitor, so nobody
    // has to join it.
    std::thread([state = m_state, monitor, intervalMs] { MonitorLoop(state, monitor, intervalMs); }).detach();
    return true;
}

bool CNetworkStateTool::StopWirelessSignalMonitor()
{
    std::shared_ptr<Monitor> monitor;
    {
        std::lock_guard<std::mutex> lock(m_state->monitorLock);
        // Taken out under the lock, so IsMonitorRunning is false from here on and a second stop
        // finds nothing to do.
        monitor.swap(m_state->monitor);
        if (monitor) {
            monitor->stop = true;
        }
    }
    if (monitor) {
        // Notified with the lock released, so the woken thread can take it at once. The local
        // pointer keeps the condition variable alive meanwhile.
        monitor->wake.notify_all();
    }
    return true;
}

bool CNetworkStateTool::IsMonitorRunning() const
{
    std::lock_guard<std::mutex> lock(m_state->monitorLock);
    return m_state->monitor != nullptr;
}

void CNetworkStateTool::SetPollObserver(std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_state->monitorLock);
    m_state->pollObserver = std::move(observer);
}

void CNetworkStateTool::MonitorLoop(const std::shared_ptr<State>& state,
                                    const std::shared_ptr<Monitor>& monitor, int intervalMs)
{
    // The wait comes before the poll, so the first reading is made one interval after the start. A
    // stop during the wait ends the loop without another poll.
    std::unique_lock<std::mutex> lock(state->monitorLock);
    while (
        !monitor->wake.wait_for(lock, std::chrono::milliseconds(intervalMs), [&] { return monitor->stop; })) {
        // Released for the poll, or a stop would have to wait until the files and NetworkManager
        // have answered.
        lock.unlock();
        Query(*state);
        lock.lock();
        // A stop may have come while the lock was free; checked here, it keeps the observer from
        // being called after that stop returned.
        if (monitor->stop) {
            break;
        }
        // Called with monitorLock held, which is not recursive: an observer that starts or stops
        // the monitor, or asks whether it runs, would deadlock.
        if (state->pollObserver) {
            state->pollObserver();
        }
    }
}
