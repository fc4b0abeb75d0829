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
// Threads: the GUI thread; the process's signals arrive there.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

class WBPdfViewerPass : public QObject
{
    Q_OBJECT
public:
    explicit WBPdfViewerPass(QObject* parent = nullptr);
    // Ends a pass still running and puts its book back.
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
    bool IsViewerRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 ViewerPid() const { return m_process.processId(); }
    // Ends the pass's own viewer process, if it runs.
    void EndViewer();

signals:
    void succeeded();
    void failed();

private:
    enum class End : int
    {
        Exited = 1,   // ended by itself (exit code, status in the process)
        TimedOut = 2, // the bound passed
        NotStarted = 3,
    };
    void OnEnded(End how);
    void RestoreBook();

    QProcess m_process;
    QTimer m_timer;
    bool m_waiting = false;
    QString m_book;
    QString m_temp;
};
