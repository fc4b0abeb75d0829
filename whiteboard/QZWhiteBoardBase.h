#pragma once

// The common base of every courseware board: the board's room objects, its
// page browser, the typed send to the page with the queue of messages held
// while the page cannot take them, the room event slots (do-nothing
// defaults the boards override), the descriptions of room users for the
// page, the event logs, the course information report and the list of
// courseware pages seen.
//
// The page takes messages only between a main-frame load end and the next
// main-frame load start or render-process death; in between, messages wait
// in a capped queue that the next load end replays in order.
//
// Threads: the GUI thread, except onRecordMode (the room state hub's
// notifier thread; an atomic) and the "textbook_appear_page" report
// function (the report thread; under m_pagesLock).

#include "CWBDrawAdapter.h"
#include "WBRoles.h"
#include "bus/ServiceTypes.h"
#include "qzcef/QZCefQt.h"
#include "room/IRoomStateNotify.h"
#include "whiteboard/IWhiteBoard.h"
#include "whiteboard/WBTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QTimer;
class IServiceQZRoomSpeechGrading;

class QZWhiteBoardNetTask;

// Why a page load was started.
enum ELoadTryType : int
{
    LoadTryFirst = 0,
    LoadTryTimeout = 1,
    LoadTryNetError = 2,
    LoadTryTeacherReload = 3,
};
Q_DECLARE_METATYPE(ELoadTryType)

class QZWhiteBoardBase : public QWidget, public IWhiteBoard, public IWBSnapshot, public IRoomNotifyObserver
{
    Q_OBJECT
public:
    // Held page messages beyond this are dropped (and counted).
    static constexpr int kHeldCap = 2000;

    explicit QZWhiteBoardBase(QWidget* parent = nullptr);
    ~QZWhiteBoardBase() override;

    // IWhiteBoard
    void SetFrameInfo(qint64 elapsedMs, QWidget* frame, const QRect& rect, int classUiStyle,
                      bool h5Interactive) override;
    void InitWBInfo(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                    IServiceCourseMgr* courseMgr) override;
    bool CreateWB() override { return true; }
    bool DestroyWB() override;
    bool EnsureWebBrowser() override { return true; }
    bool RefreshWB() override { return true; }
    bool RetryCourseDownload() override { return true; }
    bool CancelPdfDownload() override { return true; }
    bool SpareHookB(const QString&, const QString&) override { return true; }
    bool SpareHookC(const QString&) override { return true; }
    bool SpareHookD(const QString&) override { return true; }
    int GetCurrentPage() override { return current_page_; }
    int GetPageState() override { return 0; }
    bool ChangeMaterial(const QString&) override { return true; }
    bool MemberChange(const QString&, const QString&, const QString&) override { return true; }
    bool SetToolsColor(unsigned int colour) override;
    bool CallJs(const QString& type, const QString& text) override;
    bool ChangeBook(IQZBook*) override { return true; }
    bool SetLocalPdf(const QString&) override { return true; }
    bool ShowWB(bool show) override;
    bool WBNotify(EWBNotifyType, const QString&) override { return true; }
    bool SpareHookE() override { return true; }
    bool IsSupport1V1H5() override;
    void SetDotFileName(const QString&) override {}
    bool GetDotFileName(QString&) override { return true; }
    bool SpareHookF(const QString&, const QString&) override { return true; }
    bool SpareHookG(const QString&) override { return true; }
    void SetInstructionData(const QByteArray&) override {}
    void RegisterInstructionCallback(std::function<void(QString)>) override {}
    void RegisterInstructionVisibleCallback(std::function<void()>) override {}

    // IWBSnapshot
    bool IsSnapshotSupported() override { return false; }
    bool IsSnapshotStarted() override { return false; }
    bool GetSnapshotValue(int& out) override
    {
        out = 0;
        return true;
    }

    // IRoomNotifyObserver (the hub's notifier thread)
    void onRecordMode(bool on) override { is_user_offscreen_cef_.store(on); }

    // The board's own operations.
    virtual bool CreateStuWebBrowser() { return true; }
    virtual void ClearStoreSkia() {}
    virtual void ReloadTeaching() {}
    virtual void ShowSwitchH5List() {}
    virtual bool RestartStuPdfDownload() { return true; }
    virtual bool SwitchStuPdfCourse() { return true; }
    virtual void ShowScrollPos(qint64 scrollTop, qint64 totalHeight, qint64 currentPage);

