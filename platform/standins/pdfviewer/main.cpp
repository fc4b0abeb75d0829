// QZPdfViewer IN OUT: the stand-in PDF viewer the PDF board runs after its
// page's render process died. Opens the PDF at IN with poppler and, when it
// is a readable document, writes it anew at OUT through poppler's PDF writer
// (written beside OUT first, then renamed, so OUT is whole or absent); exit
// 0. A file poppler cannot open, a locked or empty one, or one that cannot be
// written leaves OUT alone: exit 1 (2 for a bad command line). For tests the environment
// switches QZPDFVIEWER_MODE=nowrite (exits 0 without writing),
// QZPDFVIEWER_MODE=fail (writes half of the book at OUT, then exits 1) and
// QZPDFVIEWER_MODE=hang (never ends by itself).
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <csignal>
#include <memory>
#include <poppler-qt5.h>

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
        // Hangs as a stuck viewer does, deaf to a polite end.
        std::signal(SIGTERM, SIG_IGN);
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
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(pdf));
    if (!document || document->isLocked() || document->numPages() < 1) {
        QZ_LOG_FN("QZPdfViewer", LogLevel::Error, QStringLiteral("%1 is no readable PDF").arg(args[1]));
        return 1;
    }
    QSaveFile out(args[2]);
    const std::unique_ptr<Poppler::PDFConverter> converter(document->pdfConverter());
    if (!out.open(QIODevice::WriteOnly)) {
        QZ_LOG_FN("QZPdfViewer", LogLevel::Error, QStringLiteral("cannot write %1").arg(args[2]));
        return 1;
    }
    converter->setOutputDevice(&out);
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    if (!converter->convert() || !out.commit()) {
        QZ_LOG_FN(
            "QZPdfViewer", LogLevel::Error,
            QStringLiteral("cannot write %1 (converter error %2)").arg(args[2]).arg(converter->lastError()));
        return 1;
    }
    return 0;
}
