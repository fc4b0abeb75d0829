#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QTemporaryDir;
class QZCefQt;
class UploadProgressDialog;

// The teacher's look at a recorded class before it goes for review: a dark,
// frameless window playing the local video in a generated page (a file in a
// temporary folder, loaded as file://), a prompt and the buttons "Re-record"
// and "Submit". Submit uploads the file through blobsender, a child program
// beside ours, with a full-screen progress dialog; success deletes the file,
// reports its address and asks the room to close, failure keeps the file and
// offers another try or leaving the room. The run of blobsender itself is
// `RecordingUpload`'s.
//
// The page learns nothing but numbers from us: the video's address is
// percent-encoded into the page and escaped there, the scripts we run carry
// only the volume. blobsender gets the user's tokens on its standard input,
// never on its command line.
//
// Threads: GUI thread only; the upload's message boxes wait in nested event
// loops.
class VideoPreviewWidget : public QWidget
{
    Q_OBJECT
public:
    VideoPreviewWidget(QWidget* parent, bool showControls, bool stayOnTop);
    ~VideoPreviewWidget() override;

    bool CreateBrowser();
    bool LoadVideo(const QString& path);
    void Play();
    void Pause();
    void Stop();
    void SetVolume(int volume);
    void ClearVideo();
    void ReRecord();
    void UploadVideo();
    bool ValidateVideoFile(const QString& path);
    QString CreateTemporaryHtmlFile(const QString& html);
    void SetWindowSize(int w, int h);
    void SetShowControls(bool show);
    void SetStayOnTop(bool stayOnTop);
    void CenterWindow();
    void ResizeByScreenRatio(double ratio);
    void CenterAndResize(double ratio);

    // The page for a video file, or the placeholder page for an empty path.
    static QString BuildPreviewHtml(const QString& path);
    static QString GetMimeType(const QString& path);
    // The script that sets the page's volume (0...100 as 0...1).
    static QString VolumeScript(int volume);
    static QString MakeUploadToken(qint64 seconds);
    static const QStringList& SupportedVideoExtensions();

    QString CurrentVideo() const { return m_currentVideo; }
    int Volume() const { return m_volume; }
    bool IsBrowserReady() const { return m_browserReady; }
    bool IsVideoLoaded() const { return m_videoLoaded; }
    QZCefQt* Browser() const;
    QPushButton* ReRecordButton() const;
    QPushButton* SubmitButton() const;

signals:
    void browserReady();
    void videoLoaded(QString filePath);
    void videoLoadError(QString error);
    void playStateChanged(bool isPlaying);
    void uploadVideoClicked();
    void startUploadVideo();
    void reRecordClicked();
    void uploadCompleted(bool success, QString message);
    void existRoom();

protected slots:
    void slotBrowserCreated(QString strFlag);
    void slotLoadEnd(QString strUrl, bool main, int httpStatusCode);
    void slotJSCallCPlus(QString strUrl, QString strId, QString strContent);
    void slotRenderProcessTerminated(int crash_num, int status, QString url);
    void slotBrowserCloseComplete();
    void slotLoadError(QString strUrl, bool bMain, int nError);
    void onReRecordClicked();
    void onUploadVideoClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateWindowFlags();
    void CreatePromptLabel();
    void CreateControlButtons();
    void PlaceBrowser();
    bool LoadPage(const QString& htmlPath);
    // One run of RecordingUpload with its progress dialog and boxes.
    void UploadVideoInternal(const QString& videoPath);
    static void CloseProgress(UploadProgressDialog* dialog);
    void OnUploadFinished(bool succeeded, const QString& address, const QString& fullOutput);

    QPointer<QZCefQt> m_browser;
    bool m_browserReady = false;
    bool m_videoLoaded = false;
    QString m_currentVideo;
    QString m_pendingVideo;
    QTemporaryDir* m_tempDir = nullptr;
    int m_volume = 100;
    bool m_showControls = false;
    bool m_stayOnTop = false;
    QWidget* m_controlBar = nullptr;
    QPointer<QPushButton> m_reRecordButton;
    QPointer<QPushButton> m_submitButton;
    QPointer<QLabel> m_promptLabel;
};
