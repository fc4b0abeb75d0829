#include "Blobsender.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    uploader::Blobsender sender(stdin, stdout);
    return sender.Run(args);
}
