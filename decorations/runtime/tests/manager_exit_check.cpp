// The catalogue's manager the way the program ends with it: made and used
// while the application runs, destroyed (a static) after the application
// object is gone. Exits 0 when no list downloader outlives the manager, nor
// one whose thread's end an Uninit handed off.
#include "CDecorationManager.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-test-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    auto manager = std::make_unique<CDecorationManager>();
    {
        QCoreApplication app(argc, argv);
        const QString folder = home.filePath("VideoBeautify") + "/";
        // A room's end and the next room's entry: the first net thread ends
        // on a thread of its own.
        manager->Init(folder.toStdU16String().c_str());
        manager->Uninit();
        manager->Init(folder.toStdU16String().c_str());
        if (CDecorationNetClient::Living() < 1) {
            std::fprintf(stderr, "Init made no list downloader\n");
            return 1;
        }
    }
    manager.reset();
    if (CDecorationNetClient::Living() != 0) {
        std::fprintf(stderr, "%d list downloader(s) left after the manager ended\n",
                     CDecorationNetClient::Living());
        return 1;
    }
    return 0;
}
