#pragma once

// Whether this process must be able to open an ICMP echo socket: as root
// with the raw-socket capability (as CI runs), or in a group that
// ping_group_range lets open the datagram kind. Where it must, a socket that
// cannot be opened is a fault, not a reason to skip.

#include <QFile>
#include <QString>
#include <QStringList>
#include <grp.h>
#include <unistd.h>
#include <vector>

namespace icmptest {

inline bool HasRawSocketCapability()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            const qulonglong caps = line.mid(7).trimmed().toULongLong(&ok, 16);
            constexpr int kCapNetRaw = 13;
            return ok && (caps >> kCapNetRaw & 1u) != 0;
        }
    }
    return false;
}

inline bool InPingGroupRange()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!range.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QStringList bounds = QString::fromLatin1(range.readAll()).simplified().split(' ');
    if (bounds.size() != 2) {
        return false;
    }
    const qlonglong low = bounds[0].toLongLong();
    const qlonglong high = bounds[1].toLongLong();
    std::vector<gid_t> groups(64);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    groups.push_back(::getegid());
    for (gid_t g : groups) {
        if (qlonglong(g) >= low && qlonglong(g) <= high) {
            return true;
        }
    }
    return false;
}

inline bool EchoSocketExpected()
{
    return (::geteuid() == 0 && HasRawSocketCapability()) || InPingGroupRange();
}

} // namespace icmptest

// Inside a test: fails where an ICMP socket must open, else skips.
#define ICMP_UNAVAILABLE(why)                                                                                \
    do {                                                                                                     \
        if (icmptest::EchoSocketExpected()) {                                                                \
            FAIL() << "no ICMP socket although this process may open one: " << why;                          \
        }                                                                                                    \
        GTEST_SKIP() << "no ICMP socket can be created here";                                                \
    } while (0)
