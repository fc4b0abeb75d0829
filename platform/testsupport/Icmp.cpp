/*
 * Answers two separate questions about ICMP sockets: whether one opens right now, found by trying,
 * and whether the process's rights say that one should. The second reads the effective
 * capabilities and the kernel's ping group range and opens no socket, so the two answers can be
 * compared.
 */
#include "testsupport/Icmp.h"

#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

bool HasRawSocketCapability()
{
    // CapEff is a hexadecimal mask: 0000000000002000 has just bit 13 set, so the shift by 13
    // leaves 1 and the answer is true.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            unsigned long long caps = 0;
            std::istringstream(line.substr(7)) >> std::hex >> caps;
            constexpr int kCapNetRaw = 13;
            return (caps >> kCapNetRaw & 1u) != 0;
        }
    }
    return false;
}

bool InPingGroupRange()
{
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    // The starting values form an empty range. The kernel writes an empty one as "1 0", which no
    // group can satisfy either.
    long long low = 0;
    long long high = -1;
    if (!(range >> low >> high)) {
        return false;
    }
    std::vector<gid_t> groups(64);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    // getgroups need not list the effective group, so it is added by hand.
    groups.push_back(::getegid());
    for (gid_t g : groups) {
        if (static_cast<long long>(g) >= low && static_cast<long long>(g) <= high) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IcmpSocketOpens()
{
    for (int kind : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, kind | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

bool IcmpSocketExpected()
{
    // Root alone is not enough: in a container it may lack the raw socket capability, and then the
    // group range decides.
    return (::geteuid() == 0 && HasRawSocketCapability()) || InPingGroupRange();
}

} // namespace testsupport
