#pragma once

// The web board of a one-to-one class: the courseware page from the
// course's page address, its retries and crash recovery (the class's page
// and drawings restored at the load end), the appointment list of the
// class's teacher and student, the page's instructions, stars, video
// switches and class notices, and its own records of page turns and
// gradings. The page protocol is the web boards' shared one
// (QZWhiteBoardWeb).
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
    // Late stars: the page's stars count only after this.
    static constexpr quint32 kStarQuietMs = 15000;

    explicit QZWhiteBoard1V1H5(QWidget* parent = nullptr);
    ~QZWhiteBoard1V1H5() override;

    QString ClassName() const override;

    // IWhiteBoard
    bool CreateWB() override;
    bool RefreshWB() override;
    void ReloadTeaching() override;

    void UpdateAppointMemberList() override;
    void OnLoadEnd(QString strUrl, bool bMain, int status) override;
    // The first load end with status 200 came.
    bool PageLoadOk() const { return m_bPageLoadOk; }

    // Commands of the control.
    void SetInstructionData(const QByteArray& data) override;
    void RegisterInstructionCallback(std::function<void(QString)> callback) override;
    void RegisterInstructionVisibleCallback(std::function<void()> callback) override;
    void ClearStoreSkia() override;
    void ShowSwitchH5List() override;
    // The class's page and its storage and drawings asked for again.
    void RestorePageState();

    // IClassSink
    int OnGeneralNotice(const GeneralNotice_S2C* data) override;
    int OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* data) override;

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
    void CheckCefWebGLStatus();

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
    // Each load of the page pings its host.
    void BeforeNavigate(const QString& url) override;
    // A final grading result of a student's board: its recording goes up
    // (the uploader's part).
    virtual void UploadGradedRecording(const QString& wavFile, const QString& result);

    void Record(Step step, const QString& text) override;
    bool OnOwnPageCall(const QString& strUrl, const QString& strId, const QString& strContent) override;
    void LogPageCall(const QString& strUrl, const QString& strId, const QString& strContent) override;
    QByteArray PageBytes(const QString& content) const override { return content.toUtf8(); }
    void ShowErrorPageCall(const QString& strUrl, const QString& content) override;
    void OnPageKnown(int page, bool fromPage) override;
    void BeforeStartupMessages() override;
    void AfterLoadedNotice() override;
    void AfterLoadEnd(int status) override;
    void OnRecordingGraded(const QString& wavFile, const QString& result) override;

    void H5NewStarData(const QString& content);
    void H5AutoVideo(const QString& content);
    void InstructionOper(const QString& content);
    void InstructionWinToggle();

    // A crash reload waits for its load end.
    bool m_bCrashReload = false;
    // A reload of a page that was showing the class (the refresh): its load
    // end brings the class's page and drawings back as a retry's does.
    bool m_bRefreshReload = false;
    bool m_bPageLoadOk = false;
    // The instruction text waiting for the first good load end; the page's
    // instruction callbacks.
    QString m_strInstructionData;
    std::function<void(QString)> m_instructionCallback;
    std::function<void()> m_instructionVisibleCallback;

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