    void CloseBoardBrowser();
    void StopCaptureCourseWareProcess();
    bool SendOtherEnter(const QString& type);
    bool DescribeUser(QSharedPointer<IQZRemoteUser> user, QString& out);
    bool DescribeUserForStyle(QSharedPointer<IQZRemoteUser> user, QString& out, int classUiStyle);
    static void FillUserDescription(QSharedPointer<IQZRemoteUser> user, QJsonObject& object);
    void InsertPageDataLog(int action, const QString& text);
    void InsertPageLog(int action, const QString& text);
    void InsertEventLog(const int& event, const int& action, const QString& text);
    bool GetCourseSource(QString& url, QString& source, QString& pageCount);
    void ScaleCourseArea(int& x, int& y, int& width, int& height);
    void RecordAppearedPage(int page);
    // The "textbook_appear_page" text ("3,4,7,"); empties the list.
    std::string TakeAppearedPagesText();
    static void RegisterBoardBroadcastSignal(QObject* board, bool connect);
    // The bus rows every board listens to: signal and slot, as their codes.
    static QList<QPair<QByteArray, QByteArray>> BoardBusRows();
    void SendCourseInfo(const char* bookType, const QMap<QString, QString>& extras);
    void StopGradingTimer();
    // Stops playback and ends a running grading (reason 1 the page, 0 the
    // time-out).
    void StopSpeechActivity(int reason);
    void ReportSpeechGradingFailure(int code, const QString& message, const QString& cbtype);
    bool GradingBusy() const { return grading_busy_; }
    bool AudioIdle() const { return audio_idle_; }
    QTimer* GradingTimer() const { return grading_timer_; }

    // Sends at once, whatever the page state; dropped without a browser.
    void CallJsImpl(const QString& type, const QString& text);
    // Renders the object (indented) and sends or holds it.
    void CallJsImpl(const QString& type, const QJsonValue& value);
    // Sends when the page is ready, else holds; a board that never has a
    // page drops it.
    void SendOrHold(const QString& type, const QString& text);
    // The AI and recorded-course boards: no page will ever take what would
    // go to it, so it is dropped (one log line per message type) rather than
    // held without end.
    virtual bool NeverHasPage() const { return false; }

    bool IsPageReady() const { return page_ready_; }
    bool IsTeacher() const { return is_teacher; }
    int HeldCount() const { return pending_js_.size(); }
    int ClassUiStyle() const { return class_ui_style_; }
    QZCefQt* Browser() const { return browser_; }
    CWBDrawAdapter& DrawAdapter() { return draw_adapter_; }
    IQZUser* User() const { return user_; }
    IQZCourse* Course() const { return course_; }
    // The board's class as the class rules read it.
    const classrules::ClassMembers* RuleMembers() const { return &class_members_; }

signals:
    void showErrPage();
    void showH5Loading();
    void hideH5Loading();
    // User data of the whiteboard's keys and its writer.
    void wbSyncMediaData(unsigned long long senderUid, unsigned short type);
    void signChangeH5Book(ListItmData pData);
    void emitShowCrashPage(int type);
    void emitCompressRes(int res);

public slots:
    void slotLoadError(QString lpwsUrl, bool bMain, int nError);
    virtual void OnHandStateChanged(QSharedPointer<IQZRemoteUserList>, QSharedPointer<IQZRemoteUserList>) {}
    virtual void OnHandupResNotify(unsigned int) {}
    virtual void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    virtual void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>) {}
    virtual void OnUserEnterRoom(QSharedPointer<IQZRemoteUser>) {}
    virtual void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser>) {}
    virtual void OnUserRightChanged(QSharedPointer<IQZRemoteUser>, unsigned long) {}
    virtual void OnRoomRightChanged(unsigned long, unsigned long) {}
    virtual void OnWBChangePage(unsigned long, unsigned long) {}
    virtual void OnWBScrollPos(EWBScrollType eType, unsigned long dwCurrent, unsigned long dwMin,
                               unsigned long dwMax, unsigned long dwCurrentPage);
    virtual void OnWBSyncMediaData(unsigned long long senderUid, unsigned short type, QString lpszContent);
    virtual void OnSpeechGradingResult(int, QString) {}
    virtual void OnPlayAudioFileResult(int nType, QString strMessage);

