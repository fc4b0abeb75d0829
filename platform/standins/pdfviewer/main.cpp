// QZPdfViewer IN OUT: the stand-in PDF viewer the PDF board runs after its
// page's render process died. Reads the PDF at IN and writes it anew at OUT
// (written beside OUT first, then renamed, so OUT is whole or absent); exit
// 0. A file that is not a PDF, or one that cannot be written, leaves OUT
// alone: exit 1 (2 for a bad command line). For tests the environment
// switches QZPDFVIEWER_MODE=nowrite (exits 0 without writing),
// QZPDFVIEWER_MODE=fail (writes half of the book at OUT, then exits 1) and
// QZPDFVIEWER_MODE=hang (never ends by itself).
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || args[1].isEmpty() || args[2].isEmpty()) {
        QZ_LOG_FN("QZPdfViewer", LogLevel::Error, QStringLiteral("usage: QZPdfViewer IN.pdf OUT.pdf"));
        return 2;
    }
    const QByteArray mode = qgetenv("QZPDFVIEWER_MODE");
    if (mode == "nowrite") {
        return 0;
    }
    if (mode == "hang") {
        return app.exec();
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        QZ_LOG_FN("QZPdfViewer", LogLevel::Error, QStringLiteral("cannot read %1").arg(args[1]));
        return 1;
    }
    const QByteArray pdf = in.readAll();
    if (mode == "fail") {
        QFile out(args[2]);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(pdf.left(pdf.size() / 2));
        }
        return 1;
    }
    if (!pdf.startsWith("%PDF-") || !pdf.contains("%%EOF")) {
        QZ_LOG_FN("QZPdfViewer", LogLevel::Error, QStringLiteral("%1 is no whole PDF").arg(args[1]));
        return 1;
    }
    QSaveFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) {
        QZ_LOG_FN("QZPdfViewer", LogLevel::Error, QStringLiteral("cannot write %1").arg(args[2]));
        return 1;
    }
    return 0;
}
