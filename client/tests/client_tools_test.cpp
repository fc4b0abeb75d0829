// The version value, the network state tool and the right-to-left line edit.
#include "testsupport/TestEnv.h"
#include "utils/CustomLineEdit.h"
#include "utils/NetworkManagerReader.h"
#include "utils/NetworkStateTool.h"
#include "utils/Version.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

TEST(Version, ParseTable)
{
    struct Case
    {
        const char* text;
        bool ok;
        quint32 parts[4];
    };
    const Case cases[] = {
        {"5.2.0.16", true, {5, 2, 0, 16}},
        {"5.2.0", true, {5, 2, 0, 0}},
        {"5.2.0.16.7", true, {5, 2, 0, 16}},
        {" 5. 2.0.1x", true, {5, 2, 0, 1}},
        {"5.-1.0.0", true, {5, 4294967295u, 0, 0}},
        {"5.2", false, {9, 9, 9, 9}},
        {"abc", false, {9, 9, 9, 9}},
        {"5.2.x.1", false, {9, 9, 9, 9}},
        {"", false, {9, 9, 9, 9}},
        {"5..2.0", false, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        CVersion target(9, 9, 9, 9);
        EXPECT_EQ(CVersion::StringToVersion(c.text, target), c.ok) << c.text;
        EXPECT_EQ(target.Compare(CVersion(c.parts[0], c.parts[1], c.parts[2], c.parts[3])), 0) << c.text;
    }
    bool ok = true;
    CVersion failed(QStringLiteral("5.2"), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failed.Compare(CVersion()), 0);
}

TEST(Version, CompareAndPackedForms)
{
    bool ok = false;
    const CVersion v(QStringLiteral("5.2.0.16"), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.Compare(CVersion(5, 10, 0, 0)), -1); // numbers, not text
    EXPECT_EQ(CVersion(5, 10, 0, 0).Compare(v), 1);
    EXPECT_EQ(v.Compare(CVersion(5, 2, 0, 16)), 0);
    EXPECT_EQ(CVersion(5, 4294967295u, 0, 0).Compare(CVersion(5, 65535, 9, 9)), 1);

    quint64 packed = 0;
    ASSERT_TRUE(v.GetVersion(packed));
    EXPECT_EQ(packed, (quint64(5) << 48) + (quint64(2) << 32) + 16);
    EXPECT_EQ(CVersion(packed).Compare(v), 0);
    CVersion(1, 0x12345, 0, 0).GetVersion(packed);
    EXPECT_EQ(packed, (quint64(1) << 48) + (quint64(0x2345) << 32));
    EXPECT_EQ(CVersion(1, 2, quint16(3), quint16(4), quint16(5), quint16(6))
                  .Compare(CVersion(1, 2, 3 * 65536 + 4, 5 * 65536 + 6)),
              0);
    EXPECT_EQ(CVersion(1, 2, 7u, quint16(1), quint16(2)).Compare(CVersion(1, 2, 7, 65538)), 0);
}

TEST(Version, GetStringNeverPassesTheBuffer)
{
    const CVersion v(5, 2, 0, 16);
    struct Case
    {
        const char* format;
        std::size_t capacity;
        bool ok;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"", 16, true, L"5.2.0.16"},
        {"", 9, true, L"5.2.0.16"}, // exactly the text and its terminator
        {"", 8, false, L""},
        {"v%d-%d-%d-%03d %%", 32, true, L"v5-2-0-016 %"},
        {"%d.%d.%d", 32, false, L""},
        {"%d.%d.%d.%d.%d", 32, false, L""},
        {"%s%d%d%d%d", 32, false, L""}, // a conversion that is not a number is refused
        {"%d.%d.%d.%x", 32, false, L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[40];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        EXPECT_EQ(v.GetString(buffer, c.capacity, QString::fromLatin1(c.format)), c.ok) << c.format;
        EXPECT_EQ(std::wstring(buffer), std::wstring(c.text)) << c.format;
        EXPECT_EQ(buffer[c.capacity], L'#') << "wrote past the capacity: " << c.format;
    }
    EXPECT_FALSE(v.GetString(nullptr, 10, QString()));
    wchar_t one = L'#';
    EXPECT_FALSE(v.GetString(&one, 0, QString()));
    EXPECT_EQ(one, L'#');
}

// A fake /sys/class/net and /proc/net under a temporary root.
class NetRoot
{
public:
    NetRoot()
    {
        root = testsupport::TempHome() + "/netroot-" + QString::number(++s_count);
        QDir().mkpath(root + "/sys/class/net");
        QDir().mkpath(root + "/proc/net");
        Write("proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n");
    }
    // kind: "wired" or "wireless"; state "up" or "down"; route: a default route.
    void Link(const QString& name, const QString& kind, const QString& state, bool route)
    {
        QDir().mkpath(root + "/sys/class/net/" + name);
        if (kind == "wireless") {
            QDir().mkpath(root + "/sys/class/net/" + name + "/wireless");
        }
        Write("sys/class/net/" + name + "/operstate", state.toUtf8() + "\n");
        if (route) {
            Append("proc/net/route", name.toUtf8() + "\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\n");
        }
    }
    void Quality(const QString& name, int linkOf70)
    {
        Write("proc/net/wireless", "Inter-| sta-|   Quality        |\n face | status | link level noise |\n" +
                                       name.toUtf8() + ": 0000   " + QByteArray::number(linkOf70) +
                                       ".  -56.  -256        0      0      0      0      0        0\n");
    }
    void Write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(root + "/" + rel);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    void Append(const QString& rel, const QByteArray& bytes)
    {
        QFile f(root + "/" + rel);
        f.open(QIODevice::Append);
        f.write(bytes);
    }
    QString root;
    static int s_count;
};
int NetRoot::s_count = 0;

TEST(NetworkState, ChoiceTable)
{
    using T = CNetworkStateTool;
    struct Case
    {
        QList<int> types;
        int chosen;
    };
    const Case cases[] = {
        {{T::WirelessConnected, T::InternetConnected}, T::InternetConnected},
        {{T::InternetConnected, T::WirelessConnected}, T::InternetConnected},
        {{T::LocalConnected, T::WirelessLocalConnected}, T::WirelessLocalConnected},
        {{T::WirelessLocalConnected, T::LocalConnected}, T::LocalConnected},
        {{T::WirelessConnected, T::LocalConnected}, T::WirelessConnected},
        {{T::Disconnected, T::Disconnected}, T::Disconnected},
        {{}, T::Disconnected},
    };
    for (const Case& c : cases) {
        QList<NetworkConnectionInfo> list;
        for (int type : c.types) {
            NetworkConnectionInfo info;
            info.type = type;
            list.append(info);
        }
        const int index = T::ChooseConnection(list);
        EXPECT_EQ(index < 0 ? 0 : list[index].type, c.chosen);
    }
}

TEST(NetworkState, LinksFromTheRoot)
{
    struct Case
    {
        const char* what;
        std::function<void(NetRoot&)> make;
        int type;
        const char* adapter;
    };
    const Case cases[] = {
        {"wired internet", [](NetRoot& r) { r.Link("eth0", "wired", "up", true); }, 2, "eth0"},
        {"wired, no route", [](NetRoot& r) { r.Link("eth0", "wired", "up", false); }, 1, "eth0"},
        {"wireless, no route", [](NetRoot& r) { r.Link("wlan0", "wireless", "up", false); }, 4, "wlan0"},
        {"both with internet",
         [](NetRoot& r) {
             r.Link("eth0", "wired", "up", true);
             r.Link("wlan0", "wireless", "up", true);
         },
         2, "eth0"},
        {"down links",
         [](NetRoot& r) {
             r.Link("eth0", "wired", "down", true);
             r.Link("wlan0", "wireless", "dormant", false);
         },
         0, ""},
        {"nothing", [](NetRoot&) {}, 0, ""},
    };
    for (const Case& c : cases) {
        NetRoot root;
        c.make(root);
        CNetworkStateTool tool(root.root);
        QList<NetworkConnectionInfo> links;
        EXPECT_TRUE(tool.UpdateNetworkType(links));
        EXPECT_EQ(tool.GetNetworkType(), c.type) << c.what;
        EXPECT_EQ(tool.GetAdapterId(), QString(c.adapter)) << c.what;
        EXPECT_FALSE(tool.IsMonitorRunning()) << c.what;
    }
    // A root that does not exist: nothing found, no failure.
    CNetworkStateTool missing(testsupport::TempHome() + "/no-such-root");
    QList<NetworkConnectionInfo> links;
    EXPECT_TRUE(missing.UpdateNetworkType(links));
    EXPECT_EQ(missing.GetNetworkType(), 0);
}

TEST(NetworkState, SignalLevels)
{
    const std::pair<int, int> levels[] = {{-1, 0}, {0, 1},  {64, 1}, {65, 2}, {74, 2},  {75, 3},
                                          {84, 3}, {85, 4}, {94, 4}, {95, 5}, {100, 5}, {101, 0}};
    for (const auto& l : levels) {
        EXPECT_EQ(CNetworkStateTool::SignalLevel(l.first), l.second) << l.first;
    }
    CNetworkStateTool tool(testsupport::TempHome());
    tool.SetSignalQuality(90);
    EXPECT_EQ(tool.GetSignalLevel(), 4);
    tool.SetSignalQuality(93); // same level: the stored quality stays
    EXPECT_EQ(tool.GetSignalQuality(), 90);
    tool.SetSignalQuality(150);
    EXPECT_EQ(tool.GetSignalQuality(), 90);
    tool.SetSignalQuality(40);
    EXPECT_EQ(tool.GetSignalLevel(), 1);
    EXPECT_EQ(tool.GetSignalQuality(), 40);
}

TEST(NetworkState, WirelessMonitorFollowsTheLink)
{
    NetRoot root;
    root.Link("wlan0", "wireless", "up", true);
    root.Quality("wlan0", 63); // 90 of 100
    CNetworkStateTool tool(root.root);
    tool.SetSignalIntervalMs(20);
    std::atomic<int> polls{0};
    tool.SetPollObserver([&polls] { ++polls; });
    QList<NetworkConnectionInfo> links;
    tool.UpdateNetworkType(links);
    ASSERT_EQ(tool.GetNetworkType(), CNetworkStateTool::WirelessConnected);
    EXPECT_TRUE(tool.IsMonitorRunning());
    EXPECT_TRUE(testsupport::WaitFor([&] { return polls > 0 && tool.GetSignalLevel() == 4; }, 3000));
    EXPECT_EQ(tool.GetSignalQuality(), 90);

    // The same type again leaves the monitor alone; another type stops it.
    tool.UpdateNetworkType(links);
    EXPECT_TRUE(tool.IsMonitorRunning());
    root.Write("proc/net/route", "Iface\tDestination\n");
    tool.UpdateNetworkType(links);
    EXPECT_EQ(tool.GetNetworkType(), CNetworkStateTool::WirelessLocalConnected);
    EXPECT_FALSE(tool.IsMonitorRunning());
}

// A NetworkManager of the test's own on a private bus: the few objects and
// properties the tool reads, answered from a thread of their own so that
// the tool's blocking calls from the test thread get answers.
struct FakeNetworkState
{
    std::atomic<uint> connectivity{0};
    std::atomic<int> primary{0}; // 0 wlan0, 1 eth0
    std::atomic<uint> strength{80};
};

const char* const kNmPath = "/org/freedesktop/NetworkManager";

class FakeNmRoot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint Connectivity READ connectivity)
    Q_PROPERTY(QDBusObjectPath PrimaryConnection READ primaryConnection)
