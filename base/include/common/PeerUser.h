#pragma once

#include "common/QZExport.h"

#include <QtGlobal>

// Who is at the other end of a local socket, as the kernel tells it. Every
// local server of the product takes its requests only from its own user (or
// the one user it serves): this is where they all ask.
//
// Threads: any thread.
namespace PeerUser {

struct Credentials
{
    long long uid = -1;
    qint64 pid = -1;
};

// The peer's credentials; false, uid and pid -1, when they cannot be told
// (no socket, a closed one, not a local one).
QZ_API bool Read(qintptr socketDescriptor, Credentials* out);
// Whether the peer is that user, this process's own when uid is -1; false
// when the peer cannot be told.
QZ_API bool IsUser(qintptr socketDescriptor, long long uid = -1);

} // namespace PeerUser