protected slots:
    // Reloads the page from the course's page address.
    void SwitchCdnLoadH5(ELoadTryType tryType);
    void slotTimeOut();
    void slotNetTaskComplete(unsigned long net_task_id, int res_code, QByteArray data,
                             QVariant var_task_data);

protected:
    // The page stops taking messages (main-frame load start, render death):
    // later messages are held for the next load end.
    void PageGone(const QString& why);
    // Load end: marks the page ready and replays the held queue in order.
    void PageReadyReplay();
    void ReportScrollPos(int type, qint64 current, qint64 minimum, qint64 maximum, qint64 page);
    // Hands one message to the page's bridge; tests watch it here.
    virtual void DeliverToPage(const QString& type, const QString& text);

    // The grading's class, user and book ids, as decimal texts.
    void AddGradingIds(QJsonObject& object) const;
    virtual void H5StartSpeechGrading(QString content);
    virtual void H5StopSpeechGrading(QString content);
    virtual void H5StartPlayAudioFile(QString content);
    virtual void H5StopPlayAudioFile(QString content);

    // The two single retries of a board's life and the load report.
    void OnRetryLoadTimeOut();
    void OnRetryLoadError();
    void ReportLoadTry(int tryType, int tryProcess, QString text);
    // The page address with a fresh time stamp: "&qz_timestamp=" after an
    // address with a query, else "?qz_timestamp=".
    static QString WithTimestamp(const QString& url);

    // Makes the page browser with what every board takes from it: its
    // creation, load end, load error, page calls and loading state, each to
    // the board's own slot; a board's further connections follow.
    template <typename Board> void MakeBrowser(Board* board)
    {
        browser_ = new QZCefQt(board);
        connect(browser_, &QZCefQt::OnBrowserCreated, board, &Board::slotBrowserCreated);
        connect(browser_, &QZCefQt::OnLoadEnd, board, &Board::slotLoadEnd);
        connect(browser_, &QZCefQt::OnLoadError, board, &QZWhiteBoardBase::slotLoadError);
        connect(browser_, &QZCefQt::OnJsCallCPlus, board, &Board::slotJSCallCPlus);
        connect(browser_, &QZCefQt::emitSetLoadingState, board, &Board::slotLoadingState);
    }
    // The browser fills the board, where the board has a layout.
    void PlaceBrowser();

    // The browser's operations; tests watch them here. Loading a page stops
    // the old one taking messages.
    virtual void LoadPage(const QString& url);
    virtual void StopPage();
    virtual void ReloadPage(bool ignoreCache);
    virtual void PageLogError(const QString& id, const QString& content, const QString& message);
    // Queues a background ping of the address's host (fully decoded).
    virtual void ReportPing(const QString& url);

    void OnShowH5Loading();
    void OnHideH5Loading();
    void OnShowErrorPage();
    void OnLoadPageCrash(const int& kind);

    QString grading_param_;
    bool grading_busy_ = false;
    bool audio_idle_ = true;
    CWBDrawAdapter draw_adapter_;
    QPointer<QZCefQt> browser_;
    IQZUser* user_ = nullptr;
    IQZCourse* course_ = nullptr;
    WBRoles::WBClassMembers class_members_{&course_, &user_};
    IServiceQZRoom* room_ = nullptr;
    // The room service's speech grading (its audio job), asked for at each
    // call; empty before InitWBInfo.
    std::function<IServiceQZRoomSpeechGrading*()> speech_;
    IServiceCourseMgr* course_mgr_ = nullptr;
    QList<QPair<QString, QString>> pending_js_;
    int pending_dropped_ = 0;
    // Message types a board without a page has dropped (each logged once).
    QSet<QString> dropped_types_;
    bool page_ready_ = false;
    bool is_teacher = false;
    qint64 class_elapsed_ms_ = 0;
    int current_page_ = 0;
    QString course_info_key_;
    QString course_info_json_;
    QMap<QString, int> course_info_tries_;
    int class_ui_style_ = 0;
    QZWhiteBoardNetTask* m_pNetTask = nullptr;
    QTimer* grading_timer_ = nullptr;
    QWeakPointer<IQZRemoteUser> teacher_;
    std::mutex m_pagesLock;
    std::vector<int> appeared_pages_;
    std::atomic<bool> is_user_offscreen_cef_{false};
    QString page_url_;
    QString source_url_;
    QString page_count_text_;
    bool error_retry_used_ = false;
    bool timeout_retry_used_ = false;
    ELoadTryType try_type_ = LoadTryFirst;
};
