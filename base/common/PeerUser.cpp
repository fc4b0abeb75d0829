#include "common/PeerUser.h"

#include <sys/socket.h>
#include <unistd.h>

namespace PeerUser {

bool Read(qintptr socketDescriptor, Credentials* out)
{
    Credentials told;
    struct ucred credentials
    {
    };
    socklen_t length = sizeof credentials;
    const bool known = socketDescriptor >= 0 &&
                       ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                                    &length) == 0 &&
                       length == sizeof credentials;
    if (known) {
        told.uid = credentials.uid;
        told.pid = credentials.pid;
    }
    if (out != nullptr) {
        *out = told;
    }
    return known;
}

bool IsUser(qintptr socketDescriptor, long long uid)
{
    Credentials peer;
    return Read(socketDescriptor, &peer) && peer.uid == (uid >= 0 ? uid : static_cast<long long>(::getuid()));
}

} // namespace PeerUser
