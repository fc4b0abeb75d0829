/*
 * Runs the speed test with the arguments after the program name.
 */
#include "PicoSpeed.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return picospeed::RunPicoSpeed(QCoreApplication::arguments().mid(1));
}