public:
    FakeNmRoot(QObject* parent, FakeNetworkState* state) : QDBusAbstractAdaptor(parent), m_state(state) {}
    uint connectivity() const { return m_state->connectivity; }
    QDBusObjectPath primaryConnection() const
    {
        return QDBusObjectPath(QString(kNmPath) + "/ActiveConnection/" + QString::number(m_state->primary));
    }

public slots:
    QDBusObjectPath GetDeviceByIpIface(const QString& name)
    {
        return QDBusObjectPath(name == "wlan0" ? QString(kNmPath) + "/Devices/0" : QStringLiteral("/"));
    }

private:
    FakeNetworkState* m_state;
};

class FakeNmActive : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Connection.Active")
    Q_PROPERTY(QList<QDBusObjectPath> Devices READ devices)
public:
    FakeNmActive(QObject* parent, int device) : QDBusAbstractAdaptor(parent), m_device(device) {}
    QList<QDBusObjectPath> devices() const
    {
        return {QDBusObjectPath(QString(kNmPath) + "/Devices/" + QString::number(m_device))};
    }

private:
    int m_device;
};

class FakeNmDevice : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device")
    Q_PROPERTY(QString Interface READ name)
public:
    FakeNmDevice(QObject* parent, QString name) : QDBusAbstractAdaptor(parent), m_name(std::move(name)) {}
    QString name() const { return m_name; }

