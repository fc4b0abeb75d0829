#include "Blobsender.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <curl/curl.h>

int main(int argc, char* argv[])
{
    curl_global_init(CURL_GLOBAL_ALL);
    int code = 1;
    {
        QCoreApplication app(argc, argv);
        QStringList args = QCoreApplication::arguments();
        args.removeFirst();
        uploader::Blobsender sender(stdin, stdout);
        code = sender.Run(args);
    }
    curl_global_cleanup();
    return code;
}
