#pragma once

#include "BlobsenderOutput.h"
#include "utils/ProgramRun.h"

#include <QObject>
#include <QPointer>
#include <QString>

// One upload of a recorded class video through blobsender, the child
// program beside ours: its command line with a short-lived token, the
// presigned-URL service's address (with the user's tokens) on its standard
// input, its output read into progress and a verdict, and the reports to
// the back-end. It shows nothing: the preview window puts up the progress
// dialog and the boxes around it, and a test drives it without one.
//
// The log lines keep the preview window's operation names, which the
// support's readers of the client log know.
//
// Threads: GUI thread; the owner's boxes may run nested event loops inside
// `finished`.
class RecordingUpload : public QObject
{
    Q_OBJECT
public:
    // AI-training actions of the recording's review.
    enum AiTrainAction
    {
        kActionSubmitClicked = 19,
        kActionUploadStarted = 20,
        kActionUploadSucceeded = 21,
        kActionVideoReported = 22,
        kActionUploadFailed = 26,
        kActionFailedExit = 27,
        kActionFailedRetry = 28,
    };

    explicit RecordingUpload(QObject* parent = nullptr);

    // Starts blobsender for the file without waiting for it; a program
    // that cannot start ends the run with startFailed (and nothing more).
    void Start(const QString& videoPath);

    static QString MakeUploadToken(qint64 seconds);
    static void PostAiTrainAction(AiTrainAction action);
    // What the back-end learns of a finished upload, once the user saw it.
    static void ReportUploaded(const QString& address);
    static void ReportFailed(const QString& fullOutput);

signals:
    // Before the program starts: the time to show the progress.
    void starting();
    void progress(int percent);
    // The process ended; the address is set only for a complete upload.
    void finished(bool succeeded, QString address, QString fullOutput);
    // The program did not start: nothing more comes of this run.
    void startFailed();

private:
    static QString PresignedServiceAddress();
    void OnOutput(const QByteArray& chunk);
    void HandleOutputLines(const QStringList& lines);
    void OnFinished(const ProgramRun::Result& result);

    QPointer<ProgramRun> m_run;
    BlobsenderOutput m_output;
};
