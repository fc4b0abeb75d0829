#include "WBPdfViewerPass.h"

#include "WBBookFiles.h"
#include "config/IniManager.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <atomic>
#include <memory>

namespace {

QString& PathOverride()
{
    static QString path;
    return path;
}

const char kFn[] = "QZWhiteBoardPdf::RunViewerPass";

} // namespace

WBPdfViewerPass::WBPdfViewerPass(QObject* parent) : QObject(parent) {}

WBPdfViewerPass::~WBPdfViewerPass()
{
    // The run's end kills our own viewer, by its process; the launcher
    // puts the book back once it is gone.
    if (m_run) {
        m_run->disconnect(this);
    }
}

QString WBPdfViewerPass::ProgramPath()
{
    if (!PathOverride().isEmpty()) {
        return PathOverride();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/QZPdfViewer");
}

void WBPdfViewerPass::SetProgramPath(const QString& path)
{
    PathOverride() = path;
}

int WBPdfViewerPass::TimeoutMs()
{
    QString text;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/PdfViewerTimeoutMs"), QStringLiteral("300000"),
                                    text);
    bool ok = false;
    const int ms = text.toInt(&ok);
    return ok && ms > 0 ? ms : 300000;
}

void WBPdfViewerPass::Run(const QString& book)
{
    if (!WBBookFiles::IsInsideCourseFolders(book)) {
        // A dropped file of the user's stays where and as it is.
        QZ_LOG_FN(kFn, LogLevel::Error,
                  QStringLiteral("%1 is no book of the course folders, not handed to the viewer").arg(book));
        emit failed();
        return;
    }
    // A name of this pass's own: nothing of another pass or program is
    // replaced.
    const QFileInfo info(book);
    const QString temp =
        info.absolutePath() + QStringLiteral("/%1.viewer-%2.pdf")
                                  .arg(info.completeBaseName(), QUuid::createUuid().toString(QUuid::Id128));
    if (!QFile::exists(book) || !QFile::rename(book, temp)) {
        QZ_LOG_FN(kFn, LogLevel::Info, QStringLiteral("[Info] %1").arg(QStringLiteral("MoveFileEx fail")));
        emit failed();
        return;
    }
    QZ_LOG_FN(kFn, LogLevel::Plain, QStringLiteral("temp_path:%1,cur_local_pdf_file:%2").arg(temp, book));
    m_waiting = true;
    // Decided where the viewer is reaped, after it has ended and not before:
    // a viewer still running could write the book after it was put back.
    // A pass cut short (the board gone, the program ending) is decided there
    // too.
    auto written = std::make_shared<std::atomic<bool>>(false);
    ProgramRun::Options options;
    options.timeoutMs = TimeoutMs();
    // Killed, not asked: a class closing waits for no viewer.
    options.stopGraceMs = 0;
    options.afterEnd = [book, temp, written](const ProgramRun::Result& result) {
        if (result.Ok() && QFile::exists(book)) {
            QFile::remove(temp);
            written->store(true);
            return;
        }
        if (result.started && !result.Ok() && !result.timedOut && !result.crashed) {
            // What a failed viewer left is not trusted as the book.
            QZ_LOG_FN(kFn, LogLevel::Warning,
                      QStringLiteral("viewer ended with code %1 (exit): its output is not used")
                          .arg(result.exitCode));
        } else if (result.Ok()) {
            QZ_LOG_FN(kFn, LogLevel::Info,
                      QStringLiteral("[Info] %1").arg(QStringLiteral("compress after no exit")));
        } else {
            QZ_LOG_FN(kFn, LogLevel::Info,
                      QStringLiteral("[Info] %1").arg(QStringLiteral("process no finish")));
        }
        if (QFile::exists(temp) && !WBBookFiles::MoveReplacing(temp, book)) {
            QZ_LOG_FN(kFn, LogLevel::Error,
                      QStringLiteral("the book stays at %1: it could not be put back at %2").arg(temp, book));
        }
    };
    m_run = std::make_unique<ProgramRun>();
    connect(m_run.get(), &ProgramRun::Finished, this,
            [this, written](const ProgramRun::Result& result) { OnFinished(result, written->load()); });
    // Two arguments, not one command line: paths with blanks stay whole.
    m_run->Start(ProgramPath(), {temp, book}, options);
}

void WBPdfViewerPass::OnFinished(const ProgramRun::Result& result, bool bookWritten)
{
    if (!m_waiting) {
        return;
    }
    m_waiting = false;
    if (!bookWritten) {
        if (!result.started) {
            QZ_LOG_FN(kFn, LogLevel::Error, QStringLiteral("the viewer did not start: %1").arg(result.error));
        }
        emit failed();
        return;
    }
    emit succeeded();
}

void WBPdfViewerPass::EndViewer()
{
    if (m_run) {
        m_run->Kill();
    }
}
