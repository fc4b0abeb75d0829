// QZLaunchBox title text: the launcher's warning box. A program of its own
// so that QZLaunch, which starts at every click, links Qt Core alone.
#include "common/SetupGui.h"
#include "redact/LogLine.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        logline::Print(logline::Stream::Err, "usage: QZLaunchBox TITLE TEXT\n");
        return 2;
    }
    const QString title = QString::fromLocal8Bit(argv[1]);
    const QString text = QString::fromLocal8Bit(argv[2]);
    // Qt reads only the program name: the texts are never taken for options.
    int qtArgc = 1;
    // The box keeps no log of its own: its launcher's log holds its start.
    setup::PrepareSetupGui(setup::kNoOwnLog);
    QApplication app(qtArgc, argv);
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
    return 0;
}
