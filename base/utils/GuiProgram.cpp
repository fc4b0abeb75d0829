#include "utils/GuiProgram.h"

#include "redact/LogLine.h"
#include "utils/SessionBus.h"

#include <QCoreApplication>
#include <cerrno>

void PrepareGuiProgram()
{
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache, true);
    const QString note = sessionbus::KeepFromLaunching();
    if (!note.isEmpty()) {
        logline::Print(logline::Stream::Err, "%s: %s\n", program_invocation_short_name, qPrintable(note));
    }
}
