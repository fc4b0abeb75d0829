// The warm yardstick of the start-up benchmark: the least Qt program that
// connects to a local socket, hands over one frame, waits for the answer
// and exits 0, as a second start of the client does with its payload.
#include <QByteArray>
#include <QLocalSocket>
#include <QString>

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(5000)) {
        return 1;
    }
    socket.write(QByteArray("\0\0\0\2{}", 6));
    if (!socket.waitForBytesWritten(5000) || !socket.waitForReadyRead(5000)) {
        return 1;
    }
    return 0;
}
