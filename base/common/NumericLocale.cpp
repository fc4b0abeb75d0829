// QCoreApplication takes the user's whole locale on Unix (setlocale(LC_ALL,
// "")), so printf, std::to_string and the C++ streams would write a German
// user's 12.3 as "12,3" into wire records, JSON and log lines. Numbers for
// machines go in the C form; QLocale and the interface's own number texts
// keep the user's locale.
#include <QCoreApplication>
#include <clocale>

namespace {

void MachineNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}

Q_COREAPP_STARTUP_FUNCTION(MachineNumbers)

} // namespace