private:
    QString m_name;
};

class FakeNmWireless : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device.Wireless")
    Q_PROPERTY(QDBusObjectPath ActiveAccessPoint READ point)
public:
    explicit FakeNmWireless(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QDBusObjectPath point() const { return QDBusObjectPath(QString(kNmPath) + "/AccessPoint/7"); }
};

class FakeNmAccessPoint : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.AccessPoint")
    Q_PROPERTY(uchar Strength READ strength)
public:
    FakeNmAccessPoint(QObject* parent, FakeNetworkState* state) : QDBusAbstractAdaptor(parent), m_state(state)
    {
    }
    uchar strength() const { return uchar(m_state->strength); }

private:
    FakeNetworkState* m_state;
};

class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (m_daemon.waitForStarted(testsupport::Patience(5000)) &&
            testsupport::WaitFor([this] { return m_daemon.canReadLine(); }, 5000)) {
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        testsupport::Ended(m_daemon, 3000);
    }
    QString address;

private:
    QProcess m_daemon;
};

TEST(NetworkState, NetworkManagerDecidesWhenItAnswers)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, "nm-client");
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, "nm-service");
    ASSERT_TRUE(client.isConnected() && service.isConnected());

    NetRoot root;
    root.Link("eth0", "wired", "up", false);
    root.Link("wlan0", "wireless", "up", true);
    root.Quality("wlan0", 35); // 50 of 100
    auto probe = [&root](int* quality) {
        CNetworkStateTool tool(root.root);
        tool.SetSignalIntervalMs(0);
        tool.UseNetworkManager("nm-client");
        QList<NetworkConnectionInfo> links;
        tool.UpdateNetworkType(links);
        tool.QuerySignalQuality();
        *quality = tool.GetSignalQuality();
        return tool.GetNetworkType();
    };

    // Not on the bus: the routes and the wireless file decide.
    int quality = 0;
    EXPECT_EQ(probe(&quality), CNetworkStateTool::WirelessConnected);
    EXPECT_EQ(quality, 50);

    FakeNetworkState state;
    QThread thread;
    // Made, used and deleted in the service thread's hands.
    QList<QObject*> objects;
    for (int i = 0; i < 6; ++i) {
        objects << new QObject;
    }
    new FakeNmRoot(objects[0], &state);
    new FakeNmActive(objects[1], 0);
    new FakeNmActive(objects[2], 1);
    new FakeNmDevice(objects[3], "wlan0");
    new FakeNmWireless(objects[3]);
    new FakeNmDevice(objects[4], "eth0");
    new FakeNmAccessPoint(objects[5], &state);
    const QStringList paths = {kNmPath,
                               QString(kNmPath) + "/ActiveConnection/0",
                               QString(kNmPath) + "/ActiveConnection/1",
                               QString(kNmPath) + "/Devices/0",
                               QString(kNmPath) + "/Devices/1",
                               QString(kNmPath) + "/AccessPoint/7"};
    for (int i = 0; i < objects.size(); ++i) {
        objects[i]->moveToThread(&thread);
        ASSERT_TRUE(service.registerObject(paths[i], objects[i], QDBusConnection::ExportAdaptors));
    }
    thread.start();
    EXPECT_TRUE(service.registerService("org.freedesktop.NetworkManager"));

    struct Case
    {
        const char* what;
        uint connectivity;
        int primary;
        int type;
        int quality;
    };
    const Case cases[] = {
        {"full over the wireless primary", NetworkManagerReader::Full, 0,
         CNetworkStateTool::WirelessConnected, 80},
        {"a portal is local", NetworkManagerReader::Portal, 0, CNetworkStateTool::WirelessLocalConnected, 80},
        {"limited is local", NetworkManagerReader::Limited, 0, CNetworkStateTool::WirelessLocalConnected, 80},
        {"unknown: the routes", NetworkManagerReader::Unknown, 0, CNetworkStateTool::WirelessConnected, 80},
        {"full over the wired primary", NetworkManagerReader::Full, 1, CNetworkStateTool::InternetConnected,
         100},
    };
    for (const Case& c : cases) {
        state.connectivity = c.connectivity;
        state.primary = c.primary;
        EXPECT_EQ(probe(&quality), c.type) << c.what;
        EXPECT_EQ(quality, c.quality) << c.what;
    }

    QDBusConnection::disconnectFromBus("nm-client");
    QDBusConnection::disconnectFromBus("nm-service");
    for (QObject* object : objects) {
        object->deleteLater();
    }
    thread.quit();
    thread.wait();
}

