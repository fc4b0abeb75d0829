#include "WBPdfViewerPass.h"

#include "WBBookFiles.h"
#include "config/IniManager.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

QString& PathOverride()
{
    static QString path;
    return path;
}

const char kFn[] = "QZWhiteBoardPdf::RunViewerPass";

} // namespace

WBPdfViewerPass::WBPdfViewerPass(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnEnded(End::TimedOut); });
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int, QProcess::ExitStatus) { OnEnded(End::Exited); });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            OnEnded(End::NotStarted);
        }
    });
}

WBPdfViewerPass::~WBPdfViewerPass()
{
    m_timer.stop();
    m_process.disconnect(this);
    // Our own viewer only, by its process; a pass cut short puts the book
    // back.
    const bool running = m_waiting;
    EndViewer();
    if (running) {
        RestoreBook();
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
    m_book = book;
    m_temp = temp;
    m_waiting = true;
    // Two arguments, not one command line: paths with blanks stay whole.
    m_process.start(ProgramPath(), {temp, book}, QIODevice::ReadWrite);
    m_timer.start(TimeoutMs());
}

void WBPdfViewerPass::OnEnded(End how)
{
    if (!m_waiting) {
        return;
    }
    m_waiting = false;
    m_timer.stop();
    if (how != End::Exited) {
        QZ_LOG_FN(kFn, LogLevel::Info, QStringLiteral("[Info] %1").arg(QStringLiteral("process no finish")));
        // Ended first: a viewer still running could write the book after it
        // was put back.
        EndViewer();
        RestoreBook();
        emit failed();
        return;
    }
    const bool clean = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    if (!clean || !QFile::exists(m_book)) {
        if (!clean) {
            // What a failed viewer left is not trusted as the book.
            QZ_LOG_FN(kFn, LogLevel::Warning,
                      QStringLiteral("viewer ended with code %1 (%2): its output is not used")
                          .arg(m_process.exitCode())
                          .arg(m_process.exitStatus() == QProcess::NormalExit ? "exit" : "crash"));
        } else {
            QZ_LOG_FN(kFn, LogLevel::Info,
                      QStringLiteral("[Info] %1").arg(QStringLiteral("compress after no exit")));
        }
        RestoreBook();
        emit failed();
        return;
    }
    QFile::remove(m_temp);
    m_temp.clear();
    emit succeeded();
}

void WBPdfViewerPass::RestoreBook()
{
    if (m_temp.isEmpty() || !QFile::exists(m_temp)) {
        return;
    }
    if (!WBBookFiles::MoveReplacing(m_temp, m_book)) {
        QZ_LOG_FN(kFn, LogLevel::Error,
                  QStringLiteral("the book stays at %1: it could not be put back at %2").arg(m_temp, m_book));
        return;
    }
    m_temp.clear();
}

void WBPdfViewerPass::EndViewer()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    // Killed, not asked: a class closing waits for no viewer, and a viewer
    // that went on could write the book after it was put back.
    m_process.kill();
    m_process.waitForFinished(1000);
}
