#include "http/NetworkDownloadManagerBase.h"

#include <QCalendar>
#include <QCoreApplication>

namespace {

// Qt 5.15 makes a calendar at its first use (the first date a program
// formats) and publishes it to other threads before it is whole: two
// threads formatting their first dates at once can call into a half-made
// one ("pure virtual method called"), as the first requests of a pool do
// when they write their log texts together. All of them are made once, on
// one thread: as the application starts, in every program of the product,
// and before a pool starts its first thread, in one without an
// application.
void MakeQtCalendars()
{
    static const bool made = [] {
        (void)QCalendar::availableCalendars();
        return true;
    }();
    (void)made;
}

Q_COREAPP_STARTUP_FUNCTION(MakeQtCalendars)

} // namespace

NetworkDownloadManagerBase::NetworkDownloadManagerBase()
{
    MakeQtCalendars();
}
