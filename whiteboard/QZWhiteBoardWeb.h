#pragma once

// The page protocol the web boards share, the base of the one-to-one board
// (QZWhiteBoard1V1H5) and of the many-student boards (QZWhiteBoardH5): the
// courseware page's calls turned into class records and bus signals, the
// class's notifications turned into page messages, the load-end start-up
// sequence, member changes and the appointment list. What one kind does
// beside it (its own page calls, records, load-end steps) is its class's,
// through the hooks below; log texts name the board's own class.
//
// A page reload (ours or the page's own) or a render-process death stops the
// page taking messages: what comes in meanwhile waits for the next load
// end, which runs the whole start-up sequence again.
//
// Threads: the GUI thread: the browser's signals, the class sink callbacks
// and the bus slots all arrive there.

#include "QZWhiteBoardBase.h"
#include "imora/ClassBoardRecords.h"
#include "imora/IClassMgr.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>

class QZWhiteBoardWeb : public QZWhiteBoardBase, public IClassSink
{
    Q_OBJECT
public:
    explicit QZWhiteBoardWeb(QWidget* parent);
    ~QZWhiteBoardWeb() override;

    // "QZWhiteBoard1V1H5" or "QZWhiteBoardH5": the class named in log texts.
    virtual QString ClassName() const = 0;

    // IWhiteBoard
    bool IsSupport1V1H5() override { return true; }
    bool MemberChange(const QString& state, const QString& type, const QString& list) override;

    // IWhiteBoard: the browser made when there is none.
    bool EnsureWebBrowser() override;
    // Builds the page address into url; loads it when load is set.
    void BrowserLoadUrl(QString& url, bool load);

    // The page's call, after the browser slot.
    virtual void OnJSCallCPlus(QString strUrl, QString strId, QString strContent);
    // Main-frame load end of a page that loaded (any status).
    virtual void OnLoadEnd(QString strUrl, bool bMain, int status);
    // A main-frame load that ended with an HTTP error status.
    static bool IsErrorAnswer(bool bMain, int status);

    // Members, appointment list, instructions.
    virtual void UpdateAppointMemberList() {}
    // Only the board's first list goes to the page (held until the page
    // takes messages); each load end sends it first.
    void SendAppointMemberList(const QString& list);
    QString AppointMemberList() const { return m_strAppointMemberList; }

    // IClassSink
    int OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C* data) override;
    int OnSetBookScrollbarPosNotify(const SetBookScrollbarPosNotify_S2C* data) override;
    int OnWhiteboardDataNotify(const WhiteboardDataNotify_S2C* data) override;
    int OnAddInfoWriteOnBoard(const AddInfoWriteOnBoard_S2C* data) override;
    int OnClassDataNotify(const ClassDataNotify_S2C* data) override;
    int OnAddClassData(const AddClassData_S2C* data) override;
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* data) override;

public slots:
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> member) override;
    void OnSpeechGradingResult(int nType, QString strMessage) override;
    void OnPlayAudioFileResult(int nType, QString strMessage) override;
    void slotBrowserCreated(QString strFlag);
    void slotJSCallCPlus(QString strUrl, QString strId, QString strContent);
    void slotLoadingState(bool isLoading, bool canGoBack, bool canGoForward);

