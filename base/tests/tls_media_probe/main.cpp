// A program for the OpenSSL first-setup test: the media layer's start (its
// module and framework, on the thread the layer starts for them) and a TLS
// request on the request pool, begun together in a process that has not
// used OpenSSL yet, the way the client begins both after its first paint.
//   tls_media_probe URL CA-FILE
// Exit 0 when the request was answered and the media layer's start ended.
// Under the thread checker, a race between the two fails the test that
// runs it (its report is written into the test's folder).
#include "http/HttpSettings.h"
#include "http/NetworkManager.h"
#include "utils/MediaLayer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "tls_media_probe: give the address and the CA file\n");
        return 2;
    }
    HttpSettings::SetCaBundlePath(QString::fromLocal8Bit(argv[2]));
    bool answered = false;
    int pending = 2;
    const auto oneDone = [&] {
        if (--pending == 0) {
            QCoreApplication::quit();
        }
    };
    mediamodule::Prepare();
    NetworkManager::GetInstance()->GetFor(
        &app, QString::fromLocal8Bit(argv[1]),
        [&](const QString&) {
            answered = true;
            oneDone();
        },
        [&](const QString& why) {
            std::fprintf(stderr, "tls_media_probe: %s\n", why.toLocal8Bit().constData());
            oneDone();
        },
        10000);
    mediamodule::WhenPrepared(&app, oneDone);
    app.exec();
    std::printf("the request %s; the media layer started\n", answered ? "was answered" : "failed");
    return answered ? 0 : 1;
}
