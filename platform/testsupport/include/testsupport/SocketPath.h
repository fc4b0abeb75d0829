#pragma once

#include <QString>

// Where a test puts a local socket of its own (a private session bus, a
// sound server, a listener the product connects to).
//
// An address holds at most 107 bytes (sockaddr_un), libdbus takes no path
// over 99, and a test's folder under a long TMPDIR, or a test home deep in
// a clone, is often longer.
// The product moves a socket whose path is too long into a short folder of
// the user's by a hash of that path (common/AppPaths.h); the tests do the
// same, in a short folder of the test process's own.
//
// Threads: any.

namespace testsupport {

// folder/name when that fits an address of every reader (99 bytes), else a
// path in a short private
// folder that is the same for the same folder and name and differs for
// another. folder/name again when no short folder can be made, so that the
// bind fails with the path in its error.
QString SocketPath(const QString& folder, const QString& name);

// The D-Bus address of a bus listening at socketPath ("unix:path=..."),
// its bytes escaped as D-Bus reads an address's values.
QString BusAddress(const QString& socketPath);

// Whether path fits a local socket's address for every reader.
bool FitsSocketAddress(const QString& path);

// A runtime folder (XDG_RUNTIME_DIR) of the test's own, for a case that
// connects to a socket the product makes there as another uid: the test
// home's while the product's socket fits in it, else one in the short
// folder above, so that the product keeps its socket there (its own short
// place for a deep runtime folder is its user's alone, and opening that
// would open every socket of that user's). Set for the object's life.
class RuntimeForOtherUsers
{
public:
    // name: the socket's name in the product's runtime folder.
    explicit RuntimeForOtherUsers(const QString& name);
    ~RuntimeForOtherUsers();
    RuntimeForOtherUsers(const RuntimeForOtherUsers&) = delete;
    RuntimeForOtherUsers& operator=(const RuntimeForOtherUsers&) = delete;

    // Where the product's socket of that name is to be.
    QString SocketPath() const { return m_socket; }
    bool IsValid() const { return !m_socket.isEmpty(); }
    // Lets every user reach that socket: it and the folders of this object's
    // up to its top (folders this test made, never one of the product's).
    void OpenToOthers() const;

private:
    QString m_socket;
    QString m_top;
    QByteArray m_before;
    bool m_hadBefore = false;
};

} // namespace testsupport
