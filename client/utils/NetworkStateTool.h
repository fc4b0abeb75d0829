#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// One network link as the tool saw it: its kind (CNetworkStateTool's
// connection types), the adapter (interface name), and a name and
// description for the user.
struct NetworkConnectionInfo
{
    int type = 0;
    QString adapterId;
    QString name;
    QString description;
};

// Whether the machine is on the internet and over which kind of link. The
// links come from <root>/sys/class/net (a "wireless" or "phy80211" entry
// marks a wireless interface, operstate "up" a connected one) and the
// default routes of <root>/proc/net/route (a connected link that carries
// one reaches the internet); the signal quality of a wireless link from
// <root>/proc/net/wireless. Where NetworkManager runs, its connectivity
// check decides instead which link reaches the internet (only the primary
// connection's, and only with full connectivity) and its access point's
// strength gives the quality. While the published type is wireless with
// internet a monitor thread polls that quality.
//
// Threads: UpdateNetworkType and the monitor's start and stop on the
// owner's thread; the monitor thread reads the adapter id under a lock and
// writes the signal level and quality (atomics, readable anywhere). A stop
// (and the destructor) never waits on a poll: the monitor thread shares
// the tool's state and ends by itself after the poll it is in.
class NetworkManagerReader;

class CNetworkStateTool
{
public:
    enum ConnectionType
    {
        Disconnected = 0,
        LocalConnected = 1,
        InternetConnected = 2,
        WirelessConnected = 3,
        WirelessLocalConnected = 4,
    };

    // root "" reads this machine ("/") and asks NetworkManager on the
    // system bus; another root asks no NetworkManager unless told to.
    explicit CNetworkStateTool(const QString& root = QString());
    virtual ~CNetworkStateTool();
    CNetworkStateTool(const CNetworkStateTool&) = delete;
    CNetworkStateTool& operator=(const CNetworkStateTool&) = delete;

    // Appends the links found to connections, chooses one and publishes its
    // type. Always true.
    bool UpdateNetworkType(QList<NetworkConnectionInfo>& connections);
    int GetNetworkType() const { return m_type; }
    QString GetAdapterId() const;

    // Polling interval in milliseconds; 0 keeps a wireless link unpolled.
    void SetSignalIntervalMs(int intervalMs) { m_intervalMs = intervalMs; }
    bool StartWirelessSignalMonitor(int intervalMs);
    bool StopWirelessSignalMonitor();
    bool IsMonitorRunning() const;

    int GetSignalLevel() const;
    int GetSignalQuality() const;
    // Takes a new quality (0 to 100; anything above is ignored).
    void SetSignalQuality(int quality);
    // Reads the quality of the stored adapter once; false when unknown.
    bool QuerySignalQuality();

    // The level of a quality: 1 up to 64, 2 to 74, 3 to 84, 4 to 94, 5 to
    // 100, 0 for anything else.
    static int SignalLevel(int quality);
    // The link kept out of a list: an internet link before a wireless
    // internet link before anything else, the first of a kind winning.
    static int ChooseConnection(const QList<NetworkConnectionInfo>& connections);

    // Asks NetworkManager over the named bus connection ("" the system bus).
    void UseNetworkManager(const QString& connectionName);

    // Called on the monitor thread after each poll, under the monitor's
    // lock, never after a stop returned (tests wait on it).
    void SetPollObserver(std::function<void()> observer);

private:
    struct State;
    struct Monitor;
    static void MonitorLoop(const std::shared_ptr<State>& state, const std::shared_ptr<Monitor>& monitor,
                            int intervalMs);
    static bool Query(State& state);
    static void SetQuality(State& state, int quality);

    int m_type = Disconnected;
    int m_intervalMs = 10000;
    std::shared_ptr<State> m_state;
};
