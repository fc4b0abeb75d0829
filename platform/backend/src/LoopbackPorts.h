#pragma once

// The ports the stand-in takes on 127.0.0.1 when it is not given one, and
// the bandwidth test server's it hands out. A port from the kernel's port-0
// range would be handed to anyone's next bind to port 0 (the clients'
// reconnects among them) while the stand-in is down between a stop and a
// start in the same place, so these come from below that range, free on TCP
// and on UDP, and are reserved for their keeper in a folder every stand-in
// of this user reads: a second stand-in picking while the first is down
// passes its numbers over. A reservation whose keeper has ended is stale
// and reclaimed by the next pick that meets it; a live one is never taken.
// A pick tries a few ports at random, then walks the whole range before it
// gives up. A pick lost to a program binding the same number at the same
// moment is retried with another pick.
//
// Threads: any.

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace Poco {
namespace Net {
class ServerSocket;
}
} // namespace Poco

namespace backend {

// The lowest port the kernel hands out for a bind to port 0.
int FirstEphemeralPort();

// Whether 127.0.0.1:port can be bound now on TCP and on UDP alike.
bool FreeOnBoth(uint16_t port);

// Who keeps a picked port reserved once its user stops. Starter: the
// stand-in's own ports, kept for whoever started the program (it may start
// it again on the same numbers) once KeepPortsForStarter() was called, as
// tavlo-backend does; for this process otherwise (a stand-in inside a
// test). Self: a server the stand-in runs for a while.
enum class PortKeeper
{
    Starter = 1,
    Self,
};

void KeepPortsForStarter();

// bind(port, error) binds on port and returns 0, or the errno of its
// failure with *error filled.
using PortBind = std::function<int(uint16_t port, std::string* error)>;

// asked != 0: one bind on exactly that port. asked == 0: binds on picked
// ports, another pick after each one lost (EADDRINUSE), up to a few; false
// with the last error when none binds. *bound (may be null) gets the port.
bool BindOwnPort(uint16_t asked, PortKeeper keeper, const PortBind& bind, uint16_t* bound,
                 std::string* error);

// A port below FirstEphemeralPort(), free on both now and reserved for
// keeper; 0 when none is found.
uint16_t PickOwnPort(PortKeeper keeper);
// Drops the reservation of port when it is keeper's (a lost pick, a test
// server stopped).
void ReleaseOwnPort(uint16_t port, PortKeeper keeper);

// Reserves port for the live process owner: false while another live
// process (or owner itself, by an earlier pick) holds it.
bool ReservePort(uint16_t port, pid_t owner);
// The live process whose reservation port carries; 0 for none.
pid_t PortReservedBy(uint16_t port);

// The TCP listening socket of one of the stand-in's servers, on
// 127.0.0.1:asked or a picked port as BindOwnPort: its own port, never
// shared (Poco's plain bind also sets SO_REUSEPORT, with which a second
// program of the same user would listen on the same port unnoticed).
bool ListenOwnPort(Poco::Net::ServerSocket& socket, uint16_t asked, int backlog, const char* what,
                   uint16_t* bound, std::string* error);

} // namespace backend
