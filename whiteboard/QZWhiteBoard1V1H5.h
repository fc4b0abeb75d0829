#pragma once

// The web board of a one-to-one class: the courseware page from the
// course's page address, its retries and crash recovery, the appointment
// list of the class's teacher and student, and the page's instructions.
// The page protocol is the web boards' shared one (QZWhiteBoardWeb).
// A student's board uploads graded recordings (QZUploadScoreFile) and
// checks once, after the first page load, whether the engine refused WebGL.
//
// Threads: the GUI thread, but for the WebGL check's worker, which shares
// only the cancellation flag with the board.

#include "QZUploadScoreFile.h"
#include "QZWhiteBoardWeb.h"

#include <QJsonObject>
#include <QSharedPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QZWhiteBoard1V1H5 : public QZWhiteBoardWeb
{
    Q_OBJECT
public:
    explicit QZWhiteBoard1V1H5(QWidget* parent = nullptr);
    ~QZWhiteBoard1V1H5() override;

    // IWhiteBoard
    bool CreateWB() override;
    bool EnsureWebBrowser() override;
    bool RefreshWB() override;
    void ReloadTeaching() override;

    // Builds the page address into url; loads it when load is set.
    void BrowserLoadUrl(QString& url, bool load);

    void UpdateAppointMemberList() override;
    void SendAppointMemberList(const QString& list) override;

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> member) override;
    void slotLoadEnd(QString strUrl, bool main, int httpStatusCode);
    void slotRenderProcessTerminated(int crash_num, int status, QString url);
    void slotBrowserCloseComplete();
    void slotLoadCrashBeforePage();
    void slotUploadScoreRes(QJsonObject obj);

public:
    QZUploadScoreFile* Uploader() const { return m_uploader.data(); }

    // Once per board, after the first page load with status 200: a pool
    // task scans the engine's logs for its WebGL block-list line and, when
    // it is there, reports one courseware event.
    void CheckCefWebGLStatus() override;

    // What the scan found; Cancelled also when the board ended meanwhile.
    enum class WebGLScan : int
    {
        Found = 1,
        NotFound = 2,
        Cancelled = 3,
    };
    // The first 50 lines of each "QZClient_Cef_*.log" of folder, until a
    // file holds the marker; opened lists the files opened, in order.
    static WebGLScan ScanWebGLLogs(const QString& folder, const std::atomic<bool>& cancelled,
                                   QStringList* opened = nullptr);
    static QJsonObject WebGLEventRecord(const QString& uuid, qint64 userId, qint64 classId, qint64 courseId,
                                        int roleStyle);
    static const char* WebGLMarker() { return "ContextResult::kFatalFailure: WebGL1 blocklisted"; }

protected:
    void UploadGradedRecording(const QString& wavFile, const QString& result) override;

    // Where the WebGL report goes (the URL table's when empty).
    std::function<void(QString& url)> m_cocosEventUrlSource;
    bool m_bWebGLCheckStarted = false;
    // Set by the destructor; the scan holds a second reference.
    std::shared_ptr<std::atomic<bool>> m_webglCancelled = std::make_shared<std::atomic<bool>>(false);

    // Where the uploader asks for its credentials (the URL table's when
    // empty).
    QZUploadScoreFile::OssKeyUrlSource m_ossKeyUrlSource;
    QSharedPointer<QZUploadScoreFile> m_uploader;
};
