#include "PackTool.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return setup::RunPackTool(app.arguments().mid(1));
}
