// A program of the product's kind for the numbers' form: the application
// object, then one line of what it holds:
//   <snprintf %.1f of 12.3> <std::to_string of 1.5> <LC_TIME in effect> <QLocale's decimal point>
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QLocale>
#include <clocale>
#include <cstdio>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Some use of the base library, as every program of the product has:
    // a program that uses none does not load it.
    if (!Tools::IsExist(QCoreApplication::applicationFilePath())) {
        return 1;
    }
    char number[32] = {};
    std::snprintf(number, sizeof number, "%.1f", 12.3);
    const char* time = std::setlocale(LC_TIME, nullptr);
    std::printf("%s %s %s %s\n", number, std::to_string(1.5).c_str(), time != nullptr ? time : "-",
                QString(QLocale().decimalPoint()).toUtf8().constData());
    return 0;
}
