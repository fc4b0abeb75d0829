#include "Installer.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return setup::RunInstaller(app.arguments().mid(1), QStringLiteral("/proc/self/exe"));
}
