// The peer of a local socket as the kernel tells it, and that every local
// server asks here: no other source of the product reads the peer's
// credentials itself.
#include "common/PeerUser.h"
#include "testsupport/TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(PeerUser, TheKernelTellsThePeerOfALocalSocketOnly)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    PeerUser::Credentials peer;
    ASSERT_TRUE(PeerUser::Read(pair[0], &peer));
    EXPECT_EQ(peer.uid, static_cast<long long>(::getuid()));
    EXPECT_EQ(peer.pid, static_cast<qint64>(::getpid()));
    EXPECT_TRUE(PeerUser::IsUser(pair[0]));
    EXPECT_TRUE(PeerUser::IsUser(pair[1], ::getuid()));
    EXPECT_FALSE(PeerUser::IsUser(pair[0], ::getuid() + 1));
    ::close(pair[0]);
    ::close(pair[1]);

    // No socket, a closed one, a pipe: nobody to tell, never this user.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(0, ::pipe(pipeEnds));
    for (const qintptr fd : {qintptr(-1), qintptr(pair[0]), qintptr(pipeEnds[0])}) {
        SCOPED_TRACE(fd);
        peer.uid = 5;
        EXPECT_FALSE(PeerUser::Read(fd, &peer));
        EXPECT_EQ(peer.uid, -1);
        EXPECT_EQ(peer.pid, -1);
        EXPECT_FALSE(PeerUser::IsUser(fd));
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(PeerUser, NoOtherSourceReadsThePeersCredentials)
{
    const QString root = testsupport::SourceDir();
    const QString own = QStringLiteral("/base/common/PeerUser.cpp");
    QStringList copies;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (relative == own || relative.startsWith(QStringLiteral("/build")) ||
            relative.endsWith(QStringLiteral("/common_peer_user_test.cpp"))) {
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("SO_PEERCRED")) {
            copies << relative;
        }
    }
    EXPECT_TRUE(copies.isEmpty()) << "ask PeerUser instead: " << copies.join(' ').toStdString();
}

} // namespace