TEST(CustomLineEdit, RightToLeftCursorTable)
{
    struct Case
    {
        const char* text;
        Qt::Key key;
        int from;
        int to;
    };
    const Case cases[] = {
        {"12345", Qt::Key_Left, 2, 3},  {"12345", Qt::Key_Left, 4, 0},  {"12345", Qt::Key_Left, 5, 1},
        {"12345", Qt::Key_Left, 0, 0},  {"12345", Qt::Key_Right, 5, 5}, {"12345", Qt::Key_Right, 3, 2},
        {"12345", Qt::Key_Right, 1, 5}, {"12345", Qt::Key_Right, 0, 4}, {"1", Qt::Key_Left, 1, 0},
        {"1", Qt::Key_Right, 0, 1},
    };
    const bool rtl = true;
    for (const Case& c : cases) {
        CustomLineEdit edit(nullptr, rtl);
        edit.setText(c.text);
        edit.setCursorPosition(c.from);
        QTest::keyClick(&edit, c.key);
        EXPECT_EQ(edit.cursorPosition(), c.to) << c.text << " key " << c.key << " from " << c.from;
    }
}

TEST(CustomLineEdit, ShiftAlignmentAndPlainMode)
{
    const bool rtl = true;
    CustomLineEdit edit(nullptr, rtl);
    EXPECT_EQ(int(edit.alignment()), 130);
    edit.setText("12345");
    edit.setCursorPosition(2);
    // With Shift held the arrows select as usual; their releases stay consumed.
    QTest::keyPress(&edit, Qt::Key_Shift);
    EXPECT_TRUE(edit.IsShiftHeld());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_FALSE(edit.eventFilter(&edit, &press));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(edit.eventFilter(&edit, &release));
    QTest::keyRelease(&edit, Qt::Key_Shift);
    EXPECT_FALSE(edit.IsShiftHeld());

    // Alignment follows emptiness: left with text, right when cleared.
    EXPECT_EQ(int(edit.alignment()), int(Qt::AlignLeft));
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(int(edit.alignment()), int(Qt::AlignRight));
    QTest::keyClick(&edit, Qt::Key_7);
    EXPECT_EQ(edit.text(), "7");
    EXPECT_EQ(int(edit.alignment()), int(Qt::AlignLeft));

    const bool plain = false;
    CustomLineEdit normal(nullptr, plain);
    EXPECT_EQ(int(normal.alignment()), 129);
    normal.setText("12345");
    normal.setCursorPosition(2);
    QTest::keyClick(&normal, Qt::Key_Left);
    EXPECT_EQ(normal.cursorPosition(), 1);
}

} // namespace

#include "client_tools_test.moc"