protected:
    // What a kind records beside the shared work (logs, event logs, page
    // reports), with the text of that step.
    enum class Step : int
    {
        UnknownCall = 1,    // a page call of no known id
        PageCallIn = 2,     // the page's page turn arrived
        PageTurnSent = 3,   // the page's page turn went to the class
        ClassPageTurn = 4,  // the class's page turn arrived
        SpeechStarted = 5,  // the page started a grading
        SpeechStopped = 6,  // the page stopped a grading
        SpeechGraded = 7,   // a grading result went to the page
        AreaRead = 8,       // the course area as the page gave it ("x, y, w, h")
        AreaScaled = 9,     // the same after scaling
        RestartUnread = 10, // a restart request that did not parse
        Restart = 11,       // a restart request
        RestartPages = 12,  // the next book's page count
    };
    virtual void Record(Step, const QString&) {}
    // The kind's own page calls beside the shared ones; false when the id
    // is none of them.
    virtual bool OnOwnPageCall(const QString&, const QString&, const QString&) { return false; }
    virtual void LogPageCall(const QString& strUrl, const QString& strId, const QString& strContent);
    // A page text as the bytes the kind's parsers read.
    virtual QByteArray PageBytes(const QString& content) const { return content.toLocal8Bit(); }
    virtual void ShowErrorPageCall(const QString& strUrl, const QString& content);
    // The page now shows this page (told by the page, or by the class).
    virtual void OnPageKnown(int, bool) {}
    // Load-end steps: before the start-up messages, after the loaded notice,
    // and last.
    virtual void BeforeStartupMessages() {}
    virtual void AfterLoadedNotice() {}
    virtual void AfterLoadEnd(int) {}
    // A grading result that named its recording.
    virtual void OnRecordingGraded(const QString&, const QString&) {}
    // Makes the browser's page; tests watch it here.
    virtual void CreatePage(const QString& url, const QString& tag);
    // The new browser's first page, shown in the board.
    void ShowPage(const QString& url, const QString& tag);
    // The address a load of the course's page goes to (a fresh time stamp).
    virtual QString TimedPageUrl(const QString& page) const { return WithTimestamp(page); }
    // Just before a load of the page goes out.
    virtual void BeforeNavigate(const QString&) {}
    // Milliseconds since the board was made (wraps like a tick count).
    virtual quint32 TicksSinceCreate() const;

    void SendAtOnce(const QString& type, const QString& text);
    // The start-up messages of a load end, in their order, after the first
    // appointment list; the table collects what was sent for the report.
    void SendStartupMessages(QMap<QString, QString>& table);
    void StoreBookData();

    // Page calls.
    void H5GSetData(QString content);
    void H5PageData(QString content);
    void H5ScrollData(QString content);
    void H5NotifyData(QString content);
    void H5WhiteboardAddData(QString content);
    void H5WhiteboardDelData(QString content);
    void H5WhiteboardEditData(QString content);
    void H5WhiteboardClearData(QString content);
    void H5WhiteboardReqData(QString content);
    void H5ClassAddData(QString content);
    void H5ClassDelData(QString content);
    void H5ClassEditData(QString content);
    void H5ClassClearData(QString content);
    void H5ClassReqData(QString content);
    void CourseAreaData(const QString& strId, const QString& content);
    void RestartClassroom(const QString& strId, const QString& content);

    // The common frame of the page-call handlers: the log line ("H52C",
    // the logged function, the content's name and the content), the parse,
    // the page error report on a parse failure.
    bool ParseCall(const char* handler, const char* logName, const QString& content, QJsonObject& out,
                   const char* contentName = "strContent");
    // A board-data call through to the class: the record placed in the book
    // as the page says, filled by fill(record, object), sent by send.
    template <typename Message, typename Fill>
    void SendLocated(const char* handler, const char* logName, const QString& content,
                     int (IClassMgr::*send)(const Message*), Fill fill,
                     const char* contentName = "strContent");
    template <typename Message>
    void SendDelete(const char* handler, const char* logName, const QString& content,
                    int (IClassMgr::*send)(const Message*));
    QString Fn(const char* method) const;
    // Who wrote the items a notice carries, for the row.
    quint64 ItemsWriter(int64_t sender) const;
    int ForwardEntries(const QString& type, const char* callback, quint64 classId, int bookId, int bookType,
                       int page, int operate, const std::vector<ServerGraphicInfo>& items);
    int ForwardBack(const QString& type, const char* callback, int result, quint64 classId, int bookId,
                    int bookType, int page, const std::vector<ServerGraphicInfoEx>& items);

    bool m_bMemberListSent = false;
    QString m_strAppointMemberList;
    QElapsedTimer m_created;
};
