#pragma once

// One pass of a book through the outside viewer after the PDF board's page
// died: the book is moved aside under a name of the pass's own
// ("<md5>.viewer-<uuid>.pdf") and the viewer (our own child, two arguments:
// that file, then the book's path) writes it anew at the book's path within
// the time-out. A pass that exits 0 with the book written succeeded; a
// missing, failing (its output then not used), silent or slow one (ended
// first) failed and put the book back. Only books inside the product's
// Course/Course1 folders are handed over. Ending the pass (the board's end)
// ends a running viewer and puts the book back too.
//
// Threads: the GUI thread; the viewer is started, reaped and its book put
// back or let go on the launcher thread (utils/ProgramRun.h), so neither a
// slow start nor a viewer being ended holds the window.

#include "utils/ProgramRun.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class WBPdfViewerPass : public QObject
{
    Q_OBJECT
public:
    explicit WBPdfViewerPass(QObject* parent = nullptr);
    // Ends a pass still running; its book is put back once the viewer has
    // ended.
    ~WBPdfViewerPass() override;

    // <program folder>/QZPdfViewer, unless SetProgramPath named another.
    static QString ProgramPath();
    static void SetProgramPath(const QString& path);
    // The test-mode setting "/TestMode/PdfViewerTimeoutMs", else five
    // minutes.
    static int TimeoutMs();

    // Starts a pass over the book; failed() comes at once when it cannot.
    void Run(const QString& book);
    // A pass waits for its viewer.
    bool IsWaiting() const { return m_waiting; }
    bool IsViewerRunning() const { return m_run && m_run->Running(); }
    qint64 ViewerPid() const { return m_run ? m_run->Pid() : 0; }
    // Ends the pass's own viewer process, if it runs; the pass fails.
    void EndViewer();

signals:
    void succeeded();
    void failed();

private:
    void OnFinished(const ProgramRun::Result& result, bool bookWritten);

    std::unique_ptr<ProgramRun> m_run;
    bool m_waiting = false;
};
