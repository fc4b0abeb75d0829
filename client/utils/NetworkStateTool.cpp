#include "utils/NetworkStateTool.h"

#include "log/LogManager.h"
#include "utils/NetworkManagerReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QSet>
#include <QTextStream>
#include <cmath>

namespace {

constexpr unsigned kRouteUp = 0x1;
// /proc/net/wireless gives the link quality out of this (the common driver
// range); the tool's scale is 0 to 100.
constexpr double kWirelessQualityMax = 70.0;

QString ReadLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

} // namespace

CNetworkStateTool::CNetworkStateTool(const QString& root)
    : m_root(root.isEmpty() ? QStringLiteral("/") : (root.endsWith('/') ? root : root + '/'))
{
    if (root.isEmpty()) {
        m_networkManager = std::make_shared<NetworkManagerReader>();
    }
}

void CNetworkStateTool::UseNetworkManager(const QString& connectionName)
{
    std::lock_guard<std::mutex> lock(m_adapterLock);
    m_networkManager = std::make_shared<NetworkManagerReader>(connectionName);
}

CNetworkStateTool::~CNetworkStateTool()
{
    StopWirelessSignalMonitor();
}

QString CNetworkStateTool::GetAdapterId() const
{
    std::lock_guard<std::mutex> lock(m_adapterLock);
    return m_adapterId;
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
    QFile routes(m_root + QStringLiteral("proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) {
        QTextStream in(&routes);
        in.readLine(); // the column titles
        while (!in.atEnd()) {
            const QStringList fields =
                in.readLine().split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            bool ok = false;
            if (fields.size() >= 4 && fields[1] == QLatin1String("00000000") &&
                (fields[3].toUInt(&ok, 16) & kRouteUp) && ok) {
                internetLinks.insert(fields[0]);
            }
        }
    }
    std::shared_ptr<const NetworkManagerReader> networkManager;
    {
        std::lock_guard<std::mutex> lock(m_adapterLock);
        networkManager = m_networkManager;
    }
    const int connectivity =
        networkManager ? networkManager->ReadConnectivity() : int(NetworkManagerReader::Unknown);
    if (connectivity != NetworkManagerReader::Unknown) {
        // A route alone does not make an internet link: a portal or a
        // limited link is local.
        const QString primary =
            connectivity == NetworkManagerReader::Full ? networkManager->PrimaryInterface() : QString();
        if (connectivity != NetworkManagerReader::Full) {
            internetLinks.clear();
        } else if (!primary.isEmpty()) {
            internetLinks = {primary};
        }
    }

    const QDir net(m_root + QStringLiteral("sys/class/net"));
    const QStringList names = net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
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
            std::lock_guard<std::mutex> lock(m_adapterLock);
            m_adapterId = info.adapterId;
        }
    }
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
    if (quality < 0 || quality > 100) {
        return;
    }
    const int level = SignalLevel(quality);
    if (level == m_signalLevel) {
        return;
    }
    m_signalLevel = level;
    m_signalQuality = quality;
}

bool CNetworkStateTool::QuerySignalQuality()
{
    QString adapter;
    std::shared_ptr<const NetworkManagerReader> networkManager;
    {
        std::lock_guard<std::mutex> lock(m_adapterLock);
        adapter = m_adapterId;
        networkManager = m_networkManager;
    }
    if (adapter.isEmpty()) {
        return false;
    }
    const int strength = networkManager ? networkManager->WirelessStrength(adapter) : -1;
    if (strength >= 0) {
        SetSignalQuality(strength);
        return true;
    }
    QFile file(m_root + QStringLiteral("proc/net/wireless"));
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
        QString link = fields[1];
        if (link.endsWith(QLatin1Char('.'))) {
            link.chop(1);
        }
        bool ok = false;
        const double value = link.toDouble(&ok);
        if (!ok || value < 0) {
            return false;
        }
        SetSignalQuality(int(std::lround(value * 100.0 / kWirelessQualityMax)));
        return true;
    }
    return false;
}

bool CNetworkStateTool::StartWirelessSignalMonitor(int intervalMs)
{
    m_intervalMs = intervalMs;
    std::lock_guard<std::mutex> lock(m_monitorLock);
    if (m_monitor.joinable() || intervalMs <= 0) {
        return true;
    }
    m_stopRequested = false;
    m_monitor = std::thread([this, intervalMs] { MonitorLoop(intervalMs); });
    return true;
}

bool CNetworkStateTool::StopWirelessSignalMonitor()
{
    std::thread monitor;
    {
        std::lock_guard<std::mutex> lock(m_monitorLock);
        m_stopRequested = true;
        monitor.swap(m_monitor);
    }
    m_monitorWake.notify_all();
    if (monitor.joinable()) {
        monitor.join();
    }
    return true;
}

bool CNetworkStateTool::IsMonitorRunning() const
{
    std::lock_guard<std::mutex> lock(m_monitorLock);
    return m_monitor.joinable();
}

void CNetworkStateTool::SetPollObserver(std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_monitorLock);
    m_pollObserver = std::move(observer);
}

void CNetworkStateTool::MonitorLoop(int intervalMs)
{
    std::unique_lock<std::mutex> lock(m_monitorLock);
    while (!m_monitorWake.wait_for(lock, std::chrono::milliseconds(intervalMs),
                                   [this] { return m_stopRequested; })) {
        std::function<void()> observer = m_pollObserver;
        lock.unlock();
        QuerySignalQuality();
        if (observer) {
            observer();
        }
        lock.lock();
    }
}
