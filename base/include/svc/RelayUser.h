#pragma once

#include "common/QZExport.h"

#include <QString>

class IQZUser;

// What the relay service signs in as: the signed-in user's uid and role in
// the common config.ini ("/UserInfo/uid", "/UserInfo/role"), and the sign-in
// token that proves that account in the owner-only secret settings, never
// in config.ini (other programs read and print it) nor on a command line.
//
// Threads: any thread; each call reads or writes the files once.
namespace RelayUser {

// The token goes first: a relay that reads between the two writes meets the
// earlier uid with the new token, which the server refuses, and signs in at
// its next try.
QZ_API void Write(const IQZUser& user);
// The token alone (Write's first step).
QZ_API bool WriteToken(const QString& token);
// The token the last Write kept; empty for none.
QZ_API QString Token();

} // namespace RelayUser
